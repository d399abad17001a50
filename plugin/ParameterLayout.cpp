/*
 * Turns each row of parameterTable, in table order, into a framework parameter. Integer and choice
 * rows become guarded int and choice parameters, toggles become SwitchParameter, and the rest
 * become a guarded float with the row's range, skew, default and host label. buildParameterLayout
 * and buildParameters share that list and differ only in who owns it.
 */
#include "plugin/ParameterLayout.h"
#include "plugin/GuardedParameter.h"
#include "plugin/ParameterTable.h"
#include "plugin/SwitchParameter.h"

namespace
{
constexpr int parameterVersionHint = 1;

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& row)
{
    const juce::ParameterID id { row.id, parameterVersionHint };
    switch (row.kind)
    {
        case ParameterKind::integer:
            // The row's floats are cut to whole numbers, so voiceCount becomes 2 to 12 with
            // default 5.
            return std::make_unique<GuardedParameter<juce::AudioParameterInt>> (id, row.name, (int) row.start, (int) row.end,
                                                                                (int) row.defaultValue);
        case ParameterKind::choice:
        {
            juce::StringArray texts;
            for (int i = 0; i < row.numChoices; ++i)
                texts.add (row.choices[i]);
            return std::make_unique<GuardedParameter<juce::AudioParameterChoice>> (id, row.name, texts, (int) row.defaultValue);
        }
        case ParameterKind::toggle:
            return std::make_unique<SwitchParameter> (id, row.name, row.defaultValue > 0.5f);
        // A floating row leaves the switch and is built after it, as is any kind value that no
        // case names.
        case ParameterKind::floating:
            break;
    }
    return std::make_unique<GuardedParameter<juce::AudioParameterFloat>> (
        id, row.name, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew), row.defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (row.label));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout()
{
    auto params = buildParameters();
    return { params.begin(), params.end() };
}

std::vector<std::unique_ptr<juce::RangedAudioParameter>> buildParameters()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.reserve (parameterTable.size());
    for (const auto& row : parameterTable)
        params.push_back (makeParameter (row));
    return params;
}
