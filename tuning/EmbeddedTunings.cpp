/*
 * Holds the compiled-in tuning library: a static vector of entries, each with an id, a display
 * name, a category label, a description, its degrees in cents from 0.0 and a separate period. The
 * vector starts empty, and getTunings fills it through std::call_once on first use, so racing
 * threads see one complete table. After that, findById and loadInto only read it. Equal divisions
 * and non-octave scales are computed from step sizes, while the other entries list their degrees
 * directly to a tenth of a cent.
 */
#include "tuning/EmbeddedTunings.h"

#include "tuning/ScaleGenerators.h"

#include <cmath>
#include <cstring>

// Filled only by initializeTunings under initFlag, so reads should go through getTunings, which
// guarantees the fill has happened.
std::vector<EmbeddedTuning> EmbeddedTunings::tunings;
std::once_flag EmbeddedTunings::initFlag;

namespace
{
    // Shared by the entries' category fields and getCategories, so both hold the same pointers.
    const char* const cHistorical = "Historical";
    const char* const cJustIntonation = "Just Intonation";
    const char* const cEqualDivisions = "Equal Divisions";
    const char* const cNonOctave = "Non-Octave";
    const char* const cWorld = "World";

    // The degrees of an equal division of the octave, without the closing octave.
    std::vector<double> edoDegrees (int divisions)
    {
        auto values = ScaleGenerator::generateEDO (divisions, 1200.0);
        // The last element generated is dropped so the period is not stored twice once
        // getIntervalSet appends it again.
        values.pop_back();
        return values;
    }

    // count degrees k × step, k = 0 … count − 1.
    std::vector<double> stepsOf (int count, double step)
    {
        std::vector<double> values;

        // Degree 0 is always 0.0, and count × step is left for the period, so each table here ends
        // one step short of it.
        for (int k = 0; k < count; ++k)
            values.push_back (k * step);

        return values;
    }

    // As stepsOf, each degree rounded to a tenth of a cent, the precision the scale is quoted in.
    std::vector<double> stepsRoundedToTenths (int count, double step)
    {
        std::vector<double> values;

        // Rounding keeps stored degrees at the tenth-of-a-cent figures they are quoted in: 3 ×
        // 63.8 computes as 191.39999… and is stored as 191.4.
        for (int k = 0; k < count; ++k)
            values.push_back (std::round (k * step * 10.0) / 10.0);

        return values;
    }
}

std::vector<double> EmbeddedTuning::getIntervalSet() const
{
    // A copy with the period appended: a twelve-degree table yields thirteen values ending in its
    // period, such as 1200.0.
    auto values = intervals;
    values.push_back (period);
    return values;
}

void EmbeddedTunings::initializeTunings()
{
    // Entries are pushed in display order. This runs only through call_once; a second call would
    // append duplicates.
    tunings.push_back ({ "historical/young1799", "Young 1799", cHistorical,
                         "Thomas Young's 1799 well temperament, with its purest thirds in the common keys.",
                         { 0.0, 93.9, 195.8, 297.8, 391.7, 499.6, 591.7, 697.6, 795.8, 893.7, 999.6, 1091.7 }, 1200.0 });
    tunings.push_back ({ "historical/neidhardt", "Neidhardt III", cHistorical,
                         "A circulating well temperament by Johann Georg Neidhardt.",
                         { 0.0, 94.1, 196.1, 296.1, 392.2, 498.0, 592.2, 698.0, 796.1, 894.1, 996.1, 1092.2 }, 1200.0 });
    tunings.push_back ({ "historical/kellner", "Kellner Bach", cHistorical,
                         "Herbert Anton Kellner's reading of the temperament Bach may have used.",
                         { 0.0, 90.2, 194.5, 294.1, 386.3, 498.0, 588.3, 696.1, 792.2, 890.2, 996.1, 1088.3 }, 1200.0 });
    tunings.push_back ({ "historical/lehman", "Bach/Lehman", cHistorical,
                         "Bradley Lehman's reading of the looped ornament on the title page of Bach's Well-Tempered Clavier.",
                         { 0.0, 98.0, 196.1, 298.0, 392.2, 502.0, 596.1, 698.0, 796.1, 894.1, 1000.0, 1094.1 }, 1200.0 });
    tunings.push_back ({ "historical/valotti", "Valotti", cHistorical,
                         "Francesco Vallotti's well temperament with six fifths narrowed by a sixth of a comma.",
                         { 0.0, 94.1, 196.1, 298.0, 392.2, 502.0, 592.2, 698.0, 796.1, 894.1, 1000.0, 1090.2 }, 1200.0 });
    tunings.push_back ({ "just/ptolemy", "Ptolemy Intense Diatonic", cJustIntonation,
                         "Ptolemy's intense diatonic extended to twelve notes with pure fifths and thirds.",
                         { 0.0, 111.7, 203.9, 315.6, 386.3, 498.0, 609.8, 702.0, 813.7, 884.4, 1017.6, 1088.3 }, 1200.0 });
    tunings.push_back ({ "just/5limit", "5-Limit JI", cJustIntonation,
                         "A twelve-note just scale built from the primes 2, 3 and 5.",
                         { 0.0, 111.7, 203.9, 315.6, 386.3, 498.0, 582.5, 702.0, 813.7, 884.4, 1017.6, 1088.3 }, 1200.0 });
    tunings.push_back ({ "just/7limit", "7-Limit JI", cJustIntonation,
                         "The 5-limit scale with a harmonic seventh of ratio 7/4.",
                         { 0.0, 111.7, 203.9, 315.6, 386.3, 498.0, 582.5, 702.0, 813.7, 884.4, 968.8, 1088.3 }, 1200.0 });
    tunings.push_back ({ "just/partch43", "Partch 43-Tone", cJustIntonation,
                         "Degrees of Harry Partch's 11-limit just scale of 43 tones.",
                         { 0.0, 21.5, 53.3, 84.5, 111.7, 150.6, 182.4, 203.9, 231.2, 266.9,
                           294.1, 315.6, 347.4, 386.3, 417.5, 435.1, 470.8, 498.0, 519.5, 551.3,
                           582.5, 617.5, 648.7, 680.5, 702.0, 729.2, 764.9, 782.5, 813.7, 852.6,
                           884.4, 905.9, 933.1, 968.8, 996.1, 1017.6, 1049.4, 1088.3, 1115.5, 1146.7,
                           1178.5 }, 1200.0 });
    tunings.push_back ({ "edo/17", "17-EDO", cEqualDivisions,
                         "Seventeen equal steps to the octave, with fifths a little wider than pure.",
                         edoDegrees (17), 1200.0 });
    tunings.push_back ({ "edo/19", "19-EDO", cEqualDivisions,
                         "Nineteen equal steps to the octave, close to third-comma meantone.",
                         edoDegrees (19), 1200.0 });
    tunings.push_back ({ "edo/22", "22-EDO", cEqualDivisions,
                         "Twenty-two equal steps to the octave, with good approximations of 7-limit intervals.",
                         edoDegrees (22), 1200.0 });
    tunings.push_back ({ "edo/31", "31-EDO", cEqualDivisions,
                         "Thirty-one equal steps to the octave, close to quarter-comma meantone.",
                         edoDegrees (31), 1200.0 });
    tunings.push_back ({ "edo/41", "41-EDO", cEqualDivisions,
                         "Forty-one equal steps to the octave, with very accurate fifths and thirds.",
                         edoDegrees (41), 1200.0 });
    tunings.push_back ({ "edo/53", "53-EDO", cEqualDivisions,
                         "Fifty-three equal steps to the octave, nearly indistinguishable from Pythagorean and 5-limit just intervals.",
                         edoDegrees (53), 1200.0 });
    // The period equals the step count times the step: 13 × 146.30423076923077 ≈ 1901.955, 16 × 78
    // = 1248, 19 × 63.8 = 1212.2 and 21 × 35.1 = 737.1 for the three entries that follow.
    tunings.push_back ({ "nonoctave/bohlenpierceET", "Bohlen-Pierce (Equal)", cNonOctave,
                         "Thirteen equal steps of the 3/1 tritave, the equal-tempered Bohlen-Pierce scale.",
                         stepsOf (13, 146.30423076923077), 1901.955 });
    tunings.push_back ({ "nonoctave/alpha", "Carlos Alpha", cNonOctave,
                         "Wendy Carlos's alpha scale of 78-cent steps, which repeats without an octave.",
                         stepsOf (16, 78.0), 1248.0 });
    tunings.push_back ({ "nonoctave/beta", "Carlos Beta", cNonOctave,
                         "Wendy Carlos's beta scale of 63.8-cent steps, which repeats without an octave.",
                         stepsRoundedToTenths (19, 63.8), 1212.2 });
    tunings.push_back ({ "nonoctave/gamma", "Carlos Gamma", cNonOctave,
                         "Wendy Carlos's gamma scale of 35.1-cent steps, which repeats without an octave.",
                         stepsRoundedToTenths (21, 35.1), 737.1 });
    tunings.push_back ({ "world/arabic24", "Arabic 24-TET", cWorld,
                         "Twenty-four equal quarter tones to the octave, as used for Arabic maqam.",
                         edoDegrees (24), 1200.0 });
    tunings.push_back ({ "world/turkish", "Turkish Makam", cWorld,
                         "A seventeen-note Pythagorean gamut for Turkish makam music.",
                         { 0.0, 90.2, 180.5, 203.9, 294.1, 384.4, 407.8, 498.0, 588.3, 678.5,
                           701.9, 792.2, 882.4, 905.9, 996.1, 1086.3, 1109.8 }, 1200.0 });
    tunings.push_back ({ "world/shruti22", "Indian 22-Shruti", cWorld,
                         "The twenty-two shrutis of Indian classical music as just ratios.",
                         { 0.0, 90.2, 111.7, 182.4, 203.9, 294.1, 315.6, 386.3, 407.8, 498.0,
                           519.6, 590.2, 609.8, 701.9, 792.2, 813.7, 884.4, 905.9, 996.1, 1017.6,
                           1088.3, 1109.8 }, 1200.0 });
    tunings.push_back ({ "world/slendro", "Gamelan Slendro", cWorld,
                         "Five nearly equal steps to the octave, as an idealised Javanese slendro.",
                         { 0.0, 240.0, 480.0, 720.0, 960.0 }, 1200.0 });
    tunings.push_back ({ "world/pelog", "Gamelan Pelog", cWorld,
                         "Seven unequal steps to the octave, as an idealised Javanese pelog.",
                         { 0.0, 120.0, 270.0, 540.0, 670.0, 780.0, 950.0 }, 1200.0 });
}

const std::vector<EmbeddedTuning>& EmbeddedTunings::getTunings()
{
    // Every caller comes through here, so the table is built on whichever thread asks first and is
    // never rebuilt.
    std::call_once (initFlag, initializeTunings);
    return tunings;
}

const std::vector<const char*>& EmbeddedTunings::getCategories()
{
    // A function-local static, initialized once and thread-safely by the language; its order does
    // not follow the table.
    static const std::vector<const char*> categories { cHistorical, cJustIntonation, cEqualDivisions,
                                                       cNonOctave, cWorld };
    return categories;
}

const EmbeddedTuning* EmbeddedTunings::findById (const juce::String& id)
{
    // The pointer stays valid while id lives, which covers the loop below.
    const char* wanted = id.toRawUTF8();

    // Byte-exact and case-sensitive; with duplicate ids the first entry wins.
    for (const auto& tuning : getTunings())
        if (std::strcmp (tuning.id, wanted) == 0)
            return tuning.intervals.empty() ? nullptr : &tuning;

    return nullptr;
}
