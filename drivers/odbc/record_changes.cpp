// Changing ODBC table rows: insert, change and delete, each one
// parameterised statement, and the bulk insert that shares one prepared
// INSERT and one unit of work over many rows.
#include "record_changes.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "cut_texts.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "qengine.h"
#include "record_rows.h"
#include "sql_names.h"
#include "table_handles.h"
#include "value_conversion.h"

namespace lqodbc {
namespace {


std::string BoundColumnName(const OdbcTableRecord& t, size_t i, const SourceTypes& types) {
    return ToSourceText(*t.connection,
                        FieldColumnRef(t.fields.data(), t.fields.size(), i, types, t.connection->quote, true, ""));
}

// Whether field i takes a parameter in a statement written with `mask`.
bool TakesParameter(const OdbcTableRecord& t, size_t i, uint32_t mask, const uint8_t* changeMap) {
    const FieldDescriptor& f = t.fields[i];
    if (IsLongField(f) || IsPairTime(t.fields.data(), t.fields.size(), i)) return false;
    const uint32_t flags = WriteMaskOf(f);
    if (flags & 1) return false;
    if (flags != 0 && mask != 0 && (flags & mask) != mask) return false;
    return !changeMap || changeMap[i] != 0;
}

// Whether an insert of the record leaves field i's column out, so that the
// data source fills it: the field is blank and the column has a default it
// takes instead of NULL (a key drawn from a sequence, for one).
bool LeftToSource(const OdbcTableRecord& t, size_t i, RecordBuffer* buffer) {
    return buffer && i < t.filledBySource.size() && t.filledBySource[i] &&
           !DataBuffGetValuePtr(&t.fields[i], buffer);
}

// One character per column the data source fills, '1' where the record
// leaves it out: inserts of one shape share one prepared statement.
std::string InsertShape(const OdbcTableRecord& t, RecordBuffer* buffer) {
    std::string shape;
    for (size_t i = 0; i < t.filledBySource.size() && i < t.fields.size(); ++i)
        if (t.filledBySource[i]) shape += LeftToSource(t, i, buffer) ? '1' : '0';
    return shape;
}

// Whether a key field of the record is blank: the row's key is then the
// data source's to choose (or NULL) and has to be read back.
bool KeyFieldBlank(const OdbcTableRecord& t, RecordBuffer* buffer) {
    for (const KeyColumnRecord& k : t.keys)
        if (k.fieldIndex >= 0 && static_cast<size_t>(k.fieldIndex) < t.fields.size() &&
            !DataBuffGetValuePtr(&t.fields[static_cast<size_t>(k.fieldIndex)], buffer))
            return true;
    return false;
}

// The fields of an insert whose values the data source chooses: blank
// fields left out of the statement and blank key fields; where the key is
// the data source's own row id (a key column without a field), every blank
// field (a column may be another name of the row id, filled when given NULL).
std::vector<size_t> FieldsTheSourceChooses(const OdbcTableRecord& t, RecordBuffer* buffer) {
    std::vector<size_t> out;
    const bool rowIdKey = std::any_of(t.keys.begin(), t.keys.end(),
                                      [](const KeyColumnRecord& k) { return k.fieldIndex < 0; });
    for (size_t i = 0; i < t.fields.size(); ++i) {
        bool chosen = LeftToSource(t, i, buffer) ||
                      (rowIdKey && !IsLongField(t.fields[i]) && !IsPairTime(t.fields.data(), t.fields.size(), i) &&
                       !DataBuffGetValuePtr(&t.fields[i], buffer));
        for (const KeyColumnRecord& k : t.keys)
            chosen |= k.fieldIndex == static_cast<int32_t>(i) && !DataBuffGetValuePtr(&t.fields[i], buffer);
        if (chosen) out.push_back(i);
    }
    return out;
}

// Reads the new row again by the record id of `buffer` and gives the record
// the values the data source chose for `chosen`. Nothing is read when the
// record id stayed empty (the row could not be told apart).
int FillFromNewRow(OdbcTableRecord& t, OdbcStatementSlot* slot, RecordBuffer* buffer,
                   const std::vector<size_t>& chosen) {
    const uint8_t* id = reinterpret_cast<const uint8_t*>(buffer) + 9 + 4 * t.head.fieldCount;
    if (std::all_of(id, id + t.head.recordIdSize, [](uint8_t b) { return b == 0; })) return kOk;
    std::vector<uint8_t> row;
    if (const int r = ReadRowById(t, slot, id, row); r != kOk) return r;
    RecordBuffer* read = reinterpret_cast<RecordBuffer*>(row.data());
    const size_t n = t.fields.size();
    for (size_t i : chosen) {
        for (size_t part = i; part < n && (part == i || IsPairTime(t.fields.data(), n, part)); ++part) {
            const FieldDescriptor& f = t.fields[part];
            if (const void* value = DataBuffGetValuePtr(&f, read))
                DataBuffSetValue(&f, buffer, t.head.recordSize, value);
        }
    }
    return kOk;
}

// The statement a slot runs for a change: a bulk insert's reserved slot, the
// table's held slot, or a free one.
OdbcStatementSlot* ChangeSlot(OdbcTableRecord& t, bool& borrowed) {
    borrowed = false;
    if (t.bulkSlot) return t.bulkSlot;
    if (t.slot) return t.slot;
    OdbcStatementSlot* s = GetFreeStatementSlot(t.connection);
    if (s) {
        s->useMark = 1;
        borrowed = true;
    }
    return s;
}

void GiveBack(OdbcStatementSlot* s, bool borrowed) {
    if (!s) return;
    CloseStatement(s->statement);
    if (borrowed) ReleaseStatementSlot(s);
}

// Ends the unit of work of a change: committed unless the user holds a
// transaction open; a failed commit is rolled back.
int EndChange(OdbcTableRecord& t, SQLHSTMT statement) {
    const int r = CommitRecordWork(t.connection, statement);
    if (r != kOk) RollbackRecordWork(t.connection, statement);
    return r;
}

int RowCountOf(SQLHSTMT statement, SQLLEN& rows) {
    const SQLRETURN r = SQLRowCount(statement, &rows);
    return SQL_SUCCEEDED(r) ? kOk : StatementFailure(r, statement, kErrRowCount);
}

// Executes; SQL_SUCCESS_WITH_INFO succeeds with its message kept for the
// error-text property.
int ExecuteChange(SQLHSTMT statement) {
    const SQLRETURN r = SQLExecute(statement);
    if (r == SQL_SUCCESS_WITH_INFO) RecordOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, statement);
    if (SQL_SUCCEEDED(r) || r == SQL_NO_DATA) return kOk;
    return StatementFailure(r, statement, kErrExecute);
}

// Whether the record id can be made from the record's own fields (not for
// key columns the data source fills itself).
bool KeysAreFields(const OdbcTableRecord& t) {
    if (t.connection->namingFlags & kNamingPseudoColumn) return false;
    for (const KeyColumnRecord& k : t.keys)
        if (k.fieldIndex < 0) return false;
    return true;
}

}  // namespace

int CollectRecordParameters(OdbcTableRecord& t, RecordBuffer* buffer, uint32_t mask, const uint8_t* changeMap,
                            std::vector<std::string>* columns) {
    const OdbcConnection& c = *t.connection;
    const SourceTypes types = SourceTypesOf(c);
    const bool kelvo = IsKelvo(SubjectOf(c));
    const SourceEncoding encoding = c.plainAnsiText ? SourceEncoding::kAnsi : SourceEncoding::kUtf8;
    const FieldDescriptor* fields = t.fields.data();
    const size_t n = t.fields.size();
    t.parameters.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!TakesParameter(t, i, mask, changeMap)) continue;
        if (mask == 4 && LeftToSource(t, i, buffer)) continue;
        const FieldDescriptor& f = fields[i];
        ParameterSource s;
        s.valueType = f.valueType;
        s.field = &f;
        s.value = buffer ? DataBuffGetValuePtr(&f, buffer) : nullptr;
        s.flag = s.value ? 0 : kBlankFlag;
        s.valueLength = s.value ? DataBuffValueSz(&f, s.value) : 0;
        s.pair = IsPairDate(fields, n, i);
        s.partnerTime = s.pair && buffer ? DataBuffGetValuePtr(&fields[i + 1], buffer) : nullptr;
        ParameterImage image;
        if (const int r = EncodeParameter(s, types, kelvo, encoding, image); r != kOk) return r;
        // The record keeps what the row will hold.
        if (image.timeLowered && buffer) DataBuffSetValue(&f, buffer, t.head.recordSize, &image.loweredTime);
        if (image.bytes.empty()) image.bytes.push_back(0);  // never a null value pointer
        if (columns) columns->push_back(BoundColumnName(t, i, types));
        t.parameters.push_back(std::move(image));
    }
    return kOk;
}

int BindCollectedParameters(OdbcTableRecord& t, SQLHSTMT statement, int& parameterNumber) {
    for (ParameterImage& p : t.parameters) {
        const SQLULEN size = std::max<SQLULEN>(p.columnSize, 1);
        const SQLRETURN r = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(parameterNumber), SQL_PARAM_INPUT,
                                             p.cType, p.sqlType, size, p.scale, p.bytes.data(),
                                             static_cast<SQLLEN>(p.bytes.size()), &p.indicator);
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, statement, kErrBindParameter);
        ++parameterNumber;
    }
    return kOk;
}

std::string InsertText(OdbcTableRecord& t, RecordBuffer* buffer) {
    const SourceTypes types = SourceTypesOf(*t.connection);
    std::string columns, values;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const FieldDescriptor& f = t.fields[i];
        if (IsPairTime(t.fields.data(), t.fields.size(), i)) continue;
        const uint32_t flags = WriteMaskOf(f);
        if (flags != 0 && !(flags & 4)) continue;
        if (!IsLongField(f) && !TakesParameter(t, i, 4, nullptr)) continue;
        if (LeftToSource(t, i, buffer)) continue;
        const std::string column = BoundColumnName(t, i, types);
        if (column.empty()) continue;
        if (!columns.empty()) {
            columns += ",";
            values += ",";
        }
        columns += column;
        values += IsLongField(f) ? "NULL" : "?";
    }
    if (columns.empty()) return {};
    return "INSERT INTO " + QualifiedName(t) + " (" + columns + ") VALUES (" + values + ")";
}

int ModifyRecordWith(OdbcTableRecord& t, RecordBuffer* buffer, const uint8_t* changeMap) {
    if (t.readOnly) return kErrNotAllowed;
    if (t.fields.empty()) return kErrNoFields;
    bool borrowed = false;
    OdbcStatementSlot* slot = ChangeSlot(t, borrowed);
    if (!slot) return kErrInvalidHandle;
    const SQLHSTMT st = slot->statement;
    // Only the fields the user changed are written: the others keep what the
    // row holds, also what their fields cannot show.
    std::vector<uint8_t> touched;
    int r = KeepUntouchedFieldsStored(t, slot, buffer, changeMap, touched);
    if (!touched.empty()) changeMap = touched.data();
    std::vector<std::string> columns;
    if (r == kOk) r = CollectRecordParameters(t, buffer, 2, changeMap, &columns);
    if (r == kOk && columns.empty()) {
        // Nothing but memo or picture fields changed: they travel on their own.
        r = EndChange(t, st);
        GiveBack(slot, borrowed);
        return r;
    }
    const uint8_t* id = reinterpret_cast<const uint8_t*>(buffer) + 9 + 4 * t.head.fieldCount;
    std::string text = "UPDATE " + QualifiedName(t) + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) text += (i ? "," : "") + columns[i] + " = ?";
    text += " WHERE " + KeyCondition(t, id);
    if (r == kOk && t.keys.empty()) r = kErrNoCondition;
    if (r == kOk) r = PrepareText(slot, text);
    int parameter = 1;
    if (r == kOk) r = BindCollectedParameters(t, st, parameter);
    if (r == kOk) r = BindKeyCondition(t, st, id, parameter, 0);
    if (r == kOk) r = ExecuteChange(st);
    SQLLEN rows = 0;
    if (r == kOk) r = RowCountOf(st, rows);
    // Changed or deleted by another user since it was read, or its key changed.
    if (r == kOk && rows != 1) r = kErrNoCondition;
    if (r == kOk) {
        // A key the data source fills itself does not change with the row.
        const int refresh = t.keyMode != kKeyDocumentId && KeysAreFields(t) ? RecordIdFromRecord(t, buffer, 0) : kOk;
        r = EndChange(t, st);
        if (r == kOk) r = refresh;
    }
    slot->endReached = 0;
    GiveBack(slot, borrowed);
    return r;
}

int RefreshInsertedRecordId(OdbcTableRecord& t, RecordBuffer* buffer, SQLHSTMT statement) {
    const bool keyBlank = KeyFieldBlank(t, buffer);
    if (KeysAreFields(t) && !keyBlank) return RecordIdFromRecord(t, buffer, 1);

    // The data source made the key: find the row by the values just written.
    uint8_t* id = reinterpret_cast<uint8_t*>(buffer) + 9 + 4 * t.head.fieldCount;
    std::memset(id, 0, t.head.recordIdSize);
    std::vector<uint8_t> withValue(t.fields.size(), 0);
    for (size_t i = 0; i < t.fields.size(); ++i)
        withValue[i] = DataBuffGetValuePtr(&t.fields[i], buffer) != nullptr;
    std::vector<std::string> columns;
    if (const int r = CollectRecordParameters(t, buffer, 0, withValue.data(), &columns); r != kOk) return r;
    if (columns.empty()) return kOk;  // nothing tells the row apart
    std::string text = "SELECT " + KeyColumnList(t) + " FROM " + QualifiedName(t) + " WHERE ";
    for (size_t i = 0; i < columns.size(); ++i) text += (i ? " AND " : "") + columns[i] + " = ?";
    CloseStatement(statement);
    SQLRETURN e = SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (!SQL_SUCCEEDED(e)) return StatementFailure(e, statement, kErrPrepare);
    int parameter = 1;
    if (const int r = BindCollectedParameters(t, statement, parameter); r != kOk) return r;
    e = SQLExecute(statement);
    if (!SQL_SUCCEEDED(e)) return StatementFailure(e, statement, kErrExecute);
    std::vector<uint8_t> found(t.head.recordIdSize, 0);
    std::vector<SQLLEN> indicators(t.keys.size(), 0);
    if (const int r = BindKeyResultColumns(t, statement, found.data(), indicators.data(), 0); r != kOk) return r;
    int rows = 0;
    while ((e = SQLFetch(statement)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(e)) return StatementFailure(e, statement, kErrFetch);
        if (++rows > 1) break;
        StoreKeyIndicators(t, found.data(), indicators.data());
        std::memcpy(id, found.data(), found.size());
    }
    // Another row with the same values: no record id rather than the wrong one.
    if (rows != 1) std::memset(id, 0, t.head.recordIdSize);
    CloseStatement(statement);
    return kOk;
}

}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int InsertRecord(OdbcTableRecord* t, RecordBuffer* buffer, SlotWord) {
    if (!t || !buffer) return kErrBadArgument;
    if (t->readOnly) return kErrNotAllowed;
    if (t->fields.empty()) return kErrNoFields;
    bool borrowed = false;
    OdbcStatementSlot* slot = ChangeSlot(*t, borrowed);
    if (!slot) return kErrInvalidHandle;
    const SQLHSTMT st = slot->statement;
    int r = kOk;
    // A bulk insert reuses its prepared statement for rows of the same shape.
    std::string shape = InsertShape(*t, buffer);
    const bool reuse = t->bulkState == 2 && t->connection->cursorCommitBehaviour != SQL_CB_DELETE &&
                       shape == t->preparedInsertShape;
    if (!reuse) {
        const std::string text = InsertText(*t, buffer);
        t->preparedInsertShape.clear();
        r = text.empty() ? kErrNoFields : PrepareText(slot, text);
        if (r == kOk) t->preparedInsertShape = std::move(shape);
        if (r == kOk && (t->bulkState == 1 || t->bulkState == 2)) t->bulkState = 2;
    }
    const std::vector<size_t> chosen = FieldsTheSourceChooses(*t, buffer);
    int parameter = 1;
    if (r == kOk) r = CollectRecordParameters(*t, buffer, 4, nullptr, nullptr);
    if (r == kOk) r = BindCollectedParameters(*t, st, parameter);
    if (r == kOk) r = ExecuteChange(st);
    SQLLEN rows = 0;
    if (r == kOk) r = RowCountOf(st, rows);
    if (r == kOk && rows != 1) r = kErrNotOneRow;
    int refresh = kOk;
    if (r == kOk && (t->bulkState == 0 || t->bulkState == 4)) {
        if (t->keyMode != kKeyDocumentId && t->head.recordIdSize) {
            refresh = RefreshInsertedRecordId(*t, buffer, st);
            // The record shows what the data source chose for the row.
            if (refresh == kOk && !chosen.empty()) refresh = FillFromNewRow(*t, slot, buffer, chosen);
        }
        r = EndChange(*t, st);
    }
    // The statement stays prepared for the next row of a bulk insert.
    SQLFreeStmt(st, SQL_CLOSE);
    SQLFreeStmt(st, SQL_RESET_PARAMS);
    if (borrowed) ReleaseStatementSlot(slot);
    if (r != kOk) return r;
    ++t->rowCount;
    return refresh;
}

VLMR_EXPORT int ModifyRecord(OdbcTableRecord* t, RecordBuffer* buffer, SlotWord) {
    // The engine passes the buffer's size here, never a change map: the
    // fields whose values differ from the row as stored now are written.
    if (!t || !buffer) return kErrBadArgument;
    return ModifyRecordWith(*t, buffer, nullptr);
}

VLMR_EXPORT int DeleteRecord(OdbcTableRecord* t, SlotWord count, const uint8_t* ids) {
    if (!t) return kErrBadArgument;
    if (t->readOnly) return kErrNotAllowed;
    if (count <= 0 || !ids) return kErrNoFields;
    if (t->keys.empty()) return kErrNoCondition;
    bool borrowed = false;
    OdbcStatementSlot* slot = ChangeSlot(*t, borrowed);
    if (!slot && GrowStatementPool(t->connection, t->connection->totalSlots + 1) == kOk)
        slot = ChangeSlot(*t, borrowed);
    if (!slot) return kErrNoCatalogueConnection;
    const SQLHSTMT st = slot->statement;
    const size_t n = static_cast<size_t>(count), idSize = t->head.recordIdSize;
    std::string text = "DELETE FROM " + QualifiedName(*t) + " WHERE ";
    for (size_t i = 0; i < n; ++i) text += (i ? " OR " : "") + KeyCondition(*t, ids + i * idSize);
    int r = ReserveKeyParameterSlots(*t, n);
    if (r == kOk) r = PrepareText(slot, text);
    int parameter = 1;
    for (size_t i = 0; r == kOk && i < n; ++i) r = BindKeyCondition(*t, st, ids + i * idSize, parameter, static_cast<int>(i));
    if (r == kOk) r = ExecuteChange(st);
    SQLLEN rows = 0;
    if (r == kOk) r = RowCountOf(st, rows);
    if (r == kOk && rows <= 0) r = kErrNoCondition;
    if (r == kOk) {
        r = EndChange(*t, st);
        slot->endReached = 0;
        // The rows really removed, whatever the number of ids given.
        if (r == kOk) t->rowCount = std::max<int32_t>(0, t->rowCount - static_cast<int32_t>(rows));
    }
    GiveBack(slot, borrowed);
    return r;
}

VLMR_EXPORT int BeginInsert(OdbcTableRecord* t) {
    if (!t) return kErrBadArgument;
    if (t->bulkState != 0) return kErrBulkUnderWay;
    OdbcConnection* c = t->connection;
    ReleaseSlots(c, nullptr);
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = ++c->useCounter;
    slot->owner = t;
    t->bulkSlot = slot;
    CloseStatement(slot->statement);
    if (t->longFieldCount > 0) {
        // Memos are written into committed rows: each insert stands alone.
        t->bulkState = 4;
        return kOk;
    }
    t->bulkState = 1;
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    const SQLHDBC dbc = ConnectionOf(c, slot->statement);
    SQLGetConnectOption(dbc, SQL_AUTOCOMMIT, &autocommit);
    if (autocommit == SQL_AUTOCOMMIT_ON) {
        const SQLRETURN r = SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
        t->bulkAutocommitOff = SQL_SUCCEEDED(r);
    }
    return kOk;
}

VLMR_EXPORT int EndInsert(OdbcTableRecord* t) {
    if (!t || t->bulkState == 0) return kOk;
    OdbcConnection* c = t->connection;
    OdbcStatementSlot* slot = t->bulkSlot;
    int r = kOk;
    if ((t->bulkState == 1 || t->bulkState == 2) && slot) {
        const SQLHDBC dbc = ConnectionOf(c, slot->statement);
        if (t->bulkAutocommitOff) {
            // Our own unit of work: commit it here (CommitRecordWork leaves a
            // transaction the user holds open alone).
            SQLRETURN e = SQLTransact(Driver().environment, dbc, SQL_COMMIT);
            // A driver may answer a commit on a connection the server ended
            // with success: the rows are gone all the same.
            SQLUINTEGER dead = SQL_CD_FALSE;
            if (SQL_SUCCEEDED(e) &&
                SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
                dead == SQL_CD_TRUE)
                e = SQL_ERROR;
            if (!SQL_SUCCEEDED(e)) {
                r = StatementFailure(e, SQL_NULL_HSTMT, -7023);
                if (r == kOk || r == kErrInvalidHandle) r = e == SQL_INVALID_HANDLE ? kErrInvalidHandle : -7023;
                const int mapped = ReportOdbcError(Driver().environment, dbc, SQL_NULL_HSTMT);
                if (mapped < 0) r = mapped;
                SQLTransact(Driver().environment, dbc, SQL_ROLLBACK);
            }
            SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
        } else {
            r = EndChange(*t, slot->statement);
        }
    }
    if (slot) ReleaseStatementSlot(slot);
    t->bulkSlot = nullptr;
    t->bulkState = 0;
    t->bulkAutocommitOff = false;
    return r;
}
