#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Builds a long text piece by piece in linear time. Appending to a juce::String reallocates to the
// exact new size every time, so a document of n pieces costs n² bytes of copying: a tuning of
// 16000 degrees took minutes to write.
class TextBuilder
{
public:
    TextBuilder& operator<< (const juce::String& text)
    {
        bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return *this;
    }

    TextBuilder& operator<< (const char* text)
    {
        bytes.append (text);
        return *this;
    }

    TextBuilder& operator<< (char c)
    {
        bytes.push_back (c);
        return *this;
    }

    TextBuilder& operator<< (int value)
    {
        bytes.append (std::to_string (value));
        return *this;
    }

    bool isEmpty() const noexcept { return bytes.empty(); }

    // Every piece was a valid string, so the whole is valid UTF-8 without a zero byte, and the
    // terminated text is read whole.
    juce::String toString() const { return juce::String (juce::CharPointer_UTF8 (bytes.c_str())); }

private:
    std::string bytes;
};
