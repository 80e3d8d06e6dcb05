// The table of numbered sort files and the helpers its operations share.
#pragma once

#include <cstdint>

#include "qengine_sort.h"

namespace qengine {

constexpr uint32_t kWholeWindow = 0xFFFFFFFFu;  // windowLast: every entry from windowFirst on
constexpr uint32_t kWindowBytes = 4096;

// The record of a sort file number, made usable: a closed file is reopened
// and its slot marked as used. Null with the code in *status.
SortFileRecord* SelectSortFile(uint32_t number, int* status);
// The file-handle manager's close callback; the owner data is the number.
int CloseSortFileCallback(void* ownerData);
// Gives a file-backed sort file its file-handle manager slot; on failure
// the caller still owns the file.
int TakeFileSlot(uint32_t number, SortFileRecord& record);

}  // namespace qengine
