/*
 * Tests ReverbProcessor through its prepare and process calls. A helper renders an impulse
 * response after a silent settling pass. One test checks the dry share at the impulse and how far
 * pre-delay moves the wet onset against a zero-delay reference. Another checks that a mix of zero
 * pauses the wet output without losing the tail, while a second prepare empties it.
 */
#include <gtest/gtest.h>

#include "dsp/ReverbProcessor.h"
#include "tests/dsp/EffectsTestHelpers.h"

using namespace effects_test;

namespace
{
// Settles the mixer's ramp on silence, then sends a unit impulse into both channels.
// Returns the output from the impulse on.
juce::AudioBuffer<float> impulseResponse (double sr, float mix, float preDelayMs, int length)
{
    ReverbProcessor r;
    r.prepare (makeSpec (sr));

    // 0.06 s of silence (2880 samples at 48 kHz) goes through the same irregular blocks and
    // parameters before the impulse, so the mix has settled when the impulse arrives.
    juce::AudioBuffer<float> silence (2, (int) (sr * 0.06));
    silence.clear();
    processInBlocks (silence, 512, [&] (auto block) { r.process (block, 0.5f, 0.5f, preDelayMs, mix); });

    juce::AudioBuffer<float> buf (2, length);
    buf.clear();
    buf.setSample (0, 0, 1.0f);
    buf.setSample (1, 0, 1.0f);
    processInBlocks (buf, 512, [&] (auto block) { r.process (block, 0.5f, 0.5f, preDelayMs, mix); });
    return buf;
}
}

TEST (ReverbProcessor, MixBlendsDryAndWetAndPreDelayShiftsTheWetOnset)
{
    // expectedShift is the pre-delay in samples, preDelayMs times sr over 1000: 10 ms at 48 kHz
    // gives 480, and 200 ms at 96 kHz gives 19200.
    struct Case { double sr; float mix, preDelayMs; int expectedShift; };
    const Case cases[] = {
        { 48000.0, 1.0f, 0.0f, 0 },
        { 48000.0, 1.0f, 10.0f, 480 },
        { 48000.0, 0.5f, 10.0f, 480 },
        { 96000.0, 1.0f, 200.0f, 19200 },
        { 192000.0, 1.0f, 200.0f, 19200 },   // 38400 samples do not fit: held at 19200
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sr << " Hz, mix " << c.mix << ", " << c.preDelayMs << " ms");
        // The buffer covers the expected shift plus 0.1 s, so the shifted onset still falls inside
        // it; at 96 kHz that is 19200 + 9600 samples.
        const int length = c.expectedShift + (int) (c.sr * 0.1);
        const auto reference = impulseResponse (c.sr, 1.0f, 0.0f, length);
        const auto out = impulseResponse (c.sr, c.mix, c.preDelayMs, length);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The wet path is silent at the impulse itself, so this is the dry share alone.
            EXPECT_NEAR (out.getSample (ch, 0), 1.0f - c.mix, 1.0e-5f);
            // The search starts at sample 1 to skip the impulse's own dry sample; the reference
            // run uses full mix and no pre-delay, so its onset is the unshifted one.
            const int refOnset = firstAbove (reference, ch, 1, 1.0e-7f);
            ASSERT_GT (refOnset, 0);
            EXPECT_EQ (firstAbove (out, ch, 1, 1.0e-7f), refOnset + c.expectedShift);
        }
    }
}

TEST (ReverbProcessor, PausedReverbKeepsItsTailAndPrepareClearsIt)
{
    constexpr double sr = 48000.0;
    enum class Pause { notCalled, mixZero, reprepared };
    juce::AudioBuffer<float> resumedAfterSkip;

    // notCalled runs first and stores its resumed output, which the mixZero pass must then match
    // sample for sample on channel 0.
    for (auto pause : { Pause::notCalled, Pause::mixZero, Pause::reprepared })
    {
        SCOPED_TRACE ((int) pause);
        ReverbProcessor r;
        r.prepare (makeSpec (sr));

        auto burst = noise (2, 9600);
        processInBlocks (burst, 512, [&] (auto block) { r.process (block, 0.8f, 0.3f, 20.0f, 1.0f); });

        if (pause == Pause::mixZero)
        {
            auto loud = noise (2, 4096, 1.0f, 7);
            const auto original = loud;
            processInBlocks (loud, 512, [&] (auto block) { r.process (block, 0.8f, 0.3f, 20.0f, 0.0f); });
            // At mix zero the right channel must come out bit for bit equal to the input.
            for (int i = 0; i < loud.getNumSamples(); ++i)
                ASSERT_EQ (loud.getSample (1, i), original.getSample (1, i));
        }
        else if (pause == Pause::reprepared)
        {
            r.prepare (makeSpec (sr));
        }

        juce::AudioBuffer<float> resumed (2, 4800);
        resumed.clear();
        processInBlocks (resumed, 512, [&] (auto block) { r.process (block, 0.8f, 0.3f, 20.0f, 1.0f); });

        if (pause == Pause::reprepared)
        {
            // A threshold of 0 makes any nonzero sample a failure, so after the second prepare the
            // output must be exact silence.
            EXPECT_EQ (firstAbove (resumed, 0, 0, 0.0f), -1);
            EXPECT_EQ (firstAbove (resumed, 1, 0, 0.0f), -1);
        }
        else
        {
            // The tail goes on from its first resumed sample.
            EXPECT_GT (energy (resumed, 0, 0, 256), 1.0e-4);
            EXPECT_GT (energy (resumed, 1, 0, 256), 1.0e-4);
            // Matching the uninterrupted run shows that the loud block processed at mix zero left
            // the reverb state just as the burst had left it.
            if (pause == Pause::notCalled)
                resumedAfterSkip = resumed;
            else
                for (int i = 0; i < resumed.getNumSamples(); ++i)
                    ASSERT_EQ (resumed.getSample (0, i), resumedAfterSkip.getSample (0, i));
        }
    }
}
