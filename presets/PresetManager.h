#pragma once

#include <juce_core/juce_core.h>

#include "presets/PresetHost.h"

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

// Keeps the factory presets and the user's preset files, and remembers which preset is current.
// Every operation runs on the message thread and ends, when it loads, in the processor's own
// state restore.
class PresetManager
{
public:
    struct PresetInfo
    {
        juce::String name;
        juce::String category;
        bool isFactory = false;
    };

    // One compiled-in preset: parameter values as decimal text in the parameters' own units,
    // plus the built-in temperament it plays in.
    struct FactoryPresetData
    {
        const char* name;
        const char* category;
        std::vector<std::pair<juce::String, juce::String>> parameters;
        int temperamentIndex;
        juce::String scaleName;
        int tonic;
    };

    static constexpr const char* fileExtension = ".xml";
    static constexpr const char* rootTag = "TessalinePreset";
    static constexpr const char* formatVersion = "2.7.0";

    // Creates nothing: the folder comes into being with the first saved preset, so merely opening
    // the instrument leaves the user's home as it was. The processor may still be under
    // construction: only the reference is kept.
    explicit PresetManager (PresetHost& owner, const juce::File& presetFolder = getDefaultPresetFolder());

    // The folder by the convention of the system (see PresetFolder); the files in it are the same
    // bytes on every system, so presets move between machines unchanged.
    static juce::File getDefaultPresetFolder();

    // For tools and tests. Creates nothing either.
    void setPresetFolder (const juce::File& folder);
    juce::File getPresetFolder() const { return presetFolder; }

    // A name may become a file only when it stays inside the preset folder: not empty after
    // trimming, no "/" "\" or control characters, not "." or "..", and short enough for the file
    // system's 255-byte file names.
    static bool isValidPresetName (const juce::String& name);

    // The file for a user preset name; an invalid name gives an empty juce::File.
    juce::File getPresetFile (const juce::String& name) const;

    static const std::vector<FactoryPresetData>& getFactoryPresetData();

    // A preset file's bytes, read and checked as a load reads them before anything changes: XML of
    // the guarded kind whose first element is a state ("Parameters"). The root's own name is not
    // checked, so a file another tool wrote still loads by its file name (the list shows only ours).
    static Decoded<SavedState> decodePresetFile (const void* data, size_t sizeInBytes, const StateParameters& parameters);

    // The document savePreset writes around a state element, dated now.
    static std::unique_ptr<juce::XmlElement> createPresetDocument (std::unique_ptr<juce::XmlElement> state,
                                                                   const juce::String& name, const juce::String& category);

    // Factory presets in table order, then the readable user files in the order the folder lists
    // them, without those hidden behind a factory name.
    std::vector<PresetInfo> buildFlatList() const;

    bool loadPreset (const juce::String& name, bool isFactory);
    bool savePreset (const juce::String& name, const juce::String& category);
    bool deletePreset (const juce::String& name);
    bool renamePreset (const juce::String& oldName, const juce::String& newName);

    // Load the neighbour of the current preset in the flat list, wrapping at both ends. Give the
    // new current name, or nothing when the list is empty or the load fails.
    std::optional<juce::String> loadNextPreset();
    std::optional<juce::String> loadPrevPreset();

    juce::String getCurrentPresetName() const { return currentPresetName; }
    // The host's current program: the factory table index of the preset last loaded, or of the one
    // a restored host state names; -1 for a user preset or none. Safe on any thread: hosts ask for
    // their program wherever they are.
    int getCurrentFactoryIndex() const { return currentFactoryIndex.load(); }

    // A host state brings back the program it was saved with (an index outside the table: none).
    // Only the program: the name the page shows is not part of a saved state.
    void restoreFactoryIndex (int index);

    // The host state's attribute for that program. Preset files leave it out: loading a preset
    // names its own program.
    static constexpr const char* hostProgramAttribute = "program";

    // The texts the page receives for "getPresetList" and "getPresetCategories".
    juce::String getPresetListJSON() const;
    static juce::String getPresetCategoriesJSON();

private:
    bool loadUserPreset (const juce::String& name);
    bool loadFactoryPreset (const juce::String& name);
    void apply (const SavedState& state);
    std::optional<juce::String> loadNeighbour (int step);
    void setCurrent (const juce::String& name, int factoryIndex);

    PresetHost& host;
    juce::File presetFolder;
    juce::String currentPresetName { "Init" };
    std::atomic<int> currentFactoryIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
