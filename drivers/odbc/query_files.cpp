// CreateQuery: the text of a saved query file, written whole or not at all.
#include "query_files.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "expr_to_sql.h"
#include "field_mapping.h"
#include "odbc_slots.h"
#include "pushdown_query.h"
#include "sql_names.h"
#include "table_handles.h"
#include "vlmrexpr.h"

namespace lqodbc {
namespace {

// Writes a table's chosen columns, conditions and sort order as a saved query file. CreateQuery
// has QueryFileText compose the whole text in memory, with ColumnList laying out the SELECT
// columns, and only then opens the file. A translation error thus returns before anything on disk
// is touched. Once the file is open, a failed write or close removes it.
constexpr size_t kLineEnd = 80;
constexpr size_t kIndent = 4;
constexpr unsigned kServerSeparatorString = 32701;

// A stored connect string without what must never reach a file.
std::string WithoutPasswords(const std::string& text) { return RemoveAttributes(text, {"PWD", "PASSWORD"}); }

// Lays out the columns on lines of about kLineEnd characters. written counts the columns really
// emitted, which can be fewer than fieldCount because out-of-range indexes, paired times and empty
// column references are skipped.
std::string ColumnList(const OdbcTableRecord& t, const uint32_t* fields, uint32_t fieldCount, size_t& written) {
    const SourceTypes types = SourceTypesOf(*t.connection);
    const FieldDescriptor* f = t.fields.data();
    const size_t n = t.fields.size();
    auto chosen = [&](size_t index) {
        for (uint32_t i = 0; i < fieldCount; ++i)
            if (fields[i] == index) return true;
        return false;
    };
    std::string out;
    size_t position = kIndent;
    written = 0;
    for (uint32_t i = 0; i < fieldCount; ++i) {
        const size_t index = fields[i];
        if (index >= n) continue;
        // Both halves of a date and time pair live in the timestamp column.
        if (IsPairTime(f, n, index) && chosen(index - 1)) continue;
        const std::string column = FieldColumnRef(f, n, index, types, t.connection->quote, true, "");
        if (column.empty()) continue;
        if (written) out += ",";
        // Each column is charged two extra characters for its comma and space. After a
        // 40-character column position is 46, and another one would reach 88, past 80, so it moves
        // to a new line. The first column on a line is never moved, however long it is.
        if (position > kIndent && position + column.size() + 2 > kLineEnd) {
            out += "\r\n    ";
            position = kIndent;
        } else if (written) {
            out += " ";
        }
        out += column;
        position += column.size() + 2;
        ++written;
    }
    return out;
}

}  // namespace

std::string QueryFileName(const std::string& path) {
    const size_t folder = path.find_last_of("\\:/");
    const size_t start = folder == std::string::npos ? 0 : folder + 1;
    // The dot is sought after the last folder separator, so a dotted folder is left alone:
    // a.b/report becomes a.b/report.QRY. With several dots only the last extension is replaced:
    // report.old.txt becomes report.old.QRY.
    const size_t dot = path.find('.', start);
    return (dot == std::string::npos ? path : path.substr(0, path.rfind('.'))) + ".QRY";
}

// On an error out may already hold part of the text, so it is usable only when the result is kOk.
int QueryFileText(const OdbcTableRecord& t, const ExpressionList* conditions, const ExpressionList* sort,
                  const uint32_t* fields, uint32_t fieldCount, std::string& out) {
    const OdbcConnection& c = *t.connection;
    const OdbcTypeEntry* entry = EntryForConnection(c);
    if (!entry) return kErrNoDataSource;
    if (sort && ListPartCount(sort) > kMaxQuerySortParts) return kErrNotTranslatable;
    out = std::string("TYPE = ") + entry->displayName + "\r\n";
    if (c.dataSourceName[0]) {
        // Only the first character of the engine's string separates the parts; an empty string
        // would give no separator.
        const std::string separator = EngineString(kServerSeparatorString).substr(0, 1);
        out += "CONNECTION = \"" + std::string(c.serverName) + separator + c.currentCategory + separator +
               WithoutPasswords(c.connectRemainder) + "\"\r\n";
    }
    out += std::string("USER = ") + c.userName + "\r\nSELECT\r\n    ";
    size_t written = 0;
    out += ColumnList(t, fields, fields ? fieldCount : 0, written);
    // A null field list counts as zero fields and ends here too, since a SELECT needs at least one
    // column.
    if (written == 0) return kErrBadArgument;
    out += "\r\n FROM " + QualifiedName(t);
    const uint32_t parts = conditions ? ListPartCount(conditions) : 0;
    const SqlDialect dialect = DialectOf(c);
    // Fields are resolved against this one table and written without an alias, which suits a FROM
    // clause naming a single table.
    const ExprFieldResolver resolve = [&](uint32_t id, ExprFieldRef& ref) -> int {
        return FieldForExpression(t, id, ref);
    };
    for (uint32_t i = 0; i < parts; ++i) {
        std::string text;
        if (const int r = ExprToSql(dialect, ListPartCode(conditions, i), 32760, true, "", resolve, text); r != kOk)
            return r;
        // Conditions that all must hold.
        out += (i == 0 ? "\r\nWHERE " : " AND\r\n      ") + text;
    }
    if (sort && ListPartCount(sort) > 0) {
        std::string order;
        for (uint32_t i = 0; i < ListPartCount(sort); ++i) {
            ExprFieldRef ref;
            uint32_t id = 0;
            // A sort part that is not a field of this table is skipped, while an untranslatable
            // condition fails the whole query: losing a sort key changes only the order, losing a
            // condition would change the rows.
            if (GetExprField(ListPartCode(sort, i), &id) != 0 || FieldForExpression(t, id, ref) != kOk) continue;
            const std::string column = FieldColumnRef(ref.fields, ref.count, ref.index, dialect.types, c.quote, true, "");
            // A direction word of 0 means descending, so sorting by a and then by b downwards
            // gives a,b DESC.
            order += (order.empty() ? "" : ",") + column + (ListPartWord(sort, i, 4) ? "" : " DESC");
        }
        if (!order.empty()) out += "\r\nORDER BY " + order;
    }
    return kOk;
}

}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int CreateQuery(OdbcTableRecord* t, const ExpressionList* conditions, const ExpressionList* sort,
                            const uint32_t* fields, SlotWord fieldCount, const char* fileName) {
    if (!t || !fileName) return kErrBadArgument;
    std::string text;
    if (const int r = QueryFileText(*t, conditions, sort, fields, static_cast<uint32_t>(fieldCount), text); r != kOk)
        return r;
    const std::string path = QueryFileName(fileName);
    // An existing file of that name is emptied; a newly created one is readable and writable by
    // its owner only.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return kErrFileCreate;
    size_t done = 0;
    while (done < text.size()) {
        // write may accept fewer bytes than asked, so the loop continues from the first unwritten
        // byte.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // close can report a delayed write error, so its result counts as well. It runs before the
    // test so that the descriptor is released on both paths.
    const bool closed = close(fd) == 0;
    if (done != text.size() || !closed) {
        unlink(path.c_str());  // never a partial query behind
        return kErrShortWrite;
    }
    return kOk;
}
