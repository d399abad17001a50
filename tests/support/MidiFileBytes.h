#pragma once

// Standard MIDI Files byte by byte, for fixtures no well-behaved writer would make: odd time
// divisions, equal-tick orders a writer might re-sort, huge delta times, cut-off chunks.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace MidiFileBytes
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes vlq (std::uint32_t value)
{
    Bytes out { (std::uint8_t) (value & 0x7f) };
    while ((value >>= 7) != 0)
        out.insert (out.begin(), (std::uint8_t) (0x80 | (value & 0x7f)));
    return out;
}

inline Bytes& operator<< (Bytes& out, const Bytes& more)
{
    out.insert (out.end(), more.begin(), more.end());
    return out;
}

inline Bytes& operator<< (Bytes& out, std::initializer_list<int> more)
{
    for (const int b : more)
        out.push_back ((std::uint8_t) b);
    return out;
}

// Chains on a temporary, as in header (...) << chunk (...).
inline Bytes operator<< (Bytes&& out, const Bytes& more) { out << more; return std::move (out); }
inline Bytes operator<< (Bytes&& out, std::initializer_list<int> more) { out << more; return std::move (out); }

inline Bytes bigEndian (std::uint32_t value, int numBytes)
{
    Bytes out;
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
    return out;
}

inline Bytes chunk (const char* tag, const Bytes& body)
{
    Bytes out (tag, tag + 4);
    return out << bigEndian ((std::uint32_t) body.size(), 4) << body;
}

inline Bytes header (int format, int numTracks, int division)
{
    return chunk ("MThd", Bytes {} << bigEndian ((std::uint32_t) format, 2) << bigEndian ((std::uint32_t) numTracks, 2)
                                   << bigEndian ((std::uint32_t) division, 2));
}

// One track body after another, each as an MTrk chunk, behind a header that counts them.
inline Bytes file (int format, int division, const std::vector<Bytes>& trackBodies)
{
    auto out = header (format, (int) trackBodies.size(), division);
    for (const auto& body : trackBodies)
        out << chunk ("MTrk", body);
    return out;
}

// Events of a track body: each a delta time and the bytes as written.
inline Bytes event (std::uint32_t delta, std::initializer_list<int> bytes)
{
    Bytes out = vlq (delta);
    return out << bytes;
}

inline Bytes endOfTrack (std::uint32_t delta = 0) { return event (delta, { 0xff, 0x2f, 0x00 }); }

inline Bytes tempo (std::uint32_t delta, std::uint32_t microsecondsPerQuarterNote)
{
    auto out = event (delta, { 0xff, 0x51, 0x03 });
    return out << bigEndian (microsecondsPerQuarterNote, 3);
}

inline Bytes track (std::initializer_list<Bytes> events)
{
    Bytes out;
    for (const auto& e : events)
        out << e;
    return out;
}

inline bool write (const juce::File& f, const Bytes& bytes) { return f.replaceWithData (bytes.data(), bytes.size()); }
} // namespace MidiFileBytes
