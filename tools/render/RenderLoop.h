#pragma once

// The rendering itself: the processor run block by block over the scheduled MIDI, each block handed
// on as it is made.

#include "tools/render/MidiSchedule.h"
#include "tools/render/RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace render
{
// The peak and RMS of everything rendered.
struct Levels
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    juce::int64 numValues = 0;

    void add (const juce::AudioBuffer<float>& b, int numSamples);
    double rms() const noexcept { return numValues > 0 ? std::sqrt (sumSquares / (double) numValues) : 0.0; }
    static juce::String dBFS (double gain);
};

// Receives each rendered block; answers false when the block could not be stored.
using BlockSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;
// Told the finished fraction (0..1) after every block.
using ProgressCallback = std::function<void (double)>;

// The samples of the events and the tail, rounded up to whole samples.
juce::int64 totalSamplesFor (const MidiSchedule& schedule, double sampleRate, double tailSeconds);

// Why a render of this length is not started, or an empty string when it may be.
juce::String checkRenderLength (const juce::File& midiFile, double lengthSeconds, double tailSeconds, double maxSeconds);

// Runs the prepared processor over totalSamples samples, each MIDI event at its own sample.
juce::String renderBlocks (juce::AudioProcessor& processor, const MidiSchedule& schedule,
                           juce::int64 totalSamples, int blockSize, const BlockSink& sink,
                           const ProgressCallback& progress = {});

// A progress bar on the terminal, shown only once a render has taken more than a moment.
class ProgressBar
{
public:
    explicit ProgressBar (bool show);

    void update (double fraction);
    void finish();

    static bool stderrIsTerminal();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled, shown = false;
    Clock::time_point start, lastDraw;
};
} // namespace render
