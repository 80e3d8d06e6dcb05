// The engine's record filter of a scan: records that cannot be found are
// left out of a batch before they are converted.
#pragma once

#include <cstdint>

#include "dbf_table.h"
#include "field_values.h"

namespace lqdbf {

// Takes the filter (kTablePropertyRecordFilter) for the next read; null ends
// it. kEngineNotSupported for a test this table cannot apply.
int SetRecordFilter(DbfTable* t, RecordFilter* filter);
// Adds to the filter's count of records left out.
void CountLeftOut(DbfTable* t, uint32_t records);
bool Filtering(const DbfTable* t);
// Whether the record image (deletion byte first) passes every test; the
// values are converted into `scratch` exactly as a read would convert them.
bool PassesFilter(const DbfTable* t, const uint8_t* image, FieldScratch& scratch);

}  // namespace lqdbf
