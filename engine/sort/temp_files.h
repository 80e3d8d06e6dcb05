// Temporary run and result files in the system's temporary folder.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace qengine {

struct TempFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint32_t number = 0xFFFFFFFFu;
};

// The prefix of the sorts' run and result files; the service keeps the
// first three characters of a prefix.
inline constexpr char kRunFilePrefix[] = "VLM";

// Makes a new file named by the platform's temporary-file service (claimed
// with O_EXCL) and opens it for reading and writing, unshared.
// 0, -5015 too many open files, -6 access denied, -1016 otherwise.
int MakeTempFile(TempFile& file, const char* prefix = kRunFilePrefix);
// The name of a temporary file from its number.
std::string TempFilePath(uint32_t number, const char* prefix = kRunFilePrefix);
// Closes (unless none) and deletes (unless none).
void DropTempFile(HANDLE handle, uint32_t number, const char* prefix = kRunFilePrefix);

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t length);
bool WriteAt(HANDLE file, uint64_t offset, const void* buffer, uint32_t length);

}  // namespace qengine
