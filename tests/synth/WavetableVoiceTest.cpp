/*
 * Tests WavetableVoice through a VoiceRig that places one voice in a framework synthesiser, with
 * the sine bank as A, bank 0 as B, and the chord, tuning and random helpers that its block
 * settings point to. Each test edits rig.settings, starts a note (beginBlock, then synth.noteOn)
 * and renders blocks through beginBlock and renderNextBlock. It then checks oscillator, sub-voice,
 * envelope, display or audio state against values rebuilt here: replayed random draws, the
 * rational-sine LFO, the quintic fade and the per-block smoothing factor. Many tests isolate one
 * sub-voice by rendering the same seeded note with and without it and subtracting.
 */
#include <gtest/gtest.h>

#include "synth/BankCache.h"
#include "synth/ChordGenerator.h"
#include "synth/OscillatorKernel.h"
#include "synth/PitchExpression.h"
#include "synth/WavetableData.h"
#include "synth/WavetableVoice.h"
#include "tuning/TuningEngine.h"

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr int sineBank = WavetableData::sineBankIndex;

    // One voice inside a synthesiser, with the helpers the processor would hand it.
    struct VoiceRig
    {
        // The seed feeds the shared juce::Random that note-on draws from. Two rigs with equal
        // seeds and settings get the same chords, delays, pans and LFO offsets, which the
        // twin-versus-subject comparisons below depend on.
        explicit VoiceRig (juce::int64 seed = 1234, double rate = 48000.0, int blockSize = 512)
            : random (seed), sampleRate (rate), preparedSize (blockSize)
        {
            synth.addSound (new WavetableSound());
            synth.setCurrentPlaybackSampleRate (rate);
            voice = addVoice();

            auto& cache = WavetableData::BankCache::getInstance();
            // With bank A on the sine bank, the main layers can be predicted as plain sines
            // whenever gainB is 0.
            settings.bankA = cache.getBank (sineBank);
            settings.bankB = cache.getBank (0);
            // Instant attack and decay to full sustain: a note is at level 1 from its first sample
            // unless a test changes these.
            settings.attackTime = 0.0f;
            settings.decayTime = 0.0f;
            settings.sustainLevel = 1.0f;
            settings.releaseTime = 0.5f;
            settings.enabledDegrees = &degrees;
            settings.numDegrees = 12;
            settings.chordGenerator = &chords;
            settings.tuningEngine = &tuning;
            settings.random = &random;
        }

        // Another prepared voice for the same synthesiser; it receives settings when rendered.
        WavetableVoice* addVoice()
        {
            auto* v = static_cast<WavetableVoice*> (synth.addVoice (new WavetableVoice()));
            // The four envelope values match the rig's attack, decay, sustain and release
            // settings.
            v->prepare (sampleRate, preparedSize, { 0.0f, 0.0f, 1.0f, 0.5f });
            return v;
        }

        void noteOn (int key, float velocity = 1.0f)
        {
            // The note-on reads its chord generator, tuning, degrees and random generator from the
            // settings handed over here, so those settings must reach the voice first.
            voice->beginBlock (settings);
            synth.noteOn (1, key, velocity);
        }

        // One block through the voice alone, as the processor runs it.
        void render (juce::AudioBuffer<float>& buffer, int start, int n)
        {
            // Settings are re-applied before every block. Tests that change a field between blocks
            // expect it to take effect from that block on.
            voice->beginBlock (settings);
            voice->renderNextBlock (buffer, start, n);
        }

        juce::AudioBuffer<float> renderBlocks (int numBlocks, int blockSize, int channels = 2)
        {
            juce::AudioBuffer<float> out (channels, numBlocks * blockSize);
            // Rendering adds into the buffer (OutputChannelLayouts subtracts a prefilled 0.25), so
            // the buffer starts cleared.
            out.clear();
            for (int b = 0; b < numBlocks; ++b)
                render (out, b * blockSize, blockSize);
            return out;
        }

        juce::Synthesiser synth;
        ChordGenerator chords;
        TuningEngine tuning;
        juce::Random random;
        std::vector<int> degrees { 0, 4, 7 };
        VoiceBlockSettings settings;
        WavetableVoice* voice = nullptr;
        double sampleRate;
        int preparedSize;
    };

    // Wraps to [0, 1) for finite x, also for negatives: -0.25 gives 0.75. It predicts oscillator
    // phases after whole-sample advances.
    float fractionalPart (float x) { return x - std::floor (x); }

    // The LFO shape the voice uses for positions: Bhaskara's rational sine, in single precision.
    float rationalSine (float x)
    {
        constexpr float pi = 3.1415927f;
        // Valid for x in [0, 2π). The second half is shifted back by π and negated, so
        // rationalSine(3π/2) is -rationalSine(π/2). At π/2, q is about 2.4674, and s is 39.478 /
        // 39.478, which is 1 up to rounding.
        const bool negate = x >= pi;
        if (negate)
            x -= pi;
        const float q = x * (pi - x);
        const float s = 16.0f * q / (49.348026f - 4.0f * q);
        return negate ? -s : s;
    }

    // The shape of every fade: level, first and second derivatives at both ends.
    float fadeShape (float x)
    {
        // This is 6x⁵ - 15x⁴ + 10x³. It gives 0 at 0, 1 at 1 and exactly 0.5 at 0.5, with flat
        // ends.
        return x * x * x * (x * (x * 6.0f - 15.0f) + 10.0f);
    }

    float blockLambda (double sampleRate, int n)
    {
        // c is the per-sample step of a one-pole smoother with a 0.25 s time constant. The result
        // is the share of the remaining gap closed after n samples. At 48 kHz and n = 480, that is
        // 1 - e^-0.04 ≈ 0.0392.
        const float c = (float) (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
        return 1.0f - std::pow (1.0f - c, (float) n);
    }
}

//==============================================================================
// Note-on set-up

TEST (WavetableVoice, NoteOnDrawsInTheDocumentedOrder)
{
    struct Case { float detune, timing; };
    // Detune and timing are switched off independently, because a zero amount skips its draw: the
    // replay below draws detune only when it is above 0, and a delay only when maxDelay is above
    // 0.
    for (const Case c : { Case { 5.0f, 10.0f }, Case { 0.0f, 10.0f }, Case { 5.0f, 0.0f }, Case { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "detune " << c.detune << " timing " << c.timing);
        VoiceRig rig (99);
        rig.settings.detuneRandom = c.detune;
        rig.settings.timingRandom = c.timing;
        rig.settings.spacing = 0.5f;
        rig.settings.inversion = 0.3f;
        rig.settings.voiceCount = 4;
        rig.settings.complexity = 0.3f;
        rig.settings.stereoSpread = 1.0f;
        rig.settings.voicingMode = (int) VoicingMode::Close;
        rig.noteOn (64);

        // The chord is rebuilt with the same arguments the voice is expected to use: key 64,
        // degree offset 0, the rig's degrees, 12 sub-voices, close voicing.
        const auto chord = rig.chords.distributeVoices (64, 0, rig.degrees, 12, VoicingMode::Close);
        // 10 ms at 48 kHz is at most 480 samples of start delay.
        const int maxDelay = (int) (c.timing / 1000.0 * 48000.0);
        // A generator with the rig's seed replays the voice's draws in the order it must make
        // them.
        juce::Random replay (99);
        auto* v = rig.voice;
        // All 12 sub-voices are set up even though voiceCount is 4; the count only decides which
        // start with activeGain 1.
        ASSERT_EQ (v->getNumSubVoices(), 12);

        for (int i = 0; i < 12; ++i)
        {
            SCOPED_TRACE (i);
            const int note = chord[(size_t) i].note;
            // Per sub-voice, the order is: detune (when on), up-octave draw, down-octave draw,
            // spacing draw, inversion draw. An octave draw below 0.6 moves one octave, below 0.9
            // two, otherwise three, with keys clamped to 0..127.
            const float detune = c.detune > 0.0f ? c.detune * (2.0f * replay.nextFloat() - 1.0f) : 0.0f;
            const float u = replay.nextFloat();
            const int upKey = std::min (127, note + 12 * (u < 0.6f ? 1 : u < 0.9f ? 2 : 3));
            const float d = replay.nextFloat();
            const int downKey = std::max (0, note - 12 * (d < 0.6f ? 1 : d < 0.9f ? 2 : 3));
            const float spacingDraw = replay.nextFloat();
            const float inversionDraw = replay.nextFloat();

            // Detune is in cents, so 5 cents scales the frequency by 2^(5/1200) ≈ 1.00289. The
            // same ratio applies to all three keys.
            const double ratio = std::pow (2.0, detune / 1200.0);
            EXPECT_FLOAT_EQ (v->getOscillator (WavetableVoice::aMain, i).frequency,
                             (float) (rig.tuning.getFrequencyForNote (note) * ratio));
            EXPECT_FLOAT_EQ (v->getOscillator (WavetableVoice::bUp, i).frequency,
                             (float) (rig.tuning.getFrequencyForNote (upKey) * ratio));
            EXPECT_FLOAT_EQ (v->getOscillator (WavetableVoice::aDown, i).frequency,
                             (float) (rig.tuning.getFrequencyForNote (downKey) * ratio));

            // Display records hold the 12 main keys, then the 12 up keys, then the 12 down keys.
            const auto display = v->getDisplayData();
            EXPECT_EQ (display.records[(size_t) i].key, note);
            EXPECT_EQ (display.records[(size_t) (12 + i)].key, upKey);
            EXPECT_EQ (display.records[(size_t) (24 + i)].key, downKey);

            const SubVoice& sv = v->getSubVoice (i);
            EXPECT_EQ (sv.spacingDraw, spacingDraw);
            EXPECT_EQ (sv.inversionDraw, inversionDraw);
            // Layers start fully on or off at note-on: the up layer is on when the draw is at or
            // below spacing 0.5, the down layer when the draw is at or below inversion 0.3.
            EXPECT_EQ (sv.upWeight, spacingDraw <= 0.5f ? 1.0f : 0.0f);
            EXPECT_EQ (sv.downWeight, inversionDraw <= 0.3f ? 1.0f : 0.0f);
            EXPECT_EQ (sv.complexityThreshold, chord[(size_t) i].complexityThreshold);
            EXPECT_EQ (sv.complexityGain, ChordGenerator::complexityGain (sv.complexityThreshold, 0.3f));
            EXPECT_EQ (sv.activeGain, i < 4 ? 1.0f : 0.0f);
            EXPECT_EQ (sv.delayCounter, 0);

            // Sub-voice 0 makes none of the later draws: it starts at once, centred, with LFO
            // offset 0.
            if (i == 0)
            {
                EXPECT_EQ (sv.startDelaySamples, 0);
                EXPECT_EQ (sv.basePan, 0.0f);
                EXPECT_EQ (sv.lfoPhaseOffset, 0.0f);
                continue;
            }

            // The other sub-voices then draw, in this order, a delay in [0, maxDelay], a pan
            // jitter of ±0.05 and an LFO offset in [0, 2π).
            const int delay = maxDelay > 0 ? replay.nextInt (maxDelay + 1) : 0;
            // Odd sub-voices go right and even ones left, further out as i grows. Sub-voice 11
            // sits at ±1 plus jitter, clamped to [-1, 1].
            const float side = i % 2 == 1 ? 1.0f : -1.0f;
            const float basePan = juce::jlimit (-1.0f, 1.0f, side * ((float) i / 11.0f) + 0.05f * (2.0f * replay.nextFloat() - 1.0f));
            const float lfoOffset = replay.nextFloat() * twoPi;
            EXPECT_EQ (sv.startDelaySamples, delay);
            EXPECT_LE (sv.startDelaySamples, maxDelay);
            EXPECT_EQ (sv.basePan, basePan);
            EXPECT_EQ (sv.lfoPhaseOffset, lfoOffset);
            // With spread 1, pan equals basePan, except sub-voice 1, which is held within ±0.15.
            EXPECT_EQ (sv.pan, i == 1 ? juce::jlimit (-0.15f, 0.15f, basePan) : basePan);
        }

        // Exactly as many draws as replayed: the shared generator continues in step.
        EXPECT_EQ (rig.random.nextInt(), replay.nextInt());
    }
}

TEST (WavetableVoice, KeysBeyondTheTableSoundAtItsEdges)
{
    VoiceRig rig;
    // One degree with quintal voicing stacks sub-voices upward far enough that sub-voice 11 lands
    // on key 137, above the table.
    rig.degrees = { 0 };
    rig.settings.detuneRandom = 0.0f;
    rig.settings.voicingMode = (int) VoicingMode::Quintal;
    rig.noteOn (60);

    const auto display = rig.voice->getDisplayData();
    // The record keeps the key as computed, but its frequency is that of key 127; the up key
    // itself is clamped to 127.
    EXPECT_EQ (display.records[11].key, 137);
    EXPECT_EQ (display.records[11].frequency, (float) rig.tuning.getFrequencyForNote (127));
    EXPECT_EQ (display.records[12 + 11].key, 127);
    EXPECT_EQ (display.records[12 + 11].frequency, (float) rig.tuning.getFrequencyForNote (127));
}

TEST (WavetableVoice, FallsBackToOneEqualTemperedSubVoice)
{
    // The fallback is reached two ways: no chord generator, or a degree list with nothing in it.
    for (const bool noHelpers : { true, false })
    {
        SCOPED_TRACE (noHelpers ? "no block settings yet" : "empty degree list");
        VoiceRig rig (7);
        std::vector<int> none;
        if (noHelpers)
            rig.settings.chordGenerator = nullptr;
        else
            rig.settings.enabledDegrees = &none;
        // Non-zero detune and timing show that the fallback ignores them: no draw is made and no
        // delay is set.
        rig.settings.detuneRandom = 20.0f;
        rig.settings.timingRandom = 50.0f;
        rig.noteOn (57);

        auto* v = rig.voice;
        ASSERT_EQ (v->getNumSubVoices(), 1);
        const SubVoice& sv = v->getSubVoice (0);
        EXPECT_EQ (sv.complexityGain, 1.0f);
        EXPECT_EQ (sv.activeGain, 1.0f);
        EXPECT_EQ (sv.upWeight, 0.0f);
        EXPECT_EQ (sv.downWeight, 0.0f);
        EXPECT_EQ (sv.spacingDraw, 1.0f);
        EXPECT_EQ (sv.inversionDraw, 1.0f);
        EXPECT_EQ (sv.startDelaySamples, 0);
        EXPECT_EQ (sv.pan, 0.0f);
        for (int set = 0; set < WavetableVoice::numOscillatorSets; ++set)
            EXPECT_FLOAT_EQ (v->getOscillator ((WavetableVoice::OscillatorSet) set, 0).frequency, 220.0f);

        // No draws were made.
        juce::Random untouched (7);
        EXPECT_EQ (rig.random.nextInt(), untouched.nextInt());

        // It sounds, centred, and only while its helpers are absent does it keep to one sub-voice.
        const auto out = rig.renderBlocks (2, 256);
        // It must be audible, and with pan 0 left must equal right sample for sample.
        EXPECT_GT (out.getMagnitude (0, 0, 512), 0.01f);
        for (int k = 0; k < 512; ++k)
            ASSERT_NEAR (out.getSample (0, k), out.getSample (1, k), 1.0e-6f);
    }
}

TEST (WavetableVoice, UnusableFrequenciesPlayAsSilenceNotNoise)
{
    VoiceRig rig;
    rig.noteOn (60);
    auto* v = rig.voice;
    // A NaN, a negative and an infinite frequency are handed straight to the sub-voice set-up,
    // bypassing the tuning engine.
    v->initializeSingleSubVoice (0, 60, std::nan (""), 72, -5.0, 48, std::numeric_limits<double>::infinity());

    for (auto set : { WavetableVoice::aMain, WavetableVoice::bUp, WavetableVoice::aDown })
    {
        const auto& osc = v->getOscillator (set, 0);
        EXPECT_TRUE (std::isfinite (osc.frequency));
        EXPECT_GE (osc.frequency, 0.0f);
        EXPECT_TRUE (std::isfinite (osc.phaseIncrement));
    }
    // The NaN and the negative frequency both become 0. The infinite one only has to end up finite
    // and non-negative.
    EXPECT_EQ (v->getOscillator (WavetableVoice::aMain, 0).frequency, 0.0f);
    EXPECT_EQ (v->getOscillator (WavetableVoice::aUp, 0).frequency, 0.0f);

    const auto out = rig.renderBlocks (4, 128);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < out.getNumSamples(); ++k)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, k)));
    // Even after rendering, the phases of these oscillators stay in [0, 1).
    for (auto set : { WavetableVoice::aMain, WavetableVoice::aDown })
    {
        const float phase = v->getOscillator (set, 0).phase;
        EXPECT_GE (phase, 0.0f);
        EXPECT_LT (phase, 1.0f);
    }
}

//==============================================================================
// Block evolution

TEST (WavetableVoice, VoiceCountChangesFadeWithTheTimeConstant)
{
    VoiceRig rig;
    rig.settings.voiceCount = 12;
    rig.settings.complexity = 1.0f;
    rig.noteOn (60);
    // One block at full count first, so every activeGain has settled at 1 before the change.
    rig.renderBlocks (1, 480);

    const float lambda = blockLambda (48000.0, 480);
    // After one 480-sample block, sub-voices above the new count have fallen by lambda (about
    // 0.0392), to about 0.9608. Those below it stay exactly 1.
    rig.settings.voiceCount = 4;
    rig.renderBlocks (1, 480);
    auto* v = rig.voice;
    EXPECT_EQ (v->getSubVoice (3).activeGain, 1.0f);
    EXPECT_NEAR (v->getSubVoice (4).activeGain, 1.0f - lambda, 1.0e-6f);
    EXPECT_NEAR (v->getSubVoice (11).activeGain, 1.0f - lambda, 1.0e-6f);

    // 0.25 s time constant: after one second about e^-4 is left.
    rig.renderBlocks (99, 480);
    // 1 + 99 blocks of 480 samples is 48000 samples, one second, and e^-4 ≈ 0.0183.
    EXPECT_NEAR (v->getSubVoice (4).activeGain, std::exp (-4.0f), 2.0e-3f);
    EXPECT_EQ (v->getDisplayData().activeGain[4], v->getSubVoice (4).activeGain);

    // Raised again, they come back with the pitches chosen at note start.
    const float frequency = v->getOscillator (WavetableVoice::aMain, 7).frequency;
    rig.settings.voiceCount = 12;
    rig.renderBlocks (100, 480);
    // Starting near e^-4 and closing 1 - e^-4 of the gap leaves about 1 - e^-4 + e^-8, within the
    // tolerance.
    EXPECT_NEAR (v->getSubVoice (7).activeGain, 1.0f - std::exp (-4.0f), 2.0e-3f);
    EXPECT_EQ (v->getOscillator (WavetableVoice::aMain, 7).frequency, frequency);
}

TEST (WavetableVoice, SpacingAndInversionChooseTheSoundingLayers)
{
    // Only sub-voice 0 sounds (one voice), centred, on the sine bank: the output is the sum of
    // the sounding layers' sines, each cos(pi/4) / 12 times the velocity.
    struct Case { float spacing, inversion; bool main, up, down; };
    // The main layer sounds only while neither the up nor the down layer is on. Spacing 1 turns up
    // on, inversion 1 turns down on.
    const Case cases[] { { 0, 0, true, false, false }, { 1, 0, false, true, false },
                         { 0, 1, false, false, true }, { 1, 1, false, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "spacing " << c.spacing << " inversion " << c.inversion);
        VoiceRig rig;
        rig.settings.voiceCount = 1;
        rig.settings.gainB = 0.0f;
        rig.settings.spacing = c.spacing;
        rig.settings.inversion = c.inversion;
        rig.noteOn (60, 0.5f);

        const auto* v = rig.voice;
        const float incMain = v->getOscillator (WavetableVoice::aMain, 0).phaseIncrement;
        const float incUp = v->getOscillator (WavetableVoice::aUp, 0).phaseIncrement;
        const float incDown = v->getOscillator (WavetableVoice::aDown, 0).phaseIncrement;

        const auto out = rig.renderBlocks (4, 256);
        // Velocity 0.5, times the centred equal-power gain cos(π/4), divided by 12.
        const float level = 0.5f * std::cos (0.7853982f) / 12.0f;
        for (int k = 0; k < out.getNumSamples(); ++k)
        {
            // The prediction assumes each layer starts at phase 0 and advances by its increment
            // every sample. The 2e-4 tolerance absorbs float drift over 1024 samples.
            auto layer = [k] (bool on, float inc) { return on ? std::sin (twoPi * fractionalPart ((float) k * inc)) : 0.0f; };
            const float expected = level * (layer (c.main, incMain) + layer (c.up, incUp) + layer (c.down, incDown));
            ASSERT_NEAR (out.getSample (0, k), expected, 2.0e-4f) << k;
        }
    }
}

TEST (WavetableVoice, LayerWeightsFollowChangedAmountsSmoothly)
{
    VoiceRig rig;
    rig.settings.spacing = 0.0f;
    rig.settings.inversion = 0.0f;
    rig.noteOn (60);
    // Spacing is raised after the note-on set the up weights to 0, so they now glide rather than
    // jump.
    rig.settings.spacing = 1.0f;
    rig.renderBlocks (1, 256);
    // For 256 samples at 48 kHz, lambda is 1 - e^-0.0213 ≈ 0.0211: the share the weight moves in
    // one block.
    const float lambda = blockLambda (48000.0, 256);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR (rig.voice->getSubVoice (i).upWeight, lambda, 1.0e-6f);
        EXPECT_EQ (rig.voice->getSubVoice (i).downWeight, 0.0f);
    }
}

TEST (WavetableVoice, PanningSpreadsSubVoicesWithEqualPower)
{
    for (const float spread : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (spread);
        VoiceRig rig;
        rig.settings.stereoSpread = spread;
        rig.settings.voiceCount = 12;
        rig.settings.complexity = 1.0f;
        rig.settings.timingRandom = 0.0f;
        rig.noteOn (60);

        for (int i = 0; i < 12; ++i)
        {
            const SubVoice& sv = rig.voice->getSubVoice (i);
            // Pan is basePan scaled by spread; sub-voice 1 is additionally held within ±0.15.
            const float expected = i == 1 ? juce::jlimit (-0.15f, 0.15f, sv.basePan * spread) : sv.basePan * spread;
            EXPECT_EQ (sv.pan, expected) << i;
        }
        EXPECT_LE (std::abs (rig.voice->getSubVoice (1).pan), 0.15f);

        const auto out = rig.renderBlocks (2, 256);
        float maxSideDifference = 0.0f;
        for (int k = 0; k < 512; ++k)
            maxSideDifference = std::max (maxSideDifference, std::abs (out.getSample (0, k) - out.getSample (1, k)));

        if (spread < 0.5f)
        {
            EXPECT_LT (maxSideDifference, 1.0e-6f); // all centred: left = right = cos(pi/4)
        }
        else
        {
            EXPECT_GT (maxSideDifference, 0.01f);
        }
    }
}

TEST (WavetableVoice, SubVoicesAlternateSidesWithEqualPowerGains)
{
    // The same note with sub-voices 0..i-1 and with 0..i sounding differs by sub-voice i alone,
    // whose left and right parts stand in the ratio cos : sin of its pan angle.
    for (const int i : { 1, 2, 3, 10 })
    {
        SCOPED_TRACE (i);
        // Each run is a fresh rig with seed 11, so the draws match, and voiceCount changes only
        // which sub-voices sound.
        auto play = [i] (int voiceCount, float& pan)
        {
            VoiceRig rig (11);
            rig.settings.stereoSpread = 1.0f;
            rig.settings.timingRandom = 0.0f;
            rig.settings.complexity = 1.0f;
            rig.settings.voiceCount = voiceCount;
            rig.noteOn (60);
            pan = rig.voice->getSubVoice (i).pan;
            return rig.renderBlocks (2, 256);
        };

        float pan = 0.0f, samePan = 0.0f;
        const auto without = play (i, pan);
        const auto with = play (i + 1, samePan);
        ASSERT_EQ (pan, samePan);
        EXPECT_EQ (pan > 0.0f, i % 2 == 1); // odd sub-voices to the right, even ones to the left

        // Pan -1 maps to angle 0, 0 to π/4, 1 to π/2. Left ∝ cos(angle) and right ∝ sin(angle), so
        // left·sin equals right·cos.
        const float angle = (pan + 1.0f) * 0.5f * 1.5707964f;
        float loudest = 0.0f;
        for (int k = 0; k < with.getNumSamples(); ++k)
        {
            const float left = with.getSample (0, k) - without.getSample (0, k);
            const float right = with.getSample (1, k) - without.getSample (1, k);
            loudest = std::max (loudest, std::abs (left) + std::abs (right));
            ASSERT_NEAR (left * std::sin (angle), right * std::cos (angle), 1.0e-6f) << k;
        }
        // Guards against the ratio check passing on silence.
        EXPECT_GT (loudest, 0.01f);
    }
}

TEST (WavetableVoice, StartDelaysHoldSubVoicesBackWhileTheirOscillatorsRun)
{
    // timingRandom 100 ms at 48 kHz: up to 4800 samples. The same note with one and with two
    // sub-voices sounding differs exactly by sub-voice 1, which must be silent before its delay.
    auto play = [] (int voiceCount)
    {
        VoiceRig rig (2024);
        rig.settings.timingRandom = 100.0f;
        rig.settings.voiceCount = voiceCount;
        rig.noteOn (60);
        // The delay comes from seed 2024; the outer assertions require it to exceed one block.
        const int delay = rig.voice->getSubVoice (1).startDelaySamples;
        // osc is a reference, so reading it after rendering gives the state after the block.
        const auto& osc = rig.voice->getOscillator (WavetableVoice::aMain, 1);
        const float inc = osc.phaseIncrement;
        auto out = rig.renderBlocks (1, 512);
        // Held back for the whole first block: counted, and the phase ran on silently.
        if (delay > 512)
        {
            EXPECT_EQ (rig.voice->getSubVoice (1).delayCounter, 512);
            // While held back, the oscillator still advances, by 512 increments from phase 0.
            EXPECT_EQ (osc.phase, fractionalPart (inc * 512.0f));
        }
        auto rest = rig.renderBlocks (19, 512);
        // The first block and the other 19 are stitched into one 10240-sample buffer per channel.
        juce::AudioBuffer<float> all (2, 20 * 512);
        all.copyFrom (0, 0, out, 0, 0, 512);
        all.copyFrom (1, 0, out, 1, 0, 512);
        all.copyFrom (0, 512, rest, 0, 0, 19 * 512);
        all.copyFrom (1, 512, rest, 1, 0, 19 * 512);
        return std::make_pair (all, delay);
    };

    const auto [one, delay] = play (1);
    const auto [two, sameDelay] = play (2);
    ASSERT_EQ (delay, sameDelay);
    ASSERT_GT (delay, 512);
    ASSERT_LE (delay, 4800);

    // Up to its delay, sub-voice 1 adds nothing at all, so the two outputs agree bit for bit.
    for (int k = 0; k < delay; ++k)
        ASSERT_EQ (one.getSample (0, k), two.getSample (0, k)) << k;

    float after = 0.0f;
    for (int k = delay; k < delay + 64; ++k)
        after = std::max (after, std::abs (one.getSample (0, k) - two.getSample (0, k)));
    EXPECT_GT (after, 1.0e-3f);
    EXPECT_NE (one.getSample (0, delay), two.getSample (0, delay)); // enters mid-cycle, not at phase 0
}

// Sub-voice 1 alone is the difference between the note with two and with one sub-voice sounding.
// Centred, on the main layer of the sine bank, it must be silent up to its delay and then its sine,
// from the phase it ran on to while waiting, under the envelope and a fade of 3 ms, or of the attack
// time when that is shorter: it never comes in more softly than the note itself began.
TEST (WavetableVoice, DelayedSubVoicesFadeInFromTheSampleTheyEnter)
{
    struct Case { float attack; double rate; int fade; };
    // Fade lengths: attack 0 gives none; attack 1 ms gives 48 samples (shorter than 3 ms); 10 ms
    // gives the 3 ms fade of 144 samples; and 0.5 s at 96 kHz gives 3 ms = 288 samples.
    const Case cases[] { { 0.0f, 48000.0, 0 }, { 0.001f, 48000.0, 48 }, { 0.01f, 48000.0, 144 }, { 0.5f, 96000.0, 288 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "attack " << c.attack << " s at " << c.rate << " Hz");
        constexpr int length = 8192; // one block: the phase at entry is a single advance
        float increment = 0.0f;
        int delay = 0;
        auto play = [&] (int voiceCount)
        {
            VoiceRig rig (2024, c.rate, length);
            rig.settings.attackTime = c.attack;
            rig.settings.timingRandom = 30.0f;
            rig.settings.voiceCount = voiceCount;
            rig.settings.stereoSpread = 0.0f;
            rig.settings.spacing = 0.0f;
            rig.settings.inversion = 0.0f;
            rig.noteOn (60);
            delay = rig.voice->getSubVoice (1).startDelaySamples;
            increment = rig.voice->getOscillator (WavetableVoice::aMain, 1).phaseIncrement;
            return rig.renderBlocks (1, length);
        };
        const auto one = play (1);
        const auto two = play (2);
        ASSERT_GT (delay, 100);

        // A framework ADSR with the note's parameters, stepped once per sample alongside the
        // output, predicts the note's envelope.
        juce::ADSR envelope;
        envelope.setSampleRate (c.rate);
        envelope.setParameters ({ c.attack, 0.0f, 1.0f, 0.5f });
        envelope.noteOn();

        const float level = std::cos (0.7853982f) / 12.0f;
        // The oscillator ran silently from phase 0 for delay samples before entering.
        float phase = fractionalPart (increment * (float) delay);
        for (int k = 0; k < length; ++k)
        {
            const float e = envelope.getNextSample();
            const float subVoice = two.getSample (0, k) - one.getSample (0, k);
            if (k < delay)
            {
                ASSERT_EQ (subVoice, 0.0f) << k;
                continue;
            }
            const int j = k - delay;
            // The gain uses (j + 1) / (fade + 1), so the entering sample is already above 0 and
            // the last faded sample is still below 1. With fade 48, j = 0 gives fadeShape(1/49).
            const float fadeGain = j < c.fade ? fadeShape ((float) (j + 1) / (float) (c.fade + 1)) : 1.0f;
            // The tolerance scales with the sub-voice's level, not with full scale.
            ASSERT_NEAR (subVoice, level * e * fadeGain * std::sin (twoPi * phase), 2.0e-4f * level) << "sample " << k;
            phase = fractionalPart (phase + increment);
        }
    }
}

TEST (WavetableVoice, BankChangeKeepsPhases)
{
    VoiceRig rig;
    rig.noteOn (60);
    rig.renderBlocks (3, 100);
    // Taken after 300 samples, so the phase is away from its start.
    const float phase = rig.voice->getOscillator (WavetableVoice::aUp, 5).phase;
    const float* bank3 = WavetableData::BankCache::getInstance().getBank (3);
    // The new bank must reach every bank-A oscillator at the next beginBlock, without touching
    // phases.
    rig.settings.bankA = bank3;
    rig.voice->beginBlock (rig.settings);
    EXPECT_EQ (rig.voice->getOscillator (WavetableVoice::aUp, 5).bank, bank3);
    EXPECT_EQ (rig.voice->getOscillator (WavetableVoice::aMain, 11).bank, bank3);
    EXPECT_EQ (rig.voice->getOscillator (WavetableVoice::aUp, 5).phase, phase);
}

TEST (WavetableVoice, PositionsFollowTheLfoWithinRange)
{
    VoiceRig rig;
    // Depth 0 pins every bank-A position to its centre, 0.3.
    rig.settings.lfoDepth = 0.0f;
    rig.settings.wavetablePos = 0.3f;
    rig.settings.lfoDepth2 = 0.5f;
    rig.settings.wavetablePos2 = 0.9f;
    rig.noteOn (60);

    for (double lfo = 0.0; lfo < 6.3; lfo += 0.1)
    {
        rig.settings.lfoPhaseB = lfo;
        rig.voice->beginBlock (rig.settings);
        for (int i = 0; i < 12; ++i)
        {
            EXPECT_EQ (rig.voice->getOscillator (WavetableVoice::aDown, i).position, 0.3f);
            const float b = rig.voice->getOscillator (WavetableVoice::bMain, i).position;
            float x = std::fmod (rig.voice->getSubVoice (i).lfoPhaseOffset + (float) lfo, twoPi);
            if (x < 0.0f)
                x += twoPi;
            // Bank B follows the rational sine of offset plus LFO, times depth 0.5, around 0.9,
            // clamped to [0, 1]. A sine of 1 gives 1.4, clamped to 1.
            EXPECT_FLOAT_EQ (b, juce::jlimit (0.0f, 1.0f, rationalSine (x) * 0.5f + 0.9f));
            // All sets of one bank share the same position per sub-voice.
            EXPECT_EQ (rig.voice->getOscillator (WavetableVoice::bUp, i).position, b);
        }
    }
}

// A note takes the positions of the block in force from its first sample, for every sub-voice and
// with its own LFO offsets: neither the voice's first positions nor those of its previous chord.
TEST (WavetableVoice, NewNoteTakesTheBlockPositionsAtOnce)
{
    VoiceRig rig;
    rig.settings.wavetablePos = 1.0f;
    rig.settings.lfoDepth = 0.3f;
    rig.settings.lfoPhaseA = 2.0;
    rig.settings.wavetablePos2 = 0.1f;
    rig.settings.lfoDepth2 = 0.6f;
    rig.settings.lfoPhaseB = 5.0;

    for (int key : { 60, 65 })
    {
        SCOPED_TRACE (key);
        // The second key restarts the same voice, which redraws LFO offsets; positions must come
        // from these at once.
        rig.noteOn (key);
        for (int i = 0; i < 12; ++i)
        {
            const float offset = rig.voice->getSubVoice (i).lfoPhaseOffset;
            auto expected = [offset] (double lfo, float depth, float centre)
            {
                float x = std::fmod (offset + (float) lfo, twoPi);
                return juce::jlimit (0.0f, 1.0f, rationalSine (x) * depth + centre);
            };
            EXPECT_FLOAT_EQ (rig.voice->getOscillator (WavetableVoice::aUp, i).position, expected (2.0, 0.3f, 1.0f)) << i;
            EXPECT_FLOAT_EQ (rig.voice->getOscillator (WavetableVoice::bDown, i).position, expected (5.0, 0.6f, 0.1f)) << i;
        }
        rig.renderBlocks (1, 64);
    }
}

//==============================================================================
// Output and envelope

TEST (WavetableVoice, OutputChannelLayouts)
{
    auto render = [] (int channels)
    {
        VoiceRig rig (5);
        // gainB above 0, so both banks feed the output.
        rig.settings.gainB = 0.6f;
        rig.noteOn (62, 0.8f);
        juce::AudioBuffer<float> out (channels, 600);
        // Prefilling with 0.25 shows that the voice adds to what is there and leaves the rest
        // alone.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, 600);
        // Rendering starts at sample 50 and covers 500 samples.
        rig.render (out, 50, 500);
        return out;
    };

    const auto stereo = render (2);
    const auto mono = render (1);
    const auto four = render (4);

    for (int k = 0; k < 600; ++k)
    {
        const float l = stereo.getSample (0, k) - 0.25f, r = stereo.getSample (1, k) - 0.25f;
        // A single channel receives the mean of left and right.
        ASSERT_NEAR (mono.getSample (0, k) - 0.25f, (l + r) * 0.5f, 1.0e-6f) << k;
        // Beyond two channels, the first two match the stereo render and the others stay
        // untouched.
        ASSERT_EQ (four.getSample (0, k), stereo.getSample (0, k));
        ASSERT_EQ (four.getSample (1, k), stereo.getSample (1, k));
        ASSERT_EQ (four.getSample (2, k), 0.25f);
        ASSERT_EQ (four.getSample (3, k), 0.25f);
        if (k < 50)
        {
            ASSERT_EQ (stereo.getSample (0, k), 0.25f); // nothing before the start sample
        }
    }
    EXPECT_GT (stereo.getMagnitude (0, 50, 500), 0.3f);

    // No channel at all: nothing happens, nothing breaks.
    VoiceRig rig;
    rig.noteOn (60);
    // A buffer with no channels: rendering must return without writing, and the note keeps
    // playing.
    juce::AudioBuffer<float> none (0, 64);
    rig.render (none, 0, 64);
    EXPECT_TRUE (rig.voice->isVoiceActive());
}

TEST (WavetableVoice, ReleaseTimeZeroFreesAtTheNextSample)
{
    VoiceRig rig;
    rig.settings.releaseTime = 0.0f;
    rig.noteOn (60);
    rig.renderBlocks (1, 128);
    // A release with tail-off, but release time 0: the next block must be silent and the voice
    // freed.
    rig.synth.noteOff (1, 60, 0.0f, true);

    const auto out = rig.renderBlocks (1, 128);
    EXPECT_EQ (out.getMagnitude (0, 128), 0.0f);
    EXPECT_FALSE (rig.voice->isVoiceActive());
    EXPECT_FALSE (rig.voice->getDisplayData().playing);
}

TEST (WavetableVoice, ReleaseKeepsItsRateAcrossBlocks)
{
    // Let go during decay towards sustain 0: the release runs from the level reached over the
    // release time. Re-applying unchanged settings every block must not change its rate (nor,
    // with a sustain-based rate of 0, cut the note off).
    VoiceRig rig;
    rig.settings.attackTime = 0.0f;
    rig.settings.decayTime = 1.0f;
    rig.settings.sustainLevel = 0.0f;
    rig.settings.releaseTime = 0.5f;
    rig.noteOn (60);
    rig.renderBlocks (1, 480); // decay: level 1 - 480/48000 = 0.99
    rig.synth.noteOff (1, 60, 0.0f, true);

    // A copy of the envelope is probed, so reading the next level does not advance the voice's own
    // envelope.
    juce::ADSR probe = rig.voice->getEnvelope();
    const float start = probe.getNextSample();
    rig.renderBlocks (25, 480); // a quarter of a second: half the release
    probe = rig.voice->getEnvelope();
    // After half the release time, about half of the starting level remains.
    EXPECT_NEAR (probe.getNextSample(), start * 0.5f, 0.01f);
    EXPECT_TRUE (rig.voice->isVoiceActive());

    // Another 26 blocks (0.26 s) carry it past the end of the release.
    rig.renderBlocks (26, 480);
    EXPECT_FALSE (rig.voice->isVoiceActive());
}

TEST (WavetableVoice, EnvelopeFollowsChangedParameters)
{
    // A release time changed during the release applies from the next block on.
    VoiceRig rig;
    // A 10 s release that would still be running for seconds.
    rig.settings.releaseTime = 10.0f;
    rig.noteOn (60);
    rig.renderBlocks (1, 480);
    rig.synth.noteOff (1, 60, 0.0f, true);
    rig.renderBlocks (1, 480);
    rig.settings.releaseTime = 0.1f;
    // 12 blocks of 480 samples is 0.12 s, longer than the new 0.1 s release.
    rig.renderBlocks (12, 480); // 0.12 s, longer than the new release time
    EXPECT_FALSE (rig.voice->isVoiceActive());
}

// One voice stolen twice, 50 samples apart, against three voices that each keep their note: the
// stolen voice must play every cut note on, faded to nothing over 3 ms (144 samples at 48 kHz),
// while its next note starts at the sample of the steal. Cut without a next note, the voice is
// free at once and falls silent when the fade ends.
TEST (WavetableVoice, CutNotesFadeOutOverThreeMillisecondsWhileTheNextNoteStarts)
{
    constexpr int fade = 144;
    // The subject's single voice plays the notes starting at 0, 300 and 350. Each new note steals
    // it, and at 600 it is cut with no next note.
    const int keys[] = { 60, 64, 67 };
    const int starts[] = { 0, 300, 350 };
    constexpr int cutAt = 600, total = 900;
    const int segments[] = { 0, 300, 350, 600, 900 }; // rendered between events, as the synthesiser does

    // 1 at the cut, falling to 0 by sample 144 and exactly 0 from then on.
    auto cutGain = [] (int k) { return k < fade ? 1.0f - fadeShape ((float) (k + 1) / (float) (fade + 1)) : 0.0f; };

    // The twin's notes one by one: the same random draws in the same order, so the same chords.
    VoiceRig twin (21);
    // The twin has three voices, so each note plays whole on its own voice and is captured in its
    // own buffer.
    twin.addVoice();
    twin.addVoice();
    std::vector<juce::AudioBuffer<float>> alone (3, juce::AudioBuffer<float> (2, total));
    for (auto& b : alone)
        b.clear();

    VoiceRig subject (21);
    juce::AudioBuffer<float> out (2, total);
    out.clear();

    for (int s = 0; s + 1 < (int) std::size (segments); ++s)
    {
        const int from = segments[s], n = segments[s + 1] - from;
        for (int note = 0; note < 3; ++note)
            if (starts[note] == from)
            {
                twin.noteOn (keys[note]);
                subject.noteOn (keys[note]);
            }
        // A cut without a next note frees the voice and ends its envelope at once, though it keeps
        // fading in the render.
        if (from == cutAt)
        {
            subject.voice->stopNote (0.0f, false);
            EXPECT_FALSE (subject.voice->isVoiceActive());
            EXPECT_FALSE (subject.voice->getEnvelope().isActive());
        }

        subject.render (out, from, n);
        for (int v = 0; v < 3; ++v)
        {
            auto* voice = static_cast<WavetableVoice*> (twin.synth.getVoice (v));
            voice->beginBlock (twin.settings);
            // Identifies which of the three notes a twin voice holds; a voice without one of them
            // gets index 3 and is skipped.
            const int note = (int) (std::find (std::begin (keys), std::end (keys), voice->getCurrentlyPlayingNote()) - std::begin (keys));
            if (note < 3)
                voice->renderNextBlock (alone[(size_t) note], from, n);
        }
    }

    float loudest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < total; ++k)
        {
            float expected = 0.0f;
            for (int note = 0; note < 3; ++note)
            {
                if (k < starts[note])
                    continue;
                // Each note counts in full until the next note starts (or, for the last, until the
                // cut), then under cutGain.
                const int end = note < 2 ? starts[note + 1] : cutAt;
                expected += alone[(size_t) note].getSample (ch, k) * (k < end ? 1.0f : cutGain (k - end));
            }
            loudest = std::max (loudest, std::abs (expected));
            ASSERT_NEAR (out.getSample (ch, k), expected, 1.0e-6f) << "channel " << ch << ", sample " << k;
            // Once the final fade is over, the output must be exactly zero.
            if (k >= cutAt + fade)
            {
                ASSERT_EQ (out.getSample (ch, k), 0.0f) << k;
            }
        }
    EXPECT_GT (loudest, 0.05f);
}

TEST (WavetableVoice, EnvelopeTimesDoNotDependOnTheSampleRate)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // The prepared block size of 8192 covers one block of 0.05 s at either rate (2205 or 4800
        // samples).
        VoiceRig rig (1, rate, 8192);
        rig.settings.attackTime = 0.1f;
        rig.noteOn (60);
        rig.renderBlocks (1, (int) (rate * 0.05));
        juce::ADSR probe = rig.voice->getEnvelope();
        // Halfway through a 0.1 s attack, the level is about 0.5 at every sample rate.
        EXPECT_NEAR (probe.getNextSample(), 0.5f, 0.01f);
    }
}

TEST (WavetableVoice, RendersOnlyUpToThePreparedBlockSize)
{
    // Prepared for 64 samples and asked for 100: only the first 64 may be written.
    VoiceRig rig (3, 48000.0, 64);
    rig.noteOn (60);
    juce::AudioBuffer<float> out (2, 100);
    out.clear();
    rig.render (out, 0, 100);
    EXPECT_GT (out.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_EQ (out.getMagnitude (0, 64, 36), 0.0f);
}

TEST (WavetableVoice, DisplayDataMirrorsTheNote)
{
    VoiceRig rig;
    EXPECT_FALSE (rig.voice->getDisplayData().playing);
    rig.noteOn (67);
    const auto d = rig.voice->getDisplayData();
    EXPECT_TRUE (d.playing);
    EXPECT_EQ (d.numSubVoices, 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (d.records[(size_t) i].frequency, rig.voice->getOscillator (WavetableVoice::aMain, i).frequency);
        // Records 24..35 carry the down keys, and their frequencies match the bank-B down
        // oscillators.
        EXPECT_EQ (d.records[(size_t) (24 + i)].frequency, rig.voice->getOscillator (WavetableVoice::bDown, i).frequency);
        EXPECT_EQ (d.upWeight[(size_t) i], rig.voice->getSubVoice (i).upWeight);
        EXPECT_EQ (d.complexityGain[(size_t) i], rig.voice->getSubVoice (i).complexityGain);
    }
}

//==============================================================================
// The vectorised loop against the plain per-sample transcription.

TEST (WavetableVoice, AllRenderKernelsAgree)
{
    // A long, busy note: delays ending mid-block under their entry fades, both banks, changing
    // voice counts, layer amounts, spread, gains, positions and banks, uneven block sizes, the
    // voice stolen twice in quick succession, and a wheel gliding it up and down all along.
    auto play = [] (WavetableVoice::RenderKernel kernel, std::vector<std::array<float, 72>>& phases)
    {
        // Every run uses seed 77, so the note-on draws, and with them the chords and delays, are
        // identical across kernels.
        VoiceRig rig (77);
        PitchExpression expression;
        expression.setWheelRange (12.0f);
        rig.settings.expression = &expression;
        rig.voice->setRenderKernel (kernel);
        rig.degrees = { 0, 2, 4, 7, 9 };
        rig.settings.bankA = WavetableData::BankCache::getInstance().getBank (0);
        rig.settings.bankB = WavetableData::BankCache::getInstance().getBank (sineBank);
        rig.settings.timingRandom = 40.0f;
        rig.settings.voiceCount = 12;
        rig.settings.complexity = 0.9f;
        rig.settings.spacing = 0.5f;
        rig.settings.inversion = 0.5f;
        rig.settings.gainB = 0.7f;
        rig.settings.lfoDepth = 0.4f;
        rig.settings.lfoDepth2 = 0.3f;
        rig.settings.attackTime = 0.002f; // delayed sub-voices fade in over 96 samples
        rig.noteOn (50, 0.9f);

        juce::AudioBuffer<float> out (2, 48000);
        out.clear();
        int pos = 0, block = 0;
        while (pos < out.getNumSamples())
        {
            // Block sizes 1 + (block × 97) mod 512 give 1, 98, 195, 292, 389, 486, 71, ...:
            // uneven, and crossing delay ends and fade boundaries at varying points.
            const int n = std::min (out.getNumSamples() - pos, 1 + (block * 97) % 512);
            // Both LFO phases follow the sample position, wrapped to [0, 2π).
            rig.settings.lfoPhaseA = std::fmod (pos * 0.0003, 6.283185307179586);
            rig.settings.lfoPhaseB = std::fmod (pos * 0.0007, 6.283185307179586);
            if (block == 40) rig.settings.voiceCount = 3;
            if (block == 60) rig.settings.gainB = 0.0f;
            if (block == 80) rig.settings.spacing = 1.0f;
            if (block == 100) { rig.settings.voiceCount = 12; rig.settings.stereoSpread = 1.0f; }
            if (block == 120) rig.settings.bankA = rig.settings.bankB;
            if (block == 70 || block == 71) rig.noteOn (block == 70 ? 57 : 62, 0.8f); // stolen twice: fades overlap
            // Wheel values (block × 2713) mod 16384 move across the full 14-bit range.
            if (block % 7 == 3) expression.handleMidiEvent (juce::MidiMessage::pitchWheel (1, (block * 2713) % 16384));
            rig.render (out, pos, n);
            pos += n;
            ++block;
        }

        // 72 phases: 6 oscillator sets × 12 sub-voices.
        std::array<float, 72> p {};
        for (int set = 0; set < WavetableVoice::numOscillatorSets; ++set)
            for (int i = 0; i < 12; ++i)
                p[(size_t) (set * 12 + i)] = rig.voice->getOscillator ((WavetableVoice::OscillatorSet) set, i).phase;
        phases.push_back (p);
        return out;
    };

    std::vector<std::array<float, 72>> phases;
    // The plain kernel is the reference; its phases are pushed first and stay at phases.front().
    const auto plain = play (WavetableVoice::RenderKernel::plain, phases);
    const float peak = plain.getMagnitude (0, plain.getNumSamples());
    ASSERT_GT (peak, 0.05f);

    using K = WavetableVoice::RenderKernel;
    using V = OscillatorKernel::Variant;
    // Each kernel is paired with the oscillator variant used to test whether it can run here.
    const std::pair<K, V> kernels[] { { K::automatic, V::automatic }, { K::baseline, V::baseline },
                                      { K::avx2, V::avx2 }, { K::avx512, V::avx512 } };
    for (const auto& [kernel, variant] : kernels)
    {
        if (! OscillatorKernel::isSupported (variant))
            continue; // an unsupported one would only repeat the automatic choice
        SCOPED_TRACE (OscillatorKernel::variantName (variant));
        const auto out = play (kernel, phases);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < out.getNumSamples(); ++k)
                worst = std::max (worst, std::abs (out.getSample (ch, k) - plain.getSample (ch, k)));
        EXPECT_LT (worst, peak * 1.0e-5f);
        EXPECT_EQ (phases.back(), phases.front()); // bit for bit
    }
}

// A note that began before its banks were built sounds in silence until both have arrived, then
// fades in over 10 ms to exactly what it would have played with its banks from the start: however
// late they come and whatever the block size, it never jumps in at full level.
TEST (WavetableVoice, NoteBegunBeforeItsBanksFadesInWhenBothArrive)
{
    // 480 samples is 10 ms at 48 kHz.
    constexpr int fade = 480;
    const struct Case
    {
        const char* name;
        int blockSize, silentBlocks, bankAOnlyBlocks;
    } cases[] = {
        { "both banks after one block", 512, 1, 0 },
        { "both banks after nine short blocks", 77, 9, 0 },
        { "bank A first, bank B three blocks later", 256, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 3000 samples follow the arrival, enough to cover the whole fade and then some.
        const int total = (c.silentBlocks + c.bankAOnlyBlocks) * c.blockSize + 3000;
        VoiceRig twin (7), subject (7);
        const float* bankA = subject.settings.bankA;
        const float* bankB = subject.settings.bankB;
        // Both oscillators heard, so a bank arriving alone would show.
        for (auto* rig : { &twin, &subject })
            rig->settings.gainB = 0.5f;
        // The subject starts its note with neither bank; the twin has both from the start.
        subject.settings.bankA = subject.settings.bankB = nullptr;
        twin.noteOn (60);
        subject.noteOn (60);

        juce::AudioBuffer<float> expected (2, total), out (2, total);
        expected.clear();
        out.clear();
        int arrival = 0;
        for (int from = 0, block = 0; from < total; from += c.blockSize, ++block)
        {
            if (block == c.silentBlocks)
                subject.settings.bankA = bankA;
            if (block == c.silentBlocks + c.bankAOnlyBlocks)
            {
                subject.settings.bankB = bankB;
                arrival = from;
            }
            const int n = std::min (c.blockSize, total - from);
            twin.render (expected, from, n);
            subject.render (out, from, n);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < total; ++k)
            {
                const int j = k - arrival;
                // Zero before arrival, then fadeShape over 480 samples from the first sample of
                // the arrival block, then the twin's output unchanged.
                const float gain = j < 0 ? 0.0f : (j < fade ? fadeShape ((float) (j + 1) / (float) (fade + 1)) : 1.0f);
                ASSERT_NEAR (out.getSample (ch, k), expected.getSample (ch, k) * gain, 1.0e-6f)
                    << "channel " << ch << ", sample " << k;
            }
        // The twin must be audible after arrival, so the comparison is not against silence.
        EXPECT_GT (expected.getMagnitude (0, arrival, total - arrival), 0.05f);
    }
}

// A voice handed its banks while free plays its next note at once, without a fade.
TEST (WavetableVoice, BanksArrivingBetweenNotesLeaveTheNextNoteUnfaded)
{
    VoiceRig twin (3), subject (3);
    const auto banks = std::pair { subject.settings.bankA, subject.settings.bankB };
    // Before any note, the subject renders one block without banks and one with them, while free.
    subject.settings.bankA = subject.settings.bankB = nullptr;
    juce::AudioBuffer<float> scratch (2, 256);
    subject.render (scratch, 0, 256);
    std::tie (subject.settings.bankA, subject.settings.bankB) = banks;
    subject.render (scratch, 0, 256);

    twin.noteOn (64);
    subject.noteOn (64);
    const auto expected = twin.renderBlocks (4, 128);
    const auto out = subject.renderBlocks (4, 128);
    // Exact equality: a voice that had its banks before the note starts must not fade in.
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ (out.getSample (0, k), expected.getSample (0, k)) << k;
    EXPECT_GT (expected.getMagnitude (0, 0, 512), 0.05f);
}
