// What is done to an open ODBC table as a whole: drop, rename, count, its
// select text and its properties.
#include <algorithm>
#include <cstring>

#include "ddl_columns.h"
#include "field_mapping.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

// Drops, renames, counts and describes tables through their open records. The exported functions
// check their arguments and the write permission, build SQL from the qualified name and the column
// lists, and run it through ExecuteText or a statement slot of the connection's pool. A rename is
// a full rebuild: RebuildTable creates the new table, copies the rows and drops the old one, and
// only then does the record take the new name. Negative results are errors, and output values are
// written only after the step that yields them has succeeded.
constexpr int kProgressEvery = 50;
constexpr int kErrCountFetch = -1008;

bool IsFileDriver(const OdbcConnection& c) {
    const OdbcTypeEntry* e = EntryForConnection(c);
    return e && e->kind == kKindFileDriver;
}

// This tests readOnly, which also covers tables that cannot be written for want of a key, whereas
// MayDrop tests only how the caller opened the table.
bool MayChange(const OdbcTableRecord& t) { return !Driver().readOnly && t.ownedByUser && !t.readOnly; }

// A table read-only only for want of a key (a view, a keyless table) can
// still be dropped; one the caller opened read-only cannot.
bool MayDrop(const OdbcTableRecord& t) { return !Driver().readOnly && t.ownedByUser && !t.openedReadOnly; }

// Column references of the fields that have a column of their own: the time
// half of a timestamp pair is read through its date half.
std::vector<std::string> FieldColumns(const OdbcTableRecord& t, bool quote, std::string_view alias) {
    const SourceTypes types = SourceTypesOf(*t.connection);
    std::vector<std::string> out;
    // The order is that of the fields. RebuildTable relies on it when it uses one list for both
    // sides of its INSERT ... SELECT.
    for (size_t i = 0; i < t.fields.size(); ++i) {
        if (IsPairTime(t.fields.data(), t.fields.size(), i)) continue;
        std::string ref = FieldColumnRef(t.fields.data(), t.fields.size(), i, types, t.connection->quote, quote, alias);
        if (!ref.empty()) out.push_back(ToSourceText(*t.connection, ref));
    }
    return out;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// Key columns first, then every field.
std::string PlainSelectList(const OdbcTableRecord& t) {
    // The comma is added only between two non-empty lists, so a keyless table yields just its
    // field columns.
    std::string list = KeyColumnList(t);
    const std::string fields = Joined(FieldColumns(t, true, ""));
    if (!list.empty() && !fields.empty()) list += ",";
    return list + fields;
}

// Gives the slot back on every path except a cancelled statement, and sets count only on success.
int RunCount(OdbcTableRecord* t, int32_t& count) {
    OdbcConnection* c = t->connection;
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = 1;
    slot->owner = t;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // Besides checking the statement, this fetches the connection handle that RunStatement and the
    // error reports need.
    if (FindStatementBlock(c, slot->statement, &dbc) < 0) {
        ReleaseStatementSlot(slot);
        return kErrInvalidHandle;
    }
    const std::string name = QualifiedName(*t);
    int r = RunStatement(slot, dbc, ("SELECT COUNT(*) FROM " + name).c_str());
    if (r == kErrCancelled) return r;  // the statement layer keeps the slot until its worker ends
    if (r < 0) {
        // One product gets a second chance when COUNT(*) fails: all rows are selected and counted
        // by fetching. The failed statement is closed first so that its handle can execute again.
        if (IsProductS68(SubjectOf(*c))) {
            CloseStatement(slot->statement);
            r = RunStatement(slot, dbc, ("SELECT * FROM " + name).c_str());
            if (r >= 0) r = CountFetchedRows(slot, count);
            if (r == kErrCancelled) return r;
        }
        ReleaseStatementSlot(slot);
        return r;
    }
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    // The status may be positive as well as kOk; it is handed on unchanged, which is why callers
    // test for r < 0.
    const int answer = r;
    if (!SQL_SUCCEEDED(SQLBindCol(slot->statement, 1, SQL_C_LONG, &value, 0, &indicator))) {
        const int s = ReportOdbcError(SQL_NULL_HENV, dbc, slot->statement);
        // The mapped driver error is preferred; the general code stands in when the report yields
        // no negative one.
        r = s < 0 ? s : kErrBindColumn;
    } else if (const SQLRETURN f = SQLFetch(slot->statement); !SQL_SUCCEEDED(f)) {
        const int s = ReportOdbcError(SQL_NULL_HENV, dbc, slot->statement);
        r = s < 0 ? s : kErrFetch;
    } else {
        count = value;
        r = answer;
    }
    ReleaseStatementSlot(slot);
    return r;
}

}  // namespace

// Runs until SQL_NO_DATA and writes count only then, so an error or a cancel leaves the caller's
// value untouched.
int CountFetchedRows(OdbcStatementSlot* slot, int32_t& count) {
    int32_t rows = 0;
    const HostCallbackTable* host = Driver().host;
    for (;;) {
        const SQLRETURN f = SQLFetch(slot->statement);
        if (f == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(f)) return kErrCountFetch;
        ++rows;
        if (rows % kProgressEvery == 0 && host && host->progressStep && host->progressStep() != 0) {
            CloseStatement(slot->statement);
            return kErrCancelled;
        }
    }
    count = rows;
    return kOk;
}

// Leaves t->table alone: the caller decides whether the record follows the rows to the new name.
// Of the record, only indexName can change here.
int RebuildTable(OdbcTableRecord* t, const std::string& newTable) {
    OdbcConnection* c = t->connection;
    // This record is only a carrier for the name parts, so that QualifiedName writes the new
    // reference by the same rules as the old one.
    OdbcTableRecord target;
    target.connection = c;
    target.qualifier = t->qualifier;
    target.owner = t->owner;
    target.table = newTable;
    const std::string oldName = QualifiedName(*t), newName = QualifiedName(target);
    const std::string columns = Joined(FieldColumns(*t, true, ""));
    // Without a column there is nothing to create or copy, so the call ends before the data source
    // is touched.
    if (columns.empty()) return kErrBadArgument;

    const std::string definitions =
        ToSourceText(*c, ColumnDefinitionList(*c, t->fields.data(), t->fields.size(), false));
    // The new table gets only columns that come from fields. A key column without a field would
    // not exist there, so a single one makes the table unkeyed.
    const bool keyed = t->keyMode == kKeyColumnsKnown && !t->keys.empty() &&
                       std::all_of(t->keys.begin(), t->keys.end(), [](const KeyColumnRecord& k) { return k.fieldIndex >= 0; });
    if (const int r = CreateKeyedTable(c, newName, definitions, keyed ? KeyColumnList(*t) : ""); r != kOk) return r;
    if (const int r = ExecuteText(c, "INSERT INTO " + newName + " (" + columns + ") SELECT " + columns + " FROM " +
                                         oldName);
        r != kOk) {
        // The old table is still complete at this point; dropping the partial copy restores the
        // state before the call.
        ExecuteText(c, "DROP TABLE " + newName);
        return r;
    }
    if (const int r = ExecuteText(c, "DROP TABLE " + oldName); r != kOk) {
        ExecuteText(c, "DROP TABLE " + newName);  // the old table and its rows stay as they were
        return r;
    }
    // The key index of the table under its new name; its outcome does not
    // change the result.
    if (keyed && !(c->namingFlags & kNamingPseudoColumn)) {
        const OdbcTypeEntry* e = EntryForConnection(*c);
        // Five bytes are reserved for "_idx1": a limit of 30 keeps 25 bytes of the table name. A
        // missing limit, or one of 5 or less, is replaced by 260, so the length passed to substr
        // stays positive.
        const int maxTable = e && e->maxTableName > 5 ? e->maxTableName : 260;
        const std::string index = newTable.substr(0, static_cast<size_t>(maxTable - 5)) + "_idx1";
        if (ExecuteText(c, "CREATE UNIQUE INDEX " + QuoteIdentifier(index, c->quote) + " ON " + newName + " (" +
                               KeyColumnList(*t) + ")") == kOk)
            t->indexName = index;
    }
    return kOk;
}

}  // namespace lqodbc

using namespace lqodbc;

// The record is closed even when the drop is refused or fails, so the handle is spent afterwards.
// Only a null handle and a file driver return before that.
VLMR_EXPORT int DeleteTable(OdbcTableRecord* t) {
    if (!t) return kErrBadArgument;
    OdbcConnection* c = t->connection;
    if (IsFileDriver(*c)) return kErrBadArgument;
    if (IsTableOpenElsewhere(t)) {
        CloseTable(t);
        return kErrOpenElsewhere;
    }
    // Slots are released before the DROP, since an open cursor on a table can make a data source
    // refuse or block it.
    ReleaseSlots(c, nullptr);
    int r = kErrNotAllowed;
    if (MayDrop(*t))
        r = ExecuteText(c, std::string("DROP ") + (t->kind == kTableView ? "VIEW " : "TABLE ") + QualifiedName(*t));
    const int closed = CloseTable(t);
    // A failed drop outweighs the result of closing; the latter is reported only after a
    // successful drop.
    return r != kOk ? r : closed;
}

VLMR_EXPORT int RenameTable(OdbcTableRecord* t, const char* newName) {
    if (!t || !newName || !newName[0]) return kErrEmptyTableName;
    OdbcConnection* c = t->connection;
    if (IsTableOpenElsewhere(t)) return kErrOpenElsewhere;
    if (!MayChange(*t)) return kErrNotAllowed;
    // CheckName works on a copy; the name parts and the record's name are both taken from newName
    // as the caller gave it.
    std::string checked = newName;
    if (const int r = CheckName(NamingOf(*c), c->keywords, checked, kTableNameKind, nullptr); r != kOk) return r;
    // Only the table part is used. The table keeps its qualifier and owner, even if the new name
    // contains others.
    const TableNameParts parts = SourceTableParts(*c, newName);
    if (const int r = RebuildTable(t, parts.table); r != kOk) return r;
    // The name changes only after the rebuild, because RebuildTable derives the old reference from
    // t->table. The record holds the source text here, while the head keeps the caller's text.
    t->table = parts.table;
    CopyText(t->head.tableName, sizeof t->head.tableName, newName);
    return kOk;
}

// On success the count is also kept in the record; on failure both the record and *count stay as
// they were.
VLMR_EXPORT int RecordCount(OdbcTableRecord* t, int32_t* count, SlotWord flag) {
    if (!t || !count || flag == 0) return kErrBadArgument;
    int32_t n = 0;
    const int r = RunCount(t, n);
    if (r < 0) return r;
    t->rowCount = n;
    *count = n;
    return r;
}

// Meant for two calls: the first, without a buffer, learns the size, and the second gets the text.
// If t is given, c and name are ignored.
VLMR_EXPORT int MakeSelect(OdbcConnection* c, const char* name, uint32_t* size, uint32_t* needed, char* text,
                           OdbcTableRecord* t, int32_t* rowCount) {
    if (!size || !needed) return kErrBadArgument;
    std::string select;
    if (t) {
        select = "SELECT " + PlainSelectList(*t) + " FROM " + QualifiedName(*t) + " ";
    } else {
        if (!c) return kErrBadArgument;
        if (!name || !name[0]) return kErrEmptyTableName;
        if (!EntryForConnection(*c)) return kErrNoDataSource;
        // For these two sources the name keeps its extension; for others StripTableExtension
        // decides.
        const std::string given = (c->dbmsName == "TEXT" || c->dbmsName == "EXCEL") ? std::string(name)
                                                                                      : StripTableExtension(*c, name);
        const TableNameParts parts = SourceTableParts(*c, given);
        select = "SELECT * FROM " + TableReference(parts, c->quote, c->qualifierSeparator);
    }
    *needed = static_cast<uint32_t>(select.size() + 1);
    // needed includes the terminating zero: a select text of 17 characters needs 18 bytes. A
    // missing or short buffer is no error; it is shown by *size being 0.
    if (!text || *size < *needed) {
        *size = 0;
        return kOk;
    }
    std::memcpy(text, select.c_str(), select.size() + 1);
    // The count is an extra: if it fails, *rowCount stays unchanged and the call still succeeds
    // with the text.
    if (t && rowCount) {
        int32_t n = 0;
        if (RecordCount(t, &n, 1) >= 0) *rowCount = n;
    }
    return kOk;
}

VLMR_EXPORT int IsLocal(void) { return 0; }

// Names differ by case only where the first connection reports case-sensitive identifiers;
// elsewhere "Orders" and "ORDERS" are the same. The current categories are compared too, because a
// table without a qualifier depends on them.
VLMR_EXPORT int IsSameTable(OdbcTableRecord* a, OdbcTableRecord* b) {
    if (!a || !b || !a->connection || !b->connection) return 0;
    if (a->connection->typeCode != b->connection->typeCode) return 0;
    const bool exact = a->connection->identifierCase == SQL_IC_SENSITIVE;
    auto same = [&](const std::string& x, const std::string& y) { return exact ? x == y : EqualNoCase(x, y); };
    return same(a->table, b->table) && same(a->owner, b->owner) && same(a->qualifier, b->qualifier) &&
                   same(a->connection->currentCategory, b->connection->currentCategory)
               ? 1
               : 0;
}

// Property 1 is the only one that can be set; its value is stored as 32 bits.
VLMR_EXPORT int SetTableProperty(OdbcTableRecord* t, SlotWord property, SlotWord value) {
    if (!t || property != 1) return kErrNotSupported;
    t->extraRecordBytes = static_cast<uint32_t>(value);
    return kOk;
}

// Text properties are copied into the caller's buffer of 261 bytes.
VLMR_EXPORT int GetTableProperty(OdbcTableRecord* t, SlotWord property, SlotWord* value) {
    if (!t || !value) return kErrBadArgument;
    const bool select = t->kind == kTableSelect;
    constexpr size_t kTextRoom = 261;
    switch (property) {
        // A select and a table with keys answer 0; only a non-select without key columns answers
        // 1.
        case 1: *value = (select || !t->keys.empty()) ? 0 : 1; return kOk;
        case 8: *value = (Driver().readOnly || t->readOnly) ? 1 : 0; return kOk;
        case 9: *value = 0; return kOk;  // text arrives in the Windows code page, never OEM
        case 11: case 12: *value = 1; return kOk;
        // Exactly one key column answers 1; no key and a key of several columns both answer 2.
        case 13: *value = t->keys.size() == 1 ? 1 : 2; return kOk;
        case 15: CopyText(reinterpret_cast<char*>(value), kTextRoom, t->connection->dbmsName); return kOk;
        case 16: *value = (!t->readOnly && !select) ? 1 : 0; return kOk;
        // The reference is held in the data source's text, so it is turned back into engine text
        // for the caller.
        case 23: CopyText(reinterpret_cast<char*>(value), kTextRoom, FromSourceText(*t->connection, QualifiedName(*t))); return kOk;
        default: return kErrNotSupported;
    }
}
