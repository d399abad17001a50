#pragma once

#include <juce_core/juce_core.h>

#include "editor/FileDialogs.h"

#include <functional>

class TessalineAudioProcessor;

// The tuning side of the page's functions: interval sets, tonic, temperament, embedded tunings,
// Scala files, the documentation export and the enabled degrees. Every change that the host saves
// but that moves no parameter tells the host its state changed, so the project is marked modified.
// Runs on the message thread.
class TuningBridge
{
public:
    using Answer = std::function<void (juce::var)>;

    TuningBridge (TessalineAudioProcessor& processor, FileDialogs& dialogs);

    juce::String getTuningIntervals() const;
    // Installs a JSON array of cents under `name`. False, changing nothing, when the text is not an
    // array or holds a value the engine refuses.
    bool parseAndApplyIntervals (const juce::String& json, const juce::String& name);
    juce::String getTuningName() const;
    bool setSingleInterval (int index, double cents);
    bool setTonicNote (int tonic);
    int getTonicNote() const;
    // False for an index outside the temperament table.
    bool setTemperamentPreset (int preset);
    int getTemperamentPreset() const;

    static juce::String getEmbeddedTuningList();
    static juce::String getEmbeddedTuningCategories();
    bool loadEmbeddedTuning (const juce::String& id);

    juce::String getEnabledIntervals() const;
    bool setIntervalEnabled (int index, bool enabled);
    bool resetEnabledIntervals();

    // Each opens a dialog and answers once it closes.
    void loadScalaFile (Answer answer);
    void saveScalaFile (Answer answer);
    void loadKBMFile (Answer answer);
    void saveKBMFile (Answer answer);
    void exportTuningHTML (Answer answer);

    // Switches a loaded keyboard mapping off, so every key plays the scale again. False when no
    // mapping was active (nothing changes then).
    bool removeKeyboardMapping();
    bool isKeyboardMappingActive() const;

private:
    // After a new interval set: the enabled degrees follow a new degree count, and the host learns
    // that its state changed.
    void tuningChanged();

    TessalineAudioProcessor& processor;
    FileDialogs& dialogs;
};
