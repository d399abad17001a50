#include "editor/ParameterRandomiser.h"

namespace ParameterRandomiser
{
const std::map<juce::String, ConstrainedRange>& getConstrainedRanges()
{
    static const std::map<juce::String, ConstrainedRange> ranges {
        { "filterCutoff", { 0.15f, 0.85f } },  { "attackTime", { 0.05f, 0.70f } },
        { "releaseTime", { 0.10f, 0.75f } },   { "decayTime", { 0.05f, 0.60f } },
        { "sustainLevel", { 0.20f, 1.00f } },  { "chorusMix", { 0.0f, 0.60f } },
        { "delayMix", { 0.0f, 0.50f } },       { "delayFeedback", { 0.0f, 0.65f } },
        { "reverbMix", { 0.0f, 0.65f } },      { "reverbPredelay", { 0.0f, 0.50f } },
        { "lfoRate", { 0.05f, 0.55f } },       { "lfoRate2", { 0.05f, 0.55f } },
        { "chorusRate", { 0.10f, 0.60f } },
    };
    return ranges;
}

bool isPreservedInSoundOnly (const juce::String& parameterID)
{
    static const juce::StringArray preserved { "keyRoot",
                                               "voicingMode",
                                               "voiceCount",
                                               "complexity",
                                               "tuning_masterTune",
                                               "tuning_octaveStretch",
                                               "tuning_pitchBendRange",
                                               "tuning_temperamentPreset",
                                               "masterVolume",
                                               "stereoSpread" };
    return preserved.contains (parameterID);
}

void randomise (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree, const juce::String& mode,
                juce::Random& random)
{
    const bool gentle = mode == "gentle";
    const bool soundOnly = mode == "soundOnly";
    const auto& ranges = getConstrainedRanges();

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        if (soundOnly && isPreservedInSoundOnly (id))
            continue;
        if (gentle && id.containsIgnoreCase ("Bypass"))
            continue;
        auto* target = tree.getParameter (id);
        if (target == nullptr)
            continue;

        const float current = target->getValue();
        const float draw = random.nextFloat();
        float next;
        if (gentle)
            next = juce::jlimit (0.0f, 1.0f, current + (draw * 0.3f - 0.15f));
        else if (const auto range = ranges.find (id); range != ranges.end())
            next = range->second.lowest + (range->second.highest - range->second.lowest) * draw;
        else
            next = draw;

        target->setValueNotifyingHost (next);
    }
}
} // namespace ParameterRandomiser
