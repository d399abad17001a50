// What the Tuning tab's controls do: buttons, the reference pitch knob, stretch and bend range.
import { BEND, REF_MAX, REF_MIN, STRETCH, normalisedIn } from "./common.js";

// Methods of TuningPanel.
export const controlMethods = {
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
  },

  sendGesture(state, normalised) {
    if (!state) return;
    state.sliderDragStarted();
    state.setNormalisedValue(Math.min(1, Math.max(0, normalised)));
    state.sliderDragEnded();
  },

  referenceFrequency() {
    return this.masterTuneState ? this.masterTuneState.getScaledValue() : 440;
  },

  showReference(frequency) {
    this.refIndicator.style.transform = `rotate(${((frequency - REF_MIN) / (REF_MAX - REF_MIN)) * 270 - 135}deg)`;
    this.refValue.textContent = `${frequency.toFixed(1)} Hz`;
    this.refKnob.setAttribute("aria-valuenow", frequency.toFixed(1));
    this.refKnob.setAttribute("aria-valuetext", `${frequency.toFixed(1)} Hz`);
  },

  startReferenceDrag(event) {
    event.preventDefault();
    this.refKnob.focus();
    this.refDrag = { startY: event.clientY, startFrequency: this.referenceFrequency() };
    if (this.masterTuneState) this.masterTuneState.sliderDragStarted();
    document.body.style.cursor = "ns-resize";
    document.addEventListener("mousemove", this.onRefMove);
    document.addEventListener("mouseup", this.onRefUp);
  },

  moveReferenceDrag(event) {
    if (!this.refDrag) return;
    const frequency = Math.min(REF_MAX, Math.max(REF_MIN, this.refDrag.startFrequency + (this.refDrag.startY - event.clientY) * 0.5));
    this.showReference(frequency);
    if (this.masterTuneState) this.masterTuneState.setNormalisedValue((frequency - REF_MIN) / (REF_MAX - REF_MIN));
  },

  endReferenceDrag() {
    if (!this.refDrag) return;
    this.refDrag = null;
    if (this.masterTuneState) this.masterTuneState.sliderDragEnded();
    document.body.style.cursor = "";
    document.removeEventListener("mousemove", this.onRefMove);
    document.removeEventListener("mouseup", this.onRefUp);
  },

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
  },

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
  },
};
