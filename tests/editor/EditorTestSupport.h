#pragma once

#include <gtest/gtest.h>

#include "editor/NativeFunctions.h"
#include "plugin/PluginProcessor.h"
#include "support/ScratchFolder.h"

#include <optional>
#include <vector>

namespace EditorTestSupport
{
// Answers every dialog at once with a file chosen by the test (juce::File() for a cancel), and
// remembers what was asked.
struct ScriptedDialogs : FileDialogs
{
    juce::File answer;
    std::vector<Request> requests;

    void chooseFile (const Request& request, Completion done) override
    {
        requests.push_back (request);
        done (answer);
    }
};

// Remembers whether the host was told of a state change that moved no parameter.
struct HostSpy : juce::AudioProcessorListener
{
    bool stateChanged = false;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanged = stateChanged || details.nonParameterStateChanged;
    }
};

struct Answer
{
    int count = 0;
    juce::var value;
};

// A processor whose presets live in a scratch folder, with the page's functions built on it.
class BridgeFixture : public ::testing::Test
{
protected:
    BridgeFixture()
    {
        processor.getPresetManager().setPresetFolder (root.getChildFile ("presets"));
        processor.addListener (&host);
    }

    ~BridgeFixture() override
    {
        processor.removeListener (&host);
        root.deleteRecursively();
    }

    Answer call (const juce::String& name, const juce::Array<juce::var>& args = {})
    {
        Answer answer;
        const auto* function = functions.find (name);
        EXPECT_NE (function, nullptr) << name;
        if (function != nullptr)
            (*function) (args, [&answer] (juce::var v)
                         {
                             ++answer.count;
                             answer.value = std::move (v);
                         });
        EXPECT_EQ (answer.count, 1) << name << " must answer exactly once";
        return answer;
    }

    std::vector<double> intervals() { return processor.getTuningEngine().getIntervals(); }
    std::vector<bool> flags() { return processor.getEnabledDegrees().enabled; }

    juce::File root = uniqueScratchFolder ("tessaline-editor");
    TessalineAudioProcessor processor;
    ScriptedDialogs dialogs;
    NativeFunctions functions { processor, dialogs };
    HostSpy host;
};
} // namespace EditorTestSupport
