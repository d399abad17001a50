#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

// Text forms used by the saved state and the preset files.
namespace PluginState
{
// The XML inside a saved state block ("VC2!", the text's length, the text), checked before it is
// parsed. Nothing, with `error` (when given) saying why, for anything that is not such a block.
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, size_t sizeInBytes, juce::String* error = nullptr);

// Six decimals each, joined by "," without spaces.
juce::String formatIntervals (const std::vector<double>& cents);
// Splits at every ","; empty tokens stay, each token is read leniently (0 when no number).
std::vector<double> parseIntervals (const juce::String& text);
juce::String formatFlags (const std::vector<bool>& flags);
// A flag is on exactly when its token is the text "1".
std::vector<bool> parseFlags (const juce::String& text);
} // namespace PluginState

class TuningEngine;
class EnabledIntervalSet;

// The "tuningEngine" element shared by the host state and the preset files.
struct TuningStateElement
{
    static const juce::Identifier type;

    // Updates the element's attributes from the engine and the published enabled set.
    static void write (juce::ValueTree& element, const TuningEngine& engine, const EnabledIntervalSet& enabled);

    // Applies the element to the engine: intervals and name, tonic, and its keyboard mapping or,
    // when it has none, no mapping.
    static void applyTuning (const juce::ValueTree& element, TuningEngine& engine);
    static bool hasFlags (const juce::ValueTree& element);
    static std::vector<bool> readFlags (const juce::ValueTree& element);
};
