#pragma once

// The pitches a spectrum analyser finds in a held chord: a Hann-windowed magnitude spectrum, its
// local maxima, and each peak's frequency refined between bins.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SpectrumPeaks
{
inline double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }
inline double dB (double ratio) { return 20.0 * std::log10 (ratio); }

struct Spectrum
{
    std::vector<float> magnitude; // bins 0 .. size / 2
    double binHz = 1.0;

    float at (double hz) const { return magnitude[(size_t) std::lround (hz / binHz)]; }

    // Frequency of the peak in bin i, refined on the log magnitudes (near exact for a Hann window).
    double peakFrequency (size_t i) const
    {
        const double a = std::log (magnitude[i - 1] + 1.0e-20), b = std::log (magnitude[i] + 1.0e-20),
                     c = std::log (magnitude[i + 1] + 1.0e-20);
        const double denominator = a - 2.0 * b + c;
        const double delta = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        return ((double) i + delta) * binHz;
    }

    // Local maxima between 20 Hz and 10 kHz, strongest first.
    std::vector<size_t> peaks() const
    {
        std::vector<size_t> result;
        const auto last = std::min (magnitude.size() - 1, (size_t) (10000.0 / binHz));
        for (auto i = (size_t) (20.0 / binHz); i < last; ++i)
            if (magnitude[i] > magnitude[i - 1] && magnitude[i] >= magnitude[i + 1])
                result.push_back (i);
        std::sort (result.begin(), result.end(), [this] (size_t x, size_t y) { return magnitude[x] > magnitude[y]; });
        return result;
    }

    // The frequencies of the n strongest peaks, ascending.
    std::vector<double> strongest (size_t n) const
    {
        const auto p = peaks();
        std::vector<double> found;
        for (size_t i = 0; i < std::min (n, p.size()); ++i)
            found.push_back (peakFrequency (p[i]));
        std::sort (found.begin(), found.end());
        return found;
    }
};

// The spectrum of 2^fftOrder samples of a mono signal.
inline Spectrum spectrumOf (const float* monoSignal, int fftOrder, double sampleRate)
{
    const auto fftSize = (size_t) 1 << fftOrder;
    std::vector<float> data (fftSize * 2, 0.0f);
    std::copy (monoSignal, monoSignal + fftSize, data.begin());
    juce::dsp::WindowingFunction<float> (fftSize, juce::dsp::WindowingFunction<float>::hann, false)
        .multiplyWithWindowingTable (data.data(), fftSize);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize (fftSize / 2 + 1);
    return { std::move (data), sampleRate / (double) fftSize };
}
} // namespace SpectrumPeaks
