// OpenSelect, ReadSelect and CloseSelect: a select text (a saved query, a
// text the user typed) runs as one read-only statement; a select over one
// keyed table gets that table's key columns in front of its list, so that
// its rows carry record ids.
#include "select_cursors.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "field_mapping.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "postgres_column_types.h"
#include "pushdown_query.h"
#include "qengine.h"
#include "record_rows.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

// Changes characters one for one, so the copy keeps the length of the text: a position found in
// the copy is also good in the original. AnalyseSelect and ExpandSelectStar search the copy and
// cut from the original, which keeps its case.
std::string UpperBlank(const std::string& text) {
    std::string out = text;
    for (char& ch : out) {
        if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return out;
}

bool IsWordChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// The word at `at` (a quoted name whole); `at` moves past it.
std::string WordAt(const std::string& text, size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
    const size_t start = at;
    if (at < text.size() && text[at] == '"') {
        const size_t close = text.find('"', at + 1);
        at = close == std::string::npos ? text.size() : close + 1;
        // A qualified name goes on after the quote.
        while (at < text.size() && text[at] == '.') {
            // Steps over the dot and lets a nested call read the next part; only its move of `at`
            // counts. From "A"."B" X the outer call returns "A"."B" whole, and `at` stands on the
            // blank before X.
            ++at;
            WordAt(text, at);
        }
        return text.substr(start, at - start);
    }
    while (at < text.size() && text[at] != ' ' && text[at] != ',' && text[at] != '(' && text[at] != ')') ++at;
    return text.substr(start, at - start);
}

// Expects the word in upper case. It tells AnalyseSelect that the word behind a table name begins
// the next clause and is no alias.
bool IsClauseWord(const std::string& upper) {
    static const char* const kWords[] = {"WHERE", "ORDER", "GROUP", "HAVING", "LIMIT", "FOR", "UNION",
                                         "JOIN",  "INNER", "LEFT",  "RIGHT",  "ON",    "OFFSET", "FETCH"};
    for (const char* w : kWords)
        if (upper == w) return true;
    return false;
}

// Null when no slot is free. The owner and the fresh cursor id set here are what ReadSelect and
// CloseSelect later check to know the slot still belongs to this select.
OdbcStatementSlot* TakeCursor(OdbcConnection* c, OdbcTableRecord* owner) {
    OdbcStatementSlot* slot = GetFreeStatementSlot(c);
    if (!slot) return nullptr;
    slot->useMark = -1;  // a select's cursor: left alone by ReleaseSlots
    slot->owner = owner;
    slot->rowsFetched = 0;
    slot->endReached = 0;
    slot->cursorId = NextCursorId();
    return slot;
}

// The select's result columns after its key columns as fields; `columns`
// gets the result column of each field (0: none, the time half of a pair).
int DescribeSelectColumns(OdbcTableRecord& t, OdbcStatementSlot* slot, std::vector<SQLUSMALLINT>& columns) {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(slot->statement, &count))) return kErrSelectRefused;
    const SourceTypes types = SourceTypesOf(*t.connection);
    const bool kelvo = IsKelvo(SubjectOf(*t.connection));
    const bool postgres = EqualNoCase(SubjectOf(*t.connection).dbmsName, "PostgreSQL");
    // ODBC counts result columns from 1, and the key columns stand first. With two key columns the
    // fields begin at column 3; without a key they begin at column 1. So t.keys must already match
    // the text that was run.
    for (SQLUSMALLINT col = static_cast<SQLUSMALLINT>(t.keys.size() + 1); col <= count; ++col) {
        SQLCHAR name[129] = {};
        SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        const SQLRETURN r =
            SQLDescribeCol(slot->statement, col, name, sizeof name, &nameLength, &type, &size, &scale, &nullable);
        if (!SQL_SUCCEEDED(r)) return StatementFailure(r, slot->statement, kErrSelectRefused);
        if (postgres) {
            // A boolean is described as text; its type name tells it.
            char typeName[64] = {};
            if (SQL_SUCCEEDED(SQLColAttribute(slot->statement, col, SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                                              nullptr, nullptr)))
                type = PostgresColumnType(type, typeName);
        }
        ColumnInfo info;
        info.name = FromSourceText(*t.connection, reinterpret_cast<char*>(name));
        info.sqlType = type;
        info.size = static_cast<uint32_t>(size);
        info.scale = scale;
        const size_t before = t.fields.size();
        const int added = MapColumnToFields(info, MapContext::kSelect, types, kelvo, 0, t.fields);
        if (added < 0) return added;
        // One column can add several fields, and only the first of them reads it. If column 3 adds
        // a date and a time field, `columns` gets 3 and 0, which keeps it as long as t.fields.
        for (size_t i = before; i < t.fields.size(); ++i) columns.push_back(i == before ? col : 0);
    }
    if (t.fields.empty()) return kErrNoFields;
    for (size_t i = 0; i < t.fields.size(); ++i) t.fields[i].valueSlot = static_cast<uint32_t>(i);
    return kOk;
}

// The key columns and the column list of the select's one table; false when
// the table cannot be opened or has no key.
bool ReadBaseTable(OdbcConnection* c, const std::string& name, std::vector<KeyColumnRecord>& keys,
                   uint32_t& recordIdSize, std::string& columns) {
    // The table is opened just to learn its key and columns. When that fails the select itself has
    // not failed: the caller goes on and runs it without record ids.
    OdbcTableRecord* base = nullptr;
    SlotWord flags[2] = {1, 0};  // read only
    if (OpenTable(c, name.c_str(), &base, flags, 0) != kOk || !base) {
        TakeLastErrorText();
        return false;
    }
    const bool keyed = base->head.recordIdSize > 0 && !base->keys.empty() && base->keyMode == kKeyColumnsKnown;
    if (keyed) {
        keys = base->keys;
        recordIdSize = base->head.recordIdSize;
        const SourceTypes types = SourceTypesOf(*c);
        for (size_t i = 0; i < base->fields.size(); ++i) {
            // The time half of a pair has no column of its own; listing it would name the date's
            // column twice.
            if (IsPairTime(base->fields.data(), base->fields.size(), i)) continue;
            const std::string ref = FieldColumnRef(base->fields.data(), base->fields.size(), i, types, c->quote, true, "");
            if (!ref.empty()) columns += (columns.empty() ? "" : ",") + ToSourceText(*c, ref);
        }
    }
    // The key columns were copied above, so nothing points into the table record once it is
    // closed. The close is needed whether a key was found or not.
    CloseTable(base);
    return keyed;
}

// For a select whose text got no key columns in front. The empty key list makes
// DescribeSelectColumns start at the first result column, and the record id size of 0 says that
// rows carry none.
void MakeKeyless(OdbcTableRecord& t) {
    t.notUpdatable = 1;
    t.keys.clear();
    t.head.recordIdSize = 0;
    t.indexName = "PSEUDO_INDEX";
}

}  // namespace

// Gives back the statement without leading blanks and without its closing ";", or an empty string
// when it must not run. " select 1 ; " becomes "select 1 ". The scan knows quotes and comments, so
// a ";" inside one of them does not count as an end.
std::string SingleSelect(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    size_t wordEnd = start;
    while (wordEnd < text.size() && IsWordChar(text[wordEnd])) ++wordEnd;
    const std::string first = UpperBlank(text.substr(start, wordEnd - start));
    // The whole first word is compared, so a word that merely begins with SELECT is refused too.
    if (first != "SELECT" && first != "WITH") return {};
    // A ";" outside quotes and comments may only end the text.
    char quote = 0;
    for (size_t i = wordEnd; i < text.size(); ++i) {
        const char ch = text[i];
        if (quote) {
            if (ch == quote) quote = 0;  // a doubled quote reopens at once
            continue;
        }
        if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t line = text.find('\n', i);
            // A line comment with no line end after it is cut off, since it runs to the end of the
            // text.
            if (line == std::string::npos) return text.substr(start, i - start);
            i = line;
        } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            if (close == std::string::npos) return {};
            // Leaves `i` on the closing "/", and the loop's step moves past it.
            i = close + 1;
        } else if (ch == ';') {
            // Only blanks may follow the ";". Even a comment behind it makes the text refused.
            for (size_t j = i + 1; j < text.size(); ++j)
                if (!std::isspace(static_cast<unsigned char>(text[j]))) return {};
            return text.substr(start, i - start);
        }
    }
    // A quote still open at the end means the text is incomplete, so it is refused.
    return quote ? std::string() : text.substr(start);
}

// Finds out whether key columns can be put in front of the list. Each early return leaves
// `updatable` unset, and OpenSelect then runs the text as it stands, without record ids. A text
// that starts with WITH takes this way too.
SelectShape AnalyseSelect(const std::string& text) {
    SelectShape s;
    const std::string u = UpperBlank(text);
    if (u.rfind("SELECT ", 0) != 0) return s;
    s.listStart = 7;
    // Extra columns would make DISTINCT rows differ and would unbalance the two sides of a UNION;
    // a JOIN has more than one table. The words are also found inside quoted text, which costs no
    // more than the record ids.
    for (const char* word : {" UNION ", " MINUS ", " INTERSECT ", " DISTINCT ", " ALL ", " JOIN "})
        if (u.find(word) != std::string::npos) return s;
    const size_t from = u.find(" FROM ");
    if (from == std::string::npos) return s;
    // The table part ends at the nearest of these words. A word that is not found gives npos, the
    // largest value, so the minimum ignores it. In "SELECT * FROM Orders o WHERE x = 1" FROM is
    // found at 8 and WHERE at 22, which leaves "ORDERS O".
    size_t end = u.size();
    for (const char* word : {" WHERE ", " ORDER ", " GROUP ", " HAVING ", " SELECT ", " LIMIT "})
        end = std::min(end, u.find(word, from + 6));
    const std::string list = u.substr(from + 6, end - from - 6);
    // A comma means several tables, a parenthesis a subselect or a function; neither has the one
    // key that is wanted.
    if (list.find(',') != std::string::npos || list.find('(') != std::string::npos) return s;
    size_t at = from + 6;
    s.table = WordAt(text, at);
    if (s.table.empty()) return s;
    size_t next = at;
    std::string alias = WordAt(text, next);
    if (UpperBlank(alias) == "AS") alias = WordAt(text, next);
    // With "Orders o" the alias is o; with "Orders WHERE" the word read is WHERE, so no alias is
    // set.
    if (!alias.empty() && !IsClauseWord(UpperBlank(alias)) && alias[0] != ';') s.alias = alias.substr(0, 34);
    s.updatable = true;
    return s;
}

// Needed because key columns are going in front of the list, and some databases refuse a bare "*"
// beside other columns. Only the first fitting "*" ahead of FROM is replaced; when there is none
// the text comes back unchanged.
std::string ExpandSelectStar(const std::string& text, const std::string& columns) {
    const std::string u = UpperBlank(text);
    const size_t from = u.find(" FROM ");
    bool inQuotes = false;
    for (size_t i = 0; i < from && i < text.size(); ++i) {
        if (text[i] == '"') inQuotes = !inQuotes;
        if (inQuotes || text[i] != '*') continue;
        // A "*" that stands for every column, not one that multiplies: the
        // list's start or a comma before it, a comma or FROM after it.
        size_t before = i, after = i + 1;
        while (before > 0 && u[before - 1] == ' ') --before;
        while (after < u.size() && u[after] == ' ') ++after;
        // The character before SELECT is checked as well, so that a longer name ending in those
        // letters does not count as the start of the list.
        const bool starts = (before >= 6 && u.compare(before - 6, 6, "SELECT") == 0 &&
                             (before == 6 || !IsWordChar(u[before - 7]))) ||
                            (before > 0 && u[before - 1] == ',');
        const bool ends = after >= u.size() || u[after] == ',' || u.compare(after, 5, "FROM ") == 0;
        if (starts && ends && before < i && after > i + 1) return text.substr(0, i) + columns + text.substr(i + 1);
    }
    return text;
}

}  // namespace lqodbc

using namespace lqodbc;

// Works in two ways. Without `table` it builds a new record, describes the result columns as its
// fields and hands the record to the caller, to be ended with CloseSelect. With `table` it runs
// the text on that record, whose own columns are bound to the result. `*out` stays null on
// failure.
VLMR_EXPORT int OpenSelect(OdbcConnection* c, const char* text, OdbcTableRecord** out, SlotWord* flags,
                           OdbcTableRecord* table, SlotWord notUpdatable) {
    if (!c || !text || !out) return kErrBadArgument;
    *out = nullptr;
    if (flags) {
        flags[0] = notUpdatable ? 1 : 0;
        flags[1] = c->typeCode;
    }
    // Outside text: one statement that reads, or nothing runs at all.
    std::string sql = SingleSelect(text);
    if (sql.empty()) return kErrNoSelect;
    if (const int r = GrowStatementPool(c, 2 * c->openTables + 2); r != kOk) return r;

    // Owns the new record until it is linked at the end, so every early return frees it. It stays
    // empty when the caller gave a table, and later steps test it to tell the two cases apart.
    std::unique_ptr<OdbcTableRecord> own;
    OdbcTableRecord* t = table;
    std::vector<SQLUSMALLINT> columns;
    if (!t) {
        own = std::make_unique<OdbcTableRecord>();
        t = own.get();
        t->connection = c;
        t->kind = kTableSelect;
        t->alias = "S" + std::to_string(++c->aliasCounter);
        const SelectShape shape = notUpdatable ? SelectShape{} : AnalyseSelect(sql);
        std::string starColumns;
        if (shape.updatable && ReadBaseTable(c, shape.table, t->keys, t->head.recordIdSize, starColumns)) {
            t->keyMode = kKeyColumnsKnown;
            const TableNameParts parts = SourceTableParts(*c, shape.table);
            t->qualifier = parts.qualifier;
            t->owner = parts.owner;
            t->table = parts.table;
            // The star is replaced before the keys go in; it never stands ahead of listStart, so
            // that position stays good. With key ID and columns A and B, "SELECT * FROM T" becomes
            // "SELECT A,B FROM T" and then "SELECT T.ID,A,B FROM T", leaving out the quotes.
            sql = ExpandSelectStar(sql, starColumns);
            // The key columns go in front of the list, named by the alias or
            // the table as the text names it.
            const std::string qualifier = shape.alias.empty() ? shape.table : shape.alias;
            std::string keyList;
            for (const KeyColumnRecord& k : t->keys)
                keyList += qualifier + "." + ToSourceText(*c, QuoteIdentifier(k.columnName, c->quote)) + ",";
            sql.insert(shape.listStart, keyList);
        } else {
            MakeKeyless(*t);
        }
        if (flags && t->notUpdatable) flags[0] |= 1;
    }
    OdbcStatementSlot* slot = TakeCursor(c, t);
    if (!slot) return kErrNoSlot;
    const SQLHDBC dbc = ConnectionOf(c, slot->statement);
    int r = dbc ? RunStatement(slot, dbc, sql.c_str()) : kErrInvalidHandle;
    if (r > 0) r = kOk;
    if (r == kOk) {
        if (own) {
            r = DescribeSelectColumns(*t, slot, columns);
            if (r == kOk) {
                // The head points into the storage of t->fields, so no field may be added after
                // this line. The record size is computed from the head and has to come after it.
                t->head.fields = t->fields.data();
                t->head.fieldCount = static_cast<uint32_t>(t->fields.size());
                for (const FieldDescriptor& f : t->fields)
                    if (f.valueType == kValueMemo || f.valueType == kValuePicture) ++t->longFieldCount;
                t->head.recordSize = DataBuffRecSize(&t->head);
                r = ReserveKeyParameterSlots(*t, 1);
            }
            if (r == kOk) r = BindColumnsAt(*t, slot, columns, false);
            if (r == kOk) t->selectColumns = columns;
        } else {
            r = BindRecordColumns(*t, slot, false);
        }
    }
    if (r != kOk) {
        if (r != kErrCancelled) ReleaseStatementSlot(slot);
        return r;
    }
    // Counted only once the select is open; CloseSelect takes it back. The count also sets the
    // size asked of the statement pool for the next select.
    ++c->openTables;
    t->selectOpen = true;
    // The cursor is found by its id: the record's own slot is the lock
    // holder of its record reads.
    t->selectCursor = slot->cursorId;
    if (own) {
        t->notUpdatable = t->notUpdatable || notUpdatable ? 1 : 0;
        LinkOpenTable(t);
        own.release();
    }
    *out = t;
    return kOk;
}

// Reads the next row into the buffer. `*end` is 0 only when a row was delivered; the end of the
// rows is not an error but kOk with `*end` at 1, and further calls give the same.
VLMR_EXPORT int ReadSelect(OdbcTableRecord* t, SlotWord size, RecordBuffer* buffer, SlotWord* end) {
    if (!t || !buffer || !end) return kErrBadArgument;
    *end = 1;
    OdbcStatementSlot* slot = t->selectCursor ? FindStatementSlot(t->connection, 0, nullptr, t->selectCursor, nullptr,
                                                                  nullptr, nullptr, 0)
                                              : nullptr;
    // The owner is compared as well as the id, so a slot that now serves another record is not
    // read.
    if (!slot || slot->owner != t || slot->endReached) return kOk;
    const SQLRETURN r = SQLFetch(slot->statement);
    if (r == SQL_NO_DATA) {
        slot->endReached = 1;
        CloseStatement(slot->statement);
        return kOk;
    }
    if (!SQL_SUCCEEDED(r)) {
        // The error details are read before the statement is closed, because a later ODBC call on
        // the same handle discards them.
        const int s = StatementFailure(r, slot->statement, kErrFetch);
        CloseStatement(slot->statement);
        return s;
    }
    if (RowToRecordBuffer(*t, slot, reinterpret_cast<uint8_t*>(buffer), static_cast<uint32_t>(size)) == 0)
        return kErrBufferSmall;
    ++slot->rowsFetched;
    ++t->rowCount;
    *end = 0;
    return kOk;
}

// Null or a select that is not open gives kOk. A record made by OpenSelect is deleted here, so its
// pointer must not be used again; a table the caller passed in stays open and loses only its
// cursor.
VLMR_EXPORT int CloseSelect(OdbcTableRecord* t) {
    if (!t || !t->selectOpen) return kOk;
    OdbcConnection* c = t->connection;
    --c->openTables;
    t->selectOpen = false;
    if (t->kind != kTableSelect) {
        if (OdbcStatementSlot* slot =
                FindStatementSlot(c, 0, nullptr, t->selectCursor, nullptr, nullptr, nullptr, 0);
            slot && slot->owner == t)
            ReleaseStatementSlot(slot);
        t->selectCursor = 0;
        return kOk;
    }
    // The lock, the slots, the list of open tables and the searches all refer to the record, so
    // they are cleared before it is deleted.
    UnlockRecord(t);
    ReleaseTableSlots(c, t);
    UnlinkOpenTable(t);
    ForgetTableSearches(t);
    delete t;
    return kOk;
}
