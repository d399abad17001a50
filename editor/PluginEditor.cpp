/*
 * Hosts the page in a web view. One relay is built per relay-table row, and their options, the
 * resource provider and the wrapped native functions go into the web view options. Each relay is
 * then attached to its parameter. The page is requested once the editor shows, and a timer pushes
 * the tuning whenever its generation changes, plus the active notes and modulated positions on
 * every tick. Teardown goes timer, dialogs, attachments, web view, relays.
 */
#include "editor/PluginEditor.h"

#include "editor/RelayTable.h"
#include "editor/ResourceProvider.h"
#include "editor/WebEngineLifetime.h"
#include "plugin/EditorHost.h"
#include "plugin/TuningService.h"

TessalineAudioProcessorEditor::TessalineAudioProcessorEditor (EditorHost& i)
    : juce::AudioProcessorEditor (i.getAudioProcessor()),
      instrument (i),
      constructionMs (juce::Time::getMillisecondCounterHiRes()),
      functions (i, dialogs)
{
    // Relay i stays paired with relayTable[i], which createAttachments relies on.
    relays.reserve (relayTable.size());
    for (const auto& entry : relayTable)
    {
        switch (entry.kind)
        {
            case RelayKind::slider: relays.emplace_back (std::make_unique<juce::WebSliderRelay> (entry.parameterID)); break;
            case RelayKind::comboBox: relays.emplace_back (std::make_unique<juce::WebComboBoxRelay> (entry.parameterID)); break;
            case RelayKind::toggle: relays.emplace_back (std::make_unique<juce::WebToggleButtonRelay> (entry.parameterID)); break;
        }
    }

    WebEngineLifetime::keepLoaded();
    // The options read the relays and the function list, so the relays are filled before this
    // line.
    webView = std::make_unique<juce::WebBrowserComponent> (buildWebViewOptions());
    createAttachments();
    addAndMakeVisible (*webView);
    setResizable (false, false);
    setSize (width, height);
    startTimer (timerIntervalMs);
}

TessalineAudioProcessorEditor::~TessalineAudioProcessorEditor()
{
    stopTimer();
    // close() resets the chooser, so the dialog's captured pointer no longer matches and a
    // callback arriving later returns without answering.
    dialogs.close();
    // The framework needs the attachments gone before the web view, and the web view before the
    // relays it was built from.
    while (! attachments.empty())
        attachments.pop_back();
    webView.reset();
    while (! relays.empty())
        relays.pop_back();
}

juce::WebBrowserComponent::Options TessalineAudioProcessorEditor::buildWebViewOptions()
{
    // WebView2 keeps its user data in the temporary folder, and every page file is served through
    // PageResources.
    auto options = juce::WebBrowserComponent::Options {}
                       .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
                       .withWinWebView2Options (juce::WebBrowserComponent::Options::WinWebView2 {}.withUserDataFolder (
                           juce::File::getSpecialLocation (juce::File::tempDirectory)))
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([] (const juce::String& path) { return PageResources::getResource (path); });

    for (auto& relay : relays)
        std::visit ([&options] (auto& r) { options = options.withOptionsFrom (*r); }, relay);

    for (const auto& entry : functions.getEntries())
    {
        // Each function is copied into a wrapper that records the first answer's time before
        // passing the result on.
        options = options.withNativeFunction (
            entry.name,
            [this, function = entry.function] (const juce::Array<juce::var>& args,
                                               juce::WebBrowserComponent::NativeFunctionCompletion done)
            {
                function (args, [this, done] (juce::var result)
                          {
                              noteAnswer();
                              done (std::move (result));
                          });
            });
    }
    return options;
}

void TessalineAudioProcessorEditor::createAttachments()
{
    attachments.reserve (relays.size());
    for (size_t i = 0; i < relays.size(); ++i)
    {
        // A table row whose parameter is missing gets no attachment, so there can be fewer
        // attachments than relays.
        auto* parameter = instrument.getParameterTree().getParameter (relayTable[i].parameterID);
        if (parameter == nullptr)
            continue;
        std::visit (
            [this, parameter] (auto& relay)
            {
                using RelayType = typename std::decay_t<decltype (relay)>::element_type;
                // The relay's element type picks the matching attachment type at compile time, and
                // none is given an undo manager.
                if constexpr (std::is_same_v<RelayType, juce::WebSliderRelay>)
                    attachments.emplace_back (std::make_unique<juce::WebSliderParameterAttachment> (*parameter, *relay, nullptr));
                else if constexpr (std::is_same_v<RelayType, juce::WebComboBoxRelay>)
                    attachments.emplace_back (std::make_unique<juce::WebComboBoxParameterAttachment> (*parameter, *relay, nullptr));
                else
                    attachments.emplace_back (std::make_unique<juce::WebToggleButtonParameterAttachment> (*parameter, *relay, nullptr));
            },
            relays[i]);
    }
}

void TessalineAudioProcessorEditor::paint (juce::Graphics&) {}

void TessalineAudioProcessorEditor::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());
}

void TessalineAudioProcessorEditor::parentHierarchyChanged()
{
    loadPageIfShowing();
}

void TessalineAudioProcessorEditor::loadPageIfShowing()
{
    // pageLoaded keeps the page from being requested a second time.
    if (pageLoaded || webView == nullptr || ! isShowing())
        return;
    webView->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    pageLoaded = true;
}

void TessalineAudioProcessorEditor::noteAnswer()
{
    // Only the first answer is kept, as milliseconds since construction.
    if (! firstAnswerMs.has_value())
        firstAnswerMs = juce::Time::getMillisecondCounterHiRes() - constructionMs;
}

void TessalineAudioProcessorEditor::timerCallback()
{
    if (webView == nullptr)
        return;

    // A host may add the editor to its window before showing the window, when no hierarchy change
    // follows; the page is then requested on the first tick that finds it on screen.
    loadPageIfShowing();

    // A change made anywhere (the page, the host, a file, MIDI, an MTS-ESP master) reaches the page
    // as one event with the whole tuning.
    auto& tuning = instrument.getTuningService();
    tuning.poll();
    // While the view is hidden the generation is not recorded, so the change is pushed on the
    // first tick the view shows.
    if (tuning.getGeneration() != pushedTuningGeneration && webView->isShowing())
    {
        pushedTuningGeneration = tuning.getGeneration();
        webView->emitEventIfBrowserIsVisible ("tuningState", tuning.snapshot());
    }

    // The vector is reused each tick and cleared first. When nothing plays, the page still gets
    // "[]".
    activeNotes.clear();
    LiveDisplay::collectActiveNotes (instrument.getSynthesiser(), activeNotes);
    webView->emitEventIfBrowserIsVisible ("activeNotes", LiveDisplay::formatActiveNotes (activeNotes));
    const auto [positionA, positionB] = instrument.getModulatedPositions();
    webView->emitEventIfBrowserIsVisible ("wavetableModPos", LiveDisplay::formatModulatedPositions (positionA, positionB));
}
