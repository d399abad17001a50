/*
 * Maps a request path to a fresh byte copy of a compiled-in page file with its MIME type. "/" is
 * served as the index page. The parameter description module is generated from the parameter table
 * on each request instead of being read from the table. Any other path gives nothing.
 */
#include "editor/ResourceProvider.h"
#include "editor/ParameterDescription.h"

#include <BinaryData.h>

namespace PageResources
{
const std::array<Entry, 8>& getEntries()
{
    // Built once, on the first call. The array size 8 has to match both the number of rows here
    // and the size declared in the header.
    static const std::array<Entry, 8> entries { {
        { "/index.html", BinaryData::index_html, BinaryData::index_htmlSize, "text/html" },
        { "/js/juce/index.js", BinaryData::index_js, BinaryData::index_jsSize, "text/javascript" },
        { "/js/juce/check_native_interop.js", BinaryData::check_native_interop_js,
          BinaryData::check_native_interop_jsSize, "text/javascript" },
        { "/js/constants.js", BinaryData::constants_js, BinaryData::constants_jsSize, "text/javascript" },
        { "/js/tuning-panel.js", BinaryData::tuningpanel_js, BinaryData::tuningpanel_jsSize, "text/javascript" },
        { "/css/tuning-panel.css", BinaryData::tuningpanel_css, BinaryData::tuningpanel_cssSize, "text/css" },
        { "/img/paper.jpg", BinaryData::paper_jpg, BinaryData::paper_jpgSize, "image/jpeg" },
        { "/img/shell.png", BinaryData::shell_png, BinaryData::shell_pngSize, "image/png" },
    } };
    return entries;
}

std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path)
{
    const auto wanted = path == "/" ? juce::String ("/index.html") : path;
    // Checked before the table, so this generated module answers its path even if a table row had
    // the same path.
    if (wanted == ParameterDescription::pagePath)
    {
        const auto text = ParameterDescription::pageModule();
        const auto* bytes = reinterpret_cast<const std::byte*> (text.toRawUTF8());
        // The length is the UTF-8 byte count, not the character count, so multi-byte characters
        // are copied whole.
        return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + text.getNumBytesAsUTF8()),
                                                     "text/javascript" };
    }
    // A linear search with an exact, case-sensitive comparison. The first matching row wins.
    for (const auto& entry : getEntries())
    {
        if (wanted == entry.path)
        {
            const auto* bytes = reinterpret_cast<const std::byte*> (entry.data);
            return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + entry.size),
                                                         entry.mimeType };
        }
    }
    return std::nullopt;
}
} // namespace PageResources
