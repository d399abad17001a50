#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// One generated wavetable bank: 11 band-limited levels x 256 morph frames x 2048 samples,
// level by level, frame by frame. Frame f of level L starts at float index (L * 256 + f) * 2048.
// Immutable and never moved once built.
using Bank = std::array<std::array<std::array<float, 2048>, 256>, 11>;

// How a bank is laid out and read. What a bank is made of is in synth/WavetablePartials.h, how it is
// filled in synth/WavetableGenerator.h, where its memory comes from in synth/BankStorage.h.
class WavetableData
{
public:
    static constexpr int numBanks = 20;
    static constexpr int numLevels = 11;
    static constexpr int numFrames = 256;
    static constexpr int frameSize = 2048;
    static constexpr int sineBankIndex = 9;
    static constexpr std::size_t floatsPerLevel = (std::size_t) numFrames * frameSize;
    static constexpr std::size_t floatsPerBank = (std::size_t) numLevels * floatsPerLevel;

    static_assert (sizeof (Bank) == floatsPerBank * sizeof (float), "a bank must be one flat block of floats");

    using Frame = std::array<float, frameSize>;

    // Lowest playing frequency of each level: 20 * 2^L Hz. Level L serves frequencies below 2 * mipmapBaseFreqs[L].
    static constexpr std::array<double, numLevels> mipmapBaseFreqs { 20.0, 40.0, 80.0, 160.0, 320.0, 640.0,
                                                                     1280.0, 2560.0, 5120.0, 10240.0, 20480.0 };

    // The band-limited level for a playing frequency: below 40 Hz level 0, one level per octave, 20480 Hz and up level 10.
    static int levelForFrequency (float frequencyHz) noexcept
    {
        for (int level = 0; level < numLevels - 1; ++level)
            if (frequencyHz < (float) (2.0 * mipmapBaseFreqs[(std::size_t) level]))
                return level;

        return numLevels - 1;
    }

    // First sample of a frame; level and frame are clamped into range.
    static const float* getFrame (const float* bankData, int level, int frameIndex) noexcept
    {
        level = std::clamp (level, 0, numLevels - 1);
        frameIndex = std::clamp (frameIndex, 0, numFrames - 1);
        return bankData + ((std::size_t) level * numFrames + (std::size_t) frameIndex) * frameSize;
    }

    // One oscillator sample: linear in phase (0..1, wraps) and linear between the two neighbouring frames
    // around the morph position (0..1). Position 1 reads frame 255 alone.
    static float readBank (const float* bankData, int level, float position, float phase) noexcept
    {
        const float y = position * 255.0f;
        // The clamp only guards the memory; positions from the voice are already within 0..1.
        const int f0 = std::clamp ((int) y, 0, numFrames - 1);
        const int f1 = std::min (f0, numFrames - 2) + 1;
        const float fy = y - (float) f0;

        const float s = phase * (float) frameSize;
        const int i0 = ((int) s) & (frameSize - 1);
        const int i1 = (i0 + 1) & (frameSize - 1);
        const float fs = s - std::floor (s);

        const float* frame0 = getFrame (bankData, level, f0);
        const float* frame1 = frame0 + (std::ptrdiff_t) (f1 - f0) * frameSize;

        const float u0 = frame0[i0] + fs * (frame0[i1] - frame0[i0]);
        const float u1 = frame1[i0] + fs * (frame1[i1] - frame1[i0]);
        return u0 + fy * (u1 - u0);
    }

    // A bank of silence, for oscillators that have not yet been given a bank. Never written; its pages
    // are only ever read, so it costs no memory of its own.
    static const float* silentBank() noexcept;

    // The process-wide store of generated banks (synth/BankCache.h).
    class BankCache;
};
