#pragma once

// The frame rule of the wavetable banks written out literally, sample by sample, one sine per partial
// per sample per frame. It is deliberately plain: the bank fill must reproduce it bit for bit.

#include "synth/WavetableData.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Unfused double arithmetic, whatever the compiler flags.
#if defined(__clang__)
 #pragma clang fp contract (off)
#elif defined(__GNUC__)
 #pragma GCC push_options
 #pragma GCC optimize ("fp-contract=off")
#endif

namespace WavetableReference
{
constexpr double pi = 3.141592653589793;

inline WavetableData::Frame generateFrame (const WavetableData::Partial* partials, std::size_t numPartials,
                                           int frameIndex, int level)
{
    struct Kept { const WavetableData::Partial* partial; double a; };
    std::vector<Kept> kept;

    const double x = frameIndex / 255.0;

    for (std::size_t k = 0; k < numPartials; ++k)
    {
        const auto& p = partials[k];

        if (p.ratio * 2.0 * WavetableData::mipmapBaseFreqs[(std::size_t) level] > 21600.0)
            continue;

        double w;
        if (p.fadeStart >= p.fadeEnd)
            w = 1.0;
        else if (x <= p.fadeStart)
            w = 0.0;
        else if (x >= p.fadeEnd)
            w = 1.0;
        else
        {
            const double s = std::sin ((x - p.fadeStart) / (p.fadeEnd - p.fadeStart) * pi / 2.0);
            w = s * s;
        }

        const double a = p.amplitude * w;

        if (a <= 0.0001)
            continue;

        kept.push_back ({ &p, a });
    }

    WavetableData::Frame frame;

    for (int i = 0; i < 2048; ++i)
    {
        const double theta = i * 0x1p-11 * 2.0 * pi;
        double sum = 0.0, total = 0.0;

        for (const auto& k : kept)
        {
            sum += k.a * std::sin (theta * k.partial->ratio + k.partial->phase);
            total += k.a;
        }

        frame[(std::size_t) i] = (float) (total > 0.0 ? sum / std::max (1.0, total) : sum);
    }

    return frame;
}

// Frame f of level L of bank b, as the reference makes it.
inline WavetableData::Frame bankFrame (int bankIndex, int level, int frameIndex)
{
    if (bankIndex == WavetableData::sineBankIndex)
    {
        WavetableData::Frame frame;

        for (int i = 0; i < 2048; ++i)
            frame[(std::size_t) i] = level < 10 ? (float) std::sin (2.0 * pi * i / 2048.0) : 0.0f;

        return frame;
    }

    const auto [partials, count] = WavetableData::getBankPartials (bankIndex);
    return generateFrame (partials, count, frameIndex, level);
}

// A whole bank, level by level, frame by frame.
inline void fillBank (int bankIndex, Bank& bank)
{
    for (int level = 0; level < WavetableData::numLevels; ++level)
        for (int f = 0; f < WavetableData::numFrames; ++f)
            bank[(std::size_t) level][(std::size_t) f] = bankFrame (bankIndex, level, f);
}
} // namespace WavetableReference

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC pop_options
#endif
