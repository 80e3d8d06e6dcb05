// Values in the memo file of the current table: opening it, reading and
// writing values, and the dBASE IV free-run list.
#pragma once

#include <cstdint>
#include <vector>

#include "dbf_table.h"
#include "memo_layout.h"

namespace lqdbf {

MemoLayout MemoKindOfTable(const DbfTable* t);

// Opens the memo file on first need: 0, -1037, -5002.
int OpenMemoFile(DbfTable* t);

// A value as read: stored bytes with soft breaks removed and, for a picture,
// the picture bytes. `present` false: the field has no value.
struct MemoValue {
    bool present = false;
    std::vector<uint8_t> bytes;
    MemoSignature signature{};
};
// `asStored`: dBASE text keeps its soft line breaks (a copy of the value as stored).
int ReadMemoValue(DbfTable* t, uint32_t block, bool picture, MemoValue* out, bool asStored = false);

// Writes a value (length 0: none) in place of the one at `oldBlock`;
// *newBlock gets where it went (0: no value).
// `asStored`: dBASE text is written as given, without new soft line breaks.
int WriteMemoValue(DbfTable* t, uint32_t oldBlock, uint32_t* newBlock, const uint8_t* data, uint32_t length,
                   bool picture, bool asStored = false);

}  // namespace lqdbf
