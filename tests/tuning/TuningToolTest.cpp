/*
 * Tests run the tuning tool's commands in process through TuningCommands::run. Each test passes an
 * argument list and a Context, then checks the returned exit code and the text collected in
 * ctx.out and ctx.err. The fixture makes a scratch folder and writes a twelve-step equal-tempered
 * Scala scale into it before each test, and removes the folder afterwards. Tests cover the
 * frequency table and its options, the refusal cases with their exit codes and messages, the scale
 * generators, the HTML output and note naming.
 */
#include <gtest/gtest.h>

#include "tools/tuning/TuningCommands.h"
#include "tuning/ScalaFiles.h"

#include <cmath>
#include <cstdio>

class TuningTool : public ::testing::Test
{
protected:
    // Only the path is used: SetUp turns it into a directory, so every file a test writes sits
    // inside it.
    juce::TemporaryFile folder;
    juce::File twelve;

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        // A scale whose description line is "12-TET" and whose eleven steps are 100 cents apart,
        // closing on the 2/1 octave.
        twelve = write ("twelve.scl", "! twelve.scl\n!\n12-TET\n12\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n"
                                      "700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n");
    }

    // Deletes the folder with every file the test wrote into it.
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getFile().getChildFile (name);
        // With line endings given as nullptr, the text is written as it is, so the "\n" endings in
        // each fixture stay as written.
        EXPECT_TRUE (f.replaceWithText (text, false, false, nullptr));
        return f;
    }

    int run (const juce::StringArray& args, TuningCommands::Context& ctx) { return TuningCommands::run (args, ctx); }

    // trimEnd drops the final newline first, so the split does not end in an empty row.
    static juce::StringArray lines (const juce::String& text) { return juce::StringArray::fromLines (text.trimEnd()); }
};

TEST_F (TuningTool, TwelveToneTableAt440IsExact)
{
    TuningCommands::Context ctx;
    ASSERT_EQ (run ({ "table", twelve.getFullPathName() }, ctx), 0) << ctx.err;

    const auto rows = lines (ctx.out);
    // One header row plus one row for each MIDI key from 0 to 127.
    ASSERT_EQ (rows.size(), 129);
    EXPECT_EQ (rows[0], juce::String ("note\tname\thz\tcents"));

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    for (int n = 0; n < 128; ++n)
    {
        char expected[128];
        // The expected row is rebuilt from the equal-tempered formula. For n = 60 that gives name
        // "C" and octave 60 / 12 - 1 = 4, so "C4", and 440 × 2^(-9/12) = 261.625565 Hz.
        std::snprintf (expected, sizeof (expected), "%d\t%s%d\t%.6f\t0.000", n, names[n % 12], n / 12 - 1,
                       440.0 * std::pow (2.0, (n - 69) / 12.0));
        EXPECT_EQ (rows[n + 1], juce::String (expected));
    }

    EXPECT_EQ (rows[70], juce::String ("69\tA4\t440.000000\t0.000"));
    EXPECT_EQ (rows[61], juce::String ("60\tC4\t261.625565\t0.000"));
}

TEST_F (TuningTool, TableOptions)
{
    // A Scala keyboard mapping of 12 keys over keys 0 to 127, middle key 60, with 450 Hz placed on
    // key 69 and every key mapped to its own degree.
    const auto kbm = write ("ref.kbm", "12\n0\n127\n60\n69\n450.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");

    struct Case { juce::StringArray extra; int note; double hz; };
    const Case cases[] = {
        { { "--a4", "432" }, 69, 432.0 },
        { { "--kbm", kbm.getFullPathName() }, 69, 450.0 },
        // The master tune moves the mapped keys by A4 / 440 (it used to replace the mapping's reference).
        { { "--kbm", kbm.getFullPathName(), "--a4", "430" }, 69, 450.0 * 430.0 / 440.0 },
        { { "--tonic", "2" }, 62, 440.0 * std::pow (2.0, -7.0 / 12.0) },
        { { "--stretch", "1.1" }, 81, 440.0 * std::pow (2.0, (double) 1.1f) }, // the engine keeps a float
    };

    for (const auto& c : cases)
    {
        juce::StringArray args { "table", twelve.getFullPathName() };
        args.addArray (c.extra);

        TuningCommands::Context ctx;
        ASSERT_EQ (run (args, ctx), 0) << ctx.err;
        // Row c.note + 1 skips the header. Field 2 of the tab-separated row holds the frequency in
        // hertz.
        const auto fields = juce::StringArray::fromTokens (lines (ctx.out)[c.note + 1], "\t", {});
        EXPECT_NEAR (fields[2].getDoubleValue(), c.hz, 1e-6) << args.joinIntoString (" ");
    }
}

TEST_F (TuningTool, RefusesBadArgumentsAndUnreadableInput)
{
    const auto path = twelve.getFullPathName();
    // The parent folder is never created, so writing to this path must fail.
    const auto unwritable = folder.getFile().getChildFile ("missing folder").getChildFile ("x.scl").getFullPathName();

    // Bad arguments are expected to give exit code 2, and files that cannot be read or written to
    // give 1. In both cases nothing is printed to out.
    struct Case { juce::StringArray args; int code; const char* mention; };
    const Case cases[] = {
        { {}, 2, "usage" },
        { { "transpose" }, 2, "unknown command" },
        { { "table" }, 2, "exactly one scale file" },
        { { "table", path, path }, 2, "exactly one scale file" },
        { { "table", path, "--tonic" }, 2, "needs a value" },
        { { "table", path, "--tonic", "12" }, 2, "--tonic" },
        { { "table", path, "--tonic", "2.5" }, 2, "--tonic" },
        { { "table", path, "--a4", "abc" }, 2, "--a4" },
        { { "table", path, "--a4", "nan" }, 2, "--a4" },
        { { "table", path, "--stretch", "2" }, 2, "--stretch" },
        { { "table", path, "--transpose", "2" }, 2, "unknown option" },
        { { "table", "nowhere.scl" }, 1, "does not exist" },
        { { "table", folder.getFile().getFullPathName() }, 1, "folder" },
        { { "table", write ("empty.scl", "Nothing\n3\n").getFullPathName() }, 1, "no usable pitch" },
        { { "table", path, "--kbm", write ("short.kbm", "12\n0\n").getFullPathName() }, 1, "7 data lines" },
        { { "html", path }, 2, "output file" },
        { { "html", path, folder.getFile().getFullPathName() }, 1, "could not write" },
        { { "edo" }, 2, "edo needs" },
        { { "edo", "73" }, 2, "2 to 72" },
        { { "edo", "12", "50" }, 2, "PERIOD" },
        { { "harmonic", "8" }, 2, "START and END" },
        { { "harmonic", "8", "8" }, 2, "END" },
        { { "rank2", "1200", "1200", "12" }, 2, "GENERATOR" },
        { { "rank2", "700", "1200", "32" }, 2, "COUNT" },
        { { "edo", "12", "--out", unwritable }, 1, "could not write" },
    };

    for (const auto& c : cases)
    {
        TuningCommands::Context ctx;
        EXPECT_EQ (run (c.args, ctx), c.code) << c.args.joinIntoString (" ");
        EXPECT_TRUE (ctx.err.contains (c.mention)) << c.args.joinIntoString (" ") << ": " << ctx.err;
        EXPECT_TRUE (ctx.out.isEmpty()) << c.args.joinIntoString (" ");
    }
}

TEST_F (TuningTool, GeneratorsPrintOrWriteTheirSets)
{
    TuningCommands::Context ctx;
    // The ratios 8/8 to 16/8 in cents: one line per harmonic, for example 9/8 gives 203.910002.
    ASSERT_EQ (run ({ "harmonic", "8", "16" }, ctx), 0);
    EXPECT_EQ (ctx.out, juce::String ("0.000000\n203.910002\n386.313714\n551.317942\n701.955001\n840.527662\n"
                                      "968.825906\n1088.268715\n1200.000000\n"));

    TuningCommands::Context edo;
    ASSERT_EQ (run ({ "edo", "19" }, edo), 0);
    EXPECT_EQ (lines (edo.out).size(), 20);
    EXPECT_EQ (lines (edo.out)[1], juce::String ("63.157895"));

    const auto out = folder.getFile().getChildFile ("meantone.scl");
    TuningCommands::Context rank2;
    ASSERT_EQ (run ({ "rank2", "696.6", "1200", "12", "--out", out.getFullPathName() }, rank2), 0) << rank2.err;
    EXPECT_TRUE (rank2.out.isEmpty());

    ScalaFiles::Scale scale;
    ASSERT_TRUE (ScalaFiles::readScaleFile (out, scale).isEmpty());
    EXPECT_EQ (scale.name, juce::String ("Rank-2: 12 steps of 696.6 cents in 1200 cents"));
    // The generator's multiples from -5 to 6, reduced into the 1200-cent period and sorted. For
    // example -5 × 696.6 + 3 × 1200 = 117, and 2 × 696.6 - 1200 = 193.2. The period closes the
    // list.
    const std::vector<double> expected { 0, 117, 193.2, 310.2, 386.4, 503.4, 579.6, 696.6, 813.6, 889.8, 1006.8, 1083, 1200 };
    ASSERT_EQ (scale.intervals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (scale.intervals[i], expected[i], 1e-6);
}

TEST_F (TuningTool, HtmlDocumentsTheLoadedScale)
{
    const auto out = folder.getFile().getChildFile ("doc.html");
    TuningCommands::Context ctx;
    ASSERT_EQ (run ({ "html", twelve.getFullPathName(), out.getFullPathName() }, ctx), 0) << ctx.err;

    const auto text = out.loadFileAsString();
    // The page begins with a doctype followed by a CRLF line ending.
    EXPECT_TRUE (text.startsWith ("<!DOCTYPE html>\r\n"));
    // The heading takes the description line of the loaded scale.
    EXPECT_TRUE (text.contains ("<h1>12-TET</h1>"));
}

TEST (TuningToolNames, NoteNames)
{
    // Key 60 is C4, so key 0 falls in octave -1 and key 127 is G9.
    EXPECT_EQ (TuningCommands::noteName (0), juce::String ("C-1"));
    EXPECT_EQ (TuningCommands::noteName (60), juce::String ("C4"));
    EXPECT_EQ (TuningCommands::noteName (61), juce::String ("C#4"));
    EXPECT_EQ (TuningCommands::noteName (69), juce::String ("A4"));
    EXPECT_EQ (TuningCommands::noteName (127), juce::String ("G9"));
}
