#pragma once

#include <vector>

/** Builds interval sets (cents, 0.0 first, period last) from a few numbers.

    Every function is pure: it clamps its arguments into the ranges the tuning panel offers,
    never fails and returns a new vector.
*/
class ScaleGenerator
{
public:
    ScaleGenerator() = delete;

    /** Equal divisions of a period: divisions + 1 values from 0 up to the period.
        divisions is limited to 2..72 and the period to 100..2400 cents. */
    static std::vector<double> generateEDO (int divisions, double period);

    /** Harmonics startHarmonic + 1 … endHarmonic folded into one octave, sorted and thinned,
        with 0 first and 1200 last. startHarmonic is limited to 1..32, endHarmonic to
        startHarmonic + 1 … 64. */
    static std::vector<double> generateHarmonicSeries (int startHarmonic, int endHarmonic);

    /** A chain of noteCount generator steps, alternately up and down from the tonic, folded into
        one period, sorted and thinned, with the period last. The period is limited to
        100..2400 cents, the generator to 1 … period − 1 and noteCount to 3..31. */
    static std::vector<double> generateRank2 (double generator, double period, int noteCount);

    /** Folds every value into [0, period), sorts, drops each value closer than 0.1 cent to the
        last one kept and appends the period. The result is left in `values` and returned.

        Values that are not finite are dropped. A period that is not a positive finite number
        leaves `values` untouched (and returns a copy of it), since no folding is possible.
    */
    static std::vector<double> reduceAndSort (std::vector<double>& values, double period);
};
