// Every control is named for screen readers, reachable with Tab, and shows where the focus is.
import { describe } from "node:test";
import assert from "node:assert/strict";
import { pageTest, usePageSuite } from "./support/harness.mjs";

// Controls on the shown tab (and the header and preset bar) that have no accessible name.
const unnamedControls = (page) => page.evaluate(() => {
  const nameOf = (node) => {
    if (node.getAttribute("aria-label")) return node.getAttribute("aria-label");
    const by = node.getAttribute("aria-labelledby");
    if (by) return by.split(" ").map((id) => document.getElementById(id)?.textContent || "").join(" ");
    if (node.labels && node.labels.length > 0) return node.labels[0].textContent;
    return node.textContent;
  };
  const controls = [...document.querySelectorAll("button, select, input, [role=slider], [role=tab], [role=menuitem]")];
  return controls.filter((n) => n.offsetParent !== null && nameOf(n).trim() === "").map((n) => n.outerHTML.slice(0, 80));
});

// Walks the focus with Tab from where it is and returns what it visited, in order.
const tabWalk = (page, steps) => Promise.resolve().then(async () => {
  const visited = [];
  for (let i = 0; i < steps; i++) {
    await page.keyboard.press("Tab");
    visited.push(await page.evaluate(() => {
      const n = document.activeElement;
      return n.id || n.dataset.param || n.closest("[data-param]")?.dataset.param || n.dataset.degree || n.dataset.view
        || n.getAttribute("aria-label") || n.textContent.trim().slice(0, 20);
    }));
  }
  return visited;
});

// The panel never scrolls: the header and the preset bar stay where they are, whatever is focused.
const assertPanelInPlace = async (page, what) => {
  const place = await page.evaluate(() => {
    const panel = document.querySelector("#panel");
    return [panel.scrollLeft, panel.scrollTop, document.querySelector(".content").getBoundingClientRect().left];
  });
  assert.deepEqual(place, [0, 0, 3], what);
};

describe("accessibility", () => {
  const suite = usePageSuite();

  pageTest(suite, "every control on every tab has a name", async (page) => {
    for (const tab of ["voice", "tuning", "synth", "effects"]) {
      await page.click(`#tab-btn-${tab}`);
      if (tab === "tuning") {
        await page.click(".tp-library .tp-section-toggle");
        await page.click(".tp-generator .tp-section-toggle");
        await page.waitForSelector(".tp-library-item");
      }
      assert.deepEqual(await unnamedControls(page), [], tab);
    }
    await page.click("#tab-btn-voice");
    await page.click("#preset-name");
    await page.waitForSelector(".preset-item");
    assert.deepEqual(await unnamedControls(page), [], "preset browser");
  });

  // Tabs: (tab, controls that Tab must reach on it, in this order).
  const reach = [
    ["voice", ["voiceCount", "complexity", "stereoSpread", "spacing", "inversion", "keyRoot", "voicingMode", "intervals-all", "intervals-none", "1", "11"]],
    ["synth", ["wavetableBank", "wavetablePos", "gainA", "wavetableBank2", "gainB", "attackTime", "masterVolume", "timingRandom", "detuneRandom"]],
    ["effects", ["chorusBypass", "chorusRate", "chorusMix", "delayBypass", "delayTime", "delayFeedback", "delayMode", "delayMix", "eqBypass", "eqMidFreq", "reverbBypass", "reverbMix"]],
  ];
  for (const [tab, wanted] of reach) {
    pageTest(suite, `Tab reaches every control of the ${tab} tab in reading order`, async (page) => {
      await page.click(`#tab-btn-${tab}`);
      const visited = await tabWalk(page, 60);
      await assertPanelInPlace(page, tab);
      const header = ["dice-btn", "help-btn", "preset-prev", "preset-name", "preset-next", "preset-save"];
      assert.deepEqual(visited.slice(0, header.length), header);
      let last = -1;
      for (const id of wanted) {
        const at = visited.indexOf(id, last + 1);
        assert.ok(at > last, `${id} reached after the previous control (walk: ${visited.join(", ")})`);
        last = at;
      }
    });
  }

  pageTest(suite, "the tuning tab's controls are reachable, including the views and the tonic", async (page) => {
    await page.click("#tab-btn-tuning");
    await page.click(".tp-library .tp-section-toggle");
    await page.click(".tp-generator .tp-section-toggle");
    const visited = await tabWalk(page, 80);
    await assertPanelInPlace(page, "tuning");
    for (const id of ["Previous tonic", "Next tonic", "Degree C#, cents", "Degree B, cents", "circle", "rotation", "Tuning Library", "A4 reference pitch", "tp-stretch", "tp-bend", "Export HTML", "Generate Scale", "tp-generator-type", "Generate"]) {
      assert.ok(visited.some((v) => v === id || v.startsWith(id)), `${id} not reached (walk: ${visited.join(", ")})`);
    }
  });

  // Focus rings: (element focused from the keyboard).
  const rings = ["#tab-btn-voice", ".knob-wrap[data-param=complexity] .knob", "#keyRoot", "#preset-save", ".interval-toggle[data-degree='3']"];
  pageTest(suite, "keyboard focus is drawn on knobs, tabs, selects and buttons", async (page) => {
    await page.focus("#tab-btn-voice");
    for (const selector of rings) {
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      await page.focus(selector);
      const style = await page.$eval(selector, (n) => { const s = getComputedStyle(n); return [s.outlineStyle, s.outlineWidth]; });
      assert.notEqual(style[0], "none", selector);
      assert.notEqual(style[1], "0px", selector);
    }
  });
});
