/*
 * Scrolls the repeating panels of a layout's body, selects and adds rows in them, and keeps the
 * field editor on its row. The panels' rows are not stored as a list: each question about them is
 * answered by walking the records on a copy of a row, through one shared pair of first and next
 * moves. Scrolling changes the panel's state in the browse state, then its bar, the painted area
 * and the editor. Selecting a row writes pending input first, then moves the current row, then
 * records the selection, which the editor's placement reads. Objects with their own scroll bar are
 * handled separately near the end.
 */
#include "panel_scroll.h"

#include <algorithm>
#include <climits>

#include "browse_commit.h"
#include "current_record.h"
#include "field_edit.h"
#include "tab_moves.h"
#include "objects/obj_slots.h"
#include "pane/view_paint.h"
#include "pane/view_pane.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "record_commands.h"
#include "rec_navigation.h"
#include "view_context.h"

namespace browse {

namespace {

constexpr UINT kMsgPlaceEditor = 18;
constexpr WPARAM kPlaceShow = 16;
constexpr WPARAM kPlaceHide = 20;
constexpr char kLinkedControlProp[] = "EC";

// A panel's row stands on a record unless its table has none there.
bool OnRecord(const Row* row, int panel) {
    // A panel whose table number is zero or past the document's tables counts as standing on no
    // record, which ends a walk at its first step.
    DocumentRecord* doc = CurrentDocument();
    const uint16_t table = views::LayoutPanelTable(CurrentLayout(), panel, BrowseMainTable());
    return doc && table && table <= doc->tableCount && app::RecPosStatus(doc, row, table) != app::kRowEmpty;
}
// A move counts only if it also lands on a record, so the loops below can take false as the end of
// the rows.
bool WalkFirst(Row* row, int panel) { return app::RecMoveFirstForPanel(row, panel) != 0 && OnRecord(row, panel); }
bool WalkNext(Row* row, int panel) { return app::RecMoveNextForPanel(row, panel) != 0 && OnRecord(row, panel); }

// One walk is shared by all panels and views of the process; it starts with the record moves above
// and stays until another is installed.
PanelRecordWalk& Walk() {
    static PanelRecordWalk walk{&WalkFirst, &WalkNext};
    return walk;
}

// The row a panel's scroll wants first, before the records are walked;
// false for codes that do not move (the thumb tracking among them).
bool WantedFirstRow(int code, int first, int shown, int thumb, int* wanted) {
    // The results are raw: a line up from row 0 gives -1, and the bottom gives INT_MAX.
    // PanelScrollBy clamps them, the upper end only once its walk has met the end of the records.
    switch (code) {
        case SB_LINEUP: *wanted = first - 1; return true;
        case SB_LINEDOWN: *wanted = first + 1; return true;
        case SB_PAGEUP: *wanted = first - shown; return true;
        case SB_PAGEDOWN: *wanted = first + shown; return true;
        case SB_THUMBPOSITION: *wanted = thumb; return true;
        case SB_TOP: *wanted = 0; return true;
        case SB_BOTTOM: *wanted = INT_MAX; return true;
        default: return false;
    }
}

// Sets a panel bar's range and thumb from its state.
void SetBar(const PanelScrollState& s, uint16_t shown) {
    if (!s.bar) return;
    const PanelBarRange range = PanelBarRangeFor(s.counted, shown, (s.flags & kPanelMore) != 0);
    // The range is set without a redraw, so the bar is drawn once, by the position call.
    SetScrollRange(s.bar, SB_CTL, range.low, range.high, FALSE);
    SetScrollPos(s.bar, SB_CTL, s.firstRow, TRUE);
}

// Layout units become pixels by taking off the origin, dividing by the scale and converting from
// 1440 units an inch: 23040 units from the origin at scale 16 and 96 dpi give 96 pixels. The extra
// pixel at the right and bottom makes up for truncation and for edges that InvalidateRect leaves
// out.
void InvalidatePanel(const views::PartRecord* panel) {
    HWND pane = app::CurrentView().window;
    const views::ViewInstance* v = CurrentInstance();
    if (!pane || !panel || !v) return;
    const int32_t scale = v->scale ? static_cast<int32_t>(v->scale) : 16;
    HDC dc = GetDC(pane);
    const int dpiX = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSX)) : 96;
    const int dpiY = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSY)) : 96;
    if (dc) ReleaseDC(pane, dc);
    auto px = [&](int32_t units, int32_t origin, int dpi) { return (units - origin) / scale * dpi / 1440; };
    const RECT r{px(panel->rect.left, v->origin[0], dpiX), px(panel->rect.top, v->origin[1], dpiY),
                 px(panel->rect.right, v->origin[0], dpiX) + 1, px(panel->rect.bottom, v->origin[1], dpiY) + 1};
    // A panel without a fill of its own needs the background erased, or the old rows would show
    // through the new ones.
    const bool opaque = !views::ColourIsNone(panel->style.fillColour);
    InvalidateRect(pane, &r, !opaque || (panel->kind & 0x10) ? TRUE : FALSE);
}

}  // namespace

void InstallPanelRecordWalk(const PanelRecordWalk& walk) {
    // A pair with either move missing is replaced as a whole by the default one, so the installed
    // walk can be called without a test.
    Walk() = walk.first && walk.next ? walk : PanelRecordWalk{&WalkFirst, &WalkNext};
}

const PanelRecordWalk& InstalledPanelRecordWalk() { return Walk(); }

// Works out the new first row by walking, then walks again to fetch its record. With first row 4,
// 3 shown and 8 records, a page down wants row 7 and looks for 10 rows; the walk ends at 8, so the
// first row becomes 5. The result tells whether the first row changed; the count and the kept
// record may be renewed even when it is false.
bool PanelScrollBy(PanelScrollState& s, const Row* record, int panel, uint16_t shown, int code, int thumb,
                   const PanelRecordWalk& walk) {
    int target = 0;
    if (!WantedFirstRow(code, s.firstRow, shown, thumb, &target)) return false;
    target = std::max(0, target);
    DocumentRecord* doc = CurrentDocument();
    if (!record || !doc || !walk.first || !walk.next) return false;
    // The walk moves its row, so it runs on a copy and the caller's record stays where it is.
    Row* row = app::RecPosDuplicateFor(doc, record);
    if (!row) return false;
    // Walk until the rows to show are met, or the end of the records.
    const int64_t needed = code == SB_BOTTOM ? INT64_MAX : int64_t{target} + std::max<uint16_t>(shown, 1);
    int64_t n = 0;
    // The end is known only when a move fails. Stopping at the needed number of rows leaves open
    // whether more follow.
    bool end = false;
    for (bool ok = walk.first(row, panel);; ok = walk.next(row, panel)) {
        if (!ok) {
            end = true;
            break;
        }
        if (++n >= needed) break;
    }
    const uint16_t counted = static_cast<uint16_t>(std::min<int64_t>(n, UINT16_MAX));
    // A walk that met the end gives the exact count, which may be lower than before, and the first
    // row is pulled back so that the last page stays full. With fewer records than shown rows it
    // becomes 0.
    if (end) {
        s.counted = counted;
        s.flags &= static_cast<uint16_t>(~kPanelMore);
        target = std::min(target, std::max(0, static_cast<int>(counted) - static_cast<int>(shown)));
    } else if (counted > s.counted) {
        // A walk that stopped early proves only a minimum, so it may raise the count but not lower
        // it.
        s.counted = counted;
        s.flags |= kPanelMore;
    }
    // The record of the first shown row.
    app::RecPosFree(s.firstRecord);
    s.firstRecord = nullptr;
    // The copy now stands where the counting stopped, so the walk restarts from the first record.
    // On success the state takes ownership of the copy and frees it at the next scroll; with no
    // such row it is freed here and the state keeps null.
    bool ok = walk.first(row, panel);
    for (int i = 0; ok && i < target; ++i) ok = walk.next(row, panel);
    if (ok) s.firstRecord = row;
    else app::RecPosFree(row);
    // Compared before the old first row is overwritten.
    const bool moved = target != s.firstRow;
    s.firstRow = static_cast<uint16_t>(target);
    return moved;
}

// Rows count from 0: row 2 exists if the first move and two next moves succeed.
bool PanelHasRow(const Row* record, int panel, uint16_t wanted, const PanelRecordWalk& walk) {
    DocumentRecord* doc = CurrentDocument();
    if (!record || !doc || !walk.first || !walk.next) return false;
    Row* row = app::RecPosDuplicateFor(doc, record);
    if (!row) return false;
    bool ok = walk.first(row, panel);
    for (uint16_t i = 0; ok && i < wanted; ++i) ok = walk.next(row, panel);
    app::RecPosFree(row);
    return ok;
}

int PanelIndexOfBar(HWND bar) {
    BrowseState* b = CurrentBrowse();
    // A null bar is refused up front, since a panel state without a bar would match it.
    if (!b || !bar) return -1;
    for (int i = 0; i < kMaxRepeatingPanels; ++i)
        if (b->panels[i].bar == bar) return i;
    return -1;
}

int PanelIndexOf(const views::PartRecord* panel) {
    if (!panel) return -1;
    for (int i = 0; i < kMaxRepeatingPanels; ++i) {
        const views::PartRecord* p = BodyRepeatingPanel(i);
        // The search stops at the first index without a panel, so the index returned is also the
        // panel's place in the browse state's list.
        if (!p) return -1;
        if (p == panel) return i;
    }
    return -1;
}

bool PanelScroll(int index, int code, int thumb) {
    BrowseState* b = CurrentBrowse();
    views::PartRecord* panel = BodyRepeatingPanel(index);
    const Row* current = CurrentRow();
    if (!b || !panel || !current) return false;
    PanelScrollState& s = b->panels[index];
    const uint16_t shown = PanelShownRows(panel);
    const bool moved = PanelScrollBy(s, current, PanelNumber(index), shown, code, thumb, Walk());
    // The bar is set even when the first row stays, because the walk may have changed the count or
    // the thumb may have been dragged past the last page.
    SetBar(s, shown);
    if (!moved) return false;
    InvalidatePanel(panel);
    // The editor is a window of its own and does not move with the repainted rows, so it is placed
    // again if its field lies in this panel.
    if (const views::ObjSlot* edited = FieldInEditSlot(); edited && edited->part.part == panel)
        ViewPlaceFieldEditor(true, false);
    return true;
}

bool PanelStepRow(views::PartRecord* panel, int direction) {
    BrowseState* b = CurrentBrowse();
    const int index = PanelIndexOf(panel);
    const Row* current = CurrentRow();
    if (!b || index < 0 || !current || (direction != 1 && direction != -1)) return false;
    // If the selection is in another panel, the step starts from row 0: down goes to row 1, and up
    // fails. The row is looked up before selecting, so a step past the end does not commit
    // anything.
    const int row = (b->rowPanel == index ? b->panelRow : 0) + direction;
    if (row < 0 || !PanelHasRow(current, PanelNumber(index), static_cast<uint16_t>(row), Walk())) return false;
    return PanelSelectRow(index, static_cast<uint16_t>(row));
}

// Returns 0 for a panel without a valid table or over the main table. Selecting a row there does
// not move the current row.
uint16_t PanelOwnTable(int index) {
    DocumentRecord* doc = CurrentDocument();
    const uint16_t table = views::LayoutPanelTable(CurrentLayout(), PanelNumber(index), BrowseMainTable());
    return doc && table && table <= doc->tableCount && table != BrowseMainTable() ? table : 0;
}

namespace {

// The current row moved onto row `row` of a panel's records; false when the
// panel has no such row.
bool PositionCurrentRow(int index, uint16_t row) {
    DocumentRecord* doc = CurrentDocument();
    Row* current = CurrentRow();
    if (!doc || !current) return false;
    // The steps run on a copy, and the current row is overwritten only once the wanted row is
    // reached, so a failure leaves it untouched.
    Row* moved = app::RecPosDuplicateFor(doc, current);
    if (!moved) return false;
    const PanelRecordWalk& walk = Walk();
    bool ok = walk.first(moved, PanelNumber(index));
    for (uint16_t i = 0; ok && i < row; ++i) ok = walk.next(moved, PanelNumber(index));
    if (ok) app::RecPosCopyFor(doc, current, moved);
    app::RecPosFree(moved);
    return ok;
}

}  // namespace

// Returns false, with the old selection kept, if the commit is refused or the panel has no such
// row. The selection is recorded after both steps have succeeded.
bool PanelSelectRow(int index, uint16_t row) {
    BrowseState* b = CurrentBrowse();
    views::PartRecord* panel = BodyRepeatingPanel(index);
    if (!b || !panel) return false;
    if (InFindMode()) {
        // A find request's panel row is part of the request: nothing to
        // write or to position, and the panel shows it on its first row.
        PanelScrollState& s = b->panels[index];
        s.firstRow = 0;
        app::RecPosFree(s.firstRecord);
        s.firstRecord = nullptr;
        b->rowPanel = index;
        b->panelRow = row;
        ViewPlaceFieldEditor(true, false);
        return true;
    }
    if (PanelOwnTable(index)) {
        // Another related record: what was typed into the one left is
        // written first.
        const bool other = b->rowPanel != index || b->panelRow != row;
        // Must come before the current row is moved, while it still stands on the record being
        // left. Selecting the same row again skips the commit but still positions the row.
        if (other && !CommitCurrent(1, 0)) return false;
        if (!PositionCurrentRow(index, row)) return false;
        if (HWND pane = app::CurrentView().window) views::ViewInvalidatePanels(pane);
    }
    b->rowPanel = index;
    b->panelRow = row;
    // The row stays among the shown ones.
    const PanelScrollState& s = b->panels[index];
    // Scrolls just far enough: with 4 rows shown from row 0, selecting row 6 makes row 3 the
    // first, so rows 3 to 6 show. At least one shown row is assumed, else the row would be
    // scrolled out above the panel.
    const uint16_t shown = std::max<uint16_t>(1, PanelShownRows(panel));
    if (row < s.firstRow) PanelScroll(index, SB_THUMBPOSITION, row);
    else if (row >= s.firstRow + shown) PanelScroll(index, SB_THUMBPOSITION, row - shown + 1);
    ViewPlaceFieldEditor(true, false);
    return true;
}

bool PanelSelectHitRow(const views::HitRecord& hit) {
    const int index = PanelIndexOf(hit.panel);
    // A hit outside the panels' rows leaves nothing to select and counts as success; false means
    // that the selection itself was refused.
    if (index < 0 || hit.panelRow < 0) return true;
    return PanelSelectRow(index, static_cast<uint16_t>(hit.panelRow));
}

uint16_t PanelShowNewRow(int index, uint16_t rowsBefore) {
    BrowseState* b = CurrentBrowse();
    views::PartRecord* panel = BodyRepeatingPanel(index);
    if (!b || !panel) return 0;
    PanelScrollState& s = b->panels[index];
    const uint16_t shown = PanelShownRows(panel);
    const uint16_t first = PanelFirstRowForNewRow(rowsBefore, shown, s.firstRow);
    // The new record counts as one more row of the panel.
    s.counted = std::max<uint16_t>(s.counted, static_cast<uint16_t>(rowsBefore + 1));
    if (first != s.firstRow) {
        s.firstRow = first;
        InvalidatePanel(panel);
    }
    SetBar(s, shown);
    b->rowPanel = index;
    // Rows count from 0, so the number of rows before the new one is its own index: after 5 rows
    // it is row 5, and the count is at least 6.
    b->panelRow = rowsBefore;
    return first;
}

uint16_t PanelCountRows(const Row* record, int panel, const PanelRecordWalk& walk) {
    DocumentRecord* doc = CurrentDocument();
    if (!record || !doc || !walk.first || !walk.next) return 0;
    Row* row = app::RecPosDuplicateFor(doc, record);
    if (!row) return 0;
    // A new record being entered ends the rows counted (it comes after them).
    const uint16_t table = views::LayoutPanelTable(CurrentLayout(), panel, BrowseMainTable());
    // The test for a new record applies only to a panel over a related table; in a panel over the
    // main table such a row does not end the count.
    const bool own = table && table <= doc->tableCount && table != BrowseMainTable();
    uint16_t n = 0;
    for (bool ok = walk.first(row, panel); ok && n < UINT16_MAX; ok = walk.next(row, panel)) {
        // With three stored records and one being entered the result is 3, which PanelEnterNewRow
        // passes on as the new row's index.
        if (own && app::RecPosStatus(doc, row, table) == app::kRowNew) break;
        ++n;
    }
    app::RecPosFree(row);
    return n;
}

uint16_t PanelEnterNewRow(int index) {
    views::PartRecord* panel = BodyRepeatingPanel(index);
    const Row* current = CurrentRow();
    if (!panel || !current) return 0;
    // Needed here because PanelShowNewRow repaints only when the first row changes, and a new row
    // may appear without any scrolling.
    InvalidatePanel(panel);
    const uint16_t first = PanelShowNewRow(index, PanelCountRows(current, PanelNumber(index), Walk()));
    // Editing starts in the panel's first field in tab order. It must begin before the editor is
    // placed, since placing does nothing without a field in edit, and after the new row is
    // selected, since that row decides the position.
    if (const uint16_t field = views::FldNextInTabOrder(0, panel, nullptr)) {
        views::ViewBeginFieldEdit(field, true);
        ViewPlaceFieldEditor(true, false);
    }
    return first;
}

int ObjScrollTarget(int code, int position, int thumb, int shownLines, int rangeMax) {
    // A page is one line less than shown, so one line stays in sight: 5 shown lines page by 4. It
    // is at least 1, so a one-line object still moves.
    return views::ScrollCodeTarget(code, position, 1, std::max(1, shownLines - 1), rangeMax, thumb);
}

bool ObjScrollBarScroll(uint16_t object, HWND bar, int code, int thumb, int shownLines) {
    if (!bar) return false;
    int low = 0, high = 0;
    GetScrollRange(bar, SB_CTL, &low, &high);
    // The bar itself holds the position, so the old one is read before the new one is set; the
    // text control below needs the difference.
    const int before = GetScrollPos(bar, SB_CTL);
    const int target = ObjScrollTarget(code, before, thumb, shownLines, high);
    if (target == before) return false;
    SetScrollPos(bar, SB_CTL, target, TRUE);
    if (auto control = static_cast<HWND>(GetPropA(bar, kLinkedControlProp))) {
        // A text control scrolls its lines along with the bar.
        SendMessageA(control, EM_LINESCROLL, 0, target - before);
        // EM_LINESCROLL takes a relative number of lines: going from position 4 to 9 sends 5.
        return true;
    }
    views::LayoutRecord* l = CurrentLayout();
    if (l && l->current.objects && object && object < l->current.capacity) {
        views::ObjSlot* s = &l->current.objects[object];
        views::ObjSend(s, views::OM_INVALIDATE, views::ColourIsNone(s->style.fillColour) ? 1 : 0);
    }
    // Paints at once, so the object follows the bar without waiting for the next paint message.
    if (HWND pane = app::CurrentView().window) UpdateWindow(pane);
    return true;
}

// Shows the edit window over its field's selected row, or hides it when asked to or when that row
// is scrolled out of the panel. Without a field in edit or an edit window it does nothing.
void ViewPlaceFieldEditor(bool, bool hidden) {
    views::ViewInstance* v = CurrentInstance();
    BrowseState* b = CurrentBrowse();
    views::ObjSlot* s = FieldInEditSlot();
    if (!v || !b || !s || !v->editWindow) return;
    int32_t rowOffset = 0;
    if (const int index = PanelIndexOf(s->part.part); index >= 0) {
        const PanelScrollState& p = b->panels[index];
        const uint16_t shown = PanelShownRows(s->part.part);
        const uint16_t row = b->rowPanel == index ? b->panelRow : 0;
        if (row < p.firstRow || row >= p.firstRow + shown) hidden = true;
        // The field's box is that of the first shown row, so the editor moves down by the rows
        // between. With first row 3, selected row 5 and a row height of 2880 the offset is 5760,
        // which at scale 16 and 96 dpi is 24 pixels.
        rowOffset = (row - p.firstRow) * PanelRowHeight(s->part.part);
    }
    if (hidden) {
        views::ObjSend(s, kMsgPlaceEditor, kPlaceHide);
        ShowWindow(v->editWindow, SW_HIDE);
        return;
    }
    views::ObjSend(s, kMsgPlaceEditor, kPlaceShow, reinterpret_cast<LPARAM>(v->recordState));
    // The value box in window units at the current origin, moved down by
    // the panel rows above the field's row.
    views::LRect box{};
    views::ObjSend(s, views::OM_GETRECT, 0x40 | 0x2, reinterpret_cast<LPARAM>(&box));
    HWND pane = GetParent(v->editWindow);
    HDC dc = pane ? GetDC(pane) : nullptr;
    const int dpiX = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSX)) : 96;
    const int dpiY = dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSY)) : 96;
    if (dc) ReleaseDC(pane, dc);
    const int32_t scale = v->scale ? static_cast<int32_t>(v->scale) : 16;
    const int x = box.left * dpiX / 1440;
    // The box already comes in scaled units, while the row offset is still in layout units, so
    // only the offset is divided by the scale.
    const int y = (box.top + rowOffset / scale) * dpiY / 1440;
    RECT now{};
    // Read only for the window's size, which stays as it is; the screen position is not used.
    GetWindowRect(v->editWindow, &now);
    MoveWindow(v->editWindow, x, y, now.right - now.left, now.bottom - now.top, TRUE);
    ShowWindow(v->editWindow, SW_SHOW);
}

}  // namespace browse
