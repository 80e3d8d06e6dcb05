// Write faults during record changes: a table with two maintained
// secondary indexes takes inserts, deletes and key moves while the disk
// fills after a growing number of bytes; every failed unit leaves the
// table and its indexes byte for byte as they were once the rollback
// journal is applied (at the latest at the next open), and a unit that
// went through reads back in pxlib.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "platform/file_fault.h"
#include "index_key_list.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

const std::vector<KeyedField> kFaultFields = {
    {"ID", pxfLong, 4}, {"NAME", pxfAlpha, 40}, {"QTY", pxfShort, 2}, {"NOTE", pxfMemoBLOb, 15}};
constexpr uint32_t kFaultIdAt = 8 + 4 * 4 + 1;

std::string FaultStored(int id, const std::string& name, int qty) {
    std::string s(61, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutLongField(id, p);
    PutTextField(name, 40, p + 4);
    PutShortField(qty, p + 44);
    return s;
}

std::vector<uint8_t> FaultBufferOf(int id, const std::string& name, int qty, int oldId) {
    std::vector<uint8_t> b(kFaultIdAt + 4);
    b[6] = 4;
    PutLongField(oldId, b.data() + kFaultIdAt);
    const auto put = [&](uint32_t slot, const void* v, size_t size) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + size);
        std::memcpy(b.data() + 8 + 4 * slot, &at, 4);
    };
    const double id64 = id, qty64 = qty;
    put(0, &id64, 8);
    put(1, name.c_str(), name.size() + 1);
    put(2, &qty64, 8);
    const uint32_t size = static_cast<uint32_t>(b.size());
    std::memcpy(b.data(), &size, 4);
    return b;
}

std::string NameOf(int id) { return "name " + std::to_string((id * 7919) % 613); }

// The memo value SetUp gives the record first stored with `id` (even).
std::string FaultNoteOf(int id) {
    const int k = id / 2;
    return k % 2 ? "note " + std::string(40 + k % 90, 'm') : "";
}
constexpr int kNoteAt = 46, kNoteWidth = 15;

class PxWriteFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> records;
        std::vector<PxlibBlob> blobs;
        for (int id = 1; id <= 400; ++id) {
            records.push_back(FaultStored(id * 2, NameOf(id * 2), id % 50));
            // Memo values the deletes give back.
            if (id % 2) blobs.push_back(PxlibBlob{records.size() - 1, 3, "note " + std::string(40 + id % 90, 'm')});
        }
        ASSERT_TRUE(WriteKeyedTableWithBlobs(stem_, kFaultFields, 1, records, blobs, true));
        ASSERT_EQ(Open(), 0);
        int32_t slot = 0;
        AsPx(h_)->caseInsensitive = false;
        ASSERT_EQ(Index(h_, KeyList({1}).data(), &slot, 1, nullptr), 0);
        ASSERT_EQ(Index(h_, KeyList({2, 1}).data(), &slot, 1, nullptr), 0);
        Close();
        for (const std::string& name : Files()) snapshot_[name] = folder_.Read(name);
    }
    void TearDown() override {
        platform::SetWriteFaultAfter(-1);
        Close();
        PxResetDriverForTests();
    }
    int Open() {
        SlotWord block[2] = {kOpenNoCompanion, 0};
        return OpenTable(0, (stem_ + ".DB").c_str(), &h_, block, nullptr);
    }
    void Close() {
        if (h_) CloseTable(h_);
        h_ = nullptr;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder_.path().c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void Restore() {
        for (const std::string& name : Files())
            if (!snapshot_.count(name)) std::remove(folder_.File(name).c_str());
        for (const auto& [name, bytes] : snapshot_) folder_.Write(name, bytes);
    }
    // One unit of changes of the given kind, ended by ExecEnd: the first
    // failing status, else 0.
    int Unit(int kind) {
        int r = 0;
        for (int i = 0; i < 60 && r == 0; ++i) {
            if (kind == 0) {
                std::vector<uint8_t> b = FaultBufferOf(1001 + 2 * i, "new " + std::to_string(i), i, 0);
                r = InsertRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0);
            } else if (kind == 1) {
                std::vector<uint8_t> id(4);
                PutLongField(4 * i + 2, id.data());
                r = DeleteRecord(h_, 1, id.data());
            } else {
                const int old = 6 * i + 4;
                std::vector<uint8_t> b = FaultBufferOf(old + 1, "moved " + std::to_string(i), 7, old);
                r = ModifyRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0);
            }
        }
        const int e = ExecEnd();
        return r != 0 ? r : e;
    }

    PxTempFolder folder_;
    std::string stem_ = folder_.File("T");
    TableHandle* h_ = nullptr;
    std::map<std::string, std::vector<uint8_t>> snapshot_;
};

TEST_F(PxWriteFaults, AFailedUnitLeavesTableAndIndexesAsTheyWere) {
    ASSERT_EQ(snapshot_.count("T.X02") + snapshot_.count("T.XG0") + snapshot_.count("T.MB"), 3u);
    for (int kind = 0; kind < 3; ++kind) {
        int failures = 0;
        for (int64_t budget = 0;; budget = budget * 3 / 2 + 1700) {
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(budget));
            ASSERT_EQ(Open(), 0);
            platform::SetWriteFaultAfter(budget);
            const int status = Unit(kind);
            platform::SetWriteFaultAfter(-1);
            if (status != 0) {
                // With room again, the next unit of work rolls the failed
                // one back while the table stays open.
                EXPECT_EQ(ExecEnd(), 0);
                EXPECT_FALSE(PxFileExists(stem_ + ".VLJ"));
                for (const auto& [name, bytes] : snapshot_) EXPECT_EQ(folder_.Read(name), bytes) << name;
            }
            Close();
            // The next open applies what the failed unit could not roll back.
            ASSERT_EQ(Open(), 0);
            Close();
            EXPECT_FALSE(PxFileExists(stem_ + ".VLJ"));
            if (status == 0) {
                std::vector<std::string> peer;
                EXPECT_TRUE(PxlibRecords(stem_ + ".DB", &peer));
                EXPECT_EQ(peer.size(), kind == 0 ? 460u : kind == 1 ? 340u : 400u);
                // Moved records (odd keys, one above their old one) keep
                // their memo values, in copies pxlib reads.
                for (size_t i = 0; kind == 2 && i < peer.size(); ++i) {
                    int32_t id = 0;
                    ASSERT_TRUE(GetLongField(reinterpret_cast<const uint8_t*>(peer[i].data()), &id));
                    if (id % 2 == 0) continue;
                    std::string note;
                    EXPECT_TRUE(PxlibBlobValue(stem_, static_cast<int>(i), kNoteAt, kNoteWidth, &note));
                    EXPECT_EQ(note, FaultNoteOf(id - 1)) << id;
                }
                Restore();
                break;
            }
            ++failures;
            for (const auto& [name, bytes] : snapshot_) EXPECT_EQ(folder_.Read(name), bytes) << name;
            Restore();
            ASSERT_LT(budget, 4000000);
        }
        EXPECT_GT(failures, 2) << kind;
    }
}

}  // namespace
