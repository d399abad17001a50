// fuzz-state: the bytes are a state block from a host, read as setStateInformation reads one before
// it changes anything. A block read is one the instrument can play, and the block written for what
// was read reads back as the same and writes the same bytes again. No processor per input: a read
// is all a restore does with the bytes, the rest applies the value.

#include "FuzzProcessor.h"
#include "StateChecks.h"

#include "plugin/HostState.h"
#include "plugin/PluginProcessor.h"

namespace
{
juce::MemoryBlock stateOf (TessalineAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Blocks the instrument writes: a new instance, every factory preset (so the seeds hold each kind of
// parameter value and tuning selection), and a custom scale with an active keyboard mapping, which
// fills every attribute of the tuning element.
void writeSeeds (const juce::File& folder)
{
    fuzz::initialiseJuce();
    auto& p = fuzz::processor();
    const auto fresh = stateOf (p);
    folder.getChildFile ("fresh.bin").replaceWithData (fresh.getData(), fresh.getSize());

    int index = 0;
    for (const auto& preset : PresetManager::getFactoryPresetData())
    {
        if (p.getPresetManager().loadPreset (preset.name, true))
        {
            const auto block = stateOf (p);
            folder.getChildFile ("factory-" + juce::String (index) + ".bin").replaceWithData (block.getData(), block.getSize());
        }
        ++index;
    }

    p.getTuningEngine().setCustomIntervals ({ 0.0, 150.0, 350.0, 498.0, 702.0, 850.0, 1088.0, 1200.0 }, "Seed Scale");
    p.getTuningEngine().activateCustomTuning();
    p.getTuningEngine().setTonicNote (2);
    p.getTuningEngine().applyKeyboardMapping (7, 0, 127, 60, 69, 432.0, 7, { 0, 1, 2, -1, 4, 5, 6 });
    p.resetEnabledIntervals();
    const auto block = stateOf (p);
    folder.getChildFile ("custom-tuning.bin").replaceWithData (block.getData(), block.getSize());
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
    const auto read = HostState::decode (data, size);
    if (! read)
    {
        if (read.refusal.isEmpty())
            fuzz::finding ("a block refused without a reason");
        return 0;
    }

    const auto& parameters = HostState::parameters();
    fuzz::checkPlayable (read->state, parameters);
    if (read->program < -1 || read->program >= (int) PresetManager::getFactoryPresetData().size())
        fuzz::finding ("a program read that the factory table does not have");

    const auto written = read->encode();
    const auto reread = HostState::decode (written.getData(), written.getSize());
    if (! reread)
        fuzz::finding ("a block written for a state read is refused");
    if (reread->program != read->program || ! fuzz::sameOnceWritten (read->state, reread->state))
        fuzz::finding ("a state read, written and read again is another state");
    if (reread->encode() != written)
        fuzz::finding ("a block written for a state read from the instrument's own block has other bytes");
    return 0;
}
