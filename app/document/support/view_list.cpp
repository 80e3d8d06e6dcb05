#include "view_list.h"

#include <cstdint>

#include "handle_list.h"
#include "neighbours.h"

namespace docsupport {

namespace {

constexpr uint32_t kNoView = 0xFFFF;  // a view other than the one saved

app::AHandleList* ViewList(const DocumentRecord* doc) { return static_cast<app::AHandleList*>(doc->viewList); }

uint32_t HandleValue(HGLOBAL h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
HGLOBAL HandleOf(uint32_t v) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(v)); }

void FreeInstance(CalcInstance& e) { e = CalcInstance{kNoFieldId, 0, 0, 0, 0, 0}; }

}  // namespace

int DocAddLayout(DocumentRecord* doc, HGLOBAL layout) {
    if (!doc || !layout) return -1;
    if (!doc->viewList) {
        doc->viewList = app::HandleListCreate(10);
        if (!doc->viewList) return -1;
    }
    app::AHandleList* list = ViewList(doc);
    const int before = static_cast<int>(list->Count());
    if (!app::HandleListAddTail(list, HandleValue(layout))) return -1;
    doc->viewCount = static_cast<uint16_t>(list->Count());
    return before;
}

HGLOBAL DocGetNthView(DocumentRecord* doc, uint32_t n) {
    app::AHandleList* list = doc ? ViewList(doc) : nullptr;
    if (!list) return nullptr;
    list->Rewind();
    uint32_t handle = 0;
    // n = 0 walks the whole list and finds nothing.
    for (uint32_t i = 0; (handle = list->Next()) != 0;)
        if (++i == n) break;
    list->Rewind();
    return HandleOf(handle);
}

uint32_t DocViewNumber(DocumentRecord* doc, uint32_t layout) {
    app::AHandleList* list = doc && layout ? ViewList(doc) : nullptr;
    if (!list) return 0;
    list->Rewind();
    uint32_t n = 0;
    uint32_t found = 0;
    for (uint32_t handle = list->Next(); handle && !found; handle = list->Next()) {
        ++n;
        if (handle == layout) found = n;
    }
    list->Rewind();
    return found;
}

void DocFreeViewList(DocumentRecord* doc) {
    if (!doc || !doc->viewList) return;
    app::HandleListDestroy(ViewList(doc));
    doc->viewList = nullptr;
}

void DocFixViewReferences(DocumentRecord* doc) {
    CalcInstanceList* instances = doc ? doc->calcInstances : nullptr;
    if (!instances || !instances->entries) return;
    for (uint16_t i = 0; i < instances->count; ++i) {
        CalcInstance& e = instances->entries[i];
        if (e.calculatedField == kNoFieldId) continue;
        HGLOBAL view = e.view == kNoView || e.view == 0xFFFFFFFFu ? nullptr : DocGetNthView(doc, e.view);
        if (!view) {
            FreeInstance(e);
            continue;
        }
        // An object the view does not have is as lost as a missing view.
        const uint32_t object = e.partPosition ? app::Neighbour().views->LayoutObjectAt(view, e.partPosition) : 0;
        if (e.partPosition && !object) {
            FreeInstance(e);
            continue;
        }
        e.view = HandleValue(view);
        e.partPosition = object;
    }
}

void DocStoredViewReference(const CalcInstance& e, uint16_t* viewNumber, uint32_t* position, void* user) {
    auto* doc = static_cast<DocumentRecord*>(user);
    const uint32_t n = DocViewNumber(doc, e.view);
    const uint32_t object =
        n && e.partPosition ? app::Neighbour().views->LayoutObjectNumber(HandleOf(e.view), e.partPosition) : 0;
    if (!n || n >= kNoView || (e.partPosition && !object)) {
        *viewNumber = kNoView;
        *position = 0xFFFFFFFFu;
        return;
    }
    *viewNumber = static_cast<uint16_t>(n);
    *position = object;
}

}  // namespace docsupport
