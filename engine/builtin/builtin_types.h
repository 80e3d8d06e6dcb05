// The four data-source types the engine serves itself, as one table: what
// each type's record says, and the slots its driver row fills.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "driver_interface.h"

namespace qengine {

struct BuiltInTypeDescriptor {
    uint32_t typeCode;
    const char* displayName;
    const char* libraryName;        // "ascii", "excel", "quarn"
    uint32_t textFileKind;          // 2 delimited, 1 fixed-length, 0 other
    uint32_t extensionMustMatch;
    const char* extensions;         // three letters go inline; longer lists get a block of their own
    uint32_t openFilterId;          // engine string
    uint32_t saveFilterId;          // engine string, 0: none
    bool textLimits;                // the number, date, time, memo and boolean limits of the text types
    std::vector<std::pair<int, DriverSlot>> slots;  // empty: not served yet, not registered
};

// The descriptors in registration order: delimited text, fixed-length text,
// workbook, worksheet.
std::vector<BuiltInTypeDescriptor>& BuiltInTypeDescriptors();

// Fills a type record from a descriptor; 0, or -1000 when a text block
// cannot be had.
int DescribeBuiltInType(const BuiltInTypeDescriptor& d, DataSourceTypeRecord& record);

}  // namespace qengine
