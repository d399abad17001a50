#pragma once

#include "plugin/ProcessorTestRig.h"
#include "synth/WavetableData.h"

#include <memory>
#include <vector>

// A processor whose chords show their pitches plainly: sine waves on A only, no detune, delays,
// layers above or below, LFO, filter movement or effects; Close voicing with `voices` chord voices
// heard. The temperament is Just Intonation (twelve degrees, all enabled), so every pitch it plays
// differs from the pitches of any outside tuning the tests send.
inline std::unique_ptr<ProcessorRig> makeChordRig (int voices, double sampleRate, int block,
                                                    std::vector<std::pair<const char*, float>> extra = {})
{
    auto rig = std::make_unique<ProcessorRig>();
    auto& r = *rig;
    const std::pair<const char*, float> settings[] = {
        { "wavetableBank", (float) WavetableData::sineBankIndex }, { "gainA", 1.0f }, { "gainB", 0.0f },
        { "lfoDepth", 0.0f }, { "lfoDepth2", 0.0f }, { "detuneRandom", 0.0f }, { "timingRandom", 0.0f },
        { "spacing", 0.0f }, { "inversion", 0.0f }, { "voicingMode", 1.0f }, { "voiceCount", (float) voices },
        { "complexity", 1.0f }, { "filterCutoff", 20000.0f }, { "filterLfoDepth", 0.0f }, { "velocityToFilter", 0.0f },
        { "chorusBypass", 1.0f }, { "delayBypass", 1.0f }, { "eqBypass", 1.0f }, { "reverbBypass", 1.0f },
        { "attackTime", 0.005f }, { "sustainLevel", 1.0f }, { "masterVolume", 1.0f },
    };
    for (const auto& [id, value] : settings)
        r.set (id, value);
    for (const auto& [id, value] : extra)
        r.set (id, value);
    r.p.seedRandom (11);
    r.prepare (sampleRate, block);
    return rig;
}

inline void addSysEx (ProcessorRig& r, const std::vector<unsigned char>& bytes, int offset)
{
    r.midi.addEvent (juce::MidiMessage (bytes.data(), (int) bytes.size()), offset);
}

// The frequencies the chord voice `subVoice` of the voice playing `key` sounds now (main layer).
inline double soundingFrequency (ProcessorRig& r, int key, int subVoice)
{
    const auto* v = r.voicePlaying (key);
    return v == nullptr ? 0.0 : (double) v->getOscillator (WavetableVoice::aMain, subVoice).frequency;
}
