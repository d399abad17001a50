#pragma once

#include <juce_core/juce_core.h>

#include "synth/VoiceFades.h"

#include <algorithm>

// A note's bend in semitones, gliding to each new target: wheels move in steps (and a 7-bit
// controller in coarse ones), which played as steps would buzz.
class PitchGlide
{
public:
    // The glide to each new value takes this long; any longer and the bend lags behind the hand.
    static constexpr double glideSeconds = 0.005;

    // Where the oscillators are now (at the end of the last rendered sample), and where they go.
    double current() const noexcept { return bend; }
    double target() const noexcept { return bendTarget; }

    // Holds still at b, with no glide from anywhere.
    void jumpTo (double b) noexcept
    {
        bend = bendTarget = b;
        step = 0.0;
        remaining = 0;
    }

    bool isGliding() const noexcept { return remaining > 0; }

    // A new target: the glide goes on from wherever the last one has got to. False when it was the
    // target already.
    bool aim (double newTarget, double sampleRate) noexcept
    {
        if (juce::exactlyEqual (newTarget, bendTarget))
            return false;
        bendTarget = newTarget;
        remaining = VoiceFade::samplesFor (glideSeconds, sampleRate);
        step = (bendTarget - bend) / remaining;
        return true;
    }

    // The next stretch of at most n samples over which the bend moves in a straight line, from
    // `from` to `to`; the glide moves on past it. Only while it glides; stretches end where the glide
    // does, so what follows holds the target exactly.
    struct Span
    {
        double from = 0.0, to = 0.0;
        int samples = 0;
    };

    Span nextSpan (int n) noexcept
    {
        const int m = std::min (n, remaining);
        remaining -= m;
        const Span span { bend, remaining == 0 ? bendTarget : bend + step * m, m };
        bend = span.to;
        return span;
    }

private:
    // By how much per sample, for how many samples more.
    double bend = 0.0, bendTarget = 0.0, step = 0.0;
    int remaining = 0;
};
