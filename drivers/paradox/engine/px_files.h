// File helpers of the table-file engine: share modes, member file names,
// temporary names and the mapping of system errors to internal statuses.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace lqpdx {

inline constexpr int kMaxTablePath = 260;  // the longest table name a table handle holds
inline constexpr unsigned kCreateTruncate = 128;   // PxCreateFile / PxMemberFileName mode
inline constexpr unsigned kOpenShared = 1;
inline constexpr unsigned kOpenForReading = 2;  // PxOpenFile: reading only

// Maps a system error of a failed open or create to the C library's number.
int PxErrnoFromSystem(DWORD code);

// Opens an existing file for reading and writing (for reading only with
// kOpenForReading), shared with everybody when mode bit 0 is set, else
// exclusively. 0 and *file, or -5, -18, -17, -16.
int PxOpenFile(const std::string& path, unsigned mode, HANDLE* file);
// Creates a file exclusively for reading and writing; an existing file makes
// it fail with -1 unless mode is 128, which truncates it. -20, -18, -17, -19, -16.
int PxCreateFile(const std::string& path, unsigned mode, HANDLE* file);
int PxCloseFile(HANDLE file);
int PxDeleteFile(const std::string& path);
bool PxFileExists(const std::string& path);
int64_t PxFileSize(HANDLE file);
int PxCommitFile(HANDLE file);
// The size of a file this driver names itself (the journal beside a table,
// asked about at every shared change), -1 when it does not exist: a host
// path is looked up once, where PxFileExists searches its folder for the
// name in any case.
int64_t PxOwnFileSize(const std::string& path);
// Opens a file for reading and writing, made when it does not exist,
// shared for reading and writing with everybody (never for deleting).
int PxOpenSharedFile(const std::string& path, HANDLE* file);
// Syncs made so far by this process (PxCommitFile calls): what the tests
// and the benchmark count.
uint64_t PxCommitCount();
// Cuts the file (or lengthens it with zeros) to `size` bytes.
bool PxTruncateFile(HANDLE file, int64_t size);
uint32_t PxFileStamp(HANDLE file);

// Positioned transfers: the number of bytes moved, or -1.
int64_t PxReadAt(HANDLE file, int64_t offset, void* buffer, uint32_t size);
int64_t PxWriteAt(HANDLE file, int64_t offset, const void* buffer, uint32_t size);

// The name of a member file: "DB", "PX", "MB", or "X"/"Y" with the index
// number 1 to 336 encoded in two characters. A path that has an extension is
// accepted only in mode 128 (the extension is replaced). -2 or -4 on failure.
int PxMemberFileName(const std::string& table, const std::string& ext, int index, std::string* name,
                     unsigned mode = 0);
// The index number that the two characters after "X" or "Y" encode, or -1.
int PxIndexNumberFromExt(const char* two);

void PxReplaceFileName(std::string* path, const std::string& name);
void PxSplitPath(const std::string& path, std::string* dir, std::string* base, std::string* ext);
std::string PxDirLockPath(const std::string& filePath);
int PxMoveFile(const std::string& from, const std::string& to);
// Gives the file `from` the name `to` unless a file of that name exists: 0,
// -1 when one exists (`from` stays), else -16.
int PxPublishFile(const std::string& from, const std::string& to);
// The next free numbered file name in the directory of `reference`; false
// after a full round of the 16-bit counter without a free one.
bool PxTempFileName(const std::string& reference, std::string* name);
bool PxIsBlankName(const char* text);
unsigned PxParseUnsigned(const char* text);
std::string PxFormatNumber(long value, int radix);

}  // namespace lqpdx
