// Opening, creating and closing ODBC table handles.
#include "table_handles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "ddl_columns.h"
#include "field_mapping.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "pushdown_query.h"
#include "qengine.h"
#include "source_text.h"
#include "sql_names.h"
#include "table_columns.h"

namespace lqodbc {
namespace {

// Opens, creates and closes the handles through which the main program works with ODBC tables.
// Opening splits the name, copies the record of the same table if the connection already has one,
// and otherwise reads kind, privileges, keys and columns from the catalogue. Creating writes the
// table and its key first, then reads the columns back. Both fresh paths meet in FinishTable,
// which sizes the record, counts it on the connection and links it into this list. Closing undoes
// those steps, so the list, the connection's openTables and the engine's sqltable must change
// together.
OdbcTableRecord* g_openTables = nullptr;  // newest first


// The names as they were split for the source, not the caller's spelling kept in head.tableName.
TableNameParts PartsOf(const OdbcTableRecord& t) { return {t.qualifier, t.owner, t.table}; }

// The name inside one well-formed quoted identifier, its doubled quotes made
// single again.
std::string UnquoteIdentifier(const std::string& quoted, const std::string& q) {
    // Cuts one quote off each end, so the argument must already have passed IsQuotedIdentifier.
    // With the quote character ", the text "a""b" leaves a""b here; the loop meets the doubled
    // quote, appends one and skips two, giving a"b.
    const std::string inner = quoted.substr(q.size(), quoted.size() - 2 * q.size());
    std::string out;
    for (size_t i = 0; i < inner.size();) {
        if (inner.compare(i, q.size(), q) == 0) {
            out += q;
            i += 2 * q.size();
        } else {
            out += inner[i++];
        }
    }
    return out;
}

// For these two sources the extension stays part of the table name; the names of other sources go
// through StripTableExtension first.
bool TakesExtension(const OdbcConnection& c) { return c.dbmsName == "TEXT" || c.dbmsName == "EXCEL"; }

}  // namespace

TableNameParts SourceTableParts(const OdbcConnection& c, const std::string& name) {
    // The conversion to the source's encoding comes before the split, so the parts can be compared
    // with catalogue rows and with the parts of open records as they are.
    TableNameParts p = SplitTableName(c, "", ToSourceText(c, name), 1);
    // A name the caller wrote as one quoted identifier is looked up without
    // its quotes.
    if (QuotingInForce(c.quote))
        for (std::string* part : {&p.qualifier, &p.owner, &p.table})
            if (IsQuotedIdentifier(*part, c.quote)) *part = UnquoteIdentifier(*part, c.quote);
    return p;
}

namespace {

// Keeps two spellings: the split parts, which go into statements and catalogue calls, and the name
// as given, which the main program sees in the head.
void StoreName(OdbcTableRecord& t, const TableNameParts& p, const std::string& given) {
    t.qualifier = p.qualifier;
    t.owner = p.owner;
    t.table = p.table;
    CopyText(t.head.tableName, sizeof t.head.tableName, given);
}

// Returns 1 when the table counts as the user's own. OpenTable passes the data source's user here
// and CreateTable the connection's userName.
uint32_t OwnedByUser(const OdbcConnection& c, const OdbcTypeEntry& entry, const std::string& owner,
                     const std::string& user) {
    // Without owners in its names the source cannot show a table to be someone else's, so it
    // counts as the user's.
    if (!(c.namingFlags & kNamingOwners)) return 1;
    // A name without an owner lives in the user's own default space.
    if (owner.empty()) return 1;
    // In this mode the user is compared with the current category and the owner in the name is not
    // looked at; the comparison is exact, while the one below ignores case.
    if (c.categoryMode == kNamingOwners && entry.kind != kKindGeneric) return user == c.currentCategory ? 1 : 0;
    return EqualNoCase(owner, user) ? 1 : 0;
}

// The kind from the catalogue: 0 for a view, 6 for any other table type;
// -1001 when the catalogue does not list the table.
int ReadTableKind(OdbcConnection* c, const TableNameParts& p, int32_t& kind) {
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = 1;
    const SQLHSTMT st = slot->statement;
    // Stays in force when the listing succeeds but no row carries the exact name.
    int status = kErrTableNotFound;
    const std::string pattern = CatalogueTablePattern(*c, p.table);
    // A null argument leaves the qualifier or owner unrestricted. An empty string would mean
    // something else to ODBC: only tables that have no catalogue or schema.
    SQLRETURN r = SQLTables(st, p.qualifier.empty() ? nullptr : StringArg(p.qualifier), SQL_NTS,
                            p.owner.empty() ? nullptr : StringArg(p.owner), SQL_NTS, StringArg(pattern), SQL_NTS, nullptr, 0);
    char table[256] = {}, type[130] = {};
    SQLLEN ind[2] = {};
    if (!SQL_SUCCEEDED(r)) {
        const int s = ReportOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, st);
        status = s < 0 ? s : kErrListing;
    } else if (!SQL_SUCCEEDED(SQLBindCol(st, 3, SQL_C_CHAR, table, sizeof table, &ind[0])) ||
               !SQL_SUCCEEDED(SQLBindCol(st, 4, SQL_C_CHAR, type, sizeof type, &ind[1]))) {
        status = kErrBindColumn;
    } else {
        // The loop runs on after a match until the rows end, so if several owners have a table of
        // this name, the last matching row decides the kind.
        while ((r = SQLFetch(st)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(r)) {
                const int s = ReportOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, st);
                status = s < 0 ? s : kErrFetch;
                break;
            }
            // An unescaped underscore matches any character, so a search for A_B can also return
            // AXB. The exact comparison drops such rows.
            if (p.table != table) continue;  // the name is a pattern to the catalogue
            kind = std::strcmp(type, "VIEW") == 0 ? kTableView : kTableOfCatalogue;
            status = kOk;
        }
    }
    // Reached on every path once the slot was obtained; a return placed above it would keep the
    // slot in use.
    ReleaseStatementSlot(slot);
    return status;
}

// A failure to read the privileges as the open's status: a driver without
// the call lets the open go on, a refusal reads as "no right to the table".
int GrantorStatus(SQLHSTMT st, int fallback) {
    // Reporting comes first because it both records the driver's message and yields the status
    // that is sorted here. A status that is not negative gives the caller's fallback, so a failed
    // call is not taken for success.
    const int s = ReportOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, st);
    if (s == kErrUnsupported) return kOk;
    if (s == -6 || s == -1) return -6045;
    return s < 0 ? s : fallback;
}

// Decides whether the privileges need reading at all. The driver's answer is kept on the
// connection, so later opens do not ask again.
bool AsksTablePrivileges(OdbcConnection* c, const OdbcTypeEntry& entry, SQLHDBC dbc) {
    if (IsGroupwareSqlType(SubjectOf(*c)) || entry.qualifierKind == 2 || c->dbmsName == "UNIVERSE") return false;
    if (c->accessibleTables.empty()) {
        std::optional<std::string> answer;
        GetInfoText(dbc, SQL_ACCESSIBLE_TABLES, answer);
        c->accessibleTables = Upper(answer.value_or("N"));
        // An empty string means "not asked yet", so an empty answer is stored as "N"; otherwise
        // each open would repeat the question.
        if (c->accessibleTables.empty()) c->accessibleTables = "N";
    }
    // "Y": every table the catalogue lists is one the user may select from.
    return c->accessibleTables != "Y";
}

// Reads the table's privileges (SQLTablePrivileges) so that a table the
// data source will not tell about fails to open here rather than later.
int ReadTableGrantor(OdbcConnection* c, const OdbcTypeEntry& entry, const TableNameParts& p) {
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = 1;
    const SQLHSTMT st = slot->statement;
    SQLHDBC dbc = SQL_NULL_HDBC;
    int status = kOk;
    if (FindStatementBlock(c, st, &dbc) < 0) {
        status = kErrInvalidHandle;
    } else if (AsksTablePrivileges(c, entry, dbc)) {
        // No column is bound and no row is looked at: what counts is whether the call and the
        // fetches succeed. A table with no privilege rows therefore passes.
        const std::string pattern = CatalogueTablePattern(*c, p.table);
        SQLRETURN r = SQLTablePrivileges(st, p.qualifier.empty() ? nullptr : StringArg(p.qualifier), SQL_NTS,
                                         p.owner.empty() ? nullptr : StringArg(p.owner), SQL_NTS, StringArg(pattern), SQL_NTS);
        if (r == SQL_INVALID_HANDLE) status = kErrInvalidHandle;
        else if (!SQL_SUCCEEDED(r)) status = GrantorStatus(st, -7027);
        else
            while ((r = SQLFetch(st)) != SQL_NO_DATA)
                if (!SQL_SUCCEEDED(r)) {
                    status = GrantorStatus(st, -7027);
                    break;
                }
    }
    ReleaseStatementSlot(slot);  // closes, unbinds and resets the statement
    return status;
}

// The key of a table on the groupware's own SQL source: its document id.
void UseDocumentIdKey(OdbcTableRecord& t) {
    // Builds the single key column by hand instead of asking the catalogue, and replaces whatever
    // keys the record held. The record id is as wide as this one slot, 12 bytes.
    KeyColumnRecord k;
    CopyText(k.columnName, sizeof k.columnName, "VdocID");
    k.sqlType = SQL_FLOAT;
    CopyText(k.typeName, sizeof k.typeName, "NUMBER");
    k.slotWidth = 12;
    k.precision = 15;
    t.keys.assign(1, k);
    t.head.recordIdSize = k.slotWidth;
    t.keyMode = kKeyDocumentId;
    t.indexName.clear();
}

// The engine's count of tables whose key columns were searched.
void CountInSqlTable(OdbcTableRecord& t, int delta) {
    // The record remembers that it was counted, so a failed open and CloseTable take back just
    // what was added. Call it with -1 only when countedInSqlTable is set.
    sqltable += delta;
    t.countedInSqlTable = delta > 0 ? 1 : 0;
}

// The key columns of an opened table: its best row id (or primary key);
// without one, or read-only, the pseudo index.
int FindTableKeyColumns(OdbcTableRecord& t) {
    // Counted before the search starts, so a failure further on must be undone by the caller;
    // OpenTable does so.
    CountInSqlTable(t, 1);
    if (!t.readOnly) {
        std::vector<KeyColumn> keys;
        if (ReadKeyColumns(t.connection, PartsOf(t), keys) == kOk) {
            // One pseudo column marks the whole connection, and CreateTable later accepts a table
            // without key fields because of it.
            for (const KeyColumn& k : keys)
                if (k.pseudo) t.connection->bestRowIdPseudo = true;
            uint32_t size = 0;
            if (keys.empty()) {
                // A table without a usable key becomes read-only here and then falls into the
                // block below, which is why that block tests t.readOnly again rather than being an
                // else.
                t.readOnly = 1;
            } else if (const int r = MakeKeyColumnRecords(keys, t.keys, size); r != kOk) {
                return r;
            } else {
                t.head.recordIdSize = size;
                t.keyMode = kKeyColumnsKnown;
            }
        }
    }
    if (t.readOnly) {
        // A record id size of 0 is what OpenTable reports to the caller as bit 0x80.
        t.head.recordIdSize = 0;
        t.keys.clear();
        t.indexName = "PSEUDO_INDEX";
    }
    return kOk;
}

// What open and create share once the fields are known.
int FinishTable(OdbcTableRecord& t) {
    OdbcConnection* c = t.connection;
    // The head points straight into the vector's storage, so t.fields must be complete by now and
    // must not grow afterwards, or head.fields would dangle.
    t.head.fieldCount = static_cast<uint32_t>(t.fields.size());
    t.head.fields = t.fields.data();
    t.longFieldCount = 0;
    for (const FieldDescriptor& f : t.fields)
        if (f.valueType == kValueMemo || f.valueType == kValuePicture) ++t.longFieldCount;
    if (t.keyMode == kKeyColumnsKnown) MatchKeyFields(t);
    // Works from the head, so the field count and field pointer have to be set first.
    t.head.recordSize = DataBuffRecSize(&t.head);
    if (const int r = ReserveKeyParameterSlots(t, 1); r != kOk) return r;
    // The counter goes up and is not lowered on close, so a later table does not get the alias of
    // one still open: T1, T2, T3.
    t.alias = "T" + std::to_string(++c->aliasCounter);
    // Placed after the last step that can fail. A record that fails earlier is neither counted nor
    // linked, and its caller has no count to take back.
    ++c->openTables;
    t.dataSourceName = c->currentCategory;
    LinkOpenTable(&t);
    return kOk;
}

// Finds an open record of the same table on the same connection and copies it, which saves reading
// the catalogue again. Records of kind kTableSelect are passed over, and the three name parts must
// match exactly. The caller still has to repoint head.fields, count the clone and link it.
std::unique_ptr<OdbcTableRecord> CloneOpenRecord(OdbcConnection* c, const TableNameParts& p) {
    for (OdbcTableRecord* o = g_openTables; o; o = o->next) {
        if (o->connection != c || o->kind == kTableSelect) continue;
        if (o->table != p.table || o->owner != p.owner || o->qualifier != p.qualifier) continue;
        auto clone = std::make_unique<OdbcTableRecord>(*o);
        // The copy must not keep the original's place in the list or its statement slot, and it
        // gets a zeroed parameter area of the same size, so that the two handles do not work on
        // each other's state.
        clone->next = nullptr;
        clone->slot = nullptr;
        clone->keyParameterArea.assign(o->keyParameterArea.size(), 0);
        return clone;
    }
    return nullptr;
}

}  // namespace

std::string QualifiedName(const OdbcTableRecord& t) {
    return TableReference(PartsOf(t), t.connection->quote, t.connection->qualifierSeparator);
}

std::string ToSourceText(const OdbcConnection& c, const std::string& text) {
    return SourceTextFromAnsi(text, c.plainAnsiText ? SourceEncoding::kAnsi : SourceEncoding::kUtf8);
}

// Characters that have no ANSI equivalent do not make the conversion fail; their number is passed
// to the log.
std::string FromSourceText(const OdbcConnection& c, const std::string& text) {
    int unmapped = 0;
    std::string out = AnsiFromSourceText(text, c.plainAnsiText ? SourceEncoding::kAnsi : SourceEncoding::kUtf8, &unmapped);
    LogUnmappedCharacters(unmapped);
    return out;
}

int CreateKeyedTable(OdbcConnection* c, const std::string& reference, const std::string& columns,
                     const std::string& keyColumns) {
    // The column list is left open on purpose: the first attempt closes it with ", PRIMARY KEY
    // (a))" and the second with ")" alone.
    const std::string head = "CREATE TABLE " + reference + " (" + columns;
    // Declared as the primary key, the key is found again whenever the table
    // is opened (a data source may name no other best row id); a source that
    // refuses the clause still gets the table, keyed by its unique index.
    const bool declareKey = !keyColumns.empty() && !TakesNoKeyClause(*c);
    // Any failure leads to the second attempt, not just a refused key clause. If the cause lies
    // elsewhere, the plain statement reports it.
    if (declareKey && ExecuteText(c, head + ", PRIMARY KEY (" + keyColumns + "))") == kOk) return kOk;
    if (declareKey) TakeLastErrorText();
    return ExecuteText(c, head + ")");
}

// Runs one statement on a slot of its own. ExecuteSqlText is given no text, since it works from
// the driver's shared buffer, so that buffer has to be filled directly before the call and its
// earlier content is lost.
int ExecuteText(OdbcConnection* c, const std::string& text) {
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = 1;
    SQLHDBC dbc = SQL_NULL_HDBC;
    int r = FindStatementBlock(c, slot->statement, &dbc) < 0 ? kErrInvalidHandle : kOk;
    // The extra byte holds the terminating zero, which the copy below includes.
    if (r == kOk) r = EnsureSqlTextBuffer(text.size() + 1, false);
    if (r == kOk) {
        std::memcpy(Driver().sqlText.data(), text.c_str(), text.size() + 1);
        r = ExecuteSqlText(slot->statement, dbc);
    }
    ReleaseStatementSlot(slot);
    return r;
}

NamingValues NamingOf(const OdbcConnection& c) {
    NamingValues n;
    n.quote = c.quote;
    n.identifierCase = c.identifierCase;
    n.quotedIdentifierCase = c.quotedIdentifierCase;
    n.separator = c.qualifierSeparator;
    // Without an entry the length limits keep the defaults of NamingValues. With one, a table or
    // column limit of 0 or less is replaced by 260 or 32.
    if (const OdbcTypeEntry* e = EntryForConnection(c)) {
        n.maxQualifier = e->maxQualifierName;
        n.maxOwner = e->maxOwnerName;
        n.maxTable = e->maxTableName > 0 ? e->maxTableName : 260;
        n.maxColumn = e->maxColumnName > 0 ? e->maxColumnName : 32;
        n.fileBased = e->kind == kKindFileDriver;
    }
    n.dotSeparates = (c.namingFlags & kNamingOwners) != 0;
    n.hasBit = c.typeFlags[0] != 0;
    n.hasDate = c.typeFlags[1] != 0;
    n.hasTime = c.typeFlags[2] != 0;
    // A source whose number row is really a character type counts as having no numeric type.
    n.hasNumeric = c.typeRows[1] && c.typeRows[1]->dataType != SQL_CHAR && c.typeRows[1]->dataType != SQL_VARCHAR;
    return n;
}

void LinkOpenTable(OdbcTableRecord* t) {
    t->next = g_openTables;
    g_openTables = t;
}

void UnlinkOpenTable(OdbcTableRecord* t) {
    // Walks the links rather than the records, so the first record needs no special case. A record
    // that is not in the list is left alone, which the failure paths of open and create rely on.
    for (OdbcTableRecord** p = &g_openTables; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            t->next = nullptr;
            return;
        }
}

// Compares addresses without reading through the handle, so it can be asked about a handle that
// was already closed.
bool IsOpenTable(const void* handle) {
    for (const OdbcTableRecord* o = g_openTables; o; o = o->next)
        if (o == handle) return true;
    return false;
}

bool IsTableOpenElsewhere(const OdbcTableRecord* t) {
    // Names differ by case only where the source's identifiers are case-sensitive. Elsewhere
    // Orders and ORDERS are the same table, although CloneOpenRecord would not match them.
    const bool exact = t->connection->identifierCase == SQL_IC_SENSITIVE;
    auto same = [&](const std::string& a, const std::string& b) { return exact ? a == b : EqualNoCase(a, b); };
    for (const OdbcTableRecord* o = g_openTables; o; o = o->next)
        if (o != t && o->connection == t->connection && same(o->table, t->table) && same(o->owner, t->owner) &&
            same(o->qualifier, t->qualifier))
            return true;
    return false;
}

}  // namespace lqodbc

using namespace lqodbc;

// Opens a table by name. In flags[0] the caller passes 1 for read-only and 0x20 to skip the key
// search; on return it holds 1 for read-only, 0x80 for no record id and 0x400 for a column notice,
// and flags[1] holds the connection's type code. The out pointer stays null on failure.
VLMR_EXPORT int OpenTable(OdbcConnection* c, const char* name, OdbcTableRecord** out, SlotWord* flags, SlotWord) {
    if (!c || !out) return kErrBadArgument;
    *out = nullptr;
    const SlotWord in = flags ? flags[0] : 0;
    const uint32_t readOnly = (Driver().readOnly || (in & 1)) ? 1 : 0;
    if (!name || !name[0]) return kErrEmptyTableName;
    const OdbcTypeEntry* entry = EntryForConnection(*c);
    if (!entry) return kErrNoDataSource;
    const std::string given = TakesExtension(*c) ? std::string(name) : StripTableExtension(*c, name);
    const TableNameParts parts = SourceTableParts(*c, given);
    // The pool grows with the open tables: with three already open, room for 2 * 3 + 2 = 8
    // statements is requested before any catalogue call.
    if (const int r = GrowStatementPool(c, 2 * c->openTables + 2); r != kOk) return r;

    if (auto clone = CloneOpenRecord(c, parts)) {
        // The copied head still points at the original's fields; without this the clone would read
        // freed memory once the original is closed.
        clone->head.fields = clone->fields.data();
        ++c->openTables;
        clone->alias = "T" + std::to_string(++c->aliasCounter);
        // The flag came over with the copy but the engine's count did not, so the clone is counted
        // for itself and its close can subtract one.
        if (clone->countedInSqlTable) CountInSqlTable(*clone, 1);
        if (flags) {
            flags[0] = (clone->readOnly ? 1 : 0) | (clone->head.recordIdSize == 0 ? 0x80 : 0) | (in & 0x400);
            flags[1] = c->typeCode;
        }
        *out = clone.release();
        LinkOpenTable(*out);
        return kOk;
    }

    auto t = std::make_unique<OdbcTableRecord>();
    t->connection = c;
    t->readOnly = t->openedReadOnly = readOnly;
    // Checks early that a statement can be had. The slot is not marked as used here; the catalogue
    // steps below each fetch their own.
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot || FindStatementBlock(c, slot->statement, nullptr) < 0) return kErrInvalidHandle;
    StoreName(*t, parts, given);
    t->ownedByUser = OwnedByUser(*c, *entry, parts.owner, c->dataSourceUser);
    // From here each step runs only while r is kOk, so the first failure reaches the single
    // clean-up below. The kind comes first because it shows whether the table exists.
    int r = ReadTableKind(c, parts, t->kind);
    if (r == kOk) r = ReadTableGrantor(c, *entry, parts);
    if (r == kOk && !(in & 0x20)) r = FindTableKeyColumns(*t);
    uint32_t columnFlags = 0;
    ColumnNotes notes;
    if (r == kOk) r = ReadTableColumns(c, parts, t->fields, &columnFlags, &t->filledBySource, &notes);
    if (r == kOk && IsGroupwareSqlType(SubjectOf(*c))) {
        // What the groupware source lists but not as a TABLE opens read-only.
        bool listed = false;
        r = ListedAsTable(c, parts, listed);
        if (r == kOk && !listed) {
            t->readOnly = 1;
            // The fields are marked one by one as well, besides the record's own read-only state.
            for (FieldDescriptor& f : t->fields) f.flags = 1;
        }
    }
    if (r == kOk) r = FinishTable(*t);
    if (r == kOk) ReadTextOrders(*t);
    if (r != kOk) {
        // FinishTable links as its last step and nothing after it can fail, so the key search
        // count is what really needs undoing here; the record itself goes with the unique_ptr.
        if (t->countedInSqlTable) CountInSqlTable(*t, -1);
        UnlinkOpenTable(t.get());
        return r == -6046 ? -6052 : r == kErrGeneral ? kErrTableNotFound : r;
    }
    if (flags) {
        // 0x400 is set if the caller passed it in or if ReadTableColumns shortened or left out a
        // column.
        flags[0] = (t->readOnly ? 1 : 0) | (t->head.recordIdSize == 0 ? 0x80 : 0) | ((in | columnFlags) & 0x400);
        flags[1] = c->typeCode;
    }
    // The last text, read by the main program when it reports the flag.
    if (const std::string notice = ColumnNotice(given, notes); !notice.empty()) SetLastErrorText(notice);
    *out = t.release();
    return kOk;
}

// Creates a table and returns it opened. Checks that need no statement come first; once the table
// exists, the failure returns go through dropAgain, so that no half-made table stays behind. The
// result can be kMemosBecameText, which still means the table was made.
VLMR_EXPORT int CreateTable(OdbcConnection* c, const char* name, SlotWord fieldCount, FieldDescriptor* fields,
                            OdbcTableRecord** out, SlotWord* flags) {
    if (!c || !out || (fieldCount > 0 && !fields) || fieldCount < 0) return kErrBadArgument;
    *out = nullptr;
    const OdbcTypeEntry* entry = EntryForConnection(*c);
    if (entry && entry->kind == kKindFileDriver) return kErrBadArgument;
    if (!entry) return kErrNoDataSource;
    if (Driver().readOnly || (flags && (flags[0] & 1))) return kErrNotAllowed;
    if (!name || !name[0]) return kErrEmptyTableName;
    std::string given = TakesExtension(*c) ? std::string(name) : StripTableExtension(*c, name);
    // The name must be one the data source can hold as given: checked before
    // any statement is written.
    {
        // The check works on a copy, so the name used further down stays as given.
        std::string checked = given;
        if (const int r = CheckName(NamingOf(*c), c->keywords, checked, kTableNameKind, nullptr); r != kOk) return r;
    }
    const TableNameParts parts = SourceTableParts(*c, given);

    // A copy, because the loop below may change types and lengths, and the caller's array is to
    // stay as it was.
    std::vector<FieldDescriptor> defs(fields, fields + fieldCount);
    int result = kOk;
    // Rows of typeRows are picked by position: here 6 is long binary and 7 long text; further down
    // 0 is text, 1 number, 2 timestamp, 3 date and 4 time.
    const bool longBinary = c->typeRows[6] != nullptr, longText = c->typeRows[7] != nullptr;
    for (FieldDescriptor& f : defs) {
        if (f.valueType == kValuePicture && !longBinary) return kErrNoLongBinary;
        if (f.valueType == kValueMemo && !longText) {
            // A source without long text gets a text field of 254 instead of a refusal, and the
            // result code tells the caller. Pictures have no such substitute and end the call
            // above.
            f.valueType = kValueText;
            f.declaredLength = 254;
            result = kMemosBecameText;
        }
        if (f.valueType == kValueMemo || f.valueType == kValueBoolean || f.valueType == kValuePicture) f.decimals = 0;
    }
    std::vector<size_t> keyFields;
    // Key columns keep the order of the fields, in the primary key, in the index and in the record
    // id alike.
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].nativePosition == kKeyFieldMark) keyFields.push_back(i);
    // Without key fields the rows could not be told apart, unless an earlier open on this
    // connection found a pseudo row id.
    if (keyFields.empty() && !c->bestRowIdPseudo) return kErrKeyType;

    auto t = std::make_unique<OdbcTableRecord>();
    t->connection = c;
    t->kind = kTableCreated;
    StoreName(*t, parts, given);
    const std::string reference = QualifiedName(*t);
    const std::string columns = ToSourceText(*c, ColumnDefinitionList(*c, defs.data(), defs.size(), true));
    std::string primaryKey;
    {
        const SourceTypes types = SourceTypesOf(*c);
        for (size_t i : keyFields)
            primaryKey += (primaryKey.empty() ? "" : ",") +
                          ToSourceText(*c, FieldColumnRef(defs.data(), defs.size(), i, types, c->quote, true, ""));
    }
    // No drop here: both forms of the statement failed, so there is no new table. Dropping could
    // hit an existing table of that name.
    if (const int r = CreateKeyedTable(c, reference, columns, primaryKey); r != kOk) return r;
    // The outcome of the DROP is ignored, so the caller gets the status of the step that failed
    // first.
    auto dropAgain = [&](int status) {
        ExecuteText(c, "DROP TABLE " + reference);
        return status;
    };

    if (keyFields.empty()) {
        std::vector<KeyColumn> keys;
        uint32_t size = 0;
        if (ReadKeyColumns(c, parts, keys) == kOk && !keys.empty() &&
            MakeKeyColumnRecords(keys, t->keys, size) == kOk) {
            t->head.recordIdSize = size;
            t->keyMode = kKeyColumnsKnown;
        }
    } else {
        const SourceTypes types = SourceTypesOf(*c);
        const int maxTable = entry->maxTableName > 5 ? entry->maxTableName : 260;
        // Five characters are kept free for the suffix: with a limit of 30 the name is cut to 25
        // and "_idx1" brings it back to 30. A limit of 5 or less counts as 260, which keeps the
        // length from reaching zero or below.
        const std::string indexTable = parts.table.substr(0, static_cast<size_t>(maxTable - 5)) + "_idx1";
        std::string list;
        for (size_t i : keyFields) {
            const FieldDescriptor& f = defs[i];
            KeyColumnRecord k;
            const StoredColumn stored = StoredColumnOf(defs.data(), defs.size(), i, types);
            CopyText(k.columnName, sizeof k.columnName, ToSourceText(*c, stored.name + stored.suffix));
            auto typed = [&](int16_t type, uint32_t width, uint32_t precision, const char* typeName) {
                k.sqlType = type;
                k.slotWidth = width;
                k.precision = precision;
                CopyText(k.typeName, sizeof k.typeName, typeName);
            };
            const TypeInfoRow* text = c->typeRows[0].get();
            switch (f.valueType) {
                case kValueText:
                    // A text key of length 20 takes a slot of 25.
                    typed(SQL_CHAR, f.declaredLength + 5, f.declaredLength, text ? text->typeName : "CHAR");
                    break;
                case kValueNumber: {
                    const TypeInfoRow* n = c->typeRows[1].get();
                    // A negative precision counts as 0. Precision 15 gives a slot of max(8, 15) +
                    // 4 = 19, and precision 0 gives 12.
                    const uint32_t p = n ? static_cast<uint32_t>(std::max(n->precision, 0)) : 15;
                    typed(SQL_DOUBLE, std::max<uint32_t>(8, p) + 4, p, n ? n->typeName : "DOUBLE");
                    break;
                }
                case kValueDate:
                case kValueTime: {
                    // Uses the source's own date or time type if there is one, then its timestamp,
                    // and last a text column. The text widths follow the rule for text keys: 13 +
                    // 5 = 18 for a date, 16 + 5 = 21 for a time.
                    const bool date = f.valueType == kValueDate;
                    if (date ? types.date : types.time)
                        typed(date ? SQL_DATE : SQL_TIME, 10, 0, c->typeRows[date ? 3 : 4]->typeName);
                    else if (types.timestamp)
                        typed(SQL_TIMESTAMP, 20, 0, c->typeRows[2]->typeName);
                    else
                        typed(SQL_CHAR, date ? 18 : 21, date ? 13 : 16, text ? text->typeName : "CHAR");
                    break;
                }
                default:
                    // The table already exists at this point, so a field type that cannot be a key
                    // must drop it again.
                    return dropAgain(kErrKeyType);
            }
            t->keys.push_back(k);
            // The record id is the key slots in a row: a text of 20 and a number of precision 15
            // make 25 + 19 = 44.
            t->head.recordIdSize += k.slotWidth;
            if (!list.empty()) list += ",";
            list += FieldColumnRef(defs.data(), defs.size(), i, types, c->quote, true, "");
        }
        const std::string index = "CREATE UNIQUE INDEX " + QuoteIdentifier(ToSourceText(*c, indexTable), c->quote) +
                                  " ON " + reference + " (" + ToSourceText(*c, list) + ")";
        if (ExecuteText(c, index) == kOk) {
            // Set once the index exists, since FinishTable matches key columns to fields only in
            // this mode.
            t->keyMode = kKeyColumnsKnown;
            t->indexName = indexTable;
        } else if (IsGroupwareSqlType(SubjectOf(*c))) {
            // The groupware's own SQL source makes no such index; its rows
            // are told apart by their document id.
            TakeLastErrorText();
            UseDocumentIdKey(*t);
        } else {
            return dropAgain(kErrIndexNotMade);
        }
    }
    t->ownedByUser = OwnedByUser(*c, *entry, parts.owner, c->userName);
    uint32_t columnFlags = 0;
    // The fields come from the catalogue, not from defs, so the record describes the columns as
    // the source really made them.
    if (const int r = ReadTableColumns(c, parts, t->fields, &columnFlags, &t->filledBySource); r != kOk)
        return dropAgain(r);
    if (const int r = FinishTable(*t); r != kOk) {
        UnlinkOpenTable(t.get());
        return dropAgain(r);
    }
    ReadTextOrders(*t);
    if (c->activeStatements > 0 && c->activeStatements < 2) ReleaseSlots(c, nullptr);
    if (flags) {
        flags[0] = 0;
        flags[1] = c->typeCode;
    }
    *out = t.release();
    return result;
}

// Takes back what opening or creating set up; a null handle is accepted and does nothing. The
// slots, the list and the remembered searches must let go of the record before it is deleted,
// because they are handed its address.
VLMR_EXPORT int CloseTable(OdbcTableRecord* t) {
    if (!t) return kOk;
    OdbcConnection* c = t->connection;
    if (c) {
        // Matches the increment in FinishTable or, for a clone, the one in OpenTable.
        --c->openTables;
        ReleaseTableSlots(c, t);
    }
    UnlinkOpenTable(t);
    ForgetTableSearches(t);
    if (t->countedInSqlTable) CountInSqlTable(*t, -1);
    delete t;
    return kOk;
}
