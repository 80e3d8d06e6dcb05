// Compiled-formula blocks kept by fields in the document's segment.
#pragma once

#include <cstdint>

namespace schema {

// Bytes of a block: head, code and the room for the parser's extra bytes.
uint32_t FormulaBlockSize(const uint8_t* block);
// Copy of a block in a segment (null for null or out of memory).
uint8_t* FormulaBlockCopy(const uint8_t* block, uint16_t segment);
void FormulaBlockFree(uint8_t* block);
// Reads a counted expression block of the current document record into
// the segment; *block is null for an empty one. 0 or a read status.
int FormulaBlockRead(uint16_t segment, uint8_t** block);
// The result type of a block (its head), 0xFFFFFFFF for null.
uint32_t FormulaResultType(const uint8_t* block);

// Whether a block's code runs a summary function (it summarises records).
bool FormulaSummarisesRecords(const uint8_t* block);
// Whether a block counts as a summary: it summarises records, or the
// calculation order marked it (flag 0x01: a summary, or a formula over one).
bool FormulaIsSummary(const uint8_t* block);

}  // namespace schema
