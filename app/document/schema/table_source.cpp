// Closing a table or file location.
#include "table_source.h"

#include "platform/storage.h"
#include "platform/win_files.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "schema.h"

namespace schema {

int TblCloseSource(ATableSpec* spec) {
    if (!spec) return 0;
    int status = 0;
    if (spec->typeIndex < 0) {
        if (spec->storage) spec->storage->Release();
        if (spec->file && spec->file != INVALID_HANDLE_VALUE) CloseHandle(spec->file);
    } else {
        if (spec->table) {
            TblBeforeClose(spec->table);
            status = XCloseTable(spec->table);
        }
        // A file location names the caller's connection without counting a
        // use on it; a table location counted one.
        if (spec->connection) UnuseConnection(spec->connection);
    }
    spec->table = nullptr;
    spec->file = nullptr;
    spec->storage = nullptr;
    spec->connection = nullptr;
    return status;
}

}  // namespace schema
