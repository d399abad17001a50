/*
 * Gives the preset tests ways to read and write parameters in plain units, a Fingerprint that
 * captures everything a preset load can change, and a fixture with a processor and a manager whose
 * folder sits two levels inside a scratch root. Tests set values with setPlain, take a
 * Fingerprint, run manager operations, then compare Fingerprints to show a load restored the
 * instrument or left it as it was.
 */
#pragma once

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "support/ScratchFolder.h"

#include <map>

namespace PresetTestSupport
{
// Converts the plain value into the 0 to 1 range and notifies the host as a user edit would; the
// id must name an existing parameter.
inline void setPlain (TessalineAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameterTree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float plain (TessalineAudioProcessor& p, const juce::String& id)
{
    auto* param = p.getParameterTree().getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

inline std::map<juce::String, float> plainValues (TessalineAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

// Everything a preset load can change, to compare whole instrument states.
struct Fingerprint
{
    std::map<juce::String, float> params;
    std::vector<double> intervals, table;
    juce::String scaleName;
    int tonic;
    std::vector<bool> flags;

    explicit Fingerprint (TessalineAudioProcessor& p)
        : params (plainValues (p)), intervals (p.getTuningEngine().getIntervals()),
          scaleName (p.getTuningEngine().getScaleName()), tonic (p.getTuningEngine().tonicNote),
          flags (p.getEnabledDegrees().enabled)
    {
        // Frequencies of all 128 MIDI notes, so a changed tonic, interval set or keyboard mapping
        // shows even where the intervals alone match.
        for (int n = 0; n < 128; ++n)
            table.push_back (p.getTuningEngine().getFrequencyForNote (n));
    }

    bool operator== (const Fingerprint& o) const
    {
        // Exact comparison of floats and doubles, so a reload must give back the same values, not
        // merely close ones.
        return params == o.params && intervals == o.intervals && table == o.table && scaleName == o.scaleName
               && tonic == o.tonic && flags == o.flags;
    }
};

// A processor and a manager whose folder lives inside a scratch root, removed afterwards.
class PresetFixture : public ::testing::Test
{
protected:
    ~PresetFixture() override { root.deleteRecursively(); }

    // Members initialise in declaration order, so root and folder are set before the manager that
    // receives folder.
    juce::File root = uniqueScratchFolder ("tessaline-presets");
    juce::File folder = root.getChildFile ("Brenvale/Tessaline");
    TessalineAudioProcessor processor;
    PresetManager manager { processor, folder };
};
} // namespace PresetTestSupport
