// Selects and the effects' on/off switches, each bound to its parameter.
import { NOTE_NAMES } from "/js/constants.js";
import { $, clamp, make } from "./dom.js";
import { Juce, states } from "./bridge.js";
import { DELAY_MODES, helpFor } from "./tables.js";
import { knobs } from "./knobs.js";

export function fillSelect(select, entries) {
  select.replaceChildren(...entries.map((text, index) => {
    const option = make("option", "", text);
    option.value = String(index);
    return option;
  }));
}

export function buildDelayModeSelect() {
  const field = make("div", "field");
  field.dataset.help = helpFor("delayMode");
  const label = make("label", "", "Mode");
  label.htmlFor = "delayMode";
  const select = make("select");
  select.id = "delayMode";
  fillSelect(select, DELAY_MODES);
  field.append(label, select);
  // Time, Feedback, Mode, Mix.
  const row = $("knobs-delay");
  row.insertBefore(field, knobs.get("delayMix").wrap);
}

export function bindComboSelect(id) {
  const select = $(id);
  let state;
  try {
    state = Juce.getComboBoxState(id);
  } catch (error) {
    state = null;
  }
  if (!state) {
    console.error("Failed to get combobox state for " + id);
    return;
  }
  states.combo[id] = state;
  const show = () => {
    if (state.properties.choices.length > 0) select.value = String(state.getChoiceIndex());
  };
  state.valueChangedEvent.addListener(show);
  state.propertiesChangedEvent.addListener(show);
  select.addEventListener("change", () => state.setChoiceIndex(Number(select.value)));
  show();
}

export function bindKeyRoot() {
  const select = $("keyRoot");
  fillSelect(select, NOTE_NAMES);
  const state = Juce.getSliderState("keyRoot");
  if (!state) {
    console.error("Failed to get slider state for keyRoot");
    return;
  }
  states.slider.keyRoot = state;
  const show = () => {
    const v = state.getNormalisedValue();
    if (Number.isFinite(v)) select.value = String(clamp(Math.round(v * 11), 0, 11));
  };
  state.valueChangedEvent.addListener(show);
  state.propertiesChangedEvent.addListener(show);
  select.addEventListener("change", () => {
    state.sliderDragStarted();
    state.setNormalisedValue(Number(select.value) / 11);
    state.sliderDragEnded();
  });
  show();
}

export function bindBypass(button) {
  const id = button.dataset.param;
  const state = Juce.getToggleState(id);
  states.toggle[id] = state;
  const section = button.closest(".fx-section");
  const show = () => {
    const bypassed = state.getValue() === true;
    button.textContent = bypassed ? "Off" : "On";
    button.setAttribute("aria-pressed", String(!bypassed));
    button.classList.toggle("bypassed", bypassed);
    section.classList.toggle("bypassed", bypassed);
  };
  state.valueChangedEvent.addListener(show);
  button.addEventListener("click", () => {
    state.setValue(!state.getValue());
    show();
  });
  show();
}
