// The constant lists of the language bundle: records of a value (16 or 32
// bits, little-endian) followed by a NUL-terminated name, ended by a marker
// value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace app::script {

constexpr int kConstantsEnumerated = 26378;  // type 875: 32-bit values, also kept in the name maps
constexpr int kConstantsLong = 26379;        // type 855: 32-bit values
constexpr int kConstantsShort = 26380;       // type 854: 16-bit values
constexpr int kConstantsEnumeratedType = 875;
constexpr int kConstantsLongType = 855;
constexpr int kConstantsShortType = 854;
constexpr uint32_t kShortListEnd = 12321;
constexpr uint32_t kLongListEnd = 1234321;

struct ScriptConstant {
    std::string name;
    int32_t value;
};

// The entries up to the end marker (not included). `valueBytes` is 2 or 4;
// 16-bit values are signed. A record cut short by the end of the data
// ends the list there, without the cut record.
std::vector<ScriptConstant> ReadConstantList(const uint8_t* data, size_t size, int valueBytes);

}  // namespace app::script
