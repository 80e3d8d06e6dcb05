// Compiled expressions in records: the counted expression block of current
// files, the pooled blocks of old files, and the conversions old code needs.
#include <cstring>

#include "byte_order.h"
#include "doc_file.h"
#include "document_records.h"
#include "vlmrexpr.h"

using namespace docfile;

namespace {

constexpr uint16_t kKeptFlags = 0x8000;
constexpr uint32_t kCodePadding = 4;  // zero bytes after code and extra space
constexpr uint32_t kOldHeadSize = 20;  // pooled blocks before 0x80000002: no flags word

uint16_t CodeLength(const uint8_t* block) { return bytes::Get16(block + kFormulaCodeLengthAt); }

// A new formula block with its head filled; null when memory is short.
uint8_t* NewFormulaBlock(uint16_t flags, uint16_t extra, const uint8_t* code, uint16_t n) {
    auto* block = static_cast<uint8_t*>(dallocGFixed(kFormulaHeadSize + n + extra + kCodePadding));
    if (!block) return nullptr;
    bytes::Put16(block + kFormulaFlagsWordAt, flags & kKeptFlags);
    bytes::Put16(block + kFormulaExtraLengthAt, extra);
    bytes::Put16(block + kFormulaExtraOffsetAt, extra ? static_cast<uint16_t>(n + kFormulaHeadSize) : 0);
    bytes::Put16(block + kFormulaCodeLengthAt, n);
    if (n) std::memcpy(block + kFormulaHeadSize, code, n);
    return block;
}

// Code of files before 0x80000116 (with extra space) and before 0x80000031
// is brought up to date; code that is not whole operations is damage.
int ConvertOldCode(uint8_t* block, uint32_t version) {
    const uint16_t n = CodeLength(block);
    uint8_t* code = block + kFormulaHeadSize;
    const uint16_t extra = bytes::Get16(block + kFormulaExtraLengthAt);
    const bool summaryConversion = n && extra && version < kVersionExprCode;
    const bool formatConversion = n && version < kVersionFmtCvt;
    if (!summaryConversion && !formatConversion) return kDocOk;
    if (!exprCodeFits(code, n) || (n > 1 && !exprCodeFits(code + 1, n - 1u))) return kDocReadError;
    if (summaryConversion && exprGetSummaryFunction(code) == 0) {
        // Only summary formulas keep state space behind their code.
        bytes::Put16(block + kFormulaExtraLengthAt, 0);
        bytes::Put16(block + kFormulaExtraOffsetAt, 0);
    }
    if (formatConversion) exprFmtCvt(code, version < kVersionExprFmtFlag ? 1 : 0);
    return kDocOk;
}

int ReadCountedBlock(uint8_t** out) {
    uint16_t n = 0, flags = 0, extra = 0;
    if (int s = DocReadU16(&n)) return s;
    if (n == 0) return kDocOk;
    if (int s = DocReadU16(&flags)) return s;
    if (int s = DocReadU16(&extra)) return s;
    // A code longer than its record is refused (and reported) by the read
    // into the shared buffer before anything is allocated for it.
    int s = kDocOk;
    const uint8_t* code = DocReadIntoBuffer(n, &s);
    if (!code) {
        if (s != kDocBufferSmall) return s;
        if (!DocReserveReadBuffer(n)) return kDocNoMemory;
        code = DocReadIntoBuffer(n, &s);
        if (!code) return s;
    }
    *out = NewFormulaBlock(flags, extra, code, n);
    return *out ? kDocOk : kDocNoMemory;
}

// Old files keep the block image as a pooled block: a head of 22 bytes (20
// before 0x80000002, without the flags word) followed by the code.
int ReadPooledExpression(uint8_t** out, uint32_t version) {
    void* pooled = nullptr;
    uint16_t length = 0;
    auto alloc = [](uint16_t, uint32_t size) { return dallocGFixed(size); };
    auto release = [](uint16_t, void* p) { dfreeGFixed(p); };
    DocSetPoolAllocator(alloc, release);
    const int s = DocReadPooledBlock(0x40, 0, &pooled, &length, 0);
    DocSetPoolAllocator(nullptr, nullptr);
    if (s != kDocOk || !pooled) return s;
    const auto* image = static_cast<const uint8_t*>(pooled);
    const uint32_t head = version < kVersionOldExprHeader ? kOldHeadSize : kFormulaHeadSize;
    const uint32_t shift = kFormulaHeadSize - head;  // the old head lacks the flags word
    int status = kDocReadError;
    if (length >= head) {
        const uint16_t n = bytes::Get16(image + kFormulaCodeLengthAt - shift);
        const uint16_t extra = bytes::Get16(image + kFormulaExtraLengthAt - shift);
        const uint16_t flags = shift ? 0 : bytes::Get16(image + kFormulaFlagsWordAt);
        if (n == 0) {
            status = kDocOk;
        } else if (n <= length - head) {
            *out = NewFormulaBlock(flags, extra, image + head, n);
            status = *out ? kDocOk : kDocNoMemory;
        }
    }
    dfreeGFixed(pooled);
    return status;
}

}  // namespace

int DocReadExpression(uint8_t** block) {
    *block = nullptr;
    const uint32_t version = DocContext().fileVersion;
    const int s = version > kVersionCountedBlocks ? ReadCountedBlock(block) : ReadPooledExpression(block, version);
    if (s != kDocOk || !*block) return s;
    if (int c = ConvertOldCode(*block, version)) {
        dfreeGFixed(*block);
        *block = nullptr;
        return c;
    }
    return kDocOk;
}

int DocWriteCountedBlock(const uint8_t* block) {
    const uint16_t n = block ? CodeLength(block) : 0;
    if (int s = DocWriteU16(n)) return s;
    if (n == 0) return kDocOk;
    if (int s = DocWriteU16(bytes::Get16(block + kFormulaFlagsWordAt))) return s;
    if (int s = DocWriteU16(bytes::Get16(block + kFormulaExtraLengthAt))) return s;
    return DocWriteBytes(block + kFormulaHeadSize, n);
}

uint32_t DocCountedBlockSize(const uint8_t* block) {
    const uint16_t n = block ? CodeLength(block) : 0;
    return n ? n + 6u : 2u;
}
