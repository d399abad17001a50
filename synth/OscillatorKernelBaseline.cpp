/*
 * The plain per-sample loop, also used by the vector loops for jobs outside their groups.
 * renderBaseline hands each job in turn to renderJobScalar, which adds interpolated wavetable
 * values into the outputs and writes the final phase back through the job's pointer.
 */
#include "synth/OscillatorKernelLoops.h"

namespace OscillatorKernel::Loops
{
namespace
{
    // Fractional part of a non-negative float, exactly as x - floor(x).
    inline float wrap (float x) noexcept
    {
        // For 0 <= x < 2^31 truncation is floor, and x - trunc(x) is exact.
        return x < 2147483648.0f ? x - (float) (int) x : x - std::floor (x);
    }
} // namespace

void renderJobScalar (const Job& job, float* left, float* right) noexcept
{
    float p = *job.phase;
    float inc = job.increment;
    const float step = job.incrementStep;

    // Phase-only jobs skip the reads but step the phase and increment exactly as the reading loop
    // does.
    if (isZero (job.left) && isZero (job.right))
    {
        for (int k = 0; k < job.count; ++k)
        {
            p = wrap (p + inc);
            inc += step;
        }

        *job.phase = p;
        return;
    }

    const float* f0 = job.bank + job.frame0;
    const float* f1 = job.bank + job.frame1;
    const float fy = job.frameMix, cl = job.left, cr = job.right;
    float* l = left + job.offset;
    float* r = right + job.offset;

    for (int k = 0; k < job.count; ++k)
    {
        const float s = p * (float) frameSize;
        const int i = (int) s;                 // phase < 1, so this is floor and < 2048
        // The mask keeps the index within the frame, and i1 wraps from 2047 to 0, so the last
        // sample interpolates toward the first.
        const int i0 = i & (frameSize - 1);
        const int i1 = (i0 + 1) & (frameSize - 1);
        // Example: p = 0.25 + 0.0001 gives s = 512.2048, i = 512 and fs of about 0.2048.
        const float fs = s - (float) i;

        const float u0 = f0[i0] + fs * (f0[i1] - f0[i0]);
        const float u1 = f1[i0] + fs * (f1[i1] - f1[i0]);
        const float v = u0 + fy * (u1 - u0);
        l[k] += v * cl;
        r[k] += v * cr;

        p = wrap (p + inc);
        inc += step;
    }

    *job.phase = p;
}

void renderBaseline (const Job* jobs, int numJobs, float* left, float* right) noexcept
{
    for (int j = 0; j < numJobs; ++j)
        renderJobScalar (jobs[j], left, right);
}
} // namespace OscillatorKernel::Loops
