#pragma once

struct VoiceBlockSettings;
class KeyTuning;

// Which frequency each key of a sounding chord plays at. The instrument's own table holds its
// pitches for the life of a note; an outside tuning (a tuning master elsewhere in the host, or
// tuning messages on the MIDI input) may change its pitches at any time, and the keys sounding
// move with it.
class KeyRetuning
{
public:
    // A chord starts: its keys sound at the outside tuning's pitches if it is active now.
    void startChord (const KeyTuning* outside) noexcept;
    // A key plays without a chord, at its equal-tempered pitch until an outside tuning takes over.
    void startSingle() noexcept { following = false; }

    // The frequency of a key (clamped to 0..127) as the tuning in force gives it, before detune and
    // bend, for a note on `midiChannel`.
    double frequencyOf (int key, const VoiceBlockSettings&, int midiChannel) const noexcept;

    // Whether the sounding keys are to be retuned before the next block: every block while an
    // outside tuning decides them, and once more when it stops, back to the instrument's table.
    bool needsRetuning (const KeyTuning* outside) noexcept;

private:
    bool following = false; // the keys sound at the outside tuning's pitches
};
