// fuzz-state: the bytes are a state block from a host, restored into one processor; what the
// processor then saves must restore to itself.

#include "FuzzProcessor.h"

#include "plugin/PluginProcessor.h"
#include "plugin/PluginState.h"

namespace
{
using fuzz::processor;

juce::MemoryBlock stateOf (TessalineAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TessalineAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The state each input starts from, so a finding replays alone whatever ran before it.
juce::MemoryBlock& freshState()
{
    static juce::MemoryBlock block;
    return block;
}

// The same, read once: restoring it for every input need not parse it again.
juce::XmlElement& freshStateElement()
{
    static auto* element = PluginState::readStateBlock (freshState().getData(), freshState().getSize()).release();
    return *element;
}

// What the processor saves once the fresh state is restored. Not always the fresh state's own
// bytes: a default that its parameter's range cannot hold exactly (1 Hz on a skewed rate) comes
// back as the nearest value the parameter can hold, as in any host.
juce::MemoryBlock& restoredFreshState()
{
    static juce::MemoryBlock block;
    return block;
}

void writeSeeds (const juce::File& folder)
{
    auto& p = processor();
    folder.getChildFile ("fresh.bin").replaceWithData (freshState().getData(), freshState().getSize());

    // Every factory preset, so the seeds hold each kind of parameter value and tuning selection.
    int index = 0;
    for (const auto& preset : PresetManager::getFactoryPresetData())
    {
        if (p.presetManager.loadPreset (preset.name, true))
        {
            const auto block = stateOf (p);
            folder.getChildFile ("factory-" + juce::String (index) + ".bin").replaceWithData (block.getData(), block.getSize());
        }
        ++index;
    }

    // A custom scale and an active keyboard mapping fill every attribute of the tuning element.
    p.tuningEngine.setCustomIntervals ({ 0.0, 150.0, 350.0, 498.0, 702.0, 850.0, 1088.0, 1200.0 }, "Seed Scale");
    p.tuningEngine.activateCustomTuning();
    p.tuningEngine.setTonicNote (2);
    p.tuningEngine.applyKeyboardMapping (7, 0, 127, 60, 69, 432.0, 7, { 0, 1, 2, -1, 4, 5, 6 });
    p.resetEnabledIntervals();
    const auto block = stateOf (p);
    folder.getChildFile ("custom-tuning.bin").replaceWithData (block.getData(), block.getSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    freshState() = stateOf (processor());
    if (! processor().restoreStateFromXml (freshStateElement()))
        fuzz::finding ("the fresh state does not restore");
    restoredFreshState() = stateOf (processor());
    restore (processor(), restoredFreshState());
    if (stateOf (processor()) != restoredFreshState())
        fuzz::finding ("the restored fresh state does not restore to itself");
    fuzz::writeSeedsIfAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const fuzz::InputScope scope;
    auto& p = processor();
    // Most mutated blocks are refused, and a refused block leaves the processor as it was: restoring
    // the fresh state again for the next input would be three fifths of such an input's time.
    static bool isFresh = false;
    if (! isFresh)
        p.restoreStateFromXml (freshStateElement());

    p.setStateInformation (data, (int) size);
    const auto saved = stateOf (p);
    // That state's own round trip was checked at start.
    isFresh = saved == restoredFreshState();
    if (isFresh)
        return 0;

    restore (p, saved);
    if (stateOf (p) != saved)
        fuzz::finding ("a state saved by getStateInformation does not restore to itself");
    return 0;
}
