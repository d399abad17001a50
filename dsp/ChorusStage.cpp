#include "dsp/ChorusStage.h"

namespace ChorusStage
{
void prepare (juce::dsp::Chorus<float>& chorus, const juce::dsp::ProcessSpec& processSpec)
{
    chorus.prepare (processSpec);
    chorus.setCentreDelay (centreDelayMs);
    chorus.setFeedback (feedback);
}

void process (juce::dsp::Chorus<float>& chorus, juce::dsp::AudioBlock<float> block,
              float chorusRate, float chorusDepth, float chorusMix) noexcept
{
    chorus.setRate (chorusRate);
    chorus.setDepth (chorusDepth);
    chorus.setMix (chorusMix);

    if (chorusMix <= mixThreshold || block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
}
}
