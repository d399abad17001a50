// What only the plug-in itself needs: the framework's entry point and the processor's editor. Kept
// out of plugin/ so that the processor's code never reaches up into the editor built on top of it.
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

juce::AudioProcessorEditor* TessalineAudioProcessor::createEditor() { return new TessalineAudioProcessorEditor (*this); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessalineAudioProcessor();
}
