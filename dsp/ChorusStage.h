#pragma once

#include <juce_dsp/juce_dsp.h>

// The chorus is the framework's; these two functions hold its fixed settings and its
// skip rule so the processor and the tests drive it the same way.
namespace ChorusStage
{
constexpr float centreDelayMs = 7.0f;
constexpr float feedback = 0.0f;
constexpr float mixThreshold = 0.001f;

// Prepares (and so clears) the chorus, then sets the fixed centre delay and feedback.
void prepare (juce::dsp::Chorus<float>& chorus, const juce::dsp::ProcessSpec& processSpec);

// Applies rate (Hz), depth and mix, then processes the block in place unless the mix is
// at or below the threshold, in which case the chorus is not fed. No allocation, no locks.
void process (juce::dsp::Chorus<float>& chorus, juce::dsp::AudioBlock<float> block,
              float chorusRate, float chorusDepth, float chorusMix) noexcept;
}
