/*
 * Drives a PresetManager against a small host that records what it is handed instead of applying
 * it. This lets a test read the state a factory preset load produces, count the host callbacks,
 * and compare a saved file with the host's own state XML. The host's parameter list and its state
 * tree carry the same two ids, so the two views agree.
 */
#include <gtest/gtest.h>

#include "presets/PresetManager.h"
#include "support/ScratchFolder.h"
#include "tuning/TuningEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The preset manager works through its narrow interface alone: a host with two parameters and a
// tuning engine, no processor.
namespace
{
// Both float parameters range from 0 to 1 with default 0, and their ids match the PARAM children
// the host's state tree gets.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> twoParameters()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    for (const auto* id : { "gainA", "reverbMix" })
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.0f));
    return parameters;
}

struct TwoParameterHost : PresetHost
{
    StateParameters parameters { twoParameters() };
    juce::ValueTree state { "Parameters" };
    TuningEngine engine;
    // Holds the last state passed to applyState, so the test can read what a load produced while
    // the host itself changes nothing.
    std::optional<SavedState> applied;
    // The test needs the degree-count check called at least once and presetLoaded exactly once
    // after a single load.
    int degreeChecks = 0;
    int loads = 0;

    TwoParameterHost()
    {
        for (const auto* id : { "gainA", "reverbMix" })
            state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", 0.0 } }), nullptr);
    }

    const StateParameters& getStateParameters() override { return parameters; }
    std::unique_ptr<juce::XmlElement> createStateXml() override { return state.createXml(); }
    void applyState (const SavedState& s) override { applied = s; }
    TuningEngine& getTuningEngine() override { return engine; }
    void resetEnabledIntervalsIfDegreeCountChanged() override { ++degreeChecks; }
    void presetLoaded() override { ++loads; }
};
} // namespace

TEST (PresetHost, AFactoryPresetReachesTheHostAsOneState)
{
    const auto folder = uniqueScratchFolder ("tessaline-preset-host");
    TwoParameterHost host;
    PresetManager manager (host, folder);

    // The true flag picks the factory table over a user file of the same name.
    ASSERT_TRUE (manager.loadPreset ("Deep Space", true));
    ASSERT_TRUE (host.applied.has_value());
    ASSERT_EQ (host.applied->parameters.size(), 2u) << "only parameters the host has";
    ASSERT_TRUE (host.applied->parameters[0].has_value());
    EXPECT_FLOAT_EQ (*host.applied->parameters[0], 0.8f);
    const auto& tuning = host.applied->tuning;
    ASSERT_TRUE (tuning.has_value()) << "a factory preset says its tuning, so no mapping stays";
    EXPECT_FALSE (tuning->intervals.has_value()) << "the temperament comes through its parameter";
    EXPECT_EQ (tuning->scaleName, juce::String ("Just Intonation"));
    EXPECT_EQ (tuning->builtInPreset, JustIntonation);
    // applyState only records, so the engine's preset having changed shows the manager sets the
    // tuning engine itself through getTuningEngine.
    EXPECT_EQ (host.engine.currentPreset, JustIntonation);
    EXPECT_GT (host.degreeChecks, 0);
    EXPECT_EQ (host.loads, 1) << "the host hears of the load once";

    ASSERT_TRUE (manager.savePreset ("Mine", "Drones"));
    const auto saved = juce::parseXML (folder.getChildFile ("Mine.xml"));
    ASSERT_NE (saved, nullptr);
    // applyState never touched the state tree, so the saved Parameters element must equal the
    // host's untouched XML rather than the loaded preset's values.
    EXPECT_TRUE (saved->getFirstChildElement()->isEquivalentTo (host.createStateXml().get(), false));
    folder.deleteRecursively();
}
