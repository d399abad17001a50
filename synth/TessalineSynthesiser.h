#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "synth/NoteEvents.h"
#include "synth/PitchExpression.h"

#include <array>
#include <utility>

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
//
// Hosts that name their notes (CLAP) send note events beside the MIDI: they start, release and choke
// notes by id and shape single notes with expressions. Every voice remembers the note it plays as the
// host named it, and a voice that falls silent is reported in `noteEnds` so the host can let go of it.
// What it needs of a voice beyond the framework's it asks through NoteVoice; other voices play MIDI.
class TessalineSynthesiser : public juce::Synthesiser
{
public:
    static constexpr int maxTaggedVoices = 64;

    TessalineSynthesiser();

    // renderNextBlock over a whole block, the system-exclusive messages taken out of the events and
    // handed to `tuning` at their sample, before the other events of that sample. The framework would
    // copy each such message to the heap as it dispatches it. Allocates nothing on the audio thread
    // while a block's events fit the reserve.
    //
    // `notes` are played at their sample (their time less `noteTimeOffset`), after the MIDI events of
    // that sample; those past the block play at its end. Voices that finish are added to `noteEnds`
    // with their time plus `noteTimeOffset`.
    void renderBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& events, int numSamples,
                      const HostNoteEvent* notes = nullptr, const HostNoteEvent* notesEnd = nullptr, int noteTimeOffset = 0);

    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

    // Lets go of every held key as if its note-off came, pedals lifted first: the host's transport
    // stopped, and no note-off may come for what it left held.
    void releaseAll();
    // Ends every note at once, with no release and no fade left to play, pedals lifted: the host
    // bypassed the instrument or restored another state, and nothing may sound when it comes back.
    void silenceAll();
    // Where in the last block an All Sound Off came (the processor then clears the effects' tails
    // from there), or -1; asking forgets it.
    int takeSoundOff() noexcept { return std::exchange (soundOffSample, -1); }

    PitchExpression expression;
    MtsEspTuning* tuning = nullptr; // set once by the processor, before any block

    // The note events of the coming block, filled before it (by the CLAP wrapper) and played by it.
    HostNoteEventList pendingNotes;
    // The notes that ended in the last block; the caller empties it before each block.
    HostNoteEndList noteEnds;

protected:
    void handleMidiEvent (const juce::MidiMessage&) override;

private:
    // A voice's note as the host named it; MIDI notes have no id.
    struct NoteTag
    {
        int32_t noteId = -1;
        int16_t port = 0, channel = 0, key = 0;
        bool sounding = false;
    };

    void playNoteEvent (const HostNoteEvent& e);
    // The channel mode messages, as the MIDI recommendations for them read: All Sound Off cuts
    // every note of the channel, All Notes Off (and the mode changes, which imply it) lets go of
    // every key while a held pedal keeps sustaining, Reset All Controllers puts the wheel and the
    // pedals back (the instrument reads no other controller it lists; volume and pan it keeps).
    void soundOff (int channel, int time);
    void releaseKeys (int channel);
    void resetControllers (int channel);
    // Whether the note a voice plays is the one the event aims at.
    bool isAimedAt (const HostNoteEvent& e, int voiceIndex) const noexcept;
    // Reports every tagged voice that has fallen silent, at `time` in the block.
    void reportEndedVoices (int time) noexcept;
    void reportEnd (const NoteTag& tag, int time) noexcept;

    juce::MidiBuffer segmentEvents; // the other events between two system-exclusive messages
    std::array<NoteTag, maxTaggedVoices> tags {};
    NoteTag nextTag;          // the tag of the note-on being dispatched
    int noteTime = 0;         // where in the block the events being dispatched lie
    int noteTimeBase = 0;     // what the block's times add to give the host's
    int blockSamples = 0;
    int soundOffSample = -1;
};
