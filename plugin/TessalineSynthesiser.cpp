#include "plugin/TessalineSynthesiser.h"
#include "tuning/MtsEspTuning.h"

#include <algorithm>
#include <array>

namespace
{
bool isSysEx (const juce::MidiMessageMetadata& e) noexcept { return e.numBytes > 0 && e.data[0] == 0xf0; }
} // namespace

TessalineSynthesiser::TessalineSynthesiser()
{
    segmentEvents.ensureSize (8192);
}

void TessalineSynthesiser::renderBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& events, int numSamples)
{
    if (std::none_of (events.cbegin(), events.cend(), isSysEx))
    {
        renderNextBlock (output, events, 0, numSamples);
        return;
    }

    // The block in segments that end at each system-exclusive message; every segment renders with
    // the other events that fall inside it, the last one also with those stamped past the block.
    int start = 0;
    for (auto it = events.cbegin();; )
    {
        auto next = std::find_if (it, events.cend(), isSysEx);
        const bool last = next == events.cend();
        const int end = last ? numSamples : juce::jlimit (start, numSamples, (*next).samplePosition);

        segmentEvents.clear();
        for (; it != next; ++it)
            if (const auto e = *it; ! isSysEx (e))
                segmentEvents.addEvent (e.data, e.numBytes, e.samplePosition);
        renderNextBlock (output, segmentEvents, start, end - start);
        if (last)
            return;

        if (tuning != nullptr)
            tuning->handleSysEx ((*next).data, (*next).numBytes);
        it = std::next (next);
        start = end;
    }
}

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

    // In MPE a channel says which note it is, not which tuning table applies.
    if (tuning != nullptr && m.isNoteOn()
        && tuning->shouldFilterNote (m.getNoteNumber(), expression.isMpe() ? 0 : m.getChannel()))
        return;

    juce::Synthesiser::handleMidiEvent (m);
}
