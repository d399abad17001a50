#include "PresetTestSupport.h"
#include "support/FuzzFindings.h"
#include "support/Mutations.h"

#include <cmath>

using namespace PresetTestSupport;

// A user preset file may be damaged in any way. Loading it either succeeds or answers false with the
// instrument unchanged, and no other file in the folder is touched.
namespace
{
class PresetFilesRobustness : public PresetFixture
{
protected:
    juce::String seedText;

    void SetUp() override
    {
        setPlain (processor, "filterCutoff", 1234.0f);
        processor.getTuningEngine().setCustomIntervals ({ 0.0, 240.0, 480.0, 720.0, 960.0, 1200.0 }, "Five");
        processor.getTuningEngine().activateCustomTuning();
        processor.resetEnabledIntervalsIfDegreeCountChanged();
        ASSERT_TRUE (manager.savePreset ("Seed", "Drones"));
        ASSERT_TRUE (manager.savePreset ("Keep", "Ambient"));
        seedText = manager.getPresetFile ("Seed").loadFileAsString();
        ASSERT_TRUE (manager.loadPreset ("Deep Space", true));
    }

    std::map<juce::String, juce::String> otherFiles() const
    {
        std::map<juce::String, juce::String> files;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (f.getFileName() != "Victim.xml")
                files[f.getRelativePathFrom (folder)] = f.loadFileAsString();
        return files;
    }

    // Loads the text as a user preset; on a refusal nothing may have changed.
    bool load (const std::string& bytes, const juce::String& context)
    {
        const auto victim = folder.getChildFile ("Victim.xml");
        const juce::MemoryBlock written (bytes.data(), bytes.size());
        EXPECT_TRUE (victim.replaceWithData (written.getData(), written.getSize()));
        const Fingerprint before (processor);
        const auto files = otherFiles();
        const auto current = manager.getCurrentPresetName();

        const bool loaded = manager.loadPreset ("Victim", false);
        if (! loaded)
        {
            EXPECT_TRUE (Fingerprint (processor) == before) << context;
            EXPECT_EQ (manager.getCurrentPresetName(), current) << context;
        }
        for (int n = 0; n < 128; ++n)
        {
            const double hz = processor.getTuningEngine().getFrequencyForNote (n);
            EXPECT_TRUE (std::isfinite (hz) && hz >= 0.0) << context << ": note " << n;
        }
        manager.buildFlatList();
        EXPECT_EQ (otherFiles(), files) << context;
        juce::MemoryBlock after;
        victim.loadFileAsData (after);
        EXPECT_TRUE (after == written) << context << ": loading must not rewrite the file";
        return loaded;
    }
};
} // namespace

TEST_F (PresetFilesRobustness, MutatedFilesLoadOrAreRefusedWithNothingChanged)
{
    juce::Random random (0x9e5e7);
    int loaded = 0, refused = 0;
    for (int i = 0; i < 150 && ! HasFailure(); ++i)
        (load (Mutations::mutate (seedText.toStdString(), random, 6), "mutation " + juce::String (i)) ? loaded : refused)++;

    // Both outcomes must occur, or the damage never reached one of them.
    EXPECT_GT (loaded, 10);
    EXPECT_GT (refused, 10);
}

TEST_F (PresetFilesRobustness, HostileDocumentsAreRefused)
{
    const auto state = seedText.fromFirstOccurrenceOf ("<Parameters", true, false).upToLastOccurrenceOf ("</Parameters>", true, false);
    ASSERT_TRUE (state.isNotEmpty());
    const juce::String open ("<TessalinePreset name=\"Victim\">"), close ("</TessalinePreset>");

    const juce::StringArray refused {
        "",
        Mutations::longString (100000, '<'),
        open + juce::String::repeatedString ("<a>", 200000) + juce::String::repeatedString ("</a>", 200000) + close,
        open + state.replace ("<Parameters", "<Parameters>" + juce::String::repeatedString ("<a>", 200000)) + close,
        open + state.replace ("Parameters", "Settings") + close,
        open + "<!-- only a comment -->" + close,
    };
    for (const auto& text : refused)
        EXPECT_FALSE (load (text.toStdString(), text.substring (0, 60))) << text.substring (0, 60);

    // Junk values for the tuning element load (each is checked where it is used) and stay playable.
    for (const auto& junk : Mutations::junkValues())
        for (const char* attribute : { "intervals", "tonic", "enabledIntervals", "scaleName" })
            load ((open + state.replace ("tuningEngine ", "tuningEngine " + juce::String (attribute) + "=\"" + junk + "\" ") + close).toStdString(),
                  juce::String (attribute) + "=" + junk);
}

TEST_F (PresetFilesRobustness, FuzzFoundFilesInTheFolderBreakNothing)
{
    // The list parses every file in the folder, so one bad file used to break every load, even
    // that of a factory preset.
    for (const char* path : { "presets-dtd/evil.xml", "presets-pi/pi.xml" })
    {
        ASSERT_TRUE (FuzzFindings::write (root, path).moveFileTo (folder.getChildFile ("Bad.xml"))) << path;
        const auto names = [this]
        {
            juce::StringArray n;
            for (const auto& info : manager.buildFlatList())
                n.add (info.name);
            return n;
        }();
        EXPECT_FALSE (names.contains ("Bad")) << path;
        EXPECT_TRUE (names.contains ("Seed")) << path;
        EXPECT_TRUE (manager.loadPreset ("Init", true)) << path;
        EXPECT_TRUE (manager.loadPreset ("Seed", false)) << path;
        EXPECT_FALSE (load (FuzzFindings::get (path), path)) << path;
        folder.getChildFile ("Bad.xml").deleteFile();
    }
}

TEST_F (PresetFilesRobustness, TextBeforeAnElementInAForeignPresetLoadsAsState)
{
    // A foreign root is not listed, yet loading it by file name applies its first child as the
    // state; the text in it used to crash the re-serialisation on the way to the restore.
    const auto& text = FuzzFindings::get ("presets-text/t.xml");
    EXPECT_TRUE (load (text, "t.xml"));
    EXPECT_EQ (manager.getCurrentPresetName(), "Victim");

    // Renaming rewrites the document; its text is gone, the rest stays.
    ASSERT_TRUE (manager.renamePreset ("Victim", "Renamed"));
    const auto renamed = manager.getPresetFile ("Renamed").loadFileAsString();
    EXPECT_TRUE (renamed.contains ("<c/>")) << renamed;
    EXPECT_TRUE (renamed.contains ("name=\"Renamed\"")) << renamed;
    EXPECT_FALSE (renamed.contains (">t<")) << renamed;
}
