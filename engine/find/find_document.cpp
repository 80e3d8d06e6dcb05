// Tables and fields of a document by id, and names of condition formulas.
#include "find/find_document.h"

#include <cstring>
#include <string>

#include "platform/win_text.h"
#include "qengine.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

constexpr size_t kMaxFieldNameLength = 65;
constexpr char kNoFieldReference[] = "NO_FIELD_REFERENCE";

// The id follows a type byte and may be unaligned, so it is copied out instead of read through a
// pointer.
uint32_t RefId(const uint8_t* operands) {
    uint32_t id;
    std::memcpy(&id, operands + 1, 4);
    return id;
}

bool OrdinaryTable(uint16_t t) { return t >= 1 && t <= 255; }

struct OtherTableWalk {
    uint16_t table;
    const DocumentRecord* doc;
    int depth;
};

// Stops with 1 at a field of an ordinary table other than the given one. A calculated field is
// followed into its own formula: for table 3, a calculation that uses a field of table 5 also
// gives 1. The depth limit ends the walk when calculations refer to each other in a circle.
int OtherTableRef(uint8_t* operands, void* user) {
    auto* w = static_cast<OtherTableWalk*>(user);
    const uint32_t id = ResolvePlaced(w->doc, RefId(operands));
    const uint16_t t = FieldIdTable(id);
    if (OrdinaryTable(t)) return t != w->table ? 1 : 0;
    if (t != kTableCalculated || w->depth > 16) return 0;
    const uint8_t* code = CalcCode(w->doc, id);
    if (!code) return 0;
    OtherTableWalk inner{w->table, w->doc, w->depth + 1};
    return exprFindFld(const_cast<uint8_t*>(code), OtherTableRef, &inner);
}

// Stops at a calculated field whose formula carries either of the two flags. Placed calculations
// are resolved first, so they are judged by the field they show.
int UnusableCalcRef(uint8_t* operands, void* user) {
    const auto* doc = static_cast<const DocumentRecord*>(user);
    const uint32_t id = ResolvePlaced(doc, RefId(operands));
    if (FieldIdTable(id) != kTableCalculated) return 0;
    const FieldRecord* f = FieldById(doc, id);
    return f && f->formula && (FormulaFlags(f->formula) & (kFormulaNotPerRecord | kFormulaAsWhole)) ? 1 : 0;
}

// Stops (1) at a field that is not a variable field.
int NonVariableRef(uint8_t* operands, void* user) {
    const auto* doc = static_cast<const DocumentRecord*>(user);
    return FieldIdTable(ResolvePlaced(doc, RefId(operands))) != kTableVariable ? 1 : 0;
}

// Needs two characters, so a single quote mark is left as it is.
std::string Unquoted(const char* name) {
    std::string s(name);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// An open table's driver decides whether two names match; without it the comparison ignores case.
bool SameFieldName(const TableRecord* t, const char* a, const char* b) {
    if (TableIsOpen(t)) return XCmpFldNm(static_cast<int>(t->typeIndex), 0, a, b) == 1;
    return lstrcmpiA(a, b) == 0;
}

// Field id of a name in one table, or 0.
uint32_t FieldInTable(const TableRecord* t, uint16_t table, const char* name) {
    // The limit applies to the name before its quotes are removed, so a quoted name can have at
    // most 63 characters.
    if (!t || !t->fields || std::strlen(name) > kMaxFieldNameLength) return 0;
    const std::string plain = Unquoted(name);
    const bool special = table == kTableCalculated || table == kTableVariable;
    for (uint16_t i = 0; i < t->fieldCount; ++i) {
        const char* candidate = t->fields[i].name;
        if (!candidate[0]) continue;
        // Calculated and variable fields belong to no driver, so their names are compared without
        // regard to case.
        const bool same = special ? lstrcmpiA(candidate, plain.c_str()) == 0 : SameFieldName(t, plain.c_str(), candidate);
        if (same) return MakeFieldId(table, static_cast<uint16_t>(i + 1));
    }
    return 0;
}

// Calculated fields win over variable fields, and both win over table fields of the same name.
// Only a name found in two ordinary tables is refused.
uint32_t FieldInDocument(const DocumentRecord* doc, const char* name) {
    if (uint32_t id = FieldInTable(doc->calcTable, kTableCalculated, name)) return id;
    if (uint32_t id = FieldInTable(doc->variableTable, kTableVariable, name)) return id;
    uint32_t found = 0;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        if (uint32_t id = FieldInTable(TableById(doc, t), t, name)) {
            if (found) return 0;  // ambiguous
            found = id;
        }
    }
    return found;
}

}  // namespace

// Table numbers count from 1. Calculated and placed ids share one table record, so a placed id has
// to pass through ResolvePlaced before its index can be used with it.
TableRecord* TableById(const DocumentRecord* doc, uint16_t table) {
    if (!doc || table == kTableNone || table == kTableUnused) return nullptr;
    if (table == kTableCalculated || table == kTablePlacedCalc) return doc->calcTable;
    if (table == kTableVariable) return doc->variableTable;
    if (table <= doc->tableCount && doc->tables) return doc->tables[table - 1];
    return nullptr;
}

// Turns the id of a placed calculation into that of the calculated field behind it. Other ids, and
// placed ones outside the instance list, come back unchanged.
uint32_t ResolvePlaced(const DocumentRecord* doc, uint32_t fieldId) {
    if (FieldIdTable(fieldId) != kTablePlacedCalc || !doc || !doc->calcInstances) return fieldId;
    const uint16_t n = FieldIdIndex(fieldId);
    if (n == 0 || n > doc->calcInstances->count) return fieldId;
    return doc->calcInstances->entries[n - 1].calculatedField;
}

// The result points into the table's own field array. Index 0 and indexes beyond the field count
// give null.
FieldRecord* FieldById(const DocumentRecord* doc, uint32_t fieldId) {
    fieldId = ResolvePlaced(doc, fieldId);
    TableRecord* t = TableById(doc, FieldIdTable(fieldId));
    const uint16_t index = FieldIdIndex(fieldId);
    if (!t || !t->fields || index == 0 || index > t->fieldCount) return nullptr;
    return &t->fields[index - 1];
}

// Gives null for a formula flagged as not per record as well as for a missing one, so callers
// can't tell the two apart.
const uint8_t* CalcCode(const DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FieldById(doc, fieldId);
    if (!f || !f->formula || (FormulaFlags(f->formula) & kFormulaNotPerRecord)) return nullptr;
    return FormulaCode(f->formula);
}

// Answers 0 when the table is closed or the driver fails, while ResolveName assumes 1 in the same
// cases. TableIsOpen has to be asked first because the engine table is used right after it.
int TableCaseSensitive(const DocumentRecord* doc, uint16_t table) {
    if (!OrdinaryTable(table)) return 0;
    const TableRecord* t = TableById(doc, table);
    int sensitive = 0;
    if (!TableIsOpen(t) || XGetCaseSensitivity(t->engineTable, &sensitive) != 0) return 0;
    return sensitive ? 1 : 0;
}

bool FormulaRefersToOtherTable(const uint8_t* code, uint16_t table, const DocumentRecord* doc) {
    OtherTableWalk walk{table, doc, 0};
    return exprFindFld(const_cast<uint8_t*>(code), OtherTableRef, &walk) != 0;
}

// Holds when the walk meets no field outside the variable table.
bool FormulaSameForEveryRecord(const uint8_t* code, const DocumentRecord* doc) {
    return exprFindFldSpecial(const_cast<uint8_t*>(code), NonVariableRef, const_cast<DocumentRecord*>(doc)) == 0;
}

bool FormulaUsesUnusableCalc(const uint8_t* code, const DocumentRecord* doc) {
    return exprFindFld(const_cast<uint8_t*>(code), UnusableCalcRef, const_cast<DocumentRecord*>(doc)) != 0;
}

// Resolves a name in one of three ways: in the qualifier's table, in the single table of the
// context, or across the whole document. Returns -3 for an unknown table and -2 for an unknown or
// ambiguous field, and sets the outputs only on success.
int ResolveName(const char* qualifier, const char* name, uint32_t* fieldId, uint32_t* valueType, uint32_t* length,
                uint32_t* caseSensitive, void* context) {
    const auto* c = static_cast<const NameContext*>(context);
    const DocumentRecord* doc = c->doc;
    uint32_t id = 0;
    // A qualifier made of just two quote marks counts as none.
    if (qualifier && qualifier[0] && std::strcmp(qualifier, "\"\"") != 0) {
        const std::string tableName = Unquoted(qualifier);
        uint16_t table = 0;
        for (uint16_t t = 1; t <= doc->tableCount && !table; ++t)
            if (const TableRecord* r = TableById(doc, t); r && lstrcmpiA(r->displayName, tableName.c_str()) == 0)
                table = t;
        if (!table) return -3;
        id = FieldInTable(TableById(doc, table), table, name);
    } else if (c->oneTable) {
        id = FieldInTable(TableById(doc, c->table), c->table, name);
    } else if (lstrcmpiA(name, kNoFieldReference) == 0) {
        id = kNoFieldId;
    } else {
        id = FieldInDocument(doc, name);
    }
    if (!id) return -2;
    if (id == kNoFieldId) {
        if (c->oneTable) return -2;
        *fieldId = id;
        *valueType = kValueText;
        *length = 1;
        *caseSensitive = 0;
        return 0;
    }
    const FieldRecord* f = FieldById(doc, id);
    if (!f) return -2;
    // In one-table mode a qualifier may have led to another table, which is refused here. The id
    // handed out is then the field's remapId, so the case rule below follows the remapped table,
    // while type and length still come from the field found.
    if (c->oneTable) {
        if (FieldIdTable(id) != c->table) return -2;
        id = f->remapId;
    }
    const uint16_t table = FieldIdTable(id);
    if (OrdinaryTable(table)) {
        const TableRecord* t = TableById(doc, table);
        // Stays case-sensitive unless an open table's driver says otherwise.
        int sensitive = 1;
        if (TableIsOpen(t) && XGetCaseSensitivity(t->engineTable, &sensitive) != 0) sensitive = 1;
        *caseSensitive = sensitive ? 1 : 0;
    } else if (table == kTableCalculated && f->formula) {
        *caseSensitive = exprIsCaseSens(FormulaCode(f->formula)) == 1 ? 1 : 0;
    } else {
        *caseSensitive = 0;
    }
    *fieldId = id;
    *valueType = f->dataType & 0xFFFF;
    *length = f->storageSize;
    return 0;
}

}  // namespace qengine::find

// `documentRecord` must point to a DocumentRecord, as the cast cannot check it.
const uint8_t* FindCalcFieldCode(uint32_t fieldId, void* documentRecord) {
    return qengine::find::CalcCode(static_cast<const DocumentRecord*>(documentRecord), fieldId);
}
