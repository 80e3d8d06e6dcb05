// The rich-text memo value: its layout written and read back, and values
// whose header, font table or lengths do not fit refused with their reason.
#include "rich_text_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "rich_text_fuzz_entry.h"

namespace {

// Builds one sound value for the tests. Each font entry takes 34 bytes, filled with a running
// count so that the entries aren't blank. The buffer gets its size from ValueSize before Write
// fills it, so the two must agree on the layout.
std::vector<uint8_t> Value(uint16_t fonts, const std::string& body, const char* name = "Body") {
    std::vector<uint8_t> f(34u * fonts);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> out(rich_text::ValueSize(fonts, static_cast<uint32_t>(body.size())));
    rich_text::Write(out.data(), 0x11223344, 77, name, f.data(), fonts,
                     reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
    return out;
}

TEST(RichTextValue, LayoutByteForByte) {
    const std::vector<uint8_t> v = Value(1, "xyz");
    ASSERT_EQ(v.size(), 112u);  // 65 + 8 + 34 + 2 + 3
    // Numbers are stored low byte first. The 23 at offset 4 is the header size, so the database
    // handle starts at offset 23, the document id at 27 and the name at 31, inside a fixed part
    // that ends at 65.
    const uint8_t head[] = {112, 0, 0, 0, 23, 0, 0xCD, 0xAB, 0, 0, 'V', 'R', 'T', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x44, 0x33, 0x22, 0x11, 77, 0, 0, 0, 'B', 'o', 'd', 'y', 0};
    EXPECT_EQ(std::memcmp(v.data(), head, sizeof head), 0);
    // Four 16-bit words: a leading 1, the signature 0xFF8B, the length 40 and the font count 1.
    // The length leaves out the leading word: 6 bytes for the other three words plus 34 for one
    // font make 40.
    const uint8_t fonts[] = {1, 0, 0x8B, 0xFF, 40, 0, 1, 0};
    EXPECT_EQ(std::memcmp(v.data() + 65, fonts, sizeof fonts), 0);
    // The font entries start at 73, so with one font this word is at 107 and the body at 109.
    EXPECT_EQ(v[73 + 34], 1);
    EXPECT_EQ(v[74 + 34], 0);
    EXPECT_EQ(std::string(v.end() - 3, v.end()), "xyz");

    rich_text::RichTextMemoValue parts;
    ASSERT_EQ(rich_text::Read(v.data(), v.size(), parts), rich_text::ReadResult::kOk);
    EXPECT_EQ(parts.database, 0x11223344u);
    EXPECT_EQ(parts.documentId, 77u);
    EXPECT_STREQ(parts.itemName, "Body");
    EXPECT_EQ(parts.fontCount, 1);
    EXPECT_EQ(parts.fontTableLength, 40u);
    // The body ends with the buffer and has no terminator, so it must be taken by its length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parts.body), parts.bodyLength), "xyz");
}

TEST(RichTextValue, LongNamesAreCutAndEmptyValuesRead) {
    const std::vector<uint8_t> v = Value(0, "", "A_name_that_is_longer_than_thirty_two_characters");
    rich_text::RichTextMemoValue parts;
    ASSERT_EQ(rich_text::Read(v.data(), v.size(), parts), rich_text::ReadResult::kOk);
    EXPECT_EQ(std::strlen(parts.itemName), 32u);
    EXPECT_EQ(parts.bodyLength, 0u);
    EXPECT_EQ(v.size(), rich_text::kMinimumSize);
}

TEST(RichTextValue, DamagedValuesAreRefused) {
    using R = rich_text::ReadResult;
    // One kind of damage done to a sound value, with the reason Read must give for refusing it.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;  // 4, 2 or 1 bytes; 0 cuts the value to `at` bytes
        R expected;
    } cases[] = {
        {"total past the value", 0, 500, 4, R::kTruncated},
        {"total below the fixed part", 0, 60, 4, R::kDamaged},
        {"magic of another picture value", 6, 0xABCE, 4, R::kWrongMagic},
        {"header size", 4, 24, 2, R::kNotMemoValue},
        {"another tag", 10, 'O', 1, R::kNotRichText},
        {"font table signature", 67, 0x1234, 2, R::kDamaged},
        {"font count past the end", 71, 9, 2, R::kDamaged},
        {"font length and count disagree", 69, 6, 2, R::kDamaged},
        {"cut inside the header", 20, 0, 0, R::kNotMemoValue},
        {"cut before the total", 90, 0, 0, R::kTruncated},
    };
    // This value is 65 + 8 + 34 + 2 + 4 = 113 bytes long, so a total of 500, or a cut to 90 bytes,
    // leaves the stated total larger than the buffer.
    const std::vector<uint8_t> good = Value(1, "body");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so its result comes from that damage alone.
        std::vector<uint8_t> v = good;
        if (c.width == 4) bytes::Put32(v.data() + c.at, c.value);
        if (c.width == 2) bytes::Put16(v.data() + c.at, c.value);
        if (c.width == 1) v[c.at] = static_cast<uint8_t>(c.value);
        if (c.width == 0) v.resize(c.at);
        rich_text::RichTextMemoValue parts;
        EXPECT_EQ(rich_text::Read(v.data(), v.size(), parts), c.expected);
    }
    // The tag is compared without regard to case.
    std::vector<uint8_t> lower = good;
    std::memcpy(lower.data() + 10, "vrtf", 4);
    rich_text::RichTextMemoValue parts;
    EXPECT_EQ(rich_text::Read(lower.data(), lower.size(), parts), R::kOk);
}

// The fuzz entry over random mutations of a sound value (the libFuzzer
// binary runs it longer where clang is installed).
TEST(RichTextValue, MutatedValuesStayInside) {
    const std::vector<uint8_t> good = Value(2, "some body text");
    // The fixed seed gives the same mutations on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> v = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) v[random() % v.size()] = static_cast<uint8_t>(random());
        // About one round in four is also cut short, possibly to nothing. This comes after the
        // edits because they take a remainder by the size, which must not be zero.
        if (random() % 4 == 0) v.resize(random() % v.size());
        FuzzRichTextValue(v.data(), v.size());
    }
}

}  // namespace
