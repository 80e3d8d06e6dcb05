// A sorted set of values (the distinct break values crosstab and summary
// code collects) in one growing block: a header, the entries' offsets in
// sort order, then the entries in insertion order. Each entry is a
// null-flag byte (0x80 blank) and the value (a text with its zero), at
// least 4 bytes. When every offset slot is taken, the oldest entry moves to
// the end and its room becomes new slots, so the block only grows by what
// the entries need.
#pragma once

#include <cstdint>
#include <vector>

#include "expr_types.h"

namespace summaries {

inline constexpr uint32_t kValueSetHeader = 28;
inline constexpr uint32_t kValueSetCreated = 620;   // bytes at creation
inline constexpr uint32_t kValueSetSlots = 20;      // offset slots at creation
inline constexpr uint32_t kValueSetGrowth = 512;    // added beyond the need

struct ValueSet {
    std::vector<uint8_t> block;
    uint32_t count = 0;
    uint32_t writeOffset = 0;   // where the next entry goes
    uint32_t slots = 0;         // offset slots before the first entry
    uint32_t firstEntry = 0;    // the oldest entry's offset
};

// A new empty set.
ValueSet ValueSetCreate();
// Bytes an entry takes: a text's length + 2, else `width` + 1; at least 4.
// `value` is in key form: the null-flag byte, then the value.
uint32_t ValueSetEntrySize(ValueType type, const uint8_t* value, uint32_t width);
// Inserts an entry at sort position `position` (0..count). 0, or -1 when
// memory runs out or the position is beyond the end (the set is unchanged).
int ValueSetInsert(ValueType type, const uint8_t* value, uint32_t width, uint32_t position, ValueSet* set);
// Inserts after the last entry.
int ValueSetAppend(ValueType type, const uint8_t* value, uint32_t width, ValueSet* set);
// The entry at sort position `index` (its null-flag byte), null beyond the end.
const uint8_t* ValueSetAt(const ValueSet& set, uint32_t index);
// The sort position of the first entry not below `value` (blanks first,
// texts without case, dates and times as unsigned numbers); `*found` tells
// whether it is equal.
uint32_t ValueSetFind(const ValueSet& set, ValueType type, const uint8_t* value, uint32_t width, bool* found);

}  // namespace summaries
