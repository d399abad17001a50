/*
 * Tests the generators that build scales as lists of cents: equal divisions of a period,
 * harmonic-series scales and rank-2 chains of one generator. It also tests reduceAndSort, which
 * folds values into one period, sorts them, drops near-duplicates and appends the period. Each
 * generator test checks how out-of-range or non-finite arguments are clamped. Results are compared
 * element by element within a tolerance through expectValues.
 */
#include <gtest/gtest.h>

#include "tuning/ScaleGenerators.h"

#include <cmath>
#include <limits>

namespace
{
    // The sizes must match before the element loop; an ASSERT inside a void helper returns only
    // from the helper, so the calling test goes on to its other cases.
    void expectValues (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], tolerance) << "at index " << i;
    }

    // Expected equal steps with both ends included, divisions + 1 values: for 12 and 1200 that is
    // 0, 100, …, 1200.
    std::vector<double> equalSteps (int divisions, double period)
    {
        std::vector<double> values;

        for (int i = 0; i <= divisions; ++i)
            values.push_back (i * period / divisions);

        return values;
    }
}

TEST (ScaleGenerator, EdoClampsDivisionsAndPeriod)
{
    struct Case { int divisions; double period; int expectedDivisions; double expectedPeriod; };
    // The rows clamp divisions to 2 … 72 and the period to 100 … 2400; a NaN period goes to 100
    // and an infinite one to 2400.
    const Case cases[] = {
        { 19, 1200.0, 19, 1200.0 },
        { 1, 1200.0, 2, 1200.0 },     // below 3 becomes 2
        { 0, 1200.0, 2, 1200.0 },
        { -7, 1200.0, 2, 1200.0 },
        { 2, 1200.0, 2, 1200.0 },
        { 3, 1200.0, 3, 1200.0 },
        { 72, 1200.0, 72, 1200.0 },
        { 100, 1200.0, 72, 1200.0 },
        { 13, 1901.955, 13, 1901.955 },
        { 12, 50.0, 12, 100.0 },
        { 12, -300.0, 12, 100.0 },
        { 12, 5000.0, 12, 2400.0 },
        { 12, std::numeric_limits<double>::infinity(), 12, 2400.0 },
        { 12, std::numeric_limits<double>::quiet_NaN(), 12, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "divisions " << c.divisions << ", period " << c.period);
        const auto values = ScaleGenerator::generateEDO (c.divisions, c.period);
        expectValues (values, equalSteps (c.expectedDivisions, c.expectedPeriod), 1.0e-9);
    }
}

TEST (ScaleGenerator, EdoNineteenSteps)
{
    const auto values = ScaleGenerator::generateEDO (19, 1200.0);
    ASSERT_EQ (values.size(), 20u);
    EXPECT_EQ (values.front(), 0.0);
    // 1200 / 19 = 63.157894736842… cents per step.
    EXPECT_NEAR (values[1], 63.157894736842, 1.0e-9);
    EXPECT_NEAR (values.back(), 1200.0, 1.0e-9);
}

TEST (ScaleGenerator, HarmonicSeries)
{
    struct Case { int start; int end; std::vector<double> expected; };
    // Each value is 1200·log2 (harmonic / start), folded into one octave; in the second row the
    // end is raised to 21, and 1200·log2 (21 / 20) ≈ 84.467.
    const Case cases[] = {
        { 8, 16, { 0, 203.910002, 386.313714, 551.317942, 701.955001, 840.527662, 968.825906, 1088.268715, 1200 } },
        { 20, 5, { 0, 84.467193, 1200 } },            // end raised to start + 1
        { 0, 3, { 0, 701.955001, 1200 } },            // start raised to 1; harmonic 2 folds onto the tonic
        { 1, 1, { 0, 1200 } },                        // the only harmonic is the octave
        { 16, 17, { 0, 104.955410, 1200 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "start " << c.start << ", end " << c.end);
        expectValues (ScaleGenerator::generateHarmonicSeries (c.start, c.end), c.expected, 5.0e-7);
    }
}

TEST (ScaleGenerator, HarmonicSeriesUpperClamps)
{
    // start 32, end 64: harmonics 33 … 63 are distinct, 64 folds onto the tonic.
    const auto values = ScaleGenerator::generateHarmonicSeries (40, 100);
    // 33 values: the tonic, the 31 harmonics 33 to 63, and 1200.
    ASSERT_EQ (values.size(), 33u);
    EXPECT_NEAR (values[1], 1200.0 * std::log2 (33.0 / 32.0), 1.0e-9);
    EXPECT_NEAR (values[31], 1200.0 * std::log2 (63.0 / 32.0), 1.0e-9);
    EXPECT_EQ (values.back(), 1200.0);

    // The same result as 32 and 64, so 40 and 100 were clamped to those bounds.
    EXPECT_EQ (ScaleGenerator::generateHarmonicSeries (32, 64), values);
}

TEST (ScaleGenerator, Rank2)
{
    struct Case { double generator; double period; int count; std::vector<double> expected; };
    // In the first row, 117 is five generators down (−5·696.6 + 3·1200), and 193.2 is two up
    // (2·696.6 − 1200).
    const Case cases[] = {
        { 696.6, 1200, 12, { 0, 117, 193.2, 310.2, 386.4, 503.4, 579.6, 696.6, 813.6, 889.8, 1006.8, 1083, 1200 } },
        // Every further step lands within 0.1 cent of an existing one.
        { 700, 1200, 31, { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 } },
        // Count below 4 becomes 3: 0, +g, -g.
        { 700, 1200, 2, { 0, 500, 700, 1200 } },
        { 700, 1200, -5, { 0, 500, 700, 1200 } },
        // Generator limited to 1 … period − 1.
        { 5000, 1200, 3, { 0, 1, 1199, 1200 } },
        { -5, 1200, 3, { 0, 1, 1199, 1200 } },
        { std::numeric_limits<double>::quiet_NaN(), 1200, 3, { 0, 1, 1199, 1200 } },
        // Period limited to 100 … 2400.
        { 30, 50, 3, { 0, 30, 70, 100 } },
        { 1000, 9000, 3, { 0, 1000, 1400, 2400 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "generator " << c.generator << ", period " << c.period << ", count " << c.count);
        expectValues (ScaleGenerator::generateRank2 (c.generator, c.period, c.count), c.expected, 1.0e-9);
    }

    // Count above 31 is held at 31: a 31-note chain of a generator that never repeats.
    EXPECT_EQ (ScaleGenerator::generateRank2 (701.955, 1200, 100).size(), 32u);
    // A count of 100 gives the same chain as 31.
    EXPECT_EQ (ScaleGenerator::generateRank2 (701.955, 1200, 100), ScaleGenerator::generateRank2 (701.955, 1200, 31));
}

TEST (ScaleGenerator, ReduceAndSortFoldsSortsThinsAndCloses)
{
    struct Case { std::vector<double> input; double period; std::vector<double> expected; };
    // In the second row, 1300 folds to 100 and −100 to 1100, while 1200, 2400 and 0 all fold to 0,
    // and the extra zeros are thinned away.
    const Case cases[] = {
        // Values near the period stay: it is appended after thinning.
        { { 0, 0.05, 0.12, 1199.97 }, 1200, { 0, 0.12, 1199.97, 1200 } },
        { { 1300, -100, 1200, 2400, 0 }, 1200, { 0, 100, 1100, 1200 } },
        { { 500, 100.05, 100, 300 }, 1200, { 100, 300, 500, 1200 } },  // no 0 unless one folds there
        { {}, 1200, { 1200 } },
        // Thinning compares with the last kept value, not the last seen one.
        { { 0, 0.06, 0.12, 0.18 }, 1200, { 0, 0.12, 1200 } },
    };

    for (const auto& c : cases)
    {
        auto values = c.input;
        const auto result = ScaleGenerator::reduceAndSort (values, c.period);
        expectValues (result, c.expected, 1.0e-9);
        EXPECT_EQ (values, result) << "the result is also left in the argument";
    }
}

TEST (ScaleGenerator, ReduceAndSortSurvivesValuesThatCannotFold)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Non-finite values are dropped; huge ones fold without a near-endless loop.
    std::vector<double> values { 700, nan, inf, -inf, 1.0e300, 1.0e12 + 350 };
    // 1e12 + 350 folds to 750, since 1e12 leaves 400 over a whole number of periods.
    expectValues (ScaleGenerator::reduceAndSort (values, 1200), { 700, 750, 960, 1200 }, 1.0e-6);

    // Without a usable period nothing can be folded: the values stay as they are.
    for (double period : { 0.0, -1200.0, nan, inf })
    {
        // A period of zero, a negative period, NaN or infinity returns the input as it was: no
        // folding, no sorting, no thinning and no appended period.
        std::vector<double> unchanged { 700, 0, -5 };
        EXPECT_EQ (ScaleGenerator::reduceAndSort (unchanged, period), (std::vector<double> { 700, 0, -5 }));
        EXPECT_EQ (unchanged, (std::vector<double> { 700, 0, -5 }));
    }
}
