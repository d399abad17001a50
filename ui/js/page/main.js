// The page: built in two phases, the tuning panel first so its answers travel while the rest is built.
import { TuningPanel } from "/js/tuning-panel.js";
import { $ } from "./dom.js";
import { Juce } from "./bridge.js";
import { KNOBS, VOICINGS, WAVETABLE_BANKS, helpFor } from "./tables.js";
import { setupHelp } from "./help.js";
import { setupDice } from "./dice.js";
import { bindKnob, buildKnob, knobs, setupKnobDragging } from "./knobs.js";
import { bindBypass, bindComboSelect, bindKeyRoot, buildDelayModeSelect, fillSelect } from "./selects.js";
import { onTabShown, setupTabs } from "./tabs.js";
import { setupPresets } from "./presets.js";
import { setupWaveDisplays, waveDisplays } from "./wave-displays.js";
import { setupIntervalSelector } from "./intervals.js";
import { setupActiveNotes } from "./keyboard.js";

// ---- first phase: runs as soon as the module does

// The panel asks for the tuning first, so its answers travel while the rest of the page is built.
const panelReady = (async () => {
  try {
    const panel = new TuningPanel($("tuning-container"), Juce);
    await panel.init();
    performance.mark("panel initialised");
    window.tuningNoteOn = (key) => panel.noteOn(key);
    window.tuningNoteOff = (key) => panel.noteOff(key);
    window.updateHeldNotes = (keys, frequencies) => panel.updateHeldNotes(keys, frequencies);
    console.log("[Tuning] Panel initialized successfully");
  } catch (error) {
    console.error("[Tuning] Failed to initialize panel:", error);
  }
})();

// ---- second phase: once the document is parsed

function start() {
  console.log("[Tessaline] backend:", window.__JUCE__.backend);
  setupHelp();
  setupDice();

  for (const def of KNOBS) buildKnob(def);
  buildDelayModeSelect();
  fillSelect($("voicingMode"), VOICINGS);
  fillSelect($("wavetableBank"), WAVETABLE_BANKS);
  fillSelect($("wavetableBank2"), WAVETABLE_BANKS);
  for (const id of ["keyRoot", "voicingMode", "wavetableBank", "wavetableBank2", "delayMode"]) if ($(id)) $(id).dataset.help = helpFor(id);

  setupTabs();
  onTabShown("synth", () => { for (const display of waveDisplays) display.refreshFromParameters(true); });
  setupPresets();

  setupKnobDragging();
  for (const entry of knobs.values()) if (entry.def.group !== "chorus" && entry.def.group !== "delay" && entry.def.group !== "eq" && entry.def.group !== "reverb") bindKnob(entry);
  bindKeyRoot();
  bindComboSelect("voicingMode");
  bindComboSelect("wavetableBank");
  bindComboSelect("wavetableBank2");
  setupWaveDisplays();
  for (const entry of knobs.values()) if (!entry.state && ["chorus", "delay", "eq", "reverb"].includes(entry.def.group)) bindKnob(entry);
  bindComboSelect("delayMode");
  for (const button of document.querySelectorAll(".bypass-btn")) bindBypass(button);

  setupIntervalSelector();
  setupActiveNotes();
}

const pageBuilt = new Promise((resolve) => {
  const build = () => { performance.mark("content loaded"); start(); performance.mark("page built"); resolve(); };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", build);
  else build();
});

// Ready once the page is built and the tuning panel has its state: from then on every control works.
Promise.all([pageBuilt, panelReady]).then(() => {
  window.__pageReadyAt = Date.now();
  document.documentElement.dataset.ready = "true";
  for (const image of document.querySelectorAll("img[data-src]")) image.src = image.dataset.src;
  document.documentElement.classList.add("decorated");
});
