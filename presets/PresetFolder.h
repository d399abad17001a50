#pragma once

#include <juce_core/juce_core.h>

// Where the user's presets live, by the convention of each system, so that a user finds them where
// their other instruments keep theirs. The files themselves are the same bytes everywhere.
namespace PresetFolder
{
enum class System
{
    MacOS,
    Linux,
    Windows
};

// The folders a system's answer is built from: the home and documents folders, and on Linux the
// XDG_DATA_HOME setting as it stands (empty when unset).
struct Places
{
    juce::File home;
    juce::File documents;
    juce::String xdgDataHome;
};

// macOS: ~/Library/Audio/Presets/Brenvale/Tessaline.
// Linux: $XDG_DATA_HOME/Brenvale/Tessaline/Presets; ~/.local/share in place of an unset, empty or
//        relative XDG_DATA_HOME, which the XDG rules tell programs to ignore.
// Windows: Documents\Brenvale\Tessaline\Presets.
juce::File locate (System system, const Places& places);

// The answer for the system and user this process runs as. Creates nothing.
juce::File locateForThisSystem();
} // namespace PresetFolder
