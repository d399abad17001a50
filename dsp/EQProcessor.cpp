/*
 * Runs a low shelf, a movable peak and a high shelf in series over each channel, in place. process
 * stores the requested settings in target. Every 16-sample step, glideOneStep moves current toward
 * target and recomputes the shared coefficients in bands before that step is filtered. Each
 * channel's integrator states in state carry across blocks, and only reset or a flat EQ clears
 * them. prepare must run first: it sizes state, derives the glide coefficient from the sample rate
 * and makes the next block jump straight to its settings.
 */
#include "dsp/EQProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowShelfHz = 200.0;
constexpr double highShelfHz = 8000.0;
constexpr double shelfQ = 0.707;
constexpr double peakQ = 1.0;
constexpr float maxGainDb = 12.0f;
constexpr float minPeakHz = 2.0f;

// The settings a glide is done with: closer than this they jump to the target.
constexpr float settledDb = 1.0e-3f;
constexpr float settledOctaves = 1.0e-4f;

// Amplitude at the shelf's or the peak's centre: the square root of the gain.
double centreAmplitude (float gainDb) { return std::pow (10.0, (double) gainDb / 40.0); }

// One step of a one-pole glide: current covers the fraction coefficient of the remaining gap. Once
// within settled of target it lands exactly on it, so the exact comparison in isGliding ends after
// a finite number of steps.
float follow (float current, float target, float coefficient, float settled) noexcept
{
    const float next = current + (target - current) * coefficient;
    return std::abs (target - next) <= settled ? target : next;
}
} // namespace

EQProcessor::EQProcessor()
{
    computeBands();
}

void EQProcessor::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = (float) processSpec.sampleRate;
    numChannelsPrepared = processSpec.numChannels;
    state.assign (numChannelsPrepared, {});
    // Each step covers this fraction of the gap, giving a time constant of glideSeconds. At 48
    // kHz: 1 − exp(−16/384) ≈ 0.041.
    glideCoefficient = (float) (1.0 - std::exp (-(double) stepSamples / (glideSeconds * processSpec.sampleRate)));

    current = target;
    computeBands();
    jumpToSettings = true;
}

bool EQProcessor::isFlat (const Settings& s) const noexcept
{
    // Only the gains count. While all three are flat, a change of the peak's frequency alone is
    // copied to current at once, without a glide.
    return std::abs (s.lowDb) <= flatThresholdDb && std::abs (s.midDb) <= flatThresholdDb
           && std::abs (s.highDb) <= flatThresholdDb;
}

bool EQProcessor::isGliding() const noexcept
{
    return ! (juce::exactlyEqual (current.lowDb, target.lowDb) && juce::exactlyEqual (current.midDb, target.midDb)
              && juce::exactlyEqual (current.highDb, target.highDb)
              && juce::exactlyEqual (current.midOctaves, target.midOctaves));
}

void EQProcessor::process (juce::dsp::AudioBlock<float> block, float eqLowGain, float eqMidGain,
                           float eqMidFreq, float eqHighGain) noexcept
{
    // A gain that is not finite keeps the previous target; a finite one is clamped to ±12 dB.
    const auto gain = [] (float db, float fallback) { return std::isfinite (db) ? std::clamp (db, -maxGainDb, maxGainDb) : fallback; };
    target.lowDb = gain (eqLowGain, target.lowDb);
    target.midDb = gain (eqMidGain, target.midDb);
    target.highDb = gain (eqHighGain, target.highDb);
    // The peak's frequency is held in octaves, so its glide moves evenly in pitch. It is kept
    // between 2 Hz and 0.49 of the sample rate, the same limit warp applies.
    if (std::isfinite (eqMidFreq))
        target.midOctaves = std::log2 (std::clamp (eqMidFreq, minPeakHz, sampleRate * 0.49f));

    // Channels beyond the prepared count have no state and pass through untouched.
    const auto numChannels = juce::jmin (block.getNumChannels(), numChannelsPrepared);
    const auto numSamples = (int) block.getNumSamples();

    if (jumpToSettings)
    {
        jumpToSettings = false;
        if (isGliding())
        {
            current = target;
            if (! isFlat (current)) // a flat EQ does no work, and leaving flat glides and computes them
                computeBands();
        }
    }

    // A flat EQ passes the signal untouched; its filters start again from rest when it next works,
    // which a gain leaving flat does gently.
    if (isFlat (target) && isFlat (current))
    {
        // Unused while flat; the first step away from flat computes them again.
        current = target;
        clearState();
        return;
    }

    if (numChannels == 0 || numSamples == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    // The glide advances once per step, before that step's samples, so a 100-sample block makes at
    // most seven coefficient updates.
    for (int offset = 0; offset < numSamples; offset += stepSamples)
    {
        if (isGliding())
            glideOneStep();

        const int length = std::min (stepSamples, numSamples - offset);
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer (ch) + offset;
            auto& s = state[ch];
            // The bands run in series within the step, each one reading what the previous one
            // wrote.
            for (size_t b = 0; b < bands.size(); ++b)
            {
                const Band& band = bands[b];
                // In this trapezoidal state-variable filter, v1 is the band-pass output and v2 the
                // low-pass output. The integrator states sit in locals for the inner loop and are
                // written back afterward.
                float ic1 = s[b].ic1, ic2 = s[b].ic2;
                for (int i = 0; i < length; ++i)
                {
                    const float v0 = data[i];
                    const float v3 = v0 - ic2;
                    const float v1 = band.a1 * ic1 + band.a2 * v3;
                    const float v2 = ic2 + band.a2 * ic1 + band.a3 * v3;
                    ic1 = 2.0f * v1 - ic1;
                    ic2 = 2.0f * v2 - ic2;
                    data[i] = band.m0 * v0 + band.m1 * v1 + band.m2 * v2;
                }
                s[b].ic1 = ic1;
                s[b].ic2 = ic2;
            }
        }
    }
}

void EQProcessor::glideOneStep() noexcept
{
    current.lowDb = follow (current.lowDb, target.lowDb, glideCoefficient, settledDb);
    current.midDb = follow (current.midDb, target.midDb, glideCoefficient, settledDb);
    current.highDb = follow (current.highDb, target.highDb, glideCoefficient, settledDb);
    current.midOctaves = follow (current.midOctaves, target.midOctaves, glideCoefficient, settledOctaves);
    computeBands();
}

void EQProcessor::reset() noexcept
{
    current = target;
    computeBands();
    clearState();
    jumpToSettings = true;
}

void EQProcessor::clearState() noexcept
{
    for (auto& channel : state)
        channel.fill ({});
}

void EQProcessor::computeBands() noexcept
{
    const double fs = sampleRate;
    const auto setFilter = [] (Band& band, double g, double k)
    {
        const double a1 = 1.0 / (1.0 + g * (g + k));
        band.a1 = (float) a1;
        band.a2 = (float) (g * a1);
        band.a3 = (float) (g * g * a1);
    };
    // Prewarping maps a frequency to tan(π f / fs); at 48 kHz, 200 Hz gives about 0.0131. Holding
    // f below 0.49 fs keeps the tangent finite.
    const auto warp = [fs] (double hz) { return std::tan (juce::MathConstants<double>::pi * std::min (hz, fs * 0.49) / fs); };

    {
        // For example, +12 dB gives A ≈ 1.995, and A² ≈ 3.98 is the full 12 dB in amplitude.
        const double A = centreAmplitude (current.lowDb);
        const double k = 1.0 / shelfQ;
        setFilter (bands[0], warp (lowShelfHz) / std::sqrt (A), k);
        bands[0].m0 = 1.0f;
        bands[0].m1 = (float) (k * (A - 1.0));
        // At DC the band-pass output is 0 and the low-pass passes the input, so the shelf's gain
        // is 1 + (A² − 1) = A². High frequencies keep only m0 = 1.
        bands[0].m2 = (float) (A * A - 1.0);
    }
    {
        const double A = centreAmplitude (current.midDb);
        // At the centre frequency the band-pass output is v0 / k, so the output is v0 + (A² − 1)
        // v0 = A² v0. Far from the centre only v0 remains.
        const double k = 1.0 / (peakQ * A);
        setFilter (bands[1], warp (std::exp2 ((double) current.midOctaves)), k);
        bands[1].m0 = 1.0f;
        bands[1].m1 = (float) (k * (A * A - 1.0));
        bands[1].m2 = 0.0f;
    }
    {
        const double A = centreAmplitude (current.highDb);
        const double k = 1.0 / shelfQ;
        setFilter (bands[2], warp (highShelfHz) * std::sqrt (A), k);
        // High frequencies pass at m0 = A². At DC, m0 + m2 = 1.
        bands[2].m0 = (float) (A * A);
        bands[2].m1 = (float) (k * (1.0 - A) * A);
        bands[2].m2 = (float) (1.0 - A * A);
    }
    // The count includes the calls from the constructor, prepare and reset.
    ++numCoefficientUpdates;
}
