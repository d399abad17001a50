#include "dsp/ChorusStage.h"

void ChorusStage::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    chorus.prepare (processSpec);
    chorus.setCentreDelay (centreDelayMs);
    chorus.setFeedback (feedback);
    preparedChannels = processSpec.numChannels;
    scratch.setSize ((int) processSpec.numChannels, (int) processSpec.maximumBlockSize);
    scratch.clear();
}

void ChorusStage::process (juce::dsp::AudioBlock<float> block, float chorusRate, float chorusDepth, float chorusMix) noexcept
{
    // The framework's chorus takes its settings as they come (a NaN rate stops its LFO for good).
    if (std::isfinite (chorusRate))
        rate = juce::jlimit (0.1f, 10.0f, chorusRate);
    if (std::isfinite (chorusDepth))
        depth = juce::jlimit (0.0f, 1.0f, chorusDepth);
    if (std::isfinite (chorusMix))
        mix = juce::jlimit (0.0f, 1.0f, chorusMix);
    chorus.setRate (rate);
    chorus.setDepth (depth);
    chorus.setMix (mix);

    const auto numChannels = std::min (block.getNumChannels(), preparedChannels);
    if (mix <= mixThreshold || numChannels == 0 || block.getNumSamples() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    block = block.getSubsetChannelBlock (0, numChannels);
    if (numChannels == preparedChannels)
    {
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    // Fewer channels than prepared: the chorus runs on all of them, each missing one fed from the
    // block's last, and only the block's own channels are written back.
    const auto capacity = (size_t) scratch.getNumSamples();
    for (size_t start = 0; start < block.getNumSamples(); start += capacity)
    {
        const auto length = std::min (capacity, block.getNumSamples() - start);
        auto part = block.getSubBlock (start, length);
        juce::dsp::AudioBlock<float> wide = juce::dsp::AudioBlock<float> (scratch).getSubBlock (0, length);
        for (size_t ch = 0; ch < preparedChannels; ++ch)
            wide.getSingleChannelBlock (ch).copyFrom (part.getSingleChannelBlock (std::min (ch, numChannels - 1)));
        chorus.process (juce::dsp::ProcessContextReplacing<float> (wide));
        part.copyFrom (wide.getSubsetChannelBlock (0, numChannels));
    }
}
