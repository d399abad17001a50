#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// One of the framework's parameter kinds that holds its value itself, so that a value no parameter
// can hold never lands. Hosts hand over whatever their automation or a damaged project carries: the
// framework's kinds store a NaN as it is (the delay then reads it as a length, the choices as an
// index) and turn an infinity into a range end. Here a value that is not finite leaves the parameter
// as it was, and any other is clamped to the range and snapped to its steps as the framework does.
//
// The framework keeps its own copy of the value private and writes it only in the setter replaced
// here, so that copy stays at the default: read these parameters through getValue (as hosts and the
// value tree's atomics do), never through the framework's get() or getIndex().
template <typename Kind>
class GuardedParameter final : public Kind
{
public:
    template <typename... Args>
    explicit GuardedParameter (Args&&... args)
        : Kind (std::forward<Args> (args)...), plain (initialValue (static_cast<const Kind&> (*this)))
    {
        static_assert (std::atomic<float>::is_always_lock_free, "the audio thread sets parameters without a lock");
    }

    float getValue() const override { return Kind::convertTo0to1 (plain.load (std::memory_order_relaxed)); }

    void setValue (float newValue) override
    {
        if (std::isfinite (newValue))
            plain.store (Kind::convertFrom0to1 (newValue), std::memory_order_relaxed);
    }

private:
    // Exactly what the framework's kind starts from, so that nothing changes for a value no host set.
    static float initialValue (const juce::AudioParameterFloat& p) { return p.get(); }
    static float initialValue (const juce::AudioParameterInt& p) { return (float) p.get(); }
    static float initialValue (const juce::AudioParameterChoice& p) { return (float) p.getIndex(); }

    std::atomic<float> plain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedParameter)
};
