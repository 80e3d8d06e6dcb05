// The in-place editor runs its own loop: a script posted to the parent
// before Run types, clicks or closes from inside that loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "in_place_edit.h"
#include "message_box.h"
#include "platform/win_menus.h"

namespace {

// Drives the in-place editor from inside its own message loop. RunWith stores the steps in script,
// posts kRunScript to the parent window and then calls Run; the editor's loop delivers that
// message to InPlaceParentProc, which carries out the steps while the edit is open. The tests
// compare Run's result (1 accepted, 0 abandoned), the text left in the holder and the messages
// still queued for the parent. The post has to come before Run, which returns only when the edit
// has ended.
constexpr UINT kRunScript = WM_APP + 1;
// At file level because a window procedure is a plain function and cannot carry a capture.
std::function<void()> script;

LRESULT CALLBACK InPlaceParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Calling an empty std::function throws, so without a script the message goes on to
    // DefWindowProcA.
    if (m == kRunScript && script) {
        script();
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class InPlaceEdit : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = InPlaceParentProc;
        wc.lpszClassName = "InPlaceParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "InPlaceParent", "Tabs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        // Lies at 200,100 in the parent, clear of the editor's rectangle (10,10 to 110,30), and
        // gives the focus a known place to return to.
        other = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 200, 100, 100, 20, parent, nullptr, nullptr, nullptr);
        SetFocus(other);
    }
    void TearDown() override {
        // The lambdas capture the test object or its locals, so they are dropped before the
        // windows and those captures go.
        script = nullptr;
        DialogKitTest::TearDown();
    }
    // Runs the editor on "Form 1" with the script; its result and text.
    std::pair<int, std::string> RunWith(std::function<void()> steps, const char* allowed = nullptr) {
        script = std::move(steps);
        // Posted, not sent: a sent message would run the steps at once, before the editor exists,
        // and the keys would land in the other control.
        PostMessageA(parent, kRunScript, 0, 0);
        AInPlaceEdit edit;
        app::AStringHolder text("Form 1");
        app::AStringHolder digits(allowed ? allowed : "");
        // Without a set of characters the editor gets a null pointer, not the empty holder.
        const int result = edit.Run(RECT{10, 10, 110, 30}, CWnd::FromHandle(parent), text, allowed ? &digits : nullptr,
                                    nullptr, 77);
        return {result, text.Text()};
    }
    static void Type(const std::string& keys) {
        // The focus is asked for again at each character, since a character may end the edit and
        // move it. The cast keeps bytes above 0x7F from being sign-extended in WPARAM.
        for (char c : keys) SendMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    bool Waiting(HWND window, UINT message) {
        MSG m;
        // PM_REMOVE takes the message out of the queue, so a WM_CLOSE found here cannot end the
        // next edit of the same test.
        return PeekMessageA(&m, window, message, message, PM_REMOVE) != FALSE;
    }

    HWND parent = nullptr, other = nullptr;
};

TEST_F(InPlaceEdit, EnterAcceptsEscapeAbandonsAndBothKeepTheText) {
    struct Case {
        const char* keys;
        int result;
        const char* text;
    } const cases[] = {
        {"Orders\r", 1, "Orders"},       // typing replaces the selected text
        {"Lost\x1b", 0, "Lost"},         // the holder gets the text anyway
    };
    for (const Case& c : cases) {
        auto [result, text] = RunWith([&] { Type(c.keys); });
        EXPECT_EQ(result, c.result) << c.keys;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(GetFocus(), other) << "the focus goes back";
    }
}

TEST_F(InPlaceEdit, ClickOutsideAbandonsFocusElsewhereAccepts) {
    auto clicked = RunWith([] {
        Type("X");
        // Goes to the edit itself with client coordinates outside it, as a window with the mouse
        // capture gets them. The WORD 65516 reads back as the signed x of -20.
        SendMessageA(GetFocus(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-20), 150));
    });
    EXPECT_EQ(clicked.first, 0);
    auto moved = RunWith([this] {
        Type("Y");
        SetFocus(other);
    });
    EXPECT_EQ(moved.first, 1);
    EXPECT_EQ(moved.second, "Y");
}

TEST_F(InPlaceEdit, OnlyAllowedCharactersAreTypedOthersBeep) {
    // The beep count is a running total, so the test compares the difference.
    const unsigned beeps = app::BeepCount();
    // Worked through: 1 stays, a beeps, 2 stays, - beeps, 3 stays, Backspace removes the 3, 4
    // stays, which leaves 124. Backspace and Enter work though the allowed set lacks them.
    auto [result, text] = RunWith([] { Type("1a2-3\b4\r"); }, "0123456789");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text, "124") << "letters and punctuation refused, Backspace still works";
    EXPECT_EQ(app::BeepCount(), beeps + 2);
}

TEST_F(InPlaceEdit, CloseIsPostedAgainAndAMenuEndsTheEdit) {
    auto closed = RunWith([this] {
        Type("Z");
        PostMessageA(parent, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(closed.first, 0);
    EXPECT_TRUE(Waiting(parent, WM_CLOSE)) << "the close takes effect after the edit";
    auto menu = RunWith([this] { PostMessageA(parent, WM_INITMENUPOPUP, 0, 0); });
    EXPECT_EQ(menu.first, 0);
    EXPECT_FALSE(Waiting(parent, WM_INITMENUPOPUP)) << "the menu's initialisation is dropped";
    // Like the close, the command both abandons the edit and stays queued for the parent, while
    // the menu message above is swallowed.
    auto design = RunWith([this] { PostMessageA(parent, WM_COMMAND, 4321, 0); });
    EXPECT_EQ(design.first, 0);
    EXPECT_TRUE(Waiting(parent, WM_COMMAND));
}

// The main frame's accelerators still work while the edit runs: the key
// is carried out as the frame's command and the edit is abandoned.
class CommandFrame : public CFrameWnd {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // The low word is the command id; it is noted before the base class handles the command.
        commands.push_back(LOWORD(wParam));
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    std::vector<UINT> commands;
};

TEST_F(InPlaceEdit, AFrameAcceleratorIsCarriedOutAndAbandonsTheEdit) {
    constexpr UINT kSaveCommand = 5001;
    CWinApp program("InPlaceAccelerators");
    // A frame deletes itself when its window goes.
    auto* framePointer = new CommandFrame;
    CommandFrame& frame = *framePointer;
    ASSERT_TRUE(frame.Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200)));
    // The editor is given only the tabs window as its parent; the frame and its accelerator table
    // are reached through the program's main window.
    program.m_pMainWnd = &frame;
    ACCEL keys[] = {{FVIRTKEY, VK_F9, static_cast<WORD>(kSaveCommand)}};
    frame.m_hAccelTable = CreateAcceleratorTableA(keys, 1);
    auto plain = RunWith([] {
        Type("Ab");
        // Posted so that the key passes through the editor's loop, where accelerators are looked
        // up; a sent key would go straight to the edit's window procedure.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_F8, 0);
        PostMessageA(GetFocus(), WM_CHAR, VK_RETURN, 0);
    });
    EXPECT_EQ(plain.first, 1) << "a key outside the table leaves the edit running";
    EXPECT_EQ(frame.commands, std::vector<UINT>{});
    auto accelerated = RunWith([] {
        Type("Cd");
        // Enter is queued behind F9: had the accelerator not ended the edit, Enter would accept it
        // and the result would be 1.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_F9, 0);
        PostMessageA(GetFocus(), WM_CHAR, VK_RETURN, 0);  // left unread once the edit is over
    });
    EXPECT_EQ(accelerated.first, 0) << "the accelerator abandons the edit";
    EXPECT_EQ(accelerated.second, "Cd");
    EXPECT_EQ(frame.commands, std::vector<UINT>{kSaveCommand}) << "and is carried out";
    DestroyAcceleratorTable(frame.m_hAccelTable);
    frame.m_hAccelTable = nullptr;
    // Cleared before DestroyWindow, which deletes the frame; neither frame nor framePointer may be
    // used after that call.
    program.m_pMainWnd = nullptr;
    frame.DestroyWindow();
}

}  // namespace
