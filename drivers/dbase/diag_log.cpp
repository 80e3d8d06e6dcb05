/*
 * Appends trace lines to a log file that has to exist already, since nothing here creates one.
 * LogOpen opens it and turns the words at its start into the table's category flags; LogWrite
 * checks those flags, builds the whole line in memory and appends it under a lock on byte 0. The
 * handle lives in the table. LogClose leaves logOn set, so a later LogWrite opens the file again
 * by name and keeps the flags read earlier.
 */
#include "diag_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver_state.h"
#include "locks.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "table_names.h"

namespace lqdbf {
namespace {

constexpr const char* kCategoryNames[kLogCategoryCount] = {"CREATEINDEX", "LOCKUPR", "LOCKLWR",
                                                           "APPEND",      "DELETE",  "UPDATE"};
constexpr const char* kCategoryCodes[kLogCategoryCount] = {"CRIDX", "LKUPP", "LKLOW", "APPND", "DELRC", "UPDAT"};
constexpr int kLogLockTries = 5;

// Blanks, control characters and bytes from 0x80 up all count as separators between header words.
bool IsWordByte(uint8_t c) { return c >= 0x21 && c <= 0x7F; }

HANDLE OpenLogFile(const char* tableName) {
    return CreateFileA(LogFileName(tableName).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH,
                       nullptr);
}

bool LockLogByte(HANDLE log) {
    for (int i = 0; i < kLogLockTries; ++i) {
        const int r = LockRange(nullptr, log, {0, 1});
        if (r == 0) return true;
        // Only a lock violation, meaning another holder has the byte, earns another try; any other
        // error gives up at once.
        if (r != ERROR_LOCK_VIOLATION) return false;
    }
    return false;
}

}  // namespace

std::string LogFileName(const char* tableName) { return WithExtension(tableName, ".log"); }

void ParseLogHeader(const uint8_t* bytes, size_t size, bool categories[kLogCategoryCount]) {
    for (int i = 0; i < kLogCategoryCount; ++i) categories[i] = false;
    size_t i = 0;
    while (i < size) {
        size_t end = i;
        while (end < size && IsWordByte(bytes[end])) ++end;
        if (end == size) return;  // a last word without a separator is not taken
        // "!APPEND !DELETE " sets flags 3 and 4. A word without "!" ends the header, so traced
        // lines further on, which start with a code such as "APPND", are not taken for categories.
        // A separator as the first byte also ends it, with no flag set.
        if (end == i || bytes[i] != '!') return;
        const std::string word(reinterpret_cast<const char*>(bytes) + i + 1, end - i - 1);
        if (lstrcmpiA(word.c_str(), "ALL") == 0) {
            for (int k = 0; k < kLogCategoryCount; ++k) categories[k] = true;
            return;
        }
        for (int k = 0; k < kLogCategoryCount; ++k) {
            if (lstrcmpiA(word.c_str(), kCategoryNames[k]) == 0) {
                categories[k] = true;
                break;
            }
        }
        i = end;
        while (i < size && !IsWordByte(bytes[i])) ++i;
    }
}

std::string LogLinePrefix(int category, const SYSTEMTIME& now, const std::string& userStamp) {
    // A category outside the table gets five blanks, the width of a code, so the columns stay
    // aligned.
    const char* code = category >= 0 && category < kLogCategoryCount ? kCategoryCodes[category] : "     ";
    char text[96];
    std::snprintf(text, sizeof text, "%s %02u/%02u/%02u %02u:%02u:%02u.%02u ", code, now.wMonth, now.wDay,
                  now.wYear % 100, now.wHour, now.wMinute, now.wSecond, (now.wMilliseconds + 5) / 10 % 100);
    return text + userStamp + " ";
}

void LogOpen(DbfTable* t) {
    t->logOn = false;
    t->logFile = OpenLogFile(t->head.tableName);
    if (t->logFile == INVALID_HANDLE_VALUE) return;
    t->logOn = true;
    uint8_t bytes[kLogHeaderBytes];
    DWORD got = 0;
    OVERLAPPED at{};
    // The zeroed OVERLAPPED makes the read start at offset 0. A failed read, as on an empty file,
    // counts as no bytes and leaves every flag off.
    if (!ReadFile(t->logFile, bytes, sizeof bytes, &got, &at)) got = 0;
    ParseLogHeader(bytes, got, t->logCategories);
}

void LogClose(DbfTable* t) {
    if (t->logFile != INVALID_HANDLE_VALUE) CloseHandle(t->logFile);
    t->logFile = INVALID_HANDLE_VALUE;
}

void LogWrite(DbfTable* t, int category, const char* format, ...) {
    if (!t || !t->logOn) return;
    // A negative category skips the flag test and is written whenever the log is on.
    if (category >= 0 && (category >= kLogCategoryCount || !t->logCategories[category])) return;
    if (t->logFile == INVALID_HANDLE_VALUE) {
        t->logFile = OpenLogFile(t->head.tableName);
        if (t->logFile == INVALID_HANDLE_VALUE) return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::string line = LogLinePrefix(category, now, Driver().userStamp);
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, and it uses up its argument list; the copy keeps args fresh
    // for the second pass.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::vector<char> message(static_cast<size_t>(n) + 1);
        std::vsnprintf(message.data(), message.size(), format, args);
        line.append(message.data(), static_cast<size_t>(n));
    }
    va_end(args);
    line += "\r\n";
    // Without the lock, two writers could seek to the same end and overwrite each other. When it
    // can't be had, the line is dropped.
    if (!LockLogByte(t->logFile)) return;
    DWORD written = 0;
    if (SetFilePointer(t->logFile, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER)
        WriteFile(t->logFile, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    UnlockRange(nullptr, t->logFile, {0, 1});
}

}  // namespace lqdbf
