// fuzz-preset: the bytes are a user preset file, read as a load reads one before it changes
// anything. A file read is one the instrument can play; the preset written for what was read reads
// back as the same; and the document a rename writes (the file as read, under another name) still
// reads as it did. No files and no processor per input.

#include "FuzzProcessor.h"
#include "StateChecks.h"

#include "common/SafeXml.h"
#include "plugin/HostState.h"
#include "plugin/PluginProcessor.h"

namespace
{
// Presets as the instrument saves them, one per factory preset.
void writeSeeds (const juce::File& folder)
{
    fuzz::initialiseJuce();
    auto& presets = fuzz::processor().getPresetManager();
    presets.setPresetFolder (folder);
    int index = 0;
    for (const auto& preset : PresetManager::getFactoryPresetData())
        if (presets.loadPreset (preset.name, true))
            presets.savePreset ("seed-" + juce::String (index++), preset.category);
}

Decoded<SavedState> decode (const void* data, size_t size)
{
    return PresetManager::decodePresetFile (data, size, HostState::parameters());
}

juce::MemoryBlock bytesOf (const juce::XmlElement& document)
{
    // As the preset manager writes its files.
    juce::MemoryOutputStream out;
    document.writeTo (out, {});
    return out.getMemoryBlock();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::writeSeedsIfAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzz::InputScope scope;
    const auto& parameters = HostState::parameters();
    const auto read = decode (data, size);
    if (! read && read.refusal.isEmpty())
        fuzz::finding ("a preset refused without a reason");

    // A rename reads the document and writes it back with another name, whatever it holds.
    if (auto document = SafeXml::parse (data, size))
    {
        document->setAttribute ("name", "renamed");
        const auto renamedBytes = bytesOf (*document);
        juce::String why;
        if (SafeXml::parse (renamedBytes.getData(), renamedBytes.getSize(), &why) == nullptr)
        {
            std::fprintf (stderr, "%s\n%s\n", why.toRawUTF8(), renamedBytes.toString().toRawUTF8());
            fuzz::finding ("a preset file written by a rename cannot be read again");
        }
        const auto renamed = decode (renamedBytes.getData(), renamedBytes.getSize());
        if (read && (! renamed || *renamed != *read))
            fuzz::finding ("a preset that loaded reads as another after a rename");
    }

    if (! read)
        return 0;
    fuzz::checkPlayable (*read, parameters);

    const auto written = bytesOf (*PresetManager::createPresetDocument (read->write (parameters), "fuzz", "User"));
    const auto reread = decode (written.getData(), written.getSize());
    if (! reread)
        fuzz::finding ("a preset written for a state read is refused");
    if (! fuzz::sameOnceWritten (*read, *reread))
        fuzz::finding ("a preset read, written and read again is another state");
    if (reread->write (parameters)->toString() != read->write (parameters)->toString())
        fuzz::finding ("a state written for a state read from the instrument's own preset is other text");
    return 0;
}
