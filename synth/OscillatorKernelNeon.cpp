#include "synth/OscillatorKernelLoops.h"

#if TESSALINE_NEON
#include "synth/OscillatorKernelGroups.h"

#include <arm_neon.h>

namespace OscillatorKernel::Loops
{
namespace
{
    // NEON: four lanes, the same passes as the eight-lane loop. NEON has no gathers, so each
    // lane's two neighbouring samples are loaded as one 64-bit pair and the pairs are
    // de-interleaved; where a lane reads the last sample and the first, its samples are loaded
    // one by one. The arithmetic is the eight-lane loop's, fused multiply-adds included.

    inline float32x4_t phaseStep4 (float32x4_t p, float32x4_t inc) noexcept
    {
        const float32x4_t x = vaddq_f32 (p, inc);
        return vsubq_f32 (x, vrndmq_f32 (x));
    }

    // table[i] and table[i + 1] of four lanes, into first and second. The indices are widened
    // to byte offsets in vector registers, two lanes at a time, which spares each lane its own
    // sign extension and scaling on the way to the load.
    inline void loadPairs (const float* base, int32x4_t idx, float32x4_t& first, float32x4_t& second) noexcept
    {
        const auto* bytes = reinterpret_cast<const char*> (base);
        const int64x2_t at01 = vshll_n_s32 (vget_low_s32 (idx), 2);
        const int64x2_t at23 = vshll_high_n_s32 (idx, 2);
        auto pair = [bytes] (int64_t offset) { return vld1_f32 (reinterpret_cast<const float*> (bytes + offset)); };
        const float32x4_t lo = vcombine_f32 (pair (vgetq_lane_s64 (at01, 0)), pair (vgetq_lane_s64 (at01, 1)));
        const float32x4_t hi = vcombine_f32 (pair (vgetq_lane_s64 (at23, 0)), pair (vgetq_lane_s64 (at23, 1)));
        first = vuzp1q_f32 (lo, hi);
        second = vuzp2q_f32 (lo, hi);
    }

    inline float32x4_t loadSingles (const float* base, int32x4_t idx) noexcept
    {
        float32x4_t v = vld1q_dup_f32 (base + vgetq_lane_s32 (idx, 0));
        v = vld1q_lane_f32 (base + vgetq_lane_s32 (idx, 1), v, 1);
        v = vld1q_lane_f32 (base + vgetq_lane_s32 (idx, 2), v, 2);
        return vld1q_lane_f32 (base + vgetq_lane_s32 (idx, 3), v, 3);
    }

    struct Lanes4
    {
        float32x4_t p, inc, step, fy, cl, cr;
        int32x4_t f0, f1;
        const float* base;
    };

    inline Lanes4 loadLanes (const Group<4>& grp) noexcept
    {
        Lanes4 x;
        x.p = vld1q_f32 (grp.phase);
        x.inc = vld1q_f32 (grp.inc);
        x.step = vld1q_f32 (grp.step);
        x.fy = vld1q_f32 (grp.fy);
        x.cl = vld1q_f32 (grp.cl);
        x.cr = vld1q_f32 (grp.cr);
        x.f0 = vld1q_s32 (grp.f0);
        x.f1 = vld1q_s32 (grp.f1);
        x.base = grp.base;
        return x;
    }

    __attribute__ ((always_inline)) inline float32x4_t readLanes (const Lanes4& x) noexcept
    {
        const int32x4_t lastIndex = vdupq_n_s32 (frameSize - 1);
        const float32x4_t s = vmulq_n_f32 (x.p, (float) frameSize);
        const int32x4_t i0 = vcvtq_s32_f32 (s); // phase < 1: floor, at most 2047
        const float32x4_t fs = vsubq_f32 (s, vcvtq_f32_s32 (i0));

        float32x4_t a0, b0, a1, b1;
        // A lane at the frame's end comes about once in 2048 samples: keep it off the straight path.
        if (__builtin_expect (vmaxvq_u32 (vceqq_s32 (i0, lastIndex)) == 0, 1))
        {
            loadPairs (x.base, vaddq_s32 (x.f0, i0), a0, b0);
            loadPairs (x.base, vaddq_s32 (x.f1, i0), a1, b1);
        }
        else
        {
            const int32x4_t i1 = vandq_s32 (vaddq_s32 (i0, vdupq_n_s32 (1)), lastIndex);
            a0 = loadSingles (x.base, vaddq_s32 (x.f0, i0));
            b0 = loadSingles (x.base, vaddq_s32 (x.f0, i1));
            a1 = loadSingles (x.base, vaddq_s32 (x.f1, i0));
            b1 = loadSingles (x.base, vaddq_s32 (x.f1, i1));
        }

        const float32x4_t u0 = vfmaq_f32 (a0, fs, vsubq_f32 (b0, a0));
        const float32x4_t u1 = vfmaq_f32 (a1, fs, vsubq_f32 (b1, a1));
        return vfmaq_f32 (u0, x.fy, vsubq_f32 (u1, u0));
    }

    // Kept out of line, so that each pass's loop stands in one function of its own.
    template <bool Ramp>
    __attribute__ ((noinline))
    void passNeon (Group<4>& first, Group<4>* second, float (*sumL)[4], float (*sumR)[4], int len) noexcept
    {
        Lanes4 a = loadLanes (first);
        if (second != nullptr)
        {
            Lanes4 b = loadLanes (*second);
            for (int k = 0; k < len; ++k)
            {
                const float32x4_t va = readLanes (a);
                const float32x4_t vb = readLanes (b);
                vst1q_f32 (sumL[k], vfmaq_f32 (vfmaq_f32 (vld1q_f32 (sumL[k]), va, a.cl), vb, b.cl));
                vst1q_f32 (sumR[k], vfmaq_f32 (vfmaq_f32 (vld1q_f32 (sumR[k]), va, a.cr), vb, b.cr));
                a.p = phaseStep4 (a.p, a.inc);
                b.p = phaseStep4 (b.p, b.inc);
                if constexpr (Ramp)
                {
                    a.inc = vaddq_f32 (a.inc, a.step);
                    b.inc = vaddq_f32 (b.inc, b.step);
                }
            }
            vst1q_f32 (second->phase, b.p);
            if constexpr (Ramp)
                vst1q_f32 (second->inc, b.inc);
        }
        else
        {
            for (int k = 0; k < len; ++k)
            {
                const float32x4_t va = readLanes (a);
                vst1q_f32 (sumL[k], vfmaq_f32 (vld1q_f32 (sumL[k]), va, a.cl));
                vst1q_f32 (sumR[k], vfmaq_f32 (vld1q_f32 (sumR[k]), va, a.cr));
                a.p = phaseStep4 (a.p, a.inc);
                if constexpr (Ramp)
                    a.inc = vaddq_f32 (a.inc, a.step);
            }
        }
        vst1q_f32 (first.phase, a.p);
        if constexpr (Ramp)
            vst1q_f32 (first.inc, a.inc);
    }

    void renderReadGroupsNeon (Group<4>* groups, int numGroups, float* left, float* right, int n) noexcept
    {
        alignas (16) float sumL[passLength][4];
        alignas (16) float sumR[passLength][4];

        for (int start = 0; start < n; start += passLength)
        {
            const int len = n - start < passLength ? n - start : passLength;
            for (int k = 0; k < len; ++k)
            {
                vst1q_f32 (sumL[k], vdupq_n_f32 (0.0f));
                vst1q_f32 (sumR[k], vdupq_n_f32 (0.0f));
            }

            for (int g = 0; g < numGroups; g += 2)
            {
                Group<4>* second = g + 1 < numGroups ? &groups[g + 1] : nullptr;
                if (groups[g].ramps || (second != nullptr && second->ramps))
                    passNeon<true> (groups[g], second, sumL, sumR, len);
                else
                    passNeon<false> (groups[g], second, sumL, sumR, len);
            }

            for (int k = 0; k < len; ++k)
            {
                // Both sums at once, paired as the eight-lane loop pairs them: [L0+L1 L2+L3 R0+R1 R2+R3], then [L R L R].
                const float32x4_t h1 = vpaddq_f32 (vld1q_f32 (sumL[k]), vld1q_f32 (sumR[k]));
                const float32x4_t h2 = vpaddq_f32 (h1, h1);
                left[start + k] += vgetq_lane_f32 (h2, 0);
                right[start + k] += vgetq_lane_f32 (h2, 1);
            }
        }
    }

    void advanceGroupNeon (Group<4>& grp, int n) noexcept
    {
        float32x4_t p = vld1q_f32 (grp.phase);
        float32x4_t inc = vld1q_f32 (grp.inc);
        const float32x4_t step = vld1q_f32 (grp.step);
        for (int k = 0; k < n; ++k)
        {
            p = phaseStep4 (p, inc);
            inc = vaddq_f32 (inc, step);
        }
        vst1q_f32 (grp.phase, p);
    }
} // namespace

void renderNeon (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept
{
    Group<4> readGroups[maxGroupsFor<4>];
    Group<4> phaseGroups[maxGroupsFor<4>];
    int numRead = 0, numPhase = 0;
    groupJobs (jobs, numJobs, left, right, n, readGroups, numRead, phaseGroups, numPhase);

    if (numRead > 0)
        renderReadGroupsNeon (readGroups, numRead, left, right, n);
    for (int g = 0; g < numPhase; ++g)
        advanceGroupNeon (phaseGroups[g], n);

    writeBack (readGroups, numRead);
    writeBack (phaseGroups, numPhase);
}
} // namespace OscillatorKernel::Loops
#endif
