#include "plugin/HostState.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginState.h"
#include "presets/PresetManager.h"

namespace
{
// Only a plain whole number names a program, and only one of the factory table; anything else
// means none.
int programOf (const juce::XmlElement& root)
{
    const auto text = root.getStringAttribute (PresetManager::hostProgramAttribute).trim();
    const auto number = text.isNotEmpty() && text.containsOnly ("-0123456789") && text.length() <= 9 ? text.getIntValue() : -1;
    return number >= 0 && number < (int) PresetManager::getFactoryPresetData().size() ? number : -1;
}
} // namespace

Decoded<HostState> HostState::decode (const void* data, size_t sizeInBytes)
{
    juce::String reason;
    const auto xml = PluginState::readStateBlock (data, sizeInBytes, &reason);
    if (xml == nullptr)
        return Decoded<HostState>::refuse (reason);

    auto read = SavedState::read (*xml, parameters());
    if (! read)
        return Decoded<HostState>::refuse (read.refusal);
    return { HostState { std::move (*read.value), programOf (*xml) }, {} };
}

juce::MemoryBlock HostState::encode() const
{
    auto xml = state.write (parameters());
    xml->setAttribute (PresetManager::hostProgramAttribute, program);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

const StateParameters& HostState::parameters()
{
    static const StateParameters table (buildParameters());
    return table;
}
