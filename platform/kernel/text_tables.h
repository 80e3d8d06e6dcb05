// Internal: the fixed 1252 tables behind case mapping, character classes,
// collation and best-fit conversion.
#pragma once

#include <array>
#include <cstdint>

namespace platform::detail {

struct AnsiTables {
    std::array<unsigned char, 256> upper;
    std::array<unsigned char, 256> lower;
    std::array<uint16_t, 256> ctype;      // C1_* classes
    std::array<uint16_t, 256> collation;  // lstrcmpi weight
    std::array<uint16_t, 256> primary;    // weight with accents ignored
    std::array<unsigned char, 256> base;  // unaccented ASCII letter of the same case, or 0
};

const AnsiTables& Ansi();

// Weight classes of the collation order (the high bits of a weight).
constexpr uint16_t kWeightControl = 0x0100;
constexpr uint16_t kWeightSymbol = 0x0400;
constexpr uint16_t kWeightDigit = 0x1000;
constexpr uint16_t kWeightLetter = 0x2000;

}  // namespace platform::detail
