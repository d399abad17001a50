#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Every XML text from outside the instrument (host state, preset files) is read through here. The
// framework's reader has faults on hostile input: a recursive DTD entity exhausts the stack, a
// processing instruction followed by text loops forever, malformed UTF-8 is read past its end, and
// it descends one call level per nested element. The documents the instrument writes use none of
// those features, so the text is checked first and refused unless it is plain XML of the kind we
// write: strict UTF-8 of bounded size, at most an XML declaration in front, no DTD or other
// declaration, no processing instruction, only the predefined and well-formed numeric character
// references, and few enough elements that nesting cannot go deep.
namespace SafeXml
{
// Far above any state or preset the instrument writes (a few kilobytes), far below trouble.
constexpr size_t maxBytes = 4 * 1024 * 1024;
constexpr int maxElements = 1024;

// Answers an empty string when the bytes may be handed to the framework's reader, else the reason.
juce::String check (const void* data, size_t numBytes);

// The document's root element, or nullptr with `error` (when given) saying why. Text content is
// dropped from the tree: no document of ours carries any, and it has no place in a value tree.
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, juce::String* error = nullptr);
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);

// Removes every text element, at every depth.
void dropText (juce::XmlElement& element);

// Reads at most maxBytes + 1 bytes, so a huge or endless file cannot make us allocate more.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String* error = nullptr);
// The bytes parseFile would parse; false, with `error` (when given) saying why, when the file cannot be read.
bool readFile (const juce::File& file, juce::MemoryBlock& bytes, juce::String* error = nullptr);
} // namespace SafeXml
