#pragma once

// The frame rule of the wavetable banks written out literally, sample by sample, one sine per partial
// per sample per frame, then the partials that are no whole-number harmonics band-limited, with the
// top of their band rolled off, by a direct Fourier transform in double. It is deliberately
// plain: the bank fill must reproduce frames of whole-number harmonics bit for bit, and every other
// frame within the precision of single-precision samples.

#include "synth/WavetableData.h"
#include "synth/WavetablePartials.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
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

// A frame as the plain rule sums it, before it is stored as float.
struct PlainFrame
{
    std::array<double, 2048> samples;
    bool allWhole; // every kept partial has a whole-number ratio (a frame without partials counts)
    // The same sum split: the partials with whole-number ratios, the others, both not yet divided by the
    // total, and the divisor max (1, total) (1 when no partial is kept).
    std::array<double, 2048> wholeSum, otherSum;
    double divisor;
};

inline bool isWhole (double ratio) { return ratio >= 1.0 && juce::exactlyEqual (std::fmod (ratio, 1.0), 0.0); }

inline PlainFrame plainFrame (const WavetablePartials::Partial* partials, std::size_t numPartials, int frameIndex, int level)
{
    struct Kept { const WavetablePartials::Partial* partial; double a; };
    std::vector<Kept> kept;

    const double x = frameIndex / 255.0;
    bool allWhole = true;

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
        allWhole = allWhole && isWhole (p.ratio);
    }

    PlainFrame frame;
    frame.allWhole = allWhole;

    for (int i = 0; i < 2048; ++i)
    {
        const double theta = i * 0x1p-11 * 2.0 * pi;
        double sum = 0.0, total = 0.0, whole = 0.0, other = 0.0;

        for (const auto& k : kept)
        {
            const double term = k.a * std::sin (theta * k.partial->ratio + k.partial->phase);
            sum += term;
            total += k.a;
            (isWhole (k.partial->ratio) ? whole : other) += term;
        }

        frame.samples[(std::size_t) i] = total > 0.0 ? sum / std::max (1.0, total) : sum;
        frame.wholeSum[(std::size_t) i] = whole;
        frame.otherSum[(std::size_t) i] = other;
        frame.divisor = std::max (1.0, total);
    }

    return frame;
}

// The share of harmonic k (1 .. limit) that the band limit keeps of partials without whole-number ratios:
// all of it up to 30 % of the limit (never below harmonic 16), then a raised cosine that would reach 0
// at limit + 1.
inline double rollOff (int k, int limit)
{
    const double start = std::max (0.3 * limit, 16.0);
    return k <= start ? 1.0 : 0.5 + 0.5 * std::cos (pi * (k - start) / (limit + 1.0 - start));
}

// Keeps harmonics 1 .. 540 / 2^level of a frame and nothing else (no DC), each whole or, withRollOff,
// scaled by rollOff: a direct discrete Fourier transform and its inverse, in double.
inline std::array<double, 2048> bandLimit (const std::array<double, 2048>& x, int level, bool withRollOff = false)
{
    static const auto table = [] {
        std::array<std::pair<double, double>, 2048> t;
        for (int m = 0; m < 2048; ++m)
            t[(std::size_t) m] = { std::cos (2.0 * pi * m / 2048.0), std::sin (2.0 * pi * m / 2048.0) };
        return t;
    }();

    const int limit = 540 >> level;
    std::array<double, 2048> y {};

    for (int k = 1; k <= limit; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < 2048; ++i)
        {
            const auto& [c, s] = table[(std::size_t) ((k * i) & 2047)];
            re += x[(std::size_t) i] * c;
            im -= x[(std::size_t) i] * s;
        }

        const double share = withRollOff ? rollOff (k, limit) : 1.0;

        for (int i = 0; i < 2048; ++i)
        {
            const auto& [c, s] = table[(std::size_t) ((k * i) & 2047)];
            y[(std::size_t) i] += share * (2.0 / 2048.0) * (re * c - im * s);
        }
    }

    return y;
}

// The frame rule: when every kept partial is a whole-number harmonic, the plain frame exactly as summed
// (it is band-limited already). Otherwise the whole-number partials as summed plus the band-limited,
// rolled-off sum of the others, divided by max (1, total).
inline WavetableData::Frame generateFrame (const WavetablePartials::Partial* partials, std::size_t numPartials,
                                           int frameIndex, int level)
{
    const auto plain = plainFrame (partials, numPartials, frameIndex, level);
    auto samples = plain.samples;

    if (! plain.allWhole)
    {
        const auto others = bandLimit (plain.otherSum, level, true);
        for (int i = 0; i < 2048; ++i)
            samples[(std::size_t) i] = (plain.wholeSum[(std::size_t) i] + others[(std::size_t) i]) / plain.divisor;
    }

    WavetableData::Frame frame;
    for (int i = 0; i < 2048; ++i)
        frame[(std::size_t) i] = (float) samples[(std::size_t) i];
    return frame;
}

// Whether frame f of level L of bank b is stored exactly as the plain rule sums it.
inline bool isPlainFrame (int bankIndex, int level, int frameIndex)
{
    if (bankIndex == WavetableData::sineBankIndex)
        return true;

    const auto [partials, count] = WavetablePartials::forBank (bankIndex);
    return plainFrame (partials, count, frameIndex, level).allWhole;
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

    const auto [partials, count] = WavetablePartials::forBank (bankIndex);
    return generateFrame (partials, count, frameIndex, level);
}

// A whole bank, level by level, frame by frame.
inline void fillBank (int bankIndex, Bank& bank)
{
    for (int level = 0; level < WavetableData::numLevels; ++level)
        for (int f = 0; f < WavetableData::numFrames; ++f)
            bank[(std::size_t) level][(std::size_t) f] = bankFrame (bankIndex, level, f);
}

// How far a band-limited frame may lie from the reference's double-precision one: its samples are floats
// and its harmonics pass a single-precision FFT. A wrong harmonic limit moves samples by 1e-4 or more.
constexpr float bandLimitTolerance = 1.0e-6f;

inline float largestDifference (const float* a, const float* b)
{
    float largest = 0.0f;
    for (int i = 0; i < 2048; ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace WavetableReference

#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC pop_options
#endif
