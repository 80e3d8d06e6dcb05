// A private settings folder, the driver's language bundle and a clean
// driver for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_order.h"
#include "client/client_loader.h"
#include "platform/win_module.h"
#include "shell_output.h"
#include "vorlo_driver.h"
#include "vorlo_records.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

#include <new>

class DriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "lqvorlo-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        folder_ = tmpl;
        setenv("VELLOMAR_CONFIG_DIR", folder_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    void SetUp() override {
        lqvorlo::DriverGlobals& g = lqvorlo::Globals();
        if (!g.language) g.language = LoadLibraryA("LQVREN.DLL");
        ASSERT_NE(g.language, nullptr) << "language bundle missing";
    }
    void TearDown() override {
        ExitDB(0);
        lqvorlo::SetLoaderSystem(nullptr);
    }
    // Starts the driver with its state block but without loading the client.
    static void StartWithoutClient() {
        lqvorlo::DriverGlobals& g = lqvorlo::Globals();
        void* block = lqvorlo::AllocateBlock(sizeof(lqvorlo::VorloDriverState));
        g.state = new (block) lqvorlo::VorloDriverState();
        g.state->startCount = 1;
    }
    // Binds the driver as the engine does (one type record) and starts the client.
    static void StartWithClient() {
        uint32_t number = 1;
        ASSERT_EQ(DBInfo(nullptr, nullptr, nullptr, 0, &number, "EN"), 0);
        ASSERT_EQ(InitDB(), 0);
    }
    // The number of the table's field named `name` (a failure when none).
    static uint32_t FieldOf(const lqvorlo::VorloTable* t, const char* name) {
        for (uint32_t i = 0; i < t->head.fieldCount; ++i)
            if (std::strcmp(t->head.fields[i].name, name) == 0) return i;
        ADD_FAILURE() << name;
        return 0;
    }
    static inline std::string folder_;
};

// The record ids of `count` consecutive record images.
inline std::vector<uint32_t> RecordImageIds(const std::vector<uint8_t>& space, int64_t count) {
    std::vector<uint32_t> out;
    const uint8_t* at = space.data();
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t used = bytes::Get32(at);
        const uint32_t n = bytes::Get16(at + 6);
        out.push_back(bytes::Get32(at + 8 + 4 * n + 1));
        at += used;
    }
    return out;
}

// The ids of every record of a table in the order of index `index` (0: its own).
inline std::vector<uint32_t> ReadAllRecordIds(lqvorlo::VorloTable* t, uint32_t index) {
    std::vector<uint8_t> space(64 * 1024);
    int32_t count = 100;
    EXPECT_EQ(ReadFirst(&t->head, index, &count, static_cast<SlotWord>(space.size()),
                        reinterpret_cast<RecordBuffer*>(space.data())),
              0);
    return RecordImageIds(space, count);
}

