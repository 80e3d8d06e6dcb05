// Reading ODBC table rows: records fetched again by their record ids (with
// or without a lock) and sequential cursors over the whole table.
#include <cstring>

#include "byte_order.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "record_rows.h"
#include "table_handles.h"

namespace lqodbc {

static bool HoldsNullKey(const OdbcTableRecord& t, const uint8_t* id) {
    size_t offset = 0;
    for (const KeyColumnRecord& k : t.keys) {
        if (static_cast<int32_t>(bytes::Get32(id + offset)) == kNullIndicator) return true;
        offset += k.slotWidth;
    }
    return false;
}

// "K IN (?,?,?)" for a one-column key, else the records' key conditions
// joined by OR; empty when no condition can be written.
std::string RecordCondition(const OdbcTableRecord& t, const uint8_t* ids, size_t count, bool inForm) {
    if (inForm) {
        std::string out = KeyColumnList(t) + " IN (";
        for (size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
        return out + ")";
    }
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (!out.empty()) out += " OR ";
        out += KeyCondition(t, ids + i * t.head.recordIdSize);
    }
    return out;
}

bool InFormFits(const OdbcTableRecord& t, const uint8_t* ids, size_t count) {
    if (t.keys.size() != 1 || count < 2) return false;
    for (size_t i = 0; i < count; ++i)
        if (HoldsNullKey(t, ids + i * t.head.recordIdSize)) return false;
    return true;
}

namespace {

// The slot a read runs on: a locked read holds its own statement (on the
// catalogue connection when there is one) until UnlockRecord.
OdbcStatementSlot* ReadSlot(OdbcTableRecord& t, bool lock) {
    OdbcConnection* c = t.connection;
    if (lock) {
        UnlockRecord(&t);
        OdbcStatementSlot* held = nullptr;
        if (c->dbmsName != "QUARN_VORLO" && c->catalogue && !c->catalogue->slots.empty() &&
            c->catalogue->slots.front()->useMark == 0)
            held = c->catalogue->slots.front().get();
        if (!held) held = GetFreeStatementSlot(c);
        if (!held) return nullptr;
        held->useMark = 1;
        held->owner = &t;
        t.slot = held;
        if (c->transactionCapable == SQL_TC_DML)
            SQLSetConnectOption(ConnectionOf(c, held->statement), SQL_TXN_ISOLATION, SQL_TXN_SERIALIZABLE);
        return held;
    }
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (slot) {
        slot->useMark = 1;
        slot->owner = &t;
    }
    return slot;
}

int ReadRows(OdbcTableRecord& t, OdbcStatementSlot* slot, const uint8_t* ids, size_t count, int32_t& delivered,
             uint32_t& used, uint32_t space, uint8_t* buffers) {
    const std::string head = "SELECT " + FullSelectList(t, false) + " FROM " + QualifiedName(t) + " " + t.alias +
                             " WHERE ";
    bool inForm = InFormFits(t, ids, count);
    int r = kOk;
    for (;;) {
        const std::string condition = RecordCondition(t, ids, count, inForm);
        if (condition.empty()) return kErrNoCondition;
        r = PrepareText(slot, head + condition);
        if (r == kOk || !inForm) break;
        TakeLastErrorText();  // the data source takes no IN list: one test per record
        inForm = false;
    }
    if (r != kOk) return r;
    int parameter = 1;
    for (size_t i = 0; i < count; ++i)
        if (const int s = BindKeyCondition(t, slot->statement, ids + i * t.head.recordIdSize, parameter,
                                           static_cast<int>(i));
            s != kOk)
            return s;
    const SQLRETURN e = SQLExecute(slot->statement);
    if (!SQL_SUCCEEDED(e)) return StatementFailure(e, slot->statement, kErrExecute);
    if (const int s = BindRecordColumns(t, slot, false); s != kOk) return s;
    used = 0;
    delivered = 0;
    while (static_cast<size_t>(delivered) < count) {
        const SQLRETURN f = SQLFetch(slot->statement);
        if (f == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(f)) return StatementFailure(f, slot->statement, kErrFetch);
        const uint32_t n = RowToRecordBuffer(t, slot, buffers + used, space - used);
        if (n == 0) break;  // the caller's buffers are full
        used += n;
        ++delivered;
    }
    return kOk;
}

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int ReadRecord(OdbcTableRecord* t, int32_t* countInOut, const uint8_t* ids, SlotWord space,
                           RecordBuffer* buffers, SlotWord lock) {
    if (!t || !countInOut || !ids || !buffers) return kErrBadArgument;
    if (!EntryForConnection(*t->connection)) return kErrNoDataSource;
    const int32_t countIn = *countInOut;
    *countInOut = 0;
    if (countIn <= 0) return kErrBadArgument;
    if (lock && countIn > 1) return kErrBadArgument;
    if (t->head.recordIdSize == 0) return kErrNotSupported;
    const size_t count = static_cast<size_t>(countIn);
    if (const int r = ReserveKeyParameterSlots(*t, count); r != kOk) return r;
    OdbcStatementSlot* slot = ReadSlot(*t, lock != 0);
    if (!slot) return kErrInvalidHandle;
    slot->rowsFetched = 0;
    int32_t delivered = 0;
    uint32_t used = 0;
    CloseStatement(slot->statement);
    int r = ReadRows(*t, slot, ids, count, delivered, used, static_cast<uint32_t>(space),
                     reinterpret_cast<uint8_t*>(buffers));
    CloseStatement(slot->statement);
    if (!lock) {
        ReleaseStatementSlot(slot);
    } else if (r != kOk) {
        UnlockRecord(t);
    }
    // A zero length after the last record tells where the delivered ones end.
    if (used + 4 <= static_cast<uint32_t>(space)) bytes::Put32(reinterpret_cast<uint8_t*>(buffers) + used, 0);
    *countInOut = delivered;
    if (r == kOk && delivered == 0) r = kErrNoCondition;  // none of the rows exists any more
    return r;
}

VLMR_EXPORT int UnlockRecord(OdbcTableRecord* t) {
    if (!t || !t->slot) return kOk;
    OdbcStatementSlot* held = t->slot;
    // Only the catalogue connection's work is rolled back: on a pool
    // connection a rollback would take the user's open transaction with it
    // (under autocommit there is nothing to roll back).
    const OdbcConnection* c = t->connection;
    bool onCatalogue = false;
    if (c->catalogue)
        for (const auto& s : c->catalogue->slots) onCatalogue |= s.get() == held;
    const int r = onCatalogue ? RollbackRecordWork(t->connection, held->statement) : kOk;
    if (r == kOk) {
        ReleaseStatementSlot(held);
        held->useMark = 0;
        t->slot = nullptr;
    }
    return r;
}

VLMR_EXPORT int SeqReadStart(OdbcTableRecord* t, SlotWord* cursorOut, SlotWord sortKey, int32_t* count,
                             SlotWord space, RecordBuffer* buffers) {
    if (!t || !count) return kErrBadArgument;
    OdbcConnection* c = t->connection;
    OdbcStatementSlot* slot = ClaimTableCursor(c, t, reinterpret_cast<void*>(sortKey));
    if (!slot) return kErrNoSlot;
    if (cursorOut) *cursorOut = slot->cursorId;
    const SQLHDBC dbc = ConnectionOf(c, slot->statement);
    if (!dbc) return kErrInvalidHandle;
    // Whole records come with their record ids: the engine keeps what it
    // reads, so fetching each record again by its id would only double the
    // work.
    t->keyColumnsOnly = 0;
    const std::string text = "SELECT " + FullSelectList(*t, false) + " FROM " + QualifiedName(*t) + " " + t->alias;
    CloseOtherStatements(c, slot->statement);
    const int r = RunStatement(slot, dbc, text.c_str());
    if (r < 0) {
        if (r != kErrCancelled) ReleaseStatementSlot(slot);
        *count = 0;
        return r;
    }
    if (const int s = BindRecordColumns(*t, slot, false); s != kOk) {
        ReleaseStatementSlot(slot);
        *count = 0;
        return s;
    }
    return FetchRecords(*t, *count, static_cast<uint32_t>(space), reinterpret_cast<uint8_t*>(buffers), slot);
}

VLMR_EXPORT int SeqReadMore(OdbcTableRecord* t, SlotWord cursorId, int32_t* count, SlotWord space,
                            RecordBuffer* buffers) {
    if (!t || !count) return kErrBadArgument;
    if (!buffers) return kOk;
    OdbcStatementSlot* slot = cursorId == 0 ? nullptr
        : FindStatementSlot(t->connection, 0, nullptr, static_cast<int>(cursorId), nullptr, nullptr, nullptr, 0);
    if (!slot || !slot->owner) {
        *count = 0;
        return kOk;
    }
    return FetchRecords(*static_cast<OdbcTableRecord*>(slot->owner), *count, static_cast<uint32_t>(space),
                        reinterpret_cast<uint8_t*>(buffers), slot);
}

VLMR_EXPORT int SeqClose(OdbcTableRecord* t, SlotWord cursorId) {
    if (!t || cursorId == 0) return kOk;
    if (OdbcStatementSlot* slot =
            FindStatementSlot(t->connection, 0, nullptr, static_cast<int>(cursorId), nullptr, nullptr, nullptr, 0))
        ReleaseStatementSlot(slot);
    return kOk;
}
