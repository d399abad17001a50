#pragma once

#include "synth/NoteExpression.h"
#include "synth/VoiceFades.h"

#include <algorithm>
#include <cmath>

// One note's own expressions: its tuning in semitones, and the left and right gains its volume and
// pan make, which glide to each new value over a few milliseconds so that a step does not click.
// Every note starts unshaped: expressions belong to the note they were sent for.
class NoteShape
{
public:
    // A note's volume and pan move this fast to a new value.
    static constexpr double gainGlideSeconds = 0.005;

    void reset() noexcept
    {
        noteTuning = 0.0;
        volume = 1.0f;
        pan = 0.5f;
        aimGains (false, 0.0);
    }

    // Values that are not finite change nothing, others are clamped to the ranges above. The gains
    // glide at `sampleRate` when `glide` says so, else jump. True when the tuning changed.
    bool set (NoteExpression which, double value, bool glide, double sampleRate) noexcept
    {
        if (! std::isfinite (value))
            return false;

        switch (which)
        {
            case NoteExpression::tuning:
                noteTuning = std::clamp (value, -120.0, 120.0);
                return true;
            case NoteExpression::volume:
                volume = (float) std::clamp (value, 0.0, 4.0);
                break;
            case NoteExpression::pan:
                pan = (float) std::clamp (value, 0.0, 1.0);
                break;
        }
        aimGains (glide, sampleRate);
        return false;
    }

    double tuning() const noexcept { return noteTuning; }
    float gainLeft() const noexcept { return left; }
    float gainRight() const noexcept { return right; }

    // One sample on along the gains' glide.
    void advance() noexcept
    {
        if (remaining <= 0)
            return;
        left += stepLeft;
        right += stepRight;
        if (--remaining == 0)
        {
            // The last step lands exactly, whatever the rounding on the way.
            left = targetLeft;
            right = targetRight;
        }
    }

private:
    // Sets the gains' targets from volume and pan; glides there, or jumps when `glide` is false.
    void aimGains (bool glide, double sampleRate) noexcept
    {
        // A balance: the chord is already spread in stereo, so pan turns the far side down and leaves
        // the near side as it is; the centre is the note unchanged.
        targetLeft = volume * std::min (1.0f, 2.0f * (1.0f - pan));
        targetRight = volume * std::min (1.0f, 2.0f * pan);

        const int n = glide ? VoiceFade::samplesFor (gainGlideSeconds, sampleRate) : 0;
        if (n <= 1)
        {
            left = targetLeft;
            right = targetRight;
            remaining = 0;
            return;
        }
        stepLeft = (targetLeft - left) / (float) n;
        stepRight = (targetRight - right) / (float) n;
        remaining = n;
    }

    double noteTuning = 0.0;
    float volume = 1.0f, pan = 0.5f;
    // Where the gains are now, where they go, by how much per sample, for how many samples more.
    float left = 1.0f, right = 1.0f;
    float targetLeft = 1.0f, targetRight = 1.0f;
    float stepLeft = 0.0f, stepRight = 0.0f;
    int remaining = 0;
};
