// The custom classes exist exactly while the library is started and behave
// as the list box and combo box the program's code expects.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/qrctl01.h"
#include "platform/win_controls.h"

namespace {

// Runs the two control classes against a headless window system. The fixture picks the display
// backend before its first window and creates a plain popup, the parent of whatever Make creates.
// Each test starts the library, creates controls by class name, sends them ordinary messages and
// ends the library again. The count of starts lives in the library and not in the fixture, so a
// test has to balance its starts with ends, or the next one finds the classes already registered.
class CustomControls : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        parent_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override { platform::ResetWindowManager(); }
    HWND Make(const char* cls, DWORD style) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 3, 3, 150, 100, parent_,
                               reinterpret_cast<HMENU>(2341), nullptr, nullptr);
    }
    HWND parent_ = nullptr;
};

TEST_F(CustomControls, ClassesLiveBetweenInitAndTheLastEnd) {
    EXPECT_EQ(Make(QRCTL_LISTBOX_CLASS, 0), nullptr);
    ASSERT_TRUE(InitVellomarControls(nullptr));
    EXPECT_EQ(VellomarControlsError(), 0u);
    ASSERT_TRUE(InitVellomarControls(nullptr));  // counted
    // The count goes from 2 to 1, so both classes stay registered.
    EndVellomarControls(nullptr);
    HWND list = Make(QRCTL_LISTBOX_CLASS, 0);
    HWND combo = Make(QRCTL_COMBOBOX_CLASS, CBS_DROPDOWNLIST);
    EXPECT_NE(list, nullptr);
    EXPECT_NE(combo, nullptr);
    DestroyWindow(list);
    DestroyWindow(combo);
    // The count reaches 0, and both classes can go because their windows were destroyed just
    // before.
    EndVellomarControls(nullptr);
    EXPECT_EQ(Make(QRCTL_LISTBOX_CLASS, 0), nullptr);
    EXPECT_EQ(Make(QRCTL_COMBOBOX_CLASS, 0), nullptr);
    EndVellomarControls(nullptr);  // one too many: harmless
    ASSERT_TRUE(InitVellomarControls(nullptr));
    HWND kept = Make(QRCTL_LISTBOX_CLASS, 0);
    ASSERT_NE(kept, nullptr);
    // Ending while a list still exists: the list goes on working, and the
    // next start and end work as before.
    EndVellomarControls(nullptr);
    // LB_ADDSTRING answers with the new item's index, so 0 is the first item here and not a
    // failure.
    EXPECT_EQ(SendMessageA(kept, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(SendMessageA(kept, LB_GETCOUNT, 0, 0), 1);
    // The list class is still registered and is skipped; only the combo class is registered anew.
    ASSERT_TRUE(InitVellomarControls(nullptr));
    EXPECT_EQ(VellomarControlsError(), 0u);
    // The list has to go before the last end, since a class with a window left cannot be
    // unregistered.
    DestroyWindow(kept);
    EndVellomarControls(nullptr);
    EXPECT_EQ(Make(QRCTL_LISTBOX_CLASS, 0), nullptr);
}

TEST_F(CustomControls, AnswerTheStandardListAndComboMessages) {
    ASSERT_TRUE(InitVellomarControls(nullptr));
    // The field list's style: notify, owner-drawn fixed, with strings, no integral height.
    HWND list = Make(QRCTL_LISTBOX_CLASS, WS_VSCROLL | WS_TABSTOP | 0x151);
    ASSERT_NE(list, nullptr);
    // The style has no sorting, so "Name" stays item 0 and "City" item 1; a sorted list would swap
    // them.
    for (const char* s : {"Name", "City"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(list, LB_SETITEMDATA, 1, static_cast<LPARAM>(0x7b));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0x7b);
    char text[16] = {};
    // An owner-drawn list returns text here only because its style keeps strings; otherwise it
    // would hand back the item data.
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Name");

    HWND combo = Make(QRCTL_COMBOBOX_CLASS, CBS_DROPDOWNLIST);
    ASSERT_NE(combo, nullptr);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendMessageA(combo, CB_SETITEMDATA, 0, 5);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, SendMessageA(combo, CB_GETCURSEL, 0, 0), 0), 5);
    char name[32] = {};
    GetClassNameA(list, name, sizeof name);
    EXPECT_STREQ(name, QRCTL_LISTBOX_CLASS);
    EndVellomarControls(nullptr);
}

}  // namespace
