// The Voice tab's keyboard and list of sounding notes.
import { NOTE_NAMES } from "/js/constants.js";
import { $, make } from "./dom.js";
import { parseAnswer } from "./bridge.js";
import { BLACK_PITCH_CLASSES, KEY_HIGH, KEY_LOW } from "./tables.js";

const keyElements = new Map();
let previousActive = new Map();

function buildKeyboard() {
  const keyboard = $("mini-keyboard");
  let whites = 0;
  for (let key = KEY_LOW; key <= KEY_HIGH; key++) {
    const black = BLACK_PITCH_CLASSES.has(key % 12);
    const element = make("div", `key ${black ? "black" : "white"}`);
    element.dataset.midi = String(key);
    element.style.left = `${black ? whites * 25 - 7 : whites * 25}px`;
    element.append(make("div", "key-light"));
    if (key % 12 === 0) element.append(make("span", "key-name", `C${Math.floor(key / 12) - 1}`));
    if (!black) whites += 1;
    keyboard.append(element);
    keyElements.set(key, element);
  }
}

function updateActiveNotes(notes) {
  const gains = new Map();
  const firsts = new Map();
  const counts = new Map();
  for (const note of Array.isArray(notes) ? notes : []) {
    const key = Number(note.midi);
    const gain = note.gain === undefined || note.gain === null ? 1.0 : Number(note.gain);
    gains.set(key, Math.max(gains.has(key) ? gains.get(key) : -Infinity, gain));
    if (!firsts.has(key)) firsts.set(key, note);
    counts.set(key, (counts.get(key) || 0) + 1);
  }

  for (const key of previousActive.keys()) {
    if (gains.has(key)) continue;
    const element = keyElements.get(key);
    if (element) element.firstChild.style.opacity = "0";
    if (typeof window.tuningNoteOff === "function") window.tuningNoteOff(key);
  }
  for (const [key, gain] of gains) {
    const element = keyElements.get(key);
    if (element) {
      element.firstChild.style.opacity = gain.toFixed(3);
      element.classList.add("active");
    }
    if (!previousActive.has(key) && typeof window.tuningNoteOn === "function") window.tuningNoteOn(key);
  }
  for (const key of previousActive.keys()) if (!gains.has(key) && keyElements.get(key)) keyElements.get(key).classList.remove("active");
  previousActive = gains;

  if (typeof window.updateHeldNotes === "function") {
    const keys = [...firsts.keys()];
    window.updateHeldNotes(keys, keys.map((key) => Number(firsts.get(key).hz)));
  }

  const list = $("freq-list");
  if (gains.size === 0) {
    list.replaceChildren(make("span", "freq-placeholder", "Play a note to see chord voicing"));
    return;
  }
  const entries = [];
  for (const key of [...gains.keys()].sort((a, b) => a - b)) {
    const note = firsts.get(key);
    const entry = make("div", "freq-entry");
    entry.dataset.midi = String(key);
    entry.append(make("span", "freq-note", `${NOTE_NAMES[((Number(note.pc) % 12) + 12) % 12]}${note.oct}`));
    if (key < KEY_LOW || key > KEY_HIGH) {
      entry.classList.add("out-of-range");
      entry.append(make("span", "freq-badge", key < KEY_LOW ? "↓" : "↑"));
    }
    if (counts.get(key) > 1) entry.append(make("span", "freq-count", `×${counts.get(key)}`));
    entry.append(make("span", "freq-hz", `${Number(note.hz).toFixed(1)} Hz`));
    const c = Number(note.cents);
    const cents = make("span", "freq-cents");
    if (Math.abs(c) < 0.5) { cents.textContent = "0¢"; cents.classList.add("zero"); }
    else if (c > 0) { cents.textContent = `+${c.toFixed(1)}¢`; cents.classList.add("sharp"); }
    else { cents.textContent = `${c.toFixed(1)}¢`; cents.classList.add("flat"); }
    entry.append(cents);
    entry.style.opacity = (0.3 + 0.7 * gains.get(key)).toFixed(3);
    entries.push(entry);
  }
  list.replaceChildren(...entries);
}

export function setupActiveNotes() {
  buildKeyboard();
  window.__JUCE__.backend.addEventListener("activeNotes", (payload) => {
    let notes;
    try {
      notes = parseAnswer(payload);
    } catch (error) {
      console.error("Failed to parse activeNotes:", error);
      return;
    }
    updateActiveNotes(notes);
  });
}
