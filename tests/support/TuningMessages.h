#pragma once

// MIDI Tuning Standard messages, as a sequencer or a hardware controller sends them.

#include <cmath>
#include <vector>

namespace TuningMessages
{
using Bytes = std::vector<unsigned char>;

// Scale/octave tuning for every channel: pitch class i moved by cents[i]. The 1-byte form carries
// whole cents (-64..63), the 2-byte form fractions of +-100 cents in 14 bits.
// The 14-bit value of the 2-byte form for cents, and the semitones it stands for.
inline int twoByteValue (double cents) { return 8192 + (int) std::lround (cents / 100.0 * (cents > 0.0 ? 8191.0 : 8192.0)); }
inline double twoByteSemitones (double cents)
{
    const int v = twoByteValue (cents);
    return (v - 8192) / (v > 8192 ? 8191.0 : 8192.0);
}

inline Bytes scaleOctave (const double (&cents)[12], bool twoBytes = false)
{
    Bytes m { 0xf0, 0x7f, 0x7f, 0x08, (unsigned char) (twoBytes ? 0x09 : 0x08), 0x03, 0x7f, 0x7f };
    for (double c : cents)
    {
        if (twoBytes)
        {
            const int v = twoByteValue (c);
            m.push_back ((unsigned char) (v >> 7));
            m.push_back ((unsigned char) (v & 0x7f));
        }
        else
        {
            m.push_back ((unsigned char) (64 + (int) std::lround (c)));
        }
    }
    m.push_back (0xf7);
    return m;
}

// Single-note tuning change: key sounds at semitone + fraction / 16383 (in 12-TET key numbers).
inline Bytes singleNote (int key, int semitone, int fraction = 0, bool realTime = true)
{
    return { 0xf0, (unsigned char) (realTime ? 0x7f : 0x7e), 0x7f, 0x08, 0x02, 0x00, 0x01, (unsigned char) key,
             (unsigned char) semitone, (unsigned char) (fraction >> 7), (unsigned char) (fraction & 0x7f), 0xf7 };
}

// A key of 12-TET at A4 = 440 Hz moved by cents.
inline double retuned (int key, double cents) { return 440.0 * std::pow (2.0, (key - 69 + cents / 100.0) / 12.0); }
} // namespace TuningMessages
