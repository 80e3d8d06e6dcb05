// Splitting an expression list by table: the parts that one table of a
// document can evaluate, and the set of tables they reach.
#include <cstring>
#include <vector>

#include "code_ops.h"
#include "expr_state.h"
#include "expression_list.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Stops calculated fields that refer back to themselves from recursing without end. Code nested
// deeper than this is ignored and neither accepts nor drops the part.
constexpr int kMaxCalcNesting = 16;  // calculated fields that refer to each other
constexpr uint32_t kLastRealTable = 255;

struct PartCheck {
    uint32_t table;
    const void* document;
    bool accepted = false;  // some reference belongs to the table
    bool dropped = false;   // some reference cannot be reached from it
    std::vector<uint32_t> reached;  // other tables the relation test reported
};

void CheckCode(const uint8_t* code, PartCheck& check, int nesting);

// The table number is the upper half of the id: 0x00030007 belongs to table 3. Calculated fields
// are judged by the fields in their own code; table 0 and numbers above 255 have no influence.
void CheckField(uint32_t fieldId, PartCheck& check, int nesting) {
    const uint32_t table = fieldId >> 16;
    if (table == kCalcFieldTable || table == kPlacedCalcFieldTable) {
        const ExpressionCallbackTable* callbacks = Callbacks();
        const uint8_t* code = callbacks && callbacks->calcFieldCode
                                  ? callbacks->calcFieldCode(fieldId, const_cast<void*>(check.document))
                                  : nullptr;
        if (code && nesting < kMaxCalcNesting) CheckCode(code, check, nesting + 1);
        return;
    }
    if (table == 0 || table > kLastRealTable) return;
    if (table == check.table) {
        check.accepted = true;
        return;
    }
    const ExpressionCallbackTable* callbacks = Callbacks();
    // Without a relation test, a field of any other table counts as reachable.
    if (!callbacks || !callbacks->tableReachTest) {
        check.accepted = true;
        return;
    }
    uint16_t reached = 0;
    if (callbacks->tableReachTest(check.table, fieldId, &reached) == 0) {
        check.dropped = true;
        return;
    }
    check.accepted = true;
    if (reached != check.table) check.reached.push_back(reached);
}

void CheckCode(const uint8_t* code, PartCheck& check, int nesting) {
    // Stepping by OpLength keeps operand bytes from being read as opcodes. The walk ends early
    // once the part is dropped, since nothing can reverse that.
    for (const uint8_t* p = code; *p != kOpEnd && !check.dropped; p += OpLength(p))
        if (*p == kOpField) CheckField(ReadCode<uint32_t>(p + 2), check, nesting);
}

// One byte per table, at index table number minus 1. Table 2 with 4 reached in a document of 5
// tables gives 0 1 0 1 0. The other bytes rely on zeroed memory, and duplicates in `reached` do no
// harm.
uint8_t* MakeTableSet(const PartCheck& check, const std::vector<uint32_t>& reached) {
    const auto* head = static_cast<const DocumentRecordHead*>(check.document);
    const uint32_t count = head ? head->tableCount : 0;
    auto* set = static_cast<uint8_t*>(dallocGFixed(count > 0 ? count : 1));
    if (!set) return nullptr;
    if (check.table >= 1 && check.table <= count) set[check.table - 1] = 1;
    for (uint32_t t : reached)
        if (t >= 1 && t <= count) set[t - 1] = 1;
    return set;
}

}  // namespace
}  // namespace expr

using namespace expr;

// If no part qualifies, the call still succeeds and `*newList` stays null. `*tableSet` is filled
// only when another table was reached, and stays null when kAllTables copies the whole list.
VLMR_EXPORT int exprExtractS(const ExpressionList* list, uint32_t tableId, ExpressionList** newList,
                             uint8_t** tableSet, const void* documentRecord) {
    if (tableSet) *tableSet = nullptr;
    if (!newList) return kExprOutOfMemory;
    *newList = nullptr;
    if (!list) return kExprOk;
    if ((tableId & 0xFFFF) == kAllTables) {
        *newList = CopyList(list);
        return *newList ? kExprOk : kExprOutOfMemory;
    }
    const uint32_t table = tableId & 0xFFFF;
    std::vector<uint32_t> reached;
    ExpressionList* result = nullptr;
    for (uint32_t i = 0; i < PartCount(list); ++i) {
        PartCheck check{table, documentRecord, false, false, {}};
        CheckCode(PartCode(list, i), check, 0);
        // A part without any field reference is never accepted, so constant expressions are left
        // out as well.
        if (!check.accepted || check.dropped) continue;
        const ListPart part = PartAt(list, i);
        // The list is created with the first accepted part. InsertPart is called directly so that
        // memo parts pass, and it replaces the source's code offset.
        if ((!result && exprCreateS(&result) != kExprOk) ||
            InsertPart(&result, UINT32_MAX, PartCode(list, i), part) != kExprOk) {
            exprDelS(result);
            return kExprOutOfMemory;
        }
        reached.insert(reached.end(), check.reached.begin(), check.reached.end());
    }
    if (tableSet && !reached.empty()) {
        PartCheck owner{table, documentRecord, false, false, {}};
        *tableSet = MakeTableSet(owner, reached);
        if (!*tableSet) {
            exprDelS(result);
            return kExprOutOfMemory;
        }
    }
    *newList = result;
    return kExprOk;
}
