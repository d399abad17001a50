#pragma once

#include <juce_core/juce_core.h>

#include "common/TextBuilder.h"

#include <vector>

// The one JSON text writer of the instrument: everything the page receives as structured data is
// built here. Builders only append; callers wrap the text in braces or brackets.
namespace JsonHelper
{
// Members of one object, without the enclosing braces.
struct JsonObjectBuilder
{
    TextBuilder text;
    juce::String str() const { return text.toString(); }

    // Names are written as given: every name used is a plain identifier.
    JsonObjectBuilder& add (const juce::String& name, int value);
    JsonObjectBuilder& add (const juce::String& name, double value, int decimals);
    JsonObjectBuilder& add (const juce::String& name, const juce::String& value);
};

// Objects of one array, without the enclosing brackets.
struct JsonArrayBuilder
{
    TextBuilder text;
    juce::String str() const { return text.toString(); }

    JsonArrayBuilder& add (const JsonObjectBuilder& object);
};

// "[v0,v1,...]" with each value in fixed notation.
juce::String arrayToJSON (const std::vector<double>& values, int decimals = 6);

// Fixed-point text with exactly `decimals` digits after the point, independent of the C locale.
juce::String formatFixed (double value, int decimals);

// The text as a JSON string literal, quotes included.
juce::String quote (const juce::String& text);
} // namespace JsonHelper
