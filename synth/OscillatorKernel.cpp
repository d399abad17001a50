#include "synth/OscillatorKernel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define TESSALINE_X86 1
#else
 #define TESSALINE_X86 0
#endif

// Every arm64 processor has NEON, so its loop needs no run-time check.
#if defined(__aarch64__)
 #include <arm_neon.h>
 #define TESSALINE_NEON 1
#else
 #define TESSALINE_NEON 0
#endif

namespace OscillatorKernel
{
namespace
{
    constexpr int frameSize = 2048;

    inline bool isZero (float x) noexcept { return std::fpclassify (x) == FP_ZERO; }

    // Fractional part of a non-negative float, exactly as x - floor(x).
    inline float wrap (float x) noexcept
    {
        // For 0 <= x < 2^31 truncation is floor, and x - trunc(x) is exact.
        return x < 2147483648.0f ? x - (float) (int) x : x - std::floor (x);
    }

    void renderJobScalar (const Job& job, float* left, float* right) noexcept
    {
        float p = *job.phase;
        float inc = job.increment;
        const float step = job.incrementStep;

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
            const int i0 = i & (frameSize - 1);
            const int i1 = (i0 + 1) & (frameSize - 1);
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

    void renderBaselineJobs (const Job* jobs, int numJobs, float* left, float* right) noexcept
    {
        for (int j = 0; j < numJobs; ++j)
            renderJobScalar (jobs[j], left, right);
    }

#if TESSALINE_X86 || TESSALINE_NEON
    //==============================================================================
    // Vector loops: several oscillators side by side, one per lane. Each lane's phase goes
    // through exactly the scalar steps, so phases stay bit-identical to the plain loop; only
    // the order in which contributions are summed (and fused multiply-adds) differ.
    //
    // Lanes of one group read through one base pointer with 32-bit indices, so oscillators on
    // different banks share a group when the banks lie within reach of each other.
    //
    // The read groups run in passes of up to passLength samples: each group (two at a time, so
    // that two sets of gathers are in flight) runs through the whole pass before the next, and
    // its lanes' products are summed per lane into a small buffer that is folded to the left and
    // right sums once per sample at the end of the pass. Compared with taking every group for
    // each sample in turn, a group's state stays in registers, its gathers queue back to back,
    // and the horizontal folding is shared by all groups. A lane's sum still takes the groups in
    // order, so the result is the same as summing group by group for each sample.

    template <std::size_t Lanes>
    struct alignas (64) Group
    {
        float phase[Lanes];
        float inc[Lanes];
        float step[Lanes];
        float fy[Lanes];
        float cl[Lanes];
        float cr[Lanes];
        int f0[Lanes];
        int f1[Lanes];
        float* target[Lanes];
        const float* base;
        int used;
        bool ramps; // some lane's increment moves within the block
    };

    // Groups kept on the stack: a voice's 72 oscillators fill at most 72 / Lanes, plus one
    // part-filled group per bank and kind.
    template <std::size_t Lanes>
    constexpr int maxGroupsFor = 72 / (int) Lanes + 3;

    // Samples per pass: the per-lane sums take passLength * Lanes * 8 bytes of stack.
    constexpr int passLength = 64;

    // Largest bank distance (in floats) that still leaves room for the frame offsets in a
    // signed 32-bit index.
    constexpr std::ptrdiff_t maxBankDistance = std::ptrdiff_t (1) << 30;

    template <std::size_t Lanes>
    bool addToGroup (Group<Lanes>* groups, int& count, const Job& job, bool needsBase) noexcept
    {
        // In floats; both banks are float arrays, so the byte distance divides evenly.
        auto distanceFrom = [&job] (const Group<Lanes>& g)
        {
            return (std::ptrdiff_t) (((std::intptr_t) job.bank - (std::intptr_t) g.base) / (std::intptr_t) sizeof (float));
        };

        Group<Lanes>* grp = nullptr;
        for (int g = 0; g < count && grp == nullptr; ++g)
        {
            if (groups[g].used == (int) Lanes)
                continue;
            if (! needsBase)
            {
                grp = &groups[g];
                break;
            }
            const std::ptrdiff_t d = distanceFrom (groups[g]);
            if (d > -maxBankDistance && d < maxBankDistance)
                grp = &groups[g];
        }

        if (grp == nullptr)
        {
            if (count == maxGroupsFor<Lanes>)
                return false;

            grp = &groups[count++];
            for (std::size_t l = 0; l < Lanes; ++l)
            {
                grp->phase[l] = 0.0f; grp->inc[l] = 0.0f; grp->step[l] = 0.0f; grp->fy[l] = 0.0f;
                grp->cl[l] = 0.0f;    grp->cr[l] = 0.0f;
                grp->f0[l] = 0;       grp->f1[l] = 0;
                grp->target[l] = nullptr;
            }
            grp->base = job.bank;
            grp->used = 0;
            grp->ramps = false;
        }

        const int delta = needsBase ? (int) distanceFrom (*grp) : 0;
        const auto l = (std::size_t) grp->used++;
        grp->phase[l] = *job.phase;
        grp->inc[l] = job.increment;
        grp->step[l] = job.incrementStep;
        grp->ramps = grp->ramps || ! isZero (job.incrementStep);
        grp->fy[l] = job.frameMix;
        grp->cl[l] = job.left;
        grp->cr[l] = job.right;
        grp->f0[l] = needsBase ? delta + job.frame0 : 0;
        grp->f1[l] = needsBase ? delta + job.frame1 : 0;
        grp->target[l] = job.phase;
        return true;
    }

    // Sorts the jobs into read groups and phase-only groups; what fits no group (entries
    // part-way through the block, after a start delay) is rendered by the scalar loop.
    template <std::size_t Lanes>
    void groupJobs (const Job* jobs, int numJobs, float* left, float* right, int n,
                    Group<Lanes>* readGroups, int& numRead, Group<Lanes>* phaseGroups, int& numPhase) noexcept
    {
        numRead = numPhase = 0;
        for (int j = 0; j < numJobs; ++j)
        {
            const Job& job = jobs[j];
            const bool wholeBlock = job.offset == 0 && job.count == n;
            const bool phaseOnly = isZero (job.left) && isZero (job.right);

            if (wholeBlock && phaseOnly && addToGroup (phaseGroups, numPhase, job, false))
                continue;
            if (wholeBlock && ! phaseOnly && addToGroup (readGroups, numRead, job, true))
                continue;

            renderJobScalar (job, left, right);
        }
    }

    template <std::size_t Lanes>
    void writeBack (const Group<Lanes>* groups, int count) noexcept
    {
        for (int g = 0; g < count; ++g)
            for (std::size_t l = 0; l < (std::size_t) groups[g].used; ++l)
                *groups[g].target[l] = groups[g].phase[l];
    }

#endif

#if TESSALINE_X86
    //==============================================================================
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

    //==============================================================================
    // AVX-512: sixteen lanes.

    __attribute__ ((target ("avx512f"))) inline __m512 phaseStep16 (__m512 p, __m512 inc) noexcept
    {
        const __m512 x = _mm512_add_ps (p, inc);
        return _mm512_sub_ps (x, _mm512_roundscale_ps (x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    }

    __attribute__ ((target ("avx512f")))
    inline void gatherPairs16 (const float* base, __m512i idx, __m512i evens, __m512i odds, __m512& first, __m512& second) noexcept
    {
        const __m512 lo = _mm512_castsi512_ps (_mm512_i32gather_epi64 (_mm512_castsi512_si256 (idx), base, 4));
        const __m512 hi = _mm512_castsi512_ps (_mm512_i32gather_epi64 (_mm512_extracti64x4_epi64 (idx, 1), base, 4));
        first = _mm512_permutex2var_ps (lo, evens, hi);
        second = _mm512_permutex2var_ps (lo, odds, hi);
    }

    struct Lanes16
    {
        __m512 p, inc, step, fy, cl, cr;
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
        const __m512i i0 = _mm512_cvttps_epi32 (s);
        const __m512 fs = _mm512_sub_ps (s, _mm512_cvtepi32_ps (i0));

        __m512 a0, b0, a1, b1;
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
        alignas (64) float sumL[passLength][16];
        alignas (64) float sumR[passLength][16];

        for (int start = 0; start < n; start += passLength)
        {
            const int len = n - start < passLength ? n - start : passLength;
            for (int k = 0; k < len; ++k)
            {
                _mm512_store_ps (sumL[k], _mm512_setzero_ps());
                _mm512_store_ps (sumR[k], _mm512_setzero_ps());
            }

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
                const __m256 l8 = _mm256_add_ps (_mm512_castps512_ps256 (l16),
                                                 _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (l16), 1)));
                const __m256 r8 = _mm256_add_ps (_mm512_castps512_ps256 (r16),
                                                 _mm256_castpd_ps (_mm512_extractf64x4_pd (_mm512_castps_pd (r16), 1)));
                const __m256 h1 = _mm256_hadd_ps (l8, r8);
                const __m256 h2 = _mm256_hadd_ps (h1, h1);
                const __m128 both = _mm_add_ps (_mm256_castps256_ps128 (h2), _mm256_extractf128_ps (h2, 1));
                left[start + k] += _mm_cvtss_f32 (both);
                right[start + k] += _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
            }
        }
    }

    __attribute__ ((target ("avx512f")))
    void advanceGroupAvx512 (Group<16>& grp, int n) noexcept
    {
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

    __attribute__ ((target ("avx512f")))
    void renderAvx512 (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept
    {
        Group<16> readGroups[maxGroupsFor<16>];
        Group<16> phaseGroups[maxGroupsFor<16>];
        int numRead = 0, numPhase = 0;
        groupJobs (jobs, numJobs, left, right, n, readGroups, numRead, phaseGroups, numPhase);

        if (numRead > 0)
            renderReadGroupsAvx512 (readGroups, numRead, left, right, n);
        for (int g = 0; g < numPhase; ++g)
            advanceGroupAvx512 (phaseGroups[g], n);

        writeBack (readGroups, numRead);
        writeBack (phaseGroups, numPhase);
    }

    bool cpuHasAvx2() noexcept
    {
        static const bool supported = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        }();
        return supported;
    }

    // The sixteen-lane loop is offered only where wide vectors do not cost the core its clock:
    // processors with the later AVX-512 extensions (Ice Lake and newer, Zen 4). Older AVX-512
    // parts would slow every other thread of the host down while the voices run.
    bool cpuHasAvx512() noexcept
    {
        static const bool supported = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vbmi2");
        }();
        return supported;
    }
#endif

#if TESSALINE_NEON
    //==============================================================================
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
#endif
} // namespace

bool isSupported (Variant v) noexcept
{
    switch (v)
    {
        case Variant::automatic:
        case Variant::baseline:
            return true;
#if TESSALINE_X86
        case Variant::avx2:
            return cpuHasAvx2();
        case Variant::avx512:
            return cpuHasAvx512();
#else
        case Variant::avx2:
        case Variant::avx512:
            return false;
#endif
        case Variant::neon:
            return TESSALINE_NEON != 0;
    }
    return false;
}

Variant bestVariant() noexcept
{
#if TESSALINE_X86
    static const Variant best = cpuHasAvx512() ? Variant::avx512
                              : cpuHasAvx2() ? Variant::avx2
                                             : Variant::baseline;
    return best;
#elif TESSALINE_NEON
    return Variant::neon;
#else
    return Variant::baseline;
#endif
}

const char* variantName (Variant v) noexcept
{
    switch (v)
    {
        case Variant::automatic: return variantName (bestVariant());
        case Variant::baseline:  return "baseline";
        case Variant::avx2:      return "avx2";
        case Variant::avx512:    return "avx512";
        case Variant::neon:      return "neon";
    }
    return "?";
}

void render (const Job* jobs, int numJobs, float* left, float* right, int n, Variant v) noexcept
{
    if (v == Variant::automatic || ! isSupported (v))
        v = bestVariant();

#if TESSALINE_X86
    if (v == Variant::avx512)
    {
        renderAvx512 (jobs, numJobs, left, right, n);
        return;
    }
    if (v == Variant::avx2)
    {
        renderAvx2 (jobs, numJobs, left, right, n);
        return;
    }
#endif
#if TESSALINE_NEON
    if (v == Variant::neon)
    {
        renderNeon (jobs, numJobs, left, right, n);
        return;
    }
#endif
    renderBaselineJobs (jobs, numJobs, left, right);
}
} // namespace OscillatorKernel
