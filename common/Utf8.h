#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Text from outside the instrument (files, host state, command lines) is checked here before the
// framework sees it: its own UTF-8 check lets malformed sequences through (a lead byte followed by
// bytes that are not continuations), and its decoder then reads past the end of the buffer.
namespace Utf8
{
// Well-formed UTF-8 as Unicode defines it: no overlong forms, no lone or missing continuation
// bytes, no surrogates, nothing above U+10FFFF. A zero byte is refused too: the framework's
// strings end at the first one, so whatever followed it would silently vanish.
bool isValid (const void* data, size_t numBytes) noexcept;
bool isValid (const char* nulTerminated) noexcept;

// The bytes as a string when they are valid by the rule above, else nothing.
std::optional<juce::String> decode (const void* data, size_t numBytes);

// For messages about text that is not UTF-8: printable ASCII as it is, every other byte as \xNN.
juce::String escapeBytes (const void* data, size_t numBytes);
} // namespace Utf8
