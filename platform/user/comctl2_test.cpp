// Tab control, tool bar, tooltips, up-down and trackbar.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "user_test_support.h"

namespace {

// What the parent heard, decoded while the notification data still lives.
struct Comctl2Heard {
    // Decides how the other fields are read, since codes of different messages can share a number.
    UINT message;
    UINT code;  // WM_NOTIFY code, scroll code or command id
    // The meaning depends on the message: position and delta for an up-down, the tool's id for a
    // tooltip, the command id for a tool bar drag, the notification code in a for WM_COMMAND, the
    // position in a for scrolling, and item and state for WM_DRAWITEM. Otherwise both stay 0.
    int a = 0, b = 0;
};

// Shared by the window procedure and the tests. A test clears it just before an action, so that
// the list holds that action's messages alone.
std::vector<Comctl2Heard>& Comctl2Parent() {
    static std::vector<Comctl2Heard> heard;
    return heard;
}
bool refuse = false;          // answer TCN_SELCHANGING / UDN_DELTAPOS with TRUE
const char* tipText = "Tip";  // answer to TTN_GETDISPINFO

LRESULT CALLBACK Comctl2ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_NOTIFY: {
        // Notification structures begin with an NMHDR, so the code can be read first and then
        // decides which larger type lp points to.
        auto* n = reinterpret_cast<NMHDR*>(lp);
        Comctl2Heard h{m, n->code};
        if (n->code == UDN_DELTAPOS) {
            auto* u = reinterpret_cast<NMUPDOWN*>(lp);
            h.a = u->iPos;
            h.b = u->iDelta;
        } else if (n->code == TTN_GETDISPINFOA) {
            auto* d = reinterpret_cast<NMTTDISPINFOA*>(lp);
            // The text is copied into the tooltip's own buffer, so the tooltip keeps no pointer to
            // tipText.
            std::strcpy(d->szText, tipText);
            h.a = static_cast<int>(n->idFrom);
        } else if (n->code == TBN_BEGINDRAG || n->code == TBN_ENDDRAG) {
            h.a = reinterpret_cast<NMTOOLBARA*>(lp)->iItem;
        }
        Comctl2Parent().push_back(h);
        // TRUE refuses the change. Other notifications get 0 even while refuse is set.
        return refuse && (n->code == TCN_SELCHANGING || n->code == UDN_DELTAPOS);
    }
    case WM_COMMAND: Comctl2Parent().push_back(Comctl2Heard{m, LOWORD(wp), HIWORD(wp)}); return 0;
    // The position is the signed high word, so it goes through short to keep a negative value
    // negative.
    case WM_HSCROLL: case WM_VSCROLL: Comctl2Parent().push_back(Comctl2Heard{m, LOWORD(wp), static_cast<short>(HIWORD(wp))}); return 0;
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        // The control type takes the place of the code, which lets a test pick out ODT_TAB.
        Comctl2Parent().push_back(Comctl2Heard{m, d->CtlType, static_cast<int>(d->itemID), static_cast<int>(d->itemState)});
        return TRUE;
    }
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// Keeps the order of arrival within one message, but says nothing of how different messages
// interleave. Tests that need both compare the lists one by one.
std::vector<UINT> Comctl2Codes(UINT message) {
    std::vector<UINT> out;
    for (const Comctl2Heard& h : Comctl2Parent())
        if (h.message == message) out.push_back(h.code);
    return out;
}

class CommonControl2Test : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Comctl2ParentProc;
        wc.lpszClassName = "NotifyParent";
        ASSERT_NE(RegisterClassA(&wc), 0);
        // The log and the two answers are globals, so they are put back here in case an earlier
        // test stopped halfway.
        Comctl2Parent().clear();
        refuse = false;
        tipText = "Tip";
        // Registers the control classes, without which Make would get no window for the class
        // names it is given.
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&init));
        parent = CreateWindowExA(0, "NotifyParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    // For a child window the menu argument carries its id, which comes back in WM_COMMAND and in
    // NMHDR::idFrom.
    HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, int id = 100) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
    HWND parent = nullptr;
};

// Returns the index the tab really got, which can differ from the one asked for: asking for 5 in a
// control with one tab gives 1.
int InsertTab(HWND tab, int at, const char* text, LPARAM param) {
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    // The same structure serves TCM_GETITEMA, which writes through pszText, so the field is not
    // const although inserting only reads it.
    item.pszText = const_cast<char*>(text);
    item.lParam = param;
    return static_cast<int>(SendMessageA(tab, TCM_INSERTITEMA, at, reinterpret_cast<LPARAM>(&item)));
}

// Works for tabs and tool bars alike, because both rectangle messages take the item in wParam and
// fill a RECT in client coordinates. A tab is named by index, a tool bar button by command id.
POINT Centre(HWND w, UINT message, WPARAM which) {
    RECT r{};
    SendMessageA(w, message, which, reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(CommonControl2Test, TabControlKeepsItemsAndAsksBeforeChangingSelection) {
    HWND tab = Make(WC_TABCONTROLA, 0, 0, 0, 300, 200);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(InsertTab(tab, 0, "General", 10), 0);
    EXPECT_EQ(InsertTab(tab, 5, "Fields", 20), 1);  // past the end appends
    // Going in at 1 pushes "Fields" to index 2, which is why reading item 2 below finds its lParam
    // of 20.
    EXPECT_EQ(InsertTab(tab, 1, "Sort", 30), 1);
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    // The first tab inserted became the selection by itself; the later ones did not move it.
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
    char text[16];
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    // Counts the terminator, so 4 leaves room for three characters.
    item.cchTextMax = 4;
    ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, "Fie");  // cut to the buffer
    EXPECT_EQ(item.lParam, 20);
    EXPECT_FALSE(SendMessageA(tab, TCM_GETITEMA, 3, reinterpret_cast<LPARAM>(&item)));

    // Program changes send nothing; clicks ask, and a refusal holds.
    EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 1, 0), 0);
    EXPECT_TRUE(Comctl2Parent().empty());
    POINT third = Centre(tab, TCM_GETITEMRECT, 2);
    TCHITTESTINFO hit{third, 0};
    EXPECT_EQ(SendMessageA(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEMLABEL));
    refuse = true;
    SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, At(third.x, third.y));
    // The refusal ends the exchange after the question: no TCN_SELCHANGE follows and the selection
    // stays at 1.
    EXPECT_EQ(Comctl2Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING}));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    refuse = false;
    Comctl2Parent().clear();
    SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, At(third.x, third.y));
    EXPECT_EQ(Comctl2Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
    Comctl2Parent().clear();
    SendMessageA(tab, WM_KEYDOWN, VK_LEFT, 0);
    // The arrow key takes the same path as a click, asking and then telling, with the key itself
    // reported first.
    EXPECT_EQ(Comctl2Codes(WM_NOTIFY), (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);

    // The display area sits below the tabs; the reverse gives back the window.
    RECT tabRect{}, area{0, 0, 300, 200};
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tabRect));
    // FALSE turns a window rectangle into the display area inside it and TRUE goes the other way.
    // Both must use the same margins, or the round trip would not come back to top 0 and right
    // 300.
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_GE(area.top, tabRect.bottom);
    EXPECT_GT(area.left, 0);
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 300);

    // Removes the tab in front of the selected one, so the selected index drops from 1 to 0.
    EXPECT_TRUE(SendMessageA(tab, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);  // the selection follows its item
    EXPECT_TRUE(SendMessageA(tab, TCM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(CommonControl2Test, OwnerDrawnTabsAreDrawnByTheParent) {
    HWND tab = Make(WC_TABCONTROLA, TCS_OWNERDRAWFIXED, 0, 0, 300, 100);
    InsertTab(tab, 0, "One", 0);
    InsertTab(tab, 1, "Two", 0);
    // Drops whatever creating and inserting may have sent, so that just the forced repaint is
    // counted.
    Comctl2Parent().clear();
    InvalidateRect(tab, nullptr, TRUE);
    // Paints at once instead of waiting for the message loop, so the draw requests are in the log
    // before it is read.
    UpdateWindow(tab);
    std::vector<std::pair<int, int>> drawn;
    for (const Comctl2Heard& h : Comctl2Parent())
        if (h.message == WM_DRAWITEM && h.code == ODT_TAB) drawn.push_back({h.a, h.b});
    EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{0, ODS_SELECTED}, {1, 0}}));
}

// The defaults give an enabled button without text; otherwise text is the index of a string added
// to the bar. A state of 0 makes the button disabled.
TBBUTTON Push(int image, int command, BYTE style, BYTE state = TBSTATE_ENABLED, INT_PTR text = -1) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = state;
    b.fsStyle = style;
    b.iString = text;
    return b;
}

TEST_F(CommonControl2Test, ToolBarButtonsCheckInGroupsAndSendCommands) {
    // The size is left at zero because the bar places itself along the parent's top edge, as
    // checked further down.
    HWND bar = Make(TOOLBARCLASSNAMEA, TBSTYLE_FLAT, 0, 0, 0, 0);
    ASSERT_NE(bar, nullptr);
    // Tells the bar which size of TBBUTTON to expect, so it has to come before any buttons are
    // added.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBADDBITMAP view{HINST_COMMCTRL, IDB_VIEW_SMALL_COLOR};
    TBADDBITMAP std{HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
    // The result is the index of the set's first image. The view set starts at 0, so VIEW_
    // constants serve directly as image numbers, and the standard set follows its last image.
    // Adding the view set again gives back 0, not a second copy.
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&view)), 0);
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&std)), VIEW_VIEWMENU + 1);
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&view)), 0);
    // The list ends with an empty string: the written zero plus the literal's own. These two
    // strings get indexes 0 and 1, so "List" gets 2.
    EXPECT_EQ(SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Large\0Small\0")), 0);
    EXPECT_EQ(SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("List\0")), 2);
    TBBUTTON buttons[] = {
        Push(VIEW_LARGEICONS, 201, TBSTYLE_CHECKGROUP, TBSTATE_ENABLED | TBSTATE_CHECKED, 0),
        Push(VIEW_SMALLICONS, 202, TBSTYLE_CHECKGROUP, TBSTATE_ENABLED, 1),
        Push(VIEW_LIST, 203, TBSTYLE_CHECKGROUP, TBSTATE_ENABLED, 2),
        Push(0, 0, TBSTYLE_SEP),
        Push(VIEW_DETAILS, 204, TBSTYLE_CHECK),
        Push(VIEW_PARENTFOLDER, 205, TBSTYLE_BUTTON, 0),
    };
    ASSERT_TRUE(SendMessageA(bar, TB_ADDBUTTONSA, 6, reinterpret_cast<LPARAM>(buttons)));
    EXPECT_EQ(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 6);
    // Separators take an index too: three group buttons, the separator at 3, then 204 at 4.
    EXPECT_EQ(SendMessageA(bar, TB_COMMANDTOINDEX, 204, 0), 4);
    char text[16];
    EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONTEXTA, 203, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "List");

    // Along the top of the parent, its full width.
    RECT parentArea, mine;
    GetClientRect(parent, &parentArea);
    GetWindowRect(bar, &mine);
    // With no source window the rectangle is taken as screen coordinates, and its two corners are
    // converted as two points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&mine), 2);
    EXPECT_EQ(mine.top, 0);
    EXPECT_EQ(mine.right - mine.left, parentArea.right);

    struct Case {
        UINT message;
        WPARAM command;
        LPARAM value;
        LRESULT result;
        std::vector<int> checked;  // the commands checked afterwards
    } cases[] = {
        {TB_CHECKBUTTON, 203, TRUE, TRUE, {203}},
        {TB_CHECKBUTTON, 204, TRUE, TRUE, {203, 204}},
        {TB_CHECKBUTTON, 201, TRUE, TRUE, {201, 204}},
        {TB_CHECKBUTTON, 204, FALSE, TRUE, {201}},
        {TB_CHECKBUTTON, 999, TRUE, FALSE, {201}},
    };
    // The cases run on one bar, each starting from the state the last one left. Checking 203
    // clears 201 in its group; 204 lies past the separator and toggles alone; checking 201 then
    // clears 203 but leaves 204. An unknown id returns FALSE and changes nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessageA(bar, c.message, c.command, c.value), c.result) << c.command;
        std::vector<int> checked;
        for (int id = 201; id <= 205; ++id)
            if (SendMessageA(bar, TB_ISBUTTONCHECKED, id, 0) == TRUE) checked.push_back(id);
        EXPECT_EQ(checked, c.checked) << c.command;
    }
    // An unknown button gives -1, which would count as true, so the loop above compares with TRUE.
    EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONCHECKED, 999, 0), -1);

    // A click on the second group button checks it and reports the command.
    POINT second = Centre(bar, TB_GETRECT, 202);
    Comctl2Parent().clear();
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(second.x, second.y));
    EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONPRESSED, 202, 0), TRUE);
    SendMessageA(bar, WM_LBUTTONUP, 0, At(second.x, second.y));
    EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONPRESSED, 202, 0), FALSE);
    EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONCHECKED, 202, 0), TRUE);
    EXPECT_EQ(SendMessageA(bar, TB_ISBUTTONCHECKED, 201, 0), FALSE);
    // Even a plain click without movement brings the pair of drag notifications, while the command
    // is sent once.
    EXPECT_EQ(Comctl2Codes(WM_NOTIFY), (std::vector<UINT>{TBN_BEGINDRAG, TBN_ENDDRAG}));
    EXPECT_EQ(Comctl2Codes(WM_COMMAND), (std::vector<UINT>{202}));
    // Released away from the button: no command. Disabled: nothing at all.
    Comctl2Parent().clear();
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(second.x, second.y));
    SendMessageA(bar, WM_LBUTTONUP, 0, At(second.x + 200, second.y));
    POINT disabled = Centre(bar, TB_GETRECT, 205);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(disabled.x, disabled.y));
    SendMessageA(bar, WM_LBUTTONUP, 0, At(disabled.x, disabled.y));
    EXPECT_TRUE(Comctl2Codes(WM_COMMAND).empty());
    // The same click now sends 205, which shows that the earlier silence came from the disabled
    // state and not from a missed button.
    EXPECT_TRUE(SendMessageA(bar, TB_ENABLEBUTTON, 205, TRUE));
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(disabled.x, disabled.y));
    SendMessageA(bar, WM_LBUTTONUP, 0, At(disabled.x, disabled.y));
    EXPECT_EQ(Comctl2Codes(WM_COMMAND), (std::vector<UINT>{205}));

    // Takes an index, not a command id: button 0 is 201, so 202 moves to the front and 201 is no
    // longer found.
    EXPECT_TRUE(SendMessageA(bar, TB_DELETEBUTTON, 0, 0));
    TBBUTTON first{};
    ASSERT_TRUE(SendMessageA(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&first)));
    EXPECT_EQ(first.idCommand, 202);
    EXPECT_EQ(SendMessageA(bar, TB_GETSTATE, 201, 0), -1);
}

TEST_F(CommonControl2Test, ToolBarTipsAskTheOwnerForText) {
    uint64_t now = 1000;
    // The clock reads now by reference, so raising now and pumping messages lets timers fall due
    // without real waiting.
    platform::SetMessageClock([&] { return now; });
    HWND bar = Make(TOOLBARCLASSNAMEA, TBSTYLE_TOOLTIPS, 0, 0, 0, 0);
    TBBUTTON buttons[] = {Push(0, 201, TBSTYLE_BUTTON), Push(1, 202, TBSTYLE_BUTTON)};
    SendMessageA(bar, TB_ADDBUTTONSA, 2, reinterpret_cast<LPARAM>(buttons));
    HWND tips = reinterpret_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tips, nullptr);
    // The bar adds one tool for each button by itself.
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
    POINT second = Centre(bar, TB_GETRECT, 202);
    tipText = "Small icons";
    SendMessageA(bar, WM_MOUSEMOVE, 0, At(second.x, second.y));
    // Long enough for the bar's initial delay to pass; the exact moment is tested with a separate
    // tooltip below.
    now += 600;
    platform::PumpPendingMessages();
    EXPECT_TRUE(IsWindowVisible(tips));
    std::vector<int> asked;
    // TTN_NEEDTEXTA is another name for TTN_GETDISPINFOA, so a holds the tool's id, which for a
    // tool bar is the button's command.
    for (const Comctl2Heard& h : Comctl2Parent())
        if (h.code == TTN_NEEDTEXTA) asked.push_back(h.a);
    EXPECT_EQ(asked, (std::vector<int>{202}));
}

TEST_F(CommonControl2Test, TooltipShowsAfterTheDelayAndHidesAfterAutoPop) {
    uint64_t now = 1000;
    platform::SetMessageClock([&] { return now; });
    HWND target = Make("NotifyParent", 0, 10, 10, 100, 50, 7);
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // The popup style was not asked for: the control adds it.
    EXPECT_TRUE(GetWindowLongA(tip, GWL_STYLE) & WS_POPUP);
    // Kept to show that adding the tool replaces this procedure and that removing it puts the old
    // one back.
    LONG_PTR before = GetWindowLongPtrA(target, GWLP_WNDPROC);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // With TTF_IDISHWND the tool is the whole window named in uId, so no rectangle is needed.
    // TTF_SUBCLASS makes the tip hook that window to see its mouse messages.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent;
    ti.uId = reinterpret_cast<UINT_PTR>(target);
    // Makes the tip ask for its text each time it is needed, through a notification that lands in
    // the log.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    TOOLINFOA plain{};
    plain.cbSize = sizeof plain;
    plain.hwnd = parent;
    plain.uId = 5;
    // This tool is an area of the parent and not a window. It has no subclass, so the tip learns
    // of the mouse there only through TTM_RELAYEVENT.
    plain.rect = RECT{200, 200, 250, 250};
    plain.lpszText = const_cast<char*>("Fixed text");
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&plain)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    EXPECT_NE(GetWindowLongPtrA(target, GWLP_WNDPROC), before);
    char text[32] = {};
    TOOLINFOA query{};
    query.cbSize = sizeof query;
    query.hwnd = parent;
    query.uId = 5;
    query.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(text, "Fixed text");
    TTHITTESTINFOA hit{};
    hit.hwnd = parent;
    // Lies inside the 200 to 250 square of the second tool, so the hit must name id 5.
    hit.pt = POINT{210, 220};
    EXPECT_TRUE(SendMessageA(tip, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hit)));
    EXPECT_EQ(hit.ti.uId, 5u);

    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 300);
    tipText = "From the parent";
    SendMessageA(target, WM_MOUSEMOVE, 0, At(5, 5));  // reaches the tip through the subclass
    struct Step {
        uint64_t at;
        bool visible;
    } steps[] = {{1299, false}, {1300, true}, {6299, true}, {6300, false}};
    // The mouse moves at 1000 and the delay is 300, so the tip appears at 1300; it stays for 5000
    // and goes at 6300. Both limits are tried one millisecond early and exactly on time.
    for (const Step& s : steps) {
        now = s.at;
        platform::PumpPendingMessages();
        EXPECT_EQ(IsWindowVisible(tip) != FALSE, s.visible) << s.at;
        if (s.at == 1300) {
            TOOLINFOA current{};
            current.cbSize = sizeof current;
            EXPECT_TRUE(SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&current)));
            EXPECT_EQ(current.uId, reinterpret_cast<UINT_PTR>(target));
        }
    }
    // The text is asked for once per showing, before the tip appears. The checks made in between
    // add no notifications.
    EXPECT_EQ(Comctl2Codes(WM_NOTIFY), (std::vector<UINT>{TTN_GETDISPINFOA, TTN_SHOW, TTN_POP}));

    // A click hides and cancels; an inactive tip never shows.
    SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
    SendMessageA(tip, TTM_RELAYEVENT, 0, 0);
    MSG move{};
    move.hwnd = parent;
    move.message = WM_MOUSEMOVE;
    // Over the fixed tool, where an active tip would show after 300; waiting 10000 leaves no doubt
    // that this one will not.
    move.lParam = At(210, 210);
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    now += 10000;
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindowVisible(tip));

    // The tool is found by its hwnd and uId, and taking it out also removes the hook on the
    // target.
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(GetWindowLongPtrA(target, GWLP_WNDPROC), before);
}

TEST_F(CommonControl2Test, UpDownStepsItsBuddyAndAsksTheParent) {
    // Must be created before the up-down, since UDS_AUTOBUDDY picks the window that comes just
    // before it.
    HWND edit = Make("EDIT", WS_BORDER, 10, 10, 100, 20, 50);
    HWND spin = Make(UPDOWN_CLASSA, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 20, 51);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    // The low word is the upper limit, here 0, and the high word the lower limit, here 100.
    EXPECT_EQ(SendMessageA(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));  // backwards by default
    RECT e, s;
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    // The edit gives up width to make room: the two touch, and together they still span its
    // original 100.
    EXPECT_EQ(e.right, s.left);
    EXPECT_EQ(s.right - e.left, 100);

    SendMessageA(spin, UDM_SETRANGE32, 0, 2000);
    // Setting the position also writes it into the buddy, with a thousands separator because no
    // style turns that off.
    SendMessageA(spin, UDM_SETPOS32, 0, 1234);
    char text[32];
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "1,234");
    SetWindowTextA(edit, "9");
    // The position is read back from the buddy's text, so typing changes it. The high word is 0
    // when the text is a usable number and 1 when it is not, as with "nine".
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS, 0, 0), MAKELONG(9, 0));
    SetWindowTextA(edit, "nine");
    EXPECT_EQ(HIWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 1);
    SendMessageA(spin, UDM_SETRANGE32, 0, 10);
    // Besides setting the start for the clicks, this overwrites the "nine" left in the edit.
    SendMessageA(spin, UDM_SETPOS32, 0, 9);

    RECT c;
    GetClientRect(spin, &c);
    // The upper half steps up and the lower half down; both points lie 2 pixels inside the edge.
    LPARAM upper = At(c.right / 2, 2), lower = At(c.right / 2, c.bottom - 2);
    struct Click {
        LPARAM where;
        bool refused;
        int reportedPos, reportedDelta, pos;
    } clicks[] = {
        {upper, false, 9, 1, 10},
        {upper, false, 10, 1, 10},  // held at the top without UDS_WRAP
        {lower, true, 10, -1, 10},  // the parent refuses
        {lower, false, 10, -1, 9},
    };
    for (const Click& k : clicks) {
        Comctl2Parent().clear();
        refuse = k.refused;
        SendMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, k.where);
        SendMessageA(spin, WM_LBUTTONUP, 0, k.where);
        ASSERT_FALSE(Comctl2Parent().empty());
        // The parent is asked before the step, with the old position and the wanted change. This
        // happens even at the limit, where 10 and +1 are reported and the position stays at 10.
        EXPECT_EQ(Comctl2Parent()[0].code, UDN_DELTAPOS);
        EXPECT_EQ(Comctl2Parent()[0].a, k.reportedPos);
        EXPECT_EQ(Comctl2Parent()[0].b, k.reportedDelta);
        EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), k.pos);
        std::vector<UINT> scrolls = Comctl2Codes(WM_VSCROLL);
        std::vector<UINT> expected{SB_THUMBPOSITION, SB_ENDSCROLL};
        // A refused step sends no new position, but releasing the button still ends the scroll.
        if (k.refused) expected.erase(expected.begin());
        EXPECT_EQ(scrolls, expected);
    }
    refuse = false;
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "9");
    // Returns the previous base and rewrites the buddy at once, as four hex digits. Bases other
    // than 10 and 16 are turned down with 0.
    EXPECT_EQ(SendMessageA(spin, UDM_SETBASE, 16, 0), 10);
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "0x0009");
    EXPECT_EQ(SendMessageA(spin, UDM_SETBASE, 7, 0), 0);
}

TEST_F(CommonControl2Test, UpDownWrapsWhenAsked) {
    HWND spin = Make(UPDOWN_CLASSA, UDS_WRAP, 0, 0, 16, 20);
    // The upper limit goes in the low word, so this is 1 to 3: up from 3 lands on 1, and down from
    // 1 on 3.
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELONG(3, 1));
    SendMessageA(spin, UDM_SETPOS, 0, 3);
    SendMessageA(spin, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(LOWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 1);
    SendMessageA(spin, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(LOWORD(SendMessageA(spin, UDM_GETPOS, 0, 0)), 3);
}

TEST_F(CommonControl2Test, TrackbarKeepsItsPositionAndReportsScrolling) {
    HWND track = Make(TRACKBAR_CLASSA, TBS_AUTOTICKS, 0, 0, 216, 30);
    ASSERT_NE(track, nullptr);
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int pos;
    } steps[] = {
        {TBM_SETRANGE, TRUE, MAKELONG(0, 50), 0, 0},
        {TBM_SETPOS, TRUE, 70, 0, 50},  // held inside the range
        {TBM_SETPOS, TRUE, 20, 0, 20},
        {TBM_SETPAGESIZE, 0, 10, 20, 20},
        {TBM_SETLINESIZE, 0, 2, 1, 20},
        {TBM_SETRANGEMIN, TRUE, 25, 0, 25},
        {TBM_SETRANGEMIN, TRUE, 0, 0, 25},
        {TBM_SETTICFREQ, 10, 0, 0, 25},
        {TBM_GETNUMTICS, 0, 0, 6, 25},  // 10..40 and the two ends
        {TBM_SETTIC, 0, 15, TRUE, 25},
        {TBM_SETTIC, 0, 99, FALSE, 25},
        {TBM_GETTIC, 1, 0, 15, 25},
    };
    // The steps build on each other. Setting a page or line size returns the old one, 20 and 1.
    // Raising the minimum to 25 pushes the position from 20 to 25, and lowering it again does not
    // bring 20 back. TBM_GETTIC leaves out the two ends, so index 0 is 10 and index 1 the added
    // 15.
    for (const Step& s : steps) {
        EXPECT_EQ(SendMessageA(track, s.message, s.wParam, s.lParam), s.result) << s.message;
        EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), s.pos) << s.message;
    }
    struct Key {
        WPARAM key;
        UINT code;
        int pos;
    } keys[] = {
        {VK_RIGHT, TB_LINEDOWN, 27}, {VK_LEFT, TB_LINEUP, 25}, {VK_NEXT, TB_PAGEDOWN, 35},
        {VK_PRIOR, TB_PAGEUP, 25},   {VK_END, TB_BOTTOM, 50},  {VK_HOME, TB_TOP, 0},
    };
    // Starts at 25 with a line of 2 and a page of 10, so the order matters: 27, 25, 35, 25, then
    // the two ends. Releasing the key sends TB_ENDTRACK.
    for (const Key& k : keys) {
        Comctl2Parent().clear();
        SendMessageA(track, WM_KEYDOWN, k.key, 0);
        SendMessageA(track, WM_KEYUP, k.key, 0);
        EXPECT_EQ(Comctl2Codes(WM_HSCROLL), (std::vector<UINT>{k.code, TB_ENDTRACK})) << k.key;
        EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), k.pos) << k.key;
    }
    // Dragging the thumb to the middle of the channel.
    RECT thumb, channel;
    // The last key was Home, so the thumb is measured at position 0, at the left end of its
    // channel.
    SendMessageA(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageA(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    int y = (thumb.top + thumb.bottom) / 2;
    Comctl2Parent().clear();
    // Taken by its centre, the thumb's middle follows the mouse, so the middle of the channel
    // means 25 in a range of 0 to 50. Pressing sends nothing yet: the first report comes with the
    // move.
    SendMessageA(track, WM_LBUTTONDOWN, MK_LBUTTON, At((thumb.left + thumb.right) / 2, y));
    SendMessageA(track, WM_MOUSEMOVE, MK_LBUTTON, At((channel.left + channel.right) / 2, y));
    SendMessageA(track, WM_LBUTTONUP, 0, At((channel.left + channel.right) / 2, y));
    EXPECT_EQ(Comctl2Codes(WM_HSCROLL), (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 25);
    for (const Comctl2Heard& h : Comctl2Parent()) {
        if (h.message == WM_HSCROLL && h.code != TB_ENDTRACK) {
            EXPECT_EQ(h.a, 25) << h.code;  // the position rides along
        }
    }
    // A click in the channel beyond the thumb pages.
    Comctl2Parent().clear();
    // The thumb stands at 25 in the middle, so a point near the right end lies beyond it and adds
    // one page of 10.
    SendMessageA(track, WM_LBUTTONDOWN, MK_LBUTTON, At(channel.right - 2, y));
    SendMessageA(track, WM_LBUTTONUP, 0, At(channel.right - 2, y));
    EXPECT_EQ(Comctl2Codes(WM_HSCROLL), (std::vector<UINT>{TB_PAGEDOWN, TB_ENDTRACK}));
    EXPECT_EQ(SendMessageA(track, TBM_GETPOS, 0, 0), 35);
}

}  // namespace

namespace {

TEST_F(CommonControl2Test, MultiLineTabsWrapIntoRows) {
    struct Case {
        DWORD style;
        int width;
        int rows;
    } cases[] = {{TCS_MULTILINE, 120, 3}, {TCS_MULTILINE, 400, 1}, {0, 120, 1}};
    // Six equal tabs fit two to a row at 120 pixels, which makes three rows, while 400 holds them
    // all. Without TCS_MULTILINE even 120 keeps one row.
    for (const Case& c : cases) {
        HWND tab = Make(WC_TABCONTROLA, c.style, 0, 0, c.width, 150);
        for (int i = 0; i < 6; ++i) InsertTab(tab, i, "Column", i);
        EXPECT_EQ(SendMessageA(tab, TCM_GETROWCOUNT, 0, 0), c.rows) << c.width;
        RECT first{}, last{};
        SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
        SendMessageA(tab, TCM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&last));
        // Checks both ways: the last tab sits lower when there are several rows, and not lower
        // when there is one.
        EXPECT_EQ(last.top > first.top, c.rows > 1) << c.width;
        DestroyWindow(tab);
    }
}

}  // namespace
