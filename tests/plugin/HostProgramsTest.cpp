#include "presets/PresetTestSupport.h"

#include <limits>

using namespace PresetTestSupport;

namespace
{
// Records what the processor tells its hosts about programs.
struct ProgramWatcher final : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }
};

using HostPrograms = PresetFixture;
} // namespace

TEST_F (HostPrograms, AreTheFactoryPresetsInTheirOrder)
{
    const auto& table = PresetManager::getFactoryPresetData();
    ASSERT_EQ (processor.getNumPrograms(), (int) table.size());
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_EQ (processor.getProgramName (i), juce::String (table[(size_t) i].name));

    for (int index : { -1, processor.getNumPrograms(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
        EXPECT_EQ (processor.getProgramName (index), "") << index;

    // Factory names stay as they are.
    processor.changeProgramName (3, "Mine");
    EXPECT_EQ (processor.getProgramName (3), juce::String (table[3].name));
}

TEST (HostProgramChoice, LoadsThatFactoryPresetAsThePageDoesAndTellsTheHost)
{
    const auto& table = PresetManager::getFactoryPresetData();
    for (int index = 0; index < (int) table.size(); ++index)
    {
        const juce::String name (table[(size_t) index].name);
        SCOPED_TRACE (name);
        TessalineAudioProcessor viaPage, viaHost;
        // Start away from the preset, so that a program change that did nothing would show.
        for (auto* p : { &viaPage, &viaHost })
        {
            setPlain (*p, "filterCutoff", 321.0f);
            setPlain (*p, "tuning_temperamentPreset", 3.0f);
        }
        ASSERT_TRUE (viaPage.presetManager.loadPreset (name, true));

        ProgramWatcher watcher;
        viaHost.addListener (&watcher);
        viaHost.setCurrentProgram (index);
        viaHost.removeListener (&watcher);

        EXPECT_EQ (viaHost.getCurrentProgram(), index);
        EXPECT_EQ (viaHost.presetManager.getCurrentPresetName(), name);
        EXPECT_TRUE (Fingerprint (viaHost) == Fingerprint (viaPage));
        EXPECT_EQ (watcher.programChanges, 1);
    }
}

TEST_F (HostPrograms, OutOfRangeProgramsChangeNothing)
{
    processor.setCurrentProgram (6);
    const Fingerprint before (processor);
    ProgramWatcher watcher;
    processor.addListener (&watcher);

    for (int index : { -1, processor.getNumPrograms(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        processor.setCurrentProgram (index);
        EXPECT_TRUE (Fingerprint (processor) == before) << index;
        EXPECT_EQ (processor.getCurrentProgram(), 6) << index;
    }
    EXPECT_EQ (watcher.programChanges, 0);
    processor.removeListener (&watcher);
}

TEST_F (HostPrograms, CurrentProgramFollowsThePageAndIsZeroForAUserPresetOrNone)
{
    auto& pageManager = processor.presetManager;
    pageManager.setPresetFolder (folder);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    ASSERT_TRUE (pageManager.loadPreset ("Crystal Cave", true));
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    ASSERT_TRUE (pageManager.loadNextPreset().has_value());
    EXPECT_EQ (processor.getCurrentProgram(), 8);

    // A user preset is no program: hosts see the plain starting sound's number.
    ASSERT_TRUE (pageManager.savePreset ("Mine", "Drones"));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    ASSERT_TRUE (pageManager.loadPreset ("Glass Bells", true));
    ASSERT_TRUE (pageManager.loadPreset ("Mine", false));
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Nor is no preset at all.
    ASSERT_TRUE (pageManager.loadPreset ("Glass Bells", true));
    ASSERT_TRUE (pageManager.savePreset ("Gone", "Drones"));
    ASSERT_TRUE (pageManager.deletePreset ("Gone"));
    EXPECT_EQ (pageManager.getCurrentPresetName(), "");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A failed load leaves the program where it was.
    ASSERT_TRUE (pageManager.loadPreset ("Film Score", true));
    EXPECT_FALSE (pageManager.loadPreset ("No Such Preset", true));
    EXPECT_FALSE (pageManager.loadPreset ("No Such File", false));
    EXPECT_EQ (processor.getCurrentProgram(), 2);
}
