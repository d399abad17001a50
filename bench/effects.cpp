// Cost of the effects chain per block, against real time, at the processor's usual settings.

#include "dsp/ChorusStage.h"
#include "dsp/DelayProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/ReverbProcessor.h"

#include <chrono>
#include <cstdio>

namespace
{
struct Chain
{
    ChorusStage chorus;
    DelayProcessor delay;
    EQProcessor eq;
    ReverbProcessor reverb;
};

double secondsFor (double sampleRate, int blockSize, bool active, double audioSeconds)
{
    // A fresh chain and seeded Random for each configuration, so no state from an earlier run
    // carries into the timing.
    Chain c;
    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) blockSize, 2 };
    c.chorus.prepare (processSpec);
    c.delay.prepare (processSpec);
    c.eq.prepare (processSpec);
    c.reverb.prepare (processSpec);

    juce::AudioBuffer<float> buf (2, blockSize);
    juce::Random r (1);
    // When inactive, the mixes are 0 and the EQ gains 0, but every stage's process is still
    // called, so this row times the chain with everything dialled off.
    const float mix = active ? 0.4f : 0.0f;
    const float gain = active ? 3.0f : 0.0f;
    // Only whole blocks are run: 20 s at 48 kHz in 512-sample blocks is 960000 / 512 = 1875
    // blocks, and any remainder is dropped.
    const auto blocks = (long) (audioSeconds * sampleRate / blockSize);

    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b)
    {
        // Fresh noise in ±0.1 for each block, generated inside the timed loop, so the figure
        // includes the cost of filling the buffer.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buf.setSample (ch, i, 0.2f * (r.nextFloat() - 0.5f));
        juce::dsp::AudioBlock<float> block (buf);
        c.chorus.process (block, 1.0f, 0.5f, mix);
        c.delay.process (block, 0.375f, 0.3f, 1, mix);
        c.eq.process (block, gain, -gain, 1000.0f, gain);
        c.reverb.process (block, 0.5f, 0.5f, 20.0f, mix);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
}

int main()
{
    constexpr double audioSeconds = 20.0;
    std::printf ("effects chain, stereo, %.0f s of audio per run\n", audioSeconds);
    std::printf ("%-8s %-6s %-12s %10s %14s\n", "rate", "block", "effects", "seconds", "x real time");
    for (double sr : { 48000.0, 96000.0 })
        for (int block : { 64, 512 })
            for (bool active : { false, true })
            {
                // x real time is audio seconds over wall seconds: 20 s rendered in 0.5 s prints
                // 40.0.
                const double s = secondsFor (sr, block, active, audioSeconds);
                std::printf ("%-8.0f %-6d %-12s %10.3f %14.1f\n", sr, block, active ? "all on" : "mixes at 0", s,
                             audioSeconds / s);
            }
    return 0;
}
