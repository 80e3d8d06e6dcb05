// The up-down control: a held arrow repeats and speeds up on the clock; the
// buddy's arrow keys step it.
#include <cstdint>
#include <string>

#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "user_test_support.h"

namespace {

uint64_t fakeNow = 0;

class UpDownTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fakeNow = 5000;
        platform::SetMessageClock([] { return fakeNow; });
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&init));
        parent = Top();
    }
    void TearDown() override {
        platform::SetMessageClock(nullptr);
        WindowTest::TearDown();
    }
    HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, int id) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    void Mouse(platform::display::Event::Kind kind, HWND control, int x, int y) {
        POINT p{x, y};
        ClientToScreen(control, &p);
        RECT wr;
        GetWindowRect(parent, &wr);
        platform::display::Event e{};
        e.kind = kind;
        e.button = 1;
        e.x = p.x - wr.left;
        e.y = p.y - wr.top;
        Inject(e, parent);
    }
    int Pos(HWND spin) { return static_cast<int>(SendMessageA(spin, UDM_GETPOS32, 0, 0)); }
    std::string Text(HWND w) {
        char buffer[64] = {};
        GetWindowTextA(w, buffer, sizeof buffer);
        return buffer;
    }
    HWND parent = nullptr;
};

using Kind = platform::display::Event::Kind;

TEST_F(UpDownTest, HeldArrowRepeatsFasterTheLongerItIsHeld) {
    HWND spin = Make(UPDOWN_CLASSA, 0, 10, 10, 16, 40, 3);
    SendMessageA(spin, UDM_SETRANGE32, 0, 1000);
    platform::PumpPendingMessages();
    Mouse(Kind::ButtonDown, spin, 8, 5);  // the upper arrow
    EXPECT_EQ(Pos(spin), 1);
    // The clock moves in 100 ms steps: a first pause, then a step each
    // 100 ms, by 5 from two seconds on and by 20 from five seconds on.
    struct Checkpoint {
        uint64_t at;  // ms since the press
        int pos;
    } checkpoints[] = {{300, 1}, {400, 2}, {1900, 17}, {2000, 22}, {2100, 27}, {4900, 167}, {5000, 187}};
    uint64_t pressed = fakeNow, at = 0;
    for (const Checkpoint& c : checkpoints) {
        while (at < c.at) {
            at += 100;
            fakeNow = pressed + at;
            platform::PumpPendingMessages();
        }
        EXPECT_EQ(Pos(spin), c.pos) << c.at;
    }
    Mouse(Kind::ButtonUp, spin, 8, 5);
    fakeNow += 1000;
    platform::PumpPendingMessages();
    EXPECT_EQ(Pos(spin), 187);  // released: no more steps
    // The lower arrow steps down.
    Mouse(Kind::ButtonDown, spin, 8, 35);
    Mouse(Kind::ButtonUp, spin, 8, 35);
    EXPECT_EQ(Pos(spin), 186);
}

TEST_F(UpDownTest, BuddyArrowKeysStepWithArrowKeysStyle) {
    struct Case {
        DWORD style;
        int key;
        int pos;
        const char* text;
    } cases[] = {
        {UDS_ARROWKEYS | UDS_SETBUDDYINT, VK_UP, 6, "6"},
        {UDS_ARROWKEYS | UDS_SETBUDDYINT, VK_DOWN, 4, "4"},
        {UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_WRAP, VK_UP, 6, "6"},
        {UDS_SETBUDDYINT, VK_UP, 5, "5"},  // without the style the buddy keeps its keys
        {UDS_ARROWKEYS | UDS_HORZ | UDS_SETBUDDYINT, VK_RIGHT, 6, "6"},
    };
    for (const Case& c : cases) {
        HWND edit = Make("EDIT", WS_BORDER, 10, 10, 80, 20, 4);
        HWND spin = Make(UPDOWN_CLASSA, c.style | UDS_AUTOBUDDY, 90, 10, 16, 20, 5);
        SendMessageA(spin, UDM_SETRANGE32, 0, 10);
        SendMessageA(spin, UDM_SETPOS32, 0, 5);
        SendMessageA(edit, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1);
        EXPECT_EQ(Pos(spin), c.pos) << c.style;
        EXPECT_EQ(Text(edit), c.text) << c.style;
        DestroyWindow(spin);
        DestroyWindow(edit);
    }
}

TEST_F(UpDownTest, BuddyTypedValueAndWrapAtTheEnds) {
    HWND edit = Make("EDIT", WS_BORDER, 10, 10, 80, 20, 4);
    HWND spin = Make(UPDOWN_CLASSA, UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_WRAP, 90, 10, 16, 20, 5);
    SendMessageA(spin, UDM_SETRANGE32, 1, 12);
    SetWindowTextA(edit, "12");  // typed by the user
    SendMessageA(edit, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(Pos(spin), 1);
    EXPECT_EQ(Text(edit), "1");
    SendMessageA(edit, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(Text(edit), "12");
    // A new buddy takes the keys over; the old one gives them back.
    HWND other = Make("EDIT", WS_BORDER, 10, 40, 80, 20, 6);
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(other), 0);
    EXPECT_EQ(Text(other), "12");
    SendMessageA(edit, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(Pos(spin), 12);
    SendMessageA(other, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(Pos(spin), 1);
    EXPECT_EQ(Text(other), "1");
    // The buddy may go first.
    DestroyWindow(other);
    EXPECT_EQ(Pos(spin), 1);
}

}  // namespace
