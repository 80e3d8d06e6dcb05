// AlterTable of ODBC tables: fields added with ALTER TABLE ADD and removed
// with ALTER TABLE DROP, the table's fields read again afterwards.
#include <cstring>
#include <string>
#include <vector>

#include "ddl_columns.h"
#include "field_names.h"
#include "key_columns.h"
#include "odbc_slots.h"
#include "qengine.h"
#include "record_rows.h"
#include "sql_names.h"
#include "table_columns.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

constexpr uint32_t kDeletedField = 0xFFFFFFFFu;  // value type of an entry that deletes its old field
constexpr uint32_t kNewField = 0xFFFFFFFFu;      // old index of an entry that adds a field
constexpr int kErrNoSuchField = -1039;

struct AlterPlan {
    std::vector<size_t> deleted;               // old field indexes
    std::vector<FieldDescriptor> added;        // new fields, in entry order
    bool changesOldFields = false;             // a rename or retype: needs a rebuild
};

bool SameField(const FieldDescriptor& a, const FieldDescriptor& b) {
    return a.valueType == b.valueType && a.declaredLength == b.declaredLength &&
           std::strncmp(a.name, b.name, sizeof a.name) == 0;
}

int PlanChanges(const OdbcTableRecord& t, size_t count, const FieldDescriptor* entries, AlterPlan& plan) {
    const size_t old = t.fields.size();
    for (size_t i = 0; i < count; ++i) {
        const FieldDescriptor& e = entries[i];
        if (e.valueType == kDeletedField) {
            if (e.nativePosition >= old) return kErrNoSuchField;
            plan.deleted.push_back(e.nativePosition);
        } else if (e.nativePosition == kNewField) {
            FieldDescriptor f = e;
            // Names are folded as the data source folds unquoted names.
            for (char* p = f.name; *p; ++p) {
                if (t.connection->quotedIdentifierCase == SQL_IC_UPPER && *p >= 'a' && *p <= 'z') *p -= 32;
                if (t.connection->quotedIdentifierCase == SQL_IC_LOWER && *p >= 'A' && *p <= 'Z') *p += 32;
            }
            plan.added.push_back(f);
        } else if (e.nativePosition >= old) {
            return kErrNoSuchField;
        } else if (!SameField(t.fields[e.nativePosition], e)) {
            plan.changesOldFields = true;
        }
    }
    if (old - plan.deleted.size() + plan.added.size() == 0) return kErrNoFields;
    return kOk;
}

// One statement with every definition in parentheses; a data source that
// refuses it gets one statement per field.
int AddColumns(OdbcTableRecord& t, const std::vector<FieldDescriptor>& added) {
    OdbcConnection& c = *t.connection;
    const std::string head = "ALTER TABLE " + QualifiedName(t) + " ADD ";
    std::vector<std::string> definitions;
    for (size_t i = 0; i < added.size(); ++i) {
        bool pair = i + 1 < added.size();
        std::string d = ToSourceText(c, ColumnDefinition(c, added.data(), added.size(), i, pair, false));
        if (!d.empty() && d.back() == ',') d.pop_back();
        if (d.empty()) return kErrNotSupported;
        definitions.push_back(d);
        if (pair) ++i;
    }
    std::string joined;
    for (const std::string& d : definitions) joined += (joined.empty() ? "" : ",") + d;
    if (definitions.size() > 1 && ExecuteText(&c, head + "(" + joined + ")") == kOk) return kOk;
    TakeLastErrorText();
    for (const std::string& d : definitions)
        if (const int r = ExecuteText(&c, head + d); r != kOk) return r;
    return kOk;
}

int DropColumns(OdbcTableRecord& t, const std::vector<size_t>& deleted) {
    const OdbcConnection& c = *t.connection;
    const SourceTypes types = SourceTypesOf(c);
    for (size_t index : deleted) {
        const std::string column = ToSourceText(
            c, FieldColumnRef(t.fields.data(), t.fields.size(), index, types, c.quote, !IsProductS72(SubjectOf(c)), ""));
        if (column.empty()) continue;
        if (const int r = ExecuteText(t.connection, "ALTER TABLE " + QualifiedName(t) + " DROP " + column); r != kOk)
            return r;
    }
    return kOk;
}

// The table's fields as the data source now has them.
int ReloadFields(OdbcTableRecord& t) {
    std::vector<FieldDescriptor> fields;
    uint32_t flags = 0;
    if (const int r = ReadTableColumns(t.connection, {t.qualifier, t.owner, t.table}, fields, &flags); r != kOk)
        return r;
    t.fields = std::move(fields);
    t.head.fieldCount = static_cast<uint32_t>(t.fields.size());
    t.head.fields = t.fields.data();
    t.longFieldCount = 0;
    for (const FieldDescriptor& f : t.fields)
        if (f.valueType == kValueMemo || f.valueType == kValuePicture) ++t.longFieldCount;
    if (t.keyMode == kKeyColumnsKnown) MatchKeyFields(t);
    t.head.recordSize = DataBuffRecSize(&t.head);
    return kOk;
}

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int AlterTable(OdbcTableRecord** handleVar, SlotWord count, const FieldDescriptor* changes) {
    if (!handleVar || !*handleVar || count < 0 || (count > 0 && !changes)) return kErrBadArgument;
    OdbcTableRecord& t = **handleVar;
    OdbcConnection& c = *t.connection;
    const OdbcTypeEntry* entry = EntryForConnection(c);
    if (IsGroupwareSqlType(SubjectOf(c)) || (entry && entry->kind == kKindFileDriver)) return kErrBadArgument;
    if (IsTableOpenElsewhere(&t)) return kErrOpenElsewhere;
    if (ReadOnlySetting() || !t.ownedByUser || t.readOnly) return kErrNotAllowed;
    AlterPlan plan;
    if (const int r = PlanChanges(t, static_cast<size_t>(count), changes, plan); r != kOk) return r;
    // Renamed or retyped fields need the table rebuilt, which this driver
    // does not do yet: refused before anything changes.
    if (plan.changesOldFields || (!plan.added.empty() && !plan.deleted.empty())) return kErrNotSupported;
    ReleaseTableSlots(&c, &t);
    int r = kOk;
    if (!plan.added.empty()) r = AddColumns(t, plan.added);
    else if (!plan.deleted.empty()) r = DropColumns(t, plan.deleted);
    // Read the fields again in every case: a DROP that failed half-way has
    // already removed the fields before it.
    const int reload = ReloadFields(t);
    CloseAllStatements(&c);
    if (r == -6046) r = -6053;
    return r != kOk ? r : reload;
}
