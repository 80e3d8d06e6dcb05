// Shared inside the document file code: context housekeeping.
#pragma once

#include <cstdint>

void DocReportToOutside(int messageId, uint32_t count);
void DocReleaseMemoryCopy();
void DocReleaseRecordStream();
void DocReleaseSection();
// The support library's internal-error hook, called on status 3, -1 and -2
// of the byte primitives.
void DocInternalError();
