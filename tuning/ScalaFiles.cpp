#include "tuning/ScalaFiles.h"
#include "common/JsonHelper.h"
#include "common/Numbers.h"
#include "common/TextBuilder.h"
#include "common/Utf8.h"

#include "tuning/TuningEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>

namespace ScalaFiles
{
namespace
{
    const char* const newLine = "\r\n";

    bool isCommentOrEmpty (const juce::String& trimmedLine)
    {
        return trimmedLine.isEmpty() || trimmedLine.startsWithChar ('!');
    }

    // Pitches the engine would refuse (not finite, or too far from the tonic to give a meaningful
    // frequency) are unusable lines like any other, rather than sinking the whole scale.
    bool centsAreUsable (double cents)
    {
        return std::isfinite (cents) && std::abs (cents) <= TuningEngine::maxIntervalMagnitudeCents;
    }

    bool ratioToCents (double ratio, double& cents)
    {
        if (! std::isnormal (ratio) || ratio < 0.0) // zero, overflowed, underflowed or NaN quotients
            return false;

        cents = 1200.0 * std::log2 (ratio) + 0.0;
        return centsAreUsable (cents);
    }

    juce::String fromCodePoints (const std::u32string& codePoints)
    {
        static_assert (sizeof (juce::juce_wchar) == sizeof (char32_t));
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (codePoints.c_str())));
    }

    // Windows' Western code page, the usual encoding of Scala files written before UTF-8: every
    // byte is one character, so nothing is lost and nothing malformed can come of it. The five
    // bytes the code page leaves undefined keep their own value, as Windows itself does.
    juce::String fromWindows1252 (const uint8_t* bytes, size_t numBytes)
    {
        static const char32_t high[32] = { 0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021,
                                           0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
                                           0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                           0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178 };
        std::u32string codePoints;
        codePoints.reserve (numBytes);
        for (size_t i = 0; i < numBytes; ++i)
            codePoints.push_back (bytes[i] >= 0x80 && bytes[i] < 0xa0 ? high[bytes[i] - 0x80] : (char32_t) bytes[i]);
        return fromCodePoints (codePoints);
    }

    // Text with a UTF-16 byte-order mark; unpaired surrogates and zero units are refused.
    bool fromUtf16 (const uint8_t* bytes, size_t numBytes, juce::String& text)
    {
        if (numBytes % 2 != 0)
            return false;

        const bool bigEndian = bytes[0] == 0xfe;
        const auto unitAt = [&] (size_t i)
        {
            return bigEndian ? (char32_t) ((bytes[i] << 8) | bytes[i + 1]) : (char32_t) ((bytes[i + 1] << 8) | bytes[i]);
        };

        std::u32string codePoints;
        for (size_t i = 2; i < numBytes; i += 2)
        {
            const auto unit = unitAt (i);
            if (unit == 0 || (unit >= 0xdc00 && unit <= 0xdfff))
                return false;
            if (unit >= 0xd800 && unit <= 0xdbff)
            {
                if (i + 2 >= numBytes)
                    return false;
                const auto low = unitAt (i + 2);
                if (low < 0xdc00 || low > 0xdfff)
                    return false;
                codePoints.push_back (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
            }
            else
                codePoints.push_back (unit);
        }
        text = fromCodePoints (codePoints);
        return true;
    }

    juce::String withoutLineBreaks (const juce::String& text)
    {
        // A name spread over several lines would shift the count and the pitches of the written file.
        return text.replaceCharacters ("\r\n", "  ");
    }
}

int leadingInt (const juce::String& text) noexcept
{
    return Numbers::leadingInt (text);
}

bool parsePitchLine (const juce::String& line, double& cents)
{
    // Only the first token is the pitch: the rest of the line is free text ("701.955 ! 3/2").
    const auto token = line.trim().initialSectionNotContaining (" \t\r\n\v\f");

    if (token.isEmpty())
        return false;

    const int slash = token.indexOfChar ('/');

    if (slash >= 0)
    {
        const double numerator = Numbers::leadingDouble (token.substring (0, slash));
        const double denominator = Numbers::leadingDouble (token.substring (slash + 1));

        if (! (numerator > 0.0 && denominator > 0.0))
            return false;

        return ratioToCents (numerator / denominator, cents);
    }

    if (token.containsChar ('.'))
    {
        const double value = Numbers::leadingDouble (token);

        // A pitch below the tonic is as legitimate in cents as it is as a ratio (1/2): the writer
        // puts it in cents, so the reader must take it back.
        if (! centsAreUsable (value))
            return false;

        cents = value + 0.0; // no "-0.000000" on writing
        return true;
    }

    const double ratio = Numbers::leadingDouble (token);

    if (! (ratio > 0.0))
        return false;

    return ratioToCents (ratio, cents);
}

juce::String parseScale (const juce::String& text, Scale& result)
{
    juce::StringArray lines;
    lines.addLines (text);

    Scale scale;
    scale.intervals.push_back (0.0);

    enum class Expecting { description, count, pitches };
    auto expecting = Expecting::description;
    int accepted = 0;

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();

        if (line.startsWithChar ('!'))
            continue;

        // The description and the count are the first two non-comment lines, even when empty,
        // as in the published format; only between pitches are empty lines skipped.
        if (expecting == Expecting::description)
        {
            scale.description = line;
            expecting = Expecting::count;
            continue;
        }

        if (expecting == Expecting::count)
        {
            scale.declaredCount = leadingInt (line);
            expecting = Expecting::pitches;
            continue;
        }

        if (line.isEmpty())
            continue;

        double cents = 0.0;

        if (! parsePitchLine (line, cents))
            continue;

        scale.intervals.push_back (cents);

        if (++accepted >= scale.declaredCount)
            break;
    }

    if (accepted < 1)
        return "The file holds no usable pitch.";

    scale.name = scale.description;
    result = std::move (scale);
    return {};
}

juce::String parseKeyboardMapping (const juce::String& text, KeyboardMappingFile& result)
{
    juce::StringArray lines;
    lines.addLines (text);

    // The data lines, with their line numbers in the file for the messages.
    juce::StringArray data;
    std::vector<int> lineNumbers;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();

        if (! isCommentOrEmpty (line))
        {
            data.add (line);
            lineNumbers.push_back (i + 1);
        }
    }

    if (data.size() < 7)
        return "A keyboard mapping needs at least 7 data lines; this file has " + juce::String (data.size()) + ".";

    const auto atLine = [&lineNumbers] (int dataLine, const juce::String& reason)
    {
        return "line " + juce::String (lineNumbers[(size_t) dataLine]) + ": " + reason.substring (0, 1).toUpperCase()
               + reason.substring (1);
    };

    KeyboardMappingFile mapping;
    mapping.mapSize = leadingInt (data[0]);
    mapping.firstNote = leadingInt (data[1]);
    mapping.lastNote = leadingInt (data[2]);
    mapping.middleNote = leadingInt (data[3]);
    mapping.referenceNote = leadingInt (data[4]);
    mapping.referenceFrequency = Numbers::leadingDouble (data[5]);
    mapping.octaveDegree = leadingInt (data[6]);

    // Checked before the entries are read, so a huge size never decides how much is collected.
    int field = 0;
    if (mapping.mapSize < 0 || mapping.mapSize > maxKeyboardMapSize)
        return atLine (0, TuningEngine::checkKeyboardMapping (mapping, field));

    // A linear mapping (size 0) has no entries; lines after the header are ignored, as are lines
    // beyond the map size. Entries the file does not list leave their keys unmapped.
    for (int line = 7; line < data.size() && (int) mapping.mapping.size() < mapping.mapSize; ++line)
    {
        // As for pitches, the first token is the entry and the rest of the line is free text, so
        // "x ! unmapped" leaves the key unmapped.
        const auto entry = data[line].trim().initialSectionNotContaining (" \t\r\n\v\f").toLowerCase();

        if (entry == "x")
        {
            mapping.mapping.push_back (-1);
            continue;
        }

        // Below the tonic there is no degree to name: -1 would silently read as "x".
        const int degree = leadingInt (entry);
        if (degree < 0)
            return atLine (line, "a mapping entry must be a scale degree of 0 or more, or x, not \"" + entry + "\".");
        mapping.mapping.push_back (degree);
    }

    if (auto reason = TuningEngine::checkKeyboardMapping (mapping, field); reason.isNotEmpty())
        return atLine (juce::jmin (field, data.size() - 1), reason);

    result = std::move (mapping);
    return {};
}

juce::String readTextFile (const juce::File& file, juce::String& text)
{
    if (file == juce::File())
        return "No file was chosen.";

    if (file.isDirectory())
        return "\"" + file.getFullPathName() + "\" is a folder, not a file.";

    if (! file.exists())
        return "\"" + file.getFullPathName() + "\" does not exist.";

    const auto tooBig = "\"" + file.getFullPathName() + "\" is larger than 1 MB, too large for a tuning file.";

    if (file.getSize() > maxFileBytes)
        return tooBig;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return "\"" + file.getFullPathName() + "\" cannot be read: " + in.getStatus().getErrorMessage();

    // Read at most one byte past the limit, so that devices and growing files cannot make us allocate
    // more; the buffer grows with what arrives, since tuning files are mostly a few hundred bytes.
    juce::MemoryBlock block;
    size_t total = 0;

    while (total <= (size_t) maxFileBytes)
    {
        const auto wanted = std::min ((size_t) 8192, (size_t) maxFileBytes + 1 - total);
        block.ensureSize (total + wanted);
        const int got = in.read (static_cast<char*> (block.getData()) + total, (int) wanted);

        if (got <= 0)
            break;

        total += (size_t) got;
    }

    if (total > (size_t) maxFileBytes)
        return tooBig;

    if (in.getStatus().failed())
        return "\"" + file.getFullPathName() + "\" cannot be read: " + in.getStatus().getErrorMessage();

    if (auto error = decodeText (block.getData(), total, text); error.isNotEmpty())
        return "\"" + file.getFullPathName() + "\" " + error;
    return {};
}

juce::String decodeText (const void* data, size_t numBytes, juce::String& text)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        auto decoded = Utf8::decode (bytes + 3, numBytes - 3);
        if (! decoded.has_value())
            return "is marked as UTF-8 but is not valid UTF-8 text.";
        text = *decoded;
        return {};
    }

    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return fromUtf16 (bytes, numBytes, text) ? juce::String() : juce::String ("is marked as UTF-16 but is not valid UTF-16 text.");

    if (auto decoded = Utf8::decode (bytes, numBytes))
    {
        text = *decoded;
        return {};
    }

    if (std::memchr (bytes, 0, numBytes) != nullptr)
        return "holds binary data, not text.";

    text = fromWindows1252 (bytes, numBytes);
    return {};
}

juce::String readScaleFile (const juce::File& file, Scale& result)
{
    juce::String text;

    if (auto error = readTextFile (file, text); error.isNotEmpty())
        return error;

    Scale scale;

    if (auto error = parseScale (text, scale); error.isNotEmpty())
        return "\"" + file.getFileName() + "\": " + error;

    if (scale.name.isEmpty())
        scale.name = file.getFileNameWithoutExtension();

    result = std::move (scale);
    return {};
}

juce::String readKeyboardMappingFile (const juce::File& file, KeyboardMappingFile& result)
{
    juce::String text;

    if (auto error = readTextFile (file, text); error.isNotEmpty())
        return error;

    if (auto error = parseKeyboardMapping (text, result); error.isNotEmpty())
        return "\"" + file.getFileName() + "\": " + error;

    return {};
}

juce::String sixDecimals (double value)
{
    // Locale-independent: a host that switched the C number locale must not turn the point into a comma.
    return JsonHelper::formatFixed (value, 6);
}

juce::String scaleText (const juce::String& name, const std::vector<double>& intervals)
{
    const auto safeName = withoutLineBreaks (name);
    const int numDegrees = intervals.empty() ? 0 : (int) intervals.size() - 1;

    TextBuilder text;
    text << "! " << safeName << ".scl" << newLine
         << "!" << newLine
         << safeName << newLine
         << numDegrees << newLine;

    for (int i = 1; i <= numDegrees; ++i)
        text << sixDecimals (intervals[(size_t) i]) << newLine;

    return text.toString();
}

juce::String keyboardMappingText (const juce::String& scaleName, const KeyboardMappingFile& mapping)
{
    TextBuilder text;
    text << "! Keyboard mapping for " << withoutLineBreaks (scaleName) << newLine
         << "! Generated by scala-tuning-engine module" << newLine
         << mapping.mapSize << newLine
         << mapping.firstNote << newLine
         << mapping.lastNote << newLine
         << mapping.middleNote << newLine
         << mapping.referenceNote << newLine
         << Numbers::exactDecimal (mapping.referenceFrequency) << newLine
         << mapping.octaveDegree << newLine;

    // Exactly the listed entries: keys past them are unmapped, and must stay so when read back.
    for (auto degree : mapping.mapping)
    {
        if (degree < 0)
            text << "x" << newLine;
        else
            text << degree << newLine;
    }

    return text.toString();
}

//==============================================================================
juce::String displayName (const TuningEngine& engine)
{
    return engine.customTuningActive == 1 ? engine.getScaleName() : juce::String ("12-TET Standard");
}

juce::String loadScale (TuningEngine& engine, const juce::File& file, juce::String& answer)
{
    Scale scale;

    if (auto error = readScaleFile (file, scale); error.isNotEmpty())
        return error;

    engine.setCustomIntervals (scale.intervals, scale.name);

    // Every pitch read is one the engine accepts; should that ever drift apart, say so rather
    // than report a scale that was not installed.
    if (engine.getIntervals() != scale.intervals)
        return "\"" + file.getFileName() + "\": the tuning engine refused the scale.";

    engine.activateCustomTuning();
    engine.currentPreset = Custom;

    answer = displayName (engine);
    return {};
}

juce::String loadKeyboardMapping (TuningEngine& engine, const juce::File& file)
{
    KeyboardMappingFile m;

    if (auto error = readKeyboardMappingFile (file, m); error.isNotEmpty())
        return error;

    // Every file that parses is one the engine plays; should that ever drift apart, say so.
    if (! engine.applyKeyboardMapping (m))
        return "\"" + file.getFileName() + "\": the tuning engine refused the mapping.";
    return {};
}

juce::String scaleText (const TuningEngine& engine)
{
    return scaleText (engine.getScaleName(), engine.getIntervals());
}

juce::String keyboardMappingText (const TuningEngine& engine)
{
    auto m = engine.getKeyboardMapping();

    // Before any mapping was loaded (or after it was removed) the default pattern is written for
    // the scale as it stands: its degree count as the formal octave, A4 at the master tune.
    if (! m.active)
    {
        m.mapSize = (int) m.mapping.size();
        m.referenceFrequency = engine.referenceFrequency.load();
        m.octaveDegree = (int) engine.getIntervals().size() - 1;
    }

    return keyboardMappingText (engine.getScaleName(), m);
}

juce::var completeLoadScala (TuningEngine& engine, const juce::File& chosen)
{
    juce::String name;

    if (loadScale (engine, chosen, name).isNotEmpty())
        return {};

    return name;
}

bool completeLoadKeyboardMapping (TuningEngine& engine, const juce::File& chosen)
{
    return loadKeyboardMapping (engine, chosen).isEmpty();
}

bool writeTextFile (const juce::File& file, const juce::String& text, const char* lineFeed)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    // As replaceWithText (UTF-8, no byte-order mark, via a temporary file), but a failed write is
    // reported instead of being swallowed.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile());

        if (out.failedToOpen() || ! out.writeText (text, false, false, lineFeed))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

// A failed write answers false: the page must not tell the user a file exists when it does not.
bool completeSaveScala (const TuningEngine& engine, const juce::File& chosen)
{
    return writeTextFile (chosen, scaleText (engine));
}

bool completeSaveKeyboardMapping (const TuningEngine& engine, const juce::File& chosen)
{
    return writeTextFile (chosen, keyboardMappingText (engine));
}
}
