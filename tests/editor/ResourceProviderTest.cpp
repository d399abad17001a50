#include <gtest/gtest.h>

#include "editor/RelayTable.h"
#include "editor/ResourceProvider.h"
#include "plugin/PluginProcessor.h"

#include <BinaryData.h>

#include <set>

namespace
{
juce::File sourceFile (const juce::String& relative)
{
    return juce::File (TESSALINE_SOURCE_DIR).getChildFile (relative);
}

juce::MemoryBlock bytesOf (const juce::WebBrowserComponent::Resource& resource)
{
    return { resource.data.data(), resource.data.size() };
}
} // namespace

TEST (PageResources, ServesTheEightFilesAtTheirPaths)
{
    struct Case
    {
        const char* path;
        const char* mime;
        const char* resourceName;
        const char* fileName;
    };
    const Case cases[] = {
        { "/index.html", "text/html", "index_html", "index.html" },
        { "/js/juce/index.js", "text/javascript", "index_js", "index.js" },
        { "/js/juce/check_native_interop.js", "text/javascript", "check_native_interop_js", "check_native_interop.js" },
        { "/js/constants.js", "text/javascript", "constants_js", "constants.js" },
        { "/js/tuning-panel.js", "text/javascript", "tuningpanel_js", "tuning-panel.js" },
        { "/css/tuning-panel.css", "text/css", "tuningpanel_css", "tuning-panel.css" },
        { "/img/paper.jpg", "image/jpeg", "paper_jpg", "paper.jpg" },
        { "/img/shell.png", "image/png", "shell_png", "shell.png" },
    };

    ASSERT_EQ (BinaryData::namedResourceListSize, 8);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.path);
        const auto resource = PageResources::getResource (c.path);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, c.mime);

        // The table, its two lookups and the provider agree on every file, in the same order.
        EXPECT_STREQ (BinaryData::namedResourceList[i], c.resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], c.fileName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (c.resourceName), c.fileName);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (c.resourceName, size);
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (bytesOf (*resource), juce::MemoryBlock (data, (size_t) size));
    }
}

// The page goes in built from its markup, modules and style sheets, and shrunk; building must keep
// every element the scripts look up and every text a user reads, and must actually shrink.
TEST (PageResources, TheEmbeddedPageIsTheSourcePageShrunk)
{
    const auto page = PageResources::getResource ("/index.html");
    ASSERT_TRUE (page.has_value());
    const auto embedded = juce::String::fromUTF8 (reinterpret_cast<const char*> (page->data.data()), (int) page->data.size());
    const auto source = sourceFile ("ui/index.html").loadFileAsString();
    ASSERT_TRUE (source.isNotEmpty());

    const auto attributeValues = [] (const juce::String& html, const juce::String& attribute)
    {
        juce::StringArray values;
        const auto opening = " " + attribute + "=\"";
        for (auto at = html.indexOf (opening); at >= 0; at = html.indexOf (at + 1, opening))
            values.add (html.substring (at + opening.length()).upToFirstOccurrenceOf ("\"", false, false));
        return values;
    };
    for (const auto* attribute : { "id", "aria-label", "data-help", "title" })
    {
        SCOPED_TRACE (attribute);
        const auto wanted = attributeValues (source, attribute);
        EXPECT_FALSE (wanted.isEmpty());
        EXPECT_EQ (attributeValues (embedded, attribute), wanted);
    }
    size_t sourceBytes = source.getNumBytesAsUTF8();
    for (const auto& folder : { "ui/js/page", "ui/css/page" })
        for (const auto& file : sourceFile (folder).findChildFiles (juce::File::findFiles, false))
            sourceBytes += (size_t) file.getSize();
    sourceBytes += (size_t) sourceFile ("ui/css/page.css").getSize();
    EXPECT_LT (embedded.getNumBytesAsUTF8(), sourceBytes);
    // The markup's references to its modules and styles are replaced by what they hold.
    for (const auto* reference : { "/js/page/main.js", "/js/page/problems.js", "/css/page.css" })
    {
        EXPECT_TRUE (source.contains (reference)) << reference;
        EXPECT_FALSE (embedded.contains (reference)) << reference;
    }
}

TEST (PageResources, TheRootIsThePageAndEverythingElseIsNotFound)
{
    EXPECT_EQ (bytesOf (*PageResources::getResource ("/")), bytesOf (*PageResources::getResource ("/index.html")));

    for (const auto* path : { "/js/juce/", "", "index.html", "/INDEX.HTML", "/index.html?x=1", "/js/juce/index.js/",
                              "/../index.html", "/img/", "/favicon.ico" })
        EXPECT_FALSE (PageResources::getResource (path).has_value()) << path;
}

// A web view may assume Latin-1 for a page from the plug-in's private scheme and ignore the page's
// meta element (WebKitGTK does); only a byte-order mark outranks that, so the page must start with
// one, or its arrows, dashes and cent signs come out garbled. Scripts loaded as modules are always
// read as UTF-8 and need none.
TEST (PageResources, ThePageDeclaresItsEncodingBeforeAnythingElse)
{
    const auto page = PageResources::getResource ("/index.html");
    ASSERT_TRUE (page.has_value());
    ASSERT_GE (page->data.size(), 3u);
    EXPECT_EQ ((unsigned char) page->data[0], 0xEF);
    EXPECT_EQ ((unsigned char) page->data[1], 0xBB);
    EXPECT_EQ ((unsigned char) page->data[2], 0xBF);
}

TEST (PageResources, ImagesHaveTheirSizes)
{
    struct Case
    {
        const char* path;
        int width, height;
        bool alpha;
    };
    for (const auto& c : { Case { "/img/paper.jpg", 964, 598, false }, Case { "/img/shell.png", 586, 733, true } })
    {
        const auto resource = PageResources::getResource (c.path);
        ASSERT_TRUE (resource.has_value());
        const auto image = juce::ImageFileFormat::loadFrom (resource->data.data(), resource->data.size());
        ASSERT_TRUE (image.isValid()) << c.path;
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.hasAlphaChannel(), c.alpha);
    }
}

TEST (PageResources, NameLookupGoesByHashAlone)
{
    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource ("no_such_file", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("no_such_file"), nullptr);

    // "nM" and "ml" weigh the same in a 31-based hash, so this name finds the page; the file-name
    // lookup compares names exactly and does not.
    const auto* page = BinaryData::getNamedResource ("index_html", size);
    int collidingSize = 0;
    EXPECT_EQ (BinaryData::getNamedResource ("index_htnM", collidingSize), page);
    EXPECT_EQ (collidingSize, size);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("index_htnM"), nullptr);
}

TEST (RelayTable, RelaysEveryParameterOnceWithTheKindItsTypeNeeds)
{
    TessalineAudioProcessor processor;
    std::set<juce::String> ids;
    for (const auto& entry : relayTable)
    {
        SCOPED_TRACE (entry.parameterID);
        EXPECT_TRUE (ids.insert (entry.parameterID).second);
        auto* parameter = processor.getParameterTree().getParameter (entry.parameterID);
        ASSERT_NE (parameter, nullptr);

        const bool isBool = parameter->isBoolean();
        const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
        const auto expected = isBool ? RelayKind::toggle
                              : isChoice && juce::String (entry.parameterID) != "keyRoot" ? RelayKind::comboBox
                                                                                         : RelayKind::slider;
        EXPECT_EQ (entry.kind, expected);
    }
    EXPECT_EQ (ids.size(), (size_t) processor.getParameters().size());
    // In the host's order, so the page and the host count the same parameters.
    for (int i = 0; i < processor.getParameters().size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), juce::String (relayTable[(size_t) i].parameterID));
    }
}
