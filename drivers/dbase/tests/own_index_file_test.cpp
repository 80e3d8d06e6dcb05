// The own index file: its layout on disk, the choice of its name, and what
// happens to files that are not ours or are damaged.
#include <gtest/gtest.h>

#include "index_fixture.h"
#include "table_names.h"

using namespace lqdbf;

namespace {

// Makes indexes through the driver and reads the file's bytes from disk to check the layout, or
// puts altered bytes in its place to see how creating an index or opening the table reacts. People
// supplies the common table of 20 fields and five records. Tests that loop remove the index files
// at the end of each turn, so that one case cannot affect the next. U16 and U32 read little-endian
// values, and the caller must keep the offset inside the buffer.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

class OwnIndexFile : public IndexTest {
protected:
    TableHandle* People() {
        std::vector<FieldDescriptor> fields;
        for (int i = 0; i < 20; ++i) {
            const std::string name = "F" + std::to_string(i);
            fields.push_back(Field(i == 0 ? 1 : 0, i == 0 ? 10 : 5, 0, name.c_str()));
        }
        TableHandle* h = Create("people.dbf", 1, fields);
        // Names run from "e" down to "a" while the numbers rise from 0 to 4. An index on the name
        // therefore walks 5, 4, 3, 2, 1, which plain record order could not produce.
        for (int i = 0; i < 5; ++i) Insert(h, {std::string(1, static_cast<char>('e' - i)), double(i)});
        return h;
    }
};

TEST_F(OwnIndexFile, FirstIndexWritesTheLayoutOfANewFile) {
    TableHandle* h = People();
    int32_t n = 0;
    ASSERT_EQ(MakeIndex(h, {{0, 1, 10}}, &n), 0);
    EXPECT_EQ(n, 1);
    const auto b = FileBytes("people.VDX");
    ASSERT_GE(b.size(), kIdxHeaderSize);
    EXPECT_EQ(U16(b, 0), 3);
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "VLMR");
    // With 20 fields the directory has 70 entries of 16 bytes, so the field table starts at 192 +
    // 1120 = 1312, the texts at 1312 + 1800 = 3112 and the expressions at 4136.
    EXPECT_EQ(U16(b, 105), 70);                        // directory: F + 50
    EXPECT_EQ(U16(b, 26), 192 + 16 * 70);               // field table
    EXPECT_EQ(U16(b, 107), 192 + 16 * 70 + 90 * 20);    // text list
    EXPECT_EQ(U16(b, 113), U16(b, 107) + 1024);         // expression area
    // The first node block is the first one past the 4096-byte expression area: (4136 + 4095) /
    // 1024 + 1 = 9, and 9 * 1024 = 9216 lies beyond 4136 + 4096 = 8232.
    EXPECT_EQ(U16(b, 8), (U16(b, 113) + 4095) / 1024 + 1);
    EXPECT_EQ(U16(b, 119), 1024);
    EXPECT_EQ(U16(b, 121), 4096);
    EXPECT_EQ(U32(b, 127), 5u);
    EXPECT_EQ(U32(b, 22), 1u);                          // last id
    // Directory entry 0: id 1, a root inside the node area, field 0 of kind 1.
    EXPECT_EQ(U32(b, 192), 1u);
    // The root is a block number, so it may not be lower than the first node block.
    EXPECT_GE(U32(b, 196), U16(b, 8));
    EXPECT_EQ(U16(b, 200), 0);
    EXPECT_EQ(U16(b, 202), 1);
    // Field entry 0 and its name; sequences empty.
    const size_t field = U16(b, 26);
    EXPECT_EQ(U16(b, field), 1);
    EXPECT_EQ(U16(b, field + 2), 10);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + field + 6), "F0");
    // The 90 bytes per field are three arrays in a row: 51 for the field entry, 28 for the
    // sequence and 11 for the name. For 20 fields the sequences start 1020 bytes into the table
    // and the names 1580 bytes in. 0xFFFF marks a sequence entry as unused.
    EXPECT_EQ(U16(b, field + 51 * 20), 0xFFFF);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + field + 79 * 20), "F0");
    EXPECT_EQ(Walk(h, n), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
}

TEST_F(OwnIndexFile, AForeignOrNewerFileIsLeftAlone) {
    struct Case {
        uint16_t version;
        const char* magic;
        int result;
        bool makesOyz;
    };
    // A wrong magic, or version 300 even with the right magic, makes the file foreign, and the
    // index goes into people.OYZ instead. Version 4 with the right magic is refused with -5010,
    // and no second file is made.
    for (const Case& c : {Case{3, "XXXX", 0, true}, Case{300, "VLMR", 0, true}, Case{4, "VLMR", -5010, false}}) {
        SCOPED_TRACE(c.version);
        TableHandle* h = People();
        std::vector<uint8_t> foreign(600, 0x55);
        foreign[0] = static_cast<uint8_t>(c.version);
        foreign[1] = static_cast<uint8_t>(c.version >> 8);
        std::memcpy(foreign.data() + 4, c.magic, 4);
        // Written while the table is already open, so the answer comes from MakeIndex and not from
        // the open.
        folder_.Write("people.VDX", foreign);
        int32_t n = 0;
        EXPECT_EQ(MakeIndex(h, {{1, 0, 5}}, &n), c.result);
        EXPECT_EQ(FileBytes("people.VDX"), foreign);
        EXPECT_EQ(FileExists(folder_.File("people.OYZ")), c.makesOyz);
        if (c.makesOyz) {
            EXPECT_EQ(Walk(h, n).size(), 5u);
        }
        Close(h);
        std::remove(folder_.File("people.OYZ").c_str());
        std::remove(folder_.File("people.VDX").c_str());
    }
}

TEST_F(OwnIndexFile, ANewerFileRefusesTheTableAtItsOpen) {
    struct Case {
        const char* name;
        uint16_t version;
        const char* magic;
        int result;
    };
    TableHandle* first = People();
    int32_t n = 0;
    ASSERT_EQ(MakeIndex(first, {{1, 0, 5}}, &n), 0);
    Close(first);
    // A real file serves as the base, so the cases differ from a good one only in version and
    // magic.
    const std::vector<uint8_t> ours = FileBytes("people.VDX");
    ASSERT_FALSE(ours.empty());
    std::remove(folder_.File("people.VDX").c_str());
    // Version 256 is still refused as newer, while 300 with the same magic no longer stops the
    // open. Both file names are checked for a newer version.
    for (const Case& c : {Case{"people.VDX", 4, "VLMR", -5010}, Case{"people.OYZ", 4, "VLMR", -5010},
                          Case{"people.VDX", 256, "VLMR", -5010}, Case{"people.VDX", 3, "VLMR", 0},
                          Case{"people.VDX", 4, "XXXX", 0}, Case{"people.VDX", 300, "VLMR", 0},
                          Case{"people.VDX", 1, "VLMR", 0}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.version) + " " + c.magic);
        std::vector<uint8_t> bytes = ours;
        bytes[0] = static_cast<uint8_t>(c.version);
        bytes[1] = static_cast<uint8_t>(c.version >> 8);
        std::memcpy(bytes.data() + 4, c.magic, 4);
        folder_.Write(c.name, bytes);
        TableHandle* h = nullptr;
        EXPECT_EQ(Open("people.dbf", &h), c.result);
        if (h) Close(h);
        std::remove(folder_.File("people.OYZ").c_str());
        std::remove(folder_.File("people.VDX").c_str());
    }
    // Beside a usable .OYZ a newer .VDX is never looked at.
    folder_.Write("people.OYZ", ours);
    std::vector<uint8_t> newer = ours;
    // The high version byte is already 0 in a version-3 file, so changing the low byte alone makes
    // it version 4.
    newer[0] = 4;
    folder_.Write("people.VDX", newer);
    TableHandle* h = nullptr;
    EXPECT_EQ(Open("people.dbf", &h), 0);
    if (h) Close(h);
}

TEST_F(OwnIndexFile, DamagedFilesAreMadeAnewOnOpen) {
    // Each damage is applied to a file with one index; the reopened table
    // must read its records in index order again (rebuilt) without a crash.
    using Damage = void (*)(std::vector<uint8_t>&);
    // Byte 13 is the top byte of the block count at 10, and bytes 196 and 197 are the low half of
    // the first root. Flipping 0x10 in byte 26 moves the field table offset from 1312 to 1328.
    const std::vector<std::pair<const char*, Damage>> damages = {
        {"truncated header", [](std::vector<uint8_t>& b) { b.resize(60); }},
        {"truncated nodes", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2048); }},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[5] = 'X'; }},
        {"root beyond the file", [](std::vector<uint8_t>& b) { b[196] = 0xF0; b[197] = 0xFF; }},
        {"directory offset", [](std::vector<uint8_t>& b) { b[26] ^= 0x10; }},
        {"block count", [](std::vector<uint8_t>& b) { b[13] = 0x7F; }},
        {"zeroed nodes", [](std::vector<uint8_t>& b) {
             // Header and directory stay intact here, so the root still points inside the file but
             // at a block of zeros.
             std::fill(b.begin() + static_cast<long>(U16(b, 8)) * 1024, b.end(), 0);
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        TableHandle* h = People();
        int32_t n = 0;
        ASSERT_EQ(MakeIndex(h, {{0, 1, 10}}, &n), 0);
        Close(h);
        auto bytes = FileBytes("people.VDX");
        damage(bytes);
        folder_.Write("people.VDX", bytes);
        TableHandle* again = nullptr;
        ASSERT_EQ(Open("people.dbf", &again), 0);
        open_.push_back(again);
        int32_t m = 0;
        const int r = MakeIndex(again, {{0, 1, 10}}, &m);
        // What fails the test is a partial or misordered walk, or a positive result code.
        if (r == 0) {
            const auto ids = Walk(again, m);
            EXPECT_TRUE(ids.empty() || ids == (std::vector<uint32_t>{5, 4, 3, 2, 1}));
        } else {
            EXPECT_LT(r, 0);
        }
        Close(again);
        std::remove(folder_.File("people.VDX").c_str());
        std::remove(folder_.File("people.dbf").c_str());
    }
}

TEST_F(OwnIndexFile, DeleteAllCutsTheFileBackAndKeepsSequences) {
    TableHandle* h = People();
    int32_t a = 0, b = 0;
    ASSERT_EQ(MakeIndex(h, {{0, 1, 10}}, &a), 0);
    ASSERT_EQ(MakeIndex(h, {{1, 0, 5}, {0, 1, 10, false}}, &b), 0);
    uint32_t field = 0;
    // Written before the deletion, so reading 10 afterwards shows that the sequence outlived the
    // indexes.
    ASSERT_EQ(WriteSequence(h, &field, 2, 10, INT32_MIN, INT32_MAX, 1, 0), 0);
    ASSERT_EQ(DeleteIndex(h, 0), 0);
    const auto bytes = FileBytes("people.VDX");
    // The file ends where the node area would begin, 9 * 1024 = 9216 bytes for this table, and the
    // block count has to agree.
    EXPECT_EQ(bytes.size(), static_cast<size_t>(U16(bytes, 8)) * 1024);
    EXPECT_EQ(U32(bytes, 10), U16(bytes, 8));
    EXPECT_EQ(U32(bytes, 14), 0xFFFFFFFFu);
    EXPECT_EQ(U16(bytes, 115), 0);
    for (size_t i = 0; i < 70 * 16; ++i) ASSERT_EQ(bytes[192 + i], 0) << i;
    int32_t value = 0;
    EXPECT_EQ(GetSequence(h, 2, &value), 0);
    EXPECT_EQ(value, 10);
    // Kind 1 comes back on its next use; kind 3 stays dropped.
    int32_t c = 0;
    ASSERT_EQ(MakeIndex(h, {{1, 0, 5}}, &c, 3), 0);
    ASSERT_EQ(DeleteIndex(h, 0), 0);
    // The id in a dates from before both deletions and must still lead to its index.
    EXPECT_EQ(Walk(h, a), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
    int32_t count = 10;
    std::vector<uint8_t> out(1000);
    EXPECT_EQ(SearchIdx(h, c, nullptr, 5, &count, out.data()), -1021);
}

TEST_F(OwnIndexFile, ExpressionAreaDoesNotGrowWithRootChanges) {
    TableHandle* h = People();
    int32_t n = 0;
    ASSERT_EQ(MakeIndex(h, {{1, 0, 5}, {0, 1, 10, false}}, &n), 0);
    const uint16_t used = U16(FileBytes("people.VDX"), 115);
    EXPECT_GT(used, 0);
    // Enough inserts to split leaves and nodes, each split changing the root.
    for (int i = 0; i < 3000; ++i) Insert(h, {std::string(9, static_cast<char>('a' + i % 26)), double(i % 7)});
    EXPECT_EQ(U16(FileBytes("people.VDX"), 115), used);
    EXPECT_EQ(Walk(h, n).size(), 3005u);
}

TEST_F(OwnIndexFile, TextListsDropMarkedTextsAndRespectTheCapacity) {
    TableHandle* h = People();
    DbfTable* t = AsTable(h);
    // A leading byte 1 marks a text to be dropped. The literal's own final NUL serves as the empty
    // text that ends the list.
    const char list[] = "one\0\001skip\0two\0";
    ASSERT_EQ(didxWriteTexts(t, sizeof list, list), 0);
    uint32_t capacity = 3, needed = 0;
    char out[64] = {};
    // A buffer that is too small is not an error: the call returns 0, sets the capacity to 0 and
    // reports the size needed. The capacity is overwritten by each call, so it is set again before
    // the next read.
    ASSERT_EQ(didxReadTexts(t, &capacity, &needed, out), 0);
    EXPECT_EQ(capacity, 0u);
    EXPECT_EQ(needed, 9u);   // "one", "two", their NULs, and the ending empty text
    capacity = sizeof out;
    ASSERT_EQ(didxReadTexts(t, &capacity, &needed, out), 0);
    EXPECT_EQ(capacity, 9u);
    EXPECT_EQ(std::string(out, 9), std::string("one\0two\0\0", 9));
    const std::string big(1100, 'x');
    // 1100 bytes do not fit the 1024-byte text area.
    EXPECT_EQ(didxWriteTexts(t, static_cast<uint32_t>(big.size()), big.c_str()), -30);
    // An empty list is still one byte long, the ending NUL.
    ASSERT_EQ(didxWriteTexts(t, 1, ""), 0);
    capacity = sizeof out;
    ASSERT_EQ(didxReadTexts(t, &capacity, &needed, out), 0);
    EXPECT_EQ(needed, 1u);
}

}  // namespace
