// The records of an updatable select: read, changed, added and deleted in
// the select's one table by the record ids its rows carry, as the table
// slots do it. A select that cannot be updated refuses every change.
#include <cstring>
#include <vector>

#include "memo_values.h"
#include "odbc_slots.h"
#include "record_changes.h"

namespace lqodbc {
namespace {

bool Updatable(const OdbcTableRecord* t) { return t && t->notUpdatable == 0 && t->head.recordIdSize > 0; }

// The memo or picture value of `field` in the row the select's cursor stands
// on: read from that row once (a value is read from a row only once) and
// kept until the cursor moves. Null when no row is there or the field has no
// column of the select.
const OdbcTableRecord::CurrentLongValue* CurrentRowLongValue(OdbcTableRecord& t, size_t field, int& status) {
    status = kOk;
    if (t.kind != kTableSelect || !t.selectOpen || field >= t.selectColumns.size() || t.selectColumns[field] == 0)
        return nullptr;
    OdbcStatementSlot* slot = FindStatementSlot(t.connection, 0, nullptr, t.selectCursor, nullptr, nullptr, nullptr, 0);
    if (!slot || slot->owner != &t || slot->endReached || slot->rowsFetched == 0) return nullptr;
    if (t.currentLongRow != slot->rowsFetched) {
        t.currentLongValues.assign(t.fields.size(), {});
        t.currentLongRow = slot->rowsFetched;
    }
    OdbcTableRecord::CurrentLongValue& value = t.currentLongValues[field];
    if (!value.read) {
        value.status = ReadLongColumn(*t.connection, slot->statement, t.selectColumns[field],
                                      t.fields[field].valueType == kValuePicture, value.bytes, value.blank);
        value.read = true;
    }
    status = value.status;
    return status == kOk ? &value : nullptr;
}

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int ReadSelectRecord(OdbcTableRecord* t, int32_t* count, const uint8_t* ids, RecordBuffer* buffers,
                                 SlotWord space, SlotWord lock) {
    if (!t) return kErrBadArgument;
    if (!Updatable(t)) return kErrNotSupported;
    return ReadRecord(t, count, ids, space, buffers, lock);
}

VLMR_EXPORT int InsertSelectRecord(OdbcTableRecord* t, RecordBuffer* buffer, SlotWord) {
    if (!t) return kErrBadArgument;
    if (!Updatable(t)) return -6;
    return InsertRecord(t, buffer, 0);
}

VLMR_EXPORT int ModifySelectRecord(OdbcTableRecord* t, RecordBuffer* buffer, const uint8_t* changeMap) {
    if (!t || !buffer) return kErrBadArgument;
    if (!Updatable(t)) return -6;
    if (t->fields.empty()) return -17;
    return ModifyRecordWith(*t, buffer, changeMap);
}

VLMR_EXPORT int DeleteSelectRecord(OdbcTableRecord* t, SlotWord count, const uint8_t* ids) {
    if (!t) return kErrBadArgument;
    if (!Updatable(t)) return -6;
    return DeleteRecord(t, count, ids);
}

VLMR_EXPORT int ReadSelectMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag,
                               uint32_t* length, uint8_t* buffer, uint32_t* needed, uint8_t* digest) {
    if (!t || !length) return kErrBadArgument;
    if (t->longFieldCount == 0) return -6032;
    if (!Updatable(t)) {
        // No record id finds a row again: the value is that of the row the
        // cursor stands on, or none.
        if (field < 0 || static_cast<size_t>(field) >= t->fields.size() || !IsLongField(t->fields[field]))
            return kErrBadArgument;
        int status = kOk;
        const OdbcTableRecord::CurrentLongValue* value = CurrentRowLongValue(*t, static_cast<size_t>(field), status);
        if (status != kOk) return status;
        return DeliverLongValue(*t->connection, t->fields[field].valueType == kValuePicture,
                                value ? value->bytes : std::vector<uint8_t>{}, !value || value->blank, flag, length,
                                buffer, needed, digest);
    }
    return ReadMemo(t, id, field, flag, length, buffer, needed, digest);
}

VLMR_EXPORT int WriteSelectMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag,
                                SlotWord length, const uint8_t* value) {
    if (!t) return kErrBadArgument;
    if (!Updatable(t)) return -6;
    return WriteMemo(t, id, field, flag, length, value);
}
