// The mouse on a worksheet's body panes and the scrolling of its headers:
// a press makes the cell under it current (a double click edits it, Shift
// extends the selection), dragging selects a block and scrolls near the
// pane's edges, and the scroll bars move a header's first visible entry.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

#include "cell_editor.h"
#include "grid_definition.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "panes.h"
#include "platform/win_user.h"
#include "trace.h"

namespace gridview {
namespace {

using Position = std::unique_ptr<grid::VPos>;

int32_t SpanOf(grid::GridPart* axis, grid::VPos& position) {
    grid::GridItem* item = axis ? axis->ItemAt(position) : nullptr;
    return item ? std::max(0, static_cast<int32_t>(item->GetExtent())) : 0;
}

// Walks a header's visible entries from its first one to the entry whose
// span holds `along` (twips from the pane's start). With `clamp` the walk
// also stops at the first entry reaching past `length`, and a point past
// the axis' end answers its last entry; without, that is no hit (null).
Position EntryAt(const GridHeaderPane& header, int along, int length, bool clamp) {
    grid::GridPart* axis = header.Axis();
    if (!axis || !header.FirstVisible()) return nullptr;
    if (clamp && along <= 0) return header.FirstVisible()->Clone();
    const bool records = axis->TypeCode() == grid::kCodeRecordPart;
    int sum = 0;
    for (AxisWalk at(header); !at.AtEnd(); at.Next()) {
        const int extent = SpanOf(axis, at.At());
        if (extent == 0 && records) break;  // past the last record
        const int before = sum;
        sum += extent;
        if (extent != 0 && along > before && along <= sum) return at.At().Clone();
        if (clamp && sum >= length) return at.At().Clone();
    }
    if (!clamp) return nullptr;
    grid::VPos* last = axis->Last();
    return last ? last->Clone() : nullptr;
}

// The four corners of a block from one cell to another, put in order.
struct Block {
    Position columnFrom, rowFrom, columnTo, rowTo;
};

Block OrderedBlock(const grid::VPos& c0, const grid::VPos& r0, const grid::VPos& c1, const grid::VPos& r1) {
    Block b{c0.Clone(), r0.Clone(), c1.Clone(), r1.Clone()};
    if (b.columnTo->Less(*b.columnFrom)) std::swap(b.columnFrom, b.columnTo);
    if (b.rowTo->Less(*b.rowFrom)) std::swap(b.rowFrom, b.rowTo);
    return b;
}

int MouseX(LPARAM lParam) { return static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))); }
int MouseY(LPARAM lParam) { return static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam))); }

bool SameCell(const grid::VPos* c0, const grid::VPos* r0, const grid::VPos* c1, const grid::VPos* r1) {
    return c0 && r0 && c1 && r1 && const_cast<grid::VPos*>(c0)->Equal(*c1) && const_cast<grid::VPos*>(r0)->Equal(*r1);
}

}  // namespace

// ---- Hit test -------------------------------------------------------------------------

bool GridBodyPane::HitTest(POINT point, bool clamp, Position* column, Position* row) {
    const int px = std::max(1, owner_->PixelTwips());
    const RECT& own = Rect();
    const int width = (own.right - own.left) * px, height = (own.bottom - own.top) * px;
    if (!columns_ || !rows_) return false;
    Position c = EntryAt(*columns_, point.x, width, clamp);
    Position r = (clamp && point.y < 1) ? (rows_->FirstVisible() ? rows_->FirstVisible()->Clone() : nullptr)
                                        : EntryAt(*rows_, point.y, height, clamp);
    if (!c || !r || c->AtEnd() || r->AtEnd()) return false;
    *column = std::move(c);
    *row = std::move(r);
    return true;
}

// ---- Buttons ---------------------------------------------------------------------------

int GridBodyPane::OnButtonDown(PaneMessage& message) {
    const bool doubleClick = message.message == WM_LBUTTONDBLCLK;
    if (message.message != WM_LBUTTONDOWN && !doubleClick) return 0;
    HWND window = owner_->HostWindow();
    if (HWND focus = GetFocus(); focus != window && !IsChild(window, focus)) SetFocus(window);
    const int px = std::max(1, owner_->PixelTwips());
    const POINT at{MouseX(message.lParam) * px, MouseY(message.lParam) * px};
    Position column, row;
    if (!HitTest(at, false, &column, &row)) return 0;
    grid::GridBody* body = owner_->GridBodyPart();
    if (!body) return 0;

    GridBodyPane* current = owner_->CurrentBody();
    const bool extend = (message.wParam & MK_SHIFT) && current && current->IsBody() && body->CurrentColumn() &&
                        body->CurrentRow() && !body->CurrentColumn()->AtEnd() && !body->CurrentRow()->AtEnd();
    if (extend) {
        if (!owner_->EndCellEdit(false)) return 1;
        Block b = OrderedBlock(*body->CurrentColumn(), *body->CurrentRow(), *column, *row);
        const grid::VPos* range[4] = {b.columnFrom.get(), b.rowFrom.get(), b.columnTo.get(), b.rowTo.get()};
        PaneMessage changed{reinterpret_cast<LPARAM>(range), 3, kGridSelectionChanged, window};
        owner_->Input(changed);
        body->SetSelection(range[0], range[1], range[2], range[3]);
        for (int i = 0; i < 4; ++i) owner_->Body(kBodyTopLeft + i)->InvalidateOwnRect(0, FALSE);
    } else {
        // A single click selects the cell; a double click (or any click
        // without the Space-edits option) edits it too.
        int request = 0;
        if (!owner_->IsCrosstab())
            request = (owner_->options & kOptionSpaceEdits) ? (doubleClick ? 2 : 0) : 1;
        if (!owner_->SetCurrentCell(this, *column, *row, request, 0)) return 1;
    }
    if (!doubleClick) {
        // Dragging from here selects a block (and scrolls near the edges).
        SetCapturePane(this);
        mode = kModeSelecting;
        SetTimer(window, kAutoScrollDelayTimer, 50, nullptr);
    }
    return 1;
}

void GridBodyPane::EndMouse(HWND window) {
    if (mode == kModeSelecting) {
        if (CapturePane() == this) ReleaseCapturePane();
        mode = 0;
    }
    KillTimer(window, kAutoScrollDelayTimer);
    KillTimer(window, kAutoScrollTimer);
}

int GridBodyPane::OnButtonUp(PaneMessage& message) {
    if (message.message == WM_RBUTTONUP) return 1;
    EndMouse(owner_->HostWindow());
    return 0;
}

// ---- Dragging ------------------------------------------------------------------------

int GridBodyPane::EdgeTest(POINT point) {
    const int px = std::max(1, owner_->PixelTwips());
    const RECT& own = Rect();
    const int width = (own.right - own.left) * px, height = (own.bottom - own.top) * px;
    const int band = kAutoScrollEdge * px;
    int edges = 0;
    if (point.y < band) edges |= 1;
    else if (point.y > height - band) edges |= 2;
    if (point.x < band) edges |= 4;
    else if (point.x > width - band) edges |= 8;
    return edges;
}

int GridBodyPane::AutoScroll(POINT point) {
    const RECT& own = Rect();
    const int width = own.right - own.left, height = own.bottom - own.top;
    HWND window = owner_->HostWindow();
    // The bars of this pane's half: the second column or row bar for the
    // right and bottom quadrants.
    const int columnBar = columns_ == owner_->Header(kColumnHeader1) ? 1 : 0;
    const int rowBar = rows_ == owner_->Header(kRowHeader1) ? 3 : 2;
    auto send = [&](UINT message, int code, int bar) {
        SendMessageA(window, message, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(owner_->ScrollBar(bar)));
    };
    auto canScroll = [](GridHeaderPane* header, bool forward) {
        grid::VPos* first = header ? header->FirstVisible() : nullptr;
        return first && !first->AtEnd() && (forward ? !first->IsLast() : !first->AtStart());
    };
    int code = 0;
    if (point.x < kAutoScrollEdge && canScroll(columns_, false)) {
        send(WM_HSCROLL, SB_LINEUP, columnBar);
        code = 5;
    } else if (point.x > width - kAutoScrollEdge && canScroll(columns_, true)) {
        send(WM_HSCROLL, SB_LINEDOWN, columnBar);
        code = 9;
    }
    if (point.y < kAutoScrollEdge && canScroll(rows_, false)) {
        send(WM_VSCROLL, SB_LINEUP, rowBar);
        code = 1;
    } else if (point.y > height - kAutoScrollEdge && canScroll(rows_, true)) {
        send(WM_VSCROLL, SB_LINEDOWN, rowBar);
        code = 3;
    }
    return code;
}

int GridBodyPane::OnMouseMove(PaneMessage& message) {
    if (mode != kModeSelecting) return 0;
    grid::GridBody* body = owner_->GridBodyPart();
    if (!body || !body->CurrentColumn() || !body->CurrentRow()) return 1;
    const POINT pixels{MouseX(message.lParam), MouseY(message.lParam)};
    AutoScroll(pixels);
    const int px = std::max(1, owner_->PixelTwips());
    Position column, row;
    if (!HitTest(POINT{pixels.x * px, pixels.y * px}, true, &column, &row)) return 1;
    // The block runs from the current cell to the cell under the point.
    Block b = OrderedBlock(*body->CurrentColumn(), *body->CurrentRow(), *column, *row);
    const grid::VPos* range[4] = {b.columnFrom.get(), b.rowFrom.get(), b.columnTo.get(), b.rowTo.get()};
    const bool same = body->selection[0] &&
                      SameCell(static_cast<const grid::VPos*>(body->selection[0]),
                               static_cast<const grid::VPos*>(body->selection[1]), range[0], range[1]) &&
                      SameCell(static_cast<const grid::VPos*>(body->selection[2]),
                               static_cast<const grid::VPos*>(body->selection[3]), range[2], range[3]);
    if (same) return 1;
    if (!owner_->EndCellEdit(false)) return 1;
    PaneMessage changed{reinterpret_cast<LPARAM>(range), 3, kGridSelectionChanged, owner_->HostWindow()};
    owner_->Input(changed);
    body->SetSelection(range[0], range[1], range[2], range[3]);
    for (int i = 0; i < 4; ++i) owner_->Body(kBodyTopLeft + i)->InvalidateOwnRect(0, FALSE);
    if (app::TraceEnabled())
        app::Trace("grid selection %u %u to %u %u", range[0]->Index(), range[1]->Index(), range[2]->Index(),
                   range[3]->Index());
    return 1;
}

// ---- Header scrolling ------------------------------------------------------------------

bool GridHeaderPane::Scroll(int code, int thumb) {
    if (!axis_ || !firstVisible_ || firstVisible_->AtEnd()) return false;
    const int px = std::max(1, owner_->PixelTwips());
    const RECT& own = Rect();
    const int page = std::max(0, (orientation_ == 1 ? own.right - own.left : own.bottom - own.top) - 1) * px;
    const bool records = axis_->TypeCode() == grid::kCodeRecordPart;
    Position at = firstVisible_->Clone();
    int amount = 0;      // twips the contents moved, positive towards the end
    bool whole = false;  // the whole pane changed (a direct jump)
    switch (code) {
    case SB_LINEUP:
        if (at->AtStart()) break;
        do at->Prev();
        while (!at->AtStart() && SpanOf(axis_, *at) == 0);
        amount = SpanOf(axis_, *at);
        break;
    case SB_PAGEUP: {
        if (at->AtStart()) break;
        const int limit = page - SpanOf(axis_, *at);
        while (amount < limit && !at->AtStart()) {
            at->Prev();
            amount += SpanOf(axis_, *at);
        }
        break;
    }
    case SB_LINEDOWN:
        while (!at->IsLast()) {
            const int extent = SpanOf(axis_, *at);
            at->Next();
            if (extent != 0) {
                amount = -extent;
                break;
            }
        }
        break;
    case SB_PAGEDOWN: {
        int steps = 0;
        while (amount > -page && !at->IsLast()) {
            amount -= SpanOf(axis_, *at);
            at->Next();
            ++steps;
        }
        // The entry only partly shown comes back on the new page.
        if (amount < -page && steps > 1) {
            at->Prev();
            amount += SpanOf(axis_, *at);
        }
        break;
    }
    case SB_THUMBPOSITION: {
        const uint32_t count = axis_->Count();
        if (count == 0) break;
        const uint32_t target = static_cast<uint32_t>(static_cast<uint64_t>(count) * static_cast<uint32_t>(thumb) / 100);
        if (records && (thumb > 97 && (!axis_->CountIsKnown() || target >= count))) {
            // The last record (the count may be only an estimate), reached
            // by skipping so that the position keeps the record it reads.
            at->SkipForward(static_cast<uint32_t>(INT32_MAX));
            at->flags = static_cast<uint16_t>(at->flags & ~grid::kPosSetEnd);
            whole = true;
        } else if (records && target != at->Index()) {
            if (target > at->Index()) at->SkipForward(target - at->Index());
            else at->SkipBack(at->Index() - target);
            whole = true;
        } else {
            while (at->Index() < target && !at->IsLast()) {
                amount -= SpanOf(axis_, *at);
                at->Next();
            }
            while (at->Index() > target && !at->AtStart()) {
                at->Prev();
                amount += SpanOf(axis_, *at);
            }
        }
        if (at->AtEnd()) at->GoLast();
        break;
    }
    default:  // the thumb tracked: the grid follows when it is let go
        return false;
    }
    if (at->AtEnd()) at->GoLast();
    if (at->Equal(*firstVisible_)) return false;
    SetAxis(at.get());
    if (records) SetRecordWindow(false);
    InvalidateRect(owner_->HostWindow(), nullptr, FALSE);
    if (GridCellEditor* editor = owner_->ActiveEditor()) {
        if (whole || amount / px > page / px || -amount / px > page / px) {
            editor->Refresh(0);
        } else {
            const int delta = amount / px;
            editor->Scroll(orientation_ == 1 ? delta : 0, orientation_ == 1 ? 0 : delta);
        }
    }
    if (app::TraceEnabled()) app::Trace("grid scrolled %s to %u", orientation_ == 1 ? "columns" : "rows",
                                        firstVisible_->Index());
    return true;
}

}  // namespace gridview
