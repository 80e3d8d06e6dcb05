/*
 * Keeps an array of computed columns on an index slot and reads key parts that may be either table
 * fields or such columns. A part flagged kKeyAddedColumn holds a column number in keyFields
 * instead of a field index, so PartImage and PartValueType test the flag before they use the
 * number. AddColumn hands out the numbers, and FreeAddedColumns ends them.
 */
#include "added_columns.h"

#include <new>

#include "item_values.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

using namespace vorlo;

int32_t AddColumn(VorloIndexSlot& slot, VorloAddedColumn column) {
    // The array is allocated at full capacity on the first add and does not grow, so pointers to
    // its columns stay good until FreeAddedColumns.
    if (!slot.addedColumns) slot.addedColumns = new (std::nothrow) VorloAddedColumn[kMaxKeyParts];
    if (!slot.addedColumns || slot.addedColumnCount >= kMaxKeyParts) return -1;
    slot.addedColumns[slot.addedColumnCount] = std::move(column);
    return slot.addedColumnCount++;
}

const VorloAddedColumn* AddedColumnOf(const VorloTable& t, const int32_t* keyFields, int32_t number) {
    for (uint32_t i = 0; i < t.indexSlotCount; ++i) {
        const VorloIndexSlot& s = t.indexSlots[i];
        // The address is compared, not the contents: the caller must pass the slot's own keyFields
        // pointer.
        if (s.keyFields == keyFields)
            return number >= 0 && number < s.addedColumnCount ? &s.addedColumns[number] : nullptr;
    }
    return nullptr;
}

void FreeAddedColumns(VorloIndexSlot& slot) {
    delete[] slot.addedColumns;
    slot.addedColumns = nullptr;
    slot.addedColumnCount = 0;
}

void PartImage(const VorloTable& t, const VorloIndexSlot& slot, size_t k, const uint8_t* summary, uint8_t* out) {
    if (!(slot.keyFlags[k] & kKeyAddedColumn)) {
        KeyImageFromSummary(t, &slot.keyFields[k], 1, summary, nullptr, out);
        return;
    }
    const int32_t number = slot.keyFields[k];
    // The blank mark goes in first, so a column number out of range or a summary without the item
    // leaves a blank image.
    out[0] = kBlankValue;
    if (number < 0 || number >= slot.addedColumnCount) return;
    const VorloAddedColumn& c = slot.addedColumns[number];
    const uint8_t* value = nullptr;
    uint16_t type = 0, length = 0;
    if (ClientEntry<SummaryValueFn>(kSlotSummaryValue)(summary, c.name.c_str(), &value, &type, &length) != 0) return;
    FieldDescriptor d{};
    d.valueType = c.valueType;
    d.declaredLength = c.valueType == kFieldText ? 254 : 0;
    ConvertItemValue(d, value, type, length, out);
}

uint32_t PartValueType(const VorloTable& t, const VorloIndexSlot& slot, size_t k) {
    if (!(slot.keyFlags[k] & kKeyAddedColumn)) return t.head.fields[slot.keyFields[k]].valueType;
    const int32_t number = slot.keyFields[k];
    return number >= 0 && number < slot.addedColumnCount ? slot.addedColumns[number].valueType : kFieldText;
}

}  // namespace lqvorlo
