#include "common/SafeXml.h"
#include "common/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace SafeXml
{
namespace
{
    struct Scanner
    {
        const char* text;
        size_t size;
        size_t pos = 0;

        bool startsWith (const char* literal) const noexcept
        {
            const auto length = std::strlen (literal);
            return size - pos >= length && std::memcmp (text + pos, literal, length) == 0;
        }

        // Moves past the next occurrence of the terminator; false when there is none.
        bool skipPast (const char* terminator) noexcept
        {
            const auto length = std::strlen (terminator);
            for (; pos + length <= size; ++pos)
            {
                if (std::memcmp (text + pos, terminator, length) == 0)
                {
                    pos += length;
                    return true;
                }
            }
            return false;
        }
    };

    bool isXmlSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // A character reference must name a character a string can hold: not zero, not a surrogate,
    // not past U+10FFFF. The framework's reader would store any number it is given.
    bool isValidCharacterReference (const char* ref, size_t length) noexcept
    {
        const bool hex = length > 0 && (ref[0] == 'x' || ref[0] == 'X');
        const size_t start = hex ? 1 : 0;
        if (length <= start || length - start > 8)
            return false;

        uint32_t value = 0;
        for (size_t i = start; i < length; ++i)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) ref[i])
                                   : (ref[i] >= '0' && ref[i] <= '9' ? ref[i] - '0' : -1);
            if (digit < 0)
                return false;
            value = value * (hex ? 16u : 10u) + (uint32_t) digit;
        }
        return value != 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
    }

    juce::String checkReference (Scanner& s)
    {
        static const char* const predefined[] = { "amp", "lt", "gt", "quot", "apos" };

        const auto* start = s.text + s.pos + 1;
        const auto* end = static_cast<const char*> (std::memchr (start, ';', juce::jmin ((size_t) 12, s.size - s.pos - 1)));
        if (end == nullptr)
            return "an '&' that starts no character reference";

        const auto length = (size_t) (end - start);
        bool ok = length > 1 && start[0] == '#' && isValidCharacterReference (start + 1, length - 1);
        for (auto* name : predefined)
            ok = ok || (std::strlen (name) == length && std::memcmp (name, start, length) == 0);
        if (! ok)
            return "an entity or character reference other than the predefined ones";

        s.pos += length + 2;
        return {};
    }

    // Where the framework's reader would end a name, or earlier: it reads letters, digits and
    // "_-:." only, and anything else there is an error for it anyway.
    bool endsName (char c) noexcept
    {
        return isXmlSpace (c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<';
    }

    // A start tag must be what we write: a name, then attributes each with '=' and a quoted value,
    // then '>' or "/>". The framework's reader carries on after a malformed tag with its own idea of
    // where the tag ended, so a comment or CDATA section this check skipped could be read as markup
    // (a processing instruction in it then loops the reader for ever). It also makes an element of
    // any run of letters and digits and demands valid XML names of elements and attributes ("1a" or
    // "-b" are not). Its attribute values are read as the reader reads them, so what they hold is
    // never taken for markup here either. `pos` is just past the '<'; `end` becomes the position
    // after the tag.
    juce::String checkStartTag (const char* text, size_t size, size_t pos, size_t& end)
    {
        end = size;
        const auto skipSpace = [&] { while (pos < size && isXmlSpace (text[pos])) ++pos; };
        const auto name = [&]
        {
            const auto start = pos;
            while (pos < size && ! endsName (text[pos]))
                ++pos;
            return juce::String::fromUTF8 (text + start, (int) (pos - start));
        };
        const juce::String malformed ("a malformed tag");

        skipSpace();
        const auto tag = name();
        if (tag.isEmpty())
            return "a '<' that starts no tag";
        if (! juce::XmlElement::isValidXmlName (tag))
            return "an element name that is not an XML name";

        for (;;)
        {
            const auto before = pos;
            skipSpace();
            if (pos >= size)
                return {}; // the text ends in the tag: refused as cut short
            if (text[pos] == '>')
            {
                end = pos + 1;
                return {};
            }
            if (text[pos] == '/')
            {
                if (pos + 1 < size && text[pos + 1] != '>')
                    return malformed;
                end = std::min (size, pos + 2);
                return {};
            }
            if (pos == before)
                return malformed; // attributes are separated by white space
            const auto attribute = name();
            if (attribute.isEmpty())
                return malformed;
            if (! juce::XmlElement::isValidXmlName (attribute))
                return "an attribute name that is not an XML name";
            skipSpace();
            if (pos >= size)
                return {};
            if (text[pos] != '=')
                return malformed;
            ++pos;
            skipSpace();
            if (pos >= size)
                return {};
            if (text[pos] != '"' && text[pos] != '\'')
                return malformed;
            const auto* close = static_cast<const char*> (std::memchr (text + pos + 1, text[pos], size - pos - 1));
            if (close == nullptr)
                return {}; // the value runs to the end of the text: cut short
            Scanner value { text, (size_t) (close - text), pos + 1 };
            while (value.pos < value.size)
            {
                if (text[value.pos] != '&')
                {
                    ++value.pos;
                    continue;
                }
                if (auto error = checkReference (value); error.isNotEmpty())
                    return error;
            }
            pos = (size_t) (close - text) + 1;
        }
    }

    // An end tag must be a name and nothing else: the framework's reader skips to the next '>'
    // whatever stands between, which could be the end of a CDATA section or comment this check
    // skipped. `pos` is just past the "</".
    juce::String checkEndTag (const char* text, size_t size, size_t pos, size_t& end)
    {
        end = size;
        const auto start = pos;
        while (pos < size && ! endsName (text[pos]))
            ++pos;
        if (pos >= size)
            return {}; // cut short
        if (pos == start || ! juce::XmlElement::isValidXmlName (juce::String::fromUTF8 (text + start, (int) (pos - start))))
            return "a malformed end tag";
        while (pos < size && isXmlSpace (text[pos]))
            ++pos;
        if (pos >= size)
            return {};
        if (text[pos] != '>')
            return "a malformed end tag";
        end = pos + 1;
        return {};
    }

    juce::String checkMarkup (const char* text, size_t size)
    {
        Scanner s { text, size };

        while (s.pos < size && isXmlSpace (text[s.pos]))
            ++s.pos;
        if (s.startsWith ("<?xml") && s.pos + 5 < size && (isXmlSpace (text[s.pos + 5]) || text[s.pos + 5] == '?'))
            if (! s.skipPast ("?>"))
                return "an unterminated XML declaration";

        // The framework's reader loops for ever on a processing instruction wherever it takes one
        // for markup, and after anything malformed its idea of what is a comment, a CDATA section or
        // text is not ours: none may appear anywhere, comments and CDATA sections included (we
        // write none).
        for (auto at = s.pos; at + 1 < size; ++at)
            if (text[at] == '<' && text[at + 1] == '?')
                return "a processing instruction";

        int elements = 0;
        while (s.pos < size)
        {
            const char c = text[s.pos];
            if (c == '&')
            {
                if (auto error = checkReference (s); error.isNotEmpty())
                    return error;
                continue;
            }
            if (c != '<')
            {
                ++s.pos;
                continue;
            }

            if (s.startsWith ("<!--"))
            {
                s.pos += 4;
                if (! s.skipPast ("-->"))
                    return "an unterminated comment";
            }
            else if (s.startsWith ("<![CDATA["))
            {
                s.pos += 9;
                if (! s.skipPast ("]]>"))
                    return "an unterminated CDATA section";
            }
            else if (s.startsWith ("<!"))
                return "a document type or other declaration";
            else if (s.startsWith ("<?"))
                return "a processing instruction";
            else
            {
                // Nesting can be no deeper than the number of elements; the reader recurses once per level.
                size_t end = size;
                if (s.startsWith ("</"))
                {
                    if (auto error = checkEndTag (text, size, s.pos + 2, end); error.isNotEmpty())
                        return error;
                }
                else
                {
                    if (++elements > maxElements)
                        return "more than " + juce::String (maxElements) + " elements";
                    if (auto error = checkStartTag (text, size, s.pos + 1, end); error.isNotEmpty())
                        return error;
                }
                s.pos = end;
            }
        }
        return {};
    }
    // Well-formed XML names each attribute once; the framework's reader keeps every copy, and which
    // one counts then differs between its readers and writers.
    bool hasRepeatedAttribute (const juce::XmlElement& element)
    {
        std::unordered_set<std::string> names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! names.insert (element.getAttributeName (i).toStdString()).second)
                return true;
        for (auto* child : element.getChildIterator())
            if (hasRepeatedAttribute (*child))
                return true;
        return false;
    }
} // namespace

void dropText (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        dropText (*child);
}

juce::String check (const void* data, size_t numBytes)
{
    if (numBytes > maxBytes)
        return "the text is larger than " + juce::String ((int) (maxBytes / (1024 * 1024))) + " MB";

    auto* text = static_cast<const char*> (data);
    if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        numBytes -= 3;
    }

    if (! Utf8::isValid (text, numBytes))
        return "the text is not valid UTF-8";

    return checkMarkup (text, numBytes);
}

// The framework's reader takes an attribute value cut off by the end of the text as complete, so a
// document cut inside its first tag passes as a whole, empty element. A whole document ends with
// the ">" of its last tag, white space aside.
static bool endsWithATag (const char* text, size_t numBytes)
{
    while (numBytes > 0 && (text[numBytes - 1] == ' ' || text[numBytes - 1] == '\t' || text[numBytes - 1] == '\r'
                            || text[numBytes - 1] == '\n' || text[numBytes - 1] == '\0'))
        --numBytes;
    return numBytes > 0 && text[numBytes - 1] == '>';
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, juce::String* error)
{
    const auto fail = [error] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement>
    {
        if (error != nullptr)
            *error = reason;
        return {};
    };

    if (auto reason = check (data, numBytes); reason.isNotEmpty())
        return fail ("not accepted: " + reason);

    auto* text = static_cast<const char*> (data);
    if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        numBytes -= 3;
    }

    if (! endsWithATag (text, numBytes))
        return fail ("not readable XML: the text is cut short");

    juce::XmlDocument document (Utf8::decode (text, numBytes).value_or (juce::String()));
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return fail ("not readable XML: " + (document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                                                       : juce::String ("no element")));
    if (hasRepeatedAttribute (*root))
        return fail ("not accepted: an element with a repeated attribute");
    dropText (*root);
    return root;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}

bool readFile (const juce::File& file, juce::MemoryBlock& bytes, juce::String* error)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
    {
        if (error != nullptr)
            *error = "cannot be read: " + in.getStatus().getErrorMessage();
        return false;
    }

    bytes.reset();
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);
    return true;
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String* error)
{
    juce::MemoryBlock bytes;
    if (! readFile (file, bytes, error))
        return {};
    return parse (bytes.getData(), bytes.getSize(), error);
}
} // namespace SafeXml
