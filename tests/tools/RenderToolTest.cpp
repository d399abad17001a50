/*
 * Tests the command-line renderer that turns a MIDI file into a WAV through the instrument, from
 * argument parsing and parameter range checks through event scheduling, block rendering and file
 * output to the refusals of bad input, untimeable divisions and over-long renders. ProbeProcessor
 * stands in for the instrument so that render::scheduleMidi, render::totalSamplesFor and
 * render::renderBlocks can be checked by what actually arrives in each block. The RenderToolFiles
 * fixture writes a fresh four-second two-track file into its own scratch folder before each test
 * and deletes the folder afterwards. Its run helper calls render::runRender with captured streams;
 * the tests treat exit code 0 as success and 2 as a refused render, and read the error stream for
 * the reason.
 */
#include <gtest/gtest.h>

#include <limits>

#include "plugin/PluginProcessor.h"
#include "tools/render/RenderTool.h"
#include "support/MidiFileBytes.h"
#include "support/ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <complex>
#include <limits>
#include <sstream>
#include <tuple>

namespace
{
// Records what the rendering loop hands a processor: block lengths and every MIDI event
// at its absolute sample position.
class ProbeProcessor : public juce::AudioProcessor
{
public:
    // Declares a single stereo output bus and no input.
    ProbeProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo())) {}

    // One entry per processBlock call, in call order; the tests expect all but the last to equal
    // the requested block size.
    std::vector<int> blockLengths;
    std::vector<std::pair<juce::int64, int>> noteOns;   // sample, note number
    // Unlike noteOns this also holds note-offs, so the order of an off and an on at the same
    // sample can be checked.
    std::vector<std::tuple<juce::int64, bool, int>> notes;   // sample, on, note number: ons and offs in the order received
    // Running total of the block lengths seen so far; adding it to an event's in-block offset
    // gives the event's absolute sample.
    juce::int64 position = 0;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            // JUCE's isNoteOn() is false for a note-on with velocity 0 by default, so such a
            // message is recorded only as an off below.
            if (message.isNoteOn())
                noteOns.emplace_back (position + m.samplePosition, message.getNoteNumber());
            if (message.isNoteOnOrOff())
                notes.emplace_back (position + m.samplePosition, message.isNoteOn(), message.getNoteNumber());
        }
        blockLengths.push_back (buffer.getNumSamples());
        // Marks the first sample of channel 0 so the sink can count the blocks that came through
        // this processor; the test compares that count with blockLengths.
        buffer.setSample (0, 0, 0.5f);   // something for the sink to see
        // Advanced only after the events are recorded, because their sample positions are relative
        // to the start of this block.
        position += buffer.getNumSamples();
    }

    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Two tracks at 960 ticks per quarter and 60 bpm, so 960 ticks are one second.
juce::MidiFile twoTrackFile()
{
    // With the tempo of 1,000,000 µs per quarter (60 bpm) and 960 ticks per quarter, one tick is
    // 1/960 s, which is 50 samples at 48 kHz.
    juce::MidiMessageSequence tempo, notes;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0);
    tempo.addEvent (juce::MidiMessage::endOfTrack(), 3840.0);   // 4 s: the file's length
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 960.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 1440.0);
    // Added after later events at tick 1000, which is 50,000 samples at 48 kHz; sort() below
    // restores time order.
    notes.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 1000.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 64), 1920.0);
    notes.addEvent (juce::MidiMessage::noteOff (1, 67), 1920.0);
    // Needed because the events above were not added in time order.
    notes.sort();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (tempo);
    file.addTrack (notes);
    return file;
}

// Round-trips the file through memory and StandardMidiFile::read, whose empty return means
// success. EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions
// returning void.
StandardMidiFile::Contents contentsOf (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (file.writeTo (out));
    StandardMidiFile::Contents contents;
    EXPECT_EQ (StandardMidiFile::read (out.getData(), out.getDataSize(), contents), "");
    return contents;
}

// Same parse for raw bytes built with MidiFileBytes, which lets tests produce headers and
// divisions that juce::MidiFile would not write.
StandardMidiFile::Contents contentsOf (const MidiFileBytes::Bytes& bytes)
{
    StandardMidiFile::Contents contents;
    EXPECT_EQ (StandardMidiFile::read (bytes.data(), bytes.size(), contents), "");
    return contents;
}

class RenderToolFiles : public ::testing::Test
{
protected:
    // A separate folder for each test instance, so files from one test never reach another.
    juce::File dir = uniqueScratchFolder ("tessaline-render-test");

    // Every fixture test starts with twoTrackFile() saved as in.mid; the tests that need other
    // input overwrite it.
    void SetUp() override
    {
        ASSERT_TRUE (dir.createDirectory());
        juce::FileOutputStream out (midiPath());
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (twoTrackFile().writeTo (out));
    }

    // Removes the folder and everything a test left in it.
    void TearDown() override { dir.deleteRecursively(); }

    juce::File midiPath() const { return dir.getChildFile ("in.mid"); }
    juce::File wavPath() const { return dir.getChildFile ("out.wav"); }

    // Standard output is discarded; only the error text and the exit code reach the caller.
    int run (juce::StringArray args, std::string& errText)
    {
        std::ostringstream out, err;
        const int code = render::runRender (args, out, err, false);
        errText = err.str();
        return code;
    }
};
}

TEST (RenderTool, ParsesOptionsAndRejectsBadOnes)
{
    {
        render::Options o;
        const auto error = render::parseArguments (
            juce::StringArray { "a.mid", "--sample-rate", "44100", "b.wav", "--bits=32f", "--block-size", "64",
                                "--tail", "0", "--param", "delayMix=0.5", "--param=keyRoot=D", "--temperament", "3",
                                "--max-seconds", "7200", "--seed", "9223372036854775807" },
            o);
        // parseArguments reports failure as a non-empty message, so empty means every option was
        // accepted.
        ASSERT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ (o.midiFile.getFileName(), "a.mid");
        EXPECT_EQ (o.outFile.getFileName(), "b.wav");
        EXPECT_EQ (o.sampleRate, 44100.0);
        EXPECT_EQ (o.blockSize, 64);
        EXPECT_EQ (o.format, render::SampleFormat::float32);
        EXPECT_EQ (o.tailSeconds, 0.0);
        ASSERT_EQ (o.params.size(), 2u);
        EXPECT_EQ (o.params[1].id, "keyRoot");
        EXPECT_EQ (o.params[1].value, "D");
        EXPECT_EQ (o.temperament, juce::String ("3"));
        EXPECT_EQ (o.maxSeconds, 7200.0);
        // The largest int64 is accepted as a seed; the bad list below refuses the next value up.
        EXPECT_EQ (o.seed, std::numeric_limits<juce::int64>::max());
        render::Options defaults;
        // An unset --max-seconds defaults to an hour and an unset --seed stays empty.
        EXPECT_EQ (defaults.maxSeconds, 3600.0);
        EXPECT_FALSE (defaults.seed.has_value());
    }

    // Each case needs only the given substring in the error, so the surrounding wording may
    // change. Note that 16000 and 44100.5 are refused although they are numbers, and 86400.5 is
    // refused where 86400 is accepted by a later test.
    struct Bad { juce::StringArray args; const char* message; };
    const Bad bad[] = {
        { { "a.mid" }, "expected IN.mid and OUT.wav" },
        { { "a.mid", "b.wav", "c.wav" }, "too many" },
        { { "a.mid", "b.wav", "--bits", "8" }, "--bits" },
        { { "a.mid", "b.wav", "--sample-rate", "fast" }, "--sample-rate" },
        { { "a.mid", "b.wav", "--sample-rate", "16000" }, "--sample-rate" },
        { { "a.mid", "b.wav", "--sample-rate", "44100.5" }, "--sample-rate" },
        { { "a.mid", "b.wav", "--block-size", "0" }, "--block-size" },
        { { "a.mid", "b.wav", "--block-size", "1.5" }, "--block-size" },
        { { "a.mid", "b.wav", "--tail", "-1" }, "--tail" },
        { { "a.mid", "b.wav", "--max-seconds", "0" }, "--max-seconds" },
        { { "a.mid", "b.wav", "--max-seconds", "86400.5" }, "--max-seconds" },
        { { "a.mid", "b.wav", "--max-seconds", "an hour" }, "--max-seconds" },
        { { "a.mid", "b.wav", "--max-seconds" }, "--max-seconds needs" },
        { { "a.mid", "b.wav", "--seed", "-1" }, "--seed" },
        { { "a.mid", "b.wav", "--seed", "9223372036854775808" }, "--seed" },
        { { "a.mid", "b.wav", "--seed", "12x" }, "--seed" },
        { { "a.mid", "b.wav", "--seed" }, "--seed needs" },
        { { "a.mid", "b.wav", "--param", "delayMix" }, "ID=VALUE" },
        { { "a.mid", "b.wav", "--param" }, "--param" },
        { { "a.mid", "b.wav", "--state" }, "--state needs" },
        { { "a.mid", "b.wav", "--loud" }, "unknown option" },
    };
    for (const auto& b : bad)
    {
        render::Options o;
        const auto error = render::parseArguments (b.args, o);
        // On failure this prints the arguments and the message actually produced.
        EXPECT_TRUE (error.contains (b.message)) << b.args.joinIntoString (" ") << " -> " << error;
    }
}

// A range is closed: both ends as typed (and as --list-params prints them) are accepted and set,
// whatever their float rounding; a step beyond either end is refused.
TEST (RenderTool, ParameterValuesAtTheEndsOfTheirRangeAreAccepted)
{
    TessalineAudioProcessor p;
    // Each value is typed as text, the way a user would give it after --param.
    const std::pair<const char*, const char*> typed[] = { { "attackTime", "0.001" }, { "delayFeedback", "0.95" },
                                                          { "masterVolume", "1.26" }, { "tuning_octaveStretch", "0.95" } };
    for (const auto& [id, text] : typed)
    {
        const auto error = render::setParameter (p, id, text);
        EXPECT_TRUE (error.isEmpty()) << id << "=" << text << ": " << error;
        // Turns the normalised value back into a plain value, so the check covers the whole
        // text-to-parameter path within a few float ULPs.
        EXPECT_FLOAT_EQ (p.getParameterTree().getParameter (id)->convertFrom0to1 (p.getParameterTree().getParameter (id)->getValue()),
                         (float) std::atof (text));
    }

    // Counts the float parameters so the final check can show the loop actually covered most of
    // them.
    int ranges = 0;
    for (auto* param : p.getParameters())
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (param);
        if (f == nullptr)
            continue;
        ++ranges;
        const auto& r = f->getNormalisableRange();
        const float span = r.end - r.start;
        float plain = 0.0f;
        // Each end is turned into text with juce::String, the way a listing would print it, and
        // must still be accepted after that rounding.
        for (const float end : { r.start, r.end })
            EXPECT_TRUE (render::plainValueFor (*f, juce::String (end), plain).isEmpty()) << f->getParameterID() << " " << end;
        // One percent of the span past either end has to be refused with the range message.
        for (const float outside : { r.start - span * 0.01f, r.end + span * 0.01f })
            EXPECT_TRUE (render::plainValueFor (*f, juce::String (outside), plain).contains ("must lie within"))
                << f->getParameterID() << " " << outside;
    }
    // Guards against the loop passing only because it found few or no float parameters.
    EXPECT_GT (ranges, 30);
}

TEST (RenderTool, EventsReachTheProcessorAtTheirOwnSamples)
{
    // lengthSeconds comes from the end-of-track event at tick 3840, which is 4 s; note events
    // alone would end at tick 1920.
    const auto schedule = render::scheduleMidi (contentsOf (twoTrackFile()), 48000.0);
    EXPECT_DOUBLE_EQ (schedule.lengthSeconds, 4.0);
    // The tempo and end-of-track meta events are used for timing and must not be passed on to the
    // processor.
    for (const auto& e : schedule.events)
        EXPECT_FALSE (e.message.isMetaEvent());

    constexpr int blockSize = 512;   // events and the end fall inside blocks
    const auto total = render::totalSamplesFor (schedule, 48000.0, 0.5);
    // 4 s of file plus a 0.5 s tail at 48 kHz gives 192000 + 24000 = 216000 samples.
    ASSERT_EQ (total, 4 * 48000 + 24000);

    ProbeProcessor probe;
    juce::int64 received = 0;
    int blocksWithSignal = 0;
    // The sink is given the rendered buffer and the number of valid samples in it; returning true
    // lets rendering go on.
    const auto error = render::renderBlocks (probe, schedule, total, blockSize,
                                             [&] (const juce::AudioBuffer<float>& b, int n)
                                             {
                                                 received += n;
                                                 blocksWithSignal += juce::exactlyEqual (b.getSample (0, 0), 0.5f) ? 1 : 0;
                                                 return true;
                                             });
    ASSERT_TRUE (error.isEmpty());
    EXPECT_EQ (received, total);
    // Every block the processor rendered also reached the sink.
    EXPECT_EQ ((int) probe.blockLengths.size(), blocksWithSignal);
    for (size_t i = 0; i + 1 < probe.blockLengths.size(); ++i)
        ASSERT_EQ (probe.blockLengths[i], blockSize);
    // 216000 samples in 512-sample blocks give 421 full blocks and a last block of 216000 - 215552
    // = 448 samples.
    EXPECT_EQ (probe.blockLengths.back(), (int) (total % blockSize));

    // Ticks 0, 960 and 1000 become samples 0, 48000 and 50000 at 50 samples per tick, even though
    // the event at 50000 falls inside a block.
    const std::vector<std::pair<juce::int64, int>> expected { { 0, 60 }, { 48000, 64 }, { 50000, 67 } };
    EXPECT_EQ (probe.noteOns, expected);

    // A sink that fails stops the render with a message.
    ProbeProcessor probe2;
    // A sink that returns false makes renderBlocks return an error after the first block.
    EXPECT_TRUE (render::renderBlocks (probe2, schedule, total, blockSize, [] (const auto&, int) { return false; })
                     .isNotEmpty());
    // Only that first block was processed before the render stopped.
    EXPECT_EQ (probe2.blockLengths.size(), 1u);
}

TEST_F (RenderToolFiles, WritesAWavOfTheRequestedFormatAndLength)
{
    // samples is the expected WAV length: four seconds of file plus the tail, at the case's sample
    // rate.
    struct Case { const char* bits; double sampleRate; const char* tail; int expectedBits; bool isFloat; juce::int64 samples; };
    // For example, the 16-bit case expects 4 × 44100 + 0.25 × 44100 = 176400 + 11025 samples.
    const Case cases[] = {
        { "16", 44100.0, "0.25", 16, false, 4 * 44100 + 11025 },
        { "24", 48000.0, "0", 24, false, 4 * 48000 },
        { "32f", 96000.0, "0.5", 32, true, 4 * 96000 + 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        wavPath().deleteFile();
        std::string err;
        // A block size of 333 divides none of the lengths, so each render ends on a partial block.
        ASSERT_EQ (run ({ midiPath().getFullPathName(), wavPath().getFullPathName(), "--bits", c.bits,
                          "--sample-rate", juce::String (c.sampleRate), "--tail", c.tail, "--block-size", "333",
                          "--param", "delayMix=0.4", "--temperament", "Pythagorean" },
                        err),
                   0)
            << err;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (wavPath()), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.sampleRate);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, (unsigned) c.expectedBits);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);
        EXPECT_EQ (reader->lengthInSamples, c.samples);
    }

    // Without --tail the instrument's own tail length follows the last event.
    std::string err;
    ASSERT_EQ (run ({ midiPath().getFullPathName(), wavPath().getFullPathName() }, err), 0) << err;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavPath()), true));
    ASSERT_NE (reader, nullptr);
    TessalineAudioProcessor p;
    // No --sample-rate is given here, so the expected length is worked out at 48 kHz, with the
    // processor's own tail length rounded to whole samples.
    EXPECT_EQ (reader->lengthInSamples, 4 * 48000 + std::llround (p.getTailLengthSeconds() * 48000.0));
    // A file that has notes must not get the empty-file warning.
    EXPECT_EQ (err.find ("no notes"), std::string::npos);

    // A file without notes still renders, with a warning.
    juce::MidiMessageSequence tempoOnly;
    // Only a tempo event, so the schedule has nothing to play.
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    juce::MidiFile empty;
    empty.addTrack (tempoOnly);
    const auto emptyPath = dir.getChildFile ("empty.mid");
    {
        juce::FileOutputStream os (emptyPath);
        ASSERT_TRUE (empty.writeTo (os));
    }
    // Still exit code 0, and the warning appears on the error stream.
    ASSERT_EQ (run ({ emptyPath.getFullPathName(), wavPath().getFullPathName(), "--tail", "0.1" }, err), 0) << err;
    EXPECT_NE (err.find ("holds no notes"), std::string::npos);
}

// The chords' random timing, detuning, layers and panning follow --seed: one seed renders one file
// to the bit, another seed another file.
TEST_F (RenderToolFiles, ASeedRendersTheSameFileToTheBit)
{
    // Nonzero timing, detune and spacing randomness are set so that the seed actually changes the
    // audio.
    const auto renderWith = [this] (const char* seed)
    {
        std::string err;
        EXPECT_EQ (run ({ midiPath().getFullPathName(), wavPath().getFullPathName(), "--bits", "32f", "--tail", "0.5",
                          "--param", "timingRandom=50", "--param", "detuneRandom=30", "--param", "spacing=0.5",
                          "--seed", seed },
                        err),
                   0)
            << err;
        juce::MemoryBlock bytes;
        EXPECT_TRUE (wavPath().loadFileAsData (bytes));
        return bytes;
    };
    const auto first = renderWith ("7");
    // A sanity check that a real render was produced and not just a header.
    EXPECT_GT (first.getSize(), 48000u);
    // The same seed must give byte-for-byte the same file, and the next seed a different one.
    EXPECT_EQ (renderWith ("7"), first);
    EXPECT_NE (renderWith ("8"), first);
}

TEST_F (RenderToolFiles, BadInputFailsClearlyAndLeavesTheOutputAlone)
{
    const auto garbage = dir.getChildFile ("garbage.mid");
    // Plain text that cannot parse as a Standard MIDI File.
    ASSERT_TRUE (garbage.replaceWithText ("this is not MIDI"));
    const auto badState = dir.getChildFile ("state.bin");
    // XML text that is not in the binary form a saved state uses, so it has to be refused as a
    // state.
    ASSERT_TRUE (badState.replaceWithText ("<Parameters/>"));

    const auto in = midiPath().getFullPathName();
    const auto out = wavPath().getFullPathName();
    struct Case { juce::StringArray args; const char* message; };
    const Case cases[] = {
        { { dir.getChildFile ("missing.mid").getFullPathName(), out }, "not found" },
        { { garbage.getFullPathName(), out }, "not a readable Standard MIDI File" },
        { { in, out, "--param", "noSuchParam=1" }, "unknown parameter \"noSuchParam\"" },
        { { in, out, "--param", "delayTime=5" }, "delayTime must lie within" },
        { { in, out, "--param", "delayMode=Sideways" }, "delayMode takes a choice" },
        { { in, out, "--param", "eqBypass=maybe" }, "switch" },
        { { in, out, "--temperament", "11" }, "--temperament" },
        { { in, out, "--state", dir.getChildFile ("none.bin").getFullPathName() }, "state file not found" },
        { { in, out, "--state", badState.getFullPathName() }, "not a saved Tessaline state" },
        { { in, out, "--scl", dir.getChildFile ("none.scl").getFullPathName() }, "--scl: " },
        { { in, out, "--kbm", dir.getFullPathName() }, "--kbm: " },
        { { in, dir.getChildFile ("no/such/folder.wav").getFullPathName() }, "folder does not exist" },
        { { in, dir.getFullPathName() }, "it is a folder" },
    };

    // The output is filled beforehand so every failing case can show that it was neither replaced
    // nor truncated.
    ASSERT_TRUE (wavPath().replaceWithText ("keep me"));
    for (const auto& c : cases)
    {
        std::string err;
        // Every case must fail with exit code 2, and the message must name the cause.
        EXPECT_EQ (run (c.args, err), 2) << c.args.joinIntoString (" ");
        EXPECT_NE (err.find (c.message), std::string::npos) << err;
        EXPECT_EQ (wavPath().loadFileAsString(), "keep me");
    }
    // in.mid, garbage.mid, state.bin and out.wav; any more would be a file the failed runs left
    // behind.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 4);   // nothing left behind
}

TEST_F (RenderToolFiles, AcceptsASavedState)
{
    // Builds a minimal parameter state holding one PARAM entry and wraps it with copyXmlToBinary,
    // the binary form the tool accepts as a state file.
    juce::XmlElement xml ("Parameters");
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "reverbMix");
    param->setAttribute ("value", 0.3);
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (xml, data);
    const auto state = dir.getChildFile ("state.bin");
    ASSERT_TRUE (state.replaceWithData (data.getData(), data.getSize()));

    std::string err;
    EXPECT_EQ (run ({ midiPath().getFullPathName(), wavPath().getFullPathName(), "--state", state.getFullPathName(),
                      "--tail", "0" },
                    err),
               0)
        << err;
    // The render finished and the output file was written.
    EXPECT_TRUE (wavPath().existsAsFile());
}

TEST_F (RenderToolFiles, SettingsApplyInOrderAndScalaFilesInstallTheTuning)
{
    const auto scl = dir.getChildFile ("five.scl");
    // Five equal steps of 240 cents, with 2/1 as the fifth degree closing the 1200-cent octave.
    ASSERT_TRUE (scl.replaceWithText ("! five.scl\nFive steps\n 5\n!\n240.0\n480.0\n720.0\n960.0\n2/1\n"));
    const auto kbm = dir.getChildFile ("five.kbm");
    // The lines follow the .kbm order: map size 5, first and last note 0 and 127, middle note 60,
    // reference note 69 at 440 Hz, octave degree 5, then the five mapped degrees.
    ASSERT_TRUE (kbm.replaceWithText ("! five.kbm\n5\n0\n127\n60\n69\n440.0\n5\n0\n1\n2\n3\n4\n"));

    render::Options o;
    ASSERT_TRUE (render::parseArguments ({ "a.mid", "b.wav", "--temperament", "0", "--param", "delayMix=0.25",
                                           "--scl", scl.getFullPathName(), "--kbm", kbm.getFullPathName() },
                                         o)
                     .isEmpty());

    TessalineAudioProcessor p;
    // --temperament came before --scl and --kbm, yet the intervals checked below are the scale
    // file's.
    const auto error = render::applySettings (p, o);
    ASSERT_TRUE (error.isEmpty()) << error;

    EXPECT_FLOAT_EQ (p.getParameterTree().getParameter ("delayMix")->convertFrom0to1 (
                         p.getParameterTree().getParameter ("delayMix")->getValue()), 0.25f);
    // Interval 0 and the 1200-cent octave from 2/1 are included along with the four listed steps.
    const std::vector<double> expected { 0.0, 240.0, 480.0, 720.0, 960.0, 1200.0 };
    const auto intervals = p.getTuningEngine().getIntervals();
    ASSERT_EQ (intervals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (intervals[i], expected[i], 1.0e-9);
    EXPECT_EQ (p.getTuningService().getEnabledDegreeCount(), 5);
    EXPECT_TRUE (p.getTuningEngine().isKeyboardMappingActive());
}

TEST_F (RenderToolFiles, PresetsLoadBeforeParameterOverrides)
{
    // Reads a parameter's plain value from its normalised one.
    const auto plain = [] (TessalineAudioProcessor& p, const char* id)
    {
        auto* param = p.getParameterTree().getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    };

    // A user preset saved by one instance, rendered by another from the same folder.
    {
        // A separate instance saves a user preset into the scratch folder; the one that renders
        // never saw these values set.
        TessalineAudioProcessor author;
        author.getPresetManager().setPresetFolder (dir);
        author.getParameterTree().getParameter ("gainB")->setValueNotifyingHost (0.75f);
        author.getParameterTree().getParameter ("delayMix")->setValueNotifyingHost (0.5f);
        ASSERT_TRUE (author.getPresetManager().savePreset ("My Pad", "Pads"));
    }

    render::Options o;
    ASSERT_TRUE (render::parseArguments ({ "a.mid", "b.wav", "--preset", "My Pad", "--presets-dir", dir.getFullPathName(),
                                           "--param", "delayMix=0.125" }, o).isEmpty());
    TessalineAudioProcessor p;
    ASSERT_TRUE (render::applySettings (p, o).isEmpty());
    // gainB comes from the preset, and the --param override of delayMix is applied after it, so
    // 0.125 wins over the preset's value.
    EXPECT_FLOAT_EQ (plain (p, "gainB"), 0.75f);
    EXPECT_FLOAT_EQ (plain (p, "delayMix"), 0.125f);

    struct Bad { juce::StringArray args; const char* message; };
    const Bad bad[] = {
        { { "a.mid", "b.wav", "--preset", "Nothing Like It", "--presets-dir", dir.getFullPathName() }, "no factory or user preset" },
        { { "a.mid", "b.wav", "--preset", "My Pad", "--presets-dir", dir.getChildFile ("missing").getFullPathName() }, "not a folder" },
    };
    for (const auto& b : bad)
    {
        render::Options bo;
        // Both bad cases parse; the preset name and folder are checked only by applySettings.
        ASSERT_TRUE (render::parseArguments (b.args, bo).isEmpty());
        TessalineAudioProcessor fresh;
        const auto before = plain (fresh, "gainB");
        EXPECT_TRUE (render::applySettings (fresh, bo).contains (b.message));
        // A preset that fails to load leaves the parameters as they were.
        EXPECT_FLOAT_EQ (plain (fresh, "gainB"), before);
    }

    // A factory name needs no folder.
    render::Options f;
    // Factory presets are found by name alone, without --presets-dir.
    ASSERT_TRUE (render::parseArguments ({ "a.mid", "b.wav", "--preset", "Init" }, f).isEmpty());
    TessalineAudioProcessor q;
    EXPECT_TRUE (render::applySettings (q, f).isEmpty());
}

// Pitch-wheel and MPE data in the file reach the instrument: the played A sounds bent by the plain
// wheel, or by its member channel's wheel and the master channel's together.
TEST_F (RenderToolFiles, PlaysPitchWheelAndMpeDataFromTheFile)
{
    // Maps a 14-bit wheel value to semitones with 8192 as centre. Values above it divide by 8191
    // so that 16383 gives exactly +range, and values below divide by 8192 so that 0 gives -range.
    // For example, 10240 at range 48 gives 2048/8191 × 48 ≈ 12.0015.
    const auto bendOf = [] (int wheel, double range)
    { return (wheel >= 8192 ? (wheel - 8192) / 8191.0 : (wheel - 8192) / 8192.0) * range; };

    struct Case
    {
        const char* name;
        bool mpe;
        int channel, noteWheel, masterWheel;
        double semitones;
    };
    // The plain case reaches +2 semitones. The MPE case adds a member wheel at the usual MPE range
    // of 48 to a master wheel at 2, about 12.0015 + 1.0001 semitones.
    const Case cases[] = {
        { "plain wheel", false, 1, 16383, 16383, 2.0 },
        { "no bend", false, 1, 8192, 8192, 0.0 },
        { "MPE member and master", true, 2, 10240, 12288, bendOf (10240, 48.0) + bendOf (12288, 2.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 960 ticks are one second; the wheels move before the key and while it is held.
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0);
        if (c.mpe)
            for (const auto m : juce::MPEMessages::setLowerZone (15))
                track.addEvent (m.getMessage(), 0.0);
        track.addEvent (juce::MidiMessage::pitchWheel (c.channel, c.noteWheel), 0.0);
        track.addEvent (juce::MidiMessage::noteOn (c.channel, 69, (juce::uint8) 100), 10.0);
        // The master-channel wheel moves at tick 200 while the key is held. In the plain cases
        // channel 1 is also the note's channel and the value repeats the first wheel.
        track.addEvent (juce::MidiMessage::pitchWheel (1, c.masterWheel), 200.0);
        track.addEvent (juce::MidiMessage::noteOff (c.channel, 69), 1440.0);
        // Links each note-on with its note-off.
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        const auto path = dir.getChildFile ("bend.mid");
        path.deleteFile();
        {
            juce::FileOutputStream os (path);
            ASSERT_TRUE (file.writeTo (os));
        }

        std::string err;
        juce::StringArray args { path.getFullPathName(), wavPath().getFullPathName(), "--temperament", "0", "--tail", "0", "--bits", "32f" };
        // Randomness, modulation, layering and effects are turned off so the output is close to a
        // steady tone whose pitch can be measured.
        for (const auto* setting : { "wavetableBank=9", "gainB=0", "complexity=0", "detuneRandom=0", "timingRandom=0",
                                     "spacing=0", "inversion=0", "lfoDepth=0", "filterCutoff=20000", "filterLfoDepth=0", "chorusBypass=1",
                                     "delayBypass=1", "eqBypass=1", "reverbBypass=1", "attackTime=0.001", "velocityToFilter=0" })
            args.addArray ({ "--param", setting });
        ASSERT_EQ (run (args, err), 0) << err;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavPath()), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> audio (2, 24000);
        ASSERT_TRUE (reader->read (&audio, 0, 24000, 24000, true, true)); // 0.5 s to 1 s: held, both wheels moved

        // Finds upward zero crossings, placing each between two samples by linear interpolation:
        // a/(a - b) is the fraction of a sample where the line from a to b meets zero.
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = 1; i < audio.getNumSamples(); ++i)
        {
            const double a = audio.getSample (0, i - 1), b = audio.getSample (0, i);
            if (a < 0.0 && b >= 0.0)
            {
                last = i - 1 + a / (a - b);
                first = first < 0.0 ? last : first;
                ++crossings;
            }
        }
        ASSERT_GT (crossings, 100);
        // The crossings minus one is the number of whole cycles between the first and last
        // crossing, which gives a coarse frequency in Hz.
        const double coarse = (crossings - 1) * reader->sampleRate / (last - first);

        // Complexity 0 leaves the next chord voice sounding a semitone up, whose beats shift the crossings: the root's phase decides.
        const int half = audio.getNumSamples() / 2;
        // Hann-windowed demodulation of half the buffer at the coarse frequency; the phase of the
        // result follows whatever frequency remains.
        const auto phasor = [&] (int start)
        {
            std::complex<double> sum;
            for (int i = 0; i < half; ++i)
            {
                const double window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (half - 1));
                sum += window * audio.getSample (0, start + i)
                       * std::polar (1.0, -juce::MathConstants<double>::twoPi * coarse * (start + i) / reader->sampleRate);
            }
            return sum;
        };
        // The phase change between the two halves, over the 12000 samples between their starts,
        // corrects the coarse estimate. Because arg wraps at ±π, only offsets under 2 Hz at 48 kHz
        // are corrected this way.
        const double hz = coarse + std::arg (phasor (half) / phasor (0)) * reader->sampleRate
                                       / (juce::MathConstants<double>::twoPi * half);
        // The measured pitch must lie within 0.05 cent of 440 Hz bent by the expected semitones.
        EXPECT_NEAR (1200.0 * std::log2 (hz / (440.0 * std::exp2 (c.semitones / 12.0))), 0.0, 0.05) << hz;
    }
}

namespace
{
// RMS of both channels of a rendered WAV between two times, in dBFS.
double rmsDecibels (const juce::File& wavFile, double fromSeconds, double toSeconds)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavFile), true));
    // 1000.0 is returned when the file cannot be read or the range runs past its end.
    if (reader == nullptr)
        return 1000.0;
    const auto start = (juce::int64) (fromSeconds * reader->sampleRate);
    const int length = (int) ((toSeconds - fromSeconds) * reader->sampleRate);
    juce::AudioBuffer<float> audio (2, length);
    if (start + length > reader->lengthInSamples || ! reader->read (&audio, 0, length, start, true, true))
        return 1000.0;
    // Combines the two channels as the square root of the mean of their squared RMS levels.
    const double rms = std::sqrt ((std::pow (audio.getRMSLevel (0, 0, length), 2.0) + std::pow (audio.getRMSLevel (1, 0, length), 2.0)) / 2.0);
    // The tiny offset keeps log10 finite for exact silence, giving about -600 dB.
    return 20.0 * std::log10 (rms + 1.0e-30);
}
} // namespace

// SMPTE files play at their frame rate; a division no clock can follow is refused, where it once
// wrote a file of negative length and reported success.
TEST_F (RenderToolFiles, TimesSmpteFilesAndRefusesDivisionsThatCannotBeTimed)
{
    using namespace MidiFileBytes;
    // A note from tick 0 to tick 500, then an end of track 1500 ticks later, so the file lasts
    // 2000 ticks.
    const auto body = track ({ event (0, { 0x90, 60, 100 }), event (500, { 0x80, 60, 0 }), endOfTrack (1500) });
    struct Case { int division; int exitCode; double seconds; const char* message; };
    // The high byte of an SMPTE division is the negative frame rate and the low byte the ticks per
    // frame. For example, 0xE728 is 25 fps × 40 ticks, or 1000 ticks a second, so 2000 ticks last
    // 2 s.
    const Case cases[] = {
        { 0xE728, 0, 2.0, "" },                       // 25 fps x 40: 2000 ticks of a millisecond
        { 0xE850, 0, 2000.0 / 1920.0, "" },           // 24 fps x 80
        { 0xE364, 0, 20.0 * 1001.0 / 30000.0, "" },   // 29.97 fps x 100: 20 frames
        { 0xE200, 2, 0.0, "0 ticks per frame" },
        { 0xFF00, 2, 0.0, "frames per second" },
        { 0x8000, 2, 0.0, "frames per second" },
        { 0x0000, 2, 0.0, "0 ticks per quarter note" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.division).toStdString());
        wavPath().deleteFile();
        // Format 0 with the case's division in the header.
        ASSERT_TRUE (write (midiPath(), file (0, c.division, { body })));
        std::string err;
        ASSERT_EQ (run ({ midiPath().getFullPathName(), wavPath().getFullPathName(), "--tail", "0" }, err), c.exitCode) << err;
        if (c.exitCode != 0)
        {
            EXPECT_NE (err.find (c.message), std::string::npos) << err;
            EXPECT_NE (err.find ("cannot be timed"), std::string::npos) << err;
            // A refused division leaves no WAV at all.
            EXPECT_FALSE (wavPath().exists());
            continue;
        }
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavPath()), true));
        ASSERT_NE (reader, nullptr);
        // Allows one sample of rounding.
        EXPECT_NEAR ((double) reader->lengthInSamples, c.seconds * 48000.0, 1.0);
    }
}

// A few bytes can ask for days of audio. Such a file is refused before anything is written, with
// its length and the limit; --max-seconds moves the limit.
TEST_F (RenderToolFiles, RefusesARenderLongerThanTheLimitBeforeWritingAnything)
{
    using namespace MidiFileBytes;
    Bytes atTick2p31;
    // Sixteen empty text events with deltas of 2^27 ticks place the note at 16 × 2^27 = 2^31
    // ticks.
    for (int i = 0; i < 16; ++i)
        atTick2p31 << event (0x08000000, { 0xff, 0x01, 0x00 });
    atTick2p31 << event (0, { 0x90, 60, 100 }) << event (96, { 0x80, 60, 0 }) << endOfTrack();
    // 0x0fffffff is the largest delta a four-byte variable-length quantity holds. At 480 ticks per
    // quarter and the default 120 bpm it is 268435455 / 960 ≈ 279620.3 s.
    const auto longestDelta = track ({ event (0x0fffffff, { 0x90, 60, 100 }), event (0, { 0x80, 60, 0 }), endOfTrack() });
    // 1920 ticks at 960 ticks a second: 2 s, so a 1 s tail makes 3.0 s, past a 2.5 s limit.
    const auto twoSeconds = track ({ event (0, { 0x90, 60, 100 }), event (960, { 0x80, 60, 0 }), endOfTrack (960) });

    struct Case { const char* name; Bytes midi; juce::StringArray options; const char* message; };
    const Case cases[] = {
        { "note at tick 2^31", file (0, 480, { atTick2p31 }), { "--tail", "1" }, "the limit of 3600.0 s" },
        { "longest delta", file (1, 480, { longestDelta }), { "--tail", "1" }, "lasts 279620.3 s" },
        { "longest delta, limit raised", file (1, 480, { longestDelta }), { "--tail", "1", "--max-seconds", "86400" }, "the limit of 86400.0 s" },
        { "the tail counts", file (0, 480, { twoSeconds }), { "--tail", "1", "--max-seconds", "2.5" }, "would be 3.0 s" },
        { "the instrument's own tail counts", file (0, 480, { twoSeconds }), { "--max-seconds", "2.5" }, "the limit of 2.5 s" },
    };

    ASSERT_TRUE (wavPath().replaceWithText ("keep me"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (write (midiPath(), c.midi));
        juce::StringArray args { midiPath().getFullPathName(), wavPath().getFullPathName() };
        args.addArray (c.options);
        std::string err;
        EXPECT_EQ (run (args, err), 2);
        EXPECT_NE (err.find (c.message), std::string::npos) << err;
        EXPECT_NE (err.find ("--max-seconds"), std::string::npos) << err;
        EXPECT_EQ (wavPath().loadFileAsString(), "keep me");
        // Only in.mid and out.wav, so the refused run left no temporary file.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);   // no temporary left
    }

    // At the limit it renders.
    ASSERT_TRUE (write (midiPath(), file (0, 480, { twoSeconds })));
    std::string err;
    // A render of exactly the limit, 2 s plus a 1 s tail against 3 s, is allowed.
    ASSERT_EQ (run ({ midiPath().getFullPathName(), wavPath().getFullPathName(), "--tail", "1", "--max-seconds", "3" }, err), 0) << err;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavPath()), true));
    ASSERT_NE (reader, nullptr);
    // 3 s at the default 48 kHz.
    EXPECT_EQ (reader->lengthInSamples, 3 * 48000);
}

// A note-on and a note-off of one key at one tick play in the order written, in one track or
// across two: on then off is a note that ends there, off then on a repeated note that sounds.
TEST (RenderTool, EventsAtOneTimeReachTheProcessorInTheOrderWritten)
{
    using namespace MidiFileBytes;
    // 960 ticks are half a second.
    const auto zeroLength = track ({ event (0, { 0x90, 60, 100 }), event (0, { 0x80, 60, 0 }), endOfTrack (960) });
    // The note ends and starts again at the same tick 960, which is 24000 samples at the default
    // 120 bpm.
    const auto repeated = track ({ event (0, { 0x90, 64, 100 }), event (960, { 0x80, 64, 0 }), event (0, { 0x90, 64, 100 }), endOfTrack (960) });
    // Only a note-on at tick 960; with onlyOff in the other track it forms a repeated note across
    // two tracks.
    const auto onlyOn = track ({ event (960, { 0x90, 64, 100 }), endOfTrack (960) });
    // On at tick 0 and off at tick 960.
    const auto onlyOff = track ({ event (0, { 0x90, 64, 100 }), event (960, { 0x80, 64, 0 }), endOfTrack (960) });

    using Note = std::tuple<juce::int64, bool, int>;
    struct Case { const char* name; std::vector<Bytes> tracks; std::vector<Note> expected; };
    const Case cases[] = {
        { "one track", { zeroLength, repeated },
          { { 0, true, 60 }, { 0, false, 60 }, { 0, true, 64 }, { 24000, false, 64 }, { 24000, true, 64 } } },
        { "off in the first track, on in the second", { onlyOff, onlyOn }, { { 0, true, 64 }, { 24000, false, 64 }, { 24000, true, 64 } } },
        { "on in the first track, off in the second", { onlyOn, onlyOff }, { { 0, true, 64 }, { 24000, true, 64 }, { 24000, false, 64 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Format 1, so each entry in tracks becomes its own track, and both tracks play at the
        // same time.
        const auto schedule = render::scheduleMidi (contentsOf (file (1, 960, c.tracks)), 48000.0);
        ProbeProcessor probe;
        // The 100-sample blocks put sample 24000 at the start of a block.
        ASSERT_TRUE (render::renderBlocks (probe, schedule, render::totalSamplesFor (schedule, 48000.0, 0.1), 100,
                                           [] (const auto&, int) { return true; })
                         .isEmpty());
        // Events at one sample must keep their written order: within a track, then track by track.
        EXPECT_EQ (probe.notes, c.expected);
    }
}

TEST_F (RenderToolFiles, AZeroLengthNoteEndsAndARepeatedNoteSounds)
{
    using namespace MidiFileBytes;
    // 960 ticks are half a second; each file ends where its last note starts, and a 3 s tail follows.
    struct Case { const char* name; Bytes body; double from, to; bool sounds; };
    // A zero-length note must be silent by 1 s, while a repeated note is still sounding from 1.5 s
    // to 2.5 s inside the 3 s tail.
    const Case cases[] = {
        { "zero-length note", track ({ event (0, { 0x90, 60, 100 }), event (0, { 0x80, 60, 0 }), endOfTrack() }), 1.0, 2.0, false },
        { "repeated note", track ({ event (0, { 0x90, 60, 100 }), event (960, { 0x80, 60, 0 }), event (0, { 0x90, 60, 100 }), endOfTrack() }),
          1.5, 2.5, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (write (midiPath(), file (0, 960, { c.body })));
        std::string err;
        // The short releaseTime makes the ended note fade well before the measured window starts.
        ASSERT_EQ (run ({ midiPath().getFullPathName(), wavPath().getFullPathName(), "--tail", "3", "--bits", "32f",
                          "--param", "releaseTime=0.05", "--param", "timingRandom=0" },
                        err),
                   0)
            << err;
        // The thresholds leave a wide gap between sounding and silent.
        const auto level = rmsDecibels (wavPath(), c.from, c.to);
        if (c.sounds)
            EXPECT_GT (level, -50.0);
        else
            EXPECT_LT (level, -90.0);
    }
}
