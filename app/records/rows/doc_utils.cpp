#include "doc_utils.h"

#include <cstring>
#include <vector>

#include "auto_enter.h"
#include "handle_list.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "qengine.h"
#include "schema.h"
#include "view_context.h"
#include "view_modes.h"
#include "VLMRES_ids.h"

namespace rows {

namespace {

constexpr UINT kObjMsgCommandEnabled = 39;

POINT& DrawOffset() {
    static POINT offset{0, 0};
    return offset;
}

bool JoinSideUsable(DocumentRecord* doc, const JoinRecord* join, const JoinSide& side) {
    if (!side.fieldIds || side.tableId == kTableUnused) return false;
    const TableRecord* table = schema::DocGetTable(doc, side.tableId);
    if (!table) return false;
    for (uint16_t i = 0; i < join->pairCount; ++i)
        if (!schema::FldGetById(doc, side.fieldIds[i])) return false;
    return true;
}

}  // namespace

int TblLoadFieldIndexInfo(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* t = schema::DocGetTable(doc, tableId);
    if (!t) return 0;
    std::vector<uint8_t> kinds;
    int result = 1;
    if (TableIsOpen(t)) {
        kinds.assign(std::max<uint32_t>(t->engineTable->fieldCount, t->fieldCount) + 1u, 0);
        if (XGetIndexes(t->engineTable, reinterpret_cast<SlotWord>(kinds.data())) != 0) {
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
    return result;
}

int DocCheckTablesAndJoins(DocumentRecord* doc) {
    if (!doc) return 0;
    int loaded = 1;
    for (uint16_t t = 1; t <= doc->tableCount; ++t)
        if (!TblLoadFieldIndexInfo(doc, t)) loaded = 0;
    if (doc->calcTable && !TblLoadFieldIndexInfo(doc, kTableCalculated)) loaded = 0;
    bool broken = false;
    for (const JoinRecord* join = doc->joins; join && !broken; join = join->next)
        broken = join->pairCount == 0 || !JoinSideUsable(doc, join, join->sideA) || !JoinSideUsable(doc, join, join->sideB);
    if (broken) {
        // The view waits with its redraw while the message is up.
        HWND window = app::CurrentView().window;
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
    const auto wanted = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view));
    app::HandleListRewind(list);
    int index = 0, found = 0;
    for (uint32_t h = app::HandleListNext(list); h; h = app::HandleListNext(list)) {
        ++index;
        if (!found && h == wanted) found = index;
    }
    return found;
}

const RECT* ViewScaleRect(const RECT* layout) {
    static RECT scaled{};
    if (!layout) return &scaled;
    const void* view = app::CurrentView().view;
    app::ViewsServices* views = app::Neighbour().views;
    const int scale = view ? views->ViewScale(view) : 16;
    const POINT origin = view ? views->ViewScrollOrigin(view) : POINT{0, 0};
    const auto at = [scale](LONG value, LONG from) {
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
    if (!schema::FldCopyBlocks(*destination, doc ? doc->segment : 0)) return 0;
    auto* autoEnter = static_cast<schema::AutoEnterRecord*>(destination->autoEnter);
    if (table != 0 && autoEnter)
        if (uint32_t* next = schema::AutoEnterSerialNext(autoEnter)) *next += autoEnter->increment;
    destination->keyList = nullptr;
    destination->indexHandle = 0;
    return 1;
}

uint32_t RecFirstWord(const void* record) {
    uint32_t word = 0;
    if (record) std::memcpy(&word, record, sizeof word);
    return word;
}

}  // namespace rows
