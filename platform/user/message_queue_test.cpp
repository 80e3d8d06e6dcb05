// The queue: posted against sent order, filters, quit, timers on a fake
// clock, and nested message loops.
#include <atomic>
#include <thread>
#include <vector>

#include "user_test_support.h"

namespace {
TEST_F(WindowTest, SentMessagesRunAtOncePostedOnesInOrder) {
    HWND w = Top();
    platform::PumpPendingMessages();
    Log().clear();
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 2, 0, 0);
    SendMessageA(w, WM_USER + 3, 0, 0);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 3}));
    platform::PumpPendingMessages();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST_F(WindowTest, PeekFiltersAndRemoveFlags) {
    HWND a = Top(), b = Top();
    HWND child = Child(a, 1);
    platform::PumpPendingMessages();
    PostMessageA(b, WM_USER + 1, 1, 0);
    PostMessageA(child, WM_USER + 2, 2, 0);
    PostMessageA(a, WM_COMMAND, 3, 0);
    PostMessageA(nullptr, WM_USER + 9, 4, 0);
    MSG msg;
    // A window filter takes the window's descendants too.
    ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, child);
    ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, child);  // not removed
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4u);  // thread messages only
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 100, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 100, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
}

// A worker thread posts while this thread makes and destroys windows
// (growing and shrinking the window table): every post arrives in order,
// and the worker never reads the table while it changes.
TEST_F(WindowTest, PostsFromAnotherThreadArriveWhileWindowsAreMade) {
    HWND w = Top();
    platform::PumpPendingMessages();
    Log().clear();
    constexpr int kPosts = 3000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) PostMessageA(w, WM_USER + 7, static_cast<WPARAM>(i), 0);
        done = true;
    });
    std::vector<HWND> made;
    while (!done) {
        for (int i = 0; i < 300; ++i) made.push_back(Child(w, i, 0, 0, 5, 5, WS_CHILD));
        for (HWND c : made) DestroyWindow(c);
        made.clear();
    }
    worker.join();
    platform::PumpPendingMessages();
    std::vector<WPARAM> got;
    for (const Logged& l : Log())
        if (l.message == WM_USER + 7) got.push_back(l.wParam);
    ASSERT_EQ(got.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<WPARAM>(i));

    // Another thread's post is taken without a look at the windows: one for
    // a window that is gone by then is dropped when the queue hands it out.
    HWND gone = Top();
    DestroyWindow(gone);
    platform::PumpPendingMessages();
    Log().clear();
    BOOL posted = FALSE;
    std::thread([&] { posted = PostMessageA(gone, WM_USER + 8, 0, 0); }).join();
    EXPECT_TRUE(posted);
    platform::PumpPendingMessages();
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowTest, QuitComesAfterPostedMessagesAndEndsGetMessage) {
    HWND w = Top();
    PostQuitMessage(3);
    PostMessageA(w, WM_USER + 1, 0, 0);
    MSG msg;
    std::vector<UINT> got;
    BOOL more;
    while ((more = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        if (msg.message == WM_USER + 1) got.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(more, FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1}));
}

uint64_t queueFakeNow = 1000;

void CALLBACK CountTicks(HWND, UINT, UINT_PTR, DWORD) { ++queueFakeNow; }

TEST_F(WindowTest, TimersFollowTheClock) {
    platform::SetMessageClock([] { return queueFakeNow; });
    queueFakeNow = 1000;
    HWND w = Top();
    platform::PumpPendingMessages();
    Log().clear();
    EXPECT_EQ(SetTimer(w, 1234, 100, nullptr), 1234u);
    SetTimer(w, 7, 250, nullptr);
    platform::PumpPendingMessages();
    EXPECT_TRUE(Messages().empty());
    queueFakeNow = 1100;
    platform::PumpPendingMessages();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(Log()[0].wParam, 1234u);
    // Like input, a timer's message tells where the pointer is.
    SetCursorPos(37, 41);
    queueFakeNow = 1200;
    MSG timer{};
    ASSERT_TRUE(PeekMessageA(&timer, w, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(timer.pt.x, 37);
    EXPECT_EQ(timer.pt.y, 41);
    queueFakeNow = 1100;
    // Late by several periods: still one WM_TIMER, not a burst.
    queueFakeNow = 1600;
    platform::PumpPendingMessages();
    EXPECT_EQ(Log().size(), 3u);
    KillTimer(w, 1234);
    queueFakeNow = 5000;
    platform::PumpPendingMessages();
    ASSERT_EQ(Log().size(), 4u);
    EXPECT_EQ(Log()[3].wParam, 7u);
    // A timer with a procedure calls it instead of the window.
    UINT_PTR id = SetTimer(nullptr, 0, 50, CountTicks);
    EXPECT_NE(id, 0u);
    uint64_t before = queueFakeNow + 50;
    queueFakeNow = before;
    platform::PumpPendingMessages();
    EXPECT_EQ(queueFakeNow, before + 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
}

int nestedDepth = 0;
std::vector<std::string> trace;

LRESULT CALLBACK ModalProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 1) {
        // A modal loop inside a message: it runs until its own end message.
        trace.push_back("enter");
        ++nestedDepth;
        PostMessageA(w, WM_USER + 2, 0, 0);
        PostMessageA(w, WM_USER + 3, 0, 0);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) {
            if (msg.message == WM_USER + 3) break;
            DispatchMessageA(&msg);
        }
        if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
        --nestedDepth;
        trace.push_back("leave");
        return 0;
    }
    if (m == WM_USER + 2) trace.push_back("inner at depth " + std::to_string(nestedDepth));
    if (m == WM_USER + 4) trace.push_back("outer at depth " + std::to_string(nestedDepth));
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(WindowTest, NestedLoopsRunInnerMessagesThenReturn) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ModalProc;
    wc.lpszClassName = "Modal";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Modal", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    trace.clear();
    PostMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 4, 0, 0);
    PostQuitMessage(0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    // The inner loop takes every message queued before its end message,
    // including one the outer loop posted; the outer loop resumes after.
    EXPECT_EQ(trace, (std::vector<std::string>{"enter", "outer at depth 1", "inner at depth 1", "leave"}));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, TranslateMessageMakesControlCharacters) {
    HWND w = Top();
    platform::PumpPendingMessages();
    Log().clear();
    MSG key{w, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&key));
    MSG letter{w, WM_KEYDOWN, 'A', 1, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&letter));  // printable characters come as text input
    platform::PumpPendingMessages();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(Log()[0].wParam, 27u);
}
}  // namespace
