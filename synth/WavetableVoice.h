#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "synth/ChordLayout.h"
#include "synth/ChordOscillators.h"
#include "synth/KeyRetuning.h"
#include "synth/NoteShape.h"
#include "synth/NoteVoice.h"
#include "synth/PitchGlide.h"
#include "synth/VoiceBlockSettings.h"
#include "synth/VoiceDisplay.h"
#include "synth/VoiceFades.h"

#include <cstdint>
#include <vector>

// The one sound of the instrument: every note on every channel.
class WavetableSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// A synthesiser voice that plays one key as a chord of up to twelve sub-voices, each
// with a main, an up and a down layer, each layer with two wavetable oscillators.
//
// It takes the note through its life: lays out the chord, tunes it, bends it, shapes it, puts it
// under its envelope and fades, and shows it to the editor; the oscillators render it.
class WavetableVoice : public NoteVoice
{
public:
    static constexpr int maxSubVoices = ChordGenerator::numChordVoices;
    static constexpr int numDisplayRecords = VoiceDisplay::numRecords;

    using OscillatorSet = ChordOscillators::OscillatorSet;
    static constexpr OscillatorSet aMain = ChordOscillators::aMain, aUp = ChordOscillators::aUp,
                                   aDown = ChordOscillators::aDown, bMain = ChordOscillators::bMain,
                                   bUp = ChordOscillators::bUp, bDown = ChordOscillators::bDown;
    static constexpr int numOscillatorSets = ChordOscillators::numOscillatorSets;
    using RenderKernel = ChordOscillators::RenderKernel;

    WavetableVoice();
    ~WavetableVoice() override;

    // Called from prepareToPlay, not while rendering.
    void prepare (double sampleRate, int maximumBlockSize, const juce::ADSR::Parameters& envelope);

    // Called on the audio thread before every block, for playing and free voices alike. The voice
    // reads `settings` in place from here until the next call, so they must stay there, whole and
    // unchanged, until then.
    void beginBlock (const VoiceBlockSettings& settings);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void silence() noexcept override;
    // True once the playing note has been let go: it ends when its release has run.
    bool isReleasing() const noexcept { return releasing; }
    void pitchWheelMoved (int) override;
    void controllerMoved (int, int) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Shapes the playing note alone; every note starts with none. Values that are not finite change
    // nothing, others are clamped to the ranges NoteExpression gives. The tuning glides as the
    // wheels' bend does; volume and pan glide over a few milliseconds so that a step does not click.
    void setNoteExpression (NoteExpression which, double value) noexcept override;
    double getNoteTuning() const noexcept { return shape.tuning(); }
    uint32_t getNotesStarted() const noexcept override { return notesStarted; }

    // Sets both oscillators of each layer of one sub-voice and keeps keys and frequencies
    // for the display. Frequencies that are not numbers or negative are played as 0 Hz, and
    // none goes above 1 MHz, so every phase increment is finite.
    void initializeSingleSubVoice (int index, int mainKey, double mainFrequency, int upKey, double upFrequency,
                                   int downKey, double downFrequency);

    //==============================================================================
    // Display data for the editor.
    using DisplayRecord = VoiceDisplay::Record;
    using DisplayData = VoiceDisplay::Data;

    // Safe from any thread.
    DisplayData getDisplayData() const noexcept { return display.read(); }

    //==============================================================================
    // Audio-thread state, for tests and measurements.
    int getNumSubVoices() const noexcept { return oscillators.getNumSubVoices(); }
    const SubVoice& getSubVoice (int index) const noexcept { return oscillators.getSubVoices()[(size_t) index]; }
    const WavetableOscillator& getOscillator (OscillatorSet set, int subVoice) const noexcept
    {
        return oscillators.getOscillator (set, subVoice);
    }
    float getSmoothedGainA() const noexcept { return oscillators.getGainA(); }
    float getSmoothedGainB() const noexcept { return oscillators.getGainB(); }
    const juce::ADSR& getEnvelope() const noexcept { return envelope; }
    // The bend, in semitones, at the end of the last rendered sample, and where it is going.
    double getBend() const noexcept { return glide.current(); }
    double getBendTarget() const noexcept { return glide.target(); }
    void setRenderKernel (RenderKernel k) noexcept { oscillators.setRenderKernel (k); }

private:
    // The pitches of the chord's layers as its layout and the tuning in force give them.
    void tuneChord();
    // Takes the bend the expression asks for, with the note's own tuning, as the glide's new target.
    void followBend() noexcept;
    // Retunes the sounding keys while an outside tuning decides them, and once more when it stops.
    void followKeyTuning() noexcept;
    // The dry chord over n samples, in spans that each glide straight or hold still.
    void renderBent (int n, float* left, float* right);
    // For a note cut without tail-off: its next few milliseconds go to the cut-note fade.
    void fadeOutCutNote();
    void releaseNote();

    // The block's settings, read in place; the defaults until the first block.
    const VoiceBlockSettings* settings;

    ChordLayout layout;
    ChordOscillators oscillators;
    KeyRetuning retuning;
    PitchGlide glide;
    NoteShape shape;
    VoiceDisplay display;

    juce::ADSR envelope;
    // What the envelope was last given, so that only real changes reach it.
    juce::ADSR::Parameters envelopeParameters { 0.5f, 0.1f, 1.0f, 2.0f };
    double sampleRate = 44100.0;
    float velocity = 0.0f;
    int midiChannel = 1; // the channel of the note playing

    std::vector<float> scratchLeft, scratchRight;
    int capacity = 0;

    CutNoteFade cutFade;
    BankArrivalFade arrivalFade;
    // Whether the oscillators have real banks yet.
    bool hasBanks = false;

    uint32_t notesStarted = 0;
    bool releasing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableVoice)
};
