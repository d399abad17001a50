// The preset bar, the preset browser and the save dialog.
import { $, isName, make } from "./dom.js";
import { callNative, parseAnswer } from "./bridge.js";
import { PRESET_CATEGORIES } from "./tables.js";
import { ask, trapFocus } from "./dialogs.js";
import { fillSelect } from "./selects.js";

let presetList = [];
let presetFilter = "All";

function showPresetName(name) {
  $("preset-name").textContent = name;
}

async function fetchPresetList() {
  try {
    const list = parseAnswer(await callNative("getPresetList"));
    presetList = Array.isArray(list) ? list : [];
  } catch (error) {
    console.error("[Presets] Failed to load list:", error);
    presetList = [];
  }
}

function renderPresetCategories() {
  const row = $("preset-categories");
  row.replaceChildren();
  for (const category of ["All", ...PRESET_CATEGORIES]) {
    const button = make("button", "category-btn", category);
    button.type = "button";
    button.setAttribute("aria-pressed", String(category === presetFilter));
    button.addEventListener("click", () => {
      presetFilter = category;
      renderPresetCategories();
      renderPresetList();
    });
    row.append(button);
  }
}

function renderPresetList() {
  const list = $("preset-list");
  list.replaceChildren();
  const current = $("preset-name").textContent;
  const shown = presetList.filter((p) => presetFilter === "All" || p.category === presetFilter);
  if (shown.length === 0) {
    list.append(make("li", "empty-note", "No presets in this category"));
    return;
  }
  for (const preset of shown) {
    const name = String(preset.name);
    const factory = Boolean(Number(preset.isFactory));
    const item = make("li", "preset-item");
    if (name === current) item.classList.add("current");
    const load = make("button", "preset-load");
    load.type = "button";
    load.append(make("span", "preset-item-name", name), make("span", "preset-item-category", String(preset.category ?? "")));
    if (name === current) load.setAttribute("aria-current", "true");
    item.append(load);
    item.addEventListener("click", (event) => {
      if (event.target instanceof Element && event.target.closest(".item-action")) return;
      loadPresetItem(name, factory);
    });
    if (factory) {
      const badge = make("span", "badge", "F");
      badge.title = "Factory preset";
      badge.setAttribute("aria-label", "Factory preset");
      item.append(badge);
    } else {
      const rename = make("button", "item-action rename", "✎");
      rename.type = "button";
      rename.title = "Rename";
      rename.setAttribute("aria-label", `Rename ${name}`);
      rename.addEventListener("click", () => renamePresetItem(name));
      const remove = make("button", "item-action delete", "✕");
      remove.type = "button";
      remove.title = "Delete";
      remove.setAttribute("aria-label", `Delete ${name}`);
      remove.addEventListener("click", () => deletePresetItem(name));
      item.append(rename, remove);
    }
    list.append(item);
  }
}

async function loadPresetItem(name, factory) {
  try {
    if ((await callNative("loadPreset", name, factory ? 1 : 0)) === true) {
      showPresetName(name);
      closeBrowser();
    }
  } catch (error) {
    console.error("[Presets] Load failed:", error);
  }
}

async function renamePresetItem(name) {
  const answer = await ask("Rename preset:", name);
  if (answer === null) return;
  const newName = answer.trim();
  if (newName === "" || newName === name) return;
  try {
    if ((await callNative("renamePreset", name, newName)) === true) {
      if ($("preset-name").textContent === name) showPresetName(newName);
      await fetchPresetList();
      renderPresetList();
    }
  } catch (error) {
    console.error("[Presets] Rename failed:", error);
  }
}

async function deletePresetItem(name) {
  if (!(await ask(`Delete preset "${name}"?`))) return;
  try {
    await callNative("deletePreset", name);
  } catch (error) {
    console.error("[Presets] Delete failed:", error);
  }
  await fetchPresetList();
  renderPresetList();
}

let browserReturnFocus = null;

async function openBrowser() {
  await fetchPresetList();
  const browser = $("preset-browser");
  browserReturnFocus = document.activeElement;
  renderPresetCategories();
  renderPresetList();
  browser.hidden = false;
  $("preset-browser-close").focus();
}

function closeBrowser() {
  const browser = $("preset-browser");
  if (browser.hidden) return;
  browser.hidden = true;
  (browserReturnFocus && document.contains(browserReturnFocus) ? browserReturnFocus : $("preset-name")).focus();
}

function openSaveDialog() {
  const input = $("save-name");
  input.value = $("preset-name").textContent;
  $("save-backdrop").hidden = false;
  $("save-dialog").hidden = false;
  input.focus();
  input.select();
}

function closeSaveDialog() {
  $("save-backdrop").hidden = true;
  $("save-dialog").hidden = true;
  $("preset-save").focus();
}

async function confirmSave() {
  const name = $("save-name").value.trim();
  if (name === "") return;
  try {
    if ((await callNative("savePreset", name, $("save-category").value)) === true) {
      showPresetName(name);
      closeSaveDialog();
    }
  } catch (error) {
    console.error("[Presets] Save failed:", error);
  }
}

export function setupPresets() {
  fillSelect($("save-category"), PRESET_CATEGORIES);
  for (const option of $("save-category").options) option.value = option.textContent;

  $("preset-prev").addEventListener("click", async () => {
    try {
      const name = await callNative("loadPrevPreset");
      if (isName(name)) showPresetName(name);
    } catch (error) {
      console.error("[Presets] Prev failed:", error);
    }
  });
  $("preset-next").addEventListener("click", async () => {
    try {
      const name = await callNative("loadNextPreset");
      if (isName(name)) showPresetName(name);
    } catch (error) {
      console.error("[Presets] Next failed:", error);
    }
  });
  $("preset-name").addEventListener("click", openBrowser);
  $("preset-browser-close").addEventListener("click", closeBrowser);
  $("preset-browser").addEventListener("keydown", (event) => {
    if (event.key === "Escape") { event.preventDefault(); closeBrowser(); }
    else trapFocus($("preset-browser"), event);
  });

  $("preset-save").addEventListener("click", openSaveDialog);
  $("save-cancel").addEventListener("click", closeSaveDialog);
  $("save-backdrop").addEventListener("click", closeSaveDialog);
  $("save-confirm").addEventListener("click", confirmSave);
  $("save-dialog").addEventListener("keydown", (event) => {
    if (event.key === "Escape") { event.preventDefault(); closeSaveDialog(); }
    else if (event.key === "Enter" && event.target.id !== "save-cancel") { event.preventDefault(); confirmSave(); }
    else trapFocus($("save-dialog"), event);
  });

  (async () => {
    try {
      const name = await callNative("getCurrentPresetName");
      if (isName(name)) showPresetName(name);
    } catch (error) {
      console.error("[Presets] Could not get current name:", error);
    }
  })();
}
