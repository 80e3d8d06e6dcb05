// A started driver in a fresh temporary folder, called through its exports.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "slots.h"

struct RecordBuffer;

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t number = 1;
        ASSERT_EQ(DBInfo(nullptr, nullptr, &host_, 1, &number, "EN"), 0);
        ASSERT_EQ(InitDB(), 0);
        DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
    }
    void TearDown() override { ExitDB(nullptr); }

    // Opens a table file; the parameter block words come back in block_.
    int Open(const std::string& name, TableHandle** h, SlotWord flags = 0) {
        block_[0] = flags;
        block_[1] = 1;
        return OpenTable(0, folder_.File(name).c_str(), h, block_, nullptr);
    }

    // The record ids of the first `count` buffers in space_.
    std::vector<uint32_t> Ids(TableHandle* h, int32_t count, uint32_t) {
        std::vector<uint32_t> ids;
        uint8_t* p = space_.data();
        for (int32_t i = 0; i < count; ++i) {
            uint32_t used, id;
            std::memcpy(&used, p, 4);
            std::memcpy(&id, p + 8 + 4 * h->fieldCount + 1, 4);
            ids.push_back(id);
            p += used;
        }
        return ids;
    }
    RecordBuffer* Buffers() { return reinterpret_cast<RecordBuffer*>(space_.data()); }

    TempFolder folder_;
    HostCallbackTable host_{};
    SlotWord block_[5] = {};
    std::vector<uint8_t> space_;
};
