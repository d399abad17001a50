#pragma once

#include "synth/ChordGenerator.h"

#include <array>
#include <cstddef>

struct VoiceBlockSettings;

// How a played key sounds as a chord of sub-voices: which keys each sub-voice's main, up and down
// layers play and how far it is detuned, and the draws that shape it (its layer amounts, start
// delay, place in the stereo field and LFO offset). The pitches themselves are the tuning's.
class ChordLayout
{
public:
    static constexpr int maxSubVoices = ChordGenerator::numChordVoices;
    using SubVoices = std::array<SubVoice, maxSubVoices>;

    struct Layers
    {
        std::array<int, 3> keys {}; // main, up, down
        double detuneRatio = 1.0;
    };

    // Whether the settings hold all a chord needs; without it a key plays as one sub-voice.
    static bool canLayOut (const VoiceBlockSettings&) noexcept;

    // Lays out the chord of `playedKey` into `subVoices` and returns how many it has. Draws from the
    // settings' generator in a fixed order, so that the same seed plays the same chords: for each
    // sub-voice its detune, up octave, down octave, spacing and inversion draws, and for all but the
    // first its start delay, pan and LFO offset.
    int layOut (int playedKey, const VoiceBlockSettings&, double sampleRate, SubVoices& subVoices) noexcept;

    // The single centred sub-voice of a key played without a chord, on all three layers; no draws.
    int layOutSingle (int playedKey, SubVoices& subVoices) noexcept;

    const Layers& layers (int subVoice) const noexcept { return chordLayers[(size_t) subVoice]; }

    // Where sub-voice `index` sits, -1 left to 1 right, for its drawn place and the stereo spread.
    static float panFor (int index, float basePan, float spread) noexcept;

private:
    std::array<Layers, maxSubVoices> chordLayers {};
};
