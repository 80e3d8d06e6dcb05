// Precomputed weights of text keys: an 8-byte prefix per key whose order is
// the text key order wherever two prefixes differ.
#pragma once

#include <array>
#include <cstdint>

namespace qengine {

// The rank of every byte in the order lstrcmpiA gives one-character texts
// (bytes of equal weight share a rank; NUL, the end, ranks 0).
struct CollationRanks {
    std::array<uint8_t, 256> rank{};
    bool usable = false;
};

const CollationRanks& TextCollationRanks();

// Prefix of a text key (flag byte, text, NUL): 0 for a blank key; else the
// first character's rank + 1 in the top byte (1 for an empty text) and the
// ranks of the next seven characters below it (0 past the end).
// `room`: the most text bytes the key holds (a text part of a list key may
// fill its room without a NUL).
uint64_t TextKeyPrefix(const CollationRanks& ranks, const uint8_t* key, uint32_t room = UINT32_MAX);
// The ranks of the key's next eight characters (the ninth to the sixteenth;
// 0 past the end): orders keys whose TextKeyPrefix is equal.
uint64_t TextKeyPrefixMore(const CollationRanks& ranks, const uint8_t* key, uint32_t room = UINT32_MAX);

}  // namespace qengine
