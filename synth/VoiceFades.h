#pragma once

#include "synth/ChordGenerator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <vector>

// The short fades that keep a voice from clicking where a sound starts or stops between two samples.
namespace VoiceFade
{
    // A stolen note fades out over this time while the new one starts, instead of stopping dead.
    constexpr double cutSeconds = 0.003;
    // A sub-voice that comes in after its start delay fades in over this time, or over the
    // attack time when that is shorter, so it never enters more softly than the note itself.
    constexpr double entrySeconds = 0.003;
    // A note that began while its banks were still being built sounds from the moment they arrive,
    // already at its envelope's level: it fades in over this time instead of jumping in.
    constexpr double bankArrivalSeconds = 0.01;

    inline int samplesFor (double seconds, double rate) noexcept
    {
        return std::max (1, (int) std::lround (seconds * (rate > 0.0 ? rate : 44100.0)));
    }

    // Rises from 0 to 1 over x in [0, 1] with level first and second derivatives at both ends:
    // a fade with this shape leaves no corner for the ear to catch as a click.
    inline float smoothStep (float x) noexcept
    {
        return x * x * x * (x * (x * 6.0f - 15.0f) + 10.0f);
    }

    // Gain of sample k (from 0) of a fade of `length` samples that rises from silence.
    inline float inGain (int k, int length) noexcept
    {
        return smoothStep ((float) (k + 1) / (float) (length + 1));
    }
}

// The fade-out of a cut note: its next few milliseconds, already under its envelope, velocity and
// fade, which keep playing while the voice starts its next note.
class CutNoteFade
{
public:
    // Not while rendering: sizes the buffers for the longest fade at this rate.
    void prepare (double sampleRate);

    bool isPlaying() const noexcept { return remaining > 0; }
    bool canCapture() const noexcept { return ! left.empty(); }
    // Forgets whatever is left to play.
    void clear() noexcept { read = remaining = 0; }

    // Starts taking the next cut note, as many samples of it as the fade lasts (the return): a voice
    // cut again before its last fade-out ended plays both. The cut note's dry samples are to be
    // rendered into dryLeft() and dryRight(), which start out silent.
    int beginCapture (double sampleRate) noexcept;
    float* dryLeft() noexcept { return fadeDryLeft.data(); }
    float* dryRight() noexcept { return fadeDryRight.data(); }
    // Sample k of the cut note at `scale`, with the note's own gains on each side.
    void addCaptured (int k, float scale, float gainLeft, float gainRight) noexcept
    {
        left[(size_t) k] += fadeDryLeft[(size_t) k] * scale * gainLeft;
        right[(size_t) k] += fadeDryRight[(size_t) k] * scale * gainRight;
    }
    void endCapture (int length) noexcept
    {
        read = 0;
        remaining = std::max (remaining, length);
    }

    // Adds the next n samples still to play to out0 and out1 (or their mean to out0 alone).
    void addTo (float* out0, float* out1, int n) noexcept;

private:
    // read is the next sample to play and remaining how many are left.
    std::vector<float> left, right;
    std::vector<float> fadeDryLeft, fadeDryRight; // the cut note before its envelope
    int read = 0, remaining = 0;
};

// The entry fades of a chord's delayed sub-voices: how far each has got since its delay ended (from
// the fade's length on it plays at full level), and a scratch pair for the faded stretch.
class EntryFades
{
public:
    static constexpr int maxSubVoices = ChordGenerator::numChordVoices;

    // Not while rendering. A note playing on keeps within the new buffers.
    void prepare (double sampleRate);

    // A new note: sub-voices that sound from the first sample rise with the envelope (an attack of
    // `attackSamples`), the delayed ones get their own fade when they come in.
    void startNote (double sampleRate, int attackSamples, const std::array<SubVoice, maxSubVoices>& subVoices,
                    int numSubVoices) noexcept;

    // How many of the next n samples sub-voice i still fades through.
    int remainingFor (int i, int n) const noexcept { return std::min (n, length - progress[(size_t) i]); }
    // Sub-voice i passed `samples` of its entry unheard.
    void skip (int i, int samples) noexcept { progress[(size_t) i] = std::min (length, progress[(size_t) i] + samples); }

    // The faded stretch is rendered here on its own and added by addFaded, so the render loops keep
    // one gain per oscillator and block.
    float* scratchLeft() noexcept { return left.data(); }
    float* scratchRight() noexcept { return right.data(); }
    // Adds `count` samples of sub-voice i from the scratch pair, faded, from `offset` on.
    void addFaded (int i, int offset, int count, float* outL, float* outR) noexcept;

private:
    std::array<int, maxSubVoices> progress {};
    int length = 0;
    std::vector<float> left, right;
};

// The fade-in of a note that was already sounding (in silence) when its banks came: samples played
// of it; from `length` on, none.
class BankArrivalFade
{
public:
    void prepare (double sampleRate) noexcept
    {
        length = VoiceFade::samplesFor (VoiceFade::bankArrivalSeconds, sampleRate);
        progress = std::min (progress, length);
    }

    // The banks have come: a sounding note fades in from here, a free voice starts its next note unfaded.
    void banksArrived (bool noteSounding) noexcept { progress = noteSounding ? 0 : length; }
    void finish() noexcept { progress = length; }

    // The gain of the next sample, and on to the one after.
    float next (float scale) noexcept
    {
        return progress < length ? scale * VoiceFade::inGain (progress++, length) : scale;
    }
    // The gain of sample k from here, without moving on.
    float at (int k, float scale) const noexcept
    {
        return progress + k < length ? scale * VoiceFade::inGain (progress + k, length) : scale;
    }

private:
    int progress = 0, length = 1;
};
