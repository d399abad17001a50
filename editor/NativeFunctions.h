#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "editor/FileDialogs.h"
#include "editor/TuningBridge.h"

#include <vector>

class EditorHost;

// The functions the page calls by name, as a plain list the editor registers on its web view.
// The list needs no web view, so every function can be called directly. Each function answers
// exactly once; with too few arguments it answers at once with its fallback and changes nothing.
class NativeFunctions
{
public:
    struct Entry
    {
        juce::String name;
        juce::WebBrowserComponent::NativeFunction function;
    };

    NativeFunctions (EditorHost& instrument, FileDialogs& dialogs);

    // In registration order.
    const std::vector<Entry>& getEntries() const { return entries; }

    // The function of that name, or nullptr.
    const juce::WebBrowserComponent::NativeFunction* find (const juce::String& name) const;

    // 256 samples of one frame of a bank's lowest level, every eighth sample, four decimals.
    static juce::String getWavetableFrame (int bank, double position);

private:
    EditorHost& instrument;
    TuningBridge tuning;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (NativeFunctions)
};
