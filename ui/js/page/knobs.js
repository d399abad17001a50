// The knobs: drawing, dragging, wheel and keys, typed values, and read-outs in each parameter's units.
import { $, clamp, make } from "./dom.js";
import { Juce, states } from "./bridge.js";
import { helpFor } from "./tables.js";

export const knobs = new Map();
const drag = { active: false, state: null, knob: null, lastY: 0, virtual: 0 };

// Read-outs are in the parameter's own units: the display range is the parameter's range, so the
// number follows the parameter's value, not the knob's travel, which skewed ranges bend.
// The volume is a gain factor and reads in decibels, silence at the bottom of the scale.
function displayValue(entry) {
  const { def, state } = entry;
  const { start, end } = state.properties;
  const scaled = state.getScaledValue();
  if (def.isGain) return scaled > 0 ? Math.max(def.min, 20 * Math.log10(scaled)) : def.min;
  return def.min + ((scaled - start) / (end - start)) * (def.max - def.min);
}

function normalisedFromDisplay(entry, x) {
  const { def, state } = entry;
  const { start, end, skew } = state.properties;
  const scaled = def.isGain
    ? (x <= def.min ? 0 : Math.pow(10, x / 20))
    : start + ((clamp(x, def.min, def.max) - def.min) / (def.max - def.min)) * (end - start);
  return clamp(Math.pow((clamp(scaled, start, end) - start) / (end - start), skew), 0, 1);
}

function formatNumber(def, x) {
  const text = def.decimals === 0 ? String(Math.round(x)) : x.toFixed(def.decimals);
  return /^-0(\.0+)?$/.test(text) ? text.slice(1) : text;
}

export function buildKnob(def) {
  const large = def.size === "large";
  const size = large ? 52 : 44;
  const c = size / 2;
  const r = large ? 22 : 18;
  const arc = 2 * Math.PI * r * 0.75;
  const circumference = 2 * Math.PI * r;
  const ns = "http://www.w3.org/2000/svg";

  const wrap = make("div", `knob-wrap ${def.size}`);
  wrap.dataset.param = def.id;
  wrap.dataset.help = helpFor(def.id);

  const knob = make("div", "knob");
  knob.tabIndex = 0;
  knob.setAttribute("role", "slider");
  knob.setAttribute("aria-label", def.prefix ? `${def.prefix} ${def.label}` : def.label);
  knob.setAttribute("aria-valuemin", String(def.min));
  knob.setAttribute("aria-valuemax", String(def.isGain ? Math.round(def.max * 10) / 10 : def.max));

  const svgEl = document.createElementNS(ns, "svg");
  svgEl.setAttribute("width", size);
  svgEl.setAttribute("height", size);
  svgEl.setAttribute("viewBox", `0 0 ${size} ${size}`);
  svgEl.setAttribute("aria-hidden", "true");
  const circle = (cls, radius) => {
    const node = document.createElementNS(ns, "circle");
    node.setAttribute("cx", c);
    node.setAttribute("cy", c);
    node.setAttribute("r", radius);
    node.setAttribute("class", cls);
    return node;
  };
  const face = circle("knob-face", r - 5);
  // Both arcs span 270°, opening at the bottom: the circle's path starts at three o'clock, so turning
  // it by 135° puts the start at the lower left and the sweep runs clockwise over the top.
  const rotation = `rotate(135 ${c} ${c})`;
  const track = circle("knob-track", r);
  track.setAttribute("stroke-dasharray", `${arc} ${circumference}`);
  track.setAttribute("transform", rotation);
  const vine = circle("knob-vine", r);
  vine.setAttribute("stroke-dasharray", `${arc} ${circumference}`);
  vine.setAttribute("stroke-dashoffset", String(arc));
  vine.setAttribute("transform", rotation);
  const pointer = document.createElementNS(ns, "line");
  pointer.setAttribute("class", "knob-pointer");
  pointer.setAttribute("x1", c);
  pointer.setAttribute("y1", c - (r - 14));
  pointer.setAttribute("x2", c);
  pointer.setAttribute("y2", c - (r - 6));
  svgEl.append(face, track, vine, pointer);
  knob.append(svgEl);

  const label = make("span", "knob-label", def.label);
  if (def.label === "Gain") label.classList.add("accent");
  label.setAttribute("aria-hidden", "true");
  const value = make("span", "knob-value", "");
  value.title = "Double-click to type a value";

  wrap.append(knob, label, value);
  $(`knobs-${def.group}`).append(wrap);
  knobs.set(def.id, { def, wrap, knob, svg: svgEl, vine, pointer, value, arc, editing: false, state: null });
}

function knobNormalised(entry) {
  const v = entry.state.getNormalisedValue();
  return Number.isFinite(v) ? clamp(v, 0, 1) : 0;
}

function refreshKnob(entry) {
  if (!entry.state) return;
  const v = knobNormalised(entry);
  const { def } = entry;
  entry.vine.setAttribute("stroke-dashoffset", String(entry.arc * (1 - v)));
  const c = def.size === "large" ? 26 : 22;
  entry.pointer.setAttribute("transform", `rotate(${v * 270 - 135} ${c} ${c})`);
  const number = formatNumber(def, displayValue(entry));
  entry.knob.setAttribute("aria-valuenow", number);
  entry.knob.setAttribute("aria-valuetext", number + def.unit);
  if (!entry.editing) entry.value.textContent = number + def.unit;
}

// Relays of stepped parameters snap each value they are sent; a nudge smaller than one step would be
// snapped straight back, so wheel and arrow steps are never smaller than the parameter's own step.
function nudgeSize(state, base) {
  const { interval, start, end, skew } = state.properties;
  if (interval > 0 && skew === 1 && end > start) return Math.max(base, interval / (end - start));
  return base;
}

function sendGesture(entry, v) {
  entry.state.sliderDragStarted();
  entry.state.setNormalisedValue(clamp(v, 0, 1));
  entry.state.sliderDragEnded();
  refreshKnob(entry);
}

function openValueEditor(entry) {
  if (entry.editing) return;
  const { def, state } = entry;
  entry.editing = true;
  const input = make("input", "knob-edit");
  input.type = "text";
  input.value = formatNumber(def, displayValue(entry));
  input.setAttribute("aria-label", `${entry.knob.getAttribute("aria-label")} value`);
  entry.value.replaceChildren(input);
  input.focus();
  input.select();

  let finished = false;
  const finish = (commit, refocus) => {
    if (finished) return;
    finished = true;
    if (commit) {
      const x = Number.parseFloat(input.value);
      if (Number.isFinite(x)) {
        const v = normalisedFromDisplay(entry, x);
        state.sliderDragStarted();
        state.setNormalisedValue(v);
        state.sliderDragEnded();
      }
    }
    entry.editing = false;
    entry.value.replaceChildren();
    refreshKnob(entry);
    if (refocus) entry.knob.focus();
  };
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter") { event.preventDefault(); finish(true, true); }
    else if (event.key === "Escape") { event.preventDefault(); event.stopPropagation(); finish(false, true); }
  });
  input.addEventListener("blur", () => finish(true, false));
}

export function bindKnob(entry) {
  const { def, knob, svg, value } = entry;
  let state;
  try {
    state = Juce.getSliderState(def.id);
  } catch (error) {
    state = null;
  }
  if (!state) {
    console.error("Failed to get slider state for " + def.id);
    return;
  }
  entry.state = state;
  states.slider[def.id] = state;
  state.valueChangedEvent.addListener(() => refreshKnob(entry));
  state.propertiesChangedEvent.addListener(() => refreshKnob(entry));

  svg.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    knob.focus();
    drag.active = true;
    drag.state = state;
    drag.knob = entry;
    drag.lastY = event.clientY;
    drag.virtual = knobNormalised(entry);
    state.sliderDragStarted();
  });

  knob.addEventListener("wheel", (event) => {
    event.preventDefault();
    if (event.deltaY === 0) return;
    const step = nudgeSize(state, 0.02);
    state.setNormalisedValue(clamp(knobNormalised(entry) + (event.deltaY < 0 ? step : -step), 0, 1));
    refreshKnob(entry);
  }, { passive: false });

  knob.addEventListener("keydown", (event) => {
    const small = nudgeSize(state, 0.01);
    const large = nudgeSize(state, 0.1);
    const v = knobNormalised(entry);
    const moves = {
      ArrowUp: v + small, ArrowRight: v + small, ArrowDown: v - small, ArrowLeft: v - small,
      PageUp: v + large, PageDown: v - large, Home: 0, End: 1,
    };
    if (event.key in moves) {
      event.preventDefault();
      sendGesture(entry, moves[event.key]);
    } else if (event.key === "Enter") {
      event.preventDefault();
      openValueEditor(entry);
    }
  });

  value.addEventListener("dblclick", () => openValueEditor(entry));
  refreshKnob(entry);
}

export function setupKnobDragging() {
  document.addEventListener("mousemove", (event) => {
    if (!drag.active) return;
    drag.virtual = clamp(drag.virtual + (drag.lastY - event.clientY) * 0.005, 0, 1);
    drag.state.setNormalisedValue(drag.virtual);
    drag.lastY = event.clientY;
    refreshKnob(drag.knob);
  });
  document.addEventListener("mouseup", () => {
    if (!drag.active) return;
    drag.active = false;
    drag.state.sliderDragEnded();
    drag.state = null;
    drag.knob = null;
  });
}
