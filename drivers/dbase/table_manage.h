// Whole-table work on a table's files: closing them while the handle stays,
// reopening, and the companion files' names.
#pragma once

#include <string>

#include "dbf_table.h"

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

}  // namespace lqdbf
