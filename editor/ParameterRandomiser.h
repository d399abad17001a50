#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// The dice menu's rolls. Works on parameters only, through the same path as host automation, so
// the host, the page and the processor's own parameter callbacks see each change as usual.
namespace ParameterRandomiser
{
struct ConstrainedRange
{
    float lowest, highest; // normalised
};

// Parameters a full roll keeps inside a musical part of their range.
const std::map<juce::String, ConstrainedRange>& getConstrainedRanges();

// What "soundOnly" leaves alone: tuning, chord structure and levels.
bool isPreservedInSoundOnly (const juce::String& parameterID);

// "gentle" nudges every parameter but the bypasses by at most 0.15 of its normalised range;
// "soundOnly" rolls all but the preserved ones; any other mode rolls all. One draw per changed
// parameter, in the host's parameter order.
void randomise (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, const juce::String& mode,
                juce::Random& random);
} // namespace ParameterRandomiser
