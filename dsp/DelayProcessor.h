#pragma once

#include <juce_dsp/juce_dsp.h>

#include "common/SubsonicFilter.h"

// Stereo feedback delay, normal or ping-pong. Only the fed-back signal is darkened by a
// low-pass, so the first repeat is as bright as the input, and loses its DC and infrasound, so
// none builds up in the loop.
class DelayProcessor
{
public:
    // One second at 192 kHz; longer settings are held at this length.
    static constexpr int maxDelaySamples = 192000;
    // Mix values at or below this do no work: nothing is fed and nothing is cleared.
    static constexpr float mixThreshold = 0.001f;

    DelayProcessor();

    // Allocates and clears everything; a new prepare silences the repeats.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Processes the block in place (channel 0 = left, channel 1 = right; a one-channel
    // block feeds both sides from channel 0 and ends up holding the right side's output).
    // delayTime in seconds, delayMode 0 normal / 1 ping-pong. Values that are not finite keep the
    // last ones; the others are held to their ranges. No allocation, no locks.
    void process (juce::dsp::AudioBlock<float> block, float delayTime, float delayFeedback,
                  int delayMode, float delayMix) noexcept;

    // Silences the repeats at once; the settings stay. No allocation.
    void reset() noexcept;

    float getDelayInSamples() const noexcept { return delayInSamples; }

    // Seconds from the end of the input until the repeats have fallen 60 dB below it.
    static double decaySeconds (float delayTime, float delayFeedback, double sampleRate) noexcept;

private:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

    Line lineL { maxDelaySamples }, lineR { maxDelaySamples };
    juce::dsp::StateVariableTPTFilter<float> feedbackFilterL, feedbackFilterR;
    juce::dsp::DryWetMixer<float> mixer;
    float delayInSamples = 0.0f;
    float feedback = 0.3f;
    float mix = 0.0f;
    int mode = 0;
    SubsonicFilter subsonicFilters[2];
    float sampleRate = 44100.0f;
    float lastOutput[2] = { 0.0f, 0.0f };
    size_t numChannelsPrepared = 0;
};
