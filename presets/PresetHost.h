#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class TuningEngine;

// What the preset manager needs of the instrument: its parameter state to read and restore, the
// tuning engine a factory preset selects a temperament on, and the enabled degrees that follow the
// tuning's size. Nothing else of the processor is reachable from a preset.
class PresetHost
{
public:
    // The element of a state that carries the tuning (the same name the state writer uses).
    static constexpr const char* tuningElementType = "tuningEngine";

    virtual ~PresetHost() = default;

    // A copy of the parameter tree's state ("Parameters" with its "PARAM" children).
    virtual juce::ValueTree copyParameterState() = 0;
    virtual bool hasParameter (const juce::String& parameterID) = 0;

    // The whole state as the host saves it; nothing when it cannot be produced.
    virtual std::unique_ptr<juce::XmlElement> createStateXml() = 0;
    // Restores a "Parameters" element as the host's state restore does; false, changing nothing,
    // for an element of any other kind.
    virtual bool restoreStateFromXml (const juce::XmlElement& xml) = 0;

    virtual TuningEngine& getTuningEngine() = 0;
    // Resets the enabled degrees when the tuning's degree count no longer matches them.
    virtual void resetEnabledIntervalsIfDegreeCountChanged() = 0;

    // A preset was loaded, by the page or by the host: the host's program display follows it.
    virtual void presetLoaded() = 0;
};
