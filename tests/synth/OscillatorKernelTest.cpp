#include <gtest/gtest.h>

#include "synth/OscillatorKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    constexpr int frameSize = 2048;
    constexpr int numFrames = 6;

    // A small bank of noise frames: neighbouring samples differ, so a wrong index or a wrong
    // neighbour shows in the output.
    std::vector<float> makeBank (unsigned seed)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> bank ((size_t) numFrames * frameSize);
        for (auto& x : bank)
            x = dist (gen);
        return bank;
    }

    struct Case
    {
        const char* name;
        int numJobs;
        int n;
        bool partial;   // some jobs start part-way through the block
        bool silent;    // some jobs only advance their phase
        bool atEdge;    // phases start on the last sample of the frame
        int glideFrom = -1; // jobs from this one on (but every third) have increments that move within the block
    };

    struct Run
    {
        std::vector<float> left, right, phases;
    };

    // Renders `blocks` blocks with the given variant; every variant gets the same jobs.
    Run render (const Case& c, OscillatorKernel::Variant variant, const std::vector<float>& bankA,
                const std::vector<float>& bankB, int blocks)
    {
        std::mt19937 gen (99);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        Run run;
        run.phases.resize ((size_t) c.numJobs);
        std::vector<OscillatorKernel::Job> jobs ((size_t) c.numJobs);
        for (int j = 0; j < c.numJobs; ++j)
        {
            auto& job = jobs[(size_t) j];
            run.phases[(size_t) j] = c.atEdge ? (float) (frameSize - 1) / (float) frameSize : unit (gen) * 0.999f;
            job.phase = &run.phases[(size_t) j];
            // Slow, fast, above one cycle per sample, and standing still.
            const float incs[] = { unit (gen) * 0.003f, unit (gen) * 0.2f, 1.0f + unit (gen) * 2.5f, 0.0f };
            job.increment = incs[j % 4];
            job.incrementStep = c.glideFrom >= 0 && j >= c.glideFrom && j % 3 != 1 ? unit (gen) * 1.0e-6f : 0.0f;
            job.bank = (j % 3 == 0 ? bankB : bankA).data();
            const int f0 = j % (numFrames - 1);
            job.frame0 = f0 * frameSize;
            job.frame1 = (f0 + 1) * frameSize;
            job.frameMix = unit (gen);
            job.left = c.silent && j % 5 == 1 ? 0.0f : unit (gen);
            job.right = c.silent && j % 5 == 1 ? 0.0f : (j % 7 == 2 ? 0.0f : unit (gen));
            job.offset = c.partial && j % 4 == 3 ? std::min (c.n - 1, 1 + j % 37) : 0;
            job.count = c.n - job.offset;
        }

        run.left.assign ((size_t) (c.n * blocks), 0.0f);
        run.right.assign ((size_t) (c.n * blocks), 0.0f);
        for (int b = 0; b < blocks; ++b)
            OscillatorKernel::render (jobs.data(), c.numJobs, run.left.data() + b * c.n, run.right.data() + b * c.n,
                                      c.n, variant);
        return run;
    }
}

// Every vector loop against the scalar one on hand-made jobs: group counts that fill the
// lanes or leave them part-empty (odd and even numbers of groups), blocks shorter and longer
// than the loops' internal passes, jobs that start late, jobs that only advance, gliding jobs, and reads
// across the end of the frame. Phases must agree bit for bit, sums within float rounding.
TEST (OscillatorKernel, VectorLoopsMatchTheScalarLoop)
{
    const auto bankA = makeBank (1);
    const auto bankB = makeBank (2);

    const Case cases[] = {
        { "one job", 1, 37, false, false, false },
        { "one group of eight", 8, 64, false, false, false },
        { "odd groups", 40, 65, false, false, false },
        { "a whole voice", 72, 256, true, true, false },
        { "long block", 48, 1000, true, true, false },
        { "single samples", 17, 1, false, true, false },
        { "frame edge", 33, 130, false, false, true },
        { "odd groups of four, the last part-filled", 19, 100, false, false, false },
        { "a whole voice gliding", 72, 300, true, true, false, 0 },
        { "a steady pair of groups and a gliding one", 24, 65, false, false, false, 16 },
    };

    using V = OscillatorKernel::Variant;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = render (c, V::baseline, bankA, bankB, 3);
        float peak = 0.0f;
        for (size_t k = 0; k < reference.left.size(); ++k)
            peak = std::max ({ peak, std::abs (reference.left[k]), std::abs (reference.right[k]) });
        ASSERT_GT (peak, 0.1f);

        for (const auto v : { V::avx2, V::avx512, V::neon })
        {
            if (! OscillatorKernel::isSupported (v))
                continue;
            SCOPED_TRACE (OscillatorKernel::variantName (v));
            const auto out = render (c, v, bankA, bankB, 3);
            EXPECT_EQ (out.phases, reference.phases);
            float worst = 0.0f;
            for (size_t k = 0; k < out.left.size(); ++k)
                worst = std::max ({ worst, std::abs (out.left[k] - reference.left[k]), std::abs (out.right[k] - reference.right[k]) });
            EXPECT_LT (worst, peak * 1.0e-5f);
        }
    }
}

// Which loops each processor family offers. NEON is part of every arm64 processor, so there it
// is always the automatic choice; x86 never offers it, and asking for it there falls back.
TEST (OscillatorKernel, EachProcessorFamilyOffersItsOwnLoops)
{
    using V = OscillatorKernel::Variant;
    EXPECT_TRUE (OscillatorKernel::isSupported (V::baseline));
#if defined(__aarch64__)
    EXPECT_TRUE (OscillatorKernel::isSupported (V::neon));
    EXPECT_EQ (OscillatorKernel::bestVariant(), V::neon);
    EXPECT_FALSE (OscillatorKernel::isSupported (V::avx2));
    EXPECT_FALSE (OscillatorKernel::isSupported (V::avx512));
#elif defined(__x86_64__) || defined(__i386__)
    EXPECT_FALSE (OscillatorKernel::isSupported (V::neon));
    EXPECT_NE (OscillatorKernel::bestVariant(), V::neon);
#endif
    EXPECT_STREQ (OscillatorKernel::variantName (V::neon), "neon");
}
