#pragma once

// Pitches for keys decided outside the instrument (a tuning master elsewhere in the host, or tuning
// messages on the MIDI input), which then take the place of the instrument's own frequency table.
// Both operations run on the audio thread: no lock, no allocation, no waiting.
class KeyTuning
{
public:
    virtual ~KeyTuning() = default;

    // True while keys take their pitch from here; it may change from one block to the next.
    virtual bool isActive() const noexcept = 0;

    // Hz of a key (0..127) played on a MIDI channel (1..16, or 0 when the channel must not matter).
    // 0 when there is no usable answer for it: the caller then keeps to its own table.
    virtual double frequencyOf (int key, int midiChannel) const noexcept = 0;
};
