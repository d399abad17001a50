// What the page shows of each parameter comes from the parameter table; this file only says where
// the knobs sit.
import { PARAMETERS } from "/js/parameters.js";

// Names, ranges, read-outs and help come from the parameter table; the page only places them.
export const PARAMETER = PARAMETERS.parameters;
const choiceTexts = (id) => PARAMETER[id].pageChoices;
export const WAVETABLE_BANKS = choiceTexts("wavetableBank");
export const VOICINGS = choiceTexts("voicingMode");
export const DELAY_MODES = choiceTexts("delayMode");
export const PRESET_CATEGORIES = ["Ambient", "Cinematic", "Classic Pads", "Drones", "Experimental"];
export const INTERVAL_LABELS = ["R", "m2", "M2", "m3", "M3", "P4", "TT", "P5", "m6", "M6", "m7", "M7"];
export const KEY_LOW = 36;
export const KEY_HIGH = 83;
export const BLACK_PITCH_CLASSES = new Set([1, 3, 6, 8, 10]);

export const helpFor = (id) => PARAMETER[id].help;

// Where each knob sits, group by group; prefix names a group's knobs for screen readers where the
// label alone is ambiguous. The voice group's knobs are the large ones.
export const KNOB_GROUPS = [
  ["voice", "", ["voiceCount", "complexity", "stereoSpread", "spacing", "inversion"]],
  ["osca", "OSC A", ["wavetablePos", "lfoRate", "lfoDepth", "gainA"]],
  ["oscb", "OSC B", ["wavetablePos2", "lfoRate2", "lfoDepth2", "gainB"]],
  ["env", "", ["attackTime", "decayTime", "sustainLevel", "releaseTime", "filterCutoff", "filterLfoDepth", "velocityToFilter", "masterVolume"]],
  ["random", "", ["timingRandom", "detuneRandom"]],
  ["chorus", "Chorus", ["chorusRate", "chorusDepth", "chorusMix"]],
  ["delay", "Delay", ["delayTime", "delayFeedback", "delayMix"]],
  ["eq", "EQ", ["eqLowGain", "eqMidGain", "eqMidFreq", "eqHighGain"]],
  ["reverb", "Reverb", ["reverbSize", "reverbDamp", "reverbPredelay", "reverbMix"]],
];

// A gain reads in decibels from the bottom of this scale up to its largest factor.
export const GAIN_FLOOR_DB = -60;

// 0.001 s is 1 ms, not 1.0000000000000002.
const inDisplayUnits = (value, scale) => Number((value * scale).toPrecision(12));

function knobDefinition(group, prefix, id) {
  const p = PARAMETER[id];
  const isGain = p.display === "gain";
  return {
    group, prefix, id,
    label: p.pageLabel,
    size: group === "voice" ? "large" : "small",
    min: isGain ? GAIN_FLOOR_DB : inDisplayUnits(p.start, p.scale),
    max: isGain ? 20 * Math.log10(p.end) : inDisplayUnits(p.end, p.scale),
    unit: p.unit,
    decimals: p.decimals,
    isGain,
  };
}

export const KNOBS = KNOB_GROUPS.flatMap(([group, prefix, ids]) => ids.map((id) => knobDefinition(group, prefix, id)));
