#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// The code is built in layers, each using only those below it: common, tuning, dsp, synth, presets,
// plugin, editor, tools, and the plug-in's own entry (app) on top. An include that reaches up a
// layer ties the lower one to everything above it.
TEST (Layering, NoIncludeRunsBackUp)
{
    const juce::StringArray layers { "common", "tuning", "dsp", "synth", "presets", "plugin", "editor", "tools", "app" };
    const juce::File root (TESSALINE_SOURCE_DIR);
    int filesRead = 0;
    juce::StringArray upward;

    for (int rank = 0; rank < layers.size(); ++rank)
    {
        const auto folder = root.getChildFile (layers[rank]);
        ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.h;*.cpp"))
        {
            ++filesRead;
            juce::StringArray lines;
            file.readLines (lines);
            for (int n = 0; n < lines.size(); ++n)
            {
                const auto line = lines[n].trimStart();
                if (! line.startsWith ("#include \""))
                    continue;
                const auto included = line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
                const int includedRank = layers.indexOf (included.upToFirstOccurrenceOf ("/", false, false));
                if (included.contains ("/") && includedRank > rank)
                    upward.add (file.getRelativePathFrom (root) + ":" + juce::String (n + 1) + " includes " + included);
            }
        }
    }
    EXPECT_GT (filesRead, 50);
    EXPECT_TRUE (upward.isEmpty()) << upward.joinIntoString ("\n");
}
