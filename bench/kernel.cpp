// Cost of the oscillator loop alone: 48 oscillators reading two banks for whole blocks, as a
// voice at full load hands them over (steady pitches, both gains on).
//
// Without arguments: nanoseconds per oscillator-sample for every loop this processor runs
// (this thread's CPU time, best of interleaved runs), and each loop's largest difference from
// the baseline loop, phases compared bit for bit.
//
// `bench-kernel NAME` renders a few blocks with that loop only and prints how many
// oscillator-samples it rendered; bench/arm64-loop-instructions.sh runs it under emulation
// and counts the instructions that took. Needs nothing but the kernel, so it builds for arm64
// too.

#include "synth/OscillatorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace
{
    constexpr int frameSize = 2048;
    constexpr int numFrames = 12;
    constexpr int numOscillators = 48;
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;

    using V = OscillatorKernel::Variant;

    struct Rig
    {
        explicit Rig (unsigned seed)
        {
            std::mt19937 gen (seed);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            for (auto* bank : { &bankA, &bankB })
            {
                bank->resize ((size_t) numFrames * frameSize);
                for (auto& x : *bank)
                    x = unit (gen) * 2.0f - 1.0f;
            }

            phases.resize (numOscillators);
            jobs.resize (numOscillators);
            for (int j = 0; j < numOscillators; ++j)
            {
                auto& job = jobs[(size_t) j];
                phases[(size_t) j] = unit (gen) * 0.999f;
                job.phase = &phases[(size_t) j];
                // Keys 36 to 83 of twelve-tone equal temperament.
                job.increment = (float) (440.0 * std::pow (2.0, (36 + j - 69) / 12.0) / sampleRate);
                job.bank = (j % 2 == 0 ? bankA : bankB).data();
                const int f0 = j % (numFrames - 1);
                job.frame0 = f0 * frameSize;
                job.frame1 = (f0 + 1) * frameSize;
                job.frameMix = unit (gen);
                job.left = 0.02f * unit (gen);
                job.right = 0.02f * unit (gen);
                job.offset = 0;
                job.count = blockSize;
            }
            left.resize (blockSize);
            right.resize (blockSize);
        }

        void renderBlock (V variant)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            OscillatorKernel::render (jobs.data(), numOscillators, left.data(), right.data(), blockSize, variant);
        }

        std::vector<float> bankA, bankB, phases, left, right;
        std::vector<OscillatorKernel::Job> jobs;
    };

    double threadNanoseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
    }

    constexpr V allVariants[] { V::baseline, V::avx2, V::avx512, V::neon };
}

int main (int argc, char** argv)
{
    if (argc > 1)
    {
        for (const auto v : allVariants)
        {
            if (std::strcmp (argv[1], OscillatorKernel::variantName (v)) != 0)
                continue;
            if (! OscillatorKernel::isSupported (v))
            {
                std::fprintf (stderr, "%s: not offered on this processor\n", argv[1]);
                return 1;
            }
            constexpr int blocks = 4;
            Rig rig (1);
            for (int b = 0; b < blocks; ++b)
                rig.renderBlock (v);
            std::printf ("oscillator-samples %d\n", blocks * blockSize * numOscillators);
            return 0;
        }
        std::fprintf (stderr, "usage: %s [baseline|avx2|avx512|neon]\n", argv[0]);
        return 2;
    }

    std::printf ("Oscillator loop alone: %d oscillators, blocks of %d samples\n", numOscillators, blockSize);
    std::printf ("Vector loop chosen at run time: %s\n\n", OscillatorKernel::variantName (V::automatic));
    std::printf ("%-10s %14s %10s %18s %12s\n", "loop", "ns/osc-sample", "vs base", "largest difference", "phases");

    std::vector<V> variants;
    for (const auto v : allVariants)
        if (OscillatorKernel::isSupported (v))
            variants.push_back (v);

    // Every loop renders the same blocks from the same start, so outputs and phases compare directly.
    std::vector<Rig> rigs;
    rigs.reserve (variants.size()); // jobs point into their rig's own vectors
    for (size_t i = 0; i < variants.size(); ++i)
        rigs.emplace_back (1);

    constexpr int blocks = 2000;
    constexpr int runs = 8;
    std::vector<double> best (variants.size(), 1.0e30);
    std::vector<float> worst (variants.size(), 0.0f);
    float peak = 0.0f;
    for (int run = 0; run < runs; ++run)
    {
        for (size_t i = 0; i < variants.size(); ++i)
        {
            const double t0 = threadNanoseconds();
            for (int b = 0; b < blocks; ++b)
                rigs[i].renderBlock (variants[i]);
            const double t1 = threadNanoseconds();
            best[i] = std::min (best[i], (t1 - t0) / ((double) blocks * blockSize * numOscillators));
        }
        // Only the last block of each run is compared; the phases carry every block before it.
        for (size_t i = 0; i < variants.size(); ++i)
            for (int k = 0; k < blockSize; ++k)
            {
                peak = std::max ({ peak, std::abs (rigs[0].left[(size_t) k]), std::abs (rigs[0].right[(size_t) k]) });
                worst[i] = std::max ({ worst[i], std::abs (rigs[i].left[(size_t) k] - rigs[0].left[(size_t) k]),
                                       std::abs (rigs[i].right[(size_t) k] - rigs[0].right[(size_t) k]) });
            }
    }

    for (size_t i = 0; i < variants.size(); ++i)
        std::printf ("%-10s %14.3f %9.2fx %18.3g %12s\n", OscillatorKernel::variantName (variants[i]), best[i],
                     best[0] / best[i], worst[i] / std::max (peak, 1.0e-30f),
                     rigs[i].phases == rigs[0].phases ? "identical" : "DIFFERENT");
    std::printf ("\n(largest difference relative to the peak %.3g)\n", peak);
    return 0;
}
