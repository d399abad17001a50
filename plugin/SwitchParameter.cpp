/*
 * Stores and shows the switch as exactly 0 or 1: each finite value written is snapped before it is
 * kept, and text converts through the same snap or a short word list.
 */
#include "plugin/SwitchParameter.h"

#include <cmath>

SwitchParameter::SwitchParameter (const juce::ParameterID& id, const juce::String& parameterName, bool initial)
    : juce::RangedAudioParameter (id, parameterName), defaultValue (initial ? 1.0f : 0.0f), value (defaultValue)
{
    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread reads switches without a lock");
}

void SwitchParameter::setValue (float newValue)
{
    // A value that is not a number says nothing about on or off: the switch stays as it is.
    if (std::isfinite (newValue))
        value.store (snap (newValue));
}

juce::String SwitchParameter::getText (float normalisedValue, int) const
{
    // Snapping first means an unsnapped value still reads correctly, so 0.758 shows "On" and 0.3
    // "Off".
    return snap (normalisedValue) > 0.0f ? "On" : "Off";
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    const auto t = text.trim().toLowerCase();
    for (auto* word : { "on", "yes", "true" })
        if (t == word)
            return 1.0f;
    for (auto* word : { "off", "no", "false" })
        if (t == word)
            return 0.0f;
    // Other text counts as on only when it reads as a nonzero integer: "3" gives 1, "maybe" gives
    // 0.
    return t.getIntValue() != 0 ? 1.0f : 0.0f;
}
