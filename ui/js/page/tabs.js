// The four tabs, by mouse and by keyboard.
import { $ } from "./dom.js";

let activeTab = "voice";
const shownListeners = [];

export const currentTab = () => activeTab;

// Runs `listener` (on the next frame) each time the tab named `tab` is chosen.
export function onTabShown(tab, listener) {
  shownListeners.push({ tab, listener });
}

export function setupTabs() {
  const tabs = [...document.querySelectorAll(".tab")];
  const select = (tab, focus) => {
    activeTab = tab.dataset.tab;
    for (const other of tabs) {
      const on = other === tab;
      other.classList.toggle("active", on);
      other.setAttribute("aria-selected", String(on));
      other.tabIndex = on ? 0 : -1;
      $(other.getAttribute("aria-controls")).classList.toggle("active", on);
    }
    if (focus) tab.focus();
    for (const shown of shownListeners) if (shown.tab === activeTab) requestAnimationFrame(shown.listener);
  };
  for (const tab of tabs) {
    tab.addEventListener("click", () => select(tab, false));
    tab.addEventListener("keydown", (event) => {
      const index = tabs.indexOf(tab);
      let next = null;
      if (event.key === "ArrowRight") next = tabs[(index + 1) % tabs.length];
      else if (event.key === "ArrowLeft") next = tabs[(index + tabs.length - 1) % tabs.length];
      else if (event.key === "Home") next = tabs[0];
      else if (event.key === "End") next = tabs[tabs.length - 1];
      if (next) {
        event.preventDefault();
        select(next, true);
      }
    });
  }
}
