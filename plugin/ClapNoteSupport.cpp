#include "plugin/ClapNoteSupport.h"
#include "synth/TessalineSynthesiser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/preset-load.h>
#include <clap/factory/preset-discovery.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
bool isNoteEvent (uint16_t type) noexcept
{
    return type == CLAP_EVENT_NOTE_ON || type == CLAP_EVENT_NOTE_OFF || type == CLAP_EVENT_NOTE_CHOKE
           || type == CLAP_EVENT_NOTE_EXPRESSION;
}

// The expressions the instrument has something to do with; the others are left to pass unheard.
bool expressionFor (clap_note_expression id, NoteExpression& which) noexcept
{
    switch (id)
    {
        case CLAP_NOTE_EXPRESSION_TUNING: which = NoteExpression::tuning; return true;
        case CLAP_NOTE_EXPRESSION_VOLUME: which = NoteExpression::volume; return true;
        case CLAP_NOTE_EXPRESSION_PAN: which = NoteExpression::pan; return true;
        default: return false;
    }
}
} // namespace

bool ClapNoteSupport::supportsDirectEvent (uint16_t spaceId, uint16_t type)
{
    return spaceId == CLAP_CORE_EVENT_SPACE_ID && isNoteEvent (type);
}

void ClapNoteSupport::handleDirectEvent (const clap_event_header_t* event, int sampleOffset)
{
    if (event == nullptr || ! supportsDirectEvent (event->space_id, event->type))
        return;

    HostNoteEvent e;
    // Times past what an int holds are past the block all the same.
    e.time = (int) std::min<uint32_t> (event->time, (uint32_t) std::numeric_limits<int>::max()) - sampleOffset;
    if (event->type == CLAP_EVENT_NOTE_EXPRESSION)
    {
        if (event->size < sizeof (clap_event_note_expression))
            return;
        const auto& x = *reinterpret_cast<const clap_event_note_expression*> (event);
        if (! expressionFor (x.expression_id, e.expression))
            return;
        e.type = HostNoteEvent::Type::expression;
        e.noteId = x.note_id;
        e.port = x.port_index;
        e.channel = x.channel;
        e.key = x.key;
        e.value = x.value;
    }
    else
    {
        if (event->size < sizeof (clap_event_note))
            return;
        const auto& n = *reinterpret_cast<const clap_event_note*> (event);
        e.type = event->type == CLAP_EVENT_NOTE_ON    ? HostNoteEvent::Type::on
                 : event->type == CLAP_EVENT_NOTE_OFF ? HostNoteEvent::Type::off
                                                      : HostNoteEvent::Type::choke;
        e.noteId = n.note_id;
        e.port = n.port_index;
        e.channel = n.channel;
        e.key = n.key;
        e.value = n.velocity;
    }
    // The wrapper asked canTakeEvent first, so the list has room.
    noteSynth.pendingNotes.add (e);
}

bool ClapNoteSupport::canTakeEvent (const clap_event_header_t* event, uint32_t eventsTaken)
{
    // A voice ends at most once for each note it is given, and each event starts one note at most:
    // the block may report an end for every voice that carries a note's name as it begins, and one
    // for each event. The host waits for every one of them.
    static_assert (HostNoteEndList::maxSize() > (size_t) TessalineSynthesiser::maxTaggedVoices);
    if ((size_t) eventsTaken + 1 + TessalineSynthesiser::maxTaggedVoices > HostNoteEndList::maxSize())
        return false;
    return event == nullptr || ! supportsDirectEvent (event->space_id, event->type) || ! noteSynth.pendingNotes.full();
}

void ClapNoteSupport::addOutboundEventsToQueue (const clap_output_events* out, const juce::MidiBuffer&, int sampleOffset)
{
    if (out != nullptr)
    {
        for (const auto& end : noteSynth.noteEnds)
        {
            clap_event_note ev {};
            ev.header.size = sizeof (ev);
            ev.header.time = (uint32_t) std::max (0, end.time + sampleOffset);
            ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            ev.header.type = CLAP_EVENT_NOTE_END;
            ev.header.flags = 0;
            ev.note_id = end.noteId;
            ev.port_index = end.port;
            ev.channel = end.channel;
            ev.key = end.key;
            ev.velocity = 0.0;
            out->try_push (out, &ev.header);
        }
    }
    // Whether or not the block ran (a suspended processor skips it), these events are spent.
    noteSynth.noteEnds.clear();
    noteSynth.pendingNotes.clear();
}

bool ClapNoteSupport::voiceInfoGet (clap_voice_info* info)
{
    if (info == nullptr)
        return false;
    const auto voices = (uint32_t) noteSynth.getNumVoices();
    info->voice_count = voices;
    info->voice_capacity = voices;
    // One voice per key and channel: a second note on the same key takes over from the first.
    info->flags = 0;
    return true;
}

bool ClapNoteSupport::presetLoadFromLocation (uint32_t locationKind, const char* location, const char* loadKey) noexcept
{
    if (locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && loadKey != nullptr)
    {
        const auto name = juce::String::fromUTF8 (loadKey);
        for (int i = 0; i < owner.getNumPrograms(); ++i)
        {
            if (owner.getProgramName (i) == name)
            {
                owner.setCurrentProgram (i);
                return true;
            }
        }
    }
    reportPresetLoadError (locationKind, location, loadKey, 0,
                           locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN
                               ? "No factory preset of that name"
                               : "Only the factory presets inside the plug-in can be loaded this way");
    return false;
}
