/*
 * Checks that SubsonicFilter strips infrasound and DC while leaving audible bass alone. gainDb
 * prepares a fresh filter, feeds it a sine, throws away two seconds of settling and compares
 * output to input energy over the next two seconds. The test sweeps several frequencies at three
 * sample rates, then checks how fast a constant input dies.
 */
#include <gtest/gtest.h>

#include "common/SubsonicFilter.h"

#include <juce_core/juce_core.h>

#include <cmath>

// The filter's steady gain at a frequency, from a long sine.
static double gainDb (double hz, double sampleRate)
{
    SubsonicFilter f;
    f.prepare (sampleRate);
    const int settle = (int) sampleRate * 2, measure = (int) sampleRate * 2;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const float x = (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);
        const float y = f.process (x);
        if (i >= settle)
        {
            in += (double) x * x;
            out += (double) y * y;
        }
    }
    // Energy ratio in dB: output energy half the input's gives about -3.01 dB.
    return 10.0 * std::log10 (out / in);
}

TEST (SubsonicFilter, TakesInfrasoundAndLeavesTheAudibleBass)
{
    struct Case { double hz, atLeastDb, atMostDb; };
    // The 12 Hz band between -3.2 and -2.8 dB pins the filter's -3 dB point near 12 Hz at every
    // rate tried.
    const Case cases[] = {
        { 0.5, -200.0, -60.0 }, { 7.0, -200.0, -15.0 }, { 12.0, -3.2, -2.8 },
        { 20.0, -0.1, 0.0 }, { 30.0, -0.01, 0.0 }, { 1000.0, -0.001, 0.001 },
    };
    for (const double sr : { 22050.0, 48000.0, 192000.0 })
        for (const auto& c : cases)
        {
            const double g = gainDb (c.hz, sr);
            EXPECT_GE (g, c.atLeastDb) << c.hz << " Hz at " << sr;
            EXPECT_LE (g, c.atMostDb) << c.hz << " Hz at " << sr;
        }

    SubsonicFilter f;
    f.prepare (48000.0);
    float y = 0.0f;
    // A constant 1.0 for 48000 samples at 48 kHz is one second of DC.
    for (int i = 0; i < 48000; ++i)
        y = f.process (1.0f);
    EXPECT_LT (std::abs (y), 1.0e-4f) << "DC dies within a second";
}
