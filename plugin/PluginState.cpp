#include "plugin/PluginState.h"
#include "plugin/HostState.h"
#include "plugin/PluginProcessor.h"
#include "common/SafeXml.h"

#include <cstring>

std::unique_ptr<juce::XmlElement> PluginState::readStateBlock (const void* data, size_t sizeInBytes, juce::String* error)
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

TuningState TessalineAudioProcessor::currentTuningState() const
{
    TuningState tuning;
    tuning.intervals = tuningEngine.getIntervals();
    tuning.scaleName = tuningEngine.customTuningActive != 0 ? tuningEngine.getScaleName() : juce::String ("12-TET Standard");
    tuning.tonic = tuningEngine.tonicNote.load();
    tuning.builtInPreset = tuningEngine.currentPreset.load();
    if (auto mapping = tuningEngine.getKeyboardMapping(); mapping.active)
        tuning.keyboardMapping = std::move (mapping);
    if (auto published = enabledIntervals.getPublished(); ! published.enabled.empty())
        tuning.enabledDegrees = std::move (published.enabled);
    return tuning;
}

std::unique_ptr<juce::XmlElement> TessalineAudioProcessor::createStateXml()
{
    // The tuning element must say what the tuning parameters say, even if the worker has not got
    // to their last change yet.
    tuningChanges.applyPending();
    auto state = parameters.copyState();
    auto element = state.getOrCreateChildWithName (TuningState::elementType, nullptr);
    currentTuningState().write (element);
    state.setProperty (SavedState::mpeLowerZoneAttribute, getMpeLowerZone(), nullptr);
    return state.createXml();
}

void TessalineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = createStateXml();
    if (xml == nullptr)
        return;
    // Project choices, not part of a sound: a preset leaves them out. Following the project's tuning
    // master is the project's decision, and the host's program travels with its project so that a host
    // setting its saved program again after the restore finds it already current, instead of loading
    // that preset over the sound.
    xml->setAttribute (SavedState::followMtsEspAttribute, getFollowMtsEsp() ? 1 : 0);
    xml->setAttribute (PresetManager::hostProgramAttribute, presetManager.getCurrentFactoryIndex());
    copyXmlToBinary (*xml, destData);
}

void TessalineAudioProcessor::notifyHostOfStateChange()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void TessalineAudioProcessor::presetLoaded()
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const StateParameters& TessalineAudioProcessor::getStateParameters()
{
    return HostState::parameters();
}

void TessalineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;
    const auto decoded = HostState::decode (data, (size_t) sizeInBytes);
    if (! decoded)
        return;

    applyState (decoded->state);
    presetManager.restoreFactoryIndex (decoded->program);
    // A project reopened, or another one's state taken: nothing of the last one may sound on.
    silenceRequested.store (true, std::memory_order_release);
}

bool TessalineAudioProcessor::restoreStateFromXml (const juce::XmlElement& xml)
{
    const auto decoded = SavedState::read (xml, HostState::parameters());
    if (! decoded)
        return false;
    applyState (*decoded);
    return true;
}

void TessalineAudioProcessor::applyState (const SavedState& state)
{
    // Announced once everything is in place, whichever way this returns: a restore may run on any
    // thread, and the message thread must not take the change while it is half made.
    struct Announce
    {
        TuningService& service;
        ~Announce() { service.changedElsewhere(); }
    } announce { tuningService };

    // The tree says exactly what every parameter will hold, so the next save writes what plays and
    // saving and restoring again changes nothing. A parameter the state does not list keeps its
    // current value, which the tree must then carry too: the framework leaves such a parameter as
    // it is but would save it without a value.
    const auto& table = HostState::parameters();
    juce::ValueTree tree (SavedState::elementType);
    for (int i : table.getSavedOrder())
    {
        const auto id = table.getID (i);
        auto* p = parameters.getParameter (id);
        if (p == nullptr)
            continue;
        const auto listed = i < (int) state.parameters.size() ? state.parameters[(size_t) i] : std::nullopt;
        const float value = listed.has_value() ? *listed : p->convertFrom0to1 (p->getValue());
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", (double) value } }), nullptr);
    }
    // The next save updates this element, so its attributes stay in the order the state had them.
    if (state.tuning.has_value())
        tree.appendChild (state.tuning->createElement(), nullptr);
    parameters.replaceState (tree);
    // Off the message thread the tuning parameters' changes only wait for the worker; applied later,
    // a temperament would overwrite the tuning restored below.
    tuningChanges.applyPending();

    // The controller's MPE set-up and following a tuning master belong to the project, not to the
    // sound; a state without them leaves them alone.
    if (state.mpeLowerZone.has_value())
        setMpeLowerZone (*state.mpeLowerZone);
    if (state.followMtsEsp.has_value())
        setFollowMtsEsp (*state.followMtsEsp);

    if (! state.tuning.has_value())
    {
        // A state from before the tuning element carries no mapping either.
        tuningEngine.removeKeyboardMapping();
        return;
    }

    const auto& tuning = *state.tuning;
    if (tuning.intervals.has_value())
        tuningEngine.setCustomIntervals (*tuning.intervals, tuning.scaleName.value_or ("Custom"));
    tuningEngine.setTonicNote (tuning.tonic);
    if (! tuning.keyboardMapping.has_value() || ! tuningEngine.applyKeyboardMapping (*tuning.keyboardMapping))
        tuningEngine.removeKeyboardMapping();
    if (tuning.enabledDegrees.has_value())
        tuningService.restoreEnabledDegrees (*tuning.enabledDegrees);
}
