#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Three-band EQ: low shelf at 200 Hz, peak at a movable frequency, high shelf at 8 kHz.
//
// The bands are the standard shelves and peak (the same responses as the textbook biquads), built as
// trapezoidal state-variable filters: their state stays bounded however fast the settings move, where
// a biquad's does not (a jump of the peak from 8 kHz to 200 Hz with +12 dB overshot by 10 dB, and
// several settings jumping at once by far more). Settings glide to what a block asks for, in steps
// of a few samples, so automation never clicks either.
class EQProcessor
{
public:
    // Gains within this many dB of 0 count as flat.
    static constexpr float flatThresholdDb = 0.1f;
    // Settings move in steps of this many samples, each step with coefficients of its own.
    static constexpr int stepSamples = 16;
    // How quickly settings follow a change: the time constant of their glide.
    static constexpr double glideSeconds = 0.008;

    EQProcessor();

    // Allocates, settles on the current settings and clears the filters.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Gains in dB, eqMidFreq in Hz; values that are not finite keep the last ones, others are held
    // to the parameters' ranges. While all three gains are flat and settled the block is left
    // untouched and nothing is recomputed. No allocation, no locks.
    void process (juce::dsp::AudioBlock<float> block, float eqLowGain, float eqMidGain,
                  float eqMidFreq, float eqHighGain) noexcept;

    // Clears the filters and lands on the last settings asked for. No allocation.
    void reset() noexcept;

    // How many times the coefficients were computed: once per step while settings glide.
    int getNumCoefficientUpdates() const noexcept { return numCoefficientUpdates; }
    bool isGliding() const noexcept;

private:
    struct Settings
    {
        float lowDb = 0.0f, midDb = 0.0f, highDb = 0.0f;
        float midOctaves = 9.9657843f; // log2 of the peak's frequency: 1 kHz
    };

    struct Band
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f; // the filter's own coefficients
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f; // the mix of input, band and low-pass outputs
    };

    struct State
    {
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    void computeBands() noexcept;
    bool isFlat (const Settings&) const noexcept;
    void glideOneStep() noexcept;
    void clearState() noexcept;

    std::array<Band, 3> bands;
    std::vector<std::array<State, 3>> state; // per channel, per band
    Settings current, target;
    float sampleRate = 44100.0f;
    float glideCoefficient = 1.0f;
    // After a prepare or a reset the first block's settings apply at once: there is nothing to glide
    // from, and a render that starts with a note would hear the bands sweep into place.
    bool jumpToSettings = true;
    size_t numChannelsPrepared = 0;
    int numCoefficientUpdates = 0;
};
