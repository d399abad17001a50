// The Tuning tab: the interval list with the tonic, five views of the scale, the embedded library,
// the reference pitch, stretch and pitch-bend settings, Scala files, export and the scale generators.
import { NOTE_NAMES } from "./constants.js";
import { PARAMETERS } from "./parameters.js";

const SVG_NS = "http://www.w3.org/2000/svg";

const VIEWS = [
  { mode: "circle", label: "Circle", help: "Pitch circle: intervals as spokes around a circle. Active notes highlight in red" },
  { mode: "polar", label: "Polar", help: "Polar plot: intervals mapped by both angle and distance" },
  { mode: "matrix", label: "Matrix", help: "Interval matrix: cent distance between every pair of scale degrees" },
  { mode: "truekeys", label: "True Keys", help: "True Keys: hold 2+ notes to see real cent intervals between them" },
  { mode: "rotation", label: "Rotation", help: "Rotation table: all modes of the current scale" },
];

const LIBRARY_CATEGORIES = [
  ["all", "All Categories"],
  ["Historical", "Historical"],
  ["Just Intonation", "Just Intonation"],
  ["Equal Divisions", "Equal Divisions"],
  ["Non-Octave", "Non-Octave"],
  ["World", "World"],
];

const GENERATORS = {
  edo: {
    label: "EDO (Equal Division)",
    fields: [
      { key: "divisions", label: "Divisions", value: 19, min: 5, max: 53, step: 1 },
      { key: "period", label: "Period (c)", value: 1200, min: 100, max: 2400, step: 1 },
    ],
  },
  harmonic: {
    label: "Harmonic Series",
    fields: [
      { key: "start", label: "Start Harmonic", value: 8, min: 1, max: 32, step: 1 },
      { key: "end", label: "End Harmonic", value: 16, min: 2, max: 64, step: 1 },
    ],
  },
  rank2: {
    label: "Rank-2 Temperament",
    fields: [
      { key: "generator", label: "Generator (c)", value: 696.6, min: 1, max: 1199, step: 0.1 },
      { key: "period", label: "Period (c)", value: 1200, min: 100, max: 2400, step: 1 },
      { key: "notes", label: "Notes", value: 12, min: 3, max: 31, step: 1 },
    ],
  },
};

const FILE_BUTTONS = [
  { label: "Load .SCL", fn: "loadScalaFile", fail: "Load SCL failed:", help: "Import a Scala (.scl) tuning file" },
  { label: "Load .KBM", fn: "loadKBMFile", fail: "Load KBM failed:", help: "Import a keyboard mapping (.kbm) file" },
  { label: "Save .SCL", fn: "saveScalaFile", fail: "Save SCL failed:", help: "Export current tuning as Scala (.scl) file" },
  { label: "Save .KBM", fn: "saveKBMFile", fail: "Save KBM failed:", help: "Export keyboard mapping as .kbm file" },
  { label: "Remove .KBM", fn: "removeKeyboardMapping", fail: "Remove KBM failed:", help: "Switch the loaded keyboard mapping off: every key plays the scale again" },
  { label: "Export HTML", fn: "exportTuningHTML", fail: "Export HTML failed:", help: "Export tuning documentation as a standalone HTML page" },
];

// Named intervals the True Keys view recognises, nearest first within 15 cents.
const NAMED_INTERVALS = [
  [100, "m2"], [200, "M2"], [300, "m3"], [400, "M3"], [500, "P4"], [600, "TT"],
  [700, "P5"], [800, "m6"], [900, "M6"], [1000, "m7"], [1100, "M7"], [1200, "P8"],
];

// The three settings the panel shows, as the parameter table describes them.
const MASTER_TUNE = PARAMETERS.parameters.tuning_masterTune;
const STRETCH = PARAMETERS.parameters.tuning_octaveStretch;
const BEND = PARAMETERS.parameters.tuning_pitchBendRange;
const REF_MIN = MASTER_TUNE.start;
const REF_MAX = MASTER_TUNE.end;
const normalisedIn = (row, x) => (x - row.start) / (row.end - row.start);
const stepOf = (row) => String(10 ** -row.decimals);

function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === "text") node.textContent = value;
    else if (key === "class") node.className = value;
    else if (key === "dataset") Object.assign(node.dataset, value);
    else if (key.startsWith("aria-") || key === "role" || key === "for") node.setAttribute(key, value);
    else node[key] = value;
  }
  for (const child of children) node.append(child);
  return node;
}

function svg(tag, attrs = {}) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, String(value));
  return node;
}

function parseMaybeJson(value) {
  return typeof value === "string" ? JSON.parse(value) : value;
}

export function keyName(key) {
  return NOTE_NAMES[((key % 12) + 12) % 12] + Math.floor(key / 12 - 1);
}

export function intervalName(cents) {
  for (const [value, name] of NAMED_INTERVALS) if (Math.abs(cents - value) < 15) return name;
  return "";
}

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

  // ---- drawing the frame -------------------------------------------------------------------

  draw() {
    this.container.replaceChildren();
    const root = el("div", { class: "tuning-panel" });

    // Left: the interval list.
    this.intervalColumn = el("section", { class: "tp-col tp-left", "aria-label": "Scale intervals", dataset: { help: "Scale intervals in cents. Click any value to edit. Last row is the period (usually 1200c for octave)" } });
    this.intervalHeader = el("h3", { class: "tp-heading", text: "Intervals (0 notes)" });
    this.tonicPrev = el("button", { type: "button", class: "tp-tonic-btn", text: "◄", "aria-label": "Previous tonic" });
    this.tonicName = el("span", { class: "tp-tonic-name", text: NOTE_NAMES[0], "aria-live": "polite" });
    this.tonicNext = el("button", { type: "button", class: "tp-tonic-btn", text: "►", "aria-label": "Next tonic" });
    const tonicRow = el("div", { class: "tp-tonic" }, [el("span", { class: "tp-muted", text: "Tonic" }), this.tonicPrev, this.tonicName, this.tonicNext]);
    this.intervalRows = el("div", { class: "tp-interval-rows" });
    this.intervalColumn.append(this.intervalHeader, tonicRow, this.intervalRows);

    // Centre: the view buttons and the view.
    const centre = el("section", { class: "tp-col tp-centre", "aria-label": "Scale views" });
    const viewBar = el("div", { class: "tp-view-buttons", role: "group", "aria-label": "View" });
    this.viewButtons = VIEWS.map(({ mode, label, help }) => {
      const button = el("button", { type: "button", class: "tp-view-btn", text: label, dataset: { view: mode, help } });
      button.setAttribute("aria-pressed", String(mode === this.viewMode));
      viewBar.append(button);
      return button;
    });
    this.viewArea = el("div", { class: "tp-view", dataset: { view: this.viewMode } });
    centre.append(viewBar, this.viewArea);

    // Right: library, reference pitch, name, stretch, bend range, files, generators.
    const right = el("section", { class: "tp-col tp-right", "aria-label": "Tuning settings" });

    this.libraryToggle = el("button", { type: "button", class: "tp-section-toggle", "aria-expanded": "false" }, [
      el("span", { text: "Tuning Library" }), el("span", { class: "tp-marker", text: "▼", "aria-hidden": "true" })]);
    this.libraryFilterSelect = el("select", { class: "tp-select", id: "tp-library-filter", "aria-label": "Library category" });
    for (const [value, label] of LIBRARY_CATEGORIES) this.libraryFilterSelect.append(el("option", { value, text: label }));
    this.libraryList = el("ul", { class: "tp-library-list", "aria-label": "Library tunings" });
    this.libraryBody = el("div", { class: "tp-collapsible", id: "tp-library-body" }, [this.libraryFilterSelect, this.libraryList]);
    this.libraryToggle.setAttribute("aria-controls", "tp-library-body");
    const library = el("div", { class: "tp-section tp-library", dataset: { help: "Browse 24+ built-in tuning presets across Historical, World, and Experimental categories" } }, [this.libraryToggle, this.libraryBody]);

    this.refIndicator = el("div", { class: "tp-ref-indicator", "aria-hidden": "true" });
    this.refKnob = el("div", { class: "tp-ref-knob", role: "slider", tabIndex: 0, "aria-label": "A4 reference pitch", "aria-valuemin": String(REF_MIN), "aria-valuemax": String(REF_MAX) }, [this.refIndicator]);
    this.refValue = el("span", { class: "tp-ref-value", text: "440.0 Hz" });
    const reference = el("div", { class: "tp-ref", dataset: { help: MASTER_TUNE.help } }, [
      this.refKnob, el("div", { class: "tp-ref-text" }, [el("span", { class: "tp-label", text: MASTER_TUNE.pageLabel }), this.refValue])]);

    this.scaleNameDisplay = el("div", { class: "tp-scale-name", text: this.scaleName, "aria-live": "polite", "aria-label": "Scale name", dataset: { help: "Name of the currently loaded tuning/scale" } });
    this.scaleNameDisplay.setAttribute("role", "status");

    this.stretchInput = el("input", { type: "range", min: String(STRETCH.start), max: String(STRETCH.end), step: stepOf(STRETCH), value: String(STRETCH.default), id: "tp-stretch", class: "tp-range" });
    this.stretchText = el("output", { class: "tp-range-value", text: "1.00", htmlFor: "tp-stretch" });
    const stretch = el("div", { class: "tp-range-row", dataset: { help: STRETCH.help } }, [
      el("label", { class: "tp-label", text: STRETCH.pageLabel, for: "tp-stretch" }), this.stretchInput, this.stretchText]);

    this.bendInput = el("input", { type: "range", min: String(BEND.start), max: String(BEND.end), step: String(BEND.interval), value: String(BEND.default), id: "tp-bend", class: "tp-range" });
    this.bendText = el("output", { class: "tp-range-value", text: "2 st", htmlFor: "tp-bend" });
    const bend = el("div", { class: "tp-range-row", dataset: { help: BEND.help } }, [
      el("label", { class: "tp-label", text: BEND.pageLabel, for: "tp-bend" }), this.bendInput, this.bendText]);

    const files = el("div", { class: "tp-files", role: "group", "aria-label": "Files" });
    this.fileButtons = FILE_BUTTONS.map((fileButton) => {
      const button = el("button", { type: "button", class: "tp-file-btn", text: fileButton.label, dataset: { fn: fileButton.fn, help: fileButton.help } });
      files.append(button);
      return button;
    });
    this.removeMappingButton = this.fileButtons.find((button) => button.dataset.fn === "removeKeyboardMapping");
    this.removeMappingButton.disabled = true;

    this.mtsSwitch = el("button", { type: "button", class: "tp-mts-switch", role: "switch", "aria-checked": "true", text: "Follow MTS-ESP" });
    this.mtsStatus = el("span", { class: "tp-mts-status", text: "no master", "aria-live": "polite" });
    const mts = el("div", { class: "tp-mts", dataset: { help: "When an MTS-ESP master plug-in is running, follow its tuning instead of this one. Saved with the project" } }, [
      this.mtsSwitch, this.mtsStatus]);

    this.generatorToggle = el("button", { type: "button", class: "tp-section-toggle", "aria-expanded": "false" }, [
      el("span", { text: "Generate Scale" }), el("span", { class: "tp-marker", text: "▼", "aria-hidden": "true" })]);
    this.generatorTypeSelect = el("select", { class: "tp-select", id: "tp-generator-type", "aria-label": "Generator type" });
    for (const [value, { label }] of Object.entries(GENERATORS)) this.generatorTypeSelect.append(el("option", { value, text: label }));
    this.generatorFields = el("div", { class: "tp-generator-fields" });
    this.generateButton = el("button", { type: "button", class: "tp-generate-btn", text: "Generate" });
    this.generatorBody = el("div", { class: "tp-collapsible", id: "tp-generator-body" }, [this.generatorTypeSelect, this.generatorFields, this.generateButton]);
    this.generatorToggle.setAttribute("aria-controls", "tp-generator-body");
    const generator = el("div", { class: "tp-section tp-generator", dataset: { help: "Generate custom scales: Equal Division (EDO), Harmonic Series, or Rank-2 Temperament" } }, [this.generatorToggle, this.generatorBody]);

    right.append(library, reference, this.scaleNameDisplay, stretch, bend, files, mts, generator);
    root.append(this.intervalColumn, centre, right);
    this.container.append(root);
    this.root = root;
    this.setSectionOpen(this.libraryToggle, this.libraryBody, false);
    this.setSectionOpen(this.generatorToggle, this.generatorBody, false);
    this.drawGeneratorFields();
  }

  setSectionOpen(toggle, body, open) {
    toggle.setAttribute("aria-expanded", String(open));
    toggle.classList.toggle("open", open);
    body.classList.toggle("open", open);
    // Closed sections keep their controls out of the tab order.
    body.inert = !open;
  }

  drawGeneratorFields() {
    this.generatorFields.replaceChildren();
    this.generatorInputs = {};
    for (const field of GENERATORS[this.generatorType].fields) {
      const id = `tp-gen-${this.generatorType}-${field.key}`;
      const input = el("input", { type: "number", id, class: "tp-number", value: String(field.value), min: String(field.min), max: String(field.max), step: String(field.step) });
      this.generatorInputs[field.key] = input;
      this.generatorFields.append(el("div", { class: "tp-field" }, [el("label", { text: field.label, for: id }), input]));
    }
  }

  // ---- handlers ----------------------------------------------------------------------------

  attachHandlers() {
    this.mtsSwitch.addEventListener("click", () => this.toggleMtsFollowing());
    this.tonicPrev.addEventListener("click", () => this.changeTonic(11));
    this.tonicNext.addEventListener("click", () => this.changeTonic(1));

    for (const button of this.viewButtons) {
      button.addEventListener("click", () => this.setViewMode(button.dataset.view));
    }

    this.libraryToggle.addEventListener("click", () => {
      const open = this.libraryToggle.getAttribute("aria-expanded") !== "true";
      this.setSectionOpen(this.libraryToggle, this.libraryBody, open);
      if (open && this.embeddedTunings.length === 0) this.loadLibrary();
    });
    this.libraryFilterSelect.addEventListener("change", () => {
      this.libraryFilter = this.libraryFilterSelect.value;
      this.drawLibrary();
    });

    this.generatorToggle.addEventListener("click", () => {
      const open = this.generatorToggle.getAttribute("aria-expanded") !== "true";
      this.setSectionOpen(this.generatorToggle, this.generatorBody, open);
    });
    this.generatorTypeSelect.addEventListener("change", () => {
      this.generatorType = this.generatorTypeSelect.value;
      this.drawGeneratorFields();
    });
    this.generateButton.addEventListener("click", () => this.generate());

    for (const button of this.fileButtons) {
      button.addEventListener("click", () => this.runFileFunction(button.dataset.fn));
    }

    this.stretchInput.addEventListener("input", () => {
      const x = Number(this.stretchInput.value);
      this.stretchText.textContent = x.toFixed(STRETCH.decimals);
      this.sendGesture(this.stretchState, normalisedIn(STRETCH, x));
    });
    this.bendInput.addEventListener("input", () => {
      const x = Number(this.bendInput.value);
      this.bendText.textContent = `${Math.round(x)}${BEND.unit}`;
      this.sendGesture(this.pitchBendState, normalisedIn(BEND, x));
    });

    this.refKnob.addEventListener("mousedown", (event) => this.startReferenceDrag(event));
    this.refKnob.addEventListener("keydown", (event) => this.referenceKey(event));
    this.onRefMove = (event) => this.moveReferenceDrag(event);
    this.onRefUp = () => this.endReferenceDrag();
  }

  sendGesture(state, normalised) {
    if (!state) return;
    state.sliderDragStarted();
    state.setNormalisedValue(Math.min(1, Math.max(0, normalised)));
    state.sliderDragEnded();
  }

  referenceFrequency() {
    return this.masterTuneState ? this.masterTuneState.getScaledValue() : 440;
  }

  showReference(frequency) {
    this.refIndicator.style.transform = `rotate(${((frequency - REF_MIN) / (REF_MAX - REF_MIN)) * 270 - 135}deg)`;
    this.refValue.textContent = `${frequency.toFixed(1)} Hz`;
    this.refKnob.setAttribute("aria-valuenow", frequency.toFixed(1));
    this.refKnob.setAttribute("aria-valuetext", `${frequency.toFixed(1)} Hz`);
  }

  startReferenceDrag(event) {
    event.preventDefault();
    this.refKnob.focus();
    this.refDrag = { startY: event.clientY, startFrequency: this.referenceFrequency() };
    if (this.masterTuneState) this.masterTuneState.sliderDragStarted();
    document.body.style.cursor = "ns-resize";
    document.addEventListener("mousemove", this.onRefMove);
    document.addEventListener("mouseup", this.onRefUp);
  }

  moveReferenceDrag(event) {
    if (!this.refDrag) return;
    const frequency = Math.min(REF_MAX, Math.max(REF_MIN, this.refDrag.startFrequency + (this.refDrag.startY - event.clientY) * 0.5));
    this.showReference(frequency);
    if (this.masterTuneState) this.masterTuneState.setNormalisedValue((frequency - REF_MIN) / (REF_MAX - REF_MIN));
  }

  endReferenceDrag() {
    if (!this.refDrag) return;
    this.refDrag = null;
    if (this.masterTuneState) this.masterTuneState.sliderDragEnded();
    document.body.style.cursor = "";
    document.removeEventListener("mousemove", this.onRefMove);
    document.removeEventListener("mouseup", this.onRefUp);
  }

  referenceKey(event) {
    const steps = { ArrowUp: 0.1, ArrowRight: 0.1, ArrowDown: -0.1, ArrowLeft: -0.1, PageUp: 1, PageDown: -1 };
    let frequency;
    if (event.key in steps) frequency = this.referenceFrequency() + steps[event.key] * (event.shiftKey ? 10 : 1);
    else if (event.key === "Home") frequency = REF_MIN;
    else if (event.key === "End") frequency = REF_MAX;
    else return;
    event.preventDefault();
    frequency = Math.min(REF_MAX, Math.max(REF_MIN, frequency));
    this.showReference(frequency);
    this.sendGesture(this.masterTuneState, (frequency - REF_MIN) / (REF_MAX - REF_MIN));
  }

  showRelayedSettings() {
    if (this.stretchState) {
      const stretch = this.stretchState.getScaledValue();
      this.stretchInput.value = String(stretch);
      this.stretchText.textContent = stretch.toFixed(STRETCH.decimals);
    }
    if (this.pitchBendState) {
      const bend = this.pitchBendState.getScaledValue();
      this.bendInput.value = String(bend);
      this.bendText.textContent = `${Math.round(bend)}${BEND.unit}`;
    }
    if (this.masterTuneState && !this.refDrag) this.showReference(this.referenceFrequency());
  }

  // ---- state -------------------------------------------------------------------------------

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

  // ---- views -------------------------------------------------------------------------------

  setViewMode(mode) {
    this.viewMode = mode;
    for (const button of this.viewButtons) button.setAttribute("aria-pressed", String(button.dataset.view === mode));
    this.drawView();
  }

  angleOf(cents) {
    return (cents / this.period) * 2 * Math.PI - Math.PI / 2;
  }

  drawView() {
    this.viewArea.dataset.view = this.viewMode;
    this.viewArea.replaceChildren();
    const draw = {
      circle: () => this.drawCircle(),
      polar: () => this.drawPolar(),
      matrix: () => this.drawMatrix(),
      truekeys: () => this.drawTrueKeys(),
      rotation: () => this.drawRotation(),
    }[this.viewMode];
    draw();
  }

  drawCircle() {
    const root = svg("svg", { viewBox: "0 0 320 336", class: "tp-circle", role: "img", "aria-label": `Pitch circle of ${this.count} degrees` });
    root.append(
      svg("circle", { cx: 160, cy: 160, r: 150, fill: "none", stroke: "#8B7355", "stroke-width": 1.5 }),
      svg("circle", { cx: 160, cy: 160, r: 125, fill: "rgba(235, 217, 199, 0.3)", stroke: "#8B7355", "stroke-width": 0.5 }),
    );
    this.spokes = [];
    for (let i = 0; i < this.count; i++) {
      const angle = this.angleOf(this.intervals[i]);
      const x = 160 + Math.cos(angle) * 125;
      const y = 160 + Math.sin(angle) * 125;
      const spoke = svg("line", { x1: 160, y1: 160, x2: x.toFixed(2), y2: y.toFixed(2), class: "tp-spoke", "data-degree": i });
      const dot = svg("circle", { cx: x.toFixed(2), cy: y.toFixed(2), class: "tp-dot", "data-degree": i });
      const label = svg("text", { x: (160 + Math.cos(angle) * 141).toFixed(2), y: (160 + Math.sin(angle) * 141).toFixed(2), class: "tp-circle-label", "text-anchor": "middle", "dominant-baseline": "central" });
      label.textContent = this.degreeLabel(i);
      root.append(spoke, dot, label);
      this.spokes.push({ spoke, dot });
      this.styleDegree(i);
    }
    root.append(svg("circle", { cx: 160, cy: 160, r: 5, fill: "#3C2F2F" }));
    const caption = svg("text", { x: 160, y: 330, class: "tp-circle-caption", "text-anchor": "middle" });
    caption.textContent = "Scale Intervals";
    root.append(caption);
    this.viewArea.append(root);
  }

  styleDegree(i) {
    const entry = this.spokes && this.spokes[i];
    if (!entry) return;
    const active = this.activeDegrees.has(i);
    entry.spoke.setAttribute("stroke", active ? "#C0392B" : "#5C4033");
    entry.spoke.setAttribute("stroke-width", active ? "2.5" : "1.5");
    entry.dot.setAttribute("fill", active ? "#C0392B" : "#8B7355");
    entry.dot.setAttribute("r", active ? "6" : "5");
    entry.spoke.classList.toggle("active", active);
    entry.dot.classList.toggle("active", active);
  }

  drawPolar() {
    const size = 300;
    // The drawing buffer follows the screen's pixel density so the plot stays sharp; drawing uses layout units.
    const ratio = window.devicePixelRatio || 1;
    const canvas = el("canvas", { class: "tp-polar", width: Math.round(size * ratio), height: Math.round(size * ratio), role: "img", "aria-label": `Polar plot of ${this.count} degrees` });
    canvas.dataset.points = String(this.count);
    this.viewArea.append(canvas);
    const ctx = canvas.getContext("2d");
    ctx.scale(ratio, ratio);
    const centre = size / 2;
    const radius = size / 2 - 10;
    ctx.strokeStyle = "#d4c9b5";
    ctx.lineWidth = 0.5;
    for (let ring = 1; ring <= 4; ring++) {
      ctx.beginPath();
      ctx.arc(centre, centre, (radius * ring) / 4, 0, 2 * Math.PI);
      ctx.stroke();
    }
    ctx.fillStyle = "#8B7355";
    for (let i = 0; i < this.count; i++) {
      const cents = this.intervals[i];
      const angle = this.angleOf(cents);
      const distance = (cents / this.period) * radius;
      ctx.beginPath();
      ctx.arc(centre + Math.cos(angle) * distance, centre + Math.sin(angle) * distance, 4, 0, 2 * Math.PI);
      ctx.fill();
    }
  }

  headerRow(first) {
    const row = el("tr", {}, [el("th", { scope: "col", text: first })]);
    for (let j = 0; j < this.count; j++) row.append(el("th", { scope: "col", text: this.degreeLabel(j) }));
    return row;
  }

  drawMatrix() {
    const table = el("table", { class: "tp-table tp-matrix" });
    table.append(el("caption", { class: "tp-visually-hidden", text: "Interval matrix in cents" }));
    table.append(el("thead", {}, [this.headerRow("")]));
    const body = el("tbody");
    for (let i = 0; i < this.count; i++) {
      const row = el("tr", {}, [el("th", { scope: "row", text: this.degreeLabel(i) })]);
      for (let j = 0; j < this.count; j++) {
        let cents = this.intervals[j] - this.intervals[i];
        if (cents < 0) cents += this.period;
        row.append(el("td", { text: cents.toFixed(1) }));
      }
      body.append(row);
    }
    table.append(body);
    this.viewArea.append(this.scrollRegion(table, "Interval matrix"));
  }

  // Wide tables scroll; the region takes the focus so the keyboard can scroll it too.
  scrollRegion(table, label) {
    return el("div", { class: "tp-table-scroll", tabIndex: 0, role: "region", "aria-label": label }, [table]);
  }

  drawRotation() {
    const table = el("table", { class: "tp-table tp-rotation" });
    table.append(el("caption", { class: "tp-visually-hidden", text: "Modes of the scale in cents" }));
    table.append(el("thead", {}, [this.headerRow("Mode")]));
    const body = el("tbody");
    for (let m = 0; m < this.count; m++) {
      const label = this.count === 12 ? NOTE_NAMES[m % 12] : String(m);
      const row = el("tr", { class: m === this.tonic ? "current" : "" }, [el("th", { scope: "row", text: label })]);
      for (let i = 0; i < this.count; i++) {
        let cents = this.intervals[(m + i) % this.count] - this.intervals[m];
        if (cents < 0) cents += this.period;
        row.append(el("td", { text: cents.toFixed(1) }));
      }
      body.append(row);
    }
    table.append(body);
    this.viewArea.append(this.scrollRegion(table, "Modes of the scale"));
  }

  drawTrueKeys() {
    if (this.heldKeys.length < 2) {
      this.viewArea.append(el("p", { class: "tp-hint", text: "Hold 2+ notes to see intervals" }));
      return;
    }
    const held = this.heldKeys.map((key, i) => ({ key, hz: this.heldFrequencies[i] })).sort((a, b) => a.key - b.key);
    const list = el("table", { class: "tp-table tp-truekeys" });
    list.append(el("caption", { class: "tp-visually-hidden", text: "Intervals between held keys" }));
    const body = el("tbody");
    const addRow = (name, cents) => body.append(el("tr", {}, [el("th", { scope: "row", text: name }), el("td", { text: `${cents.toFixed(1)}¢` })]));
    const describe = (low, high) => {
      const cents = 1200 * Math.log2(high.hz / low.hz);
      const named = intervalName(cents);
      return [`${keyName(low.key)} → ${keyName(high.key)}${named ? ` (${named})` : ""}`, cents];
    };
    for (let i = 0; i + 1 < held.length; i++) addRow(...describe(held[i], held[i + 1]));
    if (held.length >= 3) addRow("Total span", describe(held[0], held[held.length - 1])[1]);
    list.append(body);
    this.viewArea.append(list);
  }

  noteOn(key) {
    this.setDegreeActive(key, true);
  }

  noteOff(key) {
    this.setDegreeActive(key, false);
  }

  setDegreeActive(key, active) {
    const count = this.count;
    if (count <= 0) return;
    const degree = (((key - this.tonic) % count) + count) % count;
    if (active) this.activeDegrees.add(degree);
    else this.activeDegrees.delete(degree);
    if (this.viewMode === "circle") this.styleDegree(degree);
  }

  updateHeldNotes(keys, frequencies) {
    this.heldKeys = [...keys];
    this.heldFrequencies = [...frequencies];
    if (this.viewMode === "truekeys") this.drawView();
  }

  // ---- library -----------------------------------------------------------------------------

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

  // ---- generators and files ----------------------------------------------------------------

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

export default TuningPanel;
