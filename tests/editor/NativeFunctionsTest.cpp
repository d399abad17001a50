/*
 * Tests the NativeFunctions bridge through BridgeFixture, whose call looks a function up by name,
 * passes var arguments and demands exactly one answer. Snapshot records the tuning, the enabled
 * degrees, every parameter, the preset name and the preset folder's files. expectRefused uses it
 * to show that a bad call gave its fallback, changed nothing and told the host nothing. The tests
 * cover registration order, missing and non-finite arguments, interval edits, tonic and
 * temperament, scale generators and the tuning snapshot. They also cover the embedded library,
 * wavetable frames, presets, file dialogs with their round trips, keyboard mapping and MTS-ESP
 * following.
 */
#include "editor/EditorTestSupport.h"

#include "common/JsonHelper.h"
#include "synth/BankCache.h"
#include "synth/WavetableData.h"
#include "tuning/ScaleGenerators.h"

#include <cmath>
#include <string>

using namespace EditorTestSupport;

namespace
{
using Args = juce::Array<juce::var>;

// Everything a page function could change, to prove that a refused call changed nothing.
struct Snapshot
{
    std::vector<double> intervals;
    juce::String name;
    int tonic, preset, active;
    std::vector<bool> flags;
    std::vector<float> parameters;
    juce::String presetName;
    juce::StringArray files;

    // Parameters are read as normalised 0 to 1 values, and only the file names at the top level of
    // the preset folder are listed, since the search is not recursive.
    explicit Snapshot (TessalineAudioProcessor& p)
        : intervals (p.getTuningEngine().getIntervals()), name (p.getTuningEngine().getScaleName()), tonic (p.getTuningEngine().tonicNote),
          preset (p.getTuningEngine().currentPreset), active (p.getTuningEngine().customTuningActive),
          flags (p.getEnabledDegrees().enabled), presetName (p.getPresetManager().getCurrentPresetName())
    {
        for (auto* parameter : p.getParameters())
            parameters.push_back (parameter->getValue());
        for (const auto& file : p.getPresetManager().getPresetFolder().findChildFiles (juce::File::findFiles, false))
            files.add (file.getFileName());
    }

    bool operator== (const Snapshot& o) const
    {
        return intervals == o.intervals && name == o.name && tonic == o.tonic && preset == o.preset && active == o.active
               && flags == o.flags && parameters == o.parameters && presetName == o.presetName && files == o.files;
    }
};

// True only for a bool var holding false; a void or numeric zero answer fails, so refusals can be
// told apart from no value.
bool isFalse (const juce::var& v) { return v.isBool() && ! (bool) v; }

const float* frameOf (int bank, int level, int frame)
{
    return WavetableData::getFrame (WavetableData::BankCache::getInstance().getBank (bank), level, frame);
}
} // namespace

class NativeFunctionsTest : public BridgeFixture
{
protected:
    // A call the bridge must refuse: its fallback answer (false, or no value), nothing changed, and
    // the host not told of a change.
    void expectRefused (const char* name, const Args& args, bool answersFalse)
    {
        SCOPED_TRACE (name);
        const Snapshot before (processor);
        const auto answer = call (name, args);
        if (answersFalse)
            EXPECT_TRUE (isFalse (answer.value));
        else
            EXPECT_TRUE (answer.value.isVoid());
        EXPECT_TRUE (Snapshot (processor) == before);
        // The spy only ever sets stateChanged and never clears it, so this also fails when an
        // earlier call in the same test told the host of a change, unless the test reset the flag
        // first.
        EXPECT_FALSE (host.stateChanged);
    }
};

TEST_F (NativeFunctionsTest, RegistersTheFunctionsInThePagesOrder)
{
    // The order is fixed, so inserting a function anywhere but the end, or renaming one, fails
    // this test.
    const juce::StringArray expected { "getTuningIntervals", "setTuningIntervals", "getTuningName", "setSingleInterval",
                                       "setTonicNote", "getTonicNote", "setTemperamentPreset", "getTemperamentPreset",
                                       "loadScalaFile", "saveScalaFile", "loadKBMFile", "saveKBMFile", "generateEDO",
                                       "generateHarmonicSeries", "generateRank2", "applyGeneratedScale",
                                       "getEmbeddedTuningList", "getEmbeddedTuningCategories", "loadEmbeddedTuning",
                                       "getEnabledIntervals", "setIntervalEnabled", "resetEnabledIntervals",
                                       "getWavetableFrameForPosition", "exportTuningHTML", "randomizeParameters",
                                       "getPresetList", "getPresetCategories", "loadPreset", "savePreset", "deletePreset",
                                       "renamePreset", "loadNextPreset", "loadPrevPreset", "getCurrentPresetName",
                                       "removeKeyboardMapping", "isKeyboardMappingActive", "getMtsEspState",
                                       "setFollowMtsEsp", "generateScale", "getTuningSnapshot",
                                       "clearEnabledIntervals" };
    juce::StringArray names;
    for (const auto& entry : functions.getEntries())
        names.add (entry.name);
    EXPECT_EQ (names, expected);
    // find answers nullptr for an unknown name; call would report that as a failure, so the lookup
    // is checked here directly.
    EXPECT_EQ (functions.find ("noSuchFunction"), nullptr);
}

TEST_F (NativeFunctionsTest, TooFewArgumentsAnswerTheFallbackAndChangeNothing)
{
    struct Case
    {
        const char* name;
        Args args;
        bool answersFalse; // otherwise no value
    };
    // Each case omits a needed argument. Setters and loaders fall back to false, while
    // generateEDO, generateHarmonicSeries, generateRank2 and getWavetableFrameForPosition answer
    // no value; generateScale refuses a kind given without all of its numbers.
    const Case cases[] = {
        { "setTuningIntervals", {}, true },
        { "setSingleInterval", { 3 }, true },
        { "setTonicNote", {}, true },
        { "setTemperamentPreset", {}, true },
        { "generateEDO", { 12 }, false },
        { "generateHarmonicSeries", { 8 }, false },
        { "generateRank2", { 700.0, 1200.0 }, false },
        { "applyGeneratedScale", { "[0,100,1200]" }, true },
        { "loadEmbeddedTuning", {}, true },
        { "setIntervalEnabled", { 2 }, true },
        { "getWavetableFrameForPosition", { 3 }, false },
        { "randomizeParameters", {}, true },
        { "loadPreset", { "Deep Space" }, true },
        { "savePreset", { "Mine" }, true },
        { "deletePreset", {}, true },
        { "renamePreset", { "Mine" }, true },
        { "generateScale", {}, true },
        { "generateScale", { juce::var ("edo"), 19 }, true },
        { "generateScale", { "rank2", 700.0, 1200.0 }, true },
    };

    for (const auto& c : cases)
        expectRefused (c.name, c.args, c.answersFalse);
}

TEST_F (NativeFunctionsTest, UnusableNumbersAnswerTheFallbackAndChangeNothing)
{
    // NaN and infinity are valid double vars, so these arguments arrive as numbers and must be
    // refused by value, not by type.
    const juce::var nan (std::numeric_limits<double>::quiet_NaN());
    const juce::var inf (std::numeric_limits<double>::infinity());
    struct Case
    {
        const char* name;
        Args args;
        bool answersFalse; // otherwise no value
    };
    const Case cases[] = {
        { "setSingleInterval", { nan, 100.0 }, true },
        { "setSingleInterval", { 3, juce::var (-std::numeric_limits<double>::infinity()) }, true },
        { "setTonicNote", { nan }, true },
        { "setTemperamentPreset", { inf }, true },
        { "setIntervalEnabled", { nan, false }, true },
        { "generateEDO", { 12, nan }, false },
        { "generateRank2", { inf, 1200.0, 7 }, false },
        { "getWavetableFrameForPosition", { 3, nan }, false },
        { "loadPreset", { juce::var ("Deep Space"), nan }, true },
        { "generateScale", { juce::var ("edo"), 19, nan }, true },
        { "generateScale", { juce::var ("harmonic"), 8, inf }, true },
    };
    for (const auto& c : cases)
        expectRefused (c.name, c.args, c.answersFalse);

    // Huge but finite numbers saturate rather than overflow.
    EXPECT_TRUE ((bool) call ("setTonicNote", { 1.0e300 }).value);
    // 1e300 is stored as tonic 11, the top of the clamped 0 to 11 range, while −1e300 below is
    // refused as a preset index instead of being clamped.
    EXPECT_EQ ((int) call ("getTonicNote").value, 11);
    EXPECT_TRUE (isFalse (call ("setTemperamentPreset", { -1.0e300 }).value));
}

TEST_F (NativeFunctionsTest, EveryFunctionAnswersExactlyOnceWithoutArguments)
{
    // Dialogs are cancelled; the functions that need arguments give their fallback.
    for (const auto& entry : functions.getEntries())
    {
        SCOPED_TRACE (entry.name);
        // call already checks for one answer per function; every dialog is cancelled because
        // dialogs.answer starts as an empty juce::File.
        call (entry.name);
    }
}

TEST_F (NativeFunctionsTest, SetTuningIntervalsInstallsACustomSetOrRefusesIt)
{
    struct Case
    {
        const char* text;
        bool accepted;
        std::vector<double> installed;
    };
    // [100,200,300] is installed as 0, 100, 200, 300, while a text already starting with 0 keeps a
    // single 0. Elements are converted as vars, so the string "150" gives 150 and true gives 1,
    // and an empty array leaves only the 0. An object, unparsable text, 1e999 and 5e6 are all
    // refused.
    const Case cases[] = {
        { "[100,200,300]", true, { 0, 100, 200, 300 } },
        { "[0,\"150\",true,1200]", true, { 0, 150, 1, 1200 } },
        { "[]", true, { 0 } },
        { "{}", false, {} },
        { "not json", false, {} },
        { "[100,1e999]", false, {} },
        { "[100,5e6]", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Every case starts from the same just-intonation state with all degrees enabled and the
        // host flag cleared, so cases cannot leak into each other.
        processor.getTuningEngine().setBuiltInPreset (JustIntonation);
        processor.resetEnabledIntervals();
        host.stateChanged = false;
        const Snapshot before (processor);

        const auto answer = call ("setTuningIntervals", { c.text });

        EXPECT_EQ ((bool) answer.value, c.accepted);
        EXPECT_EQ (host.stateChanged, c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (intervals(), c.installed);
            EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Custom");
            EXPECT_EQ (flags().size(), c.installed.size() - 1) << "the enabled set follows the degree count";
        }
        else
        {
            EXPECT_TRUE (Snapshot (processor) == before);
        }
    }

    call ("setTuningIntervals", { "[100,200,300]" });
    // The answer is JSON text with six decimals per value, the leading 0 included.
    EXPECT_EQ (call ("getTuningIntervals").value.toString(), "[0.000000,100.000000,200.000000,300.000000]");
}

TEST_F (NativeFunctionsTest, EnabledDegreesSurviveANewSetOfTheSameSizeOnly)
{
    call ("setTuningIntervals", { "[100,200,300,400]" });
    call ("setIntervalEnabled", { 1, false });
    // Five values with a leading 0 make four degrees, as before, so the degree at index 1 stays
    // disabled.
    call ("applyGeneratedScale", { "[0,110,220,330,440]", "Same size" });
    EXPECT_EQ (flags(), (std::vector<bool> { true, false, true, true }));

    call ("applyGeneratedScale", { JsonHelper::arrayToJSON (ScaleGenerator::generateEDO (19, 1200.0)), "19-EDO" });
    // Moving to 19 degrees changes the count, so every flag is reset to enabled.
    EXPECT_EQ (flags(), std::vector<bool> (19, true));
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "19-EDO");
    EXPECT_EQ (processor.getTuningEngine().numDegrees, 19);
}

TEST_F (NativeFunctionsTest, SetSingleIntervalEditsOneValueAndPlaysTheSet)
{
    struct Case
    {
        juce::var index, cents;
        bool answer;
        bool changesValue;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Traced against 12-TET, whose indexes run 0 to 12. Indexes 20 and −1 answer true but change
    // nothing, and NaN, infinity and 2e6 cents are refused. 3.9 truncates to index 3, and the
    // strings "3" and "310" convert to numbers. Every accepted call turns the custom tuning on and
    // tells the host, even when no value moved.
    const Case cases[] = {
        { 3, 310.0, true, true },  { 0, 5.0, true, true },     { 12, 1210.0, true, true }, { 20, 310.0, true, false },
        { -1, 310.0, true, false }, { 3, nan, false, false },  { 3, inf, false, false },   { 3, 2.0e6, false, false },
        { 3.9, 310.0, true, true }, { "3", "310", true, true },
    };

    for (const auto& c : cases)
    {
        // The framework's own number text has no NaN; the standard library's does.
        const auto text = [] (const juce::var& v) { return v.isDouble() ? juce::String (std::to_string ((double) v)) : v.toString(); };
        SCOPED_TRACE (text (c.index) + " " + text (c.cents));
        // Selecting the built-in preset before each case turns customTuningActive off again, which
        // the assertion confirms.
        processor.getTuningEngine().setBuiltInPreset (EqualTemperament);
        ASSERT_EQ (processor.getTuningEngine().customTuningActive, 0);
        const auto before = intervals();
        host.stateChanged = false;

        const auto answer = call ("setSingleInterval", { c.index, c.cents });

        EXPECT_EQ ((bool) answer.value, c.answer);
        auto expected = before;
        if (c.changesValue)
            expected[(size_t) (int) c.index] = (double) c.cents;
        EXPECT_EQ (intervals(), expected);
        EXPECT_EQ (processor.getTuningEngine().customTuningActive, c.answer ? 1 : 0);
        EXPECT_EQ (host.stateChanged, c.answer);
    }
}

TEST_F (NativeFunctionsTest, SetSingleIntervalFillsOnlyAnEmptySet)
{
    call ("setTuningIntervals", { "[]" });
    ASSERT_EQ (intervals(), std::vector<double> { 0.0 });
    EXPECT_TRUE ((bool) call ("setSingleInterval", { 1, 150.0 }).value);
    // Editing index 1 of the lone 0 first fills the set with 100-cent steps up to 1200, then
    // stores 150 at index 1, and names the result Custom.
    EXPECT_EQ (intervals(), (std::vector<double> { 0, 150, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 }));
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Custom");
    EXPECT_EQ (flags(), std::vector<bool> (12, true)) << "the enabled set follows the filled set";

    // Eleven degrees and a period are a scale of their own, edited in place.
    call ("applyGeneratedScale", { JsonHelper::arrayToJSON (ScaleGenerator::generateEDO (11, 1200.0)), "11-EDO" });
    auto expected = intervals();
    ASSERT_EQ (expected.size(), 12u);
    EXPECT_TRUE ((bool) call ("setSingleInterval", { 2, 222.0 }).value);
    expected[2] = 222.0;
    EXPECT_EQ (intervals(), expected);
    // An in-place edit keeps the generated name, unlike the fill of an empty set above, which
    // became Custom.
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "11-EDO");
}

TEST_F (NativeFunctionsTest, SetSingleIntervalPlaysTheEditedValue)
{
    processor.getTuningEngine().setBuiltInPreset (EqualTemperament);
    const double before = processor.getTuningEngine().getFrequencyForNote (64);
    call ("setSingleInterval", { 4, 386.31 });
    // The expected ratio assumes key 64 plays degree 4: 386.31 − 400 = −13.69 cents, a frequency
    // ratio of 2^(−13.69/1200).
    EXPECT_NEAR (processor.getTuningEngine().getFrequencyForNote (64) / before, std::pow (2.0, -13.69 / 1200.0), 1e-9);
}

TEST_F (NativeFunctionsTest, TonicAndTemperament)
{
    struct Case
    {
        juce::var tonic;
        int stored;
    };
    // Tonics are clamped to 0 to 11 and truncated: 14 gives 11, −3 gives 0 and 2.7 gives 2.
    for (const auto& c : { Case { 14, 11 }, Case { -3, 0 }, Case { 7, 7 }, Case { 2.7, 2 } })
    {
        EXPECT_TRUE ((bool) call ("setTonicNote", { c.tonic }).value);
        EXPECT_EQ ((int) call ("getTonicNote").value, c.stored);
    }

    struct PresetCase
    {
        int preset;
        bool accepted;
    };
    // 9 and 0 are accepted, while 11 and −1 are refused and leave the previous preset reported.
    for (const auto& c : { PresetCase { 9, true }, PresetCase { 11, false }, PresetCase { -1, false }, PresetCase { 0, true } })
    {
        SCOPED_TRACE (c.preset);
        const int before = processor.getTuningEngine().currentPreset;
        EXPECT_EQ ((bool) call ("setTemperamentPreset", { c.preset }).value, c.accepted);
        EXPECT_EQ ((int) call ("getTemperamentPreset").value, c.accepted ? c.preset : before);
    }
    // The engine alone: the parameter keeps its choice.
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue ("tuning_temperamentPreset")->load(), 8.0f);
}

TEST_F (NativeFunctionsTest, TuningNameFollowsWhetherTheSetIsPlayed)
{
    call ("setTemperamentPreset", { 0 });
    EXPECT_EQ (call ("getTuningName").value.toString(), "12-TET Standard");
    // After a single edit the custom set is played, so the name is whatever the engine reports for
    // it.
    call ("setSingleInterval", { 1, 90.0 });
    EXPECT_EQ (call ("getTuningName").value.toString(), processor.getTuningEngine().getScaleName());
    call ("setTemperamentPreset", { 8 });
    EXPECT_EQ (call ("getTuningName").value.toString(), "Just Intonation");
}

TEST_F (NativeFunctionsTest, GeneratorsOnlyCompute)
{
    const Snapshot before (processor);
    // Each generator answer must equal ScaleGenerator's own result as JSON text; 5-EDO has steps
    // of 1200 / 5 = 240 cents and six values, from 0 to the period.
    EXPECT_EQ (call ("generateEDO", { 12, 1200.0 }).value.toString(),
               JsonHelper::arrayToJSON (ScaleGenerator::generateEDO (12, 1200.0)));
    EXPECT_EQ (call ("generateEDO", { 5, 1200.0 }).value.toString(),
               "[0.000000,240.000000,480.000000,720.000000,960.000000,1200.000000]");
    EXPECT_EQ (call ("generateHarmonicSeries", { 8, 16 }).value.toString(),
               JsonHelper::arrayToJSON (ScaleGenerator::generateHarmonicSeries (8, 16)));
    EXPECT_EQ (call ("generateRank2", { 701.955, 1200.0, 7 }).value.toString(),
               JsonHelper::arrayToJSON (ScaleGenerator::generateRank2 (701.955, 1200.0, 7)));
    // Generating only computes; installing goes through applyGeneratedScale or generateScale, so
    // state and the host flag stay as they were.
    EXPECT_TRUE (Snapshot (processor) == before);
    EXPECT_FALSE (host.stateChanged);
}

// A generator click is one call: the scale is made, named and played, and the enabled degrees follow
// its size; kinds and values no scale comes from change nothing.
TEST_F (NativeFunctionsTest, GenerateScaleInstallsTheScaleInOneCall)
{
    struct Case
    {
        Args args;
        int degrees;
        const char* name;
    };
    // Names come from the arguments. A period other than 1200 is added in whole cents (1901.955
    // becomes 1902c), and a rank-2 generator is shown to one decimal (701.955 becomes 702.0c).
    const Case cases[] = {
        { { "edo", 19, 1200.0 }, 19, "19-EDO" },
        { { "edo", 13, 1901.955 }, 13, "13-EDO (1902c)" },
        { { "harmonic", 8, 16 }, 8, "Harmonics 8-16" },
        { { "rank2", 701.955, 1200.0, 7 }, 7, "Rank-2 (702.0c, 7 notes)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.stateChanged = false;
        // The tuning service's generation counter must rise by exactly one for each install.
        const auto before = processor.getTuningService().getGeneration();
        EXPECT_TRUE ((bool) call ("generateScale", c.args).value);
        EXPECT_EQ ((int) processor.getTuningEngine().numDegrees, c.degrees);
        EXPECT_EQ (call ("getTuningName").value.toString(), c.name);
        EXPECT_EQ ((int) flags().size(), c.degrees);
        EXPECT_EQ (processor.getTuningService().getGeneration(), before + 1);
        EXPECT_TRUE (host.stateChanged);
    }
    host.stateChanged = false;
    // Kinds are matched exactly, case included, so "cents", upper-case "EDO" and a number are
    // refused; the flag is cleared first because expectRefused demands that it stay false.
    for (const auto& bad : { Args { "cents", 12, 1200.0 }, Args { "EDO", 12, 1200.0 }, Args { 12, 12, 1200.0 } })
        expectRefused ("generateScale", bad, true);
}

// The page draws the whole tuning from one answer (and from the events that repeat it).
TEST_F (NativeFunctionsTest, TuningSnapshotHoldsTheWholeTuning)
{
    // Five equal steps, degree 2 disabled and tonic 3 give the snapshot values checked below, with
    // intervals 0, 240 and on to 1200, and numeric degree names.
    call ("generateScale", { "edo", 5, 1200.0 });
    call ("setIntervalEnabled", { 2, false });
    call ("setTonicNote", { 3 });
    const auto snapshot = juce::JSON::parse (call ("getTuningSnapshot").value.toString());
    EXPECT_EQ (snapshot["name"].toString(), "5-EDO");
    EXPECT_EQ ((int) snapshot["degrees"], 5);
    EXPECT_DOUBLE_EQ ((double) snapshot["period"], 1200.0);
    ASSERT_EQ (snapshot["intervals"].size(), 6);
    EXPECT_DOUBLE_EQ ((double) snapshot["intervals"][1], 240.0);
    EXPECT_EQ (snapshot["names"][4].toString(), "4");
    EXPECT_EQ ((int) snapshot["tonic"], 3);
    ASSERT_EQ (snapshot["enabled"].size(), 5);
    EXPECT_TRUE ((bool) snapshot["enabled"][0]);
    EXPECT_FALSE ((bool) snapshot["enabled"][2]);
    EXPECT_TRUE ((bool) snapshot["enabled"][3]);
    EXPECT_FALSE ((bool) snapshot["keyboardMapping"]);
    EXPECT_TRUE (snapshot["mtsEsp"]["following"].isBool());
    EXPECT_EQ ((juce::int64) snapshot["generation"], (juce::int64) processor.getTuningService().getGeneration());

    call ("setTemperamentPreset", { 0 });
    const auto twelve = juce::JSON::parse (call ("getTuningSnapshot").value.toString());
    EXPECT_EQ (twelve["names"][0].toString(), "D#"); // named from the tonic, as the keys are
}

TEST_F (NativeFunctionsTest, EmbeddedLibrary)
{
    // Only the first entry is pinned, so more tunings may follow it; ids are lower-case
    // category/name paths.
    const auto list = call ("getEmbeddedTuningList").value.toString();
    EXPECT_TRUE (list.startsWith (R"([{"id":"historical/young1799","name":"Young 1799","category":"Historical","noteCount":12},{)"));
    EXPECT_TRUE (juce::JSON::parse (list).isArray());
    EXPECT_EQ (call ("getEmbeddedTuningCategories").value.toString(),
               R"(["Historical","Just Intonation","Equal Divisions","Non-Octave","World"])");

    // Ids are matched exactly, so an unknown id and a differently cased known id are both refused
    // without telling the host.
    EXPECT_TRUE (isFalse (call ("loadEmbeddedTuning", { "historical/nonexistent" }).value));
    EXPECT_TRUE (isFalse (call ("loadEmbeddedTuning", { "HISTORICAL/YOUNG1799" }).value));
    EXPECT_FALSE (host.stateChanged);

    EXPECT_TRUE ((bool) call ("loadEmbeddedTuning", { "historical/young1799" }).value);
    EXPECT_EQ (processor.getTuningEngine().getScaleName(), "Young 1799");
    EXPECT_TRUE (host.stateChanged);
}

TEST_F (NativeFunctionsTest, EnabledDegrees)
{
    // A fresh processor has twelve degrees, all enabled.
    juce::StringArray twelve;
    for (int i = 0; i < 12; ++i)
        twelve.add ("true");
    const auto all = "[" + twelve.joinIntoString (",") + "]";
    EXPECT_EQ (call ("getEnabledIntervals").value.toString(), all);

    struct Case
    {
        juce::var index, enabled;
        bool changes;
    };
    // Indexes 99 and −1 still answer true but change nothing and tell nobody. The string "5"
    // converts to index 5 and the number 0 to false, then index 5 is enabled again.
    const Case cases[] = { { 3, false, true }, { 99, false, false }, { -1, false, false }, { "5", 0, true }, { 5, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index.toString());
        auto expected = flags();
        host.stateChanged = false;
        EXPECT_TRUE ((bool) call ("setIntervalEnabled", { c.index, c.enabled }).value);
        if (c.changes)
            expected[(size_t) (int) c.index] = (bool) c.enabled;
        EXPECT_EQ (flags(), expected);
        EXPECT_EQ (host.stateChanged, c.changes);
    }
    // Degree 3 ends disabled, while degree 5 was turned off and back on.
    EXPECT_TRUE (call ("getEnabledIntervals").value.toString().startsWith ("[true,true,true,false,true,true,"));

    host.stateChanged = false;
    EXPECT_TRUE ((bool) call ("resetEnabledIntervals").value);
    EXPECT_EQ (call ("getEnabledIntervals").value.toString(), all);
    EXPECT_TRUE (host.stateChanged);

    // "None" in one call: the root stays.
    host.stateChanged = false;
    EXPECT_TRUE ((bool) call ("clearEnabledIntervals").value);
    EXPECT_EQ (call ("getEnabledIntervals").value.toString(), "[true" + juce::String::repeatedString (",false", 11) + "]");
    EXPECT_TRUE (host.stateChanged);

    call ("setTuningIntervals", { "[]" });
    // An empty set has no flags, and enabling or disabling one still answers true.
    EXPECT_EQ (call ("getEnabledIntervals").value.toString(), "[]");
    EXPECT_TRUE ((bool) call ("setIntervalEnabled", { 0, false }).value);
}

TEST_F (NativeFunctionsTest, WavetableFrames)
{
    struct Case
    {
        juce::var bank, position;
        int expectedBank, expectedFrame;
    };
    // Position is clamped and scaled by 255, then truncated: 0.5 gives 127, 0.25 gives 63, 2.0
    // gives 255 and −1.0 gives 0. Banks are clamped to 0 to 19 and truncated: −5 gives 0, 25 gives
    // 19 and 9.9 gives 9.
    const Case cases[] = { { 3, 0.5, 3, 127 }, { 3, 2.0, 3, 255 }, { 3, -1.0, 3, 0 },
                           { -5, 1.0, 0, 255 }, { 25, 0.0, 19, 0 }, { 9.9, 0.25, 9, 63 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bank.toString() + " " + c.position.toString());
        const auto text = call ("getWavetableFrameForPosition", { c.bank, c.position }).value.toString();
        const auto* frame = WavetableData::BankCache::getInstance().getBank (c.expectedBank)
                            + (size_t) c.expectedFrame * WavetableData::frameSize;
        juce::StringArray expected;
        // Every eighth sample is sent, which the parse below pins at 256 values per frame.
        for (int i = 0; i < WavetableData::frameSize; i += 8)
        {
            // A sample that rounds to zero is sent without a minus sign.
            const auto value = juce::String ((double) frame[i], 4);
            expected.add (value == "-0.0000" ? juce::String ("0.0000") : value);
        }
        EXPECT_EQ (text, "[" + expected.joinIntoString (",") + "]");
        EXPECT_EQ (juce::JSON::parse (text).size(), 256);
    }
}

TEST (NativeFunctions, FrameJsonForTheWaveformDisplay)
{
    const auto expectedJson = [] (int bank, int frame) {
        const float* samples = frameOf (bank, 0, frame);
        juce::StringArray values;
        for (int i = 0; i < 2048; i += 8)
            values.add (juce::String ((double) samples[i], 4));
        return "[" + values.joinIntoString (",") + "]";
    };

    // The static function takes plain numbers, so NaN can be passed here; it picks frame 0.
    const struct { int bank; double position; int expectedBank; int expectedFrame; } cases[] {
        { 3, 0.5, 3, 127 }, { 3, 2.0, 3, 255 }, { 3, -1.0, 3, 0 }, { 3, std::nan (""), 3, 0 }, { 25, 1.0, 19, 255 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NativeFunctions::getWavetableFrame (c.bank, c.position), expectedJson (c.expectedBank, c.expectedFrame))
            << c.bank << " @ " << c.position;

    // Bank 3 at 0.5 is frame 127, the same frame as in the first case.
    const auto json = NativeFunctions::getWavetableFrame (3, 0.5);
    const auto parsed = juce::JSON::parse (json);
    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed.size(), 256);
    // The text is compact JSON with no spaces between values.
    EXPECT_FALSE (json.containsChar (' '));
    EXPECT_TRUE (json.startsWith ("[0.0000,")); // sample 0 of a zero-phase bank
}

TEST_F (NativeFunctionsTest, PresetFunctions)
{
    const auto factoryOnly = juce::JSON::parse (call ("getPresetList").value.toString());
    // The twelve factory presets come first, with Init at index 0, so the first user save lands at
    // index 12.
    ASSERT_EQ (factoryOnly.size(), 12);
    EXPECT_EQ (factoryOnly[0]["name"].toString(), "Init");
    EXPECT_EQ ((int) factoryOnly[0]["isFactory"], 1);
    EXPECT_EQ (call ("getPresetCategories").value.toString(),
               R"([{"name":"All"},{"name":"Ambient"},{"name":"Cinematic"},{"name":"Classic Pads"},{"name":"Drones"},{"name":"Experimental"}])");
    EXPECT_EQ (call ("getCurrentPresetName").value.toString(), "Init");

    // A name containing quotes checks that the list JSON escapes it and parses back to the same
    // text.
    const juce::String quoted ("Say \"hi\"");
    EXPECT_TRUE ((bool) call ("savePreset", { quoted, "Drones" }).value);
    EXPECT_TRUE (host.stateChanged);
    const auto list = juce::JSON::parse (call ("getPresetList").value.toString());
    ASSERT_EQ (list.size(), 13);
    EXPECT_EQ (list[12]["name"].toString(), quoted);
    EXPECT_EQ ((int) list[12]["isFactory"], 0);

    // An empty name is refused, as is a rename to the same name; a successful rename also becomes
    // the current preset name.
    EXPECT_TRUE (isFalse (call ("savePreset", { "", "Drones" }).value));
    EXPECT_TRUE (isFalse (call ("renamePreset", { quoted, quoted }).value));
    EXPECT_TRUE ((bool) call ("renamePreset", { quoted, "Renamed" }).value);
    EXPECT_EQ (call ("getCurrentPresetName").value.toString(), "Renamed");

    host.stateChanged = false;
    EXPECT_TRUE ((bool) call ("loadPreset", { juce::var ("Deep Space"), 1 }).value);
    EXPECT_TRUE (host.stateChanged);
    EXPECT_TRUE (isFalse (call ("loadPreset", { juce::var ("Deep Space"), 0 }).value));
    // Next and previous answer the name they loaded, stepping from Deep Space to Film Score and
    // back.
    EXPECT_EQ (call ("loadNextPreset").value.toString(), "Film Score");
    EXPECT_EQ (call ("loadPrevPreset").value.toString(), "Deep Space");

    // A factory preset cannot be deleted; deleting the user preset brings the list back to twelve.
    EXPECT_TRUE (isFalse (call ("deletePreset", { "Deep Space" }).value));
    EXPECT_TRUE ((bool) call ("deletePreset", { "Renamed" }).value);
    EXPECT_EQ (juce::JSON::parse (call ("getPresetList").value.toString()).size(), 12);
}

TEST_F (NativeFunctionsTest, FileDialogs)
{
    struct Case
    {
        const char* name;
        const char* title;
        const char* pattern;
        bool save;
        const char* proposedFile;
    };
    const Case cases[] = {
        { "loadScalaFile", "Load Scala File", "*.scl", false, "" },
        { "saveScalaFile", "Save Scala File", "*.scl", true, "scale.scl" },
        { "loadKBMFile", "Load Keyboard Mapping", "*.kbm", false, "" },
        { "saveKBMFile", "Save Keyboard Mapping", "*.kbm", true, "mapping.kbm" },
        { "exportTuningHTML", "Export Tuning Documentation", "*.html", true, "tuning-export.html" },
    };

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dialogs.answer = juce::File();
        dialogs.requests.clear();
        const Snapshot before (processor);
        // dialogs.answer is an empty file, so every dialog here is cancelled straight away.
        const auto answer = call (c.name);
        ASSERT_EQ (dialogs.requests.size(), 1u);
        const auto& request = dialogs.requests[0];
        EXPECT_EQ (request.title, c.title);
        EXPECT_EQ (request.pattern, c.pattern);
        EXPECT_EQ (request.save, c.save);
        // Load dialogs open on the documents folder itself, while save dialogs propose a default
        // file name inside it.
        EXPECT_EQ (request.initialFile, juce::String (c.proposedFile).isEmpty() ? documents
                                                                                  : documents.getChildFile (c.proposedFile));
        // Cancelled: no value for the scale load, false for the rest, nothing changed.
        if (juce::String (c.name) == "loadScalaFile")
            EXPECT_TRUE (answer.value.isVoid());
        else
            EXPECT_TRUE (isFalse (answer.value));
        // A cancelled dialog must leave all the recorded state as it was.
        EXPECT_TRUE (Snapshot (processor) == before);
    }
}

// The files written in this test are read back later: the mapping saved first, the five-step scale
// in Scala form, and the HTML document, which must contain the scale's name.
TEST_F (NativeFunctionsTest, ScalaAndDocumentFilesRoundTrip)
{
    ASSERT_TRUE (root.createDirectory());
    dialogs.answer = root.getChildFile ("twelve.kbm");
    EXPECT_TRUE ((bool) call ("saveKBMFile").value);

    call ("applyGeneratedScale", { "[0,240,480,720,960,1200]", "Five" });
    dialogs.answer = root.getChildFile ("five.scl");
    EXPECT_TRUE ((bool) call ("saveScalaFile").value);
    dialogs.answer = root.getChildFile ("five.html");
    EXPECT_TRUE ((bool) call ("exportTuningHTML").value);
    EXPECT_TRUE (dialogs.answer.loadFileAsString().contains ("Five"));

    // Switching to preset 8 before each load means the loaded state differs from what is already
    // playing.
    call ("setTemperamentPreset", { 8 });
    host.stateChanged = false;
    dialogs.answer = root.getChildFile ("five.scl");
    EXPECT_EQ (call ("loadScalaFile").value.toString(), "Five");
    EXPECT_EQ (intervals(), (std::vector<double> { 0, 240, 480, 720, 960, 1200 }));
    // Six values including the 0 make five degrees, so there are five flags.
    EXPECT_EQ (flags().size(), 5u);
    EXPECT_TRUE (host.stateChanged);

    call ("setTemperamentPreset", { 8 });
    host.stateChanged = false;
    dialogs.answer = root.getChildFile ("twelve.kbm");
    EXPECT_TRUE ((bool) call ("loadKBMFile").value);
    EXPECT_TRUE (processor.getTuningEngine().isKeyboardMappingActive());
    EXPECT_TRUE (host.stateChanged);

    // A file that is no scale, and a document that cannot be written.
    dialogs.answer = root.getChildFile ("absent.scl");
    EXPECT_TRUE (call ("loadScalaFile").value.isVoid());
    dialogs.answer = root.getChildFile ("five.scl");
    EXPECT_TRUE (isFalse (call ("loadKBMFile").value)) << "a scale is no keyboard mapping";
    dialogs.answer = root.getChildFile ("missing-folder/x.html");
    // A plain file where the folder should be means the export path cannot be created.
    ASSERT_TRUE (root.getChildFile ("missing-folder").replaceWithText ("a file where a folder should be"));
    EXPECT_TRUE (isFalse (call ("exportTuningHTML").value));
}

TEST_F (NativeFunctionsTest, KeyboardMappingRemoval)
{
    ASSERT_TRUE (root.createDirectory());
    // A seven-key pattern with its reference on A: every second white key of C major.
    const auto file = root.getChildFile ("white.kbm");
    // In the standard .kbm layout these lines are the map size, first and last key, middle key,
    // reference key, reference frequency, octave degree, and then the seven mapped degrees.
    ASSERT_TRUE (file.replaceWithText ("7\n0\n127\n60\n69\n440.0\n12\n0\n2\n4\n5\n7\n9\n11\n"));
    call ("setTemperamentPreset", { 8 });
    // Key 61 is measured under preset 8 before any mapping, so after removal it must match
    // exactly.
    const double plainD4 = processor.getTuningEngine().getFrequencyForNote (61);

    // Nothing to remove: false, and the host hears of no change.
    EXPECT_TRUE (isFalse (call ("isKeyboardMappingActive").value));
    host.stateChanged = false;
    EXPECT_TRUE (isFalse (call ("removeKeyboardMapping").value));
    EXPECT_FALSE (host.stateChanged);

    dialogs.answer = file;
    ASSERT_TRUE ((bool) call ("loadKBMFile").value);
    EXPECT_TRUE ((bool) call ("isKeyboardMappingActive").value);
    EXPECT_NE (processor.getTuningEngine().getFrequencyForNote (61), plainD4) << "the mapping moves key 61 to D";

    host.stateChanged = false;
    EXPECT_TRUE ((bool) call ("removeKeyboardMapping").value);
    EXPECT_TRUE (host.stateChanged);
    EXPECT_FALSE (processor.getTuningEngine().isKeyboardMappingActive());
    EXPECT_TRUE (isFalse (call ("isKeyboardMappingActive").value));
    EXPECT_DOUBLE_EQ (processor.getTuningEngine().getFrequencyForNote (61), plainD4);

    // The scale itself is untouched, and a second removal has nothing left to do.
    EXPECT_EQ (intervals().size(), 13u);
    EXPECT_TRUE (isFalse (call ("removeKeyboardMapping").value));
}

TEST_F (NativeFunctionsTest, FollowingAnMtsEspMaster)
{
    // Each state() call parses a fresh getMtsEspState answer, so it reflects the latest switch.
    const auto state = [this] { return juce::JSON::parse (call ("getMtsEspState").value.toString()); };
    ASSERT_TRUE (processor.getFollowMtsEsp()) << "a new instance follows a master";
    EXPECT_TRUE (state()["following"].isBool());
    EXPECT_TRUE ((bool) state()["following"]);
    // connected is compared with the processor's own report rather than a fixed value, so the
    // check holds whether or not a master is present.
    EXPECT_EQ ((bool) state()["connected"], processor.isMtsEspConnected());

    // Switching tells the host (the choice is saved with the project); asking for what already
    // holds answers true and tells nobody.
    host.stateChanged = false;
    EXPECT_TRUE ((bool) call ("setFollowMtsEsp", { false }).value);
    EXPECT_FALSE (processor.getFollowMtsEsp());
    EXPECT_FALSE ((bool) state()["following"]);
    EXPECT_TRUE (host.stateChanged);
    host.stateChanged = false;
    EXPECT_TRUE ((bool) call ("setFollowMtsEsp", { false }).value);
    EXPECT_FALSE (host.stateChanged);

    // Only true or false switches it.
    for (const auto& wrong : { Args {}, Args { 1 }, Args { "true" }, Args { juce::var() } })
    {
        // A missing argument, 1, "true" and a void var all answer false, leave following off and
        // tell nobody.
        EXPECT_TRUE (isFalse (call ("setFollowMtsEsp", wrong).value));
        EXPECT_FALSE (processor.getFollowMtsEsp());
        EXPECT_FALSE (host.stateChanged);
    }
    EXPECT_TRUE ((bool) call ("setFollowMtsEsp", { true }).value);
    EXPECT_TRUE (processor.getFollowMtsEsp());
    // Turning following back on is a real change, so the host is told.
    EXPECT_TRUE (host.stateChanged);
}
