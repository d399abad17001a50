/*
 * Runs one WavetableVoice inside a framework synthesiser for 200 blocks of 256 samples. It starts,
 * releases, and cuts-then-restarts notes on a fixed schedule while the LFO phase moves each block.
 * An AllocationCounter scope around all of it, including a final read of the display data, must
 * count no heap allocation.
 */
#include <gtest/gtest.h>

#include "synth/BankCache.h"
#include "synth/ChordGenerator.h"
#include "synth/WavetableData.h"
#include "synth/WavetableVoice.h"
#include "tuning/TuningEngine.h"
#include "support/AllocationCounter.h"

#include <vector>

TEST (WavetableVoice, AudioThreadWorkDoesNotAllocate)
{
    juce::Synthesiser synth;
    synth.addSound (new WavetableSound());
    auto* voice = static_cast<WavetableVoice*> (synth.addVoice (new WavetableVoice()));
    synth.setCurrentPlaybackSampleRate (48000.0);
    // Preparation happens before the counting scope opens, so buffers sized here are not counted.
    voice->prepare (48000.0, 256, { 0.01f, 0.1f, 0.8f, 0.01f });

    ChordGenerator chords;
    TuningEngine tuning;
    juce::Random random (3);
    std::vector<int> degrees { 0, 3, 7, 10 };
    VoiceBlockSettings s;
    s.bankA = WavetableData::BankCache::getInstance().getBank (WavetableData::sineBankIndex);
    s.bankB = s.bankA;
    s.gainB = 0.5f;
    s.voiceCount = 12;
    s.spacing = s.inversion = 0.5f;
    s.timingRandom = 5.0f;
    s.enabledDegrees = &degrees;
    s.chordGenerator = &chords;
    s.tuningEngine = &tuning;
    s.random = &random;

    juce::AudioBuffer<float> out (2, 256);
    out.clear();

    // From here on, only per-block work is measured: beginBlock, note starts and stops, and
    // rendering.
    AllocationCounter::Scope count;
    for (int block = 0; block < 200; ++block)
    {
        s.lfoPhaseA = block * 0.1;
        voice->beginBlock (s);
        // In every cycle of 50 blocks: a note starts at block 0, is released at 25, and at 40 and
        // 41 is cut and replaced at once. The keys rise with the block number (48, 53, 58, 63).
        if (block % 50 == 0)
            voice->startNote (48 + block / 10, 0.7f, nullptr, 8192);
        if (block % 50 == 25)
            voice->stopNote (0.0f, true);
        if (block % 50 == 40 || block % 50 == 41)
        {
            // Stolen, as the synthesiser does it: cut, then the next note at once.
            voice->stopNote (0.0f, false);
            voice->startNote (60 + block % 7, 0.5f, nullptr, 8192);
        }
        voice->renderNextBlock (out, 0, 256);
    }
    voice->getDisplayData();
    EXPECT_EQ (count.count(), 0u);
}
