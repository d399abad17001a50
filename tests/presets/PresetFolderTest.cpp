/*
 * Tests where PresetFolder::locate puts the user preset folder on each system, given injected
 * home, documents and XDG data paths. It also checks, on Linux with XDG_DATA_HOME redirected for
 * one test, that the folder is created lazily. Building processors, listing and loading factory
 * presets, and failed user-file operations create nothing. The first save creates the folder, and
 * another processor sharing it can then load the file.
 */
#include "PresetTestSupport.h"
#include "presets/PresetFolder.h"

#include <cstdlib>
#include <optional>

using namespace PresetTestSupport;
using PresetFolder::System;

TEST (PresetFolderPlace, FollowsEachSystemsConvention)
{
    // Fixed places keep the result independent of the machine running the test.
    PresetFolder::Places places;
    places.home = juce::File ("/home/ada");
    places.documents = juce::File ("/home/ada/Documents");

    struct Case
    {
        System system;
        const char* xdgDataHome;
        const char* expected;
    };
    // On macOS the XDG setting has no effect, on Windows the documents folder is used, and a
    // trailing slash in the setting adds no extra separator.
    const Case cases[] = {
        { System::MacOS, "", "/home/ada/Library/Audio/Presets/Brenvale/Tessaline" },
        { System::MacOS, "/data", "/home/ada/Library/Audio/Presets/Brenvale/Tessaline" },
        { System::Linux, "", "/home/ada/.local/share/Brenvale/Tessaline/Presets" },
        { System::Linux, "/srv/ada data", "/srv/ada data/Brenvale/Tessaline/Presets" },
        { System::Linux, "/srv/data/", "/srv/data/Brenvale/Tessaline/Presets" },
        // Relative or home-relative settings are to be ignored, as the XDG rules say.
        { System::Linux, "relative/data", "/home/ada/.local/share/Brenvale/Tessaline/Presets" },
        { System::Linux, "~/data", "/home/ada/.local/share/Brenvale/Tessaline/Presets" },
        { System::Windows, "", "/home/ada/Documents/Brenvale/Tessaline/Presets" },
    };
    for (const auto& c : cases)
    {
        places.xdgDataHome = c.xdgDataHome;
        EXPECT_EQ (PresetFolder::locate (c.system, places).getFullPathName(), juce::String (c.expected))
            << (int) c.system << " " << c.xdgDataHome;
    }
}

namespace
{
// Points XDG_DATA_HOME somewhere for the life of one test, then puts back what was there.
class ScopedDataHome
{
public:
    // Keeps the earlier value, if the variable was set, and then overwrites it.
    explicit ScopedDataHome (const juce::File& folder)
    {
        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            previous = old;
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    // Puts the earlier value back, or unsets the variable if it had none, so later tests see the
    // original environment.
    ~ScopedDataHome()
    {
        if (previous.has_value())
            ::setenv ("XDG_DATA_HOME", previous->c_str(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> previous;
};
} // namespace

TEST (PresetFolderPlace, InstantiationCreatesNothingAndTheFirstSaveMakesTheFolder)
{
   #if JUCE_LINUX
    // A fresh, empty folder lets the child count show whether anything was created.
    const auto dataHome = uniqueScratchFolder ("tessaline-data-home");
    ASSERT_TRUE (dataHome.createDirectory());
    ScopedDataHome scoped (dataHome);
    const auto expected = dataHome.getChildFile ("Brenvale/Tessaline/Presets");

    {
        // Both processors resolve the same folder, so a file saved by one is visible to the other.
        TessalineAudioProcessor first, second;
        EXPECT_EQ (first.getPresetManager().getPresetFolder(), expected);
        EXPECT_EQ (dataHome.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // Listing, loading and stepping through factory presets need no folder either.
        EXPECT_EQ (first.getPresetManager().buildFlatList().size(), 12u);
        EXPECT_TRUE (first.getPresetManager().loadPreset ("Deep Space", true));
        EXPECT_TRUE (first.getPresetManager().loadNextPreset().has_value());
        // User-file operations fail without a folder and must not create one.
        EXPECT_FALSE (second.getPresetManager().loadPreset ("Anything", false));
        EXPECT_FALSE (second.getPresetManager().deletePreset ("Anything"));
        EXPECT_FALSE (second.getPresetManager().renamePreset ("Anything", "Else"));
        EXPECT_EQ (dataHome.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        ASSERT_TRUE (first.getPresetManager().savePreset ("First Light", "Ambient"));
        EXPECT_TRUE (expected.getChildFile ("First Light.xml").existsAsFile());
        EXPECT_TRUE (second.getPresetManager().loadPreset ("First Light", false));
    }
    // Runs after both processors are destroyed, when nothing in the scratch folder is in use.
    dataHome.deleteRecursively();
   #else
    // The test relies on setenv and on the XDG layout, so it is skipped on other systems.
    GTEST_SKIP() << "the XDG data folder is a Linux convention";
   #endif
}
