#pragma once

// The per-sample inner loop of the voice, separated from the per-block bookkeeping so
// that it can be built for wider vector units and picked at run time.

namespace OscillatorKernel
{
    // One oscillator's work for one block: read `count` samples from sample `offset` on,
    // add value * left and value * right into the two sums, advance the phase after each
    // sample (phase <- fractional part of phase + increment, then increment <- increment +
    // incrementStep, so a bending pitch glides within the block). Everything that is constant
    // within the block (frames, frame mix, gains, pan) is folded in beforehand.
    // left == right == 0 marks an oscillator that is only advanced.
    struct Job
    {
        float* phase = nullptr;     // in [0, 1), written back
        float increment = 0.0f;     // finite, >= 0: the first sample's
        float incrementStep = 0.0f; // added after every sample; 0 for a steady pitch
        const float* bank = nullptr;
        int frame0 = 0;             // float offsets of the two neighbouring frames in the bank
        int frame1 = 0;
        float frameMix = 0.0f;      // weight of frame1
        float left = 0.0f;
        float right = 0.0f;
        int offset = 0;
        int count = 0;
    };

    // Instruction sets the loop is built for; on x86 the wider ones are picked at run time,
    // on arm64 NEON is always there.
    enum class Variant { automatic, baseline, avx2, avx512, neon };

    bool isSupported (Variant) noexcept;
    Variant bestVariant() noexcept;
    const char* variantName (Variant) noexcept;

    // n is the block length; every job lies within [0, n). An unsupported variant falls back
    // to the automatic choice.
    void render (const Job* jobs, int numJobs, float* left, float* right, int n,
                 Variant variant = Variant::automatic) noexcept;
}
