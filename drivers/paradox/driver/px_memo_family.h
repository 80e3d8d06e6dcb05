// The memo file as a member of its table's family: it follows the table
// when the table is renamed or deleted, and a restructure copies values
// from the old table's memo file into the new one's. Old-format tables
// (memo mode 1) keep their values in the driver's .DBQ, others in the .MB.
#pragma once

#include <cstdint>
#include <string>

#include "px_memo.h"

namespace lqpdx {

// Renames the memo file of the table file `oldTable` to go with `newTable`
// (keeping the case of its extension), never over an existing file: 0; -7
// when the table has no memo file; -6 access denied; -13 another device;
// -5 any other failure (a taken name among them).
int PxRenameMemoFile(const std::string& oldTable, const std::string& newTable, int memoMode);
// Deletes the memo file of the table file `table`, if there is one.
void PxDeleteMemoFile(const std::string& table, int memoMode);
// The value of a memo or picture field (`width` bytes in a record of the
// table whose memo file is `from`) stored anew as the value of a field
// `toWidth` bytes wide in a record of the table whose memo file is `to`;
// `out` is untouched on failure. -1051 for old-format tables, whose values
// are not memo-file fields.
int PxCopyBlobToTable(PxMemoFile* from, const uint8_t* field, int width, PxMemoFile* to, uint8_t* out, int toWidth,
                      int memoMode);

}  // namespace lqpdx
