// The dice menu: three ways to roll the parameters.
import { $ } from "./dom.js";
import { callNative } from "./bridge.js";

export function setupDice() {
  const button = $("dice-btn");
  const menu = $("dice-menu");
  const die = $("die");
  const items = [...menu.querySelectorAll("[data-mode]")];

  const setOpen = (open, focusButton = false) => {
    menu.hidden = !open;
    button.setAttribute("aria-expanded", String(open));
    if (open) items[0].focus();
    else if (focusButton) button.focus();
  };

  button.addEventListener("click", (event) => {
    event.stopPropagation();
    setOpen(menu.hidden);
  });
  document.addEventListener("click", () => { if (!menu.hidden) setOpen(false); });
  menu.addEventListener("click", (event) => event.stopPropagation());
  menu.addEventListener("keydown", (event) => {
    const index = items.indexOf(document.activeElement);
    if (event.key === "Escape") { event.preventDefault(); setOpen(false, true); }
    else if (event.key === "ArrowDown") { event.preventDefault(); items[(index + 1) % items.length].focus(); }
    else if (event.key === "ArrowUp") { event.preventDefault(); items[(index + items.length - 1) % items.length].focus(); }
    else if (event.key === "Tab") setOpen(false);
  });

  for (const item of items) {
    item.addEventListener("click", async () => {
      die.classList.remove("rolling");
      void die.offsetWidth; // restart the roll when chosen twice in a row
      die.classList.add("rolling");
      setOpen(false, true);
      try {
        await callNative("randomizeParameters", item.dataset.mode);
      } catch (error) {
        console.error("[Dice] Randomize failed:", error);
      }
    });
  }
  die.addEventListener("animationend", () => die.classList.remove("rolling"));
}
