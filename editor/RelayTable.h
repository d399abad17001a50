#pragma once

#include <array>

// Which page-side state object carries each parameter. The page asks for sliders, combo boxes and
// toggles by these names; `keyRoot` and `voiceCount` are sliders because the page steps them itself.
enum class RelayKind
{
    slider,
    comboBox,
    toggle
};

struct RelayEntry
{
    const char* parameterID;
    RelayKind kind;
};

inline constexpr std::array<RelayEntry, 50> relayTable { {
    { "voiceCount", RelayKind::slider },
    { "complexity", RelayKind::slider },
    { "keyRoot", RelayKind::slider },
    { "voicingMode", RelayKind::comboBox },
    { "stereoSpread", RelayKind::slider },
    { "spacing", RelayKind::slider },
    { "inversion", RelayKind::slider },
    { "wavetablePos", RelayKind::slider },
    { "lfoRate", RelayKind::slider },
    { "lfoDepth", RelayKind::slider },
    { "timingRandom", RelayKind::slider },
    { "detuneRandom", RelayKind::slider },
    { "attackTime", RelayKind::slider },
    { "decayTime", RelayKind::slider },
    { "sustainLevel", RelayKind::slider },
    { "releaseTime", RelayKind::slider },
    { "filterCutoff", RelayKind::slider },
    { "filterLfoDepth", RelayKind::slider },
    { "velocityToFilter", RelayKind::slider },
    { "masterVolume", RelayKind::slider },
    { "wavetableBank", RelayKind::comboBox },
    { "wavetablePos2", RelayKind::slider },
    { "gainA", RelayKind::slider },
    { "gainB", RelayKind::slider },
    { "lfoRate2", RelayKind::slider },
    { "lfoDepth2", RelayKind::slider },
    { "wavetableBank2", RelayKind::comboBox },
    { "tuning_masterTune", RelayKind::slider },
    { "tuning_octaveStretch", RelayKind::slider },
    { "tuning_pitchBendRange", RelayKind::slider },
    { "tuning_temperamentPreset", RelayKind::comboBox },
    { "chorusRate", RelayKind::slider },
    { "chorusDepth", RelayKind::slider },
    { "chorusMix", RelayKind::slider },
    { "delayTime", RelayKind::slider },
    { "delayFeedback", RelayKind::slider },
    { "delayMode", RelayKind::comboBox },
    { "delayMix", RelayKind::slider },
    { "eqLowGain", RelayKind::slider },
    { "eqMidGain", RelayKind::slider },
    { "eqMidFreq", RelayKind::slider },
    { "eqHighGain", RelayKind::slider },
    { "reverbSize", RelayKind::slider },
    { "reverbDamp", RelayKind::slider },
    { "reverbPredelay", RelayKind::slider },
    { "reverbMix", RelayKind::slider },
    { "chorusBypass", RelayKind::toggle },
    { "delayBypass", RelayKind::toggle },
    { "eqBypass", RelayKind::toggle },
    { "reverbBypass", RelayKind::toggle },
} };
