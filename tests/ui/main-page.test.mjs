// The main page against the fake bridge: start-up, knobs, selects, switches, tabs, dice and help.
import { describe } from "node:test";
import assert from "node:assert/strict";
import {
  allCalls, calls, clearRecords, fixtures, hostSets, normalisedOf, pageTest, relayEvents, usePageSuite,
} from "./support/harness.mjs";

const knob = (id) => `.knob-wrap[data-param=${id}]`;
const readout = (page, id) => page.textContent(`${knob(id)} .knob-value`);
const waitReadout = (page, id, text) => page.waitForFunction(([i, t]) => document.querySelector(`.knob-wrap[data-param=${i}] .knob-value`).textContent === t, [id, text]);
const near = (actual, expected, tolerance, what) => assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);

// The last value the page sent for a slider relay, as a normalised value.
async function lastNormalised(page, id) {
  const values = (await relayEvents(page, id)).filter((e) => e.eventType === "valueChanged");
  assert.ok(values.length > 0, `no value sent for ${id}`);
  return normalisedOf(id, values[values.length - 1].value);
}

// Brings the tab holding an element to the front.
async function showTabOf(page, selector) {
  const tab = await page.$eval(selector, (node) => node.closest(".tab-content").id.replace("tab-", ""));
  await page.click(`#tab-btn-${tab}`);
}

async function gestureShape(page, id) {
  return (await relayEvents(page, id)).map((e) => e.eventType);
}

describe("start-up", () => {
  const suite = usePageSuite();

  pageTest(suite, "loads only the resource table's paths and asks every relay for its value", async (page, handle) => {
    console.log(`page ready ${handle.readyMs.toFixed(0)} ms after navigation started (headless Chromium)`);
    assert.equal(await page.title(), "Tessaline");
    const asked = await page.evaluate(() => [...new Set(window.__fake.relayEvents.filter((e) => e.eventType === "requestInitialUpdate").map((e) => e.id))].sort());
    assert.deepEqual(asked, fixtures.parameters.relays.map((r) => r.id).sort());
    const requested = suite.server.requested.filter((p) => p !== "/favicon.ico");
    for (const p of requested) assert.ok(suite.server.paths.includes(p), `requested ${p}`);
    for (const p of ["/", "/js/juce/index.js", "/js/juce/check_native_interop.js", "/js/constants.js", "/js/tuning-panel.js", "/css/tuning-panel.css", "/img/paper.jpg", "/img/shell.png"]) {
      assert.ok(requested.includes(p), `never requested ${p}`);
    }
    const names = await allCalls(page);
    for (const name of ["getCurrentPresetName", "getTuningSnapshot"]) assert.ok(names.includes(name), `${name} not called`);
    // The whole tuning comes in one answer, asked once; after that only events bring it.
    assert.equal(names.filter((n) => n === "getTuningSnapshot").length, 1);
    for (const name of ["getTuningIntervals", "getEnabledIntervals", "getTuningName", "getTonicNote", "getMtsEspState", "isKeyboardMappingActive"]) {
      assert.ok(!names.includes(name), `${name} called`);
    }
    assert.equal(await page.textContent("#preset-name"), "Init");
  });

  pageTest(suite, "shows the preset the bridge reports", async (page) => {
    await page.waitForFunction(() => document.querySelector("#preset-name").textContent === "Glass Bells");
  }, { native: { getCurrentPresetName: "Glass Bells" } });

  pageTest(suite, "keeps Init when the bridge reports no name", async (page) => {
    await page.waitForFunction(() => window.__fake.callsOf("getCurrentPresetName").length === 1);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.equal(await page.textContent("#preset-name"), "Init");
  }, { native: { getCurrentPresetName: "" } });
});

describe("knobs", () => {
  const suite = usePageSuite();

  // Defaults of the parameters, as the host reports them, read in the knob's units.
  const defaults = [
    ["voiceCount", "5"], ["complexity", "50%"], ["stereoSpread", "50%"], ["inversion", "30%"],
    ["lfoRate", "0.50 Hz"], ["gainA", "100%"], ["gainB", "0%"], ["attackTime", "500 ms"], ["decayTime", "100 ms"],
    ["releaseTime", "2000 ms"], ["filterCutoff", "8000 Hz"], ["masterVolume", "0.0 dB"], ["timingRandom", "10 ms"],
    ["detuneRandom", "5¢"], ["chorusRate", "1.00 Hz"], ["delayTime", "375 ms"], ["delayFeedback", "30%"],
    ["eqMidFreq", "1000 Hz"], ["eqLowGain", "0.0 dB"], ["reverbPredelay", "20 ms"], ["reverbSize", "50%"],
  ];
  pageTest(suite, "read-outs show the host's values in the knob's units", async (page) => {
    for (const [id, text] of defaults) assert.equal(await readout(page, id), text, id);
  });

  // Host-side changes: (id, value in the parameter's units, read-out, normalised position of the arc).
  const hostChanges = [
    ["complexity", 0.8, "80%", 0.8],
    ["voiceCount", 12, "12", 1],
    ["lfoRate", 20, "20.00 Hz", 1],
    ["filterCutoff", 20, "20 Hz", 0],
    ["masterVolume", 0.5, "-6.0 dB", 0.5 / 1.26],
    ["masterVolume", 0, "-60.0 dB", 0],
    ["eqHighGain", -12, "-12.0 dB", 0],
    ["reverbMix", 0.25, "25%", 0.25],
  ];
  pageTest(suite, "host changes move the arc and the read-out", async (page) => {
    for (const [id, value, text, v] of hostChanges) {
      await hostSets(page, id, value);
      await waitReadout(page, id, text);
      const { offset, arc, now } = await page.$eval(knob(id), (wrap) => {
        const vine = wrap.querySelector(".knob-vine");
        return { offset: Number(vine.getAttribute("stroke-dashoffset")), arc: Number(vine.getAttribute("stroke-dasharray").split(" ")[0]), now: wrap.querySelector("[role=slider]").getAttribute("aria-valuetext") };
      });
      near(offset, arc * (1 - v), 1e-6, `${id} arc`);
      assert.equal(now, text);
    }
  });

  // Drags: (id, starting value, pointer moves in pixels upwards, expected normalised value).
  const drags = [
    ["complexity", 0.2, [100], 0.7],
    ["complexity", 0.2, [100, 150], 1],
    ["spacing", 0.5, [-40], 0.3],
    ["spacing", 0.1, [-60, 20], 0.1],
    ["voiceCount", 2, [100], 0.5],
  ];
  pageTest(suite, "dragging moves the value half a percent per pixel inside one gesture", async (page) => {
    for (const [id, start, moves, expected] of drags) {
      await hostSets(page, id, start);
      await page.waitForFunction(([i, s]) => window.__fake.values[i] === s, [id, start]);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      await clearRecords(page);
      const box = await page.locator(`${knob(id)} svg`).boundingBox();
      let y = box.y + box.height / 2;
      await page.mouse.move(box.x + box.width / 2, y);
      await page.mouse.down();
      for (const dy of moves) {
        y -= dy;
        await page.mouse.move(box.x + box.width / 2, y, { steps: 4 });
      }
      await page.mouse.up();
      near(await lastNormalised(page, id), expected, 0.011, `${id} after dragging ${moves}`);
      const shape = await gestureShape(page, id);
      assert.equal(shape[0], "sliderDragStarted");
      assert.equal(shape[shape.length - 1], "sliderDragEnded");
      assert.equal(shape.filter((e) => e === "sliderDragEnded").length, 1);
    }
  });

  // Wheel: (id, starting value, wheel deltas, expected normalised value). Stepped parameters move
  // by at least one step.
  const wheels = [
    ["complexity", 0.5, [-100], 0.52],
    ["complexity", 0.5, [100, 100, 100], 0.44],
    ["complexity", 0.99, [-100, -100], 1],
    ["voiceCount", 5, [-100], 0.4],
    ["voiceCount", 5, [100, 100], 0.1],
  ];
  pageTest(suite, "the wheel nudges the value without a gesture", async (page) => {
    for (const [id, start, deltas, expected] of wheels) {
      await hostSets(page, id, start);
      await page.waitForFunction(([i, s]) => window.__fake.values[i] === s, [id, start]);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      await clearRecords(page);
      await page.hover(`${knob(id)} .knob`);
      for (const deltaY of deltas) {
        await page.mouse.wheel(0, deltaY);
        await page.waitForFunction(([i, n]) => window.__fake.relayEvents.filter((e) => e.id === i).length >= n, [id, deltas.indexOf(deltaY) + 1]);
      }
      near(await lastNormalised(page, id), expected, 1e-6, `${id} after wheel ${deltas}`);
      assert.ok((await gestureShape(page, id)).every((e) => e === "valueChanged"));
    }
    assert.equal(await page.evaluate(() => document.querySelector(".tab-content.active").scrollTop), 0);
  });

  // Keys on a focused knob: (id, starting value, key, expected normalised value).
  const keys = [
    ["complexity", 0.5, "ArrowUp", 0.51],
    ["complexity", 0.5, "ArrowLeft", 0.49],
    ["complexity", 0.5, "PageUp", 0.6],
    ["complexity", 0.5, "Home", 0],
    ["complexity", 0.5, "End", 1],
    ["voiceCount", 5, "ArrowDown", 0.2],
  ];
  pageTest(suite, "arrow, page and home/end keys move a focused knob, each as one gesture", async (page) => {
    for (const [id, start, key, expected] of keys) {
      await hostSets(page, id, start);
      await page.waitForFunction(([i, s]) => window.__fake.values[i] === s, [id, start]);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      await clearRecords(page);
      await page.focus(`${knob(id)} [role=slider]`);
      await page.keyboard.press(key);
      near(await lastNormalised(page, id), expected, 1e-6, `${id} ${key}`);
      assert.deepEqual(await gestureShape(page, id), ["sliderDragStarted", "valueChanged", "sliderDragEnded"]);
    }
  });

  // Typed values: (id, text, how it ends, expected value in the parameter's units or null for nothing sent).
  const typed = [
    ["filterCutoff", "7000", "Enter", 7000],
    ["filterCutoff", "12000 Hz", "Tab", 12000],
    ["filterCutoff", "99999", "Enter", 20000],
    ["filterCutoff", "abc", "Enter", null],
    ["filterCutoff", "500", "Escape", null],
    ["attackTime", "250", "Enter", 0.25],
    ["masterVolume", "-6", "Enter", 0.5],
    ["eqMidGain", "-3.5", "Enter", -3.5],
    ["complexity", "-20", "Enter", 0],
  ];
  pageTest(suite, "a typed value sets the parameter in one gesture; Escape and non-numbers send nothing", async (page) => {
    for (const [id, text, end, expected] of typed) {
      await clearRecords(page);
      await showTabOf(page, knob(id));
      await page.dblclick(`${knob(id)} .knob-value`);
      const field = page.locator(`${knob(id)} .knob-edit`);
      await field.fill(text);
      await field.press(end);
      await page.waitForSelector(`${knob(id)} .knob-edit`, { state: "detached" });
      const sent = (await relayEvents(page, id)).filter((e) => e.eventType === "valueChanged");
      if (expected === null) {
        assert.deepEqual(sent, [], `${id} "${text}" ${end}`);
      } else {
        assert.equal(sent.length, 1, `${id} "${text}"`);
        const p = fixtures.parameters.parameters[id];
        near(sent[0].value, expected, p.interval * 0.51 + 0.006, `${id} "${text}"`);
        assert.deepEqual(await gestureShape(page, id), ["sliderDragStarted", "valueChanged", "sliderDragEnded"]);
      }
    }
  });

  pageTest(suite, "Enter on a focused knob opens its value field and Escape returns to the knob", async (page) => {
    await page.focus(`${knob("complexity")} [role=slider]`);
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.className), "knob-edit");
    assert.equal(await page.inputValue(`${knob("complexity")} .knob-edit`), "50");
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Complexity");
  });
});

describe("selects and switches", () => {
  const suite = usePageSuite();

  pageTest(suite, "Key Root maps its twelve entries onto the relayed slider", async (page) => {
    for (const [name, index] of [["A", 9], ["C", 0], ["B", 11], ["F#", 6]]) {
      await clearRecords(page);
      await page.selectOption("#keyRoot", { label: name });
      const sent = (await relayEvents(page, "keyRoot")).filter((e) => e.eventType === "valueChanged");
      assert.equal(sent.length, 1);
      near(normalisedOf("keyRoot", sent[0].value), index / 11, 1e-9, name);
    }
    for (const [index, name] of [[4, "E"], [10, "A#"]]) {
      await hostSets(page, "keyRoot", index);
      await page.waitForFunction((n) => document.querySelector("#keyRoot").selectedOptions[0].textContent === n, name);
    }
  });

  // Combo-box selects: (select, entry to choose, index, host index, entry shown).
  const combos = [
    ["voicingMode", "Quartal", 5, 3, "Drop-2"],
    ["wavetableBank", "Glass", 4, 13, "Metallic Res."],
    ["wavetableBank2", "Deep Haze", 19, 0, "JI Harmonic"],
    ["delayMode", "PingPong", 1, 0, "Normal"],
  ];
  pageTest(suite, "choice selects follow and set their combo-box relays", async (page) => {
    for (const [id, choose, index, hostIndex, shown] of combos) {
      await clearRecords(page);
      await showTabOf(page, `#${id}`);
      await page.selectOption(`#${id}`, { label: choose });
      await page.waitForFunction(([i, n]) => window.__fake.values[i] === n, [id, index]);
      await hostSets(page, id, hostIndex);
      await page.waitForFunction(([i, n]) => document.querySelector(`#${i}`).selectedOptions[0].textContent === n, [id, shown]);
    }
  });

  pageTest(suite, "effect switches show On or Off, dim their section and toggle the relay", async (page) => {
    await page.click("#tab-btn-effects");
    for (const fx of ["chorus", "delay", "eq", "reverb"]) {
      const id = `${fx}Bypass`;
      const button = `.bypass-btn[data-param=${id}]`;
      assert.equal(await page.textContent(button), "On");
      await page.click(button);
      await page.waitForFunction((i) => window.__fake.values[i] === true, id);
      assert.equal(await page.textContent(button), "Off");
      assert.equal(await page.$eval(`.fx-section[data-fx=${fx}]`, (s) => getComputedStyle(s.querySelector(".knob-wrap")).opacity), "0.35");
      await hostSets(page, id, false);
      await page.waitForFunction((b) => document.querySelector(b).textContent === "On", button);
      assert.equal(await page.$eval(button, (b) => b.getAttribute("aria-pressed")), "true");
    }
  });
});

describe("tabs, dice and help", () => {
  const suite = usePageSuite();

  pageTest(suite, "a tab shows only its own content, by pointer and by arrow keys", async (page) => {
    const visible = () => page.evaluate(() => [...document.querySelectorAll(".tab-content")].filter((c) => c.offsetParent !== null).map((c) => c.id));
    for (const tab of ["tuning", "synth", "effects", "voice"]) {
      await page.click(`#tab-btn-${tab}`);
      assert.deepEqual(await visible(), [`tab-${tab}`]);
      assert.equal(await page.getAttribute(`#tab-btn-${tab}`, "aria-selected"), "true");
    }
    await page.focus("#tab-btn-voice");
    for (const tab of ["tuning", "synth", "effects", "voice"]) {
      await page.keyboard.press("ArrowRight");
      assert.deepEqual(await visible(), [`tab-${tab}`]);
      assert.equal(await page.evaluate(() => document.activeElement.id), `tab-btn-${tab}`);
    }
  });

  for (const [title, mode] of [["Gentle", "gentle"], ["Wild", "wild"], ["Sound Only", "soundOnly"]]) {
    pageTest(suite, `the dice menu's ${title} rolls "${mode}" and the new values arrive through the relays`, async (page) => {
      await page.click("#dice-btn");
      assert.equal(await page.isVisible("#dice-menu"), true);
      await page.click(`.dice-item[data-mode=${mode}]`);
      assert.equal(await page.isVisible("#dice-menu"), false);
      await page.waitForFunction(() => window.__fake.callsOf("randomizeParameters").length === 1);
      assert.deepEqual(await calls(page, "randomizeParameters"), [[mode]]);
      await waitReadout(page, "reverbMix", "42%");
      await page.waitForFunction(() => document.querySelector(".bypass-btn[data-param=chorusBypass]").textContent === "Off");
    });
  }

  pageTest(suite, "the dice menu closes on a click elsewhere and on Escape without rolling", async (page) => {
    await page.click("#dice-btn");
    await page.mouse.click(400, 480);
    assert.equal(await page.isVisible("#dice-menu"), false);
    await page.click("#dice-btn");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.mode), "gentle");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.mode), "wild");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#dice-menu"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "dice-btn");
    assert.deepEqual(await calls(page, "randomizeParameters"), []);
  });

  // Help texts: (element hovered, text shown).
  const help = [
    [`${knob("complexity")} .knob`, "How many chord extensions (7th, 9th, 11th, 13th) are added to the basic triad"],
    ["#tab-btn-synth", "Synthesis controls: dual wavetable oscillators, envelope, filter, and randomization"],
    ["#keyRoot", "Root note for chord scale mapping"],
    ["#intervals-none", "Disable all except root"],
    ["#mini-keyboard", "Live display of all sounding chord voices (C2-B5). Brightness shows voice gain"],
  ];
  pageTest(suite, "help mode shows each element's help text under it and hides it when turned off", async (page) => {
    await page.hover(`${knob("complexity")} .knob`);
    assert.equal(await page.isVisible("#tooltip"), false);
    await page.click("#help-btn");
    assert.equal(await page.getAttribute("#help-btn", "aria-pressed"), "true");
    for (const [selector, text] of help) {
      await page.hover(selector);
      assert.equal(await page.textContent("#tooltip"), text);
      const tip = await page.locator("#tooltip").boundingBox();
      const element = await page.$eval(selector, (node) => { const r = node.closest("[data-help]").getBoundingClientRect(); return { y: r.top, height: r.height }; });
      assert.ok(tip.x >= 4 && tip.x + tip.width <= 800, `${selector} tooltip inside the window`);
      assert.ok(Math.abs(tip.y - (element.y + element.height + 6)) < 1 || Math.abs(tip.y - (element.y - 36)) < 1, `${selector} tooltip placement`);
    }
    await page.click("#help-btn");
    assert.equal(await page.isVisible("#tooltip"), false);
  });
});

describe("layout", () => {
  const suite = usePageSuite();

  // Every tab, as it opens, shows all of its text inside the 800 x 500 panel: nothing is cut at the
  // panel's edge or hidden below it (the wide tables, closed sections and long interval lists scroll
  // in boxes of their own). Scales: (fixture) — the interval lists grow with the degrees.
  for (const tuning of ["12-TET", "19-EDO"]) {
    pageTest(suite, `with ${tuning} every tab fits the panel as it opens`, async (page) => {
      for (const tab of ["voice", "tuning", "synth", "effects"]) {
        await page.click(`#tab-btn-${tab}`);
        const fit = await page.evaluate((t) => {
          const box = document.getElementById(`tab-${t}`);
          const { bottom, right } = box.getBoundingClientRect();
          const outside = [...box.querySelectorAll("*")]
            .filter((e) => e.children.length === 0 && e.textContent.trim() !== "" && e.getClientRects().length > 0)
            .filter((e) => e.closest(".tp-table-scroll, .tp-collapsible, .tp-interval-rows") === null)
            .filter((e) => { const r = e.getBoundingClientRect(); return r.bottom > bottom + 0.5 || r.right > right + 0.5; })
            .map((e) => e.textContent.trim().slice(0, 20));
          return { overflow: box.scrollHeight - box.clientHeight, outside };
        }, tab);
        assert.deepEqual(fit, { overflow: 0, outside: [] }, `${tab} tab`);
      }
    }, { tuning });
  }
});
