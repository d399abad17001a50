#include <gtest/gtest.h>

#include "presets/PresetManager.h"
#include "support/ScratchFolder.h"
#include "tuning/TuningEngine.h"

// The preset manager works through its narrow interface alone: a host with two parameters and a
// tuning engine, no processor.
namespace
{
struct TwoParameterHost : PresetHost
{
    juce::ValueTree state { "Parameters" };
    TuningEngine engine;
    std::unique_ptr<juce::XmlElement> restored;
    int degreeChecks = 0;
    int loads = 0;

    TwoParameterHost()
    {
        for (const auto* id : { "gainA", "reverbMix" })
            state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", 0.0 } }), nullptr);
    }

    juce::ValueTree copyParameterState() override { return state.createCopy(); }
    bool hasParameter (const juce::String& id) override { return state.getChildWithProperty ("id", id).isValid(); }
    std::unique_ptr<juce::XmlElement> createStateXml() override { return state.createXml(); }
    bool restoreStateFromXml (const juce::XmlElement& xml) override
    {
        if (! xml.hasTagName ("Parameters"))
            return false;
        restored = std::make_unique<juce::XmlElement> (xml);
        return true;
    }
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

    ASSERT_TRUE (manager.loadPreset ("Deep Space", true));
    ASSERT_NE (host.restored, nullptr);
    const auto* gainA = host.restored->getChildByAttribute ("id", "gainA");
    ASSERT_NE (gainA, nullptr);
    EXPECT_FLOAT_EQ ((float) gainA->getDoubleAttribute ("value"), 0.8f);
    EXPECT_EQ (host.restored->getChildByAttribute ("id", "voiceCount"), nullptr) << "only parameters the host has";
    const auto* tuning = host.restored->getChildByName (PresetHost::tuningElementType);
    ASSERT_NE (tuning, nullptr);
    EXPECT_EQ (tuning->getStringAttribute ("scaleName"), "Just Intonation");
    EXPECT_EQ (host.engine.currentPreset, JustIntonation);
    EXPECT_GT (host.degreeChecks, 0);
    EXPECT_EQ (host.loads, 1) << "the host hears of the load once";

    ASSERT_TRUE (manager.savePreset ("Mine", "Drones"));
    const auto saved = juce::parseXML (folder.getChildFile ("Mine.xml"));
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->getFirstChildElement()->isEquivalentTo (host.createStateXml().get(), false));
    folder.deleteRecursively();
}
