/*
 * Turns each argument after the program name into a framework string, stopping at the first whose
 * bytes do not decode as UTF-8; the error then shows those bytes escaped and says whether a file
 * of that name exists.
 */
#include "tools/cli/CommandLine.h"

#include "common/Utf8.h"

#include <cstring>
#include <sys/stat.h>

std::optional<juce::StringArray> CommandLine::arguments (int argc, const char* const* argv, juce::String& error)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        const auto length = std::strlen (argv[i]);
        if (auto text = Utf8::decode (argv[i], length))
        {
            args.add (*text);
            continue;
        }

        struct stat info {};
        // The raw bytes go to stat unconverted, so the check finds the very name that was typed.
        const bool exists = ::stat (argv[i], &info) == 0;
        error = "argument " + juce::String (i) + " (\"" + Utf8::escapeBytes (argv[i], length) + "\") is not UTF-8 text"
                + (exists ? juce::String (": a file of that name exists, but only files with UTF-8 names can be used; rename it")
                          : juce::String (", and no file of that name exists"));
        return std::nullopt;
    }
    return args;
}
