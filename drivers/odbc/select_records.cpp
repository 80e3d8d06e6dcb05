// The records of an updatable select: read, changed, added and deleted in
// the select's one table by the record ids its rows carry, as the table
// slots do it. A select that cannot be updated refuses every change.
#include <cstring>

#include "odbc_slots.h"
#include "record_changes.h"

namespace lqodbc {
namespace {

bool Updatable(const OdbcTableRecord* t) { return t && t->notUpdatable == 0 && t->head.recordIdSize > 0; }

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
        // No record id finds the row again: no value.
        if (flag) *flag = 0x80;
        *length = 0;
        if (needed) *needed = 0;
        if (digest) std::memset(digest, 0, 16);
        return kOk;
    }
    return ReadMemo(t, id, field, flag, length, buffer, needed, digest);
}

VLMR_EXPORT int WriteSelectMemo(OdbcTableRecord* t, const uint8_t* id, SlotWord field, uint8_t* flag,
                                SlotWord length, const uint8_t* value) {
    if (!t) return kErrBadArgument;
    if (!Updatable(t)) return -6;
    return WriteMemo(t, id, field, flag, length, value);
}
