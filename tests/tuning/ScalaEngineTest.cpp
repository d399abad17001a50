/*
 * Checks how ScalaFiles carries scales and keyboard mappings between files and a TuningEngine.
 * Each test writes its input into a fresh temporary folder through the fixture, loads or saves it,
 * then inspects the engine's intervals, name, preset, flags and note frequencies, or the exact
 * bytes written. Refusal tests take an EngineState snapshot first and require every field and all
 * 128 note frequencies to be unchanged afterwards. Round-trip tests read a saved file back, with
 * the parser or into a second engine, and compare it with its source.
 */
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningEngine.h"

#include <cmath>

namespace
{
    // Every line, the last included, ends with a bare LF, and write() passes it to the file
    // unchanged.
    juce::String lines (std::initializer_list<const char*> ls)
    {
        juce::String text;
        for (auto* l : ls)
            text << l << "\n";
        return text;
    }

    // Holds everything a load could change, copied by value, so a later comparison can tell
    // whether a refused file touched the engine.
    struct EngineState
    {
        std::vector<double> intervals;
        juce::String name;
        int preset, active, degrees;
        double reference;
        KeyboardMapping mapping;
        std::vector<double> table;

        explicit EngineState (const TuningEngine& e)
            : intervals (e.getIntervals()), name (e.getScaleName()), preset (e.currentPreset),
              active (e.customTuningActive), degrees (e.numDegrees), reference (e.referenceFrequency),
              mapping (e.getKeyboardMapping())
        {
            // The frequency of every MIDI note 0 to 127 is kept, so a change anywhere in the table
            // is caught even when the stored fields match.
            for (int n = 0; n < 128; ++n)
                table.push_back (e.getFrequencyForNote (n));
        }

        // Comparison uses exact equality, doubles included: a refusal must leave the state bit for
        // bit as it was, not merely close. what names the file in failure messages.
        void expectSameAs (const EngineState& o, const juce::String& what) const
        {
            EXPECT_EQ (intervals, o.intervals) << what;
            EXPECT_EQ (name, o.name) << what;
            EXPECT_EQ (preset, o.preset) << what;
            EXPECT_EQ (active, o.active) << what;
            EXPECT_EQ (degrees, o.degrees) << what;
            EXPECT_EQ (reference, o.reference) << what;
            EXPECT_EQ (mapping.active, o.mapping.active) << what;
            EXPECT_EQ (mapping.mapSize, o.mapping.mapSize) << what;
            EXPECT_EQ (mapping.referenceFrequency, o.mapping.referenceFrequency) << what;
            EXPECT_EQ (mapping.mapping, o.mapping.mapping) << what;
            EXPECT_EQ (table, o.table) << what;
        }
    };
}

class ScalaEngine : public ::testing::Test
{
protected:
    // Only the unique path of the temporary file is used. SetUp makes a directory there, and
    // TearDown deletes it with its contents.
    juce::TemporaryFile folder;
    TuningEngine engine;

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        engine.setBuiltInPreset (JustIntonation); // as the processor leaves it after construction
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getFile().getChildFile (name);
        // With a null line-ending argument, the text keeps its own line endings, so LF and CRLF
        // inputs reach the parser as written.
        EXPECT_TRUE (f.replaceWithText (text, false, false, nullptr));
        return f;
    }

    juce::String readBack (const juce::File& f)
    {
        // The file is read as raw bytes so that the saved CRLF line endings are compared exactly.
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes));
        return bytes.toString();
    }
};

TEST_F (ScalaEngine, LoadingInstallsAndActivatesTheScale)
{
    engine.setBuiltInPreset (EqualTemperament); // table plain 12-TET: the import must switch it on

    // The file uses CRLF endings and gives its period as the ratio 2/1, which is installed as 1200
    // cents.
    const auto answer = ScalaFiles::completeLoadScala (
        engine, write ("a.scl", "! a.scl\r\n!\r\nMeantone\r\n 2\r\n696.578\r\n2/1\r\n"));

    EXPECT_EQ (answer, juce::var ("Meantone"));
    EXPECT_EQ (engine.getIntervals(), (std::vector<double> { 0.0, 696.578, 1200.0 }));
    EXPECT_EQ (engine.getScaleName(), juce::String ("Meantone"));
    EXPECT_EQ (engine.currentPreset, Custom);
    EXPECT_EQ (engine.customTuningActive, 1);
    EXPECT_EQ (engine.numDegrees, 2);

    // Key 60 keeps its 12-TET pitch from A = 440 Hz, about 261.63 Hz, as degree 0. With two
    // degrees, key 61 is 696.578 cents above it, and key 62 starts the next period at exactly
    // twice its frequency.
    const double c4 = 440.0 * std::pow (2.0, -9.0 / 12.0);
    EXPECT_NEAR (engine.getFrequencyForNote (60), c4, 1e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (61), c4 * std::pow (2.0, 696.578 / 1200.0), 1e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (62), c4 * 2.0, 1e-9);
}

TEST_F (ScalaEngine, EmptyDescriptionTakesTheFileName)
{
    // The description line is empty, so the name comes from the file name without its extension.
    // The count line says 12, yet only the two pitches present are installed.
    const auto answer = ScalaFiles::completeLoadScala (engine, write ("Nameless.scl", lines ({ "! x", "", "12", "100.0", "200.0" })));
    EXPECT_EQ (answer, juce::var ("Nameless"));
    EXPECT_EQ (engine.numDegrees, 2); // the count line is 12 and both pitches are read
}

TEST_F (ScalaEngine, RefusedScaleFilesChangeNothing)
{
    // The cases are a default File, a path that does not exist, a directory, a file with no usable
    // pitch, one whose values are out of range or not numbers, and one whose comment padding makes
    // it larger than maxFileBytes.
    const juce::File refused[] = {
        juce::File(),                                        // cancelled dialog
        folder.getFile().getChildFile ("missing.scl"),
        folder.getFile(),
        write ("empty.scl", lines ({ "! nothing", "Name", "3", "fifth", "0/1" })),
        write ("huge.scl", lines ({ "Huge", "1", "1e7.0", "1/1e-300", "nan.0" })),
        write ("big.scl", juce::String ("Big\n1\n100.0\n") + juce::String::repeatedString ("!", (int) ScalaFiles::maxFileBytes)),
    };

    const EngineState before (engine);

    for (const auto& f : refused)
    {
        // A refusal answers a void var instead of the scale's name.
        EXPECT_TRUE (ScalaFiles::completeLoadScala (engine, f).isVoid()) << f.getFullPathName();
        before.expectSameAs (EngineState (engine), f.getFullPathName());
    }
}

TEST_F (ScalaEngine, KeyboardMappingKeepsItsReferenceAndLeavesTheMasterTune)
{
    // The reference used to be clamped into the master tune: middle C at 261.6 Hz became 400 Hz.
    TessalineAudioProcessor processor;
    // The processor's engine is used here, so that its master-tune parameter can be watched while
    // the mapping loads.
    auto* masterTune = processor.getParameterTree().getParameter ("tuning_masterTune");
    ASSERT_NE (masterTune, nullptr);
    const float paramBefore = masterTune->getValue();

    auto file = write ("c.kbm", lines ({ "12", "0", "127", "60", "60", "261.625565", "12",
                                         "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" }));
    // The mapping has 12 keys over 0–127, with middle and reference key 60 at 261.625565 Hz, the
    // octave at degree 12, and the identity pattern.
    EXPECT_TRUE (ScalaFiles::completeLoadKeyboardMapping (processor.getTuningEngine(), file));

    // The mapping's frequency sets key 60, while the engine's own reference stays 440 Hz. Key 69
    // is degree 9 of Just Intonation, 884.36 cents up, so it sounds about 436.04 Hz rather than
    // 440.
    EXPECT_EQ (processor.getTuningEngine().referenceFrequency.load(), 440.0);
    EXPECT_EQ (masterTune->getValue(), paramBefore);
    EXPECT_TRUE (processor.getTuningEngine().isKeyboardMappingActive());
    EXPECT_NEAR (processor.getTuningEngine().getFrequencyForNote (60), 261.625565, 1e-9);
    EXPECT_NEAR (processor.getTuningEngine().getFrequencyForNote (69), 261.625565 * std::pow (2.0, 884.36 / 1200.0), 1e-9);
}

TEST_F (ScalaEngine, KeyboardMappingIsAppliedWithUnmappedKeys)
{
    auto file = write ("m.kbm", lines ({ "! m", "12", "0", "127", "60", "60", "261.625565", "12",
                                         "0", "1", "2", "3", "4", "5", "6", "7", "8", "X", "10" }));
    // loadKeyboardMapping answers an empty string on success and an error text otherwise.
    ASSERT_TRUE (ScalaFiles::loadKeyboardMapping (engine, file).isEmpty());

    // The file lists eleven of twelve entries: the last key of the pattern is unmapped (it used to
    // continue the identity mapping).
    const auto m = engine.getKeyboardMapping();
    EXPECT_TRUE (m.active);
    EXPECT_EQ (m.mapSize, 12);
    // Eleven entries with X in tenth place give 0..8, -1, 10. The listed entries are kept as they
    // are, not padded to mapSize 12.
    EXPECT_EQ (m.mapping, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 10 }));

    // Unmapped keys 69 and 71 play 12-TET; key 70 is degree 10 (996.09) above the reference key.
    EXPECT_NEAR (engine.getFrequencyForNote (69), 440.0, 1e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (71), 440.0 * std::pow (2.0, 2.0 / 12.0), 1e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (70), 261.625565 * std::pow (2.0, 996.09 / 1200.0), 1e-9);
}

TEST_F (ScalaEngine, RefusedMappingFilesChangeNothing)
{
    // A non-default mapping is installed first: five keys, reference key 62 at 300 Hz, three
    // entries. A refusal that reset the mapping would therefore show up in the snapshot.
    ASSERT_TRUE (ScalaFiles::loadKeyboardMapping (
                     engine, write ("first.kbm", lines ({ "5", "0", "127", "60", "62", "300.0", "5", "0", "1", "2" })))
                     .isEmpty());

    struct Case { juce::File file; const char* mention; };
    const Case refused[] = {
        { juce::File(), "No file" },
        { folder.getFile().getChildFile ("missing.kbm"), "does not exist" },
        { write ("short.kbm", lines ({ "12", "0", "127", "60", "69", "440.0" })), "7 data lines" },
        { write ("wide.kbm", lines ({ "1025", "0", "127", "60", "69", "450.0", "12" })), "line 1:" },
        // Used to be read as degree 0, shifting every mapped key.
        { write ("x.kbm", lines ({ "! A4 unmapped", "12", "0", "127", "60", "69", "440.0", "12",
                                   "0", "1", "2", "3", "4", "5", "6", "7", "8", "x", "10", "11" })), "line 18:" },
        { write ("unlisted.kbm", lines ({ "12", "0", "127", "60", "69", "440.0", "12", "0", "1", "2" })), "line 5:" },
        { write ("negative.kbm", lines ({ "3", "0", "127", "60", "60", "440.0", "3", "0", "-2", "1" })), "line 9:" },
        { write ("note.kbm", lines ({ "0", "0", "128", "60", "69", "440.0", "0" })), "line 3:" },
        { write ("hz.kbm", lines ({ "0", "0", "127", "60", "69", "-440.0", "0" })), "line 6:" },
    };

    const EngineState before (engine);

    for (const auto& c : refused)
    {
        const auto error = ScalaFiles::loadKeyboardMapping (engine, c.file);
        // Both entry points are tried on each file: the error text from loadKeyboardMapping, then
        // the false from completeLoadKeyboardMapping, and the state must be unchanged after both.
        EXPECT_TRUE (error.contains (c.mention)) << c.file.getFullPathName() << ": " << error;
        EXPECT_FALSE (ScalaFiles::completeLoadKeyboardMapping (engine, c.file)) << c.file.getFullPathName();
        before.expectSameAs (EngineState (engine), c.file.getFullPathName());
    }
}

//==============================================================================
TEST_F (ScalaEngine, SavesTheJustIntonationScale)
{
    auto file = folder.getFile().getChildFile ("scale.scl");
    // The fixture's Just Intonation preset is written as: a comment with the name plus .scl, an
    // empty comment, the description, the degree count, then each degree in cents with six
    // decimals and CRLF endings. The period is written as 1200.000000 rather than a ratio.
    ASSERT_TRUE (ScalaFiles::completeSaveScala (engine, file));

    EXPECT_EQ (readBack (file),
               juce::String ("! Just Intonation.scl\r\n!\r\nJust Intonation\r\n12\r\n"
                             "111.730000\r\n203.910000\r\n315.640000\r\n386.310000\r\n498.040000\r\n582.510000\r\n"
                             "701.960000\r\n813.690000\r\n884.360000\r\n996.090000\r\n1088.270000\r\n1200.000000\r\n"));
}

TEST_F (ScalaEngine, SavesTheDefaultMappingBeforeAnyFile)
{
    // No mapping file has been loaded, so the saved mapping is the default. It has 12 keys over
    // 0–127, middle key 60, reference key 69 at the engine's reference frequency (here 442.5,
    // written with six decimals), and the identity pattern.
    engine.setReferenceFrequency (442.5);
    auto file = folder.getFile().getChildFile ("mapping.kbm");
    ASSERT_TRUE (ScalaFiles::completeSaveKeyboardMapping (engine, file));

    EXPECT_EQ (readBack (file),
               juce::String ("! Keyboard mapping for Just Intonation\r\n! Generated by scala-tuning-engine module\r\n"
                             "12\r\n0\r\n127\r\n60\r\n69\r\n442.500000\r\n12\r\n"
                             "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n"));
}

TEST_F (ScalaEngine, LoadedMappingsSaveBackAsRead)
{
    // A map size of 0 used to become a 12-key pattern and was saved with twelve entries.
    const juce::String texts[] = {
        lines ({ "0", "0", "127", "60", "69", "440.0", "0" }),
        lines ({ "! seven of twelve", "12", "21", "108", "62", "65", "351.2345678901", "19",
                 "0", "x", "3", "5", "x", "8", "11" }),
    };
    // The first text is a linear mapping of size 0. The second is a 12-key pattern over keys
    // 21–108, with x entries and octave degree 19. Each is loaded, saved, and both files parsed
    // again, and every field must agree.
    for (const auto& text : texts)
    {
        auto file = write ("in.kbm", text);
        ASSERT_TRUE (ScalaFiles::completeLoadKeyboardMapping (engine, file)) << text;
        auto saved = folder.getFile().getChildFile ("out.kbm");
        ASSERT_TRUE (ScalaFiles::completeSaveKeyboardMapping (engine, saved));

        ScalaFiles::KeyboardMappingFile in, out;
        ASSERT_TRUE (ScalaFiles::readKeyboardMappingFile (file, in).isEmpty());
        ASSERT_TRUE (ScalaFiles::readKeyboardMappingFile (saved, out).isEmpty());
        EXPECT_EQ (out.mapSize, in.mapSize) << text;
        EXPECT_EQ (out.firstNote, in.firstNote);
        EXPECT_EQ (out.lastNote, in.lastNote);
        EXPECT_EQ (out.middleNote, in.middleNote);
        EXPECT_EQ (out.referenceNote, in.referenceNote);
        EXPECT_EQ (out.referenceFrequency, in.referenceFrequency);
        EXPECT_EQ (out.octaveDegree, in.octaveDegree);
        EXPECT_EQ (out.mapping, in.mapping);
    }

    // The engine now holds the second mapping. Its text keeps the x entries, and keeps the
    // reference frequency with all ten of its decimals, unlike the six written for the default
    // mapping.
    EXPECT_TRUE (ScalaFiles::keyboardMappingText (engine).endsWith ("\r\n19\r\n0\r\nx\r\n3\r\n5\r\nx\r\n8\r\n11\r\n"));
    EXPECT_TRUE (ScalaFiles::keyboardMappingText (engine).contains ("\r\n351.2345678901\r\n"));
}

TEST_F (ScalaEngine, SaveAnswersFalseWithoutAFileOrWhenTheWriteFails)
{
    EXPECT_FALSE (ScalaFiles::completeSaveScala (engine, juce::File()));
    EXPECT_FALSE (ScalaFiles::completeSaveKeyboardMapping (engine, juce::File()));

    // The parent folder does not exist, so the write fails, and no file may be left at that path.
    const auto unwritable = folder.getFile().getChildFile ("no such folder").getChildFile ("x.scl");
    EXPECT_FALSE (ScalaFiles::completeSaveScala (engine, unwritable));
    EXPECT_FALSE (ScalaFiles::completeSaveKeyboardMapping (engine, unwritable));
    EXPECT_FALSE (unwritable.exists());
}

TEST_F (ScalaEngine, SavedScaleLoadsBackIdentically)
{
    // The period is 1902 cents and one degree has six decimals. Both come back from the saved text
    // exactly, so the reloaded intervals must be equal, not merely near.
    engine.setCustomIntervals ({ 0.0, 150.5, 333.333333, 1902.0 }, "Tritave thing");
    auto file = folder.getFile().getChildFile ("rt.scl");
    ASSERT_TRUE (ScalaFiles::completeSaveScala (engine, file));

    TuningEngine other;
    EXPECT_EQ (ScalaFiles::completeLoadScala (other, file), juce::var ("Tritave thing"));
    EXPECT_EQ (other.getIntervals(), engine.getIntervals());
}
