/*
 * Tests the factory preset table and what loading its entries does to a processor. One plain test
 * checks the table itself: its order, categories, tuning fields, parameter counts and ids, and a
 * few exact value texts. The fixture tests, built on PresetFixture's processor and manager, load
 * presets through the manager. They compare plain parameter values from before and after each
 * load, and check the tuning engine, the enabled degrees and the state written afterwards. The
 * helpers look presets and value texts up in the table, so the expectations come from the table
 * rather than from copies of it.
 */
#include "PresetTestSupport.h"
#include "support/ProcessorProbe.h"

using namespace PresetTestSupport;

namespace
{
// Finds a table entry by exact, case-sensitive name. If no entry matches, it throws a
// runtime_error carrying the name, which fails the calling test instead of returning a dangling
// reference.
const PresetManager::FactoryPresetData& factory (const char* name)
{
    for (const auto& preset : PresetManager::getFactoryPresetData())
        if (juce::String (preset.name) == name)
            return preset;
    throw std::runtime_error (name);
}

// Returns the text the preset lists for an id, or an empty string if the id is not listed. Callers
// treat an empty result as "not listed".
juce::String valueText (const PresetManager::FactoryPresetData& preset, const char* id)
{
    for (const auto& [pid, text] : preset.parameters)
        if (pid == id)
            return text;
    return {};
}

// Parses each listed text as a double and compares it with the processor's plain value. The
// tolerance is relative, with a floor of 1: for 12000 the allowed error is 0.12, and for 0.5 it is
// 1e-5.
void expectListedValues (TessalineAudioProcessor& p, const PresetManager::FactoryPresetData& preset)
{
    for (const auto& [id, text] : preset.parameters)
    {
        const float expected = (float) text.getDoubleValue();
        EXPECT_NEAR (plain (p, id), expected, 1.0e-5f * std::max (1.0f, std::abs (expected)))
            << preset.name << ": " << id;
    }
}

using FactoryPresets = PresetFixture;
} // namespace

TEST (FactoryPresetTable, NamesOrderCategoriesAndTunings)
{
    // values is the number of parameter entries the preset lists. Init lists none, so loading it
    // may only change the tuning.
    struct Row { const char* name; const char* category; int temperament; const char* scale; size_t values; };
    const Row expected[] = {
        { "Init", "Classic Pads", 8, "Just Intonation", 0 },
        { "Deep Space", "Ambient", 8, "Just Intonation", 31 },
        { "Film Score", "Cinematic", 8, "Just Intonation", 34 },
        { "Ancient Drone", "Drones", 8, "Just Intonation", 30 },
        { "Pythagorean Fifths", "Classic Pads", 1, "Pythagorean", 24 },
        { "Glass Bells", "Classic Pads", 8, "Just Intonation", 31 },
        { "Microtonal Explorer", "Experimental", 9, "Bohlen-Pierce", 34 },
        { "Crystal Cave", "Ambient", 8, "Just Intonation", 32 },
        { "Cinematic Tension", "Cinematic", 8, "Just Intonation", 36 },
        { "Sacred Geometry", "Drones", 8, "Just Intonation", 29 },
        { "Warm Analog", "Classic Pads", 8, "Just Intonation", 28 },
        { "Whisper Texture", "Experimental", 2, "Zarlino", 33 },
    };

    const auto& table = PresetManager::getFactoryPresetData();
    // Asserting the size first keeps expected[i] in range in the loop below.
    ASSERT_EQ (table.size(), std::size (expected));
    // A second call must return the same object, so references into the table stay valid across
    // calls.
    EXPECT_EQ (&table, &PresetManager::getFactoryPresetData());

    // The processor is only used to confirm that each listed id exists in its parameter tree.
    TessalineAudioProcessor p;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& preset = table[i];
        EXPECT_STREQ (preset.name, expected[i].name);
        EXPECT_STREQ (preset.category, expected[i].category);
        EXPECT_EQ (preset.temperamentIndex, expected[i].temperament);
        EXPECT_EQ (preset.scaleName, expected[i].scale);
        EXPECT_EQ (preset.tonic, 0);
        EXPECT_EQ (preset.parameters.size(), expected[i].values) << preset.name;

        juce::StringArray ids;
        for (const auto& [id, text] : preset.parameters)
        {
            EXPECT_NE (p.getParameterTree().getParameter (id), nullptr) << preset.name << ": " << id;
            // Duplicate ids would make the applied value depend on list order, so each id may
            // appear once per preset.
            EXPECT_FALSE (ids.contains (id)) << preset.name << " lists " << id << " twice";
            ids.add (id);
            // No preset lists a tuning_ id; tuning arrives only through temperamentIndex,
            // scaleName and tonic.
            EXPECT_FALSE (id.startsWith ("tuning_")) << preset.name;
        }
    }

    EXPECT_EQ (valueText (factory ("Glass Bells"), "filterCutoff"), "12000");
    EXPECT_EQ (valueText (factory ("Glass Bells"), "wavetableBank2"), "9");
    EXPECT_EQ (valueText (factory ("Film Score"), "eqHighGain"), "-1.5");
    EXPECT_EQ (valueText (factory ("Microtonal Explorer"), "delayTime"), "0.333");
    EXPECT_EQ (valueText (factory ("Cinematic Tension"), "velocityToFilter"), "0.5");
    EXPECT_EQ (valueText (factory ("Whisper Texture"), "masterVolume"), "0.85");
    // Checks both ends of one list, so the order of entries is pinned as well as their content.
    EXPECT_EQ (factory ("Sacred Geometry").parameters.front().first, "voiceCount");
    EXPECT_EQ (factory ("Sacred Geometry").parameters.back().second, "0.75");
}

// Loading each preset in turn: its values land exactly (nothing clamped or snapped away), the
// temperament follows through its parameter, and whatever it leaves out survives from the one before.
TEST_F (FactoryPresets, EachPresetAppliesItsValuesAndTemperament)
{
    // Presets load in table order without a reset, so each one's "before" is the state the
    // previous preset left.
    const auto& table = PresetManager::getFactoryPresetData();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& preset = table[i];
        const auto before = plainValues (processor);
        // These tests pass true for factory names and false for files in the user folder.
        ASSERT_TRUE (manager.loadPreset (preset.name, true)) << preset.name;
        EXPECT_EQ (manager.getCurrentPresetName(), preset.name);

        expectListedValues (processor, preset);
        for (const auto& [id, value] : plainValues (processor))
        {
            // Skips every listed id and the temperament parameter. The load sets the temperament
            // from temperamentIndex even though no preset lists it.
            if (valueText (preset, id.toRawUTF8()).isEmpty() && id != "tuning_temperamentPreset")
            {
                EXPECT_EQ (value, before.at (id)) << preset.name << " changed unlisted " << id;
            }
        }

        // The temperament parameter holds the table's index as a plain float, e.g. 9.0 for
        // Microtonal Explorer.
        EXPECT_EQ (plain (processor, "tuning_temperamentPreset"), (float) preset.temperamentIndex);
        EXPECT_EQ (processor.getTuningEngine().currentPreset, preset.temperamentIndex);
        // The engine names the temperament itself ("Zarlino (Just Major)" for the preset's "Zarlino").
        EXPECT_EQ (processor.getTuningEngine().getScaleName(), TuningEngine::getBuiltInRow (preset.temperamentIndex)->name);
        EXPECT_EQ (processor.getTuningEngine().tonicNote, preset.tonic);
        // The enabled-degree flags must be resized to the new temperament's degree count.
        EXPECT_EQ (processor.getEnabledDegrees().enabled.size(), (size_t) processor.getTuningEngine().numDegrees);
    }
}

// Film Score sets delay and EQ values that Pythagorean Fifths does not list.
TEST_F (FactoryPresets, LaterPresetKeepsValuesItDoesNotList)
{
    ASSERT_TRUE (manager.loadPreset ("Film Score", true));
    ASSERT_TRUE (manager.loadPreset ("Pythagorean Fifths", true));

    // Each of these ids must still hold Film Score's text value after the second load.
    for (const char* id : { "delayBypass", "delayTime", "delayFeedback", "delayMix", "eqBypass", "eqLowGain", "eqHighGain" })
        EXPECT_NEAR (plain (processor, id), (float) valueText (factory ("Film Score"), id).getDoubleValue(), 1.0e-6f) << id;
    expectListedValues (processor, factory ("Pythagorean Fifths"));
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Pythagorean");
    // Checks an interval value, not just the scale name, so the intervals themselves must have
    // been rebuilt.
    EXPECT_NEAR (processor.getTuningEngine().getIntervals()[2], 203.91, 1.0e-9);
}

TEST_F (FactoryPresets, InitChangesOnlyTheTuning)
{
    // Moves several parameters, the temperament, the tonic and one enabled flag away from their
    // defaults, so any reset by Init would show.
    setPlain (processor, "filterCutoff", 1234.0f);
    setPlain (processor, "voicingMode", 3.0f);
    setPlain (processor, "reverbBypass", 0.0f);
    setPlain (processor, "tuning_temperamentPreset", 1.0f);
    processor.getTuningEngine().setTonicNote (5);
    // inside() reaches the processor's enabledIntervals so a single degree can be disabled
    // directly.
    inside (processor).enabledIntervals.setFlag (3, false);
    const auto flags = processor.getEnabledDegrees().enabled;
    auto before = plainValues (processor);

    ASSERT_TRUE (manager.loadPreset ("Init", true));

    // Init lists no values, so the only expected parameter change is the temperament moving to the
    // table's index 8.
    before["tuning_temperamentPreset"] = 8.0f;
    EXPECT_EQ (plainValues (processor), before);
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Just Intonation");
    // The tonic returns to the preset's 0, even though it was set to 5 before the load.
    EXPECT_EQ (processor.getTuningEngine().tonicNote, 0);
    EXPECT_NEAR (processor.getTuningEngine().getIntervals()[1], 111.73, 1.0e-9);
    // Same number of degrees, so the user's enabled degrees stay.
    EXPECT_EQ (processor.getEnabledDegrees().enabled, flags);
}

// The temperament parameter already says "Just Intonation" while a seven-degree scale plays: the
// preset still brings the built-in temperament back, and the enabled degrees follow its size.
TEST_F (FactoryPresets, ReplacesACustomTuningUnderAnUnchangedTemperamentValue)
{
    // Eight interval values from 0 to 1200 make seven degrees, as the assert below confirms.
    processor.getTuningEngine().setCustomIntervals ({ 0, 200, 400, 500, 700, 900, 1100, 1200 }, "Major");
    // Without this call the enabled flags would keep their earlier size and not match the seven
    // degrees.
    processor.resetEnabledIntervalsIfDegreeCountChanged();
    ASSERT_EQ (processor.getEnabledDegrees().enabled.size(), 7u);

    ASSERT_TRUE (manager.loadPreset ("Deep Space", true));

    // The preset's temperament has 12 degrees, so the flags grow to 12, all enabled.
    EXPECT_EQ (processor.getTuningEngine().numDegrees, 12);
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Just Intonation");
    EXPECT_EQ (processor.getEnabledDegrees().enabled, std::vector<bool> (12, true));
    EXPECT_EQ (processor.getTuningService().getEnabledDegreeCount(), 12);
}

// A host restore leaves its tuning element in the parameter tree; a factory preset must not bring
// those intervals back under its own scale name.
TEST_F (FactoryPresets, IgnoresTheTuningLeftByAnEarlierRestore)
{
    // Six interval values give five degrees, and enabledIntervals has five matching flags, so the
    // restore is consistent on its own.
    auto xml = juce::parseXML ("<Parameters><tuningEngine intervals=\"0,200,400,700,900,1200\" scaleName=\"Penta\" "
                               "tonic=\"2\" enabledIntervals=\"1,0,1,0,1\"/></Parameters>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (processor.getTuningEngine().getScaleName(), "Penta");

    ASSERT_TRUE (manager.loadPreset ("Whisper Texture", true));

    // The engine reports its own name for temperament 2, not the restored "Penta" or the table's
    // shorter "Zarlino".
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Zarlino (Just Major)");
    EXPECT_EQ (processor.getTuningEngine().numDegrees, 12);
    EXPECT_EQ (processor.getTuningEngine().tonicNote, 0);
    EXPECT_EQ (processor.getEnabledDegrees().enabled, std::vector<bool> (12, true));

    // The element the next host save writes describes the preset, not the old restore.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    auto* tuning = state->getChildByName ("tuningEngine");
    ASSERT_NE (tuning, nullptr);
    // The saved element records the preset's temperament index, 2 for Whisper Texture.
    EXPECT_EQ (tuning->getStringAttribute ("preset"), "2");
    // Only the tail of the interval list is checked, in the six-decimal form the state writer
    // uses.
    EXPECT_TRUE (tuning->getStringAttribute ("intervals").contains (",884.360000,1017.600000,1088.270000,1200.000000"));
    EXPECT_EQ (tuning->getStringAttribute ("enabledIntervals"), "1,1,1,1,1,1,1,1,1,1,1,1");
}

TEST_F (FactoryPresets, UnknownFactoryNameChangesNothing)
{
    setPlain (processor, "filterCutoff", 1234.0f);
    const Fingerprint before (processor);
    // Name matching is case-sensitive, so the lowercase name is refused like the empty one.
    EXPECT_FALSE (manager.loadPreset ("deep space", true));
    EXPECT_FALSE (manager.loadPreset ("", true));
    EXPECT_TRUE (Fingerprint (processor) == before);
    // A refused load also leaves the current preset name as it was.
    EXPECT_EQ (manager.getCurrentPresetName(), "Init");
}
