#pragma once

// Reading of Standard MIDI Files: the file's bytes become its tracks, each event at its absolute
// tick, and the tracks merge into one list timed in seconds.
//
// Written here rather than taken from the framework, whose reader re-sorts every track so that a
// note-off comes before a note-on at the same tick (a zero-length note then never ends), accepts
// time divisions no clock can follow, and counts ticks in 32 bits. Here every event keeps the place
// it was written in, the reader never looks outside the bytes it is given, and everything it cannot
// read soundly either refuses the file with the reason or is left out with a warning.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace StandardMidiFile
{
// Music someone wrote is far smaller; refusing anything bigger bounds what a read can allocate
// (an event costs about forty bytes in memory for its two or three in the file).
constexpr std::int64_t maxFileBytes = 64 * 1024 * 1024;

// 120 beats per minute until a tempo event says otherwise.
constexpr int defaultMicrosecondsPerQuarterNote = 500000;

struct Division
{
    int ticksPerQuarterNote = 0; // metrical time; 0 in SMPTE time
    int framesPerSecond = 0;     // SMPTE time: 24, 25, 29 (drop-frame) or 30; 0 in metrical time
    int ticksPerFrame = 0;

    bool isSmpte() const noexcept { return framesPerSecond != 0; }

    // SMPTE time runs at a fixed rate, whatever the tempo events say.
    double smpteSecondsPerTick() const noexcept
    {
        // Drop-frame time code names 30 frames a second but runs at the colour-video rate of 30000/1001.
        const double fps = framesPerSecond == 29 ? 30000.0 / 1001.0 : (double) framesPerSecond;
        return 1.0 / (fps * std::max (1, ticksPerFrame));
    }
};

struct Event
{
    std::int64_t tick = 0;      // from the start of the file
    juce::MidiMessage message;  // a channel message, a whole system-exclusive message (F0 ... F7),
                                // or a meta event as the file holds it (FF, type, length, data)
};

struct Track
{
    std::vector<Event> events;  // in file order, so their ticks never decrease
};

struct Contents
{
    int format = 0;             // 0, 1 or 2; the tracks of every format play together
    int divisionWord = 0;       // the header's time division as written
    Division division;
    std::vector<Track> tracks;  // the track chunks in file order
    juce::StringArray warnings; // what was read past: a track cut short, tracks the header promised and the file lacks
};

// Reads a whole file from its bytes into `result`. Answers an empty string on success, else the
// reason the file cannot be played, with `result` left empty.
juce::String read (const void* data, size_t size, Contents& result);

// The microseconds per quarter note a tempo event sets, or nothing for any other event.
std::optional<int> tempoOf (const juce::MidiMessage& m) noexcept;

struct TimedEvent
{
    std::int64_t tick = 0;
    double seconds = 0.0;
    const Event* event = nullptr;   // inside the Contents it was merged from
};

// Every event of every track in the order it plays: by tick, and at one tick in track order, each
// track's events in the order it holds them. So a note-on written before the note-off of the same
// key at the same tick is a note that starts and ends there, and an off before an on is a repeated
// note that sounds. Times follow the tempo map, whichever track holds its events (format 1 keeps it
// in the first track by convention, not by rule); in SMPTE time they follow the frame rate alone.
std::vector<TimedEvent> merge (const Contents& file);
} // namespace StandardMidiFile
