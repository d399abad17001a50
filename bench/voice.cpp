// Cost of one voice at its heaviest: twelve sub-voices sounding, spacing and inversion at 1
// (up and down layers both sound, 24 layers), both oscillator gains on, start delays over.
// That is 48 oscillator reads per sample; eight such voices make 384.
//
// Prints, per render loop: nanoseconds per oscillator-sample, the voice's share of one core
// at 48 kHz, and what eight voices would take. The times cover the voice's whole block
// (settings, smoothing, oscillators, envelope and output), measured as this thread's CPU
// time, best of several interleaved runs. The plain per-sample loop runs in the same process
// for comparison, and the outputs are compared sample by sample.

#include "synth/BankCache.h"
#include "synth/ChordGenerator.h"
#include "synth/OscillatorKernel.h"
#include "synth/WavetableVoice.h"
#include "tuning/TuningEngine.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int oscillatorsPerSample = 48;

    struct Rig
    {
        Rig (int size, WavetableVoice::RenderKernel kernel) : random (4711), blockSize (size)
        {
            synth.addSound (new WavetableSound());
            voice = static_cast<WavetableVoice*> (synth.addVoice (new WavetableVoice()));
            synth.setCurrentPlaybackSampleRate (sampleRate);
            voice->prepare (sampleRate, blockSize, { 0.01f, 0.1f, 0.9f, 1.0f });
            voice->setRenderKernel (kernel);

            auto& cache = WavetableData::BankCache::getInstance();
            s.bankA = cache.getBank (0);
            s.bankB = cache.getBank (2);
            s.gainA = 1.0f;
            s.gainB = 1.0f;
            s.lfoDepth = 0.3f;
            s.lfoDepth2 = 0.2f;
            s.attackTime = 0.01f;
            s.decayTime = 0.1f;
            s.sustainLevel = 0.9f;
            s.releaseTime = 1.0f;
            s.voiceCount = 12;
            s.complexity = 1.0f;
            s.spacing = 1.0f;
            s.inversion = 1.0f;
            s.timingRandom = 20.0f;
            s.enabledDegrees = &degrees;
            s.chordGenerator = &chords;
            s.tuningEngine = &tuning;
            s.random = &random;

            voice->beginBlock (s);
            synth.noteOn (1, 48, 0.8f);
            buffer.setSize (2, blockSize);
            // Past the start delays (at most 20 ms) and the attack.
            for (int i = 0; i < (int) (0.1 * sampleRate) / blockSize + 1; ++i)
                renderBlock();
        }

        void renderBlock()
        {
            s.lfoPhaseA = std::fmod (s.lfoPhaseA + 0.5 * 6.283185307179586 * blockSize / sampleRate, 6.283185307179586);
            s.lfoPhaseB = std::fmod (s.lfoPhaseB + 0.2 * 6.283185307179586 * blockSize / sampleRate, 6.283185307179586);
            voice->beginBlock (s);
            buffer.clear();
            voice->renderNextBlock (buffer, 0, blockSize);
        }

        juce::Synthesiser synth;
        ChordGenerator chords;
        TuningEngine tuning;
        juce::Random random;
        std::vector<int> degrees { 0, 2, 4, 5, 7, 9, 11 };
        VoiceBlockSettings s;
        WavetableVoice* voice = nullptr;
        juce::AudioBuffer<float> buffer;
        int blockSize;
    };

    // CPU time of this thread: time spent descheduled on a busy machine does not count.
    double threadNanoseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
    }

    // Best of several runs of `seconds` of audio, in nanoseconds per sample. The runs of the
    // loops being compared are interleaved, so a busy spell on the machine hits them alike.
    std::vector<double> measure (int blockSize, const std::vector<WavetableVoice::RenderKernel>& kernels,
                                 double seconds, int runs)
    {
        std::vector<std::unique_ptr<Rig>> rigs;
        for (auto kernel : kernels)
            rigs.push_back (std::make_unique<Rig> (blockSize, kernel));

        const int blocks = std::max (1, (int) (seconds * sampleRate) / blockSize);
        std::vector<double> best (kernels.size(), 1.0e30);
        for (int run = 0; run < runs; ++run)
        {
            for (size_t i = 0; i < rigs.size(); ++i)
            {
                const double t0 = threadNanoseconds();
                for (int b = 0; b < blocks; ++b)
                    rigs[i]->renderBlock();
                const double t1 = threadNanoseconds();
                best[i] = std::min (best[i], (t1 - t0) / ((double) blocks * blockSize));
            }
        }
        return best;
    }

    // Largest difference between two loops' outputs over `seconds`, relative to the peak.
    std::pair<float, float> compare (WavetableVoice::RenderKernel a, WavetableVoice::RenderKernel b, int blockSize, double seconds)
    {
        Rig ra (blockSize, a), rb (blockSize, b);
        float worst = 0.0f, peak = 0.0f;
        const int blocks = (int) (seconds * sampleRate) / blockSize;
        for (int i = 0; i < blocks; ++i)
        {
            ra.renderBlock();
            rb.renderBlock();
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < blockSize; ++k)
                {
                    peak = std::max (peak, std::abs (ra.buffer.getSample (ch, k)));
                    worst = std::max (worst, std::abs (ra.buffer.getSample (ch, k) - rb.buffer.getSample (ch, k)));
                }
        }
        bool samePhases = true;
        for (int set = 0; set < WavetableVoice::numOscillatorSets; ++set)
            for (int i = 0; i < WavetableVoice::maxSubVoices; ++i)
                samePhases = samePhases && juce::exactlyEqual (ra.voice->getOscillator ((WavetableVoice::OscillatorSet) set, i).phase,
                                                               rb.voice->getOscillator ((WavetableVoice::OscillatorSet) set, i).phase);
        std::printf ("Phases after 5 s: %s\n", samePhases ? "bit-identical" : "DIFFERENT");
        return { worst, peak };
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Voice render at full load: 12 sub-voices x (up + down) x (A + B) = %d oscillator reads per sample, %.0f Hz\n",
                 oscillatorsPerSample, sampleRate);
    std::printf ("Vector loop chosen at run time: %s\n\n", OscillatorKernel::variantName (OscillatorKernel::Variant::automatic));
    std::printf ("%-7s %-10s %14s %14s %16s %12s\n", "block", "loop", "ns/osc-sample", "core share", "8 voices share", "vs plain");

    using V = OscillatorKernel::Variant;
    struct Loop { const char* name; WavetableVoice::RenderKernel kernel; V variant; };
    const Loop allLoops[] { { "plain", WavetableVoice::RenderKernel::plain, V::baseline },
                            { "baseline", WavetableVoice::RenderKernel::baseline, V::baseline },
                            { "avx2", WavetableVoice::RenderKernel::avx2, V::avx2 },
                            { "avx512", WavetableVoice::RenderKernel::avx512, V::avx512 },
                            { "neon", WavetableVoice::RenderKernel::neon, V::neon } };

    // Loops this processor cannot run would only measure the fallback again.
    std::vector<Loop> loops;
    std::vector<WavetableVoice::RenderKernel> kernels;
    for (const auto& loop : allLoops)
    {
        if (OscillatorKernel::isSupported (loop.variant))
        {
            loops.push_back (loop);
            kernels.push_back (loop.kernel);
        }
        else
        {
            std::printf ("(%s: not offered on this processor)\n", loop.name);
        }
    }

    for (const int blockSize : { 32, 64, 256, 512 })
    {
        const auto ns = measure (blockSize, kernels, 0.25, 12);
        const double plainNs = ns[0];
        for (size_t i = 0; i < kernels.size(); ++i)
        {
            const auto& loop = loops[i];
            const double nsPerSample = ns[i];
            const double share = nsPerSample * sampleRate * 1.0e-9;
            std::printf ("%-7d %-10s %14.3f %13.3f%% %15.3f%% %11.2fx\n", blockSize, loop.name,
                         nsPerSample / oscillatorsPerSample, share * 100.0, share * 800.0, plainNs / nsPerSample);
        }
    }

    std::printf ("\nTarget: eight voices at most 3%% of one core at 48 kHz.\n\n");

    for (size_t i = 1; i < kernels.size(); ++i)
    {
        const auto [worst, peak] = compare (WavetableVoice::RenderKernel::plain, kernels[i], 256, 5.0);
        std::printf ("Output of %-9s vs plain over 5 s: largest difference %.3g (peak %.3g, relative %.3g)\n",
                     loops[i].name, worst, peak, worst / peak);
    }
    return 0;
}
