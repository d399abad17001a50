/*
 * Unit tests for TuningEngine. Each test drives the engine's setters: presets, custom interval
 * sets, tonic, master tune, stretch, pitch-bend range and keyboard mappings. It then reads back
 * the intervals, the scale name, the public fields and the frequency of each note. Most expected
 * pitches come from the closed-form 12-TET formula in et(), moved by a number of cents as
 * reference × 2^(cents/1200). Each TEST builds its own engine, but the order of calls inside a
 * test matters: results depend on whether the custom table is active and whether a mapping is
 * installed. One test runs a writer thread against a reader to check that each interval set the
 * reader sees is complete.
 */
#include <gtest/gtest.h>

#include "tuning/EmbeddedTunings.h"
#include "tuning/TuningEngine.h"

#include <cmath>
#include <functional>
#include <thread>

namespace
{
// Equal-tempered frequency of MIDI note n with note 69 at ref. Stretch scales the exponent, so
// with stretch 1.02 note 81 is ref × 2^1.02 rather than 2 × ref.
double et (int n, double ref = 440.0, double stretch = 1.0) { return ref * std::pow (2.0, stretch * (n - 69) / 12.0); }

// Builds n equal steps of the period in cents and includes both 0 and the period itself, so
// edo(12) has 13 entries (0, 100, …, 1200). This matches the engine's convention of a leading zero
// plus numDegrees entries.
std::vector<double> edo (int n, double period = 1200.0)
{
    std::vector<double> set;
    for (int i = 0; i <= n; ++i)
        set.push_back (period * i / n);
    return set;
}

// Checks all 128 notes with a tolerance of 1e-12 of the expected value. ASSERT_NEAR returns from
// this helper at the first failing note, so only that note is reported; the calling test then goes
// on.
void expectTable (const TuningEngine& engine, const std::function<double (int)>& expected)
{
    for (int n = 0; n < 128; ++n)
        ASSERT_NEAR (engine.getFrequencyForNote (n), expected (n), expected (n) * 1.0e-12) << "note " << n;
}
} // namespace

// A fresh engine must already be usable: the default 12-TET name, twelve degrees, the plain table
// (customTuningActive 0) and exact equal temperament with A4 at 440 Hz.
TEST (TuningEngine, InitialStateIsPlainTwelveTet)
{
    TuningEngine engine;
    EXPECT_EQ (engine.getScaleName(), "12-TET Standard");
    EXPECT_EQ (engine.numDegrees, 12);
    EXPECT_EQ (engine.customTuningActive, 0);
    EXPECT_EQ (engine.getIntervals(), edo (12));
    // Even while inactive, the mapping carries a twelve-key pattern with twelve entries.
    const auto mapping = engine.getKeyboardMapping();
    EXPECT_FALSE (mapping.active);
    EXPECT_EQ (mapping.mapSize, 12);
    EXPECT_EQ (mapping.mapping.size(), 12u);
    expectTable (engine, [] (int n) { return et (n); });
}

// The 12-TET preset must give the same frequencies whether notes are looked up through the plain
// table or, after activateCustomTuning, through the custom interval table.
TEST (TuningEngine, TwelveTetIsTheIdentityWhetherOrNotTheCustomTableIsUsed)
{
    TuningEngine engine;
    engine.setBuiltInPreset (EqualTemperament);
    EXPECT_EQ (engine.customTuningActive, 0);
    EXPECT_EQ (engine.getScaleName(), "Equal 12-TET");
    expectTable (engine, [] (int n) { return et (n); });

    engine.activateCustomTuning();
    EXPECT_EQ (engine.customTuningActive, 1);
    expectTable (engine, [] (int n) { return et (n); });
}

// With tonic 0 the scale is rooted on key 60. That key keeps its 12-TET pitch of 261.6256 Hz, and
// key 64 lies 386.31 cents above it.
TEST (TuningEngine, JustIntonationAtTonicZero)
{
    TuningEngine engine;
    engine.setBuiltInPreset (JustIntonation);
    EXPECT_EQ (engine.getScaleName(), "Just Intonation");
    EXPECT_NEAR (engine.getFrequencyForNote (60), 261.6256, 1.0e-4);
    EXPECT_NEAR (engine.getFrequencyForNote (64), et (60) * std::pow (2.0, 386.31 / 1200.0), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (72), 523.2511, 1.0e-4);
    // Key 58 lies below the root, so its pitch is found from the octave below: key 48's 12-TET
    // pitch plus degree 10, 996.09 cents.
    EXPECT_NEAR (engine.getFrequencyForNote (58), et (48) * std::pow (2.0, 996.09 / 1200.0), 1.0e-9);
}

TEST (TuningEngine, BuiltInRowsAndTheirNames)
{
    // degree4 is the cents value at index 4 of the 13-entry set, and period is its last entry.
    // Bohlen-Pierce repeats at 1902 cents instead of 1200.
    struct Case { int preset; const char* name; double degree4; double period; };
    const Case cases[] = {
        { Pythagorean, "Pythagorean", 407.82, 1200 },
        { Zarlino, "Zarlino (Just Major)", 386.31, 1200 },
        { Meantone, "Meantone (1/4 comma)", 386.31, 1200 },
        { WerckmeisterIII, "Werckmeister III", 390.225, 1200 },
        { BohlenPierce, "Bohlen-Pierce", 585.2, 1902 },
    };
    for (const auto& c : cases)
    {
        TuningEngine engine;
        engine.setBuiltInPreset (c.preset);
        const auto set = engine.getIntervals();
        // ASSERT rather than EXPECT, so a short set stops this iteration before set[4] and
        // set.back() are read.
        ASSERT_EQ (set.size(), 13u) << c.name;
        EXPECT_EQ (engine.getScaleName(), c.name);
        EXPECT_DOUBLE_EQ (set[4], c.degree4);
        EXPECT_DOUBLE_EQ (set.back(), c.period);
        // currentPreset records the index passed to setBuiltInPreset.
        EXPECT_EQ (engine.currentPreset, c.preset);
    }

    // Zarlino and Just Intonation differ only in the eleventh value.
    TuningEngine a, b;
    a.setBuiltInPreset (Zarlino);
    b.setBuiltInPreset (JustIntonation);
    auto za = a.getIntervals(), ji = b.getIntervals();
    EXPECT_DOUBLE_EQ (za[10], 1017.6);
    EXPECT_DOUBLE_EQ (ji[10], 996.09);
    // After index 10 is copied over, any other difference between the two sets fails the
    // whole-vector comparison.
    za[10] = ji[10];
    EXPECT_EQ (za, ji);
}

TEST (TuningEngine, BohlenPierceRepeatsAtTheTritave)
{
    // Tonics 0 and 4 both work: the tonic's own key keeps its 12-TET pitch, and the key twelve
    // above it is exactly 1902 cents higher.
    for (int tonic : { 0, 4 })
    {
        TuningEngine engine;
        engine.setTonicNote (tonic);
        // The tonic is set before the preset, so the preset must take up a tonic that was chosen
        // earlier.
        engine.setBuiltInPreset (BohlenPierce);
        EXPECT_NEAR (engine.getFrequencyForNote (72 + tonic) / engine.getFrequencyForNote (60 + tonic),
                     std::pow (2.0, 1902.0 / 1200.0), 1.0e-12);
        EXPECT_NEAR (engine.getFrequencyForNote (60 + tonic), et (60 + tonic), 1.0e-9);
    }
}

TEST (TuningEngine, TonicRotatesWhereTheScaleStarts)
{
    TuningEngine engine;
    engine.setTonicNote (2);
    // Custom intervals are stored first and then made audible with activateCustomTuning.
    engine.setCustomIntervals (edo (19), "19-EDO");
    engine.activateCustomTuning();
    EXPECT_NEAR (engine.getFrequencyForNote (62), et (62), 1.0e-9);
    // Key 81 is 62 + 19, one full period of the 19-step set, so it sounds an octave above the
    // root.
    EXPECT_NEAR (engine.getFrequencyForNote (81), et (62) * 2.0, 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (63), et (62) * std::pow (2.0, 1.0 / 19.0), 1.0e-9);
    // Key 43 is 62 − 19, so it sounds one period below the root.
    EXPECT_NEAR (engine.getFrequencyForNote (43), et (62) / 2.0, 1.0e-9);
}

TEST (TuningEngine, TonicIsClampedAndASecondEqualCallDoesNothing)
{
    TuningEngine engine;
    // setTonicNote clamps into 0..11: −3 becomes 0 and 40 becomes 11.
    engine.setTonicNote (-3);
    EXPECT_EQ (engine.tonicNote, 0);
    engine.setTonicNote (40);
    EXPECT_EQ (engine.tonicNote, 11);
    engine.setTonicNote (5);
    EXPECT_EQ (engine.tonicNote, 5);
    // Setting the same tonic again leaves tonicNote at 5.
    engine.setTonicNote (5);
    EXPECT_EQ (engine.tonicNote, 5);
}

TEST (TuningEngine, InstallingSetsGuaranteesTheLeadingZero)
{
    TuningEngine engine;
    engine.activateCustomTuning();
    // The engine puts 0 in front of { 100, 200 }, which gives two degrees and a 200-cent period;
    // with tonic 0 the root is key 60.
    engine.setCustomIntervals ({ 100, 200 }, "two");
    EXPECT_EQ (engine.getIntervals(), (std::vector<double> { 0, 100, 200 }));
    EXPECT_EQ (engine.numDegrees, 2);
    EXPECT_NEAR (engine.getFrequencyForNote (62), et (62), 1.0e-9); // one 200-cent period up
    // Key 57 is three keys below the root: two periods down (−400 cents) plus degree 1 (+100)
    // gives −300 cents.
    EXPECT_NEAR (engine.getFrequencyForNote (57), et (60) * std::pow (2.0, -300.0 / 1200.0), 1.0e-9);

    // An empty set is stored as the leading zero alone with zero degrees. The custom table is
    // active, so every note falls back to plain 12-TET.
    engine.setCustomIntervals ({}, "empty");
    EXPECT_EQ (engine.getIntervals(), std::vector<double> { 0 });
    EXPECT_EQ (engine.numDegrees, 0);
    expectTable (engine, [] (int n) { return et (n); });

    // Activating the custom table from an unusable set falls back to 12-TET, named "Custom".
    TuningEngine fresh;
    fresh.setBuiltInPreset (EqualTemperament);
    // { 0 } has no degree above the root. It is stored while the plain table plays, and only on
    // activation is it replaced by the 12-step set.
    fresh.setCustomIntervals ({ 0 }, "one");
    fresh.activateCustomTuning();
    EXPECT_EQ (fresh.getIntervals(), edo (12));
    EXPECT_EQ (fresh.getScaleName(), "Custom");
}

TEST (TuningEngine, NonFiniteOrAbsurdSetsAreRefusedAndTheTableStaysFinite)
{
    TuningEngine engine;
    engine.setBuiltInPreset (Pythagorean);
    const auto before = engine.getIntervals();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, infinity and 2e6 cents are each refused, including a set that holds nothing but NaN.
    // The earlier Pythagorean set and name must stay in place.
    for (const auto& bad : { std::vector<double> { 0, std::nan (""), 1200 }, std::vector<double> { 0, 700, inf },
                             std::vector<double> { std::nan ("") }, std::vector<double> { 0, 100, 2.0e6 } })
    {
        engine.setCustomIntervals (bad, "bad");
        EXPECT_EQ (engine.getIntervals(), before);
        EXPECT_EQ (engine.getScaleName(), "Pythagorean");
    }

    // A legal but enormous period still yields finite, bounded entries.
    engine.setCustomIntervals ({ 0, 900000 }, "huge");
    for (int n = 0; n < 128; ++n)
    {
        const double f = engine.getFrequencyForNote (n);
        // Each note must still be finite and lie within 0..maxNoteFrequency, so the output is
        // bounded even when the input is legal.
        ASSERT_TRUE (std::isfinite (f) && f >= 0.0 && f <= TuningEngine::maxNoteFrequency) << n;
    }
}

TEST (TuningEngine, OutOfRangePresetChangesNothing)
{
    TuningEngine engine;
    engine.setBuiltInPreset (Vallotti);
    // −1, 11 and 1000 lie outside the preset indices, so neither currentPreset nor the name
    // changes.
    for (int bad : { -1, 11, 1000 })
    {
        engine.setBuiltInPreset (bad);
        EXPECT_EQ (engine.currentPreset, Vallotti);
        EXPECT_EQ (engine.getScaleName(), "Vallotti");
    }
    // Custom is in range: it updates currentPreset but keeps the Vallotti name.
    engine.setBuiltInPreset (Custom);
    EXPECT_EQ (engine.currentPreset, Custom);
    EXPECT_EQ (engine.getScaleName(), "Vallotti");
}

TEST (TuningEngine, MasterTuneAndStretchThresholds)
{
    TuningEngine engine;
    // A 0.005 Hz change leaves the reference at 440.0, and 399 is raised to the lower bound of
    // 400.
    engine.setReferenceFrequency (440.005);
    EXPECT_DOUBLE_EQ (engine.referenceFrequency, 440.0);
    engine.setReferenceFrequency (399.0);
    EXPECT_DOUBLE_EQ (engine.referenceFrequency, 400.0);
    expectTable (engine, [] (int n) { return et (n, 400.0); });
    engine.setReferenceFrequency (442.0);
    expectTable (engine, [] (int n) { return et (n, 442.0); });

    // The same kind of threshold applies to the stretch: 1.0005 leaves it at 1.0.
    engine.setOctaveStretch (1.0005f);
    EXPECT_FLOAT_EQ (engine.octaveStretch, 1.0f);
    engine.setOctaveStretch (1.02f);
    // octaveStretch is a float, so the expected table widens the float 1.02 to double to match the
    // engine exactly.
    expectTable (engine, [] (int n) { return et (n, 442.0, (double) 1.02f); });
    engine.setOctaveStretch (0.5f);
    // Stretch 0.5 is raised to 0.95, and a pitch-bend range of 100 is lowered to 48.
    EXPECT_FLOAT_EQ (engine.octaveStretch, 0.95f);

    engine.setPitchBendRange (100.0f);
    EXPECT_FLOAT_EQ (engine.pitchBendRange, 48.0f);
}

TEST (TuningEngine, RotationGivesTheModeOnTheTonicsDegree)
{
    TuningEngine engine;
    engine.setCustomIntervals ({ 0, 200, 500, 1200 }, "three");
    // Tonic 1 takes degree 1 (200 cents) as the new root, which gives the mode 0, 300, 1000, 1200:
    // 500 − 200, then 1200 − 200, with the period kept.
    engine.setTonicNote (1);
    // The rotated set only shows through a keyboard mapping: identity mapping of three keys.
    engine.activateCustomTuning();
    // (The mapping names its own reference frequency; 0 no longer stands for the master tune.)
    ASSERT_TRUE (engine.applyKeyboardMapping (3, 0, 127, 60, 60, 440.0, 3, { 0, 1, 2 }));
    const double root = engine.getFrequencyForNote (60);
    EXPECT_NEAR (root, 440.0, 1.0e-9); // the reference note sounds at the reference frequency
    EXPECT_NEAR (engine.getFrequencyForNote (61) / root, std::pow (2.0, 300.0 / 1200.0), 1.0e-12);
    EXPECT_NEAR (engine.getFrequencyForNote (62) / root, std::pow (2.0, 1000.0 / 1200.0), 1.0e-12);
    EXPECT_NEAR (engine.getFrequencyForNote (63) / root, 2.0, 1.0e-12);
}

TEST (TuningEngine, KeyboardMappingRule)
{
    TuningEngine engine;
    engine.activateCustomTuning();
    engine.setCustomIntervals (edo (12), "12");

    std::vector<int> identity;
    for (int i = 0; i < 12; ++i)
        identity.push_back (i);
    // An identity pattern with middle key 60 and A4 at 440 Hz over 12 equal steps must reproduce
    // plain 12-TET exactly.
    ASSERT_TRUE (engine.applyKeyboardMapping (12, 0, 127, 60, 69, 440.0, 12, identity));
    expectTable (engine, [] (int n) { return et (n); });

    // An unmapped key plays its own 12-TET pitch in every octave; keys outside the range too.
    auto withHole = identity;
    withHole[3] = -1;
    engine.setCustomIntervals (edo (24), "quarter tones");
    // Only keys 36..96 are mapped here, the octave degree is 12 and the set now has 24
    // quarter-tone steps.
    ASSERT_TRUE (engine.applyKeyboardMapping (12, 36, 96, 60, 69, 440.0, 12, withHole));
    EXPECT_NEAR (engine.getFrequencyForNote (63), et (63), 1.0e-9);
    // Key 51 is nine keys below 60, which is pattern position 3 one repeat down, so the hole
    // applies in every repeat.
    EXPECT_NEAR (engine.getFrequencyForNote (51), et (51), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (30), et (30), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (100), et (100), 1.0e-9);
    // Mapped keys: entry i is quarter-tone degree i and the pattern repeats at the formal octave
    // degree 12, half the period (it used to repeat at the period: key 72 an octave up, key 59 at 550 cents).
    const double ref = 440.0 / std::pow (2.0, 450.0 / 1200.0); // key 69 is degree 9 = 450 cents
    EXPECT_NEAR (engine.getFrequencyForNote (61), ref * std::pow (2.0, 50.0 / 1200.0), 1.0e-9);
    // Key 72 is one repeat above 60 and plays degree 0 + 12 = 600 cents. Key 59 is entry 11 one
    // repeat down: degree 11 − 12 = −1, which is −50 cents.
    EXPECT_NEAR (engine.getFrequencyForNote (72), ref * std::pow (2.0, 600.0 / 1200.0), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (59), ref * std::pow (2.0, -50.0 / 1200.0), 1.0e-9);

    // A pattern longer than its entries: keys past the entries are unmapped (they used to take i mod degrees).
    engine.setCustomIntervals (edo (12), "12");
    // A 14-key pattern with only two entries: keys 60 and 61 are mapped, keys 62..73 are not, and
    // each repeat adds degree 12.
    ASSERT_TRUE (engine.applyKeyboardMapping (14, 0, 127, 60, 60, 440.0, 12, { 0, 1 }));
    // Key 65 is position 5, past the two entries, so it plays its own 12-TET pitch.
    EXPECT_NEAR (engine.getFrequencyForNote (65), et (65), 1.0e-9);
    // Key 74 is 60 + 14, one repeat up, so it plays degree 12, exactly twice key 60.
    EXPECT_NEAR (engine.getFrequencyForNote (74) / engine.getFrequencyForNote (60), 2.0, 1.0e-12);
}

TEST (TuningEngine, MappingKeepsItsOwnReferenceAndItsValuesAsGiven)
{
    // The reference frequency used to be clamped into the master tune (500 became A4 = 480 Hz), an
    // octave degree of 0 became the degree count and notes were clamped into 0..127.
    TuningEngine engine;
    engine.activateCustomTuning();
    // The mapping puts key 69 at 500 Hz with octave degree 0, while the master tune stays at 440.
    ASSERT_TRUE (engine.applyKeyboardMapping (12, 0, 127, 60, 69, 500.0, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_DOUBLE_EQ (engine.referenceFrequency, 440.0);
    const auto m = engine.getKeyboardMapping();
    EXPECT_DOUBLE_EQ (m.referenceFrequency, 500.0);
    EXPECT_EQ (m.octaveDegree, 0);
    EXPECT_DOUBLE_EQ (engine.getFrequencyForNote (69), 500.0);
    // Octave degree 0: every repetition of the pattern plays the same degrees.
    EXPECT_DOUBLE_EQ (engine.getFrequencyForNote (81), 500.0);
    // Key 72 is position 0 of the next repeat. With octave degree 0 it plays degree 0, which lies
    // 900 cents below key 69's degree 9.
    EXPECT_NEAR (engine.getFrequencyForNote (72), 500.0 / std::pow (2.0, 900.0 / 1200.0), 1.0e-9);
}

TEST (TuningEngine, UnplayableMappingsAreRefusedAndChangeNothing)
{
    const std::vector<int> identity { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    KeyboardMapping good;
    good.mapping = identity;

    struct Case { const char* what; std::function<void (KeyboardMapping&)> damage; int field; };
    // field is the index that checkKeyboardMapping reports for the first bad value. Entries are
    // numbered from firstEntryField, so a bad entry 4 reports firstEntryField + 4. A reference key
    // that falls on an unmapped or unlisted position is reported as the reference note.
    const Case cases[] = {
        { "negative map size", [] (auto& m) { m.mapSize = -1; }, TuningEngine::mapSizeField },
        { "map size too large", [] (auto& m) { m.mapSize = 1025; }, TuningEngine::mapSizeField },
        { "first note below 0", [] (auto& m) { m.firstNote = -5; }, TuningEngine::firstNoteField },
        { "last note above 127", [] (auto& m) { m.lastNote = 300; }, TuningEngine::lastNoteField },
        { "middle note above 127", [] (auto& m) { m.middleNote = 128; }, TuningEngine::middleNoteField },
        { "reference note below 0", [] (auto& m) { m.referenceNote = -1; }, TuningEngine::referenceNoteField },
        { "reference frequency 0", [] (auto& m) { m.referenceFrequency = 0.0; }, TuningEngine::referenceFrequencyField },
        { "reference frequency NaN", [] (auto& m) { m.referenceFrequency = std::nan (""); }, TuningEngine::referenceFrequencyField },
        { "reference frequency past the table", [] (auto& m) { m.referenceFrequency = 2.0e6; }, TuningEngine::referenceFrequencyField },
        { "negative octave degree", [] (auto& m) { m.octaveDegree = -12; }, TuningEngine::octaveDegreeField },
        { "more entries than keys", [] (auto& m) { m.mapping.push_back (12); }, TuningEngine::firstEntryField + 12 },
        { "entry below -1", [] (auto& m) { m.mapping[4] = -3; }, TuningEngine::firstEntryField + 4 },
        { "reference key x", [] (auto& m) { m.mapping[9] = -1; }, TuningEngine::firstEntryField + 9 },
        { "reference key not listed", [] (auto& m) { m.mapping.resize (9); }, TuningEngine::referenceNoteField },
        { "reference key not listed, an octave down", [] (auto& m) { m.mapping.resize (3); m.referenceNote = 57; },
          TuningEngine::referenceNoteField },
    };

    TuningEngine engine;
    engine.setBuiltInPreset (Vallotti);
    // A distinctive seven-key mapping is installed first, so any refused apply that still changed
    // something would show in the mapping or the table.
    ASSERT_TRUE (engine.applyKeyboardMapping (7, 10, 120, 62, 62, 300.0, 7, { 0, -1, 2 }));
    std::vector<double> before;
    for (int n = 0; n < 128; ++n)
        before.push_back (engine.getFrequencyForNote (n));

    for (const auto& c : cases)
    {
        // Each case damages a fresh copy of good, so the damage does not add up across cases.
        auto bad = good;
        c.damage (bad);
        int field = -1;
        // A refused mapping gives a non-empty message and sets field. The struct overload of
        // applyKeyboardMapping must then return false.
        EXPECT_TRUE (TuningEngine::checkKeyboardMapping (bad, field).isNotEmpty()) << c.what;
        EXPECT_EQ (field, c.field) << c.what;
        EXPECT_FALSE (engine.applyKeyboardMapping (bad)) << c.what;

        const auto m = engine.getKeyboardMapping();
        EXPECT_EQ (m.mapSize, 7) << c.what;
        EXPECT_EQ (m.mapping, (std::vector<int> { 0, -1, 2 })) << c.what;
        // Exact equality, not a tolerance: a refused mapping must leave every frequency bit for
        // bit as it was.
        for (int n = 0; n < 128; ++n)
            ASSERT_EQ (engine.getFrequencyForNote (n), before[(size_t) n]) << c.what << ", note " << n;
    }

    int field = -1;
    // The undamaged mapping passes the check; field is not reset after this point, so only the
    // empty message is tested below.
    EXPECT_TRUE (TuningEngine::checkKeyboardMapping (good, field).isEmpty());
    // A linear mapping maps every key, the reference included.
    good.mapSize = 0;
    good.mapping.clear();
    EXPECT_TRUE (TuningEngine::checkKeyboardMapping (good, field).isEmpty());
}

TEST (TuningEngine, MappingStaysThroughTemperamentsAndMasterTuneMovesIt)
{
    TuningEngine engine;
    engine.setBuiltInPreset (JustIntonation);
    // Middle C at its usual frequency, one degree per key, A4 unmapped.
    std::vector<int> entries { 0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 10, 11 };
    const double c4 = 261.6255653005986;
    // The mapping puts key 60 at middle C and moves up one degree per key, so key 67 plays degree
    // 7 of whichever set is loaded.
    ASSERT_TRUE (engine.applyKeyboardMapping (12, 0, 127, 60, 60, c4, 12, entries));
    const double fifth = c4 * std::pow (2.0, 701.96 / 1200.0);
    EXPECT_NEAR (engine.getFrequencyForNote (67), fifth, 1.0e-9);

    // A new temperament keeps the mapping; so does plain 12-TET, where it places the 12-TET degrees.
    engine.setBuiltInPreset (Pythagorean);
    EXPECT_TRUE (engine.isKeyboardMappingActive());
    // After the switch to Pythagorean, key 67 follows that preset's fifth of 701.955 cents.
    EXPECT_NEAR (engine.getFrequencyForNote (67), c4 * std::pow (2.0, 701.955 / 1200.0), 1.0e-9);
    engine.setBuiltInPreset (EqualTemperament);
    EXPECT_TRUE (engine.isKeyboardMappingActive());
    // Under 12-TET, key 67 plays the equal fifth of 700 cents.
    EXPECT_NEAR (engine.getFrequencyForNote (67), c4 * std::pow (2.0, 700.0 / 1200.0), 1.0e-9);
    engine.activateCustomTuning();
    // An embedded tuning loaded by name replaces the set, and key 67 must follow its own degree 7.
    ASSERT_TRUE (EmbeddedTunings::loadInto (engine, "historical/young1799"));
    EXPECT_TRUE (engine.isKeyboardMappingActive());
    EXPECT_NEAR (engine.getFrequencyForNote (67), c4 * std::pow (2.0, engine.getIntervals()[7] / 1200.0), 1.0e-9);

    // The master tune carries mapped and unmapped keys alike.
    engine.setBuiltInPreset (JustIntonation);
    engine.setReferenceFrequency (442.0);
    // The master tune scales mapped keys by 442/440 when notes are looked up; the mapping's stored
    // reference stays at c4, as the last check shows.
    EXPECT_NEAR (engine.getFrequencyForNote (67), fifth * 442.0 / 440.0, 1.0e-9);
    // Key 69 is unmapped, so it plays 12-TET at the new master tune.
    EXPECT_NEAR (engine.getFrequencyForNote (69), 442.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (engine.getKeyboardMapping().referenceFrequency, c4);

    // Removing the mapping gives the tonic rule back and the default pattern for a later save.
    engine.removeKeyboardMapping();
    EXPECT_FALSE (engine.isKeyboardMappingActive());
    // Without a mapping the tonic rule returns: key 67 is the master-tuned key 60 plus the just
    // fifth.
    EXPECT_NEAR (engine.getFrequencyForNote (67), et (60, 442.0) * std::pow (2.0, 701.96 / 1200.0), 1.0e-9);
    const auto m = engine.getKeyboardMapping();
    // The stored mapping goes back to the default twelve-key identity with A4 at 440 Hz.
    EXPECT_EQ (m.mapSize, 12);
    EXPECT_EQ (m.referenceNote, 69);
    EXPECT_DOUBLE_EQ (m.referenceFrequency, 440.0);
    EXPECT_EQ (m.mapping, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
}

TEST (TuningEngine, ReadersNeverWaitOrSeeHalfWrittenSets)
{
    TuningEngine engine;
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        // The writer keeps replacing the set with equal divisions of 5 to 44 steps until the
        // reader sets stop.
        for (int i = 0; ! stop; ++i)
            engine.setCustomIntervals (edo (5 + i % 40), "edo");
    });

    long checked = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 300;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto set = engine.getIntervals();
        // edo(5) is the smallest set the writer installs, so any complete set has at least six
        // entries.
        ASSERT_GE (set.size(), 6u);
        const int n = (int) set.size() - 1;
        // Each entry must fit an equal division of its own set's size, so a set mixed from two
        // writes of different sizes fails here.
        for (int i = 0; i <= n; ++i)
            ASSERT_NEAR (set[(size_t) i], 1200.0 * i / n, 1.0e-9);
        // Reading a frequency during the writes must also give a finite, positive value.
        const double f = engine.getFrequencyForNote (checked % 128);
        ASSERT_TRUE (std::isfinite (f) && f > 0.0);
        ++checked;
    }
    stop = true;
    writer.join();
    // At least 100 passes show that the reader actually ran alongside the writer for the 300 ms.
    EXPECT_GT (checked, 100);
}

TEST (TuningEngine, RecoveringAnUnusableSetAlsoRotatesItForTheTonic)
{
    // The plain table is active, so an empty set is stored without being played; switching to the
    // set then recovers 12-TET, and the keyboard mapping must see that set re-rooted, not the empty one.
    TuningEngine engine;
    engine.setBuiltInPreset (EqualTemperament);
    engine.setTonicNote (1);
    engine.setCustomIntervals ({}, "empty");
    // The mapping is applied while the stored set is still the empty one.
    ASSERT_TRUE (engine.applyKeyboardMapping (12, 0, 127, 60, 69, 440.0, 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    engine.activateCustomTuning();
    EXPECT_EQ (engine.getIntervals(), edo (12));
    // Rotating an equal 12-step set by one degree gives the same set, so exact 12-TET shows that
    // the recovered set, not the empty one, reached the table.
    expectTable (engine, [] (int n) { return et (n); });
}
