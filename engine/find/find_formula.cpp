/*
 * Builds, reads, copies and releases find blocks that carry a compiled formula and a sort list.
 * Both hang off the raw block as owned pointers at fixed offsets, null when absent. Copying runs
 * through the same construction as a new find, so original and copy are released separately.
 */
#include "find/find_formula.h"

#include <cstring>

#include "qengine_find.h"

namespace qengine::find {
namespace {

template <typename T>
T* PointerAt(const EngineFind* f, uint32_t offset) {
    // Copied bytewise, since the block is untyped storage rather than an object with pointer
    // members.
    T* p = nullptr;
    std::memcpy(&p, Bytes(f) + offset, sizeof p);
    return p;
}

template <typename T>
void SetPointerAt(EngineFind* f, uint32_t offset, T* p) {
    std::memcpy(Bytes(f) + offset, &p, sizeof p);
}

}  // namespace

EngineFind* NewFormulaFind(const uint8_t* code, uint16_t size, const ExpressionList* sortList) {
    // The pointer slots must start as zero: the readers and FreeFormulaFind take any nonzero value
    // as an owned block.
    auto* f = static_cast<EngineFind*>(dallocGFixed(kFormulaFindSize));
    if (!f) return nullptr;
    SetU32(f, kOffSize, kFormulaFindSize);
    SetU32(f, kOffKind, kKindFormula);
    if (sortList) {
        ExpressionList* copy = nullptr;
        if (exprExtractS(sortList, kAllTables, &copy, nullptr, nullptr) != 0 || !copy) {
            dfreeGFixed(f);
            return nullptr;
        }
        SetPointerAt(f, kOffFormulaSort, copy);
    }
    if (code && size) {
        auto* block = static_cast<uint8_t*>(dallocGFixed(size));
        if (!block) {
            // Releases the sort list copied above; the find block itself needs its own free.
            FreeFormulaFind(f);
            dfreeGFixed(f);
            return nullptr;
        }
        std::memcpy(block, code, size);
        SetPointerAt(f, kOffFormulaCode, block);
        SetU16(f, kOffFormulaCodeSize, size);
    }
    return f;
}

const uint8_t* FormulaFindCode(const EngineFind* f, uint16_t* size) {
    const uint8_t* code = PointerAt<uint8_t>(f, kOffFormulaCode);
    if (size) *size = code ? U16(f, kOffFormulaCodeSize) : 0;
    return code;
}

const ExpressionList* FormulaFindSort(const EngineFind* f) { return PointerAt<ExpressionList>(f, kOffFormulaSort); }

EngineFind* CopyFormulaFind(const EngineFind* f) {
    uint16_t size = 0;
    const uint8_t* code = FormulaFindCode(f, &size);
    return NewFormulaFind(code, size, FormulaFindSort(f));
}

void FreeFormulaFind(EngineFind* f) {
    if (auto* sort = PointerAt<ExpressionList>(f, kOffFormulaSort)) exprDelS(sort);
    if (auto* code = PointerAt<uint8_t>(f, kOffFormulaCode)) dfreeGFixed(code);
    // Cleared so that a second call finds nothing to free and the readers return null.
    SetPointerAt<ExpressionList>(f, kOffFormulaSort, nullptr);
    SetPointerAt<uint8_t>(f, kOffFormulaCode, nullptr);
}

}  // namespace qengine::find

VLMR_EXPORT EngineFind* FndNewFormula(const uint8_t* code, uint16_t size, const ExpressionList* sortList) {
    return qengine::find::NewFormulaFind(code, size, sortList);
}
