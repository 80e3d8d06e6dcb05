/*
 * Keeps a document's views as a list of layout handles and turns view references from their loaded
 * form (view number, object position) into their working form (handle, object reference) and back.
 * The list must be filled through DocAddLayout before DocFixViewReferences runs, because a
 * reference that finds no view is freed. For the save, instances and summary definitions both go
 * through SavedViewNumber, so they agree on the numbering. The lookups share the list's single
 * cursor and rewind it, so none of them may be called inside another walk of the same list.
 */
#include "view_list.h"

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "handle_list.h"
#include "neighbours.h"
#include "platform/mempool.h"
#include "view_context.h"

namespace docsupport {

namespace {

constexpr uint32_t kNoView = 0xFFFF;  // a view other than the one saved

app::AHandleList* ViewList(const DocumentRecord* doc) { return static_cast<app::AHandleList*>(doc->viewList); }

// The list and the records keep a handle as 32 bits, and HandleOf widens it again, so only handles
// that fit in 32 bits survive the round trip.
uint32_t HandleValue(HGLOBAL h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
HGLOBAL HandleOf(uint32_t v) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(v)); }

// Clears the entry in place and leaves the list's count alone, so the other instances keep their
// index.
void FreeInstance(CalcInstance& e) { e = CalcInstance{kNoFieldId, 0, 0, 0, 0, 0}; }

constexpr uint16_t kFieldHasSummary = 0x0100;
// The document flag of a one-view document: the views write only the
// layout on show (else the first), which the file then holds as view 1.
constexpr uint32_t kDocSingleLayout = 0x800;

// The number a view has in the file being written; 0 when the file does
// not hold it.
uint32_t SavedViewNumber(DocumentRecord* doc, uint32_t layout) {
    const uint32_t n = DocViewNumber(doc, layout);
    if (!n || !(doc->flags & kDocSingleLayout)) return n;
    const uint32_t shown = HandleValue(app::CurrentView().layoutHandle);
    // With views 7 and 9 and 9 on show, 9 gets number 1 and 7 gets 0. With 5 on show, which is not
    // in the list, the first view is the one written, so 7 gets 1.
    const uint32_t written = DocViewNumber(doc, shown) ? shown : HandleValue(DocGetNthView(doc, 1));
    return layout == written ? 1 : 0;
}

bool HoldsHandle(const void* definition) {
    // A definition in the file's form is 8 bytes and ends where the handle would begin, so the
    // block's size tells whether the handle may be read.
    const size_t size = MemSizePtr(const_cast<void*>(definition));
    return size != MEM_ERROR_RET && size >= kSummaryDefinitionInMemory;
}

// A stored view number becomes the view's handle; a definition naming a
// view the document does not have is freed.
void FixSummaryView(DocumentRecord* doc, FieldRecord& f) {
    if (!f.summaryDefinition) return;
    // The number has to be read before DocSetSummaryView overwrites this word with 1. For the same
    // reason a definition is resolved once per load: a second pass would take that 1 for view
    // number 1.
    const uint16_t n = bytes::Get16(static_cast<const uint8_t*>(f.summaryDefinition));
    if (n == 0) return;  // the whole found set or a table: no view
    HGLOBAL view = n == kSummaryOtherView ? nullptr : DocGetNthView(doc, n);
    // A block that cannot grow is treated like a missing view. The definition and the field's
    // summary mark go together, so the mark does not outlive the block.
    if (!view || !DocSetSummaryView(&f.summaryDefinition, view)) {
        MemFreePtr(f.summaryDefinition);
        f.summaryDefinition = nullptr;
        f.optionFlags &= static_cast<uint16_t>(~kFieldHasSummary);
    }
}

size_t RemapSummaries(TableRecord* table, uint32_t view, uint32_t oldPart, uint32_t newPart) {
    size_t changed = 0;
    for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i) {
        FieldRecord& f = table->fields[i];
        auto* definition = static_cast<uint8_t*>(f.summaryDefinition);
        // View and part must both match, since parts of two views can carry the same reference. A
        // definition without a view answers 0 here, which the caller's nonzero view does not
        // equal.
        if (!definition || DocSummaryView(definition) != view || bytes::Get32(definition + 4) != oldPart) continue;
        ++changed;
        if (newPart) {
            bytes::Put32(definition + 4, newPart);
            continue;
        }
        MemFreePtr(f.summaryDefinition);
        f.summaryDefinition = nullptr;
        f.optionFlags &= static_cast<uint16_t>(~kFieldHasSummary);
    }
    return changed;
}

void FixSummaryViews(DocumentRecord* doc, TableRecord* table) {
    if (!table || !table->fields) return;
    for (uint16_t i = 0; i < table->fieldCount; ++i) FixSummaryView(doc, table->fields[i]);
}

}  // namespace

int DocAddLayout(DocumentRecord* doc, HGLOBAL layout) {
    if (!doc || !layout) return -1;
    if (!doc->viewList) {
        doc->viewList = app::HandleListCreate(10);
        if (!doc->viewList) return -1;
    }
    app::AHandleList* list = ViewList(doc);
    // The count before the append is the new view's 0-based index: the first layout returns 0, yet
    // DocGetNthView finds it as number 1.
    const int before = static_cast<int>(list->Count());
    if (!app::HandleListAddTail(list, HandleValue(layout))) return -1;
    doc->viewCount = static_cast<uint16_t>(list->Count());
    return before;
}

HGLOBAL DocGetNthView(DocumentRecord* doc, uint32_t n) {
    app::AHandleList* list = doc ? ViewList(doc) : nullptr;
    if (!list) return nullptr;
    // Next continues from wherever the cursor stands, so the count is only right from a rewound
    // list. With views 7 and 9, n = 2 stops at 9, while n = 3 runs to the closing 0 and so gives
    // null.
    list->Rewind();
    uint32_t handle = 0;
    // n = 0 walks the whole list and finds nothing.
    for (uint32_t i = 0; (handle = list->Next()) != 0;)
        if (++i == n) break;
    list->Rewind();
    return HandleOf(handle);
}

uint32_t DocShownViewNumber(DocumentRecord* doc) {
    const app::CurrentViewContext& current = app::CurrentView();
    if (!doc || current.document != doc || !current.layoutHandle) return 0;
    return SavedViewNumber(doc, HandleValue(current.layoutHandle));
}

uint32_t DocViewNumber(DocumentRecord* doc, uint32_t layout) {
    app::AHandleList* list = doc && layout ? ViewList(doc) : nullptr;
    if (!list) return 0;
    list->Rewind();
    uint32_t n = 0;
    uint32_t found = 0;
    // The first match wins if a layout was added twice. A zero handle ends the walk, which is why
    // DocAddLayout refuses a null layout.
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
    if (!doc) return;
    // The summary definitions come first because a document without instances returns early below.
    for (uint16_t t = 0; doc->tables && t < doc->tableCount; ++t) FixSummaryViews(doc, doc->tables[t]);
    FixSummaryViews(doc, doc->calcTable);
    FixSummaryViews(doc, doc->variableTable);
    CalcInstanceList* instances = doc->calcInstances;
    if (!instances || !instances->entries) return;
    for (uint16_t i = 0; i < instances->count; ++i) {
        CalcInstance& e = instances->entries[i];
        if (e.calculatedField == kNoFieldId) continue;
        // At this point the view field still holds a number, and the mark for another view may
        // appear in 16-bit or 32-bit form.
        HGLOBAL view = e.view == kNoView || e.view == 0xFFFFFFFFu ? nullptr : DocGetNthView(doc, e.view);
        if (!view) {
            FreeInstance(e);
            continue;
        }
        // An object the view does not have is as lost as a missing view.
        const uint32_t object = e.partPosition ? app::Neighbour().views->LayoutObjectAt(view, e.partPosition) : 0;
        // Position 0 is a valid "on no object" and passes; only a nonzero position that finds no
        // object frees the entry.
        if (e.partPosition && !object) {
            FreeInstance(e);
            continue;
        }
        // From here on both fields have their working meaning, so the entry must not be resolved
        // again: a handle would be taken for a view number.
        e.view = HandleValue(view);
        e.partPosition = object;
    }
}

void DocStoredViewReference(const CalcInstance& e, uint16_t* viewNumber, uint32_t* position, void* user) {
    auto* doc = static_cast<DocumentRecord*>(user);
    const uint32_t n = SavedViewNumber(doc, e.view);
    const uint32_t object =
        n && e.partPosition ? app::Neighbour().views->LayoutObjectNumber(HandleOf(e.view), e.partPosition) : 0;
    // View and object are given up together. If view 7 is number 1 and object 703 its third, the
    // result is 1 and 3; an object the view cannot number gives the pair of marks instead. A
    // number of 0xFFFF or more would collide with the mark.
    if (!n || n >= kNoView || (e.partPosition && !object)) {
        *viewNumber = kNoView;
        *position = 0xFFFFFFFFu;
        return;
    }
    *viewNumber = static_cast<uint16_t>(n);
    *position = object;
}

uint32_t DocSummaryView(const void* definition) {
    if (!definition || !HoldsHandle(definition)) return 0;
    const auto* d = static_cast<const uint8_t*>(definition);
    return bytes::Get16(d) ? bytes::Get32(d + kSummaryViewHandleAt) : 0;
}

bool DocSetSummaryView(void** definition, HGLOBAL view) {
    if (!definition || !*definition) return false;
    // Growing may move the block, hence the pointer to a pointer. If it fails, the caller's
    // pointer is unchanged and still its own to free.
    if (!HoldsHandle(*definition)) {
        void* grown = MemReAllocPtr(*definition, kSummaryDefinitionInMemory, MEM_ZEROINIT);
        if (!grown) return false;
        *definition = grown;
    }
    auto* d = static_cast<uint8_t*>(*definition);
    bytes::Put16(d, view ? 1 : 0);
    bytes::Put32(d + kSummaryViewHandleAt, HandleValue(view));
    return true;
}

uint16_t DocStoredSummaryView(const void* definition, void* user) {
    if (!definition || bytes::Get16(static_cast<const uint8_t*>(definition)) == 0) return 0;
    // A definition whose view word is set but which has no room for a handle reads as layout 0.
    // That has no number, so it is stored as kSummaryOtherView.
    const uint32_t n = SavedViewNumber(static_cast<DocumentRecord*>(user), DocSummaryView(definition));
    return n && n < kSummaryOtherView ? static_cast<uint16_t>(n) : kSummaryOtherView;
}

size_t SumPlacementRemap(DocumentRecord* doc, HGLOBAL view, uint32_t oldPart, uint32_t newPart) {
    // A zero view would match the definitions that name no view, so it is refused before the
    // search.
    if (!doc || !view || !oldPart) return 0;
    const uint32_t handle = HandleValue(view);
    size_t changed = RemapSummaries(doc->calcTable, handle, oldPart, newPart);
    for (uint16_t t = 0; doc->tables && t < doc->tableCount; ++t)
        changed += RemapSummaries(doc->tables[t], handle, oldPart, newPart);
    return changed;
}

}  // namespace docsupport
