// The oscillators' waveform pictures on the Synth tab.
import { $, clamp } from "./dom.js";
import { callNative, parseAnswer, states } from "./bridge.js";
import { currentTab } from "./tabs.js";

class WavetableDisplay {
  constructor(canvas, bankState, positionState) {
    this.canvas = canvas;
    this.ctx = canvas.getContext("2d");
    this.samples = [];
    this.width = 240;
    this.height = 136;
    this.inFlight = false;
    this.waiting = null;
    this.bankState = bankState;
    this.positionState = positionState;
    new ResizeObserver(() => this.resize()).observe(canvas);
    this.resize();
  }

  currentBank() {
    return this.bankState && this.bankState.properties.choices.length > 0 ? Math.round(this.bankState.getChoiceIndex()) : 0;
  }

  currentPosition() {
    const v = this.positionState ? this.positionState.getNormalisedValue() : 0.5;
    return Number.isFinite(v) ? clamp(v, 0, 1) : 0.5;
  }

  refreshFromParameters(resize = false) {
    if (resize) this.resize();
    this.fetch(this.currentBank(), this.currentPosition());
  }

  resize() {
    const width = this.canvas.clientWidth || 240;
    const height = this.canvas.clientHeight || 136;
    const ratio = window.devicePixelRatio || 1;
    this.width = width;
    this.height = height;
    this.canvas.width = Math.round(width * ratio);
    this.canvas.height = Math.round(height * ratio);
    this.ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    this.draw();
  }

  async fetch(bank, position) {
    if (this.inFlight) {
      this.waiting = { bank, position };
      return;
    }
    this.inFlight = true;
    try {
      const samples = parseAnswer(await callNative("getWavetableFrameForPosition", bank, position));
      if (Array.isArray(samples) && samples.length > 0) {
        this.samples = samples;
        this.canvas.dataset.drawnBank = String(bank);
        this.canvas.dataset.drawnPosition = String(position);
        this.draw();
      }
    } catch (error) {
      console.error("Wavetable fetch error:", error);
    } finally {
      this.inFlight = false;
      const next = this.waiting;
      this.waiting = null;
      if (next) this.fetch(next.bank, next.position);
    }
  }

  draw() {
    const { ctx, width, height, samples } = this;
    const middle = height / 2;
    ctx.fillStyle = "#1a1a1a";
    ctx.fillRect(0, 0, width, height);
    ctx.strokeStyle = "rgba(107, 142, 35, 0.2)";
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(0, middle);
    ctx.lineTo(width, middle);
    ctx.stroke();
    const n = samples.length;
    if (n > 1) {
      const x = (i) => (i / (n - 1)) * width;
      const y = (i) => middle - samples[i] * middle * 0.85;
      const gradient = ctx.createLinearGradient(0, 0, 0, height);
      gradient.addColorStop(0, "rgba(107, 142, 35, 0.3)");
      gradient.addColorStop(0.5, "rgba(107, 142, 35, 0.08)");
      gradient.addColorStop(1, "rgba(107, 142, 35, 0)");
      ctx.beginPath();
      ctx.moveTo(0, middle);
      for (let i = 0; i < n; i++) ctx.lineTo(x(i), y(i));
      ctx.lineTo(width, middle);
      ctx.closePath();
      ctx.fillStyle = gradient;
      ctx.fill();
      ctx.beginPath();
      for (let i = 0; i < n; i++) (i === 0 ? ctx.moveTo(x(i), y(i)) : ctx.lineTo(x(i), y(i)));
      ctx.strokeStyle = "#8BC34A";
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
    ctx.strokeStyle = "#5C4033";
    ctx.lineWidth = 1;
    ctx.strokeRect(0.5, 0.5, width - 1, height - 1);
  }
}

export const waveDisplays = [];

export function setupWaveDisplays() {
  const pairs = [
    ["wave-a", "wavetableBank", "wavetablePos", "posA"],
    ["wave-b", "wavetableBank2", "wavetablePos2", "posB"],
  ];
  for (const [canvasId, bankId, positionId, eventKey] of pairs) {
    const display = new WavetableDisplay($(canvasId), states.combo[bankId], states.slider[positionId]);
    display.eventKey = eventKey;
    waveDisplays.push(display);
    const onChange = () => display.refreshFromParameters();
    if (display.bankState) display.bankState.valueChangedEvent.addListener(onChange);
    if (display.positionState) display.positionState.valueChangedEvent.addListener(onChange);
  }

  window.__JUCE__.backend.addEventListener("wavetableModPos", (payload) => {
    let positions;
    try {
      positions = parseAnswer(payload);
    } catch (error) {
      return;
    }
    // The pictures only show on the Synth tab; opening it fetches afresh, so hidden ticks are skipped.
    if (currentTab() !== "synth" || !positions) return;
    for (const display of waveDisplays) {
      const position = Number(positions[display.eventKey]);
      if (Number.isFinite(position)) display.fetch(display.currentBank(), position);
    }
  });

  let attempts = 0;
  const initialDraw = () => {
    if (waveDisplays.every((d) => d.samples.length > 0)) return;
    attempts += 1;
    for (const display of waveDisplays) if (display.samples.length === 0) display.refreshFromParameters();
    if (attempts < 8) setTimeout(initialDraw, 500);
  };
  setTimeout(initialDraw, 500);
}
