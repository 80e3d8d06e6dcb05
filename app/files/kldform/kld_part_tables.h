// The layout tables of imported host forms in the language bundle: part
// tables (a variant's settings, its rectangle and the rectangle of each
// part id) and style tables (a variant's style references).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win_types.h"

namespace kldimport {

inline constexpr int kReportPartTable = 26499, kReportPartType = 864;
inline constexpr int kReportStyleTable = 26399;
inline constexpr int kCrosstabPartTable = 26495, kCrosstabPartType = 866;
inline constexpr int kCrosstabStyleTable = 26395;
inline constexpr int kStyleTableType = 861;
// The style variant the report construction reads.
inline constexpr int kReportStyleVariant = 12;

struct FormPartEntry {
    uint16_t id = 0;
    RECT rect{};
};

// One variant of a part table, in the assistant's relative units.
struct FormPartVariant {
    int valueKind = 0, firstOption = 0, secondOption = 0;
    RECT rect{};
    std::vector<FormPartEntry> parts;
    // The entry of the part id; null when the variant has none.
    const FormPartEntry* Find(int id) const;
};

// Part tables: records of u16 variant, u16 value kind, u16 first option,
// u16 second option and the variant's rectangle (four 32-bit values), then
// 22-byte entries (u16 part id, rectangle, 4 reserved bytes) ended by part
// id 0; variant 0 ends the table. False when the resource is missing, has
// no such variant, or the variant runs past the resource's end.
bool ReadFormPartVariant(int id, int type, int variant, FormPartVariant& out);

// Style tables: records of u16 variant and u16 count, then count 32-bit
// style references; variant 0 ends the table. False as above.
bool ReadFormStyleVariant(int id, int type, int variant, std::vector<int32_t>& out);

}  // namespace kldimport
