/*
 * Keeps a page's objects in one growable global block of slots and refers to them by index. Index
 * 0 means none, and a slot with a null proc is free. Objects are doubly linked from firstObject,
 * at the bottom of the drawing order, to lastObject at the top. Creation fills a free slot from a
 * template and links it on top; destroying removal clears proc and lowers freeHint so that the
 * slot is found again. The selection functions collect indices first and then reach each object
 * through messages.
 */
#include "objects/obj_list.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "design/columns.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "platform/vlmrsup.h"

namespace views {

namespace {

// Growing can move the block, so an ObjSlot pointer taken before the call is stale afterwards,
// while indices stay good. The block is unlocked first because GlobalReAlloc cannot move a locked
// one; if it fails, the old block is still valid and is locked again.
bool GrowTable(LayoutPageEntry* page) {
    const uint32_t capacity = page->capacity + kObjectTableGrowth;
    HGLOBAL block = page->objectTable;
    if (block) {
        GlobalUnlock(block);
        HGLOBAL grown = GlobalReAlloc(block, capacity * sizeof(ObjSlot), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!grown) {
            page->objects = static_cast<ObjSlot*>(GlobalLock(block));
            return false;
        }
        block = grown;
    } else {
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity * sizeof(ObjSlot));
        if (!block) return false;
    }
    page->objectTable = block;
    page->objects = static_cast<ObjSlot*>(GlobalLock(block));
    // New slots start empty and outside the tab order.
    for (uint32_t i = page->capacity; i < capacity; ++i) {
        std::memset(static_cast<void*>(&page->objects[i]), 0, sizeof(ObjSlot));
        page->objects[i].tabPrevious = 0xFFFF;
    }
    page->capacity = static_cast<uint16_t>(capacity);
    // The search for a free slot starts at 1, since 0 stands for no object in the links.
    if (page->freeHint == 0) page->freeHint = 1;
    return true;
}

// Joins the neighbours and moves the page's ends if the object was one of them. The slot keeps its
// proc and stays occupied, so callers can link it in elsewhere. The index must be on the list.
void Unlink(LayoutPageEntry* page, uint16_t index) {
    ObjSlot* o = page->objects;
    ObjSlot& s = o[index];
    if (s.previous) o[s.previous].next = s.next;
    if (s.next) o[s.next].previous = s.previous;
    if (page->firstObject == index) page->firstObject = s.next;
    if (page->lastObject == index) page->lastObject = s.previous;
    s.next = s.previous = 0;
}

void LinkOnTop(LayoutPageEntry* page, uint16_t index) {
    ObjSlot* o = page->objects;
    o[index].previous = page->lastObject;
    o[index].next = 0;
    if (page->lastObject) o[page->lastObject].next = index;
    else page->firstObject = index;
    page->lastObject = index;
}

void LinkAtBottom(LayoutPageEntry* page, uint16_t index) {
    ObjSlot* o = page->objects;
    o[index].next = page->firstObject;
    o[index].previous = 0;
    if (page->firstObject) o[page->firstObject].previous = index;
    else page->lastObject = index;
    page->firstObject = index;
}

bool Valid(const LayoutRecord* l, uint16_t index) {
    return l && l->current.objects && index > 0 && index < l->current.capacity && l->current.objects[index].proc;
}

}  // namespace

bool LayoutPageEnsureTable(LayoutPageEntry* page) { return page->objectTable || GrowTable(page); }

bool LayoutPageGrowTable(LayoutPageEntry* page) { return GrowTable(page); }

void LayoutPageFreeTable(LayoutPageEntry* page) {
    if (page->objectTable) {
        GlobalUnlock(page->objectTable);
        GlobalFree(page->objectTable);
    }
    std::free(page->pageName);
    *page = LayoutPageEntry{};
}

// Searches upwards from freeHint and grows the table on running off its end. The slot is not
// reserved: until its proc is set, another call gives the same index. With freeHint 4, slots 4 and
// 5 taken and 6 free, the result and the new hint are both 6.
uint16_t ObjFindFreeSlot(LayoutRecord* layout) {
    LayoutPageEntry* page = &layout->current;
    if (!LayoutPageEnsureTable(page)) return 0;
    uint16_t i = page->freeHint ? page->freeHint : 1;
    for (;; ++i) {
        if (i >= page->capacity && !GrowTable(page)) return 0;
        if (!page->objects[i].proc) {
            // The table grows in whole steps, so it can contain slots past the limit, which must
            // not be handed out.
            if (i > kMaxPageObjects) return 0;
            page->freeHint = i;
            return i;
        }
        if (i >= kMaxPageObjects) return 0;
    }
}

uint16_t ObjCreateFromTemplate(LayoutRecord* layout, const ObjSlot* templ, uint32_t flags, const PartRef& part) {
    // The template may be a slot of this page, which moves when the table grows.
    const ObjSlot copy = *templ;
    const uint16_t index = ObjFindFreeSlot(layout);
    if (!index) return 0;
    LayoutPageEntry* page = &layout->current;
    if (index == page->lastObject) VlmrSupInternalError();  // a free slot cannot be the top object
    ObjSlot* s = &page->objects[index];
    // The copied proc is what makes the slot occupied. Selection, part and tab links are not
    // copied and are set below, because a reused slot may still hold those of its former object.
    ObjCopyTemplate(s, &copy);
    LinkOnTop(page, index);
    s->selected = 0;
    s->part = part;
    s->tabNext = 0;
    s->tabPrevious = 0xFFFF;
    const int type = static_cast<int>(ObjSend(s, OM_GETTYPE));
    bool notify = false;
    // For a copy the type does not matter: it is announced unless bit 0x08000000 is set, and
    // kCreateUnregistered is not looked at.
    if (flags & kCreateCopy) {
        notify = !(s->flags32 & 0x08000000u);
    } else if (!(flags & kCreateUnregistered)) {
        // Every field object joins the tab order, bound to a table's field
        // or to a calculated one (browse skips the calculated ones, finds
        // visit them); a new form's fields are visited in placing order.
        notify = type == kObjField || type == kObjCheckBox || type == kObjPictPlus || type == kObjButton || type == kObjRadio;
    }
    if (notify) ObjSend(s, OM_NOTIFY, 1, index);
    if (flags & kCreatePaint) {
        const ViewInstance* view = ObjCurrentView();
        ObjSend(s, OM_PAINT, view && (view->options & kViewOptHideFrames) ? 40 : 8, 0);
    }
    LayoutMarkChanged(layout);
    return index;
}

// With destroy false the object only leaves the drawing and tab orders, and its slot stays
// occupied. OM_NOTIFY and OM_INVALIDATE go out while the object is still linked, and OM_DESTROY
// before proc is cleared, because ObjSend drops messages to a slot without one.
void ObjRemoveFromLayout(LayoutRecord* layout, uint16_t index, bool redraw, bool destroy) {
    if (!Valid(layout, index)) return;
    LayoutPageEntry* page = &layout->current;
    ObjSlot* s = &page->objects[index];
    if (destroy) ObjSend(s, OM_NOTIFY, 4, index);
    if (redraw) ObjSend(s, OM_INVALIDATE, 0x100, 0);
    Unlink(page, index);
    TabOrderRemoveObject(page, index);
    if (destroy) {
        ObjSend(s, OM_DESTROY, 4096, 0);
        std::free(s->name);
        s->name = nullptr;
        s->proc = nullptr;
        s->part = PartRef{};
        if (page->freeHint == 0 || index < page->freeHint) page->freeHint = index;
    }
    LayoutMarkChanged(layout);
}

void ObjRemovePartObjects(LayoutRecord* layout, const PartRef* ref, const PartRecord* panel) {
    if (!layout || !layout->current.objects) return;
    uint16_t i = layout->current.firstObject;
    while (i) {
        const ObjSlot& s = layout->current.objects[i];
        // Read before the removal, since Unlink sets the slot's links to 0.
        const uint16_t next = s.next;
        if (ref ? s.part == *ref : s.part.part == panel) ObjRemoveFromLayout(layout, i, true, true);
        i = next;
    }
}

int ObjMoveToTop(LayoutRecord* layout, uint16_t index) {
    if (!Valid(layout, index) || layout->current.lastObject == index) return 0;
    Unlink(&layout->current, index);
    LinkOnTop(&layout->current, index);
    LayoutMarkChanged(layout);
    return 1;
}

int ObjMoveToBottom(LayoutRecord* layout, uint16_t index) {
    if (!Valid(layout, index) || layout->current.firstObject == index) return 0;
    Unlink(&layout->current, index);
    LinkAtBottom(&layout->current, index);
    LayoutMarkChanged(layout);
    return 1;
}

// Swaps the object with the next one up. With 3, 5, 7 from the bottom, moving 5 notes 7 as its
// neighbour, unlinks to 3, 7 and ends as 3, 7, 5 with lastObject 5. The neighbour must be read
// before Unlink clears it.
int ObjMoveUp(LayoutRecord* layout, uint16_t index) {
    if (!Valid(layout, index) || layout->current.lastObject == index) return 0;
    LayoutPageEntry* page = &layout->current;
    const uint16_t above = page->objects[index].next;
    // Take the object out and put it back right above its old neighbour.
    Unlink(page, index);
    ObjSlot* o = page->objects;
    o[index].previous = above;
    o[index].next = o[above].next;
    if (o[above].next) o[o[above].next].previous = index;
    else page->lastObject = index;
    o[above].next = index;
    LayoutMarkChanged(layout);
    return 1;
}

// Mirror of ObjMoveUp: in 3, 5, 7, moving 7 notes 5, unlinks to 3, 5 and ends as 3, 7, 5.
int ObjMoveDown(LayoutRecord* layout, uint16_t index) {
    if (!Valid(layout, index) || layout->current.firstObject == index) return 0;
    LayoutPageEntry* page = &layout->current;
    const uint16_t below = page->objects[index].previous;
    Unlink(page, index);
    ObjSlot* o = page->objects;
    o[index].next = below;
    o[index].previous = o[below].previous;
    if (o[below].previous) o[o[below].previous].next = index;
    else page->firstObject = index;
    o[below].previous = index;
    LayoutMarkChanged(layout);
    return 1;
}

namespace {

// A snapshot of indices, so callers may unlink or destroy objects while going through it.
std::vector<uint16_t> SelectedTopDown(const LayoutRecord* layout) {
    std::vector<uint16_t> out;
    if (!layout || !layout->current.objects) return out;
    for (uint16_t i = layout->current.lastObject; i; i = layout->current.objects[i].previous)
        if (layout->current.objects[i].selected) out.push_back(i);
    return out;
}

// Preset before the query, so that an object which writes no field id can be told apart.
constexpr uint32_t kNoField = 0xAAAAAAAA;

}  // namespace

int SelNoneHas(LayoutRecord* layout, UINT message) {
    for (uint16_t i : SelectedTopDown(layout))
        if (ObjSend(&layout->current.objects[i], message, kOmQuery, 0)) return 0;
    return 1;
}

// The value is fixed before the loop, as setting the first object would change the answer. If one
// of three objects has the property, it is cleared on all three, and the next call can set it on
// all.
void SelToggle(LayoutRecord* layout, UINT message) {
    const LPARAM value = SelNoneHas(layout, message) ? 1 : 0;
    for (uint16_t i : SelectedTopDown(layout)) {
        ObjSlot* s = &layout->current.objects[i];
        ObjSend(s, message, kOmSet, value);
        ObjSend(s, OM_INVALIDATE, 0x100, 0);
    }
    LayoutMarkChanged(layout);
}

MemBuf* SelDeleteAll(LayoutRecord* layout, bool keepUndo) {
    if (SelectedTopDown(layout).empty()) return nullptr;
    // Columns after the removed ones close up; strays in the gap go too.
    ColumnsBeforeDelete(layout);
    const std::vector<uint16_t> selected = SelectedTopDown(layout);
    MemBuf* undo = nullptr;
    if (keepUndo) {
        undo = new (std::nothrow) MemBuf();
        if (undo)
            for (auto it = selected.rbegin(); it != selected.rend(); ++it)
                ObjSend(&layout->current.objects[*it], OM_SAVE, 0, reinterpret_cast<LPARAM>(undo));
    }
    for (uint16_t i : selected) {
        ObjSlot* s = &layout->current.objects[i];
        s->selected = 0;
        ObjSend(s, OM_HANDLES, 0, 0);
        ObjRemoveFromLayout(layout, i, true, true);
    }
    layout->selectedCount = 0;
    return undo;
}

int SelCollectFieldIds(LayoutRecord* layout, uint32_t* out, int max) {
    int n = 0;
    for (uint16_t i : SelectedTopDown(layout)) {
        if (n >= max) break;
        uint32_t field = kNoField;
        ObjSend(&layout->current.objects[i], OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
        if (field != kNoField && field != 0) out[n++] = field;
    }
    return n;
}

}  // namespace views
