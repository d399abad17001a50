#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "synth/PitchExpression.h"

// The framework's synthesiser with its voice-stealing choice made without touching the heap.
// The framework empties its list of stealable voices with a call that frees the storage it
// reserved, so every stolen voice allocated on the audio thread. The order of preference is the
// framework's own.
//
// It also keeps the bends the pitch wheels and the MPE configuration ask for; the voices read
// theirs from `expression` whenever they render.
class TessalineSynthesiser : public juce::Synthesiser
{
public:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

    PitchExpression expression;

protected:
    void handleMidiEvent (const juce::MidiMessage&) override;
};
