/*
 * Steps through a table's records in the driver's stored form and converts single fields on
 * request. Start opens the driver's state and sizes one buffer per field, and it must succeed
 * before Next is called. Next replaces the raw record and raises a counter, which Value compares
 * with the counter kept beside each buffer to decide whether to convert again. A pointer from
 * Value therefore holds its contents only until the same field is converted for a later record.
 */
#include "find/find_direct.h"

#include <algorithm>

#include "driver_interface.h"

namespace qengine::find {
namespace {

constexpr uint32_t kDriverXField = 0xFFFF;  // driver word 2 of a field stored as an 8-byte double

// The largest value a field converts to: text with its terminator, raw
// bytes, or a scalar.
size_t ValueRoom(const FieldDescriptor& d) { return std::max<size_t>(d.declaredLength + 1, 8); }

}  // namespace

bool DirectRecords::Start(TableHandle* table, uint32_t typeIndex) {
    // The record number is handed out as the record id, so the table's ids must have the size of
    // `number_`.
    if (!table || table->recordIdSize != sizeof number_ ||
        XIsSupported(static_cast<int>(typeIndex), kSlotDirectInit) != 1 ||
        XIsSupported(static_cast<int>(typeIndex), kSlotDirectConvFld) != 1)
        return false;
    void* state = nullptr;
    if (XDirectInit(table, reinterpret_cast<SlotWord>(&state)) != 0 || !state) return false;
    table_ = table;
    state_ = state;
    fields_.resize(table->fieldCount);
    for (uint32_t f = 0; f < table->fieldCount; ++f) fields_[f].value.resize(ValueRoom(table->fields[f]));
    return true;
}

DirectRecords::~DirectRecords() {
    if (state_) XDirectClose(table_, reinterpret_cast<SlotWord>(&state_));
}

int DirectRecords::Next() {
    const uint8_t* raw = nullptr;
    uint32_t number = 0;
    if (const int r = XDirectInc(table_, reinterpret_cast<SlotWord>(&state_), reinterpret_cast<SlotWord>(&raw),
                                 reinterpret_cast<SlotWord>(&number));
        r != 0)
        return r;
    if (!raw) return 1;
    raw_ = raw;
    number_ = number;
    // Counting starts at 1, so a buffer whose record is still 0 never passes for converted.
    ++record_;
    return 0;
}

const void* DirectRecords::Value(uint32_t field) {
    if (!raw_ || field >= fields_.size()) return nullptr;
    Converted& c = fields_[field];
    if (c.record != record_) {
        const FieldDescriptor& d = table_->fields[field];
        uint32_t blank = 1;
        if (XDirectConvFld(table_, d.driverWord2 == kDriverXField ? 1 : 0, d.valueType, d.declaredLength, d.decimals,
                           reinterpret_cast<SlotWord>(raw_ + d.driverWord1), reinterpret_cast<SlotWord>(c.value.data()),
                           reinterpret_cast<SlotWord>(&blank)) != 0)
            blank = 1;
        // A failed conversion is remembered as blank too and is not tried again for this record.
        c.blank = blank != 0;
        c.record = record_;
    }
    return c.blank ? nullptr : c.value.data();
}

}  // namespace qengine::find
