// Keyed copies of tables pxlib wrote without a key: the new number key in
// record order, every value (memo values too) kept, a taken target refused,
// the source replaced by its own keyed copy, and write faults at every
// stage leaving the source whole; pxlib reads the copies.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_fault.h"
#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_files.h"
#include "px_heap.h"
#include "px_status.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

// NAME A12, a field already called like the key, MEMO M30 (declared 40), QTY S.
const std::vector<KeyedField> kKeyTableFields = {
    {"NAME", pxfAlpha, 12}, {"Vellomar_key_name", pxfAlpha, 6}, {"MEMO", pxfMemoBLOb, 40}, {"QTY", pxfShort, 2}};
// The fields lie at offsets 0, 12, 18 and 58 of a 60-byte record. KeyTableStored and ExpectCopy
// use these numbers directly, so a change to the field list has to be carried into both.
constexpr size_t kKeyTableRecordSize = 12 + 6 + 40 + 2;

// Builds the stored bytes of source record i from i alone, so ExpectCopy can build the same record
// again and compare. The memo column at 18 to 57 stays zero here; its value is passed separately
// as a blob.
std::string KeyTableStored(int i) {
    std::string s(kKeyTableRecordSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutTextField("name" + std::to_string(i), 12, p);
    PutTextField("v" + std::to_string(i % 7), 6, p + 12);
    // QTY runs from -50 to 49, so negative numbers, zero (record 50) and positive numbers all pass
    // through the copy.
    PutShortField(i % 100 - 50, p + 58);
    return s;
}

// The padding grows with i % 5, from 0 to 160 bytes: record 0 has a 16-byte text, while record 3
// has 16 + 120 = 136 bytes, more than the 40-byte column could hold itself.
std::string MemoText(int i) { return "memo of record " + std::to_string(i) + std::string(static_cast<size_t>(i % 5) * 40, 'x'); }

class PxKeyTable : public ::testing::Test {
protected:
    void WriteSource(int count) {
        std::vector<std::string> records;
        std::vector<PxlibBlob> blobs;
        for (int i = 0; i < count; ++i) {
            records.push_back(KeyTableStored(i));
            // Every third record gets a memo in field 2, and the others keep a blank one, so the
            // copy has to handle both.
            if (i % 3 == 0) blobs.push_back(PxlibBlob{static_cast<size_t>(i), 2, MemoText(i)});
        }
        ASSERT_TRUE(WriteKeyedTableWithBlobs(folder_.File("SRC"), kKeyTableFields, 0, records, blobs, false, false));
    }
    // The write fault is lifted first so that closing the table is not hit by a fault a failed
    // test left set. The table is closed before the driver state is reset.
    void TearDown() override {
        platform::SetWriteFaultAfter(-1);
        if (h_) CloseTable(h_);
        PxResetDriverForTests();
    }
    std::set<std::string> Files() const { return folder_.Names(); }
    // Copies SRC to the target and returns the status; a successful copy stays open in h_. The
    // handle of an earlier copy is closed and cleared first, so a refused call cannot leave a
    // closed handle behind for TearDown to close again.
    int Copy(const std::string& target, SlotWord overwrite) {
        SlotWord block[2] = {kOpenNoCompanion, 0};
        if (h_) CloseTable(h_);
        h_ = nullptr;
        return CreateKeyTable(folder_.File("SRC.DB").c_str(), folder_.File(target).c_str(), &h_, overwrite, block, 0);
    }
    // The copy as pxlib reads it: each record's key and source bytes.
    void ExpectCopy(const std::string& stem, int count) {
        std::vector<std::string> records;
        ASSERT_TRUE(PxlibRecords(stem + ".DB", &records));
        ASSERT_EQ(records.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            bool blank = true;
            // The new key is an 8-byte number at the front of the record, counting from 1, so each
            // source field sits 8 bytes further on than in KeyTableStored.
            const double key = GetNumberField(reinterpret_cast<const uint8_t*>(records[i].data()), &blank);
            EXPECT_EQ(key, i + 1.0);
            // The memo reference is the source's: compare the other fields.
            const std::string source = KeyTableStored(i);
            // These 18 bytes are the two text fields. The next comparison resumes at 8 + 58 = 66
            // with QTY, leaving out the memo column at 26 to 65.
            EXPECT_EQ(records[i].substr(8, 18), source.substr(0, 18)) << i;
            EXPECT_EQ(records[i].substr(8 + 58), source.substr(58)) << i;
            // Memo texts are compared for records 0, 3, 6 and so on up to 39, which is 14 values
            // when the table has at least 40 records.
            if (i % 3 == 0 && i < 40) {
                std::string value;
                ASSERT_TRUE(PxlibBlobValue(stem, i, 8 + 18, 40, &value)) << i;
                EXPECT_EQ(value, MemoText(i)) << i;
            }
        }
    }

    PxTempFolder folder_;
    // The open copy, or null. A test that closes it must also set it to null, because TearDown
    // closes whatever is still here.
    TableHandle* h_ = nullptr;
};

TEST_F(PxKeyTable, CopiesEveryRecordBehindANewKeyInRecordOrder) {
    WriteSource(300);
    ASSERT_EQ(Copy("KEYED", 0), 0);
    ASSERT_NE(h_, nullptr);
    PxTableHandle* t = AsPx(h_);
    ASSERT_EQ(t->fields.size(), 5u);
    // The source already has a field with the key's usual name, so the new key takes a 2 at the
    // end. The ssconvert test below shows the name without a clash.
    EXPECT_STREQ(t->fields[0].name, "Vellomar_key_name2");
    EXPECT_EQ(t->keyFieldCount, 1);
    // The key in front moves MEMO from index 2 to index 3.
    EXPECT_EQ(t->data->h.fields[3].type, kTypeMemo);
    EXPECT_EQ(t->data->h.fields[3].size, 40);  // "M30"
    int32_t count = 0;
    ASSERT_EQ(RecordCount(h_, &count, 0), 0);
    EXPECT_EQ(count, 300);
    CloseTable(h_);
    h_ = nullptr;
    ExpectCopy(folder_.File("KEYED"), 300);
    // The exact set of names also shows that the copy left no working files behind.
    EXPECT_EQ(Files(), (std::set<std::string>{"SRC.DB", "SRC.MB", "KEYED.DB", "KEYED.PX", "KEYED.MB"}));
}

TEST_F(PxKeyTable, ATakenTargetIsRefusedWithoutOverwriteAndNothingIsLeftBehind) {
    WriteSource(20);
    ASSERT_EQ(Copy("KEYED", 0), 0);
    const std::set<std::string> before = Files();
    const std::vector<uint8_t> source = folder_.Read("SRC.DB");
    EXPECT_EQ(Copy("KEYED", 0), -5004);
    // The source counts as a taken target too, so replacing it needs the overwrite argument.
    EXPECT_EQ(Copy("SRC", 0), -5004);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(folder_.Read("SRC.DB"), source);
    // A missing source.
    SlotWord block[2] = {0, 0};
    TableHandle* h = nullptr;
    // Overwrite is 1 here, so the refusal comes from the missing source and not from a taken
    // target.
    EXPECT_EQ(CreateKeyTable(folder_.File("NONE.DB").c_str(), folder_.File("X").c_str(), &h, 1, block, 0), -1001);
}

TEST_F(PxKeyTable, ReplacingTheSourceSurvivesWriteFaultsAndThenSucceeds) {
    WriteSource(200);
    const std::vector<uint8_t> db = folder_.Read("SRC.DB"), mb = folder_.Read("SRC.MB");
    const std::set<std::string> files = Files();
    // A larger limit lets the copy get further before a write fails. The limits fit a source of
    // 200 records: with a much smaller table the copy could finish within the last limit, replace
    // the source and fail the checks below.
    for (const int64_t limit : {0, 100, 2048, 5000, 9000, 16000, 22000, 30000}) {
        platform::SetWriteFaultAfter(limit);
        EXPECT_NE(Copy("SRC", 1), 0) << limit;
        // The fault is lifted only after Copy returns, so whatever the driver does to restore the
        // files runs while writes still fail.
        platform::SetWriteFaultAfter(-1);
        EXPECT_EQ(Files(), files) << limit;
        EXPECT_EQ(folder_.Read("SRC.DB"), db) << limit;
        EXPECT_EQ(folder_.Read("SRC.MB"), mb) << limit;
    }
    ASSERT_EQ(Copy("SRC", 1), 0);
    CloseTable(h_);
    h_ = nullptr;
    EXPECT_EQ(Files(), (std::set<std::string>{"SRC.DB", "SRC.PX", "SRC.MB"}));
    ExpectCopy(folder_.File("SRC"), 200);
}

}  // namespace

namespace {

// A table gnumeric's ssconvert writes from tab-separated text whose first
// row gives "name,type,size" per column becomes a keyed copy holding every
// value; pxlib reads the copy.
// A table without primary index read in chain order, unshared: seeks by
// each mode, reads by number and by stepping, and record numbers found from
// every kind of start (the nearer end, the cache, a sound known place, and
// places that do not bear out) all land on the record with that number.
TEST(PxHeapWalk, RecordsAreFoundByNumberFromEveryStart) {
    PxTempFolder folder;
    const std::vector<KeyedField> fields = {{"ID", pxfLong, 4}, {"PAD", pxfAlpha, 60}};
    std::vector<std::string> records;
    for (int id = 1; id <= 600; ++id) {
        std::string r(64, '\0');
        PutLongField(id, reinterpret_cast<uint8_t*>(r.data()));
        records.push_back(r);
    }
    ASSERT_TRUE(WriteKeyedTable(folder.File("H"), fields, 0, records, true, false));
    PxOpenOptions o;
    o.readOnly = true;
    o.cacheSize = 3;
    PxHeapTable* t = nullptr;
    ASSERT_EQ(PxOpenHeapTable(folder.File("H.DB"), o, &t), 0);
    ASSERT_GT(t->data->h.totalBlocks, 10);
    // Reads the ID straight from a block and slot, without using a record number. The IDs were
    // written as 1 to 600 in order, so record n must hold ID n, which checks the place
    // PxLocateOrdinal gave.
    const auto idAt = [&](uint16_t block, int slot) {
        EXPECT_EQ(PxReadDataBlock(t->data, kOrdinalUnknown, block, 0), 0);
        int32_t id = 0;
        GetLongField(t->data->Record(*PxCurrentDesc(t->data), slot), &id);
        return id;
    };
    uint16_t block = 0, known = 0;
    int slot = 0;
    ASSERT_EQ(PxLocateOrdinal(t->data, 333, nullptr, &known, &slot), 0);
    const PxPosition sound{333, known, static_cast<uint16_t>(slot * 64)};
    // Three starting places that cannot be right for record 333: a block number far beyond the
    // table, an offset that is no multiple of the 64-byte record, and an offset 200 records into a
    // block, when 600 records fill more than ten blocks.
    const PxPosition wrongBlock{333, 999, 0}, misaligned{333, known, 5}, pastBlock{333, known, 64 * 200};
    // The cast gives the null entry the same type as the addresses; without it the compiler could
    // not deduce one element type for the list.
    for (const PxPosition* from : {static_cast<const PxPosition*>(nullptr), &sound, &wrongBlock, &misaligned, &pastBlock}) {
        for (uint32_t n : {1u, 2u, 31u, 32u, 300u, 333u, 334u, 599u, 600u, 170u, 450u}) {
            ASSERT_EQ(PxLocateOrdinal(t->data, n, from, &block, &slot), 0) << n;
            EXPECT_EQ(idAt(block, slot), static_cast<int32_t>(n));
        }
        // Dropping the cache makes the next starting place begin without blocks left over from
        // this round.
        PxDropCache(t->data);
    }
    EXPECT_EQ(PxLocateOrdinal(t->data, 0, nullptr, &block, &slot), kPxBadArgument);
    EXPECT_EQ(PxLocateOrdinal(t->data, 601, nullptr, &block, &slot), kPxBadArgument);

    struct Seek { int32_t count; int mode; int answer; };
    // Mode 0 counts on from the first record, mode 1 from the current one and mode 2 back from the
    // last. The order matters for mode 1: the seek to record 10 makes 5 answer 15, and -14 then
    // leads back to 1. A count of 600 from either end falls just outside the table.
    for (const Seek& s : {Seek{0, 0, 1}, Seek{9, 0, 10}, Seek{5, 1, 15}, Seek{-14, 1, 1}, Seek{0, 2, 600},
                          Seek{599, 2, 1}, Seek{600, 0, kPxBadArgument}, Seek{600, 2, kPxBadArgument},
                          Seek{1, 3, kPxBadDefinition}})
        EXPECT_EQ(PxHeapSeek(t, s.count, s.mode), s.answer) << s.count << " mode " << s.mode;
    for (const bool quick : {false, true}) {
        t->quickScan = quick;
        ASSERT_EQ(PxHeapSeek(t, 0, 0), 1);
        std::vector<uint8_t> r(64);
        uint32_t n = 0;
        ASSERT_EQ(PxHeapRead(t, r.data(), &n), 0);
        int32_t id = 0;
        // The loop has no bound of its own: it ends at kHeapAfterEnd, and a repeated or skipped
        // record fails the ID check at once.
        for (int32_t want = 1;; ++want) {
            ASSERT_TRUE(GetLongField(r.data(), &id));
            ASSERT_EQ(id, want);
            ASSERT_EQ(n, static_cast<uint32_t>(want));
            const int next = PxHeapNext(t, r.data(), &n);
            if (next == kHeapAfterEnd) break;
            ASSERT_EQ(next, 0);
        }
        // Shows that the walk did not stop early, since id still holds the last record read.
        EXPECT_EQ(id, 600);
        EXPECT_EQ(PxHeapRead(t, r.data(), &n), kHeapAfterEnd);
    }
    EXPECT_EQ(PxCloseHeapTable(t), 0);
}

// Links that loop: a walk in chain order ends with -3 where the links stop
// agreeing, never runs on; a keyed copy of such a table is refused and
// leaves nothing behind.
TEST(PxHeapWalk, ChainsThatLoopEndTheWalk) {
    PxTempFolder folder;
    const std::vector<KeyedField> fields = {{"ID", pxfLong, 4}, {"PAD", pxfAlpha, 60}};
    std::vector<std::string> records;
    for (int id = 1; id <= 200; ++id) {
        std::string r(64, '\0');
        PutLongField(id, reinterpret_cast<uint8_t*>(r.data()));
        records.push_back(r);
    }
    ASSERT_TRUE(WriteKeyedTable(folder.File("H"), fields, 0, records, true, false));
    // Block 3's next link back to block 2.
    std::vector<uint8_t> file = folder.Read("H.DB");
    // The header length is in bytes 2 and 3, low byte first, and byte 5 gives the block size in
    // units of 1024 bytes.
    const size_t headerSize = file[2] | (file[3] << 8), blockSize = file[5] * 1024u;
    ASSERT_GT(file.size(), headerSize + 3 * blockSize);
    // Blocks count from 1, so block 3 starts two block sizes after the header. Its first two bytes
    // are the next link, low byte first; setting them to 2 makes the chain run 2, 3, 2.
    file[headerSize + 2 * blockSize] = 2;
    file[headerSize + 2 * blockSize + 1] = 0;
    folder.Write("H.DB", file);
    for (const bool quick : {false, true}) {
        PxOpenOptions o;
        o.readOnly = true;
        PxHeapTable* t = nullptr;
        ASSERT_EQ(PxOpenHeapTable(folder.File("H.DB"), o, &t), 0);
        t->quickScan = quick;
        ASSERT_EQ(PxHeapSeek(t, 0, 0), 1);
        std::vector<uint8_t> r(64);
        int status = PxHeapRead(t, r.data(), nullptr);
        int read = 0;
        // The cap on read ends the loop even if the walk circles, so such an error shows as a
        // failed check and not as a test that hangs.
        while (status == 0 && read <= 200) {
            ++read;
            status = PxHeapNext(t, r.data(), nullptr);
        }
        EXPECT_EQ(status, kPxBadFile) << quick;
        EXPECT_LT(read, 200);
        EXPECT_EQ(PxCloseHeapTable(t), 0);
    }
    TableHandle* h = nullptr;
    SlotWord block[2] = {kOpenNoCompanion, 0};
    EXPECT_EQ(CreateKeyTable(folder.File("H.DB").c_str(), folder.File("K").c_str(), &h, 0, block, 0),
              PxMapStatus(kPxBadFile));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(PxFileExists(folder.File("K.DB")));
}

TEST(PxKeyTableFromSsconvert, EveryValueArrives) {
    if (std::system("command -v ssconvert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ssconvert is not installed";
    PxTempFolder folder;
    const std::vector<std::tuple<std::string, double, int>> rows = {
        {"alpha", 1.5, 10}, {"bravo", 2.25, -20}, {"charlie x", -3, 30}, {"", 0, 40}};
    std::string text = "NAME,A,12\tQTY,N\tNUM,I\n";
    for (const auto& [name, qty, num] : rows) {
        char line[80];
        // The numbers in the rows have short, exact binary forms, so %g loses nothing and the
        // values can be compared for equality below.
        std::snprintf(line, sizeof line, "%s\t%g\t%d\n", name.c_str(), qty, num);
        text += line;
    }
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    folder.Write("in.txt", bytes);
    const std::string command = "cd '" + folder.path() +
                                "' && ssconvert -I Gnumeric_stf:stf_csvtab -T Gnumeric_paradox:paradox in.txt SS.db "
                                "> /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TableHandle* h = nullptr;
    SlotWord block[2] = {kOpenNoCompanion, 0};
    ASSERT_EQ(CreateKeyTable(folder.File("SS.db").c_str(), folder.File("KSS").c_str(), &h, 0, block, 0), 0);
    EXPECT_STREQ(AsPx(h)->fields[0].name, "Vellomar_key_name");
    CloseTable(h);
    std::vector<std::string> records;
    ASSERT_TRUE(PxlibRecords(folder.File("KSS.DB"), &records));
    ASSERT_EQ(records.size(), rows.size());
    // The copied record holds the 8-byte key, NAME at 8 (12 bytes), QTY at 20 (an 8-byte number)
    // and NUM at 28 (a 4-byte integer).
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(records[i].data());
        bool blank = true;
        EXPECT_EQ(GetNumberField(p, &blank), i + 1.0);
        EXPECT_EQ(GetTextField(p + 8, 12), std::get<0>(rows[i])) << i;
        EXPECT_EQ(GetNumberField(p + 20, &blank), std::get<1>(rows[i])) << i;
        int32_t num = 0;
        EXPECT_TRUE(GetLongField(p + 28, &num));
        EXPECT_EQ(num, std::get<2>(rows[i])) << i;
    }
    // This test has no fixture whose TearDown would reset the driver, so it does so itself.
    PxResetDriverForTests();
}

}  // namespace
