// The per-table diagnostic log: a ".log" file beside the table switches it
// on; the words at its start choose the categories traced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf_table.h"
#include "platform/win_types.h"

namespace lqdbf {

enum LogCategory : int {
    kLogNoCategory = -1,
    kLogCreateIndex = 0,
    kLogLockUpper = 1,
    kLogLockLower = 2,
    kLogAppend = 3,
    kLogDelete = 4,
    kLogUpdate = 5,
};

inline constexpr size_t kLogHeaderBytes = 1024;

// Category flags from the first bytes of a log file.
void ParseLogHeader(const uint8_t* bytes, size_t size, bool categories[kLogCategoryCount]);

// One line without its message and line end: code, date, time and user stamp.
std::string LogLinePrefix(int category, const SYSTEMTIME& now, const std::string& userStamp);

// Opens the table's log when a file with its name and ".log" exists.
void LogOpen(DbfTable* t);
void LogClose(DbfTable* t);
void LogWrite(DbfTable* t, int category, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The log file name of a table name.
std::string LogFileName(const char* tableName);

}  // namespace lqdbf
