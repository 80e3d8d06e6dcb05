// Dialogs from in-memory templates in the stored form, and scripted answers
// for a dialog that runs in its owner's own loop.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/resource_templates.h"
#include "platform/win_dialog_indirect.h"
#include "user_test_support.h"

namespace {
// Runs one small name dialog from its encoded bytes: modally, modelessly, from damaged bytes, and
// inside a message loop that the test itself owns. NameTemplate builds the dialog, and NameProc
// reports through an IndirectSeen whose address travels as the init parameter and is then kept in
// DWLP_USER. Scripted steps are registered under a number before the dialog runs, and they take
// the place of the user. That register is shared, so the fixture empties it after each test.
constexpr int kIndirectName = 10;

platform::DialogTemplate NameTemplate(uint32_t helpId) {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    // The number that AnswerDialog's steps are matched by: 470 here and 470 there make the first
    // test's modal dialog answer itself.
    t.helpId = helpId;
    t.cx = 160;
    t.cy = 60;
    t.caption = "Name";
    auto control = [](const char* cls, const char* text, int id, int16_t x, uint32_t style) {
        platform::DialogControl c;
        c.className = platform::TemplateRef::Name(cls);
        c.text = platform::TemplateRef::Name(text);
        c.id = id;
        c.x = x;
        c.y = 5;
        c.cx = 40;
        c.cy = 14;
        c.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | style;
        return c;
    };
    t.controls = {control("EDIT", "", kIndirectName, 5, 0), control("BUTTON", "OK", IDOK, 50, BS_DEFPUSHBUTTON),
                  control("BUTTON", "Cancel", IDCANCEL, 95, 0)};
    return t;
}

struct IndirectSeen {
    std::string text;
    int inits = 0;
};

INT_PTR CALLBACK NameProc(HWND d, UINT m, WPARAM w, LPARAM l) {
    auto* seen = reinterpret_cast<IndirectSeen*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(d, DWLP_USER, l);
        reinterpret_cast<IndirectSeen*>(l)->inits++;
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
            char text[64] = {};
            GetDlgItemTextA(d, kIndirectName, text, sizeof text);
            // DWLP_USER holds the pointer only after WM_INITDIALOG has stored it, so a command
            // that comes earlier finds null.
            if (seen) seen->text = text;
            EndDialog(d, LOWORD(w));
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

class DialogIndirect : public WindowTest {
protected:
    // Steps left registered would otherwise still be there for a dialog of a later test.
    void TearDown() override {
        platform::ClearDialogAnswers();
        WindowTest::TearDown();
    }
};

TEST_F(DialogIndirect, StoredTemplatesRunModallyAndModelessly) {
    using platform::DialogStep;
    const std::vector<uint8_t> stored = platform::EncodeDialogTemplate(NameTemplate(470));
    IndirectSeen seen;
    // This has to come before the call below, which returns only when the dialog has ended. The
    // steps fill in the name and press OK, and NameProc then copies the text out.
    platform::AnswerDialog(470, {DialogStep::SetText(kIndirectName, "Ann"), DialogStep::Press(IDOK)});
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, stored.data(), nullptr, NameProc, reinterpret_cast<LPARAM>(&seen)),
              IDOK);
    EXPECT_EQ(seen.inits, 1);
    EXPECT_EQ(seen.text, "Ann");

    IndirectSeen modeless;
    HWND d = CreateDialogIndirectParamA(nullptr, stored.data(), nullptr, NameProc, reinterpret_cast<LPARAM>(&modeless));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(modeless.inits, 1);
    ASSERT_NE(GetDlgItem(d, IDCANCEL), nullptr);
    DestroyWindow(d);
}

TEST_F(DialogIndirect, BadTemplatesFailCleanly) {
    std::vector<uint8_t> stored = platform::EncodeDialogTemplate(NameTemplate(0));
    const std::vector<uint8_t> cut(stored.begin(), stored.begin() + 9);
    std::vector<uint8_t> badVersion = stored;
    badVersion[0] = 7;
    for (const std::vector<uint8_t>* bytes : std::vector<const std::vector<uint8_t>*>{&cut, &badVersion}) {
        // A cut template sits in a larger buffer of bytes that cannot
        // continue it (0xFF is no reference kind).
        std::vector<uint8_t> padded(*bytes);
        // The API takes no length, so a reader that runs past the cut must still land in memory
        // the test owns.
        padded.resize(padded.size() + 64, 0xFF);
        // The init parameter may be 0 only because no dialog may come up: NameProc would write
        // through it in WM_INITDIALOG.
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, padded.data(), nullptr, NameProc, 0), -1);
        EXPECT_EQ(CreateDialogIndirectParamA(nullptr, padded.data(), nullptr, NameProc, 0), nullptr);
    }
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, nullptr, NameProc, 0), -1);
}

TEST_F(DialogIndirect, OwnLoopAnswersPassThroughTheOwnersPump) {
    using platform::DialogStep;
    const std::vector<uint8_t> stored = platform::EncodeDialogTemplate(NameTemplate(0));
    IndirectSeen seen;
    HWND d = CreateDialogIndirectParamA(nullptr, stored.data(), nullptr, NameProc, reinterpret_cast<LPARAM>(&seen));
    ASSERT_NE(d, nullptr);
    SetFocus(GetDlgItem(d, kIndirectName));
    bool ended = false;
    std::vector<UINT> pumped;
    auto pump = [&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            pumped.push_back(msg.message);
            // Taken out before IsDialogMessageA sees it, which would turn Esc into an IDCANCEL
            // command and let NameProc end the dialog instead of the loop.
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
                ended = true;  // the owner's loop sees the key and ends the run
                continue;
            }
            // IsDialogMessageA dispatches what it accepts, so dispatching again on TRUE would
            // deliver the message twice.
            if (!IsDialogMessageA(d, &msg)) DispatchMessageA(&msg);
        }
    };
    // Nothing is registered for 471 yet, so the call reports FALSE and the loop has not ended.
    EXPECT_FALSE(platform::AnswerOwnLoopDialog(471, d, [&] { return ended; }, pump));
    platform::AnswerDialog(471, {DialogStep::SetText(kIndirectName, "Bo"), DialogStep::Key(VK_ESCAPE),
                                 DialogStep::SetText(kIndirectName, "never")});
    EXPECT_TRUE(platform::AnswerOwnLoopDialog(471, d, [&] { return ended; }, pump));
    EXPECT_TRUE(ended);
    char text[16] = {};
    GetDlgItemTextA(d, kIndirectName, text, sizeof text);
    EXPECT_STREQ(text, "Bo");  // the steps stop once the loop has ended
    EXPECT_NE(std::find(pumped.begin(), pumped.end(), static_cast<UINT>(WM_KEYDOWN)), pumped.end());
    const std::vector<std::string> shown = platform::DialogsShown();
    // Both calls count as shown, the unanswered one too. The list holds the number as text with a
    // leading '#'.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "#471"), 2);
    DestroyWindow(d);
}

}  // namespace
