#pragma once

#include "plugin/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

// One block's parameter values, read once at the start of the block, by their rows in the table:
// `p[parameterIndex ("delayTime")]` in a constant expression.
struct BlockParameters
{
    std::array<float, (size_t) parameterCount> values {};

    float operator[] (int row) const noexcept { return values[(size_t) row]; }

    // Choices and ints arrive as floats and are truncated towards zero; a value no int can hold
    // (which the parameters never pass on) reads as 0 rather than as undefined behaviour.
    static int asInt (float v) noexcept { return std::abs (v) < 1.0e6f ? (int) v : 0; }
    static bool isOn (float v) noexcept { return v > 0.5f; }
};

// The parameter tree's atomic values, looked up by ID once so blocks never search by name.
struct RawParameters
{
    std::array<std::atomic<float>*, (size_t) parameterCount> values {};

    void lookUp (juce::AudioProcessorValueTreeState& tree)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            values[i] = tree.getRawParameterValue (parameterTable[i].id);
            jassert (values[i] != nullptr);
        }
    }

    float load (int row) const noexcept { return values[(size_t) row]->load (std::memory_order_relaxed); }

    BlockParameters read() const noexcept
    {
        BlockParameters p;
        for (size_t i = 0; i < values.size(); ++i)
            p.values[i] = values[i]->load (std::memory_order_relaxed);
        return p;
    }
};
