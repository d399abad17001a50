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
        ASSERT_TRUE (viaPage.getPresetManager().loadPreset (name, true));

        ProgramWatcher watcher;
        viaHost.addListener (&watcher);
        viaHost.setCurrentProgram (index);
        viaHost.removeListener (&watcher);

        EXPECT_EQ (viaHost.getCurrentProgram(), index);
        EXPECT_EQ (viaHost.getPresetManager().getCurrentPresetName(), name);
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
    auto& pageManager = processor.getPresetManager();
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

TEST_F (HostPrograms, HostStateBringsBackItsProgramWithoutLoadingItAgain)
{
    // A project saved on program 5 and then reopened: the restored sound is the saved one, tweaks
    // included, and the host finds program 5 current (hosts change programs only when the one they
    // set differs from the current one, so setting it again loads nothing over the sound).
    processor.setCurrentProgram (5);
    setPlain (processor, "filterCutoff", 432.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const Fingerprint tweaked (processor);

    for (int other : { 0, 9 })
    {
        TessalineAudioProcessor reopened;
        reopened.setCurrentProgram (other);
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (reopened.getCurrentProgram(), 5) << other;
        EXPECT_TRUE (Fingerprint (reopened) == tweaked) << other;
    }

    // Saving again gives the same bytes the host set.
    TessalineAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    reopened.getStateInformation (again);
    EXPECT_EQ (again, saved);
}

TEST_F (HostPrograms, HostStateWithoutAUsableProgramMeansNone)
{
    const auto stateWith = [this] (const juce::String& attribute)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        xml->removeAttribute (PresetManager::hostProgramAttribute);
        if (attribute.isNotEmpty())
            xml->setAttribute (PresetManager::hostProgramAttribute, attribute);
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    };

    // Absent (a state from before programs, or saved on a user preset), negative, past the table,
    // or no number at all.
    for (const juce::String attribute : { "", "-1", "12", "99999999999", "nonsense" })
    {
        processor.setCurrentProgram (1);
        const auto block = stateWith (attribute);
        TessalineAudioProcessor target;
        target.setCurrentProgram (7);
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (target.getCurrentProgram(), 0) << attribute;
        EXPECT_EQ (target.getPresetManager().getCurrentFactoryIndex(), -1) << attribute;
    }

    // A state that does not restore changes neither the sound nor the program.
    TessalineAudioProcessor target;
    target.setCurrentProgram (7);
    const char junk[] = "VC2!\x05\0\0\0<x/>";
    target.setStateInformation (junk, (int) sizeof (junk));
    EXPECT_EQ (target.getCurrentProgram(), 7);
}

TEST_F (HostPrograms, PresetFilesCarryNoProgram)
{
    processor.setCurrentProgram (3);
    ASSERT_TRUE (manager.savePreset ("Mine", "Drones"));
    const auto text = folder.getChildFile ("Mine.xml").loadFileAsString();
    EXPECT_TRUE (text.contains ("<Parameters"));
    EXPECT_FALSE (text.contains (juce::String (PresetManager::hostProgramAttribute) + "="));

    // Loading a preset names its own program, whatever the file says.
    ASSERT_TRUE (manager.loadPreset ("Mine", false));
    EXPECT_EQ (manager.getCurrentFactoryIndex(), -1);
}
