#include "plugin/ProcessorTestRig.h"

#include <gtest/gtest.h>

// However abruptly a host moves a parameter (one automation step from one end of its range to the
// other), the sound never jumps above where the settings on either side of the step hold it by
// more than a few dB: every gain, filter and effect glides or keeps its state bounded.
namespace
{
const int chord[] = { 48, 52, 55, 60 };

// Something of every effect, so that each parameter's move is heard through all of them.
void moderateSettings (ProcessorRig& r)
{
    r.set ("timingRandom", 0.0f);
    r.set ("detuneRandom", 0.0f);
    r.set ("attackTime", 0.01f);
    r.set ("gainB", 0.7f);
    r.set ("chorusMix", 0.5f);
    r.set ("delayMix", 0.5f);
    r.set ("reverbMix", 0.3f);
    r.set ("eqLowGain", 6.0f);
    r.set ("eqMidGain", 6.0f);
    r.set ("eqHighGain", 6.0f);
}

double peakOver (ProcessorRig& r, int blocks)
{
    double peak = 0.0;
    for (int b = 0; b < blocks; ++b)
        peak = std::max (peak, (double) r.render (256).getMagnitude (0, 256));
    return peak;
}

// The chord held at `value` until it has settled; then `then()` runs and the peak of what follows.
double peakAfter (const juce::String& id, float value, const std::function<void (ProcessorRig&)>& then)
{
    ProcessorRig r;
    r.prepare (48000.0, 256);
    moderateSettings (r);
    r.set (id.toRawUTF8(), value);
    for (const int key : chord)
        r.noteOn (key, 127);
    peakOver (r, 190);
    then (r);
    return peakOver (r, 75);
}
} // namespace

TEST (ParameterJumps, NoStepOfAnyParameterOvershootsItsSteadyState)
{
    ProcessorRig probe;
    for (auto* param : probe.p.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (p, nullptr);
        const auto id = p->getParameterID();
        if (id.startsWith ("tuning_")) // retunings glide as bends; their own tests cover them
            continue;
        const auto& range = p->getNormalisableRange();
        for (const auto& ends : { std::pair { range.start, range.end }, std::pair { range.end, range.start } })
        {
            const float from = ends.first, to = ends.second;
            SCOPED_TRACE (id + " " + juce::String (from) + " -> " + juce::String (to));
            const double steady = std::max (peakAfter (id, from, [] (ProcessorRig&) {}), peakAfter (id, to, [] (ProcessorRig&) {}));
            const double moved = peakAfter (id, from, [&] (ProcessorRig& r) { r.set (id.toRawUTF8(), to); });
            if (steady > 0.0)
                EXPECT_LE (20.0 * std::log10 (moved / steady), 4.0);
            else
                EXPECT_EQ (moved, 0.0);
        }
    }
}
