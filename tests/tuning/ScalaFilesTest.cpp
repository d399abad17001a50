/*
 * Exercises the Scala tuning-file reader and writer. It covers single pitch lines and leading
 * integers, whole scale texts, keyboard-mapping texts, the exact text each writer produces, and
 * round trips from writer back to reader. Most tests are tables: each row goes through a parser
 * and its outputs are compared with the expected values. Refusal cases check that a non-empty
 * error string comes back and that the output object keeps what it held before the call. The
 * fixture near the end makes a temporary folder per test, so size limits, missing files and
 * folders can be checked on real files.
 */
#include <gtest/gtest.h>

#include "tuning/ScalaFiles.h"

#include <cmath>
#include <limits>

namespace
{
    // NaN marks a row whose line must be refused; rows are tested with std::isnan because NaN
    // never compares equal to itself.
    const double unusable = std::numeric_limits<double>::quiet_NaN();

    // Ends every line, the last one included, with CR LF, so the parser sees Windows-style text.
    juce::String crlf (std::initializer_list<const char*> lines)
    {
        juce::String text;
        for (auto* l : lines)
            text << l << "\r\n";
        return text;
    }

    // Like crlf but with bare LF line ends.
    juce::String lf (std::initializer_list<const char*> lines)
    {
        juce::String text;
        for (auto* l : lines)
            text << l << "\n";
        return text;
    }

    // Converts a frequency ratio to cents as 1200 times its base-2 log, so ratio (1.5) is about
    // 701.955 and ratio (2.0) is exactly 1200.
    double ratio (double r) { return 1200.0 * std::log2 (r); }
}

//==============================================================================
TEST (ScalaPitchLine, ReadsFirstTokenOnly)
{
    struct Case { const char* line; double cents; }; // NaN: the line carries no usable pitch
    // Ratio rows are checked against ratio (), computed here in the test, within the 1e-9
    // tolerance used below.
    const Case cases[] = {
        { "701.955 ! 3/2",       701.955 },            // only the token decides: cents, not 701.955 / 2
        { "3/2 fifth",           ratio (1.5) },
        { "3/2",                 ratio (1.5) },
        { "\t386.3137\tthird",   386.3137 },
        { "5",                   ratio (5.0) },         // no "." and no "/": a ratio (2786.31 cents)
        { "2 octave",            1200.0 },
        { "1/1",                 0.0 },
        { "1/2",                 -1200.0 },            // ratios below 1 are kept
        { "100.",                100.0 },
        { "0.0",                 0.0 },
        { "-50.0",               -50.0 },              // below the tonic, as the writer puts 1/2 back
        { "-1200.000000",        -1200.0 },
        { "-0.0",                0.0 },
        { "0/1",                 unusable },
        { "1/0",                 unusable },
        { "-3/2",                unusable },
        { "0",                   unusable },
        { "-2",                  unusable },
        { "fifth",               unusable },
        { "nan.0",               unusable },                 // non-finite values
        { "inf.0",               unusable },
        { "inf",                 unusable },
        { "1e999.0",             unusable },
        { "1e999/1",             unusable },
        { "1e300/1e-300",        unusable },                 // ratio overflows
        { "1e-300/1e300",        unusable },                 // ratio underflows to 0
        { "1000000.5",           unusable },            // beyond what the engine installs
        { "1000000.0",           1000000.0 },           // just inside
        { "1/1e-300",            unusable },            // about 1.2 million cents
        { "",                    unusable },
    };

    for (const auto& c : cases)
    {
        // A sentinel no row expects, so a parse that reports success without writing its output
        // fails the comparison.
        double cents = -12345.0;
        const bool ok = ScalaFiles::parsePitchLine (c.line, cents);
        // Success must match exactly the rows whose expectation is not NaN, so accepted and
        // refused lines are both checked.
        EXPECT_EQ (ok, ! std::isnan (c.cents)) << "line: " << c.line;

        if (ok && ! std::isnan (c.cents))
        {
            EXPECT_NEAR (cents, c.cents, 1e-9) << "line: " << c.line;
            // Where the expected value is not negative, the result must not carry a negative sign
            // bit either; "-0.0" read as negative zero would still pass EXPECT_NEAR, so this
            // catches it.
            EXPECT_TRUE (c.cents < 0.0 || ! std::signbit (cents)) << "line: " << c.line;
        }
    }
}

TEST (ScalaPitchLine, LeadingIntSaturatesLikeAtoiWithoutOverflow)
{
    // Leading blanks are skipped, an optional sign is taken, reading stops at the first non-digit,
    // and text that starts without a digit gives 0.
    EXPECT_EQ (ScalaFiles::leadingInt (" 12 notes"), 12);
    EXPECT_EQ (ScalaFiles::leadingInt ("-7"), -7);
    EXPECT_EQ (ScalaFiles::leadingInt ("+3"), 3);
    EXPECT_EQ (ScalaFiles::leadingInt ("x"), 0);
    EXPECT_EQ (ScalaFiles::leadingInt (""), 0);
    EXPECT_EQ (ScalaFiles::leadingInt ("12.9"), 12);
    // Twenty digits exceed int, and the result is clamped to the int limits instead of wrapping.
    EXPECT_EQ (ScalaFiles::leadingInt ("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ (ScalaFiles::leadingInt ("-99999999999999999999"), std::numeric_limits<int>::min());
}

//==============================================================================
TEST (ScalaScaleText, ReadsScales)
{
    // what labels the case in failure output; intervals always start with 0.0 for the tonic, which
    // the texts never list.
    struct Case
    {
        const char* what;
        juce::String text;
        const char* description;
        std::vector<double> intervals;
    };

    // In the "Skips" row, "-50" has neither "." nor "/", so it is read as a ratio and refused,
    // like "0/1" and "nonsense"; only "1/1" (0 cents) and "5" count toward the declared 2.
    const Case cases[] = {
        { "comments, a blank-led count, ratio period",
          crlf ({ "! a.scl", "!", "Meantone", " 2", "696.578", "2/1" }),
          "Meantone", { 0.0, 696.578, 1200.0 } },
        { "an empty description is still the description",
          lf ({ "! e.scl", "", "3", "100.0", "200.0", "300.0" }),
          "", { 0.0, 100.0, 200.0, 300.0 } },
        { "an empty line in the count's place is a count of 0, so one pitch is taken",
          lf ({ "Desc", "", "100.0", "200.0" }),
          "Desc", { 0.0, 100.0 } },
        { "empty lines and comments between pitches are skipped",
          lf ({ "Gaps", "3", "", "100.0", "! note", "   ", "200.0", "", "2/1" }),
          "Gaps", { 0.0, 100.0, 200.0, 1200.0 } },
        { "reading stops at the declared count",
          lf ({ "Short", "2", "100.0", "200.0", "300.0", "400.0" }),
          "Short", { 0.0, 100.0, 200.0 } },
        { "ignored lines do not count",
          lf ({ "Skips", "2", "-50", "0/1", "nonsense", "1/1", "5" }),
          "Skips", { 0.0, 0.0, ratio (5.0) } },
        { "a count of 0 still takes one pitch",
          lf ({ "Zero", "0", "100.0", "200.0" }),
          "Zero", { 0.0, 100.0 } },
        { "a negative count still takes one pitch",
          lf ({ "Neg", "-4", "300.0", "400.0" }),
          "Neg", { 0.0, 300.0 } },
        { "pitches are neither sorted nor folded",
          lf ({ "Raw", "3", "700.0", "3/1", "200.0" }),
          "Raw", { 0.0, 700.0, ratio (3.0), 200.0 } },
        { "trailing text after the pitch, including a ratio, is ignored",
          lf ({ "Tail", "2", "701.955 ! 3/2", "1200.0 ! 2/1 octave" }),
          "Tail", { 0.0, 701.955, 1200.0 } },
        { "a description is trimmed; lone CR line ends",
          juce::String ("  Mac  \r12\r100.0\r"),
          "Mac", { 0.0, 100.0 } },
    };

    for (const auto& c : cases)
    {
        ScalaFiles::Scale scale;
        // An empty returned string means success; ASSERT ends the test on a refusal, because the
        // checks below would read intervals that may not exist.
        ASSERT_TRUE (ScalaFiles::parseScale (c.text, scale).isEmpty()) << c.what;
        EXPECT_EQ (scale.description, juce::String (c.description)) << c.what;
        // Parsed text alone takes the description as the name; naming after the file is checked in
        // the fixture tests.
        EXPECT_EQ (scale.name, scale.description) << c.what;
        ASSERT_EQ (scale.intervals.size(), c.intervals.size()) << c.what;

        for (size_t i = 0; i < c.intervals.size(); ++i)
            EXPECT_NEAR (scale.intervals[i], c.intervals[i], 1e-9) << c.what << ", value " << i;
    }
}

TEST (ScalaScaleText, RefusesTextWithoutUsablePitch)
{
    // The third text declares 12 pitches but lists none, and the fourth lists only values
    // parsePitchLine refuses, so none of them yields a pitch.
    const juce::String texts[] = {
        "",
        lf ({ "! only comments" }),
        lf ({ "Name", "12" }),
        lf ({ "Name", "2", "-100", "0/1", "nan.0", "1e999.0" }),
    };

    for (const auto& text : texts)
    {
        ScalaFiles::Scale scale;
        // Marker value: a refused parse must leave the output as it was.
        scale.description = "untouched";
        EXPECT_TRUE (ScalaFiles::parseScale (text, scale).isNotEmpty()) << text;
        EXPECT_EQ (scale.description, juce::String ("untouched"));
    }
}

//==============================================================================
TEST (ScalaKeyboardMapping, ReadsMappings)
{
    ScalaFiles::KeyboardMappingFile m;
    // After the comment come seven header values in this order: map size, first note, last note,
    // middle note, reference note, reference frequency and octave degree; text after a header
    // value, like "Hz" or "! A", is skipped. Six entries follow here, and the sixth, 99, falls
    // past the map size of 5.
    ASSERT_TRUE (ScalaFiles::parseKeyboardMapping (lf ({ "! m.kbm", "5", "10", "100", " 60 ", "69 ! A", "432.5 Hz", "12",
                                                         "! entries", "0", "X", "x", "x ! unmapped", "4", "99" }), m)
                     .isEmpty());
    EXPECT_EQ (m.mapSize, 5);
    EXPECT_EQ (m.firstNote, 10);
    EXPECT_EQ (m.lastNote, 100);
    EXPECT_EQ (m.middleNote, 60);
    EXPECT_EQ (m.referenceNote, 69);
    EXPECT_DOUBLE_EQ (m.referenceFrequency, 432.5);
    EXPECT_EQ (m.octaveDegree, 12);
    // "X" is unmapped like "x"; the first token decides, so "x ! unmapped" is unmapped too.
    // Entries beyond the map size are ignored.
    EXPECT_EQ (m.mapping, (std::vector<int> { 0, -1, -1, -1, 4 }));

    // Text after the first token never changes an entry.
    ScalaFiles::KeyboardMappingFile tokens;
    ASSERT_TRUE (ScalaFiles::parseKeyboardMapping (lf ({ "4", "0", "127", "60", "69", "440", "12",
                                                         "x\t! tab", "7 ! seven", "X x", "3x" }), tokens)
                     .isEmpty());
    // The first tokens are "x", "7", "X" and "3x"; the last reads as 3, so an entry is taken from
    // its leading digits.
    EXPECT_EQ (tokens.mapping, (std::vector<int> { -1, 7, -1, 3 }));
}

TEST (ScalaKeyboardMapping, KeepsTheEntriesAsListed)
{
    // Missing entries used to continue the identity mapping and a map size below 1 meant twelve keys;
    // now keys past the listed entries are unmapped and a size of 0 is a linear mapping, without entries.
    struct Case { juce::String text; int mapSize; std::vector<int> mapping; };
    // With map size 4 only one entry is listed, and the mapping holds just that one. A size of 0
    // keeps no entries, even when some follow, and a size of 1 keeps its single entry.
    const Case cases[] = {
        { lf ({ "4", "0", "127", "60", "60", "440", "4", "3" }), 4, { 3 } },
        { lf ({ "0", "0", "127", "60", "69", "440", "12" }), 0, {} },
        { lf ({ "0", "0", "127", "60", "69", "440", "0", "5", "x", "7" }), 0, {} },
        { lf ({ "1", "0", "127", "64", "64", "440", "1", "0" }), 1, { 0 } },
    };

    for (const auto& c : cases)
    {
        ScalaFiles::KeyboardMappingFile m;
        ASSERT_TRUE (ScalaFiles::parseKeyboardMapping (c.text, m).isEmpty()) << c.text;
        EXPECT_EQ (m.mapSize, c.mapSize);
        EXPECT_EQ (m.mapping, c.mapping) << c.text;
    }
}

TEST (ScalaKeyboardMapping, RefusalsNameTheLine)
{
    struct Case { juce::String text; const char* mention; };
    const Case cases[] = {
        { lf ({ "! negative size", "-3", "0", "127", "60", "69", "440", "12" }), "line 2: The map size" },
        { lf ({ "12", "-1", "127", "60", "69", "440", "12" }), "line 2: The first note" },
        { lf ({ "12", "0", "128", "60", "69", "440", "12" }), "line 3: The last note" },
        { lf ({ "0", "0", "127", "200", "69", "440", "12" }), "line 4: The middle note" },
        { lf ({ "0", "0", "127", "60", "", "! c", "-5", "440", "12" }), "line 7: The reference note" },
        { lf ({ "0", "0", "127", "60", "69", "0.0", "12" }), "line 6: The reference frequency" },
        { lf ({ "0", "0", "127", "60", "69", "nan", "12" }), "line 6: The reference frequency" },
        { lf ({ "0", "0", "127", "60", "69", "1e7", "12" }), "line 6: The reference frequency" },
        { lf ({ "12", "0", "127", "60", "69", "440", "-12", "0" }), "line 7: The formal octave degree" },
        { lf ({ "3", "0", "127", "60", "60", "440", "3", "0", "! a comment", "-1" }), "line 10: A mapping entry" },
        { lf ({ "12", "0", "127", "60", "69", "440", "12", "0", "1", "2", "3", "4", "5", "6", "7", "8", "x ! A" }),
          "line 17: The reference note 69 falls on entry 9 of the pattern, which is x" },
        { lf ({ "12", "0", "127", "60", "57", "440", "12", "0", "1", "2" }),
          "line 5: The reference note 57 falls on entry 9 of the pattern, which is not listed" },
    };

    for (const auto& c : cases)
    {
        ScalaFiles::KeyboardMappingFile m;
        // Sentinel map size: every refusal must leave the output untouched.
        m.mapSize = -99;
        const auto error = ScalaFiles::parseKeyboardMapping (c.text, m);
        // startsWith pins the exact line number at the very front of each message.
        EXPECT_TRUE (error.startsWith (c.mention)) << c.text << "\n" << error;
        EXPECT_EQ (m.mapSize, -99);
    }
}

TEST (ScalaKeyboardMapping, NeedsSevenDataLines)
{
    ScalaFiles::KeyboardMappingFile m;
    m.mapSize = -99;
    // Once comments and the blank line are skipped, only six values remain, one short of the seven
    // header values.
    EXPECT_TRUE (ScalaFiles::parseKeyboardMapping (lf ({ "! c", "12", "", "0", "127", "60", "! c", "69", "440.0" }), m)
                     .isNotEmpty());
    // An empty text is refused the same way, and neither call touches the output.
    EXPECT_TRUE (ScalaFiles::parseKeyboardMapping ({}, m).isNotEmpty());
    EXPECT_EQ (m.mapSize, -99);
}

//==============================================================================
TEST (ScalaWriting, ScaleTextIsCrLfWithSixDecimals)
{
    // The writer emits a comment with the name and ".scl", a lone "!", the name, the count of
    // values after the first (3 here), then those values with six decimals; the leading 0.0 is
    // never written.
    EXPECT_EQ (ScalaFiles::scaleText ("Just Intonation", { 0.0, 111.73, 203.91, 1200.0 }),
               juce::String ("! Just Intonation.scl\r\n!\r\nJust Intonation\r\n3\r\n"
                             "111.730000\r\n203.910000\r\n1200.000000\r\n"));

    // A name never breaks the line structure.
    EXPECT_EQ (ScalaFiles::scaleText ("two\nlines", { 0.0, 1200.0 }),
               juce::String ("! two lines.scl\r\n!\r\ntwo lines\r\n1\r\n1200.000000\r\n"));

    // A list holding only the tonic gives a count of 0 and no pitch lines.
    EXPECT_EQ (ScalaFiles::scaleText ("Empty", { 0.0 }), juce::String ("! Empty.scl\r\n!\r\nEmpty\r\n0\r\n"));
    const auto huge = ScalaFiles::sixDecimals (1e45); // longer than juce::String's 48-character buffer
    EXPECT_TRUE (huge.length() > 48 && huge.endsWith (".000000")) << huge;
    // Negative values keep their sign and their leading zero.
    EXPECT_EQ (ScalaFiles::sixDecimals (-0.5), juce::String ("-0.500000"));
}

TEST (ScalaWriting, KeyboardMappingTextIsCrLf)
{
    ScalaFiles::KeyboardMappingFile m;
    m.mapSize = 3;
    m.firstNote = 1;
    m.lastNote = 120;
    m.middleNote = 62;
    m.referenceNote = 70;
    m.referenceFrequency = 261.625565;
    m.octaveDegree = 5;
    m.mapping = { 0, -1, 4 };

    // The header is written one value per line in the order the reader expects, then each entry,
    // with -1 written as "x".
    EXPECT_EQ (ScalaFiles::keyboardMappingText ("Scale", m),
               juce::String ("! Keyboard mapping for Scale\r\n! Generated by scala-tuning-engine module\r\n"
                             "3\r\n1\r\n120\r\n62\r\n70\r\n261.625565\r\n5\r\n0\r\nx\r\n4\r\n"));

    // No entries, none written: keys past the listed entries are unmapped (an identity pattern used to be written).
    m.mapping.clear();
    // With no entries, the text ends right after the octave degree.
    EXPECT_TRUE (ScalaFiles::keyboardMappingText ("Scale", m).endsWith ("261.625565\r\n5\r\n"));
}

TEST (ScalaWriting, WrittenFilesReadBack)
{
    const std::vector<double> values { 0.0, 100.123456, 701.955001, 1902.0 };
    ScalaFiles::Scale scale;
    // EXPECT_EQ demands bit-equal doubles. That holds here because each value has at most six
    // decimals, so the written digits are the same ones the literals above hold.
    ASSERT_TRUE (ScalaFiles::parseScale (ScalaFiles::scaleText ("Round trip", values), scale).isEmpty());
    EXPECT_EQ (scale.name, juce::String ("Round trip"));
    EXPECT_EQ (scale.intervals, values);

    // A ratio a hair below 1/1 (found by fuzzing) is a few hundred-millionths of a cent below zero: it
    // is written as zero, not "-0.000000", so the written file reads back and writes again as itself.
    ASSERT_TRUE (ScalaFiles::parseScale ("Hair\n2\n4444444444226/4444444444444\n2/1\n", scale).isEmpty());
    // The ratio is just below 1, so its cents are a tiny negative number.
    ASSERT_LT (scale.intervals[1], 0.0);
    const auto written = ScalaFiles::scaleText ("Hair", scale.intervals);
    EXPECT_TRUE (written.contains ("\r\n0.000000\r\n")) << written;
    ScalaFiles::Scale reread;
    ASSERT_TRUE (ScalaFiles::parseScale (written, reread).isEmpty());
    // Writing the re-read values must give the same text, so a write and read settle after one
    // round.
    EXPECT_EQ (ScalaFiles::scaleText ("Hair", reread.intervals), written);

    // Every value comes back exactly, the frequency too, whatever its digits.
    ScalaFiles::KeyboardMappingFile m, back;
    m.mapSize = 4;
    m.firstNote = 3;
    m.lastNote = 99;
    m.middleNote = 61;
    m.referenceNote = 66;
    m.referenceFrequency = 261.6255653005986;
    m.octaveDegree = 7;
    // Three entries under a map size of 4: the round trip keeps the list as given, with -1 going
    // out as "x" and coming back as -1.
    m.mapping = { 3, 1, -1 };
    ASSERT_TRUE (ScalaFiles::parseKeyboardMapping (ScalaFiles::keyboardMappingText ("x", m), back).isEmpty());
    EXPECT_EQ (back.mapSize, 4);
    EXPECT_EQ (back.firstNote, 3);
    EXPECT_EQ (back.lastNote, 99);
    EXPECT_EQ (back.middleNote, 61);
    EXPECT_EQ (back.referenceNote, 66);
    // Exact equality, not EXPECT_DOUBLE_EQ, so the written frequency must carry every digit the
    // double needs.
    EXPECT_EQ (back.referenceFrequency, m.referenceFrequency);
    EXPECT_EQ (back.octaveDegree, 7);
    EXPECT_EQ (back.mapping, m.mapping);
}

//==============================================================================
class ScalaFileReading : public ::testing::Test
{
protected:
    // Only a unique path is taken from juce::TemporaryFile. SetUp makes a folder at that path, and
    // TearDown removes it along with every file written into it.
    juce::TemporaryFile folder;

    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getFile().getChildFile (name);
        // No header bytes and no line-end conversion (nullptr), so each case's text reaches the
        // parser unchanged.
        EXPECT_TRUE (f.replaceWithText (text, false, false, nullptr));
        return f;
    }
};

TEST_F (ScalaFileReading, EmptyDescriptionNamesTheScaleAfterItsFile)
{
    ScalaFiles::Scale scale;
    // The description line is empty, so the name comes from the file name without its extension;
    // the count of 12 with one listed pitch keeps only that pitch.
    ASSERT_TRUE (ScalaFiles::readScaleFile (write ("my tuning.scl", lf ({ "!", "", "12", "100.0" })), scale).isEmpty());
    EXPECT_EQ (scale.name, juce::String ("my tuning"));
    EXPECT_EQ (scale.intervals, (std::vector<double> { 0.0, 100.0 }));
}

TEST_F (ScalaFileReading, ByteOrderMarkIsNotText)
{
    auto f = folder.getFile().getChildFile ("bom.scl");
    // The leading marker bytes must be skipped, so that the first line still reads as a comment
    // and "With mark" becomes the description.
    ASSERT_TRUE (f.replaceWithData ("\xef\xbb\xbf! bom.scl\nWith mark\n1\n3/2\n", 29));

    ScalaFiles::Scale scale;
    ASSERT_TRUE (ScalaFiles::readScaleFile (f, scale).isEmpty());
    EXPECT_EQ (scale.name, juce::String ("With mark"));
    EXPECT_EQ (scale.numDegrees(), 1);
}

TEST_F (ScalaFileReading, RefusesWhatIsNotAReadableTuningFile)
{
    // A valid scale followed by one long comment: exactly at the limit it is read, one byte more is refused.
    const juce::String head = "Scale\n1\n100.0\n";
    // padded (n) yields maxFileBytes + n characters, all single-byte: head plus (maxFileBytes −
    // head length + n) "!" characters. So padded (0) is exactly at the limit, and padded (1) is
    // one byte over it.
    const auto padded = [&] (int extra)
    { return head + juce::String::repeatedString ("!", (int) ScalaFiles::maxFileBytes - head.length() + extra); };
    const auto big = padded (1), exact = padded (0);

    // Each file is paired with a word its error must contain: a default File, a missing path, the
    // folder itself, an oversize file and two files with no usable pitch.
    const struct { juce::File file; const char* mention; } cases[] = {
        { juce::File(), "No file" },
        { folder.getFile().getChildFile ("missing.scl"), "does not exist" },
        { folder.getFile(), "folder" },
        { write ("big.scl", big), "1 MB" },
        { write ("empty.scl", {}), "no usable pitch" },
        { write ("comments.scl", "! nothing\n"), "no usable pitch" },
    };

    for (const auto& c : cases)
    {
        ScalaFiles::Scale scale;
        const auto error = ScalaFiles::readScaleFile (c.file, scale);
        EXPECT_TRUE (error.contains (c.mention)) << c.file.getFullPathName() << ": " << error;
        // A refused read leaves the intervals empty.
        EXPECT_TRUE (scale.intervals.empty());

        ScalaFiles::KeyboardMappingFile m;
        // The keyboard-mapping reader must refuse the same files, checked here only for a
        // non-empty error.
        EXPECT_TRUE (ScalaFiles::readKeyboardMappingFile (c.file, m).isNotEmpty());
    }

    ScalaFiles::Scale scale;
    // At exactly maxFileBytes the file is still read.
    EXPECT_TRUE (ScalaFiles::readScaleFile (write ("exact.scl", exact), scale).isEmpty());
}

TEST_F (ScalaFileReading, RefusesEndlessDevices)
{
    // An endless source: the read must stop at the byte limit and report it instead of waiting for
    // an end that never comes; the test is skipped where the device does not exist.
    const juce::File zero ("/dev/zero");
    if (! zero.exists())
        GTEST_SKIP() << "no /dev/zero";

    juce::String text;
    EXPECT_TRUE (ScalaFiles::readTextFile (zero, text).contains ("1 MB"));
}
