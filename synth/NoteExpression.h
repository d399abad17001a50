#pragma once

#include <cstdint>

// What a host may shape per note, beside the wheels (CLAP's note expressions).
enum class NoteExpression : uint8_t
{
    tuning, // semitones on top of the wheels' bend, -120..120
    volume, // linear gain, 0..4 (1 leaves the note as it is)
    pan     // 0 left, 0.5 as it is, 1 right
};
