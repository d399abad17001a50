/*
 * Tests the Standard MIDI File reader on byte images built with the MidiFileBytes helpers.
 * StandardMidiFile::read parses a buffer into Contents, which holds the division, the tracks of
 * ticked events and any warnings; on failure it returns an error text. StandardMidiFile::merge
 * turns those tracks into one list in play order, giving each event a tick and a time in seconds.
 * The cases cover divisions that cannot be timed, tempo maps shared across tracks, order at equal
 * ticks, running status and split system-exclusive messages, unknown and RIFF chunks, malformed
 * input, every truncation of one file, and ticks beyond 32 bits.
 */
#include <gtest/gtest.h>

#include "support/MidiFileBytes.h"
#include "tools/render/MidiFileReader.h"

#include <map>
#include <tuple>

using namespace MidiFileBytes;

namespace
{
// Returns the reader's error text, which is empty when the bytes were read.
juce::String read (const Bytes& bytes, StandardMidiFile::Contents& contents)
{
    return StandardMidiFile::read (bytes.data(), bytes.size(), contents);
}

// Events are compared by exactly the bytes they would send.
Bytes bytesOf (const juce::MidiMessage& m) { return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()); }

// The raw bytes of every merged event, in the order they play.
std::vector<Bytes> mergedBytes (const StandardMidiFile::Contents& contents)
{
    std::vector<Bytes> out;
    // e.event points into contents, so only copies of the bytes are kept.
    for (const auto& e : StandardMidiFile::merge (contents))
        out.push_back (bytesOf (e.event->message));
    return out;
}

// These are the reference note messages for the ordering checks: on with velocity 100 and off with
// velocity 0, on keys 60 and 64, channel 1.
const Bytes noteOn60 { 0x90, 60, 100 }, noteOff60 { 0x80, 60, 0 }, noteOn64 { 0x90, 64, 100 }, noteOff64 { 0x80, 64, 0 };
} // namespace

TEST (MidiFileReader, DivisionsThatCannotBeTimedAreRefused)
{
    struct Case { int division; const char* reason; };
    // With the top bit clear, a division counts ticks per quarter note. With it set, the high byte
    // is the negative SMPTE frame rate and the low byte counts ticks per frame. For example 0xE200
    // is 30 fps with 0 ticks per frame. 0xE128 is -31, a rate SMPTE does not define, so it is
    // refused even though its 40 ticks per frame would do.
    const Case cases[] = {
        { 0x0000, "0 ticks per quarter note" },
        { 0xE200, "0 ticks per frame" },   // 30 fps
        { 0xE800, "0 ticks per frame" },   // 24 fps
        { 0xFF00, "frame rate of 1," },
        { 0xFF10, "frame rate of 1," },
        { 0x8000, "frame rate of 128," },
        { 0xE128, "frame rate of 31," },
        { 0xE428, "frame rate of 28," },
        { 0xE628, "frame rate of 26," },
    };
    // The track is valid, so the division is the only fault.
    const auto body = track ({ event (0, { 0x90, 60, 100 }), event (10, { 0x80, 60, 0 }), endOfTrack() });
    for (const auto& c : cases)
    {
        StandardMidiFile::Contents contents;
        const auto error = read (file (1, c.division, { body }), contents);
        EXPECT_TRUE (error.contains (c.reason) && error.contains ("cannot be timed"))
            << juce::String::toHexString (c.division) << ": " << error;
        // A refused file leaves no tracks behind.
        EXPECT_TRUE (contents.tracks.empty());
    }
}

// SMPTE time follows the frame rate alone; tempo events change nothing.
TEST (MidiFileReader, TimesEventsInEveryDivision)
{
    struct Case { int division; std::uint32_t tick; double seconds; };
    // 0xE850 is 24 fps at 80 ticks a frame, which makes 1920 ticks a second. At 0x7FFF, 32767
    // ticks make one quarter, which lasts 0.5 s at 500000 µs. 0x0001 is one tick a quarter, so
    // tick 2 falls at 1 s.
    const Case cases[] = {
        { 0xE728, 1000, 1.0 },                       // 25 fps x 40: a millisecond a tick
        { 0xE850, 1920, 1.0 },                       // 24 fps x 80
        { 0xE264, 3000, 1.0 },                       // 30 fps x 100
        { 0xE302, 60, 30.0 * 1001.0 / 30000.0 },     // 29.97 drop-frame: 30 frames take 1.001 s
        { 0xE301, 30000, 1001.0 },
        { 0x01E0, 960, 1.0 },                        // 480 per quarter at the default 120 bpm
        { 0x7FFF, 32767, 0.5 },
        { 0x0001, 2, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.division).toStdString());
        // The default tempo written out, as most files do.
        const auto body = track ({ tempo (0, 500000), event (c.tick, { 0x90, 60, 100 }), endOfTrack() });
        StandardMidiFile::Contents contents;
        ASSERT_EQ (read (file (0, c.division, { body }), contents), "");
        // The top bit of the division alone must decide isSmpte.
        EXPECT_EQ (contents.division.isSmpte(), (c.division & 0x8000) != 0);
        const auto merged = StandardMidiFile::merge (contents);
        // merged holds the tempo, the note and the end of track, so merged[1] is the note.
        ASSERT_EQ (merged.size(), 3u);
        EXPECT_EQ (merged[1].tick, (std::int64_t) c.tick);
        // The tolerance is relative: 1e-9 of the expected time.
        EXPECT_NEAR (merged[1].seconds, c.seconds, 1.0e-9 * c.seconds);
    }

    // In SMPTE time a tempo change is ignored.
    StandardMidiFile::Contents smpte;
    // The deltas put the second tempo at tick 500 and the note at tick 1000. At 25 fps by 40, that
    // is 1000 ticks a second, so the note falls at 1 s whatever the tempos say.
    ASSERT_EQ (read (file (0, 0xE728, { track ({ tempo (0, 1000000), tempo (500, 250000), event (500, { 0x90, 60, 100 }), endOfTrack() }) }), smpte), "");
    EXPECT_DOUBLE_EQ (StandardMidiFile::merge (smpte)[2].seconds, 1.0);
}

// Format 1 keeps the tempo map in the first track by convention only: a tempo event in any track
// times the events of every track from its tick on.
TEST (MidiFileReader, TheTempoMapAppliesAcrossTracks)
{
    // The note events fall at ticks 0, 960, 1920 and 2400, and the tempo changes fall at 960 and
    // 1920.
    const auto notes = track ({ event (0, { 0x90, 60, 100 }), event (960, { 0x80, 60, 0 }),
                                event (960, { 0x90, 64, 100 }), event (480, { 0x80, 64, 0 }), endOfTrack() });
    const auto tempos = track ({ tempo (960, 1000000), tempo (960, 250000), endOfTrack() });
    // The times must not depend on which track holds the tempo events.
    for (const bool tempoFirst : { true, false })
    {
        SCOPED_TRACE (tempoFirst ? "tempo in the first track" : "tempo in the second track");
        StandardMidiFile::Contents contents;
        ASSERT_EQ (read (file (1, 960, tempoFirst ? std::vector<Bytes> { tempos, notes } : std::vector<Bytes> { notes, tempos }), contents), "");

        std::vector<double> noteTimes;
        for (const auto& e : StandardMidiFile::merge (contents))
            if (! e.event->message.isMetaEvent())
                noteTimes.push_back (e.seconds);
        // 0.5 s a quarter up to tick 960, then 1 s, then 0.25 s from tick 1920.
        const std::vector<double> expected { 0.0, 0.5, 1.5, 1.625 };
        ASSERT_EQ (noteTimes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (noteTimes[i], expected[i], 1.0e-12) << i;
    }
}

// Events at one tick play in the order they were written: within a track in file order, across
// tracks in track order. An on before its off is a note that ends; an off before an on repeats it.
TEST (MidiFileReader, EventsAtOneTickKeepTheOrderTheyWereWrittenIn)
{
    struct Case { const char* name; std::vector<Bytes> tracks; std::vector<Bytes> expected; };
    // In the last case, on64 comes first at tick 8. At tick 9, track 1's on60 and off60 come
    // before track 2's off64. The running-status case keeps 0x90 60 0 as a note-on with velocity 0
    // rather than turning it into a note-off.
    const Case cases[] = {
        { "zero-length note", { track ({ event (0, { 0x90, 60, 100 }), event (0, { 0x80, 60, 0 }) }) },
          { noteOn60, noteOff60 } },
        { "zero-length note by running status and velocity 0",
          { track ({ event (5, { 0x90, 60, 100 }), event (0, { 60, 0 }) }) }, { noteOn60, { 0x90, 60, 0 } } },
        { "repeated note", { track ({ event (0, { 0x90, 60, 100 }), event (10, { 0x80, 60, 0 }), event (0, { 0x90, 60, 100 }) }) },
          { noteOn60, noteOff60, noteOn60 } },
        { "off in the first track, on in the second", { track ({ event (7, { 0x80, 60, 0 }) }), track ({ event (7, { 0x90, 60, 100 }) }) },
          { noteOff60, noteOn60 } },
        { "on in the first track, off in the second", { track ({ event (7, { 0x90, 60, 100 }) }), track ({ event (7, { 0x80, 60, 0 }) }) },
          { noteOn60, noteOff60 } },
        { "an earlier tick in a later track comes first",
          { track ({ event (9, { 0x90, 60, 100 }), event (0, { 0x80, 60, 0 }) }), track ({ event (8, { 0x90, 64, 100 }), event (1, { 0x80, 64, 0 }) }) },
          { noteOn64, noteOn60, noteOff60, noteOff64 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StandardMidiFile::Contents contents;
        // These tracks carry no end-of-track event, and read still returns no error for them.
        ASSERT_EQ (read (file (1, 96, c.tracks), contents), "");
        EXPECT_EQ (mergedBytes (contents), c.expected);
    }
}

// Tens of thousands of tracks merge in n log n; the order is the one above.
TEST (MidiFileReader, ManyTracksMergeInOrder)
{
    constexpr int numTracks = 20000;
    std::vector<Bytes> tracks;
    for (int t = 0; t < numTracks; ++t)
    {
        // The keys cycle through 36 to 83. Starts of t*7919 mod 97 fall between 0 and 96, so many
        // tracks share a tick. A length of t mod 3 makes every third note zero-length, with its
        // off on the same tick as its on.
        const auto key = 36 + t % 48;
        // Ticks repeat across tracks, and each track's two events often share one.
        const std::uint32_t start = (std::uint32_t) ((t * 7919) % 97), length = (std::uint32_t) (t % 3);
        tracks.push_back (track ({ event (start, { 0x90, key, 100 }), event (length, { 0x80, key, 0 }) }));
    }
    StandardMidiFile::Contents contents;
    ASSERT_EQ (read (file (1, 480, tracks), contents), "");
    ASSERT_EQ (contents.tracks.size(), (size_t) numTracks);

    // Each track's first event address is mapped to its index. Each track's events sit in their
    // own storage, so the greatest start not above an event's address names that event's track.
    std::map<const StandardMidiFile::Event*, int> trackStarts;
    for (int t = 0; t < numTracks; ++t)
        trackStarts[contents.tracks[(size_t) t].events.data()] = t;

    const auto merged = StandardMidiFile::merge (contents);
    ASSERT_EQ (merged.size(), (size_t) numTracks * 2);
    // Along merged, the tuple of tick, track and index within the track must strictly increase.
    // This is the order of the previous test, checked across 40000 events.
    std::tuple<std::int64_t, int, std::ptrdiff_t> previous { -1, -1, -1 };
    for (const auto& e : merged)
    {
        const auto found = std::prev (trackStarts.upper_bound (e.event));
        const auto place = std::make_tuple (e.tick, found->second, e.event - found->first);
        ASSERT_LT (previous, place);
        previous = place;
    }
}

TEST (MidiFileReader, ReadsRunningStatusSystemExclusiveAndMetaEvents)
{
    // In the file, 0xF0 is followed by a length. The message given back keeps the 0xF0, drops the
    // length, and is expected both where it is whole and where it is split.
    const Bytes mts { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 60, 0x10, 0x00, 0xf7 };
    const auto body = track ({
        event (0, { 0xff, 0x03, 0x04, 'P', 'a', 'd', 's' }),
        event (0, { 0xf0, 0x0b, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 60, 0x10, 0x00, 0xf7 }),   // whole
        event (0, { 0xc0, 5 }),
        event (0, { 0x90, 60, 100 }),
        event (1, { 62, 90 }),                                 // running status
        event (1, { 0xf7, 0x02, 0xf8, 0xfa }),                 // an escape: real-time bytes, not sent
        event (1, { 64, 80 }),                                 // running status across it
        event (2, { 0xf0, 0x05, 0x7f, 0x7f, 0x08, 0x02, 0x00 }),  // a message in packets...
        event (3, { 0xe0, 0x00, 0x40 }),                       // ...with an event between them...
        event (4, { 0xf7, 0x06, 0x01, 60, 60, 0x10, 0x00, 0xf7 }),  // ...whole at its last packet
        event (0, { 0xf0, 0x01, 0xf7 }),                       // empty: says nothing
        event (0, { 0xd0, 0x7f }),
        endOfTrack (5),
        event (0, { 0x90, 1, 1 }),                             // padding after the end
    });
    StandardMidiFile::Contents contents;
    // The bytes after end of track, 0x90 1 1, are neither read as an event nor reported in a
    // warning.
    ASSERT_EQ (read (file (0, 96, { body }), contents), "");
    EXPECT_TRUE (contents.warnings.isEmpty()) << contents.warnings.joinIntoString ("; ");

    const std::vector<Bytes> expected {
        { 0xff, 0x03, 0x04, 'P', 'a', 'd', 's' }, mts, { 0xc0, 5 }, noteOn60, { 0x90, 62, 90 }, { 0x90, 64, 80 },
        { 0xe0, 0x00, 0x40 }, mts, { 0xd0, 0x7f }, { 0xff, 0x2f, 0x00 },
    };
    EXPECT_EQ (mergedBytes (contents), expected);
    // The escape at tick 2, the first packet at tick 5 and the empty message at tick 12 advance
    // time but are not kept. The split message sits at tick 12, the tick of its last packet.
    const std::vector<std::int64_t> ticks { 0, 0, 0, 0, 1, 3, 8, 12, 12, 17 };
    ASSERT_EQ (contents.tracks[0].events.size(), ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ (contents.tracks[0].events[i].tick, ticks[i]) << i;
    // events[1] is the whole system-exclusive message.
    EXPECT_TRUE (contents.tracks[0].events[1].message.isSysEx());
}

TEST (MidiFileReader, PassesOverChunksItDoesNotKnowAndReadsRiffMidi)
{
    const auto body = track ({ event (0, { 0x90, 60, 100 }), event (10, { 0x80, 60, 0 }), endOfTrack() });
    auto withStrangers = header (1, 2, 96);
    // Unknown chunk types are skipped, including MTrK, which differs from MTrk only in case. The
    // header's count of 2 matches the two real track chunks.
    withStrangers << chunk ("XFIH", { 1, 2, 3 }) << chunk ("MTrk", body) << chunk ("MTrK", {}) << chunk ("MTrk", body);
    // A header longer than six bytes keeps its first six.
    auto longHeader = chunk ("MThd", { 0, 0, 0, 1, 0, 96, 0xaa, 0xbb });
    longHeader << chunk ("MTrk", body);

    const auto smf = file (0, 96, { body });
    // The outer RIFF size is left at 0, and the read still succeeds.
    Bytes riff { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D' };
    // INFO has length 3, which is odd, so one pad byte follows before the next chunk.
    riff << Bytes { 'I', 'N', 'F', 'O', 3, 0, 0, 0, 'a', 'b', 'c', 0 };   // odd length, padded
    riff << Bytes { 'd', 'a', 't', 'a', (std::uint8_t) smf.size(), 0, 0, 0 } << smf;

    struct Case { const char* name; Bytes bytes; size_t tracks; };
    // Each track found must hold its three events: on, off and end of track.
    const Case cases[] = { { "unknown chunks", withStrangers, 2 }, { "long header", longHeader, 1 }, { "RIFF", riff, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StandardMidiFile::Contents contents;
        ASSERT_EQ (read (c.bytes, contents), "");
        ASSERT_EQ (contents.tracks.size(), c.tracks);
        for (const auto& t : contents.tracks)
            EXPECT_EQ (t.events.size(), 3u);
    }
}

TEST (MidiFileReader, MalformedFilesAreRefusedWithTheReason)
{
    const auto good = track ({ event (0, { 0x90, 60, 100 }), endOfTrack() });
    const auto withTrack = [] (const Bytes& body) { return file (0, 96, { body }); };
    struct Case { const char* name; Bytes bytes; const char* reason; };
    // A delta is a variable-length number of at most four bytes, so a continuation bit set on four
    // bytes makes a fifth byte that is refused. 0xF2 and 0xF8 are system common and real-time
    // bytes, which start no event in a file, and 0xF4 is undefined. Tracks are counted from 1 in
    // messages.
    const Case cases[] = {
        { "empty", {}, "MThd" },
        { "text", { 't', 'e', 'x', 't', ' ', 'f', 'i', 'l', 'e' }, "MThd" },
        { "short header", chunk ("MThd", { 0, 0, 0, 1, 0 }), "too short" },
        { "header cut off", Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0 }, "ends inside its header" },
        { "format 3", file (3, 96, { good }), "format is 3" },
        { "no tracks announced", header (0, 0, 96), "no tracks" },
        { "no track chunk", header (0, 1, 96), "holds no track" },
        { "only other chunks", header (0, 1, 96) << chunk ("XXXX", good), "holds no track" },
        { "RIFF without data", Bytes { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D' }, "data chunk" },
        { "five-byte delta", withTrack (Bytes { 0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100 }), "delta time longer than four bytes" },
        { "five-byte meta length", withTrack (Bytes { 0, 0xff, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00 }), "meta event length" },
        { "five-byte SysEx length", withTrack (Bytes { 0, 0xf0, 0x81, 0x80, 0x80, 0x80, 0x00 }), "system-exclusive length" },
        { "data without status", withTrack (Bytes { 0, 60, 100 }), "no status before it" },
        { "status inside a message", withTrack (Bytes { 0, 0x90, 60, 0x80 }), "status byte 0x80 inside" },
        { "system common", withTrack (Bytes { 0, 0xf2, 0, 0 }), "0xF2 that begins no event" },
        { "real time", withTrack (Bytes { 0, 0xf8 }), "0xF8 that begins no event" },
        { "undefined", withTrack (Bytes { 0, 0xf4 }), "0xF4" },
        { "fault in the second track", file (1, 96, { good, Bytes { 0, 0x90, 60, 100, 0, 0xfd } }), "track 2 has" },
    };
    for (const auto& c : cases)
    {
        StandardMidiFile::Contents contents;
        const auto error = read (c.bytes, contents);
        EXPECT_TRUE (error.contains (c.reason)) << c.name << ": \"" << error << "\"";
    }
}

// A file cut off anywhere is refused or played as far as it goes, with a warning when events were
// lost; it never plays anything the whole file does not.
TEST (MidiFileReader, EveryTruncationIsRefusedOrReadAsAPrefix)
{
    // The whole file is built so that cuts land inside a running-status event, multi-byte deltas,
    // a split system-exclusive message, and the four-byte delta of 0x0FFFFFFF before the last
    // event.
    const auto whole = file (1, 96, {
        track ({ tempo (0, 400000), event (0, { 0xff, 0x03, 0x02, 'h', 'i' }), endOfTrack (200) }),
        track ({ event (0, { 0x90, 60, 100 }), event (300, { 60, 0 }), event (0, { 0xf0, 0x03, 0x7e, 0x01, 0xf7 }),
                 event (200000, { 0xc1, 3 }), event (1, { 0xf0, 0x01, 0x43 }), event (1, { 0xf7, 0x02, 0x12, 0xf7 }),
                 event (0x0fffffff, { 0xe2, 1, 2 }), endOfTrack() }),
    });
    StandardMidiFile::Contents full;
    ASSERT_EQ (read (whole, full), "");
    ASSERT_TRUE (full.warnings.isEmpty());

    int readPrefixes = 0;
    // Every length from 0 up to one byte short of the whole file is tried.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        SCOPED_TRACE (length);
        // A copy of just that length, so a read past its end is a fault the sanitizers see.
        const Bytes cut (whole.begin(), whole.begin() + (std::ptrdiff_t) length);
        StandardMidiFile::Contents contents;
        if (read (cut, contents).isNotEmpty())
        {
            // A refused prefix must leave no tracks behind.
            EXPECT_TRUE (contents.tracks.empty());
            continue;
        }
        ++readPrefixes;
        ASSERT_LE (contents.tracks.size(), full.tracks.size());
        size_t lost = 0;
        for (size_t t = 0; t < full.tracks.size(); ++t)
        {
            // A track missing from the prefix counts as empty, so all of its events count as lost.
            const auto& got = t < contents.tracks.size() ? contents.tracks[t].events : std::vector<StandardMidiFile::Event> {};
            const auto& all = full.tracks[t].events;
            ASSERT_LE (got.size(), all.size());
            lost += all.size() - got.size();
            for (size_t i = 0; i < got.size(); ++i)
            {
                // What was read must match the whole file's events, tick and bytes, one for one
                // from the start.
                EXPECT_EQ (got[i].tick, all[i].tick);
                EXPECT_EQ (bytesOf (got[i].message), bytesOf (all[i].message));
            }
        }
        // A warning must appear exactly when some event of the whole file is missing.
        EXPECT_EQ (lost > 0, ! contents.warnings.isEmpty()) << contents.warnings.joinIntoString ("; ");
    }
    // More than 20 cuts must be read as prefixes, so the test cannot pass by refusing every
    // truncation.
    EXPECT_GT (readPrefixes, 20);
}

// Ticks count in 64 bits: a note at tick 2^31, or delta times of 0x0FFFFFFF one after another, land
// where they are written and at a finite time.
TEST (MidiFileReader, HugeTicksStayExact)
{
    // Empty text events carry the time forward, then the note comes `last` ticks later.
    const auto body = [] (int count, std::uint32_t delta, std::uint32_t last)
    {
        Bytes out;
        for (int i = 0; i < count; ++i)
            out << event (delta, { 0xff, 0x01, 0x00 });
        return out << event (last, { 0x90, 60, 100 }) << endOfTrack();
    };

    struct Case { const char* name; Bytes body; std::int64_t noteTick; };
    // In the first case, 15 deltas of 2^27 plus the note's 2^27 make 16 × 2^27 = 2^31, one past
    // the largest signed 32-bit value. In the second, forty deltas of 0x0FFFFFFF, the largest
    // four-byte delta, sum to about 1.07e10.
    const Case cases[] = {
        { "tick 2^31", body (15, 0x08000000, 0x08000000), (std::int64_t) 1 << 31 },
        { "forty longest deltas", body (40, 0x0fffffff, 0), (std::int64_t) 40 * 0x0fffffff },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Division 1 is one tick a quarter. 0xE801 is 24 fps at one tick a frame, where the tempo
        // has no effect.
        for (const int division : { 1, 0xE801 })
        {
            StandardMidiFile::Contents contents;
            // 0xFFFFFF is the largest three-byte tempo, 16777215 µs a quarter, so a tick at
            // division 1 lasts about 16.8 s.
            ASSERT_EQ (read (file (0, division, { track ({ tempo (0, 0xffffff) }) << c.body }), contents), "");
            const auto merged = StandardMidiFile::merge (contents);
            const auto note = std::find_if (merged.begin(), merged.end(), [] (const auto& e) { return e.event->message.isNoteOn(); });
            ASSERT_NE (note, merged.end());
            EXPECT_EQ (note->tick, c.noteTick);
            const double secondsPerTick = division == 1 ? 0xffffff * 1.0e-6 : 1.0 / 24.0;
            EXPECT_NEAR (note->seconds, (double) c.noteTick * secondsPerTick, 1.0e-9 * note->seconds);
            // The last merged event is the end of track, after the note, and its time must be
            // finite too.
            EXPECT_TRUE (std::isfinite (merged.back().seconds));
        }
    }
}
