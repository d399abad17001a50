// The tuning panel and the interval selector against the fake bridge.
import { describe } from "node:test";
import assert from "node:assert/strict";
import { answersOf, calls, clearRecords, emitEvent, hostSets, normalisedOf, pageTest, relayEvents, usePageSuite } from "./support/harness.mjs";

const openTuning = (page) => page.click("#tab-btn-tuning");
const view = (page, mode) => page.click(`.tp-view-btn[data-view=${mode}]`);
const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));
const near = (actual, expected, tolerance, what) => assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} vs ${expected}`);

// Scales: (fixture, degrees, scale name, interval-selector labels of the first and last toggles).
const scales = [
  ["12-TET", 12, "12-TET Standard", ["R", "m2"], "M7"],
  ["19-EDO", 19, "19-EDO", ["R", "1"], "18"],
  ["Bohlen-Pierce", 13, "Bohlen-Pierce (Equal)", ["R", "1"], "12"],
];

describe("tuning views", () => {
  const suite = usePageSuite();

  for (const [tuning, degrees, name, firstLabels, lastLabel] of scales) {
    pageTest(suite, `${tuning}: every view and the interval selector show ${degrees} degrees`, async (page) => {
      await openTuning(page);
      assert.equal(await page.textContent(".tp-scale-name"), name);
      assert.equal(await page.textContent(".tp-heading"), `Intervals (${degrees} notes)`);
      assert.equal(await page.$$eval(".tp-interval-row", (r) => r.length), degrees + 1);
      assert.equal(await page.$$eval(".tp-spoke", (s) => s.length), degrees);
      assert.equal(await page.$$eval(".tp-dot", (s) => s.length), degrees);
      await view(page, "polar");
      assert.equal(await page.getAttribute(".tp-polar", "data-points"), String(degrees));
      assert.equal(await page.getAttribute(".tp-polar", "aria-label"), `Polar plot of ${degrees} degrees`);
      await view(page, "matrix");
      assert.equal(await page.$$eval(".tp-matrix tbody tr", (r) => r.length), degrees);
      assert.equal(await page.$$eval(".tp-matrix thead th", (r) => r.length), degrees + 1);
      await view(page, "rotation");
      assert.equal(await page.$$eval(".tp-rotation tbody tr", (r) => r.length), degrees);
      assert.equal(await page.$$eval(".tp-rotation tbody tr:first-child td", (r) => r.length), degrees);
      await view(page, "truekeys");
      assert.equal(await page.textContent(".tp-hint"), "Hold 2+ notes to see intervals");
      await page.click("#tab-btn-voice");
      const labels = await texts(page, ".interval-toggle .iv-label");
      assert.equal(labels.length, degrees);
      assert.deepEqual(labels.slice(0, 2), firstLabels);
      assert.equal(labels[labels.length - 1], lastLabel);
    }, { tuning });
  }

  pageTest(suite, "the polar view plots each degree at its angle and distance", async (page) => {
    await openTuning(page);
    await view(page, "polar");
    // Degree 4 of 12-TET sits a third of the way round, a third of the radius out.
    const angle = (400 / 1200) * 2 * Math.PI - Math.PI / 2;
    const x = Math.round(150 + Math.cos(angle) * 140 / 3);
    const y = Math.round(150 + Math.sin(angle) * 140 / 3);
    const [r, g, b, a] = await page.$eval(".tp-polar", (c, [px, py]) => [...c.getContext("2d").getImageData(px, py, 1, 1).data], [x, y]);
    assert.deepEqual([r, g, b, a], [0x8b, 0x73, 0x55, 255]);
  });

  pageTest(suite, "the matrix and rotation tables read interval differences, wrapping by the period", async (page) => {
    await openTuning(page);
    await view(page, "matrix");
    assert.deepEqual((await texts(page, ".tp-matrix tbody tr:nth-child(3) td")).slice(0, 4), ["1000.0", "1100.0", "0.0", "100.0"]);
    await view(page, "rotation");
    assert.deepEqual((await texts(page, ".tp-rotation tbody tr:nth-child(2) td")).slice(0, 3), ["0.0", "100.0", "200.0"]);
    assert.equal(await page.textContent(".tp-rotation tr.current th"), "C");
  });

  pageTest(suite, "the tonic steps round the twelve names and relabels the list", async (page) => {
    await openTuning(page);
    for (const [button, tonic, name] of [[".tp-tonic-btn:last-of-type", 1, "C#"], [".tp-tonic-btn:last-of-type", 2, "D"]]) {
      await page.click(button);
      await page.waitForFunction((n) => document.querySelector(".tp-tonic-name").textContent === n, name);
      assert.deepEqual((await calls(page, "setTonicNote")).pop(), [tonic]);
    }
    const labels = await texts(page, ".tp-degree-label");
    assert.deepEqual(labels.slice(0, 3), ["D", "D#", "E"]);
    assert.equal(labels[12], "D");
    await view(page, "rotation");
    assert.equal(await page.textContent(".tp-rotation tr.current th"), "D");
    await page.click(".tp-tonic-btn:first-of-type");
    await page.click(".tp-tonic-btn:first-of-type");
    await page.click(".tp-tonic-btn:first-of-type");
    await page.waitForFunction(() => document.querySelector(".tp-tonic-name").textContent === "B");
    assert.deepEqual((await calls(page, "setTonicNote")).map((c) => c[0]), [1, 2, 1, 0, 11]);
  });

  // Interval fields: (degree, typed, call expected, field afterwards).
  const edits = [
    [7, "abc", null, "700.00"],
    [7, "701.955", [7, 701.955], "701.955"],
    [7, "x1", null, "701.96"],
    [3, "  290.5c", [3, 290.5], "  290.5c"],
  ];
  pageTest(suite, "an edited interval is sent on leaving the field; a non-number is restored", async (page) => {
    await openTuning(page);
    for (const [degree, typed, expected, after] of edits) {
      await clearRecords(page);
      const field = page.locator(`.tp-interval-row[data-degree="${degree}"] input`);
      await field.fill(typed);
      await field.press("Enter");
      await page.waitForFunction((d) => document.activeElement !== document.querySelector(`.tp-interval-row[data-degree="${d}"] input`), degree);
      if (expected) {
        await page.waitForFunction(() => window.__fake.callsOf("setSingleInterval").length === 1);
        assert.deepEqual(await calls(page, "setSingleInterval"), [expected]);
      } else {
        assert.deepEqual(await calls(page, "setSingleInterval"), []);
      }
      assert.equal(await field.inputValue(), after);
    }
    assert.equal(await page.getAttribute(".tp-interval-row.period input", "readonly"), "");
  });
});

describe("tuning library, generators and files", () => {
  const suite = usePageSuite();

  pageTest(suite, "the library loads once, filters by category and loads a tuning", async (page) => {
    await openTuning(page);
    await page.click(".tp-library .tp-section-toggle");
    await page.waitForSelector(".tp-library-item");
    assert.equal(await page.$$eval(".tp-library-item", (i) => i.length), 24);
    await page.selectOption("#tp-library-filter", "Non-Octave");
    assert.deepEqual(await texts(page, ".tp-library-name"), ["Bohlen-Pierce (Equal)", "Carlos Alpha", "Carlos Beta", "Carlos Gamma"]);
    assert.deepEqual(await texts(page, ".tp-library-count"), ["13 notes", "16 notes", "19 notes", "21 notes"]);
    await page.click(".tp-library .tp-section-toggle");
    await page.click(".tp-library .tp-section-toggle");
    await page.click('.tp-library-item[data-id="nonoctave/bohlenpierceET"]');
    await page.waitForFunction(() => document.querySelector(".tp-scale-name").textContent === "Bohlen-Pierce (Equal)");
    assert.deepEqual(await calls(page, "loadEmbeddedTuning"), [["nonoctave/bohlenpierceET"]]);
    assert.equal((await calls(page, "getEmbeddedTuningList")).length, 1);
    assert.equal(await page.$$eval(".tp-spoke", (s) => s.length), 13);
    // The interval selector follows the panel's change.
    await page.waitForFunction(() => document.querySelectorAll(".interval-toggle").length === 13);
  });

  // Generators: (type, field values, values sent, name shown, degrees after).
  const generators = [
    ["edo", { Divisions: "19", "Period (c)": "1200" }, [19, 1200], "19-EDO", 19],
    ["edo", { Divisions: "19", "Period (c)": "1200.05" }, [19, 1200.05], "19-EDO", 19],
    ["edo", { Divisions: "13", "Period (c)": "1900" }, [13, 1900], "13-EDO (1900c)", 13],
    ["harmonic", { "Start Harmonic": "8", "End Harmonic": "16" }, [8, 16], "Harmonics 8-16", 8],
    ["rank2", { "Generator (c)": "696.6", "Period (c)": "1200", Notes: "12" }, [696.6, 1200, 12], "Rank-2 (696.6c, 12 notes)", 12],
  ];
  for (const [type, fields, args, name, degrees] of generators) {
    pageTest(suite, `generating ${name} is one call, and the tuning event redraws the panel and the selector`, async (page) => {
      await openTuning(page);
      await page.click(".tp-generator .tp-section-toggle");
      await page.selectOption("#tp-generator-type", type);
      for (const [label, value] of Object.entries(fields)) await page.getByLabel(label, { exact: true }).fill(value);
      await clearRecords(page);
      await page.click(".tp-generate-btn");
      await page.waitForFunction((n) => document.querySelector(".tp-scale-name").textContent === n, name);
      assert.deepEqual(await calls(page, "generateScale"), [[type, ...args]]);
      assert.equal(await page.textContent(".tp-heading"), `Intervals (${degrees} notes)`);
      await page.waitForFunction((d) => document.querySelectorAll(".interval-toggle").length === d, degrees);
      assert.deepEqual(await page.evaluate(() => window.__fake.calls.map((c) => c.name)), ["generateScale"]);
    });
  }

  pageTest(suite, "a refused generated scale leaves the panel as it was", async (page) => {
    await page.evaluate(() => { window.__fake.overrides.generateScale = false; });
    await openTuning(page);
    await page.click(".tp-generator .tp-section-toggle");
    await clearRecords(page);
    await page.click(".tp-generate-btn");
    await page.waitForFunction(() => window.__fake.callsOf("generateScale").length === 1);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.equal(await page.textContent(".tp-scale-name"), "12-TET Standard");
    assert.deepEqual(await page.evaluate(() => window.__fake.calls.map((c) => c.name)), ["generateScale"]);
  });

  pageTest(suite, "changing the generator type shows that type's fields at their defaults", async (page) => {
    await openTuning(page);
    await page.click(".tp-generator .tp-section-toggle");
    for (const [type, labels, values] of [
      ["rank2", ["Generator (c)", "Period (c)", "Notes"], ["696.6", "1200", "12"]],
      ["harmonic", ["Start Harmonic", "End Harmonic"], ["8", "16"]],
      ["edo", ["Divisions", "Period (c)"], ["19", "1200"]],
    ]) {
      await page.selectOption("#tp-generator-type", type);
      assert.deepEqual(await texts(page, ".tp-field label"), labels);
      assert.deepEqual(await page.$$eval(".tp-field input", (i) => i.map((x) => x.value)), values);
    }
  });

  // File buttons: (button, function, answer, whether the tuning shown changes).
  const files = [
    ["Load .SCL", "loadScalaFile", "Werckmeister III", true],
    ["Load .SCL", "loadScalaFile", null, false],
    ["Load .KBM", "loadKBMFile", true, false],
    ["Save .SCL", "saveScalaFile", true, false],
    ["Save .KBM", "saveKBMFile", false, false],
    ["Export HTML", "exportTuningHTML", true, false],
  ];
  for (const [label, fn, result, reloads] of files) {
    pageTest(suite, `${label} calls ${fn}${reloads ? " and shows the new tuning" : ""}`, async (page) => {
      await page.evaluate(([f, r]) => { window.__fake.overrides[f] = r; }, [fn, result]);
      await openTuning(page);
      await clearRecords(page);
      await page.click(`.tp-file-btn:text-is("${label}")`);
      await page.waitForFunction((f) => window.__fake.callsOf(f).length === 1, fn);
      assert.deepEqual(await calls(page, fn), [[]]);
      if (reloads) {
        await page.waitForFunction((n) => document.querySelector(".tp-scale-name").textContent === n, result);
      } else {
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
        assert.equal(await page.textContent(".tp-scale-name"), "12-TET Standard");
      }
      assert.deepEqual(await page.evaluate(() => window.__fake.calls.map((c) => c.name)), [fn], "one call, nothing read back");
    });
  }

  // The mapping removal: offered only while a mapping is in use, as the bridge reports it.
  const removeButton = '.tp-file-btn[data-fn="removeKeyboardMapping"]';
  const removable = (page) => page.$eval(removeButton, (b) => !b.disabled);
  pageTest(suite, "Remove .KBM is offered after a mapping loads and withdrawn once it is removed", async (page) => {
    await openTuning(page);
    assert.equal(await removable(page), false, "no mapping at start");
    // (answer of the load, whether removal is offered afterwards)
    for (const [loaded, offered] of [[false, false], [true, true]]) {
      await page.evaluate((r) => { window.__fake.overrides.loadKBMFile = r; }, loaded);
      await page.click('.tp-file-btn[data-fn="loadKBMFile"]');
      await page.waitForFunction((o) => !document.querySelector('.tp-file-btn[data-fn="removeKeyboardMapping"]').disabled === o
        && window.__fake.callsOf("loadKBMFile").length >= 1, offered);
    }
    await clearRecords(page);
    await page.click(removeButton);
    await page.waitForFunction((b) => document.querySelector(b).disabled, removeButton);
    assert.deepEqual(await calls(page, "removeKeyboardMapping"), [[]]);
    assert.deepEqual(await answersOf(page, "removeKeyboardMapping"), [true]);
    assert.deepEqual(await page.evaluate(() => window.__fake.calls.map((c) => c.name)), ["removeKeyboardMapping"], "nothing is read back");
  });

  pageTest(suite, "Remove .KBM is offered at start when a mapping is already in use", async (page) => {
    await openTuning(page);
    await page.waitForFunction((b) => !document.querySelector(b).disabled, removeButton);
    await page.focus(removeButton);
    await page.keyboard.press("Enter");
    await page.waitForFunction((b) => document.querySelector(b).disabled, removeButton);
    assert.deepEqual(await calls(page, "removeKeyboardMapping"), [[]]);
  }, { native: { isKeyboardMappingActive: true } });

  // MTS-ESP: (master running, following, switch state, status shown).
  const mtsStates = [
    [false, true, "true", "no master"],
    [true, true, "true", "master in charge"],
    [true, false, "false", "master ignored"],
  ];
  const mtsShown = (page) => page.evaluate(() => [document.querySelector(".tp-mts-switch").getAttribute("aria-checked"), document.querySelector(".tp-mts-status").textContent]);
  for (const [connected, following, checked, status] of mtsStates) {
    pageTest(suite, `MTS-ESP: ${status}${following ? "" : " (not following)"}`, async (page) => {
      await openTuning(page);
      await page.waitForFunction((s) => document.querySelector(".tp-mts-status").textContent === s, status);
      assert.deepEqual(await mtsShown(page), [checked, status]);
    }, { native: { mtsEspConnected: connected, mtsEspFollowing: following } });
  }

  pageTest(suite, "the MTS-ESP switch is one call; the tuning event shows the answer", async (page) => {
    await openTuning(page);
    await page.waitForFunction(() => document.querySelector(".tp-mts-status").textContent === "master in charge");
    await clearRecords(page);
    await page.click(".tp-mts-switch");
    await page.waitForFunction(() => document.querySelector(".tp-mts-status").textContent === "master ignored");
    assert.deepEqual(await calls(page, "setFollowMtsEsp"), [[false]]);
    assert.deepEqual(await mtsShown(page), ["false", "master ignored"]);
    assert.deepEqual(await page.evaluate(() => window.__fake.calls.map((c) => c.name)), ["setFollowMtsEsp"]);
  }, { native: { mtsEspConnected: true } });

  // The plug-in notices a master (its library has no callback) and sends the tuning; the page
  // never polls.
  pageTest(suite, "a master starting while the panel shows is noticed without the page asking", async (page) => {
    await openTuning(page);
    await clearRecords(page);
    await page.evaluate(() => { window.__fake.mts.connected = true; window.__fake.pushTuning(); });
    await page.waitForFunction(() => document.querySelector(".tp-mts-status").textContent === "master in charge");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 2500)));
    assert.deepEqual(await page.evaluate(() => window.__fake.calls.map((c) => c.name)), []);
  });
});

describe("tuning settings", () => {
  const suite = usePageSuite();

  // Range sliders: (input, value set, parameter, normalised sent, text shown).
  const ranges = [
    ["#tp-stretch", "1.1", "tuning_octaveStretch", 0.5, "1.10"],
    ["#tp-stretch", "0.95", "tuning_octaveStretch", 0, "0.95"],
    ["#tp-bend", "48", "tuning_pitchBendRange", 1, "48 st"],
    ["#tp-bend", "12", "tuning_pitchBendRange", 11 / 47, "12 st"],
  ];
  pageTest(suite, "Stretch and PB Range send each input as one gesture", async (page) => {
    await openTuning(page);
    for (const [input, value, id, v, text] of ranges) {
      await clearRecords(page);
      await page.$eval(input, (node, x) => { node.value = x; node.dispatchEvent(new Event("input", { bubbles: true })); }, value);
      const events = await relayEvents(page, id);
      assert.deepEqual(events.map((e) => e.eventType), ["sliderDragStarted", "valueChanged", "sliderDragEnded"]);
      near(normalisedOf(id, events[1].value), v, 0.004, `${id} ${value}`);
      assert.equal(await page.$eval(input, (node) => node.nextElementSibling.textContent), text);
    }
  });

  pageTest(suite, "host changes of the three tuning settings show in the panel", async (page) => {
    await openTuning(page);
    await hostSets(page, "tuning_octaveStretch", 1.2);
    await hostSets(page, "tuning_pitchBendRange", 24);
    await hostSets(page, "tuning_masterTune", 432);
    await page.waitForFunction(() => document.querySelector(".tp-ref-value").textContent === "432.0 Hz");
    assert.equal(await page.textContent("#tp-stretch + output"), "1.20");
    assert.equal(await page.textContent("#tp-bend + output"), "24 st");
    assert.equal(await page.inputValue("#tp-stretch"), "1.2");
    assert.equal(await page.$eval(".tp-ref-indicator", (n) => n.style.transform), `rotate(${(32 / 80) * 270 - 135}deg)`);
  });

  // Reference knob drags: (pixels upwards, frequency).
  const drags = [[20, 450], [-100, 400], [200, 480]];
  pageTest(suite, "dragging the reference knob moves half a hertz per pixel inside one gesture", async (page) => {
    await openTuning(page);
    for (const [dy, frequency] of drags) {
      await hostSets(page, "tuning_masterTune", 440);
      await page.waitForFunction(() => document.querySelector(".tp-ref-value").textContent === "440.0 Hz");
      await clearRecords(page);
      const box = await page.locator(".tp-ref-knob").boundingBox();
      await page.mouse.move(box.x + 25, box.y + 25);
      await page.mouse.down();
      await page.mouse.move(box.x + 25, box.y + 25 - dy, { steps: 5 });
      await page.mouse.up();
      assert.equal(await page.textContent(".tp-ref-value"), `${frequency.toFixed(1)} Hz`);
      const events = await relayEvents(page, "tuning_masterTune");
      assert.equal(events[0].eventType, "sliderDragStarted");
      assert.equal(events[events.length - 1].eventType, "sliderDragEnded");
      near(events[events.length - 2].value, frequency, 0.051, `drag ${dy}`);
    }
  });

  pageTest(suite, "arrow keys move the focused reference knob", async (page) => {
    await openTuning(page);
    await page.focus(".tp-ref-knob");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("PageDown");
    assert.equal(await page.textContent(".tp-ref-value"), "439.1 Hz");
  });

  pageTest(suite, "a host temperament change reaches the panel and the selector through the tuning event", async (page) => {
    await openTuning(page);
    await page.evaluate(() => { window.__fake.tuning = window.__fake.tunings["19-EDO"]; });
    await hostSets(page, "tuning_temperamentPreset", 9);
    await page.waitForFunction(() => document.querySelector(".tp-scale-name").textContent === "19-EDO");
    await page.waitForFunction(() => document.querySelectorAll(".interval-toggle").length === 19);
  });
});

describe("interval selector", () => {
  const suite = usePageSuite();

  pageTest(suite, "a degree toggles on and off; the root cannot be toggled", async (page) => {
    for (const [degree, enabled] of [[4, false], [4, true], [11, false]]) {
      await page.click(`.interval-toggle[data-degree="${degree}"]`);
      await page.waitForFunction(([d, e]) => document.querySelector(`.interval-toggle[data-degree="${d}"]`).getAttribute("aria-pressed") === String(e), [degree, enabled]);
      assert.deepEqual((await calls(page, "setIntervalEnabled")).pop(), [degree, enabled]);
    }
    await page.click('.interval-toggle[data-degree="0"]', { force: true });
    assert.equal((await calls(page, "setIntervalEnabled")).length, 3);
  });

  pageTest(suite, "None and All are one call each; the tuning event shows the degrees", async (page) => {
    await clearRecords(page);
    await page.click("#intervals-none");
    await page.waitForFunction(() => [...document.querySelectorAll(".interval-toggle")].filter((t) => t.getAttribute("aria-pressed") === "true").length === 1);
    await page.click("#intervals-all");
    await page.waitForFunction(() => [...document.querySelectorAll(".interval-toggle")].every((t) => t.getAttribute("aria-pressed") === "true"));
    assert.deepEqual(await page.evaluate(() => window.__fake.calls.map((c) => c.name)), ["clearEnabledIntervals", "resetEnabledIntervals"]);
  });

  pageTest(suite, "degrees reported off show off, and an unreadable tuning event is logged and keeps the toggles", async (page) => {
    await page.evaluate(() => { window.__fake.enabled[2] = false; window.__fake.enabled[5] = false; window.__fake.pushTuning(); });
    await page.waitForFunction(() => ["2", "5"].every((d) => document.querySelector(`.interval-toggle[data-degree="${d}"]`).getAttribute("aria-pressed") === "false"));
    await emitEvent(page, "tuningState", "[oops");
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.equal(await page.$$eval(".interval-toggle", (t) => t.length), 12);
  }, { expectProblems: [/\[TuningPanel\] Failed to read the tuning:/] });

  pageTest(suite, "cents read with one decimal and the labels of a 12-degree scale", async (page) => {
    assert.deepEqual(await texts(page, ".interval-toggle .iv-cents"), Array.from({ length: 12 }, (_, i) => `${i * 100}.0c`));
    assert.deepEqual(await texts(page, ".interval-toggle .iv-label"), ["R", "m2", "M2", "m3", "M3", "P4", "TT", "P5", "m6", "M6", "m7", "M7"]);
  });
});

describe("held keys in the tuning panel", () => {
  const suite = usePageSuite();

  // Held keys: (notes, True Keys rows).
  const held = [
    [[[60, 261.63], [67, 392.0]], [["C4 → G4 (P5)", "700.0¢"]]],
    [[[60, 261.63], [66, 261.63 * 2 ** (614 / 1200)]], [["C4 → F#4 (TT)", "614.0¢"]]],
    [[[60, 261.63], [66, 261.63 * 2 ** (616 / 1200)]], [["C4 → F#4", "616.0¢"]]],
    [[[72, 523.25], [60, 261.63], [64, 329.63]], [["C4 → E4 (M3)", "400.0¢"], ["E4 → C5 (m6)", "800.0¢"], ["Total span", "1200.0¢"]]],
  ];
  for (const [notes, rows] of held) {
    pageTest(suite, `True Keys for ${notes.map((n) => n[0]).join(", ")}`, async (page) => {
      await openTuning(page);
      await view(page, "truekeys");
      const payload = JSON.stringify(notes.map(([midi, hz]) => ({ midi, pc: midi % 12, oct: Math.floor(midi / 12) - 1, hz, cents: 0, gain: 0.8 })));
      await emitEvent(page, "activeNotes", payload);
      await page.waitForSelector(".tp-truekeys");
      const shown = await page.$$eval(".tp-truekeys tr", (trs) => trs.map((tr) => [tr.children[0].textContent, tr.children[1].textContent]));
      assert.deepEqual(shown, rows);
    });
  }

  pageTest(suite, "sounding keys light their degrees on the circle and go dark when released", async (page) => {
    await openTuning(page);
    const chord = (keys) => JSON.stringify(keys.map((midi) => ({ midi, pc: midi % 12, oct: Math.floor(midi / 12) - 1, hz: 440, cents: 0, gain: 1 })));
    await emitEvent(page, "activeNotes", chord([60, 64, 79]));
    await page.waitForFunction(() => document.querySelectorAll(".tp-spoke.active").length === 3);
    assert.deepEqual(await page.$$eval(".tp-spoke.active", (s) => s.map((x) => Number(x.dataset.degree))), [0, 4, 7]);
    assert.equal(await page.getAttribute('.tp-dot[data-degree="4"]', "fill"), "#C0392B");
    await emitEvent(page, "activeNotes", chord([64]));
    await page.waitForFunction(() => document.querySelectorAll(".tp-spoke.active").length === 1);
    await emitEvent(page, "activeNotes", "[]");
    await page.waitForFunction(() => document.querySelectorAll(".tp-spoke.active").length === 0);
    assert.equal(await page.getAttribute('.tp-dot[data-degree="4"]', "fill"), "#8B7355");
  });
});
