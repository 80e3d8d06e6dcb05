// DeleteTable and RenameTable: a table moved or removed with its companion
// files (memo file, own index file, index information files of old versions).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bulk_insert.h"
#include "diag_log.h"
#include "driver_state.h"
#include "file_slot_pool.h"
#include "own_index.h"
#include "platform/win_error.h"
#include "platform/win_files.h"
#include "platform/win_text.h"
#include "slots.h"
#include "table_files.h"
#include "table_manage.h"
#include "table_names.h"

namespace lqdbf {
namespace {

constexpr uint32_t kMemoNameOffset = 8;
constexpr size_t kMemoNameLength = 8;

// The index information file of old versions and, when it was there, its
// 256 numbered index files.
void DeleteOldIndexInfo(const char* tableName) {
    if (!DeleteQuietly(WithExtension(tableName, ".INF"))) return;
    for (int n = 0; n < 256; ++n) {
        char extension[8];
        std::snprintf(extension, sizeof extension, ".I%02X", n);
        DeleteQuietly(WithExtension(tableName, extension));
    }
}

// Moves the own index file under the new name with its own extension; when
// that name is taken (another product's .VDX), ours goes under .OYZ, which
// the index file support looks for first.
void MoveOwnIndexFile(const std::string& ownIndex, const std::string& newTable) {
    if (ownIndex.empty()) return;
    const std::string extension = ownIndex.substr(ownIndex.size() - 4);
    if (MoveFileA(ownIndex.c_str(), WithExtension(newTable, extension.c_str()).c_str())) return;
    MoveFileExA(ownIndex.c_str(), WithExtension(newTable, ".OYZ").c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

const char* MemoExtension(const DbfTable* t) { return t->typeCode == kTypeFox ? ".fpt" : ".dbt"; }

// Deletes a file with critical-error boxes off; the platform's error stays.
bool DeleteQuietly(const std::string& path) {
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const BOOL ok = DeleteFileA(path.c_str());
    const DWORD error = GetLastError();
    SetErrorMode(mode);
    SetLastError(error);
    return ok != 0;
}

// Closes the table's files and takes it off the open list; the handle stays.
void CloseFilesKeepHandle(DbfTable* t) {
    FinishBulkInsert(t);
    ForgetIndexes(t);
    Pool().Release(t->fileSlot);
    t->fileSlot = -1;
    t->file = INVALID_HANDLE_VALUE;
    t->memoFile = INVALID_HANDLE_VALUE;
    t->indexFile = INVALID_HANDLE_VALUE;
    LogClose(t);
    Unlink(t);
    if (Driver().current == t) Driver().current = nullptr;
}

// The memo header of a dBASE memo file names its table (eight characters, OEM).
void WriteMemoBaseName(const std::string& memoPath, const char* tableName) {
    std::string base = BaseName(tableName).substr(0, kMemoNameLength);
    CharToOemBuffA(base.data(), base.data(), static_cast<DWORD>(base.size()));
    char field[kMemoNameLength] = {};
    std::copy(base.begin(), base.end(), field);
    HANDLE f = CreateFileA(memoPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at{};
    at.Offset = kMemoNameOffset;
    DWORD written = 0;
    WriteFile(f, field, sizeof field, &written, &at);
    CloseHandle(f);
}

int Reopen(DbfTable* t) {
    t->readOnly = false;
    t->memoMissing = false;
    t->indexUnusable = false;
    return OpenDbfFile(t, false, nullptr, false);
}

}  // namespace lqdbf

using namespace lqdbf;

VLMR_EXPORT int DeleteTable(TableHandle* h) {
    DbfTable* t = SelectTable(h);
    if (t->openCount > 1) {
        --t->openCount;
        return kStatusSharing;
    }
    const std::string ownIndex = OwnIndexFileInUse(t);
    const std::string memo = CompanionName(t->head.tableName, MemoExtension(t));
    int r = CloseDbfTable(t);
    if (r == 0 && t->readOnly) r = kStatusReadOnlyTable;
    if (r == 0 && !DeleteQuietly(t->head.tableName))
        r = GetLastError() == ERROR_SHARING_VIOLATION ? kStatusSharing : kStatusDeleteFailed;
    // The companions go only with the table file, so a table that stays keeps its memo values.
    if (r == 0) {
        if (t->hasMemoFields) DeleteQuietly(memo);
        if (!ownIndex.empty()) DeleteQuietly(ownIndex);
        DeleteOldIndexInfo(t->head.tableName);
        LogWrite(t, kLogNoCategory, "Delete");
    }
    LogClose(t);
    delete t;
    return r;
}

VLMR_EXPORT int RenameTable(TableHandle* h, const char* newPath) {
    if (!newPath) return kEngineBadArgument;
    DbfTable* t = SelectTable(h);
    if (t->openCount > 1) return kStatusSharing;
    if (t->readOnly) return kStatusReadOnlyTable;
    char full[MAX_PATH + 1] = {};
    const std::string target = WithExtension(newPath, ".dbf");
    if (!GetFullPathNameA(target.c_str(), sizeof full, full, nullptr)) return kStatusMoveFailed;
    if (std::strlen(full) > 260) return kEngineTableNameTooLong;

    const std::string ownIndex = OwnIndexFileInUse(t);
    const std::string oldMemo = CompanionName(t->head.tableName, MemoExtension(t));
    CloseFilesKeepHandle(t);
    if (!MoveFileA(t->head.tableName, full)) {
        // The table stays usable under its old name.
        const int r = Reopen(t);
        if (r != 0) {
            delete t;
            return r;
        }
        return kStatusMoveFailed;
    }
    MoveOwnIndexFile(ownIndex, full);
    if (t->hasMemoFields) {
        const std::string newMemo = CompanionName(full, MemoExtension(t));
        if (MoveFileA(oldMemo.c_str(), newMemo.c_str()) && t->typeCode != kTypeFox) WriteMemoBaseName(newMemo, full);
    }
    std::snprintf(t->head.tableName, sizeof t->head.tableName, "%s", full);
    LogWrite(t, kLogNoCategory, "Rename(%s)", full);
    const int r = Reopen(t);
    if (r != 0) {
        delete t;
        return r;
    }
    return 0;
}
