/*
 * Helpers shared by the effect tests. They build a processing spec, push a buffer through a
 * callback in uneven block sizes, and fill buffers with seeded noise. They also measure energy and
 * onsets, and check whether any sample is subnormal, infinite or NaN. None of the helpers keeps
 * state between calls, so tests can combine them in any order.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace effects_test
{
inline juce::dsp::ProcessSpec makeSpec (double sampleRate, int maxBlock = 512, int channels = 2)
{
    return { sampleRate, (juce::uint32) maxBlock, (juce::uint32) channels };
}

// Feeds the buffer through `fn` in irregular blocks no longer than maxBlock, as a host may.
inline void processInBlocks (juce::AudioBuffer<float>& buffer, int maxBlock,
                             const std::function<void (juce::dsp::AudioBlock<float>)>& fn)
{
    // The lengths cycle through 512, 1, 37, 300, 129 and are then cut to maxBlock and to what is
    // left; with maxBlock 512 and 1000 samples the blocks are 512, 1, 37, 300, 129, 21.
    static const int pattern[] = { 512, 1, 37, 300, 129 };
    juce::dsp::AudioBlock<float> whole (buffer);
    int pos = 0, k = 0;

    while (pos < buffer.getNumSamples())
    {
        const int len = std::min ({ pattern[k++ % 5], maxBlock, buffer.getNumSamples() - pos });
        fn (whole.getSubBlock ((size_t) pos, (size_t) len));
        pos += len;
    }
}

inline juce::AudioBuffer<float> noise (int channels, int samples, float level = 0.5f, int seed = 1)
{
    juce::AudioBuffer<float> b (channels, samples);
    // A fixed seed makes the noise repeat exactly, so two calls with equal arguments give
    // identical buffers.
    juce::Random r (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, level * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

inline double energy (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    double e = 0.0;
    // The range is clipped to the buffer, so a negative start or an end past the last sample is
    // allowed, and an empty range sums to 0.
    for (int i = std::max (0, start); i < std::min (end, b.getNumSamples()); ++i)
        e += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return e;
}

// Index of the first sample at or after `from` whose magnitude exceeds `threshold`, or -1.
inline int firstAbove (const juce::AudioBuffer<float>& b, int channel, int from, float threshold)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > threshold)
            return i;
    return -1;
}

inline bool allFiniteAndNormal (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto cls = std::fpclassify (b.getSample (c, i));
            // Only zero and normal values pass, so subnormals fail along with infinities and NaN.
            if (cls != FP_ZERO && cls != FP_NORMAL)
                return false;
        }
    return true;
}
}
