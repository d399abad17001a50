#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

// Serves the page's files from the compiled-in table; nothing is read from disk or network. Reads
// only constant data, so the browser may call it from any thread.
namespace PageResources
{
struct Entry
{
    const char* path;
    const char* data;
    int size;
    const char* mimeType;
};

// Every file the page may request, with the path it is served at.
const std::array<Entry, 8>& getEntries();

// A fresh copy of the file at `path` ("/" is the page itself), or nothing for any other path. The
// parameter description (ParameterDescription::pagePath) is written from the parameter table.
std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);
} // namespace PageResources
