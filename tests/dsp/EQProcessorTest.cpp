/*
 * Tests EQProcessor, a low shelf at 200 Hz, a peak at a chosen frequency and a high shelf at 8
 * kHz. It checks that flat settings pass samples bit for bit without recomputing, that the settled
 * response matches the framework's standard shelf and peak coefficients, that jumps glide without
 * overshoot, that non-finite settings are ignored, and that the first block after prepare or reset
 * plays its settings at once. settle drives silence until glides end; blockPeaks renders fixed
 * tones and records each block's peak.
 */
#include <gtest/gtest.h>

#include "dsp/EQProcessor.h"
#include "tests/dsp/EffectsTestHelpers.h"

#include <complex>
#include <limits>

using namespace effects_test;

namespace
{
// Gains in dB for low, mid and high; freq is the peak's centre in Hz.
struct EqSettings
{
    float low, mid, freq, high;
};

// Runs the EQ on silence long enough for any glide to end.
void settle (EQProcessor& eq, const EqSettings& s)
{
    // 40 blocks of 512 is 20480 samples, about 0.43 s at 48 kHz.
    juce::AudioBuffer<float> quiet (2, 512);
    for (int i = 0; i < 40; ++i)
    {
        quiet.clear();
        eq.process (juce::dsp::AudioBlock<float> (quiet), s.low, s.mid, s.freq, s.high);
    }
}

// No tolerance: any processing that alters a single sample counts as a change.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (c, i), b.getSample (c, i)))
                return false;
    return true;
}

// Four steady tones across the bands.
float tones (int i, double sr)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // Each tone at 0.1 keeps the sum at most 0.4; 90 and 210 Hz sit by the low shelf, 1100 Hz in
    // the middle and 7900 Hz by the high shelf.
    return (float) (0.1 * (std::sin (twoPi * 90.0 * i / sr) + std::sin (twoPi * 210.0 * i / sr)
                           + std::sin (twoPi * 1100.0 * i / sr) + std::sin (twoPi * 7900.0 * i / sr)));
}

// The EQ's peak output on the tones, block by block, with `settingsAt` giving each block's settings.
std::vector<float> blockPeaks (double sr, int numBlocks, const std::function<EqSettings (int)>& settingsAt)
{
    // A fresh EQ settled on block 0's settings, so a glide starts only when settingsAt changes.
    EQProcessor eq;
    eq.prepare (makeSpec (sr));
    settle (eq, settingsAt (0));
    juce::AudioBuffer<float> buf (2, 256);
    std::vector<float> peaks;
    int n = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < 256; ++i, ++n)
            buf.setSample (0, i, tones (n, sr)), buf.setSample (1, i, tones (n, sr));
        const auto s = settingsAt (b);
        eq.process (juce::dsp::AudioBlock<float> (buf), s.low, s.mid, s.freq, s.high);
        // One peak per 256-sample block.
        peaks.push_back (buf.getMagnitude (0, 256));
    }
    return peaks;
}
} // namespace

TEST (EQProcessor, FlatSettledGainsLeaveTheSignalUntouched)
{
    struct Step { EqSettings s; bool unchanged; };
    // Flat means every gain within 0.1 dB of zero, the threshold included; a non-flat step in
    // between shows the EQ returns to pass-through after a real change.
    const Step steps[] = {
        { { 0.0f, 0.0f, 500.0f, 0.0f }, true },    // the frequency alone does nothing while flat
        { { 0.0f, 0.05f, 3000.0f, 0.0f }, true },  // 0.05 dB still counts as flat
        { { -0.1f, 0.1f, 200.0f, 0.1f }, true },   // the threshold itself is flat
        { { 3.0f, 0.0f, 1000.0f, 0.0f }, false },
        { { 0.0f, 0.0f, 2000.0f, 0.0f }, true },   // flat again once the glide has ended
        { { 0.0f, 0.0f, 2000.0f, 0.2f }, false },
    };

    EQProcessor eq;
    eq.prepare (makeSpec (48000.0));
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (index++);
        settle (eq, step.s);
        // After settling, processing one more block with the same settings must leave the update
        // count as it was.
        const int updates = eq.getNumCoefficientUpdates();
        auto buf = noise (2, 512);
        const auto original = buf;
        eq.process (juce::dsp::AudioBlock<float> (buf), step.s.low, step.s.mid, step.s.freq, step.s.high);
        EXPECT_EQ (sameSamples (buf, original), step.unchanged);
        EXPECT_FALSE (eq.isGliding());
        EXPECT_EQ (eq.getNumCoefficientUpdates(), updates) << "settled settings are not recomputed";
    }
}

TEST (EQProcessor, SettledResponseIsTheStandardShelvesAndPeak)
{
    struct Case { double sr; EqSettings s; };
    // Rates from 22050 to 192000 Hz, with gains at the ends of the ±12 dB range and the peak from
    // 200 Hz to 8 kHz.
    const Case cases[] = {
        { 48000.0, { 6.0f, -4.5f, 1000.0f, 12.0f } },
        { 44100.0, { -12.0f, 12.0f, 8000.0f, -7.3f } },
        { 192000.0, { 0.5f, -12.0f, 200.0f, 3.0f } },
        { 22050.0, { 12.0f, 12.0f, 8000.0f, 12.0f } },
    };

    using C = juce::dsp::IIR::Coefficients<float>;
    // Gains below -100 dB become zero.
    const auto g = [] (float db) { return juce::Decibels::decibelsToGain (db, -100.0f); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sr);
        EQProcessor eq;
        eq.prepare (makeSpec (c.sr, 512, 1));
        settle (eq, c.s);

        // The impulse response, long enough for the 200 Hz shelf to have died away.
        const int length = 1 << 16;
        juce::AudioBuffer<float> impulse (1, length);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        // The impulse is processed in place in 512-sample slices, so the buffer ends holding the
        // impulse response.
        for (int start = 0; start < length; start += 512)
        {
            auto block = juce::dsp::AudioBlock<float> (impulse).getSubBlock ((size_t) start, 512);
            eq.process (block, c.s.low, c.s.mid, c.s.freq, c.s.high);
        }

        // The expected response multiplies the magnitudes of a Q 0.707 low shelf at 200 Hz, a Q 1
        // peak at freq and a Q 0.707 high shelf at 8 kHz.
        const auto low = C::makeLowShelf (c.sr, 200.0f, 0.707f, g (c.s.low));
        const auto mid = C::makePeakFilter (c.sr, c.s.freq, 1.0f, g (c.s.mid));
        const auto high = C::makeHighShelf (c.sr, 8000.0f, 0.707f, g (c.s.high));
        // The last frequency is 0.4 of the rate, e.g. 19200 Hz at 48 kHz.
        for (const double hz : { 30.0, 200.0, 700.0, 1000.0, 3000.0, 8000.0, (double) c.s.freq, c.sr * 0.4 })
        {
            // A single-frequency Fourier sum of the impulse response, whose magnitude is the EQ's
            // gain at hz.
            std::complex<double> sum;
            for (int i = 0; i < length; ++i)
                sum += (double) impulse.getSample (0, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / c.sr);
            const double want = low->getMagnitudeForFrequency (hz, c.sr) * mid->getMagnitudeForFrequency (hz, c.sr)
                                * high->getMagnitudeForFrequency (hz, c.sr);
            // Measured and expected gain must agree within 0.05 dB.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (std::abs (sum)), juce::Decibels::gainToDecibels (want), 0.05) << hz << " Hz";
        }
    }
}

// However abruptly the settings move, the output never rises more than a little above where the
// settings before and after the move hold it.
TEST (EQProcessor, JumpsOfAnySettingGlideWithoutOvershoot)
{
    struct Jump { const char* what; EqSettings from, to; };
    const Jump jumps[] = {
        { "peak 8 kHz to 200 Hz at +12 dB", { 0.0f, 12.0f, 8000.0f, 0.0f }, { 0.0f, 12.0f, 200.0f, 0.0f } },
        { "peak 200 Hz to 8 kHz at +12 dB", { 0.0f, 12.0f, 200.0f, 0.0f }, { 0.0f, 12.0f, 8000.0f, 0.0f } },
        { "every gain -12 to +12 dB", { -12.0f, -12.0f, 1000.0f, -12.0f }, { 12.0f, 12.0f, 1000.0f, 12.0f } },
        { "everything at once", { 12.0f, -12.0f, 8000.0f, 12.0f }, { -12.0f, 12.0f, 200.0f, -12.0f } },
        { "from flat to the top", { 0.0f, 0.0f, 8000.0f, 0.0f }, { 12.0f, 12.0f, 200.0f, 12.0f } },
    };

    for (const double sr : { 44100.0, 48000.0, 96000.0 })
        for (const auto& j : jumps)
        {
            SCOPED_TRACE (juce::String (j.what) + " at " + juce::String (sr));
            // Three renders of 60 blocks: steady at the old settings, steady at the new, and
            // switching after block 20.
            const auto before = blockPeaks (sr, 60, [&] (int) { return j.from; });
            const auto after = blockPeaks (sr, 60, [&] (int) { return j.to; });
            const auto moved = blockPeaks (sr, 60, [&] (int b) { return b < 20 ? j.from : j.to; });
            // Both steady renders are measured from block 20 on, once the tones have built up.
            const float steady = std::max (*std::max_element (before.begin() + 20, before.end()),
                                           *std::max_element (after.begin() + 20, after.end()));
            const float worst = *std::max_element (moved.begin() + 20, moved.end());
            // 3 dB is a peak about 1.41 times the louder steady one.
            EXPECT_LE (juce::Decibels::gainToDecibels (worst / steady), 3.0f);
        }
}

TEST (EQProcessor, SettingsThatAreNotNumbersKeepTheLastOnes)
{
    const EqSettings good { 6.0f, -6.0f, 2000.0f, 3.0f };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    EQProcessor reference, eq;
    reference.prepare (makeSpec (48000.0));
    eq.prepare (makeSpec (48000.0));
    settle (reference, good);
    settle (eq, good);
    for (const float b : bad)
    {
        auto want = noise (2, 512, 0.5f, 7);
        auto got = want;
        // The reference always gets the good settings; eq gets NaN or an infinity for every
        // control, and matching sample for sample shows the bad values are dropped and the good
        // ones kept.
        reference.process (juce::dsp::AudioBlock<float> (want), good.low, good.mid, good.freq, good.high);
        eq.process (juce::dsp::AudioBlock<float> (got), b, b, b, b);
        EXPECT_TRUE (sameSamples (got, want)) << b;
    }
}

// A render that starts with a note must not hear the bands sweep in from where a new EQ stands:
// the first block after a prepare or a reset plays its settings at once.
TEST (EQProcessor, TheFirstBlockAfterPrepareOrResetTakesItsSettingsAtOnce)
{
    // Settings far from flat, so any glide would show.
    const EqSettings s { -6.0f, 12.0f, 200.0f, 9.0f };
    EQProcessor settled;
    settled.prepare (makeSpec (48000.0));
    settle (settled, s);
    auto want = noise (2, 512, 0.5f, 5);
    auto fromPrepare = want, fromReset = want;
    settled.process (juce::dsp::AudioBlock<float> (want), s.low, s.mid, s.freq, s.high);

    EQProcessor fresh;
    fresh.prepare (makeSpec (48000.0));
    // A fresh EQ, never settled, must play its first block exactly as the settled one does.
    fresh.process (juce::dsp::AudioBlock<float> (fromPrepare), s.low, s.mid, s.freq, s.high);
    EXPECT_TRUE (sameSamples (fromPrepare, want));

    EQProcessor elsewhere;
    elsewhere.prepare (makeSpec (48000.0));
    settle (elsewhere, { 12.0f, -12.0f, 8000.0f, -12.0f });
    // Settled on very different settings, then reset: the next block must again match with no
    // glide from the old settings.
    elsewhere.reset();
    elsewhere.process (juce::dsp::AudioBlock<float> (fromReset), s.low, s.mid, s.freq, s.high);
    EXPECT_TRUE (sameSamples (fromReset, want));
}
