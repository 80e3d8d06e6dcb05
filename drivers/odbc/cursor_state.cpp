// The cursor-state slots the engine uses between its own steps: whether the
// login has statements for every open table, a cursor's number and last
// key, and the key entries the engine builds from records.
#include <cstring>

#include "odbc_slots.h"
#include "pushdown_query.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

int32_t StatementTotal(const OdbcConnection& c) {
    int32_t n = 0;
    for (const auto& b : c.pool) n += static_cast<int32_t>(b->slots.size());
    return n;
}

// The field of each part of a key entry, counted from 0.
bool EntryFields(const OdbcTableRecord& t, SlotWord handle, std::vector<size_t>& out) {
    if (const PushDownQuery* q = FindPushDown(handle)) {
        for (const PushDownOutput& o : q->outputs)
            if (o.table == &t) out.push_back(o.field);
        return true;
    }
    const ExpressionList* list = FindIndexList(&t, handle);
    uint32_t id = 0, ascending = 0;
    if (!list || GetSortField(list, &id, &ascending, -1) != 0) return false;
    uint32_t index = id & 0xFFFF;
    if ((id >> 16) != 0 && index > 0) --index;
    if (index >= t.fields.size()) return false;
    out.push_back(index);
    return true;
}

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int ValidateCursorState(OdbcTableRecord* t, SlotWord, SlotWord) {
    if (!t || !t->connection) return kErrBadArgument;
    return StatementTotal(*t->connection) < t->connection->openTables ? -2 : kOk;
}

VLMR_EXPORT int LockCursor(OdbcTableRecord* t, int32_t* cursor) {
    if (!t || !cursor) return kErrBadArgument;
    cursor[1] = ++t->connection->useCounter - 65536;
    return kOk;
}

VLMR_EXPORT int ResetCursor(SlotWord, OdbcStatementSlot* slot, SlotWord reset) {
    if (!slot) return kOk;
    if (reset) CloseStatement(slot->statement);
    slot->useMark = 0;
    return kOk;
}

VLMR_EXPORT int StoreCursorState(OdbcTableRecord* t, OdbcStatementSlot* slot, const uint8_t* record, SlotWord mode) {
    if (!t || !slot || !record || mode != 2) return kOk;
    const uint8_t* id = record + 9 + 4 * t->head.fieldCount;
    slot->lastKey.assign(id, id + t->head.recordIdSize);
    slot->lastKey.push_back(0);
    return kOk;
}

VLMR_EXPORT int GetIdxDataFromRecord(OdbcTableRecord* t, SlotWord handle, SlotWord mode, SlotWord count,
                                     uint8_t* out, SlotWord, const uint8_t* records) {
    if (!t || !out || !records) return kErrBadArgument;
    std::vector<size_t> fields;
    if (!EntryFields(*t, handle, fields)) return kErrNoMemory;
    const uint32_t idSize = mode == 17 ? 0 : t->head.recordIdSize;
    const uint8_t* record = records;
    for (SlotWord r = 0; r < count; ++r) {
        uint8_t* entry = out;
        if (idSize) std::memcpy(out, record + 9 + 4 * t->head.fieldCount, idSize);
        out += idSize;
        for (size_t f : fields) {
            const FieldDescriptor& d = t->fields[f];
            const uint32_t size = XFieldSize(&d) + 1;
            std::memset(out, 0, size);
            const void* v = DataBuffGetValuePtr(&d, reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(record)));
            if (!v) {
                out[0] = kBlankFlag;
            } else {
                const uint32_t n = DataBuffValueSz(&d, v);
                std::memcpy(out, v, std::min(n + 1, size));
            }
            out += size;
        }
        if (mode == 18 && out - entry >= 4) entry[3] |= 0x80;
        uint32_t used = 0;
        std::memcpy(&used, record, 4);
        if (used == 0) break;
        record += used;
    }
    return kOk;
}

VLMR_EXPORT int RefreshPKState(SlotWord) {
    // The special current category is asked of the connection each time:
    // nothing is kept that could be out of date.
    return kOk;
}
