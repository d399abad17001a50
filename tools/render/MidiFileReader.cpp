#include "tools/render/MidiFileReader.h"

#include <algorithm>
#include <cstring>

namespace StandardMidiFile
{
namespace
{
std::uint32_t bigEndian (const std::uint8_t* p, int numBytes) noexcept
{
    std::uint32_t v = 0;
    for (int i = 0; i < numBytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

std::uint32_t littleEndian32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

bool isTag (const std::uint8_t* p, const char* tag) noexcept { return std::memcmp (p, tag, 4) == 0; }

juce::String hexByte (int b) { return "0x" + juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase(); }

enum class Vlq { ok, cutShort, tooLong };

// The file's numbers of variable length: seven bits a byte, at most four bytes (0x0FFFFFFF).
Vlq readVlq (const std::uint8_t* d, size_t size, size_t& pos, std::uint32_t& value) noexcept
{
    value = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (pos >= size)
            return Vlq::cutShort;
        const auto b = d[pos++];
        value = (value << 7) | (b & 0x7fu);
        if ((b & 0x80) == 0)
            return Vlq::ok;
    }
    return Vlq::tooLong;
}

// Reads one track chunk's body (`d`, `size`; `base` is its offset in the file, for the reasons).
// Answers an empty string when the track was read, else why the file cannot be. Data that ends
// inside an event leaves the events before it and sets `cutShortAt` to where that event began.
juce::String readTrack (const std::uint8_t* d, size_t size, size_t base, Track& track,
                        std::optional<size_t>& cutShortAt, bool& unfinishedSysEx)
{
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0;
    std::vector<std::uint8_t> sysEx;   // a system-exclusive message sent in packets, until its F7
    bool sysExOpen = false;
    size_t pos = 0;

    const auto at = [base] (size_t offset) { return " at byte " + juce::String ((juce::int64) (base + offset)); };

    while (pos < size)
    {
        const size_t eventStart = pos;
        const auto cutShort = [&] { cutShortAt = base + eventStart; return juce::String(); };

        std::uint32_t delta = 0;
        if (const auto r = readVlq (d, size, pos, delta); r != Vlq::ok)
            return r == Vlq::cutShort ? cutShort() : "a delta time longer than four bytes" + at (eventStart);
        // At most 0x0FFFFFFF a delta and fewer events than bytes: far inside 64 bits.
        tick += delta;

        if (pos >= size)
            return cutShort();

        const size_t statusAt = pos;
        std::uint8_t status = d[pos];
        if (status < 0x80)
        {
            // Running status. Some writers keep it across meta and system-exclusive events, which
            // strictly end it; a data byte there can mean nothing else, so it is read that way.
            if (runningStatus == 0)
                return "a data byte " + hexByte (status) + " with no status before it" + at (statusAt);
            status = runningStatus;
        }
        else
        {
            ++pos;
        }

        if (status < 0xf0)
        {
            const size_t numData = (status & 0xe0) == 0xc0 ? 1 : 2;   // program change and channel pressure take one
            if (size - pos < numData)
                return cutShort();
            for (size_t i = 0; i < numData; ++i)
                if (d[pos + i] >= 0x80)
                    return "a status byte " + hexByte (d[pos + i]) + " inside a channel message" + at (pos + i);

            runningStatus = status;
            track.events.push_back ({ tick, numData == 1 ? juce::MidiMessage (status, d[pos])
                                                         : juce::MidiMessage (status, d[pos], d[pos + 1]) });
            pos += numData;
            continue;
        }

        if (status == 0xf0 || status == 0xf7)
        {
            std::uint32_t length = 0;
            if (const auto r = readVlq (d, size, pos, length); r != Vlq::ok)
                return r == Vlq::cutShort ? cutShort() : "a system-exclusive length longer than four bytes" + at (statusAt);
            if (size - pos < length)
                return cutShort();
            const auto* bytes = d + pos;
            pos += length;

            if (status == 0xf0)
            {
                // A message still open here was never finished; it cannot be sent as it is.
                sysEx.assign (1, 0xf0);
                sysExOpen = true;
            }
            else if (! sysExOpen)
            {
                // An escape: bytes sent as they are, such as real-time or song-position messages,
                // which mean nothing to a rendered instrument.
                continue;
            }

            sysEx.insert (sysEx.end(), bytes, bytes + length);
            if (length > 0 && bytes[length - 1] == 0xf7)
            {
                // Sent whole at the tick of its last packet, when the receiver would have all of it;
                // a bare F0 F7 says nothing.
                if (sysEx.size() > 2)
                    track.events.push_back ({ tick, juce::MidiMessage (sysEx.data(), (int) sysEx.size()) });
                sysEx.clear();
                sysExOpen = false;
            }
            continue;
        }

        if (status == 0xff)
        {
            if (pos >= size)
                return cutShort();
            const auto type = d[pos++];
            std::uint32_t length = 0;
            if (const auto r = readVlq (d, size, pos, length); r != Vlq::ok)
                return r == Vlq::cutShort ? cutShort() : "a meta event length longer than four bytes" + at (statusAt);
            if (size - pos < length)
                return cutShort();
            pos += length;
            track.events.push_back ({ tick, juce::MidiMessage (d + statusAt, (int) (pos - statusAt)) });

            // Whatever follows the end of a track inside its chunk is padding.
            if (type == 0x2f)
                break;
            continue;
        }

        return "a byte " + hexByte (status) + " that begins no event a MIDI file may hold" + at (statusAt);
    }

    unfinishedSysEx = sysExOpen;
    return {};
}

juce::String readDivision (int word, Division& division)
{
    const auto hex = "0x" + juce::String::toHexString (word).paddedLeft ('0', 4).toUpperCase();
    if ((word & 0x8000) != 0)
    {
        // SMPTE time: the high byte is minus the frames per second, the low byte the ticks per frame.
        const int fps = -(int) (std::int8_t) (std::uint8_t) (word >> 8);
        const int ticksPerFrame = word & 0xff;
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
            return "its SMPTE time division " + hex + " gives a frame rate of " + juce::String (fps)
                   + ", where only 24, 25, 29 (29.97 drop-frame) and 30 frames per second exist, so its events cannot be timed";
        if (ticksPerFrame == 0)
            return "its SMPTE time division " + hex + " has 0 ticks per frame, so its events cannot be timed";
        division = { 0, fps, ticksPerFrame };
        return {};
    }

    if (word == 0)
        return "its time division is 0 ticks per quarter note, so its events cannot be timed";
    division = { word, 0, 0 };
    return {};
}

// A MIDI file inside a RIFF container (.rmi) is the payload of its "data" chunk.
bool unwrapRiff (const std::uint8_t*& d, size_t& size)
{
    if (size < 12 || ! isTag (d, "RIFF") || ! isTag (d + 8, "RMID"))
        return true;
    size_t pos = 12;
    while (size - pos >= 8)
    {
        const size_t length = littleEndian32 (d + pos + 4);
        const auto* body = d + pos + 8;
        const size_t available = size - pos - 8;
        if (isTag (d + pos, "data"))
        {
            d = body;
            size = std::min (length, available);
            return true;
        }
        if (length > available)
            break;
        pos += 8 + length + (length & 1);   // RIFF chunks are padded to even lengths
        if (pos > size)
            break;
    }
    return false;
}

juce::String readContents (const void* data, size_t size, Contents& result)
{
    if (size > (size_t) maxFileBytes)
        return "it is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB";

    const auto* d = static_cast<const std::uint8_t*> (data);
    if (d == nullptr)
        size = 0;
    if (! unwrapRiff (d, size))
        return "it is a RIFF MIDI file without its data chunk";

    if (size < 8 || ! isTag (d, "MThd"))
        return "it does not begin with an MThd header";
    const size_t headerLength = bigEndian (d + 4, 4);
    if (headerLength < 6)
        return "its header is " + juce::String ((juce::int64) headerLength) + " bytes long, too short to hold the format, track count and time division";
    if (size - 8 < headerLength)
        return "it ends inside its header";

    result.format = (int) bigEndian (d + 8, 2);
    const int declaredTracks = (int) bigEndian (d + 10, 2);
    result.divisionWord = (int) bigEndian (d + 12, 2);
    if (result.format > 2)
        return "its format is " + juce::String (result.format) + ", where a Standard MIDI File has format 0, 1 or 2";
    if (auto error = readDivision (result.divisionWord, result.division); error.isNotEmpty())
        return error;
    if (declaredTracks == 0)
        return "it has no tracks";

    size_t pos = 8 + headerLength;
    while ((int) result.tracks.size() < declaredTracks && size - pos >= 8)
    {
        const auto* chunk = d + pos;
        const size_t length = bigEndian (chunk + 4, 4);
        const size_t available = size - pos - 8;
        pos += 8;

        if (! isTag (chunk, "MTrk"))
        {
            // Chunks of other kinds may be anywhere; a reader passes over what it does not know.
            if (length > available)
                break;
            pos += length;
            continue;
        }

        const auto number = juce::String ((int) result.tracks.size() + 1);
        const size_t bodySize = std::min (length, available);
        if (length > available)
            result.warnings.add ("track " + number + " claims " + juce::String ((juce::int64) length) + " bytes where the file holds "
                                 + juce::String ((juce::int64) available) + "; read as far as it goes");

        Track track;
        std::optional<size_t> cutShortAt;
        bool unfinishedSysEx = false;
        if (auto error = readTrack (d + pos, bodySize, pos, track, cutShortAt, unfinishedSysEx); error.isNotEmpty())
            return "track " + number + " has " + error;
        if (cutShortAt.has_value() && length <= available)
            result.warnings.add ("track " + number + " ends inside an event at byte " + juce::String ((juce::int64) *cutShortAt)
                                 + "; the events before it are played");
        if (unfinishedSysEx)
            result.warnings.add ("track " + number + " leaves a system-exclusive message unfinished; it is not sent");

        result.tracks.push_back (std::move (track));
        pos += bodySize;
    }

    if (result.tracks.empty())
        return "it holds no track";
    if ((int) result.tracks.size() < declaredTracks)
        result.warnings.add ("its header promises " + juce::String (declaredTracks) + " tracks, of which the file holds "
                             + juce::String ((int) result.tracks.size()));
    return {};
}
} // namespace

juce::String read (const void* data, size_t size, Contents& result)
{
    result = {};
    auto error = readContents (data, size, result);
    if (error.isNotEmpty())
        result = {};
    return error;
}

std::optional<int> tempoOf (const juce::MidiMessage& m) noexcept
{
    if (m.getMetaEventType() != 0x51 || m.getMetaEventLength() != 3)
        return std::nullopt;
    const auto* t = m.getMetaEventData();
    return (t[0] << 16) | (t[1] << 8) | t[2];
}


std::vector<TimedEvent> merge (const Contents& file)
{
    size_t total = 0;
    for (const auto& track : file.tracks)
        total += track.events.size();

    std::vector<TimedEvent> merged;
    merged.reserve (total);
    for (const auto& track : file.tracks)
        for (const auto& e : track.events)
            merged.push_back ({ e.tick, 0.0, &e });

    // Each track is already in tick order and they were laid out in track order, so a stable sort
    // by tick alone gives the order above, in n log n however many tracks there are.
    std::stable_sort (merged.begin(), merged.end(), [] (const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });

    if (file.division.isSmpte())
    {
        const double secondsPerTick = file.division.smpteSecondsPerTick();
        for (auto& e : merged)
            e.seconds = (double) e.tick * secondsPerTick;
        return merged;
    }

    // One pass: each tempo event starts a stretch of its own rate from the time it falls on.
    const double ticksPerQuarterNote = std::max (1, file.division.ticksPerQuarterNote);
    std::int64_t stretchTick = 0;
    double stretchSeconds = 0.0;
    double secondsPerTick = defaultMicrosecondsPerQuarterNote * 1.0e-6 / ticksPerQuarterNote;
    for (auto& e : merged)
    {
        e.seconds = stretchSeconds + (double) (e.tick - stretchTick) * secondsPerTick;
        if (const auto tempo = tempoOf (e.event->message))
        {
            stretchTick = e.tick;
            stretchSeconds = e.seconds;
            secondsPerTick = *tempo * 1.0e-6 / ticksPerQuarterNote;
        }
    }
    return merged;
}
} // namespace StandardMidiFile
