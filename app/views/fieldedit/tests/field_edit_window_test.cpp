// The field edit window on the headless display: typing limits with the
// beep and the "full" message, the keys that leave a field, the selection
// kept without the focus, pastes that would not fit or cannot be stored,
// and values put in by the date and time commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "fieldedit_fixture.h"
#include "field_edit.h"
#include "field_edit_window.h"
#include "document_records.h"
#include "entry_template_window.h"
#include "expr_types.h"
#include "locale_settings.h"
#include "formula_selection.h"
#include "fields/field_list_window.h"
#include "list_window.h"
#include "platform/display.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "neighbours.h"
#include "prop_atoms.h"

using namespace views;
using fieldedit_test::PaneFixture;

namespace {

// What the replaced pane services record. It is a single object at namespace scope because the
// service lambdas capture nothing; SetUp clears it for each test, and a test that loops over cases
// clears it again for each case.
struct PaneCalls {
    int next = 0, previous = 0, revert = 0, menus = 0;
    POINT menuAt{};  // where the last context menu opened, on the screen
    std::vector<UINT> commands;
    // The value the preference service answers for kPrefEnterMovesToNextField. It is an input set
    // by the test, unlike the counters above, so clearing the object also puts it back to 0.
    uint32_t pref817 = 0;
} calls;

// The caption help texts shown, in place of the program's status bar.
struct CaptionRecorder : app::DialogKitServices {
    std::vector<std::string> texts;
    // A null text is recorded as an empty string, so the size of the vector still counts the
    // calls.
    void StatusShowHelpTimed(int, const char* text) override { texts.push_back(text ? text : ""); }
};

// Runs edit windows inside the fixture's pane with the surrounding program replaced by recorders.
// Characters can go straight to a window with Type, or keys can come in through the display with
// Key and Control when the state of the keyboard matters.
class EditWindowTest : public PaneFixture {
protected:
    // The neighbours are saved and replaced before the check for a failed base SetUp. googletest
    // calls TearDown even after a fatal failure here, and TearDown puts saved_ back, so saved_
    // must hold the real set by then.
    void SetUp() override {
        PaneFixture::SetUp();
        saved_ = app::Neighbour();
        // Starts from a copy of the installed set, so that just the dialogs member differs and the
        // other neighbours keep working. The pane services below are changed the same way.
        app::Neighbours n = app::Neighbour();
        n.dialogs = &caption_;
        app::InstallNeighbours(n);
        if (HasFatalFailure()) return;
        calls = PaneCalls{};
        PaneServices s = InstalledPaneServices();
        s.tabToNextField = [] { ++calls.next; };
        s.tabToPrevField = [] { ++calls.previous; };
        s.revertRecord = [] { ++calls.revert; };
        s.showContextMenu = [](HWND, POINT at) {
            ++calls.menus;
            calls.menuAt = at;
        };
        s.browseCommand = [](UINT id, UINT, HWND control) {
            if (!control) calls.commands.push_back(id);   // not the edit's notifications
            return true;
        };
        // Any other preference gets the caller's own default back, so these tests run with default
        // settings apart from the one under test.
        s.preference = [](int id, uint32_t d) { return id == kPrefEnterMovesToNextField ? calls.pref817 : d; };
        InstallPaneServices(s);
        View()->options |= kViewOptDataReady;
        // Both message box templates are answered with OK in advance, so a test that raises one
        // runs on without a user.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
    }
    // Makes the edit the way a field of that kind gets it: the creation flags choose the control's
    // style, and the window properties then mark find mode and automatic growth. One-line find
    // fields grow as well as fields with line breaks. The focus comes last, so the window is ready
    // for typing on return.
    HWND Edit(bool oneLine, bool find = false, bool lineBreaks = false) {
        HWND e = FldCreateEditWindow(pane_, RECT{10, 10, 200, 60}, oneLine, find, lineBreaks);
        EXPECT_NE(e, nullptr);
        if (find) SetPropA(e, app::PropName(kAtomFindMode), reinterpret_cast<HANDLE>(1));
        if (lineBreaks || (oneLine && find)) SetPropA(e, app::PropName(kAtomAutoGrow), reinterpret_cast<HANDLE>(1));
        SetFocus(e);
        return e;
    }
    // Sends WM_CHAR directly, with no key-down message and no message loop. The cast to unsigned
    // char keeps a character above 127 from being sign-extended into a huge wParam.
    void Type(HWND e, const std::string& text) {
        for (char c : text) SendMessageA(e, WM_CHAR, static_cast<unsigned char>(c), 0);
    }
    // Feeds a key in at the display and pumps the messages, so it takes the route of a real key
    // press and the held state of a modifier is known to the code that asks for it. The event
    // names the owner's display window, not the edit, so a caller sets the focus first.
    void Key(int vk, bool down) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = vk;
        e.window = platform::DisplayWindowId(owner_);
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    }
    // Holds or releases Ctrl through the display. A WM_CHAR carries no modifiers, so Ctrl+Enter
    // and Enter sent as '\r' differ just by this key state; a test must release it again before
    // its next case.
    void Control(bool down) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = VK_CONTROL;
        e.window = platform::DisplayWindowId(owner_);
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    }
    // Counts the messages with this id since the fixture began recording. The count is never reset
    // here, so later checks in a test expect running totals.
    int Shown(int id) {
        int n = 0;
        for (const ShownMessage& m : shown) n += m.id == id;
        return n;
    }
    // CF_TEXT needs the terminating zero, hence the extra byte. Once SetClipboardData has taken
    // the block it belongs to the system and must not be freed here. The ASSERT leaves this helper
    // alone, not the test that called it.
    void PutOnClipboard(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(pane_));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
    // The old neighbours go back before the base class tears down and before caption_ is
    // destroyed, since the installed set holds a pointer to that member.
    void TearDown() override {
        app::InstallNeighbours(saved_);
        PaneFixture::TearDown();
    }
    CaptionRecorder caption_;
    app::Neighbours saved_{};
};

}  // namespace

TEST_F(EditWindowTest, ANumberOfWidthFiveWithTwoDecimalsTakesEightCharacters) {
    HWND e = Edit(true);
    // Five places before the point, the point itself and two decimals: 5 + 1 + 2 = 8 characters,
    // just what "12345.67" uses.
    FldEditSetLimits(e, 5, 2);
    FldEditSetFieldName(e, "PRICE");
    // Beeps are counted for the whole program, so the test compares against the count at this
    // moment instead of against zero.
    const unsigned beeps = app::BeepCount();
    Type(e, "12345.67");
    EXPECT_EQ(FldEditText(e), "12345.67");
    EXPECT_EQ(app::BeepCount(), beeps);
    Type(e, "8");
    EXPECT_EQ(FldEditText(e), "12345.67") << "the ninth character is refused";
    EXPECT_EQ(app::BeepCount(), beeps + 1);
    EXPECT_TRUE(caption_.texts.empty());
    Type(e, "9");
    EXPECT_TRUE(caption_.texts.empty()) << "the second refusal only beeps";
    Type(e, "0");
    // The third tells why in the caption, with no box to take the keys
    // typed next (a letter pressed its Help button).
    EXPECT_EQ(caption_.texts, std::vector<std::string>{"The field PRICE is full: it cannot take more characters."});
    EXPECT_EQ(Shown(kMsgFieldFull), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());
    EXPECT_EQ(app::BeepCount(), beeps + 3);
    // A fourth refusal in a row shows the text again: the caption appears from the third refusal
    // onwards, not just once.
    Type(e, "h");
    EXPECT_EQ(FldEditText(e), "12345.67");
    EXPECT_EQ(caption_.texts.size(), 2u);
    // Backspace and a typed replacement of a selection still work.
    SendMessageA(e, WM_CHAR, 8, 0);
    EXPECT_EQ(FldEditText(e), "12345.6");
    // 0 and -1 select the whole text. The field is nearly full, but the typed character replaces
    // the selection, so the limit has to be checked against the length that results, here 1.
    SendMessageA(e, EM_SETSEL, 0, -1);
    Type(e, "7");
    EXPECT_EQ(FldEditText(e), "7");

    // A text field counts only its size.
    HWND t = Edit(true);
    // With no decimals there is no place for a point either, so the limit is 3 and the "d" is
    // refused.
    FldEditSetLimits(t, 3, 0);
    Type(t, "abcd");
    EXPECT_EQ(FldEditText(t), "abc");
}

// A number's thousands separators take no place: the conversion skips
// them. A text field counts every character.
TEST_F(EditWindowTest, ThousandsSeparatorsTakeNoPlaceInANumber) {
    HWND e = Edit(true);
    // Five places and no decimals. "-1,000" is six characters long, but without the comma it
    // counts as five: the sign and four digits.
    FldEditSetNumberLimits(e, 5, 0);
    const unsigned beeps = app::BeepCount();
    Type(e, "-1,000");
    EXPECT_EQ(FldEditText(e), "-1,000");
    EXPECT_EQ(app::BeepCount(), beeps);
    // One more digit would make "-1,0000", which counts six places even without its comma.
    Type(e, "0");
    EXPECT_EQ(FldEditText(e), "-1,000") << "a sixth digit or sign is still refused";
    SendMessageA(e, EM_SETSEL, 0, -1);
    Type(e, "12,345");
    EXPECT_EQ(FldEditText(e), "12,345");
    SendMessageA(e, EM_SETSEL, 0, -1);
    PutOnClipboard("99,999");
    // The paste replaces the selected "12,345". Its own six characters count as five digits, so it
    // fits the same limit as typing.
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(FldEditText(e), "99,999") << "a paste counts alike";

    HWND wide = Edit(true);
    FldEditSetNumberLimits(wide, 9, 2);
    Type(wide, "1,234,567.89");
    EXPECT_EQ(FldEditText(wide), "1,234,567.89");
    // The same window given a text field's limits counts commas again.
    FldEditSetLimits(wide, 3, 0);
    SendMessageA(wide, EM_SETSEL, 0, -1);
    // Now the comma is an ordinary character: "a", "," and "b" use up the three places and the "c"
    // is refused.
    Type(wide, "a,bc");
    EXPECT_EQ(FldEditText(wide), "a,b");
}

// Each row types "x", sends one key and checks which way the view was told: to the next field, to
// run the find, or to revert the record. The text column shows whether the key was swallowed or
// went into the field as well.
TEST_F(EditWindowTest, KeysThatLeaveAFieldGoToTheView) {
    struct Case {
        const char* what;
        bool oneLine, find, lineBreaks;
        // Sent as WM_CHAR. VK_ESCAPE can stand here because its value, 27, is also the character
        // code of Esc.
        WPARAM key;
        uint32_t pref817;
        bool ctrl;
        int next, commands, revert;
        const char* text;   // what the field holds afterwards
    } cases[] = {
        {"Tab, one line", true, false, false, '\t', 0, false, 1, 0, 0, "x"},
        {"Enter, one line", true, false, false, '\r', 0, false, 0, 1, 0, "x"},
        {"Enter, one line, 817", true, false, false, '\r', 1, false, 1, 0, 0, "x"},
        {"Esc, one line", true, false, false, VK_ESCAPE, 0, false, 0, 0, 1, "x"},
        {"Enter, multi-line", false, false, false, '\r', 0, false, 0, 0, 0, "x\r\n"},
        {"Enter, multi-line, 817", false, false, false, '\r', 1, false, 1, 0, 0, "x"},
        {"Ctrl+Enter, multi-line, 817", false, false, false, '\r', 1, true, 0, 0, 0, "x\r\n"},
        {"Enter, one line with a line feed", true, false, true, '\r', 0, false, 0, 1, 0, "x"},
        {"Tab, find mode", false, true, false, '\t', 0, false, 1, 0, 0, "x"},
        {"Tab, multi-line", false, false, false, '\t', 0, false, 0, 0, 0, "x\t"},
        {"Esc, multi-line", false, false, false, VK_ESCAPE, 0, false, 0, 0, 1, "x"},
    };
    for (const Case& c : cases) {
        // The record is cleared first and the preference set after it, since clearing also wipes
        // the preference.
        calls = PaneCalls{};
        calls.pref817 = c.pref817;
        HWND e = Edit(c.oneLine, c.find, c.lineBreaks);
        Type(e, "x");
        // Ctrl must be down before the character arrives, as the window looks at the key state
        // while it handles the message. The release afterwards keeps the state from reaching the
        // next row.
        Control(c.ctrl);
        SendMessageA(e, WM_CHAR, c.key, 0);
        Control(false);
        EXPECT_EQ(calls.next, c.next) << c.what;
        EXPECT_EQ(static_cast<int>(calls.commands.size()), c.commands) << c.what;
        // The count above is an EXPECT, which does not stop the test, so the first element is read
        // only when there is one.
        if (!calls.commands.empty()) {
            EXPECT_EQ(calls.commands[0], kCmdRunFind) << c.what;
        }
        EXPECT_EQ(calls.revert, c.revert) << c.what;
        // A single Enter that stays in a multi-line field adds two characters, the carriage return
        // and the line feed.
        EXPECT_EQ(FldEditText(e), c.text) << c.what;
        DestroyWindow(e);
    }
}

// Even a one-line field is an ES_MULTILINE control; the scroll style tells the kinds apart. A
// field that scrolls sideways stays on one line, one that scrolls vertically wraps. The rectangle
// runs from 10 to 200, so the plain width is 190, and 192 with a pixel added on each side.
TEST_F(EditWindowTest, StylesOfTheFieldKinds) {
    struct Case {
        bool oneLine, find, lineBreaks;
        DWORD wanted, absent;
        int width;
    } cases[] = {
        {true, false, false, ES_MULTILINE | ES_AUTOHSCROLL, ES_AUTOVSCROLL, 190},
        {true, false, true, ES_MULTILINE | ES_AUTOVSCROLL, ES_AUTOHSCROLL, 192},   // a line feed: multi-line, a pixel wider each side
        {false, false, false, ES_MULTILINE | ES_AUTOVSCROLL, ES_AUTOHSCROLL, 190},
        {true, true, false, ES_MULTILINE | ES_AUTOVSCROLL, ES_AUTOHSCROLL, 192},
    };
    for (const Case& c : cases) {
        HWND e = FldCreateEditWindow(pane_, RECT{10, 10, 200, 60}, c.oneLine, c.find, c.lineBreaks);
        ASSERT_NE(e, nullptr);
        const auto style = static_cast<DWORD>(GetWindowLongA(e, GWL_STYLE));
        EXPECT_EQ(style & c.wanted, c.wanted);
        // The unwanted scroll style is checked too, because a control with both styles would pass
        // the first check and yet not wrap.
        EXPECT_EQ(style & c.absent, 0u);
        EXPECT_EQ(GetDlgCtrlID(e), kFieldEditControlId);
        RECT r{};
        // The rectangle comes in screen coordinates, so the test compares the width and not the
        // position.
        GetWindowRect(e, &r);
        EXPECT_EQ(r.right - r.left, c.width);
        DestroyWindow(e);
    }
}

// The window keeps its own note of the selection when the focus goes, and puts it back when the
// focus returns. A selection set in between loses to the noted one: 2 to 4 comes back although 0
// to 0 was set last.
TEST_F(EditWindowTest, TheSelectionSurvivesLosingTheFocus) {
    HWND e = Edit(true);
    SetWindowTextA(e, "abcdef");
    SendMessageA(e, EM_SETSEL, 2, 4);
    SetFocus(pane_);
    SendMessageA(e, EM_SETSEL, 0, 0);   // what a click elsewhere may leave
    SetFocus(e);
    DWORD start = 0, end = 0;
    // The two output pointers return the offsets as full 32-bit values; the message's own result
    // packs them into 16 bits each.
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
}

TEST_F(EditWindowTest, PastesGoInWholeOrNotAtAll) {
    HWND e = Edit(true);
    FldEditSetLimits(e, 20, 0);
    FldEditSetFieldName(e, "CITY");
    SetWindowTextA(e, "Old value");
    // With the whole text selected, a paste that went ahead even partly would first remove "Old
    // value". Finding it unchanged shows that the check comes before the selection is touched.
    SendMessageA(e, EM_SETSEL, 0, -1);

    // 102,400 characters against a limit of 20.
    PutOnClipboard(std::string(100 * 1024, 'a'));
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(FldEditText(e), "Old value") << "nothing of a long paste goes in";
    EXPECT_EQ(Shown(IDS_MSG_FLDEDIT_PASTE_TOO_LONG), 1);
    SendMessageA(e, WM_CHAR, 22, 0);   // Ctrl+V the same way
    EXPECT_EQ(Shown(IDS_MSG_FLDEDIT_PASTE_TOO_LONG), 2);
    EXPECT_EQ(FldEditText(e), "Old value");

    // Desktop text with a character code page 1252 has no form for.
    platform::display::CurrentBackend().SetClipboardText("Bo\xe4\xb8\xadston");
    // The text is short enough for the field, so the refusal is for the one character alone. The
    // whole paste is dropped, with a message of its own, instead of going in with a substitute.
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Shown(IDS_MSG_FLDEDIT_PASTE_CODE_PAGE), 1);
    EXPECT_EQ(FldEditText(e), "Old value");

    PutOnClipboard("Boston");
    SendMessageA(e, EM_SETSEL, 0, -1);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(FldEditText(e), "Boston");
    // A one-line field takes the first line; a multi-line one the whole text.
    PutOnClipboard("Fort Worth\r\nTexas");
    SendMessageA(e, EM_SETSEL, 0, -1);
    SendMessageA(e, WM_CHAR, 22, 0);
    EXPECT_EQ(FldEditText(e), "Fort Worth");
    EXPECT_EQ(SendMessageA(e, EM_CANUNDO, 0, 0), 1) << "the paste can be undone";
    // The second window has no limits set and takes the same clipboard text whole: 10 + 2 + 5 = 17
    // characters, the line end included.
    HWND m = Edit(false);
    SendMessageA(m, WM_PASTE, 0, 0);
    EXPECT_EQ(FldEditText(m), "Fort Worth\r\nTexas");
    // Two pastes too long and one with a foreign character make three; the pastes that went in
    // added no message.
    EXPECT_EQ(Shown(IDS_MSG_FLDEDIT_PASTE_TOO_LONG) + Shown(IDS_MSG_FLDEDIT_PASTE_CODE_PAGE), 3);
}

// The first part checks the rule, the second what the window does with it. A command replaces the
// value of a field of its own type, is inserted at the caret in a text or memo field, and does not
// apply elsewhere. Command 4614, for instance, replaces in a time field, inserts in a memo and is
// refused by a number field.
TEST_F(EditWindowTest, TimeIntoATimeFieldReplacesAndTabsIntoTextItInserts) {
    struct Case {
        uint32_t type;
        UINT command;
        bool applies, replaces;
    } cases[] = {
        {kValueTime, 4614, true, true},   {kValueText, 4614, true, false}, {kValueMemo, 4614, true, false},
        {kValueNumber, 4614, false, false}, {kValueDate, 4609, true, true}, {kValueText, 4609, true, false},
        {kValueTime, 4609, false, false}, {kValueNumber, 4613, true, true},
    };
    for (const Case& c : cases) {
        // Starts as false for each row, so a row that expects true proves that the call set it.
        bool applies = false;
        EXPECT_EQ(FldInsertReplaces(c.type, c.command, &applies), c.replaces) << c.type << " " << c.command;
        EXPECT_EQ(applies, c.applies) << c.type << " " << c.command;
    }
    HWND e = Edit(true);
    SetWindowTextA(e, "09:00");
    SendMessageA(e, EM_SETSEL, 2, 2);
    // The caret stands after "09", yet the new value replaces the whole text: with true as the
    // last argument the caret and selection do not matter, and the view is asked to go to the next
    // field.
    FldEditPutValue(e, "13:45", true);
    EXPECT_EQ(FldEditText(e), "13:45");
    EXPECT_EQ(calls.next, 1) << "a replacing value moves on";
    HWND t = Edit(true);
    SetWindowTextA(t, "at  today");
    SendMessageA(t, EM_SETSEL, 3, 3);
    // The caret at 3 lies between the two spaces of "at  today", so the inserted time ends up with
    // one space on each side.
    FldEditPutValue(t, "13:45", false);
    EXPECT_EQ(FldEditText(t), "at 13:45 today");
    EXPECT_EQ(calls.next, 1) << "an inserted value stays";
}

// A word ends at a space or punctuation, a phrase at a full stop or a line end. The space that
// follows a delimiter is left out: the phrase around offset 10 starts at "Two" and not at the
// space before it. An offset at the very end of the text, 17 in the first string, still finds the
// last word.
TEST_F(EditWindowTest, CtrlClickSelectsTheStretchBetweenDelimiters) {
    struct Case {
        const char* text;
        size_t at;
        bool phrase;
        const char* selected;
    } cases[] = {
        {"alpha beta, gamma", 8, false, "beta"},
        {"alpha beta, gamma", 0, false, "alpha"},
        {"alpha beta, gamma", 17, false, "gamma"},
        {"One. Two three. Four", 10, true, "Two three"},
        {"One. Two three. Four", 2, true, "One"},
        {"first line\r\nsecond one", 14, true, "second one"},   // a line end bounds a phrase too
    };
    for (const Case& c : cases) {
        // A text with a line feed needs a field that allows line breaks, so the flag is taken from
        // the text itself.
        HWND e = Edit(true, false, std::strchr(c.text, '\n') != nullptr);
        SetWindowTextA(e, c.text);
        SendMessageA(e, EM_SETSEL, c.at, static_cast<LPARAM>(c.at));
        FldEditSelectDelimited(e, c.phrase);
        DWORD start = 0, end = 0;
        SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(std::string(c.text).substr(start, end - start), c.selected) << c.text << " at " << c.at;
        DestroyWindow(e);
    }
}

// The search widens from the caret or selection to the calls around it whose name is the given
// prefix, and returns the smallest one that the compile function accepts. With nothing found, a
// selection stays as it was and a caret yields an empty range.
TEST(FormulaRangeAround, TheSmallestCallOfThePrefixThatCompilesHoldsTheSelection) {
    const std::vector<std::string> formulas = {"If(a,b)", "if(x, iF(y,z))", "iF(y,z)", "1", "If(Len(q), 2)",
                                               "If(a,\")\")", "If (a,b)", "Len(q)"};
    // Stands in for the formula compiler by comparing against the list exactly, case included.
    // "If(a,c)" is well formed but not listed, so it counts as a formula that does not compile.
    const auto compiles = [&](const std::string& t) {
        return std::find(formulas.begin(), formulas.end(), t) != formulas.end();
    };
    struct Case {
        const char* text;
        // Offsets in the text, the end not included; equal values mean a caret without a
        // selection. In "if(x, iF(y,z))" the inner call covers 6 to 14, so the caret at 10 is
        // inside it and the one at 3 is not.
        size_t start, end;
        const char* selected;
    } cases[] = {
        {">If(a,b)", 4, 4, "If(a,b)"},                 // after an operator
        {"if(x, iF(y,z))", 10, 10, "iF(y,z)"},        // the inner call: the smallest
        {"if(x, iF(y,z))", 3, 3, "if(x, iF(y,z))"},   // outside the inner one
        {"if(x, iF(y,z))", 9, 12, "iF(y,z)"},
        {"=1", 1, 2, "1"},                             // a formula selected stays
        {"@If(a,b)", 5, 5, "If(a,b)"},                 // after the formula operator
        {"x,If(a,b)", 4, 4, "If(a,b)"},                // after the list separator
        {"If(a,\")\")", 3, 3, "If(a,\")\")"},          // a parenthesis in quotes
        {"If (a,b)", 5, 5, "If (a,b)"},
        {"If(Len(q), 2)", 7, 7, "If(Len(q), 2)"},      // a name without the prefix is no call
        {"Len(q)", 4, 4, ""},
        {"Boston", 3, 3, ""},
        {"If(a,c)", 3, 3, ""},                         // does not compile
        {"xIf(a,b)", 4, 4, ""},                        // inside another name
        {"If(a,b", 3, 3, ""},                          // never closes
        {"If(a,b) x", 0, 9, "If(a,b) x"},              // more than the call: left as it is
        {"If(a,b)", 40, 50, "If(a,b)"},                // past the end: the end, just after the call
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        // The prefix is given in lower case while the texts write "If" and "iF": the name is
        // matched without regard to case, and the result keeps the spelling of the text.
        const auto [start, end] = FormulaRangeAround(text, c.start, c.end, "if", compiles);
        // Both checks must hold before the substr below: a start past the end would make the
        // unsigned length wrap round, and a start beyond the text would throw.
        ASSERT_LE(start, end) << c.text;
        ASSERT_LE(end, text.size()) << c.text;
        EXPECT_EQ(text.substr(start, end - start), c.selected) << c.text << " at " << c.start;
    }
}

TEST_F(EditWindowTest, MouseEventsOfAFieldGoToTheScriptHost) {
    // The lambda below captures nothing and can still reach a static local. The pointer leads to
    // the vector of this run and is cleared at the end, because the vector goes out of scope while
    // the pointer does not.
    static std::vector<std::pair<uint16_t, int>>* events = nullptr;
    std::vector<std::pair<uint16_t, int>> seen;
    events = &seen;
    PaneServices s = InstalledPaneServices();
    s.raiseObjectEvent = [](uint16_t o, int e, int32_t, int32_t, uint32_t) { events->push_back({o, e}); };
    InstallPaneServices(s);
    HWND e = Edit(true);
    SendMessageA(e, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(seen.empty()) << "a window that is no field's raises nothing";
    // The property's value is the number of the field object, and it comes back as the first half
    // of each recorded pair.
    SetPropA(e, kIsFieldObjectProp, reinterpret_cast<HANDLE>(7));
    SendMessageA(e, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    SendMessageA(e, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    SendMessageA(e, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    // Three messages give four events: the move raises 104, the release 103 and then 100, and the
    // double click 101. The order is checked as well.
    EXPECT_EQ(seen, (std::vector<std::pair<uint16_t, int>>{{7, 104}, {7, 103}, {7, 100}, {7, 101}}));
    events = nullptr;
}

// The list of a field's value list raises its key, mouse and selection
// events for the field object; a list of no object raises none.
TEST_F(EditWindowTest, ValueListEventsGoToTheScriptHost) {
    static std::vector<std::pair<uint16_t, int>>* events = nullptr;
    std::vector<std::pair<uint16_t, int>> seen;
    events = &seen;
    PaneServices s = InstalledPaneServices();
    s.raiseObjectEvent = [](uint16_t o, int e, int32_t, int32_t, uint32_t) { events->push_back({o, e}); };
    InstallPaneServices(s);
    FldListDescriptor descriptor;
    // The list gets its rows from this block through the descriptor. The test owns the block and
    // frees it after the list window has been destroyed.
    HGLOBAL block = FieldListBlock({"Lyon", "Paris", "Porto"});
    descriptor.custom = block;
    descriptor.valueText = "Lyon";
    HWND list = FldCreateListWindow(kFldSelectListBox, RECT{10, 10, 200, 120}, pane_, kFldListBoxId, nullptr,
                                    &descriptor, nullptr);
    ASSERT_NE(list, nullptr);
    // The key still moves the selection from Lyon to Paris although nothing is raised. The first
    // row of the table below starts from there.
    SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_TRUE(seen.empty()) << "no field object, no events";
    SetPropA(list, kIsFieldObjectProp, reinterpret_cast<HANDLE>(7));
    using Seen = std::vector<std::pair<uint16_t, int>>;
    // The rows build on one another, as the selection carries over from each to the next; moving
    // or removing a row changes what the following ones must expect. Event 111 appears when a
    // message changes the value, and comes after the event of the key or button itself.
    const struct {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        Seen wanted;
    } cases[] = {
        {WM_KEYDOWN, VK_DOWN, 0, {{7, 108}, {7, 111}}},  // Paris to Porto
        {WM_KEYUP, VK_DOWN, 0, {{7, 110}}},
        {WM_CHAR, 'P', 0, {{7, 109}, {7, 111}}},        // back to Paris
        {WM_CHAR, 'P', 0, {{7, 109}}},                  // Paris stays: no change
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2), {{7, 102}, {7, 111}}},  // Lyon, the first row
        {WM_LBUTTONUP, 0, MAKELPARAM(5, 2), {{7, 103}, {7, 100}}},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 2), {{7, 101}}},
    };
    for (const auto& c : cases) {
        // Just the record is emptied between rows; the list keeps its selection.
        seen.clear();
        SendMessageA(list, c.message, c.wparam, c.lparam);
        EXPECT_EQ(seen, c.wanted) << "message " << c.message << " " << c.wparam << " value " << FldListValue(list, nullptr);
    }
    // The window goes before its data block, so the list never refers to freed memory.
    FldDestroyListWindow(list);
    GlobalFree(block);
    events = nullptr;
}

namespace {

// A text object of design mode: its edit makes an edit window and ends
// refused while the object's first type word says so.
intptr_t TextProc(ObjSlot* s, UINT m, WPARAM w, LPARAM l) {
    // The object message is in the low word of the number, so the high bits are masked off before
    // comparing.
    if ((m & 0xFFFF) == OM_GETTYPE) return kObjText;
    if ((m & 0xFFFF) != OM_EDIT) return ObjDefaultProc(s, m, w, l);
    ViewInstance* v = ObjCurrentView();
    if (w & kEditBegin) {
        v->editWindow = FldCreateEditWindow(ViewPaneOf(v), RECT{5, 5, 100, 25}, true, false, false);
        // Nonzero reports that the edit began, so a window that could not be made counts as a
        // failed start.
        return v->editWindow ? 1 : 0;
    }
    if ((w & kEditEnd) && v->editWindow) {
        // Nonzero at the end of an edit means a refusal, the opposite sense to the start above.
        // The window is left alone in that case.
        if (s->typeWords[0]) return 1;
        DestroyWindow(v->editWindow);
        // The view's handle is cleared along with the window, so that no later code uses a
        // destroyed one.
        v->editWindow = nullptr;
    }
    return 0;
}

}  // namespace

TEST_F(EditWindowTest, DesignObjectsAreEditedInPlaceUntilTheEditEnds) {
    View()->mode = kViewModeDesign;
    const uint16_t text = AddField(10, 10, 0, false), other = AddField(10, 60, 0, false);
    // With this procedure the slot answers as a text object, which is what makes it editable in
    // place; the second object keeps its own and serves to show that the selection is dropped.
    Obj(text).proc = &TextProc;
    Obj(other).selected = 1;
    ASSERT_EQ(ObjBeginEdit(text), 1);
    EXPECT_EQ(View()->fieldInEdit, text);
    EXPECT_EQ(Obj(other).selected, 0u) << "the selection is dropped";
    EXPECT_NE(View()->editWindow, nullptr);
    // While the main window keeps edits open, nothing ends.
    HWND main = MakeMainWindow();
    app::App().mainWindow = main;
    // While this property is on the main window, ObjEndEdit returns 0 and does nothing. The result
    // 0 therefore does not prove that the edit ended; fieldInEdit has to be looked at too.
    SetPropA(main, app::PropName(14), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(ObjEndEdit(), 0);
    EXPECT_EQ(View()->fieldInEdit, text);
    RemovePropA(main, app::PropName(14));
    // A refused end reports the object and clears the edit state.
    Obj(text).typeWords[0] = 1;
    // The result is the number of the object that refused. The view stops counting it as being
    // edited all the same, so a new edit can begin below.
    EXPECT_EQ(ObjEndEdit(), text);
    EXPECT_EQ(View()->fieldInEdit, 0);
    Obj(text).typeWords[0] = 0;
    ASSERT_EQ(ObjBeginEdit(text), 1);
    EXPECT_EQ(ObjEndEdit(), 0);
    EXPECT_EQ(View()->editWindow, nullptr);
    // A field is never edited this way.
    const uint16_t field = AddField(10, 120, 0x00010001u, false);
    EXPECT_EQ(ObjBeginEdit(field), 0);
    EXPECT_EQ(View()->fieldInEdit, 0);
}

// The caret positions refer to "abc": 0 is the front edge and 3 the end. Left and Up leave at the
// front, Right and Down at the end. The last three rows are the ones that stay: a caret inside the
// text, an arrow pointing into the text, and an edge without the property that asks for leaving.
TEST_F(EditWindowTest, ArrowsLeaveAtTheTextsEdgeWhenAsked) {
    struct Case {
        bool arrowsLeave;
        size_t caret;
        WPARAM key;
        bool leaves;
    } cases[] = {
        {true, 0, VK_LEFT, true},  {true, 0, VK_UP, true},     {true, 3, VK_RIGHT, true}, {true, 3, VK_DOWN, true},
        {true, 1, VK_LEFT, false}, {true, 0, VK_RIGHT, false}, {false, 0, VK_LEFT, false},
    };
    for (const Case& c : cases) {
        HWND e = Edit(true);
        SetWindowTextA(e, "abc");
        if (c.arrowsLeave) SetPropA(e, app::PropName(kAtomArrowsLeave), reinterpret_cast<HANDLE>(1));
        SendMessageA(e, EM_SETSEL, c.caret, static_cast<LPARAM>(c.caret));
        MSG m{};
        // Takes out anything an earlier row may have left in the pane's queue, so that a message
        // found later comes from this row's key.
        while (PeekMessageA(&m, pane_, kMsgArrowLeavesField, kMsgArrowLeavesField, PM_REMOVE)) {
        }
        SendMessageA(e, WM_KEYDOWN, c.key, 0);
        // The edit posts its notice to the pane instead of calling it, so the test looks in the
        // queue. The key travels in wParam, which tells the pane the direction.
        const bool posted = PeekMessageA(&m, pane_, kMsgArrowLeavesField, kMsgArrowLeavesField, PM_REMOVE) != 0;
        EXPECT_EQ(posted, c.leaves) << c.key << " at " << c.caret;
        if (posted) {
            EXPECT_EQ(m.wParam, c.key);
        }
        DestroyWindow(e);
    }
}

// A long random run of typing, deleting, selecting and pasting checks one rule after each step:
// the text stays within 5 + 1 + 2 = 8 characters, whatever came before.
TEST_F(EditWindowTest, NoMixOfKeysAndPastesOverfillsAField) {
    HWND e = Edit(true);
    FldEditSetLimits(e, 5, 2);
    FldEditSetFieldName(e, "PRICE");
    // The third clip has nine characters and can never fit; the others fit or not depending on the
    // text and the selection at that moment.
    const char* clips[] = {"1", "12.3", "123456789", "9.99"};
    // A fixed seed makes each run the same, so a step number in a failure message can be reached
    // again.
    uint32_t seed = 12345;
    // A linear congruential generator whose 32-bit arithmetic wraps by design. The result is taken
    // from the upper bits, since the low bits of such a generator repeat after very short periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int step = 0; step < 400; ++step) {
        // Of the 20 values, 0 to 11 type one of the twelve characters, 12 and 13 are Backspace, 14
        // and 15 set a selection, 16 and 17 paste by message, and 18 and 19 paste by Ctrl+V.
        const uint32_t r = next() % 20;
        if (r < 12) {
            SendMessageA(e, WM_CHAR, static_cast<WPARAM>("0123456789.-"[r]), 0);
        } else if (r < 14) {
            SendMessageA(e, WM_CHAR, 8, 0);
        } else if (r < 16) {
            // Offsets from 0 to 9 can lie beyond the text, which has at most eight characters, so
            // selections past the end are tried as well.
            const size_t a = next() % 10, b = next() % 10;
            SendMessageA(e, EM_SETSEL, std::min(a, b), static_cast<LPARAM>(std::max(a, b)));
        } else {
            PutOnClipboard(clips[next() % 4]);
            SendMessageA(e, r < 18 ? WM_PASTE : WM_CHAR, r < 18 ? 0 : 22, 0);
        }
        ASSERT_LE(FldEditText(e).size(), 8u) << "step " << step;
    }
}

// The view's context menu: a right press on the form and a right click on
// the field in edit open it at the pointer; Shift+F10 or the menu key open
// it below the field with the keyboard in it, or at the pane's corner.
TEST_F(EditWindowTest, TheRightButtonAndShiftF10ShowTheViewsContextMenu) {
    HWND e = Edit(true);
    // Returns a pair because POINT has no comparison of its own; the positions then compare and
    // print in the checks.
    const auto onScreen = [](HWND w, POINT p) {
        ClientToScreen(w, &p);
        return std::pair{p.x, p.y};
    };
    const auto opened = [] { return std::pair{calls.menuAt.x, calls.menuAt.y}; };
    RECT field{};
    // Taken in screen coordinates, like the menu position, so the left and bottom edges can be
    // compared directly further down.
    GetWindowRect(e, &field);
    SendMessageA(pane_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 150));
    EXPECT_EQ(calls.menus, 1) << "a right press on the form";
    EXPECT_EQ(opened(), onScreen(pane_, POINT{300, 150})) << "a right press on the form";
    // On the field the press and the release are both sent, and together they must open one menu,
    // not two.
    SendMessageA(e, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageA(e, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(calls.menus, 2) << "a right click on the field";
    EXPECT_EQ(opened(), onScreen(e, POINT{5, 5})) << "a right click on the field";
    SetCursorPos(0, 0);  // the pointer away from the field: the keys do not use it
    SetFocus(e);
    // The keys go in through the display, since a message sent straight to the edit would not put
    // Shift into the held state that Shift+F10 depends on.
    Key(VK_LSHIFT, true);
    Key(VK_F10, true);
    Key(VK_F10, false);
    Key(VK_LSHIFT, false);
    EXPECT_EQ(calls.menus, 3) << "Shift+F10";
    EXPECT_EQ(opened(), std::pair(field.left, field.bottom)) << "Shift+F10 in the field";
    Key(VK_APPS, true);
    Key(VK_APPS, false);
    EXPECT_EQ(calls.menus, 4) << "the menu key";
    EXPECT_EQ(opened(), std::pair(field.left, field.bottom)) << "the menu key in the field";
    EXPECT_EQ(FldEditText(e), "") << "no key typed into the field";
    // With the focus on the pane no field has the keyboard, so the menu opens at the pane's own
    // client corner.
    SetFocus(pane_);
    Key(VK_APPS, true);
    Key(VK_APPS, false);
    EXPECT_EQ(calls.menus, 5) << "the menu key on the form";
    EXPECT_EQ(opened(), onScreen(pane_, POINT{0, 0})) << "the menu key on the form";
}

namespace {

// What the control itself shows, under the template.
std::string ShownText(HWND e) {
    char text[64] = {};
    // The template puts its own window procedure in front of the control's and keeps the old one
    // in this property. Calling the old one directly gets the text with its blank places, which
    // WM_GETTEXT through the template would not show.
    auto own = reinterpret_cast<WNDPROC>(GetPropA(e, kEntryTemplateProcProp));
    CallWindowProcA(own, e, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// Reads the text as the rest of the program does, through the template. Unfilled places drop out,
// so "4_.2_.2023" reads as "4.2.2023", and a template with nothing filled in reads as an empty
// string.
std::string ValueText(HWND e) {
    char text[64] = {};
    GetWindowTextA(e, text, sizeof text);
    return text;
}

}  // namespace

TEST_F(EditWindowTest, ADateIsTypedThroughItsTemplate) {
    HWND e = Edit(true);
    FldAttachEntryTemplate(e, EntryTemplate::ForDate(kOrderDayMonthYear, '.', true));
    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    EXPECT_EQ(ShownText(e), "__.__.____");
    EXPECT_EQ(ValueText(e), "");
    EXPECT_EQ(GetWindowTextLengthA(e), 0);

    const unsigned beeps = app::BeepCount();
    // The "x" fits no place and costs one beep without moving the caret. The digits after it pass
    // over the fixed dots by themselves, so "24122023" becomes "24.12.2023".
    Type(e, "24x122023");
    EXPECT_EQ(app::BeepCount(), beeps + 1) << "the letter";
    EXPECT_EQ(ShownText(e), "24.12.2023");
    EXPECT_EQ(ValueText(e), "24.12.2023");
    EXPECT_EQ(GetWindowTextLengthA(e), 10);
    EXPECT_NE(SendMessageA(e, EM_GETMODIFY, 0, 0), 0);

    // Home and End stop on the first place and after the last one.
    DWORD start = 0, end = 0;
    SendMessageA(e, WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, 0u);
    SendMessageA(e, WM_KEYDOWN, VK_END, 0);
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, 10u);

    // Backspace after the "2" of "24" removes that digit, and the "4" moves up inside its own
    // group. The month and year do not shift, as the dots keep the groups apart.
    SendMessageA(e, EM_SETSEL, 1, 1);
    SendMessageA(e, WM_CHAR, 8, 0);
    EXPECT_EQ(ShownText(e), "4_.12.2023");
    // Offset 3 is the first digit of the month. Delete takes the "1" of "12" and the "2" moves
    // into its place.
    SendMessageA(e, EM_SETSEL, 3, 3);
    SendMessageA(e, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(ShownText(e), "4_.2_.2023");
    EXPECT_EQ(ValueText(e), "4.2.2023");
    SendMessageA(e, WM_CHAR, 26, 0);   // no undo behind the template's back
    EXPECT_EQ(ShownText(e), "4_.2_.2023");

    PutOnClipboard("Lyon");
    SendMessageA(e, WM_CHAR, 22, 0);
    EXPECT_EQ(ShownText(e), "4_.2_.2023");
    EXPECT_EQ(app::BeepCount(), beeps + 1) << "a refused paste does not beep";
    // The pasted date is in year-month-day order; it is read as a date and rearranged into the
    // template's day-month-year order, not filled in digit by digit.
    PutOnClipboard("2023-12-24");
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(ValueText(e), "24.12.2023");

    SendMessageA(e, EM_SETSEL, 0, 2);
    // Cutting a group leaves its blank places behind, and the length shown stays the same.
    SendMessageA(e, WM_CUT, 0, 0);
    EXPECT_EQ(ShownText(e), "__.12.2023");
    SendMessageA(e, WM_CLEAR, 0, 0);   // nothing selected: nothing cleared
    EXPECT_EQ(ShownText(e), "__.12.2023");

    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("2020-01-02"));
    EXPECT_EQ(ShownText(e), "02.01.2020");

    // A separator into an empty group fills it from today, unless the
    // window says "FormatOff".
    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    // The first dot is typed with the property set and must change nothing; the second, after it
    // is removed, fills in the day.
    SetPropA(e, kFormatOffProp, reinterpret_cast<HANDLE>(1));
    Type(e, ".");
    EXPECT_EQ(ShownText(e), "__.__.____");
    RemovePropA(e, kFormatOffProp);
    Type(e, ".");
    // The day depends on the date of the run, so the test checks that the first two places were
    // filled and that the month and year stayed blank.
    EXPECT_EQ(ShownText(e).substr(2), ".__.____");
    EXPECT_NE(ShownText(e).substr(0, 2), "__");
    DestroyWindow(e);
}

// A template needs both a date or time field and the 0x8000 bit in the format. Each refused row
// misses one of the two: the date lacks the bit, while text and number have it but are of the
// wrong type.
TEST_F(EditWindowTest, OnlyMarkedDateAndTimeFieldsTakeATemplate) {
    struct Case {
        uint32_t type;
        uint16_t format;
        bool templated;
        const char* shown;
    };
    const Case cases[] = {
        {kValueDate, 0x8000, true, "__/__/____"}, {kValueTime, 0x8000, true, "__:__:__ __"},
        {kValueDate, 0x0000, false, ""},           {kValueText, 0x8000, false, ""},
        {kValueNumber, 0x8000, false, ""},
    };
    // The locale record is shared by the whole program and decides the shape of the templates, so
    // it is saved here and put back at the end. The checks in between are EXPECTs, which never
    // leave the test early.
    app::LocaleRecord saved = app::Locale();
    app::Locale().dateOrder = 0;
    app::Locale().dateSep = '/';
    app::Locale().fourDigitYear = 1;
    // The 12-hour clock is what adds the last two places of "__:__:__ __", the room for the AM or
    // PM text.
    app::Locale().clock24 = 0;
    std::strcpy(app::Locale().amText, " AM");
    std::strcpy(app::Locale().pmText, " PM");
    for (const Case& c : cases) {
        FieldRecord f{};
        f.dataType = c.type;
        // Starts as a different template, with dashes and a short year, so a call that returned
        // true without filling it in would show up in the comparison.
        EntryTemplate t = EntryTemplate::ForDate(kOrderYearMonthDay, '-', false);
        EXPECT_EQ(FldEntryTemplateFor(&f, c.format, &t), c.templated) << c.type;
        if (c.templated) {
            EXPECT_EQ(t.Shown(), c.shown);
        }
    }
    // Without a field the answer is no, and the output pointer may then be null as well.
    EXPECT_FALSE(FldEntryTemplateFor(nullptr, 0x8000, nullptr));
    app::Locale() = saved;
}
