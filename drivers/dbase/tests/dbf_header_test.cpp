// Header and descriptor parsing, and the names and descriptors of new tables.
#include <gtest/gtest.h>

#include "dbf_fixture.h"
#include "dbf_header.h"

using namespace lqdbf;

namespace {

// Parses in the order a caller has to: the start of the header first, then the descriptors it
// announces. The first status other than 0 is returned as it is, so a damaged image shows which
// stage refused it.
int ParseHeader(const std::vector<uint8_t>& bytes, DbfLayout* layout) {
    DbfHeaderStart start;
    int r = ParseHeaderStart(bytes.data(), bytes.size(), &start);
    if (r != 0) return r;
    // ParseFieldDescriptors is given the header length but not the size of the buffer, so without
    // this check it could read past the end of a short image.
    if (bytes.size() < start.headerLength) return kStatusBadHeader;
    return ParseFieldDescriptors(bytes.data(), start.headerLength, start.recordLength, layout);
}

}  // namespace

TEST(DbfHeader, FieldTypesNamesAndPositions) {
    DbfImage image;
    image.fields = {{"NAME", 'C', 10},     {"STARTTM9", 'C', 8}, {"LOGOPC9", 'M', 10}, {"AMOUNT", 'N', 8, 2},
                    {"SERIAL", 'I', 4},    {"WHEN", 'D', 8},     {"OK", 'L', 1},        {"PRICE", 'X', 12, 2},
                    {"RAW", '\x02', 3},    {"NOTE", 'M', 10}};
    DbfLayout layout;
    ASSERT_EQ(ParseHeader(image.Bytes(), &layout), 0);
    ASSERT_EQ(layout.kept.size(), 9u);
    EXPECT_TRUE(layout.unsupported);
    // Positions count from 1 because byte 0 of a record is the deletion flag. AMOUNT is 8 wide
    // with 2 decimals, so 8 - 2 - 1 = 5 whole digits are declared. SERIAL is dropped but its 4
    // bytes still count: 29 + 8 + 4 puts WHEN at 41. PRICE declares 12 yet takes 8 bytes, which
    // puts RAW at 58.
    struct Want { const char* name; uint32_t type, length, decimals, position; } want[] = {
        {"NAME", 1, 10, 0, 1},  {"START", 3, 8, 0, 11}, {"LOGO", 6, 10, 0, 19}, {"AMOUNT", 0, 5, 2, 29},
        {"WHEN", 2, 8, 0, 41},  {"OK", 5, 1, 0, 49},    {"PRICE", 0, 12, 2, 50}, {"RAW", 9, 3, 0, 58},
        {"NOTE", 4, 10, 0, 61},
    };
    for (size_t i = 0; i < layout.kept.size(); ++i) {
        const FieldDescriptor& f = layout.kept[i];
        EXPECT_STREQ(f.name, want[i].name);
        EXPECT_EQ(f.valueType, want[i].type) << want[i].name;
        EXPECT_EQ(f.declaredLength, want[i].length) << want[i].name;
        EXPECT_EQ(f.decimals, want[i].decimals) << want[i].name;
        EXPECT_EQ(f.driverWord1, want[i].position) << want[i].name;
        // Slots number the kept fields without a gap, so the dropped SERIAL uses none.
        EXPECT_EQ(f.valueSlot, i);
        EXPECT_EQ(f.driverWord2, std::string(want[i].name) == "PRICE" ? 0xFFFFu : 0u);
    }
    EXPECT_EQ(layout.recordLength, image.RecordLength());
}

TEST(DbfHeader, DamagedHeadersGiveErrors) {
    DbfImage good;
    good.fields = {{"A", 'C', 5}, {"B", 'N', 4}};
    const std::vector<uint8_t> bytes = good.Bytes();
    DbfLayout layout;

    EXPECT_EQ(ParseHeader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), &layout), kStatusBadHeader);
    auto encrypted = bytes;
    encrypted[15] = 0x01;
    EXPECT_EQ(ParseHeader(encrypted, &layout), kStatusBadPasswordMarker);
    // The length is stored low byte first, so 00 80 reads as 32768, far more than this small image
    // holds.
    auto huge = bytes;
    huge[8] = 0x00;
    huge[9] = 0x80;
    EXPECT_EQ(ParseHeader(huge, &layout), kStatusBadHeader);
    // Header length cutting a descriptor in half: the descriptor count runs past the header.
    auto cut = bytes;
    // 80 falls inside the second descriptor, which runs from byte 64 to 95. The letter at 64 is
    // not the 0x0D that ends the list, so the parser has to go on to a descriptor that does not
    // fit.
    cut[8] = 80;
    cut[9] = 0;
    cut[64] = 'X';
    EXPECT_EQ(ParseHeader(cut, &layout), kStatusBadHeader);
    // The fields add up to 1 + 5 + 4 = 10 bytes, so a stored record length of 99 contradicts them.
    auto wrongLength = bytes;
    wrongLength[10] = 99;
    EXPECT_EQ(ParseHeader(wrongLength, &layout), kStatusBadRecordLength);
    DbfImage unknown;
    unknown.fields = {{"Q", '?', 4}};
    EXPECT_EQ(ParseHeader(unknown.Bytes(), &layout), kStatusNoSupportedField);
    // The record is 1 + 130 * 255 = 33151 bytes. That still fits the 16-bit length in the header,
    // so the number under test is not a truncated one.
    DbfImage wide;
    for (int i = 0; i < 130; ++i) wide.fields.push_back({"F" + std::to_string(i), 'C', 255});
    EXPECT_EQ(ParseHeader(wide.Bytes(), &layout), kStatusBadRecordLength);
}

TEST(DbfHeader, NamesOfNewFields) {
    std::vector<std::string> taken;
    // Each result goes back into the taken list, so the next spelling, equal once upper-cased, has
    // to get a number.
    for (const char* n : {"Amount", "amount", "AMOUNT"}) taken.push_back(DbfNameFor(n, kValNumber, taken));
    EXPECT_EQ(taken, (std::vector<std::string>{"AMOUNT", "AMOUNT2", "AMOUNT3"}));
    // The type suffix counts towards the ten characters: VERY_LONG_NAME is cut to seven to make
    // room for TM9.
    EXPECT_EQ(DbfNameFor("Very long name", kValTime, {}), "VERY_LOTM9");
    EXPECT_EQ(DbfNameFor("Start", kValTime, {}), "STARTTM9");
    EXPECT_EQ(DbfNameFor("Logo", kValPicture, {}), "LOGOPC9");
    EXPECT_EQ(DbfNameFor("9lives-x", kValText, {}), "_LIVES_X");
    // A full-length name gives up its last letter for the number. With a suffix, as in START2TM9
    // below, the number goes in front of it, because the suffix has to stay last to be recognised
    // when the table is read.
    EXPECT_EQ(DbfNameFor("ABCDEFGHIJKL", kValText, {"ABCDEFGHIJ"}), "ABCDEFGHI2");
    EXPECT_EQ(DbfNameFor("Start", kValTime, {"STARTTM9"}), "START2TM9");
}

TEST(DbfHeader, DescriptorsOfValueTypes) {
    // Widths are fitted to the file's limits: text is at least 1 and at most 255, and a number
    // needs its whole digits, a point and its decimals, so 3 and 2 give 6, with 20 as the ceiling.
    struct Case { uint32_t type, length, decimals; char typeChar; uint32_t width, dec; } cases[] = {
        {kValText, 0, 0, 'C', 1, 0},    {kValText, 300, 0, 'C', 255, 0}, {kValNumber, 3, 2, 'N', 6, 2},
        {kValNumber, 30, 0, 'N', 20, 0}, {kValNumber, 5, 0x8000, 'N', 20, 6}, {kValDate, 0, 0, 'D', 8, 0},
        {kValTime, 0, 0, 'C', 8, 0},    {kValBoolean, 0, 0, 'L', 1, 0},   {kValMemo, 0, 0, 'M', 10, 0},
        {kValX, 12, 2, 'X', 12, 2},
    };
    for (const Case& c : cases) {
        DbfField f;
        ASSERT_EQ(DescriptorFor(c.type, c.length, c.decimals, &f), 0);
        EXPECT_EQ(f.typeChar, c.typeChar) << c.type;
        EXPECT_EQ(f.width, c.width) << c.type;
        EXPECT_EQ(f.decimals, c.dec) << c.type;
    }
    DbfField f;
    EXPECT_EQ(DescriptorFor(8, 1, 0, &f), kStatusNoDbfForm);
}
