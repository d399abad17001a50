#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "synth/NoteExpression.h"

#include <cstdint>

// What the synthesiser asks of a voice beyond the framework's: which notes it took, the shaping of
// the one note it plays, and falling silent at once. A voice without it plays as the framework's do.
class NoteVoice : public juce::SynthesiserVoice
{
public:
    // How many notes this voice has started, so that its owner can tell which voice took a note.
    virtual uint32_t getNotesStarted() const noexcept = 0;

    // Shapes the playing note alone; every note starts with none.
    virtual void setNoteExpression (NoteExpression which, double value) noexcept = 0;

    // Frees the voice at once: the note, its release and any fade of a cut note are gone.
    virtual void silence() noexcept = 0;
};
