// Virtual list views (LVS_OWNERDATA) and type-ahead.
#include <malloc.h>

#include <algorithm>

#include "comctl_listview_ranges.h"
#include "comctl_listview_test_support.h"

namespace {

using platform::user::lv::RangeSet;

// Members listed from 0 to 20.
std::string Members(const RangeSet& set) {
    // One character per index, so a failed comparison shows which member is wrong: the range 2 to
    // 4 gives "..###" and sixteen dots.
    std::string out;
    for (int i = 0; i <= 20; ++i) out += set.Contains(i) ? '#' : '.';
    return out;
}

TEST(RangeSetTest, RunsMergeSplitAndShift) {
    // The steps share one set, so each expected row builds on the row before it. Erase and
    // truncate use only first.
    struct Step {
        char op;  // a: add, r: remove, e: erase at, t: truncate
        int first, last;
        const char* members;
        size_t runs;
    } steps[] = {
        {'a', 2, 4, "..###................", 1},
        {'a', 8, 9, "..###...##...........", 2},
        {'a', 5, 7, "..########...........", 1},  // joins both neighbours
        {'r', 4, 5, "..##..####...........", 2},
        {'a', 12, 12, "..##..####..#........", 3},
        {'e', 7, 0, "..##..###..#.........", 3},   // everything above moves down
        {'e', 9, 0, "..##..###.#..........", 3},
        {'e', 9, 0, "..##..####...........", 2},   // the gap closes: one run
        {'e', 2, 0, "..#..####............", 2},
        {'t', 7, 0, "..#..##..............", 2},
        {'r', 0, 20, ".....................", 0},
    };
    RangeSet set;
    for (const Step& s : steps) {
        switch (s.op) {
        case 'a': set.Add(s.first, s.last); break;
        case 'r': set.Remove(s.first, s.last); break;
        // Erasing closes up the index whether or not it is a member. With 6 to 8 and 11 present,
        // erasing 9 moves 11 to 10; erasing 9 again moves it to 9, where it joins the run 6 to 9.
        case 'e': set.EraseAt(s.first); break;
        // The argument is the new item count, so 7 keeps indexes 0 to 6: the members 2 and 5 to 8
        // shrink to 2, 5 and 6.
        default: set.Truncate(s.first); break;
        }
        EXPECT_EQ(Members(set), s.members) << s.op << s.first;
        // Checked apart from the members, because 2 to 4 beside 5 to 9 would read the same as 2 to
        // 9 while wrongly being two runs.
        EXPECT_EQ(set.Runs(), s.runs) << s.op << s.first;
    }
    // The last step emptied the set, so these two ranges are all it holds: 3, 4, 5 and 9, hence
    // the size of 4.
    set.Add(3, 5);
    set.Add(9, 9);
    struct Next {
        int after, found;
    } nexts[] = {{-1, 3}, {3, 4}, {5, 9}, {9, -1}};
    // The search is strictly after the given index: 3 finds 4 inside the run, 5 jumps the gap to
    // 9, and 9 finds nothing, which is -1. Starting from -1 finds the first member.
    for (const Next& n : nexts) EXPECT_EQ(set.After(n.after), n.found) << n.after;
    EXPECT_EQ(set.Size(), 4);
}

class VirtualListTest : public ListViewFixture {
protected:
    // With LVS_OWNERDATA the item count is set directly and no item is inserted; the parent
    // supplies the texts when asked.
    HWND MakeVirtual(int count, DWORD style = LVS_REPORT | LVS_SHOWSELALWAYS) {
        HWND list = Make(style | LVS_OWNERDATA);
        AddColumn(list, 0, "Name", 150);
        AddColumn(list, 1, "Size", 100);
        SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
        return list;
    }
    // Presses three pixels into the label at half its height. The item must be in view for that
    // point to lie in the client area, so tests scroll to a far item first. Modifier keys travel
    // in the message itself.
    void Click(HWND list, int item, WPARAM keys = 0) {
        RECT r = ItemRect(list, item, LVIR_LABEL);
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(r.left + 3, (r.top + r.bottom) / 2));
    }
};

TEST_F(VirtualListTest, AsksTheParentForWhatItShows) {
    HWND list = MakeVirtual(100000);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 100000);
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<LPSTR>("stored");
    // A virtual list stores no items, so an insert must fail with -1.
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), -1);

    // The last case is one past the end. LvSinkProc would answer it with "item100000.0", so the
    // empty text shows that the list refuses the index itself.
    struct Case {
        int item, sub;
        const char* text;
    } cases[] = {{0, 0, "item0.0"}, {54321, 1, "item54321.1"}, {99999, 0, "item99999.0"}, {100000, 0, ""}};
    for (const Case& c : cases) EXPECT_EQ(TextOf(list, c.item, c.sub), c.text) << c.item;

    // Images come from the parent too.
    Sink().answer = [](NMHDR* n, LRESULT&) {
        auto* d = reinterpret_cast<NMLVDISPINFOA*>(n);
        if (n->code == LVN_GETDISPINFOA && (d->item.mask & LVIF_IMAGE)) d->item.iImage = d->item.iItem % 7 + 1;
        // Returning false leaves the text to the default answer.
        return false;
    };
    LVITEMA image{};
    image.mask = LVIF_IMAGE;
    image.iItem = 12;
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&image)));
    // The parent answers 12 % 7 + 1 = 6. The added 1 keeps every answer above zero, so the zeroed
    // field cannot pass by chance.
    EXPECT_EQ(image.iImage, 6);
    Sink().answer = nullptr;

    // Painting asks only for the rows in view, after a cache hint for them.
    Sink().notices.clear();
    InvalidateRect(list, nullptr, TRUE);
    platform::PumpPendingMessages();
    int perPage = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(perPage, 3);
    ASSERT_EQ(Sink().CountOf(LVN_ODCACHEHINT), 1u);
    auto hintAt = std::find_if(Sink().notices.begin(), Sink().notices.end(),
                               [](const LvNotice& n) { return n.code == LVN_ODCACHEHINT; });
    const LvNotice hint = *hintAt;
    // The hint exists to let the parent fetch rows in advance, so no text request may come before
    // it.
    for (auto n = Sink().notices.begin(); n != hintAt; ++n) EXPECT_NE(n->code, static_cast<UINT>(LVN_GETDISPINFOA));
    EXPECT_EQ(hint.from, 0);
    // Full rows are 0 to perPage - 1; a partly visible row at the bottom may add index perPage.
    EXPECT_GE(hint.to, perPage - 1);
    EXPECT_LE(hint.to, perPage);
    size_t asked = Sink().CountOf(LVN_GETDISPINFOA);
    // Each row has two columns. With 10 full rows at least 20 requests are due, and with a hint up
    // to row 10 at most 22, so asking again for the same cells would exceed the limit.
    EXPECT_GE(asked, static_cast<size_t>(2 * perPage));
    EXPECT_LE(asked, static_cast<size_t>(2 * (hint.to + 1)));
    for (const LvNotice& n : Sink().notices) {
        if (n.code == LVN_GETDISPINFOA) {
            EXPECT_LE(n.item, hint.to);
        }
    }

    // Scrolled to the end, the hint follows.
    SendMessageA(list, LVM_ENSUREVISIBLE, 99999, FALSE);
    // Cleared after the scroll, so the hints checked are the ones sent while pumping messages.
    Sink().notices.clear();
    platform::PumpPendingMessages();
    ASSERT_GT(Sink().CountOf(LVN_ODCACHEHINT), 0u);
    for (const LvNotice& n : Sink().notices) {
        if (n.code == LVN_ODCACHEHINT) {
            EXPECT_EQ(n.to, 99999);
        }
    }
}

TEST_F(VirtualListTest, SelectionIsKeptAsRanges) {
    HWND list = MakeVirtual(100000);
    SetFocus(list);
    // A plain click also sets the anchor from which the later shift-click extends.
    Click(list, 2);
    EXPECT_EQ(StateOf(list, 2), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    SendMessageA(list, LVM_ENSUREVISIBLE, 99999, FALSE);

    // Shift-click across every item: one range notice, no per-item work.
    Sink().notices.clear();
    struct mallinfo2 before = mallinfo2();
    Click(list, 99999, MK_SHIFT);
    struct mallinfo2 after = mallinfo2();
    // The limit of 65536 bytes is below even one byte for each of the 99998 selected items. The
    // subtraction is signed because heap use may also fall.
    EXPECT_LT(static_cast<long long>(after.uordblks) - static_cast<long long>(before.uordblks), 64 * 1024);
    // Both ends count: 99999 - 2 + 1 = 99998.
    EXPECT_EQ(Selected(list), 99998);
    ASSERT_EQ(Sink().CountOf(LVN_ODSTATECHANGED), 1u);
    for (const LvNotice& n : Sink().notices)
        if (n.code == LVN_ODSTATECHANGED) {
            EXPECT_EQ(n.from, 2);
            EXPECT_EQ(n.to, 99999);
            EXPECT_EQ(n.newState, static_cast<UINT>(LVIS_SELECTED));
        }
    // Leaves room for the focus moving between items, but not for one notice per selected item.
    EXPECT_LE(Sink().CountOf(LVN_ITEMCHANGED), 3u);
    EXPECT_EQ(Sink().CountOf(LVN_GETDISPINFOA), 0u);

    // Ctrl-click takes single items out of the run.
    Click(list, 99990, MK_CONTROL);
    // The ctrl-click toggles 99990 off and moves the focus there, so that item is focused without
    // being selected and 99999 loses the focus.
    struct Case {
        int item;
        UINT state;
    } cases[] = {{0, 0}, {2, LVIS_SELECTED}, {50000, LVIS_SELECTED}, {99989, LVIS_SELECTED}, {99990, LVIS_FOCUSED},
                 {99991, LVIS_SELECTED}, {99999, LVIS_SELECTED}};
    for (const Case& c : cases) EXPECT_EQ(StateOf(list, c.item), c.state) << c.item;
    EXPECT_EQ(Selected(list), 99997);
    // The start index itself is excluded, so -1 begins at item 0, and the search from 99989 must
    // step over the hole at 99990.
    struct Next {
        int start, found;
    } nexts[] = {{-1, 2}, {2, 3}, {99989, 99991}, {99999, -1}};
    for (const Next& n : nexts)
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(n.start), LVNI_SELECTED), n.found) << n.start;
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 99990);

    // Deleting an item moves the states above it down.
    ASSERT_TRUE(SendMessageA(list, LVM_DELETEITEM, 99980, 0));
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 99999);
    // Item 99980 was selected, so the count drops by one. The hole and its focus move from 99990
    // to 99989, and the end of the selection from 99999 to 99998.
    EXPECT_EQ(Selected(list), 99996);
    EXPECT_EQ(StateOf(list, 99988), static_cast<UINT>(LVIS_SELECTED));
    EXPECT_EQ(StateOf(list, 99989), static_cast<UINT>(LVIS_FOCUSED));
    EXPECT_EQ(StateOf(list, 99990), static_cast<UINT>(LVIS_SELECTED));
    EXPECT_EQ(StateOf(list, 99998), static_cast<UINT>(LVIS_SELECTED));

    // A smaller count drops what lies beyond it.
    SendMessageA(list, LVM_SETITEMCOUNT, 10, 0);
    // Of the selection only items 2 to 9 remain, which is eight. The focus was at 99989 and goes
    // with the dropped items.
    EXPECT_EQ(Selected(list), 8);
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);

    // Changing every item at once is one notice about item -1.
    Sink().notices.clear();
    LVITEMA none{};
    // The state is zero and the mask names only the selected bit, so this clears the selection and
    // leaves other states alone.
    none.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    EXPECT_EQ(Selected(list), 0);
    // Compares the full sequence, so any extra notice for one of the eight selected items fails
    // the test.
    ASSERT_EQ(Sink().Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
    EXPECT_EQ(Sink().notices[1].item, -1);
    EXPECT_EQ(Sink().notices[1].oldState, static_cast<UINT>(LVIS_SELECTED));
}

TEST_F(VirtualListTest, TypeAheadAsksTheParentToFind) {
    HWND list = MakeVirtual(5000);
    SetFocus(list);
    Sink().answer = [](NMHDR* n, LRESULT& result) {
        if (n->code != LVN_ODFINDITEMA) return false;
        auto* f = reinterpret_cast<NMLVFINDITEMA*>(n);
        // The result is the index of the found item, or -1 for no match.
        result = std::string(f->lvfi.psz) == "m" ? 4321 : -1;
        return true;
    };
    SendMessageA(list, WM_CHAR, 'm', 0);
    ASSERT_EQ(Sink().CountOf(LVN_ODFINDITEMA), 1u);
    // Points into the sink's vector, so it is good only until another notice is recorded. The
    // count asserted above ensures that it gets set.
    const LvNotice* find = nullptr;
    for (const LvNotice& n : Sink().notices)
        if (n.code == LVN_ODFINDITEMA) find = &n;
    EXPECT_EQ(find->text, "m");
    // Describe stored the search flags in newState; the mask ignores any further flags the list
    // may add.
    EXPECT_EQ(find->newState & (LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP), static_cast<UINT>(LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP));
    EXPECT_EQ(StateOf(list, 4321), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
    int top = static_cast<int>(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    int page = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    EXPECT_LE(top, 4321);
    // The found item must have been scrolled into view: with a page of 10, top may be 4312 to
    // 4321.
    EXPECT_GT(top + page, 4321);
    // Nothing found leaves the selection alone.
    SendMessageA(list, WM_CHAR, 'q', 0);
    // Whether the list searches for "mq" or for "q" alone, the answer function returns -1.
    EXPECT_EQ(StateOf(list, 4321), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
}

TEST_F(ListViewFixture, TypeAheadSelectsByLabel) {
    const char* names[] = {"alpha", "Beta", "bravo", "gamma", "golf", "Gust"};
    // Each line is typed quickly into a fresh list: the prefix grows, and
    // the same letter again steps to the next item starting with it.
    struct Case {
        const char* typed;
        int selected;
    } cases[] = {{"br", 2}, {"gu", 5}, {"ggg", 5}, {"BETA", 1}, {"x", -1}};
    // "br" fits only bravo at 2 and "gu" only Gust at 5. "ggg" steps through gamma, golf and Gust,
    // at 3, 4 and 5. "BETA" finds Beta because case is ignored, and "x" selects nothing.
    for (const Case& c : cases) {
        // A new window for each case keeps the selection and typed prefix of one case out of the
        // next.
        HWND fresh = Make(LVS_LIST | LVS_SINGLESEL);
        for (int i = 0; i < 6; ++i) AddItem(fresh, i, names[i]);
        SetFocus(fresh);
        for (const char* p = c.typed; *p; ++p) SendMessageA(fresh, WM_CHAR, static_cast<WPARAM>(*p), 0);
        EXPECT_EQ(SendMessageA(fresh, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), c.selected) << c.typed;
        DestroyWindow(fresh);
    }
}

}  // namespace
