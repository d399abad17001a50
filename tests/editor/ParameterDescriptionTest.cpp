/*
 * Checks that ParameterDescription::describe() mirrors the processor's parameters, and that the
 * page receives that same description as a JavaScript module. The first test walks the host's
 * parameter list by index. It compares each parameter with its entry in the "relays" array and
 * with its row in the "parameters" object, which is keyed by ID. The second test fetches the
 * module at pagePath, strips the export prefix and trailing semicolon, and checks that the parsed
 * JSON serialises exactly like a fresh description.
 */
#include <gtest/gtest.h>

#include "editor/ParameterDescription.h"
#include "editor/ResourceProvider.h"
#include "plugin/PluginProcessor.h"

// The page builds its knobs, selects and read-outs from the description, so the description must
// say exactly what the host sees: the same parameters in the same order, with their ranges,
// defaults and choice texts.
TEST (ParameterDescription, SaysWhatTheHostSeesForEveryParameter)
{
    TessalineAudioProcessor processor;
    const auto description = ParameterDescription::describe();
    // The relay array runs in host order, so its length must equal the parameter count before it
    // is indexed by i below.
    const auto* relays = description["relays"].getArray();
    ASSERT_NE (relays, nullptr);
    const auto& params = processor.getParameters();
    ASSERT_EQ (relays->size(), params.size());

    for (int i = 0; i < params.size(); ++i)
    {
        // Only ranged parameters expose an ID and a normalisable range, so any other kind fails
        // the test here.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        const auto id = p->getParameterID();
        SCOPED_TRACE (id);
        EXPECT_EQ ((*relays)[i]["id"].toString(), id);

        // Rows are found by ID rather than by position; parameterIndex ties each row back to the
        // host index.
        const auto row = description["parameters"][juce::Identifier (id)];
        ASSERT_TRUE (row.isObject());
        EXPECT_EQ ((int) row["parameterIndex"], i);
        EXPECT_EQ (row["name"].toString(), p->getName (100));
        EXPECT_EQ (row["label"].toString(), p->getLabel());
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ ((float) (double) row["start"], range.start);
        EXPECT_FLOAT_EQ ((float) (double) row["end"], range.end);
        EXPECT_FLOAT_EQ ((float) (double) row["interval"], range.interval);
        EXPECT_FLOAT_EQ ((float) (double) row["skew"], range.skew);
        // getDefaultValue is normalised to 0..1, so it is mapped back to real units to match the
        // row's default.
        const float defaultValue = p->convertFrom0to1 (p->getDefaultValue());
        if (p->isBoolean())
        {
            EXPECT_EQ (row["kind"].toString(), "bool");
            // Boolean defaults are stored as true/false, so a normalised default above one half
            // counts as on.
            EXPECT_EQ ((bool) row["default"], defaultValue > 0.5f);
        }
        else
        {
            // The tolerance absorbs float-to-double rounding through JSON.
            EXPECT_NEAR ((double) row["default"], defaultValue, 1.0e-4);
        }

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            EXPECT_EQ (row["kind"].toString(), "choice");
            const auto* texts = row["choices"].getArray();
            const auto* pageTexts = row["pageChoices"].getArray();
            ASSERT_NE (texts, nullptr);
            ASSERT_NE (pageTexts, nullptr);
            ASSERT_EQ (texts->size(), choice->choices.size());
            // Only the length of pageChoices is checked, because page texts may be shortened, as
            // with "Metallic Res." below.
            EXPECT_EQ (pageTexts->size(), choice->choices.size());
            for (int c = 0; c < texts->size(); ++c)
                EXPECT_EQ ((*texts)[c].toString(), choice->choices[c]);
        }
        // Every parameter the page shows explains itself in help mode.
        EXPECT_TRUE (row["help"].toString().isNotEmpty());
        EXPECT_TRUE (row["group"].toString().isNotEmpty());
    }
}

// The page imports the description as a module from the editor's own resources; the module holds
// the same JSON the page's tests read.
TEST (ParameterDescription, IsServedToThePageAsAModule)
{
    const auto resource = PageResources::getResource (ParameterDescription::pagePath);
    ASSERT_TRUE (resource.has_value());
    EXPECT_EQ (resource->mimeType, "text/javascript");
    // The bytes are decoded with an explicit length because the resource is not null-terminated.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (resource->data.data()), (int) resource->data.size());
    const juce::String prefix ("export const PARAMETERS = ");
    ASSERT_TRUE (text.startsWith (prefix));
    ASSERT_TRUE (text.trimEnd().endsWithChar (';'));
    // Dropping the prefix, trailing whitespace and the final ';' leaves just the JSON literal.
    const auto json = text.substring (prefix.length()).trimEnd().dropLastCharacters (1);
    const auto parsed = juce::JSON::parse (json);
    // Comparing serialised forms ignores layout differences and still catches any change in
    // content.
    EXPECT_EQ (juce::JSON::toString (parsed), juce::JSON::toString (ParameterDescription::describe()));
    EXPECT_EQ (parsed["parameters"]["masterVolume"]["display"].toString(), "gain");
    EXPECT_EQ (parsed["parameters"]["wavetableBank"]["pageChoices"][13].toString(), "Metallic Res.");
    EXPECT_EQ (parsed["parameters"]["wavetableBank"]["choices"][13].toString(), "Metallic Resonance");
}
