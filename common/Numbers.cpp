#include "common/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace Numbers
{
namespace
{
    bool isSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    bool startsWithIgnoringCase (const char* p, const char* word) noexcept
    {
        for (; *word != 0; ++p, ++word)
            if (*p == 0 || (*p | 0x20) != *word)
                return false;
        return true;
    }
    // Moves past leading white space and a sign; true for a minus.
    bool skipSpaceAndSign (const char*& p) noexcept
    {
        while (isSpace (*p))
            ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        return negative;
    }
} // namespace

double leadingDouble (const juce::String& text) noexcept
{
    const char* p = text.toRawUTF8();
    const bool negative = skipSpaceAndSign (p);

    if (startsWithIgnoringCase (p, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithIgnoringCase (p, "inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // A short, clean text for from_chars: leading zeros dropped, at most `keep` digits on either
    // side of the point (far beyond the 17 that decide a double), integer digits beyond that moved
    // into the exponent, and the exponent itself saturated.
    constexpr size_t keep = 800;
    std::string integerPart, fractionPart;
    long long exponent = 0;
    bool anyDigit = false;

    for (; isDigit (*p); ++p)
    {
        anyDigit = true;
        if (integerPart.empty() && *p == '0')
            continue;
        if (integerPart.size() < keep)
            integerPart += *p;
        else
            exponent = std::min (exponent + 1, 1000000LL);
    }
    if (*p == '.')
        for (++p; isDigit (*p); ++p)
        {
            anyDigit = true;
            if (fractionPart.size() < keep)
                fractionPart += *p;
        }
    if (! anyDigit)
        return 0.0;

    if ((*p == 'e' || *p == 'E') && (isDigit (p[1]) || ((p[1] == '-' || p[1] == '+') && isDigit (p[2]))))
    {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        long long written = 0;
        for (; isDigit (*p); ++p)
            written = std::min (written * 10 + (*p - '0'), 1000000LL);
        exponent += negativeExponent ? -written : written;
    }

    const auto number = (integerPart.empty() ? std::string ("0") : integerPart) + "." + fractionPart + "0e"
                        + std::to_string (exponent);

    double value = 0.0;
    const auto result = std::from_chars (number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = (long long) integerPart.size() + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (result.ec != std::errc())
        return 0.0;

    return negative ? -value : value;
}

int leadingInt (const juce::String& text) noexcept
{
    const char* p = text.toRawUTF8();
    const bool negative = skipSpaceAndSign (p);

    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long value = 0;
    for (; isDigit (*p); ++p)
        value = std::min (limit, value * 10 + (*p - '0'));

    if (negative)
        return (int) -value;
    return (int) std::min (value, (long long) std::numeric_limits<int>::max());
}

juce::String exactDecimal (double value)
{
    // Fixed notation, so every reader of the format (not only this one) takes the number. The
    // widest shortest form, near the largest double, takes some 310 characters.
    char text[400];
    const auto write = [&] (auto... precision)
    {
        const auto result = std::to_chars (text, text + sizeof (text), value + 0.0, std::chars_format::fixed, precision...);
        return result.ec == std::errc() ? juce::String (text, (size_t) (result.ptr - text)) : juce::String ("0");
    };

    if (! std::isfinite (value))
        return "0";
    if (auto six = write (6); juce::exactlyEqual (leadingDouble (six), value))
        return six;
    return write(); // the shortest text that reads back exactly
}
} // namespace Numbers
