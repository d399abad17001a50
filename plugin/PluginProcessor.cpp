#include "plugin/PluginProcessor.h"
#include "plugin/ParameterLayout.h"

TessalineAudioProcessor::TessalineAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
}

TessalineAudioProcessor::~TessalineAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TessalineAudioProcessor::createParameterLayout()
{
    return buildParameterLayout();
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
void TessalineAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void TessalineAudioProcessor::setStateInformation (const void*, int) {}
void TessalineAudioProcessor::parameterChanged (const juce::String&, float) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessalineAudioProcessor();
}
