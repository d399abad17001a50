#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// X-macro of the 46 parameters the audio path reads each block (every parameter except the four
// tuning ones, which reach the tuning engine through the parameter listener), in host order.
#define TESSALINE_BLOCK_PARAMETERS(X) \
    X (voiceCount) X (complexity) X (keyRoot) X (voicingMode) X (stereoSpread) X (spacing) X (inversion) \
    X (timingRandom) X (detuneRandom) X (wavetableBank) X (wavetablePos) X (wavetableBank2) X (wavetablePos2) \
    X (gainA) X (gainB) X (lfoRate) X (lfoRate2) X (lfoDepth) X (lfoDepth2) X (attackTime) X (releaseTime) \
    X (decayTime) X (sustainLevel) X (filterCutoff) X (filterLfoDepth) X (velocityToFilter) X (masterVolume) \
    X (chorusBypass) X (chorusRate) X (chorusDepth) X (chorusMix) X (delayBypass) X (delayTime) \
    X (delayFeedback) X (delayMode) X (delayMix) X (eqBypass) X (eqLowGain) X (eqMidGain) X (eqMidFreq) \
    X (eqHighGain) X (reverbBypass) X (reverbSize) X (reverbDamp) X (reverbPredelay) X (reverbMix)

// One block's parameter values, read once at the start of the block.
struct BlockParameters
{
#define TESSALINE_DECLARE_VALUE(id) float id = 0.0f;
    TESSALINE_BLOCK_PARAMETERS (TESSALINE_DECLARE_VALUE)
#undef TESSALINE_DECLARE_VALUE

    // Choices and ints arrive as floats and are truncated towards zero; a value no int can hold
    // (which the parameters never pass on) reads as 0 rather than as undefined behaviour.
    static int asInt (float v) noexcept { return std::abs (v) < 1.0e6f ? (int) v : 0; }
    static bool isOn (float v) noexcept { return v > 0.5f; }
};

// The parameter tree's atomic values, looked up by ID once so blocks never search by name.
struct RawParameters
{
#define TESSALINE_DECLARE_POINTER(id) std::atomic<float>* id = nullptr;
    TESSALINE_BLOCK_PARAMETERS (TESSALINE_DECLARE_POINTER)
#undef TESSALINE_DECLARE_POINTER

    void lookUp (juce::AudioProcessorValueTreeState& tree)
    {
#define TESSALINE_LOOK_UP(id) id = tree.getRawParameterValue (#id); jassert (id != nullptr);
        TESSALINE_BLOCK_PARAMETERS (TESSALINE_LOOK_UP)
#undef TESSALINE_LOOK_UP
    }

    BlockParameters read() const noexcept
    {
        BlockParameters p;
#define TESSALINE_READ(id) p.id = id->load (std::memory_order_relaxed);
        TESSALINE_BLOCK_PARAMETERS (TESSALINE_READ)
#undef TESSALINE_READ
        return p;
    }
};
