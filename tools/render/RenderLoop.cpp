/*
 * Runs the offline render: the processor is driven block by block over the scheduled MIDI, each
 * block is handed to a sink, and levels, a length check and a progress bar on stderr go with it.
 * totalSamplesFor sizes the render from the last event plus a tail, renderBlocks feeds the MIDI
 * through a single MidiFeeder from sample zero, and ProgressBar draws only after a delay and at a
 * limited rate.
 */
#include "tools/render/RenderLoop.h"

#include <algorithm>
#include <cstdio>
#include <string>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <unistd.h>
#endif

namespace render
{
void Levels::add (const juce::AudioBuffer<float>& b, int numSamples)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        const auto* d = b.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            peak = std::max (peak, std::abs (d[i]));
            // Summed in double so that long renders do not lose small samples to float rounding;
            // divided by numValues it gives the mean square.
            sumSquares += (double) d[i] * d[i];
        }
    }
    numValues += (juce::int64) numSamples * b.getNumChannels();
}

juce::String Levels::dBFS (double gain)
{
    // Zero has no logarithm, so silence reads as -inf. Example: gain 0.5 gives -6.02 dBFS.
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 2) + " dBFS" : juce::String ("-inf dBFS");
}

juce::int64 totalSamplesFor (const MidiSchedule& schedule, double sampleRate, double tailSeconds)
{
    // Example: 2.0001 s at 48000 Hz is 96004.8, rounded up to 96005; a 1.5 s tail adds 72000, so
    // 168005 in all. sampleAt with rate 1.0 only clamps that total.
    const double samples = std::ceil (schedule.lengthSeconds * sampleRate) + std::round (tailSeconds * sampleRate);
    return sampleAt (samples, 1.0);
}

juce::String checkRenderLength (const juce::File& midiFile, double lengthSeconds, double tailSeconds, double maxSeconds)
{
    const double total = lengthSeconds + tailSeconds;
    if (total <= maxSeconds)
        return {};
    return midiFile.getFileName() + " lasts " + juce::String (lengthSeconds, 1) + " s, and with the "
           + juce::String (tailSeconds, 1) + " s tail the render would be " + juce::String (total, 1)
           + " s, longer than the limit of " + juce::String (maxSeconds, 1) + " s (--max-seconds N raises it, up to "
           + juce::String (maxSecondsLimit, 0) + ")";
}

juce::String renderBlocks (juce::AudioProcessor& processor, const MidiSchedule& schedule,
                           juce::int64 totalSamples, int blockSize, const BlockSink& sink,
                           const ProgressCallback& progress)
{
    // One buffer serves as both input and output, so it must be wide enough for whichever side has
    // more channels.
    const int numChannels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    // Reserved up front so adding events during the render does not have to grow the buffer.
    midi.ensureSize (4096);
    MidiFeeder feeder (schedule);

    for (juce::int64 pos = 0; pos < totalSamples; pos += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512, then 488.
        const int n = (int) std::min ((juce::int64) blockSize, totalSamples - pos);
        // Resized without reallocating and cleared, so the processor always receives silence as
        // input.
        buffer.setSize (numChannels, n, false, false, true);
        buffer.clear();
        feeder.fillBlock (pos, n, midi);
        processor.processBlock (buffer, midi);

        if (! sink (buffer, n))
            return "writing the audio failed (disk full?)";
        // Reaches exactly 1.0 on the last block, which the progress bar always draws.
        if (progress)
            progress ((double) (pos + n) / (double) totalSamples);
    }
    return {};
}

ProgressBar::ProgressBar (bool show) : enabled (show), start (Clock::now()) {}

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;
    const auto now = Clock::now();
    // Stays hidden for the first 1.5 s, then redraws at most every 100 ms, except that the final
    // 1.0 is always drawn.
    if (now - start < std::chrono::milliseconds (1500) || (shown && now - lastDraw < std::chrono::milliseconds (100) && fraction < 1.0))
        return;
    shown = true;
    lastDraw = now;
    constexpr int width = 40;
    // Clamped so the bar never overfills: 0.5 fills 20 of the 40 cells.
    const int filled = (int) std::lround (juce::jlimit (0.0, 1.0, fraction) * width);
    std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '-').c_str(), (int) std::lround (fraction * 100.0));
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    // Ends the line the bar kept rewriting with carriage returns, so the next output starts on a
    // line of its own.
    if (shown)
        std::fprintf (stderr, "\n");
    shown = false;
}

bool ProgressBar::stderrIsTerminal()
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // On other platforms this answers false, so no bar is shown there.
    return isatty (fileno (stderr)) != 0;
   #else
    return false;
   #endif
}
} // namespace render
