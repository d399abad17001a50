// The five pictures of the scale: circle, polar, matrix, true keys and rotation.
import { NOTE_NAMES } from "/js/constants.js";
import { el, intervalName, keyName, svg } from "./common.js";

// Methods of TuningPanel.
export const viewMethods = {
  setViewMode(mode) {
    this.viewMode = mode;
    for (const button of this.viewButtons) button.setAttribute("aria-pressed", String(button.dataset.view === mode));
    this.drawView();
  },

  angleOf(cents) {
    return (cents / this.period) * 2 * Math.PI - Math.PI / 2;
  },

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
  },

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
  },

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
  },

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
  },

  headerRow(first) {
    const row = el("tr", {}, [el("th", { scope: "col", text: first })]);
    for (let j = 0; j < this.count; j++) row.append(el("th", { scope: "col", text: this.degreeLabel(j) }));
    return row;
  },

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
  },

  // Wide tables scroll; the region takes the focus so the keyboard can scroll it too.
  scrollRegion(table, label) {
    return el("div", { class: "tp-table-scroll", tabIndex: 0, role: "region", "aria-label": label }, [table]);
  },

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
  },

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
  },

  noteOn(key) {
    this.setDegreeActive(key, true);
  },

  noteOff(key) {
    this.setDegreeActive(key, false);
  },

  setDegreeActive(key, active) {
    const count = this.count;
    if (count <= 0) return;
    const degree = (((key - this.tonic) % count) + count) % count;
    if (active) this.activeDegrees.add(degree);
    else this.activeDegrees.delete(degree);
    if (this.viewMode === "circle") this.styleDegree(degree);
  },

  updateHeldNotes(keys, frequencies) {
    this.heldKeys = [...keys];
    this.heldFrequencies = [...frequencies];
    if (this.viewMode === "truekeys") this.drawView();
  },
};
