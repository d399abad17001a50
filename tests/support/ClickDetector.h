#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Loudest output of an eighth-order Butterworth high-pass at 4 kHz, in dB relative to the render's
// peak. Phrases of sine chords have their partials below 2 kHz, which come out more than 45 dB
// down; a step or a corner in the waveform spreads over the whole band and shows.
inline double clickLevelDb (const juce::AudioBuffer<float>& y)
{
    const auto sections = juce::dsp::FilterDesign<double>::designIIRHighpassHighOrderButterworthMethod (4000.0, 48000.0, 8);
    double peak = 0.0, loudest = 0.0;
    for (int ch = 0; ch < y.getNumChannels(); ++ch)
    {
        std::vector<juce::dsp::IIR::Filter<double>> filters;
        for (const auto& coefficients : sections)
            filters.emplace_back (coefficients);
        for (int i = 0; i < y.getNumSamples(); ++i)
        {
            double x = y.getSample (ch, i);
            peak = std::max (peak, std::abs (x));
            for (auto& f : filters)
                x = f.processSample (x);
            loudest = std::max (loudest, std::abs (x));
        }
    }
    return 20.0 * std::log10 (std::max (loudest, 1.0e-12) / std::max (peak, 1.0e-12));
}
