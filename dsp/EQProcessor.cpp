#include "dsp/EQProcessor.h"

#include <cmath>

namespace
{
constexpr double lowShelfHz = 200.0;
constexpr double highShelfHz = 8000.0;
constexpr double shelfQ = 0.707;

double shelfAmplitude (float gainDb)
{
    const double g = gainDb <= -100.0f ? 0.0 : std::pow (10.0, (double) gainDb * 0.05);
    return std::sqrt (std::max (g, 1.0e-15));
}

// Writes the six raw values, normalised by a0, into the band's existing coefficient
// object: every channel's filter shares it, and overwriting it in place keeps the audio
// thread free of allocation. The filters keep their running state.
void install (juce::dsp::IIR::Coefficients<float>& c,
              double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    auto* raw = c.getRawCoefficients();
    const double inv = 1.0 / a0;
    raw[0] = (float) (b0 * inv);
    raw[1] = (float) (b1 * inv);
    raw[2] = (float) (b2 * inv);
    raw[3] = (float) (a1 * inv);
    raw[4] = (float) (a2 * inv);
}
}

EQProcessor::EQProcessor()
{
    // A second-order pass-through per band; updateCoefficients only ever overwrites it.
    for (auto* band : { &lowBand, &midBand, &highBand })
        band->state = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void EQProcessor::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = (float) processSpec.sampleRate;
    numChannelsPrepared = processSpec.numChannels;

    for (auto* band : { &lowBand, &midBand, &highBand })
        band->prepare (processSpec);

    lastLowGain = -999.0f;
    updateCoefficients();

    for (auto* band : { &lowBand, &midBand, &highBand })
        band->reset();
}

void EQProcessor::process (juce::dsp::AudioBlock<float> block, float eqLowGain, float eqMidGain,
                           float eqMidFreq, float eqHighGain) noexcept
{
    lowGain = eqLowGain;
    midGain = eqMidGain;
    midFreq = eqMidFreq;
    highGain = eqHighGain;

    if (std::abs (lowGain) <= flatThresholdDb && std::abs (midGain) <= flatThresholdDb
        && std::abs (highGain) <= flatThresholdDb)
        return;

    const auto numChannels = juce::jmin (block.getNumChannels(), numChannelsPrepared);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    updateCoefficients();

    auto channels = block.getSubsetChannelBlock (0, numChannels);
    juce::dsp::ProcessContextReplacing<float> context (channels);
    lowBand.process (context);
    midBand.process (context);
    highBand.process (context);
}

void EQProcessor::updateCoefficients() noexcept
{
    if (juce::exactlyEqual (lowGain, lastLowGain) && juce::exactlyEqual (midGain, lastMidGain)
        && juce::exactlyEqual (midFreq, lastMidFreq) && juce::exactlyEqual (highGain, lastHighGain))
        return;

    const double fs = sampleRate;

    {
        const double A = shelfAmplitude (lowGain);
        const double w = juce::MathConstants<double>::twoPi * lowShelfHz / fs;
        const double c = std::cos (w), s = std::sin (w);
        const double beta = s * std::sqrt (A) / shelfQ;
        install (*lowBand.state,
                 A * ((A + 1) - (A - 1) * c + beta),
                 2 * A * ((A - 1) - (A + 1) * c),
                 A * ((A + 1) - (A - 1) * c - beta),
                 (A + 1) + (A - 1) * c + beta,
                 -2 * ((A - 1) + (A + 1) * c),
                 (A + 1) + (A - 1) * c - beta);
    }

    {
        const double A = shelfAmplitude (midGain);
        const double w = juce::MathConstants<double>::twoPi * std::max ((double) midFreq, 2.0) / fs;
        const double c = std::cos (w), s = std::sin (w);
        const double alpha = s / 2.0; // Q = 1
        install (*midBand.state,
                 1 + alpha * A, -2 * c, 1 - alpha * A,
                 1 + alpha / A, -2 * c, 1 - alpha / A);
    }

    {
        const double A = shelfAmplitude (highGain);
        const double w = juce::MathConstants<double>::twoPi * highShelfHz / fs;
        const double c = std::cos (w), s = std::sin (w);
        const double beta = s * std::sqrt (A) / shelfQ;
        install (*highBand.state,
                 A * ((A + 1) + (A - 1) * c + beta),
                 -2 * A * ((A - 1) + (A + 1) * c),
                 A * ((A + 1) + (A - 1) * c - beta),
                 (A + 1) - (A - 1) * c + beta,
                 2 * ((A - 1) - (A + 1) * c),
                 (A + 1) - (A - 1) * c - beta);
    }

    lastLowGain = lowGain;
    lastMidGain = midGain;
    lastMidFreq = midFreq;
    lastHighGain = highGain;
    ++numCoefficientUpdates;
}
