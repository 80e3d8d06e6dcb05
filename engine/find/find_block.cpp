// Building, inspecting, repairing, copying and freeing the find block.
#include <algorithm>
#include <cstring>

#include "find/find_block.h"
#include "find/find_formula.h"
#include "find/find_document.h"
#include "vlmrexpr.h"

namespace qengine::find {
namespace {

// Only values that live in the block hold an offset. A number, date or boolean sits in the operand
// itself, and SetOperandWord would wipe its upper four bytes.
void RaiseOffset(FindOperand& o, uint32_t by) {
    if (StoredInBlock(o.type)) SetOperandWord(o, OperandWord(o) + by);
}

// Tries a generous size first and falls back to exactly `need` when that much memory is not
// available. Only a successful attempt writes the size field and `gained`, so callers must use
// `gained`, not `need`, to shift offsets.
int Reallocate(EngineFind** handle, uint32_t need, bool exact, uint32_t* gained) {
    const uint32_t size = U32(*handle, kOffSize);
    // Rounds up past the next 1024 boundary: 100 gives 1024 and 1024 gives 2048. With `exact` both
    // attempts ask for the same size.
    for (uint32_t add : {exact ? need : (need & ~1023u) + 1024u, need}) {
        void* block = *handle;
        if (dreallocGFixed(&block, size + add) == 0) {
            *handle = static_cast<EngineFind*>(block);
            std::memset(Bytes(*handle) + size, 0, add);
            SetU32(*handle, kOffSize, size + add);
            *gained = add;
            return 0;
        }
    }
    return kExprOutOfMemory;
}

}  // namespace

// A successful call may move the block, so every EngineFind, FindPart or text pointer taken before
// it has to be fetched again through the handle.
int Grow(EngineFind** handle, uint32_t need, bool appendOnly, FindOperand* extra1, FindOperand* extra2) {
    const uint32_t oldSize = U32(*handle, kOffSize);
    uint32_t gained = 0;
    if (const int r = Reallocate(handle, need, appendOnly, &gained); r != 0) return r;
    // An appended row needs no shifting: what is already stored keeps its offset, and the new
    // bytes lie behind it.
    if (appendOnly) return 0;
    EngineFind* f = *handle;
    const uint32_t low = U32(f, kOffLowMark);
    // Moves values, id-set stack and matrix as one piece, so their distances to each other stay
    // the same. The ranges can overlap, hence memmove. With the low mark at 1012 in a 1024-byte
    // block and 1024 bytes gained, 12 bytes move to offset 2036.
    std::memmove(Bytes(f) + low + gained, Bytes(f) + low, oldSize - low);
    std::memset(Bytes(f) + low, 0, gained);
    for (uint32_t off : {kOffLowMark, kOffValueTop, kOffMatrix}) SetU32(f, off, U32(f, off) + gained);
    // The parts stay where they are, but their operands point into the area that has just moved.
    for (uint32_t n = 0; n < PartCount(f); ++n) {
        RaiseOffset(Part(f, n)->first, gained);
        RaiseOffset(Part(f, n)->second, gained);
    }
    // Operands still being built are in no part yet, so the loop above cannot reach them.
    if (extra1) RaiseOffset(*extra1, gained);
    if (extra2) RaiseOffset(*extra2, gained);
    return 0;
}

// FndAllocVal only works out the place; lowering the mark here is what claims it. Zero can stand
// for failure because the header occupies that offset.
uint32_t ReserveValue(EngineFind** handle, uint32_t n) {
    const uint32_t at = FndAllocVal(handle, n);
    if (at) SetU32(*handle, kOffLowMark, at);
    return at;
}

// "abc" takes five bytes: the flag, three characters and the NUL. `text` must not point into the
// target block, since reserving space may move that block before the characters are copied.
uint32_t StoreText(EngineFind** handle, const char* text, bool empty) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    const uint32_t at = ReserveValue(handle, length + 2);
    if (!at) return 0;
    uint8_t* p = Bytes(*handle) + at;
    p[0] = empty ? kOperandEmpty : 0;
    std::memcpy(p + 1, text, length + 1);
    return at;
}

}  // namespace qengine::find

using namespace qengine::find;

// Reserves matrix rows for at most five tables; FndAddTblPtr adds rows later when more are needed.
// For two requests and one table the matrix takes 8 bytes and the size comes to 1024, which puts
// the matrix at 1016 and both value marks at 1012. FreeSpace is then 1012 - 276 = 736 bytes.
VLMR_EXPORT EngineFind* FndAlloc(uint16_t requests, uint32_t tables) {
    const uint32_t rows = std::min<uint32_t>(tables, 5);
    const uint32_t matrix = requests * rows * 4u;
    const uint32_t size = (((matrix + 4 * tables + 980) >> 10) + 1) << 10;
    auto* f = static_cast<EngineFind*>(dallocGFixed(size));
    if (!f) return nullptr;
    SetU32(f, kOffSize, size);
    SetU32(f, kOffKind, kKindConditions);
    SetU16(f, kOffRequestCount, requests);
    SetU16(f, kOffRowCount, static_cast<uint16_t>(rows));
    SetU32(f, kOffMatrix, size - matrix);
    SetU32(f, kOffValueTop, size - matrix - 4 * tables);
    SetU32(f, kOffLowMark, size - matrix - 4 * tables);
    // Filling with 0xFF turns every request slot into kNoPart. The loop below then overwrites the
    // first word of each row with the mark FindRow looks for when a free row is wanted.
    std::memset(Bytes(f) + size - matrix, 0xFF, matrix);
    for (uint32_t row = 0; row < rows; ++row) SetU16(f, RowOffset(f, row), kFreeRow);
    return f;
}

// Leaves the low mark alone, so two calls in a row give overlapping places unless the caller
// lowers the mark in between, as ReserveValue does. May move the block.
VLMR_EXPORT uint32_t FndAllocVal(EngineFind** handle, uint32_t length) {
    const uint32_t free = FreeSpace(*handle);
    // Asks only for the shortfall: with 20 bytes free and 50 wanted, Grow gets 30. The low mark is
    // read afterwards because growing raises it.
    if (free < length && Grow(handle, length - free, false) != 0) return 0;
    return U32(*handle, kOffLowMark) - length;
}

// Appends a part behind the existing ones. It starts as the end of its chain, so a caller who
// wants it followed by another part has to change the connector.
VLMR_EXPORT int FndAddExpr(int* partNumber, uint8_t op, uint16_t tableId, uint16_t fieldIndex,
                           const FindOperand* first, const FindOperand* second, uint8_t exactCase,
                           EngineFind** handle) {
    // The copies let Grow raise offsets that the caller's const operands cannot take. They also
    // survive a move if the originals lie inside the block.
    FindOperand a = *first, b = *second;
    if (tableId == kTableCalculated || tableId == kTablePlacedCalc) AddFlags(*handle, kFlagCalculated);
    const uint32_t free = FreeSpace(*handle);
    // A part takes 32 bytes at the lower end of the free space, which the value area eats into
    // from above.
    if (free < 32) {
        if (const int r = Grow(handle, 32 - free, false, &a, &b); r != 0) return r;
    }
    EngineFind* f = *handle;
    const uint16_t n = PartCount(f);
    FindPart* p = Part(f, n);
    p->op = op;
    p->exactCase = exactCase;
    p->connector = kConnectEnd;
    p->fieldIndex = fieldIndex;
    p->tableId = tableId;
    p->first = a;
    p->second = b;
    SetU16(f, kOffPartCount, static_cast<uint16_t>(n + 1));
    *partNumber = n;
    return 0;
}

// Looks for the table's own row first, then for a free one, and appends a row only when both fail.
// A slot that is already set for this request is overwritten.
VLMR_EXPORT int FndAddTblPtr(EngineFind** handle, uint32_t request, uint16_t tableId, uint16_t firstPart) {
    EngineFind* f = *handle;
    if (request >= RequestCount(f)) return -1;
    int row = FindRow(f, tableId);
    if (row < 0) {
        SetU16(f, kOffRowsTaken, static_cast<uint16_t>(U16(f, kOffRowsTaken) + 1));
        row = FindRow(f, kFreeRow);
        if (row < 0) {
            const uint32_t oldSize = U32(f, kOffSize);
            const uint32_t rowBytes = 4u * RequestCount(f);
            // The matrix has to stay contiguous at the end of the block, so the growth must be
            // exactly one row. With two requests that is 8 bytes.
            if (const int r = Grow(handle, rowBytes, true); r != 0) return r;
            f = *handle;
            // The row sits right after the existing rows, at the old end.
            row = RowCount(f);
            // The gained bytes arrive as zeros, and zero is a valid part number. Without this fill
            // the other requests would seem to start at part 0.
            std::memset(Bytes(f) + oldSize, 0xFF, rowBytes);
            SetU16(f, kOffRowCount, static_cast<uint16_t>(row + 1));
        }
        SetU16(f, RowOffset(f, row), tableId);
    }
    SetRowSlot(f, row, request, firstPart);
    return 0;
}

// The result points into the block and is valid only until the block grows. The rest of the chain
// follows in consecutive parts up to one whose connector satisfies EndsChain.
VLMR_EXPORT FindPart* FndGetExpr(EngineFind* find, uint32_t request, uint16_t tableId) {
    if (!find || Kind(find) != kKindConditions || request >= RequestCount(find)) return nullptr;
    const int row = FindRow(find, tableId);
    if (row < 0) return nullptr;
    const uint16_t first = RowSlot(find, row, request);
    return first == kNoPart ? nullptr : Part(find, first);
}

// `n` counts occupied rows from 0. With the rows free, 12, free, 7, an `n` of 1 gives 7 and an `n`
// of 2 gives kFreeRow, which marks the end.
VLMR_EXPORT uint16_t FndGetTableId(const EngineFind* find, uint32_t n) {
    if (!find || Kind(find) != kKindConditions) return kFreeRow;
    for (uint32_t row = 0; row < RowCount(find); ++row) {
        if (RowTable(find, row) == kFreeRow) continue;
        if (n-- == 0) return RowTable(find, row);
    }
    return kFreeRow;
}

// Relabels the matrix row only; the tableId inside the parts is left as it is.
VLMR_EXPORT int FndTblChngId(EngineFind* find, uint16_t oldId, uint16_t newId) {
    const int row = find && Kind(find) == kKindConditions ? FindRow(find, oldId) : -1;
    if (row < 0) return -1;
    SetU16(find, RowOffset(find, row), newId);
    return 0;
}

namespace {

// One defined part anywhere in the chain is enough. A chain that runs into the end of the parts
// counts as undefined.
bool RequestDefined(const EngineFind* f, uint16_t first) {
    for (uint32_t n = first; n < PartCount(f); ++n) {
        const FindPart* p = Part(f, n);
        if (p->op != kOpUndefined) return true;
        if (EndsChain(p->connector)) return false;
    }
    return false;
}

}  // namespace

// Clears slots and rows but removes no parts, so a kept chain can still contain undefined ones. If
// nothing is left the block is freed and the handle becomes null, which callers must check.
VLMR_EXPORT void FndDelUndef(EngineFind** handle) {
    EngineFind* f = *handle;
    if (!f || Kind(f) != kKindConditions) return;
    bool anyKept = false;
    for (uint32_t row = 0; row < RowCount(f); ++row) {
        if (RowTable(f, row) == kFreeRow) continue;
        bool rowKept = false;
        for (uint32_t r = 0; r < RequestCount(f); ++r) {
            const uint16_t first = RowSlot(f, row, r);
            if (first == kNoPart) continue;
            if (RequestDefined(f, first)) rowKept = true;
            else SetRowSlot(f, row, r, kNoPart);
        }
        // All slots of the row are kNoPart by now, so FndAddTblPtr can reuse it without filling it
        // again.
        if (!rowKept) SetU16(f, RowOffset(f, row), kFreeRow);
        anyKept = anyKept || rowKept;
    }
    if (!anyKept) {
        FndFree(f);
        *handle = nullptr;
    }
}

VLMR_EXPORT EngineFind* FndCopyList(const EngineFind* find) {
    if (IsFormulaFind(find)) return CopyFormulaFind(find);
    if (!find || Kind(find) != kKindConditions) return nullptr;
    const uint32_t size = U32(find, kOffSize);
    auto* copy = static_cast<EngineFind*>(dallocGFixed(size));
    // A byte copy is enough for the operands, because they refer to stored values by offset and
    // not by address.
    if (copy) std::memcpy(copy, find, size);
    return copy;
}

VLMR_EXPORT void FndFree(EngineFind* find) {
    if (IsFormulaFind(find)) FreeFormulaFind(find);
    if (find) dfreeGFixed(find);
}

// A formula find returns the result of the walk. For conditions the callback's result is not
// consulted and the return value is 0.
VLMR_EXPORT int FndFindField(EngineFind* find, FindFieldWalkFn callback, void* context) {
    if (IsFormulaFind(find)) {
        const uint8_t* code = FormulaFindCode(find);
        return code ? exprFindFld(const_cast<uint8_t*>(code), callback, context) : 0;
    }
    if (!find || Kind(find) != kKindConditions) return 0;
    for (uint32_t n = 0; n < PartCount(find); ++n) {
        FindPart* p = Part(find, n);
        if (p->op == kOpUndefined) continue;
        if (p->op != kOpIf) {
            // A field-reference token: type byte 0, the FieldId, a length.
            uint8_t token[7] = {};
            // Parts count fields from 0 and field ids count from 1, so fieldIndex 4 becomes index
            // 5.
            const uint32_t id = MakeFieldId(p->tableId, static_cast<uint16_t>(p->fieldIndex + 1));
            std::memcpy(token + 1, &id, 4);
            callback(token, context);
        }
        if (p->first.type == kOperandFormula)
            exprFindFld(Bytes(find) + OperandWord(p->first) + kFormulaHeaderSize, callback, context);
    }
    return 0;
}

VLMR_EXPORT int FndCopyFndPart(int* partNumber, EngineFind** target, const FindPart* part, const EngineFind* source,
                               const DocumentRecord* doc) {
    FindOperand operands[2] = {part->first, part->second};
    for (FindOperand& o : operands) {
        if (o.type == kValueText || o.type == kValueMemo) {
            const uint8_t* stored = Bytes(source) + OperandWord(o);
            const uint32_t at = StoreText(target, reinterpret_cast<const char*>(stored + 1), stored[0] == kOperandEmpty);
            if (!at) return kExprOutOfMemory;
            SetOperandWord(o, at);
        } else if (o.type == kOperandFormula) {
            // The first header word is the code length, so 40 bytes of code need 56 bytes in the
            // target.
            const uint32_t length = kFormulaHeaderSize + FormulaWord(source, o, 0);
            const uint32_t at = ReserveValue(target, length);
            if (!at) return kExprOutOfMemory;
            std::memcpy(Bytes(*target) + at, Bytes(source) + OperandWord(o), length);
            SetOperandWord(o, at);
            // Walking the formula can be skipped once the flag is set, as no further part can
            // clear it.
            if (!(Flags(*target) & kFlagOtherTable) &&
                FormulaRefersToOtherTable(Bytes(*target) + at + kFormulaHeaderSize, part->tableId, doc))
                AddFlags(*target, kFlagOtherTable);
        }
    }
    return FndAddExpr(partNumber, part->op, part->tableId, part->fieldIndex, &operands[0], &operands[1],
                      part->exactCase, target);
}

// Works on a copy of the operand that is written back last, so each return of 0 leaves the part
// unchanged. Text to memo or back changes only the type, since both are stored alike.
VLMR_EXPORT int FndConvertValue(EngineFind** handle, uint32_t partNumber, int operand, const ConversionTarget* target) {
    EngineFind* f = *handle;
    if (!f || partNumber >= PartCount(f) || (operand != 1 && operand != 2)) return 0;
    FindOperand o = operand == 1 ? Part(f, partNumber)->first : Part(f, partNumber)->second;
    const auto textLike = [](uint32_t t) { return t == kValueText || t == kValueMemo; };
    if (o.type == kOperandFormula || o.type == kOperandNone) return 0;
    if (textLike(o.type) && textLike(target->type)) {
        o.type = static_cast<uint16_t>(target->type);
    } else {
        const void* source = textLike(o.type) ? static_cast<const void*>(OperandText(f, o)) : o.value;
        const bool empty = o.empty == kOperandEmpty;
        char converted[512] = {};
        ConversionTarget t = *target;
        // Keeps the result within the 512-byte buffer: a length of 0 or 600 becomes 510.
        if (textLike(t.type) && (t.length == 0 || t.length > 510)) t.length = 510;
        int error = 0;
        ConvertVal(o.type, empty, source, &t, &error, converted);
        if (error) return 0;
        if (textLike(t.type)) {
            if (!converted[0]) return 0;
            const uint32_t at = StoreText(handle, converted, false);
            if (!at) return 0;
            // Storing the text may have moved the block, and the part is written through `f`
            // below.
            f = *handle;
            SetOperandWord(o, at);
        } else {
            std::memcpy(o.value, converted, 8);
        }
        o.type = static_cast<uint16_t>(target->type);
        o.empty = 0;
    }
    (operand == 1 ? Part(f, partNumber)->first : Part(f, partNumber)->second) = o;
    return 1;
}
