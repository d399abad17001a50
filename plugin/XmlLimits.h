#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>
#include <memory>

// The framework's XML reader descends one call level per nested element, so a document nested a few
// hundred thousand deep (a damaged or hostile state or preset file) exhausts the stack. Nesting can
// be no deeper than the number of elements, and the documents the instrument writes hold about fifty,
// so any text with more element starts than this is refused before it reaches the reader.
namespace XmlLimits
{
constexpr int maxElements = 1024;

// Every '<' not opening an end tag, comment, CDATA section, declaration or processing instruction
// counts, wherever it stands: counting too many only refuses text no writer of ours produces.
inline bool hasFewEnoughElements (const char* text, size_t numBytes) noexcept
{
    int elements = 0;
    for (size_t i = 0; i < numBytes; ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = i + 1 < numBytes ? text[i + 1] : '\0';
        if (next != '/' && next != '!' && next != '?' && ++elements > maxElements)
            return false;
    }
    return true;
}

// juce::parseXML, refusing text with too many elements.
inline std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    if (! hasFewEnoughElements (utf8, std::strlen (utf8)))
        return {};
    return juce::parseXML (text);
}

inline std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    return parse (file.loadFileAsString());
}
} // namespace XmlLimits
