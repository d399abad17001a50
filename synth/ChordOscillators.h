#pragma once

#include "synth/ChordGenerator.h"
#include "synth/OscillatorKernel.h"
#include "synth/VoiceFades.h"

#include <array>
#include <cstddef>

struct VoiceBlockSettings;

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

// The sound of one chord before its envelope: up to twelve sub-voices, each with a main, an up and a
// down layer, each layer with two wavetable oscillators (wave A and wave B), rendered dry into a
// stereo pair. It keeps what moves from block to block: the phases, the smoothed gains and pans,
// the start delays and the entry fades of the sub-voices that come in late.
class ChordOscillators
{
public:
    static constexpr int maxSubVoices = ChordGenerator::numChordVoices;
    using SubVoices = std::array<SubVoice, maxSubVoices>;

    // The six oscillator arrays, each indexed by sub-voice.
    enum OscillatorSet { aMain = 0, aUp, aDown, bMain, bUp, bDown, numOscillatorSets };

    // Which render loop to use. All give the same output within float rounding and the same
    // phases bit for bit. automatic picks the best vector loop the machine runs; baseline, avx2,
    // avx512 and neon force one (an unsupported one falls back to automatic); plain is the
    // straightforward per-sample transcription, kept to check and measure the others.
    enum class RenderKernel { automatic, baseline, avx2, avx512, neon, plain };

    // Silent until it is handed banks.
    ChordOscillators();

    // Not while rendering.
    void prepare (double sampleRate) { entryFades.prepare (sampleRate); }

    //==============================================================================
    // A new note. Its layout fills the sub-voices and says how many sound; each is then tuned.
    SubVoices& subVoicesToLayOut() noexcept { return subVoices; }
    void setNumSubVoices (int n) noexcept { numSubVoices = n; }
    // Sets both oscillators of one layer (0 main, 1 up, 2 down) of a sub-voice to `hz` from phase 0
    // and returns the frequency they play: not a number or negative plays as 0 Hz, and none goes
    // above 1 MHz, so every phase increment is finite.
    float tune (int subVoice, int layer, double hz, double sampleRate) noexcept;
    // Once the note's sub-voices are laid out: their smoothing at this rate and their entry fades.
    void startNote (double sampleRate, int attackSamples) noexcept;

    //==============================================================================
    // Every block.
    // The banks of wave A and wave B; null keeps the one an oscillator has.
    void setBanks (const float* bankA, const float* bankB) noexcept;
    // The wave positions of the block's settings, with each sub-voice's LFO offset.
    void setPositions (const VoiceBlockSettings&) noexcept;
    // Retunes both oscillators of one layer of a sounding sub-voice, keeping its phase; false
    // when it plays that frequency already.
    bool retune (int subVoice, int layer, float frequency) noexcept;
    // Sets every sounding oscillator's increment to glide from bend b0 to b1 (semitones) over
    // `samples` (0: steady at b0), and its level for the higher of the two pitches.
    void setBendSpan (double b0, double b1, int samples, double sampleRate) noexcept;

    // Adds n samples of every sub-voice into left and right, moving the gains and pans towards the
    // settings' values on the way.
    void renderDry (int n, float* left, float* right, const VoiceBlockSettings&);
    // The same for a look ahead that must leave the voice-wide gains where they are.
    void renderDryAhead (int n, float* left, float* right, const VoiceBlockSettings&);

    //==============================================================================
    int getNumSubVoices() const noexcept { return numSubVoices; }
    const SubVoices& getSubVoices() const noexcept { return subVoices; }
    const WavetableOscillator& getOscillator (OscillatorSet set, int subVoice) const noexcept
    {
        return oscillators[(size_t) set][(size_t) subVoice];
    }
    float getGainA() const noexcept { return gainA; }
    float getGainB() const noexcept { return gainB; }
    void setRenderKernel (RenderKernel k) noexcept { kernel = k; }

    static float safeFrequency (double hz) noexcept;

private:
    // The smoothing of gains, gates and pans over n samples, and the equal-power pan gains of every
    // sub-voice.
    void smoothForBlock (int n, const VoiceBlockSettings&) noexcept;
    // Advances sub-voice i through silence and its start delay; the first sample it sounds at in
    // this block, or n when it stays silent throughout.
    int soundingStart (int i, int n);
    // Sub-voice i's oscillator jobs for `count` samples written from `offset` on, which lie `from`
    // samples into the span (its silent layers only advance); the number of jobs written.
    int subVoiceJobs (int i, int offset, int count, int from, OscillatorKernel::Job* jobs) noexcept;
    // The same samples through the straightforward per-sample loop.
    void renderSubVoicePlain (int i, int offset, int count, int from, float* left, float* right) noexcept;
    OscillatorKernel::Variant kernelVariant() const noexcept;
    // Renders the first `count` samples of a sub-voice that has just come in after its start
    // delay, from `offset` on, under its entry fade.
    void renderEntryFade (int i, int offset, int count, float* left, float* right);

    // Advances through `samples` samples that start `from` samples into the span being rendered.
    static void advance (WavetableOscillator& osc, int samples, int from = 0) noexcept;
    static float incrementAt (const WavetableOscillator& osc, int k) noexcept
    {
        return osc.phaseIncrement + osc.incrementStep * (float) k;
    }

    std::array<std::array<WavetableOscillator, maxSubVoices>, numOscillatorSets> oscillators {};
    SubVoices subVoices {};
    int numSubVoices = 1;
    EntryFades entryFades;

    struct PanGains
    {
        float pan = 2.0f; // the pan these gains belong to; 2 matches no pan
        float left = 0.0f, right = 0.0f;
    };
    std::array<PanGains, maxSubVoices> panGains {};

    float smoothingCoefficient = 0.001f;
    float gainA = 1.0f, gainB = 0.0f;
    RenderKernel kernel = RenderKernel::automatic;
};
