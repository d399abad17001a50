// A stand-in for the editor's side of the web view bridge, installed in the page before any of its
// scripts run. It speaks the framework's own protocol: the page's library posts JSON messages through
// window.__JUCE__.postMessage, and answers come back through window.__JUCE__.backend.emitByBackend
// with JSON text, later, as evaluated script does in a real web view. It answers native functions
// from recorded fixtures, plays the relays and their parameter attachments, and records everything
// the page sends so tests can read it back from window.__fake.
//
// This function is serialised into the page: it must not refer to anything outside itself.
export function installFakeBackend(config) {
  const { relays, parameters } = config.parameters;
  const fixtures = config.native;

  const clone = (value) => JSON.parse(JSON.stringify(value));
  const sixDecimals = (values) => "[" + values.map((v) => Number(v).toFixed(6)).join(",") + "]";
  const escapeText = (text) => String(text).replace(/\\/g, "\\\\").replace(/"/g, '\\"');

  const fake = {
    calls: [],
    answers: [],
    relayEvents: [],
    messages: 0,
    overrides: {},
    held: {},
    pending: [],
    values: {},
    tuning: clone(config.tunings[config.tuning || "12-TET"]),
    tunings: config.tunings,
    tonic: 0,
    enabled: [],
    presets: JSON.parse(fixtures.getPresetList),
    currentPreset: fixtures.getCurrentPresetName,
    library: JSON.parse(fixtures.getEmbeddedTuningList),
    mappingActive: fixtures.isKeyboardMappingActive === true,
    mts: { connected: fixtures.mtsEspConnected === true, following: fixtures.mtsEspFollowing !== false },
  };
  window.__fake = fake;

  const degreeCount = () => JSON.parse(fake.tuning.intervals).length - 1;
  const resetEnabled = () => { fake.enabled = Array(Math.max(0, degreeCount())).fill(true); };
  const setTuning = (tuning) => {
    const before = degreeCount();
    fake.tuning = tuning;
    if (degreeCount() !== before) resetEnabled();
  };
  resetEnabled();

  for (const [id, p] of Object.entries(parameters)) {
    fake.values[id] = p.kind === "bool" ? Boolean(p.default) : p.default;
  }

  const later = (fn) => setTimeout(fn, 0);
  const emit = (eventId, object) => later(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(object)));
  fake.emitEvent = (eventId, payloadText) => emit(eventId, payloadText);

  // The whole tuning as the editor sends it: answered by getTuningSnapshot, and pushed as a
  // "tuningState" event whenever the tuning changed, as the editor's timer does.
  const noteNames = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  fake.generation = 1;
  fake.snapshot = () => {
    const intervals = JSON.parse(fake.tuning.intervals);
    const degrees = Math.max(0, intervals.length - 1);
    return {
      generation: fake.generation,
      name: fake.tuning.name,
      intervals,
      degrees,
      period: intervals.length > 0 ? intervals[intervals.length - 1] : 1200,
      names: Array.from({ length: degrees }, (_, i) => (degrees === 12 ? noteNames[(fake.tonic + i) % 12] : String(i))),
      tonic: fake.tonic,
      enabled: Array.from({ length: degrees }, (_, i) => i === 0 || fake.enabled[i] !== false),
      temperament: fake.values.tuning_temperamentPreset,
      keyboardMapping: fake.mappingActive,
      mtsEsp: { connected: fake.mts.connected, following: fake.mts.following },
    };
  };
  fake.pushTuning = () => {
    fake.generation += 1;
    emit("tuningState", fake.snapshot());
  };

  // ---- relays and attachments ----

  const relayKind = Object.fromEntries(relays.map((r) => [r.id, r.relay]));
  const choicesOf = (p) => p.choices || [];
  const normalisedChoice = (p, index) => (choicesOf(p).length > 1 ? index / (choicesOf(p).length - 1) : 0);
  const snap = (p, x) => {
    const clamped = Math.min(p.end, Math.max(p.start, x));
    return p.interval > 0 ? Math.min(p.end, Math.max(p.start, p.start + p.interval * Math.round((clamped - p.start) / p.interval))) : clamped;
  };

  const relayValue = (id) => {
    const p = parameters[id];
    const kind = relayKind[id];
    if (kind === "toggle") return Boolean(fake.values[id]);
    if (kind === "comboBox") return normalisedChoice(p, fake.values[id]);
    return fake.values[id];
  };

  const sendValue = (id) => emit(`__juce__${relayKind[id]}${id}`, { eventType: "valueChanged", value: relayValue(id) });

  const sendInitialUpdate = (id) => {
    const p = parameters[id];
    const kind = relayKind[id];
    const identifier = `__juce__${kind}${id}`;
    if (kind === "slider") {
      const numSteps = p.interval > 0 ? Math.trunc((p.end - p.start) / p.interval) + 1 : 0x7fffffff;
      emit(identifier, { eventType: "propertiesChanged", start: p.start, end: p.end, skew: p.skew, name: p.name, label: p.label, numSteps, interval: p.interval, parameterIndex: p.parameterIndex });
    } else if (kind === "comboBox") {
      emit(identifier, { eventType: "propertiesChanged", name: p.name, parameterIndex: p.parameterIndex, choices: choicesOf(p) });
    } else {
      emit(identifier, { eventType: "propertiesChanged", name: p.name, parameterIndex: p.parameterIndex });
    }
    sendValue(id);
  };

  // A host-side change (automation, preset load, randomiser): the attachment tells the page.
  fake.setParameter = (id, value) => {
    const p = parameters[id];
    fake.values[id] = p.kind === "bool" ? Boolean(value) : p.kind === "choice" || p.kind === "int" ? Math.round(value) : snap(p, value);
    sendValue(id);
    // A new temperament is a new tuning: the editor's next tick sends it.
    if (id === "tuning_temperamentPreset") fake.pushTuning();
  };

  const handleRelayMessage = (id, payload) => {
    const p = parameters[id];
    const kind = relayKind[id];
    fake.relayEvents.push({ id, eventType: payload.eventType, value: payload.value });
    if (payload.eventType === "requestInitialUpdate") sendInitialUpdate(id);
    else if (payload.eventType === "valueChanged") {
      if (kind === "toggle") fake.values[id] = Boolean(payload.value);
      else if (kind === "comboBox") fake.values[id] = Math.round(payload.value * (choicesOf(p).length - 1));
      else fake.values[id] = p.kind === "choice" || p.kind === "int" ? snap(p, Math.round(payload.value)) : snap(p, payload.value);
      sendValue(id);
    }
  };

  // ---- native functions ----

  const presetIndex = (name) => fake.presets.findIndex((p) => p.name === name);
  const presetListText = () => "[" + fake.presets.map((p) => `{"name":"${escapeText(p.name)}","category":"${escapeText(p.category)}","isFactory":${p.isFactory ? 1 : 0}}`).join(",") + "]";
  const step = (by) => {
    if (fake.presets.length === 0) return null;
    const i = Math.max(0, presetIndex(fake.currentPreset));
    fake.currentPreset = fake.presets[(i + by + fake.presets.length) % fake.presets.length].name;
    return fake.currentPreset;
  };
  const edo = (n, period) => Array.from({ length: n + 1 }, (_, i) => (period * i) / n);

  const functions = {
    getTuningIntervals: () => fake.tuning.intervals,
    setTuningIntervals: (text) => { try { const v = JSON.parse(text); if (!Array.isArray(v)) return false; setTuning({ name: "Custom", intervals: sixDecimals(v), enabled: "" }); return true; } catch { return false; } },
    getTuningName: () => fake.tuning.name,
    setSingleInterval: (index, cents) => { const v = JSON.parse(fake.tuning.intervals); if (index >= 0 && index < v.length) v[index] = cents; fake.tuning = { ...fake.tuning, intervals: sixDecimals(v) }; return true; },
    setTonicNote: (tonic) => { fake.tonic = Math.min(11, Math.max(0, Math.trunc(tonic))); return true; },
    getTonicNote: () => fake.tonic,
    setTemperamentPreset: () => true,
    getTemperamentPreset: () => fake.values.tuning_temperamentPreset,
    loadScalaFile: () => null,
    saveScalaFile: () => false,
    loadKBMFile: () => false,
    removeKeyboardMapping: () => { const was = fake.mappingActive; fake.mappingActive = false; return was; },
    isKeyboardMappingActive: () => fake.mappingActive,
    getMtsEspState: () => JSON.stringify(fake.mts),
    setFollowMtsEsp: (follow) => { if (typeof follow !== "boolean") return false; fake.mts.following = follow; return true; },
    saveKBMFile: () => false,
    generateEDO: (n, period) => sixDecimals(edo(Math.trunc(n), period)),
    generateHarmonicSeries: (start, end) => { const s = Math.trunc(start); const e = Math.trunc(end); const v = []; for (let h = s; h <= e; h++) v.push(1200 * Math.log2(h / s)); return sixDecimals(v); },
    generateRank2: (generator, period, count) => { const v = Array.from({ length: Math.trunc(count) }, (_, i) => ((generator * i) % period + period) % period).sort((a, b) => a - b); v.push(period); return sixDecimals(v); },
    generateScale: (kind, a, b, c) => {
      const made = {
        edo: () => [functions.generateEDO(a, b), `${Math.trunc(a)}-EDO` + (Math.abs(b - 1200) > 0.1 ? ` (${Math.round(b)}c)` : "")],
        harmonic: () => [functions.generateHarmonicSeries(a, b), `Harmonics ${Math.trunc(a)}-${Math.trunc(b)}`],
        rank2: () => [functions.generateRank2(a, b, c), `Rank-2 (${Number(a).toFixed(1)}c, ${Math.trunc(c)} notes)`],
      }[kind];
      if (!made) return false;
      const [intervals, name] = made();
      setTuning({ name, intervals, enabled: "" });
      return true;
    },
    getTuningSnapshot: () => JSON.stringify(fake.snapshot()),
    clearEnabledIntervals: () => { fake.enabled = fake.enabled.map((_, i) => i === 0); return true; },
    applyGeneratedScale: (text, name) => { try { const v = JSON.parse(text); if (!Array.isArray(v)) return false; setTuning({ name: String(name), intervals: sixDecimals(v), enabled: "" }); return true; } catch { return false; } },
    getEmbeddedTuningList: () => fixtures.getEmbeddedTuningList,
    getEmbeddedTuningCategories: () => '["Historical","Just Intonation","Equal Divisions","Non-Octave","World"]',
    loadEmbeddedTuning: (id) => {
      const entry = fake.library.find((t) => t.id === id);
      if (!entry) return false;
      const known = Object.values(fake.tunings).find((t) => t.name === entry.name);
      setTuning(known ? clone(known) : { name: entry.name, intervals: sixDecimals(edo(entry.noteCount, 1200)), enabled: "" });
      return true;
    },
    getEnabledIntervals: () => "[" + fake.enabled.map(String).join(",") + "]",
    setIntervalEnabled: (index, enabled) => { if (index >= 0 && index < fake.enabled.length) fake.enabled[index] = Boolean(enabled); return true; },
    resetEnabledIntervals: () => { resetEnabled(); return true; },
    getWavetableFrameForPosition: (bank) => fixtures.getWavetableFrameForPosition[String(Math.trunc(bank) % 2)],
    exportTuningHTML: () => false,
    randomizeParameters: (mode) => {
      if (mode === undefined) return false;
      // A roll moves parameters only through the parameter tree; the attachments tell the page.
      fake.setParameter("reverbMix", 0.42);
      fake.setParameter("chorusBypass", true);
      return true;
    },
    getPresetList: () => presetListText(),
    getPresetCategories: () => '[{"name":"All"},{"name":"Ambient"},{"name":"Cinematic"},{"name":"Classic Pads"},{"name":"Drones"},{"name":"Experimental"}]',
    loadPreset: (name, factory) => { const i = presetIndex(name); if (i < 0 || Boolean(fake.presets[i].isFactory) !== Boolean(factory)) return false; fake.currentPreset = name; return true; },
    savePreset: (name, category) => { if (!name) return false; if (presetIndex(name) < 0) fake.presets.push({ name, category, isFactory: 0 }); fake.currentPreset = name; return true; },
    deletePreset: (name) => { const i = presetIndex(name); if (i < 0 || fake.presets[i].isFactory) return false; fake.presets.splice(i, 1); if (fake.currentPreset === name) fake.currentPreset = ""; return true; },
    renamePreset: (oldName, newName) => { const i = presetIndex(oldName); if (!newName || i < 0 || presetIndex(newName) >= 0 || fake.presets[i].isFactory) return false; fake.presets[i].name = newName; if (fake.currentPreset === oldName) fake.currentPreset = newName; return true; },
    loadNextPreset: () => step(1),
    loadPrevPreset: () => step(-1),
    getCurrentPresetName: () => fake.currentPreset,
  };
  fake.functionNames = Object.keys(functions);

  const complete = (resultId, result) => emit("__juce__complete", { promiseId: resultId, result: result === undefined ? null : result });

  const tuningChanges = new Set(["setTuningIntervals", "setSingleInterval", "setTonicNote", "setTemperamentPreset", "loadScalaFile",
    "loadKBMFile", "removeKeyboardMapping", "setFollowMtsEsp", "applyGeneratedScale", "generateScale", "loadEmbeddedTuning",
    "setIntervalEnabled", "resetEnabledIntervals", "clearEnabledIntervals"]);

  const answer = (call) => {
    const override = fake.overrides[call.name];
    const result = override !== undefined
      ? (typeof override === "function" ? override(...call.params) : override)
      : functions[call.name](...call.params);
    // As on the native side: a mapping that loaded is in use until it is removed, and a Scala file
    // that loaded is the tuning, under its name.
    if (call.name === "loadKBMFile" && result === true) fake.mappingActive = true;
    if (call.name === "loadScalaFile" && typeof result === "string" && result !== "") fake.tuning = { ...fake.tuning, name: result };
    fake.answers.push({ name: call.name, result });
    // A change the plug-in accepted reaches the page as the editor's next tuning event, after the answer.
    if (tuningChanges.has(call.name) && (result === true || (call.name === "loadScalaFile" && typeof result === "string" && result !== ""))) later(fake.pushTuning);
    return result;
  };

  // Calls whose name is held stay unanswered until the test releases them, oldest first.
  fake.release = (name, count = 1) => {
    for (let n = 0; n < count; n++) {
      const i = fake.pending.findIndex((p) => p.name === name);
      if (i < 0) return false;
      const [call] = fake.pending.splice(i, 1);
      complete(call.resultId, answer(call));
    }
    return true;
  };
  fake.callsOf = (name) => fake.calls.filter((c) => c.name === name).map((c) => c.params);

  const handleInvoke = ({ name, params, resultId }) => {
    const call = { name, params, resultId };
    fake.calls.push({ name, params });
    if (!(name in functions)) return; // a real bridge never answers an unknown name
    if (fake.held[name]) fake.pending.push(call);
    else complete(resultId, answer(call));
  };

  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: Object.keys(functions),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: relays.filter((r) => r.relay === "slider").map((r) => r.id),
      __juce__toggles: relays.filter((r) => r.relay === "toggle").map((r) => r.id),
      __juce__comboBoxes: relays.filter((r) => r.relay === "comboBox").map((r) => r.id),
    },
    postMessage(text) {
      fake.messages += 1;
      const { eventId, payload } = JSON.parse(text);
      if (eventId === "__juce__invoke") handleInvoke(payload);
      else {
        const match = /^__juce__(slider|toggle|comboBox)(.+)$/.exec(eventId);
        if (match && relayKind[match[2]] === match[1]) handleRelayMessage(match[2], payload);
      }
    },
  };
}


