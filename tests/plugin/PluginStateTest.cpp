/*
 * Checks the processor's saved state: a little-endian magic number, a text length, one line of
 * UTF-8 XML and a closing zero byte. It also checks that restoring reads tokens leniently and that
 * foreign, truncated or corrupt data leaves the instance exactly as it was. The helpers save and
 * restore through the host calls and wrap hand-written XML in the same binary envelope with
 * copyXmlToBinary. A Fingerprint captures everything a restore can touch, so one comparison shows
 * whether anything changed. Each test builds its own processors, so no state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "plugin/HostState.h"

namespace
{
// Fills a new block through getStateInformation, exactly as a host would ask for the state.
juce::MemoryBlock save (TessalineAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TessalineAudioProcessor& p, const juce::MemoryBlock& block)
{
    // Hands the block back through the host entry point, with the size cast to the int that
    // setStateInformation takes.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Turns hand-written XML into the binary form the processor saves, so setStateInformation reads it
// like a real project state; callers pass well-formed text.
juce::MemoryBlock envelope (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::MemoryBlock stateWithTuning (const juce::String& tuningAttributes)
{
    // Builds a state that holds only a tuningEngine child and no parameter elements; for example
    // "tonic=\"7\"" gives <Parameters><tuningEngine tonic="7"/></Parameters>.
    return envelope ("<Parameters><tuningEngine " + tuningAttributes + "/></Parameters>");
}

void setPlain (TessalineAudioProcessor& p, const char* id, float value)
{
    // The id names a parameter in the processor's tree; the value is in that parameter's own
    // units, such as hertz for filterCutoff.
    auto* param = p.getParameterTree().getParameter (id);
    // Converts the plain value to the normalised 0..1 range before setting it, so 1234 for
    // filterCutoff lands at the matching point of its range.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Collects every ranged parameter's value in its own units, in the order of getParameters, so two
// instances' vectors line up entry by entry.
std::vector<float> plainValues (TessalineAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

// Frequencies of all 128 MIDI notes, so a comparison covers the tuning's output and not only its
// inputs.
std::vector<double> frequencies (const TuningEngine& engine)
{
    std::vector<double> table;
    for (int n = 0; n < 128; ++n)
        table.push_back (engine.getFrequencyForNote (n));
    return table;
}

// Everything restoring might change, to show that bad data changed none of it.
struct Fingerprint
{
    // Plain values of every ranged parameter, from plainValues.
    std::vector<float> params;
    // The scale's interval list and the resulting 128-note frequency table.
    std::vector<double> intervals, table;
    juce::String name;
    int tonic;
    // One flag per scale degree: whether that degree is enabled.
    std::vector<bool> flags;

    // Takes a copy at construction, so later changes to the processor do not reach an existing
    // Fingerprint.
    explicit Fingerprint (TessalineAudioProcessor& p)
        : params (plainValues (p)), intervals (p.getTuningEngine().getIntervals()), table (frequencies (p.getTuningEngine())),
          name (p.getTuningEngine().getScaleName()), tonic (p.getTuningEngine().tonicNote),
          flags (p.getEnabledDegrees().enabled) {}

    bool operator== (const Fingerprint& o) const
    {
        // Every member must match exactly, floats and doubles included; tests that expect rounding
        // compare the intervals with a tolerance instead.
        return params == o.params && intervals == o.intervals && table == o.table && name == o.name
               && tonic == o.tonic && flags == o.flags;
    }
};
} // namespace

TEST (PluginState, EnvelopeAndXmlFormat)
{
    TessalineAudioProcessor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // Four bytes of magic, four of length and the closing zero make 9, so smaller blocks cannot
    // hold the header read below.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length counts only the XML text, so the whole block is 4 + 4 + length + 1 bytes.
    EXPECT_EQ (length + 9, block.getSize());
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the two 32-bit header words and runs for exactly the stated length,
    // without the closing zero.
    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), (size_t) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The whole document after the declaration is written on one line.
    EXPECT_FALSE (text.fromFirstOccurrenceOf ("?>", false, false).containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // A default instance writes exactly 51 child elements under the root.
    EXPECT_EQ (xml->getNumChildElements(), 51);
    auto* tuning = xml->getChildByName ("tuningEngine");
    ASSERT_NE (tuning, nullptr);
    // The default scale is written as 13 values with six decimals each.
    EXPECT_EQ (tuning->getStringAttribute ("intervals"),
               "0.000000,111.730000,203.910000,315.640000,386.310000,498.040000,582.510000,701.960000,"
               "813.690000,884.360000,996.090000,1088.270000,1200.000000");
    EXPECT_EQ (tuning->getStringAttribute ("scaleName"), "Just Intonation");
    EXPECT_EQ (tuning->getStringAttribute ("tonic"), "0");
    EXPECT_EQ (tuning->getStringAttribute ("preset"), "8");
    EXPECT_EQ (tuning->getStringAttribute ("enabledIntervals"), "1,1,1,1,1,1,1,1,1,1,1,1");
    // With no keyboard mapping active, no mapping attribute is written at all.
    EXPECT_FALSE (tuning->hasAttribute ("kbmMapping"));
    // Attribute order is part of the format.
    EXPECT_EQ (tuning->getAttributeName (0), "intervals");
    EXPECT_EQ (tuning->getAttributeName (4), "enabledIntervals");
    auto* param = xml->getChildByAttribute ("id", "wavetableBank2");
    ASSERT_NE (param, nullptr);
    // Parameter values are written as text, here "1.0".
    EXPECT_EQ (param->getStringAttribute ("value"), "1.0");
}

TEST (PluginState, IntervalsHaveSixDecimalsWithHalvesAwayFromZero)
{
    // 100 + 1/128 and -1/128 lie exactly half-way between two six-decimal values.
    EXPECT_EQ (StateText::formatIntervals ({ 0.0, 100.0078125, -0.0078125, 111.73, 1.0000004, 1200.0 }),
               "0.000000,100.007813,-0.007813,111.730000,1.000000,1200.000000");
    // An empty list gives an empty string, with no separator.
    EXPECT_EQ (StateText::formatIntervals ({}), "");
}

TEST (PluginState, RoundTripRestoresEverything)
{
    TessalineAudioProcessor source;
    // Each of these values is given in the parameter's own units and set through setPlain.
    setPlain (source, "voiceCount", 9);
    setPlain (source, "filterCutoff", 1234);
    setPlain (source, "delayMode", 1);
    setPlain (source, "reverbBypass", 1);
    std::vector<double> nineteen;
    // Twenty values, 0 to 1200 in nineteen equal steps; for example i = 1 gives 63.157894736…,
    // which six decimals cannot hold exactly.
    for (int i = 0; i <= 19; ++i)
        nineteen.push_back (1200.0 * i / 19.0);
    // The ampersand and angle brackets in the name must survive XML escaping on save and restore.
    source.getTuningEngine().setCustomIntervals (nineteen, "19 & more <x>");
    // The scale changes from 12 degrees to 19, so the enabled flags are reset here, before degrees
    // 4 and 11 are switched off.
    source.resetEnabledIntervalsIfDegreeCountChanged();
    source.getTuningEngine().setTonicNote (3);
    inside (source).enabledIntervals.setFlag (4, false);
    inside (source).enabledIntervals.setFlag (11, false);

    TessalineAudioProcessor target;
    restore (target, save (source));
    const Fingerprint a (source), b (target);
    EXPECT_EQ (a.params, b.params);
    EXPECT_EQ (b.name, "19 & more <x>");
    EXPECT_EQ (b.tonic, 3);
    EXPECT_EQ (a.flags, b.flags);
    EXPECT_EQ (target.getTuningService().getEnabledDegreeCount(), 19);
    ASSERT_EQ (b.intervals.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_NEAR (a.intervals[i], b.intervals[i], 5.0e-7);

    // A fresh instance restored into a fresh instance changes nothing at all.
    TessalineAudioProcessor fresh1, fresh2;
    restore (fresh2, save (fresh1));
    // Exact equality here: a default state holds nothing that rounding could change.
    EXPECT_TRUE (Fingerprint (fresh1) == Fingerprint (fresh2));
}

TEST (PluginState, LenientTokenRules)
{
    struct Case { const char* attributes; std::vector<double> intervals; std::vector<bool> flags; std::vector<int> degrees; };
    // Each case lists the tuning attributes, the intervals expected after restore, the expected
    // flags and the enabled degrees; an empty flags list means the state carries no
    // enabledIntervals.
    const Case cases[] = {
        { "intervals=\"0,100,200\" enabledIntervals=\"1,0,1\"", { 0, 100, 200 }, { true, false, true }, { 0, 2 } },
        { "intervals=\"0,100,200\" enabledIntervals=\"0,0,0\"", { 0, 100, 200 }, { false, false, false }, { 0 } },
        { "intervals=\"0,100,200\" enabledIntervals=\"1, 1\"", { 0, 100, 200 }, { true, false }, { 0 } },
        { "intervals=\"100,,300\"", { 0, 100, 0, 300 }, {}, {} },
        { "intervals=\" 50abc,x,700\"", { 0, 50, 0, 700 }, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        TessalineAudioProcessor p;
        // Taken before the restore, because a state without enabledIntervals must leave the flags
        // as they were.
        const auto flagsBefore = p.getEnabledDegrees().enabled;
        restore (p, stateWithTuning (c.attributes));
        EXPECT_EQ (p.getTuningEngine().getIntervals(), c.intervals);
        // Intervals given without a scaleName are named "Custom".
        EXPECT_EQ (p.getTuningEngine().getScaleName(), "Custom");
        const auto s = p.getEnabledDegrees();
        if (c.flags.empty())
        {
            EXPECT_EQ (s.enabled, flagsBefore);
        }
        else
        {
            EXPECT_EQ (s.enabled, c.flags);
            EXPECT_EQ (s.enabledDegrees, c.degrees);
            // numDegrees follows the interval count, not the number of flags: three intervals give
            // 2 degrees, whatever the flag list's length.
            EXPECT_EQ (s.numDegrees, (int) c.intervals.size() - 1);
        }
    }
}

TEST (PluginState, TonicAppliesWithoutIntervalsAndMissingChildKeepsTheTuning)
{
    TessalineAudioProcessor p;
    // A tonic attribute on its own sets the tonic and keeps the default scale.
    restore (p, stateWithTuning ("tonic=\"7\""));
    EXPECT_EQ (p.getTuningEngine().tonicNote, 7);
    EXPECT_EQ (p.getTuningEngine().getScaleName(), "Just Intonation");

    // A state with no tuningEngine child leaves the tonic set above and still applies its
    // parameters.
    restore (p, envelope ("<Parameters><PARAM id=\"voiceCount\" value=\"3\"/></Parameters>"));
    EXPECT_EQ (p.getTuningEngine().tonicNote, 7);
    // Reads the value the audio side uses, through the test probe, to show the parameter itself
    // was applied.
    EXPECT_EQ (BlockParameters::asInt (inside (p).rawParameters.read()[parameterIndex ("voiceCount")]), 3);
}

TEST (PluginState, TwelveTetOutsideCustomModeIsSavedUnderItsFixedName)
{
    TessalineAudioProcessor p;
    // Calls parameterChanged directly, as the parameter listener would, to choose preset 0 rather
    // than custom mode.
    p.parameterChanged ("tuning_temperamentPreset", 0.0f);
    // These custom intervals are kept but not in use, because the preset chosen above is not
    // custom mode.
    p.getTuningEngine().setCustomIntervals ({ 0, 300, 1200 }, "stored but silent");
    // save is called twice; both calls see the same state, so data and size come from identical
    // blocks.
    auto xml = juce::AudioProcessor::getXmlFromBinary (save (p).getData(), (int) save (p).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("tuningEngine")->getStringAttribute ("scaleName"), "12-TET Standard");
}

TEST (PluginState, RootNameIsComparedWithoutCase)
{
    TessalineAudioProcessor p;
    // The root tag matches in any case, so "parameters" is read like "Parameters".
    restore (p, envelope ("<parameters><tuningEngine tonic=\"4\"/></parameters>"));
    EXPECT_EQ (p.getTuningEngine().tonicNote, 4);
    // A root with another name is ignored as a whole, so the tonic stays 4.
    restore (p, envelope ("<Preset><tuningEngine tonic=\"9\"/></Preset>"));
    EXPECT_EQ (p.getTuningEngine().tonicNote, 4);
}

TEST (PluginState, ForeignTruncatedOrCorruptDataChangesNothing)
{
    TessalineAudioProcessor source;
    setPlain (source, "complexity", 0.9f);
    source.getTuningEngine().setTonicNote (5);
    const auto good = save (source);

    TessalineAudioProcessor p;
    setPlain (p, "gainB", 0.7f);
    inside (p).enabledIntervals.setFlag (2, false);
    // Taken after p has its own changes, so the check also catches a bad block that resets p to
    // defaults.
    const Fingerprint before (p);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                                   // nothing
    bad.emplace_back (good.getData(), 8);                 // the envelope's header only
    for (size_t cut : { good.getSize() / 2, good.getSize() - 5 })
        bad.emplace_back (good.getData(), cut);           // truncated
    auto wrongMagic = good;
    // Flipping bits of the first byte breaks the magic number and leaves the rest of the state
    // intact.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;
    bad.push_back (wrongMagic);
    // 34 is the length of the text, so the block has no closing zero.
    bad.push_back (juce::MemoryBlock ("just some text that is not a state", 34));
    auto corrupt = good;
    {
        // The XML text, without the eight header bytes and the closing zero.
        const juce::String text (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);
        // Adding 8 turns the index in the text into an offset in the block, so the two bytes "<t"
        // of the tag become "<<".
        corrupt.copyFrom ("<<", text.indexOf ("<tuningEngine") + 8, 2); // an element that never closes
    }
    bad.push_back (corrupt);

    for (const auto& block : bad)
    {
        // Every block is restored into the same instance, so each one must leave the original
        // Fingerprint in place.
        restore (p, block);
        ASSERT_TRUE (Fingerprint (p) == before) << "block of " << block.getSize() << " bytes";
    }
}

// A value that is no number says nothing of what the project wanted: the parameter starts from its
// default, as in a new instance, not from whatever the instance held before.
TEST (PluginState, NonFiniteParameterValuesTakeTheDefault)
{
    TessalineAudioProcessor p;
    setPlain (p, "filterCutoff", 500);
    setPlain (p, "masterVolume", 0.5);
    restore (p, envelope ("<Parameters><PARAM id=\"filterCutoff\" value=\"nan\"/>"
                          "<PARAM id=\"masterVolume\" value=\"inf\"/><PARAM id=\"gainB\" value=\"0.5\"/></Parameters>"));
    const auto v = inside (p).rawParameters.read();
    EXPECT_FLOAT_EQ (v[parameterIndex ("filterCutoff")], 8000.0f);
    EXPECT_FLOAT_EQ (v[parameterIndex ("masterVolume")], 1.0f);
    EXPECT_FLOAT_EQ (v[parameterIndex ("gainB")], 0.5f);
}

TEST (PluginState, KeyboardMappingSurvivesSaveAndRestore)
{
    TessalineAudioProcessor source;
    std::vector<int> mapping { 0, -1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const double reference = 261.6255653005986;
    // The mapping has ten entries for a map size of 12, one of them -1; the restore must return
    // exactly these ten.
    ASSERT_TRUE (source.getTuningEngine().applyKeyboardMapping (12, 21, 108, 62, 69, reference, 19, mapping));

    TessalineAudioProcessor target;
    restore (target, save (source));
    const auto m = target.getTuningEngine().getKeyboardMapping();
    EXPECT_TRUE (m.active);
    EXPECT_EQ (m.mapSize, 12);
    EXPECT_EQ (m.mapping, mapping);
    EXPECT_EQ (m.firstNote, 21);
    EXPECT_EQ (m.lastNote, 108);
    EXPECT_EQ (m.middleNote, 62);
    EXPECT_EQ (m.referenceNote, 69);
    EXPECT_EQ (m.octaveDegree, 19);
    // Compared exactly, so the saved text must carry this double to full precision, unlike the
    // six-decimal intervals.
    EXPECT_EQ (m.referenceFrequency, reference);
    // The mapping's frequency is its own: the master tune stays (it used to become the reference, 432 Hz).
    EXPECT_DOUBLE_EQ (target.getTuningEngine().referenceFrequency, 440.0);
    EXPECT_EQ (frequencies (target.getTuningEngine()), frequencies (source.getTuningEngine()));

    // A linear mapping keeps its size of 0 and no entries.
    ASSERT_TRUE (source.getTuningEngine().applyKeyboardMapping (0, 0, 127, 60, 69, 432.0, 0, {}));
    restore (target, save (source));
    EXPECT_EQ (target.getTuningEngine().getKeyboardMapping().mapSize, 0);
    EXPECT_TRUE (target.getTuningEngine().getKeyboardMapping().mapping.empty());
    EXPECT_EQ (frequencies (target.getTuningEngine()), frequencies (source.getTuningEngine()));
}

TEST (PluginState, StatesWithoutAMappingRemoveIt)
{
    const auto mapped = [] (TessalineAudioProcessor& p)
    {
        // Map size 12 with only four entries, octave degree 12 and a reference of 300 Hz, so its
        // frequency table differs from the unmapped default.
        return p.getTuningEngine().applyKeyboardMapping (12, 0, 127, 60, 60, 300.0, 12, { 0, 1, 2, 3 });
    };

    TessalineAudioProcessor plain;
    const auto plainState = save (plain);
    const auto plainTable = frequencies (plain.getTuningEngine());

    // Written before mappings were saved, or a mapping the state cannot carry whole: none is restored.
    const juce::MemoryBlock states[] = {
        plainState,
        envelope ("<Parameters/>"),
        stateWithTuning ("kbmMapSize=\"5000\" kbmFirstNote=\"0\" kbmLastNote=\"127\" kbmMiddleNote=\"60\" "
                         "kbmReferenceNote=\"69\" kbmReferenceFrequency=\"440\" kbmOctaveDegree=\"12\" kbmMapping=\"0\""),
        stateWithTuning ("kbmMapSize=\"12\" kbmFirstNote=\"0\" kbmLastNote=\"127\" kbmMiddleNote=\"60\" "
                         "kbmReferenceNote=\"69\" kbmReferenceFrequency=\"440\" kbmOctaveDegree=\"12\" kbmMapping=\"0,1,-1\""),
        stateWithTuning ("kbmMapSize=\"12\" kbmFirstNote=\"0\" kbmLastNote=\"127\" kbmMiddleNote=\"60\" "
                         "kbmReferenceNote=\"60\" kbmOctaveDegree=\"12\" kbmMapping=\"0\""),
    };
    for (const auto& state : states)
    {
        TessalineAudioProcessor p;
        ASSERT_TRUE (mapped (p));
        restore (p, state);
        EXPECT_FALSE (p.getTuningEngine().isKeyboardMappingActive());
    }

    TessalineAudioProcessor p;
    ASSERT_TRUE (mapped (p));
    restore (p, plainState);
    // Removing the mapping also brings back the unmapped frequency table, not just the flag.
    EXPECT_EQ (frequencies (p.getTuningEngine()), plainTable);

    // A state of the format before this one (every entry listed, -1 for x) still reads.
    restore (p, stateWithTuning ("kbmMapSize=\"12\" kbmFirstNote=\"0\" kbmLastNote=\"127\" kbmMiddleNote=\"60\" "
                                 "kbmReferenceNote=\"69\" kbmReferenceFrequency=\"440.000000\" kbmOctaveDegree=\"12\" "
                                 "kbmMapping=\"0,1,2,3,4,5,6,7,8,9,-1,11\""));
    EXPECT_TRUE (p.getTuningEngine().isKeyboardMappingActive());
    EXPECT_EQ (p.getTuningEngine().getKeyboardMapping().mapping, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 11 }));
}
