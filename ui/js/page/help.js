// Help mode: the "?" button shows each control's help text beside it.
import { $ } from "./dom.js";

let helpOn = false;

export function setupHelp() {
  const button = $("help-btn");
  const tooltip = $("tooltip");
  const panel = $("panel");
  let shownFor = null;

  const hide = () => { tooltip.hidden = true; shownFor = null; };
  const show = (element) => {
    if (element === shownFor) return;
    shownFor = element;
    tooltip.textContent = element.dataset.help;
    tooltip.hidden = false;
    const box = element.getBoundingClientRect();
    let top = box.bottom + 6;
    let left = box.left + box.width / 2 - 110;
    if (left < 4) left = 4;
    if (left + 220 > window.innerWidth) left = window.innerWidth - 224;
    if (top + 60 > window.innerHeight) top = box.top - 36;
    tooltip.style.top = `${top}px`;
    tooltip.style.left = `${left}px`;
  };

  button.addEventListener("click", () => {
    helpOn = !helpOn;
    button.classList.toggle("active", helpOn);
    button.setAttribute("aria-pressed", String(helpOn));
    panel.classList.toggle("help-mode", helpOn);
    if (!helpOn) hide();
  });

  const onEnter = (event) => {
    if (!helpOn) return;
    const element = event.target instanceof Element ? event.target.closest("[data-help]") : null;
    if (element) show(element);
    else hide();
  };
  const onLeave = (event) => {
    if (!helpOn || !shownFor) return;
    const next = event.relatedTarget instanceof Element ? event.relatedTarget.closest("[data-help]") : null;
    if (next !== shownFor) hide();
  };
  document.addEventListener("mouseover", onEnter);
  document.addEventListener("mouseout", onLeave);
  document.addEventListener("focusin", onEnter);
  document.addEventListener("focusout", onLeave);
}
