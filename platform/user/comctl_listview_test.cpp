// The header control and the list view.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win_commctrl.h"
#include "platform/win_controls.h"
#include "platform/win_listview.h"
#include "user_test_support.h"

namespace {

// Drives the header and list view with messages and checks both their answers and what they tell
// their parent. The parent window's SinkProc turns each WM_NOTIFY into a Notice and copies each
// WM_DRAWITEM structure, so a test can compare the order and content of what arrived. The records
// and the refusal switch are globals that SetUp resets. Filling a list produces notifications too,
// so tests clear the records just before the action they want to observe.
struct Notice {
    UINT code;
    int item;
    int sub;
    UINT newState;
    UINT oldState;
    int width;
};

// Returned by reference, so that SinkProc can append to the list and a test can clear it halfway.
std::vector<Notice>& Notices() {
    static std::vector<Notice> n;
    return n;
}
// While this is true SinkProc answers LVN_ITEMCHANGING with TRUE, which vetoes the change.
bool gRefuseChanging = false;
// Holds copies, because the structure behind the message is only good while the message is being
// handled. The plain fields can be checked later; the device context in it can't be drawn on by
// then.
std::vector<DRAWITEMSTRUCT> gDrawn;

// A parent that keeps what its controls tell it and answers text requests.
LRESULT CALLBACK SinkProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DRAWITEM) {
        gDrawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        return TRUE;
    }
    if (m != WM_NOTIFY) return DefWindowProcA(w, m, wp, lp);
    auto* n = reinterpret_cast<NMHDR*>(lp);
    // Fields that a notification doesn't carry keep -1 for item, sub-item and width, so they can't
    // be mistaken for index 0.
    Notice out{n->code, -1, -1, 0, 0, -1};
    // Notification codes are unsigned and count down from their group's first value, so a group is
    // the range from FIRST - 99 up to FIRST.
    if (n->code <= HDN_FIRST && n->code > HDN_FIRST - 100) {
        auto* h = reinterpret_cast<NMHEADERA*>(lp);
        out.item = h->iItem;
        // Some header notifications come without an item structure, and a width is only meaningful
        // when the mask says so.
        if (h->pitem && (h->pitem->mask & HDI_WIDTH)) out.width = h->pitem->cxy;
    } else if (n->code == LVN_GETDISPINFOA) {
        // This code also lies in the general list view range tested next, but it carries a
        // different structure, so it has to be picked out first.
        auto* d = reinterpret_cast<NMLVDISPINFOA*>(lp);
        out.item = d->item.iItem;
        out.sub = d->item.iSubItem;
        // The made-up text names its cell, so a test can tell which one was asked for: item 2,
        // sub-item 1 gives "row2.1".
        std::string text = "row" + std::to_string(d->item.iItem) + "." + std::to_string(d->item.iSubItem);
        std::snprintf(d->item.pszText, static_cast<size_t>(d->item.cchTextMax), "%s", text.c_str());
    } else if (n->code <= LVN_FIRST && n->code > LVN_FIRST - 100 && n->code != LVN_KEYDOWN && n->code != LVN_ITEMACTIVATE) {
        // LVN_KEYDOWN and LVN_ITEMACTIVATE are kept out of this branch because they don't come
        // with an NMLISTVIEW; reading them as one would give wrong fields.
        auto* l = reinterpret_cast<NMLISTVIEW*>(lp);
        out = Notice{n->code, l->iItem, l->iSubItem, l->uNewState, l->uOldState, -1};
    } else if (n->code == NM_CLICK || n->code == NM_DBLCLK || n->code == LVN_ITEMACTIVATE) {
        out.item = reinterpret_cast<NMITEMACTIVATE*>(lp)->iItem;
    }
    Notices().push_back(out);
    return n->code == LVN_ITEMCHANGING && gRefuseChanging;
}

// Reduces the records to their codes in order of arrival, so one comparison checks which
// notifications came, how many and in what sequence.
std::vector<UINT> Codes() {
    std::vector<UINT> out;
    for (const Notice& n : Notices()) out.push_back(n.code);
    return out;
}

class ListViewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = SinkProc;
        wc.lpszClassName = "NotifySink";
        ASSERT_NE(RegisterClassA(&wc), 0);
        ASSERT_TRUE(platform::RegisterListViewClasses());
        // The globals outlive a single test, so whatever an earlier one left behind is dropped
        // before the new parent exists.
        Notices().clear();
        gRefuseChanging = false;
        gDrawn.clear();
        parent = CreateWindowExA(0, "NotifySink", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
    }
    // For a child window the menu argument is its control ID. The fixed 7 is what the owner-draw
    // test expects back in CtlID.
    HWND Make(const char* cls, DWORD style, int width = 400, int height = 300) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    }
    static LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }
    HWND parent = nullptr;
};

// The text field isn't const although an insertion only reads it, hence the cast. `mask` names the
// fields that count; the others are ignored.
HDITEMA Column(const char* text, int width) {
    HDITEMA h{};
    h.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    h.pszText = const_cast<LPSTR>(text);
    h.cxy = width;
    h.fmt = HDF_LEFT | HDF_STRING;
    return h;
}

TEST_F(ListViewTest, HeaderKeepsItemsAndHitTests) {
    HWND h = Make(WC_HEADERA, HDS_BUTTONS | HDS_HORZ, 400, 20);
    ASSERT_NE(h, nullptr);
    const char* names[] = {"Name", "Size", "Date"};
    for (int i = 0; i < 3; ++i) {
        // Widths of 100, 110 and 120 put the item edges at 0, 100, 210 and 330, which the
        // rectangle and hit tests below rely on.
        HDITEMA item = Column(names[i], 100 + 10 * i);
        EXPECT_EQ(SendMessageA(h, HDM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item)), i);
    }
    EXPECT_EQ(SendMessageA(h, HDM_GETITEMCOUNT, 0, 0), 3);
    char text[32];
    HDITEMA get{};
    get.mask = HDI_TEXT | HDI_WIDTH;
    get.pszText = text;
    get.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(h, HDM_GETITEMA, 1, reinterpret_cast<LPARAM>(&get)));
    EXPECT_STREQ(text, "Size");
    EXPECT_EQ(get.cxy, 110);
    RECT r{};
    ASSERT_TRUE(SendMessageA(h, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.right, 330);

    struct Hit {
        int x, y;
        UINT flags;
        int item;
    } hits[] = {
        {50, 5, HHT_ONHEADER, 0}, {150, 5, HHT_ONHEADER, 1}, {101, 5, HHT_ONDIVIDER, 0},
        {360, 5, HHT_NOWHERE, -1}, {50, -3, HHT_ABOVE, -1}, {-5, 5, HHT_TOLEFT, -1},
    };
    // x = 101 is already past the first item's edge at 100 but still grabs that item's divider. x
    // = 360 is inside the 400-pixel header yet beyond the last item, so it hits nothing.
    for (const Hit& c : hits) {
        HDHITTESTINFO info{{c.x, c.y}, 0, 0};
        EXPECT_EQ(SendMessageA(h, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.item) << c.x;
        EXPECT_EQ(info.flags, c.flags) << c.x;
    }

    // Reordering moves the third item to the front.
    int order[] = {2, 0, 1};
    ASSERT_TRUE(SendMessageA(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(order)));
    // The array maps position to item index: position 0 now shows item 2, which therefore starts
    // at x = 0 while keeping its index.
    EXPECT_EQ(SendMessageA(h, HDM_ORDERTOINDEX, 0, 0), 2);
    SendMessageA(h, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    // Item 0 appears twice and item 2 not at all, so this is no permutation and must be refused.
    int bad[] = {0, 0, 1};
    EXPECT_FALSE(SendMessageA(h, HDM_SETORDERARRAY, 3, reinterpret_cast<LPARAM>(bad)));
    // Deleting item 0 takes it out of the order 2, 0, 1 and lowers the higher indexes by one,
    // leaving 1, 0.
    EXPECT_TRUE(SendMessageA(h, HDM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageA(h, HDM_GETITEMCOUNT, 0, 0), 2);
    int back[2] = {};
    ASSERT_TRUE(SendMessageA(h, HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(back)));
    EXPECT_EQ(back[0], 1);  // the former "Date"
    EXPECT_EQ(back[1], 0);

    // HDM_LAYOUT works on both structures: it puts the header's place in `pos` and moves the top
    // of `area` down by the header's height, leaving the room for the rows.
    RECT area{0, 0, 300, 200};
    WINDOWPOS pos{};
    HDLAYOUT layout{&area, &pos};
    ASSERT_TRUE(SendMessageA(h, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
    EXPECT_GT(pos.cy, 10);
    EXPECT_EQ(area.top, pos.cy);
    EXPECT_EQ(pos.cx, 300);
}

TEST_F(ListViewTest, HeaderClicksAndDividerDrags) {
    HWND h = Make(WC_HEADERA, HDS_BUTTONS, 400, 20);
    for (int i = 0; i < 2; ++i) {
        HDITEMA item = Column("C", 100);
        SendMessageA(h, HDM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // A press and release inside the second item, which spans 100 to 200, is a click and must not
    // start a drag.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Point(150, 5));
    SendMessageA(h, WM_LBUTTONUP, 0, Point(150, 5));
    ASSERT_EQ(Codes(), (std::vector<UINT>{HDN_ITEMCLICKA}));
    EXPECT_EQ(Notices()[0].item, 1);
    Notices().clear();
    // x = 99 is within reach of the first divider at 100, so this press starts a width drag
    // instead of a click.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, Point(99, 5));
    SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, Point(120, 5));
    SendMessageA(h, WM_LBUTTONUP, 0, Point(130, 5));
    EXPECT_EQ(Codes(), (std::vector<UINT>{HDN_BEGINTRACKA, HDN_TRACKA, HDN_ENDTRACKA, HDN_ITEMCHANGINGA, HDN_ITEMCHANGEDA}));
    // The new width is the release position, 130, as the item starts at 0. The one-pixel gap
    // between the press and the divider isn't added.
    EXPECT_EQ(Notices().back().width, 130);
    HDITEMA get{};
    get.mask = HDI_WIDTH;
    SendMessageA(h, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&get));
    EXPECT_EQ(get.cxy, 130);
}

// Returns void because the ASSERT macros leave the function with a plain return. Columns are 100
// pixels wide, so column n starts at 100 * n.
void AddColumns(HWND list) {
    const char* names[] = {"Name", "Kind", "Size"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<LPSTR>(names[i]);
        c.cx = 100;
        c.iSubItem = i;
        ASSERT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&c)), i);
    }
}

// Returns the index the item really got, which can differ from `at` when that lies past the end or
// the list is sorted.
int AddItem(HWND list, int at, const char* text, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = at;
    item.pszText = const_cast<LPSTR>(text);
    item.lParam = data;
    return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

// The buffer starts zero-filled, so a cell without text reads as an empty string.
std::string TextOf(HWND list, int item, int sub) {
    char text[64] = {};
    LVITEMA get{};
    get.iSubItem = sub;
    get.pszText = text;
    get.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&get));
    return text;
}

// The item index travels in the message parameter, not in the structure; -1 stands for every item.
void SetState(HWND list, int item, UINT state, UINT mask) {
    LVITEMA s{};
    s.state = state;
    s.stateMask = mask;
    SendMessageA(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&s));
}

// `direction` is the value given to LVM_SORTITEMS: 1 sorts ascending, -1 reverses the sign. For
// data 3 and 1 that gives 2 or -2.
int CompareData(LPARAM a, LPARAM b, LPARAM direction) { return static_cast<int>((a - b) * direction); }

TEST_F(ListViewTest, ReportKeepsItemsSubItemsAndColumns) {
    HWND list = Make(WC_LISTVIEWA, LVS_REPORT);
    ASSERT_NE(list, nullptr);
    AddColumns(list);
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(GetParent(header), list);
    EXPECT_TRUE(IsWindowVisible(header));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 3);

    EXPECT_EQ(AddItem(list, 0, "Cherry", 3), 0);
    // Index 5 is past the end, so the item is appended as 1. The next insertion at 1 pushes it to
    // 2, giving Cherry, Banana, apple.
    EXPECT_EQ(AddItem(list, 5, "apple", 1), 1);
    EXPECT_EQ(AddItem(list, 1, "Banana", 2), 1);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_INSERTITEM, LVN_INSERTITEM, LVN_INSERTITEM}));
    LVITEMA sub{};
    sub.iSubItem = 2;
    sub.pszText = const_cast<LPSTR>("12 kB");
    ASSERT_TRUE(SendMessageA(list, LVM_SETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(TextOf(list, 2, 2), "12 kB");
    EXPECT_EQ(TextOf(list, 2, 1), "");
    EXPECT_EQ(TextOf(list, 1, 0), "Banana");

    // Sorting by the item data 1, 2, 3 gives apple, Banana, Cherry; the second sort with -1 turns
    // that round.
    ASSERT_TRUE(SendMessageA(list, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(CompareData)));
    EXPECT_EQ(TextOf(list, 0, 0), "apple");
    EXPECT_EQ(TextOf(list, 2, 0), "Cherry");
    EXPECT_EQ(TextOf(list, 0, 2), "12 kB");  // sub-items travel with their item
    SendMessageA(list, LVM_SORTITEMS, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(CompareData));
    EXPECT_EQ(TextOf(list, 0, 0), "Cherry");

    // The list now reads Cherry, Banana, apple. The search ignores case, needs the whole text
    // unless LVFI_PARTIAL is set, and begins after `start`: from 0, Cherry at index 0 is found
    // only with LVFI_WRAP.
    struct Find {
        UINT flags;
        const char* text;
        LPARAM data;
        int start;
        int found;
    } finds[] = {
        {LVFI_STRING, "banana", 0, -1, 1},  {LVFI_STRING, "Ban", 0, -1, -1}, {LVFI_PARTIAL | LVFI_STRING, "Ban", 0, -1, 1},
        {LVFI_PARAM, nullptr, 1, -1, 2},    {LVFI_STRING, "Cherry", 0, 0, -1}, {LVFI_STRING | LVFI_WRAP, "Cherry", 0, 0, 0},
    };
    for (const Find& f : finds) {
        LVFINDINFOA info{};
        info.flags = f.flags;
        info.psz = f.text;
        info.lParam = f.data;
        EXPECT_EQ(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(f.start), reinterpret_cast<LPARAM>(&info)), f.found)
            << (f.text ? f.text : "param");
    }

    LVCOLUMNA col{};
    char name[16];
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = name;
    col.cchTextMax = sizeof name;
    ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)));
    EXPECT_STREQ(name, "Kind");
    // Widening the second column from 100 to 150 moves the third to 100 + 150 = 250, which the
    // header and the list's own cell rectangle must both show.
    ASSERT_TRUE(SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(150, 0)));
    EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 150);
    RECT headerItem{};
    SendMessageA(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&headerItem));
    EXPECT_EQ(headerItem.left, 250);
    RECT subRect{};
    subRect.top = 2;
    subRect.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&subRect)));
    EXPECT_EQ(subRect.left, 250);
    EXPECT_TRUE(SendMessageA(list, LVM_DELETECOLUMN, 1, 0));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);

    // Rows stack below the header.
    RECT row0{}, row1{}, headerRect{};
    row0.left = row1.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row0));
    SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row1));
    GetClientRect(header, &headerRect);
    EXPECT_EQ(row0.top, headerRect.bottom);
    EXPECT_EQ(row1.top, row0.bottom);
    LVHITTESTINFO hit{};
    // After the deletion two 100-pixel columns remain, so x = 150 lies in the second one.
    hit.pt = POINT{150, (row1.top + row1.bottom) / 2};
    EXPECT_EQ(SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.iSubItem, 1);
    EXPECT_TRUE(hit.flags & LVHT_ONITEM);
    // Ten row heights below row 1 there is no item, as the list has only three.
    hit.pt = POINT{10, row1.top + 10 * (row1.bottom - row1.top)};
    EXPECT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(LVHT_NOWHERE));

    Notices().clear();
    EXPECT_TRUE(SendMessageA(list, LVM_DELETEITEM, 1, 0));
    ASSERT_EQ(Codes(), (std::vector<UINT>{LVN_DELETEITEM}));
    EXPECT_EQ(Notices()[0].item, 1);
    Notices().clear();
    EXPECT_TRUE(SendMessageA(list, LVM_DELETEALLITEMS, 0, 0));
    // The sink answers 0 to LVN_DELETEALLITEMS, so a separate notification still follows for each
    // of the two remaining items.
    EXPECT_EQ(Codes(), (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}));
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, SelectionStatesAndNotifications) {
    HWND list = Make(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS);
    AddColumns(list);
    for (int i = 0; i < 5; ++i) AddItem(list, i, "item", i);
    Notices().clear();
    SetState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    SetState(list, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The second call sets two state bits on one item, which makes one changing and changed pair,
    // not two.
    ASSERT_EQ(Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED, LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
    EXPECT_EQ(Notices()[1].item, 1);
    EXPECT_EQ(Notices()[1].newState, static_cast<UINT>(LVIS_SELECTED));
    EXPECT_EQ(Notices()[1].oldState, 0u);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    struct Next {
        int start;
        UINT flags;
        int found;
    } nexts[] = {
        {-1, LVNI_SELECTED, 1}, {1, LVNI_SELECTED, 3}, {3, LVNI_SELECTED, -1}, {-1, LVNI_FOCUSED, 3},
        {-1, LVNI_ALL, 0},      {2, LVNI_BELOW, 3},    {2, LVNI_ABOVE, 1},     {0, LVNI_ABOVE, -1},
        {4, LVNI_ABOVE | LVNI_SELECTED, 3},
    };
    // Items 1 and 3 are selected and 3 has the focus. A search leaves out its start, so 3 finds
    // nothing further while -1 includes item 0. Going up from 4 with LVNI_SELECTED stops at 3
    // straight away.
    for (const Next& n : nexts)
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(n.start), MAKELPARAM(n.flags, 0)), n.found)
            << n.start << " " << n.flags;
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 3, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);

    // The parent may refuse a change.
    gRefuseChanging = true;
    SetState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED), 0);
    // The veto must be lifted here, or the parent would also refuse the clearing that follows.
    gRefuseChanging = false;

    // Clearing every item's selection at once.
    SetState(list, -1, 0, LVIS_SELECTED);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);

    // Single selection drops the previous item.
    HWND single = Make(WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL);
    for (int i = 0; i < 3; ++i) AddItem(single, i, "x", i);
    SetState(single, 0, LVIS_SELECTED, LVIS_SELECTED);
    // Selecting item 2 also deselects item 0, although the caller never asked for that.
    SetState(single, 2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(SendMessageA(single, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(single, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
}

TEST_F(ListViewTest, KeyboardAndMouseMoveTheSelection) {
    HWND list = Make(WC_LISTVIEWA, LVS_REPORT);
    AddColumns(list);
    for (int i = 0; i < 6; ++i) AddItem(list, i, "item", i);
    SetFocus(list);
    auto selected = [&] { return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); };
    auto focused = [&] { return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); };
    struct Key {
        WPARAM key;
        int selected;
    } keys[] = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_END, 5}, {VK_UP, 4}, {VK_HOME, 0}, {VK_UP, 0}, {VK_NEXT, 5}};
    // The first Down lands on item 0 because nothing has the focus yet. Up at item 0 stays there,
    // and Page Down reaches item 5 because the six rows fit on one page.
    for (const Key& k : keys) {
        SendMessageA(list, WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(selected(), k.selected) << k.key;
        EXPECT_EQ(focused(), k.selected) << k.key;
        EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 1) << k.key;
    }
    RECT row2{};
    row2.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row2));
    Notices().clear();
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, Point(20, row2.top + 2));
    EXPECT_EQ(selected(), 2);
    // The selection changes are reported first, so the click is the last record.
    EXPECT_EQ(Notices().back().code, static_cast<UINT>(NM_CLICK));
    EXPECT_EQ(Notices().back().item, 2);
    RECT row4{};
    row4.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&row4));
    // Shift extends the selection from the item clicked before, 2, to item 4, which makes three.
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Point(20, row4.top + 2));
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    // Control toggles one item: 2 was selected and drops out, leaving 3 and 4.
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, Point(20, row2.top + 2));
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    EXPECT_EQ(selected(), 3);
    Notices().clear();
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, Point(20, row4.top + 2));
    // Item 4 is already selected, so no state change is mixed in with these two.
    EXPECT_EQ(Codes(), (std::vector<UINT>{NM_DBLCLK, LVN_ITEMACTIVATE}));
    EXPECT_EQ(Notices()[1].item, 4);

    // A click on a column caption reports the column.
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    Notices().clear();
    SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, Point(150, 5));
    SendMessageA(header, WM_LBUTTONUP, 0, Point(150, 5));
    // The header is a child of the list, so its own click notification goes there. The list passes
    // it on to its parent as LVN_COLUMNCLICK with the column as sub-item.
    ASSERT_EQ(Codes(), (std::vector<UINT>{LVN_COLUMNCLICK}));
    EXPECT_EQ(Notices()[0].sub, 1);
}

TEST_F(ListViewTest, CallbackTextsSortedInsertAndCheckBoxes) {
    HWND list = Make(WC_LISTVIEWA, LVS_REPORT | LVS_SORTASCENDING);
    AddColumns(list);
    const char* names[] = {"pear", "Apple", "melon"};
    // Every insertion asks for index 0; the sort style overrides that and places the items by
    // text.
    for (const char* n : names) AddItem(list, 0, n, 0);
    EXPECT_EQ(TextOf(list, 0, 0), "Apple");
    EXPECT_EQ(TextOf(list, 1, 0), "melon");
    EXPECT_EQ(TextOf(list, 2, 0), "pear");

    LVITEMA sub{};
    sub.iSubItem = 1;
    // This marker stands in for text: nothing is stored, and the parent is asked when the cell is
    // read.
    sub.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(list, LVM_SETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&sub));
    Notices().clear();
    EXPECT_EQ(TextOf(list, 2, 1), "row2.1");
    ASSERT_EQ(Codes(), (std::vector<UINT>{LVN_GETDISPINFOA}));
    EXPECT_EQ(Notices()[0].sub, 1);

    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    // Turning check boxes on gives existing items state image 1, the unchecked box; 2 is the
    // checked one.
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // The space bar acts on the focused item, so item 1 needs the focus before the key is sent.
    SetState(list, 1, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(ListViewTest, ListViewRunsItemsDownColumns) {
    HWND list = Make(WC_LISTVIEWA, LVS_LIST, 400, 100);
    for (int i = 0; i < 20; ++i) AddItem(list, i, "entry", i);
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    EXPECT_FALSE(header && IsWindowVisible(header));
    RECT first{}, second{};
    SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    EXPECT_EQ(second.left, first.left);
    EXPECT_EQ(second.top, first.bottom);
    // There is no header in this view, so rows fill the full height of 100: at 16 pixels a row
    // that makes 6, and item 6 starts the second column.
    int rows = 100 / (first.bottom - first.top);
    RECT next{};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(rows), reinterpret_cast<LPARAM>(&next));
    EXPECT_EQ(next.top, 0);
    EXPECT_EQ(next.left, first.right);
    // One step right passes over a whole column, so it leads from item 0 to item `rows`, not to
    // item 1.
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, 0, LVNI_TORIGHT), rows);
    LVHITTESTINFO hit{};
    hit.pt = POINT{next.left + 5, next.top + 2};
    EXPECT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), rows);
    SetState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageA(list, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), rows);

    // Switching to the report view brings the header out.
    SetWindowLongA(list, GWL_STYLE, (GetWindowLongA(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_REPORT);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(IsWindowVisible(header));
}

TEST_F(ListViewTest, SelectedRowIsPaintedHighlighted) {
    HWND list = Make(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS);
    AddColumns(list);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Empty labels keep text pixels out of the colour checks below.
    for (int i = 0; i < 3; ++i) AddItem(list, i, "", i);
    SetState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    // Painting happens when pending messages are handled, so the image must not be taken before
    // this.
    platform::PumpPendingMessages();
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::GetWindowImage(parent, pixels, w, h));
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    RECT frame;
    GetWindowRect(parent, &frame);
    auto at = [&](int x, int y) {
        // The image covers the whole parent window, frame included, while x and y are client
        // positions of the list. Going through screen coordinates bridges the two before indexing
        // row by row.
        uint32_t p = pixels[static_cast<size_t>((y + origin.y - frame.top) * w + x + origin.x - frame.left)];
        // The image has red in bits 16 to 23, but a COLORREF has it in the lowest byte, so the
        // channels are taken apart and put back together.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    // x = 200 is well past the first column, so it's highlighted only if the selection covers the
    // full row. The second probe, 3 pixels below, falls in the unselected row after it.
    EXPECT_EQ(at(200, (row.top + row.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(at(200, row.bottom + 3), GetSysColor(COLOR_WINDOW));
}

TEST_F(ListViewTest, OwnerDrawRowsAndStateImageClicks) {
    HWND list = Make(WC_LISTVIEWA, LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS);
    AddColumns(list);
    for (int i = 0; i < 3; ++i) AddItem(list, i, "drawn", 10 + i);
    SetState(list, 2, LVIS_SELECTED, LVIS_SELECTED);
    platform::PumpPendingMessages();
    // One paint asks for each of the three rows once; a second paint would add more records.
    ASSERT_EQ(gDrawn.size(), 3u);
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(gDrawn[i].CtlType, static_cast<UINT>(ODT_LISTVIEW));
        EXPECT_EQ(gDrawn[i].CtlID, 7u);
        EXPECT_EQ(gDrawn[i].itemID, i);
        EXPECT_EQ(gDrawn[i].itemData, 10 + i);
        EXPECT_EQ(gDrawn[i].itemState & ODS_SELECTED, i == 2 ? static_cast<UINT>(ODS_SELECTED) : 0u);
    }

    // A state image list puts a state icon in front of the label; a click
    // on it flips the check box.
    HWND checks = Make(WC_LISTVIEWA, LVS_REPORT);
    AddColumns(checks);
    HIMAGELIST states = ImageList_Create(12, 12, ILC_MASK, 2, 2);
    // Only the number and size of the images matter here, so they are given no bitmaps.
    ImageList_SetImageCount(states, 2);
    SendMessageA(checks, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(states));
    SendMessageA(checks, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    AddItem(checks, 0, "task", 0);
    RECT icon{}, label{};
    icon.left = LVIR_ICON;
    label.left = LVIR_LABEL;
    SendMessageA(checks, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    SendMessageA(checks, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    // The label has to make room for the 12-pixel state image in front of it.
    EXPECT_GE(label.left, 12);
    struct Hit {
        int x;
        UINT flags;
    } hits[] = {{4, LVHT_ONITEMSTATEICON}, {label.left + 5, LVHT_ONITEMLABEL}};
    for (const Hit& h : hits) {
        LVHITTESTINFO info{};
        info.pt = POINT{h.x, (label.top + label.bottom) / 2};
        EXPECT_EQ(SendMessageA(checks, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 0) << h.x;
        EXPECT_EQ(info.flags, h.flags) << h.x;
    }
    SendMessageA(checks, WM_LBUTTONDOWN, MK_LBUTTON, Point(4, (label.top + label.bottom) / 2));
    EXPECT_EQ(SendMessageA(checks, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    // A click on the state icon changes the check box alone and leaves the item unselected.
    EXPECT_EQ(SendMessageA(checks, LVM_GETITEMSTATE, 0, LVIS_SELECTED), 0);
}

TEST_F(ListViewTest, IconViewsRunItemsAcrossRows) {
    struct View {
        DWORD style;
    } views[] = {{LVS_SMALLICON}, {LVS_ICON}};
    for (const View& v : views) {
        HWND list = Make(WC_LISTVIEWA, v.style, 400, 300);
        for (int i = 0; i < 12; ++i) AddItem(list, i, "thing", i);
        RECT first{}, second{};
        SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
        SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
        EXPECT_EQ(second.top, first.top) << v.style;
        EXPECT_EQ(second.left, first.right) << v.style;
        // The item below is one full row further on: cells 75 pixels wide give 400 / 75 = 5
        // across, so item 5 lies below item 0. If all 12 fit in one row there is nothing below,
        // hence -1.
        int across = 400 / (first.right - first.left);
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, 0, LVNI_BELOW), across < 12 ? across : -1) << v.style;
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, 0, LVNI_TORIGHT), 1) << v.style;
        // Removed before the next round, so the two lists never share the parent.
        DestroyWindow(list);
    }
}

}  // namespace
