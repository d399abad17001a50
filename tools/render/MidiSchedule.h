#pragma once

// The MIDI file as tessaline-render plays it: every event at its own sample.

#include "tools/render/MidiFileReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace render
{
struct ScheduledEvent
{
    juce::int64 sample;
    juce::MidiMessage message;   // time stamp in seconds
};

struct MidiSchedule
{
    std::vector<ScheduledEvent> events;   // in playing order (see StandardMidiFile::merge); meta events removed
    double lengthSeconds = 0.0;           // time of the file's last event, meta events included
};

// Reads a Standard MIDI File. Answers an empty string on success, else the reason; what was read
// past on the way is in result.warnings.
juce::String readMidiFile (const juce::File& file, StandardMidiFile::Contents& result);

// The sample a time falls on, held where no block position added to it can overflow (a file's
// times reach about 10^17 s, far past any render; those files are refused by their length).
juce::int64 sampleAt (double seconds, double sampleRate) noexcept;

// Merges every track into one list of sample-timed events at the given sample rate, in the order
// they play: events at one time keep the order they were written in.
MidiSchedule scheduleMidi (const StandardMidiFile::Contents& file, double sampleRate);

// Hands out the scheduled events block by block, each at its offset inside the block.
class MidiFeeder
{
public:
    explicit MidiFeeder (const MidiSchedule& s) : schedule (s) {}

    void fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& out);

private:
    const MidiSchedule& schedule;
    size_t next = 0;
};
} // namespace render
