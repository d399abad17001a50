#pragma once

#include <juce_dsp/juce_dsp.h>

// Three-band EQ: low shelf at 200 Hz, peak at a movable frequency, high shelf at 8 kHz.
class EQProcessor
{
public:
    // Gains within this many dB of 0 count as flat.
    static constexpr float flatThresholdDb = 0.1f;

    EQProcessor();

    // Allocates, computes coefficients for the current settings and clears the filters.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Gains in dB, eqMidFreq in Hz. When all three gains are flat the block is left
    // untouched and nothing is recomputed. No allocation, no locks.
    void process (juce::dsp::AudioBlock<float> block, float eqLowGain, float eqMidGain,
                  float eqMidFreq, float eqHighGain) noexcept;

    // Rebuilds the three bands' coefficients if a setting changed since the last build.
    void updateCoefficients() noexcept;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const Coefficients& getLowCoefficients() const noexcept  { return *lowBand.state; }
    const Coefficients& getMidCoefficients() const noexcept  { return *midBand.state; }
    const Coefficients& getHighCoefficients() const noexcept { return *highBand.state; }
    int getNumCoefficientUpdates() const noexcept { return numCoefficientUpdates; }

private:
    using Band = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, Coefficients>;

    Band lowBand, midBand, highBand;
    float sampleRate = 44100.0f;
    float lowGain = 0.0f, midGain = 0.0f, midFreq = 1000.0f, highGain = 0.0f;
    float lastLowGain = -999.0f, lastMidGain = -999.0f, lastMidFreq = -999.0f, lastHighGain = -999.0f;
    size_t numChannelsPrepared = 0;
    int numCoefficientUpdates = 0;
};
