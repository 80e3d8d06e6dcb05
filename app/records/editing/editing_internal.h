// Helpers shared by the editing files.
#pragma once

#include <cstdint>
#include <vector>

#include "edit_snapshot.h"

namespace editing {

// The alias group of a table (tables over one file share it), 0 for none.
inline uint8_t AliasGroup(const TableRecord* t) { return static_cast<uint8_t>(t->tableFlags >> 8); }

// How many values were stored so far (typed, long or set from a formula):
// a caller compares the counts around a step to learn whether it changed a value.
uint64_t StoredValueCount();

// On a successful commit: the edited variable values become the document's
// current values.
void VariableCommitValues(EditSnapshot* s);

// Reads one record (no lock) into `out`: 0 or the engine's status.
int ReadRecordInto(TableRecord* t, const RecordId& id, std::vector<uint8_t>* out);
// Whether any table takes part in the edit.
bool AnyFilled(const EditSnapshot* s);
// Whether the row shows the records the snapshot edits.
bool SameRecords(EditSnapshot* s, Row* row);
// The descriptor of a field (scratch when the table is not open).
const FieldDescriptor* DescriptorOf(DocumentRecord* doc, uint32_t fieldId, FieldDescriptor* scratch);

// Reads the stored long value of field i (0-based) that a record names:
// its 16-byte stamp, and with `value` the bytes. 0 or the engine's status
// (the stamp zeroed and the value empty).
int ReadStoredMemo(TableRecord* t, uint16_t i, const FieldDescriptor* d, RecordBuffer* record,
                   std::vector<uint8_t>* value, uint8_t* stamp);

// A memo field's reference as the driver takes it (a flag byte, 0x80 for
// no value, then the stored value's bytes), and the reference put back
// into the record after a write.
std::vector<uint8_t> MemoReference(const FieldDescriptor* d, RecordBuffer* record);
void StoreMemoReference(const FieldDescriptor* d, RecordBuffer* record, uint32_t capacity,
                        const std::vector<uint8_t>& reference);

// Memo stamps of a table's edit: mode 1 compares the stored values' stamps
// with the entry's (a difference marks the field changed), mode 2 stores
// them, mode 3 also loads the stored values into the entry.
bool RowMemoStamps(TableRecord* t, TableEdit* e, int mode);

}  // namespace editing
