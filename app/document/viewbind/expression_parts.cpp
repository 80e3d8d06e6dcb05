/*
 * Reads the parts of an expression list at fixed byte offsets and appends parts through the
 * expression library, so that single parts can be copied from one list to another. The table and
 * first-field queries walk a part's code with a callback; a nonzero result from the callback ends
 * the walk.
 */
#include "expression_parts.h"

#include <cstring>

#include "schema.h"
#include "vlmrexpr.h"

namespace viewbind {
namespace {

uint32_t Word(const ExpressionList* list, uint32_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(list) + offset, 4);
    return v;
}

// The id follows one leading operand byte and so may be unaligned, which is why it is copied out
// rather than read through a cast.
uint32_t RefField(const uint8_t* operands) {
    uint32_t id = 0;
    std::memcpy(&id, operands + 1, 4);
    return id;
}

struct TableWalk {
    DocumentRecord* doc;
    uint16_t table;
};

int NoteTable(uint8_t* operands, void* user) {
    auto* walk = static_cast<TableWalk*>(user);
    const uint32_t id = RefField(operands);
    uint16_t table = FieldIdTable(id);
    if (table == kTableCalculated || table == kTablePlacedCalc) table = schema::FldOwnerTable(walk->doc, id);
    if (table == 0 || table > 255) {
        walk->table = kPartSeveralTables;
        return 1;
    }
    // References to tables 3 and 3 leave 3. References to 3 and 5 give kPartSeveralTables, and the
    // walk ends there so that no later reference can replace it.
    if (walk->table != kPartNoTable && walk->table != table) {
        walk->table = kPartSeveralTables;
        return 1;
    }
    walk->table = table;
    return 0;
}

int TakeFirst(uint8_t* operands, void* user) {
    *static_cast<uint32_t*>(user) = RefField(operands);
    return 1;
}

}  // namespace

uint32_t ListPartCount(const ExpressionList* list) { return list ? Word(list, kListCountOffset) : 0; }

ListPart ListPartAt(const ExpressionList* list, uint32_t n) {
    // The code is stored as an offset from the start of the list. The returned pointer therefore
    // lies inside the list and holds only while that list is neither changed nor freed.
    const uint32_t at = kListPartsOffset + n * kListPartSize;
    return {reinterpret_cast<const uint8_t*>(list) + Word(list, at), Word(list, at + 12), Word(list, at + 4),
            Word(list, at + 8), Word(list, at + 16)};
}

int ListAppendPart(ExpressionList** list, const ListPart& part) {
    if (!*list) {
        if (const int r = exprCreateS(list); r != 0) return r;
    }
    return exprAddS(part.code, part.codeLength, part.valueType, part.valueLength, part.ascending, list);
}

int ListAppendBlock(ExpressionList** list, const uint8_t* block) {
    // A null block counts as success and does not create the list.
    if (!block) return 0;
    uint16_t length = 0;
    uint32_t type = 0, size = 0;
    std::memcpy(&length, block + kFormulaCodeLengthAt, 2);
    std::memcpy(&type, block + kFormulaResultTypeAt, 4);
    std::memcpy(&size, block + kFormulaResultSizeAt, 4);
    return ListAppendPart(list, {FormulaCode(block), length, type, size, 1});
}

int ListAppendAll(ExpressionList** list, const ExpressionList* from) {
    // If a part fails, the ones appended before it stay in *list.
    for (uint32_t n = 0; n < ListPartCount(from); ++n)
        if (const int r = ListAppendPart(list, ListPartAt(from, n)); r != 0) return r;
    return 0;
}

uint16_t CodeTable(DocumentRecord* doc, const uint8_t* code) {
    TableWalk walk{doc, kPartNoTable};
    if (code) exprFindFld(const_cast<uint8_t*>(code), &NoteTable, &walk);
    return walk.table;
}

uint32_t CodeFirstField(const uint8_t* code) {
    uint32_t id = 0;
    if (code) exprFindFld(const_cast<uint8_t*>(code), &TakeFirst, &id);
    return id;
}

}  // namespace viewbind
