#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "editor/DialogKeeper.h"
#include "editor/LiveDisplay.h"
#include "editor/NativeFunctions.h"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class EditorHost;

// The plug-in window: one web view showing the compiled-in page. The page's controls reach the
// parameters through one relay and attachment each; everything else goes through the native
// functions; a 33 ms timer sends the sounding notes and the modulated wavetable positions.
class TessalineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      private juce::Timer
{
public:
    static constexpr int width = 800;
    static constexpr int height = 500;
    static constexpr int timerIntervalMs = 33;

    explicit TessalineAudioProcessorEditor (EditorHost&);
    ~TessalineAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    juce::WebBrowserComponent* getWebView() const noexcept { return webView.get(); }
    // Milliseconds from construction until the page's first native call was answered, once it was.
    std::optional<double> getMillisecondsToFirstAnswer() const noexcept { return firstAnswerMs; }

private:
    using Relay = std::variant<std::unique_ptr<juce::WebSliderRelay>, std::unique_ptr<juce::WebComboBoxRelay>,
                               std::unique_ptr<juce::WebToggleButtonRelay>>;
    using Attachment = std::variant<std::unique_ptr<juce::WebSliderParameterAttachment>,
                                    std::unique_ptr<juce::WebComboBoxParameterAttachment>,
                                    std::unique_ptr<juce::WebToggleButtonParameterAttachment>>;

    juce::WebBrowserComponent::Options buildWebViewOptions();
    void createAttachments();
    void loadPageIfShowing();
    void timerCallback() override;
    void noteAnswer();

    EditorHost& instrument;
    const double constructionMs;
    std::optional<double> firstAnswerMs;
    // Holds the open file dialog (its `fileChooser`) for the page's file functions.
    DialogKeeper dialogs;
    NativeFunctions functions;
    std::vector<Relay> relays;
    std::unique_ptr<juce::WebBrowserComponent> webView;
    bool pageLoaded = false;
    // The tuning generation the page was last sent; the page redraws the tuning from that event alone.
    std::uint64_t pushedTuningGeneration = 0;
    std::vector<Attachment> attachments;
    std::vector<LiveDisplay::ActiveNoteInfo> activeNotes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessalineAudioProcessorEditor)
};
