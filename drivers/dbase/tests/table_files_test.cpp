// Opening, creating and closing table files.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "dbf_header.h"
#include "byte_order.h"
#include "driver_fixture.h"
#include "table_files.h"

using namespace lqdbf;

// Checks opening, creating and closing of tables by comparing what the driver reports with the
// bytes on disk. A test writes a built image into the fixture's folder, or has CreateTable write
// the file, then reads the results from the handle and from the parameter block, whose word 0
// returns the open flags and word 1 the table kind. Opens are counted: a path that is already open
// gives the same handle back, so the second open needs a close of its own. Refusals are checked by
// status code and, for some failed creates, by the absence of a file.
class TableFiles : public DriverTest {};

TEST_F(TableFiles, TwoFormsOfOnePathGiveOneHandle) {
    DbfImage image;
    image.fields = {{"A", 'C', 3}};
    folder_.Write("Same.dbf", image.Bytes());
    TableHandle *a = nullptr, *b = nullptr;
    ASSERT_EQ(Open("Same.dbf", &a), 0);
    // The second path is relative and in upper case, while the file is Same.dbf. A list of open
    // tables keyed on the raw string would open the file a second time.
    const std::string relative = std::filesystem::relative(folder_.File("SAME.DBF")).string();
    block_[0] = 0;
    ASSERT_EQ(OpenTable(0, relative.c_str(), &b, block_, nullptr), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(reinterpret_cast<DbfTable*>(a)->openCount, 2u);
    EXPECT_EQ(IsSameTable(a, b), 1);
    // b is the same pointer as a, so this close may only lower the count from 2 to 1; the next
    // line still reads through a.
    EXPECT_EQ(CloseTable(b), 0);
    EXPECT_EQ(reinterpret_cast<DbfTable*>(a)->openCount, 1u);
    EXPECT_EQ(CloseTable(a), 0);
}

TEST_F(TableFiles, OpenFlagsMemoKindAndRefusals) {
    DbfImage memo;
    memo.version = 0x8B;
    memo.fields = {{"NOTE", 'M', 10}};
    folder_.Write("memo.dbf", memo.Bytes());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("memo.dbf", &h), 0);
    EXPECT_EQ(block_[0] & 2, 2);   // no .dbt beside it
    EXPECT_EQ(block_[1], 7);       // dBASE IV by its version byte
    CloseTable(h);

    DbfImage locked = memo;
    locked.version = 0x03;
    locked.byte15 = 0x01;
    folder_.Write("crypt.dbf", locked.Bytes());
    EXPECT_EQ(Open("crypt.dbf", &h), -18);
    locked.byte15 = 'L';
    folder_.Write("pw.dbf", locked.Bytes());
    EXPECT_EQ(Open("pw.dbf", &h), -18);   // no stored password to check it against
    EXPECT_EQ(Open("missing.dbf", &h), -1001);

    const std::vector<uint8_t> whole = memo.Bytes();
    // 12 bytes end inside the 32-byte fixed header. The 40 bytes used below hold that header but
    // only 8 of the 32 bytes of the one field descriptor, and give the same status.
    folder_.Write("short.dbf", std::vector<uint8_t>(whole.begin(), whole.begin() + 12));
    EXPECT_EQ(Open("short.dbf", &h), -1002);
    folder_.Write("cut.dbf", std::vector<uint8_t>(whole.begin(), whole.begin() + 40));
    EXPECT_EQ(Open("cut.dbf", &h), -1002);
}

// A header that counts records the file lacks (a copy broken off, a count
// damaged) is checked against the file's size at open: the opener is told
// once, the table shows the whole records the file holds, reads past them
// report nothing, and the file is not changed.
TEST_F(TableFiles, AHeaderCountingRecordsTheFileLacksIsCheckedAtOpen) {
    DbfImage image;
    image.fields = {{"A", 'C', 10}};
    image.records = {Record(image, {"one"}), Record(image, {"two"}), Record(image, {"three"})};
    const std::vector<uint8_t> whole = image.Bytes();
    struct Case {
        const char* what;
        uint32_t stated;   // the header's count
        // A record is 11 bytes: the deletion byte and 10 of text. Cutting 1 byte removes just the
        // end mark, so nothing is reported; cutting 7 removes the mark and 6 bytes of the third
        // record, which leaves two whole ones.
        size_t cut;        // bytes taken off the end
        int32_t held;
        bool told;
    } cases[] = {
        {"whole file", 3, 0, 3, false},
        {"end mark missing", 3, 1, 3, false},
        {"third record cut", 3, 7, 2, true},
        {"a million claimed", 1000000, 0, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cut));
        bytes::Put32(bytes.data() + 4, c.stated);
        folder_.Write("short.dbf", bytes);
        TableHandle* h = nullptr;
        ASSERT_EQ(Open("short.dbf", &h), 0);
        EXPECT_EQ((block_[0] & kOpenFlagCountBeyondFile) != 0, c.told);
        int32_t count = -1;
        ASSERT_EQ(RecordCount(h, &count, 0), 0);
        EXPECT_EQ(count, c.held);
        // More than any case holds: ReadFirst must still succeed and lower the number to the
        // records it delivered.
        int32_t wanted = 5;
        space_.assign(h->recordSize * 5, 0);
        EXPECT_EQ(ReadFirst(h, 0, &wanted, h->recordSize * 5, Buffers()), 0);
        EXPECT_EQ(wanted, c.held);
        CloseTable(h);
        EXPECT_EQ(folder_.Read("short.dbf"), bytes);
    }
}

TEST_F(TableFiles, TimeAndPictureSuffixesAndOemNames) {
    DbfImage image;
    // The last name is split into two literals because B and E are hex digits and would otherwise
    // be taken into the \x escape.
    image.fields = {{"STARTTM9", 'C', 8}, {"LOGOPC9", 'M', 10}, {"\x8E" "BER", 'C', 4}};
    image.version = 0x83;
    folder_.Write("names.dbf", image.Bytes());
    // 512 zero bytes are enough here: a file beside the table keeps flag 2, which reports a
    // missing memo file, clear.
    folder_.Write("names.dbt", std::vector<uint8_t>(512, 0));
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("names.dbf", &h), 0);
    EXPECT_EQ(block_[0] & 2, 0);
    ASSERT_EQ(h->fieldCount, 3u);
    EXPECT_STREQ(h->fields[0].name, "START");
    EXPECT_EQ(h->fields[0].valueType, 3u);
    EXPECT_STREQ(h->fields[1].name, "LOGO");
    EXPECT_EQ(h->fields[1].valueType, 6u);
    EXPECT_STREQ(h->fields[2].name, "\xC4" "BER");   // OEM 0x8E is A with diaeresis
    CloseTable(h);
}

TEST_F(TableFiles, CreateWritesTheHeaderOtherProgramsRead) {
    FieldDescriptor fields[5] = {};
    // The first three names differ only in case and collide in upper case, so the file gets
    // AMOUNT, AMOUNT2 and AMOUNT3. The time field's name is cut to seven characters, VERY_LO, so
    // that the suffix TM9 still fits within ten.
    const struct { uint32_t type, length, decimals; const char* name; } defs[] = {
        {1, 12, 0, "Amount"}, {0, 3, 2, "amount"}, {2, 8, 0, "AMOUNT"}, {3, 8, 0, "Very long name"}, {4, 10, 0, "Note"},
    };
    for (int i = 0; i < 5; ++i) {
        fields[i].valueType = defs[i].type;
        fields[i].declaredLength = defs[i].length;
        fields[i].decimals = defs[i].decimals;
        std::snprintf(fields[i].name, sizeof fields[i].name, "%s", defs[i].name);
    }
    TableHandle* h = nullptr;
    SlotWord block[5] = {0, 9, 0, 0, 0};
    ASSERT_EQ(CreateTable(0, folder_.File("made").c_str(), 5, fields, &h, block, nullptr), 0);
    EXPECT_EQ(block[1], 9);
    EXPECT_STREQ(h->fields[3].name, "Very long name");
    EXPECT_EQ(CloseTable(h), 0);

    const std::vector<uint8_t> bytes = folder_.Read("made.dbf");
    ASSERT_EQ(bytes.size(), 32u + 32 * 5 + 2);
    EXPECT_EQ(bytes[0], 0xF5);
    EXPECT_EQ(bytes::Get16(&bytes[8]), 32u * 5 + 33);
    // The record length is 45: one deletion byte, then the field widths. The field declared as 3
    // with 2 decimals takes 6: three places, the point and two decimals.
    EXPECT_EQ(bytes::Get16(&bytes[10]), 1u + 12 + 6 + 8 + 8 + 10);
    EXPECT_EQ(bytes[15], 0);
    const char* names[] = {"AMOUNT", "AMOUNT2", "AMOUNT3", "VERY_LOTM9", "NOTE"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[32 * (i + 1)]), names[i]);
    EXPECT_EQ(bytes[32 * 6], 0x0D);
    EXPECT_EQ(bytes[32 * 6 + 1], 0x1A);
    const std::vector<uint8_t> fpt = folder_.Read("made.fpt");
    ASSERT_EQ(fpt.size(), 512u);
    // Numbers in the .fpt header are big-endian: the next free block is 8 and the block size 64,
    // and 8 * 64 = 512 is the first byte after the header.
    EXPECT_EQ(fpt[3], 8);
    EXPECT_EQ(fpt[7], 64);

    // An existing memo file is not overwritten: the create fails and leaves nothing.
    SlotWord again[5] = {0, 9, 0, 0, 0};
    // With the table gone, made.fpt alone stands in the way of the second create.
    std::filesystem::remove(folder_.File("made.dbf"));
    EXPECT_EQ(CreateTable(0, folder_.File("made").c_str(), 5, fields, &h, again, nullptr), -1011);
    EXPECT_FALSE(std::filesystem::exists(folder_.File("made.dbf")));

    FieldDescriptor bad = fields[0];
    bad.valueType = 8;
    EXPECT_EQ(CreateTable(0, folder_.File("bad").c_str(), 1, &bad, &h, again, nullptr), -1038);
    EXPECT_FALSE(std::filesystem::exists(folder_.File("bad.dbf")));
    std::vector<FieldDescriptor> many(256, fields[0]);
    EXPECT_EQ(CreateTable(0, folder_.File("many").c_str(), 256, many.data(), &h, again, nullptr), -26);
}

TEST_F(TableFiles, TemporaryTableIsDeletedAtItsLastClose) {
    // A null path below asks for a temporary table; TMPDIR puts it in the fixture's folder.
    setenv("TMPDIR", folder_.path().c_str(), 1);
    FieldDescriptor f{};
    f.valueType = 1;
    f.declaredLength = 5;
    std::snprintf(f.name, sizeof f.name, "T");
    TableHandle* h = nullptr;
    SlotWord block[5] = {0, 1, 0, 0, 0};
    ASSERT_EQ(CreateTable(0, nullptr, 1, &f, &h, block, nullptr), 0);
    // Copied now, because the last close ends the handle and the name in it.
    const std::string name = h->tableName;
    EXPECT_NE(name.find("/vlmr"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(CloseTable(h), 0);
    EXPECT_FALSE(std::filesystem::exists(name));
}
