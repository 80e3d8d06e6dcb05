/*
 * Works out a table's memo file from the table's own path: the path without its extension, joined
 * to whichever spelling of the memo extension is found on disk. Rename and delete both start from
 * that lookup, so a table without a memo file is answered before any file is touched. Copying a
 * value goes through memory instead, loading it whole from one memo file before storing it in the
 * other.
 */
#include "px_memo_family.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "px_driver_state.h"

namespace lqpdx {
namespace {

constexpr int kErrNoMemoFile = -7, kErrDenied = -6, kErrOtherDevice = -13, kErrRenameFailed = -5;

// A dot before the last slash belongs to a directory, so "a.b/ORDERS" stays whole while
// "a.b/ORDERS.DB" loses ".DB".
std::string StemOf(const std::string& table) {
    const size_t slash = table.find_last_of('/'), dot = table.find_last_of('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? table : table.substr(0, dot);
}

// The memo file's extension as it lies beside the table ("MB" or "mb";
// "DBQ" or "dbq"), or "" for none.
std::string MemoExtension(const std::string& stem, int memoMode) {
    const char* upper = memoMode == 1 ? "DBQ" : "MB";
    const char* lower = memoMode == 1 ? "dbq" : "mb";
    // The names as they lie on disk: the platform's own lookups fold case.
    if (access((stem + "." + upper).c_str(), F_OK) == 0) return upper;
    if (access((stem + "." + lower).c_str(), F_OK) == 0) return lower;
    return std::string();
}

}  // namespace

int PxRenameMemoFile(const std::string& oldTable, const std::string& newTable, int memoMode) {
    const std::string from = StemOf(oldTable), to = StemOf(newTable);
    const std::string ext = MemoExtension(from, memoMode);
    if (ext.empty()) return kErrNoMemoFile;
    // RENAME_NOREPLACE makes the check for a taken name part of the rename itself; a plain rename
    // would replace that file.
    if (renameat2(AT_FDCWD, (from + "." + ext).c_str(), AT_FDCWD, (to + "." + ext).c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    switch (errno) {
        case ENOENT: return kErrNoMemoFile;
        case EACCES:
        case EPERM: return kErrDenied;
        case EXDEV: return kErrOtherDevice;
        default: return kErrRenameFailed;
    }
}

void PxDeleteMemoFile(const std::string& table, int memoMode) {
    const std::string stem = StemOf(table);
    const std::string ext = MemoExtension(stem, memoMode);
    if (!ext.empty()) unlink((stem + "." + ext).c_str());
}

int PxCopyBlobToTable(PxMemoFile* from, const uint8_t* field, int width, PxMemoFile* to, uint8_t* out, int toWidth,
                      int memoMode) {
    if (memoMode == 1) return kErrOldFormatOnly;
    std::vector<uint8_t> value;
    if (const int r = PxBlobLoad(from, field, width, &value)) return r;
    return PxBlobStore(to, value.data(), static_cast<uint32_t>(value.size()), toWidth, out);
}

}  // namespace lqpdx
