/*
 * Tests PresetManager::decodePresetFile, which reads preset bytes into a Decoded<SavedState>
 * before any load changes the processor. Refused bytes give a false result with a refusal text
 * naming the reason. A file that does decode is compared with the state HostState::decode reads
 * from the processor's own saved block. The value is then written into a new document and read
 * again to check the round trip.
 */
#include "PresetTestSupport.h"
#include "support/ProcessorProbe.h"
#include "plugin/HostState.h"
#include "support/FuzzFindings.h"

using namespace PresetTestSupport;

// A preset file is read into a value before a load changes anything; these pin what is refused and
// what a file that loads reads as.
namespace
{
// Decodes against the parameter layout the host state uses, the same list used to index values in
// valueOf.
Decoded<SavedState> decode (const std::string& text)
{
    return PresetManager::decodePresetFile (text.data(), text.size(), HostState::parameters());
}

// Values are stored by the id's position in HostState::parameters(). An entry the file did not set
// reads as an empty optional.
std::optional<float> valueOf (const SavedState& state, const char* id)
{
    return state.parameters[(size_t) HostState::parameters().indexOf (id)];
}

using PresetDocument = PresetFixture;
} // namespace

TEST (PresetDocumentBytes, RefusedFilesSayWhy)
{
    // Each case pairs bytes with a phrase the refusal text must contain, so the rest of the
    // wording can change freely.
    const struct { const char* name; std::string text; const char* reason; } cases[] = {
        { "empty", "", "not readable" },
        { "a root alone", "<TessalinePreset name=\"x\"/>", "holds no state" },
        { "text only inside", "<TessalinePreset>just text</TessalinePreset>", "holds no state" },
        { "a first element of another kind", "<TessalinePreset><Settings/><Parameters/></TessalinePreset>", "the element is <Settings>" },
        { "a recursive entity", FuzzFindings::get ("presets-dtd/evil.xml"), "declaration" },
        { "a processing instruction", FuzzFindings::get ("presets-pi/pi.xml"), "processing instruction" },
        { "not UTF-8", "<TessalinePreset name=\"\xe9\"><Parameters/></TessalinePreset>", "UTF-8" },
    };
    for (const auto& c : cases)
    {
        const auto decoded = decode (c.text);
        EXPECT_FALSE (decoded) << c.name;
        EXPECT_TRUE (decoded.refusal.contains (c.reason)) << c.name << ": " << decoded.refusal;
    }
}

TEST (PresetDocumentBytes, AForeignRootOrTextBeforeTheStateStillReads)
{
    // A root of another name is accepted, and its first child is read as the state.
    const auto foreign = decode ("<Other name=\"Foreign\"><Parameters><PARAM id=\"filterCutoff\" value=\"777.0\"/></Parameters></Other>");
    ASSERT_TRUE (foreign) << foreign.refusal;
    EXPECT_EQ (valueOf (*foreign, "filterCutoff"), 777.0f);

    const auto withText = decode (FuzzFindings::get ("presets-text/t.xml"));
    ASSERT_TRUE (withText) << withText.refusal;
    EXPECT_FALSE (withText->tuning.has_value());
}

// A saved preset reads as the same state the host's block of that moment reads as, less what
// belongs to the project alone.
TEST_F (PresetDocument, ASavedPresetReadsAsTheStateItWasSavedFrom)
{
    // Changes a parameter, the tuning, one enabled flag, the keyboard mapping and the MPE zone, so
    // the comparison covers every part of the state.
    setPlain (processor, "filterCutoff", 1234.0f);
    processor.getTuningEngine().setCustomIntervals ({ 0.0, 240.0, 480.0, 720.0, 960.0, 1200.0 }, "Five");
    processor.getTuningEngine().activateCustomTuning();
    processor.resetEnabledIntervalsIfDegreeCountChanged();
    inside (processor).enabledIntervals.setFlag (1, false);
    ASSERT_TRUE (processor.getTuningEngine().applyKeyboardMapping (5, 0, 127, 60, 60, 300.0, 5, { 0, 1, -1, 3, 4 }));
    processor.setMpeLowerZone (4);
    ASSERT_TRUE (manager.savePreset ("Saved", "Drones"));

    juce::MemoryBlock file, block;
    ASSERT_TRUE (manager.getPresetFile ("Saved").loadFileAsData (file));
    processor.getStateInformation (block);
    const auto preset = PresetManager::decodePresetFile (file.getData(), file.getSize(), HostState::parameters());
    const auto host = HostState::decode (block.getData(), block.getSize());
    ASSERT_TRUE (preset) << preset.refusal;
    ASSERT_TRUE (host) << host.refusal;

    auto expected = host->state;
    // The followMtsEsp setting is cleared from the host's value, as a preset does not carry it.
    expected.followMtsEsp.reset();
    EXPECT_EQ (*preset, expected);
    EXPECT_EQ (preset->mpeLowerZone, 4);
    ASSERT_TRUE (preset->tuning.has_value() && preset->tuning->keyboardMapping.has_value());
    EXPECT_EQ (preset->tuning->keyboardMapping->mapping, (std::vector<int> { 0, 1, -1, 3, 4 }));

    // Written again around the value read, it is a preset that reads the same.
    const auto document = PresetManager::createPresetDocument (preset->write (HostState::parameters()), "Again", "Drones");
    const auto text = document->toString().toStdString();
    const auto again = decode (text);
    ASSERT_TRUE (again) << again.refusal;
    EXPECT_EQ (*again, *preset);
    EXPECT_EQ (document->getStringAttribute ("name"), "Again");
    EXPECT_EQ (document->getStringAttribute ("version"), PresetManager::formatVersion);
}
