// Pictures of every tab, every tuning view and the overlays at the editor's 800 x 500, with a chord
// sounding and held keys, for looking at by eye. They land in the build folder's screenshots/.
import { describe } from "node:test";
import { emitEvent, pageTest, screenshotPath, usePageSuite } from "./support/harness.mjs";

const chord = JSON.stringify([
  { midi: 60, pc: 0, oct: 4, hz: 261.63, cents: 0.0, gain: 0.85 },
  { midi: 64, pc: 4, oct: 4, hz: 327.03, cents: -13.7, gain: 0.7 },
  { midi: 67, pc: 7, oct: 4, hz: 392.44, cents: 2.0, gain: 0.6 },
  { midi: 71, pc: 11, oct: 4, hz: 490.55, cents: -11.7, gain: 0.4 },
  { midi: 74, pc: 2, oct: 5, hz: 588.66, cents: 3.9, gain: 0.3 },
  { midi: 48, pc: 0, oct: 3, hz: 130.81, cents: 0.0, gain: 0.5 },
  { midi: 48, pc: 0, oct: 3, hz: 130.81, cents: 0.0, gain: 0.2 },
  { midi: 88, pc: 4, oct: 6, hz: 1308.1, cents: -13.7, gain: 0.25 },
]);

const shot = (page, name) => page.screenshot({ path: screenshotPath(name) });

describe("screenshots", () => {
  const suite = usePageSuite();

  pageTest(suite, "every tab, every tuning view and the overlays", async (page) => {
    await emitEvent(page, "activeNotes", chord);
    await page.waitForSelector(".freq-entry");
    await page.evaluate(() => document.fonts.ready);
    await shot(page, "voice");

    await page.click("#tab-btn-synth");
    await page.waitForFunction(() => document.querySelectorAll("canvas[data-drawn-bank]").length === 2);
    await shot(page, "synth");

    await page.click("#tab-btn-effects");
    await page.click(".bypass-btn[data-param=delayBypass]");
    await page.waitForSelector(".fx-section.bypassed");
    await shot(page, "effects");

    await page.click("#tab-btn-tuning");
    for (const view of ["circle", "polar", "matrix", "truekeys", "rotation"]) {
      await page.click(`.tp-view-btn[data-view=${view}]`);
      await shot(page, `tuning-${view}`);
    }
    await page.click(".tp-view-btn[data-view=circle]");
    await page.click(".tp-library .tp-section-toggle");
    await page.waitForSelector(".tp-library-item");
    await page.evaluate(() => { document.querySelector("#tab-tuning").scrollTop = 1000; });
    await page.click(".tp-generator .tp-section-toggle");
    await page.waitForTimeout(400); // let the sections finish opening for the picture
    await page.evaluate(() => { document.querySelector("#tab-tuning").scrollTop = 1000; });
    await shot(page, "tuning-library-generator");

    await page.click("#tab-btn-voice");
    await page.click("#preset-name");
    await page.waitForSelector(".preset-item");
    await page.hover(".preset-item:has-text('Night')");
    await shot(page, "preset-browser");
    await page.click("#preset-browser-close");

    await page.click("#preset-save");
    await shot(page, "save-dialog");
    await page.keyboard.press("Escape");

    await page.click("#dice-btn");
    await shot(page, "dice-menu");
    await page.keyboard.press("Escape");

    await page.click("#help-btn");
    await page.hover(".knob-wrap[data-param=complexity] .knob");
    await shot(page, "help");
  });
});
