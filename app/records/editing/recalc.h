// The ripple of a value change inside an edit: calculated fields that depend
// on a changed field, related records whose join key changed, fields set
// from a formula, and the view's cache of values computed for records other
// than the one being edited.
#pragma once

#include <cstdint>
#include <vector>

#include "edit_snapshot.h"

namespace editing {

// Gives every calculated field whose formula refers to a changed field (also
// through other calculated fields) the change mark, marks the parent of the
// table a changed summary summarises, and drops the cached values of changed
// fields. The tables whose records are affected (1..n, the variable table
// at n + 1) come back flagged.
std::vector<uint8_t> FormulaRecalcChanged(Row* row);

// The children of the field's table in the current view's join tree that
// use the field as a join key.
std::vector<uint16_t> KeyedChildrenOf(DocumentRecord* doc, uint32_t fieldId);
// Whether a changed value of the field would reach related records that are
// being edited with changes of their own (below the field's table, through
// a join the field is a key of).
bool KeyChangeFindRelated(Row* row, uint32_t fieldId);
// After a key of the field's table changed: the related records below it are
// fetched again in the row and the snapshot row (they follow the new key),
// new related records being edited take the new key, and dependent values
// are recomputed.
void KeyChangeApply(Row* row, uint32_t fieldId);

// What a caller that sets fields for many records (a macro step run over a
// found set) carries from one call to the next: once the user agreed that
// related records change with a key, the question is not asked again.
struct KeyChangeAgreement {
    bool agreed = false;
};

// Sets a field to a formula's value for the row (the macro step): the value
// takes the field's own typed-text rules. 0, or the message or status of the
// failure (reported once); *changed is 1 when the field's value changed.
// An edit this call started is cancelled again when nothing changed. With an
// agreement already given, a key change that reaches edited related records
// goes on without asking (their edit is committed first); an OK given here
// is kept in it.
int FldSetFromFormula(Row* row, uint32_t fieldId, const uint8_t* formula, int* changed,
                      KeyChangeAgreement* agreement = nullptr);

// The agreement in force while a field is set for a caller that carries one
// (null otherwise); the question of a key change reads and records it.
KeyChangeAgreement* CurrentKeyChangeAgreement();
// Asks whether a key change may change related records being edited (-9984,
// OK and Cancel) unless the agreement in force already says yes; true for OK.
bool AskKeyChange();

// The field marks (0xC000) and table marks (0x30) of a document, kept while
// a step that sets its own marks runs and OR-ed back afterwards.
struct SavedMarks {
    std::vector<uint16_t> tableMarks;               // per table 1..n, the variable table, the calculated table
    std::vector<std::vector<uint16_t>> fieldMarks;  // per field of those tables
};
SavedMarks TblSaveMarks(DocumentRecord* doc);
void TblRestoreMarks(DocumentRecord* doc, const SavedMarks& marks);
// Every table on the join path from the view's main table to the table (and
// the table itself with includeSelf) is affected by the change: table flag
// 0x20 and the change mark on all its fields; without includeSelf the table
// gets table flag 0x10. Calculated fields with formula flag bit 1 (summaries
// placed over related records) get the change mark as well.
void TblMarkJoinedAffected(DocumentRecord* doc, uint16_t table, bool includeSelf);

// Expression input of FldSetText and FldSetTextHandle: the expression's
// value for the row stored as if typed (a memo takes it as text, at most 255
// characters for a value that is not a text). Results as theirs; a value
// that cannot be had is reported once and nothing is stored.
int FldSetTextFromExpression(Row* row, uint32_t fieldId, const uint8_t* formula, int* outFlags);
int FldSetTextHandleFromExpression(uint32_t fieldId, Row* row, const uint8_t* formula, bool forceChanged);

// Clears the change marks of the calculated fields (at the end of an edit).
void ClearCalculatedMarks(DocumentRecord* doc);
// Clears the change marks of every field (as a new edit begins).
void ClearChangeMarks(DocumentRecord* doc);

// --- value cache of the current view ---

// Values one view keeps at most; beyond it the record's other values, then
// inactive values make room.
inline constexpr size_t kValueCacheLimit = 4096;

// Stores a computed value (null-flag byte and value bytes) of a field for a
// record of a table: 1, or 0 when the cache is full even after dropping that
// record's other values.
int ValueCacheStore(uint16_t table, const RecordId& recordId, uint32_t fieldId, const uint8_t* value, uint32_t size);
// The active cached value, null when none.
const std::vector<uint8_t>* ValueCacheFind(uint16_t table, const RecordId& recordId, uint32_t fieldId);
// Deactivates every cached value of a field that carries the change mark.
void ValueCacheInvalidate(DocumentRecord* doc);
// Drops the cached values of the records the row shows.
void ValueCacheFlush(Row* row);
// Frees the cache of a view that goes away.
void ValueCacheFreeFor(const void* view);
// Drops the values every view of the document holds (its calculated
// fields were defined or ordered anew).
void ValueCacheDropDocument(const DocumentRecord* doc);
// Active values held for the current view.
size_t ValueCacheActiveCount();

}  // namespace editing

namespace editing {

// Messages of the ripple.
inline constexpr int kMsgRelatedWouldChange = 41908;  // OK / Cancel, exclamation
inline constexpr int kMsgFormulaFailed = 41909;       // field name

}  // namespace editing
