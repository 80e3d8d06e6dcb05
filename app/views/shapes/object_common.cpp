/*
 * Gives the shape procedures what they share: view settings with fallbacks, paint and rectangle
 * queries, and memory for type data. The queries go through the object's own messages, so its
 * special cases apply.
 */
#include "shapes/object_common.h"

#include "document_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "view_context.h"

namespace views {

namespace {

constexpr uint32_t kSubAllocZeroed = 0x42;

MEM_POOL OwnPool() {
    // Created on first use and kept from then on.
    static MEM_POOL pool = MemPoolInit(MEM_POOL_SERIALIZE);
    return pool;
}

}  // namespace

uint32_t ShapeScale() {
    const ViewInstance* v = ObjCurrentView();
    // A missing or zero scale becomes 16, so callers can divide by the result.
    return v && v->scale ? v->scale : 16;
}

uint16_t ShapeViewMode() {
    const ViewInstance* v = ObjCurrentView();
    return v ? v->mode : kViewModeData;
}

bool ShapeDataOutsideDesign() { return (ShapeViewMode() & (kViewModeData | kViewModeDesign)) == kViewModeData; }

bool ShapePaintSkipped(ObjSlot* s, WPARAM w) {
    // The page-hidden question is asked only when w carries 0x20.
    if ((w & 0x20) && ObjSend(s, OM_PAGEHIDE, kOmQuery)) return true;
    return (s->flags32 & kObjHiddenInData) && ShapeDataOutsideDesign();
}

RECT ShapeWindowRect(ObjSlot* s, WPARAM which) {
    LRect r;
    ObjSend(s, OM_GETRECT, which | 0x40, reinterpret_cast<LPARAM>(&r));
    return RECT{r.left, r.top, r.right, r.bottom};
}

uint16_t ShapeSlotIndex(const ObjSlot* s) { return ObjSlotIndex(s); }

void ShapeTabHighlight(ObjSlot* s) {
    const ViewInstance* v = ObjCurrentView();
    const uint16_t index = ShapeSlotIndex(s);
    // Index 0 never counts as the field in edit.
    if (v && index && v->fieldInEdit == index && s->tabPrevious != 0xFFFF) ObjSend(s, OM_HIGHLIGHT);
}

bool ShapeOnPrinter(HDC dc) { return dc && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER; }

void* TypeDataAlloc(size_t size) {
    const DocumentRecord* doc = app::CurrentView().document;
    // The document's segment is preferred, with the own pool as fallback; both give zeroed memory.
    if (doc && doc->segment) return SubAlloc(kSubAllocZeroed, static_cast<uint32_t>(size), doc->segment);
    return MemAllocPtr(OwnPool(), size, MEM_ZEROINIT);
}

void* TypeDataReAlloc(void* block, size_t size) {
    if (!block) return TypeDataAlloc(size);
    return MemReAllocPtr(block, size, MEM_ZEROINIT);
}

void TypeDataFree(void* block) {
    if (block) MemFreePtr(block);
}

size_t TypeDataSize(const void* block) {
    if (!block) return 0;
    const size_t n = MemSizePtr(const_cast<void*>(block));
    // The error value becomes 0, the same answer as for null.
    return n == MEM_ERROR_RET ? 0 : n;
}

}  // namespace views
