// The expression-list block: explicit little-endian access to its fixed
// layout, and the movable memory it lives in (its own 32-bit handle first).
#pragma once

#include <cstdint>

#include "expr_types.h"

namespace expr {

uint32_t Load32(const uint8_t* p);
uint16_t Load16(const uint8_t* p);
void Store32(uint8_t* p, uint32_t v);
void Store16(uint8_t* p, uint16_t v);

struct ListPart {
    uint32_t codeOffset;
    uint32_t type;
    uint32_t valueLength;
    uint32_t codeLength;
    uint32_t ascending;
};

inline const uint8_t* Bytes(const ExpressionList* list) { return reinterpret_cast<const uint8_t*>(list); }
inline uint8_t* Bytes(ExpressionList* list) { return reinterpret_cast<uint8_t*>(list); }

uint32_t ListSize(const ExpressionList* list);
uint32_t PartCount(const ExpressionList* list);
ListPart PartAt(const ExpressionList* list, uint32_t i);
void StorePart(ExpressionList* list, uint32_t i, const ListPart& part);
const uint8_t* PartCode(const ExpressionList* list, uint32_t i);
uint8_t* PartCode(ExpressionList* list, uint32_t i);

// A locked movable block of `size` zeroed bytes with its handle and size
// written; null when out of memory.
ExpressionList* AllocateList(uint32_t size);
// Resizes the block (it may move); the list stays as it was on failure.
bool ResizeList(ExpressionList** list, uint32_t size);
void FreeList(ExpressionList* list);
// A new list holding the same bytes as `list`.
ExpressionList* CopyList(const ExpressionList* list);

// Inserts a part before `position` (beyond the count: at the end); the
// descriptor's code offset is set here. 0 or -1000 (the list unchanged).
int InsertPart(ExpressionList** list, uint32_t position, const uint8_t* code, const ListPart& part);

// Bytes that a part takes in a key buffer: its flag and fixed slot, or for a
// memo part the flag and, unless blank, the text and its NUL.
uint32_t PartKeyBytes(const ListPart& part, const uint8_t* key);

}  // namespace expr
