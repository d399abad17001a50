#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "synth/ChordGenerator.h"
#include "synth/OscillatorKernel.h"
#include "synth/VoiceBlockSettings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// One wavetable reader: a phase running through a single cycle, morphing between the
// frames of a bank at a band-limited level chosen from its frequency.
struct WavetableOscillator
{
    float phase = 0.0f;          // 0 <= phase < 1
    float phaseIncrement = 0.0f; // frequency / sample rate, bent
    float incrementStep = 0.0f;  // added to phaseIncrement after each sample while the bend glides
    float frequency = 440.0f;    // Hz, always finite and >= 0: the tuning table's, unbent
    float position = 0.5f;       // morph position 0..1
    int mipLevel = 0;            // 0..10
    const float* bank = nullptr; // first float of a bank from the bank cache, or of the silent bank
};

// What a host may shape per note, beside the wheels (CLAP's note expressions).
enum class NoteExpression : uint8_t
{
    tuning, // semitones on top of the wheels' bend, -120..120
    volume, // linear gain, 0..4 (1 leaves the note as it is)
    pan     // 0 left, 0.5 as it is, 1 right
};

// The one sound of the instrument: every note on every channel.
class WavetableSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// A synthesiser voice that plays one key as a chord of up to twelve sub-voices, each
// with a main, an up and a down layer, each layer with two wavetable oscillators.
class WavetableVoice : public juce::SynthesiserVoice
{
public:
    static constexpr int maxSubVoices = ChordGenerator::numChordVoices;
    static constexpr int numDisplayRecords = 3 * maxSubVoices;

    // The six oscillator arrays, each indexed by sub-voice.
    enum OscillatorSet { aMain = 0, aUp, aDown, bMain, bUp, bDown, numOscillatorSets };

    // Which render loop to use. All give the same output within float rounding and the same
    // phases bit for bit. automatic picks the best vector loop the machine runs; baseline, avx2,
    // avx512 and neon force one (an unsupported one falls back to automatic); plain is the
    // straightforward per-sample transcription, kept to check and measure the others.
    enum class RenderKernel { automatic, baseline, avx2, avx512, neon, plain };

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
    // Frees the voice at once: the note, its release and any fade of a cut note are gone.
    void silence() noexcept;
    // True once the playing note has been let go: it ends when its release has run.
    bool isReleasing() const noexcept { return releasing; }
    void pitchWheelMoved (int) override;
    void controllerMoved (int, int) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Shapes the playing note alone; every note starts with none. Values that are not finite change
    // nothing, others are clamped to the ranges above. The tuning glides as the wheels' bend does;
    // volume and pan glide over a few milliseconds so that a step does not click.
    void setNoteExpression (NoteExpression which, double value) noexcept;
    double getNoteTuning() const noexcept { return noteTuning; }
    // How many notes this voice has started, so that its owner can tell which voice took a note.
    uint32_t getNotesStarted() const noexcept { return notesStarted; }

    // Sets both oscillators of each layer of one sub-voice and keeps keys and frequencies
    // for the display. Frequencies that are not numbers or negative are played as 0 Hz, and
    // none goes above 1 MHz, so every phase increment is finite.
    void initializeSingleSubVoice (int index, int mainKey, double mainFrequency, int upKey, double upFrequency,
                                   int downKey, double downFrequency);

    //==============================================================================
    // Display data for the editor. Every field is a relaxed atomic written only by the audio
    // thread, so reading never makes the audio thread wait; a read may mix values of
    // different blocks.
    struct DisplayRecord
    {
        int key = 0;
        float frequency = 0.0f;
    };

    struct DisplayData
    {
        bool playing = false;
        int numSubVoices = 0;
        std::array<DisplayRecord, numDisplayRecords> records {};
        std::array<float, maxSubVoices> complexityGain {};
        std::array<float, maxSubVoices> activeGain {};
        std::array<float, maxSubVoices> upWeight {};
        std::array<float, maxSubVoices> downWeight {};
    };

    // Safe from any thread.
    DisplayData getDisplayData() const noexcept;

    //==============================================================================
    // Audio-thread state, for tests and measurements.
    int getNumSubVoices() const noexcept { return numSubVoices; }
    const SubVoice& getSubVoice (int index) const noexcept { return subVoices[(size_t) index]; }
    const WavetableOscillator& getOscillator (OscillatorSet set, int subVoice) const noexcept
    {
        return oscillators[(size_t) set][(size_t) subVoice];
    }
    float getSmoothedGainA() const noexcept { return gainA; }
    float getSmoothedGainB() const noexcept { return gainB; }
    const juce::ADSR& getEnvelope() const noexcept { return envelope; }
    // The bend, in semitones, at the end of the last rendered sample, and where it is going.
    double getBend() const noexcept { return bend; }
    double getBendTarget() const noexcept { return bendTarget; }
    void setRenderKernel (RenderKernel k) noexcept { kernel = k; }

private:
    void setUpChord (int playedKey);
    void setUpFallback (int playedKey);
    void updatePositions();
    void releaseNote();
    void publishGains() noexcept;

    void smoothForBlock (int n) noexcept;

    // Advances sub-voice i through silence and its start delay; the first sample it sounds at in
    // this block, or n when it stays silent throughout.
    int soundingStart (int i, int n);
    // Adds n samples of every sub-voice, before the envelope, into left and right.
    void renderDry (int n, float* left, float* right);
    // Sub-voice i's oscillator jobs for `count` samples written from `offset` on, which lie `from`
    // samples into the span (its silent layers only advance); the number of jobs written.
    int subVoiceJobs (int i, int offset, int count, int from, OscillatorKernel::Job* jobs) noexcept;
    // The same samples through the straightforward per-sample loop.
    void renderSubVoicePlain (int i, int offset, int count, int from, float* left, float* right) noexcept;
    OscillatorKernel::Variant kernelVariant() const noexcept;
    // Renders the first `count` samples of a sub-voice that has just come in after its start
    // delay, from `offset` on, under its entry fade.
    void renderEntryFade (int i, int offset, int count, float* left, float* right);

    // For a note cut without tail-off: its next few milliseconds, faded to nothing, go into the
    // fade-out buffers, which keep playing while the voice starts its next note.
    void fadeOutCutNote();
    void addFadeOut (float* out0, float* out1, int n) noexcept;

    // Advances through `samples` samples that start `from` samples into the span being rendered.
    static void advance (WavetableOscillator& osc, int samples, int from = 0) noexcept;
    static float incrementAt (const WavetableOscillator& osc, int k) noexcept
    {
        return osc.phaseIncrement + osc.incrementStep * (float) k;
    }

    // Takes the bend the expression asks for as the glide's new target.
    void followBend() noexcept;
    // The frequency of a key as the tuning in force gives it, before detune and bend.
    double keyFrequency (int key) const noexcept;
    // Retunes the sounding keys while an outside tuning decides them, and once more when it stops.
    void followKeyTuning() noexcept;
    // Sets every sounding oscillator's increment to glide from bend b0 to b1 over `samples`
    // (0: steady at b0) and its level for the higher of the two pitches.
    void setBendSpan (double b0, double b1, int samples) noexcept;
    // renderDry over n samples, in spans that each glide straight or hold still.
    void renderBent (int n, float* left, float* right);

    std::array<std::array<WavetableOscillator, maxSubVoices>, numOscillatorSets> oscillators {};
    std::array<SubVoice, maxSubVoices> subVoices {};
    int numSubVoices = 1;

    juce::ADSR envelope;
    juce::ADSR::Parameters envelopeParameters { 0.5f, 0.1f, 1.0f, 2.0f };
    double sampleRate = 44100.0;
    float velocity = 0.0f;

    std::vector<float> scratchLeft, scratchRight;
    int capacity = 0;

    // The fade-out of a cut note, already under its envelope, velocity and fade; fadeRead is
    // the next sample to play and fadeRemaining how many are left.
    std::vector<float> fadeLeft, fadeRight;
    std::vector<float> fadeDryLeft, fadeDryRight; // the cut note before its envelope
    int fadeRead = 0, fadeRemaining = 0;

    // Entry fades of delayed sub-voices: samples each has played since its delay ended (from
    // entryFadeLength on it plays at full level) and a scratch pair for the faded stretch.
    std::array<int, maxSubVoices> entryProgress {};
    int entryFadeLength = 0;
    std::vector<float> entryLeft, entryRight;

    // Whether the oscillators have real banks yet, and the fade-in of a note that was already
    // sounding (in silence) when they came: samples played of it; from arrivalFadeLength on, none.
    bool hasBanks = false;
    int arrivalProgress = 0, arrivalFadeLength = 1;

    // The block's settings, read in place; the defaults until the first block.
    const VoiceBlockSettings* settings;

    float smoothingCoefficient = 0.001f;
    float gainA = 1.0f, gainB = 0.0f;

    // The keys of every sub-voice's main, up and down layers and its detune as a ratio, so that an
    // outside tuning can retune them while they sound; followsKeyTuning: the keys sound at its pitches.
    std::array<std::array<int, 3>, maxSubVoices> layerKeys {};
    std::array<double, maxSubVoices> detuneRatios {};
    bool followsKeyTuning = false;

    // The bend in semitones: where the oscillators are now, where they glide to, by how much per
    // sample, for how many samples more. midiChannel is the channel of the note playing.
    double bend = 0.0, bendTarget = 0.0, bendStep = 0.0;
    int bendRemaining = 0;
    int midiChannel = 1;

    RenderKernel kernel = RenderKernel::automatic;

    // The note's own expressions: its tuning in semitones, and the left and right gains its volume
    // and pan make: where they are now, where they go, by how much per sample, for how many samples.
    double noteTuning = 0.0;
    float noteVolume = 1.0f, notePan = 0.5f;
    float noteGainLeft = 1.0f, noteGainRight = 1.0f;
    float noteTargetLeft = 1.0f, noteTargetRight = 1.0f;
    float noteStepLeft = 0.0f, noteStepRight = 0.0f;
    int noteGainRemaining = 0;
    uint32_t notesStarted = 0;
    bool releasing = false;
    // Sets the gains' targets from volume and pan; glides there, or jumps when `glide` is false.
    void aimNoteGains (bool glide) noexcept;
    void advanceNoteGains() noexcept
    {
        if (noteGainRemaining <= 0)
            return;
        noteGainLeft += noteStepLeft;
        noteGainRight += noteStepRight;
        if (--noteGainRemaining == 0)
        {
            // The last step lands exactly, whatever the rounding on the way.
            noteGainLeft = noteTargetLeft;
            noteGainRight = noteTargetRight;
        }
    }

    struct PanGains
    {
        float pan = 2.0f; // the pan these gains belong to; 2 matches no pan
        float left = 0.0f, right = 0.0f;
    };
    std::array<PanGains, maxSubVoices> panGains {};

    struct AtomicRecord
    {
        std::atomic<int> key { 0 };
        std::atomic<float> frequency { 0.0f };
    };
    std::atomic<bool> displayPlaying { false };
    std::atomic<int> displayNumSubVoices { 1 };
    std::array<AtomicRecord, numDisplayRecords> displayRecords;
    std::array<std::atomic<float>, maxSubVoices> displayComplexityGain {};
    std::array<std::atomic<float>, maxSubVoices> displayActiveGain {};
    std::array<std::atomic<float>, maxSubVoices> displayUpWeight {};
    std::array<std::atomic<float>, maxSubVoices> displayDownWeight {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableVoice)
};
