// The page's way to the instrument: the framework's bridge, its native functions and the parameter
// objects each control is bound to.
import * as Juce from "/js/juce/index.js";

export { Juce };

export const parseAnswer = (value) => (typeof value === "string" ? JSON.parse(value) : value);

const nativeFunctions = new Map();
export function callNative(name, ...args) {
  if (!nativeFunctions.has(name)) nativeFunctions.set(name, Juce.getNativeFunction(name));
  return nativeFunctions.get(name)(...args);
}

// The parameter objects the controls are bound to, by kind and id.
export const states = { slider: {}, combo: {}, toggle: {} };
