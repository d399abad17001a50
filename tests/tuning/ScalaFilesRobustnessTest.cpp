/*
 * Feeds ScalaFiles damaged and odd scale and mapping text, and requires each input to be refused
 * or to give values the engine turns into finite, non-negative note frequencies. Seeds come from
 * collection files when present and from built-in texts. Mutations::mutate alters them, and
 * tokenSoup assembles lines from a pool of awkward tokens, both driven by juce::Random with fixed
 * seeds so any failure repeats. checkScale and checkMapping install accepted texts in fresh
 * engines under other tonics, mappings and scales. File-level tests also require a refusal to
 * leave an existing engine's table unchanged, and cover text decoding and save-and-reload round
 * trips.
 */
#include <gtest/gtest.h>

#include "support/FuzzFindings.h"
#include "support/Mutations.h"
#include "support/ScratchFolder.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningEngine.h"

#include <cmath>
#include <cstdlib>

// Scala files come from anywhere. Whatever they hold, reading ends with a clear refusal or a scale
// and mapping the engine turns into a playable table, and a refusal leaves the engine as it was.
namespace
{
juce::File scalesFolder()
{
    // This is the same lookup as the corpus test: the environment variable when set and non-empty,
    // otherwise the shared folder beside the source tree.
    if (auto* env = std::getenv ("TESSALINE_SHARED_DIR"); env != nullptr && *env != 0)
        return juce::File (env).getChildFile ("scales");
    return juce::File (TESSALINE_SOURCE_DIR "/../shared").getChildFile ("scales");
}

// A few real files of different styles: cents with comments, ratios, many degrees.
juce::StringArray seedScales()
{
    // Named files are taken only if present, then damusc files fill up to eight texts. The four
    // built-in seeds are always added, which guarantees at least four seeds.
    juce::StringArray texts;
    for (const char* path : { "edos/edo-19.scl", "edos/edo-05.scl", "contrib/naren/levy-01-marva.scl",
                              "contrib/sevish/bubble-01-plot-hole.scl", "contrib/andreya/dalarna-herding-mode.scl" })
        if (const auto f = scalesFolder().getChildFile (path); f.existsAsFile())
            texts.add (f.loadFileAsString());
    for (const auto& f : scalesFolder().getChildFile ("damusc").findChildFiles (juce::File::findFiles, false, "*.scl"))
        if (texts.size() < 8)
            texts.add (f.loadFileAsString());
    // Seeds of our own too, so the test stands without the collection beside the clone.
    texts.add ("! just.scl\n!\nJust major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n");
    texts.add ("! meantone.scl\n!\nQuarter-comma meantone\n 12\n!\n 76.049 ! C#\n 193.157\n 310.264\n 386.314 ! 5/4\n"
               " 503.421\n 579.471\n 696.579\n 772.628\n 889.735\n 1006.843\n 1082.892\n 2/1\n");
    texts.add ("! bp.scl\n!\nBohlen-Pierce, just\n13\n27/25\n25/21\n9/7\n7/5\n75/49\n5/3\n9/5\n49/25\n15/7\n"
               "7/3\n63/25\n25/9\n3/1\n");
    {
        // This builds a 31-step equal scale with degrees written to five decimals and the period
        // as 2/1.
        juce::String edo ("! 31.scl\n!\n31 equal divisions of the octave\n31\n!\n");
        for (int i = 1; i < 31; ++i)
            edo << juce::String (1200.0 * i / 31.0, 5) << "\n";
        texts.add (edo + "2/1\n");
    }
    return texts;
}

// Each seed has a different shape: full identity; white keys onto a seven-degree scale with x for
// unmapped keys; an empty linear pattern; a single key; a long pattern; and a linear mapping from
// D.
const juce::StringArray seedMappings {
    "! 12 keys\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n",
    "! white keys\n12\n21\n108\n60\n69\n432.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n",
    "! empty pattern\n0\n0\n127\n60\n69\n440.0\n0\n",
    "! one key\n1\n0\n127\n64\n64\n450.5\n1\n0\n",
    // Reference on the middle key, so damage to the long pattern below it still leaves a mapping.
    "! 31 keys\n31\n0\n127\n60\n60\n261.625565\n31\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n"
    "16\n17\n18\n19\n20\n21\n22\nx\n24\n25\n26\n27\n28\n29\n30\n",
    "! linear from D\n0\n0\n127\n62\n62\n293.664768\n0\n",
};

std::vector<double> table (const TuningEngine& engine)
{
    // Snapshot of every note's frequency, compared whole to detect any change.
    std::vector<double> t;
    for (int n = 0; n < TuningEngine::numNotes; ++n)
        t.push_back (engine.getFrequencyForNote (n));
    return t;
}

void expectPlayableTable (const TuningEngine& engine, const juce::String& context)
{
    // A playable table has every frequency finite and not negative; zero is allowed. A failed
    // ASSERT returns only from this function, so callers look at HasFatalFailure.
    for (int n = 0; n < TuningEngine::numNotes; ++n)
    {
        const double hz = engine.getFrequencyForNote (n);
        ASSERT_TRUE (std::isfinite (hz) && hz >= 0.0) << context << ": note " << n << " at " << hz;
    }
}

// A parsed scale must be one the engine installs exactly, and the result must be playable, also with
// a mapping on top. Answers whether the text was accepted.
bool checkScale (const juce::String& text, const juce::String& context)
{
    ScalaFiles::Scale scale;
    // A refused text is a valid outcome and answers false; only accepted texts are checked
    // further.
    if (ScalaFiles::parseScale (text, scale).isNotEmpty())
        return false;
    // The checks sit in a lambda because gtest's ASSERT macros need a void function. A failed
    // ASSERT leaves only the lambda and true is still returned, so callers must check
    // HasFatalFailure.
    [&] {

    ASSERT_GE (scale.numDegrees(), 1) << context;
    for (double c : scale.intervals)
        ASSERT_TRUE (std::isfinite (c) && std::abs (c) <= TuningEngine::maxIntervalMagnitudeCents) << context << ": " << c;

    // The parsed intervals must be installed unchanged. The table must stay playable after moving
    // the tonic to key 5, and again after laying the white-key seed mapping over the scale.
    TuningEngine engine;
    engine.setCustomIntervals (scale.intervals, scale.name);
    engine.activateCustomTuning();
    ASSERT_EQ (engine.getIntervals(), scale.intervals) << context;
    expectPlayableTable (engine, context);

    engine.setTonicNote (5);
    expectPlayableTable (engine, context + " (tonic F)");

    ScalaFiles::KeyboardMappingFile m;
    ASSERT_TRUE (ScalaFiles::parseKeyboardMapping (seedMappings[1], m).isEmpty());
    engine.applyKeyboardMapping (m.mapSize, m.firstNote, m.lastNote, m.middleNote, m.referenceNote,
                                 m.referenceFrequency, m.octaveDegree, m.mapping);
    expectPlayableTable (engine, context + " (mapped)");
    }();
    return true;
}

bool checkMapping (const juce::String& text, const juce::String& context)
{
    ScalaFiles::KeyboardMappingFile m;
    if (ScalaFiles::parseKeyboardMapping (text, m).isNotEmpty())
        return false;
    [&] {

    // However long the file's pattern, the parsed mapping may hold at most maxKeyboardMapSize
    // entries.
    ASSERT_LE (m.mapping.size(), (size_t) ScalaFiles::maxKeyboardMapSize) << context;

    // Mappings land on scales of every size, degrees in the file or not.
    for (const std::vector<double>& intervals : { std::vector<double> { 0.0, 1200.0 },
                                                  std::vector<double> { 0.0, 200.0, 500.0, 700.0, 1200.0 },
                                                  std::vector<double> { 0.0, -300.0, 1.0e6 } })
    {
        // The scales have one degree, four degrees, and two degrees with a negative degree and a
        // period of a million cents. Mapped degrees may therefore lie beyond the scale, and the
        // tonic is moved to 2 before the mapping is applied.
        TuningEngine engine;
        engine.setCustomIntervals (intervals, "x");
        engine.activateCustomTuning();
        engine.setTonicNote (2);
        engine.applyKeyboardMapping (m.mapSize, m.firstNote, m.lastNote, m.middleNote, m.referenceNote,
                                     m.referenceFrequency, m.octaveDegree, m.mapping);
        expectPlayableTable (engine, context + " on " + juce::String ((int) intervals.size() - 1) + " degrees");
    }
    }();
    return true;
}

// The token behind a byte-order mark goes in from UTF-8: a string made from a plain char pointer must be ASCII.
const juce::StringArray tokenPool = [] {
    juce::StringArray tokens {
    "!", "! comment", "", " ", "12", "0", "-1", "1", "2147483647", "-2147483648", "99999999999999999999",
    "100.0", "1200.", "-100.0", ".", "..", "1/0", "0/1", "3/2", "-3/2", "2/1", "1e309", "1e308/1e-308",
    "1.0e6", "1000000.5", "nan", "inf", "x", "X", "\t701.955 ! fifth", "1\\19", "5/4/3", "+7", "440.0",
    "0.0", "1e-320", "3/", "/2", "\x01\x02", "   -0.0"
    };
    // The marked token is placed just before the control-byte token, and built with fromUTF8 as
    // the comment above requires.
    tokens.insert (tokens.indexOf ("\x01\x02"), juce::String::fromUTF8 ("\xef\xbb\xbf" "100.0"));
    return tokens;
}();

juce::String tokenSoup (juce::Random& random)
{
    juce::StringArray lines;
    // nextInt (40) gives 0 to 39 lines, possibly none, each drawn from the pool and joined with LF
    // or CRLF at random.
    for (int i = random.nextInt (40); --i >= 0;)
        lines.add (tokenPool[random.nextInt (tokenPool.size())]);
    return lines.joinIntoString (random.nextBool() ? "\n" : "\r\n");
}
} // namespace

TEST (ScalaFilesRobustness, MutatedScalesParseToPlayableTablesOrAreRefused)
{
    const auto seeds = seedScales();
    ASSERT_GE (seeds.size(), 4) << "Scala collection not found at " << scalesFolder().getFullPathName();

    // The fixed seed makes the 1500 cases the same on every run, so a failure can be reproduced
    // from its case number.
    juce::Random random (0x5ca1e);
    int accepted = 0;
    for (int i = 0; i < 1500; ++i)
    {
        // Every fifth case (i % 5 == 4) is token soup; the others mutate the seeds in turn.
        const auto text = i % 5 == 4 ? tokenSoup (random) : Mutations::mutate (seeds[i % seeds.size()], random, 8);
        accepted += checkScale (text, "case " + juce::String (i)) ? 1 : 0;
        // The test stops at the first case that broke a check and prints its input.
        if (HasFatalFailure())
            FAIL() << "input:\n" << text;
    }
    EXPECT_GT (accepted, 500); // most damage still leaves a scale, which is what exercises the engine
}

TEST (ScalaFilesRobustness, MutatedMappingsParseToPlayableTablesOrAreRefused)
{
    juce::Random random (0xcb3);
    int accepted = 0;
    for (int i = 0; i < 1500; ++i)
    {
        // Same scheme as the scale test, over the mapping seeds with a random seed of its own.
        const auto text = i % 5 == 4 ? tokenSoup (random) : Mutations::mutate (seedMappings[i % seedMappings.size()], random, 6);
        accepted += checkMapping (text, "case " + juce::String (i)) ? 1 : 0;
        if (HasFatalFailure())
            FAIL() << "input:\n" << text;
    }
    EXPECT_GT (accepted, 500);
}

TEST (ScalaFilesRobustness, ExtremeCountsAndLongLines)
{
    // 100000-character runs of nines and zeros build numbers far outside the range of int and
    // double.
    const auto longDigits = Mutations::longString (100000, '9');
    const auto longZeros = Mutations::longString (100000, '0');
    const juce::StringArray scales {
        "big count\n2147483647\n100.0\n2/1\n",
        "huge count\n99999999999999999999999\n100.0\n2/1\n",
        "negative count\n-2147483648\n100.0\n2/1\n",
        Mutations::longString (100000) + "\n2\n100.0\n2/1\n",
        "long pitches\n3\n" + longDigits + ".0\n" + longDigits + "\n1/" + longZeros + "\n",
        "long ratio\n2\n" + longDigits + "/" + longDigits + "\n0." + longZeros + "1\n",
        "count only\n" + longDigits + "\n",
        "many lines\n100000\n" + juce::String::repeatedString ("100.0\n", 100000),
    };
    for (const auto& text : scales)
        checkScale (text, text.substring (0, 30));

    // These cover extreme and negative map sizes, out-of-range notes, non-finite frequencies, 1024
    // huge degrees and 100000 unmapped entries.
    const juce::StringArray mappings {
        "2147483647\n0\n127\n60\n69\n440\n12\n",
        "-2147483648\n-5\n500\n-1\n1000\n1e309\n-7\n0\n",
        "1024\n0\n127\n60\n69\n440\n99999999999\n" + juce::String::repeatedString ("2147483647\n", 1024),
        "12\n0\n127\n60\n69\n" + longDigits + "\n12\n" + longDigits + "\n",
        "12\n0\n127\n60\n69\nnan\n12\n" + juce::String::repeatedString ("x\n", 100000),
    };
    for (const auto& text : mappings)
        checkMapping (text, text.substring (0, 30));
}

// Loading through files: a refused file leaves the engine exactly as it was.
TEST (ScalaFilesRobustness, RefusedFilesLeaveTheEngineUntouched)
{
    const auto folder = uniqueScratchFolder ("tessaline-scala-robustness");
    ASSERT_TRUE (folder.createDirectory());
    const auto seeds = seedScales();
    ASSERT_GE (seeds.size(), 4);

    // One engine is kept across all rounds, so each round starts from whatever the last accepted
    // scale and mapping left.
    TuningEngine engine;
    engine.setBuiltInPreset (JustIntonation);
    juce::Random random (0xf11e);
    int refused = 0;

    for (int i = 0; i < 200; ++i)
    {
        // Both snapshots are taken before the scale load, because a refused scale must leave the
        // table and intervals exactly as they were.
        const auto before = table (engine);
        const auto intervals = engine.getIntervals();
        const auto scl = folder.getChildFile ("s.scl"), kbm = folder.getChildFile ("m.kbm");
        ASSERT_TRUE (scl.replaceWithText (Mutations::mutate (seeds[i % seeds.size()], random, 12)));
        ASSERT_TRUE (kbm.replaceWithText (Mutations::mutate (seedMappings[i % seedMappings.size()], random, 6)));

        juce::String name;
        if (ScalaFiles::loadScale (engine, scl, name).isNotEmpty())
        {
            ++refused;
            ASSERT_EQ (table (engine), before) << i;
            ASSERT_EQ (engine.getIntervals(), intervals) << i;
        }
        // An accepted scale may change the engine freely, but in either case the table must be
        // playable.
        expectPlayableTable (engine, "scale " + juce::String (i));

        // The mapping baseline is taken after the scale step, since that step may already have
        // changed the table.
        const auto mapped = table (engine);
        if (ScalaFiles::loadKeyboardMapping (engine, kbm).isNotEmpty())
        {
            ASSERT_EQ (table (engine), mapped) << i;
        }
        expectPlayableTable (engine, "mapping " + juce::String (i));
    }
    folder.deleteRecursively();
    // At least one refusal must occur, or the unchanged-state checks above never ran.
    EXPECT_GT (refused, 0);
}

TEST (ScalaFilesRobustness, DecodesEncodingsAndRefusesMalformedText)
{
    struct Case { const char* what; std::string bytes; const char* text; };   // text nullptr: refused
    // Byte strings holding zeros are built with an explicit length so the embedded zero bytes are
    // kept.
    const Case cases[] = {
        { "UTF-8", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac" },
        { "UTF-8 with its mark", "\xef\xbb\xbf" "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac" },
        { "legacy Western code page", "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac" },
        { "UTF-16, little-endian", std::string ("\xff\xfe" "c\0a\0f\0\xe9\0 \0\xac\x20", 14), "caf\xc3\xa9 \xe2\x82\xac" },
        { "UTF-16, big-endian, a surrogate pair", std::string ("\xfe\xff\xd8\x3c\xdf\xb9", 6), "\xf0\x9f\x8e\xb9" },
        { "malformed UTF-8 behind its mark", "\xef\xbb\xbf" "caf\xe9", nullptr },
        { "a lone surrogate in UTF-16", std::string ("\xff\xfe" "a\0\x00\xd8", 6), nullptr },
        { "odd-length UTF-16", std::string ("\xff\xfe" "a\0b", 5), nullptr },
        { "a zero byte", std::string ("100.0\n\0\xff", 8), nullptr },
    };
    for (const auto& c : cases)
    {
        // Starting from a known value shows that a refusal leaves the output untouched.
        juce::String text ("untouched");
        const auto error = ScalaFiles::decodeText (c.bytes.data(), c.bytes.size(), text);
        if (c.text == nullptr)
        {
            EXPECT_TRUE (error.isNotEmpty()) << c.what;
            EXPECT_EQ (text, "untouched") << c.what;
        }
        else
        {
            EXPECT_TRUE (error.isEmpty()) << c.what << ": " << error;
            // Expected texts are written as UTF-8 and decoded the same way before comparing.
            EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 (c.text))) << c.what;
        }
    }
}

// Inputs that once over-read the heap: malformed UTF-8 the framework's own check let through.
TEST (ScalaFilesRobustness, FuzzFoundFilesAreRefusedCleanly)
{
    const auto folder = uniqueScratchFolder ("tessaline-scala-findings");
    ASSERT_TRUE (folder.createDirectory());
    TuningEngine engine;
    engine.setBuiltInPreset (JustIntonation);
    const auto before = table (engine);

    juce::String name;
    // FuzzFindings writes each found file into the scratch folder. Each must be refused with a
    // message naming its cause, and the table must be what it was before.
    const auto scaleError = ScalaFiles::loadScale (engine, FuzzFindings::write (folder, "e9-utf8.scl"), name);
    EXPECT_TRUE (scaleError.contains ("no usable pitch")) << scaleError;
    const auto mappingError = ScalaFiles::loadKeyboardMapping (engine, FuzzFindings::write (folder, "min-kbm-utf8.kbm"));
    EXPECT_TRUE (mappingError.contains ("7 data lines")) << mappingError;
    EXPECT_EQ (table (engine), before);
    folder.deleteRecursively();
}

// A degree below the tonic is written in negative cents, and must come back from the file.
TEST (ScalaFilesRobustness, ScalesRoundTripThroughTheirFilesExactly)
{
    const auto folder = uniqueScratchFolder ("tessaline-scala-roundtrip");
    ASSERT_TRUE (folder.createDirectory());
    TuningEngine engine;
    // neg-ratio.scl must load with a degree one octave below the tonic: intervals 0, -1200, 1200.
    ASSERT_FALSE (ScalaFiles::completeLoadScala (engine, FuzzFindings::write (folder, "neg-ratio.scl")).isVoid());
    ASSERT_EQ (engine.getIntervals(), (std::vector<double> { 0.0, -1200.0, 1200.0 }));

    std::vector<double> big { 0.0 };
    // The large case has 16000 degrees from -299.925 to 900 cents in steps of 0.075, mixing
    // negative and positive degrees.
    for (int k = 1; k <= 16000; ++k)
        big.push_back (k * 0.075 - 300.0);

    for (const auto& [name, intervals] : { std::pair<juce::String, std::vector<double>> { "x", engine.getIntervals() },
                                           { "Below and above", { 0.0, -701.955001, -0.5, 386.313714, 1200.0 } },
                                           { "Sixteen thousand", big } })
    {
        TuningEngine source;
        source.setCustomIntervals (intervals, name);
        source.activateCustomTuning();
        const auto file = folder.getChildFile ("out.scl");
        ASSERT_TRUE (ScalaFiles::completeSaveScala (source, file)) << name;

        TuningEngine reader;
        EXPECT_EQ (ScalaFiles::completeLoadScala (reader, file), juce::var (name));
        const auto read = reader.getIntervals();
        ASSERT_EQ (read.size(), intervals.size()) << name;
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_NEAR (read[i], intervals[i], 5e-7) << name << ", degree " << i;
    }
    folder.deleteRecursively();
}
