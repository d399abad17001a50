/*
 * Rolls new normalised values for the processor's ranged parameters and sets each through the
 * value tree with host notification. The constrained ranges are built once, from table rows whose
 * random bounds are narrower than 0..1. randomise skips parameters by mode, then nudges each one,
 * draws within such a range, or draws freely.
 */
#include "editor/ParameterRandomiser.h"
#include "plugin/ParameterTable.h"

namespace ParameterRandomiser
{
const std::map<juce::String, ConstrainedRange>& getConstrainedRanges()
{
    static const auto ranges = []
    {
        std::map<juce::String, ConstrainedRange> found;
        for (const auto& row : parameterTable)
            if (row.randomLowest > 0.0f || row.randomHighest < 1.0f)
                found[row.id] = { row.randomLowest, row.randomHighest };
        return found;
    }();
    return ranges;
}

bool isPreservedInSoundOnly (const juce::String& parameterID)
{
    // An id missing from the table gives a negative row and is never preserved.
    const int row = findParameter (parameterID.toStdString());
    return row >= 0 && parameterTable[(size_t) row].keptBySoundOnly;
}

namespace
{
bool isKeptByGentle (const juce::String& parameterID)
{
    const int row = findParameter (parameterID.toStdString());
    return row >= 0 && parameterTable[(size_t) row].keptByGentle;
}
} // namespace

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
        if (gentle && isKeptByGentle (id))
            continue;
        auto* target = tree.getParameter (id);
        if (target == nullptr)
            continue;

        const float current = target->getValue();
        // The draw comes after every skip, so skipped parameters use no draw.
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
