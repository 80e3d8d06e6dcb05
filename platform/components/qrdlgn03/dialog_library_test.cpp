// The shared dialog library as the program uses it: loaded by name, entries
// bound by their ordinals' names, dialogs prepared with their consent.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display.h"
#include "platform/qrdlgn03.h"
#include "platform/resource_templates.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

namespace {

using platform::DialogControl;
using platform::DialogTemplate;
using platform::TemplateRef;

// Drives the library through entries looked up by name, with a sample dialog of three edit
// controls. Its dialog procedure records every question and help request, and refuses the font for
// one control and the subclass for another. A plain callback cannot reach the fixture, so SetUp
// publishes the record through a global pointer and TearDown clears it. The fixture starts the
// library with neither automatic preparation nor centring, so tests that need these switch them
// on.
enum { kName = 101, kKeepFont = 102, kKeepProc = 103 };

struct Library {
    HMODULE module = nullptr;
    template <typename F>
    F Entry(int ordinal) const {
        // Nothing checks F against the entry, so the caller must name the function type that
        // belongs to the ordinal.
        return reinterpret_cast<F>(GetProcAddress(module, QrDlgEntryName(ordinal)));
    }
};

struct Seen {
    UINT msgSetFont = 0, msgSubclass = 0, msgHelp = 0;
    std::vector<int> helpIds;
    std::vector<int> asked;  // control ids asked about, in order (font asks as id, subclass as -id)
};
Seen* seen = nullptr;

INT_PTR CALLBACK Proc(HWND, UINT m, WPARAM wp, LPARAM lp) {
    if (!seen) return FALSE;
    if (m == seen->msgSetFont || m == seen->msgSubclass) {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(wp));
        auto* flag = reinterpret_cast<int32_t*>(lp);
        seen->asked.push_back(m == seen->msgSetFont ? id : -id);
        // Clearing the flag is the whole veto: the library reads it once the message returns and
        // ignores the result.
        if ((m == seen->msgSetFont && id == kKeepFont) || (m == seen->msgSubclass && id == kKeepProc)) *flag = 0;
        return TRUE;
    }
    if (m == seen->msgHelp) {
        seen->helpIds.push_back(static_cast<int>(wp));
        return TRUE;
    }
    return m == WM_INITDIALOG;
}

// Positions are in dialog units; rows at 5, 20 and 35 with a height of 12 leave 3 units between
// them.
DialogControl Edit(int id, short y) {
    DialogControl c;
    c.className = TemplateRef::Name("EDIT");
    c.text = TemplateRef::Name("");
    c.id = id;
    c.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    c.x = 7, c.y = y, c.cx = 100, c.cy = 12;
    return c;
}

// A visible dialog is activated while it is being created, which sets off the library's hook; a
// hidden one is not.
DialogTemplate Sample(bool visible) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | (visible ? WS_VISIBLE : 0);
    t.x = 10, t.y = 10, t.cx = 120, t.cy = 60;
    t.caption = "Sample";
    t.controls = {Edit(kName, 5), Edit(kKeepFont, 20), Edit(kKeepProc, 35)};
    return t;
}

class DialogLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        lib_.module = LoadLibraryA("qrdlgn03.dll");
        ASSERT_NE(lib_.module, nullptr);
        // The library registers the same texts and so gets the same numbers.
        seen_.msgSetFont = RegisterWindowMessageA(QRNDLG_MSG_SETFONT);
        seen_.msgSubclass = RegisterWindowMessageA(QRNDLG_MSG_SUBCLASSWND);
        seen_.msgHelp = RegisterWindowMessageA(QRNDLG_MSG_HELP);
        seen = &seen_;
        ASSERT_TRUE(lib_.Entry<QrDlgStartFn>(100)(nullptr));
        // A started library has all options on; without this, showing a dialog would already
        // prepare it and add questions to the record.
        lib_.Entry<QrDlgSetOptionsFn>(103)(0, QRDLG_OPT_SETFONT | QRDLG_OPT_SUBCLASS);
        LOGFONTA font{};
        // A negative height asks for characters 11 pixels high, rather than a cell of that height.
        font.lfHeight = -11;
        font.lfWeight = 400;
        font.lfPitchAndFamily = 0x22;
        ASSERT_TRUE(lib_.Entry<QrDlgSetDefaultFontFn>(112)(&font));
    }
    void TearDown() override {
        // The library ends first, while its module is still loaded, so its hook is gone before the
        // windows are reset.
        lib_.Entry<QrDlgEndFn>(101)();
        seen = nullptr;
        platform::ResetWindowManager();
        FreeLibrary(lib_.module);
    }
    HWND Dialog(bool visible = false) {
        return platform::CreateDialogFromTemplate(Sample(visible), nullptr, nullptr, Proc, 0);
    }
    HFONT FontOf(HWND d, int id) { return reinterpret_cast<HFONT>(SendDlgItemMessageA(d, id, WM_GETFONT, 0, 0)); }
    Library lib_;
    Seen seen_;
};

TEST_F(DialogLibrary, EveryOrdinalTheProgramBindsIsExported) {
    for (int ordinal : {100, 101, 103, 111, 102, 104, 105, 106, 107, 109, 110, 112})
        EXPECT_NE(GetProcAddress(lib_.module, QrDlgEntryName(ordinal)), nullptr) << ordinal;
    // 108 lies within the range of the ordinals but has no entry name.
    EXPECT_EQ(QrDlgEntryName(108), nullptr);
}

TEST_F(DialogLibrary, AsksTheDialogPerControlAndHonoursItsVeto) {
    HWND d = Dialog();
    ASSERT_NE(d, nullptr);
    const HFONT font = lib_.Entry<QrDlgGetFontFn>(107)();
    ASSERT_NE(font, nullptr);
    // Each control accepts at least one of the two offers, so all three count.
    EXPECT_EQ(lib_.Entry<QrDlgPrepareDialogFn>(102)(d), 3);
    // Controls come in template order, font before subclass, and a refusal of one does not stop
    // the other question.
    EXPECT_EQ(seen_.asked, (std::vector<int>{kName, -kName, kKeepFont, -kKeepFont, kKeepProc, -kKeepProc}));
    EXPECT_EQ(FontOf(d, kName), font);
    EXPECT_NE(FontOf(d, kKeepFont), font);
    EXPECT_EQ(FontOf(d, kKeepProc), font);
    EXPECT_TRUE(lib_.Entry<QrDlgIsPreparedFn>(106)(d));

    // F1 in a subclassed control reaches the dialog as QRNDLG_HELP; the
    // control that refused the subclass keeps its own procedure.
    SendDlgItemMessageA(d, kName, WM_KEYDOWN, VK_F1, 0);
    SendDlgItemMessageA(d, kKeepProc, WM_KEYDOWN, VK_F1, 0);
    EXPECT_EQ(seen_.helpIds, std::vector<int>{kName});

    // Preparing again does not subclass twice; releasing restores the procedures.
    lib_.Entry<QrDlgPrepareDialogFn>(102)(d);
    // Only kName and kKeepFont had been subclassed; had the second preparation wrapped them again,
    // F1 below would still reach the dialog.
    EXPECT_EQ(lib_.Entry<QrDlgUnprepareDialogFn>(111)(d), 2);
    EXPECT_FALSE(lib_.Entry<QrDlgIsPreparedFn>(106)(d));
    seen_.helpIds.clear();
    SendDlgItemMessageA(d, kName, WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(seen_.helpIds.empty());
    DestroyWindow(d);
}

TEST_F(DialogLibrary, OptionsSayWhatIsDoneAndReturnThePreviousBits) {
    auto setOptions = lib_.Entry<QrDlgSetOptionsFn>(103);
    EXPECT_EQ(setOptions(0, QRDLG_OPT_SUBCLASS), QRDLG_OPT_SETFONT | QRDLG_OPT_SUBCLASS);
    EXPECT_EQ(lib_.Entry<QrDlgGetOptionsFn>(104)(), static_cast<DWORD>(QRDLG_OPT_SUBCLASS));
    HWND d = Dialog();
    lib_.Entry<QrDlgPrepareDialogFn>(102)(d);
    // With the font bit off the dialog is not even asked about fonts, so only the negative ids
    // appear.
    EXPECT_EQ(seen_.asked, (std::vector<int>{-kName, -kKeepFont, -kKeepProc}));
    EXPECT_NE(FontOf(d, kName), lib_.Entry<QrDlgGetFontFn>(107)());
    EXPECT_EQ(setOptions(0, 0xF0), static_cast<DWORD>(QRDLG_OPT_SUBCLASS));
    EXPECT_EQ(lib_.Entry<QrDlgGetOptionsFn>(104)(), 0u);  // unknown bits are dropped
    // -1 means no window, as opposed to 0 for a dialog where nothing was changed.
    EXPECT_EQ(lib_.Entry<QrDlgPrepareDialogFn>(102)(nullptr), -1);
    DestroyWindow(d);
}

TEST_F(DialogLibrary, ADialogIsPreparedWhenFirstActivatedWhileAutomatic) {
    lib_.Entry<QrDlgSetOptionsFn>(103)(0, QRDLG_OPT_ALL);
    HWND d = Dialog(true);
    ASSERT_NE(d, nullptr);
    // The hook ran inside the creating call, so the mark is there as soon as the handle comes
    // back.
    EXPECT_TRUE(lib_.Entry<QrDlgIsPreparedFn>(106)(d));
    EXPECT_EQ(FontOf(d, kName), lib_.Entry<QrDlgGetFontFn>(107)());
    DestroyWindow(d);

    // The hook is still set, but without the automatic bit it passes the activation on untouched.
    lib_.Entry<QrDlgSetOptionsFn>(103)(0, QRDLG_OPT_SETFONT);
    HWND manual = Dialog(true);
    EXPECT_FALSE(lib_.Entry<QrDlgIsPreparedFn>(106)(manual));
    DestroyWindow(manual);
}

// An owned dialog placed by its program and shown without activation: a
// program's activation centres it on its owner, a click keeps it where it
// stands (and prepares it all the same).
TEST_F(DialogLibrary, AClickOnAShownDialogPreparesItWhereItStands) {
    lib_.Entry<QrDlgSetOptionsFn>(103)(0, QRDLG_OPT_ALL);
    HWND owner = CreateWindowExA(0, "STATIC", "Owner", WS_POPUP | WS_VISIBLE, 100, 50, 500, 400, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    struct Case {
        bool byClick;
        bool centred;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        HWND d = platform::CreateDialogFromTemplate(Sample(false), nullptr, owner, Proc, 0);
        ASSERT_NE(d, nullptr);
        // Well away from the owner's centre, so that staying and being centred give different
        // positions.
        SetWindowPos(d, nullptr, 420, 330, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Shown without activation, so the hook has not seen the dialog and it is still unprepared
        // below.
        ShowWindow(d, SW_SHOWNOACTIVATE);
        EXPECT_FALSE(lib_.Entry<QrDlgIsPreparedFn>(106)(d));
        RECT before{};
        GetWindowRect(d, &before);
        if (c.byClick) {
            platform::display::Event e{};
            e.window = platform::DisplayWindowId(d);
            // Half the width and height, counted from the dialog's own corner, since its screen
            // position is not added.
            e.x = (before.right - before.left) / 2;
            e.y = (before.bottom - before.top) / 2;
            e.button = 1;
            for (auto kind : {platform::display::Event::MouseMove, platform::display::Event::ButtonDown,
                              platform::display::Event::ButtonUp}) {
                e.kind = kind;
                platform::display::InjectEvent(e);
                // Pumped after each event, so that one step of the click is handled before the
                // next is injected.
                platform::PumpPendingMessages();
            }
        } else {
            SetActiveWindow(d);
        }
        EXPECT_EQ(GetActiveWindow(), d) << "by click " << c.byClick;
        EXPECT_TRUE(lib_.Entry<QrDlgIsPreparedFn>(106)(d)) << "by click " << c.byClick;
        EXPECT_EQ(FontOf(d, kName), lib_.Entry<QrDlgGetFontFn>(107)()) << "by click " << c.byClick;
        RECT after{};
        GetWindowRect(d, &after);
        const int width = before.right - before.left, height = before.bottom - before.top;
        // The same sum as the library's, from the owner's rectangle: a 200 by 100 dialog would be
        // expected at (250, 200). The size measured before still holds, because centring only
        // moves the dialog.
        const POINT want = c.centred ? POINT{100 + (500 - width) / 2, 50 + (400 - height) / 2} : POINT{420, 330};
        EXPECT_EQ(after.left, want.x) << "by click " << c.byClick;
        EXPECT_EQ(after.top, want.y) << "by click " << c.byClick;
        DestroyWindow(d);
    }
    DestroyWindow(owner);
}

TEST_F(DialogLibrary, KeepsTheClassRecordsItIsGiven) {
    const QrDlgClassRecord records[] = {{"Quarn_HListbox32_01", QRDLG_KIND_LIST}, {"fComboBox", QRDLG_KIND_COMBO},
                                        {"", 7}, {nullptr, 7}};
    // The empty and the null name are skipped, so two of the four records count.
    EXPECT_EQ(lib_.Entry<QrDlgRegisterClassesFn>(109)(records, 4), 2);
    auto kind = lib_.Entry<QrDlgClassKindFn>(110);
    EXPECT_EQ(kind("quarn_hlistbox32_01"), QRDLG_KIND_LIST);
    EXPECT_EQ(kind("fComboBox"), QRDLG_KIND_COMBO);
    EXPECT_EQ(kind("EDIT"), 0);
    EXPECT_EQ(kind(nullptr), 0);
}

TEST_F(DialogLibrary, SetOwnerReturnsThePreviousOne) {
    auto setOwner = lib_.Entry<QrDlgSetOwnerFn>(105);
    HWND d = Dialog();
    EXPECT_EQ(setOwner(d), nullptr);
    // Clearing the owner before the dialog is destroyed keeps the library from holding a dead
    // window.
    EXPECT_EQ(setOwner(nullptr), d);
    DestroyWindow(d);
}

}  // namespace
