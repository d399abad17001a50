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
    this.generation = 0;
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
    // Every change of the tuning, wherever it was made (here, by the host, a file, MIDI or an MTS-ESP
    // master), arrives as one event holding the whole tuning; the panel asks only once, at start.
    window.__JUCE__.backend.addEventListener("tuningState", (payload) => this.applySnapshotText(payload));
    await this.loadState();
  }

  async loadState() {
    try {
      this.applySnapshot(parseMaybeJson(await this.call("getTuningSnapshot")));
    } catch (error) {
      console.error("[TuningPanel] Failed to read the tuning:", error);
    }
  }

  applySnapshotText(payload) {
    try {
      this.applySnapshot(parseMaybeJson(payload));
    } catch (error) {
      console.error("[TuningPanel] Failed to read the tuning:", error);
    }
  }

  // Draws the whole tuning from one snapshot, and hands it on to the rest of the page.
  applySnapshot(snapshot) {
    if (!snapshot || typeof snapshot !== "object" || !Array.isArray(snapshot.intervals)) throw new Error("no tuning in the answer");
    const generation = Number(snapshot.generation);
    // An answer overtaken by an event (or the other way round) is older than what is shown.
    if (Number.isFinite(generation) && generation < this.generation) return;
    if (Number.isFinite(generation)) this.generation = generation;
    this.intervals = snapshot.intervals.map(Number);
    if (typeof snapshot.name === "string" && snapshot.name !== "") this.scaleName = snapshot.name;
    const tonic = Number(snapshot.tonic);
    if (Number.isFinite(tonic)) this.tonic = ((Math.trunc(tonic) % 12) + 12) % 12;
    // The removal button is only offered while a keyboard mapping is in use.
    this.removeMappingButton.disabled = snapshot.keyboardMapping !== true;
    const mts = snapshot.mtsEsp;
    if (mts && typeof mts.connected === "boolean" && typeof mts.following === "boolean") {
      this.mtsSwitch.setAttribute("aria-checked", String(mts.following));
      this.mtsStatus.textContent = !mts.connected ? "no master" : mts.following ? "master in charge" : "master ignored";
      this.mtsStatus.classList.toggle("tp-mts-live", mts.connected && mts.following);
    }
    this.showRelayedSettings();
    // Redrawn only when what it shows changed, so a field just typed into keeps its text.
    if (this.listKey() !== this.listShown) this.drawIntervalList();
    this.drawView();
    this.scaleNameDisplay.textContent = this.scaleName;
    window.__tuningSnapshot = snapshot;
    window.dispatchEvent(new CustomEvent("tuningSnapshot", { detail: snapshot }));
  }

  async toggleMtsFollowing() {
    const follow = this.mtsSwitch.getAttribute("aria-checked") !== "true";
    try {
      await this.call("setFollowMtsEsp", follow);
    } catch (error) {
      console.error("[TuningPanel] Failed to switch MTS-ESP following:", error);
    }
  }

  listKey() {
    return JSON.stringify([this.intervals, this.tonic]);
  }

  drawIntervalList() {
    this.listShown = this.listKey();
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
    // Shown at once, before the tuning event confirms it; the field keeps the value as typed.
    this.intervals[index] = cents;
    this.listShown = this.listKey();
    this.drawView();
    try {
      await this.call("setSingleInterval", index, cents);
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
      await this.call("loadEmbeddedTuning", id);
    } catch (error) {
      console.error("[TuningPanel] Failed to load embedded tuning:", error);
    }
  }

  // One call: the plug-in makes the scale, names it and plays it; the tuning event redraws.
  async generate() {
    const value = (key) => Number(this.generatorInputs[key].value);
    const values = {
      edo: () => [Math.trunc(value("divisions")), value("period")],
      harmonic: () => [Math.trunc(value("start")), Math.trunc(value("end"))],
      rank2: () => [value("generator"), value("period"), Math.trunc(value("notes"))],
    }[this.generatorType];
    try {
      await this.call("generateScale", this.generatorType, ...values());
    } catch (error) {
      console.error("[TuningPanel] Generate failed:", error);
    }
  }

  async runFileFunction(fn) {
    const fileButton = FILE_BUTTONS.find((b) => b.fn === fn);
    try {
      await this.call(fn);
    } catch (error) {
      console.error(`[TuningPanel] ${fileButton.fail}`, error);
    }
  }
}

Object.assign(TuningPanel.prototype, frameMethods, controlMethods, viewMethods);

export default TuningPanel;
