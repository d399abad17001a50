/*
 * Drives the framework's juce::Synthesiser and TessalineSynthesiser through the same seeded stream
 * of note-ons, note-offs and sustain-pedal changes, each with eight placeholder voices. After
 * every event, both must report the same note on every voice slot. Each event call runs inside an
 * AllocationCounter scope, and only the subject's counts are summed, so its event handling must
 * also make no heap allocation.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "synth/TessalineSynthesiser.h"

namespace
{
struct AnySound : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// Holds its note until cut, so released notes stay stealable.
struct HoldingVoice : juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    // Only a cut (no tail-off) clears the note. A release with tail-off leaves the voice reporting
    // its note, so both synthesisers keep choosing among the same occupied voices when they must
    // steal one.
    void stopNote (float, bool allowTailOff) override
    {
        if (! allowTailOff)
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
};

// Identical set-up for both: one sound that accepts everything and eight holding voices at 48 kHz.
void fill (juce::Synthesiser& s)
{
    s.addSound (new AnySound());
    for (int i = 0; i < 8; ++i)
        s.addVoice (new HoldingVoice());
    s.setCurrentPlaybackSampleRate (48000.0);
}
} // namespace

// Same events, same voices chosen as the framework's own synthesiser, and no heap on the way.
TEST (TessalineSynthesiser, StealsTheVoicesTheFrameworkWouldWithoutAllocating)
{
    juce::Synthesiser reference;
    TessalineSynthesiser subject;
    fill (reference);
    fill (subject);

    juce::Random random (1234);
    size_t allocations = 0;
    for (int event = 0; event < 2000; ++event)
    {
        // kind 0 to 5 is a note-on (60 %), 6 to 8 a note-off (30 %), 9 a pedal change. The pedal
        // goes down on decades 0, 2, 4 and up on 1, 3, 5, so repeated pedal events often restate
        // the same state.
        const int kind = random.nextInt (10);
        const int key = 30 + random.nextInt (40);
        // The casts let one loop hand the same event to both objects through the base type,
        // reference first.
        for (juce::Synthesiser* s : { (juce::Synthesiser*) &reference, (juce::Synthesiser*) &subject })
        {
            const AllocationCounter::Scope scope;
            if (kind < 6)
                s->noteOn (1, key, 0.8f);
            else if (kind < 9)
                s->noteOff (1, key, 0.0f, true);
            else
                s->handleSustainPedal (1, (event / 10) % 2 == 0);
            // Allocations made by the reference synthesiser are ignored; only the subject must
            // stay off the heap.
            if (s == &subject)
                allocations += scope.count();
        }
        for (int v = 0; v < 8; ++v)
            ASSERT_EQ (subject.getVoice (v)->getCurrentlyPlayingNote(), reference.getVoice (v)->getCurrentlyPlayingNote())
                << "event " << event << ", voice " << v;
    }
    EXPECT_EQ (allocations, 0u);
}
