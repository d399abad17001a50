// Focus inside dialogs, and the page's own stand-in for prompt() and confirm().
import { $ } from "./dom.js";

export function trapFocus(dialog, event) {
  if (event.key !== "Tab") return;
  const focusable = [...dialog.querySelectorAll("button, input, select")].filter((n) => !n.disabled && n.offsetParent !== null);
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (event.shiftKey && document.activeElement === first) { event.preventDefault(); last.focus(); }
  else if (!event.shiftKey && document.activeElement === last) { event.preventDefault(); first.focus(); }
}

// A small in-page stand-in for prompt() and confirm(): the host's web view may not show script
// dialogs at all, and these keep the page's look and keyboard handling.
export function ask(message, defaultValue) {
  const dialog = $("ask-dialog");
  const backdrop = $("ask-backdrop");
  const input = $("ask-input");
  const withInput = defaultValue !== undefined;
  const returnFocus = document.activeElement;
  $("ask-message").textContent = message;
  input.hidden = !withInput;
  input.value = withInput ? defaultValue : "";
  dialog.hidden = false;
  backdrop.hidden = false;
  if (withInput) { input.focus(); input.select(); } else $("ask-ok").focus();

  return new Promise((resolve) => {
    const close = (answer) => {
      dialog.hidden = true;
      backdrop.hidden = true;
      dialog.removeEventListener("keydown", onKey);
      $("ask-ok").removeEventListener("click", onOk);
      $("ask-cancel").removeEventListener("click", onCancel);
      backdrop.removeEventListener("click", onCancel);
      if (returnFocus && document.contains(returnFocus)) returnFocus.focus();
      resolve(answer);
    };
    const onOk = () => close(withInput ? input.value : true);
    const onCancel = () => close(withInput ? null : false);
    const onKey = (event) => {
      if (event.key === "Escape") { event.preventDefault(); event.stopPropagation(); onCancel(); }
      else if (event.key === "Enter" && (event.target === input || event.target === $("ask-ok"))) { event.preventDefault(); onOk(); }
      else trapFocus(dialog, event);
    };
    dialog.addEventListener("keydown", onKey);
    $("ask-ok").addEventListener("click", onOk);
    $("ask-cancel").addEventListener("click", onCancel);
    backdrop.addEventListener("click", onCancel);
  });
}
