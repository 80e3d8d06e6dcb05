// Added view columns of a grouped select: a summary over an expression
// becomes a column "$Vlm<position>" of the select's view, computed by the
// expression's translated formula, and its key part names the column.
#pragma once

#include <cstdint>
#include <string>

#include "index_views.h"
#include "vorlo_records.h"

namespace lqvorlo {

struct VorloAddedColumn {
    std::string name;        // "$Vlm" and the key part's position
    std::string formula;     // the translated formula, client character set
    uint16_t itemType = 0;   // 1280 a text, 1024 a date or time, 768 otherwise
    uint32_t valueType = 0;  // the field value type its values convert to
};

// Key flags of an added column's part: the column number stands in the key
// fields. The second mark is the driver's own: a date or time column, whose
// minimum and maximum take 5 bytes.
inline constexpr int32_t kKeyAddedColumn = 0x8000;
inline constexpr int32_t kKeyAddedDateOrTime = 0x10000;

// Appends a column to the slot; its number, or -1 when memory runs out or
// the slot holds kMaxKeyParts already.
int32_t AddColumn(VorloIndexSlot& slot, VorloAddedColumn column);
// The added column `number` of the slot whose key fields are `keyFields`.
const VorloAddedColumn* AddedColumnOf(const VorloTable& t, const int32_t* keyFields, int32_t number);
void FreeAddedColumns(VorloIndexSlot& slot);

// The value image (flag byte first) of key part `k` in an entry's summary:
// a field's, or an added column's by its name.
void PartImage(const VorloTable& t, const VorloIndexSlot& slot, size_t k, const uint8_t* summary, uint8_t* out);
// The field value type of key part `k`'s values.
uint32_t PartValueType(const VorloTable& t, const VorloIndexSlot& slot, size_t k);

}  // namespace lqvorlo
