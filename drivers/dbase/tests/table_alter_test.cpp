// AlterTable: field conversions, renames in place, the new table built beside
// the old one with the own index file's data carried over, and a failure at
// any file operation leaving one whole table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alter_convert.h"
#include "dbf_header.h"
#include "dbf_table.h"
#include "index_write.h"
#include "own_index.h"
#include "platform/file_fault.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "sequences.h"
#include "table_names.h"
#include "vlmrexpr.h"
#include "index_fixture.h"

namespace {

using lqdbf::DbfField;

// Builds the stored descriptor through DescriptorFor, so the tests use the driver's own field
// widths. A refusal is reported as a test failure, but the helper still returns the descriptor.
// For a number, engineLength counts the digits before the point: Number(8, 2) passes 8 - 2 - 1 =
// 5.
DbfField Stored(uint32_t type, uint32_t engineLength, uint32_t decimals) {
    DbfField f;
    EXPECT_EQ(lqdbf::DescriptorFor(type, engineLength, decimals, &f), 0);
    return f;
}

// A number field stored with this width and decimals.
DbfField Number(uint32_t width, uint32_t decimals) { return Stored(0, decimals ? width - decimals - 1 : width, decimals); }

// Runs one conversion on raw field bytes and returns the new field's bytes. Text meant for a memo
// field comes back separately through memo, because the record itself has no room for it. The kind
// is passed in rather than looked up, so a case can pair a kind with whichever descriptors it
// likes.
std::string Convert(uint32_t kind, const DbfField& from, const std::string& in, const DbfField& to,
                    std::string* memo = nullptr) {
    // Filled with '#' so that a byte the conversion fails to write shows up in the comparison
    // instead of passing as a blank.
    std::string out(to.storedWidth, '#');
    std::string text;
    lqdbf::ConvertField(kind, from, reinterpret_cast<const uint8_t*>(in.data()), static_cast<uint32_t>(in.size()), to,
                        reinterpret_cast<uint8_t*>(out.data()), &text);
    if (memo) *memo = text;
    return out;
}

// Fixture for restructures. It builds change lists, looks at the raw bytes on disk without going
// through the driver, and counts temporary files, so a test can check the file itself as well as
// what the handle reports.
class AlterTest : public IndexTest {
protected:
    // The fault setting lives outside the fixture. It is switched off before the base class cleans
    // up, because a test that ended early on an ASSERT could otherwise leave it armed for the
    // closing calls and for the next test.
    void TearDown() override {
        platform::SetFileOpFaultAt(-1);
        IndexTest::TearDown();
    }

    // Describes one change. The nativePosition member carries the index of the old field, and -1,
    // which becomes 0xFFFFFFFF, asks for a new field. A field that no change mentions is kept as
    // it is, so a list need not name the whole table.
    static FieldDescriptor Change(int32_t field, uint32_t type, uint32_t length, uint32_t decimals, const char* name) {
        FieldDescriptor f = Field(type, length, decimals, name);
        f.nativePosition = static_cast<uint32_t>(field);
        return f;
    }
    // The type 0xFFFFFFFF marks the old field for removal; length, decimals and name are just
    // filler here.
    static FieldDescriptor Drop(int32_t field) { return Change(field, 0xFFFFFFFF, 0, 0, ""); }

    // Takes the address of the handle, as AlterTable does. Tests go on using the same variable
    // afterwards, after a refusal or failure as well as after a success.
    int Alter(TableHandle** h, const std::vector<FieldDescriptor>& changes) {
        return AlterTable(h, static_cast<SlotWord>(changes.size()), changes.data());
    }

    // The stored bytes of field `name` of record n, read from the file.
    std::string Raw(const std::string& table, uint32_t n, const std::string& name) {
        const std::vector<uint8_t> b = folder_.Read(table);
        if (b.size() < 32) return "?";
        // Both lengths are little-endian 16-bit values in the dBASE header: bytes 8 and 9 hold the
        // header length, bytes 10 and 11 the record length.
        const uint32_t headerLength = b[8] | (b[9] << 8), recordLength = b[10] | (b[11] << 8);
        // Starts at 1 because the first byte of a record is its deletion flag. With an 8-byte NAME
        // in front, the next field therefore begins at offset 9.
        uint32_t offset = 1;
        // Descriptors are 32 bytes each and end at a 0x0D byte. The test against headerLength
        // stops the walk if that byte is not found.
        for (size_t d = 32; d + 32 <= headerLength && b[d] != 0x0D; d += 32) {
            const std::string field(reinterpret_cast<const char*>(&b[d]), strnlen(reinterpret_cast<const char*>(&b[d]), 11));
            // For type 'X' the width is taken as 8 whatever the length byte at offset 16 says;
            // other types use that byte.
            const uint32_t width = b[d + 11] == 'X' ? 8 : b[d + 16];
            // Record numbers count from 1, so record 1 starts right at headerLength. A field that
            // would run past the end of the file gives "?" rather than a read beyond the buffer.
            const size_t at = headerLength + static_cast<size_t>(n - 1) * recordLength + offset;
            if (field == name) return at + width <= b.size() ? std::string(b.begin() + at, b.begin() + at + width) : "?";
            offset += width;
        }
        return "no field " + name;
    }
    // Returns the deletion flag of record n: a blank for a live record, '*' for a deleted one.
    // Record n must exist in the file.
    char Flag(const std::string& table, uint32_t n) {
        const std::vector<uint8_t> b = folder_.Read(table);
        const uint32_t headerLength = b[8] | (b[9] << 8), recordLength = b[10] | (b[11] << 8);
        return static_cast<char>(b[headerLength + static_cast<size_t>(n - 1) * recordLength]);
    }
    bool Exists(const std::string& name) const { return lqdbf::FileExists(folder_.File(name)); }
    // Temporary files of a restructure left in the folder.
    int Leftovers(bool sparesToo) {
        // Tries the names dbf0001 to dbf000F with each extension. With sparesToo false the .o0,
        // .o1 and .o2 files are not counted, for runs where one of them may rightly remain.
        int n = 0;
        for (const char* ext : {".dbf", ".dbt", ".fpt", ".VDX", ".OYZ", ".o0", ".o1", ".o2"}) {
            // Case matters here: the lower-case 'o' picks out the spares, while .OYZ starts with a
            // capital and is still counted.
            if (!sparesToo && ext[1] == 'o' && ext[2] != 'Y') continue;
            for (unsigned i = 1; i < 16; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "dbf%04X%s", i, ext);
                n += Exists(name) ? 1 : 0;
            }
        }
        return n;
    }
};

// The first argument is the old value type, the second the new one. The kinds returned are the
// ones passed by hand in ConversionsOfOneValue: text to logical gives 12, logical to text 14, memo
// to text 15. A pair without a conversion, such as date to time, gives kConvNone.
TEST(AlterConvert, KindsByValueType) {
    EXPECT_EQ(lqdbf::ConversionKindFor(0, 0), 0u);
    EXPECT_EQ(lqdbf::ConversionKindFor(1, 5), 12u);
    EXPECT_EQ(lqdbf::ConversionKindFor(4, 1), 15u);
    EXPECT_EQ(lqdbf::ConversionKindFor(5, 1), 14u);
    EXPECT_EQ(lqdbf::ConversionKindFor(2, 3), static_cast<uint32_t>(lqdbf::kConvNone));
    EXPECT_EQ(lqdbf::ConversionKindFor(6, 1), 1u);
    EXPECT_EQ(lqdbf::ConversionKindFor(4, 7), 1u);
    EXPECT_EQ(lqdbf::ConversionKindFor(0, 6), static_cast<uint32_t>(lqdbf::kConvNone));
}

TEST_F(AlterTest, ConversionsOfOneValue) {
    const DbfField n82 = Number(8, 2), n51 = Number(5, 1), n80 = Number(8, 0), c10 = Stored(1, 10, 0),
                   c1 = Stored(1, 1, 0), c5 = Stored(1, 5, 0), logical = Stored(5, 1, 0), n31 = Number(3, 1),
                   date = Stored(2, 8, 0), n10 = Number(10, 0), c3 = Stored(1, 3, 0), c4 = Stored(1, 4, 0);
    // One conversion with its exact stored result. Blanks count, since out has the full width of
    // the new field.
    struct Case {
        const char* label;
        uint32_t kind;
        DbfField from;
        std::string in;
        DbfField to;
        std::string out;
    };
    // Rounding happens before the width check. 99.96 becomes 100.0 and just fills N(5,1); -9.96
    // becomes -10.0 and fits too, but -100.0 needs six places and turns into stars. Halves go up,
    // not to the even digit: 2.50 gives 3 and 17.25 gives 17.3. Text loses its leading blanks and
    // is cut at the width even after the point, so "  234.56" in four letters is "234.".
    const Case cases[] = {
        {"too wide for N(5,1)", 2, n82, "12345.67", n51, "*****"},
        {"rounded to one decimal", 2, n82, "  234.56", n51, "234.6"},
        {"rounded down, right-aligned", 2, n82, "    1.04", n51, "  1.0"},
        {"half rounds up to N(8,0)", 2, n82, "    2.50", n80, "       3"},
        {"carry over the point", 2, n82, "   99.96", n51, "100.0"},
        {"negative carry", 2, n82, "   -9.96", n51, "-10.0"},
        {"negative too wide", 2, n82, " -100.00", n51, "*****"},
        {"missing decimals filled", 2, n80, "      42", n51, " 42.0"},
        {"blank stays blank", 2, n82, "        ", n51, "     "},
        {"text with a number", 2, c10, "abc 12.5xy", n51, " 12.5"},
        {"number into shorter text", 2, n82, "  234.56", c4, "234."},
        {"text Yes", 12, c3, "Yes", logical, "T"},
        {"text 0", 12, c3, "0  ", logical, "F"},
        {"text ?", 12, c3, "?  ", logical, " "},
        {"text n", 12, c3, "no ", logical, "F"},
        {"number 10 is true", 11, n80, "      10", logical, "T"},
        {"number 0.00 is false", 11, n82, "    0.00", logical, "F"},
        {"blank number is false", 11, n82, "        ", logical, "F"},
        {"true to number", 13, logical, "T", n31, "1.0"},
        {"false to number", 13, logical, "F", n31, "0.0"},
        {"blank logical to number", 13, logical, " ", n31, "   "},
        {"true to one letter", 14, logical, "T", c1, "Y"},
        {"false to text", 14, logical, "F", c5, "No   "},
        {"unset logical to text", 14, logical, "?", c5, "     "},
        {"day number past the last", 3, n10, "   3000000", date, "        "},
        {"unreadable text to date", 5, c10, "not a date", date, "        "},
        {"memo text cut at 10", 15, c10, "The memo text is longer", c10, "The memo t"},
        {"memo text Yes to logical", 32, c10, "yes", logical, "T"},
        {"memo text to number", 22, c10, "total 17.25", n51, " 17.3"},
    };
    for (const Case& c : cases) {
        // The label names the failing row. The check below does not stop the loop, so one run
        // reports every wrong case.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Convert(c.kind, c.from, c.in, c.to), c.out);
    }
}

TEST_F(AlterTest, DatesAndTimesGoThroughNumbersAndTextAndBack) {
    const DbfField n10 = Number(10, 0), date = Stored(2, 8, 0), c12 = Stored(1, 12, 0), c10 = Stored(1, 10, 0),
                   time = Stored(3, 8, 0), memo = Stored(4, 10, 0);
    // A leap day, so a day count that mishandles 29 February fails on the way out or on the way
    // back.
    const uint32_t day = toDate(2024, 2, 29);
    char number[11];
    // Ten digits right-aligned plus the closing zero fill the eleven bytes, which matches how
    // N(10,0) is stored.
    std::snprintf(number, sizeof number, "%10u", day);
    const std::string asDate = Convert(3, n10, number, date);
    EXPECT_EQ(asDate, "20240229");
    EXPECT_EQ(Convert(8, date, asDate, n10), number);
    // The layout of the date text is not fixed here. The test asks for a four-digit year and for
    // the text to convert back to the same date.
    const std::string text = Convert(10, date, asDate, c12);
    EXPECT_NE(text.find("2024"), std::string::npos) << text;   // four-digit year
    EXPECT_EQ(Convert(5, c12, text, date), asDate);
    std::string memoText;
    // The memo conversion gives its text through memoText. That text carries no padding, so the
    // blanks filling the 12-letter field are cut off before the two are compared.
    Convert(18, date, asDate, memo, &memoText);
    EXPECT_EQ(memoText, text.substr(0, text.find_last_not_of(' ') + 1));

    // Times count in hundredths of a second: 12 * 3600 * 100 = 4320000 is noon, stored as
    // 12000000. The value 8640000 is 24 hours, one past the last time of the day, and gives a
    // blank field.
    const std::string noon = Convert(4, n10, "   4320000", time);
    EXPECT_EQ(noon, "12000000");
    EXPECT_EQ(Convert(4, n10, "   8640000", time), "        ");
    EXPECT_EQ(Convert(7, time, noon, n10), "   4320000");
    const std::string timeText = Convert(9, time, noon, c10);
    EXPECT_EQ(Convert(6, c10, timeText, time), noon) << timeText;
}

TEST_F(AlterTest, RenamingOnlyRewritesTheHeaderInPlace) {
    TableHandle* h = Create("ren.dbf", 1, {Field(1, 8, 0, "NAME"), Field(0, 5, 2, "AMOUNT"), Field(3, 8, 0, "WHEN")});
    ASSERT_NE(h, nullptr);
    Insert(h, {std::string("zeta"), 12.5});
    Insert(h, {std::string("alpha"), 3.25});
    Insert(h, {std::string("mid"), 7.0});
    int32_t index = 0;
    ASSERT_EQ(MakeIndex(h, {{0, 1, 8}}, &index), 0);
    // The index is on NAME, so the walk goes alpha, mid, zeta, which are records 2, 3 and 1. The
    // same order is expected after the rename.
    ASSERT_EQ(Walk(h, index), (std::vector<uint32_t>{2, 3, 1}));
    lqdbf::SequenceEntry seq;
    seq.field = 1;
    seq.next = 100;
    seq.step = 1;
    ASSERT_EQ(lqdbf::SequenceWrite(lqdbf::AsTable(h), 1, seq), 0);
    // Taken after the index and the sequence are in place, so that a later difference can come
    // only from the rename.
    const std::vector<uint8_t> before = folder_.Read("ren.dbf");

    platform::SetFileOpFaultAt(-1);
    // Both changes repeat the old type, length and decimals. That leaves nothing to convert and
    // lets the header be rewritten without building a new table.
    ASSERT_EQ(Alter(&h, {Change(0, 1, 8, 0, "Customer name"), Change(2, 3, 8, 0, "Arrival")}), 0);
    const std::vector<uint8_t> after = folder_.Read("ren.dbf");
    ASSERT_EQ(after.size(), before.size());
    const uint32_t headerLength = before[8] | (before[9] << 8);
    EXPECT_TRUE(std::equal(before.begin() + headerLength, before.end(), after.begin() + headerLength))
        << "records untouched";
    // Descriptors start at byte 32, so field 0 is at 32 and field 2 at 32 + 2 * 32 = 96. The
    // stored name is upper case, has an underscore for the blank and is cut to ten letters. The
    // time field keeps a TM9 ending, and ARRIVAL plus TM9 is exactly ten.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[32])), "CUSTOMER_N");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[96])), "ARRIVALTM9");
    EXPECT_EQ(Leftovers(true), 0);

    h = Reopen(h, "ren.dbf");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Value(h, 2, 0), "alpha");
    ASSERT_EQ(lqdbf::IndexesAtUse(lqdbf::AsTable(h)), 0);   // display names come from the own index file
    lqdbf::SequenceEntry kept;
    ASSERT_EQ(lqdbf::SequenceRead(lqdbf::AsTable(h), 1, &kept), 0);
    EXPECT_EQ(kept.next, 100);
    EXPECT_STREQ(h->fields[0].name, "Customer name") << "the display name is kept in the own index file";
    EXPECT_STREQ(h->fields[2].name, "Arrival");
    EXPECT_EQ(lqdbf::IndexesOf(lqdbf::AsTable(h)).states.size(), 1u) << "the index survives";
    EXPECT_EQ(Walk(h, index), (std::vector<uint32_t>{2, 3, 1}));
}

// Ours is the .OYZ beside another product's .VDX: the new own index file
// takes the .OYZ's place and the .VDX stays as it was.
TEST_F(AlterTest, TheOwnIndexFileInUseIsReplacedAndAForeignOneLeftAlone) {
    const std::vector<uint8_t> foreign(512, 'F');
    TableHandle* h = Create("beside.dbf", 1, {Field(1, 8, 0, "Long display name"), Field(0, 4, 0, "N")});
    ASSERT_NE(h, nullptr);
    // The foreign file must be there before didxOpen is called, so that the driver finds the .VDX
    // name taken and uses .OYZ.
    folder_.Write("beside.VDX", foreign);
    Insert(h, {std::string("one"), 1.0});
    ASSERT_EQ(lqdbf::didxOpen(lqdbf::AsTable(h)), 0);
    ASSERT_TRUE(Exists("beside.OYZ"));
    // A number turned into text needs its records converted, so this goes through the new table
    // and a new own index file, not through the in-place rename.
    ASSERT_EQ(Alter(&h, {Change(1, 1, 3, 0, "N as text")}), 0);
    EXPECT_EQ(folder_.Read("beside.VDX"), foreign);
    EXPECT_TRUE(Exists("beside.OYZ"));
    EXPECT_EQ(Leftovers(true), 0);
    h = Reopen(h, "beside.dbf");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(lqdbf::IndexesAtUse(lqdbf::AsTable(h)), 0);
    EXPECT_EQ(lqdbf::IndexesOf(lqdbf::AsTable(h)).extension, ".OYZ");
    EXPECT_STREQ(h->fields[0].name, "Long display name");
    EXPECT_EQ(Value(h, 1, 1), "1");
}

// One table of every kind of change: conversions, a dropped field, a new
// field, a deleted record that stays deleted with its own values.
TEST_F(AlterTest, ConvertsEveryRecordAndKeepsDeletedOnesInPlace) {
    for (uint32_t typeCode : {1u, 7u, 9u}) {
        SCOPED_TRACE(typeCode);
        const std::string base = "conv" + std::to_string(typeCode);
        // Type 9 keeps its memo values in a .fpt file, types 1 and 7 in a .dbt file.
        const std::string name = base + ".dbf", memoName = base + (typeCode == 9 ? ".fpt" : ".dbt");
        TableHandle* h = Create(name, typeCode,
                                {Field(1, 6, 0, "NAME"), Field(0, 5, 2, "AMOUNT"), Field(1, 3, 0, "FLAG"),
                                 Field(4, 10, 0, "NOTE"), Field(5, 1, 0, "OK"), Field(1, 5, 0, "GONE")});
        ASSERT_NE(h, nullptr);
        // The memo field is left empty in the insert and filled by PutMemo afterwards. Record c
        // gets no memo value, to cover an empty memo turned into text.
        const uint32_t a = Insert(h, {std::string("a"), 12345.67, std::string("Yes"), {}, int16_t{1}, std::string("x")});
        const uint32_t b = Insert(h, {std::string("b"), 234.56, std::string("0"), {}, int16_t{0}, std::string("y")});
        const uint32_t c = Insert(h, {std::string("c"), 1.04, std::string("?"), {}, int16_t{1}, std::string("z")});
        ASSERT_EQ(PutMemo(h, a, 3, "The first memo value"), 0);
        ASSERT_EQ(PutMemo(h, b, 3, "Second"), 0);
        ASSERT_EQ(DeleteRecord(h, 1, &b), 0);

        // AMOUNT goes from 5 + 2 digits, stored 8 wide, to 3 + 1 digits, stored 5 wide. NAME is
        // not listed and stays. Dropping GONE and adding EXTRA leaves 6 - 1 + 1 = 6 fields, with
        // the new one at the end.
        ASSERT_EQ(Alter(&h, {Change(1, 0, 3, 1, "AMOUNT"), Change(2, 5, 1, 0, "FLAG"), Change(3, 1, 10, 0, "NOTE"),
                             Change(4, 1, 1, 0, "OK"), Drop(5), Change(-1, 0, 4, 0, "EXTRA")}),
                  0);
        EXPECT_EQ(h->fieldCount, 6u);
        // Stored bytes with their padding. 12345.67 does not fit in five places and becomes stars,
        // the text "?" gives a blank logical, and the new field is blank in each record.
        const std::vector<std::vector<std::string>> want = {
            {"a     ", "*****", "T", "The first ", "Y", "    "},
            {"b     ", "234.6", "F", "Second    ", "N", "    "},   // a deleted record keeps its memo value
            {"c     ", "  1.0", " ", "          ", "Y", "    "},
        };
        const char* names[] = {"NAME", "AMOUNT", "FLAG", "NOTE", "OK", "EXTRA"};
        for (uint32_t r = 0; r < 3; ++r)
            for (int f = 0; f < 6; ++f) EXPECT_EQ(Raw(name, r + 1, names[f]), want[r][f]) << r + 1 << " " << names[f];
        EXPECT_EQ(Raw(name, 1, "GONE"), "no field GONE");
        EXPECT_EQ(Flag(name, 1), ' ');
        EXPECT_EQ(Flag(name, 2), '*') << "a deleted record keeps its number and stays deleted";
        EXPECT_FALSE(Exists(memoName)) << "no memo field is left";
        EXPECT_EQ(Leftovers(true), 0);
        int32_t count = 0, deleted = 0;
        ASSERT_EQ(RecordCount(h, &count, 0), 0);
        // The flag 0x8000 asks for the deleted records instead of the live ones, so three stored
        // records give 2 and 1.
        ASSERT_EQ(RecordCount(h, &deleted, 0x8000), 0);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(Value(h, c, 1), "1");
        // The handle works on the new table and so does a reopen.
        Insert(h, {std::string("d"), 7.0});
        h = Reopen(h, name);
        ASSERT_NE(h, nullptr);
        // The insert took number 4: the place of deleted record 2 is not used again.
        EXPECT_EQ(Value(h, 4, 0), "d");
        EXPECT_EQ(Value(h, 1, 2), "T");
        Close(h);
    }
}

TEST_F(AlterTest, MemoValuesMoveIntoTheNewMemoFile) {
    for (uint32_t typeCode : {1u, 7u, 9u}) {
        SCOPED_TRACE(typeCode);
        const std::string name = "memo" + std::to_string(typeCode) + ".dbf";
        TableHandle* h = Create(name, typeCode, {Field(1, 20, 0, "TITLE"), Field(4, 10, 0, "NOTE"), Field(0, 4, 0, "N")});
        ASSERT_NE(h, nullptr);
        // More than 1500 bytes with a line break inside, so a value copied only in part, or only
        // up to the end of a line, is noticed.
        const std::string longMemo = "line one\r\nline two " + std::string(1500, '~');
        for (int i = 1; i <= 3; ++i) {
            // The title ends in blanks on purpose. As a memo value it must come out without them,
            // and likewise the number must lose the blanks in front of it.
            const uint32_t id = Insert(h, {"title " + std::to_string(i) + "   ", {}, static_cast<double>(i)});
            // Record 2 has no memo value and must still have none after the move; the Memo helper
            // shows that as "-".
            if (i != 2) { ASSERT_EQ(PutMemo(h, id, 1, longMemo + std::to_string(i)), 0); }
        }
        // Title becomes a memo, the memo is kept under a new name, the number becomes a memo too.
        ASSERT_EQ(Alter(&h, {Change(0, 4, 10, 0, "TITLE"), Change(1, 4, 10, 0, "REMARK"), Change(2, 4, 10, 0, "N")}), 0);
        for (uint32_t id = 1; id <= 3; ++id) {
            EXPECT_EQ(Memo(h, id, 0), "title " + std::to_string(id));
            EXPECT_EQ(Memo(h, id, 1), id == 2 ? "-" : longMemo + std::to_string(id));
            EXPECT_EQ(Memo(h, id, 2), std::to_string(id));
        }
        EXPECT_STREQ(h->fields[1].name, "REMARK");
        EXPECT_EQ(Leftovers(true), 0);
        h = Reopen(h, name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Memo(h, 3, 1), longMemo + "3");
        Close(h);
    }
}

// A table without a memo file gets one under its name for its first memo
// field; a failed restructure takes it away again.
TEST_F(AlterTest, ATableWithoutMemoFileGetsOneForItsFirstMemoField) {
    for (uint32_t typeCode : {1u, 7u, 9u}) {
        SCOPED_TRACE(typeCode);
        const std::string base = "nomemo" + std::to_string(typeCode);
        const std::string memoName = base + (typeCode == 9 ? ".fpt" : ".dbt");
        TableHandle* h = Create(base + ".dbf", typeCode, {Field(1, 20, 0, "TITLE")});
        ASSERT_NE(h, nullptr);
        Insert(h, {std::string("first title")});
        // An empty title must turn into no memo value at all, not into one of length zero.
        Insert(h, {std::string("")});
        ASSERT_FALSE(Exists(memoName));
        platform::SetWriteFaultAfter(600);   // the new memo file's header fits, its first value does not
        EXPECT_NE(Alter(&h, {Change(0, 4, 10, 0, "TITLE")}), 0);
        platform::SetWriteFaultAfter(-1);
        EXPECT_FALSE(Exists(memoName)) << "the memo file made for the failed change goes again";
        // The handle still reads the old table after the failure, and the same handle is used for
        // the second, successful try.
        EXPECT_EQ(Value(h, 1, 0), "first title");

        ASSERT_EQ(Alter(&h, {Change(0, 4, 10, 0, "TITLE")}), 0);
        EXPECT_TRUE(Exists(memoName));
        EXPECT_EQ(Memo(h, 1, 0), "first title");
        EXPECT_EQ(Memo(h, 2, 0), "-");
        h = Reopen(h, base + ".dbf");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Memo(h, 1, 0), "first title");
        // A memo value added after the reopen shows that the new file can be extended as well as
        // read.
        EXPECT_EQ(PutMemo(h, 2, 0, "second value"), 0);
        EXPECT_EQ(Memo(h, 2, 0), "second value");
        Close(h);
    }
}

TEST_F(AlterTest, DisplayNamesSequencesAndTextsAreCarriedOver) {
    TableHandle* h = Create("carry.dbf", 1,
                            {Field(0, 6, 0, "Order number"), Field(1, 10, 0, "Customer name"), Field(0, 4, 0, "Serial")});
    ASSERT_NE(h, nullptr);
    Insert(h, {1.0, std::string("one"), 5.0});
    lqdbf::DbfTable* t = lqdbf::AsTable(h);
    lqdbf::SequenceEntry kept;
    kept.field = 0;
    kept.next = 500;
    kept.step = 5;
    ASSERT_EQ(lqdbf::SequenceWrite(t, 0, kept), 0);
    lqdbf::SequenceEntry converted = kept;
    converted.field = 2;
    // Two sequences with the same values on different fields: the one on the untouched field must
    // stay, and the one on the field that becomes text must go.
    ASSERT_EQ(lqdbf::SequenceWrite(t, 2, converted), 0);
    // The block contains zero bytes, so its length comes from sizeof: 10 + 1 + 6 + 1 characters
    // and the literal's own closing zero make 19.
    const char texts[] = "first text\0second\0";
    ASSERT_EQ(lqdbf::didxWriteTexts(t, sizeof texts, texts), 0);

    // Drop the name, make the serial a text, keep the order number (now field 0 still).
    ASSERT_EQ(Alter(&h, {Drop(1), Change(2, 1, 6, 0, "Serial text")}), 0);
    h = Reopen(h, "carry.dbf");
    ASSERT_NE(h, nullptr);
    t = lqdbf::AsTable(h);
    ASSERT_EQ(lqdbf::IndexesAtUse(t), 0);
    ASSERT_EQ(h->fieldCount, 2u);
    lqdbf::SequenceEntry got;
    ASSERT_EQ(lqdbf::SequenceRead(t, 0, &got), 0);
    EXPECT_EQ(got.next, 500);
    EXPECT_EQ(got.step, 5);
    // Two outcomes pass: the read fails, or it gives an entry marked kNoSequence.
    EXPECT_NE(lqdbf::SequenceRead(t, 1, &got) == 0 && got.field != lqdbf::kNoSequence, true)
        << "the converted field's sequence goes";
    EXPECT_STREQ(h->fields[0].name, "Order number");
    EXPECT_STREQ(h->fields[1].name, "Serial text");
    char buffer[64] = {};
    uint32_t capacity = sizeof buffer, needed = 0;
    ASSERT_EQ(lqdbf::didxReadTexts(t, &capacity, &needed, buffer), 0);
    // The count in needed includes the closing zero. Comparing 18 bytes by length, not as a C
    // string, checks the second text behind the inner zero too.
    EXPECT_EQ(std::string(buffer, needed - 1), std::string(texts, sizeof texts - 1));
    EXPECT_EQ(Value(h, 1, 1), "5");
}

TEST_F(AlterTest, RefusalsLeaveTheTableAsItWas) {
    TableHandle* h = Create("ref.dbf", 1, {Field(1, 8, 0, "NAME"), Field(0, 4, 0, "N")});
    ASSERT_NE(h, nullptr);
    Insert(h, {std::string("kept"), 1.0});
    const std::vector<uint8_t> before = folder_.Read("ref.dbf");
    // The table has fields 0 and 1, so field 2 does not exist. The next call would leave a table
    // without fields. Each has its own error code.
    EXPECT_EQ(Alter(&h, {Drop(2)}), -9);
    EXPECT_EQ(Alter(&h, {Drop(0), Drop(1)}), -17);
    // A second handle on the same table is enough to refuse the change, even within one process.
    TableHandle* again = nullptr;
    ASSERT_EQ(Open("ref.dbf", &again), 0);
    EXPECT_EQ(Alter(&h, {Drop(1)}), lqdbf::kStatusSharing);
    CloseTable(again);
    EXPECT_EQ(folder_.Read("ref.dbf"), before);
    EXPECT_EQ(Value(h, 1, 0), "kept");

    // Closed first, so that the refusal below comes from the read-only open and not from a second
    // handle on the table.
    Close(h);
    TableHandle* readOnly = nullptr;
    ASSERT_EQ(Open("ref.dbf", &readOnly, 0x01), 0);
    open_.push_back(readOnly);
    EXPECT_EQ(Alter(&readOnly, {Drop(1)}), lqdbf::kStatusReadOnlyTable);
    Close(readOnly);

    // A field of a type the driver does not know (a general field).
    std::vector<uint8_t> general = before;
    // 32 bytes of header, 32 of the first descriptor and 11 up to the type byte: offset 75 is the
    // type of the second field.
    general[32 + 32 + 11] = 'G';
    folder_.Write("general.dbf", general);
    TableHandle* g = nullptr;
    ASSERT_EQ(Open("general.dbf", &g), 0);
    open_.push_back(g);
    // The change drops the field of known type, and the table is refused all the same because of
    // the other one.
    EXPECT_EQ(Alter(&g, {Drop(0)}), -37);
    EXPECT_EQ(folder_.Read("general.dbf"), general);
    EXPECT_EQ(Leftovers(true), 0);
}

// A restructure whose file operations fail one at a time, at every one of
// them: afterwards the table is the old one or the new one, whole.
TEST_F(AlterTest, AFailureAtAnyFileOperationLeavesOneWholeTable) {
    struct Run {
        int r;
        bool converted;
    };
    // Each run starts from the same contents under a new name. The table has memo values, a
    // deleted record and a sequence, so the table, memo and own index files all have something to
    // lose.
    auto make = [&](const std::string& name) {
        TableHandle* h = Create(name, 7, {Field(1, 8, 0, "NAME"), Field(0, 5, 2, "AMOUNT"), Field(4, 10, 0, "NOTE")});
        if (!h) return h;
        for (int i = 1; i <= 4; ++i) {
            const uint32_t id = Insert(h, {"r" + std::to_string(i), 1.25 * i});
            EXPECT_EQ(PutMemo(h, id, 2, "memo " + std::to_string(i) + std::string(600, '-')), 0);
        }
        const uint32_t gone = 3;
        EXPECT_EQ(DeleteRecord(h, 1, &gone), 0);
        lqdbf::SequenceEntry seq;
        seq.field = 0;
        seq.next = 77;
        seq.step = 1;
        EXPECT_EQ(lqdbf::SequenceWrite(lqdbf::AsTable(h), 0, seq), 0);
        return h;
    };
    // The added field tells the outcomes apart after a failure: three fields mean the old table,
    // four the new one.
    const std::vector<FieldDescriptor> changes = {Change(1, 0, 3, 1, "AMOUNT"), Change(-1, 1, 4, 0, "MORE")};

    TableHandle* h = make("count.dbf");
    ASSERT_NE(h, nullptr);
    // A first run without a fault. The number of operations counted here sets how many values of k
    // the loop tries.
    platform::SetFileOpFaultAt(-1);
    ASSERT_EQ(Alter(&h, changes), 0);
    const int64_t operations = platform::FileOpsCounted();
    Close(h);
    ASSERT_GT(operations, 10);

    int failed = 0;
    for (int64_t k = 0; k < operations; ++k) {
        SCOPED_TRACE(k);
        const std::string name = "f" + std::to_string(k) + ".dbf";
        h = make(name);
        ASSERT_NE(h, nullptr);
        platform::SetFileOpFaultAt(k);
        const int r = Alter(&h, changes);
        // Switched off before the handle is closed and the table opened again, so that the fault
        // hits only the restructure and not the checks.
        platform::SetFileOpFaultAt(-1);
        failed += r != 0;
        Close(h);
        TableHandle* back = nullptr;
        ASSERT_EQ(Open(name, &back), 0);
        open_.push_back(back);
        const bool converted = back->fieldCount == 4;
        // Success must mean the new table. An error does not prove the old one: the failure may
        // come after the switch, for instance while a spare is being deleted, so the fields decide
        // what is expected.
        if (r == 0) { EXPECT_TRUE(converted); }
        ASSERT_EQ(back->fieldCount, converted ? 4u : 3u);
        int32_t total = 0, deleted = 0;
        ASSERT_EQ(RecordCount(back, &total, 0), 0);
        ASSERT_EQ(RecordCount(back, &deleted, 0x8000), 0);
        EXPECT_EQ(total, 3);
        EXPECT_EQ(deleted, 1);
        for (uint32_t id : {1u, 2u, 4u}) {
            EXPECT_EQ(Value(back, id, 0), "r" + std::to_string(id));
            EXPECT_EQ(Memo(back, id, 2), "memo " + std::to_string(id) + std::string(600, '-'));
        }
        // Record 2 holds 1.25 * 2 = 2.5: five wide with one decimal in the new table, eight wide
        // with two in the old one.
        EXPECT_EQ(Raw(name, 2, "AMOUNT"), converted ? "  2.5" : "    2.50");
        lqdbf::SequenceEntry seq;
        ASSERT_EQ(lqdbf::SequenceRead(lqdbf::AsTable(back), 0, &seq), 0);
        EXPECT_EQ(seq.next, 77);
        // A spare whose deletion was the failing operation may stay; nothing else does.
        EXPECT_EQ(Leftovers(r != 0), 0);
        Close(back);
        // Removed so that the next run starts without spares left over from this one.
        for (const char* spare : {"dbf0001.o0", "dbf0001.o1", "dbf0001.o2"}) DeleteFileA(folder_.File(spare).c_str());
    }
    // Guards the test itself: if most faults did not reach the caller as an error, the loop would
    // prove little.
    EXPECT_GT(failed, operations / 2);
}

}  // namespace

namespace {

// A shared table is reopened for this handle alone for the change and shared
// again afterwards; another user holding it open refuses the change.
TEST_F(AlterTest, SharedTablesAreChangedAloneAndSharedAgain) {
    // Comes before the table is created, since the test needs it shared; the check on shared below
    // confirms that it is.
    DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
    TableHandle* h = Create("shared.dbf", 1, {Field(1, 8, 0, "NAME"), Field(0, 4, 0, "N"), Field(4, 10, 0, "NOTE")});
    ASSERT_NE(h, nullptr);
    for (int i = 1; i <= 3; ++i) {
        const uint32_t id = Insert(h, {"r" + std::to_string(i), static_cast<double>(i)});
        ASSERT_EQ(PutMemo(h, id, 2, "note " + std::to_string(i)), 0);
    }
    const uint32_t gone = 2;
    ASSERT_EQ(DeleteRecord(h, 1, &gone), 0);
    ASSERT_TRUE(lqdbf::AsTable(h)->shared);

    // Opened through Windows directly, as another program would. It allows others to read and
    // write, so the shared handle goes on working, but while it is open nobody can open the file
    // for themselves alone.
    HANDLE other = CreateFileA(folder_.File("shared.dbf").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CompactTable(h), lqdbf::kStatusSharing);
    EXPECT_EQ(Alter(&h, {Change(1, 1, 4, 0, "N")}), lqdbf::kStatusSharing);
    CloseHandle(other);
    // A refused change must also put the handle back into shared use, not leave it closed or
    // exclusive.
    EXPECT_TRUE(lqdbf::AsTable(h)->shared);
    EXPECT_EQ(Value(h, 3, 0), "r3");

    ASSERT_EQ(CompactTable(h), 0);
    EXPECT_TRUE(lqdbf::AsTable(h)->shared);
    // Compacting removes deleted record 2, so the old record 3 becomes record 2 and its memo value
    // must move with it.
    EXPECT_EQ(Value(h, 2, 0), "r3");
    EXPECT_EQ(Memo(h, 2, 2), "note 3");
    ASSERT_EQ(Alter(&h, {Change(1, 1, 4, 0, "N")}), 0);
    EXPECT_TRUE(lqdbf::AsTable(h)->shared);
    EXPECT_EQ(Value(h, 2, 1), "3");
    EXPECT_EQ(Memo(h, 1, 2), "note 1");
    // N is a text field by now, so its value is given as text. The record becomes number 3, after
    // the two that were left.
    Insert(h, {std::string("r4"), std::string("4")});
    EXPECT_EQ(Value(h, 3, 0), "r4");
}

}  // namespace

namespace {

// A restructure stopped dead at every file operation (that one and all after
// it fail, clean-up included): the table on disk is the old one or the new
// one, each with every value and memo value.
TEST_F(AlterTest, StoppedDeadAtAnyFileOperationLeavesOneWholeTable) {
    auto make = [&](const std::string& name) {
        TableHandle* h = Create(name, 9, {Field(1, 8, 0, "NAME"), Field(0, 5, 2, "AMOUNT"), Field(4, 10, 0, "NOTE")});
        for (int i = 1; h && i <= 3; ++i) {
            const uint32_t id = Insert(h, {"r" + std::to_string(i), 1.25 * i});
            EXPECT_EQ(PutMemo(h, id, 2, "memo " + std::to_string(i)), 0);
        }
        return h;
    };
    // The amount narrowed, the name made a memo value: old and new memo values share the file.
    const std::vector<FieldDescriptor> changes = {Change(1, 0, 3, 1, "AMOUNT"), Change(0, 4, 10, 0, "NAME")};
    TableHandle* h = make("count.dbf");
    ASSERT_NE(h, nullptr);
    platform::SetFileOpFaultAt(-1);
    ASSERT_EQ(Alter(&h, changes), 0);
    // Counted for the restructure on a fresh table; the loop below steps the stopping point
    // through this range.
    const int64_t operations = platform::FileOpsCounted();
    Close(h);

    int oldOnes = 0, newOnes = 0;
    // Runs up to and including operations. In that last round the stopping point lies behind the
    // last call, so the restructure is expected to finish.
    for (int64_t k = 0; k <= operations; ++k) {
        SCOPED_TRACE(k);
        const std::string name = "k" + std::to_string(k) + ".dbf";
        h = make(name);
        ASSERT_NE(h, nullptr);
        // Unlike the single fault used above, nothing works from operation k on, so the driver
        // cannot undo or tidy up. What is on disk at that moment has to be enough.
        platform::SetFileOpsFailFrom(k);
        const int r = Alter(&h, changes);
        // File operations work again from here, as they would after a restart, and the table is
        // judged by a new open.
        platform::SetFileOpFaultAt(-1);
        Close(h);
        TableHandle* back = nullptr;
        ASSERT_EQ(Open(name, &back), 0);
        open_.push_back(back);
        ASSERT_EQ(back->fieldCount, 3u);
        // Both versions have three fields, so the count cannot tell them apart. The type of NAME
        // can: value type 4, a memo, is found only in the new table.
        const bool converted = back->fields[0].valueType == 4;
        ++(converted ? newOnes : oldOnes);
        for (uint32_t id = 1; id <= 3; ++id) {
            const std::string n = std::to_string(id);
            // The name is read as a memo value or as plain text depending on the version. NOTE is
            // a memo in both and must be readable either way.
            EXPECT_EQ(converted ? Memo(back, id, 0) : Value(back, id, 0), "r" + n);
            EXPECT_EQ(Memo(back, id, 2), "memo " + n);
        }
        EXPECT_EQ(Raw(name, 2, "AMOUNT"), converted ? "  2.5" : "    2.50");
        if (r == 0) { EXPECT_TRUE(converted); }
        Close(back);
        // What a stopped restructure leaves behind is cleared, so that every run makes the same calls.
        for (const char* ext : {".dbf", ".dbt", ".fpt", ".VDX", ".OYZ", ".o0", ".o1"})
            DeleteFileA(folder_.File(std::string("dbf0001") + ext).c_str());
    }
    // Both outcomes must turn up. If one were missing, the stops would all have fallen on the same
    // side of the switch from the old table to the new one.
    EXPECT_GT(oldOnes, 0);
    EXPECT_GT(newOnes, 0);
}

}  // namespace
