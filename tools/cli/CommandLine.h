#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The platform gives arguments as bytes. The framework's strings hold Unicode and would turn bytes
// that are not UTF-8 (a file name in a legacy encoding) into something else, or read past them, so
// such an argument is never converted: it is refused with a message that says whether a file of
// that name exists. A tool never opens a different file than the one named.
namespace CommandLine
{
// Nothing, with the reason in `error`, when an argument is not UTF-8.
std::optional<juce::StringArray> arguments (int argc, const char* const* argv, juce::String& error);
} // namespace CommandLine
