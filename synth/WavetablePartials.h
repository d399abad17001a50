#pragma once

#include <cstddef>
#include <utility>

// What each bank is made of: a table of sinusoidal partials, fixed in the instrument. The generator
// (synth/WavetableGenerator.h) turns a table into the bank's frames.
namespace WavetablePartials
{
    // One sinusoidal component of a bank; it fades in as the morph position grows.
    struct Partial
    {
        double ratio;       // frequency as a multiple of the fundamental
        double fadeStart;   // morph position at and below which it is silent
        double fadeEnd;     // morph position at and above which it has full amplitude
        double amplitude;
        double phase;       // start phase in radians
    };

    // The most partials a table may have; the generator ignores any beyond.
    constexpr std::size_t maxPartials = 16;

    // The partial table of a bank (index clamped into 0..19); the Sine bank has none: { nullptr, 0 }.
    std::pair<const Partial*, std::size_t> forBank (int bankIndex) noexcept;
}
