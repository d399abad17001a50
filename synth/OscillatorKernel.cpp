#include "synth/OscillatorKernel.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 #define TESSALINE_X86 1
#else
 #define TESSALINE_X86 0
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
        const float inc = job.increment;

        if (isZero (job.left) && isZero (job.right))
        {
            for (int k = 0; k < job.count; ++k)
                p = wrap (p + inc);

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
        }

        *job.phase = p;
    }

#if TESSALINE_X86
    // Eight oscillators side by side, one per lane. Each lane's phase goes through exactly
    // the scalar steps, so phases stay bit-identical to the plain loop; only the order in
    // which the contributions are summed differs.
    constexpr int lanes = 8;
    constexpr int maxGroups = 12; // 72 oscillators fill at most 9 groups per bank pair

    struct alignas (32) Group
    {
        float phase[lanes];
        float inc[lanes];
        float fy[lanes];
        float cl[lanes];
        float cr[lanes];
        int f0[lanes];
        int f1[lanes];
        float* target[lanes];
        const float* base;
        int used;
    };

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

    // The two neighbouring samples table[i] and table[i + 1] of eight lanes, read as 64-bit
    // pairs: half the loads of two separate gathers. idx must be in pair order.
    __attribute__ ((target ("avx2,fma")))
    inline void gatherPairs (const float* base, __m256i idx, __m256& first, __m256& second) noexcept
    {
        const auto* pairs = reinterpret_cast<const long long*> (base);
        const __m256 lo = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_castsi256_si128 (idx), 4));
        const __m256 hi = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, _mm256_extracti128_si256 (idx, 1), 4));
        first = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
        second = _mm256_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
    }

    __attribute__ ((target ("avx2,fma")))
    void renderReadGroupsAvx2 (Group* groups, int numGroups, float* left, float* right, int n) noexcept
    {
        const __m256 tableSize = _mm256_set1_ps ((float) frameSize);
        const __m256i one = _mm256_set1_epi32 (1);
        const __m256i lastIndex = _mm256_set1_epi32 (frameSize - 1);
        const __m256i lastPairStart = _mm256_set1_epi32 (frameSize - 2);
        const __m256i order = pairOrder();

        alignas (32) int f0p[maxGroups][lanes];
        alignas (32) int f1p[maxGroups][lanes];
        for (int g = 0; g < numGroups; ++g)
        {
            const auto* f0 = reinterpret_cast<const __m256i*> (groups[g].f0);
            const auto* f1 = reinterpret_cast<const __m256i*> (groups[g].f1);
            _mm256_store_si256 (reinterpret_cast<__m256i*> (f0p[g]), _mm256_permutevar8x32_epi32 (_mm256_load_si256 (f0), order));
            _mm256_store_si256 (reinterpret_cast<__m256i*> (f1p[g]), _mm256_permutevar8x32_epi32 (_mm256_load_si256 (f1), order));
        }

        for (int k = 0; k < n; ++k)
        {
            __m256 accL = _mm256_setzero_ps();
            __m256 accR = _mm256_setzero_ps();

            for (int g = 0; g < numGroups; ++g)
            {
                Group& grp = groups[g];
                const __m256 p = _mm256_load_ps (grp.phase);
                const __m256 s = _mm256_mul_ps (p, tableSize);
                const __m256i i0 = _mm256_cvttps_epi32 (s); // phase < 1: floor, at most 2047
                const __m256 fs = _mm256_sub_ps (s, _mm256_cvtepi32_ps (i0));

                __m256 a0, b0, a1, b1;
                const __m256i atEnd = _mm256_cmpeq_epi32 (i0, lastIndex);

                if (_mm256_testz_si256 (atEnd, atEnd))
                {
                    // No lane wraps: each frame's two neighbours are adjacent in memory.
                    const __m256i i0p = _mm256_permutevar8x32_epi32 (i0, order);
                    gatherPairs (grp.base, _mm256_add_epi32 (_mm256_load_si256 (reinterpret_cast<const __m256i*> (f0p[g])), i0p), a0, b0);
                    gatherPairs (grp.base, _mm256_add_epi32 (_mm256_load_si256 (reinterpret_cast<const __m256i*> (f1p[g])), i0p), a1, b1);
                }
                else
                {
                    // A lane reads the last sample and the first: separate gathers, no read past the frame.
                    (void) lastPairStart;
                    const __m256i i1 = _mm256_and_si256 (_mm256_add_epi32 (i0, one), lastIndex);
                    const __m256i f0 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (grp.f0));
                    const __m256i f1 = _mm256_load_si256 (reinterpret_cast<const __m256i*> (grp.f1));
                    a0 = _mm256_i32gather_ps (grp.base, _mm256_add_epi32 (f0, i0), 4);
                    b0 = _mm256_i32gather_ps (grp.base, _mm256_add_epi32 (f0, i1), 4);
                    a1 = _mm256_i32gather_ps (grp.base, _mm256_add_epi32 (f1, i0), 4);
                    b1 = _mm256_i32gather_ps (grp.base, _mm256_add_epi32 (f1, i1), 4);
                }

                const __m256 u0 = _mm256_fmadd_ps (fs, _mm256_sub_ps (b0, a0), a0);
                const __m256 u1 = _mm256_fmadd_ps (fs, _mm256_sub_ps (b1, a1), a1);
                const __m256 v = _mm256_fmadd_ps (_mm256_load_ps (grp.fy), _mm256_sub_ps (u1, u0), u0);

                accL = _mm256_fmadd_ps (v, _mm256_load_ps (grp.cl), accL);
                accR = _mm256_fmadd_ps (v, _mm256_load_ps (grp.cr), accR);

                _mm256_store_ps (grp.phase, phaseStep (p, _mm256_load_ps (grp.inc)));
            }

            // Both sums at once: [L0+L1 L2+L3 R0+R1 R2+R3 | L4+L5 L6+L7 R4+R5 R6+R7] ...
            const __m256 h1 = _mm256_hadd_ps (accL, accR);
            const __m256 h2 = _mm256_hadd_ps (h1, h1);
            const __m128 both = _mm_add_ps (_mm256_castps256_ps128 (h2), _mm256_extractf128_ps (h2, 1));
            left[k] += _mm_cvtss_f32 (both);
            right[k] += _mm_cvtss_f32 (_mm_shuffle_ps (both, both, 1));
        }
    }

    __attribute__ ((target ("avx2,fma")))
    void advanceGroupAvx2 (Group& grp, int n) noexcept
    {
        __m256 p = _mm256_load_ps (grp.phase);
        const __m256 inc = _mm256_load_ps (grp.inc);
        for (int k = 0; k < n; ++k)
            p = phaseStep (p, inc);
        _mm256_store_ps (grp.phase, p);
    }

    __attribute__ ((target ("avx2,fma")))
    void renderAvx2 (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept
    {
        Group readGroups[maxGroups];
        Group phaseGroups[maxGroups];
        int numRead = 0, numPhase = 0;

        auto addToGroup = [] (Group* groups, int& count, const Job& job) -> bool
        {
            Group* grp = nullptr;
            for (int g = 0; g < count; ++g)
                if (groups[g].base == job.bank && groups[g].used < lanes)
                    grp = &groups[g];

            if (grp == nullptr)
            {
                if (count == maxGroups)
                    return false;

                grp = &groups[count++];
                for (int l = 0; l < lanes; ++l)
                {
                    grp->phase[l] = 0.0f; grp->inc[l] = 0.0f; grp->fy[l] = 0.0f;
                    grp->cl[l] = 0.0f;    grp->cr[l] = 0.0f;
                    grp->f0[l] = 0;       grp->f1[l] = 0;
                    grp->target[l] = nullptr;
                }
                grp->base = job.bank;
                grp->used = 0;
            }

            const int l = grp->used++;
            grp->phase[l] = *job.phase;
            grp->inc[l] = job.increment;
            grp->fy[l] = job.frameMix;
            grp->cl[l] = job.left;
            grp->cr[l] = job.right;
            grp->f0[l] = job.frame0;
            grp->f1[l] = job.frame1;
            grp->target[l] = job.phase;
            return true;
        };

        for (int j = 0; j < numJobs; ++j)
        {
            const Job& job = jobs[j];
            // Oscillators entering part-way through the block (a start delay ending) are rare
            // and take the scalar loop.
            const bool wholeBlock = job.offset == 0 && job.count == n;
            const bool phaseOnly = isZero (job.left) && isZero (job.right);

            if (wholeBlock && phaseOnly && addToGroup (phaseGroups, numPhase, job))
                continue;
            if (wholeBlock && ! phaseOnly && addToGroup (readGroups, numRead, job))
                continue;

            renderJobScalar (job, left, right);
        }

        if (numRead > 0)
            renderReadGroupsAvx2 (readGroups, numRead, left, right, n);

        for (int g = 0; g < numPhase; ++g)
            advanceGroupAvx2 (phaseGroups[g], n);

        auto writeBack = [] (const Group* groups, int count)
        {
            for (int g = 0; g < count; ++g)
                for (int l = 0; l < groups[g].used; ++l)
                    *groups[g].target[l] = groups[g].phase[l];
        };
        writeBack (readGroups, numRead);
        writeBack (phaseGroups, numPhase);
    }

    bool hasAvx2() noexcept
    {
        static const bool supported = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        return supported;
    }
#endif
} // namespace

void renderBaseline (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept
{
    (void) n;
    for (int j = 0; j < numJobs; ++j)
        renderJobScalar (jobs[j], left, right);
}

void render (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept
{
#if TESSALINE_X86
    if (hasAvx2())
    {
        renderAvx2 (jobs, numJobs, left, right, n);
        return;
    }
#endif
    renderBaseline (jobs, numJobs, left, right, n);
}

const char* activeVariant() noexcept
{
#if TESSALINE_X86
    if (hasAvx2())
        return "avx2";
#endif
    return "baseline";
}
} // namespace OscillatorKernel
