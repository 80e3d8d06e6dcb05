// Editing the records of a view: field values typed or given as long texts,
// the preparation of a record for editing, commit, cancel and delete.
// Nothing is written to a table before commit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit_snapshot.h"

namespace editing {

// --- preparing records for editing ---

// Whether a record is read with a lock as its edit begins (else only the
// commit's re-read locks it). Off by default.
void SetEditLocksOnStart(bool on);

// Prepares the row's record of the field's table for a change: the field
// must be editable, a pending edit of another record is committed first,
// the table's record is read again (locked when asked) and kept as the
// baseline; a new record gets its join keys from its parent. False after a
// reported refusal or failure (the row is left as it was).
bool RowPrepareFieldChange(Row* row, uint32_t fieldId);
// Starts a new record of the table in the row (a copy of its record when
// duplicate is set): 0 or the message shown.
int RowStartNewRecord(Row* row, uint16_t table, bool duplicate);

// --- field values ---

// The value of a field for a row: a null-flag byte (0x80 no value) and the
// value bytes; valid until the next call. Null when the field cannot be
// reached.
const uint8_t* RowGetFieldValue(uint32_t fieldId, Row* row);
// The pending edit's entry that holds the row's record of the table (its own
// or that of an alias table showing the same record), else null.
TableEdit* RowLinkedTableData(uint16_t table, Row* row);
// Stores a typed text into the field: 1 when stored, 0 when nothing was
// stored or after a reported error.
int FldSetText(Row* row, uint32_t fieldId, const char* text, int* outFlags);
// Stores a long text (memo) of `length` bytes; a negative length makes the
// value count as changed even when equal. 1 when handled.
int FldSetTextHandle(uint32_t fieldId, Row* row, const char* text, int32_t length);
// The text of a long value (memo) for a row: the pending edit's, else the
// stored one the row's record names. False when the field cannot be read.
bool RowGetLongText(Row* row, uint32_t fieldId, std::string* out);
// The same value's bytes whole (a picture's too); empty for a blank value.
bool RowGetLongValue(Row* row, uint32_t fieldId, std::vector<uint8_t>* out);
// Frees a value block a caller obtained for display unless it belongs to the
// pending edit; 1 when freed.
int FldReleaseValueBlock(void* block, uint32_t fieldId, Row* row);
// Copies a stored value to the same field of every alias table showing the
// same record (those not showing it only get the field marks).
void RowSyncAliasTables(uint32_t fieldId, const uint8_t* image, const void* value, bool longValue);
// Before a calculated field is evaluated on a source that reads fields on
// demand: asks the engine for the stored fields it needs.
void FldRequestFields(uint32_t fieldId);
// Undoes (and, called again, redoes) the last value change; 1 when done.
int RowUndoLastChange(Row* row);

// --- commit, cancel, delete ---

inline constexpr uint16_t kCommitMainRecordGone = 0x0001;
// Writes the pending edit of the current view to every changed table of the
// join tree; the row then shows what was written. 1 when written (or the
// only failure was a record another user deleted), 0 after a reported
// failure, with the edit kept.
int RowCommit(Row* row, uint16_t* outFlags);
// Throws the pending edit away; a new main record returns the row to the
// first record.
void RowCancelEdit(Row* row, uint16_t* outFlags);
// Deletes the row's record of the table and, first, the related records of
// joins that ask for it. 1 on success, 0 when refused or failed.
int RowDeleteRecord(Row* row, uint16_t table, bool report);
// Deletes the row's stored record of one table (its related records are the
// caller's): a record another program deleted first counts as deleted; the
// record counts of the table's alias group drop and a main record leaves the
// view's found set. 1 when deleted or when the row shows no stored record
// there; a failure unlocks the record, is reported and gives 0.
int RowDeleteTableRecord(Row* row, uint16_t table);

// A record the view's document wrote or deleted in a table's file, given as
// the table's row image (state byte and record as written, or as it was
// before the delete): the views of other windows over the same file show it
// (installed by browse mode). Told after the commit or delete is done, with
// the writing view current.
enum class RecordWrite { kChanged, kAdded, kDeleted };
using RecordWrittenHandler = void (*)(DocumentRecord* doc, uint16_t table, const uint8_t* image, RecordWrite what);
void SetRecordWrittenHandler(RecordWrittenHandler handler);

// The join option (on the related table's side) asking that related records
// are deleted with their parent record.
inline constexpr uint16_t kJoinDeleteRelated = 0x0004;

// The write step's seam for tests of failing writes: called before each
// engine write ("insert", "modify", "memo"); a non-zero answer is taken as
// that write's engine status.
using WriteFault = int (*)(const char* step, uint16_t table);
void SetWriteFault(WriteFault fault);


}  // namespace editing
