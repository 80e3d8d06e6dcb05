/*
 * Checks that assigned bytes survive a round trip, and that input which is malformed or has no
 * 1252 form is refused with the output left as it was.
 */
#include "platform/text_edge.h"

#include <gtest/gtest.h>

TEST(TextEdge, AnsiRoundTripsThroughUtf8)
{
    std::string all;
    // The five skipped bytes are unassigned: they turn into U+FFFD, which has no way back.
    for (int c = 1; c < 256; ++c)
        if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            all += static_cast<char>(c);
    std::string back;
    ASSERT_TRUE(platform::Utf8ToAnsi(platform::AnsiToUtf8(all), back));
    EXPECT_EQ(all, back);
}

TEST(TextEdge, KnownCharacters)
{
    EXPECT_EQ(platform::AnsiToUtf8("\x80"), "\xE2\x82\xAC");    // euro sign
    EXPECT_EQ(platform::AnsiToUtf8("\xC4"), "\xC3\x84");        // A umlaut
    std::string out = "unchanged";
    EXPECT_FALSE(platform::Utf8ToAnsi("\xE4\xB8\xAD", out));     // CJK: no 1252 form
    EXPECT_FALSE(platform::Utf8ToAnsi("\xC3", out));             // truncated sequence
    EXPECT_FALSE(platform::Utf8ToAnsi("\xC0\x80", out));         // overlong NUL
    EXPECT_EQ(out, "unchanged");
}
