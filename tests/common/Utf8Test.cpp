/*
 * Checks Utf8::isValid and Utf8::decode against one table of well-formed and malformed byte
 * strings, and both must give the table's verdict for each entry. It then checks that decoding
 * counts characters and round-trips the bytes, and how escapeBytes writes bytes for messages.
 */
#include <gtest/gtest.h>

#include "common/Utf8.h"

#include <string>

namespace
{
struct Case
{
    const char* what;
    std::string bytes;
    bool valid;
};

// Valid entries sit on the edges just outside the surrogates and at U+10FFFF. Invalid ones cover
// truncation, overlong forms, surrogates, values past U+10FFFF and stray leads; a zero byte inside
// the text is refused too.
const Case cases[] = {
    { "empty", "", true },
    { "ASCII", "1/1 701.955", true },
    { "two-byte", "\xc3\xa9", true },
    { "three-byte", "\xe2\x82\xac", true },
    { "four-byte", "\xf0\x9f\x8e\xb9", true },
    { "last before the surrogates", "\xed\x9f\xbf", true },
    { "first after the surrogates", "\xee\x80\x80", true },
    { "highest code point", "\xf4\x8f\xbf\xbf", true },
    { "byte-order mark", "\xef\xbb\xbf" "a", true },
    { "lone continuation byte", "1\xac", false },
    { "lead byte followed by a lead byte", "\xe9\xedJ", false },
    { "lead byte followed by ASCII", "\xc3(", false },
    { "truncated two-byte", "x\xc3", false },
    { "truncated three-byte", "x\xe2\x82", false },
    { "truncated four-byte", "\xf0\x9f\x8e", false },
    { "overlong two-byte", "\xc0\xaf", false },
    { "overlong two-byte, highest", "\xc1\xbf", false },
    { "overlong three-byte", "\xe0\x80\xaf", false },
    { "overlong four-byte", "\xf0\x80\x80\xaf", false },
    { "surrogate", "\xed\xa0\x80", false },
    { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
    { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
    { "0xff", "a\xff", false },
    { "zero byte inside", std::string ("a\0b", 3), false },
    { "Latin-1 text", "caf\xe9", false },
};
} // namespace

TEST (Utf8, AcceptsExactlyWellFormedText)
{
    for (const auto& c : cases)
    {
        EXPECT_EQ (Utf8::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        // decode returns an empty optional exactly where isValid says no.
        EXPECT_EQ (Utf8::decode (c.bytes.data(), c.bytes.size()).has_value(), c.valid) << c.what;
    }
}

TEST (Utf8, DecodesWhatItAccepts)
{
    const std::string text = "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb9";
    const auto decoded = Utf8::decode (text.data(), text.size());
    ASSERT_TRUE (decoded.has_value());
    // The text is 10 bytes but 5 characters, so length counts code points.
    EXPECT_EQ (decoded->length(), 5);
    EXPECT_EQ (std::string (decoded->toRawUTF8()), text);
}

TEST (Utf8, EscapesBytesForMessages)
{
    const std::string bytes = "a\x80 b\\\n";
    // Printable bytes stay; 0x80 becomes \x80, and the backslash and newline also become escapes
    // (\x5c, \x0a) with two lowercase hex digits.
    EXPECT_EQ (Utf8::escapeBytes (bytes.data(), bytes.size()), "a\\x80 b\\x5c\\x0a");
}
