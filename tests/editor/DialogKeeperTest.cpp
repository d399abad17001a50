/*
 * Tests DialogKeeper through a subclass whose launch only records the chooser, its flags and the
 * close callback, so a test can fire that callback itself. The tests check that a completion runs
 * once, and only when its dialog closes. They also check that a new request answers the pending
 * one with a cancel, and that close drops the chooser without answering.
 */
#include <gtest/gtest.h>

#include "editor/DialogKeeper.h"

#include <vector>

namespace
{
// Shows nothing; the test closes the dialogs itself.
struct HeldDialogs : DialogKeeper
{
    struct Open
    {
        juce::FileChooser* chooser;
        int flags;
        std::function<void (const juce::FileChooser&)> closed;
    };
    std::vector<Open> opened;

    void launch (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> closed) override
    {
        // The callback is kept so the test can fire it later, and more than once, in place of the
        // dialog closing.
        opened.push_back ({ &chooser, flags, std::move (closed) });
    }
};

struct Answers
{
    std::vector<juce::File> files;
    FileDialogs::Completion record()
    {
        // Each completion pushes the chosen file, with an empty juce::File standing for a cancel;
        // the lambda holds this, so the Answers object must outlive every call of it.
        return [this] (const juce::File& f) { files.push_back (f); };
    }
};
} // namespace

TEST (DialogKeeper, KeepsTheDialogOpenUntilItCloses)
{
    HeldDialogs dialogs;
    Answers answers;
    dialogs.chooseFile ({ "Save Scala File", juce::File ("/tmp/scale.scl"), "*.scl", true }, answers.record());

    ASSERT_EQ (dialogs.opened.size(), 1u);
    EXPECT_EQ (dialogs.opened[0].chooser, dialogs.fileChooser.get());
    EXPECT_NE (dialogs.opened[0].flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_NE (dialogs.opened[0].flags & juce::FileBrowserComponent::canSelectFiles, 0);
    EXPECT_TRUE (answers.files.empty()) << "no answer before the dialog closes";

    dialogs.opened[0].closed (*dialogs.fileChooser);
    ASSERT_EQ (answers.files.size(), 1u);
    EXPECT_EQ (answers.files[0], juce::File()) << "closed without a choice is a cancel";

    dialogs.opened[0].closed (*dialogs.fileChooser);
    EXPECT_EQ (answers.files.size(), 1u) << "one answer per request";
}

TEST (DialogKeeper, ANewDialogAnswersTheOneItReplaces)
{
    HeldDialogs dialogs;
    Answers first, second;
    dialogs.chooseFile ({ "Load Scala File", {}, "*.scl", false }, first.record());
    // The first close callback is copied out before the second request, so it can be fired after
    // its chooser has been replaced.
    auto firstClosed = dialogs.opened[0].closed;
    const auto* firstChooser = dialogs.opened[0].chooser;
    dialogs.chooseFile ({ "Load Keyboard Mapping", {}, "*.kbm", false }, second.record());

    ASSERT_EQ (first.files.size(), 1u);
    EXPECT_EQ (first.files[0], juce::File());
    EXPECT_TRUE (second.files.empty());
    // The replacement request gets a new chooser object rather than reusing the first one.
    EXPECT_NE (dialogs.fileChooser.get(), firstChooser);
    EXPECT_NE (dialogs.opened[1].flags & juce::FileBrowserComponent::openMode, 0);

    // The replaced dialog reporting late answers nobody.
    firstClosed (*dialogs.fileChooser);
    EXPECT_EQ (first.files.size(), 1u);
    EXPECT_TRUE (second.files.empty());

    dialogs.opened[1].closed (*dialogs.fileChooser);
    EXPECT_EQ (second.files.size(), 1u);

    // A request still open when close is called must get no answer at all, so first keeps only its
    // single earlier answer.
    dialogs.chooseFile ({ "Export Tuning Documentation", {}, "*.html", true }, first.record());
    dialogs.close();
    EXPECT_EQ (dialogs.fileChooser, nullptr);
    EXPECT_EQ (first.files.size(), 1u) << "closing with the editor answers nothing";
}
