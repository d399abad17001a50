#pragma once

#include <juce_core/juce_core.h>

#include "presets/SavedState.h"

#include <memory>

namespace PluginState
{
// The XML inside a saved state block ("VC2!", the text's length, the text), checked before it is
// parsed. Nothing, with `error` (when given) saying why, for anything that is not such a block.
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, size_t sizeInBytes, juce::String* error = nullptr);

using StateText::formatIntervals;
} // namespace PluginState
