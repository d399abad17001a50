#include "common/Utf8.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace Utf8
{
bool isValid (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr)
        return numBytes == 0;

    size_t i = 0;
    while (i < numBytes)
    {
        const uint8_t lead = bytes[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The ranges of the second byte are where overlong forms, surrogates and values past
        // U+10FFFF are excluded (Unicode's table of well-formed byte sequences).
        size_t length = 0;
        uint8_t low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false;

        if (numBytes - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool isValid (const char* nulTerminated) noexcept
{
    return nulTerminated != nullptr && isValid (nulTerminated, std::strlen (nulTerminated));
}

std::optional<juce::String> decode (const void* data, size_t numBytes)
{
    if (! isValid (data, numBytes))
        return std::nullopt;
    if (numBytes == 0)
        return juce::String();
    // Through a terminated copy: the framework's start-and-end constructor reads the byte at the end
    // before it compares, one past a buffer that is not terminated. Valid text holds no zero byte,
    // so the terminated copy is read whole.
    const std::string terminated (static_cast<const char*> (data), numBytes);
    return juce::String (juce::CharPointer_UTF8 (terminated.c_str()));
}

juce::String escapeBytes (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    juce::MemoryOutputStream out;
    for (size_t i = 0; i < numBytes; ++i)
    {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7f && bytes[i] != '\\')
            out.writeByte ((char) bytes[i]);
        else
            out << "\\x" << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2);
    }
    return out.toString();
}
} // namespace Utf8
