// The scratch dBASE table a document's own tables are kept in while the
// document has no data source for them.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "neighbours.h"
#include "normtable.h"
#include "platform/win_files.h"
#include "platform/win_system.h"
#include "qengine_sort.h"
#include "schema.h"
#include "table_helpers.h"

namespace docrecords {

namespace {

// The folder named by TEMP, without its trailing separator; the system's
// temporary folder when TEMP is not set (there is no drive C: to fall back to).
std::string TempFolder() {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetEnvironmentVariableA("TEMP", folder, sizeof folder);
    if (n == 0 || n >= sizeof folder) {
        folder[0] = '\0';
        GetTempPathA(sizeof folder, folder);
    }
    std::string text = folder;
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

}  // namespace

int TblCreateTempTable(DocumentRecord* doc, uint16_t tableId) {
    TableRecord* table = schema::DocGetTable(doc, tableId);
    if (!table || tableId > doc->tableCount) return -1;
    const std::string model = TempFolder() + "/UNDK.DBF";
    char path[MAX_PATH + 1] = {};
    if (model.size() >= sizeof path) return -1;
    std::memcpy(path, model.c_str(), model.size() + 1);
    // The engine turns the name into a new file "UNDK" + hexadecimal number + ".DBF".
    if (int s = dtempName(path, "UNDK", "DBF")) return s;
    std::strncpy(table->fileName, path, sizeof table->fileName - 1);
    table->fileName[sizeof table->fileName - 1] = '\0';
    table->dataSourceType = kTypeCodeScratchDbase;
    uint32_t index = 0;
    table->typeIndex = schema::DsTypeFindIndex(&index, kTypeCodeScratchDbase) ? index : 0xFFFFFFFFu;
    table->connectionNumber = 0;
    table->connection = nullptr;
    app::RecordsServices* records = app::Neighbour().records;
    const int status = records ? records->TblCreateFile(doc, tableId) : -1;
    // The claimed name goes when the table was not made, or when the
    // driver made its file under another name; a name in other case is
    // the claimed file itself (the file layer finds it under either), so
    // the table keeps the name on disk.
    table = schema::DocGetTable(doc, tableId);
    if (!table || status != 0) {
        DeleteFileA(path);
        return status;
    }
    if (strcasecmp(table->fileName, path) == 0) std::snprintf(table->fileName, sizeof table->fileName, "%s", path);
    else DeleteFileA(path);
    table->tableFlags |= schema::kTableTemporary;
    return status;
}

}  // namespace docrecords
