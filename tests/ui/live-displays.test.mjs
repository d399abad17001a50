// The mini keyboard, the frequency list and the waveform displays, fed by the bridge's events.
import { describe } from "node:test";
import assert from "node:assert/strict";
import { calls, clearRecords, emitEvent, hostSets, pageTest, usePageSuite } from "./support/harness.mjs";

const note = (midi, hz, cents, gain) => {
  const element = { midi, pc: ((midi % 12) + 12) % 12, oct: Math.floor(midi / 12) - 1, hz, cents };
  if (gain !== undefined) element.gain = gain;
  return element;
};

async function sendNotes(page, notes) {
  const before = await page.evaluate(() => window.__activeNotesSeen || 0);
  await emitEvent(page, "activeNotes", typeof notes === "string" ? notes : JSON.stringify(notes));
  await page.waitForFunction((n) => (window.__activeNotesSeen || 0) > n, before);
}

// Counts the events the page has handled, from a listener registered after the page's own.
const countEvents = (page) => page.evaluate(() => {
  window.__JUCE__.backend.addEventListener("activeNotes", () => { window.__activeNotesSeen = (window.__activeNotesSeen || 0) + 1; });
});

const entries = (page) => page.$$eval("#freq-list .freq-entry", (list) => list.map((e) => ({
  midi: Number(e.dataset.midi),
  text: [...e.children].map((c) => c.textContent).join(" "),
  opacity: e.style.opacity,
  cents: e.querySelector(".freq-cents").className.replace("freq-cents ", ""),
  outside: e.classList.contains("out-of-range"),
})));

// Opacities as numbers with three decimals (style values drop trailing zeros).
const threeDecimals = (text) => Number(text).toFixed(3);
const keyLight = async (page, midi) => threeDecimals(await page.$eval(`.key[data-midi="${midi}"] .key-light`, (l) => l.style.opacity));

describe("mini keyboard", () => {
  const suite = usePageSuite();

  pageTest(suite, "spans C2 to B5 with 28 white and 20 black keys laid out on 25-pixel steps", async (page) => {
    const keys = await page.$$eval("#mini-keyboard .key", (list) => list.map((k) => ({ midi: Number(k.dataset.midi), black: k.classList.contains("black"), left: k.offsetLeft, width: k.offsetWidth })));
    assert.equal(keys.length, 48);
    assert.equal(keys[0].midi, 36);
    assert.equal(keys[47].midi, 83);
    assert.equal(keys.filter((k) => !k.black).length, 28);
    assert.equal(keys.filter((k) => k.black).length, 20);
    // (key, left edge, width)
    for (const [midi, left, width] of [[36, 0, 25], [37, 18, 15], [38, 25, 25], [42, 93, 15], [83, 675, 25]]) {
      const key = keys.find((k) => k.midi === midi);
      assert.deepEqual([key.left, key.width], [left, width], `key ${midi}`);
    }
    assert.equal(await page.$eval("#mini-keyboard", (k) => k.offsetWidth), 700);
    assert.deepEqual(await page.$$eval(".key-name", (n) => n.map((x) => x.textContent)), ["C2", "C3", "C4", "C5"]);
  });
});

describe("active notes", () => {
  const suite = usePageSuite();

  // Payloads: (elements, list entries as text, entry opacities, cent looks, key lights).
  const payloads = [
    ["one note", [note(60, 261.63, 0, 0.85)], ["C4 261.6 Hz 0¢"], ["0.895"], ["zero"], [[60, "0.850"]]],
    ["a key twice", [note(64, 327.03, -13.7, 0.4), note(64, 327.03, -13.7, 0.9)], ["E4 ×2 327.0 Hz -13.7¢"], ["0.930"], ["flat"], [[64, "0.900"]]],
    ["no gain given", [note(67, 392.44, 2.04)], ["G4 392.4 Hz +2.0¢"], ["1.000"], ["sharp"], [[67, "1.000"]]],
    ["keys below and above the keyboard, sorted", [note(90, 1479.98, 0.4, 0.5), note(30, 46.25, -0.5, 0.5), note(48, 130.81, 12.34, 0.5)],
      ["F#1 ↓ 46.3 Hz -0.5¢", "C3 130.8 Hz +12.3¢", "F#6 ↑ 1480.0 Hz 0¢"], ["0.650", "0.650", "0.650"], ["flat", "sharp", "zero"], [[48, "0.500"]]],
  ];
  for (const [what, notes, texts, opacities, looks, lights] of payloads) {
    pageTest(suite, `${what}: list and keys`, async (page) => {
      await countEvents(page);
      await sendNotes(page, notes);
      const shown = await entries(page);
      assert.deepEqual(shown.map((e) => e.text), texts);
      assert.deepEqual(shown.map((e) => threeDecimals(e.opacity)), opacities);
      assert.deepEqual(shown.map((e) => e.cents), looks);
      for (const [midi, opacity] of lights) assert.equal(await keyLight(page, midi), opacity);
      assert.equal(await page.$$eval('.key[data-midi="30"], .key[data-midi="90"]', (k) => k.length), 0);
    });
  }

  pageTest(suite, "an empty payload clears every key and shows the placeholder", async (page) => {
    await countEvents(page);
    await sendNotes(page, [note(60, 261.63, 0, 1), note(72, 523.25, 0, 0.5)]);
    await sendNotes(page, [note(72, 523.25, 0, 0.7)]);
    assert.equal(await keyLight(page, 60), "0.000");
    assert.equal(await keyLight(page, 72), "0.700");
    await sendNotes(page, "[]");
    assert.equal(await keyLight(page, 72), "0.000");
    assert.equal(await page.$$eval(".key.active", (k) => k.length), 0);
    assert.equal(await page.textContent("#freq-list"), "Play a note to see chord voicing");
  });

  pageTest(suite, "the tuning panel hears each key start and stop once, and the held keys", async (page) => {
    await countEvents(page);
    await page.evaluate(() => {
      window.__heard = [];
      const on = window.tuningNoteOn;
      const off = window.tuningNoteOff;
      const held = window.updateHeldNotes;
      window.tuningNoteOn = (k) => { window.__heard.push(["on", k]); on(k); };
      window.tuningNoteOff = (k) => { window.__heard.push(["off", k]); off(k); };
      window.updateHeldNotes = (keys, hz) => { window.__heard.push(["held", keys, hz]); held(keys, hz); };
    });
    await sendNotes(page, [note(67, 392, 0, 0.5), note(30, 46.25, 0, 0.5), note(67, 392.5, 0, 0.9)]);
    await sendNotes(page, [note(30, 46.25, 0, 0.5), note(72, 523.25, 0, 0.5)]);
    await sendNotes(page, "[]");
    assert.deepEqual(await page.evaluate(() => window.__heard), [
      ["on", 67], ["on", 30], ["held", [67, 30], [392, 46.25]],
      ["off", 67], ["on", 72], ["held", [30, 72], [46.25, 523.25]],
      ["off", 30], ["off", 72], ["held", [], []],
    ]);
  });

  pageTest(suite, "a payload that does not parse is logged and the display stays", async (page) => {
    await countEvents(page);
    await sendNotes(page, [note(60, 261.63, 0, 1)]);
    await sendNotes(page, "[{not json");
    assert.equal(await keyLight(page, 60), "1.000");
    assert.equal((await entries(page)).length, 1);
  }, { expectProblems: [/Failed to parse activeNotes:/] });
});

describe("waveform displays", () => {
  const suite = usePageSuite();

  const frameCalls = (page) => calls(page, "getWavetableFrameForPosition");

  pageTest(suite, "both displays draw their bank's frame shortly after start-up", async (page) => {
    await page.waitForFunction(() => document.querySelectorAll("canvas[data-drawn-bank]").length === 2);
    assert.deepEqual(await page.$$eval("canvas.wave", (c) => c.map((x) => x.dataset.drawnBank)), ["0", "1"]);
    // The trace is drawn in green over the dark ground.
    const greenColumns = await page.$eval("#wave-a", (canvas) => {
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let found = 0;
      for (let x = 2; x < canvas.width - 2; x += 8) {
        for (let y = 2; y < canvas.height - 2; y++) {
          const i = (y * canvas.width + x) * 4;
          if (data[i + 1] > 150 && data[i] < 170 && data[i + 2] < 110) { found += 1; break; }
        }
      }
      return found;
    });
    assert.ok(greenColumns >= 25, `trace found in ${greenColumns} columns`);
  });

  // Changes: (what changes, call expected).
  const changes = [
    [["wavetableBank", 7], [7, 0.5]],
    [["wavetablePos", 0.25], [7, 0.25]],
    [["wavetableBank2", 19], [19, 0.5]],
    [["wavetablePos2", 1], [19, 1]],
  ];
  pageTest(suite, "a bank or position change fetches the frame for that oscillator", async (page) => {
    await page.waitForFunction(() => document.querySelectorAll("canvas[data-drawn-bank]").length === 2);
    for (const [[id, value], expected] of changes) {
      await clearRecords(page);
      await hostSets(page, id, value);
      await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length >= 1);
      const sent = await frameCalls(page);
      assert.equal(sent.length, 1, id);
      assert.equal(sent[0][0], expected[0], id);
      assert.ok(Math.abs(sent[0][1] - expected[1]) < 1e-6, id);
    }
  });

  pageTest(suite, "position events fetch at the modulated position while the Synth tab shows", async (page) => {
    await page.waitForFunction(() => document.querySelectorAll("canvas[data-drawn-bank]").length === 2);
    await clearRecords(page);
    await emitEvent(page, "wavetableModPos", '{"posA":0.3000,"posB":0.7500}');
    await page.click("#tab-btn-synth");
    await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length === 2);
    assert.deepEqual(await frameCalls(page), [[0, 0.5], [1, 0.5]], "hidden ticks are skipped; the tab fetches afresh");
    await clearRecords(page);
    await emitEvent(page, "wavetableModPos", '{"posA":0.3000,"posB":0.7500}');
    await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length === 2);
    assert.deepEqual(await frameCalls(page), [[0, 0.3], [1, 0.75]]);
    await emitEvent(page, "wavetableModPos", "{not json");
    await emitEvent(page, "wavetableModPos", '{"posA":0.1000,"posB":0.2000}');
    await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length === 4);
  });

  pageTest(suite, "one request in flight per display; only the latest waiting one runs", async (page) => {
    await page.waitForFunction(() => document.querySelectorAll("canvas[data-drawn-bank]").length === 2);
    await page.click("#tab-btn-synth");
    await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length >= 4);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await page.evaluate(() => { window.__fake.held.getWavetableFrameForPosition = true; });
    await clearRecords(page);
    for (const position of ["0.1000", "0.2000", "0.3000", "0.4000"]) {
      await emitEvent(page, "wavetableModPos", `{"posA":${position},"posB":${position}}`);
    }
    await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length === 2);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 20)));
    assert.deepEqual(await frameCalls(page), [[0, 0.1], [1, 0.1]]);
    await page.evaluate(() => window.__fake.release("getWavetableFrameForPosition", 2));
    await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length === 4);
    assert.deepEqual((await frameCalls(page)).slice(2), [[0, 0.4], [1, 0.4]]);
    await page.evaluate(() => window.__fake.release("getWavetableFrameForPosition", 2));
    await page.waitForFunction(() => document.querySelector("#wave-a").dataset.drawnPosition === "0.4");
    assert.equal((await frameCalls(page)).length, 4);
  });

  pageTest(suite, "on a dense screen the drawing buffers follow the pixel ratio", async (page) => {
    await page.click("#tab-btn-synth");
    await page.waitForFunction(() => document.querySelectorAll("canvas[data-drawn-bank]").length === 2);
    assert.deepEqual(await page.$$eval("canvas.wave", (c) => c.map((x) => [x.width, x.height, x.clientWidth, x.clientHeight])), [[480, 272, 240, 136], [480, 272, 240, 136]]);
    await page.click("#tab-btn-tuning");
    await page.click(".tp-view-btn[data-view=polar]");
    assert.deepEqual(await page.$eval(".tp-polar", (c) => [c.width, c.height]), [600, 600]);
  }, { scale: 2 });

  pageTest(suite, "a failed fetch is logged, keeps the picture and lets the next one run", async (page) => {
    await page.waitForFunction(() => document.querySelectorAll("canvas[data-drawn-bank]").length === 2);
    await page.click("#tab-btn-synth");
    await page.evaluate(() => { window.__fake.overrides.getWavetableFrameForPosition = "[1,2"; });
    await emitEvent(page, "wavetableModPos", '{"posA":0.3000,"posB":0.3000}');
    await page.waitForFunction(() => window.__fake.callsOf("getWavetableFrameForPosition").length >= 6);
    assert.equal(await page.$eval("#wave-a", (c) => c.dataset.drawnBank), "0");
    await page.evaluate(() => { delete window.__fake.overrides.getWavetableFrameForPosition; });
    await emitEvent(page, "wavetableModPos", '{"posA":0.6000,"posB":0.6000}');
    await page.waitForFunction(() => document.querySelector("#wave-a").dataset.drawnPosition === "0.6");
  }, { expectProblems: [/Wavetable fetch error:/] });
});
