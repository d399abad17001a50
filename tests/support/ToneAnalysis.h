#pragma once

// Steady tones and phrases rendered through the whole instrument, and what a spectrum analyser would
// say about them: energy that is no harmonic of the played pitch (aliasing), DC, peaks.

#include "plugin/ProcessorTestRig.h"
#include "support/ProcessorProbe.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ToneAnalysis
{
constexpr int fftOrder = 14; // 16384 samples: 0.34 s at 48 kHz
constexpr int fftSize = 1 << fftOrder;

// One steady tone of one bank: every chord voice on the played key (a single enabled degree, close
// voicing), no detune, no layers above or below, wave B silent, no LFO, the filter open, no effects.
// Answers the mono mix of fftSize samples taken once the tone is steady, and the played frequency.
struct Tone
{
    std::vector<float> samples;
    double frequency = 0.0;
    double sampleRate = 0.0;
};

inline Tone renderTone (int bank, float position, int key, double sampleRate)
{
    auto rig = std::make_unique<ProcessorRig>();
    auto& r = *rig;
    r.set ("tuning_temperamentPreset", 0.0f); // equal temperament: the played pitch is exact
    r.p.resetEnabledIntervalsIfDegreeCountChanged();
    std::vector<bool> onlyTheTonic (12, false);
    onlyTheTonic[0] = true;
    inside (r.p).enabledIntervals.restore (onlyTheTonic, 12);

    const std::pair<const char*, float> settings[] = {
        { "wavetableBank", (float) bank }, { "wavetablePos", position }, { "gainA", 1.0f }, { "gainB", 0.0f },
        { "lfoDepth", 0.0f }, { "lfoDepth2", 0.0f }, { "detuneRandom", 0.0f }, { "timingRandom", 0.0f },
        { "spacing", 0.0f }, { "inversion", 0.0f }, { "voicingMode", 0.0f }, { "voiceCount", 2.0f },
        { "complexity", 1.0f }, { "filterCutoff", 20000.0f }, { "filterLfoDepth", 0.0f }, { "velocityToFilter", 0.0f },
        { "chorusBypass", 1.0f }, { "delayBypass", 1.0f }, { "eqBypass", 1.0f }, { "reverbBypass", 1.0f },
        { "attackTime", 0.001f }, { "sustainLevel", 1.0f }, { "masterVolume", 1.0f },
    };
    for (const auto& [id, value] : settings)
        r.set (id, value);

    constexpr int block = 512;
    r.prepare (sampleRate, block);
    r.noteOn (key, 100);

    // The voices glide their gains towards their targets once per block with a 0.25 s time constant;
    // the steps of that glide would show as sidebands, so the analysis starts after eight of them.
    const int skip = (int) (2.0 * sampleRate);
    Tone tone;
    tone.frequency = r.p.getTuningEngine().getFrequencyForNote (key);
    tone.sampleRate = sampleRate;
    tone.samples.reserve ((size_t) (skip + fftSize + block));
    for (int rendered = 0; rendered < skip + fftSize; rendered += block)
    {
        const auto& out = r.render (block);
        for (int i = 0; i < block; ++i)
            tone.samples.push_back (0.5f * (out.getSample (0, i) + out.getSample (1, i)));
    }
    tone.samples.erase (tone.samples.begin(), tone.samples.begin() + skip);
    tone.samples.resize ((size_t) fftSize);
    return tone;
}

struct Figures
{
    double nonHarmonicDb; // energy in 20 Hz .. 20 kHz away from every harmonic, relative to the fundamental
    double dcDb;          // the mean relative to the RMS
    double rms;
};

inline double dB (double powerRatio) { return 10.0 * std::log10 (std::max (powerRatio, 1.0e-30)); }

inline Figures analyse (const Tone& tone)
{
    // A 7-term Blackman-Harris window: its side lobes lie 180 dB down, so neither the fundamental's
    // leakage summed over the whole band nor the window hides what lies 80 dB below the tone.
    constexpr double terms[] = { 0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                 0.01081174209837, -0.00077658482522, 0.00001388721735 };
    std::vector<float> data ((size_t) fftSize * 2, 0.0f);
    std::vector<double> window ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
        for (int t = 0; t < 7; ++t)
            window[(size_t) i] += terms[t] * std::cos (2.0 * juce::MathConstants<double>::pi * t * i / fftSize);
    double windowSum = 0.0, weightedSum = 0.0, squares = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        const double x = tone.samples[(size_t) i];
        data[(size_t) i] = (float) (x * window[(size_t) i]);
        windowSum += window[(size_t) i];
        weightedSum += x * window[(size_t) i];
        squares += x * x;
    }
    const double rms = std::sqrt (squares / fftSize);

    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data(), true);
    const double binHz = tone.sampleRate / fftSize;
    constexpr int lobeBins = 9; // the window's main lobe reaches 7 bins either side

    double fundamental = 0.0, other = 0.0;
    const auto first = (int) std::ceil (20.0 / binHz), last = (int) std::floor (std::min (20000.0, tone.sampleRate / 2.0) / binHz);
    for (int b = first; b <= last; ++b)
    {
        const double hz = b * binHz;
        const double harmonic = std::round (hz / tone.frequency);
        const double power = (double) data[(size_t) b] * data[(size_t) b];
        const bool nearHarmonic = harmonic >= 1.0 && std::abs (hz - harmonic * tone.frequency) <= lobeBins * binHz;
        if (nearHarmonic && harmonic < 1.5)
            fundamental += power;
        else if (! nearHarmonic)
            other += power;
    }

    return { dB (other / fundamental), 20.0 * std::log10 (std::max (std::abs (weightedSum / windowSum), 1.0e-30) / rms), rms };
}

// The peak of a factory preset over a phrase of single notes from key 36 to 96, then a held four-note chord.
inline float presetPeak (const juce::String& name, double sampleRate, double noteSeconds)
{
    ProcessorRig r;
    if (! r.p.getPresetManager().loadPreset (name, true))
        return -1.0f;
    constexpr int block = 512;
    r.prepare (sampleRate, block);

    float peak = 0.0f;
    const auto play = [&] (double seconds) {
        for (int n = 0; n < (int) (seconds * sampleRate / block); ++n)
            peak = std::max (peak, r.render (block).getMagnitude (0, block));
    };
    for (int key = 36; key <= 96; key += 12)
    {
        r.noteOn (key, 110);
        play (noteSeconds);
        r.noteOff (key);
    }
    for (int key : { 48, 55, 60, 64 })
        r.noteOn (key, 110);
    play (4.0 * noteSeconds);
    for (int key : { 48, 55, 60, 64 })
        r.noteOff (key);
    play (noteSeconds);
    return peak;
}
} // namespace ToneAnalysis
