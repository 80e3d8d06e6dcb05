// The standard controls: message to state and notification tables.
#include <filesystem>
#include <fstream>

#include "platform/win_dialogs.h"
#include "user_test_support.h"

namespace {

// Sends messages to real child windows of the standard control classes and compares the state they
// report with the notifications their parent received. The fixture takes the top window from the
// base class as the parent, creates controls on it and reads the shared message log back as
// WM_COMMAND codes. Reading drains that log, so the order of actions and reads matters, and a test
// clears the log when creation or setup could leave entries in it. Later groups add combo boxes,
// checks on drawn pixels, the clipboard, scroll bar messages and directory listings.
class ControlTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        parent = Top();
    }
    // For a child window the menu argument carries the control id, which comes back in the low
    // word of WM_COMMAND's wParam and lets Notes tell controls apart. Position and width are fixed
    // at 10, 10 and 200, so tests can hard-code mouse coordinates; only the height varies.
    HWND Make(const char* cls, DWORD style, int id, const char* text = "", int h = 20) {
        return CreateWindowExA(0, cls, text, style | WS_CHILD | WS_VISIBLE, 10, 10, 200, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // Notification codes the parent got from control `id` since the last call.
    std::vector<int> Notes(int id) {
        std::vector<int> out;
        for (const Logged& l : Log())
            if (l.window == parent && l.message == WM_COMMAND && LOWORD(l.wParam) == id) out.push_back(HIWORD(l.wParam));
        // This empties the whole log, not just the entries for this id. Reading one control's
        // codes discards whatever another control sent in the meantime, so a test must not expect
        // to read both afterwards.
        Log().clear();
        return out;
    }
    std::string Text(HWND w) {
        // Text beyond 255 characters is cut to fit, so longer strings can't be compared through
        // this helper.
        char buffer[256];
        GetWindowTextA(w, buffer, sizeof buffer);
        return buffer;
    }
    // Characters go straight to the window as WM_CHAR, so the control needs neither the focus nor
    // a key press. The cast through unsigned char keeps bytes above 0x7F from being sign-extended
    // into huge wParam values.
    void Type(HWND w, const char* chars) {
        for (const char* p = chars; *p; ++p) SendMessageA(w, WM_CHAR, static_cast<unsigned char>(*p), 1);
    }
    HWND parent = nullptr;
};

TEST_F(ControlTest, ButtonClicksFollowTheButtonKind) {
    struct Case {
        DWORD style;
        std::vector<LRESULT> checks;  // after each of three clicks
    } cases[] = {
        {BS_AUTOCHECKBOX, {1, 0, 1}},
        {BS_AUTO3STATE, {1, 2, 0}},
        {BS_CHECKBOX, {0, 0, 0}},
        {BS_PUSHBUTTON, {0, 0, 0}},
        {BS_AUTORADIOBUTTON, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        HWND b = Make("BUTTON", c.style, 7, "b");
        // Drops anything logged during creation, so the check after the loop counts only the three
        // clicks.
        Log().clear();
        for (LRESULT expected : c.checks) {
            SendMessageA(b, BM_CLICK, 0, 0);
            EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), expected) << c.style;
        }
        // The kinds that don't change their own check still notify once per click: a plain
        // BS_CHECKBOX leaves the change to its parent, and a radio button that is already set
        // reports the click again.
        EXPECT_EQ(Notes(7), (std::vector<int>{BN_CLICKED, BN_CLICKED, BN_CLICKED})) << c.style;
        DestroyWindow(b);
    }
}

TEST_F(ControlTest, ThreeStateOnlyWhereTheStyleAllowsIt) {
    HWND two = Make("BUTTON", BS_CHECKBOX, 1);
    HWND three = Make("BUTTON", BS_3STATE, 2);
    HWND push = Make("BUTTON", BS_PUSHBUTTON, 3);
    // The same request gives three results. A two-state box takes any nonzero value as checked, a
    // three-state box keeps BST_INDETERMINATE, and a push button has no check to set.
    for (HWND b : {two, three, push}) SendMessageA(b, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageA(two, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(three, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlTest, AutoRadioClearsOnlyItsOwnGroup) {
    // WS_GROUP on the first and third buttons makes two groups, {a, b} and {c}. Clicking b last
    // must clear a, while c, checked in between, keeps its mark.
    HWND a = Make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 1);
    HWND b = Make("BUTTON", BS_AUTORADIOBUTTON, 2);
    HWND c = Make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 3);
    SendMessageA(a, BM_CLICK, 0, 0);
    SendMessageA(c, BM_CLICK, 0, 0);
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(ControlTest, MouseClickCountsOnlyWhenReleasedInside) {
    HWND b = Make("BUTTON", BS_AUTOCHECKBOX, 4);
    // Press inside, drag out to x = 500 on a button 200 wide, and release there: the pushed look
    // goes as soon as the pointer leaves, and the release changes nothing. Only the second press
    // and release, both at (5, 5), toggle the box.
    SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessageA(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 5));
    EXPECT_FALSE(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(500, 5));
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    // One code for two presses proves that the abandoned one stayed silent. The style lacks
    // BS_NOTIFY, so the focus change caused by the press adds no code either.
    EXPECT_EQ(Notes(4), std::vector<int>{BN_CLICKED});
    // The press takes the capture; a capture left behind here would keep steering later mouse
    // input to this button.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlTest, EditLimitFiltersAndNotifications) {
    struct Case {
        DWORD style;
        int limit;
        const char* typed;
        const char* text;
        bool maxText;
    } cases[] = {
        {ES_AUTOHSCROLL, 5, "abcdefg", "abcde", true},
        {ES_NUMBER, 0, "1a2-3", "123", false},
        {ES_UPPERCASE, 0, "MixEd", "MIXED", false},
        {ES_LOWERCASE, 3, "MixEd", "mix", true},
        {ES_READONLY, 0, "abc", "", false},
    };
    for (const Case& c : cases) {
        HWND e = Make("EDIT", c.style, 9);
        // A limit of 0 in the table means the message isn't sent and the control keeps its default
        // limit.
        if (c.limit) SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        Log().clear();
        Type(e, c.typed);
        EXPECT_EQ(Text(e), c.text) << c.typed;
        std::vector<int> notes = Notes(9);
        EXPECT_EQ(std::count(notes.begin(), notes.end(), EN_MAXTEXT) > 0, c.maxText) << c.typed;
        // The edit starts empty and each accepted character adds exactly one, so the final length
        // equals the number of EN_CHANGE codes. Typing "abcdefg" with a limit of 5 gives five
        // changes; the refused characters give EN_MAXTEXT and no change.
        EXPECT_EQ(std::count(notes.begin(), notes.end(), EN_CHANGE), static_cast<long>(std::string(c.text).size())) << c.typed;
        DestroyWindow(e);
    }
}

TEST_F(ControlTest, EditSelectionReplaceAndUndo) {
    HWND e = Make("EDIT", ES_AUTOHSCROLL, 9, "hello world");
    EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0), FALSE);
    SendMessageA(e, EM_SETSEL, 0, 5);
    DWORD start = 0, end = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    // Typing over a selection replaces it as one step, which is why a single undo below brings
    // back all of "hello".
    Type(e, "J");
    EXPECT_EQ(Text(e), "J world");
    EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "hello world");
    SendMessageA(e, EM_UNDO, 0, 0);  // undoing the undo
    EXPECT_EQ(Text(e), "J world");
    // An end of -1 means the end of the text, so this selects everything after the J and the
    // replacement turns "J world" into "Jump".
    SendMessageA(e, EM_SETSEL, 1, -1);
    SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("ump"));
    EXPECT_EQ(Text(e), "Jump");
    // Character 8 is backspace and removes the p before the caret, leaving "Jum". With the caret
    // then moved to 0, Delete removes the J after it, leaving "um".
    SendMessageA(e, WM_CHAR, 8, 1);
    SendMessageA(e, EM_SETSEL, 0, 0);
    SendMessageA(e, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(Text(e), "um");
    Log().clear();
    // Setting the text from outside isn't a user edit: it still sends EN_UPDATE and then
    // EN_CHANGE, but it clears both the undo step and the modified flag.
    SetWindowTextA(e, "fresh");
    EXPECT_EQ(Notes(9), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // drops the selection
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Only the emptiness of the selection is checked, not where the caret ends up.
    EXPECT_EQ(start, end);
}

TEST_F(ControlTest, MultilineEditLines) {
    HWND e = Make("EDIT", ES_MULTILINE | ES_WANTRETURN, 9, "", 80);
    // Each typed CR is stored as CR LF, so the text holds "one", "two" and "last" starting at
    // characters 0, 5 and 10. The indexes below count both line-end characters.
    Type(e, "one\rtwo\rlast");
    EXPECT_EQ(Text(e), "one\r\ntwo\r\nlast");
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 2, 0), 10);
    // Lines count from 0, so 3 is one past the last line and has no start.
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 3, 0), -1);
    // EM_LINELENGTH takes a character index, not a line number: 5 is the first character of "two",
    // and the answer of 3 leaves out the line end. Character 6 below lies in the same line.
    EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 5, 0), 3);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 6, 0), 1);
    // EM_GETLINE reads the buffer's size from its first WORD, so the size must be written there
    // before the call; the text then overwrites it.
    char line[16] = {};
    *reinterpret_cast<WORD*>(line) = sizeof line;
    EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 3);
    // The string is built from an explicit length because EM_GETLINE doesn't promise a terminating
    // null.
    EXPECT_EQ(std::string(line, 3), "two");
    // The caret is still at the end after typing, so four backspaces eat "last" and the fifth
    // meets the line end.
    SendMessageA(e, WM_CHAR, 8, 1);
    SendMessageA(e, WM_CHAR, 8, 1);
    SendMessageA(e, WM_CHAR, 8, 1);
    SendMessageA(e, WM_CHAR, 8, 1);
    SendMessageA(e, WM_CHAR, 8, 1);  // removes the whole CR LF
    EXPECT_EQ(Text(e), "one\r\ntwo");
}

std::vector<int> Selected(HWND l) {
    int items[32];
    LRESULT n = SendMessageA(l, LB_GETSELITEMS, 32, reinterpret_cast<LPARAM>(items));
    // A list box without multiple selection answers LB_ERR, which is negative. Raising it to 0
    // gives an empty vector instead of an end pointer before the start. At most 32 items are
    // returned.
    return std::vector<int>(items, items + std::max<LRESULT>(n, 0));
}

TEST_F(ControlTest, ListBoxSortsAndSearches) {
    HWND l = Make("LISTBOX", LBS_SORT, 5, "", 100);
    for (const char* s : {"pear", "Apple", "banana", "apricot"}) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        char text[32];
        SendMessageA(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        order.push_back(text);
    }
    // The order ignores case: "Apple" comes before "apricot" because p sorts before r, not because
    // of its capital.
    EXPECT_EQ(order, (std::vector<std::string>{"Apple", "apricot", "banana", "pear"}));
    // A search begins at the item after the given index and wraps round. From 1, "AP" passes items
    // 2 and 3 and finds "Apple" at 0; from 0 it finds "apricot" at 1. An index of -1 starts at the
    // top.
    struct Find {
        UINT message;
        int after;
        const char* text;
        LRESULT found;
    } finds[] = {
        {LB_FINDSTRING, -1, "ap", 0}, {LB_FINDSTRING, 0, "ap", 1}, {LB_FINDSTRING, 1, "AP", 0},
        {LB_FINDSTRING, -1, "x", LB_ERR}, {LB_FINDSTRINGEXACT, -1, "BANANA", 2}, {LB_FINDSTRINGEXACT, -1, "ban", LB_ERR},
    };
    for (const Find& f : finds)
        EXPECT_EQ(SendMessageA(l, f.message, static_cast<WPARAM>(f.after), reinterpret_cast<LPARAM>(f.text)), f.found) << f.text;
    EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 2, 0), 2);
    // An index out of range returns LB_ERR and also clears the selection, which the next line
    // confirms.
    EXPECT_EQ(SendMessageA(l, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), LB_ERR);
    // Item data and selection belong to the item, not to the index. After item 0 is deleted, the
    // item that was 3 is found at 2 with both intact.
    SendMessageA(l, LB_SETITEMDATA, 3, 1234);
    SendMessageA(l, LB_SETCURSEL, 3, 0);
    SendMessageA(l, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 2, 0), 1234);
    // This is a single-selection list, so asking for the set of selected items is an error,
    // whatever is selected.
    EXPECT_EQ(SendMessageA(l, LB_GETSELITEMS, 4, 0), LB_ERR);
}

TEST_F(ControlTest, ExtendedSelectionFollowsShiftAndControl) {
    HWND l = Make("LISTBOX", LBS_EXTENDEDSEL | LBS_NOTIFY, 5, "", 200);
    for (int i = 0; i < 8; ++i) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
    RECT r;
    // The steps run on one list and build on each other. A Ctrl click moves the anchor even when
    // it deselects, so after 5 is toggled on and off again, Shift with 6 selects {5, 6} and drops
    // the older range starting at 1.
    struct Step {
        int item;
        WPARAM keys;
        std::vector<int> selected;
    } steps[] = {
        {1, 0, {1}},
        {3, MK_SHIFT, {1, 2, 3}},
        {5, MK_CONTROL, {1, 2, 3, 5}},
        {5, MK_CONTROL, {1, 2, 3}},
        {6, MK_SHIFT, {5, 6}},
        {2, 0, {2}},
    };
    // The focus is taken and its code read before the loop; otherwise LBN_SETFOCUS would turn up
    // among the first step's notifications.
    SetFocus(l);
    EXPECT_EQ(Notes(5), std::vector<int>{LBN_SETFOCUS});
    for (const Step& s : steps) {
        // Asking for the item's rectangle keeps the click independent of the font height.
        SendMessageA(l, LB_GETITEMRECT, static_cast<WPARAM>(s.item), reinterpret_cast<LPARAM>(&r));
        SendMessageA(l, WM_LBUTTONDOWN, MK_LBUTTON | s.keys, MAKELPARAM(r.left + 2, r.top + 1));
        EXPECT_EQ(Selected(l), s.selected) << s.item;
        EXPECT_EQ(Notes(5), std::vector<int>{LBN_SELCHANGE}) << s.item;
    }
    // The log isn't read between this key and the double click, so the final check covers both:
    // one LBN_SELCHANGE for the move from 2 to 3, then LBN_DBLCLK.
    SendMessageA(l, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(Selected(l), std::vector<int>{3});
    SendMessageA(l, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(Notes(5), (std::vector<int>{LBN_SELCHANGE, LBN_DBLCLK}));
}

TEST_F(ControlTest, MultipleSelectionTogglesAndSingleQuietWithoutNotify) {
    HWND multi = Make("LISTBOX", LBS_MULTIPLESEL, 5, "", 200);
    HWND single = Make("LISTBOX", 0, 6, "", 200);
    for (HWND l : {multi, single})
        for (int i = 0; i < 4; ++i) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    RECT r;
    // Plain clicks toggle in a multiple-selection list: 1 goes on, 3 goes on, 1 goes off, which
    // leaves only 3.
    for (int item : {1, 3, 1}) {
        SendMessageA(multi, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        SendMessageA(multi, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, r.top + 1));
    }
    EXPECT_EQ(Selected(multi), std::vector<int>{3});
    // An item index of -1 applies the change to the whole list, so all four items end up selected.
    EXPECT_EQ(SendMessageA(multi, LB_SETSEL, TRUE, -1), LB_OKAY);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 4);
    // The key does move the selection to the last item, but without LBS_NOTIFY the parent hears
    // nothing of it.
    SendMessageA(single, WM_KEYDOWN, VK_END, 1);
    EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), 3);
    EXPECT_TRUE(Notes(6).empty());
}

// Gives an item a height of 10 plus its data value, so that heights differ by a known amount.
// Other messages go on to LoggingProc, which keeps Notes working on a parent with this procedure.
LRESULT CALLBACK MeasuringParent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        mi->itemHeight = 10 + static_cast<UINT>(mi->itemData);
        return TRUE;
    }
    return LoggingProc(w, m, wp, lp);
}

TEST_F(ControlTest, OwnerDrawnVariableItemsAreMeasuredEach) {
    // The procedure must be in place before items are added, because a variable-height list asks
    // its parent for the height of an item when it is added.
    SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MeasuringParent));
    HWND l = Make("LISTBOX", LBS_OWNERDRAWVARIABLE, 5, "", 200);
    for (int extra : {0, 5, 20}) SendMessageA(l, LB_ADDSTRING, 0, extra);
    RECT r;
    SendMessageA(l, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    // Items 0 and 1 are 10 and 15 tall, so item 2 starts at 25; its own height is 10 + 20.
    EXPECT_EQ(r.top, 10 + 15);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 1, 0), 5);
    // Without LBS_HASSTRINGS the list stores the bare value passed as lParam, so the search
    // compares numbers: 20 is the data of item 2.
    EXPECT_EQ(SendMessageA(l, LB_FINDSTRING, static_cast<WPARAM>(-1), 20), 2);
}

TEST_F(ControlTest, StaticNotifiesOnlyWithNotifyStyle) {
    HWND quiet = Make("STATIC", SS_LEFT, 1, "text");
    HWND loud = Make("STATIC", SS_LEFT | SS_NOTIFY, 2, "text");
    // HTTRANSPARENT lets the mouse reach whatever lies under the label; with SS_NOTIFY the control
    // must answer HTCLIENT to get clicks itself.
    EXPECT_EQ(SendMessageA(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessageA(loud, WM_NCHITTEST, 0, 0), HTCLIENT);
    SendMessageA(loud, WM_LBUTTONDOWN, 0, 0);
    SendMessageA(loud, WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(Notes(2), (std::vector<int>{STN_CLICKED, STN_DBLCLK}));
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    // The return value is the previous icon, and there was none before this call.
    EXPECT_EQ(SendMessageA(quiet, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(SendMessageA(quiet, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
}

}  // namespace

namespace {

// Adds helpers for combo boxes, which consist of several windows. Child id 1000 is the list of a
// simple combo and 1001 the edit; a drop-down's list is a separate top-level window.
class ComboTest : public ControlTest {
protected:
    // The order of the items depends on the style: red, green, blue as added, or blue, green, red
    // with CBS_SORT. The indexes in the tests rest on this. The log is cleared so that a test
    // starts with no codes pending.
    HWND MakeCombo(DWORD style) {
        HWND c = Make("COMBOBOX", style, 8, "", 120);
        for (const char* s : {"red", "green", "blue"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        Log().clear();
        return c;
    }
    HWND ListOf(HWND combo) {
        HWND list = GetDlgItem(combo, 1000);
        if (list) return list;
        // The search goes by class name alone and takes the first match, so a test should have no
        // more than one drop-down combo alive when it calls this.
        return FindWindowExA(nullptr, nullptr, "ComboLBox", nullptr);  // the drop-down pop-up
    }
    // Only the button press is sent; the callers expect the choice to be made without a release.
    void ClickItem(HWND list, int item) {
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 2, r.top + 1));
    }
};

TEST_F(ComboTest, DropDownListChoosesAndCancels) {
    HWND c = MakeCombo(CBS_DROPDOWNLIST | CBS_SORT);
    // Setting the selection by message changes the text but sends no code, unlike the same change
    // made by key or mouse.
    EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(c), "blue");
    EXPECT_TRUE(Notes(8).empty());
    SendMessageA(c, WM_KEYDOWN, VK_F4, 1);
    EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    // Moving with the list open changes the shown text and reports CBN_SELCHANGE at once. Escape
    // then puts back "blue", the choice from before the list opened.
    SendMessageA(c, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(Text(c), "green");
    SendMessageA(c, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Text(c), "blue");
    EXPECT_EQ(Notes(8), (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = ListOf(c);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    ClickItem(list, 2);
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(c), "red");
    // With a mouse choice CBN_SELCHANGE comes last, after the list has closed; with the arrow key
    // above it came while the list was still open.
    EXPECT_EQ(Notes(8), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    SendMessageA(c, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(Notes(8), std::vector<int>{CBN_SELCHANGE});
    // A drop-down list has no edit part, so it refuses text set from outside.
    EXPECT_EQ(SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("nothing")), CB_ERR);
}

TEST_F(ComboTest, DropDownEditTypesAndFollowsTheChoice) {
    HWND c = MakeCombo(CBS_DROPDOWN);
    HWND edit = GetDlgItem(c, 1001);
    ASSERT_NE(edit, nullptr);
    SendMessageA(c, CB_LIMITTEXT, 3, 0);
    Type(edit, "yellow");
    EXPECT_EQ(Text(c), "yel");
    std::vector<int> notes = Notes(8);
    // The limit set on the combo reaches its edit: of the six typed characters three are accepted,
    // and each of those reports one update and one change.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), CBN_EDITCHANGE), 3);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), CBN_EDITUPDATE), 3);
    SendMessageA(c, CB_SETCURSEL, 1, 0);
    // The limit of 3 holds for typing only; choosing an item puts the full five letters into the
    // edit.
    EXPECT_EQ(Text(c), "green");
    EXPECT_EQ(SendMessageA(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BLUE")), 2);
}

// Focus held by a drop-down's edit: going elsewhere is the combo's own
// loss of focus; going between the combo and its edit is not.
TEST_F(ComboTest, DropDownLosesTheFocusWhenItsEditDoes) {
    HWND c = MakeCombo(CBS_DROPDOWN);
    HWND other = Make("EDIT", 0, 9, "", 60);
    // The combo hands the focus on to its edit. The parent must still see a single CBN_SETFOCUS,
    // with no loss reported for the move between the two.
    SetFocus(c);
    ASSERT_EQ(GetFocus(), GetDlgItem(c, 1001));
    EXPECT_EQ(Notes(8), std::vector<int>{CBN_SETFOCUS});
    SetFocus(other);
    EXPECT_EQ(Notes(8), std::vector<int>{CBN_KILLFOCUS});
}

TEST_F(ComboTest, SimpleComboListIsAlwaysShown) {
    HWND c = MakeCombo(CBS_SIMPLE);
    HWND list = GetDlgItem(c, 1000);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    ClickItem(list, 1);
    EXPECT_EQ(Text(c), "green");
    std::vector<int> notes = Notes(8);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), CBN_SELCHANGE), 1);
    // A simple combo has nothing to drop, so the request has no effect and the dropped state stays
    // false although the list is visible.
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
}

}  // namespace

namespace {

// Pixels of a control's client area as shown in its top-level window.
std::vector<COLORREF> ClientPixels(HWND control, int& width, int& height) {
    // Invalidated areas are painted only when their messages are handled, so the queue is emptied
    // before the image is read.
    platform::PumpPendingMessages();
    std::vector<uint32_t> pixels;
    int surfaceWidth, surfaceHeight;
    HWND top = GetAncestor(control, GA_ROOT);
    // A fatal assertion can't be used in a function that returns a value, so a failure here is
    // recorded and the code goes on.
    EXPECT_TRUE(platform::GetWindowImage(top, pixels, surfaceWidth, surfaceHeight));
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    RECT frame, client;
    GetWindowRect(top, &frame);
    GetClientRect(control, &client);
    width = client.right, height = client.bottom;
    std::vector<COLORREF> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The surface is stored row by row and starts at the window's outer corner, so the
            // control's screen position is taken relative to the frame. Red sits in the high byte
            // here, while a COLORREF has it in the low one, hence the rebuild with RGB.
            uint32_t p = pixels[static_cast<size_t>(origin.y - frame.top + y) * surfaceWidth + (origin.x - frame.left + x)];
            out.push_back(RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff));
        }
    return out;
}

// The inset leaves out a border on every side, so edge colours that match the text colour aren't
// counted.
long CountInside(const std::vector<COLORREF>& pixels, int width, int height, COLORREF colour, int inset) {
    long n = 0;
    for (int y = inset; y < height - inset; ++y)
        for (int x = inset; x < width - inset; ++x) n += pixels[static_cast<size_t>(y * width + x)] == colour;
    return n;
}

TEST_F(ControlTest, DisabledButtonTextIsGreyAndFocusShowsARectangle) {
    HWND b = Make("BUTTON", BS_PUSHBUTTON, 1, "Disabled text", 30);
    int w, h;
    std::vector<COLORREF> enabled = ClientPixels(b, w, h);
    EXPECT_GT(CountInside(enabled, w, h, GetSysColor(COLOR_BTNTEXT), 4), 0);
    EnableWindow(b, FALSE);
    std::vector<COLORREF> disabled = ClientPixels(b, w, h);
    EXPECT_EQ(CountInside(disabled, w, h, GetSysColor(COLOR_BTNTEXT), 4), 0);
    EXPECT_GT(CountInside(disabled, w, h, GetSysColor(COLOR_GRAYTEXT), 4), 0);
    // Enabled again first, so that the focus is the only difference from the first picture.
    EnableWindow(b, TRUE);
    SetFocus(b);
    std::vector<COLORREF> focused = ClientPixels(b, w, h);
    // The button draws its focus rectangle 3 pixels in, so row 3 is its top side. At a width of
    // 200 a dotted line changes about half of the 194 pixels compared, well over the required 64.
    int row = 3, changed = 0;
    for (int x = 3; x < w - 3; ++x) changed += focused[static_cast<size_t>(row * w + x)] != enabled[static_cast<size_t>(row * w + x)];
    EXPECT_GT(changed, (w - 6) / 3);  // a dotted line along the top of the focus rectangle
}

}  // namespace

namespace {

TEST_F(ControlTest, EditClipboardRoundTripAndPasswordStaysIn) {
    HWND e = Make("EDIT", ES_AUTOHSCROLL, 9, "caf\xe9 noir");
    HWND password = Make("EDIT", ES_PASSWORD, 10, "secret");
    platform::display::Backend& desktop = platform::display::CurrentBackend();
    // Selects the first four characters, "caf" and the accented letter. That letter is one byte in
    // the control's code page but two in the clipboard's UTF-8, so the cut and the later paste
    // test the conversion both ways.
    SendMessageA(e, EM_SETSEL, 0, 4);
    SendMessageA(e, WM_CHAR, 24, 1);  // Ctrl+X
    std::string clip;
    ASSERT_TRUE(desktop.GetClipboardText(clip));
    EXPECT_EQ(clip, "caf\xc3\xa9");
    EXPECT_EQ(Text(e), " noir");
    SendMessageA(e, EM_SETSEL, 5, 5);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), " noircaf\xe9");
    // Neither copy nor cut may take anything from a password edit: the clipboard keeps the earlier
    // text, and the cut must not delete the selection either.
    SendMessageA(password, EM_SETSEL, 0, -1);
    SendMessageA(password, WM_COPY, 0, 0);
    SendMessageA(password, WM_CUT, 0, 0);
    ASSERT_TRUE(desktop.GetClipboardText(clip));
    EXPECT_EQ(clip, "caf\xc3\xa9");
    EXPECT_EQ(Text(password), "secret");
    desktop.SetClipboardText("\xe4\xb8\xad");  // no code page form: refused whole
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), " noircaf\xe9");
}

}  // namespace

namespace {

TEST_F(ControlTest, ScrollBarControlKeepsItsPositionAndReportsClicks) {
    HWND bar = Make("SCROLLBAR", SBS_HORZ, 11, "", 16);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 95, 0};
    SetScrollInfo(bar, SB_CTL, &info, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 81);  // the last page starts at max - page + 1
    // The call returns the old position, 81, while the new one is raised from -5 to the minimum,
    // 0. This also moves the thumb to the left end, so the later click at x = 120 lands to the
    // right of it.
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, static_cast<WPARAM>(-5), TRUE), 81);
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 0);
    Log().clear();
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(195, 8));  // right arrow
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 8));  // track right of the thumb
    std::vector<int> codes;
    // Scroll bars report through WM_HSCROLL with their handle in lParam, not through WM_COMMAND,
    // so Notes wouldn't find these messages.
    for (const Logged& l : Log())
        if (l.message == WM_HSCROLL && reinterpret_cast<HWND>(l.lParam) == bar) codes.push_back(LOWORD(l.wParam));
    // Each click ends with SB_ENDSCROLL although no button release is sent. SB_LINEDOWN has the
    // same value as SB_LINERIGHT, the name for a horizontal bar.
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
}

}  // namespace

namespace {

TEST_F(ControlTest, ListBoxDirectoryListsFilesAndFolders) {
    namespace fs = std::filesystem;
    std::string made = (fs::temp_directory_path() / "lbdir-XXXXXX").string();
    // mkdtemp writes the generated name over the X characters, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    fs::path dir = made;
    // One folder is named to match the pattern and the other isn't, which shows that the pattern
    // filters folders as well as files.
    fs::create_directories(dir / "sub.txt");
    fs::create_directories(dir / "other");
    for (const char* name : {"b.txt", "a.txt", "c.dat"}) std::ofstream(dir / name) << "x";
    std::string pattern = (dir / "*.txt").string();
    // DDL_DIRECTORY adds folders in brackets to the files; together with DDL_EXCLUSIVE it leaves
    // out the plain files. The bracket sorts before letters.
    struct Case {
        UINT request;
        std::vector<std::string> items;
    } cases[] = {
        {DDL_READWRITE, {"a.txt", "b.txt"}},
        {DDL_DIRECTORY, {"[sub.txt]", "a.txt", "b.txt"}},
        {DDL_DIRECTORY | DDL_EXCLUSIVE, {"[sub.txt]"}},
    };
    for (const Case& c : cases) {
        HWND l = Make("LISTBOX", LBS_SORT, 5, "", 100);
        LRESULT last = SendMessageA(l, LB_DIR, c.request, reinterpret_cast<LPARAM>(pattern.c_str()));
        std::vector<std::string> items;
        for (int i = 0; i < SendMessageA(l, LB_GETCOUNT, 0, 0); ++i) {
            char text[64];
            SendMessageA(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        EXPECT_EQ(items, c.items) << c.request;
        // On success LB_DIR returns the index of the last name added, so anything from 0 up is
        // accepted.
        EXPECT_GE(last, 0) << c.request;
        DestroyWindow(l);
    }
    HWND l = Make("LISTBOX", 0, 5);
    // A pattern that matches nothing is an error, not an empty success.
    EXPECT_EQ(SendMessageA(l, LB_DIR, 0, reinterpret_cast<LPARAM>((dir / "*.none").string().c_str())), LB_ERR);
    fs::remove_all(dir);
}

}  // namespace
