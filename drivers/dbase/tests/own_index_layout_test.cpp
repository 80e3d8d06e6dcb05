// The own index file's records byte by byte, its header checks, the record
// checksum and the time stamps.
#include <gtest/gtest.h>

#include <cstring>

#include "own_index_layout.h"

using namespace lqdbf;

// Checks the layout functions in memory, without a table: headers computed from a field count,
// headers and sequence entries written to bytes and read back, the refusal of inconsistent
// headers, the record checksum and the time stamps. NewIndexHeader gives the consistent header
// that the later header tests alter, and CheckIndexHeader judges a header against a file size in
// bytes. The directory size is the larger of fields + 50 and fields * 2, which is why 50 and 51
// fields are both tried: they give 100 and 102.
TEST(OwnIndexLayout, NewHeadersFollowTheFieldCount) {
    struct Case {
        uint32_t fields;
        uint16_t directory, fieldTable, firstNode;
    };
    for (const Case& c : {Case{20, 70, 1312, 9}, Case{50, 100, 1792, 12}, Case{51, 102, 1824, 12},
                          Case{255, 510, 8352, 36}}) {
        SCOPED_TRACE(c.fields);
        const IndexFileHeader h = NewIndexHeader(c.fields);
        EXPECT_EQ(h.directorySize, c.directory);
        EXPECT_EQ(h.fieldTableOffset, c.fieldTable);
        EXPECT_EQ(h.textOffset, c.fieldTable + 90 * c.fields);
        EXPECT_EQ(h.exprOffset, h.textOffset + 1024);
        EXPECT_EQ(h.firstNode, c.firstNode);
        EXPECT_GE(h.firstNode * 1024u, h.exprOffset + 4096u);
        EXPECT_EQ(CheckIndexHeader(h, h.firstNode * 1024u), 0);
    }
}

TEST(OwnIndexLayout, HeaderRoundTripsAtItsOffsets) {
    IndexFileHeader h = NewIndexHeader(3);
    h.lastId = 0x01020304;
    // The nine sums take 16 bits each, so the last one lies at 44 and 45, just before the flags.
    h.checksum[8] = 0xBEEF;
    h.flags = 1;
    h.password[16] = 0x77;
    std::memcpy(h.language, "deu", 3);
    h.deletedCount = 5;
    h.recordCount = 0xA0B0C0D0;
    uint8_t b[kIdxHeaderSize];
    WriteIndexHeader(h, b);
    EXPECT_EQ(b[22], 4);
    EXPECT_EQ(b[25], 1);
    EXPECT_EQ(b[44] | (b[45] << 8), 0xBEEF);
    EXPECT_EQ(b[46], 1);
    EXPECT_EQ(b[83], 0x77);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 84), 3), "deu");
    EXPECT_EQ(b[103], 3);
    EXPECT_EQ(b[105], 53);
    EXPECT_EQ(b[130], 0xA0);
    const IndexFileHeader back = ReadIndexHeader(b);
    uint8_t again[kIdxHeaderSize];
    WriteIndexHeader(back, again);
    // Comparing the bytes of a second write shows any stored field that reading lost or misplaced.
    EXPECT_EQ(std::memcmp(b, again, kIdxHeaderSize), 0);

    SequenceEntry s;
    s.field = 2;
    s.next = -7;
    s.step = 3;
    uint8_t e[kIdxSequenceSize];
    WriteSequenceEntry(s, e);
    // -7 is 0xFFFFFFF9, whose low byte comes first. Bytes 11 and 15 are the top bytes of the two
    // limits.
    EXPECT_EQ(e[4], 0xF9);
    EXPECT_EQ(e[11], 0x80);   // no upper limit: the smallest value
    EXPECT_EQ(e[15], 0x7F);   // no lower limit: the largest value
    EXPECT_EQ(ReadSequenceEntry(e).next, -7);
}

TEST(OwnIndexLayout, InconsistentHeadersAreRefused) {
    using Damage = void (*)(IndexFileHeader&);
    const std::vector<std::pair<const char*, Damage>> cases = {
        {"directory size", [](IndexFileHeader& h) { h.directorySize = 2; }},
        {"field table", [](IndexFileHeader& h) { h.fieldTableOffset += 16; }},
        {"no fields", [](IndexFileHeader& h) { h.fieldCount = 0; }},
        {"text used", [](IndexFileHeader& h) { h.textUsed = 2000; }},
        {"expression used", [](IndexFileHeader& h) { h.exprUsed = 5000; }},
        {"node size", [](IndexFileHeader& h) { h.nodeSize = 0; }},
        {"leaf size", [](IndexFileHeader& h) { h.leafSize = 3000; }},
        {"first node", [](IndexFileHeader& h) { h.firstNode = 2; }},
        {"blocks past the end", [](IndexFileHeader& h) { h.blockCount += 8; }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        IndexFileHeader h = NewIndexHeader(10);
        damage(h);
        // The file size comes from a fresh header, because the damage may have changed
        // h.firstNode. It ends exactly at the first node, so even a few extra blocks lie past the
        // end.
        EXPECT_EQ(CheckIndexHeader(h, NewIndexHeader(10).firstNode * 1024u), kIdxCheckFailed);
    }
}

TEST(OwnIndexLayout, ChecksumSpreadsBytesOverNineSums) {
    // The leading blank enters no sum. Counting starts at the byte after it, so 1 goes to sum 1, 9
    // to sum 0 and 10 to sum 1 again.
    const uint8_t image[] = {' ', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    RecordChecksum sum{};
    AddToChecksum(sum, 1, image, sizeof image, +1);
    // Record 1: byte k goes into sum (1 + k) mod 9.
    EXPECT_EQ(sum, (RecordChecksum{9, 1 + 10, 2 + 11, 3, 4, 5, 6, 7, 8}));
    AddToChecksum(sum, 5, image, sizeof image, +1);
    // Taking record 1 out again must leave what record 5 gives alone, whatever the order of the
    // calls.
    AddToChecksum(sum, 1, image, sizeof image, -1);
    RecordChecksum five{};
    AddToChecksum(five, 5, image, sizeof image, +1);
    EXPECT_EQ(sum, five);
    // For record 5 the first byte goes to sum 5, and so does the tenth: (5 + 9) mod 9 = 5.
    EXPECT_EQ(five[5], 1 + 10);
    RecordChecksum wraps{};
    const uint8_t big[] = {' ', 0xFF};
    for (int i = 0; i < 300; ++i) AddToChecksum(wraps, 9, big, 2, +1);
    // The sums wrap at 16 bits: 300 * 255 = 76500 leaves 10964.
    EXPECT_EQ(wraps[0], (300 * 0xFF) % 65536);
}

TEST(OwnIndexLayout, StampsOrderByTheirWords) {
    SYSTEMTIME a{2024, 3, 0, 9, 13, 5, 30, 250};
    const IndexTimeStamp s = StampFromSystemTime(a);
    // Each pair of bytes is a little-endian word with the larger unit in the high byte: year,
    // month and day, hour and minute, seconds and hundredths. 2024 is 0x07E8, and 250 milliseconds
    // become 25.
    EXPECT_EQ(s, (IndexTimeStamp{0xE8, 0x07, 9, 3, 5, 13, 25, 30}));
    const SYSTEMTIME back = SystemTimeFromStamp(s);
    EXPECT_EQ(back.wHour, 13);
    EXPECT_EQ(back.wMilliseconds, 250);
    // Each time raises one unit and lowers the smaller ones, so a comparison that weighed the
    // units in the wrong order would fail.
    const std::vector<SYSTEMTIME> later = {{2025, 1, 0, 1, 0, 0, 0, 0}, {2024, 4, 0, 1, 0, 0, 0, 0},
                                           {2024, 3, 0, 10, 0, 0, 0, 0}, {2024, 3, 0, 9, 14, 0, 0, 0},
                                           {2024, 3, 0, 9, 13, 6, 0, 0}, {2024, 3, 0, 9, 13, 5, 31, 0}};
    for (const SYSTEMTIME& t : later) EXPECT_EQ(CompareStamps(StampFromSystemTime(t), s), 1);
    EXPECT_EQ(CompareStamps(s, s), 0);
}
