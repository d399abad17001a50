#pragma once

#include <juce_dsp/juce_dsp.h>

// The framework's chorus with its fixed settings and its skip rule, so the processor and the tests
// drive it the same way. The framework's chorus handles exactly the channel count it was prepared
// for; a block with fewer channels (a mono buffer after a stereo prepare) goes through a scratch
// buffer made at prepare time, one with more has only its first channels processed, as the other
// effects do.
class ChorusStage
{
public:
    static constexpr float centreDelayMs = 7.0f;
    static constexpr float feedback = 0.0f;
    static constexpr float mixThreshold = 0.001f;

    // Prepares (and so clears) the chorus, then sets the fixed centre delay and feedback.
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    // Clears the delayed signal at once; the settings stay. No allocation.
    void reset() noexcept { chorus.reset(); }

    // Applies rate (Hz), depth and mix, then processes the block in place unless the mix is
    // at or below the threshold, in which case the chorus is not fed. Values that are not finite
    // keep the last ones; the others are held to the parameters' ranges. No allocation, no locks.
    void process (juce::dsp::AudioBlock<float> block, float chorusRate, float chorusDepth, float chorusMix) noexcept;

private:
    juce::dsp::Chorus<float> chorus;
    size_t preparedChannels = 0;
    float rate = 1.0f, depth = 0.5f, mix = 0.0f;
    juce::AudioBuffer<float> scratch; // preparedChannels x the largest block
};
