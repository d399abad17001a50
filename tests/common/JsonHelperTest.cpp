/*
 * Checks the JSON helpers: the builders give bare member or element text that the caller wraps in
 * braces or brackets, formatFixed prints a set number of decimals, and quote escapes text so the
 * framework's parser reads it back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/JsonHelper.h"

using JsonHelper::JsonArrayBuilder;
using JsonHelper::JsonObjectBuilder;

TEST (JsonHelper, BuildersWrapIntoObjectsAndArrays)
{
    // An empty builder gives empty text, so wrapping it yields an empty object or array.
    EXPECT_EQ ("{" + JsonObjectBuilder().str() + "}", "{}");
    EXPECT_EQ ("[" + JsonArrayBuilder().str() + "]", "[]");

    JsonObjectBuilder positions;
    // The third argument is the number of decimals: 0.5 at 4 prints as 0.5000.
    positions.add ("posA", 0.5, 4).add ("posB", 0.75, 4);
    EXPECT_EQ ("{" + positions.str() + "}", "{\"posA\":0.5000,\"posB\":0.7500}");

    JsonArrayBuilder array;
    array.add (JsonObjectBuilder().add ("name", juce::String ("a")).add ("isFactory", 1));
    array.add (JsonObjectBuilder().add ("n", -42));
    EXPECT_EQ ("[" + array.str() + "]", "[{\"name\":\"a\",\"isFactory\":1},{\"n\":-42}]");

    EXPECT_EQ (JsonHelper::arrayToJSON ({ 0.0, 701.955, 1200.0 }), "[0.000000,701.955000,1200.000000]");
    EXPECT_EQ (JsonHelper::arrayToJSON ({}), "[]");
}

TEST (JsonHelper, FixedDecimals)
{
    struct Case { double value; int decimals; const char* text; };
    // A value that rounds to zero prints with no minus sign (-0.001 at two places gives 0.00), but
    // -6e-7 at six places rounds to -0.000001; NaN and infinity print as zero.
    const Case cases[] = { { 261.6256, 2, "261.63" }, { 0.85, 3, "0.850" }, { -0.001, 2, "0.00" }, { -0.0, 3, "0.000" },
                           { -4e-7, 6, "0.000000" }, { -6e-7, 6, "-0.000001" }, { -0.5, 0, "0" }, { -0.51, 0, "-1" },
                           { 1.0 / 3.0, 6, "0.333333" }, { -1200.0, 1, "-1200.0" }, { 0.125, 2, "0.12" },
                           { 1.0e7, 1, "10000000.0" }, { std::nan (""), 2, "0.00" },
                           { std::numeric_limits<double>::infinity(), 1, "0.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (JsonHelper::formatFixed (c.value, c.decimals), c.text) << c.value << " at " << c.decimals;
}

TEST (JsonHelper, EveryCharacterAFileNameCanCarryGivesValidJson)
{
    auto awkward = juce::String::fromUTF8 ("q\"uote \\back/slash \xc3\xa9 ");
    // Every control character from 1 to 31, then DEL, goes into the name, so the round trip covers
    // each of them.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        awkward += c;
    awkward += juce::juce_wchar (0x7f);

    EXPECT_EQ (JsonHelper::quote ("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");

    const auto text = "[" + JsonArrayBuilder().add (JsonObjectBuilder().add ("name", awkward)).str() + "]";
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (text, parsed).wasOk()) << text;
    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed[0]["name"].toString(), awkward);
}
