#include "common/JsonHelper.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace JsonHelper
{
juce::String formatFixed (double value, int decimals)
{
    // to_chars is exact and ignores the process locale, so a host that switched LC_NUMERIC cannot
    // turn the decimal point into a comma.
    // JSON has no NaN or infinity; a page reading "nan" would fail to parse the whole answer.
    if (! std::isfinite (value))
        value = 0.0;

    char text[400];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed,
                                       juce::jlimit (0, 17, decimals));
    if (result.ec != std::errc())
        return "0";
    // A small negative value rounds to "-0.000000": written to a file it reads back as zero, which
    // then writes without the sign, so a saved scale would not read back as the same text.
    const char* start = text;
    if (text[0] == '-' && std::all_of (text + 1, result.ptr, [] (char c) { return c == '0' || c == '.'; }))
        ++start;
    return juce::String (start, (size_t) (result.ptr - start));
}

juce::String quote (const juce::String& text)
{
    // Names come from files written anywhere, so any character a file can carry must still give
    // valid JSON: control characters are escaped as well as the backslash and the quote.
    static const char hex[] = "0123456789abcdef";
    TextBuilder out;
    out << '"';
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '\\': out << "\\\\"; break;
            case '"':  out << "\\\""; break;
            case '\n': out << "\\n"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20)
                {
                    const char escaped[] = { '\\', 'u', '0', '0', hex[(c >> 4) & 0xf], hex[c & 0xf], 0 };
                    out << escaped;
                }
                else
                {
                    out << juce::String::charToString (c);
                }
        }
    }
    out << '"';
    return out.toString();
}

namespace
{
void appendName (TextBuilder& text, const juce::String& name)
{
    if (! text.isEmpty())
        text << ',';
    text << '"' << name << "\":";
}
} // namespace

JsonObjectBuilder& JsonObjectBuilder::add (const juce::String& name, int value)
{
    appendName (text, name);
    text << juce::String (value);
    return *this;
}

JsonObjectBuilder& JsonObjectBuilder::add (const juce::String& name, double value, int decimals)
{
    appendName (text, name);
    text << formatFixed (value, decimals);
    return *this;
}

JsonObjectBuilder& JsonObjectBuilder::add (const juce::String& name, const juce::String& value)
{
    appendName (text, name);
    text << quote (value);
    return *this;
}

JsonArrayBuilder& JsonArrayBuilder::add (const JsonObjectBuilder& object)
{
    if (! text.isEmpty())
        text << ',';
    text << '{' << object.str() << '}';
    return *this;
}

juce::String arrayToJSON (const std::vector<double>& values, int decimals)
{
    TextBuilder out;
    out << '[';
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            out << ',';
        out << formatFixed (values[i], decimals);
    }
    out << ']';
    return out.toString();
}
} // namespace JsonHelper
