#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "synth/PitchExpression.h"

class MtsEspTuning;

// The framework's synthesiser with its voice-stealing choice made without touching the heap.
// The framework empties its list of stealable voices with a call that frees the storage it
// reserved, so every stolen voice allocated on the audio thread. The order of preference is the
// framework's own.
//
// It also keeps the bends the pitch wheels and the MPE configuration ask for; the voices read
// theirs from `expression` whenever they render.
//
// System-exclusive messages on the MIDI input (MIDI Tuning Standard retunings among them) reach
// `tuning` at their own sample, and keys its master filters out start nothing.
class TessalineSynthesiser : public juce::Synthesiser
{
public:
    TessalineSynthesiser();

    // renderNextBlock over a whole block, the system-exclusive messages taken out of the events and
    // handed to `tuning` at their sample, before the other events of that sample. The framework would
    // copy each such message to the heap as it dispatches it. Allocates nothing on the audio thread
    // while a block's events fit the reserve.
    void renderBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& events, int numSamples);

    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

    PitchExpression expression;
    MtsEspTuning* tuning = nullptr; // set once by the processor, before any block

protected:
    void handleMidiEvent (const juce::MidiMessage&) override;

private:
    juce::MidiBuffer segmentEvents; // the other events between two system-exclusive messages
};
