// Keeps every console error and warning and every uncaught error the page meets, from its first
// moment on, so a run in the real web view (which has no console to watch) can read them back.
(() => {
  const seen = (window.__pageProblems = []);
  const text = (value) => (value instanceof Error ? `${value.name}: ${value.message}` : String(value));
  for (const level of ["error", "warn"]) {
    const original = console[level].bind(console);
    console[level] = (...args) => { seen.push(`${level}: ${args.map(text).join(" ")}`); original(...args); };
  }
  window.addEventListener("error", (event) => seen.push(`uncaught: ${event.message}`));
  window.addEventListener("unhandledrejection", (event) => seen.push(`unhandled rejection: ${text(event.reason)}`));
})();
