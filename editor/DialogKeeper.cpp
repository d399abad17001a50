/*
 * Keeps one file dialog alive at a time. A new request first answers any waiting completion with
 * an empty file, then stores its own completion and launches a fresh chooser whose close callback
 * answers only while that chooser is still current.
 */
#include "editor/DialogKeeper.h"

void DialogKeeper::chooseFile (const Request& request, Completion done)
{
    if (auto previous = std::exchange (pending, nullptr))
        previous (juce::File());

    pending = std::move (done);
    fileChooser = std::make_shared<juce::FileChooser> (request.title, request.initialFile, request.pattern);
    const int flags = (request.save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    // The raw pointer marks this dialog. After a replacement or close() the member points
    // elsewhere, so a late callback returns without answering.
    const auto* current = fileChooser.get();
    launch (*fileChooser, flags, [this, current] (const juce::FileChooser& chooser)
            {
                // A replaced dialog that still reports has nobody left to answer.
                if (current != fileChooser.get())
                    return;
                if (auto finish = std::exchange (pending, nullptr))
                    finish (chooser.getResult());
            });
}

void DialogKeeper::close()
{
    pending = nullptr;
    fileChooser.reset();
}

void DialogKeeper::launch (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> closed)
{
    chooser.launchAsync (flags, std::move (closed));
}
