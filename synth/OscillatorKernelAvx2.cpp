#include "synth/OscillatorKernelLoops.h"

#if TESSALINE_X86
#include "synth/OscillatorKernelGroups.h"

#include <immintrin.h>

namespace OscillatorKernel::Loops
{
namespace
{
    // AVX2: eight lanes.

    __attribute__ ((target ("avx2,fma"))) inline __m256 phaseStep (__m256 p, __m256 inc) noexcept
    {
        const __m256 x = _mm256_add_ps (p, inc);
        return _mm256_sub_ps (x, _mm256_floor_ps (x));
    }

    // Lane order [0 1 4 5 2 3 6 7]: feeding a pair gather's two halves in this order makes the
    // de-interleaved result come out in natural lane order. The permutation is its own inverse.
    __attribute__ ((target ("avx2,fma"))) inline __m256i pairOrder() noexcept
    {
        return _mm256_setr_epi32 (0, 1, 4, 5, 2, 3, 6, 7);
    }

    // The neighbouring samples table[i] and table[i + 1] of eight lanes, read as 64-bit pairs:
    // half the loads of two separate gathers. idx must be in pair order.
    __attribute__ ((target ("avx2,fma")))
    inline void gatherPairs (const float* base, __m256i idx, __m256& first, __m256& second) noexcept
    {
        const auto* pairs = reinterpret_cast<const long long*> (base);
        const __m256 lo = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_castsi256_si128 (idx), 4));
        const __m256 hi = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_extracti128_si256 (idx, 1), 4));
        first = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
        second = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
    }

    // Everything about a group that stays constant through a pass, in registers.
    struct Lanes8
    {
        __m256 p, inc, step, fy, cl, cr;
        __m256i f0, f1;   // frame offsets, natural lane order
        __m256i f0p, f1p; // the same in pair order
        const float* base;
    };

    __attribute__ ((target ("avx2,fma")))
    inline Lanes8 loadLanes (const Group<8>& grp) noexcept
    {
        Lanes8 x;
        x.p = _mm256_load_ps (grp.phase);
        x.inc = _mm256_load_ps (grp.inc);
        x.step = _mm256_load_ps (grp.step);
        x.fy = _mm256_load_ps (grp.fy);
        x.cl = _mm256_load_ps (grp.cl);
        x.cr = _mm256_load_ps (grp.cr);
        x.f0 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (grp.f0));
        x.f1 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (grp.f1));
        x.f0p = _mm256_permutevar8x32_epi32 (x.f0, pairOrder());
        x.f1p = _mm256_permutevar8x32_epi32 (x.f1, pairOrder());
        x.base = grp.base;
        return x;
    }

    // The eight lanes' values at their current phases.
    __attribute__ ((target ("avx2,fma")))
    inline __m256 readLanes (const Lanes8& x) noexcept
    {
        const __m256i lastIndex = _mm256_set1_epi32 (frameSize - 1);
        const __m256 s = _mm256_mul_ps (x.p, _mm256_set1_ps ((float) frameSize));
        const __m256i i0 = _mm256_cvttps_epi32 (s); // phase < 1: floor, at most 2047
        const __m256 fs = _mm256_sub_ps (s, _mm256_cvtepi32_ps (i0));

        __m256 a0, b0, a1, b1;
        const __m256i atEnd = _mm256_cmpeq_epi32 (i0, lastIndex);

        if (_mm256_testz_si256 (atEnd, atEnd))
        {
            // No lane wraps: each frame's two neighbours are adjacent in memory.
            const __m256i i0p = _mm256_permutevar8x32_epi32 (i0, pairOrder());
            gatherPairs (x.base, _mm256_add_epi32 (x.f0p, i0p), a0, b0);
            gatherPairs (x.base, _mm256_add_epi32 (x.f1p, i0p), a1, b1);
        }
        else
        {
            // A lane reads the last sample and the first: separate gathers, no read past the frame.
            const __m256i i1 = _mm256_and_si256 (_mm256_add_epi32 (i0, _mm256_set1_epi32 (1)), lastIndex);
            a0 = _mm256_i32gather_ps (x.base, _mm256_add_epi32 (x.f0, i0), 4);
            b0 = _mm256_i32gather_ps (x.base, _mm256_add_epi32 (x.f0, i1), 4);
            a1 = _mm256_i32gather_ps (x.base, _mm256_add_epi32 (x.f1, i0), 4);
            b1 = _mm256_i32gather_ps (x.base, _mm256_add_epi32 (x.f1, i1), 4);
        }

        const __m256 u0 = _mm256_fmadd_ps (fs, _mm256_sub_ps (b0, a0), a0);
        const __m256 u1 = _mm256_fmadd_ps (fs, _mm256_sub_ps (b1, a1), a1);
        return _mm256_fmadd_ps (x.fy, _mm256_sub_ps (u1, u0), u0);
    }

    // One pass of two groups (or of one, when `second` is null). Ramp: some lane's increment moves,
    // which costs an addition per sample, so the steady case keeps its own loop.
    template <bool Ramp>
    __attribute__ ((target ("avx2,fma")))
    void passAvx2 (Group<8>& first, Group<8>* second, float (*sumL)[8], float (*sumR)[8], int len) noexcept
    {
        Lanes8 a = loadLanes (first);
        if (second != nullptr)
        {
            Lanes8 b = loadLanes (*second);
            for (int k = 0; k < len; ++k)
            {
                const __m256 va = readLanes (a);
                const __m256 vb = readLanes (b);
                _mm256_store_ps (sumL[k], _mm256_fmadd_ps (vb, b.cl, _mm256_fmadd_ps (va, a.cl, _mm256_load_ps (sumL[k]))));
                _mm256_store_ps (sumR[k], _mm256_fmadd_ps (vb, b.cr, _mm256_fmadd_ps (va, a.cr, _mm256_load_ps (sumR[k]))));
                a.p = phaseStep (a.p, a.inc);
                b.p = phaseStep (b.p, b.inc);
                if constexpr (Ramp)
                {
                    a.inc = _mm256_add_ps (a.inc, a.step);
                    b.inc = _mm256_add_ps (b.inc, b.step);
                }
            }
            _mm256_store_ps (second->phase, b.p);
            if constexpr (Ramp)
                _mm256_store_ps (second->inc, b.inc);
        }
        else
        {
            for (int k = 0; k < len; ++k)
            {
                const __m256 va = readLanes (a);
                _mm256_store_ps (sumL[k], _mm256_fmadd_ps (va, a.cl, _mm256_load_ps (sumL[k])));
                _mm256_store_ps (sumR[k], _mm256_fmadd_ps (va, a.cr, _mm256_load_ps (sumR[k])));
                a.p = phaseStep (a.p, a.inc);
                if constexpr (Ramp)
                    a.inc = _mm256_add_ps (a.inc, a.step);
            }
        }
        _mm256_store_ps (first.phase, a.p);
        if constexpr (Ramp)
            _mm256_store_ps (first.inc, a.inc);
    }

    __attribute__ ((target ("avx2,fma")))
    void renderReadGroupsAvx2 (Group<8>* groups, int numGroups, float* left, float* right, int n) noexcept
    {
        alignas (32) float sumL[passLength][8];
        alignas (32) float sumR[passLength][8];

        for (int start = 0; start < n; start += passLength)
        {
            const int len = n - start < passLength ? n - start : passLength;
            for (int k = 0; k < len; ++k)
            {
                _mm256_store_ps (sumL[k], _mm256_setzero_ps());
                _mm256_store_ps (sumR[k], _mm256_setzero_ps());
            }

            for (int g = 0; g < numGroups; g += 2)
            {
                Group<8>* second = g + 1 < numGroups ? &groups[g + 1] : nullptr;
                if (groups[g].ramps || (second != nullptr && second->ramps))
                    passAvx2<true> (groups[g], second, sumL, sumR, len);
                else
                    passAvx2<false> (groups[g], second, sumL, sumR, len);
            }

            for (int k = 0; k < len; ++k)
            {
                // Both sums at once: [L0+L1 L2+L3 R0+R1 R2+R3 | L4+L5 L6+L7 R4+R5 R6+R7] ...
                const __m256 h1 = _mm256_hadd_ps (_mm256_load_ps (sumL[k]), _mm256_load_ps (sumR[k]));
                const __m256 h2 = _mm256_hadd_ps (h1, h1);
                const __m128 both = _mm_add_ps (_mm256_castps256_ps128 (h2), _mm256_extractf128_ps (h2, 1));
                left[start + k] += _mm_cvtss_f32 (both);
                right[start + k] += _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
            }
        }
    }

    __attribute__ ((target ("avx2,fma")))
    void advanceGroupAvx2 (Group<8>& grp, int n) noexcept
    {
        __m256 p = _mm256_load_ps (grp.phase);
        __m256 inc = _mm256_load_ps (grp.inc);
        const __m256 step = _mm256_load_ps (grp.step);
        for (int k = 0; k < n; ++k)
        {
            p = phaseStep (p, inc);
            inc = _mm256_add_ps (inc, step);
        }
        _mm256_store_ps (grp.phase, p);
    }
} // namespace

__attribute__ ((target ("avx2,fma")))
void renderAvx2 (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept
{
    Group<8> readGroups[maxGroupsFor<8>];
    Group<8> phaseGroups[maxGroupsFor<8>];
    int numRead = 0, numPhase = 0;
    groupJobs (jobs, numJobs, left, right, n, readGroups, numRead, phaseGroups, numPhase);

    if (numRead > 0)
        renderReadGroupsAvx2 (readGroups, numRead, left, right, n);
    for (int g = 0; g < numPhase; ++g)
        advanceGroupAvx2 (phaseGroups[g], n);

    writeBack (readGroups, numRead);
    writeBack (phaseGroups, numPhase);
}
} // namespace OscillatorKernel::Loops
#endif
