/*
 * Builds a command that renders a Standard MIDI File through the Tessaline processor to a WAV
 * file. parseArguments fills Options. readMidiFile and scheduleMidi turn the file into events
 * timed in samples. applySettings checks every settings file and value before changing the
 * processor. runRender then checks the render length and prepares the processor. renderBlocks
 * feeds each block its events through MidiFeeder and passes the audio to a sink that measures
 * Levels and writes to a temporary file, which replaces the target only once everything has
 * succeeded.
 */
#pragma once

// The pieces of tessaline-render: argument parsing, MIDI scheduling, the rendering loop and
// the WAV writing. Header-only so the tests can use every piece on its own.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/PluginProcessor.h"
#include "tools/MidiFileReader.h"
#include "plugin/PluginState.h"
#include "tuning/ScalaFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <unistd.h>
#endif

namespace render
{
//==============================================================================
// Options

enum class SampleFormat { int16, int24, float32 };

// The longest render asked for without --max-seconds (the longest tail too), and the most it may
// raise that to: a stray delta time in a small file can otherwise ask for days of audio.
constexpr double defaultMaxSeconds = 3600.0;
// The upper bound that --max-seconds accepts; checkRenderLength names it in its refusal.
constexpr double maxSecondsLimit = 86400.0;

// One --param pair, kept as text until applySettings can check it against the real parameter.
struct ParamSetting
{
    juce::String id;
    juce::String value;   // as typed; converted once the processor exists
};

// A default-constructed juce::File here means the option was not given; applySettings compares
// against juce::File() to tell.
struct Options
{
    juce::File midiFile, outFile;
    double sampleRate = 48000.0;
    int blockSize = 512;
    SampleFormat format = SampleFormat::int24;
    std::optional<double> tailSeconds;   // empty: the processor's own tail length
    double maxSeconds = defaultMaxSeconds;
    std::vector<ParamSetting> params;
    juce::File stateFile, sclFile, kbmFile;
    std::optional<juce::String> temperament;
    std::optional<juce::String> preset;
    juce::File presetsDir;
    std::optional<juce::int64> seed; // empty: each run draws its own chords' random parts
    bool showHelp = false;
    bool listParams = false;
};

// Passed to the WAV writer as its bit depth; float32 maps to 32.
inline int bitsPerSample (SampleFormat f) noexcept
{
    return f == SampleFormat::int16 ? 16 : f == SampleFormat::int24 ? 24 : 32;
}

inline juce::String formatName (SampleFormat f)
{
    return f == SampleFormat::int16 ? "16-bit" : f == SampleFormat::int24 ? "24-bit" : "32-bit float";
}

inline juce::String usage()
{
    return "Usage: tessaline-render IN.mid OUT.wav [options]\n"
           "Renders a Standard MIDI File through Tessaline to a stereo WAV file. Metrical and SMPTE time\n"
           "divisions (24, 25, 29.97 drop-frame and 30 frames per second) are timed; events at the same time\n"
           "play in the order written: within a track in file order, across tracks in track order.\n"
           "MIDI Tuning Standard messages in the file retune the keys from their time on; while an MTS-ESP\n"
           "master runs on this machine, the keys follow it instead.\n"
           "\n"
           "Options:\n"
           "  --sample-rate HZ     output sample rate (default 48000)\n"
           "  --block-size N       processing block size in samples (default 512)\n"
           "  --bits 16|24|32f     sample format (default 24)\n"
           "  --tail SECONDS       time rendered after the last MIDI event (default: the instrument's tail for its settings)\n"
           "  --seed N             seed the random timing, detuning, octave layers and panning (0 to 2^63-1),\n"
           "                       so that the same settings render the same file to the bit\n"
           "  --max-seconds N      refuse a file whose render (events and tail) would be longer (default 3600, up to 86400)\n"
           "  --param ID=VALUE     set a parameter in its own units (repeatable; choices by index or name)\n"
           "  --state FILE         restore a saved host state before the other settings\n"
           "  --preset NAME        load a factory or user preset (after --state, before --param)\n"
           "  --presets-dir DIR    folder of user presets (default: the instrument's own)\n"
           "  --temperament N      built-in temperament 0..10 (or its name)\n"
           "  --scl FILE           load a Scala scale file\n"
           "  --kbm FILE           load a Scala keyboard-mapping file\n"
           "  --list-params        print every parameter ID with its range and default, then exit\n"
           "  --help               print this text\n";
}

namespace detail
{
    // The character filter runs before strtod, so words such as "nan" or "inf" and hex forms are
    // refused. Requiring end to reach the terminator refuses "1.2.3", which passes the filter but
    // parses only as far as the second dot. "1e999" parses to infinity and fails the isfinite
    // test.
    inline bool parseNumber (const juce::String& text, double& result)
    {
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
            return false;
        const auto* start = t.toRawUTF8();
        char* end = nullptr;
        result = std::strtod (start, &end);
        return end != nullptr && *end == 0 && std::isfinite (result);
    }

    // Accepts whole-valued numbers such as "2.0" or "1e3" and refuses "2.5". The 1e9 bound keeps
    // the cast to int in range.
    inline bool parseInteger (const juce::String& text, int& result)
    {
        double d = 0.0;
        if (! parseNumber (text, d) || ! juce::exactlyEqual (d, std::floor (d)) || std::abs (d) > 1.0e9)
            return false;
        result = (int) d;
        return true;
    }
}

// Fills `options` from the arguments after the program name. Answers an empty string on
// success, else a one-line reason.
inline juce::String parseArguments (const juce::StringArray& args, Options& options)
{
    // Arguments that are not options, in order. Exactly two are needed: the MIDI input and the WAV
    // output.
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        juce::String arg = args[i];
        juce::String value;
        bool hasInlineValue = false;

        // "--tail=2" becomes arg "--tail" with value "2". Only options starting with "--" are
        // split this way.
        if (arg.startsWith ("--") && arg.contains ("="))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Without an inline value it consumes the next argument by advancing i, so that value is
        // never read as a file name. It answers false when the option is the last argument.
        const auto takeValue = [&] (juce::String& out) -> bool
        {
            if (hasInlineValue) { out = value; return true; }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };

        if (arg == "--help" || arg == "-h")
        {
            options.showHelp = true;
        }
        else if (arg == "--list-params")
        {
            options.listParams = true;
        }
        else if (arg == "--sample-rate" || arg == "--block-size" || arg == "--bits" || arg == "--tail" || arg == "--max-seconds"
                 || arg == "--seed" || arg == "--param" || arg == "--state" || arg == "--scl" || arg == "--kbm"
                 || arg == "--temperament" || arg == "--preset" || arg == "--presets-dir")
        {
            // "--param=id=value" splits at its first "=", so it arrives here like "--param id=value".
            juce::String v;
            if (! takeValue (v))
                return arg == "--param" ? juce::String ("--param needs ID=VALUE") : arg + " needs a value";

            if (arg == "--sample-rate")
            {
                // WAV stores a whole number of hertz; below 22050 Hz the fixed 8 kHz shelf
                // and the repeats' low-pass would sit above Nyquist.
                int sr = 0;
                // The value is parsed as an integer and stored as a double, so the rate is always
                // whole.
                if (! detail::parseInteger (v, sr) || sr < 22050 || sr > 384000)
                    return "--sample-rate must be a whole number from 22050 to 384000, not \"" + v + "\"";
                options.sampleRate = sr;
            }
            else if (arg == "--block-size")
            {
                int n = 0;
                if (! detail::parseInteger (v, n) || n < 1 || n > 16384)
                    return "--block-size must be a whole number from 1 to 16384, not \"" + v + "\"";
                options.blockSize = n;
            }
            else if (arg == "--bits")
            {
                // "32" is accepted as a synonym for "32f".
                if (v == "16") options.format = SampleFormat::int16;
                else if (v == "24") options.format = SampleFormat::int24;
                else if (v == "32f" || v == "32") options.format = SampleFormat::float32;
                else return "--bits must be 16, 24 or 32f, not \"" + v + "\"";
            }
            else if (arg == "--tail")
            {
                double t = 0.0;
                // Stored as an optional, so a given --tail 0 still overrides the processor's own
                // tail length.
                if (! detail::parseNumber (v, t) || t < 0.0 || t > 3600.0)
                    return "--tail must be a number of seconds from 0 to 3600, not \"" + v + "\"";
                options.tailSeconds = t;
            }
            else if (arg == "--max-seconds")
            {
                double t = 0.0;
                if (! detail::parseNumber (v, t) || t < 1.0 || t > maxSecondsLimit)
                    return "--max-seconds must be a number of seconds from 1 to 86400, not \"" + v + "\"";
                options.maxSeconds = t;
            }
            else if (arg == "--seed")
            {
                // Checked as a digit string, not through parseNumber, because a double cannot hold
                // every 19-digit value. Once the length is 19, comparing as strings matches
                // comparing numerically against the int64 maximum.
                const auto digits = v.trim();
                if (digits.isEmpty() || digits.length() > 19 || ! digits.containsOnly ("0123456789")
                    || (digits.length() == 19 && digits.compare ("9223372036854775807") > 0))
                    return "--seed must be a whole number from 0 to 9223372036854775807, not \"" + v + "\"";
                options.seed = digits.getLargeIntValue();
            }
            else if (arg == "--param")
            {
                // Splits at the first "=", so "a=b=c" gives ID "a" and value "b=c".
                if (! v.contains ("="))
                    return "--param needs ID=VALUE, not \"" + v + "\"";
                const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto pv = v.fromFirstOccurrenceOf ("=", false, false).trim();
                if (id.isEmpty() || pv.isEmpty())
                    return "--param needs ID=VALUE, not \"" + v + "\"";
                options.params.push_back ({ id, pv });
            }
            else if (arg == "--temperament")
            {
                // Only trimmed here; applySettings checks it against the temperament parameter's
                // choices.
                options.temperament = v.trim();
            }
            else if (arg == "--preset")
            {
                options.preset = v;
            }
            else if (arg == "--presets-dir")
            {
                if (v.isEmpty())
                    return arg + " needs a folder";
                // A relative name resolves against the current working directory.
                options.presetsDir = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            }
            else
            {
                if (v.isEmpty())
                    return arg + " needs a file name";
                // The option name chooses which of the three File members receives the path.
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (v);
                (arg == "--state" ? options.stateFile : arg == "--scl" ? options.sclFile : options.kbmFile) = file;
            }
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            // A lone "-" has length 1, so it is not treated as an option and falls through to the
            // positional list.
            return "unknown option \"" + arg + "\" (see --help)";
        }
        else
        {
            positional.add (arg);
        }
    }

    // --help and --list-params need no file names, so they succeed without any.
    if (options.showHelp || options.listParams)
        return {};

    if (positional.size() != 2)
        return positional.size() < 2 ? "expected IN.mid and OUT.wav (see --help)"
                                     : "too many file names: \"" + positional[2] + "\"";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Relative names resolve against the current working directory.
    options.midiFile = cwd.getChildFile (positional[0]);
    options.outFile = cwd.getChildFile (positional[1]);
    return {};
}

//==============================================================================
// MIDI

struct ScheduledEvent
{
    juce::int64 sample;
    juce::MidiMessage message;   // time stamp in seconds
};

// Built by scheduleMidi. The time stamp on each message in events stays in seconds, while sample
// holds the sample position at the chosen rate.
struct MidiSchedule
{
    std::vector<ScheduledEvent> events;   // in playing order (see StandardMidiFile::merge); meta events removed
    double lengthSeconds = 0.0;           // time of the file's last event, meta events included
};

// Reads a Standard MIDI File. Answers an empty string on success, else the reason; what was read
// past on the way is in result.warnings.
inline juce::String readMidiFile (const juce::File& file, StandardMidiFile::Contents& result)
{
    // The size is checked before loading, so an oversized file is never read into memory.
    if (! file.existsAsFile())
        return "MIDI file not found: " + file.getFullPathName();
    if (file.getSize() > StandardMidiFile::maxFileBytes)
        return "not a readable Standard MIDI File: " + file.getFullPathName() + ": it is larger than "
               + juce::String (StandardMidiFile::maxFileBytes / (1024 * 1024)) + " MB";

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return "cannot read MIDI file " + file.getFullPathName();

    if (auto error = StandardMidiFile::read (data.getData(), data.getSize(), result); error.isNotEmpty())
        return "not a readable Standard MIDI File: " + file.getFullPathName() + ": " + error;
    return {};
}

// The sample a time falls on, held where no block position added to it can overflow (a file's
// times reach about 10^17 s, far past any render; those files are refused by their length).
inline juce::int64 sampleAt (double seconds, double sampleRate) noexcept
{
    // 4e18 sits below the int64 maximum of about 9.2e18, leaving room for block offsets to be
    // added. Negative times and NaN fail s > 0.0 and map to 0. For example, 1.5 s at 48000 Hz
    // gives sample 72000.
    constexpr double limit = 4.0e18;
    const double s = std::round (seconds * sampleRate);
    return s >= limit ? (juce::int64) limit : s > 0.0 ? (juce::int64) s : 0;
}

// Merges every track into one list of sample-timed events at the given sample rate, in the order
// they play: events at one time keep the order they were written in.
inline MidiSchedule scheduleMidi (const StandardMidiFile::Contents& file, double sampleRate)
{
    const auto merged = StandardMidiFile::merge (file);

    MidiSchedule schedule;
    // The length is taken from the last merged entry before meta events are filtered out, so a
    // trailing meta event still sets the length.
    if (! merged.empty())
        schedule.lengthSeconds = std::max (0.0, merged.back().seconds);   // the merge never goes back in time
    schedule.events.reserve (merged.size());
    // Each kept message is copied with its time in seconds as its time stamp.
    for (const auto& e : merged)
        if (! e.event->message.isMetaEvent())
            schedule.events.push_back ({ sampleAt (e.seconds, sampleRate), juce::MidiMessage (e.event->message, e.seconds) });
    return schedule;
}

// Hands out the scheduled events block by block, each at its offset inside the block.
class MidiFeeder
{
public:
    // Holds a reference, so the schedule must outlive the feeder.
    explicit MidiFeeder (const MidiSchedule& s) : schedule (s) {}

    // Expects calls with increasing blockStart: next only moves forward, and each event is handed
    // out once. For a block of 512 starting at 1024, an event at sample 1030 lands at offset 6.
    // The max() keeps any earlier event at offset 0.
    void fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& out)
    {
        out.clear();
        const auto blockEnd = blockStart + numSamples;
        while (next < schedule.events.size() && schedule.events[next].sample < blockEnd)
        {
            const auto& e = schedule.events[next++];
            out.addEvent (e.message, (int) std::max ((juce::int64) 0, e.sample - blockStart));
        }
    }

private:
    const MidiSchedule& schedule;
    // Index of the first event not yet handed out.
    size_t next = 0;
};

//==============================================================================
// Processor settings

inline juce::String describeParameter (const juce::RangedAudioParameter& p)
{
    const auto& r = p.getNormalisableRange();
    // Prints the ID, the quoted name, then the kind of value and its range, and then the default.
    juce::String s = p.getParameterID() + "  \"" + p.getName (64) + "\"  ";
    if (auto* c = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        s << "choice 0.." << (c->choices.size() - 1) << ":";
        for (int i = 0; i < c->choices.size(); ++i)
            s << " " << i << "=" << c->choices[i].quoted();
    }
    else if (p.isBoolean())
    {
        s << "switch 0/1";
    }
    else
    {
        s << r.start << " .. " << r.end;
    }
    // The default is held normalised to 0..1, so it is converted back to the parameter's own
    // units.
    s << "  default " << p.convertFrom0to1 (p.getDefaultValue());
    return s;
}

// Converts a value typed in the parameter's own units to the plain value, or answers why not.
inline juce::String plainValueFor (const juce::RangedAudioParameter& p, const juce::String& text, float& plain)
{
    const auto& r = p.getNormalisableRange();

    if (auto* c = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        // Matches a choice name ignoring case. If no name matches, parseInteger overwrites index
        // with the typed number, and the bounds check below refuses anything outside 0..size-1.
        int index = c->choices.indexOf (text, true);
        if (index < 0 && ! detail::parseInteger (text, index))
            return p.getParameterID() + " takes a choice index 0.." + juce::String (c->choices.size() - 1)
                   + " or one of its names, not \"" + text + "\"";
        if (index < 0 || index >= c->choices.size())
            return p.getParameterID() + " takes a choice index 0.." + juce::String (c->choices.size() - 1)
                   + ", not " + text;
        plain = (float) index;
        return {};
    }

    if (p.isBoolean())
    {
        const auto t = text.toLowerCase();
        // Accepts these words in any case, since the text is lowered first.
        if (t == "1" || t == "true" || t == "on") { plain = 1.0f; return {}; }
        if (t == "0" || t == "false" || t == "off") { plain = 0.0f; return {}; }
        return p.getParameterID() + " is a switch: 0 or 1, not \"" + text + "\"";
    }

    double v = 0.0;
    if (! detail::parseNumber (text, v))
        return p.getParameterID() + " needs a number, not \"" + text + "\"";
    // Compared as the parameter holds it: the ends of a range are floats, and a typed end such as
    // 0.95 lies a rounding error outside its float 0.95f.
    const auto f = (float) v;
    // The negated form also refuses a NaN, for which both comparisons are false.
    if (! (f >= r.start && f <= r.end))
        return p.getParameterID() + " must lie within " + juce::String (r.start) + " .. " + juce::String (r.end)
               + ", not " + text;
    plain = f;
    return {};
}

// Checks the value again and sets it through its normalised form. setValueNotifyingHost also
// informs the parameter's listeners.
inline juce::String setParameter (TessalineAudioProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* p = processor.parameters.getParameter (id);
    if (p == nullptr)
        return "unknown parameter \"" + id + "\" (--list-params prints the IDs)";

    float plain = 0.0f;
    if (auto error = plainValueFor (*p, text, plain); error.isNotEmpty())
        return error;

    p->setValueNotifyingHost (p->convertTo0to1 (plain));
    return {};
}

// Reads a saved host state and checks its envelope before anything is changed.
inline juce::String readStateFile (const juce::File& file, juce::MemoryBlock& data)
{
    if (! file.existsAsFile())
        return "state file not found: " + file.getFullPathName();
    // Files over 64 MiB are refused before loading.
    if (file.getSize() > 64 * 1024 * 1024)
        return "state file too large: " + file.getFullPathName();
    if (! file.loadFileAsData (data))
        return "cannot read state file " + file.getFullPathName();

    juce::String reason;
    // The envelope must decode to XML whose root is <Parameters>. The raw bytes stay in data for
    // setStateInformation later.
    auto xml = PluginState::readStateBlock (data.getData(), data.getSize(), &reason);
    if (xml == nullptr)
        return "not a saved Tessaline state: " + file.getFullPathName() + " (" + reason + ")";
    if (! xml->getTagName().equalsIgnoreCase ("Parameters"))
        return "not a saved Tessaline state: " + file.getFullPathName() + " (its root element is <"
               + xml->getTagName() + ">)";
    return {};
}

// Applies the state, the preset, the parameters, the temperament and the Scala files, in that order, so
// that explicit options win over the saved state. Stops at the first problem.
inline juce::String applySettings (TessalineAudioProcessor& processor, const Options& options)
{
    // Every file and value is checked before the first change.
    juce::MemoryBlock state;
    // The first phase only reads and checks. No processor setting changes until every check below
    // has passed, so a refusal leaves the processor as it was.
    if (options.stateFile != juce::File())
        if (auto error = readStateFile (options.stateFile, state); error.isNotEmpty())
            return error;

    // Only validated here; the values are set after the state and the preset.
    for (const auto& s : options.params)
    {
        auto* p = processor.parameters.getParameter (s.id);
        if (p == nullptr)
            return "unknown parameter \"" + s.id + "\" (--list-params prints the IDs)";
        float plain = 0.0f;
        if (auto error = plainValueFor (*p, s.value, plain); error.isNotEmpty())
            return error;
    }

    if (options.temperament.has_value())
    {
        float plain = 0.0f;
        // Checked against the choices of the temperament parameter, so a name or an index from 0
        // to 10 is accepted.
        if (auto error = plainValueFor (*processor.parameters.getParameter ("tuning_temperamentPreset"),
                                        *options.temperament, plain);
            error.isNotEmpty())
            return "--temperament: " + error;
    }

    // Factory presets win over user presets of the same name, as in the instrument's own list;
    // a name the list does not show may still be a user file with a foreign root.
    std::optional<bool> presetIsFactory;
    // Checked even when no --preset is given.
    if (options.presetsDir != juce::File() && ! options.presetsDir.isDirectory())
        return "--presets-dir: not a folder: " + options.presetsDir.getFullPathName();
    if (options.preset.has_value())
    {
        auto& manager = processor.presetManager;
        if (options.presetsDir != juce::File())
            manager.setPresetFolder (options.presetsDir);
        // The first entry with the name decides, so a factory preset listed before a user preset
        // of the same name wins.
        for (const auto& info : manager.buildFlatList())
            if (info.name == *options.preset && ! presetIsFactory.has_value())
                presetIsFactory = info.isFactory;
        // A name missing from the list but present as a user file leaves presetIsFactory empty,
        // and it loads below as a user preset through value_or(false).
        if (! presetIsFactory.has_value() && ! manager.getPresetFile (*options.preset).existsAsFile())
            return "--preset: no factory or user preset named \"" + *options.preset + "\"";
    }

    // Read only to check it; loadScale reads the file again below.
    if (options.sclFile != juce::File())
    {
        ScalaFiles::Scale scale;
        if (auto error = ScalaFiles::readScaleFile (options.sclFile, scale); error.isNotEmpty())
            return "--scl: " + error;
    }

    if (options.kbmFile != juce::File())
    {
        ScalaFiles::KeyboardMappingFile mapping;
        if (auto error = ScalaFiles::readKeyboardMappingFile (options.kbmFile, mapping); error.isNotEmpty())
            return "--kbm: " + error;
    }

    // The state goes in first, so the preset, the parameters, the temperament and the Scala files
    // all override it.
    if (state.getSize() > 0)
        processor.setStateInformation (state.getData(), (int) state.getSize());

    if (options.preset.has_value()
        && ! processor.presetManager.loadPreset (*options.preset, presetIsFactory.value_or (false)))
        return "--preset: cannot load \"" + *options.preset + "\"";

    // Set after the preset, so a --param value overrides the same parameter from the preset.
    for (const auto& s : options.params)
        if (auto error = setParameter (processor, s.id, s.value); error.isNotEmpty())
            return error;

    // Applied after the --param values, so --temperament wins over a --param for
    // tuning_temperamentPreset.
    if (options.temperament.has_value())
        if (auto error = setParameter (processor, "tuning_temperamentPreset", *options.temperament); error.isNotEmpty())
            return error;

    // A scale file replaces the temperament; the mapping then places it on the keys.
    if (options.sclFile != juce::File())
    {
        juce::String name;
        if (auto error = ScalaFiles::loadScale (processor.tuningEngine, options.sclFile, name); error.isNotEmpty())
            return "--scl: " + error;
        // Called after every successful scale load.
        processor.resetEnabledIntervalsIfDegreeCountChanged();
    }

    if (options.kbmFile != juce::File())
        if (auto error = ScalaFiles::loadKeyboardMapping (processor.tuningEngine, options.kbmFile); error.isNotEmpty())
            return "--kbm: " + error;

    return {};
}

//==============================================================================
// Rendering

struct Levels
{
    // Accumulates over every channel of every block: the largest absolute sample, and the sum of
    // squares in double precision for the RMS.
    float peak = 0.0f;
    double sumSquares = 0.0;
    juce::int64 numValues = 0;

    void add (const juce::AudioBuffer<float>& b, int numSamples)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            const auto* d = b.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
            {
                peak = std::max (peak, std::abs (d[i]));
                sumSquares += (double) d[i] * d[i];
            }
        }
        // Counts values, not frames: 512 frames in stereo add 1024.
        numValues += (juce::int64) numSamples * b.getNumChannels();
    }

    // Zero when nothing was added, so an empty render reads as -inf dBFS.
    double rms() const noexcept { return numValues > 0 ? std::sqrt (sumSquares / (double) numValues) : 0.0; }

    static juce::String dBFS (double gain)
    {
        // For example, a gain of 0.5 gives 20 × log10(0.5) = -6.02 dBFS. Zero or a negative gain
        // prints -inf.
        return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 2) + " dBFS" : juce::String ("-inf dBFS");
    }
};

// Receives each rendered block; answers false when the block could not be stored.
using BlockSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;
// Told the finished fraction (0..1) after every block.
using ProgressCallback = std::function<void (double)>;

// The event length is rounded up and the tail to the nearest sample. For example, 2.00001 s at
// 48000 Hz gives 96001, and a 1.5 s tail adds 72000, for 168001. sampleAt with rate 1 clamps the
// sum.
inline juce::int64 totalSamplesFor (const MidiSchedule& schedule, double sampleRate, double tailSeconds)
{
    const double samples = std::ceil (schedule.lengthSeconds * sampleRate) + std::round (tailSeconds * sampleRate);
    return sampleAt (samples, 1.0);
}

// Why a render of this length is not started, or an empty string when it may be.
inline juce::String checkRenderLength (const juce::File& midiFile, double lengthSeconds, double tailSeconds, double maxSeconds)
{
    // A render exactly as long as the limit is allowed.
    const double total = lengthSeconds + tailSeconds;
    if (total <= maxSeconds)
        return {};
    return midiFile.getFileName() + " lasts " + juce::String (lengthSeconds, 1) + " s, and with the "
           + juce::String (tailSeconds, 1) + " s tail the render would be " + juce::String (total, 1)
           + " s, longer than the limit of " + juce::String (maxSeconds, 1) + " s (--max-seconds N raises it, up to "
           + juce::String (maxSecondsLimit, 0) + ")";
}

// Runs the prepared processor over totalSamples samples, each MIDI event at its own sample.
inline juce::String renderBlocks (juce::AudioProcessor& processor, const MidiSchedule& schedule,
                                  juce::int64 totalSamples, int blockSize, const BlockSink& sink,
                                  const ProgressCallback& progress = {})
{
    // One buffer serves as both input and output of processBlock, so it needs the larger of the
    // two channel counts.
    const int numChannels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    // Reserved up front so that adding events during the loop rarely has to allocate.
    midi.ensureSize (4096);
    MidiFeeder feeder (schedule);

    for (juce::int64 pos = 0; pos < totalSamples; pos += blockSize)
    {
        // Only the last block can be shorter than blockSize.
        const int n = (int) std::min ((juce::int64) blockSize, totalSamples - pos);
        // The last argument avoids reallocating, so the shorter final block reuses the same
        // memory.
        buffer.setSize (numChannels, n, false, false, true);
        // Cleared each time so that the input channels are silent and nothing from the previous
        // block reaches the processor.
        buffer.clear();
        feeder.fillBlock (pos, n, midi);
        processor.processBlock (buffer, midi);

        // A sink that answers false stops the render at once.
        if (! sink (buffer, n))
            return "writing the audio failed (disk full?)";
        if (progress)
            progress ((double) (pos + n) / (double) totalSamples);
    }
    return {};
}

// A progress bar on the terminal, shown only once a render has taken more than a moment.
class ProgressBar
{
public:
    explicit ProgressBar (bool show) : enabled (show), start (Clock::now()) {}

    void update (double fraction)
    {
        if (! enabled)
            return;
        const auto now = Clock::now();
        // Nothing is drawn for the first 1.5 s. After that the bar is redrawn at most every 100
        // ms, except that the final 100% is always drawn.
        if (now - start < std::chrono::milliseconds (1500) || (shown && now - lastDraw < std::chrono::milliseconds (100) && fraction < 1.0))
            return;
        shown = true;
        lastDraw = now;
        constexpr int width = 40;
        // For example, a fraction of 0.5 fills 20 of the 40 cells.
        const int filled = (int) std::lround (juce::jlimit (0.0, 1.0, fraction) * width);
        // The carriage return redraws the bar over the same terminal line.
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), '-').c_str(), (int) std::lround (fraction * 100.0));
        std::fflush (stderr);
    }

    void finish()
    {
        // Ends the bar's line, but only when a bar was actually drawn.
        if (shown)
            std::fprintf (stderr, "\n");
        shown = false;
    }

    static bool stderrIsTerminal()
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        return isatty (fileno (stderr)) != 0;
       #else
        return false;
       #endif
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled, shown = false;
    Clock::time_point start, lastDraw;
};

//==============================================================================
// The whole command

// Runs tessaline-render with the given arguments (without the program name). Answers the
// exit code: 0 on success, 1 for a failed render, 2 for bad arguments or input files.
inline int runRender (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool allowProgress = true)
{
    Options options;
    if (auto error = parseArguments (args, options); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }

    if (options.showHelp)
    {
        out << usage();
        return 0;
    }

    // Created after the help check, because --list-params needs the processor's parameters.
    auto processor = std::make_unique<TessalineAudioProcessor>();

    if (options.listParams)
    {
        for (auto* p : processor->getParameters())
            if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p))
                out << describeParameter (*rp) << "\n";
        return 0;
    }

    StandardMidiFile::Contents midiFile;
    if (auto error = readMidiFile (options.midiFile, midiFile); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }
    for (const auto& warning : midiFile.warnings)
        err << "tessaline-render: warning: " << options.midiFile.getFileName() << ": " << warning << "\n";

    // Refused before any settings are applied or audio is rendered.
    if (options.outFile.isDirectory() || ! options.outFile.getParentDirectory().isDirectory())
    {
        err << "tessaline-render: cannot write " << options.outFile.getFullPathName()
            << (options.outFile.isDirectory() ? ": it is a folder\n" : ": its folder does not exist\n");
        return 2;
    }

    if (auto error = applySettings (*processor, options); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }

    // Set after applySettings, so the seed is the last thing the random source receives before
    // rendering.
    if (options.seed)
        processor->random.setSeed (*options.seed);

    const auto schedule = scheduleMidi (midiFile, options.sampleRate);
    // When --tail is absent, the tail comes from the processor after the settings are applied, so
    // it can depend on them.
    const double tail = options.tailSeconds.value_or (processor->getTailLengthSeconds());
    // Refused before anything is written, so no partial or temporary file is left.
    if (auto error = checkRenderLength (options.midiFile, schedule.lengthSeconds, tail, options.maxSeconds); error.isNotEmpty())
    {
        err << "tessaline-render: " << error << "\n";
        return 2;
    }
    if (std::none_of (schedule.events.begin(), schedule.events.end(),
                      [] (const ScheduledEvent& e) { return e.message.isNoteOn(); }))
        err << "tessaline-render: warning: " << options.midiFile.getFileName() << " holds no notes; the render is silent\n";
    const auto totalSamples = totalSamplesFor (schedule, options.sampleRate, tail);

    // Marks the render as offline, then sets the rate and block size before prepareToPlay.
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    processor->prepareToPlay (options.sampleRate, options.blockSize);
    const int numChannels = processor->getTotalNumOutputChannels();

    // Written next to the target and moved into place only when complete, so a failed
    // render never leaves a broken file or destroys an existing one.
    juce::TemporaryFile temp (options.outFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        // Opened on the temporary file, never on the target itself.
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk())
        {
            err << "tessaline-render: cannot write " << options.outFile.getFullPathName() << ": "
                << stream->getStatus().getErrorMessage() << "\n";
            return 1;
        }
        juce::WavAudioFormat wav;
        // Until the stream is released below, the unique_ptr still owns it, so it is freed if no
        // writer is created.
        writer.reset (wav.createWriterFor (stream.get(), options.sampleRate, (unsigned) numChannels,
                                           bitsPerSample (options.format), {}, 0));
        if (writer == nullptr)
        {
            err << "tessaline-render: cannot create a WAV writer for these settings\n";
            return 1;
        }
        stream.release();   // the writer owns it now
    }

    Levels levels;
    // The bar is shown only when stderr is a terminal and the caller allows it.
    ProgressBar bar (allowProgress && ProgressBar::stderrIsTerminal());
    const auto error = renderBlocks (
        *processor, schedule, totalSamples, options.blockSize,
        [&] (const juce::AudioBuffer<float>& block, int n)
        {
            levels.add (block, n);
            // The writer's result decides whether the render goes on.
            return writer->writeFromAudioSampleBuffer (block, 0, n);
        },
        [&] (double f) { bar.update (f); });
    bar.finish();
    processor->releaseResources();

    // Flushed before the writer is destroyed; destroying the writer closes the stream.
    const bool flushed = writer->flush();
    writer.reset();

    // On any failure the target is left untouched. The temporary file is removed when temp goes
    // out of scope.
    if (error.isNotEmpty() || ! flushed || ! temp.overwriteTargetFileWithTemporary())
    {
        err << "tessaline-render: " << (error.isNotEmpty() ? error : juce::String ("cannot write ") + options.outFile.getFullPathName())
            << "\n";
        return 1;
    }

    // The duration is the total sample count divided by the rate, so the tail is included.
    out << "Wrote " << options.outFile.getFullPathName() << ": " << numChannels << " ch, "
        << juce::String (options.sampleRate, 0) << " Hz, " << formatName (options.format) << ", "
        << juce::String ((double) totalSamples / options.sampleRate, 2) << " s (" << totalSamples << " samples)\n"
        << "Peak " << Levels::dBFS (levels.peak) << ", RMS " << Levels::dBFS (levels.rms()) << "\n";
    // Integer formats cannot hold values past full scale, while 32-bit float keeps them.
    if (levels.peak > 1.0f && options.format != SampleFormat::float32)
        out << "Warning: the peak is above 0 dBFS, so the " << formatName (options.format) << " file clips; "
            << "lower masterVolume or use --bits 32f\n";
    return 0;
}
}
