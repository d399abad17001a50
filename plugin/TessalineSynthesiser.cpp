#include "plugin/TessalineSynthesiser.h"

#include <algorithm>
#include <array>

juce::SynthesiserVoice* TessalineSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                                int midiNoteNumber) const
{
    constexpr int maxStealable = 64;
    if (voices.size() > maxStealable)
        return juce::Synthesiser::findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

    // Oldest first; the lowest and the highest held note are protected unless released.
    std::array<juce::SynthesiserVoice*, maxStealable> usable {};
    int numUsable = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        usable[(size_t) numUsable++] = voice;
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    std::sort (usable.begin(), usable.begin() + numUsable,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b) { return a->wasStartedBefore (*b); });

    if (top == low)
        top = nullptr;

    auto oldestWhere = [&] (auto&& wanted) -> juce::SynthesiserVoice*
    {
        for (int i = 0; i < numUsable; ++i)
            if (wanted (usable[(size_t) i]))
                return usable[(size_t) i];
        return nullptr;
    };
    auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* found = oldestWhere ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return found;
    if (auto* found = oldestWhere ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return found;
    if (auto* found = oldestWhere ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return found;
    if (auto* found = oldestWhere (unprotected))
        return found;

    return top != nullptr ? top : low;
}

void TessalineSynthesiser::handleMidiEvent (const juce::MidiMessage& m)
{
    // Before the framework's handling, so that a note starting on a wheel that just moved, and the
    // voices told of the move, already see the new bend.
    expression.handleMidiEvent (m);
    juce::Synthesiser::handleMidiEvent (m);
}
