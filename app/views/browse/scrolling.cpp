/*
 * Keeps the scroll bar of each repeating panel in step with the record shown, and draws the mark
 * around the current row. A change of record zeroes the panels' cached counts, which makes the bar
 * update walk the related records again; the count then decides whether a bar exists and gives its
 * range. Window, count, first row and first record's row buffer live together in the browse
 * state's panel entry and are dropped together when no bar is wanted. Later updates reuse the
 * cached count.
 */
#include "scrolling.h"

#include <algorithm>

#include "neighbours.h"
#include "panel_scroll.h"
#include "pane/view_paint.h"
#include "platform/win_user.h"
#include "rec_navigation.h"
#include "view_context.h"

namespace browse {

namespace {

constexpr int kBarWidth = 12;
constexpr COLORREF kRowMarkColour = 0xFF0000;   // blue as a Windows colour
constexpr uint16_t kShownRowsMask = 0xFF;


}  // namespace

views::PartRecord* BodyRepeatingPanel(int index) { return views::LayoutRepeatingPanel(CurrentLayout(), index); }

uint16_t PanelShownRows(const views::PartRecord* panel) {
    return panel ? static_cast<uint16_t>(panel->kind & kShownRowsMask) : 0;
}

int32_t PanelRowHeight(const views::PartRecord* panel) {
    // As the paint walk lays the rows out: one block of the panel a row.
    const views::LRect block =
        views::PartBandRect(CurrentLayout(), const_cast<views::PartRecord*>(panel), views::kPartPanel, 0);
    // At least 1 even for a block of no height, so the result can be divided by.
    return std::max<int32_t>(1, block.bottom - block.top);
}

// With 4 rows shown, 10 records in all give 0 .. 6, 13 with more beyond give 0 .. 21, and 3 give 0
// .. 0.
PanelBarRange PanelBarRangeFor(uint16_t counted, uint16_t shown, bool more) {
    if (more) return PanelBarRange{0, counted + 2 * shown};
    if (counted <= shown) return PanelBarRange{0, 0};
    return PanelBarRange{0, counted - shown};
}

uint16_t PanelCountRecords(const Row* record, int panel, uint16_t shown, const PanelRecordWalk& walk, bool* more) {
    if (more) *more = false;
    DocumentRecord* doc = CurrentDocument();
    if (!record || !doc || !walk.first || !walk.next) return 0;
    // Stepping moves the row, so the walk runs on a duplicate, freed below, and the caller's
    // record stays where it is.
    Row* row = app::RecPosDuplicateFor(doc, record);
    if (!row) return 0;
    const uint16_t limit = PanelCountLimit(shown);
    uint16_t count = 0;
    for (bool ok = walk.first(row, panel); ok; ok = walk.next(row, panel)) {
        // With 4 rows shown the limit is 12: the thirteenth record sets more and ends the walk, so
        // a long relation is not read to its end.
        if (++count > limit) {
            if (more) *more = true;
            break;
        }
    }
    app::RecPosFree(row);
    return count;
}

void PanelUpdateScrollBar(const Row* record, int index, uint16_t firstRow, bool set) {
    BrowseState* b = CurrentBrowse();
    views::PartRecord* panel = BodyRepeatingPanel(index);
    if (!b || !panel || index < 0 || index >= kMaxRepeatingPanels) return;
    PanelScrollState& s = b->panels[index];
    const uint16_t shown = static_cast<uint16_t>(panel->kind & kShownRowsMask);
    // A zero count stands for not yet counted, so a record without related records is walked again
    // at each call with set.
    if (record && s.counted == 0 && set) {
        bool more = false;
        s.counted = PanelCountRecords(record, PanelNumber(index), shown, InstalledPanelRecordWalk(), &more);
        s.flags = more ? kPanelMore : 0;
    }
    const views::ViewInstance* v = CurrentInstance();
    const bool pageView = InPageView();
    HWND pane = app::CurrentView().window;
    const bool wanted = record && !pageView && v && v->scale == 16 && s.counted > shown && pane;
    if (!wanted) {
        if (s.bar) DestroyWindow(s.bar);
        // Freed before the entry is reset, since the reset drops the pointer; the cleared count
        // makes the next call with set count afresh.
        app::RecPosFree(s.firstRecord);
        s = PanelScrollState{};
        return;
    }
    // The bar stands against the panel's right edge, inset by one pixel.
    const views::LRect& r = panel->rect;
    const int scale = v->scale ? static_cast<int>(v->scale) : 16;
    // Layout units to pixels: at scale 16 a distance of 4800 from the origin gives 4800 / 16 / 15
    // = 20, less the inset 19.
    const int right = (r.right - v->origin[0]) / scale / 15 - 1;
    const int top = (r.top - v->origin[1]) / scale / 15 + 1;
    const int height = std::max(1, (r.bottom - r.top) / scale / 15 - 2);
    if (!s.bar) {
        s.bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, right - kBarWidth, top, kBarWidth,
                                height, pane, nullptr, nullptr, nullptr);
    } else {
        MoveWindow(s.bar, right - kBarWidth, top, kBarWidth, height, FALSE);
    }
    s.firstRow = firstRow;
    const PanelBarRange range = PanelBarRangeFor(s.counted, shown, (s.flags & kPanelMore) != 0);
    if (s.bar) {
        const bool design = v->mode & views::kViewModeDesign;
        SetScrollRange(s.bar, SB_CTL, range.low, range.high, FALSE);
        // Set after the range, because Windows keeps the position within the range in force; this
        // call also does the redraw the range call left out.
        SetScrollPos(s.bar, SB_CTL, firstRow, TRUE);
        EnableWindow(s.bar, design ? FALSE : TRUE);
    }
}

void PanelsFollowCurrentRecord() {
    BrowseState* b = CurrentBrowse();
    if (!b) return;
    const Row* current = CurrentRow();
    for (int i = 0; i < kMaxRepeatingPanels && BodyRepeatingPanel(i); ++i) {
        PanelScrollState& s = b->panels[i];
        s.counted = 0;
        s.flags = 0;
        s.firstRow = 0;
        // The rows start again at the new record's first related record.
        app::RecPosFree(s.firstRecord);
        s.firstRecord = nullptr;
        PanelUpdateScrollBar(current, i, 0, true);
    }
    b->rowPanel = -1;
    b->panelRow = 0;
}

void ViewDrawCurrentRowMark(HDC dc, const RECT& row, int textMargin) {
    if (!dc) return;
    const int width = std::max(1, 2 * textMargin);
    HPEN pen = CreatePen(PS_INSIDEFRAME, width, kRowMarkColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    const int oldRop = SetROP2(dc, R2_NOTXORPEN);
    Rectangle(dc, row.left + textMargin, row.top + textMargin, row.right - textMargin, row.bottom - textMargin);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldBrush);
    // The old pen goes back first: a pen still selected into a device context must not be deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

}  // namespace browse
