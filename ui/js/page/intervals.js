// The Voice tab's scale degrees, each switched on or off for the chords.
import { $, make } from "./dom.js";
import { callNative } from "./bridge.js";
import { INTERVAL_LABELS } from "./tables.js";

let intervalData = [];

// Drawn from the tuning panel's snapshot of the whole tuning, whenever the tuning changed anywhere.
export function showIntervals(snapshot) {
  const { intervals, enabled } = snapshot;
  const flags = Array.isArray(enabled) ? enabled : [];
  const count = Math.max(0, intervals.length - 1);
  intervalData = [];
  for (let i = 0; i < count; i++) intervalData.push({ cents: Number(intervals[i]), enabled: i === 0 || flags[i] !== false });
  renderIntervals();
}

function styleToggle(button, degree) {
  const { enabled } = intervalData[degree];
  button.classList.toggle("enabled", enabled);
  button.setAttribute("aria-pressed", String(enabled));
}

function renderIntervals() {
  const list = $("interval-toggles");
  list.replaceChildren();
  const count = intervalData.length;
  intervalData.forEach((entry, degree) => {
    const label = degree === 0 ? "R" : count === 12 ? INTERVAL_LABELS[degree] : String(degree);
    const cents = `${entry.cents.toFixed(1)}c`;
    const button = make("button", "interval-toggle");
    button.type = "button";
    button.dataset.degree = String(degree);
    button.append(make("span", "iv-label", label), make("span", "iv-cents", cents));
    button.setAttribute("aria-label", `${label === "R" ? "Root" : `Degree ${label}`}, ${cents}`);
    if (degree === 0) {
      button.classList.add("root");
      button.setAttribute("aria-disabled", "true");
      button.setAttribute("aria-pressed", "true");
    } else {
      styleToggle(button, degree);
      button.addEventListener("click", async () => {
        const enabled = !intervalData[degree].enabled;
        try {
          await callNative("setIntervalEnabled", degree, enabled);
          intervalData[degree].enabled = enabled;
          styleToggle(button, degree);
        } catch (error) {
          console.error("[IntervalSelector] Failed to set degree:", error);
        }
      });
    }
    list.append(button);
  });
}

export function setupIntervalSelector() {
  // Each is one call; the tuning event that follows shows the result.
  $("intervals-all").addEventListener("click", async () => {
    try {
      await callNative("resetEnabledIntervals");
    } catch (error) {
      console.error("[IntervalSelector] Failed to reset:", error);
    }
  });
  $("intervals-none").addEventListener("click", async () => {
    try {
      await callNative("clearEnabledIntervals");
    } catch (error) {
      console.error("[IntervalSelector] Failed to clear:", error);
    }
  });
  window.addEventListener("tuningSnapshot", (event) => showIntervals(event.detail));
  if (window.__tuningSnapshot) showIntervals(window.__tuningSnapshot);
}
