/*
 * Renders a chord's sub-voices dry into a stereo buffer, each sub-voice as wave A and wave B
 * oscillators on a main, an up and a down layer. A note is set up by a tune call per layer and
 * then startNote. Each block, setBanks, setPositions, retune and setBendSpan set what the
 * oscillators read and how fast, and then renderDry runs. renderDry smooths the gains and pans
 * once for the block, then for each sub-voice passes over its silence or start delay and renders
 * its entry fade apart. The rest goes either through the per-sample loop or into jobs for a single
 * OscillatorKernel::render call. Silent layers still move their phases by the closed-form sum of
 * the gliding increment.
 */
#include "synth/ChordOscillators.h"

#include "synth/ChordLayout.h"
#include "synth/VoiceBlockSettings.h"
#include "synth/WavetableData.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float twoPi = 6.2831855f;
    constexpr float halfPi = 1.5707964f;
    constexpr float silenceThreshold = 0.0001f;
    constexpr double maxOscillatorFrequency = 1.0e6;

    // Rational sine approximation (Bhaskara) of x in [0, 2pi): once per sub-voice and
    // wave each block, where the library sine would be needlessly slow.
    float approximateSine (float x) noexcept
    {
        // The second half-cycle is folded onto the first, since sin(x) = -sin(x - pi), so the
        // rational curve only has to cover [0, pi].
        bool negate = false;
        if (x >= pi)
        {
            x -= pi;
            negate = true;
        }
        // q is 0 at both ends of [0, pi] and largest at pi/2, so s is 0 at 0 and pi and reaches 1
        // at pi/2.
        const float q = x * (pi - x);
        const float s = 16.0f * q / (49.348026f - 4.0f * q);
        return negate ? -s : s;
    }

    // Clamp into 0..1; anything that is not a number lands on 0.
    float clampUnit (float v) noexcept
    {
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
}

ChordOscillators::ChordOscillators()
{
    // Constructing an instrument (a host scanning its plug-ins does it often) builds no bank, and a
    // project pays only for the banks it uses.
    const float* silence = WavetableData::silentBank();
    // Every oscillator of all six sets points at the silent bank, so a render before setBanks
    // reads that bank rather than a null pointer.
    for (auto& set : oscillators)
        for (auto& osc : set)
            osc.bank = silence;
}

float ChordOscillators::safeFrequency (double hz) noexcept
{
    if (! (hz >= 0.0)) // negative or NaN
        return 0.0f;
    return (float) std::min (hz, maxOscillatorFrequency); // also catches +inf
}

float ChordOscillators::tune (int subVoice, int layer, double hz, double sampleRate) noexcept
{
    const float f = safeFrequency (hz);
    // For example, 440 Hz at 48000 Hz gives an increment of about 0.00917 of a cycle per sample.
    const float increment = (float) ((double) f / sampleRate);
    const int level = WavetableData::levelForFrequency (f);

    // Waves A and B of the layer are set alike; they differ only in the banks and positions given
    // to them later.
    for (int set : { aMain + layer, bMain + layer })
    {
        auto& osc = oscillators[(size_t) set][(size_t) subVoice];
        osc.frequency = f;
        osc.phaseIncrement = increment;
        osc.incrementStep = 0.0f;
        osc.mipLevel = level;
        // Resetting the phase makes each note begin at the same point of its cycle.
        osc.phase = 0.0f;
    }
    return f;
}

void ChordOscillators::startNote (double sampleRate, int attackSamples) noexcept
{
    // This is a one-pole coefficient with a time constant of a quarter second: at 48000 Hz it is 1
    // - exp(-1/12000), about 0.0000833 per sample.
    smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
    entryFades.startNote (sampleRate, attackSamples, subVoices, numSubVoices);
}

void ChordOscillators::setBanks (const float* bankA, const float* bankB) noexcept
{
    // Each wave's oscillators all read one bank, so the first says whether it changed.
    if (bankA != nullptr && oscillators[aMain][0].bank != bankA)
        for (int i = aMain; i <= aDown; ++i)
            for (auto& osc : oscillators[(size_t) i])
                osc.bank = bankA;

    if (bankB != nullptr && oscillators[bMain][0].bank != bankB)
        for (int i = bMain; i <= bDown; ++i)
            for (auto& osc : oscillators[(size_t) i])
                osc.bank = bankB;
}

void ChordOscillators::setPositions (const VoiceBlockSettings& s) noexcept
{
    auto position = [] (float offset, double lfoPhase, float depth, float centre)
    {
        float x = offset + (float) lfoPhase;
        // Both terms normally lie in [0, 2pi): one subtraction is then exactly what fmod gives.
        if (x >= 0.0f && x < 2.0f * twoPi)
            x = x >= twoPi ? x - twoPi : x;
        else
            x = std::fmod (x, twoPi);
        if (x < 0.0f)
            x += twoPi;
        // The sine swings the centre by up to depth either way, and the clamp keeps the result a
        // valid morph position: a centre of 0.9 with depth 0.3 peaks at 1.2 and is held at 1.
        return clampUnit (approximateSine (x) * depth + centre);
    };

    for (int i = 0; i < numSubVoices; ++i)
    {
        const float offset = subVoices[(size_t) i].lfoPhaseOffset;
        const float a = position (offset, s.lfoPhaseA, s.lfoDepth, s.wavetablePos);
        const float b = position (offset, s.lfoPhaseB, s.lfoDepth2, s.wavetablePos2);
        // All three layers of a sub-voice share one position per wave, because they differ only in
        // pitch.
        for (int layer = 0; layer < 3; ++layer)
        {
            oscillators[(size_t) (aMain + layer)][(size_t) i].position = a;
            oscillators[(size_t) (bMain + layer)][(size_t) i].position = b;
        }
    }
}

bool ChordOscillators::retune (int subVoice, int layer, float frequency) noexcept
{
    auto& a = oscillators[(size_t) (aMain + layer)][(size_t) subVoice];
    // Only wave A is compared, because tune and retune always set A and B of a layer together.
    if (juce::exactlyEqual (a.frequency, frequency))
        return false;
    // Only the frequency changes here; the increment and mip level follow at the next setBendSpan,
    // which derives them from it.
    a.frequency = frequency;
    oscillators[(size_t) (bMain + layer)][(size_t) subVoice].frequency = frequency;
    return true;
}

void ChordOscillators::setBendSpan (double b0, double b1, int samples, double sampleRate) noexcept
{
    // Semitones are turned into a frequency ratio: a bend of 12 gives 2, and -12 gives 0.5.
    const double r0 = std::exp2 (b0 / 12.0);
    // With no glide the end ratio equals the start, so the step below comes out 0.
    const double r1 = samples > 0 ? std::exp2 (b1 / 12.0) : r0;
    const double top = std::max (r0, r1);

    for (int i = 0; i < numSubVoices; ++i)
        for (auto& set : oscillators)
        {
            WavetableOscillator& osc = set[(size_t) i];
            const double f = osc.frequency;
            // For example, 220 Hz bent by 12 at 48000 Hz starts at 440/48000, about 0.00917 per
            // sample.
            const float start = (float) (f * r0 / sampleRate);
            osc.phaseIncrement = start;
            // The change is spread evenly, so after `samples` steps the increment has reached that
            // of the end pitch.
            osc.incrementStep = samples > 0 ? ((float) (f * r1 / sampleRate) - start) / (float) samples : 0.0f;
            // The level of the higher end: a glide never reads partials above the Nyquist frequency.
            osc.mipLevel = WavetableData::levelForFrequency (safeFrequency (f * top));
        }
}

void ChordOscillators::advance (WavetableOscillator& osc, int samples, int from) noexcept
{
    // This is the closed form of summing incrementAt over the span: the phase grows by inc*samples
    // plus step*samples*(samples-1)/2. For example, inc 0.01 and step 0.001 over 4 samples add
    // 0.04 + 0.006 = 0.046.
    float x = osc.phase + incrementAt (osc, from) * (float) samples;
    if (! juce::exactlyEqual (osc.incrementStep, 0.0f))
        x += osc.incrementStep * 0.5f * (float) samples * (float) (samples - 1);
    // Only the fraction is kept, so the phase stays in [0, 1).
    osc.phase = x - std::floor (x);
}

//==============================================================================
// The per-block part shared by all render loops.
void ChordOscillators::smoothForBlock (int n, const VoiceBlockSettings& s) noexcept
{
    // n one-pole steps at once.
    const float lambda = 1.0f - std::pow (1.0f - smoothingCoefficient, (float) n);
    // For example, with a coefficient of 0.5 and n = 2, lambda is 0.75, which is what two single
    // steps of half the remaining gap give.
    auto smooth = [lambda] (float& v, float target) { v += lambda * (target - v); };

    smooth (gainA, s.gainA);
    smooth (gainB, s.gainB);

    for (int i = 0; i < numSubVoices; ++i)
    {
        SubVoice& sv = subVoices[(size_t) i];
        smooth (sv.complexityGain, ChordGenerator::complexityGain (sv.complexityThreshold, s.complexity));
        // Sub-voices at or past the voice count fade towards 0 rather than stopping, so a change
        // of count does not click.
        smooth (sv.activeGain, i < s.voiceCount ? 1.0f : 0.0f);
        // Each layer gate compares the sub-voice's own draw with the spacing or inversion amount,
        // and its 0-or-1 target is smoothed into a crossfade.
        smooth (sv.upWeight, sv.spacingDraw <= s.spacing ? 1.0f : 0.0f);
        smooth (sv.downWeight, sv.inversionDraw <= s.inversion ? 1.0f : 0.0f);
        smooth (sv.pan, ChordLayout::panFor (i, sv.basePan, s.stereoSpread));

        // The pan settles and then stays put, so its gains are usually those of the last block.
        PanGains& p = panGains[(size_t) i];
        if (! juce::exactlyEqual (p.pan, sv.pan))
        {
            // Pan -1..1 maps to an angle of 0..pi/2: -1 gives cos 1 and sin 0 (all left), and 0
            // gives about 0.707 on each side, keeping the power constant.
            const float angle = (sv.pan + 1.0f) * 0.5f * halfPi;
            p = { sv.pan, std::cos (angle), std::sin (angle) };
        }
    }
}

int ChordOscillators::soundingStart (int i, int n)
{
    // A silent or still-delayed sub-voice keeps its oscillators' phases moving, so that it comes
    // in exactly where it would have been.
    SubVoice& sv = subVoices[(size_t) i];
    const auto advanceAll = [this, i] (int samples)
    {
        for (auto& set : oscillators)
            advance (set[(size_t) i], samples);
    };

    // These are the samples still owed to the start delay in this block, never below 0 or above n.
    // A delay of 300 with n = 256 holds 256 now and 44 in the next block.
    const int held = std::min (n, std::max (0, sv.startDelaySamples - sv.delayCounter));
    sv.delayCounter += held;

    if (sv.complexityGain * sv.activeGain < silenceThreshold)
    {
        // Its entry passes unheard; when its gain comes back it fades in with that gain.
        advanceAll (n);
        entryFades.skip (i, n - held);
        return n;
    }

    if (held > 0)
        advanceAll (held);
    return held;
}

void ChordOscillators::renderDry (int n, float* left, float* right, const VoiceBlockSettings& s)
{
    smoothForBlock (n, s);
    const bool plain = kernel == RenderKernel::plain;

    // Each sub-voice yields at most one job per oscillator set (three layers by two waves), so
    // this array holds every job of the block.
    OscillatorKernel::Job jobs[maxSubVoices * numOscillatorSets];
    int numJobs = 0;

    for (int i = 0; i < numSubVoices; ++i)
    {
        int offset = soundingStart (i, n);
        // This is the part of the rest of the block still under the sub-voice's entry fade; it is
        // rendered apart so that the fade applies to it alone.
        const int fading = entryFades.remainingFor (i, n - offset);
        if (fading > 0)
        {
            renderEntryFade (i, offset, fading, left, right);
            offset += fading;
        }
        if (offset >= n)
            continue;

        if (plain)
            renderSubVoicePlain (i, offset, n - offset, offset, left, right);
        else
            numJobs += subVoiceJobs (i, offset, n - offset, offset, jobs + numJobs);
    }

    // One kernel call covers every sub-voice, and each job carries its own offset and count within
    // the n samples.
    if (numJobs > 0)
        OscillatorKernel::render (jobs, numJobs, left, right, n, kernelVariant());
}

void ChordOscillators::renderDryAhead (int n, float* left, float* right, const VoiceBlockSettings& s)
{
    // renderDry smooths gainA and gainB, and restoring them keeps the look ahead from moving them.
    // Phases, delays and the per-sub-voice smoothing still advance.
    const float keptGainA = gainA, keptGainB = gainB;
    renderDry (n, left, right, s);
    gainA = keptGainA;
    gainB = keptGainB;
}

void ChordOscillators::renderEntryFade (int i, int offset, int count, float* left, float* right)
{
    float* l = entryFades.scratchLeft();
    float* r = entryFades.scratchRight();
    // Both the kernel and the plain loop add into their outputs, so the scratch has to start at
    // zero.
    std::fill_n (l, count, 0.0f);
    std::fill_n (r, count, 0.0f);

    if (kernel == RenderKernel::plain)
    {
        // This writes from scratch index 0, but passes `from` = offset so that a gliding increment
        // is taken at these samples' real place in the block.
        renderSubVoicePlain (i, 0, count, offset, l, r);
    }
    else
    {
        OscillatorKernel::Job jobs[numOscillatorSets];
        const int numJobs = subVoiceJobs (i, 0, count, offset, jobs);
        OscillatorKernel::render (jobs, numJobs, l, r, count, kernelVariant());
    }
    // The scratch is mixed under the entry fade into the real outputs at offset.
    entryFades.addFaded (i, offset, count, left, right);
}

OscillatorKernel::Variant ChordOscillators::kernelVariant() const noexcept
{
    using V = OscillatorKernel::Variant;
    // plain has no kernel variant and would map to automatic, but the callers ask for a variant
    // only when the kernel is not plain.
    return kernel == RenderKernel::baseline ? V::baseline
         : kernel == RenderKernel::avx2     ? V::avx2
         : kernel == RenderKernel::avx512   ? V::avx512
         : kernel == RenderKernel::neon     ? V::neon
                                            : V::automatic;
}

int ChordOscillators::subVoiceJobs (int i, int offset, int count, int from, OscillatorKernel::Job* jobs) noexcept
{
    const SubVoice& sv = subVoices[(size_t) i];
    const PanGains& pan = panGains[(size_t) i];
    const float g = sv.complexityGain * sv.activeGain;
    // The main layer plays what neither up nor down takes. With up at 1 it is silent; with up 0.5
    // and down 0, main and up each get 0.5.
    const float weights[3] = { (1.0f - sv.downWeight) * (1.0f - sv.upWeight), sv.upWeight, sv.downWeight };
    int numJobs = 0;

    for (int layer = 0; layer < 3; ++layer)
    {
        const float w = weights[layer];
        for (int wave = 0; wave < 2; ++wave)
        {
            WavetableOscillator& osc = oscillators[(size_t) (wave == 0 ? aMain + layer : bMain + layer)][(size_t) i];
            // A near-silent layer makes no job, but its phase still moves as if it had been
            // rendered.
            if (w < silenceThreshold)
            {
                advance (osc, count, from);
                continue;
            }

            const float gain = w * g * (wave == 0 ? gainA : gainB);

            // The frame pair and mix, as the bank read computes them for this position.
            const float y = osc.position * 255.0f;
            const int f0 = juce::jlimit (0, WavetableData::numFrames - 1, (int) y);
            // At the last frame, f1 stays equal to f0 instead of running past the bank.
            const int f1 = std::min (f0, WavetableData::numFrames - 2) + 1;
            const int level = juce::jlimit (0, WavetableData::numLevels - 1, osc.mipLevel);

            OscillatorKernel::Job& job = jobs[numJobs++];
            job.phase = &osc.phase;
            job.increment = incrementAt (osc, from);
            job.incrementStep = osc.incrementStep;
            job.bank = osc.bank;
            // These are float offsets into the bank, which is laid out level by level and then
            // frame by frame, each frame frameSize floats.
            job.frame0 = (level * WavetableData::numFrames + f0) * WavetableData::frameSize;
            job.frame1 = (level * WavetableData::numFrames + f1) * WavetableData::frameSize;
            job.frameMix = y - (float) f0;
            // The pan gains are folded into the job, so the kernel mixes straight into both
            // channels.
            job.left = gain * pan.left;
            job.right = gain * pan.right;
            job.offset = offset;
            job.count = count;
        }
    }
    return numJobs;
}

void ChordOscillators::renderSubVoicePlain (int i, int offset, int count, int from, float* outL, float* outR) noexcept
{
    const SubVoice& sv = subVoices[(size_t) i];
    const float left = panGains[(size_t) i].left, right = panGains[(size_t) i].right;
    const float g = sv.complexityGain * sv.activeGain;
    const float weights[3] = { (1.0f - sv.downWeight) * (1.0f - sv.upWeight), sv.upWeight, sv.downWeight };
    const int end = offset + count;

    for (int layer = 0; layer < 3; ++layer)
    {
        const float w = weights[layer];
        WavetableOscillator& a = oscillators[(size_t) (aMain + layer)][(size_t) i];
        WavetableOscillator& b = oscillators[(size_t) (bMain + layer)][(size_t) i];

        if (w < silenceThreshold)
        {
            advance (a, count, from);
            advance (b, count, from);
            continue;
        }

        // Both increments start `from` samples into the glide and grow by incrementStep each
        // sample, which matches what advance computes for a span it skips.
        float incA = incrementAt (a, from), incB = incrementAt (b, from);
        for (int k = offset; k < end; ++k)
        {
            // A and B are read and stepped in the same order each sample, and each phase update
            // keeps the phase in [0, 1).
            const float va = WavetableData::readBank (a.bank, a.mipLevel, a.position, a.phase);
            outL[k] += va * w * g * gainA * left;
            outR[k] += va * w * g * gainA * right;
            const float xa = a.phase + incA;
            a.phase = xa - std::floor (xa);
            incA += a.incrementStep;

            const float vb = WavetableData::readBank (b.bank, b.mipLevel, b.position, b.phase);
            outL[k] += vb * w * g * gainB * left;
            outR[k] += vb * w * g * gainB * right;
            const float xb = b.phase + incB;
            b.phase = xb - std::floor (xb);
            incB += b.incrementStep;
        }
    }
}
