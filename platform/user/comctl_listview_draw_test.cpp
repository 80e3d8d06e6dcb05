// List view custom draw: the order of NM_CUSTOMDRAW stages and what the
// parent's answers do to the pixels.
#include "comctl_listview_test_support.h"

namespace {

// One recorded custom draw notice. Tests compare whole vectors of these, so a missing, extra or
// misplaced stage fails. Stages that concern the whole control are expected with item and sub at
// -1.
struct Stage {
    DWORD stage;
    int item, sub;
    bool operator==(const Stage&) const = default;
};

// Makes failures readable: the stage is printed in hex and the indexes in decimal, so kSub for
// item 0, sub-item 1 appears as {30001,0,1}.
std::ostream& operator<<(std::ostream& out, const Stage& s) {
    return out << "{" << std::hex << s.stage << std::dec << "," << s.item << "," << s.sub << "}";
}

class CustomDrawTest : public ListViewFixture {
protected:
    // Both columns fit in the window (240 of 400 pixels), so each row has two visible cells to
    // draw.
    HWND Report(int items, const char* label = "Wide label") {
        HWND list = Make(LVS_REPORT | LVS_SHOWSELALWAYS, 400, 200);
        AddColumn(list, 0, "Name", 120);
        AddColumn(list, 1, "Size", 120);
        for (int i = 0; i < items; ++i) {
            AddItem(list, i, label);
            LVITEMA sub{};
            sub.iSubItem = 1;
            sub.pszText = const_cast<LPSTR>("10");
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
        }
        return list;
    }
    // The first pump finishes any paint still pending, and the notices are cleared only after it.
    // What is returned then comes from the full repaint requested here, in the order the notices
    // arrived.
    std::vector<Stage> Painted(HWND list) {
        platform::PumpPendingMessages();
        Sink().notices.clear();
        InvalidateRect(list, nullptr, TRUE);
        platform::PumpPendingMessages();
        std::vector<Stage> out;
        for (const LvNotice& n : Sink().notices)
            if (n.code == NM_CUSTOMDRAW) out.push_back(Stage{n.stage, n.item, n.sub});
        return out;
    }
};

constexpr DWORD kSub = CDDS_SUBITEM | CDDS_ITEMPREPAINT;

TEST_F(CustomDrawTest, StagesFollowTheAnswers) {
    // "whole" answers CDDS_PREPAINT and "item" answers each CDDS_ITEMPREPAINT. With everything
    // requested, two rows give 1 + 2 * 4 + 1 = 10 stages. The last two cases check that
    // CDRF_SKIPDEFAULT on the whole control suppresses the items but not the requested post-paint,
    // and that on an item it overrides the request for sub-items.
    struct Case {
        const char* name;
        LRESULT whole, item;
        std::vector<Stage> expected;
    } cases[] = {
        {"nothing asked", CDRF_DODEFAULT, 0, {{CDDS_PREPAINT, -1, -1}}},
        {"items", CDRF_NOTIFYITEMDRAW, CDRF_DODEFAULT,
         {{CDDS_PREPAINT, -1, -1}, {CDDS_ITEMPREPAINT, 0, -1}, {CDDS_ITEMPREPAINT, 1, -1}}},
        {"items, sub-items and after",
         CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT,
         CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT,
         {{CDDS_PREPAINT, -1, -1},
          {CDDS_ITEMPREPAINT, 0, -1}, {kSub, 0, 0}, {kSub, 0, 1}, {CDDS_ITEMPOSTPAINT, 0, -1},
          {CDDS_ITEMPREPAINT, 1, -1}, {kSub, 1, 0}, {kSub, 1, 1}, {CDDS_ITEMPOSTPAINT, 1, -1},
          {CDDS_POSTPAINT, -1, -1}}},
        {"parent draws everything", CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT, 0, {{CDDS_PREPAINT, -1, -1}, {CDDS_POSTPAINT, -1, -1}}},
        {"parent draws the items", CDRF_NOTIFYITEMDRAW, CDRF_SKIPDEFAULT | CDRF_NOTIFYSUBITEMDRAW,
         {{CDDS_PREPAINT, -1, -1}, {CDDS_ITEMPREPAINT, 0, -1}, {CDDS_ITEMPREPAINT, 1, -1}}},
    };
    HWND list = Report(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sink().answer = [&c](NMHDR* n, LRESULT& result) {
            if (n->code != NM_CUSTOMDRAW) return false;
            DWORD stage = reinterpret_cast<NMCUSTOMDRAW*>(n)->dwDrawStage;
            // Sub-item and post-paint stages get the default answer, so only the two answers in
            // the table shape the sequence.
            result = stage == CDDS_PREPAINT ? c.whole : stage == CDDS_ITEMPREPAINT ? c.item : CDRF_DODEFAULT;
            return true;
        };
        EXPECT_EQ(Painted(list), c.expected);
    }
}

// Each row tries one thing: row 0 is coloured at item level, row 1 in one sub-item only, row 2 is
// selected but has its selected state removed, and row 3 is selected and left alone for
// comparison.
TEST_F(CustomDrawTest, ColoursAndStatesFromTheParentAreUsed) {
    const COLORREF green = RGB(0, 200, 0), blue = RGB(0, 0, 220), red = RGB(255, 0, 0);
    HWND list = Report(4);
    // Row 3 is expected in COLOR_HIGHLIGHT, the selection colour of a list that has the focus.
    SetFocus(list);
    LVITEMA select{};
    select.state = select.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&select));
    SendMessageA(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&select));
    Sink().answer = [&](NMHDR* n, LRESULT& result) {
        if (n->code != NM_CUSTOMDRAW) return false;
        auto* d = reinterpret_cast<NMLVCUSTOMDRAW*>(n);
        int item = static_cast<int>(d->nmcd.dwItemSpec);
        // The colour changes below go with a plain CDRF_DODEFAULT; the control has to pick them up
        // from the structure itself.
        result = CDRF_DODEFAULT;
        switch (d->nmcd.dwDrawStage) {
        case CDDS_PREPAINT: result = CDRF_NOTIFYITEMDRAW; break;
        case CDDS_ITEMPREPAINT:
            if (item == 0) {  // the whole row
                d->clrText = red;
                d->clrTextBk = green;
            }
            // Only this row asks for sub-item stages, so the blue background can be set for column
            // 1 while column 0 keeps the window colour.
            if (item == 1) result = CDRF_NOTIFYSUBITEMDRAW;
            if (item == 2) d->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);  // drawn plain
            break;
        case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
            if (item == 1 && d->iSubItem == 1) d->clrTextBk = blue;
            break;
        default: break;
        }
        return true;
    };
    InvalidateRect(list, nullptr, TRUE);
    auto image = Image(list);
    auto at = [&](int item, int column) {
        RECT r{};
        // LVM_GETSUBITEMRECT takes its input in the rectangle: the sub-item in top and the part
        // wanted in left.
        r.top = column;
        r.left = LVIR_BOUNDS;
        SendMessageA(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        // The bounds of sub-item 0 span the whole row, so the label rectangle stands in for column
        // 0.
        if (column == 0) r = ItemRect(list, item, LVIR_LABEL);
        // Samples near the right edge, past the left-aligned text, to read the background and not
        // a glyph.
        return image(r.right - 4, (r.top + r.bottom) / 2);
    };
    const COLORREF window = GetSysColor(COLOR_WINDOW), highlight = GetSysColor(COLOR_HIGHLIGHT);
    struct Case {
        int item, column;
        COLORREF colour;
    } cases[] = {
        {0, 0, green}, {0, 1, green}, {1, 0, window}, {1, 1, blue}, {2, 0, window}, {3, 0, highlight},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.item, c.column), c.colour) << c.item << "," << c.column;

    // The label of the first row is written in the parent's colour.
    RECT label = ItemRect(list, 0, LVIR_LABEL);
    int reddish = 0;
    for (int x = label.left; x < label.right; ++x)
        for (int y = label.top; y < label.bottom; ++y) {
            COLORREF p = image(x, y);
            // The limits accept red blended a little with the green behind it: three quarters red
            // gives about (191,50,0) and counts, while the plain background (0,200,0) does not.
            if (GetRValue(p) > 150 && GetGValue(p) < 120 && GetBValue(p) < 80) ++reddish;
        }
    EXPECT_GT(reddish, 10);
}

// Both rows carry the same label, so row 1 is the yardstick for row 0 in the same image.
TEST_F(CustomDrawTest, NewFontChosenByTheParentWritesTheLabel) {
    HWND list = Report(2, "MMMM");
    HFONT big = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    ASSERT_NE(big, nullptr);
    // The default pass proves that both rows have equal ink without a font change; only then does
    // a difference in the second pass point to the font.
    for (LRESULT answer : {LRESULT{CDRF_DODEFAULT}, LRESULT{CDRF_NEWFONT}}) {
        Sink().answer = [&](NMHDR* n, LRESULT& result) {
            if (n->code != NM_CUSTOMDRAW) return false;
            auto* d = reinterpret_cast<NMLVCUSTOMDRAW*>(n);
            result = CDRF_NOTIFYITEMDRAW;
            if (d->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                result = CDRF_DODEFAULT;
                if (d->nmcd.dwItemSpec == 0 && answer == CDRF_NEWFONT) {
                    // The font is selected into the DC of the notice, and CDRF_NEWFONT tells the
                    // control that it changed.
                    SelectObject(d->nmcd.hdc, big);
                    result = CDRF_NEWFONT;
                }
            }
            return true;
        };
        InvalidateRect(list, nullptr, TRUE);
        auto image = Image(list);
        // Counts the pixels in the label that differ from the window colour.
        auto ink = [&](int item) {
            RECT r = ItemRect(list, item, LVIR_LABEL);
            int n = 0;
            for (int x = r.left; x < r.right; ++x)
                for (int y = r.top; y < r.bottom; ++y)
                    if (image(x, y) != GetSysColor(COLOR_WINDOW)) ++n;
            return n;
        };
        // Row 0 needs over one and a half times the ink: if row 1 has 100 pixels, 151 is the least
        // that passes.
        if (answer == CDRF_NEWFONT) EXPECT_GT(ink(0), ink(1) * 3 / 2);
        else EXPECT_EQ(ink(0), ink(1));
    }
    // The callback refers to locals of this test, so it is removed before the window goes. The
    // font is deleted last, when no paint can select it.
    Sink().answer = nullptr;
    DestroyWindow(list);
    DeleteObject(big);
}

}  // namespace
