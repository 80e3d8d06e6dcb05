/*
 * Builds, copies and inspects sort lists, which are expression lists with one part per key and a
 * direction word inside each part. Size and stored form come from the list block functions that
 * finds use too. Lists returned here belong to the caller and are freed with exprDelS.
 */
#include "sort_list.h"

#include <cstring>

#include "byte_order.h"
#include "expression_parts.h"
#include "find_compile.h"
#include "find_section.h"
#include "formulas.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace sorts {
namespace {

// Offset of key i's direction word inside the list block.
uint32_t DirectionOffset(uint32_t key) { return kListPartsOffset + key * kListPartSize + 16; }

}  // namespace

uint32_t SortListSize(const ExpressionList* sort) { return finds::ListBlockSize(sort); }

int SortListWrite(const ExpressionList* sort) { return finds::ListBlockWrite(sort); }

ExpressionList* SortListFromFields(DocumentRecord* doc, const uint32_t* fieldIds, uint32_t count,
                                   const uint32_t* directions, uint32_t directionCount) {
    // An empty direction array is refused because the last entry is repeated for the remaining
    // keys: with 3 keys and 2 directions, the keys take entries 0, 1 and 1.
    if (!doc || !fieldIds || count == 0 || !directions || directionCount == 0) return nullptr;
    ExpressionList* sort = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // Compiled against the document: the key names the field by its
        // whole id, so that keys on related tables keep their table.
        uint8_t* block = schema::FormulaForField(doc, fieldIds[i], 0);
        bool added = false;
        if (block) {
            viewbind::ListPart part{FormulaCode(block), bytes::Get16(block + kFormulaCodeLengthAt),
                                    bytes::Get32(block + kFormulaResultTypeAt),
                                    bytes::Get32(block + kFormulaResultSizeAt), 0};
            part.ascending = directions[i < directionCount ? i : directionCount - 1];
            added = viewbind::ListAppendPart(&sort, part) == 0;
            // Freed only after the append, since the part's code pointer leads into this block.
            schema::FormulaFree(block);
        }
        if (!added) {
            // One key that fails gives up the whole sort, so a shortened list is never returned.
            if (sort) exprDelS(sort);
            return nullptr;
        }
    }
    return sort;
}

ExpressionList* SortListCopy(const ExpressionList* sort) {
    ExpressionList* copy = nullptr;
    // Null comes back for a failed copy and also when nothing was appended, so callers compare
    // with the source to tell the two apart.
    if (viewbind::ListAppendAll(&copy, sort) != 0 && copy) {
        exprDelS(copy);
        return nullptr;
    }
    return copy;
}

uint32_t SortListKeyCount(const ExpressionList* sort) { return viewbind::ListPartCount(sort); }

uint32_t SortListKeyField(const ExpressionList* sort, uint32_t key) { return finds::FindExprFieldAt(sort, key); }

uint32_t SortListKeyDirection(const ExpressionList* sort, uint32_t key) {
    if (key >= SortListKeyCount(sort)) return kAscending;
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(sort) + DirectionOffset(key), 4);
    return word;
}

bool SortListSetDirection(ExpressionList* sort, uint32_t key, uint32_t direction) {
    if (key >= SortListKeyCount(sort)) return false;
    // Overwrites the word in place; the list keeps its size and address, and everyone holding it
    // sees the new direction.
    std::memcpy(reinterpret_cast<uint8_t*>(sort) + DirectionOffset(key), &direction, 4);
    return true;
}

// Stops at the first key outside the main table and reports that key's table. Keys that use no
// table pass, and without a document nothing is checked.
int SortKeysOnTable(DocumentRecord* doc, const ExpressionList* keys, uint16_t mainTable, uint16_t* table) {
    if (table) *table = 0;
    for (uint32_t i = 0; doc && i < SortListKeyCount(keys); ++i) {
        uint16_t own = viewbind::CodeTable(doc, viewbind::ListPartAt(keys, i).code);
        // A key over several tables is charged to its first field's table.
        if (own == viewbind::kPartSeveralTables) {
            const uint32_t field = SortListKeyField(keys, i);
            own = FieldIdTable(field) >= kTablePlacedCalc ? schema::FldOwnerTable(doc, field) : FieldIdTable(field);
        }
        if (own == viewbind::kPartNoTable || own == mainTable) continue;
        if (table) *table = own;
        return kMsgKeysOutsideMainTable;
    }
    return 0;
}

}  // namespace sorts
