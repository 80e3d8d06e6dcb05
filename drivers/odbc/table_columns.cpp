// Reading a table's columns and key columns through the catalogue calls.
#include "table_columns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "field_mapping.h"
#include "odbc_types.h"
#include "postgres_column_types.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

// Reads what the data source's catalogue says of a table: whether it exists, its columns as field
// descriptors, its key columns, and how its text columns compare. Each read borrows a pool
// statement through CatalogueStatement, runs one call or query, and copies the fetched rows into
// the caller's structures. Catalogue calls that take a pattern get it from CatalogueTablePattern,
// and their rows are checked again by name where columns are read. ReadTextOrders works on the
// fields already stored in the table record, so these must be loaded first. ReadKeyColumns asks
// for a best row id and falls back on the primary key.
SQLSMALLINT StringArgLength(const std::string& s) { return static_cast<SQLSMALLINT>(s.size()); }

// A statement of the pool for one catalogue call; closed, unbound and reset
// when done.
struct CatalogueStatement {
    OdbcStatementSlot* slot = nullptr;
    // The slot is marked in use at once, so that ReallocateIdleStatements does not replace its
    // handle during the call. With no free slot, Handle() gives a null handle, which callers must
    // test.
    explicit CatalogueStatement(OdbcConnection* c) : slot(GetFreeStatementSlot(c)) {
        if (slot) slot->useMark = 1;
    }
    // The bindings point at local buffers of the reading function. They are removed before the
    // slot is released, or a later fetch on the same statement would write into a stack frame that
    // is gone.
    ~CatalogueStatement() {
        if (!slot) return;
        SQLFreeStmt(slot->statement, SQL_CLOSE);
        SQLFreeStmt(slot->statement, SQL_UNBIND);
        SQLFreeStmt(slot->statement, SQL_RESET_PARAMS);
        ReleaseStatementSlot(slot);
    }
    SQLHSTMT Handle() const { return slot ? slot->statement : SQL_NULL_HSTMT; }
};

// A negative code from ReportOdbcError wins; the fallback names the step that failed when the
// driver's error maps to nothing more exact.
int Failure(SQLHSTMT st, int fallback) {
    const int r = ReportOdbcError(SQL_NULL_HENV, SQL_NULL_HDBC, st);
    return r < 0 ? r : fallback;
}

// Catalogue arguments are patterns; rows of other tables that the pattern
// also matches ("_" and "%" in a name) are passed over.
bool SameTable(const char* listed, const TableNameParts& parts) { return parts.table == listed; }

// The first number of a "(m,n)" the declared type name ends in, else -1.
// Some drivers give the type name as the table was declared and report the
// second number of it as the column size.
int64_t DeclaredFirstNumber(const char* typeName) {
    // "NUMERIC(12,4)" gives 12. "VARCHAR(30)" has no comma and "ENUM('a','b')" has no digits after
    // the bracket, so both give -1.
    const char* open = std::strchr(typeName, '(');
    if (!open || !std::strchr(open, ',')) return -1;
    char* end = nullptr;
    const long long m = std::strtoll(open + 1, &end, 10);
    return end != open + 1 && *end == ',' && m > 0 ? m : -1;
}

}  // namespace

// Compares the first seven characters of the declared name, so a column declared "DECIMAL(10,2)"
// and reported as SQL_VARCHAR becomes SQL_DOUBLE. Types not treated here pass through unchanged.
int16_t SqliteColumnType(int16_t sqlType, const char* typeName) {
    // SQLite keeps a DECIMAL column's values as numbers; its ODBC driver,
    // not knowing the name, reports a text column.
    if ((sqlType == SQL_CHAR || sqlType == SQL_VARCHAR) && EqualNoCase(std::string(typeName).substr(0, 7), "DECIMAL"))
        return SQL_DOUBLE;
    // It keeps NUMERIC and DECIMAL values as doubles (or integers) itself, of
    // whatever precision they were declared: a double reads every digit
    // it holds, where its text form would give 15.
    if (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) return SQL_DOUBLE;
    return sqlType;
}

uint32_t CatalogueColumnSize(int16_t sqlType, const char* typeName, int64_t precision, int16_t radix,
                             int64_t textMaximum, bool& shortened) {
    shortened = false;
    // For "DECIMAL(10,2)" reported with size 2 this takes 10. The -1 for "no such number" loses to
    // a precision of 0 or more.
    int64_t size = std::max(precision, DeclaredFirstNumber(typeName));
    // Binary digits are turned into decimal ones by log10(2), rounding down: 53 bits give 15
    // digits and 24 bits give 7.
    if (radix == 2) size = static_cast<int64_t>(static_cast<double>(size) * 0.30103);
    // Applies to CHAR and VARCHAR alone. The caller learns of the cut through shortened and passes
    // it on as a flag and a note.
    if ((sqlType == SQL_CHAR || sqlType == SQL_VARCHAR) && size > textMaximum) {
        size = textMaximum;
        shortened = true;
    }
    if (sqlType == SQL_CHAR && std::strncmp(typeName, "INTERVAL", 8) == 0) size = 0;
    // A negative size, as when the driver reports no usable precision, becomes 0 instead of
    // wrapping to a huge unsigned number.
    return static_cast<uint32_t>(std::max<int64_t>(size, 0));
}

// A return of 0 means the question was answered, and listed holds the answer. One fetched row is
// enough for yes; a fetch that yields none leaves it false.
int ListedAsTable(OdbcConnection* c, const TableNameParts& parts, bool& listed) {
    listed = false;
    CatalogueStatement cs(c);
    const SQLHSTMT st = cs.Handle();
    if (st == SQL_NULL_HSTMT) return -7009;
    const std::string pattern = CatalogueTablePattern(*c, parts.table);
    // Restricts the answer to plain tables, so a view of the same name is not listed.
    static const char kTableType[] = "'TABLE'";
    // An empty qualifier or owner is passed as null, which means "not restricted". An empty string
    // would ask for tables that have no qualifier or owner.
    SQLRETURN r = SQLTables(st, parts.qualifier.empty() ? nullptr : StringArg(parts.qualifier), StringArgLength(parts.qualifier),
                            parts.owner.empty() ? nullptr : StringArg(parts.owner), StringArgLength(parts.owner), StringArg(pattern),
                            StringArgLength(pattern), reinterpret_cast<SQLCHAR*>(const_cast<char*>(kTableType)), SQL_NTS);
    if (r == SQL_INVALID_HANDLE) return -7009;
    if (!SQL_SUCCEEDED(r)) return Failure(st, -7012);
    listed = SQL_SUCCEEDED(SQLFetch(st));
    return 0;
}

// For SQLTables and SQLColumns, whose table argument is a search pattern. SQLSpecialColumns and
// SQLPrimaryKeys take the name literally and must get it unescaped.
std::string CatalogueTablePattern(const OdbcConnection& c, const std::string& table) {
    return EscapeUnderscores(table, c.driverOdbcVersion, c.searchEscape);
}

// Appends to out, and ORs into outFlags without clearing it first. On an error out may already
// hold some of the columns, so callers should read into a fresh vector, as ReloadFields does, and
// take it over on success. The last three arguments may be null.
int ReadTableColumns(OdbcConnection* c, const TableNameParts& parts, std::vector<FieldDescriptor>& out,
                     uint32_t* outFlags, std::vector<uint8_t>* filledBySource, ColumnNotes* notes) {
    const OdbcTypeEntry* entry = EntryForConnection(*c);
    if (!entry) return -7051;
    CatalogueStatement cs(c);
    const SQLHSTMT st = cs.Handle();
    if (st == SQL_NULL_HSTMT) return -7009;
    const std::string pattern = CatalogueTablePattern(*c, parts.table);
    SQLRETURN r = SQLColumns(st, parts.qualifier.empty() ? nullptr : StringArg(parts.qualifier), StringArgLength(parts.qualifier),
                             parts.owner.empty() ? nullptr : StringArg(parts.owner), StringArgLength(parts.owner),
                             StringArg(pattern), StringArgLength(pattern), nullptr, 0);
    if (r == SQL_INVALID_HANDLE) return -7009;
    if (!SQL_SUCCEEDED(r)) return Failure(st, -7028);

    char table[256] = {}, name[256] = {}, typeName[130] = {};
    SQLSMALLINT sqlType = 0, scale = 0, radix = 0;
    SQLINTEGER precision = 0;
    // A driver leaves the buffer as it was when a value is NULL, so precision, scale and radix
    // must be read together with ind[4], ind[5] and ind[6], or the previous row's number would be
    // taken.
    SQLLEN ind[7] = {};
    if (!SQL_SUCCEEDED(SQLBindCol(st, 3, SQL_C_CHAR, table, sizeof table, &ind[0])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 4, SQL_C_CHAR, name, sizeof name, &ind[1])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 5, SQL_C_SSHORT, &sqlType, 0, &ind[2])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 6, SQL_C_CHAR, typeName, sizeof typeName, &ind[3])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 7, SQL_C_SLONG, &precision, 0, &ind[4])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 9, SQL_C_SSHORT, &scale, 0, &ind[5])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 10, SQL_C_SSHORT, &radix, 0, &ind[6])))
        return Failure(st, -7010);
    // NULLABLE and, from ODBC 3 on, COLUMN_DEF: a column that refuses NULL
    // but has a default is one the data source fills when an insert leaves
    // it out (a sequence's next value, for one), and so is a column the
    // driver reports auto-incremented.
    // Some drivers add a column AUTO_INCREMENT after the standard ones
    // (identity columns have no default to show).
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN, resultColumns = 0, autoIncrement = 0;
    // A longer default is cut to fit, which does no harm: the text is merely compared with "NULL".
    char columnDefault[64] = {};
    // The indicators start as NULL, so a column that the result lacks, and that is therefore never
    // bound, reads as absent.
    SQLLEN nullableInd = SQL_NULL_DATA, defaultInd = SQL_NULL_DATA, autoInd = SQL_NULL_DATA;
    if (filledBySource) {
        // Without a column count none of the optional columns is bound, and each field is then
        // reported as not filled by the source.
        if (!SQL_SUCCEEDED(SQLNumResultCols(st, &resultColumns))) resultColumns = 0;
        if (resultColumns >= 11 && !SQL_SUCCEEDED(SQLBindCol(st, 11, SQL_C_SSHORT, &nullable, 0, &nullableInd)))
            return Failure(st, -7010);
        if (resultColumns >= 13 &&
            !SQL_SUCCEEDED(SQLBindCol(st, 13, SQL_C_CHAR, columnDefault, sizeof columnDefault, &defaultInd)))
            return Failure(st, -7010);
        // The standard result of SQLColumns has 18 columns, so the driver's own additions start at
        // 19. They are found by label because their place differs between drivers.
        for (SQLSMALLINT n = 19; n <= resultColumns; ++n) {
            char label[64] = {};
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(SQLColAttribute(st, static_cast<SQLUSMALLINT>(n), SQL_DESC_NAME, label, sizeof label,
                                               &length, nullptr)) ||
                !EqualNoCase(label, "AUTO_INCREMENT"))
                continue;
            if (!SQL_SUCCEEDED(SQLBindCol(st, static_cast<SQLUSMALLINT>(n), SQL_C_SSHORT, &autoIncrement, 0, &autoInd)))
                return Failure(st, -7010);
            break;
        }
    }

    const SourceTypes types = SourceTypesOf(*c);
    const bool kelvo = IsKelvo(SubjectOf(*c));
    const bool sqlite = EqualNoCase(SubjectOf(*c).dbmsName, "SQLite");
    const bool postgres = EqualNoCase(SubjectOf(*c).dbmsName, "PostgreSQL");
    const int maxName = entry->maxColumnName > 0 ? entry->maxColumnName : kMaxFieldName;
    // Fields already in out keep their places; this marks where the new ones begin.
    const size_t first = out.size();
    if (filledBySource) filledBySource->resize(first, 0);
    for (;;) {
        r = SQLFetch(st);
        if (r == SQL_NO_DATA) break;
        if (r == SQL_INVALID_HANDLE) return -7009;
        if (!SQL_SUCCEEDED(r)) return Failure(st, -7008);
        if (!SameTable(table, parts)) continue;
        const bool hasDefault = defaultInd != SQL_NULL_DATA && !EqualNoCase(columnDefault, "NULL");
        // A NOT NULL column with a default counts as filled by the source. A nullable column with
        // a default does not, unless it is auto-incremented.
        const bool sourceFills = (nullableInd != SQL_NULL_DATA && nullable == SQL_NO_NULLS && hasDefault) ||
                                 (autoInd != SQL_NULL_DATA && autoIncrement != 0);
        nullableInd = defaultInd = autoInd = SQL_NULL_DATA;
        // Field names are engine text (code page 1252).
        if (sqlite) sqlType = SqliteColumnType(sqlType, typeName);
        // Runs before the size is worked out, since both the size and the mapping to fields depend
        // on the corrected type.
        if (postgres) sqlType = PostgresColumnType(sqlType, typeName);
        ColumnInfo column{FromSourceText(*c, name), sqlType, 0, ind[5] == SQL_NULL_DATA ? 0 : scale};
        bool shortened = false;
        column.size = CatalogueColumnSize(sqlType, typeName, ind[4] == SQL_NULL_DATA ? 0 : precision,
                                          ind[6] == SQL_NULL_DATA ? 0 : radix, types.textMaximum, shortened);
        // The same flag is raised below for a column that is left out altogether; the notes tell
        // the two cases apart.
        if (shortened && outFlags) *outFlags |= kShortenedText;
        // The mapping may add nothing for a column. The earlier size shows whether it did, and
        // where the first new field stands.
        const size_t before = out.size();
        MapColumnToFields(column, MapContext::kTable, types, kelvo, maxName, out);
        const std::string described = column.name + " (" + FromSourceText(*c, typeName) + ")";
        if (before == out.size()) {
            if (outFlags) *outFlags |= kShortenedText;
            if (notes) notes->leftOut.push_back(described);
        } else if (shortened && notes) {
            notes->shortened.push_back(described);
        }
        // A text field without a declared length gets the longest text the source types allow.
        if (before != out.size() && out[before].valueType == kValueText && out[before].declaredLength == 0)
            out[before].declaredLength = static_cast<uint32_t>(types.textMaximum);
        // Resizing gives the flag to just the fields added for this column and keeps the earlier
        // entries, so both vectors stay the same length.
        if (filledBySource) filledBySource->resize(out.size(), sourceFills ? 1 : 0);
    }
    // Reached when no row belonged to the table, or when none of its columns could be mapped.
    if (out.size() == first) return -17;
    // Both numbers are the field's index in out. PlanChanges relies on this when it uses
    // nativePosition to index the table's fields.
    for (size_t i = first; i < out.size(); ++i) out[i].nativePosition = out[i].valueSlot = static_cast<uint32_t>(i);
    return 0;
}

namespace {

// Fields of text value type that sit on a binary SQL type are excluded, since collations do not
// apply to them.
bool IsTextColumn(const OdbcTableRecord& t, size_t i) {
    if (t.fields[i].valueType != kValueText) return false;
    const int type = SqlTypeOf(t.fields[i]);
    return type != SQL_BINARY && type != SQL_VARBINARY && type != SQL_LONGVARBINARY;
}

// PostgreSQL: per column of the table its name and 1 where its collation
// orders bytes, 2 where it takes different texts as equal (not deterministic),
// else 0. The database's own default may come from ICU (the provider column,
// newer servers only), whatever its libc locale says.
constexpr char kPgByteOrderedColumns[] =
    "SELECT a.attname, CASE WHEN co.collname IN ('C','POSIX','ucs_basic') OR (co.collname = 'default'"
    " AND d.datcollate IN ('C','POSIX') AND COALESCE(row_to_json(d)->>'datlocprovider','c') = 'c')"
    " THEN 1 WHEN COALESCE(row_to_json(co)->>'collisdeterministic','true') = 'false' THEN 2"
    " ELSE 0 END FROM pg_attribute a JOIN pg_collation co ON co.oid = a.attcollation"
    " JOIN pg_database d ON d.datname = current_database()"
    " WHERE a.attrelid = to_regclass(CAST(? AS text)) AND a.attnum > 0 AND NOT a.attisdropped";

// Sets the orders it can read and returns quietly on failure, so a column it did not reach keeps
// the kUnknown given by ReadTextOrders.
void ReadPostgresTextOrders(OdbcTableRecord& t, SQLHSTMT st) {
    OdbcConnection& c = *t.connection;
    std::string table = QualifiedName(t);
    // The driver reads the name and its length when the statement is executed, not when they are
    // bound, so both variables must live until then.
    SQLLEN tableLength = static_cast<SQLLEN>(table.size());
    if (!SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, table.size() + 1, 0,
                                        table.data(), tableLength, &tableLength)))
        return;
    if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kPgByteOrderedColumns)),
                                     SQL_NTS)))
        return;
    char name[256] = {};
    SQLINTEGER bytes = 0;
    SQLLEN ind[2] = {};
    if (!SQL_SUCCEEDED(SQLBindCol(st, 1, SQL_C_CHAR, name, sizeof name, &ind[0])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 2, SQL_C_SLONG, &bytes, 0, &ind[1])))
        return;
    const SourceTypes types = SourceTypesOf(c);
    for (SQLRETURN r; (r = SQLFetch(st)) != SQL_NO_DATA;) {
        if (!SQL_SUCCEEDED(r)) return;
        if (ind[0] == SQL_NULL_DATA || ind[1] == SQL_NULL_DATA) continue;
        const std::string column = FromSourceText(c, name);
        // The search goes on after a match, so several fields stored in the same column all get
        // its order.
        for (size_t i = 0; i < t.fields.size(); ++i)
            if (IsTextColumn(t, i) && StoredColumnOf(t.fields.data(), t.fields.size(), i, types).name == column)
                t.textOrders[i] = bytes == 1 ? TextOrder::kBytes : bytes == 2 ? TextOrder::kFolded : TextOrder::kOther;
    }
}

// SQLite: a compound select takes the collation of its first select's
// columns, so a row of 'B' under the table's columns compares as they do:
// before 'a' byte by byte, equal to 'b' where case is ignored.
void ReadSqliteTextOrders(OdbcTableRecord& t, SQLHSTMT st) {
    OdbcConnection& c = *t.connection;
    const SourceTypes types = SourceTypesOf(c);
    // Maps each tested column back to its field index, as fields that are not text or have no
    // column reference are skipped.
    std::vector<size_t> asked;
    std::string tests, columns, row;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        if (!IsTextColumn(t, i)) continue;
        const std::string ref = FieldColumnRef(t.fields.data(), t.fields.size(), i, types, c.quote, true, "");
        if (ref.empty()) continue;
        // Numbered by columns asked, not by field index, so the names run x0, x1, x2 without gaps.
        const std::string as = "x" + std::to_string(asked.size());
        tests += std::string(asked.empty() ? "" : ",") + as + "<'a'," + as + "='b'";
        columns += std::string(asked.empty() ? "" : ",") + ref + " AS " + as;
        row += std::string(asked.empty() ? "" : ",") + "'B'";
        asked.push_back(i);
    }
    if (asked.empty()) return;
    // For columns n and m this becomes SELECT x0<'a',x0='b',x1<'a',x1='b' FROM (SELECT n AS x0,m
    // AS x1 FROM T WHERE 0 UNION ALL SELECT 'B','B'). WHERE 0 keeps the table's own rows out, so
    // exactly one row comes back, even from an empty table.
    const std::string text = ToSourceText(c, "SELECT " + tests + " FROM (SELECT " + columns + " FROM " +
                                                 QualifiedName(t) + " WHERE 0 UNION ALL SELECT " + row + ")");
    if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLFetch(st)))
        return;
    for (size_t k = 0; k < asked.size(); ++k) {
        SQLINTEGER answers[2] = {};
        bool read = true;
        for (int a = 0; a < 2 && read; ++a) {
            SQLLEN ind = 0;
            // Each column has two answers side by side: the second one, k = 1, reads result
            // columns 3 and 4. They are fetched in rising order, as many drivers demand of
            // SQLGetData.
            read = SQL_SUCCEEDED(SQLGetData(st, static_cast<SQLUSMALLINT>(2 * k + a + 1), SQL_C_SLONG, &answers[a], 0,
                                            &ind)) &&
                   ind != SQL_NULL_DATA;
        }
        if (!read) continue;
        // Byte order answers 1 and 0, giving kBytes; a collation that ignores case answers 0 and
        // 1, giving kFolded. Equality is tested first, because texts that compare as equal matter
        // more than which sorts first.
        t.textOrders[asked[k]] = answers[1] ? TextOrder::kFolded : answers[0] ? TextOrder::kBytes : TextOrder::kOther;
    }
}

}  // namespace

void ReadTextOrders(OdbcTableRecord& t) {
    // Sized to the fields, since textOrders is indexed like them. It must therefore run again
    // whenever the fields are replaced, as ReloadFields does.
    t.textOrders.assign(t.fields.size(), TextOrder::kUnknown);
    const ProductSubject product = SubjectOf(*t.connection);
    const bool pg = EqualNoCase(product.dbmsName, "PostgreSQL"), sqlite = EqualNoCase(product.dbmsName, "SQLite");
    if (!pg && !sqlite) return;
    CatalogueStatement cs(t.connection);
    const SQLHSTMT st = cs.Handle();
    if (st == SQL_NULL_HSTMT) return;
    if (pg) ReadPostgresTextOrders(t, st);
    else ReadSqliteTextOrders(t, st);
}

namespace {

// Appends the columns of the best row id. Having no rows is a success that adds nothing, which
// ReadKeyColumns takes as the sign to try the primary key.
int ReadSpecialColumns(SQLHSTMT st, const TableNameParts& parts, std::vector<KeyColumn>& out) {
    SQLRETURN r = SQLSpecialColumns(st, SQL_BEST_ROWID, parts.qualifier.empty() ? nullptr : StringArg(parts.qualifier),
                                    StringArgLength(parts.qualifier), parts.owner.empty() ? nullptr : StringArg(parts.owner),
                                    StringArgLength(parts.owner), StringArg(parts.table), StringArgLength(parts.table),
                                    SQL_SCOPE_CURROW, SQL_NULLABLE);
    if (r == SQL_INVALID_HANDLE) return -7009;
    if (!SQL_SUCCEEDED(r)) return Failure(st, -7031);
    char name[256] = {}, typeName[130] = {};
    SQLSMALLINT type = 0, scale = 0, pseudo = 0;
    SQLINTEGER precision = 0, length = 0;
    SQLLEN ind[7] = {};
    if (!SQL_SUCCEEDED(SQLBindCol(st, 2, SQL_C_CHAR, name, sizeof name, &ind[0])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 3, SQL_C_SSHORT, &type, 0, &ind[1])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 4, SQL_C_CHAR, typeName, sizeof typeName, &ind[2])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 5, SQL_C_SLONG, &precision, 0, &ind[3])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 6, SQL_C_SLONG, &length, 0, &ind[4])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 7, SQL_C_SSHORT, &scale, 0, &ind[5])) ||
        !SQL_SUCCEEDED(SQLBindCol(st, 8, SQL_C_SSHORT, &pseudo, 0, &ind[6])))
        return Failure(st, -7010);
    for (;;) {
        r = SQLFetch(st);
        if (r == SQL_NO_DATA) return 0;
        if (!SQL_SUCCEEDED(r)) return Failure(st, -7008);
        // Pseudo columns, such as a built-in row id, are marked because they do not appear among
        // the table's ordinary columns.
        out.push_back({name, type, typeName, precision, length, ind[5] == SQL_NULL_DATA ? SQLSMALLINT(0) : scale,
                       pseudo == SQL_PC_PSEUDO});
    }
}

// The primary key in key order, each column described by SQLColumns.
int ReadPrimaryKey(OdbcConnection* c, const TableNameParts& parts, std::vector<KeyColumn>& out) {
    // The sequence number comes first in the pair, so plain sorting yields key order: (2, line)
    // and (1, order) become order, line.
    std::vector<std::pair<int, std::string>> names;
    {
        // The inner scope gives this statement back to the pool before the second one is taken.
        CatalogueStatement cs(c);
        const SQLHSTMT st = cs.Handle();
        if (st == SQL_NULL_HSTMT) return -7009;
        SQLRETURN r = SQLPrimaryKeys(st, parts.qualifier.empty() ? nullptr : StringArg(parts.qualifier),
                                     StringArgLength(parts.qualifier), parts.owner.empty() ? nullptr : StringArg(parts.owner),
                                     StringArgLength(parts.owner), StringArg(parts.table), StringArgLength(parts.table));
        if (!SQL_SUCCEEDED(r)) return Failure(st, -7031);
        char table[256] = {}, name[256] = {};
        SQLSMALLINT sequence = 0;
        SQLLEN ind[3] = {};
        SQLBindCol(st, 3, SQL_C_CHAR, table, sizeof table, &ind[0]);
        SQLBindCol(st, 4, SQL_C_CHAR, name, sizeof name, &ind[1]);
        SQLBindCol(st, 5, SQL_C_SSHORT, &sequence, 0, &ind[2]);
        while ((r = SQLFetch(st)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(r)) return Failure(st, -7008);
            if (SameTable(table, parts)) names.emplace_back(sequence, name);
        }
    }
    std::sort(names.begin(), names.end());
    // A table without a primary key is no error; out is left as it came.
    if (names.empty()) return 0;
    CatalogueStatement cs(c);
    const SQLHSTMT st = cs.Handle();
    if (st == SQL_NULL_HSTMT) return -7009;
    const std::string pattern = CatalogueTablePattern(*c, parts.table);
    SQLRETURN r = SQLColumns(st, parts.qualifier.empty() ? nullptr : StringArg(parts.qualifier), StringArgLength(parts.qualifier),
                             parts.owner.empty() ? nullptr : StringArg(parts.owner), StringArgLength(parts.owner),
                             StringArg(pattern), StringArgLength(pattern), nullptr, 0);
    if (!SQL_SUCCEEDED(r)) return Failure(st, -7028);
    char table[256] = {}, name[256] = {}, typeName[130] = {};
    SQLSMALLINT type = 0, scale = 0;
    SQLINTEGER precision = 0, length = 0;
    SQLLEN ind[7] = {};
    SQLBindCol(st, 3, SQL_C_CHAR, table, sizeof table, &ind[0]);
    SQLBindCol(st, 4, SQL_C_CHAR, name, sizeof name, &ind[1]);
    SQLBindCol(st, 5, SQL_C_SSHORT, &type, 0, &ind[2]);
    SQLBindCol(st, 6, SQL_C_CHAR, typeName, sizeof typeName, &ind[3]);
    SQLBindCol(st, 7, SQL_C_SLONG, &precision, 0, &ind[4]);
    // Length uses ind[6] and scale ind[5], so the NULL test for scale further down must stay with
    // ind[5].
    SQLBindCol(st, 8, SQL_C_SLONG, &length, 0, &ind[6]);
    SQLBindCol(st, 9, SQL_C_SSHORT, &scale, 0, &ind[5]);
    // One entry per key column, already in key order. SQLColumns lists columns in table order, so
    // each row is put in its place by name, and an entry whose name stays empty was never
    // described.
    std::vector<KeyColumn> described(names.size());
    while ((r = SQLFetch(st)) != SQL_NO_DATA) {
        if (!SQL_SUCCEEDED(r)) return Failure(st, -7008);
        if (!SameTable(table, parts)) continue;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].second == name)
                described[i] = {name, type, typeName, precision, length, ind[5] == SQL_NULL_DATA ? SQLSMALLINT(0) : scale, false};
    }
    for (const KeyColumn& k : described)
        if (k.name.empty()) return -1026;  // a key column the catalogue does not describe
    out = std::move(described);
    return 0;
}

}  // namespace

// Success with an empty out means that the table has neither a row id nor a primary key. On
// failure out is empty as well.
int ReadKeyColumns(OdbcConnection* c, const TableNameParts& parts, std::vector<KeyColumn>& out) {
    out.clear();
    {
        // Scoped so that its slot is free again before ReadPrimaryKey takes statements of its own.
        CatalogueStatement cs(c);
        const SQLHSTMT st = cs.Handle();
        if (st == SQL_NULL_HSTMT) return -7009;
        const int r = ReadSpecialColumns(st, parts, out);
        if (r < 0) {
            out.clear();
            return r;
        }
    }
    // Tables without row ids answer no best row id; their primary key still
    // identifies a row.
    if (out.empty()) {
        if (const int r = ReadPrimaryKey(c, parts, out); r < 0) return r;
    }
    // A column names one part of a row id once; some drivers list a column
    // again for each unique index that holds it.
    std::vector<KeyColumn> unique;
    // Keeps the first mention of each name and the order of the rest: a, b, a becomes a, b.
    for (KeyColumn& k : out)
        if (std::none_of(unique.begin(), unique.end(), [&](const KeyColumn& u) { return u.name == k.name; }))
            unique.push_back(std::move(k));
    out = std::move(unique);
    for (const KeyColumn& k : out)
        if (k.sqlType == 0) {
            out.clear();
            return -1026;  // a key column of no known type cannot be bound
        }
    return 0;
}

}  // namespace lqodbc
