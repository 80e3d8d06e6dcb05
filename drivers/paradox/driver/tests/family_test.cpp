// Deleting and renaming table families: the table's own files go or move,
// the files other programs keep beside it go with a delete only, and files
// that merely share the base name stay; a rename onto a taken name changes
// nothing.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

const std::vector<KeyedField> kFields = {{"ID", pxfLong, 4}, {"NOTE", pxfMemoBLOb, 15}};

class PxFamily : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> rows;
        for (int i = 1; i <= 3; ++i) {
            std::string r(19, '\0');
            PutLongField(i, reinterpret_cast<uint8_t*>(r.data()));
            rows.push_back(r);
        }
        ASSERT_TRUE(WriteKeyedTableWithBlobs(folder_.File("T"), kFields, 1, rows, {{1, 1, std::string(900, 'm')}}, true));
        for (const char* f : {"T.X01", "T.Y01", "t.xg0", "T.VAL", "T.SET", "T.G", "T.SEQ", "T.F", "T.F1", "T.R12",
                              "T.RTF", "T.FRM", "T.F123", "T.XYZ", "T.TXT", "TX.DB", "CUST.X01"})
            folder_.Write(f, {1, 2, 3});
    }
    void TearDown() override {
        if (h_) {
            CloseTable(h_);
        }
        PxResetDriverForTests();
    }
    int Open(const char* name, SlotWord flags = 0, TableHandle** out = nullptr) {
        SlotWord block[2] = {flags, 0};
        TableHandle* h = nullptr;
        const int r = OpenTable(0, folder_.File(name).c_str(), &h, block, nullptr);
        if (r == 0) *(out ? out : &h_) = h;
        return r;
    }
    std::set<std::string> Files() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
            names.insert(e.path().filename().string());
        return names;
    }
    std::string Memo(int id) {
        uint8_t key[4], reference[5];
        PutLongField(id, key);
        std::string value(1000, '\0');
        uint32_t capacity = static_cast<uint32_t>(value.size()), length = 0;
        if (ReadMemo(h_, key, 1, reference, &capacity, reinterpret_cast<uint8_t*>(value.data()), &length, nullptr) != 0)
            return "<failed>";
        value.resize(capacity);
        return value;
    }

    PxTempFolder folder_;
    TableHandle* h_ = nullptr;
};

const std::set<std::string> kOthers = {"T.RTF", "T.FRM", "T.F123", "T.XYZ", "T.TXT", "TX.DB", "CUST.X01"};

TEST_F(PxFamily, DeleteTakesTheFamilyAndLeavesOtherFiles) {
    ASSERT_EQ(Open("T.DB"), 0);
    EXPECT_TRUE(Files().count("T.VMX"));
    EXPECT_TRUE(Files().count("T.MB"));
    EXPECT_EQ(DeleteTable(h_), 0);
    h_ = nullptr;
    EXPECT_EQ(Files(), kOthers);
    EXPECT_EQ(Open("T.DB"), kErrNotFound);
}

TEST_F(PxFamily, DeleteRefusesReadOnlyAndSharedHandles) {
    ASSERT_EQ(Open("T.DB", kOpenReadOnly), 0);
    const std::set<std::string> before = Files();
    EXPECT_EQ(DeleteTable(h_), -6);
    h_ = nullptr;
    EXPECT_EQ(Files(), before);
    ASSERT_EQ(Open("T.DB"), 0);
    TableHandle* second = nullptr;
    ASSERT_EQ(Open("T.DB", 0, &second), 0);
    EXPECT_EQ(DeleteTable(second), -5000);  // closes this user's handle only
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
}

TEST_F(PxFamily, RenameMovesTheTablesOwnFiles) {
    ASSERT_EQ(Open("T.DB"), 0);
    ASSERT_EQ(RenameTable(h_, "ORD"), 0);
    std::set<std::string> want = kOthers;
    for (const char* f : {"ORD.DB", "ORD.PX", "ORD.MB", "ORD.VMX", "ORD.X01", "ORD.Y01", "ORD.xg0", "T.VAL", "T.SET",
                          "T.G", "T.SEQ", "T.F", "T.F1", "T.R12"})
        want.insert(f);
    EXPECT_EQ(Files(), want);
    // The handle serves the table under its new name.
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
    EXPECT_EQ(std::string(h_->tableName), folder_.File("ORD.DB"));
    EXPECT_EQ(CloseTable(h_), 0);
    h_ = nullptr;
    std::vector<std::string> records;
    ASSERT_TRUE(PxlibRecords(folder_.File("ORD.DB"), &records));
    EXPECT_EQ(records.size(), 3u);
    std::string value;
    ASSERT_TRUE(PxlibBlobValue(folder_.File("ORD"), 1, 4, 15, &value));
    EXPECT_EQ(value, std::string(900, 'm'));
}

TEST_F(PxFamily, RenameOntoATakenNameChangesNothing) {
    folder_.Write("ORD.DB", {9});
    folder_.Write("NEW.MB", {9});  // a member of the new name taken: the moved ones go back
    ASSERT_EQ(Open("T.DB"), 0);
    const std::set<std::string> before = Files();
    EXPECT_EQ(RenameTable(h_, "ORD"), -5);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(RenameTable(h_, "NEW.DB"), -5);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(folder_.Read("ORD.DB"), std::vector<uint8_t>{9});
    EXPECT_EQ(folder_.Read("NEW.MB"), std::vector<uint8_t>{9});
    EXPECT_EQ(Memo(2), std::string(900, 'm') + '\0');
    EXPECT_EQ(RenameTable(h_, "LPT1"), -5505);
    EXPECT_EQ(Files(), before);
}

}  // namespace
