#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// An on/off parameter that only ever holds 0 or 1. Hosts write any normalised value to a switch
// (a fuzzing host or an automation lane drawn by hand writes 0.758); kept as written, that value
// reads as "on" but saves as 1, so a restore cannot bring it back and the host sees its own value
// change under it. Snapped at once, what the host wrote is exactly what the state holds.
class SwitchParameter final : public juce::RangedAudioParameter
{
public:
    SwitchParameter (const juce::ParameterID& id, const juce::String& parameterName, bool initialValue);

    bool get() const noexcept { return value.load() >= 0.5f; }

    float getValue() const override { return value.load(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    static float snap (float normalisedValue) noexcept { return normalisedValue >= 0.5f ? 1.0f : 0.0f; }

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
