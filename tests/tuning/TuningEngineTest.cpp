#include <gtest/gtest.h>

#include "tuning/TuningEngine.h"

#include <cmath>
#include <thread>

namespace
{
double et (int n, double ref = 440.0, double stretch = 1.0) { return ref * std::pow (2.0, stretch * (n - 69) / 12.0); }

std::vector<double> edo (int n, double period = 1200.0)
{
    std::vector<double> set;
    for (int i = 0; i <= n; ++i)
        set.push_back (period * i / n);
    return set;
}

void expectTable (const TuningEngine& engine, const std::function<double (int)>& expected)
{
    for (int n = 0; n < 128; ++n)
        ASSERT_NEAR (engine.getFrequencyForNote (n), expected (n), expected (n) * 1.0e-12) << "note " << n;
}
} // namespace

TEST (TuningEngine, InitialStateIsPlainTwelveTet)
{
    TuningEngine engine;
    EXPECT_EQ (engine.getScaleName(), "12-TET Standard");
    EXPECT_EQ (engine.numDegrees, 12);
    EXPECT_EQ (engine.customTuningActive, 0);
    EXPECT_EQ (engine.getIntervals(), edo (12));
    const auto mapping = engine.getKeyboardMapping();
    EXPECT_FALSE (mapping.active);
    EXPECT_EQ (mapping.mapSize, 12);
    EXPECT_EQ (mapping.mapping.size(), 12u);
    expectTable (engine, [] (int n) { return et (n); });
}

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

TEST (TuningEngine, JustIntonationAtTonicZero)
{
    TuningEngine engine;
    engine.setBuiltInPreset (JustIntonation);
    EXPECT_EQ (engine.getScaleName(), "Just Intonation");
    EXPECT_NEAR (engine.getFrequencyForNote (60), 261.6256, 1.0e-4);
    EXPECT_NEAR (engine.getFrequencyForNote (64), et (60) * std::pow (2.0, 386.31 / 1200.0), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (72), 523.2511, 1.0e-4);
    EXPECT_NEAR (engine.getFrequencyForNote (58), et (48) * std::pow (2.0, 996.09 / 1200.0), 1.0e-9);
}

TEST (TuningEngine, BuiltInRowsAndTheirNames)
{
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
        ASSERT_EQ (set.size(), 13u) << c.name;
        EXPECT_EQ (engine.getScaleName(), c.name);
        EXPECT_DOUBLE_EQ (set[4], c.degree4);
        EXPECT_DOUBLE_EQ (set.back(), c.period);
        EXPECT_EQ (engine.currentPreset, c.preset);
    }

    // Zarlino and Just Intonation differ only in the eleventh value.
    TuningEngine a, b;
    a.setBuiltInPreset (Zarlino);
    b.setBuiltInPreset (JustIntonation);
    auto za = a.getIntervals(), ji = b.getIntervals();
    EXPECT_DOUBLE_EQ (za[10], 1017.6);
    EXPECT_DOUBLE_EQ (ji[10], 996.09);
    za[10] = ji[10];
    EXPECT_EQ (za, ji);
}

TEST (TuningEngine, BohlenPierceRepeatsAtTheTritave)
{
    for (int tonic : { 0, 4 })
    {
        TuningEngine engine;
        engine.setTonicNote (tonic);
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
    engine.setCustomIntervals (edo (19), "19-EDO");
    engine.activateCustomTuning();
    EXPECT_NEAR (engine.getFrequencyForNote (62), et (62), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (81), et (62) * 2.0, 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (63), et (62) * std::pow (2.0, 1.0 / 19.0), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (43), et (62) / 2.0, 1.0e-9);
}

TEST (TuningEngine, TonicIsClampedAndASecondEqualCallDoesNothing)
{
    TuningEngine engine;
    engine.setTonicNote (-3);
    EXPECT_EQ (engine.tonicNote, 0);
    engine.setTonicNote (40);
    EXPECT_EQ (engine.tonicNote, 11);
    engine.setTonicNote (5);
    EXPECT_EQ (engine.tonicNote, 5);
    engine.setTonicNote (5);
    EXPECT_EQ (engine.tonicNote, 5);
}

TEST (TuningEngine, InstallingSetsGuaranteesTheLeadingZero)
{
    TuningEngine engine;
    engine.activateCustomTuning();
    engine.setCustomIntervals ({ 100, 200 }, "two");
    EXPECT_EQ (engine.getIntervals(), (std::vector<double> { 0, 100, 200 }));
    EXPECT_EQ (engine.numDegrees, 2);
    EXPECT_NEAR (engine.getFrequencyForNote (62), et (62), 1.0e-9); // one 200-cent period up
    EXPECT_NEAR (engine.getFrequencyForNote (57), et (60) * std::pow (2.0, -300.0 / 1200.0), 1.0e-9);

    engine.setCustomIntervals ({}, "empty");
    EXPECT_EQ (engine.getIntervals(), std::vector<double> { 0 });
    EXPECT_EQ (engine.numDegrees, 0);
    expectTable (engine, [] (int n) { return et (n); });

    // Activating the custom table from an unusable set falls back to 12-TET, named "Custom".
    TuningEngine fresh;
    fresh.setBuiltInPreset (EqualTemperament);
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
        ASSERT_TRUE (std::isfinite (f) && f >= 0.0 && f <= TuningEngine::maxNoteFrequency) << n;
    }
}

TEST (TuningEngine, OutOfRangePresetChangesNothing)
{
    TuningEngine engine;
    engine.setBuiltInPreset (Vallotti);
    for (int bad : { -1, 11, 1000 })
    {
        engine.setBuiltInPreset (bad);
        EXPECT_EQ (engine.currentPreset, Vallotti);
        EXPECT_EQ (engine.getScaleName(), "Vallotti");
    }
    engine.setBuiltInPreset (Custom);
    EXPECT_EQ (engine.currentPreset, Custom);
    EXPECT_EQ (engine.getScaleName(), "Vallotti");
}

TEST (TuningEngine, MasterTuneAndStretchThresholds)
{
    TuningEngine engine;
    engine.setReferenceFrequency (440.005);
    EXPECT_DOUBLE_EQ (engine.referenceFrequency, 440.0);
    engine.setReferenceFrequency (399.0);
    EXPECT_DOUBLE_EQ (engine.referenceFrequency, 400.0);
    expectTable (engine, [] (int n) { return et (n, 400.0); });
    engine.setReferenceFrequency (442.0);
    expectTable (engine, [] (int n) { return et (n, 442.0); });

    engine.setOctaveStretch (1.0005f);
    EXPECT_FLOAT_EQ (engine.octaveStretch, 1.0f);
    engine.setOctaveStretch (1.02f);
    expectTable (engine, [] (int n) { return et (n, 442.0, (double) 1.02f); });
    engine.setOctaveStretch (0.5f);
    EXPECT_FLOAT_EQ (engine.octaveStretch, 0.95f);

    engine.setPitchBendRange (100.0f);
    EXPECT_FLOAT_EQ (engine.pitchBendRange, 48.0f);
}

TEST (TuningEngine, RotationGivesTheModeOnTheTonicsDegree)
{
    TuningEngine engine;
    engine.setCustomIntervals ({ 0, 200, 500, 1200 }, "three");
    engine.setTonicNote (1);
    // The rotated set only shows through a keyboard mapping: identity mapping of three keys.
    engine.activateCustomTuning();
    engine.applyKeyboardMapping (3, 0, 127, 60, 60, 0.0, 3, { 0, 1, 2 });
    const double root = engine.getFrequencyForNote (60);
    EXPECT_NEAR (root, 440.0, 1.0e-9); // the reference note sounds at the master tune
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
    engine.applyKeyboardMapping (12, 0, 127, 60, 69, 0.0, 12, identity);
    expectTable (engine, [] (int n) { return et (n); });

    // An unmapped key plays its own 12-TET pitch in every octave; keys outside the range too.
    auto withHole = identity;
    withHole[3] = -1;
    engine.setCustomIntervals (edo (24), "quarter tones");
    engine.applyKeyboardMapping (12, 36, 96, 60, 69, 0.0, 12, withHole);
    EXPECT_NEAR (engine.getFrequencyForNote (63), et (63), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (51), et (51), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (30), et (30), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (100), et (100), 1.0e-9);
    // Mapped keys: entry i is quarter-tone degree i, a 12-key pattern repeating every 24-degree period.
    const double ref = 440.0 / std::pow (2.0, 450.0 / 1200.0); // key 69 is degree 9 = 450 cents
    EXPECT_NEAR (engine.getFrequencyForNote (61), ref * std::pow (2.0, 50.0 / 1200.0), 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (72), ref * 2.0, 1.0e-9);
    EXPECT_NEAR (engine.getFrequencyForNote (59), ref / 2.0 * std::pow (2.0, 550.0 / 1200.0), 1.0e-9);

    // A pattern longer than its entries: keys past the entries take i mod degrees.
    engine.setCustomIntervals (edo (12), "12");
    engine.applyKeyboardMapping (14, 0, 127, 60, 60, 0.0, 12, { 0, 1 });
    const double base = engine.getFrequencyForNote (60);
    EXPECT_NEAR (engine.getFrequencyForNote (65) / base, std::pow (2.0, 500.0 / 1200.0), 1.0e-12);
    EXPECT_NEAR (engine.getFrequencyForNote (74) / base, 2.0, 1.0e-12);
}

TEST (TuningEngine, MappingReferenceFrequencyIsClampedIntoTheEngine)
{
    TuningEngine engine;
    engine.applyKeyboardMapping (12, 0, 127, 60, 69, 500.0, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    EXPECT_DOUBLE_EQ (engine.referenceFrequency, 480.0);
    EXPECT_EQ (engine.getKeyboardMapping().octaveDegree, 12);
    engine.applyKeyboardMapping (12, -5, 300, 60, 69, 0.0, 7, {});
    const auto m = engine.getKeyboardMapping();
    EXPECT_EQ (m.firstNote, 0);
    EXPECT_EQ (m.lastNote, 127);
    EXPECT_EQ (m.octaveDegree, 7);
    EXPECT_DOUBLE_EQ (engine.referenceFrequency, 480.0);
}

TEST (TuningEngine, ReadersNeverWaitOrSeeHalfWrittenSets)
{
    TuningEngine engine;
    std::atomic<bool> stop { false };
    std::thread writer ([&]
    {
        for (int i = 0; ! stop; ++i)
            engine.setCustomIntervals (edo (5 + i % 40), "edo");
    });

    long checked = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 300;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto set = engine.getIntervals();
        ASSERT_GE (set.size(), 6u);
        const int n = (int) set.size() - 1;
        for (int i = 0; i <= n; ++i)
            ASSERT_NEAR (set[(size_t) i], 1200.0 * i / n, 1.0e-9);
        const double f = engine.getFrequencyForNote (checked % 128);
        ASSERT_TRUE (std::isfinite (f) && f > 0.0);
        ++checked;
    }
    stop = true;
    writer.join();
    EXPECT_GT (checked, 100);
}
