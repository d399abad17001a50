/*
 * Checks how the processor is put together: preparing a second time at another rate resets the
 * rate, the LFO phases and the smoothers without starting another bank-build thread. It also
 * checks the 20 ms smoother ramps, silent output before the first prepare, and that the reported
 * tail covers the audible decay. One test runs in a fresh child process to check that wavetable
 * banks are built in the background only as they are selected. ProcessorRig drives each processor
 * with parameters, notes and render calls, inside() reads private members, and ThreadStartCounter
 * scopes count the threads started within them.
 */
#include <gtest/gtest.h>

#include "plugin/ProcessorTestRig.h"
#include "support/ProcessorProbe.h"
#include "support/ThreadStartCounter.h"
#include "synth/BankCache.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Samples a smoother needs to reach a new target, counted one sample at a time.
template <typename Smoothed>
int rampLength (Smoothed copy, float target)
{
    // Takes the smoother by value, so stepping this copy leaves the processor's smoother
    // untouched.
    copy.setTargetValue (target);
    int n = 0;
    // The cap of a million steps ends the loop if the copy never settles.
    while (copy.isSmoothing() && n < 1000000)
    {
        copy.getNextValue();
        ++n;
    }
    // The number of samples until the target is reached; a 20 ms ramp at 44100 Hz gives 0.02 ×
    // 44100 = 882.
    return n;
}
} // namespace

TEST (ProcessorAssembly, SecondPrepareAtAnotherRateRepreparesButStartsNoSecondBankBuild)
{
    ProcessorRig r;
    {
        const ThreadStartCounter::Scope threads;
        r.prepare (48000.0, 512);
        // The first prepare starts exactly one thread, the background bank build.
        EXPECT_EQ (threads.count(), 1u);
    }
    EXPECT_TRUE (r.p.areSelectedBanksReady());

    r.set ("masterVolume", 0.5f);
    r.set ("filterCutoff", 1000.0f);
    r.set ("lfoRate", 9.0f);
    r.noteOn (60, 100);
    for (int b = 0; b < 20; ++b)
        r.render (512);
    // The LFO must have moved, so the reset checked after the second prepare means something.
    ASSERT_GT (inside (r.p).lfoPhaseA, 0.0);

    {
        const ThreadStartCounter::Scope threads;
        r.p.prepareToPlay (44100.0, 256);
        // No thread starts: the bank builder is already started and is not started again.
        EXPECT_EQ (threads.count(), 0u);
    }
    EXPECT_TRUE (inside (r.p).bankBuilder.isStarted());
    EXPECT_EQ (inside (r.p).lfoPhaseA, 0.0);
    EXPECT_EQ (inside (r.p).lfoPhaseB, 0.0);
    EXPECT_EQ (inside (r.p).synth.getSampleRate(), 44100.0);
    for (int i = 0; i < TessalineAudioProcessor::numVoices; ++i)
        EXPECT_EQ (r.voice (i).getSampleRate(), 44100.0);

    // Both smoothers jump to the parameters' values and ramp over 20 ms at the new rate.
    EXPECT_FALSE (inside (r.p).masterVolumeSmoothed.isSmoothing());
    // After re-preparing, each smoother holds its parameter's value and is not ramping.
    EXPECT_FLOAT_EQ (inside (r.p).masterVolumeSmoothed.getCurrentValue(), r.raw ("masterVolume"));
    EXPECT_FALSE (inside (r.p).cutoffSmoothed.isSmoothing());
    EXPECT_FLOAT_EQ (inside (r.p).cutoffSmoothed.getCurrentValue(), 1000.0f);
    // 20 ms at the new rate of 44100 Hz is 882 samples.
    EXPECT_EQ (rampLength (inside (r.p).masterVolumeSmoothed, 0.0f), 882);
    EXPECT_EQ (rampLength (inside (r.p).cutoffSmoothed, 5000.0f), 882);
    EXPECT_FLOAT_EQ (inside (r.p).filter.getResonance(), 0.707f);

    // The smaller block size holds: the voices and effects run at 256 samples without trouble.
    r.buffer.setSize (2, 256);
    // The rig's block limit must match the buffer, so renders stay within the 256 samples passed
    // to prepare.
    r.maxBlock = 256;
    r.noteOn (64, 100);
    float loudest = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        const auto& out = r.render (256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                // ASSERT stops at the first sample that isCleanSample rejects.
                ASSERT_TRUE (isCleanSample (out.getSample (ch, i)));
                loudest = std::max (loudest, std::abs (out.getSample (ch, i)));
            }
    }
    // The new note must be audible, so silence cannot pass as clean output.
    EXPECT_GT (loudest, 0.001f);
}

TEST (ProcessorAssembly, SmoothersRampOver960SamplesAt48k)
{
    ProcessorRig r;
    r.prepare (48000.0, 1024);
    r.set ("masterVolume", 0.0f);
    r.set ("filterCutoff", 1000.0f);

    // 20 ms at 48 kHz is 960 samples; after 959, master volume has gone from 1 toward 0 in 959 of
    // 960 equal steps, leaving 1/960.
    r.render (959);
    EXPECT_TRUE (inside (r.p).masterVolumeSmoothed.isSmoothing());
    EXPECT_NEAR (inside (r.p).masterVolumeSmoothed.getCurrentValue(), 1.0f / 960.0f, 1.0e-5f);
    EXPECT_TRUE (inside (r.p).cutoffSmoothed.isSmoothing());

    // The 960th sample ends both ramps, each exactly on its target.
    r.render (1);
    EXPECT_FALSE (inside (r.p).masterVolumeSmoothed.isSmoothing());
    EXPECT_EQ (inside (r.p).masterVolumeSmoothed.getCurrentValue(), 0.0f);
    EXPECT_FALSE (inside (r.p).cutoffSmoothed.isSmoothing());
    EXPECT_EQ (inside (r.p).cutoffSmoothed.getCurrentValue(), 1000.0f);
}

// Runs in a fresh process, where no bank is built yet: constructing builds nothing, the first prepare
// builds the two selected banks in the background and no others, a bank chosen later (a preset, the
// page, a restored project) follows without any block asking, and a processor destroyed right after its
// first prepare finishes the build under way and starts no other.
TEST (ProcessorAssemblyDeathTest, BanksAreBuiltInTheBackgroundOnlyAsTheyAreSelected)
{
    // The threadsafe style runs the test body in a newly started process, so the bank cache
    // singleton begins empty there.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child passes only if no bank is ready after construction, both selected banks are built,
    // exactly two are ready 50 ms later, bank 4 follows without a render, and nothing more appears
    // after the second processor is destroyed. It allows at most five banks: 12, 15 and 4, plus 7
    // and 8 at most. std::_Exit ends the child at once with that code, and its stderr line must
    // match the given pattern.
    EXPECT_EXIT (
        {
            using namespace std::chrono_literals;
            auto& cache = WavetableData::BankCache::getInstance();
            const auto waitFor = [&cache] (int bank) {
                // Polls up to 2000 times, 5 ms apart, so it gives up after about ten seconds.
                for (int i = 0; i < 2000 && ! cache.isBankReady (bank); ++i)
                    std::this_thread::sleep_for (5ms);
                return cache.isBankReady (bank);
            };

            auto first = std::make_unique<ProcessorRig>();
            const int afterConstruction = cache.numBanksReady();
            first->set ("wavetableBank", 12.0f);
            first->set ("wavetableBank2", 15.0f);
            first->p.prepareToPlay (48000.0, 512);
            const bool selectedBuilt = waitFor (12) && waitFor (15);
            std::this_thread::sleep_for (50ms);
            const int afterPrepare = cache.numBanksReady();

            first->set ("wavetableBank", 4.0f);
            const bool laterChoiceBuilt = waitFor (4);
            first.reset();

            auto second = std::make_unique<ProcessorRig>();
            second->set ("wavetableBank", 7.0f);
            second->set ("wavetableBank2", 8.0f);
            second->p.prepareToPlay (48000.0, 512);
            second.reset();
            const int afterDestruction = cache.numBanksReady();
            std::this_thread::sleep_for (100ms);
            const int later = cache.numBanksReady();

            std::fprintf (stderr, "construction=%d selected=%d prepare=%d later=%d destruction=%d/%d\n", afterConstruction,
                          (int) selectedBuilt, afterPrepare, (int) laterChoiceBuilt, afterDestruction, later);
            const bool ok = afterConstruction == 0 && selectedBuilt && afterPrepare == 2 && laterChoiceBuilt
                            && afterDestruction == later && later <= 5;
            std::_Exit (ok ? 0 : 1);
        },
        testing::ExitedWithCode (0), "construction=0 selected=1 prepare=2 later=1");
}

TEST (ProcessorAssembly, BlocksBeforeTheFirstPrepareAreSilentAndHarmless)
{
    TessalineAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 512);
    // Zeroes the buffer; the single 0.5 sample then shows that unprepared output clears the input
    // rather than passing it through.
    buffer.applyGain (0.0f);
    buffer.setSample (0, 0, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Processed without any prepareToPlay, with a note-on at sample 0.
    processor.processBlock (buffer, midi);
    // Only silence passes: neither the input sample nor the note may reach the output.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

// A host that bounces or freezes renders the reported tail after the last note-off and then stops.
// For each sound, what it would cut off must lie 60 dB below the render's peak, and the reported
// tail must not be far longer than the sound really lasts.
TEST (ProcessorAssembly, ReportedTailCoversTheAudibleDecay)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        { "short release", { { "releaseTime", 0.3f } } },
        { "long release", { { "releaseTime", 2.0f } } },
        { "feedback delay", { { "delayMix", 0.5f }, { "delayFeedback", 0.6f }, { "delayTime", 0.25f } } },
        { "ping-pong delay, fully wet", { { "delayMix", 1.0f }, { "delayFeedback", 0.7f }, { "delayTime", 0.1f }, { "delayMode", 1.0f } } },
        { "large reverb", { { "reverbMix", 0.4f }, { "reverbSize", 0.8f } } },
        { "wet reverb, undamped, late", { { "reverbMix", 1.0f }, { "reverbSize", 0.6f }, { "reverbDamp", 0.0f }, { "reverbPredelay", 100.0f } } },
        { "every effect", { { "releaseTime", 0.5f }, { "chorusMix", 0.5f }, { "delayMix", 0.4f }, { "delayFeedback", 0.5f },
                            { "delayTime", 0.3f }, { "reverbMix", 0.5f }, { "reverbSize", 0.7f } } },
        { "bypassed effects add nothing", { { "delayMix", 1.0f }, { "delayFeedback", 0.95f }, { "delayBypass", 1.0f },
                                            { "reverbMix", 1.0f }, { "reverbSize", 1.0f }, { "reverbBypass", 1.0f } } },
    };

    // At 48 kHz a block lasts 10 ms, so block counts turn into seconds as ×0.01, and seconds into
    // blocks as ×100.
    constexpr int block = 480; // 10 ms
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig r;
        r.set ("attackTime", 0.001f);
        r.set ("releaseTime", 0.2f);
        for (const auto& [id, value] : c.settings)
            r.set (id, value);
        // Fixes the random sequence, so every run renders the same sound.
        r.p.seedRandom (3);
        r.prepare (48000.0, block);

        const double tail = r.p.getTailLengthSeconds();
        const int heldBlocks = 30;
        // The reported tail rounded up to whole blocks; for example 0.35 s gives 35.
        const int tailBlocks = (int) std::ceil (tail * 100.0);
        const int keys[] = { 48, 55, 60, 64 };
        for (int key : keys)
            r.noteOn (key, 110);

        float peak = 0.0f, cutOff = 0.0f;
        int lastAudible = 0;
        std::vector<float> loudness;
        // 30 blocks held, then the reported tail, then 100 more blocks (one second) to measure
        // what a host would cut off.
        for (int b = 0; b < heldBlocks + tailBlocks + 100; ++b)
        {
            if (b == heldBlocks)
                for (int key : keys)
                    r.noteOff (key);
            const auto& out = r.render (block);
            const float m = std::max (out.getMagnitude (0, 0, block), out.getMagnitude (1, 0, block));
            loudness.push_back (m);
            peak = std::max (peak, m);
            // Only blocks after the reported tail has ended count toward what would be cut off.
            if (b >= heldBlocks + tailBlocks)
                cutOff = std::max (cutOff, m);
        }
        // The last block above a thousandth of the peak (−60 dB), counted from the note-off; a
        // loud block at index 80 gives 80 + 1 − 30 = 51 blocks, 0.51 s.
        for (int b = 0; b < (int) loudness.size(); ++b)
            if (loudness[(size_t) b] > peak * 1.0e-3f)
                lastAudible = b + 1 - heldBlocks;

        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (cutOff, peak * 1.0e-3f) << "reported tail " << tail << " s";
        // The reported tail may be at most twice the audible length plus 0.2 s.
        EXPECT_LT (tail, 2.0 * lastAudible * 0.01 + 0.2) << "sound lasts " << lastAudible * 0.01 << " s";
    }
}
