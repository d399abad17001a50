#include "dsp/DelayProcessor.h"

namespace
{
constexpr float feedbackCutoffHz = 8000.0f;

// The repeats' low-pass must stay below Nyquist or the feedback loop turns unstable
// at very low sample rates.
float feedbackCutoffFor (double sampleRate)
{
    return juce::jmin (feedbackCutoffHz, (float) (sampleRate * 0.45));
}
}

DelayProcessor::DelayProcessor()
{
    for (auto* f : { &feedbackFilterL, &feedbackFilterR })
    {
        f->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        f->setResonance (1.0f / juce::MathConstants<float>::sqrt2);
    }

    // Starting from dry means the first use after a prepare fades the repeats in rather
    // than fading the dry signal in.
    mixer.setWetMixProportion (0.0f);
}

void DelayProcessor::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = (float) processSpec.sampleRate;

    // Each line carries one side only.
    const juce::dsp::ProcessSpec monoSpec { processSpec.sampleRate, processSpec.maximumBlockSize, 1 };
    lineL.prepare (monoSpec);
    lineR.prepare (monoSpec);

    for (auto* f : { &feedbackFilterL, &feedbackFilterR })
    {
        f->prepare (monoSpec);
        f->setCutoffFrequency (feedbackCutoffFor (processSpec.sampleRate));
    }

    mixer.prepare (processSpec);
    numChannelsPrepared = processSpec.numChannels;

    delayInSamples = sampleRate * 0.375f;

    for (auto& blocker : subsonicFilters)
        blocker.prepare (processSpec.sampleRate);
    reset();
}

void DelayProcessor::reset() noexcept
{
    lineL.reset();
    lineR.reset();
    for (auto& blocker : subsonicFilters)
        blocker.reset();
    feedbackFilterL.reset();
    feedbackFilterR.reset();
    mixer.reset();
    lastOutput[0] = lastOutput[1] = 0.0f;
}

void DelayProcessor::process (juce::dsp::AudioBlock<float> block, float delayTime, float delayFeedback,
                              int delayMode, float delayMix) noexcept
{
    // The time becomes a length in the line: a NaN there read outside it.
    if (std::isfinite (delayTime))
        delayInSamples = juce::jlimit (0.0f, (float) maxDelaySamples, delayTime * sampleRate);
    if (std::isfinite (delayFeedback))
        feedback = juce::jlimit (0.0f, 0.95f, delayFeedback);
    mode = delayMode == 1 ? 1 : 0;
    if (std::isfinite (delayMix))
        mix = juce::jlimit (0.0f, 1.0f, delayMix);
    mixer.setWetMixProportion (mix);

    if (mix <= mixThreshold)
        return;

    const auto numChannels = juce::jmin (block.getNumChannels(), numChannelsPrepared, (size_t) 2);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    block = block.getSubsetChannelBlock (0, numChannels);

    mixer.pushDrySamples (block);

    lineL.setDelay (delayInSamples);
    lineR.setDelay (delayInSamples);

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (numChannels > 1 ? 1 : 0);
    const bool pingPong = (mode == 1);

    for (size_t i = 0, n = block.getNumSamples(); i < n; ++i)
    {
        const float inL = left[i];
        const float inR = right[i];

        // Ping-pong feeds each side with the other side's repeat, so echoes alternate.
        lineL.pushSample (0, inL + subsonicFilters[0].process (lastOutput[pingPong ? 1 : 0] * feedback));
        lineR.pushSample (0, inR + subsonicFilters[1].process (lastOutput[pingPong ? 0 : 1] * feedback));

        const float outL = lineL.popSample (0);
        const float outR = lineR.popSample (0);

        lastOutput[0] = feedbackFilterL.processSample (0, outL);
        lastOutput[1] = feedbackFilterR.processSample (0, outR);

        left[i] = outL;
        right[i] = outR;
    }

    mixer.mixWetSamples (block);
}

double DelayProcessor::decaySeconds (float delayTime, float delayFeedback, double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double period = juce::jlimit (0.0, (double) maxDelaySamples / rate, (double) delayTime);
    const double g = juce::jlimit (0.0, 0.95, (double) delayFeedback);
    // The first repeat comes at full level; each further one is g times the last (the loop's
    // low-pass lets the lowest frequencies through at that gain).
    const double furtherRepeats = g > 0.0 ? std::log (1.0e-3) / std::log (g) : 0.0;
    return period * (1.0 + std::ceil (furtherRepeats));
}
