#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "presets/SavedState.h"

#include <memory>

class TuningEngine;

// What the preset manager needs of the instrument: the parameters a state may set, its state to
// save and a read state to apply, the tuning engine a factory preset selects a temperament on, and
// the enabled degrees that follow the tuning's size. Nothing else of the processor is reachable
// from a preset.
class PresetHost
{
public:
    // The element of a state that carries the tuning (the same name the state writer uses).
    static constexpr const char* tuningElementType = TuningState::elementType;

    virtual ~PresetHost() = default;

    // What a state read for this host is read against; the same object for the host's whole life.
    virtual const StateParameters& getStateParameters() = 0;

    // The whole state as the host saves it; nothing when it cannot be produced.
    virtual std::unique_ptr<juce::XmlElement> createStateXml() = 0;
    // Makes a state read against getStateParameters() the instrument's, as the host's state restore does.
    virtual void applyState (const SavedState& state) = 0;

    virtual TuningEngine& getTuningEngine() = 0;
    // Resets the enabled degrees when the tuning's degree count no longer matches them.
    virtual void resetEnabledIntervalsIfDegreeCountChanged() = 0;

    // A preset was loaded, by the page or by the host: the host's program display follows it.
    virtual void presetLoaded() = 0;
};
