#pragma once

#include <juce_core/juce_core.h>

#include "common/Utf8.h"

#include <string>

// Random damage to valid input, driven by a seeded juce::Random so every failing case reproduces.
namespace Mutations
{
// Values that have broken number and list parsers before: not-a-number, overflow, lone signs,
// integer wrap-around, hex, empty lists and separators only.
inline const juce::StringArray& junkValues()
{
    // The one value that is not ASCII goes in from UTF-8: a string made from a plain char pointer must be ASCII.
    static const juce::StringArray values = [] {
        juce::StringArray v {
        "nan", "NaN", "-nan", "inf", "-inf", "1e309", "-1e309", "1e-320", "-", "+", ".", "", " ", ",", ",,,",
        "99999999999999999999999", "-99999999999999999999999", "2147483647", "2147483648", "-2147483648",
        "-2147483649", "4294967296", "0x7fffffff", "1/0", "0/0", "-0", "1,nan,inf", "x", "1e6", "-1e6"
        };
        v.insert (v.indexOf ("1e6"), juce::String::fromUTF8 ("\xc3\xa9"));
        return v;
    }();
    return values;
}

inline juce::String longString (int length, juce::juce_wchar c = 'a')
{
    return juce::String::repeatedString (juce::String::charToString (c), length);
}

// n tokens separated by commas, each a small number (or a junk token now and then).
inline juce::String commaTokens (int n)
{
    std::string s;
    s.reserve ((size_t) n * 4);
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            s += ',';
        s += std::to_string (i % 997);
    }
    return juce::String (s);
}

// One edit of a byte string: flip a bit, overwrite, insert, delete, duplicate or cut a run.
inline void mutateOnce (std::string& s, juce::Random& r)
{
    static const char interesting[] = "<>/=\"'&;!,.-+0123456789eE \r\n\t\0\xff\xc3";
    const auto pick = [&] { return s.empty() ? 0 : r.nextInt ((int) s.size()); };
    const auto someByte = [&] { return r.nextBool() ? (char) r.nextInt (256) : interesting[r.nextInt ((int) sizeof (interesting) - 1)]; };

    switch (r.nextInt (7))
    {
        case 0: if (! s.empty()) s[(size_t) pick()] ^= (char) (1 << r.nextInt (8)); break;
        case 1: if (! s.empty()) s[(size_t) pick()] = someByte(); break;
        case 2: s.insert ((size_t) pick(), 1, someByte()); break;
        case 3: if (! s.empty()) { const auto at = (size_t) pick(); s.erase (at, (size_t) r.nextInt (juce::jmin (16, (int) (s.size() - at)) + 1)); } break;
        case 4: if (! s.empty()) { const auto at = (size_t) pick(); s.insert (at, s.substr (at, (size_t) r.nextInt (64))); } break;
        case 5: if (! s.empty()) s.resize ((size_t) pick()); break;
        default: if (! s.empty()) { const auto a = (size_t) pick(), b = (size_t) pick(); std::swap (s[a], s[b]); } break;
    }
}

inline std::string mutate (std::string s, juce::Random& r, int maxEdits = 4)
{
    for (int i = r.nextInt (maxEdits) + 1; --i >= 0;)
        mutateOnce (s, r);
    return s;
}

// Damaged text as the instrument would hold it: outside bytes become a string only once they are
// known to be UTF-8 (the framework over-reads malformed sequences), so damage that breaks the
// encoding is read the way a legacy file is, one character per byte.
inline juce::String mutate (const juce::String& text, juce::Random& r, int maxEdits = 4)
{
    const auto bytes = mutate (text.toStdString(), r, maxEdits);
    if (auto decoded = Utf8::decode (bytes.data(), bytes.size()))
        return *decoded;

    std::u32string latin1;
    for (char c : bytes)
        if (c != 0)
            latin1.push_back ((char32_t) (unsigned char) c);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (latin1.c_str())));
}
} // namespace Mutations
