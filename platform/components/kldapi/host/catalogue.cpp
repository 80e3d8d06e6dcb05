/*
 * Runs SQL against the host's SQLite file and returns the result as typed columns and rows. List
 * and Body put fixed queries on kld_objects, while Run takes a caller's SQL and first turns its
 * &NAME variables into SQLite parameters. All three go through RunStatement, which binds the
 * values, reads every row and settles the column types. Open must succeed before any of them is
 * called.
 */
#include "catalogue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace kld {
namespace {

// The cast matters in both tests: the ctype functions are undefined for negative values, which a
// plain char can hold for bytes above 127.
bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Columns without a known declared type take the type their values need.
void InferColumn(ResultColumn& column, const std::vector<ResultRow>& rows, size_t index) {
    // Text wins over real and real over integer, so one text value makes the whole column text. A
    // column with no values, or only NULLs, ends as 496.
    bool anyText = false, anyReal = false;
    // Starts at 1 so that a column of empty strings still gets a width. An integer counts as 20
    // characters, the length of -9223372036854775808.
    size_t longest = 1;
    for (const auto& row : rows) {
        if (!row[index]) continue;
        if (const auto* s = std::get_if<std::string>(&*row[index])) anyText = true, longest = std::max(longest, s->size());
        else if (std::holds_alternative<double>(*row[index])) anyReal = true;
        else longest = std::max<size_t>(longest, 20);
    }
    if (anyText) column.typeCode = 448, column.length = static_cast<int>(longest);
    else if (anyReal) column.typeCode = 480, column.length = 0;
    else column.typeCode = 496;
}

// A value that reads whole as a number is bound as one, as the number it
// would be written as in the query; anything else is text.
void BindValue(sqlite3_stmt* statement, int index, const std::string& value) {
    char* end = nullptr;
    errno = 0;
    const long long integer = std::strtoll(value.c_str(), &end, 10);
    // Each condition stops a different misreading. An empty string would parse "completely" as 0,
    // a leading blank is skipped by strtoll, and errno catches overflow: 9223372036854775808 falls
    // through and is bound as a double.
    if (!value.empty() && *end == '\0' && errno == 0 && !std::isspace(static_cast<unsigned char>(value[0]))) {
        sqlite3_bind_int64(statement, index, integer);
        return;
    }
    const double real = std::strtod(value.c_str(), &end);
    // strtod also accepts words such as "nan" and "infinity"; the search for n and i keeps those
    // as text.
    if (!value.empty() && *end == '\0' && !std::isspace(static_cast<unsigned char>(value[0])) &&
        value.find_first_of("nNiI") == std::string::npos) {
        sqlite3_bind_double(statement, index, real);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive this call.
    sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_TRANSIENT);
}

// Finalises the statement on every way out of RunStatement. An unfinalised statement would keep
// sqlite3_close from closing the database. A null handle is harmless here.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

bool RunStatement(sqlite3* db, const std::string& sql, const std::vector<std::pair<std::string, std::string>>& binds,
                  ResultTable& out, std::string& error) {
    Statement st;
    // Empty SQL or a lone comment prepares with SQLITE_OK but gives no statement, hence the second
    // test. The tail is not asked for, so only the first statement in `sql` runs.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.handle, nullptr) != SQLITE_OK || !st.handle) {
        error = sqlite3_errmsg(db);
        return false;
    }
    for (const auto& [name, value] : binds) {
        // The name includes its colon. Index 0 means that the SQL does not use this parameter, and
        // the value is skipped.
        const int index = sqlite3_bind_parameter_index(st.handle, name.c_str());
        if (index > 0) BindValue(st.handle, index, value);
    }
    const int count = sqlite3_column_count(st.handle);
    out.columns.assign(static_cast<size_t>(count), ResultColumn{});
    std::vector<bool> declared(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out.columns[i].name = sqlite3_column_name(st.handle, i);
        // SQLite gives a null type for a computed column such as COUNT(*); that column waits for
        // InferColumn.
        const char* type = sqlite3_column_decltype(st.handle, i);
        declared[i] = type && ColumnTypeFromDeclared(type, out.columns[i]);
    }
    int rc;
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        ResultRow row(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(st.handle, i)) {
            // The cell stays empty, which is how a NULL is told from an empty string.
            case SQLITE_NULL: break;
            case SQLITE_INTEGER: row[i] = static_cast<int64_t>(sqlite3_column_int64(st.handle, i)); break;
            case SQLITE_FLOAT: row[i] = sqlite3_column_double(st.handle, i); break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.handle, i));
                row[i] = std::string(text ? text : "");
            }
            }
        }
        out.rows.push_back(std::move(row));
    }
    // Rows read before an error remain in `out`, so its contents count only when the function
    // returns true.
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    // Has to follow the loop, because the types are inferred from the values of all rows.
    for (int i = 0; i < count; ++i)
        if (!declared[i]) InferColumn(out.columns[i], out.rows, static_cast<size_t>(i));
    return true;
}

}  // namespace

// Copies the SQL character by character and remembers which quote is open. "A = &X AND B = '&Y'
// AND C < &X" becomes "A = :X AND B = '&Y' AND C < :X" with the single name X. A doubled quote
// closes and reopens the string, so it needs no case of its own. An & before anything but a letter
// or underscore is copied as it stands.
std::string ParameterisedSql(const std::string& sql, std::vector<std::string>& names) {
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '&' && i + 1 < sql.size() && NameStart(sql[i + 1])) {
            size_t end = i + 1;
            while (end < sql.size() && NameChar(sql[end])) ++end;
            const std::string name = sql.substr(i + 1, end - i - 1);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            out += ":" + name;
            // One short of the end, since the loop's ++i then lands on the first character after
            // the name.
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

Catalogue::~Catalogue() { sqlite3_close(db_); }

bool Catalogue::Open(const std::string& path, std::string& error) {
    // Without the create flag a missing file is an error and not a new empty catalogue. SQLite can
    // set db_ even when it fails; the destructor closes it either way.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "cannot open the catalogue";
        return false;
    }
    return true;
}

// Only owner and name are patterns; the type must match exactly. An underscore in a pattern stands
// for any one character.
bool Catalogue::List(const std::string& type, const std::string& owner, const std::string& name, ResultTable& out,
                     std::string& error) {
    out.name = "OBJECTS";
    return RunStatement(db_,
                        "SELECT owner, name, type, subtype, flag, created, modified, last_used, remarks "
                        "FROM kld_objects WHERE type = :T AND owner LIKE :O AND name LIKE :N ORDER BY owner, name",
                        {{":T", type}, {":O", owner}, {":N", name}}, out, error);
}

bool Catalogue::Body(const std::string& owner, const std::string& name, const std::string& type, std::string& body,
                     std::string& error) {
    ResultTable table;
    if (!RunStatement(db_, "SELECT body FROM kld_objects WHERE owner = :O AND name = :N AND type = :T",
                      {{":O", owner}, {":N", name}, {":T", type}}, table, error))
        return false;
    // Leaves `error` untouched, so the caller must pass it in empty to tell a missing object from
    // a failed query. A NULL body counts as missing.
    if (table.rows.empty() || !table.rows[0][0]) return false;
    const CellValue& v = *table.rows[0][0];
    body = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
    return true;
}

bool Catalogue::Run(const std::string& sql, const Variables& values, ResultTable& out,
                    std::vector<std::string>& missing, std::string& error) {
    std::vector<std::string> names;
    const std::string text = ParameterisedSql(sql, names);
    std::vector<std::pair<std::string, std::string>> binds;
    for (const auto& name : names) {
        const auto it = values.find(name);
        // An empty value counts as missing. The loop goes on, so that one prompt can ask for every
        // missing name.
        if (it == values.end() || it->second.empty()) missing.push_back(name);
        else binds.emplace_back(":" + name, it->second);
    }
    // True here does not mean that the query ran: the caller must look at `missing` before it uses
    // `out`.
    if (!missing.empty()) return true;
    return RunStatement(db_, text, binds, out, error);
}

}  // namespace kld
