// Compiled-formula blocks in the document's segment.
#include "formula_block.h"

#include <cstring>

#include "byte_order.h"
#include "doc_file.h"
#include "document_records.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {

// Sizes, copies, reads and queries compiled-formula blocks. A block is a fixed head followed by
// code and extra bytes whose lengths stand in the head, so FormulaBlockSize must be right for
// FormulaBlockCopy to take it whole. FormulaBlockRead gets a block from the stream and uses that
// copy to move it into the segment.
uint32_t FormulaBlockSize(const uint8_t* block) {
    if (!block) return 0;
    const uint32_t code = bytes::Get16(block + kFormulaCodeLengthAt);
    const uint32_t extra = bytes::Get16(block + kFormulaExtraLengthAt);
    return kFormulaHeadSize + code + extra;
}

uint8_t* FormulaBlockCopy(const uint8_t* block, uint16_t segment) {
    if (!block) return nullptr;
    const uint32_t size = FormulaBlockSize(block);
    auto* copy = static_cast<uint8_t*>(SubAlloc(kZeroFill, size, segment));
    if (!copy) return nullptr;
    std::memcpy(copy, block, size);
    // The copy must not share the value buffer the original's head refers to.
    bytes::Put32(copy + kFormulaValueBufferAt, 0);
    return copy;
}

void FormulaBlockFree(uint8_t* block) {
    if (block) MemFreePtr(block);
}

int FormulaBlockRead(uint16_t segment, uint8_t** block) {
    *block = nullptr;
    uint8_t* read = nullptr;
    const int s = DocReadExpression(&read);
    // No block with a good status is not an error: the caller gets kDocOk and a null block.
    if (s != kDocOk || !read) return s;
    *block = FormulaBlockCopy(read, segment);
    dfreeGFixed(read);
    return *block ? kDocOk : kDocNoMemory;
}

bool FormulaSummarisesRecords(const uint8_t* block) {
    return block && exprGetSummaryFunction(FormulaCode(block)) != 0;
}

bool FormulaIsSummary(const uint8_t* block) {
    return block && ((FormulaFlags(block) & kFormulaAsWhole) || FormulaSummarisesRecords(block));
}

uint32_t FormulaResultType(const uint8_t* block) {
    return block ? bytes::Get32(block + kFormulaResultTypeAt) : 0xFFFFFFFFu;
}

}  // namespace schema
