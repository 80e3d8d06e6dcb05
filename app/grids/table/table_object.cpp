// The table object's procedure: creation, storing before the common part,
// reading back, painting through its own or the shared grid window, and the
// messages it answers from its grid.
#include "table_object.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "archive.h"
#include "grid_view_window.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "shapes/object_common.h"
#include "string_holder.h"
#include "table_commands.h"
#include "table_messages.h"
#include "view_context.h"

namespace gridtable {
namespace {

using views::ObjSlot;

constexpr uint32_t kFirstGridFormat = 0x80000027;
constexpr UINT kMsgRemapFields = 70;
constexpr UINT kMsgRemapFormats = 73;
constexpr UINT kMsgEveryField = 85;
constexpr UINT kMsgPrintAsGrowing = 90;
constexpr UINT kMsgForEachField = 129;
constexpr UINT kMsgReplaceField = 130;
constexpr UINT kMsgRebindFields = 126;
constexpr UINT kMsgSelection = 92;
constexpr UINT kMsgColumnTitle = 63;
constexpr UINT kMsgSpecWord = 98;
constexpr UINT kMsgGridName = 99;
constexpr UINT kMsgCellText = 87;
constexpr UINT kMsgDisplayValue = 46;
constexpr UINT kMsgColumnsBit11 = 72;
constexpr UINT kMsgColumnObject = 118;
// A crosstab's summary kind of its selected headings (wparam 0x40: a total
// heading's second-half choice), asked into the intptr_t lparam points to
// (-1 when the headings differ) or given as lparam.
constexpr UINT kMsgSummaryKind = 102;
constexpr WPARAM kSummaryWhich = 0x40;
// Messages for the current cell's field: a file to put in it, an OLE item's
// notification, a paste and an insert of an OLE object.
constexpr UINT kMsgCellFile = 45, kMsgCellOleNotice = 60, kMsgCellPaste = 109, kMsgCellInsertOle = 110;
// Message 92: drop the current cell and the selection, asked with 0x10 or
// as a clear of the object's target flags (0x1000).
constexpr WPARAM kSelectionDrop = 0x10, kSelectionClear = 0x1000;
// Message 92: the selection bits, asked with 0x40 or as the object's
// target flags (a plain query).
constexpr WPARAM kSelectionAsked = 0x40;

bool IsLive(const ObjSlot* s) { return (s->flags & kTableLive) == kTableLive; }

// The archive a size message leaves for the write of the same object.
std::map<const ObjSlot*, std::unique_ptr<AArchive>>& PendingArchives() {
    static std::map<const ObjSlot*, std::unique_ptr<AArchive>> archives;
    return archives;
}

HWND& SharedWindow() {
    static HWND window = nullptr;
    return window;
}

HWND ParkingWindow() {
    static const char kClass[] = "VlmrTableParking";
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, kClass, &wc)) {
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
    }
    static HWND parking = nullptr;
    if (!parking || !IsWindow(parking))
        parking = CreateWindowExA(0, kClass, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    return parking;
}

// What a message works on: the live grid's parts laid over a non-owning
// definition, or the stored definition itself.
class WorkingSpec {
public:
    explicit WorkingSpec(ObjSlot* s) {
        if (!IsLive(s)) {
            spec_ = static_cast<grid::GridSpec*>(s->typeData);
            return;
        }
        gridview::GridView* view = TableLiveGrid(s);
        if (view && view->ColumnAxis() && view->RowAxis()) {
            laid_.Assemble(view->ColumnAxis(), view->RowAxis(), view->GridBodyPart(), nullptr, false);
            laid_.name = view->Name();
            laid_.optionA = view->SpecWordA();
            laid_.optionB = view->SpecWordB();
            spec_ = &laid_;
        } else if (view) {
            spec_ = view->SavedSpec();
        }
    }
    grid::GridSpec* get() const { return spec_; }

private:
    grid::GridSpec laid_;
    grid::GridSpec* spec_ = nullptr;
};

// The object's record opens with the grid's own fields, without the code a
// grid definition carries elsewhere in a stream; an object without a grid
// stores an empty one, which reads back as a grid without parts.
int WriteSpec(AArchive& a, ObjSlot* s) {
    WorkingSpec definition(s);
    if (definition.get()) return definition.get()->Write(a);
    return grid::GridSpec{}.Write(a);
}

intptr_t Create(ObjSlot* s, WPARAM w, LPARAM l) {
    s->rect = views::LRect{};
    s->flags = 0;
    s->flags32 = 0;
    s->typeData = nullptr;
    if (w & 0x8) {
        if (const auto* params = reinterpret_cast<const views::ObjCreateParams*>(l)) views::ObjSetRectFromDraw(s, params->rect);
        return 1;
    }
    s->typeData = reinterpret_cast<void*>(l);
    s->flags = (w & kTableGivenGrid) ? kTableLive : kTableStored;
    return 1;
}

void Destroy(ObjSlot* s) {
    PendingArchives().erase(s);
    if (IsLive(s)) {
        if (gridview::GridView* view = TableLiveGrid(s)) DestroyWindow(view->HostWindow());
    } else {
        delete static_cast<grid::GridSpec*>(s->typeData);
    }
    s->typeData = nullptr;
}

intptr_t Read(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto* context = reinterpret_cast<const views::ObjReadContext*>(l);
    if (context && context->version < kFirstGridFormat) return 0;
    AArchive a;
    int status = 0;
    std::unique_ptr<grid::GridSpec> definition = grid::GridTableObjectSpecRead(a, &status);
    if (!definition) return 0;
    s->typeData = definition.release();
    const intptr_t result = views::ObjDefaultProc(s, views::OM_READ, w, l);
    // The common part brings back the flags the object was written with: a
    // grid written while live reads back as the stored definition it now
    // holds (taken for a grid view, its definition would be misread).
    s->flags = static_cast<uint16_t>((s->flags & ~kTableLive) | kTableStored);
    return result;
}

intptr_t Write(ObjSlot* s, WPARAM w, LPARAM l) {
    auto it = PendingArchives().find(s);
    std::unique_ptr<AArchive> archive;
    if (it != PendingArchives().end()) {
        archive = std::move(it->second);
        PendingArchives().erase(it);
    } else {
        archive = std::make_unique<AArchive>(true);
        if (WriteSpec(*archive, s) != 0) return 0;
    }
    if (archive->Flush(true) != 0) return 0;
    archive.reset();
    return views::ObjDefaultProc(s, views::OM_WRITE, w, l);
}

intptr_t WriteSize(ObjSlot* s, WPARAM w, LPARAM l) {
    auto archive = std::make_unique<AArchive>(true);
    if (WriteSpec(*archive, s) != 0) return 0;
    const intptr_t bytes = archive->count;
    PendingArchives()[s] = std::move(archive);
    return bytes + views::ObjDefaultProc(s, views::OM_WRITESIZE, w, l);
}

intptr_t Paint(ObjSlot* s, WPARAM w) {
    app::CurrentViewContext& view = app::CurrentView();
    HDC dc = view.drawDC;
    if (!dc || (w & 0x100) || views::ShapePaintSkipped(s, w)) return 0;
    gridview::GridView* grid = TableLiveGrid(s);
    if (!grid) {
        auto* definition = TableStoredSpec(s);
        if (!definition) return 0;
        if (!TableSharedGrid()) {
            if (gridview::GridView* made = gridview::GridHostCreate(ParkingWindow(), *definition))
                SharedWindow() = made->HostWindow();
        }
        grid = TableSharedGrid();
        if (!grid) return 0;
        grid->SetSpec(*definition);
    }
    if (!grid->GridBodyPart()) return 0;
    const RECT frame = views::ShapeWindowRect(s);
    POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
    LPtoDP(dc, corners, 2);
    SetWindowPos(grid->HostWindow(), nullptr, 0, 0, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    grid->Layout();
    const int saved = SaveDC(dc);
    gridview::SetTwipsMapping(dc);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, corners[0].x, corners[0].y, nullptr);
    grid->PaintAsObject(dc);
    RestoreDC(dc, saved);
    return 0;
}

// The grid's field ids (70, through a function of the old id), display
// format ids (73) and the kinds its columns keep of their fields (126)
// follow a renumbering of the document.
intptr_t Remap(ObjSlot* s, UINT message, LPARAM l) {
    WorkingSpec definition(s);
    grid::GridSpec* d = definition.get();
    if (!d) return 0;
    const auto mapId = message == kMsgRemapFields ? reinterpret_cast<uint32_t (*)(uint32_t)>(l) : nullptr;
    const auto mapFormat = message == kMsgRemapFormats ? reinterpret_cast<uint16_t (*)(uint16_t)>(l) : nullptr;
    if ((message == kMsgRemapFields && !mapId) || (message == kMsgRemapFormats && !mapFormat)) return 0;
    const int kind = message == kMsgRemapFields ? 1 : message == kMsgRemapFormats ? 2 : 100;
    for (grid::GridPart* part : {d->first, d->second})
        if (part) part->RemapIds(kind, mapId, mapFormat);
    if (mapId && d->cells)
        for (grid::CrosstabCell* cell : *d->cells)
            if (cell)
                for (uint32_t& id : cell->fieldIds)
                    if (id != grid::kNoField) id = mapId(id);
    // A worksheet shown in a view pane is a working copy of this one.
    if (!IsLive(s)) RemapShownGrids(d, kind, mapId, mapFormat);
    return message == kMsgRemapFields ? 1 : 0;
}

// The column item of a live grid's current cell; null without one.
grid::GridItem* CurrentColumnItem(ObjSlot* s) {
    gridview::GridView* grid = TableLiveGrid(s);
    grid::GridBody* body = grid ? grid->GridBodyPart() : nullptr;
    grid::VPos* column = body ? body->CurrentColumn() : nullptr;
    return column && grid->ColumnAxis() ? grid->ColumnAxis()->ItemAt(*column) : nullptr;
}

// The current column's field: asked (written to lparam too) or given (the
// grid window repainted).
intptr_t CurrentColumnField(ObjSlot* s, WPARAM w, LPARAM l) {
    grid::GridItem* item = CurrentColumnItem(s);
    if (!item) return 0;
    if (w & views::kOmSet) {
        item->SetFieldId(static_cast<uint32_t>(l));
        InvalidateRect(TableLiveGrid(s)->HostWindow(), nullptr, TRUE);
    }
    const uint32_t field = item->GetFieldId();
    if ((w & views::kOmQuery) && l) *reinterpret_cast<uint32_t*>(l) = field;
    return field;
}

// The current column's title, asked into or given from the string holder
// in lparam; the header is repainted after a change.
intptr_t CurrentColumnTitle(ObjSlot* s, WPARAM w, LPARAM l) {
    grid::GridItem* item = CurrentColumnItem(s);
    auto* text = reinterpret_cast<app::AStringHolder*>(l);
    if (!item || !text) return 0;
    if (w & views::kOmSet) {
        item->SetTitle(text->Text());
        InvalidateRect(TableLiveGrid(s)->HostWindow(), nullptr, TRUE);
        return 1;
    }
    if (!(w & views::kOmQuery)) return 0;
    const std::optional<std::string>* title = item->GetTitle();
    text->Assign(title && *title ? (*title)->c_str() : "");
    return 1;
}

// A live grid's name (a string holder in lparam) and the second word of its
// definition (asked into the 16-bit value lparam points to, or given as lparam).
intptr_t GridNameOrWord(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    if (!grid) return 0;
    if (message == kMsgGridName) {
        auto* text = reinterpret_cast<app::AStringHolder*>(l);
        if (!text) return 0;
        if (w & views::kOmSet) grid->SetName(text->Text());
        else if (w & views::kOmQuery) text->Assign(grid->Name().c_str());
        return 1;
    }
    if (w & views::kOmSet) {
        grid->SetSpecWordB(static_cast<uint16_t>(l));
        return 1;
    }
    if ((w & views::kOmQuery) && l) *reinterpret_cast<uint16_t*>(l) = grid->SpecWordB();
    return grid->SpecWordB();
}

// A live grid answers its selection bits, or drops its current cell and
// selection.
intptr_t DropSelection(ObjSlot* s, WPARAM w) {
    gridview::GridView* grid = TableLiveGrid(s);
    grid::GridBody* body = grid ? grid->GridBodyPart() : nullptr;
    if (body && (w & (kSelectionAsked | views::kOmQuery))) return grid->SelectionState();
    if (!body || !(w & (kSelectionDrop | kSelectionClear))) return 0;
    body->current.CleanUp();
    body->SetSelection(nullptr, nullptr, nullptr, nullptr);
    InvalidateRect(grid->HostWindow(), nullptr, TRUE);
    return 1;
}

intptr_t SummaryKind(ObjSlot* s, WPARAM w, LPARAM l) {
    gridview::GridView* grid = TableLiveGrid(s);
    if (!grid) return 0;
    const bool which = (w & kSummaryWhich) != 0;
    if (w & views::kOmSet) return grid->SetPartValue(static_cast<int>(l), which) ? 1 : 0;
    if (!(w & views::kOmQuery)) return 0;
    uint16_t kind = 0;
    if (!grid->GetPartValue(&kind, which)) return 0;
    if (auto* out = reinterpret_cast<intptr_t*>(l)) *out = kind == 0xFFFF ? -1 : kind;
    return 1;
}

}  // namespace

gridview::GridView* TableLiveGrid(const views::ObjSlot* s) {
    return s && IsLive(s) ? static_cast<gridview::GridView*>(s->typeData) : nullptr;
}

grid::GridSpec* TableStoredSpec(const views::ObjSlot* s) {
    return s && !IsLive(s) ? static_cast<grid::GridSpec*>(s->typeData) : nullptr;
}

gridview::GridView* TableSharedGrid() {
    HWND window = SharedWindow();
    return window && IsWindow(window) ? gridview::GridFromWindow(window) : nullptr;
}

void TableSharedGridRelease() {
    if (SharedWindow() && IsWindow(SharedWindow())) DestroyWindow(SharedWindow());
    SharedWindow() = nullptr;
}

intptr_t TableObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    switch (message & 0xFFFF) {
    case views::OM_CREATE:
        return Create(s, w, l);
    case views::OM_DESTROY:
        Destroy(s);
        return views::ObjDefaultProc(s, message, w, l);
    case views::OM_PAINT:
        return Paint(s, w);
    case views::OM_INVALIDATE:
    case views::OM_HANDLES:
        return IsLive(s) ? 0 : views::ObjDefaultProc(s, message, w, l);
    case views::OM_GETTYPE:
        return views::kObjTable;
    case views::OM_READ:
        return Read(s, w, l);
    case views::OM_WRITE:
        return Write(s, w, l);
    case views::OM_WRITESIZE:
        return WriteSize(s, w, l);
    case views::OM_CMDENABLED:
        return TableCommandEnabled(s, w);
    case views::OM_GETFIELD:
        return CurrentColumnField(s, w, l);
    case views::OM_EDIT:
    case kMsgCellText:
        return TableCellText(s, message & 0xFFFF, w, l);
    case views::OM_COLORS:
        return TableColours(s, w, l);
    case views::OM_FONT:
        return TableFont(s, w, l);
    case views::OM_ALIGN:
        return TableGridLines(s, w, l);
    case kMsgDisplayValue:
        return TableDisplayValue(s, w, l);
    case views::OM_REHOME:
        return TablePlacePart(s, l);
    case views::OM_FLAGS:
        return TableColumnFlags(s, w, l);
    case kMsgColumnsBit11:
        return TableColumnsBit11(s, w, l);
    case views::OM_STYLE:
        return TableSelectionStyle(s, w, l);
    case kMsgColumnObject:
        return TableColumnObject(s, w, l);
    case kMsgCellFile:
    case kMsgCellOleNotice:
    case kMsgCellPaste:
    case kMsgCellInsertOle:
        return TableCellObjectMessage(s, message & 0xFFFF, w, l);
    case kMsgSelection:
        return DropSelection(s, w);
    case kMsgSummaryKind:
        return SummaryKind(s, w, l);
    case kMsgColumnTitle:
        return CurrentColumnTitle(s, w, l);
    case kMsgSpecWord:
    case kMsgGridName:
        return GridNameOrWord(s, message & 0xFFFF, w, l);
    case kMsgRemapFields:
    case kMsgRemapFormats:
    case kMsgRebindFields:
        return Remap(s, message & 0xFFFF, l);
    case kMsgPrintAsGrowing:
        return s->flags & kTableStored;
    case kMsgEveryField:
    case kMsgForEachField: {
        WorkingSpec definition(s);
        auto callback = reinterpret_cast<grid::GridSpec::FieldCallback>(l);
        if (!definition.get() || !callback) return 0;
        if ((message & 0xFFFF) == kMsgEveryField) definition.get()->ForEachFieldValue(callback, reinterpret_cast<void*>(w));
        else definition.get()->ForEachField(callback, reinterpret_cast<void*>(w));
        return 1;
    }
    case kMsgReplaceField: {
        WorkingSpec definition(s);
        if (!definition.get()) return 0;
        definition.get()->ReplaceFieldReference(static_cast<uint32_t>(w), static_cast<uint32_t>(l));
        return 1;
    }
    default:
        return views::ObjDefaultProc(s, message, w, l);
    }
}

void InstallTableObject() { views::ObjRegisterProc(views::kObjTable, TableObjProc); }

}  // namespace gridtable
