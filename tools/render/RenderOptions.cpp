/*
 * Turns the tessaline-render command line into an Options record, and supplies the helpers around
 * it: the usage text, each sample format's bit depth and name, and strict number parsing.
 * parseArguments walks the arguments once. It takes each option as "--name value" or
 * "--name=value" and checks its range on the spot. It returns the first problem as a one-line
 * message, leaving the fields already set in place. parseNumber and parseInteger check every
 * numeric option. File paths are resolved against the current working directory while parsing, and
 * --help and --list-params skip the check for the two file names.
 */
#include "tools/render/RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace render
{
int bitsPerSample (SampleFormat f) noexcept
{
    // Anything other than the two integer formats falls through to 32, which here can only be
    // float32.
    return f == SampleFormat::int16 ? 16 : f == SampleFormat::int24 ? 24 : 32;
}

juce::String formatName (SampleFormat f)
{
    return f == SampleFormat::int16 ? "16-bit" : f == SampleFormat::int24 ? "24-bit" : "32-bit float";
}

juce::String usage()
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

bool parseNumber (const juce::String& text, double& result)
{
    const auto t = text.trim();
    // The character whitelist refuses text that strtod would otherwise read, such as "0x10", "inf"
    // and "nan". Empty or all-space text also fails here, and so do inner spaces, since trim only
    // removes the outer ones.
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    const auto* start = t.toRawUTF8();
    char* end = nullptr;
    result = std::strtod (start, &end);
    // Succeeds only when strtod used every character, so "1.5.2" stops at the second dot and "1e"
    // stops at the e, and both fail. isfinite refuses an overflow such as "1e999".
    return end != nullptr && *end == 0 && std::isfinite (result);
}

bool parseInteger (const juce::String& text, int& result)
{
    double d = 0.0;
    // Wholeness is tested on the double, so "3.0" and "1e3" (1000) pass while "2.5" fails. The
    // billion limit keeps the cast below inside int range.
    if (! parseNumber (text, d) || ! juce::exactlyEqual (d, std::floor (d)) || std::abs (d) > 1.0e9)
        return false;
    result = (int) d;
    return true;
}

// Options may come before, between or after the two file names. A later repeat of a single-valued
// option overwrites the earlier one, while each --param is kept.
juce::String parseArguments (const juce::StringArray& args, Options& options)
{
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        juce::String arg = args[i];
        juce::String value;
        bool hasInlineValue = false;

        // Only dash arguments are split, so a file name that contains "=" stays whole. The split
        // is at the first "=", so any later ones stay in the value.
        if (arg.startsWith ("--") && arg.contains ("="))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Uses the inline value if there was one, otherwise consumes the next argument and
        // advances i so the loop skips it. For {"--bits", "16", "a.mid"}, "16" is read at i = 1
        // and the loop goes on at i = 3, which is past the end.
        const auto takeValue = [&] (juce::String& out) -> bool
        {
            if (hasInlineValue) { out = value; return true; }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };

        // Flags ignore an inline value, so "--help=x" acts as --help.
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
            // This fails only for a last argument with no inline value. An empty inline value such
            // as "--tail=" gets past here and is judged by each option below.
            if (! takeValue (v))
                return arg == "--param" ? juce::String ("--param needs ID=VALUE") : arg + " needs a value";

            if (arg == "--sample-rate")
            {
                // WAV stores a whole number of hertz; below 22050 Hz the fixed 8 kHz shelf
                // and the repeats' low-pass would sit above Nyquist.
                int sr = 0;
                // parseInteger refuses fractions, so "44100.5" fails, while "4.41e4" is taken as
                // 44100.
                if (! parseInteger (v, sr) || sr < 22050 || sr > 384000)
                    return "--sample-rate must be a whole number from 22050 to 384000, not \"" + v + "\"";
                options.sampleRate = sr;
            }
            else if (arg == "--block-size")
            {
                int n = 0;
                if (! parseInteger (v, n) || n < 1 || n > 16384)
                    return "--block-size must be a whole number from 1 to 16384, not \"" + v + "\"";
                options.blockSize = n;
            }
            else if (arg == "--bits")
            {
                // Exact text match with no trimming; a bare "32" also selects float.
                if (v == "16") options.format = SampleFormat::int16;
                else if (v == "24") options.format = SampleFormat::int24;
                else if (v == "32f" || v == "32") options.format = SampleFormat::float32;
                else return "--bits must be 16, 24 or 32f, not \"" + v + "\"";
            }
            else if (arg == "--tail")
            {
                double t = 0.0;
                if (! parseNumber (v, t) || t < 0.0 || t > 3600.0)
                    return "--tail must be a number of seconds from 0 to 3600, not \"" + v + "\"";
                options.tailSeconds = t;
            }
            else if (arg == "--max-seconds")
            {
                double t = 0.0;
                // The upper bound is maxSecondsLimit, so the message's 86400 must follow that
                // constant.
                if (! parseNumber (v, t) || t < 1.0 || t > maxSecondsLimit)
                    return "--max-seconds must be a number of seconds from 1 to 86400, not \"" + v + "\"";
                options.maxSeconds = t;
            }
            else if (arg == "--seed")
            {
                const auto digits = v.trim();
                // Checked as text, since a double cannot hold every 19-digit integer. For 19
                // digits, a character comparison against the largest signed 64-bit value orders
                // like the numbers, because the lengths are equal. Leading zeros are allowed.
                if (digits.isEmpty() || digits.length() > 19 || ! digits.containsOnly ("0123456789")
                    || (digits.length() == 19 && digits.compare ("9223372036854775807") > 0))
                    return "--seed must be a whole number from 0 to 9223372036854775807, not \"" + v + "\"";
                options.seed = digits.getLargeIntValue();
            }
            else if (arg == "--param")
            {
                if (! v.contains ("="))
                    return "--param needs ID=VALUE, not \"" + v + "\"";
                // Split at the first "=", so the value may itself contain "=". Both sides are
                // trimmed and must not be empty.
                const auto id = v.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto pv = v.fromFirstOccurrenceOf ("=", false, false).trim();
                if (id.isEmpty() || pv.isEmpty())
                    return "--param needs ID=VALUE, not \"" + v + "\"";
                options.params.push_back ({ id, pv });
            }
            else if (arg == "--temperament")
            {
                // The temperament and preset are only stored here and are judged once the
                // processor exists.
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
                // A relative folder is fixed against the working directory now, not when presets
                // are loaded.
                options.presetsDir = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            }
            else
            {
                if (v.isEmpty())
                    return arg + " needs a file name";
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (v);
                (arg == "--state" ? options.stateFile : arg == "--scl" ? options.sclFile : options.kbmFile) = file;
            }
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            // A lone "-" is not refused here and becomes a file name.
            return "unknown option \"" + arg + "\" (see --help)";
        }
        else
        {
            positional.add (arg);
        }
    }

    // Help and parameter listing need no file names, so the count check below is skipped.
    if (options.showHelp || options.listParams)
        return {};

    // Fewer than two names reports both as expected; more than two names the first extra one.
    if (positional.size() != 2)
        return positional.size() < 2 ? "expected IN.mid and OUT.wav (see --help)"
                                     : "too many file names: \"" + positional[2] + "\"";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The first name is the MIDI input and the second the WAV output.
    options.midiFile = cwd.getChildFile (positional[0]);
    options.outFile = cwd.getChildFile (positional[1]);
    return {};
}
} // namespace render
