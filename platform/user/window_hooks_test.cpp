// Hook chains: order, passing along, removal, per-thread hooks, refusals.
#include <string>

#include "platform/win_hooks.h"
#include "platform/win_system.h"
#include "user_test_support.h"

namespace {

// Each procedure appends its mark, so the string records both which hooks ran and in what order.
std::string calls;
// Hook procedures get no context argument, so First and Second read the handle they must pass on
// from here.
HHOOK first, second, mouse;

// Ends the chain for HC_ACTION by returning wp + lp, and passes any other code along.
LRESULT CALLBACK First(int code, WPARAM wp, LPARAM lp) {
    calls += "1";
    return code == HC_ACTION ? static_cast<LRESULT>(wp + lp) : CallNextHookEx(first, code, wp, lp);
}
// The factor of ten shows in the result that the value came back through this hook.
LRESULT CALLBACK Second(int code, WPARAM wp, LPARAM lp) {
    calls += "2";
    return CallNextHookEx(second, code, wp, lp) * 10;
}
LRESULT CALLBACK HookMouse(int, WPARAM, LPARAM) {
    calls += "m";
    return 5;
}

class HookTest : public ::testing::Test {
protected:
    // The hook table lasts as long as the process, so a hook left installed would run in later
    // tests.
    void TearDown() override {
        for (HHOOK h : {first, second, mouse})
            if (h) UnhookWindowsHookEx(h);
        first = second = mouse = nullptr;
        calls.clear();
    }
};

TEST_F(HookTest, NewestHookRunsFirstAndPassesAlong) {
    EXPECT_FALSE(platform::HasHooks(WH_CBT));
    EXPECT_EQ(platform::CallHookChain(WH_CBT, HCBT_CREATEWND, 1, 2), 0);
    first = SetWindowsHookExA(WH_CBT, First, nullptr, GetCurrentThreadId());
    second = SetWindowsHookExA(WH_CBT, Second, nullptr, 0);
    mouse = SetWindowsHookExA(WH_MOUSE, HookMouse, nullptr, 0);
    ASSERT_TRUE(first && second && mouse);
    EXPECT_TRUE(platform::HasHooks(WH_CBT));

    // Second runs first and calls First, which returns 3 + 4 = 7; Second makes it 70.
    EXPECT_EQ(platform::CallHookChain(WH_CBT, HC_ACTION, 3, 4), 70);
    EXPECT_EQ(calls, "21");
    calls.clear();
    // HCBT_CREATEWND is not HC_ACTION, so First passes it on too, gets 0 from the end, and 0 * 10
    // stays 0.
    EXPECT_EQ(platform::CallHookChain(WH_CBT, HCBT_CREATEWND, 3, 4), 0);  // runs off the end of the chain
    EXPECT_EQ(calls, "21");
    calls.clear();
    EXPECT_EQ(platform::CallHookChain(WH_MOUSE, HC_ACTION, 0, 0), 5);
    EXPECT_EQ(calls, "m");

    calls.clear();
    EXPECT_TRUE(UnhookWindowsHookEx(second));
    // Cleared so that TearDown does not unhook it a second time.
    second = nullptr;
    EXPECT_EQ(platform::CallHookChain(WH_CBT, HC_ACTION, 3, 4), 7);
    EXPECT_EQ(calls, "1");
}

TEST_F(HookTest, HooksOfOtherThreadsAreSkipped) {
    // The offset gives an id other than this thread's; the hook installs, but no call from here
    // reaches it.
    first = SetWindowsHookExA(WH_CBT, First, nullptr, GetCurrentThreadId() + 100000);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(platform::HasHooks(WH_CBT));
    EXPECT_EQ(platform::CallHookChain(WH_CBT, HC_ACTION, 1, 1), 0);
    EXPECT_EQ(calls, "");
}

TEST_F(HookTest, Refusals) {
    struct Case {
        int type;
        HOOKPROC proc;
        DWORD error;
    } cases[] = {{0, First, ERROR_INVALID_HOOK_FILTER}, {99, First, ERROR_INVALID_HOOK_FILTER},
                 {WH_CBT, nullptr, ERROR_INVALID_FILTER_PROC}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetWindowsHookExA(c.type, c.proc, nullptr, 0), nullptr) << c.type;
        EXPECT_EQ(GetLastError(), c.error) << c.type;
    }
    HHOOK once = SetWindowsHookExA(WH_CBT, First, nullptr, 0);
    EXPECT_TRUE(UnhookWindowsHookEx(once));
    EXPECT_FALSE(UnhookWindowsHookEx(once));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
    // A removed handle has no type any more, so the call returns 0 without running a procedure.
    EXPECT_EQ(CallNextHookEx(once, HC_ACTION, 1, 2), 0);
}

}  // namespace
