#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/EnabledIntervals.h"
#include "plugin/RawParameters.h"
#include "tuning/TuningEngine.h"

#include <atomic>

class TessalineAudioProcessor : public juce::AudioProcessor,
                                public juce::AudioProcessorValueTreeState::Listener
{
public:
    TessalineAudioProcessor();
    ~TessalineAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Publishes every degree of the current tuning as enabled and remembers the degree count.
    void resetEnabledIntervals();
    // Resets the enabled set when the tuning's degree count no longer matches it.
    void resetEnabledIntervalsIfDegreeCountChanged();
    // Makes `tree` (a "Parameters" tree, perhaps with a tuning element) the instrument's state.
    void restoreState (const juce::ValueTree& tree);

    TuningEngine tuningEngine;
    juce::AudioProcessorValueTreeState parameters;
    EnabledIntervalSet enabledIntervals;
    std::atomic<int> enabledMaskDegrees { 0 };

    RawParameters rawParameters;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessalineAudioProcessor)
};
