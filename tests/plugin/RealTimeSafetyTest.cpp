#include <gtest/gtest.h>

#include "plugin/ProcessorTestRig.h"
#include "support/ProcessorProbe.h"
#include "support/AllocationCounter.h"
#include "support/TuningMessages.h"
#include "support/WaitCounter.h"
#include "synth/BankCache.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace
{
void effectsOn (ProcessorRig& r)
{
    r.set ("chorusMix", 0.5f);
    r.set ("delayMix", 0.4f);
    r.set ("delayMode", 1.0f);
    r.set ("delayFeedback", 0.7f);
    r.set ("reverbMix", 0.3f);
    r.set ("reverbPredelay", 50.0f);
    r.set ("eqLowGain", 6.0f);
    r.set ("eqMidGain", -4.0f);
    r.set ("eqHighGain", 3.0f);
    r.set ("filterLfoDepth", 0.5f);
    r.set ("velocityToFilter", 0.5f);
    r.set ("lfoDepth2", 0.4f);
    r.set ("gainB", 0.6f);
}

constexpr double tuningPattern[12] = { 12, -30, 7, 45, -8, 0, 22, -50, 31, -17, 3, 60 };

// One host-side step between blocks: a parameter moves, notes start and stop (more than eight keys,
// so voices get stolen), wheels move on several channels, MPE is switched on and off by its
// configuration messages, member channels carry notes and their own bends, and tuning messages arrive.
void hostStep (ProcessorRig& r, int block)
{
    struct Move
    {
        const char* id;
        float a, b;
    };
    static const Move moves[] = {
        { "masterVolume", 0.8f, 1.1f }, { "filterCutoff", 300.0f, 12000.0f }, { "wavetableBank", 3.0f, 17.0f },
        { "wavetableBank2", 19.0f, 0.0f }, { "wavetablePos", 0.1f, 0.9f }, { "chorusRate", 0.3f, 6.0f },
        { "chorusDepth", 0.2f, 0.9f }, { "delayTime", 0.05f, 1.5f }, { "delayMode", 0.0f, 1.0f },
        { "reverbSize", 0.2f, 0.95f }, { "reverbDamp", 0.1f, 0.8f }, { "reverbPredelay", 0.0f, 180.0f },
        { "eqMidFreq", 300.0f, 6000.0f }, { "eqLowGain", -12.0f, 12.0f }, { "voiceCount", 2.0f, 12.0f },
        { "voicingMode", 1.0f, 5.0f }, { "keyRoot", 2.0f, 9.0f }, { "complexity", 0.1f, 1.0f },
        { "attackTime", 0.002f, 0.3f }, { "releaseTime", 0.05f, 1.0f }, { "lfoRate", 0.2f, 15.0f },
        { "stereoSpread", 0.0f, 1.0f }, { "spacing", 0.0f, 0.9f }, { "inversion", 0.1f, 1.0f },
        { "chorusBypass", 1.0f, 0.0f }, { "reverbBypass", 1.0f, 0.0f },
    };
    const auto& m = moves[(size_t) block % std::size (moves)];
    r.set (m.id, (block / (int) std::size (moves)) % 2 == 0 ? m.b : m.a);

    const int key = 36 + (block * 7) % 48;
    if (block % 3 == 0)
        r.noteOn (key, 20 + (block * 13) % 107, block % 17);
    if (block % 5 == 0)
        r.noteOff (36 + ((block - 20) * 7 % 48 + 48) % 48, 3);

    for (int k = 0; k < 6; ++k)
        r.midi.addEvent (juce::MidiMessage::pitchWheel (1 + (block + k) % 4, (block * 1013 + k * 2999) % 16384), k * 7);
    if (block % 40 == 7)
        r.midi.addEvents ((block / 40) % 2 == 0 ? juce::MPEMessages::setLowerZone (5, 24) : juce::MPEMessages::clearLowerZone(),
                          0, -1, block % 11);
    if (block % 4 == 2)
        r.midi.addEvent (juce::MidiMessage::noteOn (2 + block % 5, 40 + (block * 5) % 40, (juce::uint8) 90), 9);
    // Tuning messages retune the chords, and cut the block where they fall.
    if (block % 6 == 1)
        r.midi.addEvent (juce::MidiMessage (TuningMessages::scaleOctave (tuningPattern, block % 12 == 1).data(),
                                            block % 12 == 1 ? 33 : 21),
                         block % 13);
    if (block % 6 == 4)
        r.midi.addEvent (juce::MidiMessage (TuningMessages::singleNote (36 + block % 60, 36 + block % 61, block % 16384).data(), 12),
                         5 + block % 7);
    if (block % 4 == 0)
        r.midi.addEvent (juce::MidiMessage::noteOff (2 + (block + 3) % 5, 40 + ((block - 2) * 5 % 40 + 40) % 40), 13);
}
} // namespace

TEST (RealTimeSafety, SteadyStateBlocksAllocateNothing)
{
    ProcessorRig r;
    effectsOn (r);
    r.prepare (48000.0, 512);

    // Warm-up: every voice sounds once, every code path has run.
    for (int block = 0; block < 60; ++block)
    {
        hostStep (r, block);
        r.render (512);
    }

    const int sizes[] = { 512, 1, 33, 256, 32, 500, 1500, 0 }; // 1500: more than announced
    size_t allocations = 0;
    for (int block = 60; block < 400; ++block)
    {
        hostStep (r, block);
        // Twelve notes within a few samples for eight voices: at least four are stolen, some twice
        // while their last fade-out still plays, and the fades run on into the next blocks.
        if (block % 10 == 1)
            for (int k = 0; k < 12; ++k)
                r.noteOn (30 + 5 * k, 100, k % 3);
        const int n = sizes[block % 8];
        r.buffer.setSize (2, n, false, false, true);
        {
            const AllocationCounter::Scope scope;
            r.p.processBlock (r.buffer, r.midi);
            allocations += scope.count();
        }
        r.midi.clear();
    }
    EXPECT_EQ (allocations, 0u);
}

// Hosts apply automation on their audio thread, inside the process call and just before the block.
// Every one of the parameters moves there before every block, in a new random order and to random
// values, while notes come and go: the blocks neither allocate nor wait, the output stays clean,
// and the tuning ends as the parameters say once the worker has caught up.
TEST (RealTimeSafety, EveryParameterMovedOnTheAudioThreadAllocatesNothingAndNeverWaits)
{
    ProcessorRig r;
    effectsOn (r);
    r.prepare (48000.0, 256);
    const auto& params = r.p.getParameters();
    ASSERT_EQ (params.size(), 50);

    size_t allocations = 0, waits = 0;
    int dirty = 0;
    std::thread audio ([&] {
        std::mt19937 rng (20261213);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::vector<int> order ((size_t) params.size());
        std::iota (order.begin(), order.end(), 0);
        for (int block = 0; block < 360; ++block)
        {
            std::shuffle (order.begin(), order.end(), rng);
            if (block % 3 == 0)
                r.noteOn (24 + (int) (rng() % 90), 1 + (int) (rng() % 127), (int) (rng() % 256));
            if (block % 4 == 1)
                r.noteOff (24 + (int) (rng() % 90), (int) (rng() % 256));

            // Counted from the first block: a host's first automation must not allocate either.
            const AllocationCounter::Scope allocationScope;
            const WaitCounter::Scope waitScope;
            for (int i : order)
                params[i]->setValueNotifyingHost (unit (rng));
            r.p.processBlock (r.buffer, r.midi);
            allocations += allocationScope.count();
            waits += waitScope.count();
            r.midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < r.buffer.getNumSamples(); ++i)
                    dirty += isCleanSample (r.buffer.getSample (ch, i)) ? 0 : 1;
        }
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (waits, 0u);
    EXPECT_EQ (dirty, 0);

    ASSERT_TRUE (inside (r.p).tuningChanges.waitUntilSettled (std::chrono::seconds (10)));
    const auto& engine = r.p.getTuningEngine();
    EXPECT_EQ (engine.currentPreset.load(), (int) r.raw ("tuning_temperamentPreset"));
    EXPECT_NEAR (engine.referenceFrequency.load(), r.raw ("tuning_masterTune"), 0.0101);
    EXPECT_NEAR (engine.octaveStretch.load(), r.raw ("tuning_octaveStretch"), 0.00101);
    EXPECT_EQ (engine.pitchBendRange.load(), r.raw ("tuning_pitchBendRange"));
}

// Offline, a tuning change the host makes on the audio thread before a block is in force for that
// block, whatever the order of the changes; live, the worker applies it a few milliseconds later.
TEST (RealTimeSafety, OfflineTuningChangesOnTheAudioThreadHoldForTheNextBlock)
{
    struct Change
    {
        const char* id;
        float value;
    };
    const std::vector<std::vector<Change>> blocks = {
        { { "tuning_temperamentPreset", 9.0f } },
        { { "tuning_masterTune", 415.0f }, { "tuning_temperamentPreset", 0.0f } },
        { { "tuning_octaveStretch", 1.2f }, { "tuning_masterTune", 466.2f }, { "tuning_pitchBendRange", 24.0f } },
        { { "tuning_temperamentPreset", 3.0f }, { "tuning_temperamentPreset", 10.0f }, { "tuning_temperamentPreset", 5.0f } },
        { { "tuning_octaveStretch", 0.95f }, { "tuning_masterTune", 400.0f }, { "tuning_temperamentPreset", 8.0f } },
    };

    ProcessorRig r;
    r.p.setNonRealtime (true);
    r.prepare (48000.0, 128);
    std::thread audio ([&] {
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            for (const auto& change : blocks[b])
                r.set (change.id, change.value);
            r.render (128);

            SCOPED_TRACE (testing::Message() << "block " << b);
            const auto& engine = r.p.getTuningEngine();
            EXPECT_EQ (engine.currentPreset.load(), (int) r.raw ("tuning_temperamentPreset"));
            EXPECT_NEAR (engine.referenceFrequency.load(), r.raw ("tuning_masterTune"), 1.0e-3);
            EXPECT_NEAR (engine.octaveStretch.load(), r.raw ("tuning_octaveStretch"), 1.0e-6);
            EXPECT_EQ (engine.pitchBendRange.load(), r.raw ("tuning_pitchBendRange"));
            const auto* row = TuningEngine::getBuiltInRow (engine.currentPreset.load());
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (engine.getIntervals()[4], row->cents[4]);
        }
    });
    audio.join();
}

namespace
{
// Exits with 0 when the blocks behaved.
[[noreturn]] void selectUnbuiltBanksThenExit()
{
    using namespace std::chrono_literals;
    auto& cache = WavetableData::BankCache::getInstance();
    const auto waitFor = [&cache] (int bank) {
        for (int i = 0; i < 2000 && ! cache.isBankReady (bank); ++i)
            std::this_thread::sleep_for (5ms);
        return cache.isBankReady (bank);
    };

    ProcessorRig r;
    effectsOn (r);
    r.p.prepareToPlay (48000.0, 512);
    r.buffer.setSize (2, 512);
    r.midi.ensureSize (8192);
    const bool selectedBuilt = waitFor (0) && waitFor (1);
    const float* bankA = cache.getBankIfReady (0);

    for (int key : { 48, 55, 60, 64 })
        r.noteOn (key, 100);
    for (int block = 0; block < 40; ++block)
        r.render (512);

    size_t allocations = 0, waits = 0;
    int unbuiltSelections = 0;
    bool keptTheirBank = true, audible = true;
    for (int bank : { 19, 13, 8, 4 })
    {
        r.set ("wavetableBank", (float) bank);
        unbuiltSelections += cache.isBankReady (bank) ? 0 : 1;
        for (int block = 0; block < 3; ++block)
        {
            const AllocationCounter::Scope allocationScope;
            const WaitCounter::Scope waitScope;
            r.p.processBlock (r.buffer, r.midi);
            allocations += allocationScope.count();
            waits += waitScope.count();
        }
        audible = audible && r.buffer.getMagnitude (0, 512) > 1.0e-3f;
        const float* playing = r.voicePlaying (60)->getOscillator (WavetableVoice::aMain, 0).bank;
        keptTheirBank = keptTheirBank && (playing == bankA || playing == cache.getBankIfReady (bank));

        // Then the build, off the audio thread, and the switch at the next block.
        if (waitFor (bank))
            r.render (512);
        bankA = cache.getBankIfReady (bank);
        keptTheirBank = keptTheirBank && r.voicePlaying (60)->getOscillator (WavetableVoice::aMain, 0).bank == bankA;
    }

    std::fprintf (stderr, "selected=%d unbuilt=%d allocations=%zu waits=%zu kept=%d audible=%d\n", (int) selectedBuilt,
                  unbuiltSelections, allocations, waits, (int) keptTheirBank, (int) audible);
    const bool ok = selectedBuilt && unbuiltSelections > 0 && allocations == 0 && waits == 0 && keptTheirBank && audible;
    std::_Exit (ok ? 0 : 1);
}
} // namespace

// Runs in a fresh process, where only the banks the processor selects at its first prepare get built.
// A block that selects a bank nobody has built neither builds it (building allocates) nor waits for it
// (the wait counter sees every contended lock, condition wait and sleep); its voices play on with the
// bank they had, and the first block after the builder has finished switches them.
TEST (RealTimeSafetyDeathTest, SelectingAnUnbuiltBankNeitherBuildsNorWaits)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (selectUnbuiltBanksThenExit(), testing::ExitedWithCode (0), "allocations=0 waits=0 kept=1 audible=1");
}

// The counter watches the audio thread's own calls: an allocation made beside processBlock, and the
// one allowed inside it (a voice's degree list growing beyond its reserve), both show.
TEST (RealTimeSafety, CounterSeesAllocationsBesideAndInsideTheBlock)
{
    ProcessorRig r;
    r.prepare (48000.0, 256);
    r.noteOn (60, 100);
    r.render (256);

    {
        const AllocationCounter::Scope scope;
        r.p.processBlock (r.buffer, r.midi);
        void* volatile provoked = ::operator new (16);
        ::operator delete (provoked);
        EXPECT_EQ (scope.count(), 1u);
    }

    inside (r.p).enabledIntervals.restore (std::vector<bool> (400, true), 400);
    {
        const AllocationCounter::Scope scope;
        r.p.processBlock (r.buffer, r.midi);
        EXPECT_GT (scope.count(), 0u);
    }
    {
        const AllocationCounter::Scope scope;
        r.p.processBlock (r.buffer, r.midi);
        EXPECT_EQ (scope.count(), 0u);
    }
}

// Every parameter at an end of its range, every bank for both waves, chords across the whole
// keyboard, block sizes from 1 to 4096 and rates from 44.1 to 192 kHz: only clean samples come out.
TEST (RealTimeSafety, OutputIsCleanAtEveryParameterExtreme)
{
    struct Profile
    {
        const char* name;
        bool maximum;
        std::vector<std::pair<const char*, float>> overrides;
        bool audible;
    };
    const Profile profiles[] = {
        { "all minimum", false, {}, false },
        { "all maximum", true, {}, false }, // five seconds of attack: barely audible here
        { "all maximum, effects on, fast attack", true,
          { { "attackTime", 0.001f }, { "chorusBypass", 0.0f }, { "delayBypass", 0.0f }, { "eqBypass", 0.0f }, { "reverbBypass", 0.0f } }, true },
        { "all minimum, audible", false,
          { { "masterVolume", 1.26f }, { "gainA", 1.0f }, { "gainB", 1.0f }, { "sustainLevel", 1.0f },
            { "chorusMix", 1.0f }, { "delayMix", 1.0f }, { "delayFeedback", 0.95f }, { "reverbMix", 1.0f },
            { "velocityToFilter", 1.0f }, { "eqLowGain", 12.0f }, { "eqHighGain", 12.0f } },
          true },
    };
    const int sizes[] = { 1, 31, 32, 33, 4096 };
    const int keys[] = { 0, 1, 30, 60, 64, 67, 100, 120, 127 };

    for (const auto& profile : profiles)
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << profile.name << " at " << rate << " Hz");
            ProcessorRig r;
            for (auto* param : r.p.getParameters())
                param->setValueNotifyingHost (profile.maximum ? 1.0f : 0.0f);
            for (const auto& [id, value] : profile.overrides)
                r.set (id, value);
            r.prepare (rate, 4096);

            float loudest = 0.0f;
            for (int block = 0; block < 25; ++block)
            {
                r.set ("wavetableBank", (float) (block % 20));
                r.set ("wavetableBank2", (float) (19 - block % 20));
                if (block % 5 == 0)
                    for (size_t k = 0; k < std::size (keys); ++k)
                        r.noteOn (keys[(k + (size_t) block) % std::size (keys)], k % 2 == 0 ? 127 : 1, (int) k);
                if (block % 5 == 3)
                {
                    for (int key : keys)
                        r.noteOff (key);
                }

                const int n = sizes[block % 5];
                const auto& out = r.render (n);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float x = out.getSample (ch, i);
                        ASSERT_TRUE (isCleanSample (x)) << x << " in block " << block << ", sample " << i;
                        loudest = std::max (loudest, std::abs (x));
                    }
            }
            if (profile.audible)
            {
                EXPECT_GT (loudest, 1.0e-3f);
            }
        }
}

// The host restores projects from its own threads while the audio thread keeps rendering.
TEST (RealTimeSafety, StateRestoredOnAnotherThreadWhileRendering)
{
    std::vector<juce::MemoryBlock> states;
    auto capture = [&states] (const std::function<void (ProcessorRig&)>& setUp)
    {
        ProcessorRig source;
        setUp (source);
        states.emplace_back();
        source.p.getStateInformation (states.back());
    };
    capture ([] (ProcessorRig& s) {
        s.set ("tuning_temperamentPreset", 1.0f);
        inside (s.p).enabledIntervals.setFlag (3, false);
        s.set ("delayMix", 0.5f);
    });
    capture ([] (ProcessorRig& s) {
        s.p.getTuningEngine().setCustomIntervals ({ 0.0, 200.0, 350.0, 500.0, 700.0, 900.0, 1050.0, 1200.0 }, "Seven");
        s.p.resetEnabledIntervalsIfDegreeCountChanged();
        inside (s.p).enabledIntervals.setFlag (2, false);
        s.set ("reverbMix", 0.6f);
        s.set ("wavetableBank", 12.0f);
    });
    capture ([] (ProcessorRig& s) {
        s.set ("tuning_temperamentPreset", 9.0f); // Bohlen-Pierce
        s.set ("tuning_octaveStretch", 1.25f);
        s.set ("masterVolume", 1.26f);
        s.set ("chorusMix", 1.0f);
    });

    ProcessorRig r;
    effectsOn (r);
    r.prepare (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, dirty { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; ! stop || block < 50; ++block)
        {
            midi.clear();
            if (block % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 50, (juce::uint8) 100), block % 200);
            if (block % 4 == 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (block - 2) % 50), 10);
            r.p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! isCleanSample (buffer.getSample (ch, i)))
                        ++dirty;
            blocks = block + 1;
        }
    });

    for (int i = 0; i < 301; ++i)
    {
        const auto& state = states[(size_t) i % states.size()];
        r.p.setStateInformation (state.getData(), (int) state.getSize());
        std::this_thread::yield();
    }
    stop = true;
    audio.join();

    EXPECT_EQ (dirty.load(), 0);
    EXPECT_GE (blocks.load(), 50);

    // The last state restored (Pythagorean, degree 3 off) is in force, as if restored alone.
    TessalineAudioProcessor alone;
    alone.setStateInformation (states[0].getData(), (int) states[0].getSize());
    EXPECT_EQ (r.p.getTuningEngine().currentPreset, alone.getTuningEngine().currentPreset);
    EXPECT_EQ (r.p.getTuningEngine().getIntervals(), alone.getTuningEngine().getIntervals());
    const auto published = r.p.getEnabledDegrees();
    EXPECT_EQ (published.enabled, alone.getEnabledDegrees().enabled);
    ASSERT_EQ (published.enabled.size(), 12u);
    EXPECT_FALSE (published.enabled[3]);
    EXPECT_FLOAT_EQ (r.raw ("delayMix"), 0.5f);
}
