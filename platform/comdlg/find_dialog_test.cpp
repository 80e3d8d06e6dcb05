// The find and replace dialogs: each button reported to the owner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/win_commdlg.h"

namespace {

// Drives the find and replace dialogs through their controls and checks what the owner window is
// told. OwnerProc turns each registered message into a Report and appends it to a shared vector,
// which the tests compare with the expected flags and text. The fixture supplies the headless
// display, the owner window and the text buffers that the dialogs write into. Messages are sent
// rather than posted, so a report is available as soon as a press returns.
struct Report {
    DWORD flags;
    std::string what;
    std::string with;
};
// It is global because OwnerProc is a plain callback without access to the fixture; SetUp empties
// it so tests do not see each other's reports.
std::vector<Report> reports;

LRESULT CALLBACK OwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == RegisterWindowMessageA(FINDMSGSTRINGA)) {
        auto* fr = reinterpret_cast<FINDREPLACEA*>(lp);
        // The mask keeps the option and action bits, FR_DOWN up to FR_DIALOGTERM, and drops setup
        // flags. The strings are copied because the next report overwrites the same buffers.
        reports.push_back({fr->Flags & 0x7F, fr->lpstrFindWhat, fr->lpstrReplaceWith ? fr->lpstrReplaceWith : ""});
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class FindDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "FindOwner";
        ASSERT_NE(RegisterClassA(&wc), 0);
        owner = CreateWindowExA(0, "FindOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        fr.lStructSize = sizeof fr;
        fr.hwndOwner = owner;
        fr.lpstrFindWhat = what;
        fr.wFindWhatLen = sizeof what;
        fr.lpstrReplaceWith = with;
        fr.wReplaceWithLen = sizeof with;
        reports.clear();
    }
    void TearDown() override { platform::ResetWindowManager(); }
    void Type(HWND dialog, int id, const char* text) {
        SetDlgItemTextA(dialog, id, text);
        // The change notification is sent explicitly so that the dialog re-evaluates which buttons
        // are enabled.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    void Press(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

    HWND owner = nullptr;
    // The dialog writes into these buffers on each report, so they live in the fixture rather than
    // in a helper.
    char what[32] = "start";
    char with[32] = "";
    FINDREPLACEA fr{};
};

TEST_F(FindDialogTest, FindReportsEachPressWithTheChosenOptions) {
    fr.Flags = FR_DOWN | FR_MATCHCASE;
    HWND dialog = FindTextA(&fr);
    ASSERT_NE(dialog, nullptr);
    char shown[32];
    GetDlgItemTextA(dialog, edt1, shown, sizeof shown);
    EXPECT_STREQ(shown, "start");
    EXPECT_EQ(IsDlgButtonChecked(dialog, chx2), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, rad2), static_cast<UINT>(BST_CHECKED));
    Type(dialog, edt1, "needle");
    Press(dialog, IDOK);
    // Ticking whole word and switching to the upward direction changes the second report:
    // FR_WHOLEWORD appears and FR_DOWN goes away.
    Press(dialog, chx1);
    Press(dialog, rad1);
    Press(dialog, IDOK);
    Type(dialog, edt1, "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    // Cancel still works with empty text and is reported before the window goes, hence the third
    // expected entry with an empty string.
    Press(dialog, IDCANCEL);
    EXPECT_FALSE(IsWindow(dialog));
    const std::vector<std::pair<DWORD, std::string>> expected = {
        {FR_FINDNEXT | FR_DOWN | FR_MATCHCASE, "needle"},
        {FR_FINDNEXT | FR_WHOLEWORD | FR_MATCHCASE, "needle"},
        {FR_DIALOGTERM | FR_WHOLEWORD | FR_MATCHCASE, ""},
    };
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reports[i].flags, expected[i].first) << i;
        EXPECT_EQ(reports[i].what, expected[i].second) << i;
    }
}

TEST_F(FindDialogTest, ReplaceReportsTheReplacementText) {
    HWND dialog = ReplaceTextA(&fr);
    ASSERT_NE(dialog, nullptr);
    Type(dialog, edt2, "pin");
    struct Case {
        int button;
        DWORD action;
    };
    for (const Case& c : std::vector<Case>{{psh1, FR_REPLACE}, {psh2, FR_REPLACEALL}, {IDOK, FR_FINDNEXT}}) {
        reports.clear();
        Press(dialog, c.button);
        ASSERT_EQ(reports.size(), 1u);
        // The fixture leaves the flags at zero, yet FR_DOWN is expected because replace reports it
        // unconditionally.
        EXPECT_EQ(reports[0].flags, c.action | FR_DOWN);
        EXPECT_EQ(reports[0].what, "start");
        EXPECT_EQ(reports[0].with, "pin");
    }
    // Destroying the window directly skips the cancel branch, so no FR_DIALOGTERM report is sent.
    DestroyWindow(dialog);
}

TEST_F(FindDialogTest, Errors) {
    struct Case {
        const char* what;
        DWORD size;
        WORD findLength;
        bool withOwner;
        DWORD flags;
        DWORD error;
    };
    // Each row breaks one precondition and keeps the others valid, so the error code identifies
    // the check that fired.
    const std::vector<Case> cases = {
        {"structure size", 8, 32, true, 0, CDERR_STRUCTSIZE},
        {"empty buffer", sizeof(FINDREPLACEA), 0, true, 0, FRERR_BUFFERLENGTHZERO},
        {"no owner", sizeof(FINDREPLACEA), 32, false, 0, CDERR_DIALOGFAILURE},
        {"hook flag without hook", sizeof(FINDREPLACEA), 32, true, FR_ENABLEHOOK, CDERR_NOHOOK},
    };
    for (const Case& c : cases) {
        // All four fields are set again on each pass so that one row's fault cannot leak into the
        // next.
        fr.lStructSize = c.size;
        fr.wFindWhatLen = c.findLength;
        fr.hwndOwner = c.withOwner ? owner : nullptr;
        fr.Flags = c.flags;
        EXPECT_EQ(FindTextA(&fr), nullptr) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
    }
}

}  // namespace
