#pragma once

#include "common/FixedList.h"
#include "synth/NoteExpression.h"

#include <cstdint>

// Note events that say more than MIDI can: the host's id for each note, and expressions aimed at one
// note. CLAP hosts send them; the synthesiser plays them at their sample beside the MIDI events.
struct HostNoteEvent
{
    enum class Type : uint8_t { on, off, choke, expression };

    Type type = Type::on;
    NoteExpression expression = NoteExpression::tuning; // for Type::expression
    int time = 0;                                         // sample in the block
    // Which note: the id when it is 0 or more, else every note that matches port, channel and key,
    // where -1 matches any (a note-on names its channel and key).
    int32_t noteId = -1;
    int16_t port = 0, channel = 0, key = 0;               // channel 0..15, key 0..127
    double value = 0.0;                                   // velocity 0..1, or the expression's value
};

// A voice that finished: its note as the host named it, so the host can let go of it.
struct HostNoteEnd
{
    int time = 0;
    int32_t noteId = -1;
    int16_t port = 0, channel = 0, key = 0;
};

// One block's events at most: CLAP hosts hand a block's events together, and the wrapper renders a
// block with more in parts.
using HostNoteEventList = FixedList<HostNoteEvent, 1024>;
// Every voice sounding as a block begins may end in it, and so may every note the block starts (one
// voice each): room for a full list of note-ons and as many voices as carry a note's name besides,
// so the wrapper can part a block before its ends could overflow.
using HostNoteEndList = FixedList<HostNoteEnd, 1024 + 64>;
