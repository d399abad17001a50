/*
 * Sixteen-lane version of the grouped oscillator loop, compiled for AVX-512F through target
 * attributes alone. renderAvx512 sorts the block's jobs into read groups and phase-only groups,
 * runs the read groups two at a time in passes, advances the phase-only groups, and only then
 * copies every lane's phase back through its job's pointer. Within a pass, a group's constant data
 * sits in a Lanes16 of registers. readLanes interpolates each lane's wavetable value, and
 * passAvx512 adds the weighted values into per-lane stack sums that are folded into left and right
 * at the end of the pass.
 */
#include "synth/OscillatorKernelLoops.h"

#if TESSALINE_X86
#include "synth/OscillatorKernelGroups.h"

#include <immintrin.h>

namespace OscillatorKernel::Loops
{
namespace
{
    // AVX-512: sixteen lanes.

    __attribute__ ((target ("avx512f"))) inline __m512 phaseStep16 (__m512 p, __m512 inc) noexcept
    {
        const __m512 x = _mm512_add_ps (p, inc);
        // Subtracting the floor (rounding toward negative infinity) keeps the phase in [0, 1) with
        // the same result as the eight-lane floor; e.g. 0.75 + 0.5 = 1.25 becomes 0.25.
        return _mm512_sub_ps (x, _mm512_roundscale_ps (x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    }

    __attribute__ ((target ("avx512f")))
    inline void gatherPairs16 (const float* base, __m512i idx, __m512i evens, __m512i odds, __m512& first, __m512& second) noexcept
    {
        // Each 32-bit index, scaled by 4 bytes, addresses one float, and the 64-bit gather reads
        // it together with its successor. lo holds the pairs of lanes 0 to 7 and hi those of lanes
        // 8 to 15, laid out as [a b a b ...].
        const __m512 lo = _mm512_castsi512_ps (_mm512_i32gather_epi64 (_mm512_castsi512_si256 (idx), base, 4));
        const __m512 hi = _mm512_castsi512_ps (_mm512_i32gather_epi64 (_mm512_extracti64x4_epi64 (idx, 1), base, 4));
        // Indices 0 to 15 select from lo and 16 to 31 from hi. The even indices therefore pick
        // every lane's first sample and the odd ones its second, already in natural lane order, so
        // no pair-order copy of the offsets is needed as in the eight-lane loop.
        first = _mm512_permutex2var_ps (lo, evens, hi);
        second = _mm512_permutex2var_ps (lo, odds, hi);
    }

    struct Lanes16
    {
        __m512 p, inc, step, fy, cl, cr;
        // Frame offsets from the group's base in natural lane order; gatherPairs16 restores lane
        // order by itself.
        __m512i f0, f1;
        const float* base;
    };

    __attribute__ ((target ("avx512f")))
    inline Lanes16 loadLanes (const Group<16>& grp) noexcept
    {
        Lanes16 x;
        x.p = _mm512_load_ps (grp.phase);
        x.inc = _mm512_load_ps (grp.inc);
        x.step = _mm512_load_ps (grp.step);
        x.fy = _mm512_load_ps (grp.fy);
        x.cl = _mm512_load_ps (grp.cl);
        x.cr = _mm512_load_ps (grp.cr);
        x.f0 = _mm512_load_si512 (grp.f0);
        x.f1 = _mm512_load_si512 (grp.f1);
        x.base = grp.base;
        return x;
    }

    __attribute__ ((target ("avx512f")))
    inline __m512 readLanes (const Lanes16& x) noexcept
    {
        const __m512i lastIndex = _mm512_set1_epi32 (frameSize - 1);
        const __m512i evens = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odds = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        const __m512 s = _mm512_mul_ps (x.p, _mm512_set1_ps ((float) frameSize));
        // Truncation is floor because the phase lies in [0, 1); e.g. phase 0.5003 gives s =
        // 1024.6144, i0 = 1024 and fs of about 0.6144.
        const __m512i i0 = _mm512_cvttps_epi32 (s);
        const __m512 fs = _mm512_sub_ps (s, _mm512_cvtepi32_ps (i0));

        __m512 a0, b0, a1, b1;
        // A lane at index 2047 would take its pair's second sample from past the frame. In that
        // case the whole vector uses four single gathers, with the second index wrapped to 0 by
        // the mask.
        if (_mm512_cmpeq_epi32_mask (i0, lastIndex) == 0)
        {
            gatherPairs16 (x.base, _mm512_add_epi32 (x.f0, i0), evens, odds, a0, b0);
            gatherPairs16 (x.base, _mm512_add_epi32 (x.f1, i0), evens, odds, a1, b1);
        }
        else
        {
            const __m512i i1 = _mm512_and_si512 (_mm512_add_epi32 (i0, _mm512_set1_epi32 (1)), lastIndex);
            a0 = _mm512_i32gather_ps (_mm512_add_epi32 (x.f0, i0), x.base, 4);
            b0 = _mm512_i32gather_ps (_mm512_add_epi32 (x.f0, i1), x.base, 4);
            a1 = _mm512_i32gather_ps (_mm512_add_epi32 (x.f1, i0), x.base, 4);
            b1 = _mm512_i32gather_ps (_mm512_add_epi32 (x.f1, i1), x.base, 4);
        }

        // Linear interpolation within each frame, then between the two frames by fy.
        const __m512 u0 = _mm512_fmadd_ps (fs, _mm512_sub_ps (b0, a0), a0);
        const __m512 u1 = _mm512_fmadd_ps (fs, _mm512_sub_ps (b1, a1), a1);
        return _mm512_fmadd_ps (x.fy, _mm512_sub_ps (u1, u0), u0);
    }

    template <bool Ramp>
    __attribute__ ((target ("avx512f")))
    void passAvx512 (Group<16>& first, Group<16>* second, float (*sumL)[16], float (*sumR)[16], int len) noexcept
    {
        Lanes16 a = loadLanes (first);
        if (second != nullptr)
        {
            Lanes16 b = loadLanes (*second);
            for (int k = 0; k < len; ++k)
            {
                const __m512 va = readLanes (a);
                const __m512 vb = readLanes (b);
                // Each lane adds the first group's product before the second's, which keeps the
                // groups' order in every lane's sum.
                _mm512_store_ps (sumL[k], _mm512_fmadd_ps (vb, b.cl, _mm512_fmadd_ps (va, a.cl, _mm512_load_ps (sumL[k]))));
                _mm512_store_ps (sumR[k], _mm512_fmadd_ps (vb, b.cr, _mm512_fmadd_ps (va, a.cr, _mm512_load_ps (sumR[k]))));
                a.p = phaseStep16 (a.p, a.inc);
                b.p = phaseStep16 (b.p, b.inc);
                if constexpr (Ramp)
                {
                    a.inc = _mm512_add_ps (a.inc, a.step);
                    b.inc = _mm512_add_ps (b.inc, b.step);
                }
            }
            // The phase, and a ramping increment, go back into the group because the next pass
            // reloads its state from there. A steady increment never changes and needs no store.
            _mm512_store_ps (second->phase, b.p);
            if constexpr (Ramp)
                _mm512_store_ps (second->inc, b.inc);
        }
        else
        {
            for (int k = 0; k < len; ++k)
            {
                const __m512 va = readLanes (a);
                _mm512_store_ps (sumL[k], _mm512_fmadd_ps (va, a.cl, _mm512_load_ps (sumL[k])));
                _mm512_store_ps (sumR[k], _mm512_fmadd_ps (va, a.cr, _mm512_load_ps (sumR[k])));
                a.p = phaseStep16 (a.p, a.inc);
                if constexpr (Ramp)
                    a.inc = _mm512_add_ps (a.inc, a.step);
            }
        }
        _mm512_store_ps (first.phase, a.p);
        if constexpr (Ramp)
            _mm512_store_ps (first.inc, a.inc);
    }

    __attribute__ ((target ("avx512f")))
    void renderReadGroupsAvx512 (Group<16>* groups, int numGroups, float* left, float* right, int n) noexcept
    {
        // 64 samples by 16 lanes by two sums take 8 KiB of stack, 64-byte aligned for the aligned
        // loads and stores.
        alignas (64) float sumL[passLength][16];
        alignas (64) float sumR[passLength][16];

        for (int start = 0; start < n; start += passLength)
        {
            // A block of 150 samples runs in passes of 64, 64 and 22.
            const int len = n - start < passLength ? n - start : passLength;
            for (int k = 0; k < len; ++k)
            {
                _mm512_store_ps (sumL[k], _mm512_setzero_ps());
                _mm512_store_ps (sumR[k], _mm512_setzero_ps());
            }

            // Groups are taken two at a time, and an odd last group runs alone with second null.
            // If either group of a pair ramps, both go through the ramp loop, where a zero step
            // leaves the increment unchanged.
            for (int g = 0; g < numGroups; g += 2)
            {
                Group<16>* second = g + 1 < numGroups ? &groups[g + 1] : nullptr;
                if (groups[g].ramps || (second != nullptr && second->ramps))
                    passAvx512<true> (groups[g], second, sumL, sumR, len);
                else
                    passAvx512<false> (groups[g], second, sumL, sumR, len);
            }

            // Fold sixteen lanes of both sums down to eight, then as in the eight-lane loop.
            for (int k = 0; k < len; ++k)
            {
                const __m512 l16 = _mm512_load_ps (sumL[k]);
                const __m512 r16 = _mm512_load_ps (sumR[k]);
                // The upper eight lanes are extracted through the double view, which needs only
                // AVX-512F, and added to the lower eight.
                const __m256 l8 = _mm256_add_ps (_mm512_castps512_ps256 (l16),
                                                 _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (l16), 1)));
                const __m256 r8 = _mm256_add_ps (_mm512_castps512_ps256 (r16),
                                                 _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (r16), 1)));
                const __m256 h1 = _mm256_hadd_ps (l8, r8);
                const __m256 h2 = _mm256_hadd_ps (h1, h1);
                // After the two horizontal adds, each 128-bit half holds [L R L R] for its four
                // lanes. Adding the halves leaves the left total in lane 0 and the right in lane
                // 1.
                const __m128 both = _mm_add_ps (_mm256_castps256_ps128 (h2), _mm256_extractf128_ps (h2, 1));
                left[start + k] += _mm_cvtss_f32 (both);
                right[start + k] += _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
            }
        }
    }

    __attribute__ ((target ("avx512f")))
    void advanceGroupAvx512 (Group<16>& grp, int n) noexcept
    {
        // The phase steps exactly as in the read loop. The increment is not stored, since the
        // group is discarded after the block.
        __m512 p = _mm512_load_ps (grp.phase);
        __m512 inc = _mm512_load_ps (grp.inc);
        const __m512 step = _mm512_load_ps (grp.step);
        for (int k = 0; k < n; ++k)
        {
            p = phaseStep16 (p, inc);
            inc = _mm512_add_ps (inc, step);
        }
        _mm512_store_ps (grp.phase, p);
    }
} // namespace

__attribute__ ((target ("avx512f")))
void renderAvx512 (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept
{
    // 72 / 16 + 3 = 7 groups of each kind fit on the stack. A job that finds no room is rendered
    // by the scalar loop inside groupJobs.
    Group<16> readGroups[maxGroupsFor<16>];
    Group<16> phaseGroups[maxGroupsFor<16>];
    int numRead = 0, numPhase = 0;
    groupJobs (jobs, numJobs, left, right, n, readGroups, numRead, phaseGroups, numPhase);

    if (numRead > 0)
        renderReadGroupsAvx512 (readGroups, numRead, left, right, n);
    for (int g = 0; g < numPhase; ++g)
        advanceGroupAvx512 (phaseGroups[g], n);

    // The jobs' phases change only here, after every group has run.
    writeBack (readGroups, numRead);
    writeBack (phaseGroups, numPhase);
}
} // namespace OscillatorKernel::Loops
#endif
