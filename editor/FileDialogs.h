#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens the system's file dialogs for the page functions. The editor shows real dialogs; tests
// answer with a file of their choosing.
class FileDialogs
{
public:
    struct Request
    {
        juce::String title;
        juce::File initialFile; // a folder, or the file a save dialog proposes
        juce::String pattern;   // e.g. "*.scl"
        bool save = false;
    };

    // Called once, on the message thread, with the chosen file or juce::File() when cancelled.
    using Completion = std::function<void (const juce::File&)>;

    virtual ~FileDialogs() = default;
    virtual void chooseFile (const Request& request, Completion done) = 0;
};
