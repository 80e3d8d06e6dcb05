// Worksheet views: one grid view per view pane, over a copy of the layout's
// worksheet, its rows read from the view's found set through a row of its own.
// What the grid is changed to (columns moved, sized, renamed, formatted)
// goes back into the layout's worksheet when the view is left and before
// the document is written.
#include "grid_view_window.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_state.h"
#include "archive.h"
#include "cell_editors.h"
#include "crosstab_values.h"
#include "document_records.h"
#include "field_text_objects.h"
#include "field_values.h"
#include "find_record.h"
#include "find_script.h"
#include "found_set_cells.h"
#include "found_set_source.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_pos.h"
#include "grid_view.h"
#include "layout/layouts.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "table_commands.h"
#include "table_helpers.h"
#include "table_object.h"
#include "trace.h"
#include "view_context.h"
#include "view_modes.h"

namespace gridtable {
namespace {

constexpr UINT kCmdStatusRefresh = 1540;

uint16_t MainTable(const DocumentRecord* doc) {
    return doc && doc->tableCount && doc->tables && doc->tables[0] ? doc->tables[0]->tableId : 0;
}

// What a pane's grid owns besides the grid view (which its pane's
// destruction or a change of layout deletes).
struct PaneGrid {
    views::LayoutRecord* layout = nullptr;
    // The layout's worksheet the grid was made from or last stored into.
    const grid::GridSpec* stored = nullptr;
    bool building = false;
    std::unique_ptr<gridview::GridView> view;
    app::RecPosBuffer* row = nullptr;
    std::unique_ptr<grid::FoundSetRecordSource> source;
    std::unique_ptr<FoundSetCells> cells;
    // A crosstab's headings and cells, read from the found set at the
    // first paint and again after its records changed.
    std::unique_ptr<CrosstabValues> crosstab;
    ~PaneGrid() {
        view.reset();
        if (row) app::RecPosFree(row);
    }
};

std::map<HWND, std::unique_ptr<PaneGrid>>& PaneGrids() {
    static std::map<HWND, std::unique_ptr<PaneGrid>> grids;
    return grids;
}

// The table object that holds the layout's worksheet.
views::ObjSlot* WorksheetObject(views::LayoutRecord* layout) {
    for (uint16_t i = layout->current.firstObject; i && i < layout->current.capacity;
         i = layout->current.objects[i].next)
        if (TableStoredSpec(&layout->current.objects[i])) return &layout->current.objects[i];
    return nullptr;
}

const grid::GridSpec* WorksheetOf(views::LayoutRecord* layout) {
    views::ObjSlot* object = WorksheetObject(layout);
    return object ? TableStoredSpec(object) : nullptr;
}

// The stored form of a definition; empty when it cannot be written.
std::vector<uint8_t> StoredForm(const grid::GridSpec& definition) {
    AArchive a(true);
    if (definition.Write(a) != 0 || !a.buffer) return {};
    return std::vector<uint8_t>(a.buffer, a.buffer + a.count);
}

// The layout's worksheet becomes what the pane's grid shows; the layout
// counts as changed only when the two differ.
void StoreGrid(PaneGrid& grid) {
    views::ObjSlot* object = grid.layout && grid.view ? WorksheetObject(grid.layout) : nullptr;
    if (!object) return;
    std::unique_ptr<grid::GridSpec> shown = grid.view->SnapshotSpec();
    if (!shown || !shown->first || !shown->second) return;
    // The rows are read through the pane's own source, which the layout outlives.
    if (auto* records = dynamic_cast<grid::GridRecordPart*>(shown->second)) records->source = nullptr;
    grid::GridSpec* stored = TableStoredSpec(object);
    const std::vector<uint8_t> now = StoredForm(*shown);
    if (now.empty() || now == StoredForm(*stored)) return;
    delete stored;
    object->typeData = shown.release();
    grid.stored = TableStoredSpec(object);
    grid.view->RefreshSavedSpec();
    views::LayoutMarkChanged(grid.layout);
}

// A summary command changed the crosstab's headings: the layout counts as
// changed, and the status bar and property panel are refreshed.
void SummaryKindChanged(PaneGrid& grid) {
    views::LayoutMarkChanged(grid.layout);
    if (HWND frame = app::App().mainWindow)
        PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdStatusRefresh, 1), reinterpret_cast<LPARAM>(GetDlgItem(frame, kCmdStatusRefresh)));
}

// Whether the layout is one of the document's (a grid may outlive the
// layout it showed).
bool HoldsLayout(DocumentRecord* doc, const views::LayoutRecord* layout) {
    if (!layout) return false;
    bool held = false;
    for (uint32_t i = 0; i < views::DocLayoutCount(doc) && !held; ++i) {
        HGLOBAL h = views::DocLayoutAt(doc, i);
        held = GlobalLock(h) == layout;
        GlobalUnlock(h);
    }
    return held;
}

PaneGrid* GridFor(HWND pane, views::LayoutRecord* layout) {
    auto& grids = PaneGrids();
    auto it = grids.find(pane);
    if (it != grids.end() && it->second->layout == layout) return it->second.get();
    if (it != grids.end()) grids.erase(it);
    const grid::GridSpec* stored = WorksheetOf(layout);
    DocumentRecord* doc = layout->document;
    const uint16_t table = MainTable(doc);
    if (!stored || !doc || !table) return nullptr;
    auto made = std::make_unique<PaneGrid>();
    made->layout = layout;
    made->stored = stored;
    made->row = app::RecPosAllocFor(doc, 0);
    if (!made->row) return nullptr;
    made->source = std::make_unique<grid::FoundSetRecordSource>(made->row, table);
    made->cells = std::make_unique<FoundSetCells>(doc, made->source.get(), made->row);
    std::unique_ptr<grid::GridSpec> definition = grid::GridSpec::Copy(*stored);
    if (auto* records = dynamic_cast<grid::GridRecordPart*>(definition->second)) records->source = made->source.get();
    if (definition->IsCrosstab()) made->crosstab = std::make_unique<CrosstabValues>();
    // Laying the grid out makes its scroll bars, whose creation the pane
    // hears about: the grid is known (and busy) before that.
    PaneGrid* grid = (grids[pane] = std::move(made)).get();
    grid->building = true;
    grid->view = std::make_unique<gridview::GridView>(pane, std::move(definition), true);
    grid->view->SetCellTextSource(grid->cells.get());
    grid->view->SetEditorMaker(&MakeFieldCellEditor);
    grid->view->SetCrosstabCells(grid->crosstab.get());
    grid->view->SetSpec(*grid->view->SavedSpec());
    // A crosstab reads its records when it first paints (once, whatever
    // else asks for them meanwhile).
    if (grid->crosstab) grid->view->state |= gridview::kStateRebuildPending;
    grid->building = false;
    return grid;
}

bool CurrentViewInFindMode() {
    void* view = app::CurrentView().view;
    return view && (app::Neighbour().views->ViewModeWord(view) & app::kModeFind);
}

// The crosstab a pane shows reads its records again when it next paints;
// its grid takes no input meanwhile.
void MarkCrosstabStale(HWND window) {
    // The view's window is the pane itself, or the child window holding it.
    HWND pane = PaneGrids().count(window) ? window : app::WndFindViewPane(window);
    const auto it = PaneGrids().find(pane);
    if (it == PaneGrids().end() || !it->second->crosstab || !it->second->view) return;
    it->second->view->state |= gridview::kStateRebuildPending;
    InvalidateRect(pane, nullptr, TRUE);
}

// The values read from the found set as it is now, the headings measured
// for them and the grid shown over them.
void RebuildCrosstab(PaneGrid& grid) {
    grid.view->state = static_cast<uint16_t>(grid.view->state & ~gridview::kStateRebuildPending);
    DocumentRecord* doc = grid.layout->document;
    std::unique_ptr<grid::GridSpec> shown = grid.view->SnapshotSpec();
    if (!shown || !doc) return;
    const int read = grid.crosstab->Build(doc, grid.row, MainTable(doc), *shown);
    if (read < 0) app::Trace("crosstab records not read: %d", read);
    grid.crosstab->MeasureHeadings(*shown);
    grid.view->SetSpec(*shown);
    app::Trace("crosstab records read: %d", read);
}

// The crosstab's current cell, when it has one.
bool CurrentCrosstabCell(const PaneGrid& grid, grid::CrosstabPosition** column, grid::CrosstabPosition** row) {
    grid::GridBody* body = grid.crosstab && grid.view ? grid.view->GridBodyPart() : nullptr;
    grid::VPos* c = body ? body->CurrentColumn() : nullptr;
    grid::VPos* r = body ? body->CurrentRow() : nullptr;
    if (!c || !r || !c->IsKind(grid::kCodeCrosstabAxis) || !r->IsKind(grid::kCodeCrosstabAxis)) return false;
    *column = static_cast<grid::CrosstabPosition*>(c);
    *row = static_cast<grid::CrosstabPosition*>(r);
    return true;
}

// Finds the records behind the crosstab's current cell: one request of an
// exact condition per group heading over it. 1 when the find ran (the view
// is then reopened, and the crosstab reads its values again).
int FindFromCurrentCell(PaneGrid& grid) {
    grid::CrosstabPosition *column = nullptr, *row = nullptr;
    std::vector<CrosstabValues::Condition> conditions;
    if (!CurrentCrosstabCell(grid, &column, &row) || !grid.crosstab->CellConditions(*column, *row, &conditions))
        return 0;
    DocumentRecord* doc = grid.layout->document;
    sorts::ScriptFind find;
    for (const CrosstabValues::Condition& c : conditions) {
        find.texts.push_back(c.text);
        find.fieldIds.push_back(c.field);
        find.rows.push_back(0);
    }
    // A cell of totals alone stands for every record.
    if (find.texts.empty()) return SendMessageA(app::App().mainWindow, WM_COMMAND, gridview::kCommandShowAll, 0) ? 1 : 0;
    find.findIndex = sorts::ScriptFindNewSlot(doc);
    if (find.findIndex == finds::kNoFind) return 0;
    const int ran = sorts::FindFromScriptObject(doc, find) ? sorts::FindRunScriptObject(doc, find) : 0;
    finds::FindRelease(doc, find.findIndex);
    app::Trace("crosstab find from cell: %zu conditions, ran %d", conditions.size(), ran);
    return ran;
}

// Where the worksheet shows its cells, on the screen: the pane, the top-left body,
// the row height, the edges of the visible columns and the two first scroll
// bars, then the titles of those columns (for the trace that window tests read).
void TraceWorksheetPlaces(HWND pane, gridview::GridView& view) {
    auto* body = static_cast<gridview::GridBodyPane*>(view.PaneAt(gridview::kBodyTopLeft));
    grid::GridPart* columns = view.ColumnAxis();
    grid::GridPart* rows = view.RowAxis();
    const grid::VPos* firstColumn = body->ColumnHeader()->FirstVisible();
    grid::VPos* firstRow = body->RowHeader()->FirstVisible();
    if (!columns || !rows || !firstColumn || !firstRow) return;
    const int px = view.PixelTwips();
    RECT r = body->Rect();
    MapWindowPoints(pane, nullptr, reinterpret_cast<POINT*>(&r), 2);
    RECT w{};
    GetWindowRect(pane, &w);
    grid::GridItem* rowItem = rows->ItemAt(*firstRow);
    std::string text = "worksheet painted pane " + std::to_string(w.left) + " " + std::to_string(w.top) + " " +
                       std::to_string(w.right) + " " + std::to_string(w.bottom) + " body " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                       std::to_string(r.right) + " " + std::to_string(r.bottom) + " row " +
                       std::to_string(rowItem ? rowItem->GetExtent() / px : 0) + " columns";
    int offset = 0;
    std::string titles;
    std::unique_ptr<grid::VPos> at = firstColumn->Clone();
    for (int n = 0; n < 64 && !at->AtEnd() && r.left + offset / px < r.right; ++n, at->Next()) {
        grid::GridItem* item = columns->ItemAt(*at);
        if (!item) break;
        if (n == 0) text += " " + std::to_string(r.left);
        offset += static_cast<int>(item->GetExtent());
        text += " " + std::to_string(r.left + offset / px);
        const std::optional<std::string>* title = item->GetTitle();
        titles += (n ? "|" : "") + (title && *title ? **title : std::string());
    }
    for (int bar : {0, 2}) {
        RECT b{};
        HWND h = view.ScrollBar(bar);
        if (h && IsWindowVisible(h)) GetWindowRect(h, &b);
        text += (bar == 0 ? " hbar " : " vbar ") + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
                std::to_string(b.right) + " " + std::to_string(b.bottom);
    }
    app::Trace("%s", text.c_str());
    app::Trace("worksheet titles %s", titles.c_str());
    // The first column shown, down its first rows: the order the rows are in.
    std::string cells;
    std::unique_ptr<grid::VPos> column = firstColumn->Clone(), row = firstRow->Clone();
    for (int n = 0; n < 4 && !row->AtEnd(); ++n, row->Next()) {
        std::string value;
        view.CellText(*column, *row, &value);
        cells += (n ? "|" : "") + value;
    }
    app::Trace("worksheet first column %s", cells.c_str());
}

// The captions of an entry's group headings, outermost first, joined by "/".
std::string EntryCaptions(grid::CrosstabPosition& at) {
    std::string text;
    for (int level = at.Axis()->levelCount - 1; level >= 0; --level) {
        grid::CrosstabHeading* heading = at.HeadingAt(level);
        if (!heading || heading->Role() == grid::kItemSummaryValue) continue;
        if (heading->IsGroupHeading()) heading->RefreshCaption(static_cast<int32_t>(at.levels[static_cast<size_t>(level)].steps));
        const std::string caption =
            heading->IsGroupHeading() ? heading->caption : (heading->title ? *heading->title : std::string());
        text += (text.empty() ? "" : "/") + caption;
    }
    return text;
}

// A crosstab's entries and cells (for the trace window tests read): the
// column entries, then one line per row entry with its cells.
void TraceCrosstabCells(gridview::GridView& view, CrosstabValues& values) {
    auto* columns = dynamic_cast<grid::CrosstabAxis*>(view.ColumnAxis());
    auto* rows = dynamic_cast<grid::CrosstabAxis*>(view.RowAxis());
    if (!columns || !rows) return;
    constexpr int kMostTraced = 64;
    grid::CrosstabPosition row(rows), column(columns);
    std::string heads;
    column.GoFirst();
    for (int n = 0; n < kMostTraced && !column.AtEnd(); ++n, column.Next()) heads += (n ? "|" : "") + EntryCaptions(column);
    app::Trace("crosstab columns %s", heads.c_str());
    row.GoFirst();
    for (int r = 0; r < kMostTraced && !row.AtEnd(); ++r, row.Next()) {
        std::string line = EntryCaptions(row) + ":";
        column.GoFirst();
        for (int n = 0; n < kMostTraced && !column.AtEnd(); ++n, column.Next()) {
            std::string cell;
            values.CellText(column, row, &cell);
            line += (n ? "|" : "") + cell;
        }
        app::Trace("crosstab row %s", line.c_str());
    }
}

class ViewGrids : public app::GridServices {
public:
    app::GridServices* next = nullptr;
    int RowStepTablePosition(app::RecPosBufferData* row, uint16_t table, int mode) override {
        return next->RowStepTablePosition(row, table, mode);
    }
    int GridCommit(HWND view, int mode) override {
        if (mode == app::kCommitLeave) StoreShownGrids(static_cast<views::LayoutRecord*>(app::CurrentView().layout));
        // The cell in edit is stored and its record written before the view
        // moves on (in find mode the condition typed is kept with its request).
        gridview::GridView* grid = ViewGridOf(view);
        if (grid && !grid->IsCrosstab() && !(grid->EndCellEdit(false) && grid->LeaveCurrentRecord())) return 0;
        return next->GridCommit(view, mode);
    }
    void GridSetRecordCount(HWND view, int32_t count) override { next->GridSetRecordCount(view, count); }
    // A worksheet's rows start again (from the find requests in find mode);
    // a crosstab reads its values again at its next paint, outside find mode.
    void GridRefreshAfterFoundSet(HWND view) override {
        HWND pane = PaneGrids().count(view) ? view : app::WndFindViewPane(view);
        const auto it = PaneGrids().find(pane);
        if (it != PaneGrids().end() && !it->second->building && it->second->view) {
            if (!it->second->crosstab) it->second->view->RefreshAfterFoundSet();
            else if (!CurrentViewInFindMode()) MarkCrosstabStale(pane);
        }
        next->GridRefreshAfterFoundSet(view);
    }
    int ViewSetDrawWindow(HWND window) override { return next->ViewSetDrawWindow(window); }
    void WaitCursorReshow() override { next->WaitCursorReshow(); }
    int ViewGridHandleMessage(HWND pane, UINT message, WPARAM w, LPARAM l, LRESULT* result) override {
        return gridtable::ViewGridHandleMessage(pane, message, w, l, result);
    }
    int GridQueryCommand(HWND pane, UINT command) override {
        const auto it = PaneGrids().find(pane);
        if (it == PaneGrids().end() || !it->second->view) return next->GridQueryCommand(pane, command);
        if (command == static_cast<UINT>(gridview::kCommandPaste)) return it->second->view->Paste(true) ? 1 : 0;
        if (command == static_cast<UINT>(gridview::kCommandUndo)) return it->second->view->CanUndo() ? 1 : 0;
        if (command == static_cast<UINT>(gridview::kCommandSortAscending) ||
            command == static_cast<UINT>(gridview::kCommandSortDescending))
            return it->second->view->CanSortByColumns() ? 1 : 0;
        if (command == static_cast<UINT>(gridview::kCommandDeleteRecord))
            return it->second->view->CanDeleteRecords() ? 1 : 0;
        if (command == static_cast<UINT>(gridview::kCommandDuplicateRecord))
            return it->second->view->CanDuplicateRecord() ? 1 : 0;
        if (command == static_cast<UINT>(gridview::kCommandCut) || command == static_cast<UINT>(gridview::kCommandClear))
            return it->second->view->CanClearSelection() ? 1 : 0;
        if (command == static_cast<UINT>(gridview::kCommandInsertDate) ||
            command == static_cast<UINT>(gridview::kCommandInsertTime))
            return it->second->view->CanInsertCurrentValue(static_cast<int>(command)) ? 1 : 0;
        if (command >= static_cast<UINT>(gridview::kCommandSummaryFirst) &&
            command <= static_cast<UINT>(gridview::kCommandSummaryLast))
            return it->second->view->IsCrosstab() ? static_cast<int>(GridCommandEnabled(it->second->view.get(), command)) : 0;
        if (command >= static_cast<UINT>(gridview::kCommandFindOperatorFirst) &&
            command <= static_cast<UINT>(gridview::kCommandFindOperatorLast))
            return it->second->view->CanInsertFindOperator() ? 1 : 0;
        if (command == static_cast<UINT>(gridview::kCommandSelectColumns))
            return it->second->view->CanSelectAllColumns() ? 1 : 0;
        // A crosstab's current cell can become a find of its records.
        if (command == static_cast<UINT>(gridview::kCommandFindFromCells)) {
            grid::CrosstabPosition *column = nullptr, *row = nullptr;
            return CurrentCrosstabCell(*it->second, &column, &row) ? 1 : 0;
        }
        // One heading is picked from a selection of columns alone.
        if (command == static_cast<UINT>(gridview::kCommandSelectOneHeading))
            return !it->second->view->IsCrosstab() && (it->second->view->SelectionState() & 0x03) == 0x01 ? 1 : 0;
        return 0;
    }
    int GridDeleteFound(HWND pane, int noQuestion) override {
        gridview::GridView* view = ViewGridOf(pane);
        // A crosstab's found set is deleted by the view itself.
        if (!view || view->IsCrosstab()) return next->GridDeleteFound(pane, noQuestion);
        return view->DeleteAllRecords(noQuestion != 0) ? 1 : 0;
    }
    int GridGotoRow(HWND pane, int32_t number) override {
        gridview::GridView* view = ViewGridOf(pane);
        if (!view || view->IsCrosstab()) return next->GridGotoRow(pane, number);
        return view->GoToRecord(number) ? 1 : 0;
    }
    int GridRefreshRecord(HWND pane, int key) override {
        gridview::GridView* view = ViewGridOf(pane);
        if (!view) return next->GridRefreshRecord(pane, key);
        return view->EndCellEdit(false) ? 1 : 0;
    }
    int GridEndCellEdit(HWND pane, int cancel) override {
        const auto it = PaneGrids().find(pane);
        if (it == PaneGrids().end() || !it->second->view) return next->GridEndCellEdit(pane, cancel);
        return it->second->view->EndCellEdit(cancel != 0) ? 1 : 0;
    }
    void GridStoreShownGrids(DocumentRecord* doc) override {
        if (!doc) return;
        for (auto& [pane, grid] : PaneGrids())
            if (HoldsLayout(doc, grid->layout)) StoreGrid(*grid);
        next->GridStoreShownGrids(doc);
    }

private:
    // The grids that show the view being left.
    static void StoreShownGrids(views::LayoutRecord* layout) {
        if (!layout) return;
        for (auto& [pane, grid] : PaneGrids())
            if (grid->layout == layout) StoreGrid(*grid);
    }
};

}  // namespace

void RemapShownGrids(const grid::GridSpec* stored, int kind, uint32_t (*mapId)(uint32_t),
                     uint16_t (*mapFormat)(uint16_t)) {
    for (auto& [pane, grid] : PaneGrids()) {
        if (!stored || grid->stored != stored || !grid->view) continue;
        for (grid::GridPart* part : {grid->view->ColumnAxis(), grid->view->RowAxis()})
            if (part) part->RemapIds(kind, mapId, mapFormat);
        grid->view->RefreshSavedSpec();
        InvalidateRect(pane, nullptr, TRUE);
    }
}

gridview::GridView* ViewGridOf(HWND pane) {
    const auto it = PaneGrids().find(pane);
    return it != PaneGrids().end() ? it->second->view.get() : nullptr;
}

int ViewGridHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_DESTROY) {
        PaneGrids().erase(pane);
        return 0;
    }
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    if (!pane || !layout || !(layout->kind & views::kKindGrid)) return 0;
    PaneGrid* grid = GridFor(pane, layout);
    if (!grid || grid->building || !grid->view) return 0;
    if (message == WM_SIZE) {
        RECT client{};
        GetClientRect(pane, &client);
        lparam = MAKELPARAM(client.right, client.bottom);
    }
    // Records were written or the definition applied again: a crosstab's
    // values follow at the next paint.
    if (message == WM_COMMAND && LOWORD(wparam) == gridview::kGridApplySavedSpec) MarkCrosstabStale(pane);
    if (message == WM_COMMAND && LOWORD(wparam) == gridview::kCommandFindFromCells && grid->crosstab) {
        const int ran = FindFromCurrentCell(*grid);
        if (result) *result = ran;
        return 1;
    }
    if (message == WM_PAINT && grid->crosstab && (grid->view->state & gridview::kStateRebuildPending))
        RebuildCrosstab(*grid);
    gridview::PaneMessage record{lparam, wparam, message, pane};
    const int answer = grid->view->Input(record);
    if (message == WM_COMMAND && answer && LOWORD(wparam) >= gridview::kCommandSummaryFirst &&
        LOWORD(wparam) <= gridview::kCommandSummaryLast)
        SummaryKindChanged(*grid);
    if (message == WM_PAINT && app::TraceEnabled()) {
        if (grid->crosstab) TraceCrosstabCells(*grid->view, *grid->crosstab);
        else TraceWorksheetPlaces(pane, *grid->view);
    }
    if (result) *result = answer;
    return answer != 0 || message == WM_PAINT ? 1 : 0;
}

void InstallViewGrids() {
    static ViewGrids grids;
    app::Neighbours n = app::Neighbour();
    if (n.grids == &grids) return;
    grids.next = n.grids;
    n.grids = &grids;
    app::InstallNeighbours(n);
}

}  // namespace gridtable
