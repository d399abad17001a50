#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/FileDialogs.h"

#include <memory>

// The system's file dialogs for the page: one open at a time, kept alive until it closes. A dialog
// opened while another is still open replaces it, and the earlier request is answered as cancelled,
// so every page call still gets its one answer.
class DialogKeeper : public FileDialogs
{
public:
    ~DialogKeeper() override = default;

    void chooseFile (const Request& request, Completion done) override;

    // Drops the open dialog, if any, without answering it (the page is going away).
    void close();

    std::shared_ptr<juce::FileChooser> fileChooser;

protected:
    // Shows the dialog; `closed` runs on the message thread when it closes.
    virtual void launch (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> closed);

private:
    Completion pending;
};
