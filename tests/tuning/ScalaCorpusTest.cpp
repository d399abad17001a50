// Every published Scala file of the shared collection, read as the plug-in reads it and compared with
// the publisher's own index of the tones (an independent oracle: none of it was written here).

#include <gtest/gtest.h>

#include "tuning/ScalaFiles.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
    // Files read differently from the index on purpose, with the reason. None so far: every file
    // of the collection reads exactly as its publisher computed it.
    struct Deviation { const char* key; const char* reason; };
    // A key listed here is skipped by the loop below but still counts toward the final total of
    // files; the list is empty, so every row is read and compared.
    const std::vector<Deviation> deliberateDeviations {};

    juce::File scalesFolder()
    {
        // TESSALINE_SHARED_DIR wins when it is set and non-empty; otherwise the collection is
        // looked for beside the source tree named by TESSALINE_SOURCE_DIR.
        if (auto* env = std::getenv ("TESSALINE_SHARED_DIR"); env != nullptr && *env != 0)
            return juce::File (env).getChildFile ("scales");

        return juce::File (TESSALINE_SOURCE_DIR "/../shared").getChildFile ("scales");
    }

    // A number as the index writes it: its value and how many decimals it carries.
    struct IndexNumber
    {
        double value = 0.0;
        int decimals = 0;

        static IndexNumber parse (const juce::String& text)
        {
            // decimals counts the characters after the first dot of the trimmed text: " 386.31 "
            // gives 386.31 with 2 decimals, and "1200" gives 0.
            const auto t = text.trim();
            const int dot = t.indexOfChar ('.');
            return { t.getDoubleValue(), dot < 0 ? 0 : t.length() - dot - 1 };
        }

        bool matches (double actual) const
        {
            // The computed value is rounded to the index's own precision before comparing, so the
            // index's rounding is not a mismatch: with 3 decimals, 701.9550009 rounds to 701.955
            // and matches "701.955". The 1e-6 slack only absorbs binary error from the division.
            const double scale = std::pow (10.0, decimals);
            return std::abs (std::round (actual * scale) / scale - value) <= 1e-6;
        }
    };

    // scale-cents.json: { "folder/name": [ numbers ], ... }. Read by hand to keep each number's text.
    std::map<juce::String, std::vector<IndexNumber>> readTones (const juce::String& json)
    {
        std::map<juce::String, std::vector<IndexNumber>> tones;
        int pos = 0;

        // Each pass takes the next quoted key, then the first bracketed list after it, and resumes
        // after that list's closing bracket. A missing quote or bracket ends the scan with
        // whatever was read so far.
        while ((pos = json.indexOfChar (pos, '"')) >= 0)
        {
            const int keyEnd = json.indexOfChar (pos + 1, '"');
            const int open = json.indexOfChar (keyEnd, '[');
            const int close = json.indexOfChar (open, ']');

            if (keyEnd < 0 || open < 0 || close < 0)
                break;

            auto& list = tones[json.substring (pos + 1, keyEnd)];

            // The list is split on commas only; empty tokens, such as one after a trailing comma,
            // are dropped.
            for (const auto& token : juce::StringArray::fromTokens (json.substring (open + 1, close), ",", {}))
                if (token.trim().isNotEmpty())
                    list.push_back (IndexNumber::parse (token));

            pos = close + 1;
        }

        return tones;
    }

    // scale-index.csv, with quoted fields that may hold commas, doubled quotes and line breaks.
    std::vector<juce::StringArray> readCsv (const juce::String& text)
    {
        std::vector<juce::StringArray> rows;
        juce::StringArray row;
        juce::String field;
        bool quoted = false;

        // Inside quotes, a doubled quote yields one quote, and commas and newlines stay part of
        // the field. Outside quotes, a comma ends a field, a newline ends a row, and a carriage
        // return is dropped, so CRLF files read the same as LF files.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quoted)
            {
                if (c == '"' && p[1] == '"') { field << '"'; ++p; }
                else if (c == '"')           quoted = false;
                else                         field << juce::String::charToString (c);
            }
            else if (c == '"')  quoted = true;
            else if (c == ',')  { row.add (field); field.clear(); }
            else if (c == '\n') { row.add (field); field.clear(); rows.push_back (row); row.clear(); }
            else if (c != '\r') field << juce::String::charToString (c);
        }

        // This flushes a last row that has no newline after it. A file ending in a newline leaves
        // both field and row empty, so no empty row is added.
        if (field.isNotEmpty() || ! row.isEmpty())
        {
            row.add (field);
            rows.push_back (row);
        }

        return rows;
    }
}

TEST (ScalaCorpus, EveryPublishedFileMatchesItsIndex)
{
    const auto folder = scalesFolder();
    // A clone without the collection beside it can still run the suite; CI always has it.
    if (! folder.isDirectory() && std::getenv ("CI") == nullptr)
        GTEST_SKIP() << "Scala collection not found at " << folder.getFullPathName() << " (set TESSALINE_SHARED_DIR)";
    // When CI is set, a missing folder is not skipped above; it reaches this check and fails the
    // test.
    ASSERT_TRUE (folder.getChildFile ("scale-index.csv").existsAsFile())
        << "Scala collection not found at " << folder.getFullPathName() << " (set TESSALINE_SHARED_DIR)";

    const auto tones = readTones (folder.getChildFile ("scale-cents.json").loadFileAsString());
    const auto csv = readCsv (folder.getChildFile ("scale-index.csv").loadFileAsString());
    ASSERT_GT (csv.size(), 1u);

    const auto& header = csv.front();
    // Columns are found by header name, so their order in the CSV does not matter.
    const int dirCol = header.indexOf ("directory"), fileCol = header.indexOf ("scl_file");
    const int notesCol = header.indexOf ("notes"), periodCol = header.indexOf ("period");
    ASSERT_TRUE (dirCol >= 0 && fileCol >= 0 && notesCol >= 0 && periodCol >= 0);

    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*.scl");
    // This pins the size of the collection. The CSV, less its header row, and the JSON must each
    // have exactly one entry per .scl file found recursively.
    EXPECT_EQ (files.size(), 527);
    EXPECT_EQ (csv.size() - 1, (size_t) files.size());
    EXPECT_EQ (tones.size(), (size_t) files.size());

    int checked = 0;

    for (size_t r = 1; r < csv.size(); ++r)
    {
        const auto& row = csv[r];
        const auto relative = row[dirCol] + "/" + row[fileCol];
        // The JSON keys are directory and file name without the .scl suffix, e.g. "edos/edo-19"
        // for the row naming edos and edo-19.scl.
        const auto key = relative.upToLastOccurrenceOf (".scl", false, false);

        const bool deviates = std::any_of (deliberateDeviations.begin(), deliberateDeviations.end(),
                                           [&] (const Deviation& d) { return key == d.key; });
        if (deviates)
            continue;

        SCOPED_TRACE (relative.toStdString());

        ScalaFiles::Scale scale;
        const auto error = ScalaFiles::readScaleFile (folder.getChildFile (relative), scale);
        // ASSERTs inside the loop end the whole test at the first unreadable or mismatched file,
        // so later rows go unchecked.
        ASSERT_TRUE (error.isEmpty()) << error;

        const auto found = tones.find (key);
        ASSERT_NE (found, tones.end());
        const auto& expected = found->second;

        // The comparisons below read intervals from index 1 on. The index's tone i is checked
        // against intervals[i + 1], and the index's period against the last interval.
        ASSERT_EQ (scale.numDegrees(), row[notesCol].getIntValue());
        ASSERT_EQ ((size_t) scale.numDegrees(), expected.size());
        EXPECT_TRUE (IndexNumber::parse (row[periodCol]).matches (scale.intervals.back()))
            << "period " << scale.intervals.back() << " against " << row[periodCol];

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (expected[i].matches (scale.intervals[i + 1]))
                << "tone " << (i + 1) << ": " << juce::String (scale.intervals[i + 1], 9) << " against "
                << expected[i].value << " (" << expected[i].decimals << " decimals)";

        ++checked;
    }

    // checked counts only rows that got through every ASSERT. Together with the deliberate
    // deviations, it must equal the number of files on disk.
    EXPECT_EQ (checked + (int) deliberateDeviations.size(), files.size());
}
