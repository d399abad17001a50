// The processor's side of its state: what it is now, taken as a HostState for the codec to write,
// and a state the codec read, made the instrument's.

#include "plugin/HostState.h"
#include "plugin/PluginProcessor.h"

HostState TessalineAudioProcessor::currentState()
{
    // The tuning element must say what the tuning parameters say, even if the worker has not got
    // to their last change yet.
    tuningChanges.applyPending();

    // Each value as the parameter tree holds it, which is what the framework would save: a value
    // restored there stays as it was written while the parameter holds it within a rounding error.
    const auto& table = HostState::parameters();
    const auto tree = parameters.copyState();
    HostState current;
    auto& state = current.state;
    state.parameters.resize ((size_t) table.size());
    for (const auto& child : tree)
        if (const int index = table.indexOf (child.getProperty ("id").toString()); index >= 0 && child.hasProperty ("value"))
            state.parameters[(size_t) index] = (float) child.getProperty ("value");

    auto& tuning = state.tuning.emplace();
    tuning.intervals = tuningEngine.getIntervals();
    tuning.scaleName = tuningEngine.customTuningActive != 0 ? tuningEngine.getScaleName() : juce::String ("12-TET Standard");
    tuning.tonic = tuningEngine.tonicNote.load();
    tuning.builtInPreset = tuningEngine.currentPreset.load();
    if (auto mapping = tuningEngine.getKeyboardMapping(); mapping.active)
        tuning.keyboardMapping = std::move (mapping);
    if (auto published = enabledIntervals.getPublished(); ! published.enabled.empty())
        tuning.enabledDegrees = std::move (published.enabled);

    // A restored tuning element keeps its attributes where they were, and enabled degrees the
    // tuning no longer has (a scale without degrees) as they were written.
    if (const auto element = tree.getChildWithName (TuningState::elementType); element.isValid())
    {
        for (int i = 0; i < element.getNumProperties(); ++i)
            tuning.attributeOrder.push_back (element.getPropertyName (i));
        if (! tuning.enabledDegrees.has_value())
            tuning.enabledDegrees = TuningState::read (*element.createXml()).enabledDegrees;
    }

    state.mpeLowerZone = getMpeLowerZone();
    // Project choices, not part of a sound: a preset leaves them out. Following the project's tuning
    // master is the project's decision, and the host's program travels with its project so that a host
    // setting its saved program again after the restore finds it already current, instead of loading
    // that preset over the sound.
    state.followMtsEsp = getFollowMtsEsp();
    current.program = presetManager.getCurrentFactoryIndex();
    return current;
}

void TessalineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData = currentState().encode();
}

std::unique_ptr<juce::XmlElement> TessalineAudioProcessor::createStateXml()
{
    // A preset is a sound: whether the keys follow a tuning master stays the project's.
    auto sound = currentState().state;
    sound.followMtsEsp.reset();
    return sound.write (HostState::parameters());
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
