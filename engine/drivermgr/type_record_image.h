// The 715-byte image of a DataSourceTypeRecord as the driver list file holds it.
#pragma once

#include <cstdint>

#include "driver_interface.h"

namespace qengine {

// Writes the record's image. Pointer fields are written as 0; the library word
// keeps a further type's first-type index and is 0 for a library's own handle.
void WriteTypeRecordImage(const DataSourceTypeRecord& record, uint8_t out[kTypeRecordImageSize]);

// Reads an image into a zeroed record; pointer fields stay null.
void ReadTypeRecordImage(const uint8_t in[kTypeRecordImageSize], DataSourceTypeRecord& record);

// The list file's checksum: s = 2 * s + b over the bytes taken as signed.
uint32_t ImageChecksum(const uint8_t* data, size_t size);

}  // namespace qengine
