/*
 * Keeps the tab order as a doubly linked list threaded through the current page's object slots by
 * 16-bit index, with head and tail in the page record and 0 marking either end. Membership is
 * decided by walking from the head, not by a slot's own links, because an unlinked slot keeps its
 * old neighbours; the restore and reinsert routines use those to find its place again. Changes to
 * single objects go through LinkBetween and Unlink, while clearing and restoring a saved order
 * write the links directly.
 */
#include "tab_chain.h"

#include <cstring>
#include <vector>

#include "byte_order.h"
#include "document_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"

namespace views {

namespace {

constexpr uint16_t kPartRepeating = 0x100;
constexpr UINT kTabMarkSet = 0;
constexpr UINT kTabMarkClear = 1;

LayoutPageEntry* Page(LayoutRecord* l) { return l && l->current.objects ? &l->current : nullptr; }

// Null for 0, kTabOutside and indexes past the capacity, so a walk along the links can end on a
// null test.
ObjSlot* At(LayoutRecord* l, uint16_t i) {
    LayoutPageEntry* p = Page(l);
    return p && i && i < p->capacity && i != kTabOutside ? &p->objects[i] : nullptr;
}

// These four dereference the layout unchecked, so the page must have been tested before. The ends
// are stored signed: index 40000 is kept as -25536 and the cast brings back 40000.
uint16_t Head(LayoutRecord* l) { return static_cast<uint16_t>(l->current.tabFirst); }
uint16_t Tail(LayoutRecord* l) { return static_cast<uint16_t>(l->current.tabLast); }
void SetHead(LayoutRecord* l, uint16_t i) { l->current.tabFirst = static_cast<int16_t>(i); }
void SetTail(LayoutRecord* l, uint16_t i) { l->current.tabLast = static_cast<int16_t>(i); }

// The chain from the head, bounded so that a damaged chain cannot loop.
std::vector<uint16_t> Chain(LayoutRecord* l) {
    std::vector<uint16_t> out;
    if (!Page(l)) return out;
    for (uint16_t i = Head(l); At(l, i) && out.size() < kMaxPageObjects; i = At(l, i)->tabNext) out.push_back(i);
    return out;
}

bool Linked(LayoutRecord* l, uint16_t i) {
    for (uint16_t c : Chain(l))
        if (c == i) return true;
    return false;
}

// Links `i` between `before` and `after` (0 standing for the ends).
void LinkBetween(LayoutRecord* l, uint16_t i, uint16_t before, uint16_t after) {
    // Nothing is checked here: each neighbour must be 0 or a valid slot, and the two must be
    // adjacent at this moment. With 0 on both sides the object becomes head and tail of a
    // one-entry chain.
    ObjSlot* s = At(l, i);
    s->tabPrevious = before;
    s->tabNext = after;
    if (before) At(l, before)->tabNext = i;
    else SetHead(l, i);
    if (after) At(l, after)->tabPrevious = i;
    else SetTail(l, i);
}

void Unlink(LayoutRecord* l, uint16_t i) {
    ObjSlot* s = At(l, i);
    if (!Linked(l, i)) return;
    // The slot's own links stay as they are. Removing 5 from 2, 5, 9 joins 2 and 9, while 5 still
    // holds 2 and 9 for a later restore.
    if (ObjSlot* p = At(l, s->tabPrevious)) p->tabNext = s->tabNext;
    if (ObjSlot* n = At(l, s->tabNext)) n->tabPrevious = s->tabPrevious;
    if (Head(l) == i) SetHead(l, s->tabNext);
    if (Tail(l) == i) SetTail(l, s->tabPrevious);
}

bool RefusedText(LayoutRecord* l, ObjSlot* s) {
    // In report-like layouts text objects of the header and footer areas
    // stay out of the chain.
    const uint16_t code = s->part.code;
    return (l->kind & kKindReportLike) && (code == kPartAreaHeader || code == kPartAreaFooter) &&
           ObjSend(s, OM_GETTYPE) == kObjText;
}

void AppendOne(LayoutRecord* l, uint16_t i) {
    ObjSlot* s = At(l, i);
    if (!s || Linked(l, i) || RefusedText(l, s)) return;
    LinkBetween(l, i, Tail(l), 0);
}

}  // namespace

bool TabOrderCounts(const ObjSlot& s) { return s.part.code == kPartPanel || (s.part.code & kPartRepeating) != 0; }

void TabOrderAppend(LayoutRecord* l, uint16_t i) {
    if (!Page(l)) return;
    ObjForGroupMembers(l, i, [&](uint16_t m) { AppendOne(l, m); });
}

void TabOrderRemove(LayoutRecord* l, uint16_t i) {
    if (!Page(l)) return;
    ObjForGroupMembers(l, i, [&](uint16_t m) { Unlink(l, m); });
}

bool TabOrderRestoreObject(LayoutRecord* l, uint16_t i) {
    ObjSlot* s = At(l, i);
    // Next 0 with previous kTabOutside is what TabOrderClear leaves: there is no old place to
    // return to.
    if (!s || Linked(l, i) || (s->tabNext == 0 && s->tabPrevious == kTabOutside)) return false;
    const uint16_t before = s->tabPrevious, after = s->tabNext;
    // Below, kTabOutside also stands for a neighbour that has left the chain, so a kept link of
    // that value must not reach the comparison.
    if (before == kTabOutside) return false;
    // The old neighbours must still be adjacent (0 standing for the ends).
    const uint16_t beforesNext = before ? (At(l, before) && Linked(l, before) ? At(l, before)->tabNext : kTabOutside) : Head(l);
    const uint16_t aftersPrevious = after ? (At(l, after) && Linked(l, after) ? At(l, after)->tabPrevious : kTabOutside) : Tail(l);
    // If 5 kept 2 and 9 but 7 now sits between them, the next of 2 is 7 and the restore is
    // refused.
    if (beforesNext != after || aftersPrevious != before) return false;
    LinkBetween(l, i, before, after);
    return true;
}

bool TabOrderReinsertAfter(LayoutRecord* l, uint16_t i) {
    ObjSlot* s = At(l, i);
    if (!s || Linked(l, i)) return false;
    uint16_t p = s->tabPrevious;
    // Climbs through the kept links of predecessors that are out as well. If 7 left 2, 5, 7, 9 and
    // then 5 left, 7 leads to 5 and 5 to 2, so 7 goes in after 2. A former head has previous 0 and
    // fails; the guard ends a loop among stale links.
    for (int guard = 0; guard < kMaxPageObjects && p && p != kTabOutside; ++guard) {
        ObjSlot* ps = At(l, p);
        if (!ps) return false;
        if (Linked(l, p)) {
            LinkBetween(l, i, p, ps->tabNext);
            return true;
        }
        p = ps->tabPrevious;
    }
    return false;
}

int TabOrderIncludeObject(LayoutRecord* l, uint16_t i) {
    if (!Page(l)) return 1;
    ObjForGroupMembers(l, i, [&](uint16_t m) {
        if (Linked(l, m)) return;
        // Tried from the most exact place to the least; the append can still refuse header or
        // footer text.
        if (!TabOrderRestoreObject(l, m) && !TabOrderReinsertAfter(l, m)) AppendOne(l, m);
    });
    return 1;
}

bool ObjIsInTabOrder(LayoutRecord* l, uint16_t i) {
    ObjSlot* s = At(l, i);
    if (!s) return false;
    // A group that names itself as last member answers false, which also stops the recursion from
    // repeating on one index.
    if (ObjIsGroup(s)) return GroupLastMember(*s) != i && ObjIsInTabOrder(l, GroupLastMember(*s));
    return Linked(l, i);
}

bool ObjTabMarkClear(const ObjSlot& s) { return (s.flags32 & kTabOutsideMark) == 0; }

int TabOrderGroupState(LayoutRecord* l, uint16_t group) {
    int state = -2;
    ObjForGroupMembers(l, group, [&](uint16_t m) {
        const int here = Linked(l, m) ? 1 : 0;
        // -2 means no member seen yet. Once members differ the state stays -1, as no later 0 or 1
        // equals it: 1, 1, 0 runs 1, 1, -1.
        state = state == -2 ? here : (state == here ? state : -1);
    });
    return state == -2 ? 0 : state;
}

void TabOrderSyncMarks(LayoutRecord* l) {
    LayoutPageEntry* p = Page(l);
    if (!p) return;
    uint16_t n = 0;
    for (uint16_t i = p->firstObject; i && i < p->capacity && n++ < kMaxPageObjects; i = p->objects[i].next)
        ObjSend(&p->objects[i], OM_TABMARK, kTabMarkSet);
    // Has to follow the pass above, which marks the page's objects as outside whether linked or
    // not.
    for (uint16_t i : Chain(l)) ObjSend(At(l, i), OM_TABMARK, kTabMarkClear);
}

void TabOrderMoveTo(LayoutRecord* l, uint16_t i, int position) {
    if (!At(l, i) || position < 1) return;
    // Unlinked first, so that the position counts the other objects only: moving 2 to position 2
    // in 2, 5, 9 leaves 5, 9 and puts it before the second, giving 5, 2, 9.
    Unlink(l, i);
    int counted = 0;
    for (uint16_t c : Chain(l)) {
        if (!TabOrderCounts(*At(l, c))) continue;
        if (++counted == position) {
            LinkBetween(l, i, At(l, c)->tabPrevious, c);
            return;
        }
    }
    LinkBetween(l, i, Tail(l), 0);
}

int TabOrderNumber(LayoutRecord* l, uint16_t i) {
    ObjSlot* s = At(l, i);
    // The message with 0 only asks whether the object can carry a label.
    if (!s || !ObjSend(s, OM_TABLABEL, 0, i) || !Linked(l, i)) return 0;
    int n = 1;
    for (uint16_t p = s->tabPrevious, guard = 0; At(l, p) && guard < kMaxPageObjects; p = At(l, p)->tabPrevious, ++guard)
        if (TabOrderCounts(*At(l, p))) ++n;
    return n;
}

void TabOrderClear(LayoutRecord* l) {
    LayoutPageEntry* p = Page(l);
    if (!p) return;
    uint16_t n = 0;
    for (uint16_t i = p->firstObject; i && i < p->capacity && n++ < kMaxPageObjects; i = p->objects[i].next) {
        ObjSlot& s = p->objects[i];
        if (!TabOrderCounts(s)) continue;
        ObjSend(&s, OM_NOTIFY, 0x1000, i);
        // Procedures that do not answer the notification still lose their links.
        s.tabNext = 0;
        s.tabPrevious = kTabOutside;
    }
    // Objects skipped above keep their links but leave the chain too, since membership is found
    // from the head.
    SetHead(l, 0);
    SetTail(l, 0);
    LayoutMarkChanged(l);
    if (l->document) l->document->changedFlags |= 0x02;
}

int TabOrderLength(LayoutRecord* l) { return static_cast<int>(Chain(l).size()); }

bool TabOrderSave(HWND view, LayoutRecord* l) {
    if (!view || !Page(l)) return false;
    const std::vector<uint16_t> chain = Chain(l);
    // Three objects take 14 + 18 = 32 bytes, with the second entry at offset 20.
    const size_t size = 14 + 6 * chain.size();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* b = static_cast<uint8_t*>(GlobalLock(block));
    if (!b) {
        if (block) GlobalFree(block);
        return false;
    }
    bytes::Put16(b + 8, static_cast<uint16_t>(chain.size()));
    bytes::Put16(b + 10, Head(l));
    bytes::Put16(b + 12, Tail(l));
    for (size_t k = 0; k < chain.size(); ++k) {
        const ObjSlot* s = At(l, chain[k]);
        bytes::Put16(b + 14 + 6 * k, chain[k]);
        bytes::Put16(b + 16 + 6 * k, s->tabPrevious);
        bytes::Put16(b + 18 + 6 * k, s->tabNext);
    }
    GlobalUnlock(block);
    // The earlier block goes only once the new one is filled, so a failed allocation leaves the
    // saved order in place. Windows does not free a property's handle with the window;
    // TabOrderDropSaved must.
    TabOrderDropSaved(view);
    SetPropA(view, kTabOrderListProp, block);
    return true;
}

bool TabOrderRestore(HWND view, LayoutRecord* l) {
    auto block = static_cast<HGLOBAL>(GetPropA(view, kTabOrderListProp));
    const auto* b = block ? static_cast<const uint8_t*>(GlobalLock(block)) : nullptr;
    if (!b || !Page(l)) return false;
    const uint16_t count = bytes::Get16(b + 8);
    // GlobalSize may report more than was requested, hence no test for equality. A count too large
    // for the block leaves the chain untouched.
    const bool fits = GlobalSize(block) >= 14 + 6 * size_t{count};
    if (fits) {
        SetHead(l, bytes::Get16(b + 10));
        SetTail(l, bytes::Get16(b + 12));
        for (uint16_t k = 0; k < count; ++k)
            if (ObjSlot* s = At(l, bytes::Get16(b + 14 + 6 * k))) {
                s->tabPrevious = bytes::Get16(b + 16 + 6 * k);
                s->tabNext = bytes::Get16(b + 18 + 6 * k);
            }
    }
    GlobalUnlock(block);
    return fits;
}

void TabOrderDropSaved(HWND view) {
    if (auto block = static_cast<HGLOBAL>(RemovePropA(view, kTabOrderListProp))) GlobalFree(block);
}

}  // namespace views
