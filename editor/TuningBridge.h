#pragma once

#include <juce_core/juce_core.h>

#include "editor/FileDialogs.h"

#include <functional>

class EditorHost;

// The tuning side of the page's functions: interval sets, tonic, temperament, embedded tunings,
// Scala files, the documentation export and the enabled degrees. Changes go through the instrument's
// tuning service, which tells the host and moves the generation the page redraws on. Runs on the
// message thread.
class TuningBridge
{
public:
    using Answer = std::function<void (juce::var)>;

    TuningBridge (EditorHost& instrument, FileDialogs& dialogs);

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

    // Generates a scale and installs it, as the page's generator does: "edo" (divisions, period in
    // cents), "harmonic" (first and last harmonic) or "rank2" (generator and period in cents, note
    // count). False, changing nothing, for another kind or values no scale comes from.
    bool generateScale (const juce::String& kind, const juce::Array<juce::var>& values);

    // The whole tuning as the page shows it, as JSON (TuningService::snapshot).
    juce::String getTuningSnapshot() const;

private:
    EditorHost& instrument;
    FileDialogs& dialogs;
};
