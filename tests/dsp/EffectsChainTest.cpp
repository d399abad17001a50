/*
 * Runs chorus, delay, EQ and reverb in a Chain that mirrors the processor's order and checks them
 * together. Zero mixes with a flat EQ must pass input bit for bit; extreme settings must stay
 * finite and free of denormals; one- and three-channel buffers must play like the matching stereo
 * render; feedback paths must not gather an offset; and non-finite settings must keep the last
 * good ones. Settings holds mid-range controls with every mix at zero and a flat EQ, and extremes
 * pushes every control to an end of its range.
 */
#include <gtest/gtest.h>

#include "dsp/ChorusStage.h"
#include "dsp/DelayProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/ReverbProcessor.h"
#include "tests/dsp/EffectsTestHelpers.h"

#include <limits>

using namespace effects_test;

namespace
{
struct Settings
{
    // With every mix zero and the EQ flat, a default Settings changes no effect's output.
    float chorusRate = 1.0f, chorusDepth = 0.5f, chorusMix = 0.0f;
    float delayTime = 0.375f, delayFeedback = 0.3f; int delayMode = 0; float delayMix = 0.0f;
    float eqLow = 0.0f, eqMid = 0.0f, eqMidFreq = 1000.0f, eqHigh = 0.0f;
    float reverbSize = 0.5f, reverbDamp = 0.5f, reverbPredelay = 20.0f, reverbMix = 0.0f;
};

// The four effects in the order the processor runs them.
struct Chain
{
    ChorusStage chorus;
    DelayProcessor delay;
    EQProcessor eq;
    ReverbProcessor reverb;

    // Each stage gets the same spec.
    void prepare (const juce::dsp::ProcessSpec& processSpec)
    {
        chorus.prepare (processSpec);
        delay.prepare (processSpec);
        eq.prepare (processSpec);
        reverb.prepare (processSpec);
    }

    // Each stage works in place on b, so each hears the one before it.
    void process (juce::dsp::AudioBlock<float> b, const Settings& s)
    {
        chorus.process (b, s.chorusRate, s.chorusDepth, s.chorusMix);
        delay.process (b, s.delayTime, s.delayFeedback, s.delayMode, s.delayMix);
        eq.process (b, s.eqLow, s.eqMid, s.eqMidFreq, s.eqHigh);
        reverb.process (b, s.reverbSize, s.reverbDamp, s.reverbPredelay, s.reverbMix);
    }
};

Settings extremes()
{
    Settings s;
    // Each control at an end: fastest deepest chorus, 1 ms delay at 0.95 feedback in ping-pong,
    // +12 dB everywhere with the peak at 8 kHz, largest undamped room with 200 ms predelay, every
    // mix at 1.
    s.chorusRate = 10.0f; s.chorusDepth = 1.0f; s.chorusMix = 1.0f;
    s.delayTime = 0.001f; s.delayFeedback = 0.95f; s.delayMode = 1; s.delayMix = 1.0f;
    s.eqLow = 12.0f; s.eqMid = 12.0f; s.eqMidFreq = 8000.0f; s.eqHigh = 12.0f;
    s.reverbSize = 1.0f; s.reverbDamp = 0.0f; s.reverbPredelay = 200.0f; s.reverbMix = 1.0f;
    return s;
}
}

TEST (EffectsChain, ZeroMixesAndFlatEqPassTheInputUnchanged)
{
    auto s = extremes();
    // Everything else stays extreme; the EQ gains 0.05 and -0.1 dB are within the flat threshold.
    s.chorusMix = s.delayMix = s.reverbMix = 0.0f;
    s.eqLow = 0.0f; s.eqMid = 0.05f; s.eqHigh = -0.1f;

    Chain chain;
    chain.prepare (makeSpec (48000.0));
    // Taken after prepare: a flat EQ must compute no coefficients over the whole second.
    const int updates = chain.eq.getNumCoefficientUpdates();
    auto buf = noise (2, 48000);
    const auto original = buf;
    processInBlocks (buf, 512, [&] (auto block) { chain.process (block, s); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buf.getNumSamples(); ++i)
            ASSERT_EQ (buf.getSample (c, i), original.getSample (c, i)) << c << ":" << i;
    EXPECT_EQ (chain.eq.getNumCoefficientUpdates(), updates);
}

TEST (EffectsChain, ExtremeSettingsStayFiniteWithoutDenormals)
{
    // Two rates, stereo and mono.
    for (double sr : { 44100.0, 192000.0 })
        for (int channels : { 2, 1 })
        {
            SCOPED_TRACE (testing::Message() << sr << " Hz, " << channels << " ch");
            Chain chain;
            chain.prepare (makeSpec (sr));
            const auto s = extremes();

            // Full-scale noise, then a long silence so that every tail decays through the
            // range where denormals would appear.
            auto loud = noise (channels, (int) sr, 1.0f);
            processInBlocks (loud, 512, [&] (auto block) { chain.process (block, s); });
            EXPECT_TRUE (allFiniteAndNormal (loud));
            // A peak under 1e4 allows growth but rules out a runaway loop.
            EXPECT_LT (loud.getMagnitude (0, loud.getNumSamples()), 1.0e4f);

            // Three seconds of silence let every tail decay through the denormal range.
            juce::AudioBuffer<float> quiet (channels, (int) sr * 3);
            quiet.clear();
            processInBlocks (quiet, 512, [&] (auto block) { chain.process (block, s); });
            EXPECT_TRUE (allFiniteAndNormal (quiet));
        }
}

TEST (EffectsChain, OneChannelBuffersFeedBothSidesFromTheOneChannel)
{
    constexpr double sr = 48000.0;
    constexpr int d = 2400;   // 50 ms

    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        DelayProcessor delay;
        delay.prepare (makeSpec (sr));   // prepared for stereo, as the processor does
        // 2880 lead-in samples to pass the mix ramp, then 2400 for the repeat and 100 to spare.
        juce::AudioBuffer<float> buf (1, (int) (sr * 0.06) + d + 100);
        buf.clear();
        const int at = (int) (sr * 0.06);
        buf.setSample (0, at, 1.0f);
        processInBlocks (buf, 512, [&] (auto block) { delay.process (block, 0.05f, 0.5f, mode, 1.0f); });
        // In both modes the one channel hears the first repeat exactly 2400 samples after the
        // impulse; the second would land past the buffer's end.
        EXPECT_EQ (firstAbove (buf, 0, at, 1.0e-4f), at + d);
        EXPECT_NEAR (buf.getSample (0, at + d), 1.0f, 1.0e-5f);
    }

    // The other effects run in mono and change the signal.
    auto s = extremes();
    s.delayMix = 0.0f;
    Chain chain;
    chain.prepare (makeSpec (sr));
    auto buf = noise (1, 9600);
    const auto original = buf;
    processInBlocks (buf, 512, [&] (auto block) { chain.process (block, s); });
    EXPECT_TRUE (allFiniteAndNormal (buf));
    // The RMS must move by more than 1e-3, so the mono chain is not passing its input through.
    EXPECT_GT (std::abs (buf.getRMSLevel (0, 0, 9600) - original.getRMSLevel (0, 0, 9600)), 1.0e-3f);
}

// The chorus prepared for stereo, as the processor prepares it: a one-channel buffer plays what
// the left side of a stereo buffer carrying the same signal plays; a third channel is left alone.
TEST (EffectsChain, ChorusOnAnotherChannelCountThanPreparedMatchesTheStereoRender)
{
    const auto input = noise (1, 4800);
    auto render = [&] (int channels)
    {
        ChorusStage chorus;
        chorus.prepare (makeSpec (48000.0));
        juce::AudioBuffer<float> buf (channels, input.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            buf.copyFrom (ch, 0, input, 0, 0, input.getNumSamples());
        processInBlocks (buf, 512, [&] (auto block) { chorus.process (block, 3.0f, 1.0f, 0.8f); });
        return buf;
    };

    const auto stereo = render (2);
    for (const int channels : { 1, 3 })
    {
        SCOPED_TRACE (channels);
        const auto out = render (channels);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // Channels 0 and 1 must equal the stereo render; channel 2 must be the untouched
                // input.
                const float expected = ch < 2 ? stereo.getSample (ch, i) : input.getSample (0, i);
                ASSERT_EQ (out.getSample (ch, i), expected) << ch << ":" << i;
            }
    }
    // The chorus must change the signal, or the matches above would prove nothing.
    EXPECT_GT (std::abs (stereo.getRMSLevel (0, 0, 4800) - input.getRMSLevel (0, 0, 4800)), 1.0e-3f);
}

// An offset at the input (an infrasonic note is one for as long as it lasts) never gathers in the
// repeats or the room: once the input stops, no second of the tail sits off zero.
TEST (EffectsChain, FeedbackPathsGatherNoOffset)
{
    struct Case { const char* name; Settings s; };
    Settings delayOnly, pingPong, roomOnly;
    delayOnly.delayMix = 1.0f; delayOnly.delayFeedback = 0.95f;
    pingPong = delayOnly; pingPong.delayMode = 1;
    roomOnly.reverbMix = 1.0f; roomOnly.reverbSize = 1.0f; roomOnly.reverbDamp = 0.0f;
    const Case cases[] = { { "delay", delayOnly }, { "ping-pong", pingPong }, { "reverb", roomOnly } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Chain chain;
        chain.prepare (makeSpec (48000.0));
        juce::AudioBuffer<float> buf (2, 48000 * 5);
        buf.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                buf.setSample (ch, i, -0.25f);
        processInBlocks (buf, 512, [&] (auto block) { chain.process (block, c.s); });
        // Seconds 2 to 4 start a full second after the input stops.
        for (int second = 2; second < 5; ++second)
            for (int ch = 0; ch < 2; ++ch)
            {
                double sum = 0.0;
                for (int i = second * 48000; i < (second + 1) * 48000; ++i)
                    sum += buf.getSample (ch, i);
                // The mean over the second must sit below -60 dB, a magnitude under 0.001; adding
                // 1e-12 keeps the logarithm finite when the sum is zero.
                EXPECT_LT (20.0 * std::log10 (std::abs (sum) / 48000.0 + 1.0e-12), -60.0) << "second " << second << ", channel " << ch;
            }
    }
}

// Values that are not numbers, as a damaged project or a careless host may send, keep the last
// settings: the delay's time never becomes a length outside its line.
TEST (EffectsChain, SettingsThatAreNotNumbersKeepTheLastOnes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto s = extremes();
    // At 0.25 s the delay is 12000 samples, longer than the 4800-sample render, so no repeat
    // reaches the output and the mode field can't show in it.
    s.delayTime = 0.25f;
    Chain reference, chain;
    reference.prepare (makeSpec (48000.0));
    chain.prepare (makeSpec (48000.0));
    auto want = noise (2, 4800, 0.5f, 3), got = want;
    processInBlocks (want, 512, [&] (auto block) { reference.process (block, s); });
    bool first = true;
    processInBlocks (got, 512, [&] (auto block)
    {
        // After the first block every field is NaN or an infinity except the delay mode, which
        // drops from 1 to 0; the output must still match the reference that keeps s throughout.
        chain.process (block, first ? s : Settings { nan, inf, -inf, nan, nan, 0, inf, nan, -inf, nan, inf, nan, -inf, nan, inf });
        first = false;
    });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < want.getNumSamples(); ++i)
            ASSERT_EQ (got.getSample (ch, i), want.getSample (ch, i)) << ch << ":" << i;
}
