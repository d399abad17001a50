// fuzz-preset: the bytes are the one user preset file of a preset folder, listed, loaded, renamed
// and renamed back the way the page does it.

#include "FuzzProcessor.h"

#include "plugin/PluginProcessor.h"

namespace
{
using fuzz::processor;
using fuzz::presetFolder;

// Presets as the instrument saves them, one per factory preset.
void writeSeeds (const juce::File& folder)
{
    auto& presets = processor().presetManager;
    presets.setPresetFolder (folder);
    int index = 0;
    for (const auto& preset : PresetManager::getFactoryPresetData())
        if (presets.loadPreset (preset.name, true))
            presets.savePreset ("seed-" + juce::String (index++), preset.category);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    fuzz::writeSeedsIfAsked (writeSeeds);
    processor().presetManager.setPresetFolder (presetFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzz::InputScope scope;
    auto& presets = processor().presetManager;
    const auto& folder = presetFolder();
    // Whatever the last input left (a renamed file, a temporary) goes, so each input runs alone.
    folder.deleteRecursively();
    presets.setPresetFolder (folder);
    // The manager makes its folder only when it saves; here the file comes from outside.
    folder.createDirectory();
    if (! folder.getChildFile ("fuzz.xml").replaceWithData (data, size))
        fuzz::finding ("could not write the preset file");

    presets.buildFlatList();
    const bool loaded = presets.loadPreset ("fuzz", false);
    presets.loadPreset ("Init", true);

    if (presets.renamePreset ("fuzz", "fuzz2"))
    {
        // What a rename writes is the instrument's own file: it must rename back and load as before.
        if (! presets.renamePreset ("fuzz2", "fuzz"))
            fuzz::finding ("a preset file written by a rename cannot be renamed back");
        if (loaded && ! presets.loadPreset ("fuzz", false))
            fuzz::finding ("a preset that loaded no longer loads after a rename and back");
    }
    return 0;
}
