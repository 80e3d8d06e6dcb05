// Failed ODBC calls: the error record, the driver's error log, the text kept
// for the main program and the status an SQLSTATE stands for.
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "odbc_driver.h"

namespace lqodbc {
namespace {

struct StateStatus {
    const char* state;
    int status;
};

// Searched from the top by MapSqlState, and several states may share one status.
constexpr StateStatus kStateMap[] = {
    {"08001", -7019}, {"08002", -7020}, {"08004", -7019}, {"08S01", -5101}, {"IM001", -7011},
    {"IM002", -5102}, {"IM003", -5101}, {"IM006", -5101}, {"S0001", -5004}, {"S0002", -1001},
    {"S0011", -6021}, {"S1C00", -7011}, {"S1000", -7044}, {"S1090", -7042}, {"22003", -4103},
    {"22005", -7047}, {"22008", -4103}, {"22026", -7047}, {"23000", -7046}, {"24000", -7043},
    {"28000", -5100}, {"37000", -7045}, {"42000", -7045}, {"42501", -7045}, {"22515", -3004},
    {"23505", -3004}, {"23515", -3004},
};

// Reads one error record, logs it, keeps its text and, when `map` is set, turns it into a status.
// A message cut to the buffer comes back as success with information and is handled like a whole
// one.
int FetchError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, bool map) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
    if (r == SQL_ERROR) return kErrErrorRecord;
    if (r == SQL_NO_DATA_FOUND) return kErrUnsupported;
    if (r == SQL_INVALID_HANDLE) return kErrInvalidHandle;
    const char* text = reinterpret_cast<const char*>(message);
    DriverState& d = Driver();
    {
        // One lock covers the log line and the kept text, so errors from two threads cannot mix
        // between them.
        std::lock_guard<std::mutex> lock(d.errorLock);
        if (d.errorLog) {
            std::string line = std::string("SQLError (") + reinterpret_cast<const char*>(state) + "): " + text + "\r\n";
            if (line.size() > 511) line.resize(511);  // the log's line buffer
            std::fputs(line.c_str(), d.errorLog);
        }
        d.lastErrorText.assign(text, strnlen(text, 511));
    }
    if (!map) return kOk;
    // Tested before the state, so this Oracle message gives -5008 whatever SQLSTATE came with it.
    if (std::strstr(text, "ORA-01754")) return -5008;
    return MapSqlState(reinterpret_cast<const char*>(state));
}

}  // namespace

// Case is ignored. 0 means null or a state without an entry, and ReportOdbcError hands that 0 on
// unchanged.
int MapSqlState(const char* sqlState) {
    if (!sqlState) return 0;
    for (const StateStatus& s : kStateMap)
        if (strcasecmp(s.state, sqlState) == 0) return s.status;
    return 0;
}

int ReportOdbcError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) { return FetchError(env, dbc, stmt, true); }
// Only a failure to read the record is passed on; having no record or an invalid handle counts as
// kOk.
int RecordOdbcError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
    const int r = FetchError(env, dbc, stmt, false);
    return r == kErrErrorRecord ? r : kOk;
}

void SetLastErrorText(const std::string& text) {
    std::lock_guard<std::mutex> lock(Driver().errorLock);
    // The same limit as in FetchError, so the text fits the buffer of GetPKProperty.
    Driver().lastErrorText = text.substr(0, 511);
}

std::string TakeLastErrorText() {
    std::lock_guard<std::mutex> lock(Driver().errorLock);
    std::string text;
    text.swap(Driver().lastErrorText);
    return text;
}

void OpenErrorLog(const std::string& path) {
    DriverState& d = Driver();
    std::lock_guard<std::mutex> lock(d.errorLock);
    // A log already open stays in use, and an empty path means no log is wanted.
    if (d.errorLog || path.empty()) return;
    const mode_t old = umask(077);  // the log holds the data sources' own messages
    // "wb" empties an earlier log. If the file cannot be opened the pointer stays null, which the
    // writers take as logging off.
    d.errorLog = std::fopen(path.c_str(), "wb");
    // The mask belongs to the whole process, so it is put back right after the file is created.
    umask(old);
}

void CloseErrorLog() {
    DriverState& d = Driver();
    std::lock_guard<std::mutex> lock(d.errorLock);
    if (d.errorLog) std::fclose(d.errorLog);
    d.errorLog = nullptr;
}

}  // namespace lqodbc

namespace lqodbc {

void LogUnmappedCharacters(int count) {
    if (count <= 0) return;
    DriverState& d = Driver();
    std::lock_guard<std::mutex> lock(d.errorLock);
    if (!d.errorLog) return;
    std::fprintf(d.errorLog, "%d character(s) without a code page 1252 form read as \"?\"\r\n", count);
    std::fflush(d.errorLog);
}

}  // namespace lqodbc
