// Pitch-class names shared by the main page and the tuning panel; index = pitch class 0..11.
export const NOTE_NAMES = Object.freeze(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]);
