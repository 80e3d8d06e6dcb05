#include "found_set_cells.h"

#include <cstdint>

#include "app_state.h"
#include "calc_eval.h"
#include "dispatcher.h"
#include "editability.h"
#include "editing.h"
#include "field_text_objects.h"
#include "field_values.h"
#include "formulas.h"
#include "grid_items.h"
#include "layout_helpers.h"
#include "macro_step_value.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "table_helpers.h"
#include "view_context.h"

namespace gridtable {
namespace {

uint16_t MainTableOf(const DocumentRecord* doc) {
    return doc && doc->tableCount && doc->tables && doc->tables[0] ? doc->tables[0]->tableId : 0;
}

}  // namespace

bool FoundSetCells::CellText(uint32_t field, const grid::GridRow& record, std::string* text) {
    if (!source_->Show(record)) return false;
    // A memo's text comes whole: a cell of several lines shows all of it.
    if (IsMemoField(field)) {
        text->clear();
        editing::RowGetLongText(row_, field, text);
        return true;
    }
    char buffer[257] = {};
    const int n = rows::FldGetValueText(buffer, sizeof buffer, field, 0, row_);
    text->assign(buffer, static_cast<size_t>(n > 0 ? n : 0));
    return true;
}

bool FoundSetCells::IsNumberField(uint32_t field) { return schema::FldGetType(doc_, field) == schema::kTypeNumber; }
bool FoundSetCells::IsMemoField(uint32_t field) { return schema::FldGetType(doc_, field) == schema::kTypeMemo; }
bool FoundSetCells::IsPictureField(uint32_t field) {
    return schema::FldGetType(doc_, field) == static_cast<uint32_t>(grid::kValueTypePicture);
}

bool FoundSetCells::FormulaText(uint32_t field, std::string* text) {
    if ((field >> 16) < kTablePlacedCalc) return false;
    const uint8_t* formula = schema::FldGetFormula(doc_, field);
    const intptr_t made = formula ? records::ExprBlockText(formula, doc_, 0, MainTableOf(doc_)) : -1;
    text->clear();
    if (made == -1 || made == 0) return true;
    auto* block = reinterpret_cast<char*>(made);
    text->assign(block);
    app::MemFree(block);
    return true;
}

bool FoundSetCells::MayChangeDesign() { return app::ViewCheckDesignAccess(app::CurrentView().layout, 0) != 0; }

bool FoundSetCells::PrepareChange(uint32_t field, const grid::GridRow& record, int) {
    return source_->Show(record) && fields::FldCheckEditable(field, row_, true, false) &&
           editing::RowPrepareFieldChange(row_, field);
}

bool FoundSetCells::StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) {
    if (!source_->Show(record) || !editing::RowPrepareFieldChange(row_, field)) return false;
    if (IsMemoField(field))
        return editing::FldSetTextHandle(field, row_, text.c_str(), static_cast<int32_t>(text.size())) == 1;
    int flags = 0;
    return editing::FldSetText(row_, field, text.c_str(), &flags) == 1;
}

bool FoundSetCells::LeaveRecord(const grid::GridRow& record) {
    if (!source_->Show(record)) return false;
    uint16_t flags = 0;
    return editing::RowCommit(row_, &flags) == 1;
}

void FoundSetCells::RaiseCellEvent(int event, uint32_t field) {
    // A grid column is no layout object of its own: its field stands for
    // it before the document's scripts (which run as the document allows).
    app::ScrRaiseObjectEvent3(field, event, 0, 0, 0);
}

void FoundSetCells::RaiseRowEvent(int event, const grid::GridRow& record) {
    // The record is shown first so the script reads the row it names; the
    // grid itself (no layout object) stands for the event's object.
    if (source_->Show(record)) app::ScrRaiseObjectEvent3(0, event, 0, 0, 0);
}

namespace {

// The navigation step a record command records (any other move records a
// go-to step with the record's number; a new record none).
constexpr int kCommandNewRecord = 4405;

int32_t NavigationCode(int command) {
    switch (command) {
        case gridview::kCommandNextRecord: return app::kNavigateNext;
        case gridview::kCommandPreviousRecord: return app::kNavigatePrevious;
        case gridview::kCommandFirstRecord: return app::kNavigateFirst;
        case gridview::kCommandLastRecord: return app::kNavigateLast;
        default: return app::kNavigateGoto;
    }
}

}  // namespace

void FoundSetCells::RecordChanged(int command, const grid::GridRow& record) {
    if (!source_->Show(record)) return;
    if (HWND view = app::CurrentView().window) app::CommandNeighbours().ScrRaiseObjectEvent(view, app::kEventAfterCommand);
    app::MacroServices* macros = app::Neighbour().macros;
    if (command == kCommandNewRecord || !macros || !macros->MacRecorderIsRecording()) return;
    app::MacroStepValue step{NavigationCode(command), static_cast<int32_t>(record.record) + 1};
    macros->MacRecorderAddStep(app::kMacroStepNavigate, &step, nullptr);
}

}  // namespace gridtable
