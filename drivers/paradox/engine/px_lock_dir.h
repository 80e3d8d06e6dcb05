// Lock files on disk: the new form's directory lock file PDOXUSRS.LCK (a
// header, directory blocks naming every shared table of the directory, and
// one lock block per table under its own lock byte) and the old form's
// lock files opened exclusively (PARADOX.LCK and one <table>.LCK per table).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "px_lock_image.h"

namespace lqpdx {

inline constexpr const char* kNewerFormat = "a newer file format";
inline constexpr uint32_t kTableByteBase = 0x10000000;
inline constexpr int kPxNotNewForm = -30;

// What the hold of a table's lock block keeps for its release.
struct PxHeldBlock {
    HANDLE file = nullptr;
    uint32_t slot = 0;
    uint32_t block = 0;  // where the table's lock block was read (move stubs followed)
};

// New form. `tablePath` is the table's path (with or without extension);
// the directory and the base name come from it. Waiting mode is 128.
int PxCreateLockDirFile(const std::string& directory, bool stub);
// Joining a directory whose PDOXUSRS.LCK is damaged (-16, -30) writes the
// file afresh when no other program has it open; while one has, the damage
// is answered. A file of another network directory (-10) or control file
// (-3) is never rewritten.
int PxJoinLockDir(const std::string& tablePath, unsigned mode);
int PxLeaveLockDir(const std::string& tablePath);
int PxHoldLockBlock(const std::string& tablePath, unsigned mode, PxLockImage* image, PxHeldBlock* held);
int PxReleaseLockBlock(const std::string& tablePath, PxLockImage* image, const PxHeldBlock& held, bool write);
// Whether this process has joined the directory of the table.
bool PxLockDirJoined(const std::string& tablePath);

// Old form. The open keeps the file exclusively; the write-back closes it
// (deleting it when no entry is left). `path` is the lock file's own path.
int PxOpenLockFileOld(const std::string& path, unsigned mode, PxLockImage* image, HANDLE* file);
int PxWriteLockFileOld(const std::string& path, HANDLE file, PxLockImage* image);
int PxAddDirLockOld(const std::string& tablePath);
int PxRemoveDirLockOld(const std::string& tablePath);

// The lock file path of a table: its path with the extension ".LCK".
std::string PxTableLockPath(const std::string& tablePath);

}  // namespace lqpdx
