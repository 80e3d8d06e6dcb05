// Which columns of a table the data source lets a change write.
#include "column_updatability.h"

#include <vector>

#include "field_mapping.h"
#include "record_rows.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

inline constexpr int kErrColumnAttribute = -7052;

// The fields that have a column of their own in the table's SELECT list,
// with that list; the time half of a timestamp pair shares its date's column.
std::vector<size_t> SelectedFields(const OdbcTableRecord& t, std::string& list) {
    const OdbcConnection& c = *t.connection;
    const SourceTypes types = SourceTypesOf(c);
    std::vector<size_t> fields;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        if (IsPairTime(t.fields.data(), t.fields.size(), i)) continue;
        const std::string ref = FieldColumnRef(t.fields.data(), t.fields.size(), i, types, c.quote, true, "");
        if (ref.empty()) continue;
        if (!list.empty()) list += ",";
        list += ToSourceText(c, ref);
        fields.push_back(i);
    }
    return fields;
}

}  // namespace

int ReadColumnUpdatability(OdbcTableRecord& t, int attribute) {
    if (attribute != SQL_COLUMN_UPDATABLE) return kOk;
    std::string list;
    const std::vector<size_t> fields = SelectedFields(t, list);
    if (fields.empty()) return kOk;
    OdbcStatementSlot* slot = GetFreeStatementSlot(t.connection);
    if (!slot) return kErrInvalidHandle;
    slot->useMark = 1;
    int status = PrepareText(slot, "SELECT " + list + " FROM " + QualifiedName(t));
    for (size_t n = 0; status == kOk && n < fields.size(); ++n) {
        SQLLEN updatable = SQL_ATTR_READWRITE_UNKNOWN;
        const SQLRETURN r = SQLColAttribute(slot->statement, static_cast<SQLUSMALLINT>(n + 1), SQL_DESC_UPDATABLE,
                                            nullptr, 0, nullptr, &updatable);
        if (!SQL_SUCCEEDED(r)) {
            status = StatementFailure(r, slot->statement, kErrColumnAttribute);
            break;
        }
        FieldDescriptor& f = t.fields[fields[n]];
        if (updatable == SQL_ATTR_READONLY) f.flags = 1;
        else if (!(f.flags & 1)) f.flags = 0;
    }
    // The time half of a timestamp pair is written with its date half.
    for (size_t i = 1; i < t.fields.size(); ++i)
        if (IsPairTime(t.fields.data(), t.fields.size(), i)) t.fields[i].flags = t.fields[i - 1].flags;
    ReleaseStatementSlot(slot);  // closes, unbinds and resets the statement
    return status;
}

}  // namespace lqodbc
