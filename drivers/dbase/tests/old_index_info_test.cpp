// Older index information: .INF files with their .Ixx files, and version-1
// own index files, carried into a new own index file.
#include <gtest/gtest.h>

#include "index_fixture.h"
#include "table_files.h"
#include "table_names.h"

using namespace lqdbf;

namespace {

// Builds older index files by hand beside a new table, opens the table and checks what the driver
// carries into old.VDX. MakeTable has to run first, because the open needs old.dbf. The tests then
// write the old bytes through folder_, open with OpenOld, and look at the sequences, at which
// files exist and at the raw bytes. Put16 stores the low 16 bits of a value little-endian, and the
// buffer must already reach at + 1.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

class OldIndexInfoTest : public IndexTest {
protected:
    // A table NAME C(10), N N(5) with two records, closed again.
    void MakeTable() {
        TableHandle* h = Create("old.dbf", 1, {Field(1, 10, 0, "NAME"), Field(0, 5, 0, "N")});
        Insert(h, {std::string("a"), 1.0});
        Insert(h, {std::string("b"), 2.0});
        Close(h);
    }
    // Field entries (47 bytes: type, length, decimals) then sequence entries.
    static std::vector<uint8_t> Entries(const std::vector<std::array<uint16_t, 3>>& fields, int32_t next) {
        // All field entries come before all sequence entries. Two fields give 94 + 56 = 150 bytes,
        // with field 1's sequence entry at 94 + 28 = 122.
        std::vector<uint8_t> b(47 * fields.size() + 28 * fields.size(), 0);
        for (size_t i = 0; i < fields.size(); ++i)
            for (size_t w = 0; w < 3; ++w) Put16(b, 47 * i + 2 * w, fields[i][w]);
        for (size_t i = 0; i < fields.size(); ++i) {
            SequenceEntry s;
            s.field = static_cast<uint16_t>(i);
            // Each field gets its own next value, so a sequence carried to the wrong field would
            // show.
            s.next = next + static_cast<int32_t>(i);
            s.step = 1;
            WriteSequenceEntry(s, b.data() + 47 * fields.size() + 28 * i);
        }
        return b;
    }
    void WriteInf(const std::vector<std::array<uint16_t, 3>>& fields, int32_t next) {
        std::vector<uint8_t> inf(20, 0);
        Put16(inf, 6, 16);
        Put16(inf, 16, static_cast<uint32_t>(fields.size()));
        const auto e = Entries(fields, next);
        // Cut to 18 bytes so that the entries follow directly on the field count at offset 16.
        inf.resize(18);
        inf.insert(inf.end(), e.begin(), e.end());
        folder_.Write("old.INF", inf);
        folder_.Write("old.I03", {1, 2, 3});
    }
    TableHandle* OpenOld(SlotWord flags) {
        TableHandle* h = nullptr;
        EXPECT_EQ(Open("old.dbf", &h, flags), 0);
        if (h) open_.push_back(h);
        return h;
    }
    bool Exists(const std::string& name) { return FileExists(folder_.File(name)); }
};

TEST_F(OldIndexInfoTest, InfSequencesAreCarriedAndTheOldFilesGo) {
    MakeTable();
    // Field 1's declared length changed since the .INF was written.
    WriteInf({{1, 10, 0}, {0, 7, 0}}, 40);
    TableHandle* h = OpenOld(0);
    int32_t value = 0;
    EXPECT_EQ(GetSequence(h, 0, &value), -5006);
    EXPECT_TRUE(Exists("old.INF"));
    EXPECT_FALSE(Exists("old.VDX"));
    Close(h);

    // The plain open has to come first: this one converts and removes the .INF that the checks
    // above still expect to find.
    h = OpenOld(kOpenFlagConvertOldIndex);
    ASSERT_EQ(GetSequence(h, 0, &value), 0);
    EXPECT_EQ(value, 40);
    // The .INF gives field 1 a length of 7 where the table has 5, so its sequence is dropped while
    // field 0 keeps its 40.
    EXPECT_EQ(GetSequence(h, 1, &value), -19);
    EXPECT_TRUE(Exists("old.VDX"));
    EXPECT_FALSE(Exists("old.INF"));
    EXPECT_FALSE(Exists("old.I03"));
    EXPECT_EQ(FileBytes("old.VDX")[46] & 1, 1);   // the table's texts count as ANSI
}

TEST_F(OldIndexInfoTest, VersionOneFileKeepsPasswordsAndSequences) {
    MakeTable();
    std::vector<uint8_t> v1(97, 0);
    Put16(v1, 0, 1);
    // 97 is the length of this header, so the entries appended below start exactly there.
    Put16(v1, 18, 97);
    Put16(v1, 95, 2);
    // Bytes 59 to 75 hold 0xA0 to 0xB0; the new file must have them at 67 to 83.
    for (int i = 0; i < 17; ++i) v1[59 + i] = static_cast<uint8_t>(0xA0 + i);
    const auto e = Entries({{1, 10, 0}, {0, 5, 0}}, 7);
    v1.insert(v1.end(), e.begin(), e.end());
    folder_.Write("old.VDX", v1);
    TableHandle* h = OpenOld(kOpenFlagConvertOldIndex);
    int32_t value = 0;
    ASSERT_EQ(GetSequence(h, 1, &value), 0);
    EXPECT_EQ(value, 8);
    const auto b = FileBytes("old.VDX");
    ASSERT_GE(b.size(), 131u);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[67], 0xA0);
    EXPECT_EQ(b[83], 0xB0);
    EXPECT_EQ(b[46] & 1, 0);
}

TEST_F(OldIndexInfoTest, DamagedInfCountsAsNothing) {
    MakeTable();
    std::vector<uint8_t> inf(18, 0);
    Put16(inf, 6, 16);
    Put16(inf, 16, 300);   // more entries than a table can have
    folder_.Write("old.INF", inf);
    TableHandle* h = OpenOld(0);
    int32_t value = 0;
    // The result is -19, not the -5006 of a readable .INF opened without the flag, and a new .VDX
    // is made although no conversion was asked for.
    EXPECT_EQ(GetSequence(h, 0, &value), -19);
    EXPECT_TRUE(Exists("old.VDX"));
}

}  // namespace
