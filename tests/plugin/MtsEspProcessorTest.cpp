#include <gtest/gtest.h>

#include "plugin/MtsEspTestRig.h"
#include "support/TuningMessages.h"

#include <algorithm>
#include <cmath>

// MIDI Tuning Standard messages on the processor's MIDI input, without a master: they retune the
// chords from their own sample on, sounding notes included, until the instrument's own tuning
// changes; system-exclusive messages split a block without moving anything else in it. And the
// choice to follow a master travels with the project.

namespace
{
using namespace TuningMessages;

constexpr double sampleRate = 48000.0;
constexpr int block = 256;
constexpr double pattern[12] = { 40, -35, 30, 45, -40, 35, -30, 25, -45, 38, -28, 33 };

void expectChord (ProcessorRig& r, int key, const std::vector<double>& hz)
{
    for (size_t i = 0; i < hz.size(); ++i)
        EXPECT_NEAR (soundingFrequency (r, key, (int) i), hz[i], hz[i] * 1.0e-6) << "chord voice " << i;
}
} // namespace

TEST (MtsEspProcessor, TuningMessagesRetuneChordsAndSoundingNotesUntilTheOwnTuningChanges)
{
    auto rig = makeChordRig (3, sampleRate, block);
    auto& r = *rig;
    ASSERT_FALSE (r.p.isMtsEspConnected()) << "a tuning master is running on this machine";

    // The message and the key at one sample: the chord starts retuned.
    addSysEx (r, scaleOctave (pattern), 17);
    r.noteOn (60, 100, 17);
    r.render (block);
    expectChord (r, 60, { retuned (60, pattern[0]), retuned (61, pattern[1]), retuned (62, pattern[2]) });
    const auto display = r.voicePlaying (60)->getDisplayData();
    EXPECT_NEAR (display.records[1].frequency, retuned (61, pattern[1]), 1.0e-3);

    // A single-note change during the note moves the sounding key at once.
    addSysEx (r, singleNote (61, 62, 4096), 100);
    r.render (block);
    expectChord (r, 60, { retuned (60, pattern[0]), retuned (62, 4096.0 / 16383.0 * 100.0), retuned (62, pattern[2]) });

    // The own tuning changes: the note goes back to the instrument's table, and so do new notes.
    r.set ("tuning_temperamentPreset", (float) Pythagorean);
    r.render (block);
    const auto& engine = r.p.getTuningEngine();
    expectChord (r, 60, { engine.getFrequencyForNote (60), engine.getFrequencyForNote (61), engine.getFrequencyForNote (62) });
    r.noteOn (64, 100);
    r.render (block);
    expectChord (r, 64, { engine.getFrequencyForNote (64), engine.getFrequencyForNote (65), engine.getFrequencyForNote (66) });
}

TEST (MtsEspProcessor, SystemExclusiveMessagesLeaveTheRestOfTheBlockWhereItWas)
{
    // Two instruments given the same events, one with messages that retune nothing between them at
    // the block's edges, on a note's sample (before and after it) and past the block's end: the
    // framework's own rendering is cut at every one of them, and must not show it beyond the rounding
    // of the voices' per-segment smoothing (a note moved by one sample would differ by far more).
    const TuningMessages::Bytes systemOn { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    const TuningMessages::Bytes request { 0xf0, 0x7e, 0x00, 0x08, 0x00, 0x00, 0xf7 };
    auto plain = makeChordRig (5, sampleRate, block, { { "timingRandom", 10.0f }, { "detuneRandom", 5.0f } });
    auto split = makeChordRig (5, sampleRate, block, { { "timingRandom", 10.0f }, { "detuneRandom", 5.0f } });

    for (int b = 0; b < 12; ++b)
    {
        for (auto* r : { plain.get(), split.get() })
        {
            if (r == split.get())
            {
                addSysEx (*r, systemOn, 0);
                addSysEx (*r, request, 40);
            }
            if (b % 3 == 0)
                r->noteOn (48 + b, 90, 40);
            if (r == split.get())
            {
                addSysEx (*r, systemOn, 40);
                addSysEx (*r, request, block - 1);
                addSysEx (*r, systemOn, block + 5);
            }
            if (b % 4 == 3)
                r->noteOff (48 + b - 3, 200);
            r->render (block);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_NEAR (plain->buffer.getSample (ch, i), split->buffer.getSample (ch, i), 1.0e-5f)
                    << "block " << b << " sample " << i;
    }
    EXPECT_GT (split->buffer.getMagnitude (0, block), 1.0e-3f);
}

TEST (MtsEspProcessor, ATuningMessageTakesEffectAtItsOwnSample)
{
    // The same note and message, once inside one block and once with the block cut where the
    // message falls and the message first in the second half: the two must sound alike.
    auto whole = makeChordRig (3, sampleRate, block);
    auto halves = makeChordRig (3, sampleRate, block);
    for (auto* r : { whole.get(), halves.get() })
    {
        r->noteOn (60, 100);
        r->render (block);
    }
    const auto message = scaleOctave (pattern);
    addSysEx (*whole, message, 100);
    whole->render (block);
    std::vector<float> split (block);
    halves->render (100);
    for (int i = 0; i < 100; ++i)
        split[(size_t) i] = halves->buffer.getSample (0, i);
    addSysEx (*halves, message, 0);
    halves->render (block - 100);
    for (int i = 100; i < block; ++i)
        split[(size_t) i] = halves->buffer.getSample (0, i - 100);

    double difference = 0.0;
    for (int i = 0; i < block; ++i)
        difference = std::max (difference, (double) std::abs (whole->buffer.getSample (0, i) - split[(size_t) i]));
    EXPECT_LT (difference, 1.0e-5);
    expectChord (*whole, 60, { retuned (60, pattern[0]), retuned (61, pattern[1]), retuned (62, pattern[2]) });
}

TEST (MtsEspProcessor, FollowingAMasterTravelsWithTheProjectState)
{
    struct Case
    {
        const char* name;
        const char* stored; // nullptr: no attribute
        bool before, after;
    };
    const Case cases[] = {
        { "off", "0", true, false },
        { "on", "1", false, true },
        { "no attribute (a preset, an older project)", nullptr, false, false },
        { "no attribute, on", nullptr, true, true },
        { "not a switch", "yes", false, false },
        { "empty", "", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig r;
        EXPECT_TRUE (r.p.getFollowMtsEsp()); // on by default
        r.p.setFollowMtsEsp (c.before);

        auto state = r.p.getParameterTree().copyState();
        if (c.stored != nullptr)
            state.setProperty ("followMtsEsp", c.stored, nullptr);
        auto xml = state.createXml();
        ASSERT_TRUE (r.p.restoreStateFromXml (*xml));
        EXPECT_EQ (r.p.getFollowMtsEsp(), c.after);
        // It is the project's, not the sound's: presets written from the parameters never carry it.
        EXPECT_FALSE (r.p.getParameterTree().copyState().hasProperty ("followMtsEsp"));
    }

    // Saved and restored through the host's state block.
    for (bool follow : { false, true })
    {
        ProcessorRig saved, restored;
        saved.p.setFollowMtsEsp (follow);
        restored.p.setFollowMtsEsp (! follow);
        juce::MemoryBlock block;
        saved.p.getStateInformation (block);
        restored.p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (restored.p.getFollowMtsEsp(), follow);
    }
}
