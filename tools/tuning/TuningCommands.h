#pragma once

// The commands of tessaline-tuning, kept apart from main() so that the tests run them directly.

#include <juce_core/juce_core.h>

namespace TuningCommands
{
enum ExitCode
{
    success = 0,
    failed = 1,    // unreadable input or a file that could not be written
    badUsage = 2   // wrong arguments
};

// What a command prints: the tool writes `out` to standard output and `err` to standard error.
struct Context
{
    juce::String out, err;

    // Adds the message to `err` and answers `code`.
    int fail (const juce::String& message, int code);
};

const char* usage();

// "C4" for 60, "A-1" for 9: the octave numbering that puts middle C in octave 4.
juce::String noteName (int midiNote);

// args are the command-line arguments without the program name; answers the exit code.
int run (const juce::StringArray& args, Context& ctx);
} // namespace TuningCommands
