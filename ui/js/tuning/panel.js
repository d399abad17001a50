// The Tuning tab: the interval list with the tonic, five views of the scale, the embedded library,
// the reference pitch, stretch and pitch-bend settings, Scala files, export and the scale generators.
import { NOTE_NAMES } from "/js/constants.js";
import { FILE_BUTTONS, el, parseMaybeJson } from "./common.js";
import { frameMethods } from "./frame.js";
import { controlMethods } from "./controls.js";
import { viewMethods } from "./views.js";

export { keyName, intervalName } from "./common.js";

export class TuningPanel {
  constructor(container, bridge) {
    this.container = container;
    this.bridge = bridge;
    this.intervals = [];
    this.scaleName = "12-TET Standard";
    this.tonic = 0;
    this.viewMode = "circle";
    this.embeddedTunings = [];
    this.libraryFilter = "all";
    this.generatorType = "edo";
    this.heldKeys = [];
    this.heldFrequencies = [];
    this.activeDegrees = new Set();
    this.stretchState = null;
    this.masterTuneState = null;
    this.pitchBendState = null;
    this.functions = new Map();
    this.refDrag = null;
  }

  get count() {
    return Math.max(0, this.intervals.length - 1);
  }

  get period() {
    const last = this.intervals[this.intervals.length - 1];
    return last ? last : 1200;
  }

  degreeLabel(i) {
    return this.count === 12 ? NOTE_NAMES[(this.tonic + i) % 12] : String(i);
  }

  call(name, ...args) {
    if (!this.functions.has(name)) this.functions.set(name, this.bridge.getNativeFunction(name));
    return this.functions.get(name)(...args);
  }

  async init() {
    this.draw();
    this.stretchState = this.bridge.getSliderState("tuning_octaveStretch");
    this.masterTuneState = this.bridge.getSliderState("tuning_masterTune");
    this.pitchBendState = this.bridge.getSliderState("tuning_pitchBendRange");
    for (const state of [this.stretchState, this.masterTuneState, this.pitchBendState]) {
      const update = () => this.showRelayedSettings();
      state.valueChangedEvent.addListener(update);
      state.propertiesChangedEvent.addListener(update);
    }
    this.showRelayedSettings();
    this.attachHandlers();
    await Promise.all([this.loadState(), this.refreshMappingState(), this.refreshMtsState()]);
    // A master can start or quit at any time; while the panel shows, it looks every two seconds.
    this.mtsTimer = setInterval(() => { if (this.container.offsetParent !== null) this.refreshMtsState(); }, 2000);
  }

  // Whether an MTS-ESP master is running and whether this instance follows it. When that changes,
  // the keys may play another tuning, so the panel reads the tuning again.
  async refreshMtsState() {
    let state;
    try {
      state = parseMaybeJson(await this.call("getMtsEspState"));
    } catch (error) {
      console.error("[TuningPanel] Failed to read the MTS-ESP state:", error);
      return;
    }
    if (!state || typeof state.connected !== "boolean" || typeof state.following !== "boolean") return;
    const before = this.mtsState;
    this.mtsState = state;
    this.mtsSwitch.setAttribute("aria-checked", String(state.following));
    this.mtsStatus.textContent = !state.connected ? "no master" : state.following ? "master in charge" : "master ignored";
    this.mtsStatus.classList.toggle("tp-mts-live", state.connected && state.following);
    if (before && (before.connected !== state.connected || before.following !== state.following)) await this.loadState();
  }

  async toggleMtsFollowing() {
    const follow = this.mtsSwitch.getAttribute("aria-checked") !== "true";
    try {
      if ((await this.call("setFollowMtsEsp", follow)) !== true) return;
    } catch (error) {
      console.error("[TuningPanel] Failed to switch MTS-ESP following:", error);
      return;
    }
    await this.refreshMtsState();
  }

  // The removal button is only offered while a keyboard mapping is in use.
  async refreshMappingState() {
    let active = false;
    try {
      active = (await this.call("isKeyboardMappingActive")) === true;
    } catch (error) {
      console.error("[TuningPanel] Failed to read the keyboard mapping state:", error);
    }
    this.removeMappingButton.disabled = !active;
  }


  async loadState() {
    try {
      // Asked side by side: each answer is a round trip to the plug-in.
      const [intervalsText, name, tonic] = await Promise.all(
        ["getTuningIntervals", "getTuningName", "getTonicNote"].map((fn) => this.call(fn)));
      const intervals = parseMaybeJson(intervalsText);
      if (!Array.isArray(intervals)) throw new Error("intervals are not a list");
      this.intervals = intervals.map(Number);
      if (typeof name === "string" && name !== "") this.scaleName = name;
      if (Number.isFinite(Number(tonic))) this.tonic = ((Math.trunc(Number(tonic)) % 12) + 12) % 12;
      this.showRelayedSettings();
      this.drawIntervalList();
      this.drawView();
      this.scaleNameDisplay.textContent = this.scaleName;
      window.dispatchEvent(new Event("tuningScaleChanged"));
    } catch (error) {
      console.error("[TuningPanel] Failed to load initial state:", error);
    }
  }

  drawIntervalList() {
    this.intervalHeader.textContent = `Intervals (${this.count} notes)`;
    this.tonicName.textContent = NOTE_NAMES[this.tonic];
    this.intervalRows.replaceChildren();
    this.intervals.forEach((cents, index) => {
      const isPeriod = index === this.intervals.length - 1;
      const label = isPeriod ? (this.count === 12 ? NOTE_NAMES[this.tonic] : String(this.count)) : this.degreeLabel(index);
      const input = el("input", { type: "text", class: "tp-interval-input", value: cents.toFixed(1), inputMode: "decimal", readOnly: isPeriod,
        "aria-label": isPeriod ? `Period, ${cents.toFixed(1)} cents` : `Degree ${label}, cents` });
      if (!isPeriod) {
        input.addEventListener("keydown", (event) => { if (event.key === "Enter") input.blur(); });
        input.addEventListener("change", () => this.editInterval(index, input));
      }
      this.intervalRows.append(el("div", { class: `tp-interval-row${isPeriod ? " period" : ""}`, dataset: { degree: String(index) } }, [
        el("span", { class: "tp-degree-label", text: label }), input, el("span", { class: "tp-muted", text: "c" })]));
    });
  }

  async editInterval(index, input) {
    const cents = Number.parseFloat(input.value);
    if (!Number.isFinite(cents)) {
      input.value = this.intervals[index].toFixed(2);
      return;
    }
    try {
      await this.call("setSingleInterval", index, cents);
      this.intervals[index] = cents;
      this.drawView();
    } catch (error) {
      console.error("[TuningPanel] Failed to set interval:", error);
    }
  }

  async changeTonic(step) {
    const tonic = (this.tonic + step) % 12;
    try {
      await this.call("setTonicNote", tonic);
      this.tonic = tonic;
      this.drawIntervalList();
      this.drawView();
    } catch (error) {
      console.error("[TuningPanel] Failed to set tonic:", error);
    }
  }


  async loadLibrary() {
    try {
      const list = parseMaybeJson(await this.call("getEmbeddedTuningList"));
      this.embeddedTunings = Array.isArray(list) ? list : [];
      this.drawLibrary();
    } catch (error) {
      console.error("[TuningPanel] Failed to load embedded tunings:", error);
    }
  }

  drawLibrary() {
    this.libraryList.replaceChildren();
    for (const tuning of this.embeddedTunings) {
      if (this.libraryFilter !== "all" && tuning.category !== this.libraryFilter) continue;
      const button = el("button", { type: "button", class: "tp-library-item", dataset: { id: String(tuning.id) } }, [
        el("span", { class: "tp-library-name", text: String(tuning.name) }),
        el("span", { class: "tp-library-count", text: `${tuning.noteCount} notes` })]);
      button.addEventListener("click", () => this.loadEmbedded(tuning.id));
      this.libraryList.append(el("li", {}, [button]));
    }
  }

  async loadEmbedded(id) {
    try {
      if ((await this.call("loadEmbeddedTuning", id)) === true) await this.loadState();
    } catch (error) {
      console.error("[TuningPanel] Failed to load embedded tuning:", error);
    }
  }

  async generate() {
    const value = (key) => Number(this.generatorInputs[key].value);
    try {
      let generated;
      let name;
      if (this.generatorType === "edo") {
        const divisions = Math.trunc(value("divisions"));
        const period = value("period");
        generated = await this.call("generateEDO", divisions, period);
        name = `${divisions}-EDO` + (Math.abs(period - 1200) > 0.1 ? ` (${period.toFixed(0)}c)` : "");
      } else if (this.generatorType === "harmonic") {
        const start = Math.trunc(value("start"));
        const end = Math.trunc(value("end"));
        generated = await this.call("generateHarmonicSeries", start, end);
        name = `Harmonics ${start}-${end}`;
      } else {
        const generator = value("generator");
        const notes = Math.trunc(value("notes"));
        generated = await this.call("generateRank2", generator, value("period"), notes);
        name = `Rank-2 (${generator.toFixed(1)}c, ${notes} notes)`;
      }
      if ((await this.call("applyGeneratedScale", generated, name)) === true) await this.loadState();
    } catch (error) {
      console.error("[TuningPanel] Generate failed:", error);
    }
  }

  async runFileFunction(fn) {
    const fileButton = FILE_BUTTONS.find((b) => b.fn === fn);
    try {
      const answer = await this.call(fn);
      if (fn === "loadScalaFile" && typeof answer === "string" && answer !== "") await this.loadState();
      if (fn === "loadKBMFile" || fn === "removeKeyboardMapping") await this.refreshMappingState();
    } catch (error) {
      console.error(`[TuningPanel] ${fileButton.fail}`, error);
    }
  }
}

Object.assign(TuningPanel.prototype, frameMethods, controlMethods, viewMethods);

export default TuningPanel;
