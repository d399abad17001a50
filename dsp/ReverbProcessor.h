#pragma once

#include <juce_dsp/juce_dsp.h>

#include "common/SubsonicFilter.h"

// Reverb with pre-delay. The reverberator itself runs fully wet; the mixer blends it
// with the dry signal taken before the pre-delay. Its input loses its DC and infrasound first:
// the reverberator's combs would gather them into an offset that outlasts the tail.
class ReverbProcessor
{
public:
    // 100 ms at 192 kHz, 200 ms at 96 kHz; longer pre-delays are held at this length.
    static constexpr int maxPreDelaySamples = 19200;
    static constexpr float mixThreshold = 0.001f;

    ReverbProcessor();

    // Allocates, sends the current room settings and clears every buffer and tail.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Processes the block in place: stereo for two channels, mono for one.
    // reverbPredelay in ms. Values that are not finite keep the last ones; the others are held to
    // their ranges. No allocation, no locks.
    void process (juce::dsp::AudioBlock<float> block, float reverbSize, float reverbDamp,
                  float reverbPredelay, float reverbMix) noexcept;

    // Silences the tail at once; the settings stay. No allocation.
    void reset() noexcept;

    // Seconds from the end of the input until the reverberation has fallen 60 dB, pre-delay included.
    static double decaySeconds (float reverbSize, float reverbPredelay, double sampleRate) noexcept;

private:
    using PreDelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    void sendSettings() noexcept;

    juce::dsp::Reverb reverb;
    PreDelayLine preDelayL { maxPreDelaySamples }, preDelayR { maxPreDelaySamples };
    juce::dsp::DryWetMixer<float> mixer;
    float sampleRate = 44100.0f;
    float roomSize = 0.5f, damping = 0.5f;
    float preDelayMs = 0.0f, mix = 0.0f;
    float lastRoomSize = -1.0f, lastDamping = -1.0f;
    size_t numChannelsPrepared = 0;
    SubsonicFilter subsonicFilters[2];
};
