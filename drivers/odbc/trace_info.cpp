// What a login writes into the driver manager's trace file about the data
// source and its ODBC driver.
#include <fcntl.h>
#include <unistd.h>

#include "odbc_driver.h"

namespace lqodbc {

// Appends one line per item, "--NAME: value", to the trace file. The path comes from the driver
// manager, or from the driver state when that gives none. Without a path, or when the file cannot
// be opened, nothing is written and the caller is not told. A failed query becomes the text "error
// occurred" and the list goes on, while a failed write ends it.
void WriteTraceInformation(SQLHDBC connection) {
    char path[261] = {};
    if (SQLGetConnectOption(SQL_NULL_HDBC, SQL_OPT_TRACEFILE, path) != SQL_SUCCESS || !path[0])
        CopyText(path, sizeof path, Driver().traceFile);
    if (!path[0]) return;
    // The trace holds connect strings and data: the file is the user's alone.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct Item { SQLUSMALLINT id; const char* name; bool number; };
    const Item items[] = {
        {SQL_DATA_SOURCE_NAME, "SQL_DATA_SOURCE_NAME", false}, {SQL_DRIVER_NAME, "SQL_DRIVER_NAME", false},
        {SQL_DRIVER_ODBC_VER, "SQL_DRIVER_ODBC_VER", false},   {SQL_DRIVER_VER, "SQL_DRIVER_VER", false},
        {SQL_ODBC_API_CONFORMANCE, "SQL_ODBC_API_CONFORMANCE", true}, {SQL_ODBC_VER, "SQL_ODBC_VER", false},
        {SQL_SERVER_NAME, "SQL_SERVER_NAME", false},           {SQL_DATABASE_NAME, "SQL_DATABASE_NAME", false},
        {SQL_DBMS_NAME, "SQL_DBMS_NAME", false},               {SQL_DBMS_VER, "SQL_DBMS_VER", false},
    };
    for (const Item& item : items) {
        std::string value;
        if (item.number) {
            uint32_t n = 0;
            if (GetInfoNumber(connection, item.id, n) != kOk) value = "error occurred";
            else if (n == 0) value = "SQL_OAC_NONE";
            else if (n == 1) value = "SQL_OAC_LEVEL1";
            else if (n == 2) value = "SQL_OAC_LEVEL2";
            else value = std::to_string(n);
        } else {
            std::optional<std::string> text;
            // An answer without text is written as an empty value, which keeps it apart from a
            // failed query.
            value = GetInfoText(connection, item.id, text) != kOk ? "error occurred" : text.value_or("");
        }
        const std::string line = std::string("--") + item.name + ": " + value + "\r\n";
        lseek(fd, 0, SEEK_END);
        if (write(fd, line.data(), line.size()) < 0) break;
    }
    close(fd);
}

}  // namespace lqodbc
