// Yielding while a script runs: the break key read on every 151st yield,
// a break already asked for answered at once, and the Ctrl+Break filter.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app_state.h"
#include "script_yield.h"

namespace {

using namespace app::script;

class ScriptYield : public ::testing::Test {
protected:
    void SetUp() override {
        ScrClearBreak();
        ScrSetEngineState(1);
        SetScrYieldHooks(
            [this] {
                ++keyReads;
                return keyDown;
            },
            [this] {
                statesWhilePumping.push_back(ScrEngineState());
                flagsWhilePumping.push_back({app::App().scriptOutcomeA, app::App().scriptOutcomeB});
            },
            [this] { return ctrl; });
    }
    void TearDown() override {
        SetScrYieldHooks(nullptr, nullptr, nullptr);
        ScrClearBreak();
        ScrSetEngineState(0);
    }
    int keyReads = 0;
    bool keyDown = false;
    bool ctrl = true;
    std::vector<int> statesWhilePumping;
    // The application's script flags (events allowed, engine busy).
    std::vector<std::pair<bool, bool>> flagsWhilePumping;
};

TEST_F(ScriptYield, TheBreakKeyIsReadOnEvery151stYield) {
    for (int i = 1; i < kYieldEvery; ++i) ASSERT_TRUE(ScrYield()) << i;
    EXPECT_EQ(keyReads, 0);
    EXPECT_TRUE(ScrYield());
    EXPECT_EQ(keyReads, 1);
    // Messages go through with the engine idle; it is running again after.
    EXPECT_EQ(statesWhilePumping, (std::vector<int>{0}));
    EXPECT_EQ(ScrEngineState(), 1);
    // The application lets the messages through as idle, then holds its
    // queued events again until the run is over.
    EXPECT_EQ(flagsWhilePumping, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_FALSE(app::App().scriptOutcomeA);
    EXPECT_TRUE(app::App().scriptOutcomeB);
    EXPECT_EQ(ScrYieldCount(), 0);

    keyDown = true;
    for (int i = 1; i < kYieldEvery; ++i) ASSERT_TRUE(ScrYield());
    EXPECT_FALSE(ScrYield());
    EXPECT_TRUE(ScrBreakRequested());
    // Once asked for, every yield answers at once without reading the key.
    EXPECT_FALSE(ScrYield());
    EXPECT_EQ(keyReads, 2);
    ScrClearBreak();
    EXPECT_TRUE(ScrYield());
}

TEST_F(ScriptYield, CtrlBreakIsCaughtBeforeAnyoneElse) {
    constexpr LPARAM kExtended = LPARAM{1} << 24;
    struct Case {
        const char* what;
        UINT message;
        WPARAM key;
        LPARAM flags;
        bool ctrl;
        bool swallowed;
        bool breaks;
    } cases[] = {
        {"Ctrl+Break down", WM_KEYDOWN, VK_CANCEL, kExtended, true, true, true},
        {"Ctrl+Break up", WM_KEYUP, VK_CANCEL, kExtended, true, true, false},
        {"its character", WM_CHAR, VK_CANCEL, kExtended, true, true, false},
        {"Cancel without the extended bit", WM_KEYDOWN, VK_CANCEL, 0, true, false, true},
        {"Break without Ctrl", WM_KEYDOWN, VK_CANCEL, kExtended, false, false, false},
        {"another key", WM_KEYDOWN, 'C', kExtended, true, false, false},
        {"not a key message", WM_COMMAND, VK_CANCEL, kExtended, true, false, false},
    };
    for (const Case& c : cases) {
        ScrClearBreak();
        ctrl = c.ctrl;
        MSG message{};
        message.message = c.message;
        message.wParam = c.key;
        message.lParam = c.flags;
        EXPECT_EQ(ScrBreakKeyFilter(&message), c.swallowed) << c.what;
        EXPECT_EQ(ScrBreakRequested(), c.breaks) << c.what;
    }
    EXPECT_FALSE(ScrBreakKeyFilter(nullptr));
}

}  // namespace
