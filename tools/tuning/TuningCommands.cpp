/*
 * Parses the tessaline-tuning command line and runs one command, writing everything it prints into
 * a Context rather than to the console. run picks the command by its first word. table and the
 * three generators split "--name value" options from positional words with splitArguments, and
 * every command checks each number against a fixed range before any file is touched. Each failure
 * goes through Context::fail, so the message lands in err and the exit code comes back to main
 * together. Files load into a TuningEngine first set up like a new plug-in instance; tables and
 * generated values are formatted with fixed decimals.
 */
#include "tools/tuning/TuningCommands.h"

#include "common/TextBuilder.h"
#include "tuning/ScalaFiles.h"
#include "tuning/ScaleGenerators.h"
#include "tuning/TuningEngine.h"
#include "tuning/TuningExporter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace TuningCommands
{
int Context::fail (const juce::String& message, int code)
{
    // Every message carries the program name and ends its own line, so several failures stay apart
    // in err.
    err << "tessaline-tuning: " << message << '\n';
    return code;
}

const char* usage()
{
    // The ranges quoted here are the same ones that table and generate enforce.
    return "usage:\n"
           "  tessaline-tuning table FILE.scl [--kbm FILE.kbm] [--tonic N] [--a4 HZ] [--stretch S]\n"
           "      the 128-note frequency table of the scale, loaded as the plug-in loads it\n"
           "      (tonic 0..11, A4 400..480 Hz, stretch 0.95..1.25; --a4 is the master tune: the keys a\n"
           "      mapping places move with it by A4 / 440 from the mapping's own reference frequency)\n"
           "  tessaline-tuning html FILE.scl OUT.html\n"
           "      the scale's documentation page\n"
           "  tessaline-tuning edo N [PERIOD] [--out FILE.scl]\n"
           "      N (2..72) equal divisions of PERIOD cents (100..2400, default 1200)\n"
           "  tessaline-tuning harmonic START END [--out FILE.scl]\n"
           "      harmonics START+1..END (START 1..32, END START+1..64) within one octave\n"
           "  tessaline-tuning rank2 GENERATOR PERIOD COUNT [--out FILE.scl]\n"
           "      COUNT (3..31) steps of GENERATOR cents (1..PERIOD-1) within PERIOD cents (100..2400)\n"
           "  The generators print one value per line in cents, or write a Scala file with --out.\n";
}

juce::String noteName (int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Integer division truncates toward zero, so negative notes step down an extra octave first:
    // -1 gives (-12)/12 - 1 = -2, and index ((-1 % 12) + 12) % 12 = 11 names it "B-2".
    const int octave = (midiNote >= 0 ? midiNote / 12 : (midiNote - 11) / 12) - 1;
    return juce::String (names[((midiNote % 12) + 12) % 12]) + juce::String (octave);
}

namespace
{
juce::String fixed (double value, int decimals)
{
    // A value that rounds to zero at this precision is forced to +0.0; -0.0002 at 3 decimals would
    // otherwise print with a sign.
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0; // never "-0.000"

    // %f prints every integer digit, so even the largest double (309 digits plus 6 decimals) fits
    // without truncation.
    char buffer[400];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
    return buffer;
}

// One header line, then note, name, Hz (6 decimals) and cents from 12-TET at 440 Hz (3 decimals).
juce::String frequencyTableText (const TuningEngine& engine)
{
    juce::String text ("note\tname\thz\tcents\n");

    for (int n = 0; n < TuningEngine::numNotes; ++n)
    {
        const double hz = engine.getFrequencyForNote (n);
        const double equal = 440.0 * std::pow (2.0, (n - 69) / 12.0);
        // Cents are measured against 12-TET at A4 = 440 Hz whatever reference the engine uses, so
        // an engine A4 of 880 shows 1200.000 at note 69. A non-positive frequency has no logarithm
        // and is shown as -inf.
        const double cents = hz > 0.0 ? 1200.0 * std::log2 (hz / equal) : -std::numeric_limits<double>::infinity();

        text << n << '\t' << noteName (n) << '\t' << fixed (hz, 6) << '\t' << fixed (cents, 3) << '\n';
    }

    return text;
}

// A number for a name: up to six decimals, without trailing zeros ("1200", "701.955").
juce::String compact (double value)
{
    auto text = ScalaFiles::sixDecimals (value);
    // Trims only when there is a decimal point, so "1200.000000" becomes "1200" while an integer
    // text such as "1200" is never cut down to "12".
    return text.contains (".") ? text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : text;
}

bool parseInt (const juce::String& text, int& value)
{
    const auto s = text.trim().toStdString();
    // The empty case is rejected here because strtol on "" sets end to the start, which points at
    // the terminator and would pass the check below as 0.
    if (s.empty())
        return false;

    char* end = nullptr;
    errno = 0;
    const long v = std::strtol (s.c_str(), &end, 10);

    // Trailing text such as "12abc" leaves end short of the terminator. long may be wider than
    // int, so values that fit long but not int are also refused.
    if (errno != 0 || *end != 0 || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;

    value = (int) v;
    return true;
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return false;

    char* end = nullptr;
    errno = 0;
    const double v = std::strtod (s.c_str(), &end);

    // strtod also accepts "inf" and "nan", which isfinite refuses. An overflow sets errno and is
    // refused as well.
    if (errno != 0 || *end != 0 || ! std::isfinite (v))
        return false;

    value = v;
    return true;
}

juce::File fileArgument (const juce::String& path)
{
    // Relative paths resolve against the current working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Splits "--name value" options from positional arguments. False (with a message) on unknown
// options or a missing value.
bool splitArguments (const juce::StringArray& args, const juce::StringArray& allowed,
                    juce::StringArray& positional, juce::StringPairArray& options, Context& ctx)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        // Anything starting with "--" is an option, so a single-dash word such as "-5" stays
        // positional.
        if (a.startsWith ("--"))
        {
            if (! allowed.contains (a))
            {
                ctx.fail ("unknown option " + a, badUsage);
                return false;
            }

            if (i + 1 >= args.size())
            {
                ctx.fail (a + " needs a value", badUsage);
                return false;
            }

            // The next word is always taken as the value, even one starting with "--". A repeated
            // option overwrites, so the last one wins.
            options.set (a, args[++i]);
        }
        else
        {
            positional.add (a);
        }
    }

    return true;
}

int loadScale (TuningEngine& engine, const juce::String& path, Context& ctx)
{
    // As a new plug-in instance: just intonation until the file replaces it.
    engine.setBuiltInPreset (JustIntonation);

    // The name the loader reports is not used; the table and page take names from the engine.
    juce::String name;
    if (auto error = ScalaFiles::loadScale (engine, fileArgument (path), name); error.isNotEmpty())
        return ctx.fail (error, failed);

    return success;
}

//==============================================================================
int table (const juce::StringArray& args, Context& ctx)
{
    juce::StringArray positional;
    juce::StringPairArray options;

    // Options may appear before, between or after the scale file.
    if (! splitArguments (args, { "--kbm", "--tonic", "--a4", "--stretch" }, positional, options, ctx))
        return badUsage;

    if (positional.size() != 1)
        return ctx.fail ("table needs exactly one scale file", badUsage);

    int tonic = 0;
    double a4 = 440.0, stretch = 1.0;
    const auto has = [&] (const char* key) { return options.containsKey (key); };

    // Every option is checked before an engine is built, so bad usage exits with code 2 without
    // reading any file.
    if (has ("--tonic") && ! (parseInt (options["--tonic"], tonic) && tonic >= 0 && tonic <= 11))
        return ctx.fail ("--tonic must be a whole number from 0 (C) to 11 (B), not \"" + options["--tonic"] + "\"", badUsage);

    if (has ("--a4") && ! (parseNumber (options["--a4"], a4) && a4 >= 400.0 && a4 <= 480.0))
        return ctx.fail ("--a4 must be a frequency from 400 to 480 Hz, not \"" + options["--a4"] + "\"", badUsage);

    if (has ("--stretch") && ! (parseNumber (options["--stretch"], stretch) && stretch >= 0.95 && stretch <= 1.25))
        return ctx.fail ("--stretch must be a factor from 0.95 to 1.25, not \"" + options["--stretch"] + "\"", badUsage);

    TuningEngine engine;
    // Tonic and stretch are set before the scale loads; the keyboard mapping loads after the
    // scale.
    engine.setTonicNote (tonic);
    engine.setOctaveStretch ((float) stretch);

    if (const int code = loadScale (engine, positional[0], ctx); code != success)
        return code;

    if (has ("--kbm"))
        if (auto error = ScalaFiles::loadKeyboardMapping (engine, fileArgument (options["--kbm"])); error.isNotEmpty())
            return ctx.fail (error, failed);

    // Only an explicit --a4 calls setReferenceFrequency; without it the engine keeps whatever the
    // scale and mapping loads left rather than forcing 440.
    if (has ("--a4"))
        engine.setReferenceFrequency (a4);

    ctx.out << frequencyTableText (engine);
    return success;
}

int html (const juce::StringArray& args, Context& ctx)
{
    // html takes no options: any word counts as a path, including one starting with "--".
    if (args.size() != 2)
        return ctx.fail ("html needs a scale file and an output file", badUsage);

    TuningEngine engine;
    if (const int code = loadScale (engine, args[0], ctx); code != success)
        return code;

    TuningExporter::DocumentValues values;
    values.name = ScalaFiles::displayName (engine);
    values.intervals = engine.getIntervals();
    values.numDegrees = engine.numDegrees;
    values.referenceFrequency = engine.referenceFrequency;
    values.octaveStretch = engine.octaveStretch;
    // The page carries today's date, so two runs on different days give different files.
    values.date = TuningExporter::formatDate (juce::Time::getCurrentTime());

    const auto target = fileArgument (args[1]);
    // A directory target fails up front, with the same message as a failed write.
    if (target.isDirectory() || ! TuningExporter::writeDocument (target, TuningExporter::generateDocument (values)))
        return ctx.fail ("could not write \"" + target.getFullPathName() + "\"", failed);

    return success;
}

int emitGenerated (const std::vector<double>& set, const juce::String& name,
                   const juce::StringPairArray& options, Context& ctx)
{
    // With --out nothing is printed and the name becomes the Scala description; without it the
    // name is unused.
    if (options.containsKey ("--out"))
    {
        const auto target = fileArgument (options["--out"]);
        if (! ScalaFiles::writeTextFile (target, ScalaFiles::scaleText (name, set)))
            return ctx.fail ("could not write \"" + target.getFullPathName() + "\"", failed);

        return success;
    }

    TextBuilder lines;
    for (auto v : set)
        lines << ScalaFiles::sixDecimals (v) << '\n';
    ctx.out << lines.toString();

    return success;
}

int generate (const juce::String& kind, const juce::StringArray& args, Context& ctx)
{
    juce::StringArray p;
    juce::StringPairArray options;

    if (! splitArguments (args, { "--out" }, p, options, ctx))
        return badUsage;

    if (kind == "edo")
    {
        int divisions = 0;
        double period = 1200.0;

        // With one positional word the period stays at 1200, giving names such as "12 equal
        // divisions of 1200 cents".
        if (p.size() < 1 || p.size() > 2)
            return ctx.fail ("edo needs N and optionally PERIOD", badUsage);
        if (! (parseInt (p[0], divisions) && divisions >= 2 && divisions <= 72))
            return ctx.fail ("N must be a whole number from 2 to 72, not \"" + p[0] + "\"", badUsage);
        if (p.size() == 2 && ! (parseNumber (p[1], period) && period >= 100.0 && period <= 2400.0))
            return ctx.fail ("PERIOD must be from 100 to 2400 cents, not \"" + p[1] + "\"", badUsage);

        return emitGenerated (ScaleGenerator::generateEDO (divisions, period),
                              juce::String (divisions) + " equal divisions of " + compact (period) + " cents",
                              options, ctx);
    }

    if (kind == "harmonic")
    {
        int start = 0, end = 0;

        if (p.size() != 2)
            return ctx.fail ("harmonic needs START and END", badUsage);
        if (! (parseInt (p[0], start) && start >= 1 && start <= 32))
            return ctx.fail ("START must be a whole number from 1 to 32, not \"" + p[0] + "\"", badUsage);
        // END must exceed START, so "harmonic 8 8" is refused while "harmonic 8 16" gives
        // harmonics 9..16.
        if (! (parseInt (p[1], end) && end > start && end <= 64))
            return ctx.fail ("END must be a whole number from START+1 to 64, not \"" + p[1] + "\"", badUsage);

        return emitGenerated (ScaleGenerator::generateHarmonicSeries (start, end),
                              "Harmonics " + juce::String (start) + " to " + juce::String (end), options, ctx);
    }

    // Any kind other than edo or harmonic lands here; run passes only those two and rank2.
    double generator = 0.0, period = 0.0;
    int count = 0;

    if (p.size() != 3)
        return ctx.fail ("rank2 needs GENERATOR, PERIOD and COUNT", badUsage);
    // PERIOD is parsed before GENERATOR because the generator's upper bound depends on it: with
    // PERIOD 1200, 1199 passes and 1200 is refused.
    if (! (parseNumber (p[1], period) && period >= 100.0 && period <= 2400.0))
        return ctx.fail ("PERIOD must be from 100 to 2400 cents, not \"" + p[1] + "\"", badUsage);
    if (! (parseNumber (p[0], generator) && generator >= 1.0 && generator <= period - 1.0))
        return ctx.fail ("GENERATOR must be from 1 to PERIOD-1 cents, not \"" + p[0] + "\"", badUsage);
    if (! (parseInt (p[2], count) && count >= 3 && count <= 31))
        return ctx.fail ("COUNT must be a whole number from 3 to 31, not \"" + p[2] + "\"", badUsage);

    return emitGenerated (ScaleGenerator::generateRank2 (generator, period, count),
                          "Rank-2: " + juce::String (count) + " steps of " + compact (generator) + " cents in "
                              + compact (period) + " cents",
                          options, ctx);
}
} // namespace

int run (const juce::StringArray& args, Context& ctx)
{
    // With no arguments the usage goes to err as a usage error, while an explicit help request
    // prints it to out with success.
    if (args.isEmpty())
    {
        ctx.err << usage();
        return badUsage;
    }

    const auto command = args[0];
    // Subcommands receive only the words after the command name.
    juce::StringArray rest (args);
    rest.remove (0);

    if (command == "help" || command == "--help" || command == "-h")
    {
        ctx.out << usage();
        return success;
    }

    if (command == "table")
        return table (rest, ctx);

    if (command == "html")
        return html (rest, ctx);

    if (command == "edo" || command == "harmonic" || command == "rank2")
        return generate (command, rest, ctx);

    // An unknown command adds the full usage to the message, whereas the fail paths give only the
    // message.
    ctx.err << "tessaline-tuning: unknown command \"" << command << "\"\n" << usage();
    return badUsage;
}
} // namespace TuningCommands
