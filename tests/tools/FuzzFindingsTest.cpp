/*
 * Replays each input that fuzzing found through the command-line tools and checks the outcome. The
 * fixture's SetUp writes each input listed by FuzzFindings::all() and a one-note MIDI file into a
 * fresh scratch folder. render() drives render::runRender in-process on that MIDI file, and
 * TuningCommands::run is called directly for the Scala and keyboard-mapping inputs. Argument tests
 * pass bytes that are not UTF-8 both to CommandLine::arguments and, through the shell, to the
 * built binaries. The last test compares each file in the shared findings folder byte for byte
 * with the suite's copies.
 */
#include <gtest/gtest.h>

#include "support/FuzzFindings.h"
#include "support/ScratchFolder.h"
#include "tools/cli/CommandLine.h"
#include "tools/render/RenderTool.h"
#include "tools/tuning/TuningCommands.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

// Every damaging input fuzzing found, sent the way it was found: through the command-line tools,
// which reach the same state, preset and Scala readers the plug-in uses.
namespace
{
juce::File sharedFindings()
{
    // An empty value falls through to the default beside the source tree, just as an unset one
    // does.
    if (auto* env = std::getenv ("TESSALINE_SHARED_DIR"); env != nullptr && *env != 0)
        return juce::File (env).getChildFile ("fuzz-findings");
    return juce::File (TESSALINE_SOURCE_DIR "/../shared").getChildFile ("fuzz-findings");
}

// Each test gets its own scratch folder holding the fuzz inputs and in.mid, and TearDown removes
// it, so files written by one test never reach the next.
class FuzzFindingsThroughTheTools : public ::testing::Test
{
protected:
    juce::File dir = uniqueScratchFolder ("tessaline-fuzz-findings");

    void SetUp() override
    {
        // A fatal failure in SetUp stops the test before its body, so no case runs against inputs
        // that were never written.
        ASSERT_TRUE (dir.createDirectory());
        // Each input is written under its relative path, which the tests later turn into a full
        // path with path().
        for (const auto& input : FuzzFindings::all())
            FuzzFindings::write (dir, input.path);

        // One short note: enough to render, quick to do.
        juce::MidiMessageSequence notes;
        // The note-on is at tick 0 and the note-off at tick 48. At 960 ticks per quarter that is a
        // twentieth of a quarter note, which keeps each render short.
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        notes.addEvent (juce::MidiMessage::noteOff (1, 60), 48.0);
        notes.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (notes);
        juce::FileOutputStream out (dir.getChildFile ("in.mid"));
        // Without a readable MIDI file every case would fail for the wrong reason, so a failed
        // write stops the test here.
        ASSERT_TRUE (out.openedOk() && midi.writeTo (out));
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    // Renders in.mid to out.wav with no tail and the case's own flags appended. It hands back the
    // tool's error stream in err and returns its exit code, so a test can check both the code and
    // the message.
    int render (juce::StringArray extra, std::string& err)
    {
        juce::StringArray args { path ("in.mid"), path ("out.wav"), "--tail", "0" };
        args.addArray (extra);
        std::ostringstream out, errors;
        const int code = render::runRender (args, out, errors, false);
        err = errors.str();
        return code;
    }
};

// Runs a built tool through the shell with one argument given as raw bytes; answers the exit code.
int runWithRawArgument (const char* tool, const std::string& before, const std::string& raw, std::string& output)
{
    // The binary is taken from the build tree's bin folder, so this helper needs the tools built
    // there.
    const auto bin = juce::File (TESSALINE_BINARY_DIR "/bin").getChildFile (tool);
    const auto log = juce::File::createTempFile (".log");
    std::string escaped;
    // Each byte becomes a three-digit octal escape for printf, so bytes that are not UTF-8, and
    // quotes or shell metacharacters, reach the tool unchanged. For example 0x80 is 128, which
    // gives the digits 2, 0, 0 and the escape \200.
    for (char byte : raw)
    {
        // The byte is made unsigned first; a signed char at 0x80 or above would shift as a
        // negative number and give wrong digits.
        const auto c = (unsigned char) byte;
        escaped += "\\" + std::to_string (c >> 6) + std::to_string ((c >> 3) & 7) + std::to_string (c & 7);
    }
    // The printf substitution sits inside double quotes, so the raw bytes stay one argument.
    // before is left unquoted, and both output streams go to the log file.
    const auto command = "\"" + bin.getFullPathName().toStdString() + "\" " + before + " \"$(printf '" + escaped + "')\" > \""
                         + log.getFullPathName().toStdString() + "\" 2>&1";
    // std::system returns a wait status rather than the exit code, so it is decoded with WIFEXITED
    // and WEXITSTATUS below.
    const int status = std::system (command.c_str());
    output = log.loadFileAsString().toStdString();
    log.deleteFile();
    // A tool that did not exit normally, for example one killed by a signal, yields -1, which no
    // expected code matches.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST_F (FuzzFindingsThroughTheTools, DamagedStateFilesAreRefusedBeforeRendering)
{
    const struct { const char* path; const char* reason; } cases[] = {
        { "dtd-recursion.bin", "declaration" },
        { "pi-text.bin", "processing instruction" },
        { "utf8-token.bin", "UTF-8" },
        { "oob-read.bin", "UTF-8" },
    };
    for (const auto& c : cases)
    {
        std::string err;
        // The refusal must come with exit code 2. Streaming the path makes a failure name its
        // case.
        EXPECT_EQ (render ({ "--state", path (c.path) }, err), 2) << c.path;
        EXPECT_NE (err.find ("not a saved Tessaline state"), std::string::npos) << err;
        EXPECT_NE (err.find (c.reason), std::string::npos) << err;
        // out.wav is never deleted in this loop, so a case that wrote it would also fail every
        // case after it.
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists()) << c.path;
    }
}

TEST_F (FuzzFindingsThroughTheTools, DamagedPresetFoldersStillLoadTheirPresets)
{
    const struct { const char* preset; const char* folder; } cases[] = {
        { "Init", "presets-dtd" },   // the list parses every file: a bad one broke every load
        { "Init", "presets-pi" },
        { "t", "presets-text" },     // a foreign root, loaded by its file name
    };
    for (const auto& c : cases)
    {
        std::string err;
        // The preset must still load with a damaged file in its folder, and the tool must exit
        // with 0.
        EXPECT_EQ (render ({ "--preset", c.preset, "--presets-dir", path (c.folder) }, err), 0) << c.folder << ": " << err;
        EXPECT_TRUE (dir.getChildFile ("out.wav").existsAsFile()) << c.folder;
        // The file is deleted after each case, so the next existsAsFile check sees only that
        // case's render.
        dir.getChildFile ("out.wav").deleteFile();
    }
}

TEST_F (FuzzFindingsThroughTheTools, ScalaFilesGiveAnswersNotOverReads)
{
    const auto twelve = dir.getChildFile ("twelve.scl");
    // A plain one-step octave scale gives the mapping case a valid scale, so its failure can come
    // only from the .kbm file.
    ASSERT_TRUE (twelve.replaceWithText ("12-TET\n1\n2/1\n"));

    // Separate contexts keep each run's out and err apart for the checks that follow.
    TuningCommands::Context scale, mapping, negative, html;
    EXPECT_EQ (TuningCommands::run ({ "table", path ("e9-utf8.scl") }, scale), TuningCommands::failed);
    EXPECT_TRUE (scale.err.contains ("no usable pitch")) << scale.err;
    EXPECT_EQ (TuningCommands::run ({ "table", twelve.getFullPathName(), "--kbm", path ("min-kbm-utf8.kbm") }, mapping),
               TuningCommands::failed);
    EXPECT_TRUE (mapping.err.contains ("7 data lines")) << mapping.err;

    // 1/2 is a degree an octave below the tonic: key 61 sounds an octave below key 60.
    ASSERT_EQ (TuningCommands::run ({ "table", path ("neg-ratio.scl") }, negative), TuningCommands::success) << negative.err;
    const auto rows = juce::StringArray::fromLines (negative.out.trim());
    // rows[62] is read as key 61 and rows[61] as key 60, with column 2 holding the frequency.
    // Doubling key 61's value must give key 60's value, within 1e-6.
    EXPECT_NEAR (juce::StringArray::fromTokens (rows[62], "\t", "")[2].getDoubleValue() * 2.0,
                 juce::StringArray::fromTokens (rows[61], "\t", "")[2].getDoubleValue(), 1e-6);

    // 4000 degrees once took 36 s to document; the document has a row per degree.
    ASSERT_EQ (TuningCommands::run ({ "html", path ("big-4000.scl"), path ("big.html") }, html), TuningCommands::success) << html.err;
    const auto document = dir.getChildFile ("big.html").loadFileAsString();
    int rowCount = 0;
    // Each search starts one character past the last match, so every occurrence is counted once.
    for (int at = document.indexOf ("<td class=\"degree\">"); at >= 0; at = document.indexOf (at + 1, "<td class=\"degree\">"))
        ++rowCount;
    EXPECT_EQ (rowCount, 4000);
}

TEST (CommandLineArguments, BytesThatAreNotUtf8AreRefusedNotConverted)
{
    const std::string legacy = "\x80" + std::string (300, 'A');
    const char* argv[] = { "tool", "table", legacy.c_str() };
    juce::String error;
    // The failing argument is reported by its argv index, 2.
    EXPECT_FALSE (CommandLine::arguments (3, argv, error).has_value());
    EXPECT_TRUE (error.contains ("argument 2")) << error;
    EXPECT_TRUE (error.contains ("\\x80AAA")) << error;
    EXPECT_TRUE (error.contains ("no file of that name exists")) << error;

    // A file that does exist under a legacy name is named as such, never opened as another file.
    const auto folder = uniqueScratchFolder ("tessaline-legacy-name");
    ASSERT_TRUE (folder.createDirectory());
    // A lone 0xE9 byte is not valid UTF-8, yet a file is created under that exact byte name.
    const auto legacyPath = folder.getFullPathName().toStdString() + "/caf\xe9.scl";
    std::ofstream (legacyPath) << "x\n1\n2/1\n";
    const char* existing[] = { "tool", "table", legacyPath.c_str() };
    // The name is refused even though the file exists. The message says it exists and asks for a
    // rename, rather than converting the name into some other file's name.
    EXPECT_FALSE (CommandLine::arguments (3, existing, error).has_value());
    EXPECT_TRUE (error.contains ("exists")) << error;
    EXPECT_TRUE (error.contains ("rename")) << error;
    folder.deleteRecursively();

    // The same name in valid UTF-8 passes, and every argument after argv[0] comes back in order.
    const char* fine[] = { "tool", "table", "caf\xc3\xa9.scl", "--a4", "440" };
    const auto args = CommandLine::arguments (5, fine, error);
    ASSERT_TRUE (args.has_value());
    EXPECT_EQ (args->joinIntoString ("|"), juce::String (juce::CharPointer_UTF8 ("table|caf\xc3\xa9.scl|--a4|440")));
}

TEST (CommandLineArguments, BothToolsAnswerALegacyArgumentWithAMessage)
{
    const std::string legacy = "\x80" + std::string (300, 'A');
    // Both binaries go through the shell so the raw bytes reach their real main. before supplies
    // the argument that precedes the legacy one.
    for (const auto& [tool, before] : { std::pair<const char*, std::string> { "tessaline-tuning", "table" },
                                        { "tessaline-render", "in.mid" } })
    {
        std::string output;
        EXPECT_EQ (runWithRawArgument (tool, before, legacy, output), 2) << tool << ": " << output;
        EXPECT_NE (output.find ("is not UTF-8 text, and no file of that name exists"), std::string::npos) << output;
    }
}

// Every input published beside the project has its copy here, so a new one cannot go untested.
TEST (FuzzFindings, EverySharedInputHasARegressionCopy)
{
    const auto folder = sharedFindings();
    // Outside CI a missing folder only skips the test; with CI set, the assertion below fails
    // instead.
    if (! folder.isDirectory() && std::getenv ("CI") == nullptr)
        GTEST_SKIP() << "fuzz findings not found at " << folder.getFullPathName() << " (set TESSALINE_SHARED_DIR)";
    ASSERT_TRUE (folder.isDirectory()) << "fuzz findings not found at " << folder.getFullPathName();

    int compared = 0;
    // The search is recursive. Relative paths, subfolders included, are the names
    // FuzzFindings::get is asked for.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
    {
        if (file.getFileName() == "README.md")
            continue;
        const auto relative = file.getRelativePathFrom (folder).toStdString();
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Both sides are built with an explicit size, so zero bytes inside an input are compared
        // too.
        EXPECT_EQ (FuzzFindings::get (relative.c_str()), std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()))
            << relative << " has no identical copy in the suite";
        ++compared;
    }
    // The counts must also match. Since every shared file matched a copy, equal counts mean the
    // suite holds no copy that the shared folder lacks.
    EXPECT_EQ (compared, (int) FuzzFindings::all().size());
}
