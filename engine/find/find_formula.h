// Formula finds (kind 2): one compiled condition formula and an optional
// sort list in place of the condition parts, made for SQL statements.
#pragma once

#include <cstdint>

#include "find/find_block.h"
#include "vlmrexpr.h"

namespace qengine::find {

// Layout: u32 size, u32 kind 2, zeros, then (8-byte aligned, as pointers
// are 8 bytes here) the sort list, the formula block and its u16 size.
inline constexpr uint32_t kOffFormulaSort = 248;
inline constexpr uint32_t kOffFormulaCode = 256;
inline constexpr uint32_t kOffFormulaCodeSize = 264;
inline constexpr uint32_t kFormulaFindSize = 272;

inline bool IsFormulaFind(const EngineFind* f) { return f && Kind(f) == kKindFormula; }

// A new formula find holding copies of the code (`size` bytes, may be null)
// and of the sort list (may be null); null when memory runs out.
EngineFind* NewFormulaFind(const uint8_t* code, uint16_t size, const ExpressionList* sortList);

// The find's compiled formula (null: none) and its size.
const uint8_t* FormulaFindCode(const EngineFind* f, uint16_t* size = nullptr);
// The statement's sort order (null: none).
const ExpressionList* FormulaFindSort(const EngineFind* f);

// Copy and free of the kind's own blocks (the block itself is the caller's).
EngineFind* CopyFormulaFind(const EngineFind* f);
void FreeFormulaFind(EngineFind* f);

}  // namespace qengine::find
