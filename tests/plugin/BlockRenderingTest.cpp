#include <gtest/gtest.h>

#include "plugin/ProcessorTestRig.h"
#include "support/ProcessorProbe.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

float clampUnit (float v) { return std::min (1.0f, std::max (0.0f, v)); }

// Keeps the voices' wave positions fixed and every effect out of the way, so only the filter shapes the sum.
void dryAndStill (ProcessorRig& r)
{
    for (auto* id : { "lfoDepth", "lfoDepth2", "chorusMix", "delayMix", "reverbMix" })
        r.set (id, 0.0f);
    r.set ("masterVolume", 1.0f);
    r.set ("attackTime", 0.001f);
}
} // namespace

TEST (BlockRendering, LfoPhasesAdvanceByWholeBlocksAndPublishTheExactSineAtBlockStart)
{
    ProcessorRig r;
    r.set ("lfoRate", 7.31f);
    r.set ("lfoRate2", 0.5f);
    r.set ("lfoDepth", 0.37f);
    r.set ("lfoDepth2", 0.8f);
    r.set ("wavetablePos", 0.3f);
    r.set ("wavetablePos2", 0.6f);
    r.prepare (48000.0, 4096);

    const double incA = r.raw ("lfoRate") * twoPi / 48000.0, incB = r.raw ("lfoRate2") * twoPi / 48000.0;
    double phaseA = 0.0, phaseB = 0.0;
    const int sizes[] = { 1, 31, 32, 33, 4096, 257, 500 };
    for (int block = 0; block < 140; ++block)
    {
        const int n = sizes[block % 7];
        const double startA = phaseA, startB = phaseB;
        phaseA = std::fmod (phaseA + incA * n, twoPi);
        phaseB = std::fmod (phaseB + incB * n, twoPi);

        r.render (n);
        ASSERT_NEAR (inside (r.p).lfoIncrementA, incA, 1e-15);
        ASSERT_NEAR (inside (r.p).lfoIncrementB, incB, 1e-15);
        ASSERT_NEAR (inside (r.p).lfoPhaseA, phaseA, 1e-9) << "block " << block;
        ASSERT_NEAR (inside (r.p).lfoPhaseB, phaseB, 1e-9);
        ASSERT_GE (inside (r.p).lfoPhaseA, 0.0);
        ASSERT_LT (inside (r.p).lfoPhaseA, twoPi);
        ASSERT_NEAR (inside (r.p).modulatedPositionA.load(),
                     clampUnit ((float) (std::sin (startA) * r.raw ("lfoDepth") + r.raw ("wavetablePos"))), 1e-6);
        ASSERT_NEAR (inside (r.p).modulatedPositionB.load(),
                     clampUnit ((float) (std::sin (startB) * r.raw ("lfoDepth2") + r.raw ("wavetablePos2"))), 1e-6);
    }
}

// Published and per-sub-voice positions against the block-start phase, for settings that would
// leave the unit range without clamping and for an LFO at rest.
TEST (BlockRendering, WavePositionsFollowTheBlockStartPhaseAndStayInTheUnitRange)
{
    struct Case
    {
        float posA, depthA, posB, depthB;
    };
    const Case cases[] = { { 0.9f, 0.5f, 0.1f, 0.5f }, { 0.4f, 0.0f, 0.77f, 0.0f }, { 1.0f, 1.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "posA " << c.posA << " depthA " << c.depthA);
        ProcessorRig r;
        r.set ("lfoRate", 13.0f);
        r.set ("lfoRate2", 3.0f);
        r.set ("wavetablePos", c.posA);
        r.set ("lfoDepth", c.depthA);
        r.set ("wavetablePos2", c.posB);
        r.set ("lfoDepth2", c.depthB);
        r.prepare (48000.0, 512);
        const float posA = r.raw ("wavetablePos"), posB = r.raw ("wavetablePos2");

        for (int key : { 48, 55, 60, 64 })
            r.noteOn (key, 100);
        r.render (512); // the notes start here, after this block's voice update

        float lowA = 1.0f, highA = 0.0f;
        for (int block = 1; block < 120; ++block)
        {
            const double startA = inside (r.p).lfoPhaseA, startB = inside (r.p).lfoPhaseB;
            r.render (512);

            const float publishedA = inside (r.p).modulatedPositionA, publishedB = inside (r.p).modulatedPositionB;
            ASSERT_FLOAT_EQ (publishedA, clampUnit ((float) std::sin (startA) * c.depthA + posA));
            ASSERT_FLOAT_EQ (publishedB, clampUnit ((float) std::sin (startB) * c.depthB + posB));
            lowA = std::min (lowA, publishedA);
            highA = std::max (highA, publishedA);
            if (juce::exactlyEqual (c.depthA, 0.0f))
            {
                ASSERT_EQ (publishedA, posA);
            }

            for (int v = 0; v < TessalineAudioProcessor::numVoices; ++v)
            {
                auto& voice = r.voice (v);
                if (! voice.isVoiceActive())
                    continue;
                for (int k = 0; k < voice.getNumSubVoices(); ++k)
                {
                    const double offset = voice.getSubVoice (k).lfoPhaseOffset;
                    const float a = voice.getOscillator (WavetableVoice::aMain, k).position;
                    const float b = voice.getOscillator (WavetableVoice::bDown, k).position;
                    ASSERT_GE (a, 0.0f);
                    ASSERT_LE (a, 1.0f);
                    ASSERT_GE (b, 0.0f);
                    ASSERT_LE (b, 1.0f);
                    if (juce::exactlyEqual (c.depthA, 0.0f))
                    {
                        ASSERT_EQ (a, posA);
                    }
                    // The voices use a rational sine, good to about 0.002.
                    ASSERT_NEAR (a, clampUnit ((float) std::sin (offset + startA) * c.depthA + posA), 0.003f);
                    ASSERT_NEAR (b, clampUnit ((float) std::sin (offset + startB) * c.depthB + posB), 0.003f);
                }
            }
        }

        if (c.depthA > 0.0f)
        {
            // The LFO went round: the range is covered up to the clamp.
            EXPECT_NEAR (lowA, std::max (0.0f, posA - c.depthA), 0.02f);
            EXPECT_NEAR (highA, std::min (1.0f, posA + c.depthA), 0.02f);
        }
    }
}

// What the voices receive as degrees shows in the chord they build: it must be the chord the
// generator gives for the expected degree list and count.
TEST (BlockRendering, VoicesReceiveThePublishedDegreesWithFallbacks)
{
    struct Case
    {
        std::vector<int> published;
        int publishedCount;
        std::vector<int> expected;
        int expectedCount;
    };
    const Case cases[] = {
        { {}, 12, { 0 }, 12 },
        { {}, 0, { 0 }, 12 },
        { { 0, 4, 7 }, 0, { 0, 4, 7 }, 12 },
        { { 0, 2, 5 }, -3, { 0, 2, 5 }, 12 },
        { { 0, 2, 4 }, 7, { 0, 2, 4 }, 7 },
        { { 1, 3, 8, 11, 15 }, 19, { 1, 3, 8, 11, 15 }, 19 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "published count " << c.publishedCount << ", " << c.published.size() << " degrees");
        ProcessorRig r;
        r.set ("voicingMode", 2.0f); // Open
        r.set ("keyRoot", 3.0f);
        r.prepare (48000.0, 256);

        auto& slot = inside (r.p).enabledIntervals.intervalSnapshots[inside (r.p).enabledIntervals.activeSnapshot.load()];
        slot.enabledDegrees = c.published;
        slot.numDegrees = c.publishedCount;

        r.noteOn (67, 100);
        r.render (256);

        const auto* voice = r.voicePlaying (67);
        ASSERT_NE (voice, nullptr);
        ChordGenerator::Chord expected;
        inside (r.p).chordGenerator.distributeVoices (67, 3, c.expected.data(), (int) c.expected.size(), c.expectedCount,
                                             VoicingMode::Open, expected);
        const auto display = voice->getDisplayData();
        ASSERT_EQ (display.numSubVoices, ChordGenerator::numChordVoices);
        for (int k = 0; k < ChordGenerator::numChordVoices; ++k)
            EXPECT_EQ (display.records[(size_t) k].key, expected[(size_t) k].note) << "sub-voice " << k;
    }
}

TEST (BlockRendering, LastNoteOnWithNonZeroVelocitySetsTheVelocity)
{
    struct Event
    {
        int key, velocity, offset;
        bool on;
    };
    struct Case
    {
        const char* name;
        std::vector<std::vector<Event>> blocks;
        float expected;
    };
    const Case cases[] = {
        { "no note yet", { {} }, 1.0f },
        { "127 then 1", { { { 60, 127, 0, true }, { 64, 1, 10, true } } }, 1.0f / 127.0f },
        { "1 then 127", { { { 60, 1, 0, true }, { 64, 127, 200, true } } }, 1.0f },
        { "velocity 0 and note-off change nothing",
          { { { 60, 100, 5, true } }, { { 60, 0, 3, true }, { 64, 0, 4, true }, { 60, 0, 7, false } } },
          100.0f / 127.0f },
        { "kept across empty blocks", { { { 60, 50, 255, true } }, {}, {} }, 50.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig r;
        r.prepare (48000.0, 256);
        for (const auto& events : c.blocks)
        {
            for (const auto& e : events)
            {
                if (e.on)
                    r.midi.addEvent (juce::MidiMessage::noteOn (1, e.key, (juce::uint8) e.velocity), e.offset);
                else
                    r.noteOff (e.key, e.offset);
            }
            r.render (256);
        }
        EXPECT_FLOAT_EQ (inside (r.p).lastVelocity.load(), c.expected);
    }

    // Exactly velocity / 127 for every velocity: multiplying by a rounded 1/127 is one unit in the
    // last place off for some of them (9, 13, 18, ...).
    ProcessorRig r;
    r.prepare (48000.0, 32);
    for (int velocity = 1; velocity <= 127; ++velocity)
    {
        r.noteOn (60, velocity);
        r.noteOff (60, 1);
        r.render (32);
        ASSERT_EQ (inside (r.p).lastVelocity.load(), (float) velocity / 127.0f) << "velocity " << velocity;
    }
}

TEST (BlockRendering, CutoffTargetFollowsVelocityOfTheSameBlock)
{
    struct Case
    {
        float cutoff, velocityToFilter, lastVelocity, expected;
    };
    const Case cases[] = {
        { 8000.0f, 1.0f, 0.5f, 4000.0f },
        { 8000.0f, 0.0f, 0.5f, 8000.0f },
        { 8000.0f, 0.5f, 0.5f, 6000.0f },
        { 1000.0f, 1.0f, 1.0f, 1000.0f },
        { 20.0f, 1.0f, 0.25f, 5.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz, amount " << c.velocityToFilter);
        ProcessorRig r;
        r.set ("filterCutoff", c.cutoff);
        r.set ("velocityToFilter", c.velocityToFilter);
        r.prepare (48000.0, 256);
        inside (r.p).lastVelocity = c.lastVelocity;
        r.render (256);
        EXPECT_NEAR (inside (r.p).cutoffSmoothed.getTargetValue(), c.expected, c.expected * 1.0e-6f);
    }

    // The block's own note-ons count, even those after the samples the ramp starts on.
    ProcessorRig r;
    r.set ("filterCutoff", 8000.0f);
    r.set ("velocityToFilter", 1.0f);
    r.prepare (48000.0, 256);
    r.noteOn (60, 127, 0);
    r.noteOn (64, 1, 200);
    r.render (256);
    EXPECT_NEAR (inside (r.p).cutoffSmoothed.getTargetValue(), 8000.0f / 127.0f, 1.0e-3f);
}

// Each block of 32 samples is one filter step, so the cutoff the filter holds after a block is the
// one of that step.
TEST (BlockRendering, LfoModulatedCutoffStaysWithinTheAudibleRange)
{
    struct Case
    {
        float cutoff, velocityToFilter;
        int velocity;
        float expectedLow, expectedHigh;
    };
    const Case cases[] = {
        { 20000.0f, 0.0f, 100, 5000.0f, 20000.0f },
        { 20.0f, 0.0f, 100, 20.0f, 80.0f },
        { 20.0f, 1.0f, 1, 20.0f, 20.0f }, // a target far below 20 Hz still ends at the clamp
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz");
        ProcessorRig r;
        r.set ("filterCutoff", c.cutoff);
        r.set ("filterLfoDepth", 1.0f);
        r.set ("velocityToFilter", c.velocityToFilter);
        r.set ("lfoRate", 20.0f);
        r.prepare (48000.0, 32);
        r.noteOn (60, c.velocity);

        float low = 1.0e9f, high = 0.0f;
        for (int block = 0; block < 200; ++block) // 200 steps of 32 samples: more than two LFO cycles
        {
            r.render (32);
            if (block < 40) // let the velocity ramp settle
                continue;
            const float cutoff = inside (r.p).filter.getCutoffFrequency();
            low = std::min (low, cutoff);
            high = std::max (high, cutoff);
        }
        EXPECT_GE (low, 20.0f);
        EXPECT_LE (high, 20000.0f);
        EXPECT_NEAR (low, c.expectedLow, c.expectedLow * 0.01f);
        EXPECT_NEAR (high, c.expectedHigh, c.expectedHigh * 0.01f);
    }
}

// The processor's output against a reference built from the same voices: the twin renders the
// voices alone, the reference filters that in steps of 32 samples from every block's start with
// its own smoother and LFO. A cutoff set once per block, or steps not restarting at each block,
// would show here.
TEST (BlockRendering, FilterRunsInStepsOf32SamplesFromEveryBlockStart)
{
    for (int blockSize : { 1, 31, 32, 33, 100 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        constexpr double fs = 48000.0;
        ProcessorRig subject, twin;
        for (auto* r : { &subject, &twin })
        {
            dryAndStill (*r);
            r->set ("filterCutoff", 2000.0f);
            r->set ("filterLfoDepth", 0.8f);
            r->set ("velocityToFilter", 0.6f);
            r->set ("lfoRate", 15.0f);
            r->p.seedRandom (7);
            r->prepare (fs, 128);
        }

        const float depth = subject.raw ("filterLfoDepth"), amount = subject.raw ("velocityToFilter");
        const float cutoffParam = subject.raw ("filterCutoff");
        const double inc = subject.raw ("lfoRate") * twoPi / fs;

        juce::dsp::StateVariableTPTFilter<float> refFilter;
        refFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        refFilter.prepare ({ fs, 128, 2 });
        refFilter.setResonance (0.707f);
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> refCutoff;
        refCutoff.reset (fs, 0.02);
        refCutoff.setCurrentAndTargetValue (cutoffParam);
        double phase = 0.0;
        float velocity = 1.0f;

        auto reference = [&] (juce::AudioBuffer<float>& x, int n)
        {
            const double start = phase;
            phase = std::fmod (phase + inc * n, twoPi);
            refCutoff.setTargetValue (cutoffParam * (1.0f - amount * (1.0f - velocity)));
            for (int o = 0; o < n; o += 32)
            {
                const int length = std::min (32, n - o);
                float c = refCutoff.skip (length);
                c *= (float) std::pow (2.0, 2.0 * depth * std::sin (start + o * inc));
                refFilter.setCutoffFrequency (juce::jlimit (20.0f, 20000.0f, c));
                juce::dsp::AudioBlock<float> block (x);
                auto sub = block.getSubBlock ((size_t) o, (size_t) length);
                refFilter.process (juce::dsp::ProcessContextReplacing<float> (sub));
            }
        };

        // One silent block hands the twin's voices their settings, which then stay as they are.
        juce::AudioBuffer<float> x (2, 128);
        subject.render (1);
        twin.render (1);
        x.setSize (2, 1, false, false, true);
        x.clear();
        reference (x, 1);

        int done = 0, block = 0;
        float worst = 0.0f, loudest = 0.0f;
        while (done < 4800)
        {
            juce::MidiBuffer events;
            if (block == 0)
                for (int key : { 57, 60, 64 })
                    events.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 40), 0);
            if (done <= 3000 && done + blockSize > 3000)
                events.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            if (block == 0)
                velocity = 40.0f / 127.0f;

            subject.midi = events;
            const auto& out = subject.render (blockSize);

            x.setSize (2, blockSize, false, false, true);
            x.clear();
            inside (twin.p).synth.renderNextBlock (x, events, 0, blockSize);
            reference (x, blockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - x.getSample (ch, i)));
                    loudest = std::max (loudest, std::abs (x.getSample (ch, i)));
                }
            done += blockSize;
            ++block;
        }
        EXPECT_GT (loudest, 0.01f);
        EXPECT_LE (worst, 1.0e-6f);
    }
}

// A twin at full volume shows what the subject would have played: the subject's output must be
// the twin's times a straight 20 ms ramp, then silence.
TEST (BlockRendering, MasterVolumeStepRampsToSilenceIn20MsWithoutAClick)
{
    ProcessorRig subject, twin;
    for (auto* r : { &subject, &twin })
    {
        r->set ("attackTime", 0.01f);
        r->set ("reverbMix", 0.3f);
        r->p.seedRandom (11);
        r->prepare (48000.0, 256);
        for (int key : { 50, 57, 62, 66 })
            r->noteOn (key, 110);
        for (int b = 0; b < 10; ++b)
            r->render (256);
    }

    subject.set ("masterVolume", 0.0f);
    int index = 0;
    float loudest = 0.0f;
    for (int b = 0; b < 6; ++b)
    {
        const auto& out = subject.render (256);
        const auto& ref = twin.render (256);
        for (int i = 0; i < 256; ++i, ++index)
        {
            const float gain = std::max (0.0f, 1.0f - (float) (index + 1) / 960.0f);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float expected = ref.getSample (ch, i) * gain;
                loudest = std::max (loudest, std::abs (ref.getSample (ch, i)));
                if (index >= 959)
                    ASSERT_EQ (out.getSample (ch, i), 0.0f) << "sample " << index;
                else
                    ASSERT_NEAR (out.getSample (ch, i), expected, 1.0e-5f) << "sample " << index;
            }
        }
    }
    EXPECT_GT (loudest, 0.01f);

    // Steady at 0: silent whatever plays.
    subject.noteOn (72, 127);
    for (int b = 0; b < 4; ++b)
    {
        const auto& out = subject.render (256);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (out.getMagnitude (ch, 0, 256), 0.0f);
    }
}

// Some hosts flush MIDI with blocks of no samples; their notes must still start and stop.
TEST (BlockRendering, BlockWithoutSamplesStillDeliversItsMidi)
{
    ProcessorRig r;
    r.prepare (48000.0, 256);
    r.noteOn (60, 90);
    r.render (256);
    const auto* held = r.voicePlaying (60);
    ASSERT_NE (held, nullptr);
    ASSERT_TRUE (held->isKeyDown());

    r.noteOff (60);
    r.noteOn (72, 30);
    r.render (0);
    EXPECT_FALSE (held->isKeyDown());
    EXPECT_NE (r.voicePlaying (72), nullptr);
    EXPECT_FLOAT_EQ (inside (r.p).lastVelocity.load(), 30.0f / 127.0f);
}

// A host may send more samples than it announced. Such a block must sound exactly like the same
// samples sent in blocks of the announced size.
TEST (BlockRendering, BlockLongerThanAnnouncedPlaysLikeAnnouncedBlocks)
{
    ProcessorRig subject, twin;
    for (auto* r : { &subject, &twin })
    {
        for (auto* id : { "chorusMix", "delayMix", "reverbMix" })
            r->set (id, 0.4f);
        r->set ("eqLowGain", 5.0f);
        r->set ("attackTime", 0.005f);
        r->p.seedRandom (5);
        r->prepare (48000.0, 64);
    }

    float worst = 0.0f, loudest = 0.0f;
    for (int block = 0; block < 12; ++block)
    {
        if (block == 0)
        {
            subject.noteOn (60, 100, 10);
            subject.noteOn (67, 80, 150);
        }
        if (block == 6)
            subject.noteOff (60, 200);
        const auto events = subject.midi;
        const juce::AudioBuffer<float> out (subject.render (256));

        for (int part = 0; part < 4; ++part)
        {
            twin.midi.addEvents (events, part * 64, 64, -part * 64);
            const auto& ref = twin.render (64);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                {
                    worst = std::max (worst, std::abs (out.getSample (ch, part * 64 + i) - ref.getSample (ch, i)));
                    loudest = std::max (loudest, std::abs (ref.getSample (ch, i)));
                }
        }
    }
    EXPECT_GT (loudest, 0.01f);
    EXPECT_LE (worst, 1.0e-6f);
}

// Events a host stamps at or after the end of a block reach the voices at the block's end, as the
// synthesiser treats them, also when the block is longer than announced: a lost note-off would hang.
TEST (BlockRendering, EventsAtTheEndOfAnOversizedBlockAreNotLost)
{
    ProcessorRig r;
    r.prepare (48000.0, 64);
    r.noteOn (60, 90);
    r.render (200);
    const auto* held = r.voicePlaying (60);
    ASSERT_NE (held, nullptr);
    ASSERT_TRUE (held->isKeyDown());

    r.noteOff (60, 200);
    r.noteOn (72, 30, 260);
    r.render (200);
    EXPECT_FALSE (held->isKeyDown());
    EXPECT_NE (r.voicePlaying (72), nullptr);
    EXPECT_FLOAT_EQ (inside (r.p).lastVelocity.load(), 30.0f / 127.0f);
}

// While bypassed, the delay is neither fed nor cleared: switched back on, its echoes continue from
// where they stood, exactly as in a twin that was never bypassed, only later by the bypassed time.
TEST (BlockRendering, BypassedEffectKeepsItsStateUntilSwitchedBackOn)
{
    ProcessorRig subject, twin;
    for (auto* r : { &subject, &twin })
    {
        r->set ("attackTime", 0.001f);
        r->set ("releaseTime", 0.01f);
        r->set ("delayMix", 1.0f);
        r->set ("delayFeedback", 0.9f);
        r->set ("delayTime", 0.4f);
        r->p.seedRandom (3);
        r->prepare (48000.0, 480);
        r->noteOn (60, 120);
        for (int b = 0; b < 60; ++b) // 0.6 s: the note has ended, only echoes remain
        {
            if (b == 5)
                r->noteOff (60);
            r->render (480);
        }
    }

    subject.set ("delayBypass", 1.0f);
    for (int b = 0; b < 20; ++b)
        EXPECT_EQ (subject.render (480).getMagnitude (0, 480), 0.0f);
    subject.set ("delayBypass", 0.0f);

    float worst = 0.0f, loudest = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        const juce::AudioBuffer<float> out (subject.render (480));
        const auto& ref = twin.render (480);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
            {
                worst = std::max (worst, std::abs (out.getSample (ch, i) - ref.getSample (ch, i)));
                loudest = std::max (loudest, std::abs (ref.getSample (ch, i)));
            }
    }
    EXPECT_GT (loudest, 0.01f);
    EXPECT_LE (worst, 1.0e-6f);
}

// The same MIDI at any block size: every note starts and stops at its own sample. Events a few
// samples apart, stolen voices, late sub-voices under their fades, a wave position far from where a
// fresh voice's oscillators start, delay and reverb. The position LFOs rest (they move once per block
// by design) and the cutoff is steady (it steps every 32 samples from each block's start), so the
// renders agree to float rounding; a note one sample early or late would differ by far more.
TEST (BlockRendering, NotesStartAndStopAtTheirOwnSampleWhateverTheBlockSize)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (int i = 0; i < 12; ++i)
    {
        const int start = 500 + 1601 * i + (i % 3) * 7, key = 40 + (i * 7) % 36;
        events.emplace_back (start, juce::MidiMessage::noteOn (1, key, (juce::uint8) (60 + 5 * i)));
        events.emplace_back (start + 2203, juce::MidiMessage::noteOff (1, key));
        if (i % 4 == 0)
            events.emplace_back (start + 3, juce::MidiMessage::noteOn (1, key + 2, (juce::uint8) 90));
    }
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    constexpr int length = 36000;

    auto render = [&events] (int blockSize)
    {
        ProcessorRig r;
        for (auto* id : { "lfoDepth", "lfoDepth2" })
            r.set (id, 0.0f);
        r.set ("wavetablePos", 1.0f);
        r.set ("attackTime", 0.001f);
        r.set ("releaseTime", 0.3f);
        r.set ("delayMix", 0.3f);
        r.set ("reverbMix", 0.3f);
        r.p.seedRandom (17);
        r.prepare (48000.0, blockSize);

        juce::AudioBuffer<float> out (2, length);
        size_t next = 0;
        for (int pos = 0; pos < length; pos += blockSize)
        {
            const int n = std::min (blockSize, length - pos);
            for (; next < events.size() && events[next].first < pos + n; ++next)
                r.midi.addEvent (events[next].second, events[next].first - pos);
            const auto& block = r.render (n);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, pos, block, ch, 0, n);
        }
        return out;
    };

    const auto reference = render (1);
    const float peak = reference.getMagnitude (0, length);
    ASSERT_GT (peak, 0.05f);
    for (int blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        const auto out = render (blockSize);
        float worst = 0.0f;
        int where = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float d = std::abs (out.getSample (ch, i) - reference.getSample (ch, i));
                if (d > worst)
                {
                    worst = d;
                    where = i;
                }
            }
        EXPECT_LT (worst, peak * 1.0e-4f) << "at sample " << where;
    }
}
