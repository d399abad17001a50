#include <gtest/gtest.h>

#include "presets/PresetManager.h"

#include <juce_core/juce_core.h>

namespace
{
// The description the LV2 build writes beside the plug-in, as hosts read it.
juce::File lv2Bundle()
{
    return juce::File (TESSALINE_BINARY_DIR).getChildFile ("Tessaline_artefacts/Release/LV2/Tessaline.lv2");
}
} // namespace

TEST (Lv2Description, ListsTheFactoryPresetsByNameAndNamesItsMaker)
{
    const auto manifest = lv2Bundle().getChildFile ("manifest.ttl");
    const auto dsp = lv2Bundle().getChildFile ("dsp.ttl");
    if (! manifest.existsAsFile() || ! dsp.existsAsFile())
        GTEST_SKIP() << "no LV2 bundle in this build folder (the sanitizer build makes none)";

    const auto text = manifest.loadFileAsString();
    const auto& table = PresetManager::getFactoryPresetData();
    int searchFrom = 0;
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Each preset, in table order, is labelled with its name and selects its program.
        const auto label = "rdfs:label \"" + juce::String (table[i].name) + "\" ;";
        const auto program = "<urn:brenvale:tessaline:Program> \"" + juce::String (i) + "\"^^xsd:int";
        const int at = text.indexOf (searchFrom, label);
        ASSERT_GE (at, 0) << table[i].name;
        EXPECT_TRUE (text.substring (at + label.length()).trimStart().startsWith ("state:state [ " + program))
            << table[i].name;
        searchFrom = at + label.length();
    }
    EXPECT_FALSE (text.contains ("rdfs:label \"\""));

    // Hosts show the maker with a working address and home page, and a description.
    const auto description = dsp.loadFileAsString();
    EXPECT_TRUE (description.contains ("foaf:homepage <https://"));
    EXPECT_TRUE (description.contains ("foaf:mbox <mailto:"));
    EXPECT_FALSE (description.contains ("<>"));
    EXPECT_FALSE (description.contains ("doap:description \"Tessaline\""));
    EXPECT_TRUE (description.contains ("a lv2:InstrumentPlugin"));
}
