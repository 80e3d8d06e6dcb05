// The edit snapshot of a view: while the user edits the current record,
// nothing is written to the tables. The first change of a field makes the
// snapshot: a private copy of the row and, per table of the join tree, the
// record as it was read (the baseline) and the record being edited. Commit
// writes it, cancel throws it away.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commit_checks.h"
#include "driver_interface.h"
#include "document_records.h"
#include "validation.h"

namespace app {
struct RecPosBufferData;
}

namespace editing {

using Row = app::RecPosBufferData;

// State byte bits of a table's entry.
inline constexpr uint8_t kEntryFilled = 0x80;   // the table takes part in the edit
inline constexpr uint8_t kEntryChanged = 0x01;  // its record must be written
inline constexpr uint8_t kEntryLocked = 0x04;   // its record is locked in the engine

// Record states inside an engine record buffer (the byte behind the offsets).
inline constexpr uint8_t kBufferStored = 1;
inline constexpr uint8_t kBufferEmpty = 2;
inline constexpr uint8_t kBufferNew = 3;

// A long value (memo, picture) typed for a field; it is not part of the
// packed record.
struct FieldEdit {
    std::vector<uint8_t> value;  // the text with its terminating zero; empty for none
    bool hasValue = false;
    uint32_t changed = 0;        // 1 when commit must write it
    uint8_t stamp[16] = {};      // the engine's stamp of the stored value when last read or written
};

struct TableEdit {
    std::vector<uint8_t> image;     // state byte + the edited record (the table's image size)
    std::vector<uint8_t> baseline;  // the record as it was read (a RecordBuffer)
    uint8_t state = 0;
    std::vector<FieldEdit> fields;  // one per field, in field order
    RecordBuffer* Record() { return reinterpret_cast<RecordBuffer*>(image.data() + 1); }
    uint32_t Capacity() const { return image.empty() ? 0 : static_cast<uint32_t>(image.size() - 1); }
};

// One undo step: the previous values of one change.
struct UndoStep {
    fields::ChangeBuffer values;
    uint16_t table = 0;
    uint32_t fieldId = 0;
    bool longValue = false;
    FieldEdit previousLong;
};

struct EditSnapshot {
    DocumentRecord* doc = nullptr;
    std::vector<uint8_t> row;            // the snapshot row (kind 0)
    std::vector<TableEdit> tables;       // table t at t - 1, the variable table last
    uint8_t changedFlag = 0;
    std::unique_ptr<UndoStep> undo;      // the view's undo record of kind 4
    Row* viewRow = nullptr;              // the view's row the edit was started from
    Row* Rows() { return reinterpret_cast<Row*>(row.data()); }
};

// The current view's snapshot, null when none exists.
EditSnapshot* EditSnapshotOf();
// Creates the current view's snapshot (every field's 0x4000 mark cleared);
// null without a current document or memory.
EditSnapshot* EditSnapshotCreate();
// The table's entry (1..n or 0x7FFE), creating the snapshot when missing;
// null when it cannot be made or the table is not in the document.
TableEdit* EditSnapshotTable(uint16_t table);
Row* EditSnapshotRow();
int EditSnapshotFlag();
void EditSetSnapshotFlag();
// Copies the snapshot row into a row (nothing without a snapshot).
void EditRevertRow(Row* row);
// Empties one entry (0x7FFE: the edit record only).
void EditSnapshotClearTable(uint16_t table);
void EditSnapshotClearAll();
// Frees the current view's snapshot.
void EditSnapshotFree();
// Frees the snapshot of a view that goes away.
void EditSnapshotFreeFor(const void* view);

// A record's id: the table's record-id bytes as they stand in its record
// buffer (a record number, a key of any width, a scratch id), whole, so that
// two records never share one and the engine gets every byte it reads.
using RecordId = std::string;
// Whether an id names a stored record (a new record's id is all zeros).
bool IsStoredId(const RecordId& id);
// The record id of a table's record buffer (empty for none).
RecordId RecordIdOf(const TableRecord* table, const RecordBuffer* record);
// The address the engine's record-id slots take for an id.
inline SlotWord IdAddress(const RecordId& id) { return reinterpret_cast<SlotWord>(id.data()); }
// The address of a record buffer's record id, as the engine's memo slots take it.
SlotWord RecordIdAddress(RecordBuffer* record);
// The record-state byte of a record buffer.
uint8_t* RecordStateOf(RecordBuffer* record);

// The validation rules' view of the record being checked: its record id
// once it is stored, so that a record keeps its own unique value.
class OwnRecordRow {
public:
    OwnRecordRow(const TableRecord* table, const RecordBuffer* record, bool stored)
        : id_(stored ? RecordIdOf(table, record) : RecordId()) {
        row_.recordId = reinterpret_cast<const uint8_t*>(id_.data());
        row_.recordIdSize = static_cast<uint32_t>(id_.size());
    }
    OwnRecordRow(const OwnRecordRow&) = delete;
    OwnRecordRow& operator=(const OwnRecordRow&) = delete;
    const schema::ValidationRow* get() const { return IsStoredId(id_) ? &row_ : nullptr; }

private:
    RecordId id_;
    schema::ValidationRow row_;
};

}  // namespace editing
