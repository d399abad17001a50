/*
 * Turns a Standard MIDI File on disk into sample-timed events and hands them to the processor
 * block by block. readMidiFile checks the file before loading it, scheduleMidi merges the tracks,
 * drops meta events and converts each time to a sample, and MidiFeeder walks that schedule with a
 * cursor that only moves forward, so blocks must be asked for in rising order from sample zero.
 */
#include "tools/render/MidiSchedule.h"

#include <algorithm>
#include <cmath>

namespace render
{
juce::String readMidiFile (const juce::File& file, StandardMidiFile::Contents& result)
{
    if (! file.existsAsFile())
        return "MIDI file not found: " + file.getFullPathName();
    // Checked before loading, so an oversized file is refused without its bytes ever being read
    // into memory.
    if (file.getSize() > StandardMidiFile::maxFileBytes)
        return "not a readable Standard MIDI File: " + file.getFullPathName() + ": it is larger than "
               + juce::String (StandardMidiFile::maxFileBytes / (1024 * 1024)) + " MB";

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return "cannot read MIDI file " + file.getFullPathName();

    if (auto error = StandardMidiFile::read (data.getData(), data.getSize(), result); error.isNotEmpty())
        return "not a readable Standard MIDI File: " + file.getFullPathName() + ": " + error;
    return {};
}

juce::int64 sampleAt (double seconds, double sampleRate) noexcept
{
    // Well under the int64 maximum of about 9.2e18, so adding a block position cannot overflow; a
    // negative time or NaN fails `s > 0.0` and becomes sample 0. Example: 1.5 s at 48000 Hz gives
    // 72000.
    constexpr double limit = 4.0e18;
    const double s = std::round (seconds * sampleRate);
    return s >= limit ? (juce::int64) limit : s > 0.0 ? (juce::int64) s : 0;
}

MidiSchedule scheduleMidi (const StandardMidiFile::Contents& file, double sampleRate)
{
    const auto merged = StandardMidiFile::merge (file);

    MidiSchedule schedule;
    if (! merged.empty())
        schedule.lengthSeconds = std::max (0.0, merged.back().seconds);   // the merge never goes back in time
    schedule.events.reserve (merged.size());
    for (const auto& e : merged)
        if (! e.event->message.isMetaEvent())
            schedule.events.push_back ({ sampleAt (e.seconds, sampleRate), juce::MidiMessage (e.event->message, e.seconds) });
    return schedule;
}

void MidiFeeder::fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& out)
{
    out.clear();
    const auto blockEnd = blockStart + numSamples;
    // Takes every pending event before the block's end; one already behind blockStart lands at
    // offset 0. Example: block at 512 of 256 samples, event at 700 goes to offset 188.
    while (next < schedule.events.size() && schedule.events[next].sample < blockEnd)
    {
        const auto& e = schedule.events[next++];
        out.addEvent (e.message, (int) std::max ((juce::int64) 0, e.sample - blockStart));
    }
}
} // namespace render
