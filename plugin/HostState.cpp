#include "plugin/HostState.h"
#include "plugin/ParameterLayout.h"
#include "presets/PresetManager.h"
#include "common/SafeXml.h"

#include <cstring>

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
    const auto xml = readXml (data, sizeInBytes, &reason);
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

std::unique_ptr<juce::XmlElement> HostState::readXml (const void* data, size_t sizeInBytes, juce::String* error)
{
    const auto fail = [error] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement>
    {
        if (error != nullptr)
            *error = reason;
        return {};
    };

    constexpr uint32_t magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return fail ("not a saved state: no state header");

    // The framework's reader accepts a block cut short; a state is only taken whole.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (length == 0 || length > sizeInBytes - 8)
        return fail ("not a saved state: the block is cut short");

    // The framework's own reader stops at a zero byte, and some writers count the final zero in the
    // length, so the text ends at the first zero inside it.
    const auto* text = static_cast<const char*> (data) + 8;
    return SafeXml::parse (text, strnlen (text, length), error);
}

const StateParameters& HostState::parameters()
{
    static const StateParameters table (buildParameters());
    return table;
}
