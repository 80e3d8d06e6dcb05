// Closing a table or file location.
#include "table_source.h"

#include "platform/storage.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "schema.h"

namespace schema {

int TblCloseSource(ATableSpec* location) {
    if (!location) return 0;
    int status = 0;
    if (location->typeIndex < 0) {
        if (location->storage) location->storage->Release();
        if (location->file && location->file != INVALID_HANDLE_VALUE) CloseHandle(location->file);
    } else {
        if (location->table) {
            TblBeforeClose(location->table);
            status = XCloseTable(location->table);
        }
        // A file location names the caller's connection without counting a
        // use on it; a table location counted one.
        if (location->connection) UnuseConnection(location->connection);
    }
    location->table = nullptr;
    location->file = nullptr;
    location->storage = nullptr;
    location->connection = nullptr;
    return status;
}

}  // namespace schema
