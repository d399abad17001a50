#pragma once

#include <cmath>

// A steep high-pass below hearing for the effects' loops. A feedback path keeps whatever DC or
// infrasound reaches it (an infrasonic note, a bend to a fraction of a hertz) and circulates it
// trip after trip: an offset that outlives the tail and eats the headroom. Fourth order (two
// Butterworth sections, as state-variable filters, which stay precise in float this far below the
// sample rate) at 12 Hz: 7 Hz loses 17 dB per trip, while 20 Hz loses 0.07 dB and 30 Hz nothing
// measurable, so even a long run of repeats keeps its bass.
class SubsonicFilter
{
public:
    static constexpr double cornerHz = 12.0;

    void prepare (double sampleRate) noexcept
    {
        const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        const double g = std::tan (3.14159265358979323846 * cornerHz / rate);
        // The two sections' damping: 1/Q for the poles of a fourth-order Butterworth response.
        const double dampings[2] = { 1.8477590650225735, 0.7653668647301796 };
        for (int s = 0; s < 2; ++s)
        {
            auto& c = sections[s];
            c.k = (float) dampings[s];
            const double a1 = 1.0 / (1.0 + g * (g + dampings[s]));
            c.a1 = (float) a1;
            c.a2 = (float) (g * a1);
            c.a3 = (float) (g * g * a1);
        }
        reset();
    }

    void reset() noexcept
    {
        for (auto& c : sections)
            c.ic1 = c.ic2 = 0.0f;
    }

    float process (float in) noexcept
    {
        for (auto& c : sections)
        {
            const float v3 = in - c.ic2;
            const float v1 = c.a1 * c.ic1 + c.a2 * v3;
            const float v2 = c.ic2 + c.a2 * c.ic1 + c.a3 * v3;
            c.ic1 = 2.0f * v1 - c.ic1;
            c.ic2 = 2.0f * v2 - c.ic2;
            in = in - c.k * v1 - v2;
        }
        return in;
    }

private:
    struct Section
    {
        float k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
    };
    Section sections[2];
};
