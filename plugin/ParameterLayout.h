#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 50 host parameters, in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

// Choice texts shared by the parameters, the page and the tools.
const juce::StringArray& keyRootChoices();
const juce::StringArray& voicingModeChoices();
const juce::StringArray& temperamentChoices();
const juce::StringArray& wavetableBankChoices();
const juce::StringArray& delayModeChoices();

