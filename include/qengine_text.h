// The engine's text-file sources as the import and export dialogs use them:
// the option bytes of delimited text, and the field layouts of fixed-length
// text with the four exports that propose and manage them.
#pragma once

#include <cstdint>
#include <cstring>

#include "qengine.h"
#include "vlmr_export.h"

// Delimited text: the options sit in the first bytes of the open and creation
// parameter block: the separator character, then the OEM flag (u32) and the
// names-line flag (u32). On success the source writes 0 into word 0 and the
// type code into word 1.
inline void SetDelimitedOptions(OpenParameterBlock* block, char separator, bool oem, bool namesLine) {
    *block = OpenParameterBlock{};
    auto* bytes = reinterpret_cast<uint8_t*>(block->words);
    const uint32_t oemWord = oem ? 1 : 0, namesWord = namesLine ? 1 : 0;
    bytes[0] = static_cast<uint8_t>(separator);
    std::memcpy(bytes + 1, &oemWord, 4);
    std::memcpy(bytes + 5, &namesWord, 4);
}

// One column of a fixed-length file (45 bytes, packed).
#pragma pack(push, 1)
struct FixedLengthFieldRecord {
    char name[33];
    uint32_t valueType;
    uint32_t startColumn;   // first character of the field, counted from 1
    uint32_t width;
};
#pragma pack(pop)
static_assert(sizeof(FixedLengthFieldRecord) == 45);

// Fixed-length parameter block words: 0 the layout array, 1 its record count,
// 2 the OEM flag, 4 the names-line flag. Creation uses words 2 and 4; the
// caller's field descriptors carry each field's start column in valueSlot.
inline constexpr int kFixedLayoutWord = 0;
inline constexpr int kFixedCountWord = 1;
inline constexpr int kFixedOemWord = 2;
inline constexpr int kFixedNamesWord = 4;

// Proposes a layout from the file's first line: one text field of width 10
// per word, the words as names, the names-line flag set. The array word 0
// named before is freed; on failure words 0 and 1 are cleared.
VLMR_EXPORT int ExtGetFixedFields(const char* name, OpenParameterBlock* block);
// A zeroed array of n layout records; null for n = 0 or when memory is short.
VLMR_EXPORT FixedLengthFieldRecord* AllocFixedLengthFieldInfo(uint32_t count);
// Resizes an array (new records zeroed); the old pointer is no longer valid.
// Null when memory is short (the old array is then kept).
VLMR_EXPORT FixedLengthFieldRecord* ReAllocFixedLengthFieldInfo(FixedLengthFieldRecord* array, uint32_t count);
// Frees an array (null allowed); 0.
VLMR_EXPORT int FreeFixedLengthFieldInfo(FixedLengthFieldRecord* array);
