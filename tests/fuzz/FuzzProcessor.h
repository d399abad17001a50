#pragma once

// The one processor and the scratch preset folder of the fuzz targets that drive the whole
// instrument.

#include "FuzzSupport.h"

#include "plugin/PluginProcessor.h"

namespace fuzz
{
// Never destroyed: see fuzz::initialiseJuce.
inline TessalineAudioProcessor& processor()
{
    static auto* p = new TessalineAudioProcessor();
    return *p;
}

inline const juce::File& presetFolder()
{
    static const auto folder = scratchFolder().getChildFile ("presets");
    return folder;
}
} // namespace fuzz
