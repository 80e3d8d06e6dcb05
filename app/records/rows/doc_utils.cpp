/*
 * Checks a document's tables and joins after opening, and holds helpers for view lists, drawing,
 * selected design objects and field records. The check loads each table's index information in two
 * steps: the engine's answer sets the indexed bits, then the indexes are built from those bits and
 * the fields' rules, which may clear a bit again. The view helpers work on the current view, and
 * the draw offset and the scaled rectangle are single static values shared by all callers.
 */
#include "doc_utils.h"

#include <cstring>
#include <vector>

#include "auto_enter.h"
#include "expr_index.h"
#include "handle_list.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "schema.h"
#include "validation.h"
#include "view_context.h"
#include "view_modes.h"
#include "VLMRES_ids.h"
#include "vlmrexpr.h"

namespace rows {

namespace {

constexpr UINT kObjMsgCommandEnabled = 39;

// There is one offset and no stack: code that sets it inside another drawing must read the old
// value first and put it back.
POINT& DrawOffset() {
    static POINT offset{0, 0};
    return offset;
}

// A side is usable when its table exists and every paired field can still be found; one missing
// field spoils the whole join.
bool JoinSideUsable(DocumentRecord* doc, const JoinRecord* join, const JoinSide& side) {
    if (!side.fieldIds || side.tableId == kTableUnused) return false;
    const TableRecord* table = schema::DocGetTable(doc, side.tableId);
    if (!table) return false;
    for (uint16_t i = 0; i < join->pairCount; ++i)
        if (!schema::FldGetById(doc, side.fieldIds[i])) return false;
    return true;
}

// Whether a lookup rule of some field of the document names this field.
bool IsLookupTarget(DocumentRecord* doc, uint32_t fieldId) {
    // Table numbers start at 1. Each call may walk all fields of these tables, and
    // BuildFieldIndexes asks for each field without a unique rule.
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        const TableRecord* table = schema::DocGetTable(doc, t);
        for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i) {
            const schema::ValidationRecord* rule = schema::ValidationGet(&table->fields[i]);
            if (rule && rule->lookupField == fieldId) return true;
        }
    }
    return false;
}

// A field's key flag: its unique rule or another field's lookup rule
// searches its index, which must therefore exist.
bool FieldNeedsKey(DocumentRecord* doc, const FieldRecord& f, uint32_t fieldId) {
    const schema::ValidationRecord* rule = schema::ValidationGet(&f);
    return (rule && rule->unique) || IsLookupTarget(doc, fieldId);
}

// Builds the expression index of every field that is indexed or needs a
// key. A field that must have its index makes the answer 0 when it cannot
// be built; an indexed one only stops counting as indexed.
int BuildFieldIndexes(DocumentRecord* doc, uint16_t tableId, TableRecord* t) {
    int result = 1;
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        const uint32_t id = MakeFieldId(tableId, static_cast<uint16_t>(i + 1));
        const bool key = FieldNeedsKey(doc, f, id);
        if ((f.optionFlags & kFieldNeedsIndex) == 0 && !key) continue;
        // The two masks differ only in bit 0x10 (0xD1 against 0xC1): a field that is here merely
        // because it is indexed may do without its index, while any other reason makes it
        // required.
        const bool required = key || (f.optionFlags & kFieldNeedsUniqueIndex) != 0;
        docopen::ExprIndexRecord index;
        const int s = docopen::TblBuildExprIndex(doc, tableId, &index, id, static_cast<SlotWord>(schema::kFieldIndexOnDemand), 0);
        // Only the engine's index number is kept, so the expression is deleted whether the build
        // succeeded or not.
        if (index.expression) exprDelS(index.expression);
        if (s == 0 && index.engineIndex > 0) {
            f.indexHandle = static_cast<uint32_t>(index.engineIndex);
        } else if (required) {
            // The loop goes on after a failure, so the remaining fields still get their indexes.
            result = 0;
        } else {
            f.optionFlags = static_cast<uint16_t>(f.optionFlags & ~kFieldIndexed);
        }
    }
    return result;
}

}  // namespace

int TblLoadFieldIndexInfo(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t) return 0;
    std::vector<uint8_t> kinds;
    int result = 1;
    if (TableIsOpen(t)) {
        // Engine field numbers are used directly as positions, hence the extra element: with 12
        // engine fields and 10 in the document there are 13 bytes, and number 12 can be looked up.
        // For a closed table the list stays empty and no field counts as indexed.
        kinds.assign(std::max<uint32_t>(t->engineTable->fieldCount, t->fieldCount) + 1u, 0);
        if (XGetIndexes(t->engineTable, reinterpret_cast<SlotWord>(kinds.data())) != 0) {
            // After a failed call the bytes may be partly filled, so all fields are treated as not
            // indexed and the work goes on, with 0 as the answer.
            kinds.assign(kinds.size(), 0);
            result = 0;
        }
    }
    for (uint16_t i = 0; t->fields && i < t->fieldCount; ++i) {
        FieldRecord& f = t->fields[i];
        const bool indexed = f.engineFieldNumber < kinds.size() && kinds[f.engineFieldNumber] != 0;
        f.optionFlags = static_cast<uint16_t>(indexed ? (f.optionFlags | kFieldIndexed) : (f.optionFlags & ~kFieldIndexed));
        f.optionFlags = static_cast<uint16_t>(f.optionFlags & ~kFieldChangeMarks);
        f.indexHandle = 0;
    }
    // The engine's indexes are built only over an open table (the
    // calculated-field table has none of its own).
    if (TableIsOpen(t) && !BuildFieldIndexes(doc, tableId, t)) result = 0;
    return result;
}

int DocCheckTablesAndJoins(DocumentRecord* doc) {
    if (!doc) return 0;
    int loaded = 1;
    for (uint16_t t = 1; t <= doc->tableCount; ++t)
        if (!TblLoadFieldIndexInfo(doc, t)) loaded = 0;
    if (doc->calcTable && !TblLoadFieldIndexInfo(doc, kTableCalculated)) loaded = 0;
    bool broken = false;
    // Stops at the first unusable join, so the message appears once however many are broken. A
    // broken join does not change the return value, which speaks of the tables alone.
    for (const JoinRecord* join = doc->joins; join && !broken; join = join->next)
        broken = join->pairCount == 0 || !JoinSideUsable(doc, join, join->sideA) || !JoinSideUsable(doc, join, join->sideB);
    if (broken) {
        // The view waits with its redraw while the message is up.
        HWND window = app::CurrentView().window;
        // Only for a visible window, because turning redraw on again would make a hidden one
        // visible.
        const bool hold = window && IsWindowVisible(window);
        if (hold) SendMessageA(window, WM_SETREDRAW, FALSE, 0);
        app::ShowMessageId(IDS_MSG_JOIN_UNUSABLE, MB_ICONEXCLAMATION | MB_OK, {});
        if (hold) SendMessageA(window, WM_SETREDRAW, TRUE, 0);
    }
    return loaded;
}

int DocViewIndex(DocumentRecord* doc, HGLOBAL view) {
    auto* list = doc ? static_cast<app::AHandleList*>(doc->viewList) : nullptr;
    if (!list || !view) return 0;
    // The list holds 32-bit handles, so the view's handle is cut to that width before comparing.
    const auto wanted = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view));
    app::HandleListRewind(list);
    int index = 0, found = 0;
    for (uint32_t h = app::HandleListNext(list); h; h = app::HandleListNext(list)) {
        ++index;
        // Keeps the first match if a handle is listed twice.
        if (!found && h == wanted) found = index;
    }
    return found;
}

const RECT* ViewScaleRect(const RECT* layout) {
    static RECT scaled{};
    // Without a layout the caller gets the rectangle as the last call left it, not an empty one.
    if (!layout) return &scaled;
    const void* view = app::CurrentView().view;
    app::ViewsServices* views = app::Neighbour().views;
    const int scale = view ? views->ViewScale(view) : 16;
    const POINT origin = view ? views->ViewScrollOrigin(view) : POINT{0, 0};
    const auto at = [scale](LONG value, LONG from) {
        // Scale is in sixteenths, 16 being full size: a left edge of 100 at scale 24 with origin
        // -30 gives 100 * 24 / 16 - 30 = 120. The product is made in 64 bits so that large
        // coordinates do not overflow.
        return static_cast<LONG>(static_cast<int64_t>(value) * scale / 16 + from);
    };
    scaled = RECT{at(layout->left, origin.x), at(layout->top, origin.y), at(layout->right, origin.x),
                  at(layout->bottom, origin.y)};
    return &scaled;
}

void ObjSetDrawOffset(const POINT* offset) { DrawOffset() = offset ? *offset : POINT{0, 0}; }

POINT ObjDrawOffset() { return DrawOffset(); }

int SelCommandApplies(UINT command, LPARAM argument) {
    const app::CurrentViewContext& ctx = app::CurrentView();
    app::ViewsServices* views = app::Neighbour().views;
    if (!ctx.view || !ctx.layout) return 0;
    const bool design = (views->ViewModeWord(ctx.view) & app::kModeDesign) != 0;
    if (!design || views->DesignSelectedCount() == 0) return 0;
    void* layout = ctx.layout;
    const uint32_t count = views->LayoutObjectCount(layout);
    // Object slots are numbered from 1; the first selected object that accepts the command settles
    // the answer.
    for (uint32_t i = 1; i <= count; ++i) {
        app::ObjSlotData* object = views->LayoutObjectSlot(layout, i);
        if (object && views->ObjSelected(object) &&
            app::Neighbour().objects->ObjProc(object, kObjMsgCommandEnabled, command, argument))
            return 1;
    }
    return 0;
}

int FldCopyRecord(const FieldRecord* source, FieldRecord* destination, int deep, uint16_t table) {
    if (!source || !destination) return 0;
    *destination = *source;
    if (!deep) return 1;
    const DocumentRecord* doc = app::CurrentView().document;
    // By now the destination has been overwritten, so its former contents are gone even when this
    // returns 0.
    if (!schema::FldCopyBlocks(*destination, doc ? doc->segment : 0)) return 0;
    auto* autoEnter = static_cast<schema::AutoEnterRecord*>(destination->autoEnter);
    if (table != 0 && autoEnter)
        if (uint32_t* next = schema::AutoEnterSerialNext(autoEnter)) *next += autoEnter->increment;
    destination->keyList = nullptr;
    destination->indexHandle = 0;
    return 1;
}

uint32_t RecFirstWord(const void* record) {
    // Stays 0 for a null record; the copy avoids any demand on the record's alignment.
    uint32_t word = 0;
    if (record) std::memcpy(&word, record, sizeof word);
    return word;
}

}  // namespace rows
