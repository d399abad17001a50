/*
 * Checks the number readers: leadingDouble and leadingInt read the number at the start of a string
 * and ignore whatever follows it. leadingDouble does not overflow on huge exponents or long digit
 * runs, and leadingInt saturates at the int limits. exactDecimal writes a double as plain decimal
 * text that reads back to the same bits.
 */
#include <gtest/gtest.h>

#include "common/Numbers.h"

#include <cmath>
#include <limits>
#include <string>

TEST (Numbers, LeadingDoubleReadsLikeTheFrameworkWithoutOverflowing)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Runs of 100000 digits check that a long mantissa neither overflows nor loses its value.
    const std::string manyNines (100000, '9'), manyZeros (100000, '0');
    // The last case applies the exponent to the whole digit run: 100000 nines are about 1e100000,
    // and e-99990 brings that down to 1e10.
    const struct { std::string text; double value; } cases[] = {
        { "701.955 ! 3/2", 701.955 },
        { "  \t1.5abc", 1.5 },
        { "+2", 2.0 },
        { "-0.25e1", -2.5 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "1e", 1.0 },          // an exponent without digits is not part of the number
        { "1e+", 1.0 },
        { "2E-1", 0.2 },
        { "1,5", 1.0 },
        { "0.1", 0.1 },         // correctly rounded
        { "3.14159265358979323846264338", 3.141592653589793 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "-", 0.0 },
        { ".", 0.0 },
        { "0x10", 0.0 },
        { "-inf", -inf },
        { "Infinity", inf },
        { "1e308", 1e308 },
        { "1e309", inf },
        { "0.1e310", inf },
        { "1e3080119200", inf },        // overflowed an int inside the framework's reader
        { "-1e3080119200", -inf },
        { "1e-3080119200", 0.0 },
        { "1e-99999999999999999999999", 0.0 },
        { manyNines, inf },
        { manyZeros + "1.5", 1.5 },
        { "0." + manyZeros + "1", 0.0 },
        { manyNines + "e-99990", 1e10 },
    };
    for (const auto& c : cases)
    {
        const double value = Numbers::leadingDouble (juce::String (c.text));
        // Infinities and zeros must match exactly; any other value may differ by one part in 1e15.
        if (std::isinf (c.value) || juce::exactlyEqual (c.value, 0.0))
            EXPECT_EQ (value, c.value) << c.text.substr (0, 40);
        else
            EXPECT_NEAR (value, c.value, std::abs (c.value) * 1e-15) << c.text.substr (0, 40);
    }
    EXPECT_TRUE (std::isnan (Numbers::leadingDouble ("nan")));
    EXPECT_TRUE (std::isnan (Numbers::leadingDouble (" -NaN")));
    // Negative zero keeps its sign when read.
    EXPECT_TRUE (std::signbit (Numbers::leadingDouble ("-0.0")));
}

TEST (Numbers, LeadingIntSaturates)
{
    // Reading stops at the first non-digit, so -3.9 gives -3; values past the int range clamp to
    // the nearest limit.
    const struct { const char* text; int value; } cases[] = {
        { " 12x", 12 }, { "+7", 7 }, { "-3.9", -3 }, { "x", 0 }, { "", 0 },
        { "2147483647", 2147483647 }, { "2147483648", 2147483647 }, { "99999999999999999999", 2147483647 },
        { "-2147483648", -2147483647 - 1 }, { "-99999999999999999999", -2147483647 - 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Numbers::leadingInt (c.text), c.value) << c.text;
}

TEST (Numbers, ExactDecimalReadsBackAsTheSameValue)
{
    const struct { double value; const char* text; } cases[] = {
        { 440.0, "440.000000" },
        { 261.625565, "261.625565" },
        { 261.6255653005986, "261.6255653005986" },
        { 1.0e-7, "0.0000001" },
        { -0.0, "0.000000" },
        { 5.0e-324, nullptr },
        { 1.7976931348623157e308, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto text = Numbers::exactDecimal (c.value);
        // The tiniest and largest doubles have no expected text; for them only the round trip and
        // the absence of an exponent are checked.
        if (c.text != nullptr)
        {
            EXPECT_EQ (text, juce::String (c.text));
        }
        EXPECT_TRUE (juce::exactlyEqual (Numbers::leadingDouble (text), c.value)) << text;
        EXPECT_FALSE (text.containsAnyOf ("eE")) << text;
    }
}
