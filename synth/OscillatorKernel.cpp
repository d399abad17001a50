/*
 * Chooses and runs the loop that renders a list of oscillator jobs. A forced variant is used only
 * if both this machine and this build support it; otherwise the best available one runs. On x86
 * the CPU features are queried once through static locals, and the best variant is cached the same
 * way. Builds with NEON use it, and all other builds use the baseline loop.
 */
#include "synth/OscillatorKernel.h"

#include "synth/OscillatorKernelLoops.h"

namespace OscillatorKernel
{
namespace
{
#if TESSALINE_X86
    bool cpuHasAvx2() noexcept
    {
        // A function-local static is initialised once and thread-safely, so the CPU query runs
        // only on first use.
        static const bool supported = []
        {
            __builtin_cpu_init();
            // The AVX2 loop also needs fused multiply-add, so both features must be present.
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
            // This is fixed when the build is compiled, not queried at run time.
            return TESSALINE_NEON != 0;
    }
    // Reached only with a value outside the enumerators.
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
    // An unsupported forced variant falls back to the best one rather than failing.
    if (v == Variant::automatic || ! isSupported (v))
        v = bestVariant();

#if TESSALINE_X86
    if (v == Variant::avx512)
    {
        Loops::renderAvx512 (jobs, numJobs, left, right, n);
        return;
    }
    if (v == Variant::avx2)
    {
        Loops::renderAvx2 (jobs, numJobs, left, right, n);
        return;
    }
#endif
#if TESSALINE_NEON
    if (v == Variant::neon)
    {
        Loops::renderNeon (jobs, numJobs, left, right, n);
        return;
    }
#endif
    Loops::renderBaseline (jobs, numJobs, left, right);
}
} // namespace OscillatorKernel
