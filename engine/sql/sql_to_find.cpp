// SQLToFnd: the WHERE condition of a statement over the tables of a
// document the caller holds, made into a formula find.
#include <algorithm>
#include <cstring>
#include <string>

#include "document_records.h"
#include "find/find_document.h"
#include "find/find_formula.h"
#include "qengine_sql.h"
#include "sql_parser.h"
#include "vlmrexpr.h"

namespace qengine::sql {
namespace {

constexpr SlotWord kTablePropertyBaseName = 7;

struct DocumentWalk {
    SqlParse* parse;
    const DocumentRecord* doc;
    uint16_t table;
    const uint8_t* code;
    std::vector<size_t> needlessTests;  // where not-blank tests start that may go
};

// Whether a column of the value type meets the parser's hint: then its
// comparison alone rejects a blank value and its not-blank test is needless.
bool HintHolds(uint8_t hint, uint32_t type) {
    type = static_cast<uint8_t>(type);  // as the field operation holds it
    return (hint == kGuardImpliedForText && type == kValueText) ||
           (hint == kGuardImpliedForNumber && type == kValueNumber);
}

// Takes out the not-blank tests found needless, last first (the places
// of the earlier ones stay as they are).
void DropNeedlessTests(std::vector<uint8_t>& code, std::vector<size_t>& starts) {
    std::sort(starts.begin(), starts.end());
    for (auto at = starts.rbegin(); at != starts.rend(); ++at) {
        const auto first = code.begin() + static_cast<std::ptrdiff_t>(*at);
        code.erase(first, first + static_cast<std::ptrdiff_t>(kNotBlankTestSize));
    }
}

// One column reference: resolved by the find's own name rules against the
// document table its qualifier names (any table without one).
int ResolveReference(uint8_t* operands, void* user) {
    auto* w = static_cast<DocumentWalk*>(user);
    uint32_t operand;
    std::memcpy(&operand, operands + 1, 4);
    const uint8_t hint = operands[0];
    const ColumnNode* node = w->parse->ColumnOf(operand);
    if (!node || node->kind != kColumnSingle) return kSyntaxError;
    const char* qualifier = nullptr;
    if (node->table != kNoQualifierTable) {
        // Known tables come first, in the document's order.
        const auto& tables = w->parse->tables();
        if (node->table >= tables.size() || tables[node->table].kind != kTableNamed ||
            node->table >= w->doc->tableCount)
            return kSyntaxError;
        qualifier = w->doc->tables[node->table]->displayName;
    }
    find::NameContext names{w->doc, w->table, 0};
    uint32_t id = 0, type = 0, length = 0, caseSensitive = 0;
    if (const int r = find::ResolveName(qualifier, node->name.c_str(), &id, &type, &length, &caseSensitive, &names);
        r != 0)
        return r;
    const auto size = static_cast<uint16_t>(length);
    operands[0] = static_cast<uint8_t>(type);
    std::memcpy(operands + 1, &id, 4);
    std::memcpy(operands + 5, &size, 2);
    if (hint != kGuardNeeded && HintHolds(hint, type))
        w->needlessTests.push_back(static_cast<size_t>(operands - 1 - w->code));
    return 0;
}

int CaseOfField(uint32_t fieldId, uint32_t* caseSensitive, void* doc) {
    *caseSensitive = static_cast<uint32_t>(
        find::TableCaseSensitive(static_cast<const DocumentRecord*>(doc), FieldIdTable(fieldId)));
    return 0;
}

// The name a table's driver gives it beside the document's (property 7).
std::string BaseName(const TableRecord* t) {
    SlotWord name = 0;
    if (!t || !TableIsOpen(t) ||
        XGetTableProperty(t->engineTable, kTablePropertyBaseName, reinterpret_cast<SlotWord>(&name)) != 0 || !name)
        return {};
    return reinterpret_cast<const char*>(name);
}

int ConvertStatement(DocumentRecord* doc, const char* text, uint16_t table, EngineFind** find) {
    SqlParse parse(text, kModeFind);
    try {
        for (uint16_t t = 0; t < doc->tableCount; ++t) {
            const TableRecord* record = doc->tables[t];
            std::string alias = BaseName(record);
            if (alias == record->displayName) alias.clear();
            parse.AddKnownTable(record->displayName, alias);
        }
    } catch (const std::bad_alloc&) {
        return kEngineOutOfMemory;
    }
    const int accepted = parse.Parse();
    if (parse.error()) return parse.error();
    if (accepted != 0) return kSyntaxError;
    if (!parse.hasWhere()) return 0;

    std::vector<uint8_t>& where = parse.whereCode();
    DocumentWalk walk{&parse, doc, table, where.data(), {}};
    if (const int r = exprFindFld(where.data(), ResolveReference, &walk); r != 0) return r;
    DropNeedlessTests(where, walk.needlessTests);
    exprSetCase(where.data(), CaseOfField, doc);
    *find = find::NewFormulaFind(where.data(), static_cast<uint16_t>(where.size()), nullptr);
    return *find ? 0 : kEngineOutOfMemory;
}

}  // namespace
}  // namespace qengine::sql

VLMR_EXPORT int SqlTableBaseName(const TableRecord* table, char* name, size_t size) {
    if (!name || size == 0) return 0;
    name[0] = 0;
    const std::string base = qengine::sql::BaseName(table);
    if (base.empty() || base == table->displayName || base.size() >= size) return 0;
    std::memcpy(name, base.c_str(), base.size() + 1);
    return 1;
}

VLMR_EXPORT int SQLToFnd(DocumentRecord* doc, const char* text, uint16_t table, EngineFind** find) {
    if (!doc || !text || !find) return kEngineBadArgument;
    *find = nullptr;
    return qengine::sql::ConvertStatement(doc, text, table, find);
}
