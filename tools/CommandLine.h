#pragma once

#include "common/Utf8.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <optional>
#include <sys/stat.h>

// The platform gives arguments as bytes. The framework's strings hold Unicode and would turn bytes
// that are not UTF-8 (a file name in a legacy encoding) into something else, or read past them, so
// such an argument is never converted: it is refused with a message that says whether a file of
// that name exists. A tool never opens a different file than the one named.
namespace CommandLine
{
// Nothing, with the reason in `error`, when an argument is not UTF-8.
inline std::optional<juce::StringArray> arguments (int argc, const char* const* argv, juce::String& error)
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
        const bool exists = ::stat (argv[i], &info) == 0;
        error = "argument " + juce::String (i) + " (\"" + Utf8::escapeBytes (argv[i], length) + "\") is not UTF-8 text"
                + (exists ? juce::String (": a file of that name exists, but only files with UTF-8 names can be used; rename it")
                          : juce::String (", and no file of that name exists"));
        return std::nullopt;
    }
    return args;
}
} // namespace CommandLine
