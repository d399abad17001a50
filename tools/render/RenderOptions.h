#pragma once

// What tessaline-render is asked to do: its options, read from the command line.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace render
{
enum class SampleFormat { int16, int24, float32 };

// The longest render asked for without --max-seconds (the longest tail too), and the most it may
// raise that to: a stray delta time in a small file can otherwise ask for days of audio.
constexpr double defaultMaxSeconds = 3600.0;
constexpr double maxSecondsLimit = 86400.0;

struct ParamSetting
{
    juce::String id;
    juce::String value;   // as typed; converted once the processor exists
};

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

int bitsPerSample (SampleFormat f) noexcept;
juce::String formatName (SampleFormat f);
juce::String usage();

// A finite number with nothing but spaces around it ("1e3", " -0.5 ").
bool parseNumber (const juce::String& text, double& result);
// The same for a whole number within a billion either side of zero.
bool parseInteger (const juce::String& text, int& result);

// Fills `options` from the arguments after the program name. Answers an empty string on
// success, else a one-line reason.
juce::String parseArguments (const juce::StringArray& args, Options& options);
} // namespace render
