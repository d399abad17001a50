/*
 * Tests DelayProcessor: where a single repeat lands for several rates and times, including the
 * hold at one second, how normal and ping-pong modes place repeats, and that repeats survive a
 * pause at mix zero but not a new prepare. Each test first runs settle, so the measured samples
 * see the full mix rather than part of a ramp.
 */
#include <gtest/gtest.h>

#include "dsp/DelayProcessor.h"
#include "tests/dsp/EffectsTestHelpers.h"

using namespace effects_test;

namespace
{
// Runs silence through the delay long enough for the mixer's 50 ms ramp to settle, so
// that the following samples see the requested mix exactly.
void settle (DelayProcessor& d, double sampleRate, int channels, float time, float fb, int mode, float mix)
{
    // 0.06 s is 2880 samples at 48 kHz, just past the 50 ms ramp.
    juce::AudioBuffer<float> silence (channels, (int) (sampleRate * 0.06));
    silence.clear();
    processInBlocks (silence, 512, [&] (auto block) { d.process (block, time, fb, mode, mix); });
}
}

struct DelayLengthCase { double sampleRate; float delayTime; int expectedSamples; };

class DelayLength : public ::testing::TestWithParam<DelayLengthCase> {};

TEST_P (DelayLength, RepeatArrivesAfterTheHeldDelayAndMixOneRemovesDry)
{
    const auto c = GetParam();
    DelayProcessor d;
    d.prepare (makeSpec (c.sampleRate));
    // Feedback 0 leaves a single repeat to find.
    settle (d, c.sampleRate, 2, c.delayTime, 0.0f, 0, 1.0f);

    // 256 samples past the expected repeat keep it inside the buffer.
    juce::AudioBuffer<float> buf (2, c.expectedSamples + 256);
    buf.clear();
    buf.setSample (0, 0, 1.0f);
    buf.setSample (1, 0, 1.0f);
    processInBlocks (buf, 512, [&] (auto block) { d.process (block, c.delayTime, 0.0f, 0, 1.0f); });

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (buf.getSample (ch, 0), 0.0f, 1.0e-6f) << "dry signal leaks at mix 1";
        // The first sample above the threshold must be the repeat itself, e.g. 0.5 s at 48 kHz
        // lands at sample 24000.
        EXPECT_EQ (firstAbove (buf, ch, 0, 1.0e-4f), c.expectedSamples);
        EXPECT_NEAR (buf.getSample (ch, c.expectedSamples), 1.0f, 1.0e-5f);
    }
}

// At 96 kHz, 2 s is 192000 samples and fits; at 192 kHz both 2 s and 1 s land at 192000.
INSTANTIATE_TEST_SUITE_P (DelayProcessor, DelayLength, ::testing::Values (
    DelayLengthCase { 48000.0, 0.5f, 24000 },
    DelayLengthCase { 96000.0, 2.0f, 192000 },
    DelayLengthCase { 192000.0, 2.0f, 192000 },   // 2 s does not fit: held at one second
    DelayLengthCase { 192000.0, 1.0f, 192000 }));

TEST (DelayProcessor, PingPongAlternatesSidesNormalModeStaysLeft)
{
    constexpr double sr = 48000.0;
    constexpr float time = 0.05f;
    // 0.05 s at 48 kHz is 2400 samples.
    constexpr int d = 2400;

    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode == 0 ? "normal" : "ping-pong");
        DelayProcessor delay;
        delay.prepare (makeSpec (sr));
        settle (delay, sr, 2, time, 0.6f, mode, 1.0f);

        juce::AudioBuffer<float> buf (2, 5 * d + 400);
        buf.clear();
        buf.setSample (0, 0, 1.0f);   // left only
        processInBlocks (buf, 512, [&] (auto block) { delay.process (block, time, 0.6f, mode, 1.0f); });

        for (int k = 1; k <= 4; ++k)
        {
            // Each window starts 10 samples before the k-th repeat and widens by k samples per
            // repeat.
            const int start = k * d - 10, end = k * d + k + 200;
            // The impulse is on the left only, so in ping-pong odd repeats land left and even ones
            // right; in normal mode every repeat lands left.
            const int heard = (mode == 1 && k % 2 == 0) ? 1 : 0;
            // The other side holds only the faint tail of the loop's infrasonic filter, 30 dB down.
            EXPECT_GT (energy (buf, heard, start, end), 1.0e-3) << "repeat " << k;
            // The silent side must hold under a thousandth of the heard side's energy.
            EXPECT_LT (energy (buf, 1 - heard, start, end), 1.0e-3 * energy (buf, heard, start, end)) << "repeat " << k;
        }
    }
}

TEST (DelayProcessor, PausedDelayKeepsItsRepeatsAndPrepareClearsThem)
{
    constexpr double sr = 48000.0;
    constexpr float time = 0.1f;   // 4800 samples
    enum class Pause { notCalled, mixZero, reprepared };

    for (auto pause : { Pause::notCalled, Pause::mixZero, Pause::reprepared })
    {
        SCOPED_TRACE ((int) pause);
        DelayProcessor d;
        d.prepare (makeSpec (sr));
        settle (d, sr, 2, time, 0.5f, 0, 1.0f);

        // After 1000 samples the repeat due at 4800 is still 3800 samples away.
        juce::AudioBuffer<float> first (2, 1000);
        first.clear();
        first.setSample (0, 0, 1.0f);
        processInBlocks (first, 512, [&] (auto block) { d.process (block, time, 0.5f, 0, 1.0f); });

        if (pause == Pause::mixZero)
        {
            // Ten blocks at mix zero must pass unchanged; because the resumed render still finds
            // the repeat at 3800, these 5120 samples neither play nor move the stored repeat.
            auto loud = noise (2, 10 * 512, 1.0f);
            const auto original = loud;
            processInBlocks (loud, 512, [&] (auto block) { d.process (block, time, 0.5f, 0, 0.0f); });
            for (int i = 0; i < loud.getNumSamples(); ++i)
                ASSERT_EQ (loud.getSample (0, i), original.getSample (0, i));
        }
        else if (pause == Pause::reprepared)
        {
            d.prepare (makeSpec (sr));
        }

        juce::AudioBuffer<float> resumed (2, 6000);
        resumed.clear();
        processInBlocks (resumed, 512, [&] (auto block) { d.process (block, time, 0.5f, 0, 1.0f); });

        if (pause == Pause::reprepared)
        {
            // A threshold of zero means every sample must be exactly zero: prepare cleared the
            // line.
            EXPECT_EQ (firstAbove (resumed, 0, 0, 0.0f), -1);
        }
        else
        {
            // 4800 minus the 1000 samples already played puts the repeat at sample 3800, at full
            // level since the mix is 1.
            EXPECT_EQ (firstAbove (resumed, 0, 0, 1.0e-4f), 4800 - 1000);
            EXPECT_NEAR (resumed.getSample (0, 3800), 1.0f, 1.0e-5f);
        }
    }
}
