// The Tuning tab's frame: the interval column, the views, the library, the settings, files and generators.
import { NOTE_NAMES } from "/js/constants.js";
import { BEND, FILE_BUTTONS, GENERATORS, LIBRARY_CATEGORIES, MASTER_TUNE, REF_MAX, REF_MIN, STRETCH, VIEWS, el, stepOf } from "./common.js";

// Methods of TuningPanel.
export const frameMethods = {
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
  },

  setSectionOpen(toggle, body, open) {
    toggle.setAttribute("aria-expanded", String(open));
    toggle.classList.toggle("open", open);
    body.classList.toggle("open", open);
    // Closed sections keep their controls out of the tab order.
    body.inert = !open;
  },

  drawGeneratorFields() {
    this.generatorFields.replaceChildren();
    this.generatorInputs = {};
    for (const field of GENERATORS[this.generatorType].fields) {
      const id = `tp-gen-${this.generatorType}-${field.key}`;
      const input = el("input", { type: "number", id, class: "tp-number", value: String(field.value), min: String(field.min), max: String(field.max), step: String(field.step) });
      this.generatorInputs[field.key] = input;
      this.generatorFields.append(el("div", { class: "tp-field" }, [el("label", { text: field.label, for: id }), input]));
    }
  },
};
