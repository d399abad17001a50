/*
 * Exercises ParameterRandomiser::randomise in each mode against the fixture's processor, with a
 * fixed seed so failures repeat. normalisedValues snapshots every ranged parameter by ID. roll
 * repeats randomise and records, per ID, whether the value ever changed and its lowest and highest
 * normalised values. The tests bound gentle nudges, check the sound-only preserved list, hold
 * constrained ranges across modes, require a wild roll to move all parameters, and check that the
 * page's randomize function notifies the host for each parameter.
 */
#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/ParameterRandomiser.h"

#include <map>
#include <set>

using namespace EditorTestSupport;

namespace
{
// getValue is normalised to 0..1; parameters that are not ranged are skipped.
std::map<juce::String, float> normalisedValues (TessalineAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

void setNormalised (TessalineAudioProcessor& p, const juce::String& id, float value)
{
    // The value is normalised, and the change goes through the host notification path like
    // automation.
    p.getParameterTree().getParameter (id)->setValueNotifyingHost (value);
}

// Bypass switches that a gentle roll must never flip.
const juce::StringArray bypasses { "chorusBypass", "delayBypass", "eqBypass", "reverbBypass" };
// Parameters that a sound-only roll must leave exactly as they were.
const juce::StringArray preserved { "keyRoot",           "voicingMode",          "voiceCount",
                                    "complexity",        "tuning_masterTune",    "tuning_octaveStretch",
                                    "tuning_pitchBendRange", "tuning_temperamentPreset", "masterVolume",
                                    "stereoSpread" };

// Changes observed over many rolls of one mode.
struct RollSummary
{
    // An entry turns true once any roll alters the parameter and stays true afterwards.
    std::map<juce::String, bool> changed;
    std::map<juce::String, float> lowest, highest;
};

RollSummary roll (TessalineAudioProcessor& p, const juce::String& mode, int times, juce::Random& random)
{
    RollSummary summary;
    for (int i = 0; i < times; ++i)
    {
        const auto before = normalisedValues (p);
        ParameterRandomiser::randomise (p, p.getParameterTree(), mode, random);
        for (const auto& [id, value] : normalisedValues (p))
        {
            summary.changed[id] = summary.changed[id] || ! juce::exactlyEqual (value, before.at (id));
            // The count check lets the first value seed the minimum; otherwise operator[] would
            // insert 0 and pin every lowest at 0.
            summary.lowest[id] = summary.lowest.count (id) ? std::min (summary.lowest[id], value) : value;
            summary.highest[id] = summary.highest.count (id) ? std::max (summary.highest[id], value) : value;
        }
    }
    return summary;
}
} // namespace

class ParameterRandomiserTest : public BridgeFixture
{
protected:
    juce::Random random { 20261213 };
};

TEST_F (ParameterRandomiserTest, GentleNudgesAtMostAStepAndKeepsTheBypasses)
{
    struct Case
    {
        float start, lowest, highest;
    };
    // Start points near the bottom, the top and the middle; each window is start ±0.15 clipped to
    // 0..1, so 0.05 gives [0, 0.20].
    for (const auto& c : { Case { 0.05f, 0.0f, 0.20f }, Case { 0.95f, 0.80f, 1.0f }, Case { 0.5f, 0.35f, 0.65f } })
    {
        for (int i = 0; i < 40; ++i)
        {
            setNormalised (processor, "reverbMix", c.start);
            setNormalised (processor, "chorusBypass", 1.0f);
            // Bounds use the value read back, since the parameter may snap away from c.start;
            // 0.1501 leaves float slack over a 0.15 step.
            const float stored = processor.getParameterTree().getParameter ("reverbMix")->getValue();
            ParameterRandomiser::randomise (processor, processor.getParameterTree(), "gentle", random);
            const float value = processor.getParameterTree().getParameter ("reverbMix")->getValue();
            EXPECT_GE (value, std::max (c.lowest, stored - 0.1501f));
            EXPECT_LE (value, std::min (c.highest, stored + 0.1501f));
            EXPECT_EQ (processor.getParameterTree().getParameter ("chorusBypass")->getValue(), 1.0f);
        }
    }

    // masterVolume must move in gentle mode even though sound-only preserves it.
    const auto summary = roll (processor, "gentle", 30, random);
    for (const auto& id : bypasses)
        EXPECT_FALSE (summary.changed.at (id)) << id;
    EXPECT_TRUE (summary.changed.at ("filterCutoff"));
    EXPECT_TRUE (summary.changed.at ("masterVolume"));
}

TEST_F (ParameterRandomiserTest, SoundOnlyKeepsTuningStructureAndLevels)
{
    const auto before = normalisedValues (processor);
    const auto summary = roll (processor, "soundOnly", 40, random);
    const auto after = normalisedValues (processor);
    for (const auto& id : preserved)
    {
        EXPECT_TRUE (ParameterRandomiser::isPreservedInSoundOnly (id));
        EXPECT_EQ (after.at (id), before.at (id)) << id;
    }
    // Choice and bypass parameters are expected to move in sound-only mode.
    for (const auto* id : { "wavetableBank", "wavetableBank2", "delayMode", "chorusBypass", "reverbBypass", "gainB" })
        EXPECT_TRUE (summary.changed.at (id)) << id;
}

TEST_F (ParameterRandomiserTest, FullRollsStayInsideTheConstrainedRanges)
{
    // The list includes the unusual names "Gentle" and ""; the constrained ranges must hold for
    // each of them.
    for (const auto* mode : { "wild", "Gentle", "", "soundOnly" })
    {
        SCOPED_TRACE (mode);
        const auto summary = roll (processor, mode, 60, random);
        for (const auto& [id, range] : ParameterRandomiser::getConstrainedRanges())
        {
            ASSERT_TRUE (summary.lowest.count (id)) << id;
            // The parameter snaps to its own step, so its stored value may sit one step outside.
            const auto& normalisable = processor.getParameterTree().getParameter (id)->getNormalisableRange();
            // Slack is the normalised width of one step plus 1e-4: a range 0..10 with interval 1
            // gives 0.1001.
            const float slack = normalisable.convertTo0to1 (normalisable.start + normalisable.interval) + 1.0e-4f;
            EXPECT_GE (summary.lowest.at (id), range.lowest - slack) << id;
            EXPECT_LE (summary.highest.at (id), range.highest + slack) << id;
            // The spread must exceed 30% of the allowed width, so rolls explore the range rather
            // than sticking near one value.
            EXPECT_GT (summary.highest.at (id) - summary.lowest.at (id), 0.3f * (range.highest - range.lowest)) << id;
        }
    }
    EXPECT_EQ (ParameterRandomiser::getConstrainedRanges().size(), 13u);
}

TEST_F (ParameterRandomiserTest, AWildRollReachesEveryParameter)
{
    const auto summary = roll (processor, "wild", 40, random);
    for (const auto& [id, changed] : summary.changed)
        EXPECT_TRUE (changed) << id;
    // The snapshot map holds one entry per ranged parameter, so all 50 must have changed.
    EXPECT_EQ (summary.changed.size(), 50u);
}

TEST_F (ParameterRandomiserTest, ThePageFunctionRollsThroughTheHostsPath)
{
    struct Counter : juce::AudioProcessorListener
    {
        std::set<int> indices;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter;
    processor.addListener (&counter);
    // call invokes the page's native function with mode "wild" and expects a true result.
    EXPECT_TRUE ((bool) call ("randomizeParameters", { "wild" }).value);
    processor.removeListener (&counter);
    // The set removes repeats, so this needs at least one notification for every parameter index.
    EXPECT_EQ (counter.indices.size(), (size_t) processor.getParameters().size()) << "every change reaches the host like automation";
}
