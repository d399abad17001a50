export function createTuningPanel(container) {
  return container;
}
