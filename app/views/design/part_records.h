// The stored form of panels and their bands: one type-5 record per panel,
// its child panels following as records of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"

namespace views {

inline constexpr uint16_t kPartRecordType = 5;

// How a panel is read: the file's format, the layout's kind word (old
// report layouts get white fills) and the style reference a panel without
// one inherits.
struct PartReadContext {
    uint32_t version = 0x80000130;
    uint16_t layoutKind = 0;
    StyleRef inherited;
};

// One panel's own record (bands and sort order included, children not).
void PartEncodeRecord(const PartRecord* panel, std::vector<uint8_t>* out);
// Reads one panel's own record into a blank panel (its child count read
// but no children); false when the data ends first or is out of bounds.
bool PartDecodeRecord(PartRecord* panel, const uint8_t* data, size_t size, const PartReadContext& context,
                      size_t* used);

// Through the document writer and reader, children included. 0 or a
// negative status; PartRead returns null on failure.
int PartWrite(const PartRecord* panel);
PartRecord* PartRead(PartRecord* parent, const PartReadContext& context, int* status);

}  // namespace views
