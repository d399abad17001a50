#include <gtest/gtest.h>

#include "tools/tuning/TuningCommands.h"
#include "tuning/ScalaFiles.h"
#include "tuning/TuningEngine.h"

#include <cmath>
#include <cstdio>
#include <optional>

// Every key of every fixture scale under every fixture mapping, loaded from files as the instrument
// loads them, against the Scala definition of a keyboard mapping worked out here on its own terms:
// key n is k = n - middle keys above the middle note; with map size 0 it is degree k, otherwise
// degree floor(k / size) * octaveDegree + entry[k mod size] (no degree for "x" or a missing entry);
// degree g of a D-degree scale with period P lies floor(g / D) * P + cents[g mod D] above degree 0;
// the reference key sounds at the reference frequency. Keys without a degree and keys outside
// first..last play 12-TET from the master tune. The fixtures keep every key below the table's
// ceiling (TuningEngine::maxNoteFrequency), where the engine stops following the definition.
namespace
{
constexpr int x = -1;

struct ScaleFixture
{
    const char* file;
    juce::StringArray pitchLines;
    std::vector<double> cents; // 0, then what each pitch line means; the last is the period
};

struct MappingFixture
{
    const char* file;
    int size, first, last, middle, reference;
    double hz;
    int octaveDegree;
    std::vector<int> entries;
};

double ratio (double num, double den) { return 1200.0 * std::log2 (num / den); }

ScaleFixture equalSteps (const char* file, int steps, double period, const char* periodLine)
{
    ScaleFixture s { file, {}, { 0.0 } };
    for (int i = 1; i < steps; ++i)
    {
        s.cents.push_back (period * i / steps);
        s.pitchLines.add (juce::String (s.cents.back(), 12));
    }
    s.cents.push_back (period);
    s.pitchLines.add (periodLine);
    return s;
}

const std::vector<ScaleFixture>& scales()
{
    static const std::vector<ScaleFixture> fixtures {
        equalSteps ("12-edo.scl", 12, 1200.0, "2/1"),
        equalSteps ("19-edo.scl", 19, 1200.0, "2/1"),
        { "just-major.scl", { "9/8", "5/4", "4/3", "3/2", "5/3", "15/8", "2/1" },
          { 0.0, ratio (9, 8), ratio (5, 4), ratio (4, 3), ratio (3, 2), ratio (5, 3), ratio (15, 8), 1200.0 } },
        equalSteps ("bohlen-pierce.scl", 13, ratio (3, 1), "3/1"),              // a tritave period
        { "five-in-a-fifth.scl", { "150.0", "290.0", "420.5", "563.25", "3/2" }, // a period of a fifth
          { 0.0, 150.0, 290.0, 420.5, 563.25, ratio (3, 2) } },
    };
    return fixtures;
}

const std::vector<MappingFixture>& mappings()
{
    static const std::vector<MappingFixture> fixtures {
        { "a440.kbm", 12, 0, 127, 60, 69, 440.0, 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "c261.kbm", 12, 0, 127, 60, 60, 261.6255653005986, 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "white-keys.kbm", 12, 0, 127, 60, 69, 440.0, 7, { 0, x, 1, x, 2, 3, x, 4, x, 5, x, 6 } },
        { "linear.kbm", 0, 0, 127, 60, 69, 440.0, 0, {} },
        { "linear-d.kbm", 0, 0, 127, 62, 50, 146.832384, 7, {} },            // reference below the middle note
        { "five-keys.kbm", 5, 0, 127, 60, 62, 300.0, 5, { 0, 2, 4, x, 7 } },  // pattern smaller than most scales
        { "sixteen-keys.kbm", 16, 0, 127, 57, 64, 330.0, 16,                  // larger, entries past most scales
          { 0, 1, 3, 4, 6, 7, 9, 10, x, 12, 13, 14, 15, 17, 18, 20 } },
        { "limited.kbm", 12, 36, 84, 60, 69, 440.0, 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } }, // last two keys not listed
        { "twelve-of-nineteen.kbm", 12, 24, 108, 60, 69, 440.0, 19, { 0, 2, 3, 5, 6, 8, 9, 11, 13, 14, 16, 17 } },
        { "one-key.kbm", 1, 24, 100, 61, 61, 277.18, 2, { 0 } },
        { "low-middle.kbm", 7, 0, 127, 20, 100, 1000.0, 5, { 0, 1, x, 2, 3, 4 } },
    };
    return fixtures;
}

juce::String scaleText (const ScaleFixture& s)
{
    juce::String text;
    text << "! " << s.file << "\n!\n" << s.file << "\n " << s.pitchLines.size() << "\n!\n";
    for (const auto& line : s.pitchLines)
        text << line << "\n";
    return text;
}

juce::String mappingText (const MappingFixture& m)
{
    char hz[64];
    std::snprintf (hz, sizeof (hz), "%.17g", m.hz);
    juce::String text;
    text << "! " << m.file << "\n! Size of map:\n" << m.size << "\n" << m.first << "\n" << m.last << "\n" << m.middle
         << "\n" << m.reference << "\n" << hz << "\n" << m.octaveDegree << "\n! Mapping:\n";
    for (int e : m.entries)
        text << (e == x ? juce::String ("x") : juce::String (e)) << "\n";
    return text;
}

// The definition, in doubles and floor() throughout.
struct Definition
{
    const ScaleFixture& scale;
    const MappingFixture& map;

    std::optional<double> degreeOf (int key) const
    {
        const double k = key - map.middle;
        if (map.size == 0)
            return k;
        const double q = std::floor (k / map.size);
        const auto i = (size_t) (k - q * map.size);
        if (i >= map.entries.size() || map.entries[i] == x)
            return std::nullopt;
        return q * map.octaveDegree + map.entries[i];
    }

    // A non-zero tonic plays the mode that starts on the tonic's degree: every degree moves up by
    // that many steps and is measured from there.
    double centsOf (double degree, int modeShift) const
    {
        const double degrees = (double) scale.cents.size() - 1.0;
        const double g = degree + modeShift;
        const double periods = std::floor (g / degrees);
        return periods * scale.cents.back() + scale.cents[(size_t) (g - periods * degrees)];
    }

    // The frequency the definition gives the key; nothing for a key that keeps its 12-TET pitch.
    std::optional<double> mapped (int key, double masterTune, double stretch, int modeShift) const
    {
        const auto g = degreeOf (key), reference = degreeOf (map.reference);
        if (key < map.first || key > map.last || ! g.has_value())
            return std::nullopt;
        const double cents = centsOf (*g, modeShift) - centsOf (*reference, modeShift);
        return map.hz * masterTune / 440.0 * std::pow (2.0, stretch * cents / 1200.0);
    }

    double expected (int key, double masterTune = 440.0, double stretch = 1.0, int modeShift = 0) const
    {
        return mapped (key, masterTune, stretch, modeShift)
            .value_or (masterTune * std::pow (2.0, stretch * (key - 69) / 12.0));
    }
};

double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

class KeyboardMappingDefinition : public ::testing::Test
{
protected:
    juce::TemporaryFile folder;

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        for (const auto& s : scales())
            ASSERT_TRUE (folder.getFile().getChildFile (s.file).replaceWithText (scaleText (s)));
        for (const auto& m : mappings())
            ASSERT_TRUE (folder.getFile().getChildFile (m.file).replaceWithText (mappingText (m)));
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getFile().getChildFile (name); }
};
} // namespace

TEST_F (KeyboardMappingDefinition, EngineMatchesTheDefinitionOnEveryKey)
{
    for (const auto& scale : scales())
    {
        for (const auto& map : mappings())
        {
            const Definition definition { scale, map };
            const auto pair = juce::String (scale.file) + " with " + map.file;
            SCOPED_TRACE (pair.toStdString());

            TuningEngine engine;
            engine.setBuiltInPreset (JustIntonation);
            juce::String name;
            ASSERT_TRUE (ScalaFiles::loadScale (engine, file (scale.file), name).isEmpty());
            ASSERT_EQ (engine.getIntervals().size(), scale.cents.size());
            ASSERT_EQ (ScalaFiles::loadKeyboardMapping (engine, file (map.file)), juce::String());

            const auto expectKeys = [&] (const char* pass, double masterTune, double stretch, int modeShift)
            {
                int mappedKeys = 0;
                for (int n = 0; n < 128; ++n)
                {
                    mappedKeys += definition.mapped (n, masterTune, stretch, modeShift).has_value() ? 1 : 0;
                    const double expected = definition.expected (n, masterTune, stretch, modeShift);
                    ASSERT_NEAR (centsBetween (engine.getFrequencyForNote (n), expected), 0.0, 1.0e-6)
                        << pass << ", key " << n << ": " << engine.getFrequencyForNote (n) << " Hz, not " << expected;
                }
                EXPECT_GT (mappedKeys, 0) << pass;
            };

            expectKeys ("as loaded", 440.0, 1.0, 0);
            EXPECT_EQ (engine.getFrequencyForNote (map.reference), map.hz); // exactly, not merely close

            // The master tune moves mapped keys by masterTune / 440; the stretch scales distances
            // from the reference key.
            engine.setReferenceFrequency (442.0);
            engine.setOctaveStretch (1.02f);
            expectKeys ("master tune 442, stretch 1.02", 442.0, (double) 1.02f, 0);

            engine.setReferenceFrequency (440.0);
            engine.setOctaveStretch (1.0f);
            engine.setTonicNote (5);
            expectKeys ("tonic F", 440.0, 1.0, 5 % ((int) scale.cents.size() - 1));
        }
    }
}

TEST_F (KeyboardMappingDefinition, TuningToolTableMatchesTheDefinition)
{
    for (const auto& scale : scales())
    {
        for (const auto& map : mappings())
        {
            const Definition definition { scale, map };
            SCOPED_TRACE ((juce::String (scale.file) + " with " + map.file).toStdString());

            TuningCommands::Context ctx;
            ASSERT_EQ (TuningCommands::run ({ "table", file (scale.file).getFullPathName(), "--kbm",
                                              file (map.file).getFullPathName() },
                                            ctx),
                       TuningCommands::success)
                << ctx.err;

            // The cents column (against 12-TET at 440 Hz, three decimals) holds every key to well
            // within 0.001 cent, however low the key's frequency.
            const auto rows = juce::StringArray::fromLines (ctx.out.trimEnd());
            ASSERT_EQ (rows.size(), 129);
            for (int n = 0; n < 128; ++n)
            {
                const auto fields = juce::StringArray::fromTokens (rows[n + 1], "\t", "");
                const double expected = centsBetween (definition.expected (n), 440.0 * std::pow (2.0, (n - 69) / 12.0));
                ASSERT_NEAR (fields[3].getDoubleValue(), expected, 0.001) << "key " << n << ": " << rows[n + 1];
            }
        }
    }
}
