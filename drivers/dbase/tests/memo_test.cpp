// Memo and picture values in .dbt (dBASE III+ and IV) and .fpt files.
#include "write_fixture.h"

namespace {

// The record id of the first record, as the memo slots take it.
const uint8_t* RecordOne() {
    // Static, because the pointer returned must stay valid after the call.
    static const uint32_t one = 1;
    return reinterpret_cast<const uint8_t*>(&one);
}

// The .dbt numbers are little-endian, the .fpt ones read by Big32 below big-endian.
uint32_t MemoU32(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }

std::string Words(size_t length) {
    std::string s;
    for (size_t i = 0; s.size() < length; ++i) s += (i % 9 == 8) ? "\r\n" : "word" + std::to_string(i) + " ";
    // Cuts to the exact length, which may split a word or a line end.
    s.resize(length);
    return s;
}

// Text in lines short enough to need no soft breaks.
std::string Filler(size_t length, char c) {
    std::string s;
    while (s.size() < length) s += std::string(48, c) + "\r\n";
    s.resize(length);
    return s;
}

}  // namespace

// Runs the same memo calls over three layouts chosen by table type: 1 is dBASE III+, 7 dBASE IV
// (both .dbt) and 9 FoxPro (.fpt). In the tables of Notes, field 1 is the text memo and field 2
// the picture.
class MemoValues : public WriteTest {
protected:
    // A table with a text, a memo and a picture field and one record.
    TableHandle* Notes(uint32_t type, const std::string& name = "notes.dbf") {
        TableHandle* h = Create(name, type, {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE"), Field(6, 10, 0, "PIC")});
        Insert(h, {std::string("first")});
        return h;
    }
    static std::string Named(uint32_t type) { return "n" + std::to_string(type) + ".dbf"; }
    static std::string MemoFile(uint32_t type) { return "n" + std::to_string(type) + (type == 9 ? ".fpt" : ".dbt"); }
};

// The lengths 511 and 512 lie on both sides of a full block once an end mark is added. An empty
// value reads back as "-", the same as no value at all.
TEST_F(MemoValues, TextValuesRoundTripInEveryLayout) {
    const std::vector<std::string> values = {"x", std::string(511, 'a'), std::string(512, 'b'), std::string(100, 'c'),
                                             Words(5000), std::string("caf\xE9 na\xEFve"), ""};
    for (uint32_t type : {1u, 7u, 9u}) {
        SCOPED_TRACE(type);
        TableHandle* h = Create("t" + std::to_string(type) + ".dbf", type,
                                {Field(1, 8, 0, "NAME"), Field(4, 10, 0, "NOTE")});
        for (const std::string& v : values) {
            const uint32_t id = Insert(h, {std::string("r")});
            EXPECT_EQ(Memo(h, id, 1), "-");   // a new record has no memo value
            ASSERT_EQ(PutMemo(h, id, 1, v), 0);
            EXPECT_EQ(Memo(h, id, 1), v.empty() ? "-" : v) << v.size();
        }
        ASSERT_EQ(PutMemo(h, 2, 1, std::string(3000, 'z')), 0);   // grows over its neighbours
        EXPECT_EQ(Memo(h, 2, 1), std::string(3000, 'z'));
        // Record 3 holds the third value, 512 times 'b', and must survive the growth of record 2.
        EXPECT_EQ(Memo(h, 3, 1), values[2]);
        Close(h);
    }
}

// A value ends with 0x1A, so 511 characters just fill a 512-byte block and 512 need two. The
// number at offset 0 is the next free block: 3 after blocks 1 and 2 are used, then 5 once the
// longer value takes 3 and 4.
TEST_F(MemoValues, Dbase3BlocksEndMarkAndSoftBreaks) {
    TableHandle* h = Notes(1);
    const uint32_t second = Insert(h, {std::string("second")});
    ASSERT_EQ(PutMemo(h, 1, 1, std::string(100, 'q')), 0);
    ASSERT_EQ(PutMemo(h, second, 1, Filler(511, 'a')), 0);
    std::vector<uint8_t> dbt = folder_.Read("notes.dbt");
    EXPECT_EQ(MemoU32(dbt, 0), 3u);   // 100 characters and 511 characters: one block each
    const std::string block1(dbt.begin() + 512, dbt.begin() + 512 + 103);
    // A soft break of two bytes goes in after 65 characters: 65 + 2 + 35 + 1 end mark = 103 bytes.
    EXPECT_EQ(block1, std::string(65, 'q') + "\x8D\n" + std::string(35, 'q') + "\x1A");
    ASSERT_EQ(PutMemo(h, 1, 1, Filler(512, 'b')), 0);   // two blocks: moves to the end
    dbt = folder_.Read("notes.dbt");
    EXPECT_EQ(MemoU32(dbt, 0), 5u);
    EXPECT_EQ(Memo(h, 1, 1), Filler(512, 'b'));
    EXPECT_EQ(Value(h, 1, 1), "#3");
}

// Each value has an 8-byte header, so n * 512 - 8 characters fill exactly n blocks.
TEST_F(MemoValues, Dbase4FreeRunsAreReused) {
    TableHandle* h = Notes(7);
    const uint32_t second = Insert(h, {std::string("second")});
    ASSERT_EQ(PutMemo(h, 1, 1, Filler(5 * 512 - 8, 'f')), 0);   // blocks 1..5
    ASSERT_EQ(PutMemo(h, 1, 1, Filler(2 * 512 - 8, 'g')), 0);   // keeps 1..2, frees 3..5
    std::vector<uint8_t> dbt = folder_.Read("notes.dbt");
    // The file header now names block 3 as the first free one, and the second number in that block
    // is the length of the free run, 3 blocks.
    EXPECT_EQ(MemoU32(dbt, 0), 3u);
    EXPECT_EQ(MemoU32(dbt, 3 * 512 + 4), 3u);
    ASSERT_EQ(PutMemo(h, second, 1, Filler(3 * 512 - 8, 'h')), 0);
    EXPECT_EQ(Value(h, second, 1), "#3");
    dbt = folder_.Read("notes.dbt");
    // Header block plus blocks 1 to 5: the new value of three blocks fitted the freed run exactly.
    EXPECT_EQ(dbt.size(), 6u * 512);   // nothing appended
    EXPECT_EQ(Memo(h, 1, 1), Filler(2 * 512 - 8, 'g'));
    EXPECT_EQ(Memo(h, second, 1), Filler(3 * 512 - 8, 'h'));
    // Deleting the record keeps its memo until the table is compacted: the
    // blocks stay taken and the field still names them, so that a record
    // recalled has its memo back.
    const std::vector<uint8_t> before = folder_.Read("notes.dbf");
    // Bytes 8 and 9 of the table header give its length. Behind it come the deletion flag and the
    // 8 bytes of NAME, then the 10-character memo reference; at - 9 is therefore the flag.
    const size_t at = (before[8] | before[9] << 8) + 1 + 8;
    const std::string reference(before.begin() + at, before.begin() + at + 10);
    ASSERT_NE(reference, std::string(10, ' '));
    const uint32_t one = 1;
    ASSERT_EQ(DeleteRecord(h, 1, &one), 0);
    EXPECT_EQ(folder_.Read("notes.dbt"), dbt);
    Close(h);
    const std::vector<uint8_t> table = folder_.Read("notes.dbf");
    EXPECT_EQ(table[at - 9], '*');
    EXPECT_EQ(std::string(table.begin() + at, table.begin() + at + 10), reference);
}

// Blocks are 64 bytes and the first value lies at block 8, byte 512. "still short" with its 8-byte
// header takes 19 bytes and stays; 200 + 8 = 208 bytes need four blocks, 9 to 12, so the next
// value gets 13.
TEST_F(MemoValues, FoxValuesThatGrowMoveToTheEnd) {
    TableHandle* h = Notes(9);
    ASSERT_EQ(PutMemo(h, 1, 1, "short"), 0);
    EXPECT_EQ(Value(h, 1, 1), "#8");
    ASSERT_EQ(PutMemo(h, 1, 1, "still short"), 0);   // fits: stays
    EXPECT_EQ(Value(h, 1, 1), "#8");
    ASSERT_EQ(PutMemo(h, 1, 1, std::string(200, 'g')), 0);
    EXPECT_EQ(Value(h, 1, 1), "#9");
    const uint32_t second = Insert(h, {std::string("second")});
    ASSERT_EQ(PutMemo(h, second, 1, "tiny"), 0);
    EXPECT_EQ(Value(h, second, 1), "#13");   // block 8 is never used again
    const std::vector<uint8_t> fpt = folder_.Read("notes.fpt");
    EXPECT_EQ(Big32(fpt, 0), 14u);
    // A value starts with its kind, 1 for text, and then its length without the header.
    EXPECT_EQ(Big32(fpt, 9 * 64), 1u);
    EXPECT_EQ(Big32(fpt, 9 * 64 + 4), 200u);
}

TEST_F(MemoValues, PicturesSignaturesAndShortBuffers) {
    for (uint32_t type : {1u, 7u, 9u}) {
        SCOPED_TRACE(type);
        TableHandle* h = Notes(type, Named(type));
        // The length is given because the data contains zero bytes, at which a plain literal would
        // end.
        const std::string picture("\x89PNG\r\n\x1A\n\0\0binary", 16);
        ASSERT_EQ(PutMemo(h, 1, 2, picture), 0);
        uint8_t signature[16];
        EXPECT_EQ(Memo(h, 1, 2, signature), picture);
        EXPECT_NE(std::vector<uint8_t>(signature, signature + 16), std::vector<uint8_t>(16, 0));
        // Text in a picture field's block reads as no value.
        ASSERT_EQ(PutMemo(h, 1, 1, std::string(17, '\x01')), 0);
        uint8_t reference[5];
        // Takes the reference of the text in field 1, which is then read as if it belonged to
        // picture field 2.
        ReadDbfBlock(h, 1, 1, reference);
        uint32_t length = 100, needed = 0;
        std::vector<uint8_t> buffer(100);
        ASSERT_EQ(ReadMemo(h, RecordOne(), 2, reference, &length, buffer.data(), &needed, signature), 0);
        EXPECT_EQ(needed, 0u);
        EXPECT_EQ(std::vector<uint8_t>(signature, signature + 16), std::vector<uint8_t>(16, 0));
        // One byte too small: nothing copied, the needed length and the signature told.
        length = 17;
        ASSERT_EQ(ReadMemo(h, RecordOne(), 1, reference, &length, buffer.data(), &needed, signature), 0);
        EXPECT_EQ(length, 0u);
        // 17 characters need 18 bytes, one more than the text itself.
        EXPECT_EQ(needed, 18u);
        std::vector<uint8_t> want(15, 1);
        want.push_back(2);
        // The read before left the signature all zero, so these values show that this call filled
        // it although it copied no text.
        EXPECT_EQ(std::vector<uint8_t>(signature, signature + 16), want);
        Close(h);
    }
}

TEST_F(MemoValues, BlockSizeZeroHeaders) {
    TableHandle* h = Notes(7);
    Close(h);
    std::vector<uint8_t> dbt = folder_.Read("notes.dbt");
    dbt[20] = dbt[21] = 0;   // a dBASE IV header without a block size: dBASE III+ handling
    folder_.Write("notes.dbt", dbt);
    ASSERT_EQ(Open("notes.dbf", &h), 0);
    open_.push_back(h);
    ASSERT_EQ(PutMemo(h, 1, 1, Filler(600, 'p')), 0);
    EXPECT_EQ(Memo(h, 1, 1), Filler(600, 'p'));
    dbt = folder_.Read("notes.dbt");
    // The text starts right at block 1 without the 8-byte header, so the end mark is at 512 + 600.
    EXPECT_EQ(dbt[512 + 600], 0x1A);
    Close(h);

    h = Notes(9, "fox.dbf");
    Close(h);
    std::vector<uint8_t> fpt = folder_.Read("fox.fpt");
    // These two bytes hold the block size of a .fpt file. Without it no block can be located, so
    // writing and reading both fail with -1037.
    fpt[6] = fpt[7] = 0;
    folder_.Write("fox.fpt", fpt);
    ASSERT_EQ(Open("fox.dbf", &h), 0);
    open_.push_back(h);
    EXPECT_EQ(PutMemo(h, 1, 1, "x"), -1037);
    // A reference to block 8 made by hand, as the failed write left none in the record.
    uint8_t reference[5] = {0, 8, 0, 0, 0};
    uint32_t length = 10, needed = 0;
    uint8_t buffer[10];
    EXPECT_EQ(ReadMemo(h, RecordOne(), 1, reference, &length, buffer, &needed, nullptr), -1037);
}

TEST_F(MemoValues, WriteThatFailsMidwayKeepsTheOldValue) {
    for (uint32_t type : {1u, 7u, 9u}) {
        SCOPED_TRACE(type);
        TableHandle* h = Notes(type, Named(type));
        ASSERT_EQ(PutMemo(h, 1, 1, "old value"), 0);
        const std::vector<uint8_t> before = folder_.Read(MemoFile(type));
        platform::SetWriteFaultAfter(700);
        // Expected, not asserted: a failure must not leave the test before the write fault is
        // switched off again in the next line.
        EXPECT_EQ(PutMemo(h, 1, 1, Words(3000)), -1036);
        platform::SetWriteFaultAfter(-1);
        // The memo file must match byte for byte, its length included, so nothing half-written may
        // remain at its end.
        EXPECT_EQ(folder_.Read(MemoFile(type)), before);
        // Reopening shows that the old value comes from the files and not from what the driver
        // remembers.
        h = Reopen(h, Named(type));
        EXPECT_EQ(Memo(h, 1, 1), "old value");
        Close(h);
    }
}
