#pragma once

#include <array>
#include <vector>

// How the twelve chord voices of a note are laid out over the keys.
// The values are the indices of the "voicingMode" choices.
enum class VoicingMode : int
{
    Free = 0,
    Close = 1,
    Open = 2,
    Drop2 = 3,
    Thirds = 4,
    Quartal = 5,
    Quintal = 6
};

// One chord voice: its key (in the tuning's key space, possibly outside 0..127)
// and the complexity from which it is fully audible.
struct ChordVoice
{
    int note = 0;
    float complexityThreshold = 0.0f;
};

// The per-note record of one of a voice's twelve sub-voices. Set at note start,
// then evolved block by block by the voice.
struct SubVoice
{
    float complexityThreshold = 0.0f;
    float complexityGain = 0.0f;
    float activeGain = 0.0f;
    float spacingDraw = 0.0f;
    float upWeight = 0.0f;
    float inversionDraw = 0.0f;
    float downWeight = 0.0f;
    int startDelaySamples = 0;
    int delayCounter = 0;
    float basePan = 0.0f;
    float pan = 0.0f;
    float lfoPhaseOffset = 0.0f;
};

class ChordGenerator
{
public:
    static constexpr int numChordVoices = 12;
    using Chord = std::array<ChordVoice, numChordVoices>;

    // The twelve chord voices for a played key. enabledDegrees is read in list
    // order (ascending, as the enabled-interval set holds it); numDegrees is the
    // number of keys per period and must be at least 1 (smaller values are read as 1).
    std::vector<ChordVoice> distributeVoices (int playedKey, int keyRoot,
                                              const std::vector<int>& enabledDegrees,
                                              int numDegrees, VoicingMode mode) const;

    // The same, written into a fixed array: the form the audio thread uses, as it
    // allocates nothing. An empty enabled list is treated as the single degree 0.
    void distributeVoices (int playedKey, int keyRoot, const int* enabledDegrees, int numEnabled,
                           int numDegrees, VoicingMode mode, Chord& out) const noexcept;

    // Gain of a sub-voice with threshold t at complexity x: it fades in over the
    // last 0.1 of complexity below its threshold.
    static float complexityGain (float threshold, float complexity) noexcept;
};
