/*
 * Runs a group of page objects through one message procedure. The members are slots of the current
 * page chained by next and previous, and the group keeps the chain's two ends packed in typeData.
 * While collapsed, the members stand outside the page's own list and GroupObjProc hands messages
 * on to them; once expanded, they are spliced into that list and many messages are no longer
 * passed on. Write and Read, and Save and Load, are pairs whose field order must match. Everything
 * works on the current layout, so the group's page has to be current.
 */
#include "group_object.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "design/drag_tracking.h"
#include "design/parts.h"
#include "design/selection_attributes.h"
#include "doc_file.h"
#include "model/byte_io.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/view_section.h"
#include "view_context.h"

namespace objects {

namespace {

using views::LayoutPageEntry;
using views::LayoutRecord;
using views::LRect;
using views::ObjSlot;

constexpr uint32_t kFmtShortMemberHeads = 0x80000006;   // up to: member heads of type and tab only
// The gap is taken out of a cell's right and bottom, so a member in a cell of the least size gets
// 2700 by 3700.
constexpr int32_t kCellWidth = 3000, kCellHeight = 4000, kCellGap = 300;

LayoutPageEntry* Page() {
    LayoutRecord* l = views::ObjCurrentLayout();
    return l && l->current.objects ? &l->current : nullptr;
}

// Index 0 means no object, so it answers null, as does one past the capacity. Look a slot up again
// after a call that may add objects, because the page array can move.
ObjSlot* Slot(uint16_t i) {
    LayoutPageEntry* p = Page();
    return p && i && i < p->capacity ? &p->objects[i] : nullptr;
}

uint16_t First(const ObjSlot& g) { return views::GroupFirstMember(g); }
uint16_t Last(const ObjSlot& g) { return views::GroupLastMember(g); }
// typeData holds a number here and not an address: the last index in the high 16 bits, the first
// in the low. Ends 3 and 7 give 0x00070003, and 0 stands for an empty group.
void SetMembers(ObjSlot* g, uint16_t first, uint16_t last) {
    g->typeData = reinterpret_cast<void*>(static_cast<uintptr_t>(last) << 16 | first);
}
bool Collapsed(const ObjSlot& g) { return (g.flags & kGroupCollapsed) != 0; }

// Sends a message to every member; true when any answered non-zero.
bool ToMembers(const ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    // A non-zero answer does not end the round: the send is made for each member whatever the
    // earlier ones said.
    bool any = false;
    for (uint16_t m : GroupMembers(*g))
        if (ObjSlot* s = Slot(m)) any |= views::ObjSend(s, message, w, l) != 0;
    return any;
}

// Gathers the selected objects in page order before touching any link, then moves them from the
// page's list into a chain of their own. Picks 4, 9 and 2 end as 4 to 9 to 2, with 4 and 2 kept as
// the ends. With no current page the group stays empty but is still created.
intptr_t Create(ObjSlot* g, WPARAM w, LPARAM l) {
    views::ObjDefaultProc(g, views::OM_CREATE, w, l);
    LayoutRecord* layout = views::ObjCurrentLayout();
    LayoutPageEntry* page = Page();
    g->flags = kGroupCollapsed;
    SetMembers(g, 0, 0);
    if (!layout || !page) return 1;
    std::vector<uint16_t> picked;
    for (uint16_t i = page->firstObject; i && i < page->capacity && picked.size() < views::kMaxPageObjects;
         i = page->objects[i].next)
        if (page->objects[i].selected && &page->objects[i] != g) picked.push_back(i);
    // A check group: all check boxes of one kind, one field and one part.
    bool check = !picked.empty();
    uint16_t kindBits = 0;
    intptr_t field = 0;
    views::PartRef part;
    // The first pick sets the field, part and kind that the others must equal; one mismatch leaves
    // a plain group.
    for (size_t k = 0; k < picked.size() && check; ++k) {
        ObjSlot* s = &Page()->objects[picked[k]];
        const intptr_t f = views::ObjSend(s, views::OM_GETFIELD, views::kOmQuery, 0);
        const uint16_t kind = s->flags & 0x2;   // set: a check box, else a radio button
        if (views::ObjSend(s, views::OM_GETTYPE) != views::kObjCheckBox) check = false;
        else if (k == 0) field = f, part = s->part, kindBits = kind;
        else if (f != field || !(s->part == part) || kind != kindBits) check = false;
    }
    uint16_t previous = 0;
    for (uint16_t i : picked) {
        // Unlinking from the page comes first, because the lines below reuse next and previous for
        // the member chain.
        views::ObjRemoveFromLayout(layout, i, false, false);
        ObjSlot* s = &Page()->objects[i];
        s->flags32 |= kObjGroupMember;
        s->selected = 1;
        s->previous = previous;
        s->next = 0;
        if (previous) Page()->objects[previous].next = i;
        previous = i;
    }
    // A clear kind bit means the members are radio buttons, and then kGroupRadio is added.
    if (check) g->flags = static_cast<uint16_t>(kGroupCollapsed | kGroupCheck | (kindBits ? 0 : kGroupRadio));
    if (!picked.empty()) SetMembers(g, picked.front(), picked.back());
    return 1;
}

// A collapsed group takes its members with it, from last to first; an expanded one leaves them on
// the page and just clears their member flag. The member list is copied up front, since the loop
// wipes the links it came from.
intptr_t Destroy(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    const std::vector<uint16_t> members = GroupMembers(*g);
    for (uint16_t m : members)
        if (ObjSlot* s = Slot(m)) s->flags32 &= ~kObjGroupMember;
    if (Collapsed(*g)) {
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            ObjSlot* s = Slot(*it);
            if (!s || !s->proc) continue;
            if (!(w & 0x1000)) views::ObjSend(s, views::OM_NOTIFY, 4, *it);
            views::ObjSend(s, message, w, l);
            s->part = views::PartRef{};
            s->next = s->previous = 0;
            LayoutPageEntry* page = Page();
            // The hint sinks to the lowest slot freed: with none set, destroying 9 and then 4
            // leaves it at 4.
            if (page && (page->freeHint == 0 || *it < page->freeHint)) page->freeHint = *it;
        }
    }
    // The packed ends are cleared first so that the default handler does not find a number in a
    // pointer field.
    SetMembers(g, 0, 0);
    return views::ObjDefaultProc(g, message, w, l);
}

// The index of the group itself in the current page, 0 when it is a template.
uint16_t IndexOf(const ObjSlot* g) { return views::ObjSlotIndex(g); }

// Splices the member chain into the page's list right after `after`.
void SpliceIn(ObjSlot* g, uint16_t after) {
    LayoutPageEntry* page = Page();
    const std::vector<uint16_t> members = GroupMembers(*g);
    if (!page || members.empty() || !after) return;
    // The successor must be read before the link is overwritten. With a page list of 1, 5, 8 and
    // members 3 and 4, splicing after 5 gives 1, 5, 3, 4, 8.
    const uint16_t following = page->objects[after].next;
    page->objects[after].next = members.front();
    page->objects[members.front()].previous = after;
    page->objects[members.back()].next = following;
    if (following) page->objects[following].previous = members.back();
    else page->lastObject = members.back();
}

// Serves two requests. With kGroupExpand the members join the page's list but keep their member
// flag, and the group keeps its chain ends so that Collapse can take them back. Otherwise the
// group is dissolved and its own slot removed. A non-zero l gives the group's index in place of
// the lookup.
intptr_t Ungroup(ObjSlot* g, WPARAM w, LPARAM l) {
    LayoutRecord* layout = views::ObjCurrentLayout();
    const std::vector<uint16_t> members = GroupMembers(*g);
    const uint16_t self = l ? static_cast<uint16_t>(l) : IndexOf(g);
    for (uint16_t m : members) {
        ObjSlot* s = Slot(m);
        if (!(w & kGroupExpand)) s->flags32 &= ~kObjGroupMember;
        if (w & 0x40) s->selected = 0;
    }
    // An expanded group's members are already in the list, and splicing them in twice would break
    // its links.
    if (Collapsed(*g)) SpliceIn(g, self);
    g->flags &= ~kGroupCollapsed;
    if (w & kGroupExpand) return l;
    // Count above, last member below: three members ending at slot 9 answer 0x00030009.
    const intptr_t result = members.empty() ? 0 : (static_cast<intptr_t>(members.size()) << 16 | members.back());
    // With the ends cleared, a destroy message reaching the group during its removal finds no
    // members to take along.
    SetMembers(g, 0, 0);
    if (layout && self) views::ObjRemoveFromLayout(layout, self, false, true);
    return result;
}

// Inner groups are told to collapse before the member chain is read. The members of an expanded
// inner group lie in the same list, and the walk from first to last could otherwise take them for
// members of this group.
intptr_t Collapse(ObjSlot* g, WPARAM w) {
    if (Collapsed(*g)) return 0;
    ToMembers(g, kObjMsgGroup, w, 0);
    LayoutPageEntry* page = Page();
    const std::vector<uint16_t> members = GroupMembers(*g);
    if (!page || members.empty()) {
        g->flags |= kGroupCollapsed;
        return 0;
    }
    // Cut the members out: the list goes from the group to the object after the last member.
    ObjSlot& first = page->objects[members.front()];
    ObjSlot& last = page->objects[members.back()];
    const uint16_t before = first.previous, after = last.next;
    if (before) page->objects[before].next = after;
    else page->firstObject = after;
    if (after) page->objects[after].previous = before;
    else page->lastObject = before;
    // Zero links close the chain at both ends, so nothing leads from it back into the page's list.
    first.previous = 0;
    last.next = 0;
    g->flags |= kGroupCollapsed;
    if (w & 0x40)
        for (uint16_t m : members) page->objects[m].selected = 1;
    return 0;
}

// Lays the members out in the new rectangle: a grid of cells, or scaled
// from the old rectangle.
void LayOut(ObjSlot* g, WPARAM w, const LRect& to) {
    const std::vector<uint16_t> members = GroupMembers(*g);
    const LRect from = g->rect;
    const int32_t width = to.right - to.left, height = to.bottom - to.top;
    if (w & kGroupGridCells) {
        // Cells fill downwards, column by column. For 5 members in 9000 by 12000 there is room for
        // 3 rows and 3 columns; rounding up 5 over 3 leaves 2 columns, so cells are 4500 by 4000
        // and the fifth member lands in the second row of the second column. Too little room
        // leaves the members unmoved, and that test also stops a row count of 0 before the
        // division.
        int32_t rows = height / kCellHeight, columns = width / kCellWidth;
        const int32_t n = static_cast<int32_t>(members.size());
        if (n == 0 || static_cast<int64_t>(rows) * columns < n) return;
        rows = std::min(rows, n);
        columns = (n + rows - 1) / rows;
        const int32_t cw = width / columns, ch = height / rows;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t c = k / rows, r = k % rows;
            LRect cell{to.left + c * cw, to.top + r * ch, to.left + (c + 1) * cw - kCellGap, to.top + (r + 1) * ch - kCellGap};
            if (ObjSlot* s = Slot(members[static_cast<size_t>(k)])) views::ObjSend(s, views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&cell));
        }
        return;
    }
    const int32_t ow = from.right - from.left, oh = from.bottom - from.top;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        ObjSlot* s = Slot(*it);
        if (!s) continue;
        const LRect m = s->rect;
        LRect r;
        // Scales the distance from the old edge, multiplying in 64 bits: 1500 in a span of 2000
        // from 1000 goes to 1000 in a span of 4000 from 0. An old span of 0 is not divided by; the
        // coordinate is just shifted.
        auto map = [](int32_t v, int32_t o, int32_t n, int32_t os, int32_t ns) {
            return os ? n + static_cast<int32_t>(static_cast<int64_t>(v - o) * ns / os) : n + (v - o);
        };
        r.left = map(m.left, from.left, to.left, ow, width);
        r.right = map(m.right, from.left, to.left, ow, width);
        r.top = map(m.top, from.top, to.top, oh, height);
        r.bottom = map(m.bottom, from.top, to.top, oh, height);
        views::ObjSend(s, views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
    }
}

// ---- Stored forms -------------------------------------------------------------------------

intptr_t Write(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    if (!views::ObjDefaultProc(g, message, w, l)) return 0;
    LayoutRecord* layout = views::ObjCurrentLayout();
    const std::vector<uint16_t> members = GroupMembers(*g);
    // The member count is followed, for each member, by a head of four words and then its own
    // data. The head's third word is shared: part number in the low byte, part flags in the high
    // one, so part 3 with flags 0x1200 is stored as 0x1203. A failed write, or a member answering
    // 0, ends the whole write with 0.
    if (DocWriteU16(static_cast<uint16_t>(members.size())) != 0) return 0;
    for (uint16_t m : members) {
        ObjSlot* s = Slot(m);
        const uint16_t part = layout ? views::ObjPartNumber(layout, *s) : 0;
        if (DocWriteU16(static_cast<uint16_t>(views::ObjSend(s, views::OM_GETTYPE))) != 0 ||
            DocWriteU16(Page() ? views::ObjTabPosition(*Page(), m) : 0) != 0 ||
            DocWriteU16(static_cast<uint16_t>(part | (s->partFlags & 0xFF00))) != 0 || DocWriteU16(s->part.code) != 0 ||
            views::ObjSend(s, views::OM_WRITE, 0, 0) == 0)
            return 0;
    }
    return 1;
}

// Must count what Write puts out: 2 bytes for the member count and 8 for each head. Members of 40
// and 60 bytes add 2 + 48 + 68 = 118 to the default size; an inner group answers with its own
// total.
intptr_t WriteSize(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    intptr_t n = views::ObjDefaultProc(g, message, w, l) + 2;
    for (uint16_t m : GroupMembers(*g)) n += 8 + views::ObjSend(Slot(m), views::OM_WRITESIZE);
    return n;
}

// Each member takes a free slot, is set up by its type and then reads its own data. The chain ends
// are stored after each member, so a read that stops midway still leaves the group holding those
// already finished.
intptr_t Read(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    views::ObjDefaultProc(g, message, w, l);
    SetMembers(g, 0, 0);
    const auto* context = reinterpret_cast<const views::ObjReadContext*>(l);
    const uint32_t version = context ? context->version : views::ObjReadContext{}.version;
    LayoutRecord* layout = views::ObjCurrentLayout();
    // The group's own index: the page array may move as members are read.
    const uint16_t self = IndexOf(g);
    uint16_t count = 0;
    if (DocReadU16(&count) != 0 || count > views::kMaxPageObjects || !layout) return 0;
    uint16_t first = 0, previous = 0;
    auto group = [&]() { return self ? Slot(self) : g; };
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t type = 0, tab = 0, part = 0, code = 0;
        if (DocReadU16(&type) != 0 || DocReadU16(&tab) != 0) return 0;
        // Older versions store only type and tab; part and code then stay 0.
        if (version > kFmtShortMemberHeads && (DocReadU16(&part) != 0 || DocReadU16(&code) != 0)) return 0;
        // A member without its own reader leaves the rest of the page unreadable.
        if (!views::ObjTypeRegistered(type)) {
            views::LayoutReportUnreadableObject(layout, type);
            return 0;
        }
        const uint16_t index = views::ObjFindFreeSlot(layout);
        if (!index) return 0;
        ObjSlot* s = Slot(index);
        views::ObjInitSlot(s);
        views::ObjGetProc(type, s);
        s->previous = previous;
        s->next = 0;
        if (previous) Slot(previous)->next = index;
        if (!first) first = index;
        views::ObjSend(s, views::OM_READ, 0, l);
        // The read may have moved the page array, so the slot is looked up again.
        s = Slot(index);
        s->part.code = code;
        // The pointer field carries the stored part number, 0 to 255, and not an address; it must
        // not be followed until a record has replaced it.
        s->part.part = reinterpret_cast<views::PartRecord*>(static_cast<uintptr_t>(part & 0xFF));
        s->partFlags = static_cast<uint16_t>(part & 0xFF00);
        s->flags32 |= kObjGroupMember;
        s->selected = 1;
        // tabNext carries the stored tab position here, not a slot index.
        s->tabNext = tab;
        s->tabPrevious = 0xFFFF;
        previous = index;
        SetMembers(group(), first, previous);
    }
    group()->flags |= kGroupCollapsed;
    return 1;
}

void PutU16(views::MemBuf* b, uint16_t v) { views::PutU16(&b->bytes, v); }
// Low byte first: 0x34 then 0x12 gives 0x1234. With fewer than two bytes left it fails and the
// read position stays where it is.
bool GetU16(views::MemBuf* b, uint16_t* v) {
    if (b->bytes.size() - b->readPos < 2) return false;
    *v = static_cast<uint16_t>(b->bytes[b->readPos] | b->bytes[b->readPos + 1] << 8);
    b->readPos += 2;
    return true;
}

// The in-memory form is the count, four bytes taken from the document's address, then for each
// member six words (type, own index and four links) ahead of its data. Load has to step over the
// same 12 bytes.
intptr_t Save(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    auto* b = reinterpret_cast<views::MemBuf*>(l);
    if (!b || !views::ObjDefaultProc(g, message, w, l)) return 0;
    const std::vector<uint16_t> members = GroupMembers(*g);
    PutU16(b, static_cast<uint16_t>(members.size()));
    LayoutRecord* layout = views::ObjCurrentLayout();
    views::PutU32(&b->bytes, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout ? layout->document : nullptr)));
    for (uint16_t m : members) {
        ObjSlot* s = Slot(m);
        PutU16(b, static_cast<uint16_t>(views::ObjSend(s, views::OM_GETTYPE)));
        PutU16(b, m);
        PutU16(b, s->next);
        PutU16(b, s->previous);
        PutU16(b, s->tabNext);
        PutU16(b, s->tabPrevious);
        if (!views::ObjSend(s, message, w, l)) return 0;
    }
    return 1;
}

// Pasted members take new slots of the current page, chained in order.
intptr_t Load(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    auto* b = reinterpret_cast<views::MemBuf*>(l);
    const uint16_t self = IndexOf(g);
    if (!b || !views::ObjDefaultProc(g, message, w, l)) return 0;
    SetMembers(g, 0, 0);
    uint16_t count = 0;
    if (!GetU16(b, &count) || b->bytes.size() - b->readPos < 4) return 0;
    b->readPos += 4;   // the identity of the document the group came from
    LayoutRecord* layout = views::ObjCurrentLayout();
    if (!layout || count > views::kMaxPageObjects) return 0;
    uint16_t first = 0, previous = 0;
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t type = 0, links[5] = {};
        if (!GetU16(b, &type)) return 0;
        // The old index and links are read only to get past them; pasted members are given new
        // ones.
        for (uint16_t& v : links)
            if (!GetU16(b, &v)) return 0;
        const uint16_t index = views::ObjFindFreeSlot(layout);
        if (!index) return 0;
        ObjSlot* s = Slot(index);
        views::ObjInitSlot(s);
        views::ObjGetProc(type, s);
        // Unlike in Read, a member is linked only after it has loaded, so one that fails does not
        // enter the chain. Its proc is cleared, which GroupMembers takes as the end of a chain.
        if (!views::ObjSend(s, message, w, l)) {
            s->proc = nullptr;
            return 0;
        }
        s = Slot(index);
        s->previous = previous;
        s->next = 0;
        s->tabNext = 0;
        s->tabPrevious = 0xFFFF;
        s->flags32 |= kObjGroupMember;
        s->selected = 1;
        if (previous) Slot(previous)->next = index;
        if (!first) first = index;
        previous = index;
        SetMembers(self ? Slot(self) : g, first, previous);
    }
    return 1;
}

// Arranges the members one below the other in columns inside the part
// under the first member, half a row apart; a column full to the part's
// bottom ends at its widest member and the next starts to its right.
intptr_t Arrange(ObjSlot* g) {
    LayoutRecord* layout = views::ObjCurrentLayout();
    const std::vector<uint16_t> members = GroupMembers(*g);
    if (!layout) return 0;
    const LRect start = members.empty() ? g->rect : Slot(members.front())->rect;
    // The first member's height sets the gap for all: at a height of 400, a member ending at 1400
    // is followed by one starting at 1600.
    const int32_t pitch = start.bottom - start.top;
    views::PartRef part;
    if (!views::LayoutPartFromPoint(layout, views::ObjCurrentView(), start.left, start.top, &part) || !part.part)
        return 0;
    const LRect bounds = part.part->rect;
    int32_t columnLeft = start.left, columnTop = start.top, widest = 0, previousBottom = 0;
    std::vector<uint16_t> column;
    LRect placed{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // Gives the column one common right edge, set by its widest member, and moves columnLeft there
    // for the next column.
    auto closeColumn = [&]() {
        for (uint16_t m : column) {
            LRect r = Slot(m)->rect;
            r.right = columnLeft + widest;
            views::ObjSend(Slot(m), views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
            placed.right = std::max(placed.right, r.right);
        }
        columnLeft += widest;
        column.clear();
        widest = 0;
    };
    for (uint16_t m : members) {
        ObjSlot* s = Slot(m);
        const int32_t width = s->rect.right - s->rect.left, height = s->rect.bottom - s->rect.top;
        int32_t top = column.empty() ? columnTop : previousBottom + pitch / 2;
        // An empty column accepts a member of any height, so one taller than the part still gets a
        // place at the column's top.
        if (!column.empty() && top + height > bounds.bottom) {
            closeColumn();
            top = columnTop;
        }
        // The members left over keep their old rectangles and parts.
        if (columnLeft - start.left >= bounds.right - bounds.left) break;   // as wide as the part
        LRect r{columnLeft, top, columnLeft + width, top + height};
        views::ObjSend(s, views::OM_PART, views::kOmSet, reinterpret_cast<LPARAM>(&part));
        views::ObjSend(s, views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
        column.push_back(m);
        widest = std::max(widest, width);
        previousBottom = r.bottom;
        placed.left = std::min(placed.left, r.left);
        placed.top = std::min(placed.top, r.top);
        placed.right = std::max(placed.right, r.right);
        placed.bottom = std::max(placed.bottom, r.bottom);
    }
    if (!column.empty()) closeColumn();
    // placed starts inside out, so a group with nothing placed keeps its rectangle.
    if (placed.left <= placed.right) g->rect = placed;
    return 1;
}

// Each member goes to the part under it; one that lies in none is tried
// again at the group's top-left, and then goes to the body.
intptr_t Rehome(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    const intptr_t placed = views::ObjDefaultProc(g, message, w, l);
    LayoutRecord* layout = views::ObjCurrentLayout();
    for (uint16_t m : GroupMembers(*g)) {
        ObjSlot* s = Slot(m);
        if (!views::ObjSend(s, message, 0, 0)) {
            // Moves the member without resizing it: with the group at 1000, 2000, a member from
            // 200, 300 to 700, 600 goes to 1000, 2000 to 1500, 2300. The move stays even when the
            // second try fails.
            const int32_t dx = g->rect.left - s->rect.left, dy = g->rect.top - s->rect.top;
            s->rect = LRect{s->rect.left + dx, s->rect.top + dy, s->rect.right + dx, s->rect.bottom + dy};
            if (!views::ObjSend(s, message, 0, 0) && layout) s->part = views::PartRef{views::kPartPanel, layout->root};
        }
        s->selected = 1;
    }
    return placed;
}

intptr_t Attribute(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    // Setting reaches the members in either state, while a query is answered only by a collapsed
    // group that has members.
    if (w & views::kOmSet) {
        ToMembers(g, message, w, l);
        return 1;
    }
    if (!(w & views::kOmQuery) || !Collapsed(*g)) return 0;
    const std::vector<uint16_t> members = GroupMembers(*g);
    if (members.empty()) return 0;
    // The first member's value, or with 0x0100 the bits on which all agree.
    uint32_t value = 0, mask = 0;
    bool firstSeen = false;
    for (uint16_t m : members) {
        uint32_t v = 0;
        // The 0x0100 bit is taken out of the members' query, because the merging is done here at
        // the group.
        views::ObjSend(Slot(m), message, w & ~0x0100u, reinterpret_cast<LPARAM>(&v));
        views::MergeAgreeingBits(&value, &mask, v, 0xFFFFFFFF, !firstSeen);
        if (!firstSeen) value = v;
        firstSeen = true;
    }
    if (l) *reinterpret_cast<uint32_t*>(l) = (w & 0x0100) ? mask : value;
    return 1;
}

}  // namespace

// Walks the chain from first to last and returns a copy, so callers may relink or destroy members
// as they go. In an expanded group the links run on into the rest of the page, and the stored last
// index is what ends the walk. A null proc, an index out of range or the object limit ends it
// early, so a chain that loops cannot hold it for ever.
std::vector<uint16_t> GroupMembers(const ObjSlot& g) {
    std::vector<uint16_t> out;
    LayoutPageEntry* page = Page();
    const uint16_t last = Last(g);
    for (uint16_t i = First(g); page && i && i < page->capacity && out.size() < views::kMaxPageObjects;
         i = page->objects[i].next) {
        if (!page->objects[i].proc) break;
        out.push_back(i);
        if (i == last) break;
    }
    return out;
}

// The low 16 bits choose the case, but the message goes on to members whole. Several cases test
// Collapsed first, because expanded members stand in the page's list as objects of their own and
// need not be reached through the group.
intptr_t GroupObjProc(ObjSlot* g, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
        case views::OM_CREATE:
            return Create(g, w, l);
        case views::OM_DESTROY:
            return Destroy(g, message, w, l);
        case views::OM_PAINT:
        case views::OM_INVALIDATE:
        case 112:
            return Collapsed(*g) && ToMembers(g, message, w, l) ? 1 : 0;
        case views::OM_INTERSECTS: {
            const views::ViewInstance* view = views::ObjCurrentView();
            if (view && !(view->mode & views::kViewModeDesign) && !Collapsed(*g)) return 0;
            if (w == 2) return views::ObjDefaultProc(g, message, w, l);
            // Back to front, the reverse of the order in which painting reaches them, so the
            // member painted last is tried first.
            const std::vector<uint16_t> members = GroupMembers(*g);
            for (auto it = members.rbegin(); it != members.rend(); ++it)
                if (views::ObjSend(Slot(*it), message, w, l)) return 1;
            return 0;
        }
        case views::OM_STYLE:
        case 95:
            // These two values are answered by the first member alone; other values go to all
            // members.
            if (w == 0 || w == 0x0100) {
                if (!Collapsed(*g)) return 0;
                const std::vector<uint16_t> members = GroupMembers(*g);
                return members.empty() ? 0 : views::ObjSend(Slot(members.front()), message, w, l);
            }
            ToMembers(g, message, w, l);
            return 1;
        case views::OM_DRAG: {
            // A group drawn with the tool keeps its flags word and no members.
            const uint16_t flags = g->flags;
            const intptr_t made = views::ObjDefaultProc(g, message, w, l);
            g->flags = flags;
            g->typeData = nullptr;
            g->flags32 = 0;
            if ((w & 0x04) && made && (flags & kGroupCheck) && app::Neighbour().panels &&
                app::Neighbour().panels->CheckGroupDefine(views::ObjCurrentLayout(), g))
                if (views::ViewInstance* view = views::ObjCurrentView()) view->options &= ~views::kViewOptPlacementList;
            return made;
        }
        case views::OM_DRAGHANDLE:
            // Refuses a size without a least cell for every member, the same test LayOut makes for
            // its grid: five members in 6000 by 8000 find four cells, and the answer is 0.
            if ((w & 0x04) && (g->flags & kGroupCheck)) {
                const auto* track = reinterpret_cast<const views::DragTrack*>(l);
                if (track) {
                    const int64_t rows = (track->rect.bottom - track->rect.top) / kCellHeight;
                    const int64_t columns = (track->rect.right - track->rect.left) / kCellWidth;
                    if (rows * columns < static_cast<int64_t>(GroupMembers(*g).size())) return 0;
                }
            }
            return views::ObjDefaultProc(g, message, w, l);
        case views::OM_SETRECT:
            if ((w & kGroupLayoutMembers) && l) {
                const LRect to = *reinterpret_cast<const LRect*>(l);
                // Members are laid out before the default handler gets the new rectangle, since
                // LayOut scales from the old one still in g->rect. The layout bits are then
                // removed from w.
                LayOut(g, w, to);
                return views::ObjDefaultProc(g, message, w & ~(kGroupLayoutMembers | kGroupGridCells), l);
            }
            return views::ObjDefaultProc(g, message, w, l);
        case views::OM_GETFIELD:
            if ((w & views::kOmQuery) && (g->flags & kGroupCheck)) {
                // Create makes a check group only of members sharing one field, so one of them can
                // answer for all.
                const std::vector<uint16_t> members = GroupMembers(*g);
                return members.empty() ? 0 : views::ObjSend(Slot(members.back()), message, w, l);
            }
            return ToMembers(g, message, w, l) ? 1 : 0;
        case views::OM_GETTYPE:
            return views::kObjGroup;
        case kObjMsgArrange:
            return Arrange(g);
        case views::OM_REHOME:
            if (w != 0) return views::ObjDefaultProc(g, message, w, l);
            return Rehome(g, message, w, l);
        case views::OM_READ:
            return Read(g, message, w, l);
        case views::OM_WRITE:
            return Write(g, message, w, l);
        case views::OM_WRITESIZE:
            return WriteSize(g, message, w, l);
        case views::OM_ISTRANSPARENT:
            return 0;
        case kObjMsgGroup:
            // The order of the tests matters: 0 dissolves the group, and expand wins over collapse
            // when both are set. Any other value destroys it.
            if (w == 0 || (w & kGroupExpand)) return Ungroup(g, w, l);
            if (w & kGroupCollapse) return Collapse(g, w);
            return Destroy(g, views::OM_DESTROY, w, l);
        case views::OM_SAVE:
            return Save(g, message, w, l);
        case views::OM_LOAD:
            return Load(g, message, w, l);
        case views::OM_CMDENABLED:
            if (w == 5549) return l ? 1 : 0;
            return views::ObjDefaultProc(g, message, w, l);
        case views::OM_ALIGN:
        case views::OM_TEXTATTR:
        case 96:
        case views::OM_INERT:
            return Attribute(g, message, w, l);
        case views::OM_FLAGS:
        case 72:
            // Setting passes to the members and leaves the group's own flags word alone.
            if (!(w & views::kOmQuery)) return ToMembers(g, message, w, l) ? 1 : 0;
            return Collapsed(*g) ? g->flags : 0;
        case views::OM_TABLABEL:
            if (Collapsed(*g))
                for (uint16_t m : GroupMembers(*g)) views::ObjSend(Slot(m), message, w, m);
            return 0;
        case views::OM_NOTIFY:
            for (uint16_t m : GroupMembers(*g)) views::ObjSend(Slot(m), message, w, m);
            return 0;
        case views::OM_MOVEBY: {
            const intptr_t r = views::ObjDefaultProc(g, message, w, l);
            // A collapsed group carries its members along; expanded ones are not moved from here.
            if (Collapsed(*g)) ToMembers(g, message, w, l);
            return r;
        }
        case views::OM_FIXPART:
            if (!Collapsed(*g)) return 0;
            for (uint16_t m : GroupMembers(*g)) views::ObjSend(Slot(m), message, w, 0);
            return views::ObjDefaultProc(g, message, w, l);
        case 46: case views::OM_PAGEHIDE: case 50: case 51: case 52: case views::OM_APPLYSTYLE:
            if (Collapsed(*g)) ToMembers(g, message, w, l);
            return views::ObjDefaultProc(g, message, w, l);
        case views::OM_TABMARK:
            for (uint16_t m : GroupMembers(*g)) {
                ObjSlot* s = Slot(m);
                // A w of 1 clears the mark and any other value sets it; inner groups pass the
                // message down to their own members.
                if (views::ObjIsGroup(s)) views::ObjSend(s, message, w, l);
                else if (w == 1) s->flags32 &= ~0x08000000u;
                else s->flags32 |= 0x08000000u;
            }
            return views::ObjDefaultProc(g, message, w, l);
        default:
            return views::ObjDefaultProc(g, message, w, l);
    }
}

}  // namespace objects
