#include "dsp/ReverbProcessor.h"

ReverbProcessor::ReverbProcessor()
{
    reverb.setEnabled (true);
    mixer.setWetMixProportion (0.0f);
}

void ReverbProcessor::sendSettings() noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = roomSize;
    p.damping = damping;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);
    lastRoomSize = roomSize;
    lastDamping = damping;
}

void ReverbProcessor::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = (float) processSpec.sampleRate;

    // Settings first, then the sample rate: setting the rate snaps the reverberator's
    // internal gain ramps to their targets, so it is fully wet from its first sample
    // instead of fading its built-in dry level out.
    lastRoomSize = -1.0f;
    sendSettings();
    reverb.prepare (processSpec);

    const juce::dsp::ProcessSpec monoSpec { processSpec.sampleRate, processSpec.maximumBlockSize, 1 };
    preDelayL.prepare (monoSpec);
    preDelayR.prepare (monoSpec);
    mixer.prepare (processSpec);
    numChannelsPrepared = processSpec.numChannels;

    for (auto& blocker : subsonicFilters)
        blocker.prepare (processSpec.sampleRate);
    reset();
}

void ReverbProcessor::reset() noexcept
{
    reverb.reset();
    for (auto& blocker : subsonicFilters)
        blocker.reset();
    preDelayL.reset();
    preDelayR.reset();
    mixer.reset();
}

void ReverbProcessor::process (juce::dsp::AudioBlock<float> block, float reverbSize, float reverbDamp,
                               float reverbPredelay, float reverbMix) noexcept
{
    const auto keep = [] (float value, float last, float low, float high)
    { return std::isfinite (value) ? juce::jlimit (low, high, value) : last; };
    roomSize = keep (reverbSize, roomSize, 0.0f, 1.0f);
    damping = keep (reverbDamp, damping, 0.0f, 1.0f);
    preDelayMs = keep (reverbPredelay, preDelayMs, 0.0f, 1000.0f);
    mix = keep (reverbMix, mix, 0.0f, 1.0f);

    if (mix <= mixThreshold)
        return;

    const auto numChannels = juce::jmin (block.getNumChannels(), numChannelsPrepared, (size_t) 2);
    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    block = block.getSubsetChannelBlock (0, numChannels);

    if (! juce::exactlyEqual (roomSize, lastRoomSize) || ! juce::exactlyEqual (damping, lastDamping))
        sendSettings();

    const float p = preDelayMs * 0.001f * sampleRate;

    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, mix));
    mixer.pushDrySamples (block);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (size_t i = 0, n = block.getNumSamples(); i < n; ++i)
            data[i] = subsonicFilters[ch].process (data[i]);
    }

    if (p > 0.0f)
    {
        const float lineDelay = juce::jmin (p, (float) maxPreDelaySamples);
        PreDelayLine* lines[2] = { &preDelayL, &preDelayR };

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto& line = *lines[ch];
            line.setDelay (lineDelay);
            auto* data = block.getChannelPointer (ch);

            for (size_t i = 0, n = block.getNumSamples(); i < n; ++i)
            {
                line.pushSample (0, data[i]);
                data[i] = line.popSample (0);
            }
        }
    }

    reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
    mixer.mixWetSamples (block);
}

double ReverbProcessor::decaySeconds (float reverbSize, float reverbPredelay, double sampleRate) noexcept
{
    // The framework's reverberator: eight parallel combs whose loop gain is 0.7 + 0.28 * size (its
    // damping low-pass passes the lowest frequencies at that gain), the longest 1640 samples at
    // 44.1 kHz, then four all-passes with gain 0.5 and 1655 samples together. The combs take as
    // many trips round their loop as the gain needs to fall 60 dB; the all-passes ten each.
    constexpr double longestComb = 1640.0 / 44100.0;
    constexpr double allPasses = 1655.0 / 44100.0;
    const double g = 0.7 + 0.28 * juce::jlimit (0.0, 1.0, (double) reverbSize);
    const double combs = std::ceil (std::log (1.0e-3) / std::log (g)) * longestComb;
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double preDelay = std::min (juce::jmax (0.0, (double) reverbPredelay) * 0.001, maxPreDelaySamples / rate);
    return preDelay + combs + 10.0 * allPasses;
}
