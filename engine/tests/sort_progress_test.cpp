// The merge calls the host's progress tick and stops when it answers nonzero;
// the engine runs from a sandbox installation so that XInit takes the host table.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>

#include "engine_sandbox.h"
#include "index_temp_folder.h"
#include "qengine_sort.h"

namespace {

int g_ticks = 0;
int g_stopAt = 0;  // 0: never stop

int ProgressStep() {
    ++g_ticks;
    return g_stopAt != 0 && g_ticks >= g_stopAt ? 1 : 0;
}

class SortProgress : public ::testing::Test {
protected:
    void SetUp() override {
        box_ = std::make_unique<EngineSandbox>();
        std::ofstream(box_->folder() + "/config/WIN.INI") << "[intl]\niCountry=1\nsDecimal=.\n";
        HostCallbackTable host{};
        host.progressStep = ProgressStep;
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(box_->api.init(&types, &count, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0), 0);
        g_ticks = 0;
    }
    void TearDown() override {
        box_->api.exit();
        box_.reset();
    }

    // Sorts `count` random 4-byte keys under a small memory cap (many runs).
    int SortMany(uint32_t count) {
        auto setCap = box_->Export<decltype(&usortSetMemoryCap)>("usortSetMemoryCap");
        auto init = box_->Export<decltype(&usortInit)>("usortInit");
        auto add = box_->Export<decltype(&usortAdd)>("usortAdd");
        auto run = box_->Export<decltype(&usort_it)>("usort_it");
        auto done = box_->Export<decltype(&usortFree)>("usortFree");
        const uint64_t old = setCap(8192);
        SortFileRecord file{};
        ExternalSort* sort = nullptr;
        int r = init(&file, 4, 8, -1, nullptr, -1, kSortKeyRaw, &sort, nullptr);
        std::mt19937 rng(7);
        for (uint32_t i = 0; r == 0 && i < count; ++i) {
            const uint32_t key = rng();
            r = add(sort, &key, &i);
        }
        if (r == 0) r = run(sort);
        done(sort);
        setCap(old);
        std::free(file.memory);
        return r;
    }

    std::unique_ptr<EngineSandbox> box_;
};

TEST_F(SortProgress, ManyRunsTickAndAnyTickCanCancel) {
    g_stopAt = 0;
    ASSERT_EQ(SortMany(20000), 0);
    const int ticks = g_ticks;
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(SortMany(200), 0);  // two runs: merged straight into the result, no tick
    EXPECT_EQ(g_ticks, ticks);

    g_ticks = 0;
    g_stopAt = 2;
    EXPECT_EQ(SortMany(20000), -999);
    EXPECT_EQ(g_ticks, 2);
}

}  // namespace
