// Records a driver hands over as they are stored (its direct access): a
// scan reads them without the driver converting every field, and a field
// is converted (XDirectConvFld) only when a condition, a formula or a sort
// key asks for it, once per record.
#pragma once

#include <cstdint>
#include <vector>

#include "qengine.h"

namespace qengine::find {

class DirectRecords {
public:
    // Starts the driver's direct access over `table` when its type offers
    // it; false (nothing started) otherwise.
    bool Start(TableHandle* table, uint32_t typeIndex);
    ~DirectRecords();
    DirectRecords() = default;
    DirectRecords(const DirectRecords&) = delete;
    DirectRecords& operator=(const DirectRecords&) = delete;

    bool started() const { return state_ != nullptr; }
    // Steps to the next live record; 0 with a record, 1 at the end, or a failure.
    int Next();
    // The current record's id (its record number) as a 4-byte id.
    const uint32_t* id() const { return &number_; }
    // The value of engine field `field` of the current record as a record
    // buffer would hold it; null for an empty value.
    const void* Value(uint32_t field);

private:
    struct Converted {
        uint64_t record = 0;           // the record the value belongs to (0: none)
        bool blank = true;
        std::vector<uint8_t> value;    // room for the field's largest value
    };

    TableHandle* table_ = nullptr;
    void* state_ = nullptr;            // the driver's own
    const uint8_t* raw_ = nullptr;
    uint32_t number_ = 0;
    uint64_t record_ = 0;              // counts the records stepped to
    std::vector<Converted> fields_;
};

}  // namespace qengine::find
