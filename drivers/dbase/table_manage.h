// Whole-table work on a table's files: closing them while the handle stays,
// reopening, and the companion files' names.
#pragma once

#include <string>
#include <vector>

#include "dbf_table.h"
#include "table_password.h"

namespace lqdbf {

const char* MemoExtension(const DbfTable* t);
// Deletes a file with critical-error boxes off; the platform's error stays.
bool DeleteQuietly(const std::string& path);
// Closes the table's files and takes it off the open list; the handle stays.
void CloseFilesKeepHandle(DbfTable* t);
// Opens the handle's table file again (under its current name).
int Reopen(DbfTable* t);
// The memo header of a dBASE memo file names its table (eight characters, OEM).
void WriteMemoBaseName(const std::string& memoPath, const char* tableName);

// Runs a whole-table change with the table's file open for this handle
// alone (a shared table is reopened exclusively, -5000 when it cannot be)
// and reopens the handle on the table's files afterwards, also after a failure.
int WithTableAlone(DbfTable* t, int (*work)(DbfTable*, const void*), const void* context);

// A table file and the finished file that takes its place (`fresh` empty:
// the table's file goes without a successor). `inOneStep`: the new file
// replaces the old one in a single move, without a spare; only the last
// swap of a list may ask for it, as its move is the one that cannot be undone.
struct FileSwap {
    std::string fresh;
    std::string target;
    bool inOneStep = false;
};
// Puts finished files in place of a closed table's, all or nothing: the
// table's files step aside under spare names (`spareStem` with .o0, .o1 ...),
// the new ones move in, in order, and only then are the spares deleted.
// On a failure every file moved goes back: 0 or -5.
int SwapInFiles(const std::vector<FileSwap>& swaps, const std::string& spareStem);

// A table's header for a copy under `passwords`: the old password block
// dropped and, for a table password, a new one after the field descriptors,
// with the header length and the password marker to match (null: unchanged).
std::vector<uint8_t> HeaderForCopy(const DbfTable* t, std::vector<uint8_t> header, const TablePasswords* passwords);

// Compaction (the table rewritten beside itself without its deleted records,
// then moved over it); with `passwords` the copy carries those passwords
// and the transform that belongs to them. The table must be open alone.
int CompactWithPasswords(DbfTable* t, const TablePasswords* passwords);

// A new empty file "dbfNNNN.dbf" beside the table whose memo names are free
// too, made exclusively and left open in *file; "" when none could be made.
std::string NewTemporaryDbf(const std::string& tableName, HANDLE* file);

// Most bytes a table rewrite copies in one file call.
inline constexpr uint32_t kChunkLimit = 65535;

}  // namespace lqdbf
