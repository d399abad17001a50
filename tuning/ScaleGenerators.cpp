#include "tuning/ScaleGenerators.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double minPeriod = 100.0;
    constexpr double maxPeriod = 2400.0;
    constexpr double duplicateDistance = 0.1;

    // Limits to lo..hi; a NaN (which no comparison catches) lands on lo so that no
    // generator can hand back a set of NaNs.
    double clampPeriodLike (double value, double lo, double hi)
    {
        if (std::isnan (value))
            return lo;

        return std::max (std::min (value, hi), lo);
    }
}

std::vector<double> ScaleGenerator::generateEDO (int divisions, double period)
{
    divisions = std::min (divisions, 72);
    if (divisions < 3)
        divisions = 2;

    period = clampPeriodLike (period, minPeriod, maxPeriod);
    const double step = period / divisions;

    std::vector<double> result;
    result.reserve ((size_t) divisions + 1);

    for (int i = 0; i <= divisions; ++i)
        result.push_back (i * step);

    return result;
}

std::vector<double> ScaleGenerator::generateHarmonicSeries (int startHarmonic, int endHarmonic)
{
    startHarmonic = std::min (startHarmonic, 32);
    if (startHarmonic < 2)
        startHarmonic = 1;

    endHarmonic = std::min (endHarmonic, 64);
    if (endHarmonic < startHarmonic + 1)
        endHarmonic = startHarmonic + 1;

    std::vector<double> values { 0.0 };

    for (int h = startHarmonic + 1; h <= endHarmonic; ++h)
        values.push_back (1200.0 * std::log2 ((double) h / (double) startHarmonic));

    return reduceAndSort (values, 1200.0);
}

std::vector<double> ScaleGenerator::generateRank2 (double generator, double period, int noteCount)
{
    period = clampPeriodLike (period, minPeriod, maxPeriod);
    generator = clampPeriodLike (generator, 1.0, period - 1.0);

    noteCount = std::min (noteCount, 31);
    if (noteCount < 4)
        noteCount = 3;

    std::vector<double> values { 0.0 };

    // Multipliers +1, -1, +2, -2, ... so the chain grows evenly on both sides of the tonic.
    for (int q = 1; q < noteCount; ++q)
    {
        const int k = (q % 2 == 1) ? (q + 1) / 2 : -((q + 1) / 2);
        values.push_back (k * generator);
    }

    return reduceAndSort (values, period);
}

std::vector<double> ScaleGenerator::reduceAndSort (std::vector<double>& values, double period)
{
    if (! std::isfinite (period) || period <= 0.0)
        return values;

    std::vector<double> folded;
    folded.reserve (values.size() + 1);

    for (double v : values)
    {
        // A NaN would break the sort's ordering and an infinity would never fold.
        if (! std::isfinite (v))
            continue;

        // Far-away values are brought near first: one subtraction per period would take
        // forever, or never finish once the period falls below the value's precision.
        if (std::abs (v) > 1.0e6 * period)
            v = std::fmod (v, period);

        while (v < 0.0)
            v += period;

        while (v >= period)
            v -= period;

        folded.push_back (v);
    }

    std::sort (folded.begin(), folded.end());

    std::vector<double> result;
    result.reserve (folded.size() + 1);

    for (double v : folded)
        if (result.empty() || v - result.back() >= duplicateDistance)
            result.push_back (v);

    result.push_back (period);

    values = result;
    return result;
}
