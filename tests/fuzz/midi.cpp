// fuzz-midi: the bytes are a MIDI file, read and scheduled the way tessaline-render does before it
// renders. A file that is read must merge into every event it holds, at finite times that never go
// back, and schedule onto samples that never go back from the start of the render. Nothing plays,
// so an input costs microseconds.

#include "FuzzSupport.h"

#include "../support/MidiFileBytes.h"
#include "tools/render/MidiFileReader.h"
#include "tools/render/RenderTool.h"

#include <algorithm>
#include <cmath>

namespace
{
// Writes one seed per shape the reader must take: formats 0, 1 and 2, SMPTE divisions, split
// system-exclusive messages, running status, the longest deltas, unknown chunks, a RIFF wrapper
// and hundreds of tracks.
void writeSeeds (const juce::File& folder)
{
    using namespace MidiFileBytes;
    const auto save = [&folder] (const char* name, const Bytes& bytes) { write (folder.getChildFile (name), bytes); };

    const auto notes = track ({ event (0, { 0xc0, 5 }), event (0, { 0x90, 60, 100 }), event (240, { 64, 90 }),
                                event (0, { 0xe0, 0x00, 0x50 }), event (240, { 0x80, 60, 0 }), event (0, { 0x80, 64, 0 }),
                                event (0, { 0xb0, 64, 127 }), event (0, { 0xd0, 40 }), endOfTrack (480) });
    save ("format0.mid", file (0, 480, { track ({ tempo (0, 600000) }) << notes }));
    // The tempo changes sit in the second track at ticks 48 and 96, so the merge has to time the
    // first track's notes by another track's tempo map; the first track also ends a note before
    // starting it at the same tick.
    save ("format1-tempo-in-second-track.mid",
          file (1, 96, { track ({ event (0, { 0x90, 60, 100 }), event (0, { 0x80, 60, 0 }), event (96, { 0x80, 62, 0 }),
                                  event (0, { 0x90, 62, 100 }), endOfTrack (96) }),
                         track ({ tempo (48, 1000000), event (0, { 0xff, 0x03, 0x03, 'P', 'a', 'd' }), tempo (48, 250000), endOfTrack() }) }));
    save ("format2.mid", file (2, 480, { notes, notes }));
    // The division's high byte read as signed is minus the frame rate and the low byte is ticks
    // per frame: 0xE7 gives 25 frames and 0x28 gives 40 ticks, while 0xE302 below gives 29
    // (drop-frame 29.97) and 2 ticks.
    save ("smpte-25x40.mid", file (0, 0xE728, { notes }));
    save ("smpte-2997x2.mid", file (1, 0xE302, { notes, track ({ tempo (0, 400000) }) << notes }));
    // A whole system-exclusive message, then one opened with F0 and no F7 that F7 packets carry
    // on, an F7 escape holding real-time bytes, and a note-off that relies on running status.
    save ("sysex.mid", file (0, 480, { track ({
        event (0, { 0xf0, 0x0b, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 60, 0x10, 0x00, 0xf7 }),
        event (10, { 0xf0, 0x05, 0x7f, 0x7f, 0x08, 0x02, 0x00 }), event (0, { 0x90, 60, 100 }),
        event (10, { 0xf7, 0x06, 0x01, 60, 60, 0x10, 0x00, 0xf7 }), event (0, { 0xf7, 0x02, 0xf8, 0xfa }),
        event (10, { 60, 0 }), endOfTrack() }) }));
    // One tick per quarter note, the slowest tempo and deltas of 0x0fffffff, the largest a
    // variable-length quantity holds, push ticks and seconds far out to test for overflow.
    save ("long-deltas.mid", file (0, 1, { track ({ tempo (0, 0xffffff), event (0x0fffffff, { 0x90, 60, 100 }),
                                                    event (0x0fffffff, { 0x80, 60, 0 }), endOfTrack (0x0fffffff) }) }));

    // The header holds eight bytes instead of six and an unknown chunk sits before the tracks;
    // both must be skipped by their lengths.
    auto strangers = chunk ("MThd", { 0, 1, 0, 2, 0, 96, 0, 0 });
    strangers << chunk ("XFIH", { 1, 2, 3 }) << chunk ("MTrk", notes) << chunk ("MTrk", notes);
    save ("unknown-chunks.mid", strangers);

    const auto smf = file (0, 96, { notes });
    Bytes riff { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a' };
    auto length = bigEndian ((std::uint32_t) smf.size(), 4);
    std::reverse (length.begin(), length.end());   // RIFF counts little-endian
    riff << length << smf;
    save ("riff.rmi", riff);

    std::vector<Bytes> many;
    // Three hundred tracks on cycling channels with small deltas and no end-of-track event.
    for (int t = 0; t < 300; ++t)
        many.push_back (track ({ event ((std::uint32_t) (t % 7), { 0x90 | (t % 16), 36 + t % 48, 100 }),
                                 event ((std::uint32_t) (t % 3), { 0x80 | (t % 16), 36 + t % 48, 0 }) }));
    save ("many-tracks.mid", file (1, 480, many));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    fuzz::writeSeedsIfAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzz::InputScope scope;
    StandardMidiFile::Contents contents;
    // read returns an error text, empty on success; a refused file must leave contents with no
    // tracks, so callers never see a partial read.
    if (StandardMidiFile::read (data, size, contents).isNotEmpty())
    {
        if (! contents.tracks.empty())
            fuzz::finding ("a refused file leaves tracks behind");
        return 0;
    }
    if (contents.tracks.empty())
        fuzz::finding ("a file that reads holds no track");

    // Ticks within each track must never decrease from zero and each event must hold a byte; the
    // summed count is what the merge must keep.
    size_t numEvents = 0;
    for (const auto& track : contents.tracks)
    {
        std::int64_t tick = 0;
        for (const auto& e : track.events)
        {
            if (e.tick < tick)
                fuzz::finding ("ticks go back inside a track");
            if (e.message.getRawDataSize() < 1)
                fuzz::finding ("an event without bytes");
            tick = e.tick;
        }
        numEvents += track.events.size();
    }

    // Each merged entry must point back at its own event with the same tick, and across all tracks
    // ticks and seconds must never go back.
    const auto merged = StandardMidiFile::merge (contents);
    if (merged.size() != numEvents)
        fuzz::finding ("the merge loses or invents events");
    std::int64_t previousTick = 0;
    double previousSeconds = 0.0;
    for (const auto& e : merged)
    {
        if (e.event == nullptr || e.tick != e.event->tick)
            fuzz::finding ("a merged event is not the one read");
        if (e.tick < previousTick)
            fuzz::finding ("merged ticks go back");
        if (! std::isfinite (e.seconds) || e.seconds < previousSeconds)
            fuzz::finding ("merged times go back or are not finite");
        previousTick = e.tick;
        previousSeconds = e.seconds;
    }

    // At 48 kHz, previousSample starting at 0 makes a negative first sample a finding as well as
    // any step back.
    const auto schedule = render::scheduleMidi (contents, 48000.0);
    if (! std::isfinite (schedule.lengthSeconds) || schedule.lengthSeconds < 0.0)
        fuzz::finding ("the file's length is negative or not finite");
    juce::int64 previousSample = 0;
    for (const auto& e : schedule.events)
    {
        if (e.sample < previousSample)
            fuzz::finding ("scheduled samples go back or come before the start");
        if (e.message.isMetaEvent())
            fuzz::finding ("a meta event is scheduled");
        previousSample = e.sample;
    }
    // The total length, asked with 0.0 as its last argument, must still reach the last scheduled
    // sample.
    if (render::totalSamplesFor (schedule, 48000.0, 0.0) < previousSample)
        fuzz::finding ("the render ends before its last event");
    return 0;
}
