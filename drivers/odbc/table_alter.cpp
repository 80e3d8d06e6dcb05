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
#include "table_rebuild.h"

namespace lqodbc {
namespace {


struct AlterPlan {
    std::vector<size_t> deleted;               // old field indexes
    std::vector<FieldDescriptor> added;        // new fields, in entry order
    bool changesOldFields = false;             // a rename or retype: needs a rebuild
};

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

// The product's statement for all the new columns; a data source that
// refuses it gets one statement per field (neither SQLite nor PostgreSQL
// takes "ADD (a,b)").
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
    bool eachAlone = false;
    const std::vector<std::string> statements = AddColumnStatements(SubjectOf(c), head, definitions, eachAlone);
    if (eachAlone) {
        for (const std::string& s : statements)
            if (const int r = ExecuteText(&c, s); r != kOk) return r;
        return kOk;
    }
    if (ExecuteText(&c, statements.front()) == kOk) return kOk;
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
    std::vector<uint8_t> filled;
    uint32_t flags = 0;
    if (const int r = ReadTableColumns(t.connection, {t.qualifier, t.owner, t.table}, fields, &flags, &filled);
        r != kOk)
        return r;
    t.fields = std::move(fields);
    t.filledBySource = std::move(filled);
    t.head.fieldCount = static_cast<uint32_t>(t.fields.size());
    t.head.fields = t.fields.data();
    t.longFieldCount = 0;
    for (const FieldDescriptor& f : t.fields)
        if (f.valueType == kValueMemo || f.valueType == kValuePicture) ++t.longFieldCount;
    if (t.keyMode == kKeyColumnsKnown) MatchKeyFields(t);
    t.head.recordSize = DataBuffRecSize(&t.head);
    ReadTextOrders(t);
    return kOk;
}



// What SQL_ALTER_TABLE says of ADD or DROP; a data source that cannot
// answer is asked to do it anyway.
bool AltersWith(OdbcConnection& c, uint32_t bit) {
    OdbcStatementSlot* slot = GetFreeStatementSlot(&c);
    if (!slot) return false;
    SQLHDBC dbc = SQL_NULL_HDBC;
    FindStatementBlock(&c, slot->statement, &dbc);
    uint32_t answer = 0;
    const int r = dbc ? GetInfoNumber(dbc, SQL_ALTER_TABLE, answer) : kErrInvalidHandle;
    return r != kOk || (answer & bit) != 0;
}

int Rebuild(OdbcTableRecord& t, const FieldDescriptor* entries, size_t count) {
    NewLayout layout;
    if (const int r = BuildNewLayout(t, entries, count, layout); r != kOk) return r;
    const int r = RebuildWithLayout(t, layout);
    const int reload = ReloadFields(t);
    return r != kOk ? r : reload;
}

// After a DROP that failed half-way: the fields still to delete, by name.
std::vector<FieldDescriptor> RemainingDeletions(const OdbcTableRecord& t, const std::vector<std::string>& names) {
    std::vector<FieldDescriptor> out;
    for (size_t i = 0; i < t.fields.size(); ++i)
        for (const std::string& n : names)
            if (EqualNoCase(t.fields[i].name, n)) {
                FieldDescriptor d{};
                d.valueType = kDeletedField;
                d.nativePosition = static_cast<uint32_t>(i);
                out.push_back(d);
            }
    return out;
}

int Alter(OdbcTableRecord& t, const FieldDescriptor* changes, size_t count) {
    OdbcConnection& c = *t.connection;
    AlterPlan plan;
    if (const int r = PlanChanges(t, count, changes, plan); r != kOk) return r;
    ReleaseTableSlots(&c, &t);
    const bool addsOnly = !plan.changesOldFields && plan.deleted.empty() && !plan.added.empty();
    const bool dropsOnly = !plan.changesOldFields && plan.added.empty() && !plan.deleted.empty();
    // ALTER TABLE keeps every other column as the data source made it, so it
    // is tried first; a data source that refuses it and says it cannot get
    // the table rebuilt.
    if (addsOnly) {
        const int r = AddColumns(t, plan.added);
        if (r == kOk || AltersWith(c, SQL_AT_ADD_COLUMN)) {
            const int reload = ReloadFields(t);
            return r != kOk ? r : reload;
        }
        TakeLastErrorText();
    }
    if (dropsOnly) {
        std::vector<std::string> names;
        for (size_t i : plan.deleted) names.emplace_back(t.fields[i].name);
        const int r = DropColumns(t, plan.deleted);
        TakeLastErrorText();
        // A DROP that failed half-way has already removed the fields before it.
        if (const int reload = ReloadFields(t); reload != kOk) return reload;
        if (r == kOk) return kOk;
        const std::vector<FieldDescriptor> rest = RemainingDeletions(t, names);
        return Rebuild(t, rest.data(), rest.size());
    }
    return Rebuild(t, changes, count);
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
    int r = Alter(t, changes, static_cast<size_t>(count));
    CloseAllStatements(&c);
    if (r == -6046) r = -6053;
    return r;
}
