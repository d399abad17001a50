#pragma once

#include "synth/OscillatorKernel.h"

#include <cmath>

// The kernel's loops, one source per instruction set: synth/OscillatorKernelBaseline.cpp, the plain
// loop every processor runs, and the vector loops in synth/OscillatorKernelAvx2.cpp,
// synth/OscillatorKernelAvx512.cpp and synth/OscillatorKernelNeon.cpp. Only their sources and the
// dispatch in synth/OscillatorKernel.cpp include this.
//
// Everything is built for baseline x86-64: a wider loop is compiled for its instruction set by its
// functions' target attributes alone and is reached only through the dispatch, after a run-time check.

#if defined(__x86_64__) || defined(__i386__)
 #define TESSALINE_X86 1
#else
 #define TESSALINE_X86 0
#endif

// Every arm64 processor has NEON, so its loop needs no run-time check.
#if defined(__aarch64__)
 #define TESSALINE_NEON 1
#else
 #define TESSALINE_NEON 0
#endif

namespace OscillatorKernel::Loops
{
    constexpr int frameSize = 2048;

    inline bool isZero (float x) noexcept { return std::fpclassify (x) == FP_ZERO; }

    // One job, sample by sample: the plain loop's work, and the vector loops' for the jobs that fit
    // none of their groups.
    void renderJobScalar (const Job& job, float* left, float* right) noexcept;

    // Each loop renders all the jobs of one block (of n samples).
    void renderBaseline (const Job* jobs, int numJobs, float* left, float* right) noexcept;
#if TESSALINE_X86
    __attribute__ ((target ("avx2,fma")))
    void renderAvx2 (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept;
    __attribute__ ((target ("avx512f")))
    void renderAvx512 (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept;
#endif
#if TESSALINE_NEON
    void renderNeon (const Job* jobs, int numJobs, float* left, float* right, int n) noexcept;
#endif
}
