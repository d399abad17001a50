#include <gtest/gtest.h>

#include "plugin/HostState.h"
#include "plugin/PluginProcessor.h"
#include "support/ProcessorProbe.h"

#include <cmath>
#include <cstring>

// A host's state block is read into a value before anything of the instrument changes. These pin
// what that value is for damaged and unusual blocks, and that the instrument's own blocks read and
// write back byte for byte.
namespace
{
// The host envelope around any text: magic, length (counting the final zero), the text, a zero.
std::string envelope (const std::string& xmlText)
{
    std::string bytes = "VC2!";
    const auto length = (uint32_t) xmlText.size() + 1;
    for (int i = 0; i < 4; ++i)
        bytes += (char) ((length >> (8 * i)) & 0xff);
    return bytes + xmlText + '\0';
}

Decoded<HostState> decode (const std::string& bytes) { return HostState::decode (bytes.data(), bytes.size()); }
Decoded<HostState> decode (const juce::MemoryBlock& block) { return HostState::decode (block.getData(), block.getSize()); }

const StateParameters& table() { return HostState::parameters(); }

std::optional<float> valueOf (const SavedState& state, const char* id)
{
    const int index = table().indexOf (id);
    EXPECT_GE (index, 0) << id;
    return index >= 0 ? state.parameters[(size_t) index] : std::nullopt;
}

int listedCount (const SavedState& state)
{
    int n = 0;
    for (const auto& value : state.parameters)
        n += value.has_value() ? 1 : 0;
    return n;
}

juce::MemoryBlock save (TessalineAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void setPlain (TessalineAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A custom scale, a tonic, enabled degrees, a keyboard mapping and project choices: everything in a
// state that the factory presets leave out.
void customTuning (TessalineAudioProcessor& p)
{
    p.getTuningEngine().setCustomIntervals ({ 0.0, 150.0, 350.0, 498.0, 702.0, 850.0, 1088.0, 1200.0 }, "Seed <&> Scale");
    p.getTuningEngine().activateCustomTuning();
    p.getTuningEngine().setTonicNote (2);
    ASSERT_TRUE (p.getTuningEngine().applyKeyboardMapping (7, 0, 127, 60, 69, 432.0, 7, { 0, 1, 2, -1, 4, 5, 6 }));
    p.resetEnabledIntervals();
    inside (p).enabledIntervals.setFlag (4, false);
    setPlain (p, "filterCutoff", 2500.0f);
    setPlain (p, "delayMode", 1.0f);
    p.setMpeLowerZone (5);
    p.setFollowMtsEsp (false);
}

// Blocks as the instrument writes them: after each factory preset, and after a custom tuning.
std::vector<std::pair<juce::String, juce::MemoryBlock>> instrumentStates()
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> states;
    TessalineAudioProcessor p;
    for (const auto& preset : PresetManager::getFactoryPresetData())
    {
        EXPECT_TRUE (p.getPresetManager().loadPreset (preset.name, true)) << preset.name;
        states.emplace_back (preset.name, save (p));
    }
    customTuning (p);
    states.emplace_back ("custom tuning", save (p));
    return states;
}
} // namespace

TEST (HostState, RefusedBlocksSayWhy)
{
    auto lengthTooLong = envelope ("<Parameters/>");
    lengthTooLong[4] = 100;
    auto lengthZero = envelope ("<Parameters/>");
    std::memset (lengthZero.data() + 4, 0, 4);

    const struct { const char* name; std::string bytes; const char* reason; } cases[] = {
        { "nothing", "", "no state header" },
        { "a header alone", envelope ("").substr (0, 8), "no state header" },
        { "another magic", "VC3!" + envelope ("<Parameters/>").substr (4), "no state header" },
        { "a length past the block", lengthTooLong, "cut short" },
        { "a length of zero", lengthZero, "cut short" },
        { "XML cut inside a tag", envelope ("<Parameters><PARAM id=\"gainA\" value=\"0.5\""), "cut short" },
        { "a root of another kind", envelope ("<Preset><PARAM id=\"gainA\" value=\"0.5\"/></Preset>"), "the element is <Preset>" },
        { "a document type", envelope ("<!DOCTYPE Parameters><Parameters/>"), "declaration" },
        { "an attribute given twice", envelope ("<Parameters><PARAM id=\"gainA\" value=\"1\" value=\"0\"/></Parameters>"), "repeated attribute" },
    };
    for (const auto& c : cases)
    {
        const auto decoded = decode (c.bytes);
        EXPECT_FALSE (decoded) << c.name;
        EXPECT_TRUE (decoded.refusal.contains (c.reason)) << c.name << ": " << decoded.refusal;
    }
}

TEST (HostState, ParameterValuesAreReadAsTheirParametersHoldThem)
{
    const struct { const char* id; const char* value; float expected; } cases[] = {
        { "filterCutoff", "1234", 1234.0f },
        { "lfoRate", "7000", 20.0f },              // above the range: its end
        { "chorusDepth", "-440", 0.0f },           // below it
        { "voicingMode", "0.8", 1.0f },            // between choices: the nearest
        { "voiceCount", "9.4", 9.0f },
        { "reverbBypass", "0.7", 1.0f },           // a switch is on or off
        { "reverbBypass", "0.3", 0.0f },
        { "gainB", "0.5 and more", 0.5f },         // the number the text begins with
        { "gainB", "no number", 0.0f },
        { "filterCutoff", "nan", 8000.0f },        // no value at all: the default, not the range's end
        { "masterVolume", "inf", 1.0f },
        { "masterVolume", "-inf", 1.0f },
        { "masterVolume", "1e39", 1.0f },          // no float holds it
        { "delayTime", nullptr, 0.375f },          // listed without a value
    };
    for (const auto& c : cases)
    {
        const juce::String value = c.value != nullptr ? " value=\"" + juce::String (c.value) + "\"" : juce::String();
        const auto decoded = decode (envelope (("<Parameters><PARAM id=\"" + juce::String (c.id) + "\"" + value + "/></Parameters>").toStdString()));
        ASSERT_TRUE (decoded) << c.id << " " << c.value << ": " << decoded.refusal;
        const auto held = valueOf (decoded->state, c.id);
        ASSERT_TRUE (held.has_value()) << c.id << " " << c.value;
        EXPECT_FLOAT_EQ (*held, c.expected) << c.id << " " << c.value;
        EXPECT_EQ (listedCount (decoded->state), 1) << "a parameter the state does not list stays absent";
    }
}

TEST (HostState, OnlyParameterEntriesSetParametersAndTheLastOneCounts)
{
    const auto decoded = decode (envelope (
        "<Parameters>"
        "<PARAM id=\"gainA\" value=\"0.2\"/><PARAM id=\"gainA\" value=\"0.6\"/>" // listed twice
        "<param id=\"gainB\" value=\"0.4\"/>"                                    // the tag in another case
        "<PARAM id=\"noSuchParameter\" value=\"3\"/><PARAM value=\"0.9\"/>"
        "<Other id=\"reverbMix\" value=\"0.9\"/>"                                // not a parameter entry
        "<tuningEngine id=\"stereoSpread\" value=\"0.9\"/>"
        "</Parameters>"));
    ASSERT_TRUE (decoded) << decoded.refusal;
    EXPECT_FLOAT_EQ (valueOf (decoded->state, "gainA").value_or (-1.0f), 0.6f);
    EXPECT_FLOAT_EQ (valueOf (decoded->state, "gainB").value_or (-1.0f), 0.4f);
    EXPECT_EQ (listedCount (decoded->state), 2);
    ASSERT_TRUE (decoded->state.tuning.has_value());
}

TEST (HostState, TheTuningElementIsReadAsTheEngineWouldTakeIt)
{
    using Cents = std::optional<std::vector<double>>;
    using Name = std::optional<juce::String>;
    const std::string kbm = "kbmFirstNote=\"0\" kbmLastNote=\"127\" kbmMiddleNote=\"60\" kbmReferenceNote=\"69\" "
                            "kbmReferenceFrequency=\"432.5\" kbmOctaveDegree=\"7\" ";
    const struct
    {
        const char* name;
        std::string attributes;
        Cents intervals;
        Name scaleName;
        int tonic;
        std::optional<std::vector<bool>> flags;
        std::optional<std::vector<int>> mapping; // the entries of the mapping read, if one is
    } cases[] = {
        { "nothing listed", "", {}, {}, 0, {}, {} },
        { "a named scale", "intervals=\"0,100,200\" scaleName=\"Three\"", std::vector<double> { 0, 100, 200 }, juce::String ("Three"), 0, {}, {} },
        { "an unnamed scale with gaps", "intervals=\"100,,300\"", std::vector<double> { 100, 0, 300 }, {}, 0, {}, {} },
        { "cents the engine refuses", "intervals=\"0,1e7,1200\" tonic=\"4\"", {}, {}, 4, {}, {} },
        { "cents that are no number", "intervals=\"0,nan\" scaleName=\"x\"", {}, juce::String ("x"), 0, {}, {} },
        { "a tonic above the octave", "tonic=\"15\"", {}, {}, 11, {}, {} },
        { "a tonic below it", "tonic=\"-3\"", {}, {}, 0, {}, {} },
        { "flags only a 1 turns on", "enabledIntervals=\"1, 1,0,yes\"", {}, {}, 0, std::vector<bool> { true, false, false, false }, {} },
        { "a whole mapping", kbm + "kbmMapSize=\"7\" kbmMapping=\"0,1,2,-1,4\"", {}, {}, 0, {}, std::vector<int> { 0, 1, 2, -1, 4 } },
        { "a linear mapping drops its entries", kbm + "kbmMapSize=\"0\" kbmMapping=\"0,1,2\"", {}, {}, 0, {}, std::vector<int> {} },
        { "a mapping missing a value", kbm + "kbmMapSize=\"7\"", {}, {}, 0, {}, {} },
        { "more entries than its size", kbm + "kbmMapSize=\"2\" kbmMapping=\"0,1,2\"", {}, {}, 0, {}, {} },
        { "a size past any pattern", kbm + "kbmMapSize=\"5000\" kbmMapping=\"0\"", {}, {}, 0, {}, {} },
        { "an unmapped reference key", kbm + "kbmMapSize=\"12\" kbmMapping=\"0,1\"", {}, {}, 0, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto decoded = decode (envelope ("<Parameters><tuningEngine " + c.attributes + "/></Parameters>"));
        ASSERT_TRUE (decoded) << c.name << ": " << decoded.refusal;
        ASSERT_TRUE (decoded->state.tuning.has_value()) << c.name;
        const auto& tuning = *decoded->state.tuning;
        EXPECT_EQ (tuning.intervals, c.intervals) << c.name;
        EXPECT_EQ (tuning.scaleName, c.scaleName) << c.name;
        EXPECT_EQ (tuning.tonic, c.tonic) << c.name;
        EXPECT_EQ (tuning.enabledDegrees, c.flags) << c.name;
        ASSERT_EQ (tuning.keyboardMapping.has_value(), c.mapping.has_value()) << c.name;
        if (c.mapping.has_value())
        {
            EXPECT_EQ (tuning.keyboardMapping->mapping, *c.mapping) << c.name;
            EXPECT_EQ (tuning.keyboardMapping->referenceFrequency, 432.5) << c.name;
            EXPECT_EQ (tuning.keyboardMapping->octaveDegree, 7) << c.name;
        }
    }

    // A state from before the tuning element has none: a restore then removes any mapping.
    const auto old = decode (envelope ("<Parameters><PARAM id=\"gainA\" value=\"0.5\"/></Parameters>"));
    ASSERT_TRUE (old);
    EXPECT_FALSE (old->state.tuning.has_value());
}

// The instrument has always saved a restored tuning element with its attributes where they were (a
// factory preset's states list the temperament first): written again, they keep that order, an
// attribute whose value was not taken keeps its place empty, and a mapping not taken leaves none.
TEST (HostState, TheTuningElementsAttributesKeepTheirOrder)
{
    const auto decoded = decode (envelope ("<Parameters><tuningEngine preset=\"3\" kbmMapSize=\"5000\" tonic=\"2\" "
                                           "intervals=\"0,1e9\" scaleName=\"S\" enabledIntervals=\"\"/></Parameters>"));
    ASSERT_TRUE (decoded) << decoded.refusal;
    const std::vector<juce::Identifier> order { "preset", "tonic", "intervals", "scaleName", "enabledIntervals" };
    EXPECT_EQ (decoded->state.tuning->attributeOrder, order);

    const auto written = decoded->encode();
    const auto xml = HostState::readXml (written.getData(), written.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* element = xml->getChildByName (TuningState::elementType);
    ASSERT_NE (element, nullptr);
    ASSERT_EQ (element->getNumAttributes(), (int) order.size());
    for (int i = 0; i < element->getNumAttributes(); ++i)
        EXPECT_EQ (juce::Identifier (element->getAttributeName (i)), order[(size_t) i]);
    EXPECT_EQ (element->getStringAttribute ("intervals"), "");
    EXPECT_EQ (*decode (written), *decoded);
}

TEST (HostState, ProjectChoicesOnTheRoot)
{
    const struct { const char* attributes; std::optional<int> mpe; std::optional<bool> follow; int program; } cases[] = {
        { "", std::nullopt, std::nullopt, -1 },
        { "mpeLowerZone=\"7\" followMtsEsp=\"0\" program=\"3\"", 7, false, 3 },
        { "mpeLowerZone=\"20\" followMtsEsp=\"1\" program=\" 11 \"", 15, true, 11 },
        { "mpeLowerZone=\"-2\" followMtsEsp=\"yes\" program=\"12\"", 0, std::nullopt, -1 },
        { "mpeLowerZone=\"x\" followMtsEsp=\"\" program=\"3.5\"", 0, std::nullopt, -1 },
        { "program=\"1e2\"", std::nullopt, std::nullopt, -1 },
        { "program=\"-1\"", std::nullopt, std::nullopt, -1 },
    };
    for (const auto& c : cases)
    {
        const auto decoded = decode (envelope ("<Parameters " + std::string (c.attributes) + "/>"));
        ASSERT_TRUE (decoded) << c.attributes << ": " << decoded.refusal;
        EXPECT_EQ (decoded->state.mpeLowerZone, c.mpe) << c.attributes;
        EXPECT_EQ (decoded->state.followMtsEsp, c.follow) << c.attributes;
        EXPECT_EQ (decoded->program, c.program) << c.attributes;
    }
}

// A state lists its parameters in one order, the one a new instance saves them in, whatever order the
// state restored last had: the same project saves the same bytes.
TEST (HostState, ParametersAreListedInTheOrderANewInstanceSavesThem)
{
    const auto idsIn = [] (const juce::MemoryBlock& block)
    {
        juce::StringArray ids;
        if (const auto xml = HostState::readXml (block.getData(), block.getSize()))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                ids.add (param->getStringAttribute ("id"));
        return ids;
    };

    TessalineAudioProcessor fresh;
    const auto block = save (fresh);
    const auto order = idsIn (block);
    ASSERT_EQ (order.size(), table().size());

    const auto decoded = decode (block);
    ASSERT_TRUE (decoded) << decoded.refusal;
    EXPECT_EQ (idsIn (decoded->encode()), order);

    auto reversed = HostState::readXml (block.getData(), block.getSize());
    juce::OwnedArray<juce::XmlElement> params;
    while (auto* param = reversed->getChildByName ("PARAM"))
    {
        reversed->removeChildElement (param, false);
        params.add (param);
    }
    for (auto* param : params)
        reversed->prependChildElement (new juce::XmlElement (*param));
    juce::MemoryBlock reversedBlock;
    juce::AudioProcessor::copyXmlToBinary (*reversed, reversedBlock);
    ASSERT_NE (idsIn (reversedBlock), order);

    TessalineAudioProcessor restored;
    restored.setStateInformation (reversedBlock.getData(), (int) reversedBlock.getSize());
    EXPECT_EQ (idsIn (save (restored)), order);
}

// The value's own writer writes the instrument's format: a block the instrument saved reads and
// writes back to the very same bytes.
TEST (HostState, TheInstrumentsOwnBlocksWriteBackByteForByte)
{
    for (const auto& [name, block] : instrumentStates())
    {
        const auto decoded = decode (block);
        ASSERT_TRUE (decoded) << name << ": " << decoded.refusal;
        EXPECT_EQ (listedCount (decoded->state), table().size()) << name;
        EXPECT_EQ (decoded->encode(), block) << name;
    }
}

// What a restore plays and saves depends on the block alone: a processor in another state (another
// scale, a mapping, other values, another program) restoring the instrument's block saves exactly
// that block, and applying the decoded value is that restore.
TEST (HostState, RestoringTheInstrumentsOwnBlocksGivesThemBackWhateverWasPlaying)
{
    for (const auto& [name, block] : instrumentStates())
    {
        TessalineAudioProcessor fresh, used;
        customTuning (used);
        setPlain (used, "voiceCount", 3.0f);
        used.setCurrentProgram (9);
        for (auto* p : { &fresh, &used })
        {
            p->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (save (*p), block) << name;
        }

        const auto decoded = decode (block);
        ASSERT_TRUE (decoded) << name;
        TessalineAudioProcessor applied;
        customTuning (applied);
        applied.applyState (decoded->state);
        applied.getPresetManager().restoreFactoryIndex (decoded->program);
        EXPECT_EQ (save (applied), block) << name;
    }
}

// A value read from any block writes a block that reads back as that value.
TEST (HostState, DamagedBlocksReadBackAsTheValueTheyWereReadAs)
{
    const auto decoded = decode (envelope (
        "<Parameters mpeLowerZone=\"99\" program=\"nonsense\">"
        "<PARAM id=\"lfoRate\" value=\"7000\"/><PARAM id=\"reverbMix\" value=\"-inf\"/>"
        "<tuningEngine intervals=\" 50abc,x,700.5\" tonic=\"40\" enabledIntervals=\"1,,1\" preset=\"77\"/>"
        "</Parameters>"));
    ASSERT_TRUE (decoded) << decoded.refusal;
    const auto again = decode (decoded->encode());
    ASSERT_TRUE (again) << again.refusal;
    EXPECT_EQ (*again, *decoded);
    EXPECT_EQ (again->state.tuning->intervals, (std::vector<double> { 50.0, 0.0, 700.5 }));
}
