// Select lists, result-column binding and fetched rows as engine records.
#include "record_rows.h"

#include <cstring>
#include <string_view>

#include "byte_order.h"
#include "key_columns.h"
#include "qengine.h"
#include "sql_names.h"
#include "table_handles.h"
#include "value_conversion.h"

namespace lqodbc {
namespace {


// Whether field `i` has a column of its own in a select list.
bool SelectsField(const OdbcTableRecord& t, size_t i, bool withMemos) {
    const FieldDescriptor* fields = t.fields.data();
    if (!withMemos && IsLongField(fields[i])) return false;
    // The time half of a pair has no column of its own. Its value arrives with the field before
    // it, and RowToRecordBuffer stores it from there.
    return !IsPairTime(fields, t.fields.size(), i);
}

// The id follows nine bytes and four more per field, so with 3 fields it starts at byte 9 + 12 =
// 21.
uint32_t RecordIdOffset(const OdbcTableRecord& t) { return 9 + 4 * t.head.fieldCount; }

SourceEncoding EncodingOf(const OdbcConnection& c) {
    return c.plainAnsiText ? SourceEncoding::kAnsi : SourceEncoding::kUtf8;
}

// Puts one converted value into the record; false when it does not fit.
bool PutValue(const FieldDescriptor& f, RecordBuffer* b, uint32_t capacity, const ResultValue& v) {
    // A blank value needs no store and must not return false, because the caller takes false to
    // mean that the buffer is full.
    if (v.blank) return true;
    switch (f.valueType) {
        case kValueNumber: return DataBuffSetValue(&f, b, capacity, &v.number) == 0;
        case kValueText: return DataBuffSetValue(&f, b, capacity, v.text.c_str()) == 0;
        case kValueDate: return DataBuffSetValue(&f, b, capacity, &v.day) == 0;
        case kValueTime: return DataBuffSetValue(&f, b, capacity, &v.time) == 0;
        case kValueBoolean: return DataBuffSetValue(&f, b, capacity, &v.boolean) == 0;
        default: return true;
    }
}

// Field i showed less than its stored text.
void MarkCut(OdbcTableRecord& t, size_t i, std::vector<uint8_t>* cut) {
    // The marks are sized on first use. Growing the vector fills only the new entries with 0, so
    // marks set earlier stay.
    if (t.textsCut.size() < t.fields.size()) t.textsCut.resize(t.fields.size(), 0);
    t.textsCut[i] = 1;
    if (!cut) return;
    if (cut->size() < t.fields.size()) cut->resize(t.fields.size(), 0);
    (*cut)[i] = 1;
}

// The column reference of field i, as select lists write it.
std::string ColumnOf(const OdbcTableRecord& t, size_t i, bool qualified) {
    const OdbcConnection& c = *t.connection;
    return ToSourceText(c, FieldColumnRef(t.fields.data(), t.fields.size(), i, SourceTypesOf(c), c.quote, true,
                                          qualified ? std::string_view(t.alias) : std::string_view()));
}

// Whether field i is a memo or picture with a presence item in a select list.
bool HasPresenceItem(const OdbcTableRecord& t, size_t i) {
    // PresenceTests and BindRecordColumns both decide by this one test, which keeps the items
    // written and the column numbers counted for them in step.
    return IsLongField(t.fields[i]) && SelectsField(t, i, true) && !ColumnOf(t, i, false).empty();
}

// The function that measures a value's length on the connection's product,
// for text and bytes alike (empty when the product is not known here).
std::string LengthFunction(const OdbcConnection& c) {
    if (ContainsNoCase(c.dbmsName, "PostgreSQL")) return "octet_length";
    if (ContainsNoCase(c.dbmsName, "SQLite")) return "length";
    return {};
}

}  // namespace

std::string PresenceTest(const OdbcConnection& c, const std::string& column) {
    // On SQLite a column P gives CASE WHEN P IS NULL THEN 0 WHEN length(P) = 0 THEN 0 ELSE 1 END.
    // Where no length function is known the middle branch is left out, and an empty value then
    // counts as present.
    std::string out = "CASE WHEN " + column + " IS NULL THEN 0 ";
    const std::string length = LengthFunction(c);
    if (!length.empty()) out += "WHEN " + length + "(" + column + ") = 0 THEN 0 ";
    return out + "ELSE 1 END";
}

std::vector<std::string> PresenceTests(const OdbcTableRecord& t, bool qualified) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.fields.size(); ++i)
        if (HasPresenceItem(t, i)) out.push_back(PresenceTest(*t.connection, ColumnOf(t, i, qualified)));
    return out;
}

std::string KeyOnlySelectList(const OdbcTableRecord& t) { return KeyColumnList(t); }

std::string FullSelectList(const OdbcTableRecord& t, bool withMemos) {
    const OdbcConnection& c = *t.connection;
    const SourceTypes types = SourceTypesOf(c);
    // The order written here is a contract with BindRecordColumns, which finds each column by
    // counting: keys first, then fields, then presence items. A change of order in one needs the
    // same change in the other and in QualifiedColumns.
    std::string out = KeyOnlySelectList(t);
    for (size_t i = 0; i < t.fields.size(); ++i) {
        if (!SelectsField(t, i, withMemos)) continue;
        const std::string ref = FieldColumnRef(t.fields.data(), t.fields.size(), i, types, c.quote, true, "");
        if (ref.empty()) continue;
        // The list can still be empty here when the table has no key columns, as in print mode, so
        // the comma depends on the text and not on the field index.
        if (!out.empty()) out += ",";
        out += ToSourceText(c, ref);
    }
    if (!withMemos)
        for (const std::string& test : PresenceTests(t, false)) out += (out.empty() ? "" : ",") + test;
    return out;
}

int StatementFailure(SQLRETURN r, SQLHSTMT statement, int fallback) {
    // An invalid handle has no diagnostics to ask for, so it is answered before ReportOdbcError is
    // tried.
    if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
    const int s = ReportOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, statement);
    return s < 0 ? s : fallback;
}

int PrepareText(OdbcStatementSlot* slot, const std::string& text, bool* warned) {
    const SQLRETURN r =
        SQLPrepare(slot->statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    // Set before the outcome is tested, so the caller's flag is also written, as false, when the
    // prepare fails.
    if (warned) *warned = r == SQL_SUCCESS_WITH_INFO;
    if (SQL_SUCCEEDED(r)) return kOk;
    return StatementFailure(r, slot->statement, kErrPrepare);
}

int BindColumnsAt(OdbcTableRecord& t, OdbcStatementSlot* slot, const std::vector<SQLUSMALLINT>& columns,
                  bool keysOnly, bool presence) {
    const SourceTypes types = SourceTypesOf(*t.connection);
    const size_t idSize = t.head.recordIdSize, keyCount = t.keys.size(), n = t.fields.size();
    // UINT32_MAX marks a field without a bound column. The binding loop below and
    // RowToRecordBuffer both go by it.
    slot->fieldOffsets.assign(n, UINT32_MAX);
    slot->keysOnly = keysOnly;
    // Value areas after the record id, each on an 8-byte boundary.
    size_t size = (idSize + 7) & ~size_t{7};
    std::vector<ResultBinding> bindings(n);
    for (size_t i = 0; i < n && !keysOnly; ++i) {
        // The caller's list may be shorter than the field list; fields past its end are treated as
        // not bound.
        if (i >= columns.size() || columns[i] == 0) continue;
        const bool longField = IsLongField(t.fields[i]);
        // Without presence items the column would be the memo or picture itself, which is never
        // bound here.
        if (longField && !presence) continue;
        bindings[i] = longField ? ResultBinding{SQL_C_SLONG, 4} : ResultBindingOf(t.fields.data(), n, i, types);
        if (bindings[i].size == 0) continue;
        slot->fieldOffsets[i] = static_cast<uint32_t>(size);
        // Sizes are rounded up to 8: after a 12-byte id the first value sits at 16, and if it
        // takes 4 bytes the next one sits at 24.
        size += (bindings[i].size + 7) & ~uint32_t{7};
    }
    try {
        // Both vectors get their final size before anything is bound. SQLBindCol keeps raw
        // addresses into them, so resizing either one later would let a fetch write into freed
        // memory.
        slot->rowBuffer.assign(size + 8, 0);
        // The keys' indicators come first, then one per field, so field i is found at keyCount + i
        // even when fields before it are not bound.
        slot->indicators.assign(keyCount + n, SQL_NULL_DATA);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    slot->boundBuffer = slot->rowBuffer.data();
    if (const int r = BindKeyResultColumns(t, slot->statement, slot->rowBuffer.data(), slot->indicators.data(), 0);
        r != kOk)
        return r;
    for (size_t i = 0; i < n; ++i) {
        if (slot->fieldOffsets[i] == UINT32_MAX) continue;
        const SQLRETURN r = SQLBindCol(slot->statement, columns[i], bindings[i].cType,
                                       slot->rowBuffer.data() + slot->fieldOffsets[i],
                                       static_cast<SQLLEN>(bindings[i].size), &slot->indicators[keyCount + i]);
        if (!SQL_SUCCEEDED(r)) {
            // The error text is fetched before the statement is closed, since a further call on
            // the handle discards its diagnostics.
            const int s = StatementFailure(r, slot->statement, kErrBindColumn);
            CloseStatement(slot->statement);
            return s;
        }
    }
    return kOk;
}

int BindRecordColumns(OdbcTableRecord& t, OdbcStatementSlot* slot, bool keysOnly) {
    // The columns of FullSelectList: the key columns, then each selected field.
    const SourceTypes types = SourceTypesOf(*t.connection);
    const size_t n = t.fields.size();
    std::vector<SQLUSMALLINT> columns(n, 0);
    // Counting starts at the number of keys and steps before use: with two key columns the first
    // selected field becomes column 3.
    SQLUSMALLINT column = static_cast<SQLUSMALLINT>(t.keys.size());
    for (size_t i = 0; i < n; ++i) {
        if (!SelectsField(t, i, false)) continue;
        // Only whether a column exists matters here, so the reference is asked for without quote
        // or alias.
        if (FieldColumnRef(t.fields.data(), n, i, types, "", false, "").empty()) continue;
        if (ResultBindingOf(t.fields.data(), n, i, types).size == 0) continue;
        columns[i] = ++column;
    }
    // The presence items of memos and pictures come after every other column.
    for (size_t i = 0; i < n; ++i)
        if (HasPresenceItem(t, i)) columns[i] = ++column;
    return BindColumnsAt(t, slot, columns, keysOnly, true);
}

uint32_t RowToRecordBuffer(OdbcTableRecord& t, OdbcStatementSlot* slot, uint8_t* out, uint32_t room,
                           std::vector<uint8_t>* cut) {
    const uint32_t header = RecordIdOffset(t) + t.head.recordIdSize;
    // Checked before DataBuffInit writes anything. The smallest record is the header with its
    // offsets and the id.
    if (room < header) return 0;
    auto* b = reinterpret_cast<RecordBuffer*>(out);
    DataBuffInit(t.head.fieldCount, t.head.recordIdSize, b);
    uint8_t* id = slot->rowBuffer.data();
    // The indicators go into the id area before it is copied. HoldsNullKey later recognises a NULL
    // key by the indicator at the start of its slot.
    StoreKeyIndicators(t, id, slot->indicators.data());
    if (t.head.recordIdSize) std::memcpy(out + RecordIdOffset(t), id, t.head.recordIdSize);
    // The record's first four bytes hold its used length, which is also what callers advance their
    // buffer position by.
    if (slot->keysOnly) return bytes::Get32(out);

    const SourceTypes types = SourceTypesOf(*t.connection);
    const SourceEncoding encoding = EncodingOf(*t.connection);
    const FieldDescriptor* fields = t.fields.data();
    const size_t n = t.fields.size(), keyCount = t.keys.size();
    int unmapped = 0;
    static const uint32_t kPlaceholder = 0;
    for (size_t i = 0; i < n; ++i) {
        const FieldDescriptor& f = fields[i];
        const uint32_t at = slot->fieldOffsets[i];
        if (IsLongField(f)) {
            // Memo and picture contents are read on demand; the record holds
            // an empty placeholder for a value the presence item says is
            // there (a select without the item takes every value as there).
            int32_t present = 1;
            if (at != UINT32_MAX) {
                std::memcpy(&present, slot->rowBuffer.data() + at, sizeof present);
                // For a NULL item the bound bytes say nothing, so the indicator decides.
                if (slot->indicators[keyCount + i] == SQL_NULL_DATA) present = 0;
            }
            if (present && DataBuffSetValue(&f, b, room, &kPlaceholder) != 0) return 0;
            continue;
        }
        if (at == UINT32_MAX) continue;
        const ResultValue v = ConvertResultValue(fields, n, i, slot->indicators[keyCount + i],
                                                 slot->rowBuffer.data() + at, types, encoding, &unmapped);
        // Giving up midway leaves a partly built record in the buffer. The bound row itself is
        // untouched, so FetchRecords can convert it again into a larger buffer.
        if (!PutValue(f, b, room, v)) return 0;
        if (v.cut) MarkCut(t, i, cut);
        // A timestamp column fills two fields: the date goes into field i and the time into the
        // field right after it.
        if (v.hasTime && !v.blank && i + 1 < n && DataBuffSetValue(&fields[i + 1], b, room, &v.time) != 0) return 0;
    }
    // Reached only for a complete record, so a row that did not fit and is converted again does
    // not report its characters twice.
    LogUnmappedCharacters(unmapped);
    return bytes::Get32(out);
}

int ReadRowById(OdbcTableRecord& t, OdbcStatementSlot* slot, const uint8_t* id, std::vector<uint8_t>& row,
                std::vector<uint8_t>* cut) {
    const SQLHSTMT st = slot->statement;
    // A cursor left open by earlier work on this slot would make the prepare fail.
    CloseStatement(st);
    const std::string text =
        "SELECT " + FullSelectList(t, false) + " FROM " + QualifiedName(t) + " WHERE " + KeyCondition(t, id);
    int r = PrepareText(slot, text);
    int parameter = 1;
    if (r == kOk) r = BindKeyCondition(t, st, id, parameter, 0);
    if (r == kOk) {
        const SQLRETURN e = SQLExecute(st);
        if (!SQL_SUCCEEDED(e)) r = StatementFailure(e, st, kErrExecute);
    }
    if (r == kOk) r = BindRecordColumns(t, slot, false);
    if (r == kOk) {
        const SQLRETURN e = SQLFetch(st);
        // No row is a status of its own, so a caller can tell a deleted record from a failed read.
        if (e == SQL_NO_DATA) r = kErrNoCondition;
        else if (!SQL_SUCCEEDED(e)) r = StatementFailure(e, st, kErrFetch);
    }
    if (r == kOk) {
        // Twice the record size plus 64 bytes: a recordSize of 500 gives 1064. The buffer is
        // zeroed and is not trimmed to the used length afterwards.
        row.assign(2 * static_cast<size_t>(t.head.recordSize) + 64, 0);
        if (RowToRecordBuffer(t, slot, row.data(), static_cast<uint32_t>(row.size()), cut) == 0) r = kErrBufferSmall;
    }
    CloseStatement(st);
    // Closing keeps the column bindings. They are dropped as well, so that a later use of the
    // statement does not write into this row area.
    SQLFreeStmt(st, SQL_UNBIND);
    return r;
}

int FetchRecords(OdbcTableRecord& t, int32_t& count, uint32_t space, uint8_t* buffers, OdbcStatementSlot* slot) {
    int32_t delivered = 0;
    uint32_t used = 0;
    // The row kept from the last batch is delivered first, otherwise the records would come out of
    // order.
    if (slot->rowPending) {
        if (slot->pendingRow.size() > space) {
            count = 0;
            return kOk;
        }
        std::memcpy(buffers, slot->pendingRow.data(), slot->pendingRow.size());
        used = static_cast<uint32_t>(slot->pendingRow.size());
        slot->pendingRow.clear();
        slot->rowPending = 0;
        delivered = 1;
    }
    // The handle is looked up before it is fetched from. If the connection no longer knows it, the
    // pending row already copied still counts as delivered.
    if (FindStatementBlock(t.connection, slot->statement, nullptr) < 0) {
        ReleaseStatementSlot(slot);
        count = delivered;
        return kErrInvalidHandle;
    }
    int status = kOk;
    while (count < 0 || delivered < count) {
        const SQLRETURN r = SQLFetch(slot->statement);
        if (r == SQL_NO_DATA) {
            ReleaseStatementSlot(slot);  // the cursor is at its end
            break;
        }
        if (r == SQL_ERROR || r == SQL_INVALID_HANDLE) {
            const int s = StatementFailure(r, slot->statement, kErrFetch);
            // This one status passes over the row and reads on; other failures end the batch and
            // release the slot.
            if (s == kErrValueRange) continue;
            status = s;
            ReleaseStatementSlot(slot);
            break;
        }
        // Counts rows taken from the source, so it runs one ahead of the delivered records while a
        // row is pending.
        ++slot->rowsFetched;
        const uint32_t n = RowToRecordBuffer(t, slot, buffers + used, space - used);
        if (n == 0) {
            // The row waits for the next batch.
            try {
                slot->pendingRow.assign(t.head.recordSize + t.extraRecordBytes + 64, 0);
            } catch (const std::bad_alloc&) {
                status = kErrNoMemory;
                break;
            }
            // The same fetched row is converted a second time, from the bound area that stays
            // valid until the next SQLFetch.
            const uint32_t kept = RowToRecordBuffer(t, slot, slot->pendingRow.data(),
                                                    static_cast<uint32_t>(slot->pendingRow.size()));
            // Cut to the used length, because the next call compares and copies exactly this size.
            slot->pendingRow.resize(kept);
            slot->rowPending = kept != 0;
            break;
        }
        used += n;
        ++delivered;
        // The user is asked after every second record. On a cancel the records delivered so far
        // are still counted and the slot is not released here.
        if (delivered % 2 == 0 && AskCancel()) {
            status = kErrCancelled;
            break;
        }
    }
    count = delivered;
    return status;
}

}  // namespace lqodbc
