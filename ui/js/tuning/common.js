// What every part of the Tuning tab shares: its tables, the settings it shows as the parameter
// table describes them, and small element builders.
import { NOTE_NAMES } from "/js/constants.js";
import { PARAMETERS } from "/js/parameters.js";

export const SVG_NS = "http://www.w3.org/2000/svg";

export const VIEWS = [
  { mode: "circle", label: "Circle", help: "Pitch circle: intervals as spokes around a circle. Active notes highlight in red" },
  { mode: "polar", label: "Polar", help: "Polar plot: intervals mapped by both angle and distance" },
  { mode: "matrix", label: "Matrix", help: "Interval matrix: cent distance between every pair of scale degrees" },
  { mode: "truekeys", label: "True Keys", help: "True Keys: hold 2+ notes to see real cent intervals between them" },
  { mode: "rotation", label: "Rotation", help: "Rotation table: all modes of the current scale" },
];

export const LIBRARY_CATEGORIES = [
  ["all", "All Categories"],
  ["Historical", "Historical"],
  ["Just Intonation", "Just Intonation"],
  ["Equal Divisions", "Equal Divisions"],
  ["Non-Octave", "Non-Octave"],
  ["World", "World"],
];

export const GENERATORS = {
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

export const FILE_BUTTONS = [
  { label: "Load .SCL", fn: "loadScalaFile", fail: "Load SCL failed:", help: "Import a Scala (.scl) tuning file" },
  { label: "Load .KBM", fn: "loadKBMFile", fail: "Load KBM failed:", help: "Import a keyboard mapping (.kbm) file" },
  { label: "Save .SCL", fn: "saveScalaFile", fail: "Save SCL failed:", help: "Export current tuning as Scala (.scl) file" },
  { label: "Save .KBM", fn: "saveKBMFile", fail: "Save KBM failed:", help: "Export keyboard mapping as .kbm file" },
  { label: "Remove .KBM", fn: "removeKeyboardMapping", fail: "Remove KBM failed:", help: "Switch the loaded keyboard mapping off: every key plays the scale again" },
  { label: "Export HTML", fn: "exportTuningHTML", fail: "Export HTML failed:", help: "Export tuning documentation as a standalone HTML page" },
];

// Named intervals the True Keys view recognises, nearest first within 15 cents.
export const NAMED_INTERVALS = [
  [100, "m2"], [200, "M2"], [300, "m3"], [400, "M3"], [500, "P4"], [600, "TT"],
  [700, "P5"], [800, "m6"], [900, "M6"], [1000, "m7"], [1100, "M7"], [1200, "P8"],
];

// The three settings the panel shows, as the parameter table describes them.
export const MASTER_TUNE = PARAMETERS.parameters.tuning_masterTune;
export const STRETCH = PARAMETERS.parameters.tuning_octaveStretch;
export const BEND = PARAMETERS.parameters.tuning_pitchBendRange;
export const REF_MIN = MASTER_TUNE.start;
export const REF_MAX = MASTER_TUNE.end;
export const normalisedIn = (row, x) => (x - row.start) / (row.end - row.start);
export const stepOf = (row) => String(10 ** -row.decimals);

export function el(tag, props = {}, children = []) {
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

export function svg(tag, attrs = {}) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, String(value));
  return node;
}

export function parseMaybeJson(value) {
  return typeof value === "string" ? JSON.parse(value) : value;
}

export function keyName(key) {
  return NOTE_NAMES[((key % 12) + 12) % 12] + Math.floor(key / 12 - 1);
}

export function intervalName(cents) {
  for (const [value, name] of NAMED_INTERVALS) if (Math.abs(cents - value) < 15) return name;
  return "";
}
