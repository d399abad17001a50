#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 50 host parameters, in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();
// The same parameters, owned by the caller: the state reader holds values with a set of its own.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> buildParameters();
