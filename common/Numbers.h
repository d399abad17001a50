#pragma once

#include <juce_core/juce_core.h>

// Lenient number reading for text from outside: leading white space is skipped, the number ends
// where the text stops being one, and text without a number reads as 0, as the framework's
// conversions do. Unlike them, no input overflows an integer on the way (a pitch line with the
// exponent 1e3080119200 did), the decimal point is a point whatever the C locale, and results
// are correctly rounded.
namespace Numbers
{
// "nan" and "inf" (any case, after an optional sign) read as themselves; callers that cannot use
// them check with std::isfinite. Out-of-range magnitudes give infinity or zero.
double leadingDouble (const juce::String& text) noexcept;

// C atoi, but saturating at the int range instead of overflowing.
int leadingInt (const juce::String& text) noexcept;

// A finite value as plain decimal text that leadingDouble reads back as the very same value: six
// decimals when they suffice (the form files and states usually carry), else as many as it takes.
juce::String exactDecimal (double value);
} // namespace Numbers
