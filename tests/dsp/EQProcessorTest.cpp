#include <gtest/gtest.h>

#include "dsp/EQProcessor.h"
#include "tests/dsp/EffectsTestHelpers.h"

using namespace effects_test;

TEST (EQProcessor, FlatGainsSkipWorkAndCoefficientsAreRebuiltOnlyOnChange)
{
    struct Step { float low, mid, freq, high; int updates; bool unchanged; };
    const Step steps[] = {
        { 0.0f, 0.0f, 500.0f, 0.0f, 1, true },       // the frequency alone does nothing while flat
        { 0.0f, 0.05f, 3000.0f, 0.0f, 1, true },     // 0.05 dB still counts as flat
        { -0.1f, 0.1f, 200.0f, 0.1f, 1, true },      // the threshold itself is flat
        { 3.0f, 0.0f, 1000.0f, 0.0f, 2, false },
        { 3.0f, 0.0f, 1000.0f, 0.0f, 2, false },     // same settings: cached
        { 3.0f, 0.0f, 2000.0f, 0.0f, 3, false },
        { 0.0f, 0.0f, 2000.0f, 0.0f, 3, true },
        { 0.0f, 0.0f, 2000.0f, 0.2f, 4, false },
    };

    EQProcessor eq;
    eq.prepare (makeSpec (48000.0));
    EXPECT_EQ (eq.getNumCoefficientUpdates(), 1);

    int index = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE (index++);
        auto buf = noise (2, 512);
        const auto original = buf;
        eq.process (juce::dsp::AudioBlock<float> (buf), s.low, s.mid, s.freq, s.high);

        EXPECT_EQ (eq.getNumCoefficientUpdates(), s.updates);
        bool same = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                same = same && juce::exactlyEqual (buf.getSample (c, i), original.getSample (c, i));
        EXPECT_EQ (same, s.unchanged);
    }
}

TEST (EQProcessor, BandsAreTheStandardShelvesAndPeak)
{
    struct Case { double sr; float low, mid, freq, high; };
    const Case cases[] = {
        { 48000.0, 6.0f, -4.5f, 1000.0f, 12.0f },
        { 44100.0, -12.0f, 12.0f, 8000.0f, -7.3f },
        { 192000.0, 0.5f, -12.0f, 200.0f, 3.0f },
        { 48000.0, 2.0f, 3.0f, 1.0f, 0.0f },   // a peak below 2 Hz sits at 2 Hz
    };

    using C = juce::dsp::IIR::Coefficients<float>;
    const auto compare = [] (const C& got, const C& want)
    {
        ASSERT_EQ (got.coefficients.size(), want.coefficients.size());
        for (int i = 0; i < got.coefficients.size(); ++i)
            EXPECT_NEAR (got.coefficients[i], want.coefficients[i], 2.0e-4f * std::max (1.0f, std::abs (want.coefficients[i])));
    };
    const auto g = [] (float db) { return juce::Decibels::decibelsToGain (db, -100.0f); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sr);
        EQProcessor eq;
        eq.prepare (makeSpec (c.sr));
        auto buf = noise (2, 64);
        eq.process (juce::dsp::AudioBlock<float> (buf), c.low, c.mid, c.freq, c.high);

        compare (eq.getLowCoefficients(), *C::makeLowShelf (c.sr, 200.0f, 0.707f, g (c.low)));
        compare (eq.getMidCoefficients(), *C::makePeakFilter (c.sr, std::max (c.freq, 2.0f), 1.0f, g (c.mid)));
        compare (eq.getHighCoefficients(), *C::makeHighShelf (c.sr, 8000.0f, 0.707f, g (c.high)));

        // Float coefficients cannot hold a 2 Hz peak precisely; audible frequencies must be exact.
        if (c.freq >= 200.0f)
        {
            EXPECT_NEAR (juce::Decibels::gainToDecibels (
                             eq.getMidCoefficients().getMagnitudeForFrequency (c.freq, c.sr)), c.mid, 0.01);
        }
    }
}
