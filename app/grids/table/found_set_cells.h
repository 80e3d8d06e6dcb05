// The texts of a worksheet's cells from a view's found set: each record's
// field values formatted as the view shows them (memo texts whole), their
// formulas, and typed texts stored into the record. A record being added
// is held in a row of its own (the new row's) until it is written. In find
// mode the cells are the conditions of the view's find requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "found_set_source.h"
#include "grid_view.h"
#include "rec_pos.h"

namespace gridtable {

class FoundSetCells : public gridview::CellTextSource {
public:
    // `source` moves `row` (neither owned) to the records asked for.
    FoundSetCells(DocumentRecord* doc, grid::FoundSetRecordSource* source, app::RecPosBuffer* row)
        : doc_(doc), source_(source), row_(row) {}
    ~FoundSetCells() override;
    FoundSetCells(const FoundSetCells&) = delete;
    FoundSetCells& operator=(const FoundSetCells&) = delete;
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override;
    bool IsNumberField(uint32_t field) override;
    bool IsMemoField(uint32_t field) override;
    bool IsPictureField(uint32_t field) override;
    bool FormulaText(uint32_t field, std::string* text) override;
    bool MayChangeDesign() override;
    bool PrepareChange(uint32_t field, const grid::GridRow& record, int request) override;
    bool StoreText(uint32_t field, const grid::GridRow& record, const std::string& text) override;
    void RaiseCellEvent(int event, uint32_t field) override;
    bool LeaveRecord(const grid::GridRow& record) override;
    void RaiseRowEvent(int event, const grid::GridRow& record) override;
    void RecordChanged(int command, const grid::GridRow& record) override;
    bool StartNewRecord(grid::GridRow* record, const grid::GridRow* from) override;
    void DropNewRecord() override;
    void CancelRecordChanges(const grid::GridRow& record) override;
    int32_t AskRecordNumber() override;
    bool ConfirmDeleteFoundSet() override;
    bool DeleteFoundSet() override;
    bool ConfirmDeleteRecords() override;
    bool DeleteRecord(const grid::GridRow& record, bool silent) override;
    bool SortRecords(const std::vector<uint32_t>& fields, bool descending) override;
    bool CommandAvailable(int command) override;
    bool InsertedText(int command, uint32_t field, std::string* text, bool* replace) override;
    // `data` is the dragged IDataObject.
    bool DroppedText(void* data, std::string* text) override;
    // In find mode the rows are the view's requests: a cell shows and takes
    // the condition typed for its column, and the records stay as they are.
    bool FindRequests() override;
    bool RunFind() override;
    bool LeaveFind() override;
    bool FindCommand(int command) override;
    // The formula command's selection grows to the formula around the
    // caret, compiled for the rows' table.
    bool FindOperatorText(int command, HWND editor, std::string* text) override;

private:
    // The row that holds the record: the new row's own, else the shared
    // row moved there; null when the record cannot be shown.
    app::RecPosBuffer* RowOf(const grid::GridRow& record);

    DocumentRecord* doc_;
    grid::FoundSetRecordSource* source_;
    app::RecPosBuffer* row_;
    app::RecPosBuffer* fresh_ = nullptr;  // the new row's, owned
};

}  // namespace gridtable
