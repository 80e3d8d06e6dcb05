// The four sort orders of Paradox keys and the comparison of stored keys.
// ASCII compares bytes; INTL, NORDAN and SWEDFIN compare OEM characters by
// primary letter first (case-insensitive, accents folded, some characters as
// two letters) and break ties by each character's rank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lqpdx {

enum PxSortCode : uint8_t { kSortAscii = 0, kSortIntl = 183, kSortNordan = 130, kSortSwedfin = 240 };

// The sort option of the settings (0 ASCII, 1 INTL, 2 NORDAN, 3 SWEDFIN; any
// other value is ASCII) as the code and the name new headers record.
uint8_t SortCodeForOption(int option);
const char* SortNameForOption(int option);
// The tag that goes into the primary index's check byte: 0 ASCII, 1 INTL,
// 2 NORDAN and SWEDFIN.
uint8_t SortTagForCode(uint8_t code);
// The sort option a header's sort-order code stands for (unknown codes: ASCII).
int SortOptionForCode(uint8_t code);

// Compares at most n bytes of a and b (a zero byte ends a string) under the
// sort order `code`; negative, zero or positive. Unknown codes compare bytes.
int CollateCompare(const uint8_t* a, const uint8_t* b, uint8_t code, size_t n);

struct PxKeyField {
    uint8_t type;    // field type code (1 = alpha)
    uint16_t width;  // stored width
};

// Compares two stored keys over n bytes field by field: alpha fields under
// the sort order, every other type bytewise on its key-order form.
int CompareKeys(const uint8_t* a, const uint8_t* b, const std::vector<PxKeyField>& fields, uint8_t code, size_t n);

}  // namespace lqpdx
