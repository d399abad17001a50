#pragma once

// The instrument's settings from tessaline-render's options: a saved state, a preset, parameters in
// their own units, a temperament and Scala files.

#include "tools/render/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TessalineAudioProcessor;

namespace render
{
// One line for --list-params: the ID, the name, the range or choices, the default.
juce::String describeParameter (const juce::RangedAudioParameter& p);

// Converts a value typed in the parameter's own units to the plain value, or answers why not.
juce::String plainValueFor (const juce::RangedAudioParameter& p, const juce::String& text, float& plain);

// Sets the parameter of that ID from a value in its own units, as a host would; or answers why not.
juce::String setParameter (TessalineAudioProcessor& processor, const juce::String& id, const juce::String& text);

// Reads a saved host state and checks its envelope before anything is changed.
juce::String readStateFile (const juce::File& file, juce::MemoryBlock& data);

// Applies the state, the preset, the parameters, the temperament and the Scala files, in that order, so
// that explicit options win over the saved state. Stops at the first problem.
juce::String applySettings (TessalineAudioProcessor& processor, const Options& options);
} // namespace render
