#include "plugin/PluginProcessor.h"
#include "plugin/ParameterLayout.h"

namespace
{
const char* const tuningParameterIDs[] = { "tuning_masterTune", "tuning_octaveStretch", "tuning_pitchBendRange",
                                           "tuning_temperamentPreset" };
}

TessalineAudioProcessor::TessalineAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    rawParameters.lookUp (parameters);
    for (auto* id : tuningParameterIDs)
        parameters.addParameterListener (id, this);

    tuningEngine.setBuiltInPreset (JustIntonation);
    resetEnabledIntervals();
}

TessalineAudioProcessor::~TessalineAudioProcessor()
{
    for (auto* id : tuningParameterIDs)
        parameters.removeParameterListener (id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout TessalineAudioProcessor::createParameterLayout()
{
    return buildParameterLayout();
}

void TessalineAudioProcessor::resetEnabledIntervals()
{
    const int n = tuningEngine.numDegrees;
    enabledIntervals.reset (n);
    enabledMaskDegrees = n;
}

void TessalineAudioProcessor::resetEnabledIntervalsIfDegreeCountChanged()
{
    if (tuningEngine.numDegrees != enabledMaskDegrees)
        resetEnabledIntervals();
}

void TessalineAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "tuning_masterTune")
    {
        tuningEngine.setReferenceFrequency ((double) juce::jlimit (400.0f, 480.0f, newValue));
    }
    else if (parameterID == "tuning_octaveStretch")
    {
        tuningEngine.setOctaveStretch (juce::jlimit (0.95f, 1.25f, newValue));
    }
    else if (parameterID == "tuning_pitchBendRange")
    {
        tuningEngine.setPitchBendRange (newValue);
    }
    else if (parameterID == "tuning_temperamentPreset")
    {
        tuningEngine.setBuiltInPreset ((int) newValue);
        resetEnabledIntervalsIfDegreeCountChanged();
    }
}

const juce::String TessalineAudioProcessor::getName() const { return "Tessaline"; }
void TessalineAudioProcessor::prepareToPlay (double, int) {}
void TessalineAudioProcessor::releaseResources() {}

void TessalineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

double TessalineAudioProcessor::getTailLengthSeconds() const { return 2.5; }
bool TessalineAudioProcessor::acceptsMidi() const { return true; }
bool TessalineAudioProcessor::producesMidi() const { return false; }
bool TessalineAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* TessalineAudioProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }
bool TessalineAudioProcessor::hasEditor() const { return true; }
int TessalineAudioProcessor::getNumPrograms() { return 1; }
int TessalineAudioProcessor::getCurrentProgram() { return 0; }
void TessalineAudioProcessor::setCurrentProgram (int) {}
const juce::String TessalineAudioProcessor::getProgramName (int) { return {}; }
void TessalineAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessalineAudioProcessor();
}
