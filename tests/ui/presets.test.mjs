// The preset bar, the browser, the save dialog, rename and delete against the fake bridge.
import { describe } from "node:test";
import assert from "node:assert/strict";
import { calls, pageTest, usePageSuite } from "./support/harness.mjs";

const shownName = (page) => page.textContent("#preset-name");
const waitName = (page, name) => page.waitForFunction((n) => document.querySelector("#preset-name").textContent === n, name);
const listedNames = (page) => page.$$eval("#preset-list .preset-item-name", (items) => items.map((i) => i.textContent));

async function openBrowser(page) {
  await page.click("#preset-name");
  await page.waitForSelector("#preset-browser:not([hidden]) .preset-item");
}

const userItem = (name) => `.preset-item:has(.preset-item-name:text-is(${JSON.stringify(name)}))`;

describe("preset bar", () => {
  const suite = usePageSuite();

  // Steps from "Init": (buttons pressed in order, names shown after each).
  const steps = [
    [["#preset-next"], ["Deep Space"]],
    [["#preset-next", "#preset-next", "#preset-prev"], ["Deep Space", "Film Score", "Deep Space"]],
    [["#preset-prev"], ["Back\\slash & <i>co</i>"]],
  ];
  for (const [buttons, names] of steps) {
    pageTest(suite, `stepping ${buttons.map((b) => b.replace("#preset-", "")).join(", ")} shows ${names.join(", ")}`, async (page) => {
      for (let i = 0; i < buttons.length; i++) {
        await page.click(buttons[i]);
        await waitName(page, names[i]);
      }
      assert.equal(await page.$$eval("#preset-name *", (n) => n.length), 0, "a name is text, never markup");
    });
  }

  pageTest(suite, "a step that loads nothing keeps the name", async (page) => {
    await page.evaluate(() => { window.__fake.overrides.loadNextPreset = null; });
    await page.click("#preset-next");
    await page.waitForFunction(() => window.__fake.callsOf("loadNextPreset").length === 1);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.equal(await shownName(page), "Init");
  });
});

describe("preset browser", () => {
  const suite = usePageSuite();

  pageTest(suite, "lists every preset in the order received with badges, text never markup", async (page) => {
    await openBrowser(page);
    const names = await listedNames(page);
    assert.equal(names.length, 15);
    assert.deepEqual(names.slice(12), ['Night "Glow" Pad', "Écume <b>marine</b>", "Back\\slash & <i>co</i>"]);
    assert.equal(await page.$$eval("#preset-list b, #preset-list i", (n) => n.length), 0);
    assert.equal(await page.$$eval("#preset-list .badge", (n) => n.length), 12);
    assert.equal(await page.$$eval("#preset-list .item-action.rename", (n) => n.length), 3);
    assert.deepEqual(await page.$$eval("#preset-categories button", (b) => b.map((x) => x.textContent)), ["All", "Ambient", "Cinematic", "Classic Pads", "Drones", "Experimental"]);
    assert.equal(await page.textContent(".preset-item.current .preset-item-name"), "Init");
    assert.equal(await page.evaluate(() => document.activeElement.id), "preset-browser-close");
  });

  // Category filters: (category, names listed).
  const filters = [
    ["Drones", ["Ancient Drone", "Sacred Geometry", "Écume <b>marine</b>"]],
    ["Cinematic", ["Film Score", "Cinematic Tension"]],
    ["Experimental", ["Microtonal Explorer", "Whisper Texture", "Back\\slash & <i>co</i>"]],
  ];
  pageTest(suite, "a category button filters the list", async (page) => {
    await openBrowser(page);
    for (const [category, names] of filters) {
      await page.click(`#preset-categories button:text-is("${category}")`);
      assert.deepEqual(await listedNames(page), names);
      assert.equal(await page.getAttribute(`#preset-categories button:text-is("${category}")`, "aria-pressed"), "true");
    }
  });

  pageTest(suite, "an empty category says so", async (page) => {
    await openBrowser(page);
    await page.click('#preset-categories button:text-is("Drones")');
    assert.equal(await page.textContent("#preset-list"), "No presets in this category");
  }, { native: { getPresetList: '[{"name":"Deep Space","category":"Ambient","isFactory":1}]' } });

  pageTest(suite, "a list that does not parse shows an empty browser and is logged", async (page) => {
    await page.evaluate(() => { window.__fake.overrides.getPresetList = "[{broken"; });
    await page.click("#preset-name");
    await page.waitForSelector("#preset-browser:not([hidden])");
    assert.equal(await page.textContent("#preset-list"), "No presets in this category");
  }, { expectProblems: [/\[Presets\] Failed to load list:/] });

  // Loading: (item, factory flag sent).
  for (const [name, factory] of [["Crystal Cave", 1], ['Night "Glow" Pad', 0]]) {
    pageTest(suite, `clicking ${name} loads it as ${factory ? "factory" : "user"} preset and closes the browser`, async (page) => {
      await openBrowser(page);
      await page.click(`${userItem(name)} .preset-load`);
      await waitName(page, name);
      assert.deepEqual(await calls(page, "loadPreset"), [[name, factory]]);
      assert.equal(await page.isVisible("#preset-browser"), false);
      assert.equal(await page.evaluate(() => document.activeElement.id), "preset-name");
    });
  }

  pageTest(suite, "the close button and Escape close the browser without loading", async (page) => {
    await openBrowser(page);
    await page.click("#preset-browser-close");
    assert.equal(await page.isVisible("#preset-browser"), false);
    await openBrowser(page);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#preset-browser"), false);
    assert.deepEqual(await calls(page, "loadPreset"), []);
  });

  // Rename: (old, answer typed, call expected, name shown afterwards when the old one was showing).
  const renames = [
    ['Night "Glow" Pad', "Nuit « claire »", ['Night "Glow" Pad', "Nuit « claire »"]],
    ["Écume <b>marine</b>", "  Écume  ", ["Écume <b>marine</b>", "Écume"]],
    ['Night "Glow" Pad', 'Night "Glow" Pad', null],
    ['Night "Glow" Pad', "   ", null],
  ];
  for (const [oldName, typed, expected] of renames) {
    pageTest(suite, `rename ${oldName} to "${typed}" ${expected ? "calls renamePreset" : "does nothing"}`, async (page) => {
      await page.evaluate((n) => { window.__fake.currentPreset = n; }, oldName);
      await page.click("#preset-next");
      await page.click("#preset-prev");
      await waitName(page, oldName);
      await openBrowser(page);
      await page.hover(userItem(oldName));
      await page.click(`${userItem(oldName)} .item-action.rename`);
      assert.equal(await page.textContent("#ask-message"), "Rename preset:");
      assert.equal(await page.inputValue("#ask-input"), oldName);
      await page.fill("#ask-input", typed);
      await page.press("#ask-input", "Enter");
      assert.equal(await page.isVisible("#ask-dialog"), false);
      if (expected) {
        await waitName(page, expected[1]);
        assert.deepEqual(await calls(page, "renamePreset"), [expected]);
        await page.waitForFunction((n) => [...document.querySelectorAll(".preset-item-name")].some((i) => i.textContent === n), expected[1]);
        assert.equal((await calls(page, "getPresetList")).length, 2);
      } else {
        assert.deepEqual(await calls(page, "renamePreset"), []);
      }
    });
  }

  pageTest(suite, "rename cancelled with Escape sends nothing", async (page) => {
    await openBrowser(page);
    await page.click(`${userItem('Night "Glow" Pad')} .item-action.rename`);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#ask-dialog"), false);
    assert.equal(await page.isVisible("#preset-browser"), true);
    assert.deepEqual(await calls(page, "renamePreset"), []);
  });

  // Delete: (confirm by, call expected).
  for (const [how, confirmed] of [["OK", true], ["Cancel", false], ["Escape", false]]) {
    pageTest(suite, `delete answered with ${how} ${confirmed ? "deletes and refetches" : "keeps the preset"}`, async (page) => {
      await openBrowser(page);
      await page.click(`${userItem('Night "Glow" Pad')} .item-action.delete`);
      assert.equal(await page.textContent("#ask-message"), 'Delete preset "Night "Glow" Pad"?');
      if (how === "Escape") await page.keyboard.press("Escape");
      else await page.click(how === "OK" ? "#ask-ok" : "#ask-cancel");
      if (confirmed) {
        await page.waitForFunction(() => window.__fake.callsOf("getPresetList").length === 2);
        await page.waitForFunction(() => document.querySelectorAll(".preset-item").length === 14);
        assert.deepEqual(await calls(page, "deletePreset"), [['Night "Glow" Pad']]);
      } else {
        assert.deepEqual(await calls(page, "deletePreset"), []);
        assert.equal((await listedNames(page)).length, 15);
      }
    });
  }
});

describe("save dialog", () => {
  const suite = usePageSuite();

  // Saving: (typed name, category, how, name and category sent).
  const saves = [
    ['Rêve "doux" <3', "Ambient", "Enter", ['Rêve "doux" <3', "Ambient"]],
    ["  Ünïcödé & co  ", "Drones", "button", ["Ünïcödé & co", "Drones"]],
    ["Back\\slash", "Experimental", "button", ["Back\\slash", "Experimental"]],
  ];
  for (const [typed, category, how, sent] of saves) {
    pageTest(suite, `saving "${typed}" in ${category} by ${how} shows the name as typed`, async (page) => {
      await page.click("#preset-save");
      assert.equal(await page.inputValue("#save-name"), "Init");
      assert.equal(await page.evaluate(() => document.activeElement.id), "save-name");
      assert.equal(await page.evaluate(() => { const i = document.activeElement; return i.selectionEnd - i.selectionStart; }), 4);
      await page.fill("#save-name", typed);
      await page.selectOption("#save-category", { label: category });
      if (how === "Enter") await page.press("#save-name", "Enter");
      else await page.click("#save-confirm");
      await waitName(page, sent[0]);
      assert.deepEqual(await calls(page, "savePreset"), [sent]);
      assert.equal(await page.isVisible("#save-dialog"), false);
      assert.equal(await page.$$eval("#preset-name *", (n) => n.length), 0);
    });
  }

  // Leaving without saving: (what is done).
  const cancels = [
    ["spaces only, then Save", async (page) => { await page.fill("#save-name", "    "); await page.click("#save-confirm"); }, true],
    ["Cancel", async (page) => page.click("#save-cancel"), false],
    ["Escape", async (page) => page.keyboard.press("Escape"), false],
    ["a click on the backdrop", async (page) => page.mouse.click(20, 480), false],
  ];
  for (const [what, act, staysOpen] of cancels) {
    pageTest(suite, `${what} saves nothing`, async (page) => {
      await page.click("#preset-save");
      await act(page);
      assert.equal(await page.isVisible("#save-dialog"), staysOpen);
      assert.deepEqual(await calls(page, "savePreset"), []);
      assert.equal(await shownName(page), "Init");
    });
  }

  pageTest(suite, "the name field takes at most 64 characters", async (page) => {
    await page.click("#preset-save");
    await page.fill("#save-name", "");
    await page.keyboard.type("x".repeat(80));
    assert.equal((await page.inputValue("#save-name")).length, 64);
  });
});
