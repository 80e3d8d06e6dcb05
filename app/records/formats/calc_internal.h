// What the files of the calculated-field evaluation share: the words of a
// formula block and the evaluation of a block into a value buffer.
#pragma once

#include <cstdint>

#include "byte_order.h"
#include "calc_eval.h"
#include "document_records.h"
#include "formula_block.h"
#include "vlmrexpr.h"

namespace records::calc {

// Calculated fields may refer to calculated fields this deep (a cycle the
// calculation order let through ends here with an error).
inline constexpr int kMaxNesting = 32;
// Room for a nested text result.
inline constexpr uint32_t kNestedTextRoom = 4096;

inline bool Computed(uint16_t table) { return table == kTableCalculated || table == kTablePlacedCalc; }
inline uint8_t FlagsOf(const uint8_t* formula) { return FormulaFlags(formula); }
inline uint16_t CodeLength(const uint8_t* formula) { return bytes::Get16(formula + kFormulaCodeLengthAt); }
inline uint32_t ResultSize(const uint8_t* formula) { return bytes::Get32(formula + kFormulaResultSizeAt); }
inline uint32_t ResultType(const uint8_t* formula) { return bytes::Get32(formula + kFormulaResultTypeAt); }
// The summary state kept behind the code (null when the formula has none).
inline uint8_t* SummaryState(uint8_t* formula) {
    const uint16_t length = bytes::Get16(formula + kFormulaExtraLengthAt);
    const uint16_t offset = bytes::Get16(formula + kFormulaExtraOffsetAt);
    return length && offset ? formula + offset : nullptr;
}
inline bool Evaluable(const uint8_t* formula) {
    return formula && CodeLength(formula) && !(FlagsOf(formula) & kFormulaInvalid);
}
inline bool SummarisesRecords(const uint8_t* formula) { return schema::FormulaSummarisesRecords(formula); }

// The calculated field a reference names (a placed instance names its
// calculated field), or null.
FieldRecord* CalculatedField(DocumentRecord* doc, uint32_t id);
// A text or fixed-size result after the null-flag byte of `out` (a text cut
// to the room and terminated); false when it has no place there.
bool CopyResult(const ExprResult& result, uint8_t* out, int size);
// Evaluates a block with the context into a value buffer (see
// CalcEvalIntoBuffer); for a row of the current view at the formula's
// evaluation table, with the memo list emptied afterwards.
int EvaluateInto(const uint8_t* formula, CalcContext* context, void* destination, int size);
int EvaluateForRow(const uint8_t* formula, void* row, void* destination, int size);

}  // namespace records::calc
