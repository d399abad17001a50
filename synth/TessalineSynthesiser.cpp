#include "synth/TessalineSynthesiser.h"

#include "synth/NoteVoice.h"
#include "tuning/MtsEspTuning.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
bool isSysEx (const juce::MidiMessageMetadata& e) noexcept { return e.numBytes > 0 && e.data[0] == 0xf0; }
} // namespace

TessalineSynthesiser::TessalineSynthesiser()
{
    segmentEvents.ensureSize (8192);
}

void TessalineSynthesiser::renderBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& events, int numSamples,
                                        const HostNoteEvent* notes, const HostNoteEvent* notesEnd, int noteTimeOffset)
{
    blockSamples = numSamples;
    noteTimeBase = noteTimeOffset;
    noteTime = 0;
    if (notes == nullptr)
        notesEnd = nullptr;

    if (notes == notesEnd && std::none_of (events.cbegin(), events.cend(), isSysEx))
    {
        renderNextBlock (output, events, 0, numSamples);
        reportEndedVoices (numSamples);
        return;
    }

    // The block in segments that end at each system-exclusive message and each note event; every
    // segment renders with the other events that fall inside it (up to the note event's own sample),
    // the last one also with those stamped past the block.
    constexpr int none = std::numeric_limits<int>::max();
    int start = 0;
    for (auto it = events.cbegin();; )
    {
        const auto sysEx = std::find_if (it, events.cend(), isSysEx);
        const int sysExTime = sysEx != events.cend() ? juce::jlimit (start, numSamples, (*sysEx).samplePosition) : none;
        const int nextNoteTime = notes != notesEnd ? juce::jlimit (start, numSamples, notes->time - noteTimeOffset) : none;
        const bool last = sysExTime == none && nextNoteTime == none;
        const bool noteFirst = nextNoteTime < sysExTime;
        const int end = last ? numSamples : std::min (sysExTime, nextNoteTime);

        auto stop = sysEx;
        if (noteFirst)
            stop = std::find_if (it, sysEx, [end] (const juce::MidiMessageMetadata& e) { return e.samplePosition > end; });
        segmentEvents.clear();
        for (; it != stop; ++it)
            if (const auto e = *it; ! isSysEx (e))
                segmentEvents.addEvent (e.data, e.numBytes, e.samplePosition);
        noteTime = start;
        renderNextBlock (output, segmentEvents, start, end - start);
        reportEndedVoices (end);
        if (last)
            return;

        noteTime = end;
        if (noteFirst)
        {
            playNoteEvent (*notes++);
        }
        else
        {
            if (tuning != nullptr)
                tuning->handleSysEx ((*sysEx).data, (*sysEx).numBytes);
            it = std::next (sysEx);
        }
        start = end;
    }
}

void TessalineSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    // The voice that takes the note is the one whose count of started notes moves.
    const int n = std::min (voices.size(), maxTaggedVoices);
    std::array<uint32_t, maxTaggedVoices> started {};
    for (int i = 0; i < n; ++i)
        if (const auto* voice = dynamic_cast<const NoteVoice*> (voices.getUnchecked (i)))
            started[(size_t) i] = voice->getNotesStarted();

    juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);

    const NoteTag tag = nextTag.sounding
                            ? nextTag
                            : NoteTag { -1, 0, (int16_t) (midiChannel - 1), (int16_t) midiNoteNumber, true };
    for (int i = 0; i < n; ++i)
    {
        const auto* voice = dynamic_cast<const NoteVoice*> (voices.getUnchecked (i));
        if (voice == nullptr || voice->getNotesStarted() == started[(size_t) i])
            continue;
        // A stolen voice's note ends here, where the new one takes its place.
        if (tags[(size_t) i].sounding)
            reportEnd (tags[(size_t) i], noteTime);
        tags[(size_t) i] = tag;
    }
}

void TessalineSynthesiser::playNoteEvent (const HostNoteEvent& e)
{
    const int n = std::min (voices.size(), maxTaggedVoices);
    switch (e.type)
    {
        case HostNoteEvent::Type::on:
        {
            if (e.key < 0 || e.key > 127 || e.channel < 0 || e.channel > 15 || ! std::isfinite (e.value))
                return;
            // As a MIDI note-on, so that it takes the same road as the other formats' notes; a
            // note-on is never silent, however soft.
            const auto velocity = (juce::uint8) juce::jlimit (1, 127, juce::roundToInt (e.value * 127.0));
            nextTag = { e.noteId, e.port, e.channel, e.key, true };
            handleMidiEvent (juce::MidiMessage::noteOn (e.channel + 1, e.key, velocity));
            nextTag = {};
            return;
        }
        case HostNoteEvent::Type::off:
        {
            for (int i = 0; i < n; ++i)
            {
                auto* voice = voices.getUnchecked (i);
                if (! isAimedAt (e, i) || ! voice->isKeyDown())
                    continue;
                const int channel = tags[(size_t) i].sounding ? tags[(size_t) i].channel + 1 : e.channel + 1;
                const auto velocity = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (std::isfinite (e.value) ? e.value * 127.0 : 0.0));
                handleMidiEvent (juce::MidiMessage::noteOff (juce::jlimit (1, 16, channel), voice->getCurrentlyPlayingNote(), velocity));
            }
            return;
        }
        case HostNoteEvent::Type::choke:
        {
            // At once, held pedal or not; the voice still fades over a few milliseconds, not to click.
            for (int i = 0; i < n; ++i)
                if (isAimedAt (e, i))
                    stopVoice (voices.getUnchecked (i), 0.0f, false);
            return;
        }
        case HostNoteEvent::Type::expression:
        {
            for (int i = 0; i < n; ++i)
                if (isAimedAt (e, i))
                    if (auto* voice = dynamic_cast<NoteVoice*> (voices.getUnchecked (i)))
                        voice->setNoteExpression (e.expression, e.value);
            return;
        }
    }
}

bool TessalineSynthesiser::isAimedAt (const HostNoteEvent& e, int voiceIndex) const noexcept
{
    const auto* voice = voices.getUnchecked (voiceIndex);
    const NoteTag& tag = tags[(size_t) voiceIndex];
    if (! voice->isVoiceActive())
        return false;
    if (e.noteId >= 0 && ! (tag.sounding && tag.noteId == e.noteId))
        return false;
    if (e.key >= 0 && voice->getCurrentlyPlayingNote() != e.key)
        return false;
    if (e.channel >= 0 && ! voice->isPlayingChannel (e.channel + 1))
        return false;
    return e.port < 0 || ! tag.sounding || tag.port == e.port;
}

void TessalineSynthesiser::reportEndedVoices (int time) noexcept
{
    const int n = std::min (voices.size(), maxTaggedVoices);
    for (int i = 0; i < n; ++i)
    {
        NoteTag& tag = tags[(size_t) i];
        if (tag.sounding && ! voices.getUnchecked (i)->isVoiceActive())
        {
            reportEnd (tag, time);
            tag.sounding = false;
        }
    }
}

void TessalineSynthesiser::reportEnd (const NoteTag& tag, int time) noexcept
{
    // Hosts take events inside the block only; a full list drops the report rather than allocate.
    const int inBlock = juce::jlimit (0, std::max (0, blockSamples - 1), time);
    noteEnds.add ({ inBlock + noteTimeBase, tag.noteId, tag.port, tag.channel, tag.key });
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
    // A status byte where a data byte belongs makes the message no message (hosts that pass raw
    // bytes let such through); read as one, a note-on for key 144 started a note no note-off names.
    if (const auto* bytes = m.getRawData(); m.getRawDataSize() > 0 && bytes[0] >= 0x80 && bytes[0] < 0xf0)
        for (int i = 1; i < m.getRawDataSize(); ++i)
            if (bytes[i] >= 0x80)
                return;

    // Before the framework's handling, so that a note starting on a wheel that just moved, and the
    // voices told of the move, already see the new bend.
    expression.handleMidiEvent (m);

    // The framework lets All Sound Off ring out, and All Notes Off lift the pedals; neither is
    // what those messages ask for.
    if (m.isController())
    {
        const int channel = m.getChannel();
        switch (m.getControllerNumber())
        {
            case 120: soundOff (channel, (int) m.getTimeStamp()); return;
            case 121: resetControllers (channel); break;
            case 123: case 124: case 125: case 126: case 127: releaseKeys (channel); return;
            default: break;
        }
    }

    // In MPE a channel says which note it is, not which tuning table applies.
    if (tuning != nullptr && m.isNoteOn()
        && tuning->shouldFilterNote (m.getNoteNumber(), expression.isMpe() ? 0 : m.getChannel()))
        return;

    juce::Synthesiser::handleMidiEvent (m);
}

void TessalineSynthesiser::soundOff (int channel, int time)
{
    for (auto* voice : voices)
        if (voice->isVoiceActive() && voice->isPlayingChannel (channel))
            stopVoice (voice, 0.0f, false);
    soundOffSample = soundOffSample < 0 ? time : std::min (soundOffSample, time);
}

void TessalineSynthesiser::releaseKeys (int channel)
{
    for (auto* voice : voices)
        if (voice->isKeyDown() && voice->isPlayingChannel (channel))
            noteOff (channel, voice->getCurrentlyPlayingNote(), 0.0f, true);
}

void TessalineSynthesiser::resetControllers (int channel)
{
    handleSustainPedal (channel, false);
    handleSostenutoPedal (channel, false);
    handleSoftPedal (channel, false);
}

void TessalineSynthesiser::releaseAll()
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        handleSustainPedal (channel, false);
        handleSostenutoPedal (channel, false);
        releaseKeys (channel);
    }
}

void TessalineSynthesiser::silenceAll()
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        handleSustainPedal (channel, false);
        handleSostenutoPedal (channel, false);
    }
    for (auto* voice : voices)
        if (auto* v = dynamic_cast<NoteVoice*> (voice))
            v->silence();
    reportEndedVoices (0);
}
