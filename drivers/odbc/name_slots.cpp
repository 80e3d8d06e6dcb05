// The engine's name slots: checking, comparing field names and telling key
// fields and type changes apart.
#include <cstring>

#include "field_mapping.h"
#include "field_names.h"
#include "odbc_slots.h"
#include "sql_names.h"
#include "table_handles.h"

namespace lqodbc {
namespace {

// Naming rules taken from a type's table entry, for ChkFldName when it has no connection to ask.
NamingValues NamingOfEntry(const OdbcTypeEntry& e) {
    NamingValues n;
    n.quote = e.quote;
    // Zero is none of ODBC's SQL_IC_ values, so an unset case rule becomes 3, SQL_IC_SENSITIVE.
    n.identifierCase = e.identifierCase ? e.identifierCase : 3;
    n.quotedIdentifierCase = e.quotedIdentifierCase ? e.quotedIdentifierCase : 3;
    n.separator = e.qualifierSeparator;
    n.maxQualifier = e.maxQualifierName;
    n.maxOwner = e.maxOwnerName;
    // A table or column limit of zero or less gets a default: maxColumnName 0 gives 32, while 128
    // stays 128. Qualifier and owner limits pass through unchanged, even when 0.
    n.maxTable = e.maxTableName > 0 ? e.maxTableName : 260;
    n.maxColumn = e.maxColumnName > 0 ? e.maxColumnName : 32;
    n.fileBased = e.kind == kKindFileDriver;
    n.hasBit = e.typeFlags[0] != 0;
    n.hasDate = e.typeFlags[1] != 0;
    n.hasTime = e.typeFlags[2] != 0;
    n.hasNumeric = e.numericMark != 0;
    return n;
}

constexpr int kLanguageGroupwareSource = 4;

}  // namespace
}  // namespace lqodbc

using namespace lqodbc;

VLMR_EXPORT int ChkFldName(SlotWord typeCode, OdbcConnection* c, SlotWord, char* name, SlotWord kind,
                           const FieldDescriptor* field) {
    if (!name) return kErrBadArgument;
    // The type code must be known even when a connection supplies the naming rules.
    const int index = FindTypeEntry(static_cast<int>(typeCode));
    if (index < 0) return kErrNoDataSource;
    const NamingValues n = c ? NamingOf(*c) : NamingOfEntry(Driver().types[static_cast<size_t>(index)]);
    // CheckName works on a copy, so the caller's buffer keeps its text when the check fails.
    std::string checked = name;
    static const std::vector<std::string> kNoKeywords;
    const int r = CheckName(n, c ? c->keywords : kNoKeywords, checked, static_cast<int>(kind), field);
    // The checked name is never longer than the given one.
    if (r == kOk && checked.size() <= std::strlen(name)) std::memcpy(name, checked.c_str(), checked.size() + 1);
    return r;
}

// Returns 1 for equal names, unlike strcmp; a null name or unknown type gives 0. "Name" and "NAME"
// are equal only where the type's entry says SQL_IC_MIXED.
VLMR_EXPORT int CmpFldNm(SlotWord typeCode, OdbcConnection*, const char* a, const char* b) {
    if (!a || !b) return 0;
    const int index = FindTypeEntry(static_cast<int>(typeCode));
    if (index < 0) return 0;
    const bool mixed = Driver().types[static_cast<size_t>(index)].identifierCase == SQL_IC_MIXED;
    return (mixed ? EqualNoCase(a, b) : std::strcmp(a, b) == 0) ? 1 : 0;
}

// `field` is the field's index in the table's descriptors.
VLMR_EXPORT int IsKeyField(OdbcTableRecord* t, SlotWord field) {
    // KeyColumnRecord::fieldIndex starts at -1, so a negative field must not reach the loop, where
    // it could match.
    if (!t || field < 0 || static_cast<size_t>(field) >= t->fields.size()) return 0;
    for (const KeyColumnRecord& k : t->keys)
        if (k.fieldIndex == field) return 1;
    return 0;
}

VLMR_EXPORT int IsFieldTypeModifiable(OdbcConnection* c, SlotWord valueType, SlotWord) {
    if (!c) return 1;
    const std::string groupware = OwnString(kLanguageGroupwareSource).substr(0, 80);
    // OwnString gives "" for a missing text, which would otherwise equal an empty data source
    // name.
    if (!groupware.empty() && EqualNoCase(c->dataSourceName, groupware) &&
        (valueType == kValueMemo || valueType == kValuePicture))
        return 0;
    return 1;
}
