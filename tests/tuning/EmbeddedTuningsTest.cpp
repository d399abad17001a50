#include <gtest/gtest.h>

#include "tuning/EmbeddedTunings.h"
#include "tuning/TuningEngine.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
    // The expected id, display name, category, note count and period in cents of one entry; rows
    // are matched to getTunings by index, so their order must follow the table's.
    struct Row { const char* id; const char* name; const char* category; int count; double period; };

    const Row libraryRows[] = {
        { "historical/young1799", "Young 1799", "Historical", 12, 1200 },
        { "historical/neidhardt", "Neidhardt III", "Historical", 12, 1200 },
        { "historical/kellner", "Kellner Bach", "Historical", 12, 1200 },
        { "historical/lehman", "Bach/Lehman", "Historical", 12, 1200 },
        { "historical/valotti", "Valotti", "Historical", 12, 1200 },
        { "just/ptolemy", "Ptolemy Intense Diatonic", "Just Intonation", 12, 1200 },
        { "just/5limit", "5-Limit JI", "Just Intonation", 12, 1200 },
        { "just/7limit", "7-Limit JI", "Just Intonation", 12, 1200 },
        { "just/partch43", "Partch 43-Tone", "Just Intonation", 41, 1200 },
        { "edo/17", "17-EDO", "Equal Divisions", 17, 1200 },
        { "edo/19", "19-EDO", "Equal Divisions", 19, 1200 },
        { "edo/22", "22-EDO", "Equal Divisions", 22, 1200 },
        { "edo/31", "31-EDO", "Equal Divisions", 31, 1200 },
        { "edo/41", "41-EDO", "Equal Divisions", 41, 1200 },
        { "edo/53", "53-EDO", "Equal Divisions", 53, 1200 },
        { "nonoctave/bohlenpierceET", "Bohlen-Pierce (Equal)", "Non-Octave", 13, 1901.955 },
        { "nonoctave/alpha", "Carlos Alpha", "Non-Octave", 16, 1248 },
        { "nonoctave/beta", "Carlos Beta", "Non-Octave", 19, 1212.2 },
        { "nonoctave/gamma", "Carlos Gamma", "Non-Octave", 21, 737.1 },
        { "world/arabic24", "Arabic 24-TET", "World", 24, 1200 },
        { "world/turkish", "Turkish Makam", "World", 17, 1200 },
        { "world/shruti22", "Indian 22-Shruti", "World", 22, 1200 },
        { "world/slendro", "Gamelan Slendro", "World", 5, 1200 },
        { "world/pelog", "Gamelan Pelog", "World", 7, 1200 },
    };

    // Throwing on an unknown id fails the test with the id in the message, instead of
    // dereferencing a null pointer.
    const EmbeddedTuning& entry (const char* id)
    {
        const auto* tuning = EmbeddedTunings::findById (id);
        if (tuning == nullptr)
            throw std::runtime_error (std::string ("missing ") + id);
        return *tuning;
    }

    // Stands in for the engine where only the installed set and name matter.
    struct RecordingEngine
    {
        int calls = 0;
        std::vector<double> cents;
        juce::String name;

        // Same shape as the call loadInto makes; counting calls lets a test show that a failed
        // load installs nothing at all.
        void setCustomIntervals (const std::vector<double>& c, const juce::String& n)
        {
            ++calls;
            cents = c;
            name = n;
        }
    };
}

TEST (EmbeddedTunings, TableMatchesTheLibraryListing)
{
    const auto& tunings = EmbeddedTunings::getTunings();
    // Asserted rather than expected, so the index loop below can never read past the end of
    // libraryRows.
    ASSERT_EQ (tunings.size(), std::size (libraryRows));

    std::set<std::string> categories;
    for (const char* c : EmbeddedTunings::getCategories())
        categories.insert (c);

    for (size_t i = 0; i < tunings.size(); ++i)
    {
        const auto& t = tunings[i];
        const auto& row = libraryRows[i];
        SCOPED_TRACE (row.id);

        EXPECT_STREQ (t.id, row.id);
        EXPECT_STREQ (t.name, row.name);
        EXPECT_STREQ (t.category, row.category);
        EXPECT_EQ (t.getNoteCount(), row.count);
        EXPECT_EQ (t.period, row.period);
        // Every entry's category must be one of the names getCategories lists.
        EXPECT_TRUE (categories.count (t.category) == 1);
        EXPECT_GT (std::strlen (t.description), 10u);

        // Degrees start on the tonic and rise strictly below the period.
        ASSERT_FALSE (t.intervals.empty());
        EXPECT_EQ (t.intervals.front(), 0.0);
        for (size_t k = 1; k < t.intervals.size(); ++k)
            EXPECT_LT (t.intervals[k - 1], t.intervals[k]) << "degree " << k;
        EXPECT_LT (t.intervals.back(), t.period);
    }
}

TEST (EmbeddedTunings, CategoriesInDisplayOrder)
{
    const auto& categories = EmbeddedTunings::getCategories();
    // The order is compared position by position, so reordering the categories fails here even if
    // the same five remain.
    ASSERT_EQ (categories.size(), 5u);
    const char* expected[] = { "Historical", "Just Intonation", "Equal Divisions", "Non-Octave", "World" };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ (categories[i], expected[i]);
}

TEST (EmbeddedTunings, ListedDegreeValues)
{
    EXPECT_EQ (entry ("historical/young1799").intervals,
               (std::vector<double> { 0, 93.9, 195.8, 297.8, 391.7, 499.6, 591.7, 697.6, 795.8, 893.7, 999.6, 1091.7 }));
    EXPECT_EQ (entry ("historical/lehman").intervals,
               (std::vector<double> { 0, 98, 196.1, 298, 392.2, 502, 596.1, 698, 796.1, 894.1, 1000, 1094.1 }));
    EXPECT_EQ (entry ("just/partch43").intervals,
               (std::vector<double> { 0, 21.5, 53.3, 84.5, 111.7, 150.6, 182.4, 203.9, 231.2, 266.9, 294.1, 315.6,
                                      347.4, 386.3, 417.5, 435.1, 470.8, 498, 519.5, 551.3, 582.5, 617.5, 648.7,
                                      680.5, 702, 729.2, 764.9, 782.5, 813.7, 852.6, 884.4, 905.9, 933.1, 968.8,
                                      996.1, 1017.6, 1049.4, 1088.3, 1115.5, 1146.7, 1178.5 }));
    EXPECT_EQ (entry ("world/shruti22").intervals,
               (std::vector<double> { 0, 90.2, 111.7, 182.4, 203.9, 294.1, 315.6, 386.3, 407.8, 498, 519.6, 590.2,
                                      609.8, 701.9, 792.2, 813.7, 884.4, 905.9, 996.1, 1017.6, 1088.3, 1109.8 }));
    EXPECT_EQ (entry ("world/pelog").intervals, (std::vector<double> { 0, 120, 270, 540, 670, 780, 950 }));
    EXPECT_EQ (entry ("world/slendro").intervals, (std::vector<double> { 0, 240, 480, 720, 960 }));

    // The three just scales differ in one degree each.
    const auto& ptolemy = entry ("just/ptolemy").intervals;
    auto fiveLimit = ptolemy;
    // Indices count from the tonic at index 0, so index 6 is the seventh degree.
    fiveLimit[6] = 582.5;
    EXPECT_EQ (entry ("just/5limit").intervals, fiveLimit);
    auto sevenLimit = fiveLimit;
    sevenLimit[10] = 968.8;
    EXPECT_EQ (entry ("just/7limit").intervals, sevenLimit);
}

TEST (EmbeddedTunings, GeneratedDegreeValues)
{
    for (int n : { 17, 19, 22, 31, 41, 53, 24 })
    {
        // 24-TET lives under the world category, not under edo/; the temporary std::string lasts
        // until the end of the full expression, so its c_str stays valid for the lookup, and entry
        // returns a reference into the table.
        const auto& t = entry (n == 24 ? "world/arabic24" : ("edo/" + std::to_string (n)).c_str());
        ASSERT_EQ (t.getNoteCount(), n);
        // For example, 19-EDO degree 5 is 5 * 1200 / 19, about 315.789 cents.
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR (t.intervals[(size_t) k], k * 1200.0 / n, 1.0e-9) << n << "-EDO degree " << k;
    }

    const auto& bp = entry ("nonoctave/bohlenpierceET");
    // Degree k is k * 1901.955 / 13: degree 1 is 146.3042…, and degree 12 is twelve times that,
    // 1755.6507….
    EXPECT_NEAR (bp.intervals[1], 146.30423076923077, 1.0e-12);
    EXPECT_NEAR (bp.intervals[12], 1755.6507692307692, 1.0e-9);

    // The Carlos sets are equal steps of period / count: alpha 1248 / 16 = 78 gives 15 * 78 =
    // 1170, beta 1212.2 / 19 = 63.8 gives 191.4 and 1148.4, and gamma 737.1 / 21 = 35.1 gives
    // 245.7 and 702. These are compared exactly, so the stored values must be these decimals.
    EXPECT_EQ (entry ("nonoctave/alpha").intervals[15], 1170.0);
    EXPECT_EQ (entry ("nonoctave/beta").intervals[3], 191.4);   // 191.39999… rounded to a tenth
    EXPECT_EQ (entry ("nonoctave/beta").intervals[18], 1148.4);
    EXPECT_EQ (entry ("nonoctave/gamma").intervals[7], 245.7);
    EXPECT_EQ (entry ("nonoctave/gamma").intervals[20], 702.0);
}

TEST (EmbeddedTunings, LookupIsExactAndCaseSensitive)
{
    EXPECT_NE (EmbeddedTunings::findById ("historical/young1799"), nullptr);

    // A trailing space, a trailing slash, the bare prefix, the empty string, an id absent from the
    // table and any change of case must all miss.
    for (const char* id : { "HISTORICAL/YOUNG1799", "Historical/young1799", "historical/young1799 ", "edo/12",
                            "edo", "", "edo/19/" })
        EXPECT_EQ (EmbeddedTunings::findById (id), nullptr) << "'" << id << "'";
}

TEST (EmbeddedTunings, LoadIntoInstallsDegreesPeriodAndName)
{
    RecordingEngine engine;
    ASSERT_TRUE (EmbeddedTunings::loadInto (engine, "edo/19"));
    EXPECT_EQ (engine.calls, 1);
    // The 19 degrees arrive with the period appended as a final value, giving 20 values that end
    // at 1200.
    ASSERT_EQ (engine.cents.size(), 20u);
    EXPECT_EQ (engine.cents.back(), 1200.0);
    EXPECT_EQ (engine.name, "19-EDO");

    // A fresh engine, so a calls count of 0 proves that neither failing id reached
    // setCustomIntervals.
    RecordingEngine untouched;
    EXPECT_FALSE (EmbeddedTunings::loadInto (untouched, "HISTORICAL/YOUNG1799"));
    EXPECT_FALSE (EmbeddedTunings::loadInto (untouched, "nowhere/none"));
    EXPECT_EQ (untouched.calls, 0);
}

TEST (EmbeddedTunings, BohlenPierceRepeatsEveryThirteenKeysAtTheTritave)
{
    TuningEngine engine;
    engine.setBuiltInPreset (JustIntonation);  // a flag of 1, so the table follows the loaded set
    ASSERT_TRUE (EmbeddedTunings::loadInto (engine, "nonoctave/bohlenpierceET"));

    const auto installed = engine.getIntervals();
    // 13 degrees plus the appended period give 14 values, while numDegrees counts only the 13
    // degrees.
    ASSERT_EQ (installed.size(), 14u);
    EXPECT_EQ (installed.back(), 1901.955);
    EXPECT_EQ (engine.numDegrees.load(), 13);
    EXPECT_EQ (engine.getScaleName(), "Bohlen-Pierce (Equal)");

    // The tritave ratio, 2^(1901.955 / 1200), is about 3; thirteen keys up must multiply the
    // frequency by it from any starting note.
    const double tritave = std::pow (2.0, 1901.955 / 1200.0);
    for (int note : { 40, 60, 61, 72 })
        EXPECT_NEAR (engine.getFrequencyForNote (note + 13) / engine.getFrequencyForNote (note), tritave, 1.0e-9)
            << "note " << note;

    // One key is one equal step of the tritave.
    EXPECT_NEAR (engine.getFrequencyForNote (61) / engine.getFrequencyForNote (60), std::pow (tritave, 1.0 / 13.0), 1.0e-9);

    // A wrong-case id leaves the engine as it was.
    EXPECT_FALSE (EmbeddedTunings::loadInto (engine, "NONOCTAVE/BOHLENPIERCEET"));
    // Unchanged intervals and name show that a failed lookup leaves the previous tuning in place.
    EXPECT_EQ (engine.getIntervals(), installed);
    EXPECT_EQ (engine.getScaleName(), "Bohlen-Pierce (Equal)");
}

TEST (EmbeddedTunings, FirstUseFromTwoThreadsFillsOnce)
{
    // Both pointers start null; after the joins they must be the same address, pointing at a table
    // of all 24 entries.
    const std::vector<EmbeddedTuning>* seen[2] = {};
    std::thread a ([&] { seen[0] = &EmbeddedTunings::getTunings(); });
    std::thread b ([&] { seen[1] = &EmbeddedTunings::getTunings(); });
    a.join();
    b.join();

    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (seen[0]->size(), 24u);
}
