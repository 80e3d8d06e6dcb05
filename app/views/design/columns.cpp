/*
 * Keeps the objects of a layout's root panel and the header and footer objects that share their
 * left edges lined up as columns while they are selected, placed, moved, resized or deleted.
 * ColumnBuildList takes a snapshot of their rectangles sorted by left edge; ColumnUpdate works out
 * the change from it, and SetRect, mostly through ColumnShift, sends the new rectangles to the
 * objects. The snapshot does not follow objects that move, so code that runs after a shift must
 * read a rectangle again or build a new list. Selection lives in each slot and must agree with the
 * layout's selectedCount.
 */
#include "design/columns.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "design/drag_tracking.h"
#include "design/parts.h"
#include "design/selection.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {

namespace {

bool IsHeading(const ObjSlot& s) { return s.part.code == kPartAreaHeader || s.part.code == kPartAreaFooter; }
// Only the root panel counts as the body; objects in another panel form no columns.
bool InBody(const LayoutRecord* l, const ObjSlot& s) { return s.part.code == kPartPanel && s.part.part == l->root; }

LRect RectOf(ObjSlot& s) {
    // Starts at zero, so an object that leaves the message unanswered reads as a rectangle of
    // zeros.
    LRect r{};
    ObjSend(&s, OM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

void SetRect(ObjSlot& s, const LRect& r) {
    // Invalidated before and after the change, so that both the old and the new place are
    // repainted.
    ObjInvalidateWithHandles(&s);
    LRect copy = r;
    ObjSend(&s, OM_SETRECT, 0, reinterpret_cast<LPARAM>(&copy));
    ObjInvalidateWithHandles(&s);
}

// A column: the entries [first, end) that share a left edge.
struct Column {
    size_t first = 0, end = 0;
    int32_t left = 0, right = 0;
};

// Needs the list sorted by left edge. Entries are compared with the column's first member and not
// with their neighbour, so small offsets do not add up: with tolerance t, lefts at 0, t and 2t
// make two columns. The right edge is that of the widest member.
std::vector<Column> ColumnsOf(const ColumnList& list) {
    std::vector<Column> columns;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!columns.empty() && ColumnSameEdge(list[columns.back().first].rect.left, list[i].rect.left)) {
            columns.back().end = i + 1;
            columns.back().right = std::max(columns.back().right, list[i].rect.right);
            continue;
        }
        columns.push_back(Column{i, i + 1, list[i].rect.left, list[i].rect.right});
    }
    return columns;
}

size_t ColumnOfObject(const std::vector<Column>& columns, const ColumnList& list, uint16_t object) {
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t i = columns[c].first; i < columns[c].end; ++i)
            if (list[i].object == object) return c;
    // An object in no column gives the number of columns, which callers must test before indexing.
    return columns.size();
}

bool InPart(const ObjSlot& s, const PartRef& part) {
    if (s.part.code != part.code) return false;
    // Part codes from kPartAreaHeader to kPartAreaFooter2 match by code alone; for other codes the
    // part itself must be the same too.
    return (part.code >= kPartAreaHeader && part.code <= kPartAreaFooter2) || s.part.part == part.part;
}

// The gap a removal of `area` leaves among the unselected body members:
// from the right edge of those left of it to the left edge of the first
// one right of it (`following` false when none is).
struct Gap {
    int32_t left = 0, right = 0;
    bool following = false;
};

// With an area of 100 to 200 and neighbours at 0 to 90 and 210 to 300, the gap is 90 to 210: it
// includes the spacing on both sides of the removed columns.
Gap GapAround(const LayoutRecord* l, const ColumnList& list, const LRect& area) {
    Gap g{area.left, area.right, false};
    bool before = false;
    for (const ColumnEntry& e : list) {
        const ObjSlot& s = l->current.objects[e.object];
        // Selected members are the ones going away, and headings do not bound the gap, so a
        // heading can lie inside it as a stray.
        if (s.selected || !InBody(l, s)) continue;
        if (e.rect.left < area.left) {
            g.left = before ? std::max(g.left, e.rect.right) : e.rect.right;
            before = true;
        } else if (!g.following || e.rect.left < g.right) {
            g.right = e.rect.left;
            g.following = true;
        }
    }
    // A left neighbour that reaches past the right one would give a negative width; the gap is
    // then empty and nothing is closed.
    g.left = std::min(g.left, g.right);
    return g;
}

// The first entry at or right of x (a heading standing up to the edge
// tolerance left of its field counts with it).
size_t FirstFrom(const ColumnList& list, int32_t x) {
    size_t i = 0;
    while (i < list.size() && list[i].rect.left < x - kColumnEdgeTolerance) ++i;
    return i;
}

void SetSelected(LayoutRecord* l, ObjSlot& s, uint32_t value) {
    // The count changes only when the slot goes between zero and nonzero, so replacing one nonzero
    // mark with another does not count the object twice.
    if ((s.selected != 0) != (value != 0)) l->selectedCount = static_cast<int16_t>(l->selectedCount + (value ? 1 : -1));
    s.selected = value;
}

// A new member goes at the end of its part's run of columns; the columns
// from there on make room when it would overlap them.
void PlaceNewMember(LayoutRecord* l, const ColumnList& list, uint16_t object) {
    ObjSlot& o = l->current.objects[object];
    const LRect own = RectOf(o);
    const int32_t width = own.right - own.left;
    int32_t x = own.left;
    bool any = false;
    // Finds the insertion point: x moves to the right edge of each member whose middle lies left
    // of the new object. With members at 0 to 100 and 100 to 200 and a new one 50 wide dropped at
    // 120, x becomes 100, the second member moves to 150 and the new one takes 100 to 150.
    for (const ColumnEntry& e : list) {
        if (e.object == object || !InPart(l->current.objects[e.object], o.part)) continue;
        if (!any) x = std::min(x, e.rect.left);
        any = true;
        if ((e.rect.left + e.rect.right) / 2 < own.left) x = e.rect.right;
    }
    for (size_t i = FirstFrom(list, x); i < list.size(); ++i) {
        if (list[i].object == object) continue;
        // Only the first other entry from x on decides. If the free space before it already holds
        // the new width, nothing moves.
        if (list[i].rect.left < x + width) {
            // Shifted one entry at a time so that the new object, which is in the list as well,
            // can be left out.
            for (size_t k = i; k < list.size(); ++k)
                if (list[k].object != object) ColumnShift(l, list, width, k, k + 1, kColumnKeepSelected);
        }
        break;
    }
    // The object keeps its size but not the height it was dropped at; it goes to the top of its
    // part.
    const int32_t top = LayoutGetPartRefRect(l, o.part).top;
    SetRect(o, LRect{x, top, x + width, top + (own.bottom - own.top)});
}

// Moves every member of a column by dx.
void MoveColumn(LayoutRecord* l, const ColumnList& list, const Column& c, int32_t dx) {
    if (dx) ColumnShift(l, list, dx, c.first, c.end, 0);
}

}  // namespace

bool ColumnSameEdge(int32_t a, int32_t b) { return std::abs(a - b) <= kColumnEdgeTolerance; }

int ColumnMember(const ObjSlot* s) {
    const LayoutRecord* l = ObjCurrentLayout();
    if (!s || !s->proc || !l) return 0;
    // The flag was set by the last ColumnBuildList that found this heading beside a body member,
    // and it answers without a search.
    if ((s->flags & kObjFlagColumnMember) || InBody(l, *s)) return 1;
    // A heading belongs to the column of the body object it stands over.
    if (!IsHeading(*s) || !l->current.objects) return 0;
    const int32_t left = ObjGetDrawRect(s).left;
    // Index 0 ends the object chain, and the capacity test stops at a link that points outside the
    // table.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        const ObjSlot& o = l->current.objects[i];
        if (o.proc && InBody(l, o) && ColumnSameEdge(ObjGetDrawRect(&o).left, left)) return 1;
    }
    return 0;
}

// Without force the list stays empty unless the current view is in columnar mode. Building it also
// updates kObjFlagColumnMember on the headings, so the call changes the layout's slots.
ColumnList ColumnBuildList(LayoutRecord* l, bool force) {
    ColumnList list;
    const ViewInstance* v = ObjCurrentView();
    if (!l || !l->current.objects || (!force && !(v && (v->options & kViewOptColumnar)))) return list;
    LayoutPageEntry& page = l->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (!s.proc || !(InBody(l, s) || IsHeading(s))) continue;
        const ColumnEntry e{i, RectOf(s)};
        // After the entries whose left is not greater than its own.
        auto at = std::upper_bound(list.begin(), list.end(), e,
                                   [](const ColumnEntry& a, const ColumnEntry& b) { return a.rect.left < b.rect.left; });
        // Entries with equal left edges keep their order in the object chain.
        list.insert(at, e);
    }
    // A heading stays beside a body member with the same left edge.
    ColumnList kept;
    // A second pass, because a heading may come before its body member in the chain and can be
    // judged only once the list is complete.
    for (size_t i = 0; i < list.size(); ++i) {
        ObjSlot& s = page.objects[list[i].object];
        if (!IsHeading(s)) {
            kept.push_back(list[i]);
            continue;
        }
        bool besideBody = false;
        for (size_t k = 0; k < list.size() && !besideBody; ++k)
            besideBody = k != i && !IsHeading(page.objects[list[k].object]) &&
                         ColumnSameEdge(list[k].rect.left, list[i].rect.left);
        if (besideBody) {
            s.flags |= kObjFlagColumnMember;
            kept.push_back(list[i]);
        } else {
            s.flags &= static_cast<uint16_t>(~kObjFlagColumnMember);
        }
    }
    return kept;
}

// Works on list positions from first up to but not including end. Each object moves from its
// present rectangle, not the one in the list, so repeated shifts add up.
void ColumnShift(LayoutRecord* l, const ColumnList& list, int32_t dx, size_t first, size_t end, uint32_t flags) {
    if (!l || !l->current.objects) return;
    for (size_t i = first; i < end && i < list.size(); ++i) {
        ObjSlot& s = l->current.objects[list[i].object];
        // With bit 0x8000 set, selected objects stay where they are.
        if ((flags & 0x8000) && s.selected) continue;
        LRect r = RectOf(s);
        // Fresh copies for each object, because RectMoveClamped takes the distances by address and
        // dx must stay the same for the next one.
        int32_t x = dx, y = 0;
        RectMoveClamped(&r, &x, &y, nullptr);
        // An object that would end past the right edge of the root panel first gets the layout
        // more page width, and the whole window is repainted.
        if (l->root && r.right > l->root->rect.right) {
            LayoutAddPageWidth(l);
            if (HWND w = app::CurrentView().window) InvalidateRect(w, nullptr, TRUE);
        }
        SetRect(s, r);
    }
}

int ColumnSelect(LayoutRecord* l, uint16_t object, uint32_t keys) {
    ObjSlot* s = ObjCurrentSlot(object);
    if (!l || !s) return 0;
    const ColumnList list = ColumnBuildList(l, true);
    const LRect own = RectOf(*s);
    LRect span = own;
    const bool extend = (keys & (MK_SHIFT | MK_CONTROL)) != 0;
    bool haveSpan = false;
    if (extend) {
        for (const ColumnEntry& e : list) {
            if (!l->current.objects[e.object].selected) continue;
            // Only left and right matter for the span, so top and bottom are left at 0.
            span = haveSpan ? LRect{std::min(span.left, e.rect.left), 0, std::max(span.right, e.rect.right), 0} : e.rect;
            haveSpan = true;
        }
        // With 100 to 200 selected, extending to a column at 300 to 400 gives a span of 100 to 400
        // with what lies between. A click on 0 to 80 is left of the span and selects that column
        // alone.
        if (haveSpan && own.left < span.left) haveSpan = false;   // left of the span: a fresh one
        if (haveSpan) span.right = std::max(span.right, own.right);
        else span = own;
    }
    for (const ColumnEntry& e : list) {
        ObjSlot& m = l->current.objects[e.object];
        // An entry must lie within the span on both sides, give or take the edge tolerance; one
        // that sticks out is deselected.
        const bool in = e.rect.left >= span.left - kColumnEdgeTolerance && e.rect.right <= span.right + kColumnEdgeTolerance;
        if (in != (m.selected != 0)) ObjInvalidateWithHandles(&m);
        m.selected = in ? 1 : 0;
    }
    // Counted over the whole page, since objects outside the column list keep their selection and
    // belong in the total.
    int count = 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        count += l->current.objects[i].selected ? 1 : 0;
    l->selectedCount = static_cast<int16_t>(count);
    return 1;
}

// The operation decides what the arguments mean: rect is the area removed, the strip inserted, or
// the new place of the column that holds object. For kColumnPlaced only object is used.
void ColumnUpdate(LayoutRecord* l, int operation, uint16_t object, const LRect& rect) {
    if (!l || !l->current.objects) return;
    ColumnList list = ColumnBuildList(l, true);
    std::vector<Column> columns = ColumnsOf(list);
    if (operation == kColumnRemoved || operation == kColumnMarkGap || operation == kColumnUnmarkGap) {
        // For a gap of 90 to 210 the columns from 210 on move by -120 and start at 90. Without a
        // following member nothing moves.
        const Gap gap = GapAround(l, list, rect);
        if (operation == kColumnRemoved) {
            // The columns right of the removed area close the gap it leaves.
            if (gap.following && gap.right > gap.left)
                ColumnShift(l, list, gap.left - gap.right, FirstFrom(list, gap.right), list.size(), kColumnKeepSelected);
            LayoutMarkChanged(l);
            return;
        }
        // Strays inside the gap go (or stay) with the removed columns.
        for (const ColumnEntry& e : list) {
            // The separate mark value lets the unmark step drop these strays and leave the rest of
            // the selection alone.
            ObjSlot& m = l->current.objects[e.object];
            if (operation == kColumnMarkGap && !m.selected && e.rect.left >= gap.left && e.rect.right <= gap.right)
                SetSelected(l, m, kColumnGapMark);
            else if (operation == kColumnUnmarkGap && m.selected == kColumnGapMark)
                SetSelected(l, m, 0);
        }
        return;
    }
    if (operation == kColumnInsertSpace) {
        // Compares without the edge tolerance: entries at or right of rect.left move by the
        // strip's width, and one that starts just left of it stays.
        const size_t first = std::lower_bound(list.begin(), list.end(), rect.left, [](const ColumnEntry& e, int32_t x) {
                                 return e.rect.left < x;
                             }) - list.begin();
        if (rect.right != rect.left) ColumnShift(l, list, rect.right - rect.left, first, list.size(), 0);
        LayoutMarkChanged(l);
        return;
    }
    if (operation == kColumnPlaced) {
        if (ObjCurrentSlot(object)) PlaceNewMember(l, list, object);
        LayoutMarkChanged(l);
        return;
    }
    const size_t c = ColumnOfObject(columns, list, object);
    // An object in no column changes nothing, so the layout is not marked changed either.
    if (c >= columns.size()) return;
    const Column column = columns[c];
    if (operation == kColumnResized) {
        // Every member takes the new right edge; the columns after move by
        // the change of width.
        const int32_t change = rect.right - column.right;
        for (size_t i = column.first; i < column.end; ++i) {
            ObjSlot& s = l->current.objects[list[i].object];
            LRect r = list[i].rect;
            // A member keeps its left edge and at least one unit of width, even if the new edge
            // lies left of it.
            r.right = std::max(r.left + 1, rect.right);
            SetRect(s, r);
        }
        if (change && c + 1 < columns.size()) ColumnShift(l, list, change, columns[c + 1].first, list.size(), 0);
    } else if (operation == kColumnMoved) {
        // The column's new place: before the first other column whose middle
        // lies right of its new left edge.
        std::vector<size_t> order;
        for (size_t k = 0; k < columns.size(); ++k)
            if (k != c) order.push_back(k);
        // If no middle lies right of the new left edge, the column goes last.
        size_t slot = order.size();
        for (size_t k = 0; k < order.size(); ++k) {
            const Column& o = columns[order[k]];
            if ((o.left + o.right) / 2 > rect.left) {
                slot = k;
                break;
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(slot), c);
        // Each column keeps its pitch (its left to the next one's left).
        std::vector<int32_t> pitch(columns.size());
        // The last column has no neighbour, so its width serves as pitch. Lefts of 0, 100 and 250
        // with a final right edge of 300 give 100, 150 and 50; moving the last column to the front
        // puts the lefts at 0, 50 and 150.
        for (size_t k = 0; k < columns.size(); ++k)
            pitch[k] = k + 1 < columns.size() ? columns[k + 1].left - columns[k].left : columns[k].right - columns[k].left;
        int32_t left = columns.front().left;
        for (size_t k : order) {
            // The distance comes from the left edge in the snapshot and is the same for all
            // members, so small offsets within the column survive.
            MoveColumn(l, list, columns[k], left - columns[k].left);
            left += pitch[k];
        }
    }
    LayoutMarkChanged(l);
}

int ColumnIsHeading(const ObjSlot* s) { return s && s->selected && ColumnMember(s) && IsHeading(*s) ? 1 : 0; }

// Returns 0 for none, which cannot be mistaken for an object because index 0 ends the chain. The
// single selected object must be a text in the header or footer.
uint16_t ColumnSelectedHeading(LayoutRecord* l) {
    if (!l || !l->current.objects || l->selectedCount != 1) return 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        ObjSlot& s = l->current.objects[i];
        if (s.selected) return IsHeading(s) && ObjSend(&s, OM_GETTYPE) == kObjText ? i : 0;
    }
    return 0;
}

int32_t ColumnLowestInPart(LayoutRecord* l, const ColumnList& list, const PartRef& part) {
    // Stays at INT32_MIN when the part has no field in the list, so callers must test for it
    // before using it as a position.
    int32_t lowest = INT32_MIN;
    if (!l || !l->current.objects) return lowest;
    for (const ColumnEntry& e : list) {
        ObjSlot& s = l->current.objects[e.object];
        if (InPart(s, part) && ObjSend(&s, OM_GETTYPE) == kObjField) lowest = std::max(lowest, e.rect.bottom);
    }
    return lowest;
}

// With members at 0 to 100 and 120 to 200, a point at 130 snaps back to 100, the end of the column
// before it, while one at 170 is past the second middle and goes to 200. The result has no width
// and spans the part's height.
LRect ColumnDropPosition(LayoutRecord* l, const ColumnList& list, int32_t x, const PartRef& part) {
    const ColumnEntry* before = nullptr;
    for (const ColumnEntry& e : list) {
        if (!l || !l->current.objects || !InPart(l->current.objects[e.object], part)) continue;
        if ((e.rect.left + e.rect.right) / 2 > x) {
            // The slot ends the column before it.
            if (before && before->rect.right < x) x = before->rect.right;
            else if (!before) x = e.rect.left;   // the first column's place
            break;
        }
        // A point on a member's right half goes past it.
        x = std::max(x, e.rect.right);
        before = &e;
    }
    const LRect area = l ? LayoutGetPartRefRect(l, part) : LRect{};
    return LRect{x, area.top, x, area.bottom};
}

// Has to run while the objects to delete are still in the layout and selected, because the removed
// area is the union of their rectangles.
void ColumnsBeforeDelete(LayoutRecord* l) {
    const ViewInstance* v = ObjCurrentView();
    if (!l || !l->current.objects || !v || !(v->options & kViewOptColumnar)) return;
    LRect area{};
    bool any = false, body = false;
    for (const ColumnEntry& e : ColumnBuildList(l, true)) {
        const ObjSlot& s = l->current.objects[e.object];
        if (!s.selected) continue;
        body = body || InBody(l, s);
        area = any ? LRect{std::min(area.left, e.rect.left), std::min(area.top, e.rect.top),
                           std::max(area.right, e.rect.right), std::max(area.bottom, e.rect.bottom)}
                   : e.rect;
        any = true;
    }
    // Only a removal from the body leaves a gap between columns.
    if (!body) return;
    // The strays must be marked before the gap closes: afterwards the following columns stand in
    // that space and could be marked instead.
    ColumnUpdate(l, kColumnMarkGap, 0, area);
    ColumnUpdate(l, kColumnRemoved, 0, area);
}

// The result tells whether the command is one of these two, so it is true even when there is no
// view to change.
bool ColumnCommand(UINT id) {
    if (id != kCmdColumnarOn && id != kCmdColumnarToggle) return false;
    ViewInstance* v = ObjCurrentView();
    if (!v) return true;
    v->options ^= kViewOptColumnar;
    if (HWND w = app::CurrentView().window) InvalidateRect(w, nullptr, TRUE);
    return true;
}

}  // namespace views
