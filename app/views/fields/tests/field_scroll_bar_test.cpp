// The scroll bar of a multi-line field whose text does not fit: made by the
// pane's painting beside the value box with the lines that do not fit as
// its range, scrolling the painted text or the edit window, following the
// object when it moves.
#include "fields_fixture.h"

#include <algorithm>
#include <string>

#include "fields/field_scroll_bar.h"
#include "platform/win_controls.h"

namespace fieldtest {
namespace {

// Gives a notes field more text than its value box can show, repaints the pane and checks the bar
// kept in the object's scrollBar: its range and place, the text it scrolls into view, and its link
// to an edit window. The record value has to be set before Repaint, and scrollBar is read only
// after it, because painting decides whether a bar is needed. AddNotes fixes how many lines fit,
// so the expected positions follow from the line counts, and BoxPixels lets two scroll states be
// compared as images.
class FieldScrollBarTest : public FieldsTest {
protected:
    // A notes field whose value box holds `shown` whole lines.
    ObjSlot* AddNotes(int shown) {
        ObjSlot* s = Slot(AddField(kNotes, Px(20), Px(20)));
        FldObjData* d = FldData(s);
        // The extra quarter line is too small to count as a line: with 4 shown, the box is 4.25
        // line heights tall and lineCount still comes out as 4.
        s->rect.bottom = s->rect.top + shown * d->lineHeight + d->lineHeight / 4;
        // The rectangle was changed directly, so the layout must be worked out again before
        // lineCount is read.
        FldObjLayoutLabel(s, true);
        EXPECT_EQ(d->lineCount, shown);
        return s;
    }
    static std::string Lines(int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i) text += (i > from ? "\n" : "") + std::string("line ") + std::to_string(i);
        return text;
    }
    // The value box's client pixels (the first `lines` text lines).
    std::vector<uint32_t> BoxPixels(ObjSlot* s, int lines) {
        LRect box{};
        ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
        // The height comes from the line height and not from the box, which keeps a partly shown
        // line at the bottom out of the comparison.
        const int top = ToPx(box.top), height = ToPx(lines * FldData(s)->lineHeight);
        // One read of the window's image for the whole box (as Pixel reads it).
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(platform::GetWindowImage(owner_, pixels, w, h));
        POINT o{0, 0};
        // The image is indexed from the window's top left corner, while the box is in pane client
        // pixels. Taking the pane's origin to screen coordinates and subtracting the window's
        // gives the offset between them.
        ClientToScreen(pane_, &o);
        RECT wr{};
        GetWindowRect(owner_, &wr);
        std::vector<uint32_t> out;
        for (int y = top + 1; y < top + height; ++y)
            for (int x = ToPx(box.left) + 1; x < ToPx(box.right) - 1; ++x) {
                const int px = o.x - wr.left + x, py = o.y - wr.top + y;
                const bool inside = px >= 0 && py >= 0 && px < w && py < h;
                // A point outside the image still adds an entry, so the results keep one length
                // for one box. The filler has its top byte set and can never equal a masked pixel.
                out.push_back(inside ? pixels[static_cast<size_t>(py) * w + px] & 0xFFFFFF : 0xDEADBEEF);
            }
        return out;
    }
    static RECT PlaceOf(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        // A null source means screen coordinates. Both corners are converted to the parent's
        // client area, where they can be compared with the object's box in pixels.
        MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

TEST_F(FieldScrollBarTest, PaintingGivesALongMultiLineTextABarWithTheHiddenLinesAsRange) {
    struct Case {
        const char* what;
        uint32_t field;
        int shown;        // whole lines of the value box (0: a one-line field)
        int textLines;
        bool ownLookup;
        int rangeTop;     // -1: no bar
    } cases[] = {
        {"10 lines, room for 4", kNotes, 4, 10, false, 6},
        {"5 lines, room for 4", kNotes, 4, 5, false, 1},
        {"the text fits", kNotes, 4, 3, false, -1},
        {"a one-line field", kName, 0, 10, false, -1},
        {"a field presenting its own list", kNotes, 4, 10, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        records_.values[c.field] = Lines(0, c.textLines);
        ObjSlot* s = c.shown ? AddNotes(c.shown) : Slot(AddField(c.field, Px(20), Px(20)));
        FldObjData* d = FldData(s);
        // Set before the painting, since that is when the field's kind decides against a bar even
        // though 6 lines are hidden.
        if (c.ownLookup) d->lookup[0] = kName;
        Repaint();
        if (c.rangeTop < 0) {
            EXPECT_EQ(d->scrollBar, nullptr);
        } else {
            ASSERT_NE(d->scrollBar, nullptr);
            EXPECT_TRUE(IsWindowVisible(d->scrollBar));
            EXPECT_EQ(GetParent(d->scrollBar), pane_);
            int low = -1, high = -1;
            GetScrollRange(d->scrollBar, SB_CTL, &low, &high);
            EXPECT_EQ(low, 0);
            // The highest position is the number of lines that do not fit: 10 lines with room for
            // 4 give 6, and 5 lines give 1.
            EXPECT_EQ(high, c.rangeTop);
            EXPECT_EQ(GetScrollPos(d->scrollBar, SB_CTL), 0);
            // Right of the value box grown by 2 pixels, 12 wide, as high.
            LRect box{};
            ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
            const RECT at = PlaceOf(d->scrollBar);
            EXPECT_EQ(at.left, ToPx(box.right) + 2);
            EXPECT_EQ(at.right - at.left, 12);
            EXPECT_EQ(at.top, ToPx(box.top) - 2);
            EXPECT_EQ(at.bottom, ToPx(box.bottom) + 2);
            EXPECT_EQ(FldScrollBarObject(d->scrollBar), ObjSlotIndex(s));
            // Painted again: still the one bar.
            HWND bar = d->scrollBar;
            Repaint();
            EXPECT_EQ(d->scrollBar, bar);
        }
        // The next case puts its field at the same place, so this one has to go first.
        ObjRemoveFromLayout(Layout(), ObjSlotIndex(s), false, true);
    }
}

TEST_F(FieldScrollBarTest, ScrollingTheBarPaintsTheTextFromItsLine) {
    records_.values[kNotes] = Lines(0, 10);
    ObjSlot* s = AddNotes(4);
    FldObjData* d = FldData(s);
    Repaint();
    HWND bar = d->scrollBar;
    ASSERT_NE(bar, nullptr);
    const std::vector<uint32_t> top = BoxPixels(s, 3);
    // If the box were blank, the image comparisons below could agree without showing anything
    // about scrolling.
    ASSERT_GT(std::count_if(top.begin(), top.end(), [](uint32_t p) { return p != 0xFFFFFF; }), 0) << "text drawn";

    struct Step {
        int code, thumb, position;
    } steps[] = {
        {SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 4}, {SB_PAGEDOWN, 0, 6}, {SB_LINEDOWN, 0, 6},
        {SB_LINEUP, 0, 5},   {SB_THUMBPOSITION, 2, 2}, {SB_TOP, 0, 0},  {SB_BOTTOM, 0, 6},
    };
    // Each step starts where the one before ended. A page moves 3 lines, one less than the 4
    // shown: 1 goes to 4, then 7 is held at the limit 6, where another line down changes nothing.
    for (const Step& step : steps) {
        EXPECT_TRUE(FldScrollBarScroll(bar, step.code, step.thumb));
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), step.position) << step.code;
    }
    // One line down shows what a text starting at its second line shows.
    FldScrollBarScroll(bar, SB_TOP, 0);
    EXPECT_EQ(BoxPixels(s, 3), top) << "back at the top, the first lines again";
    FldScrollBarScroll(bar, SB_LINEDOWN, 0);
    const std::vector<uint32_t> scrolled = BoxPixels(s, 3);
    EXPECT_NE(scrolled, top);
    EXPECT_EQ(d->scrollBar, bar) << "a scrolled text still does not fit: the bar stays";
    ObjSend(s, kFldMsgHideAux, 0);   // as before a record change: back to 0, hidden
    records_.values[kNotes] = Lines(1, 10);
    Repaint();
    EXPECT_EQ(BoxPixels(s, 3), scrolled);
    EXPECT_TRUE(IsWindowVisible(bar)) << "shown again by the painting";

    // Not a field's bar: not taken.
    HWND other = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 12, 40, pane_, nullptr, nullptr, nullptr);
    // Index 0 stands for no object, as it does at the end of an object chain.
    EXPECT_EQ(FldScrollBarObject(other), 0);
    EXPECT_FALSE(FldScrollBarScroll(other, SB_LINEDOWN, 0));
    DestroyWindow(other);
}

TEST_F(FieldScrollBarTest, TheBarFollowsTheObjectAndDiesWithIt) {
    records_.values[kNotes] = Lines(0, 10);
    ObjSlot* s = AddNotes(4);
    FldObjData* d = FldData(s);
    Repaint();
    HWND bar = d->scrollBar;
    ASSERT_NE(bar, nullptr);
    const RECT before = PlaceOf(bar);
    const int32_t dx = Px(30), dy = Px(16);
    // Moves the object by 30 and 16 pixels in layout units. The value box follows once the label
    // is laid out again, and the repaint then places the existing bar beside it.
    s->rect = LRect{s->rect.left + dx, s->rect.top + dy, s->rect.right + dx, s->rect.bottom + dy};
    FldObjLayoutLabel(s, true);
    Repaint();
    EXPECT_EQ(d->scrollBar, bar);
    const RECT after = PlaceOf(bar);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 16);
    // A hidden bar is not placed unless it is to be shown.
    ShowWindow(bar, SW_HIDE);
    s->rect = LRect{s->rect.left + dx, s->rect.top, s->rect.right + dx, s->rect.bottom};
    ObjSend(s, kFldMsgPlaceAux, 0, 11);
    EXPECT_EQ(PlaceOf(bar).left, after.left);
    ObjSend(s, kFldMsgPlaceAux, kFldAuxShow, 11);
    // The distance is taken from the place before the hidden move, so 30 shows that the bar caught
    // up with the object's current rectangle in one go.
    EXPECT_EQ(PlaceOf(bar).left - after.left, 30);
    EXPECT_TRUE(IsWindowVisible(bar));
    ObjRemoveFromLayout(Layout(), ObjSlotIndex(s), false, true);
    // Checks the handle copied earlier, so nothing is read from the object's data after its
    // removal.
    EXPECT_FALSE(IsWindow(bar)) << "destroyed with the object";
}

TEST_F(FieldScrollBarTest, TheBarAndTheEditWindowScrollTogether) {
    records_.values[kNotes] = Lines(0, 10);
    ObjSlot* s = AddNotes(4);
    FldObjData* d = FldData(s);
    Repaint();
    HWND bar = d->scrollBar;
    ASSERT_NE(bar, nullptr);
    LRect box{};
    ObjSend(s, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    const int line = ToPx(d->lineHeight);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, ToPx(box.left), ToPx(box.top),
                                ToPx(box.right - box.left), 4 * line, pane_, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    std::string text;
    // An edit control breaks lines at a carriage return and line feed, unlike the record text,
    // which uses a line feed alone.
    for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\r\n";
    SetWindowTextA(edit, text.c_str());
    // Moves the bar to 1 before linking. The 0 expected afterwards can then only come from the
    // edit window, which is still at its first line.
    FldScrollBarScroll(bar, SB_LINEDOWN, 0);
    FldScrollBarLinkEdit(s, edit);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0) << "the bar takes the edit window's first line";

    FldScrollBarScroll(bar, SB_LINEDOWN, 0);
    FldScrollBarScroll(bar, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2) << "the bar scrolls the edit window";
    // A negative count scrolls up, taking the first visible line from 2 to 1. The sync call then
    // carries that line over to the bar.
    SendMessageA(edit, EM_LINESCROLL, 0, -1);
    FldEditScrollSync(edit);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 1) << "and follows it";

    FldScrollBarLinkEdit(s, nullptr);
    FldScrollBarScroll(bar, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1) << "unlinked: the edit window stays";
    SendMessageA(edit, EM_LINESCROLL, 0, 3);
    FldEditScrollSync(edit);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 2);
    DestroyWindow(edit);
}

}  // namespace
}  // namespace fieldtest
