// Defining and creating a new table from a file dialog.
#include "new_table_fields.h"

#include <cstdio>
#include <string>

#include "define_fields.h"
#include "error_report.h"
#include "file_create_table.h"
#include "schema.h"
#include "table_create.h"
#include "table_open.h"

namespace {

constexpr int kCancelled = -999;

// The file's title: its name without folder and extension.
std::string FileTitle(const char* path) {
    // Path separators of both kinds count and the last dot ends the title, so
    // C:\data\orders.2020.dbf gives orders.2020.
    std::string title = path;
    const size_t slash = title.find_last_of("\\/");
    if (slash != std::string::npos) title.erase(0, slash + 1);
    const size_t dot = title.rfind('.');
    // A dot in first position stays, because cutting there would leave an empty title: .dbf
    // remains .dbf.
    if (dot != std::string::npos && dot > 0) title.erase(dot);
    return title;
}

// The index is checked against both ends of the engine's type table before it is used, so a
// negative or too large typeIndex simply counts as not a text file.
bool IsTextFile(int typeIndex) {
    const app::EngineLink& engine = app::Engine();
    return engine.types && typeIndex >= 0 && static_cast<uint32_t>(typeIndex) < engine.typeCount &&
           engine.types[typeIndex].textFileKind != 0;
}

}  // namespace

int FieldDefCreateNewTable(int typeIndex, EngineConnectionRecord* connection, const char* name, uint32_t options,
                           TableHandle** handle) {
    *handle = nullptr;
    const std::string title = FileTitle(name);
    DocumentRecord* doc = schema::DocCreate(title.c_str(), 0);
    TableRecord* table = doc ? schema::DocGetTable(doc, 1) : nullptr;
    if (!table) {
        // The document can exist without its table 1, and it is destroyed here since the caller
        // gets only the status.
        if (doc) schema::DocDestroy(doc, 1);
        return tables::kStatusNoMemory;
    }
    docopen::TblSetSource(table, name, static_cast<uint32_t>(typeIndex));
    table->connection = connection;
    std::snprintf(table->displayName, sizeof table->displayName, "%s", title.c_str());
    // The dialog works through pointers to these locals, so they must stay alive until
    // FieldDefDialogRun returns.
    uint32_t current = 0;
    char templateName[80] = {};
    FieldDefArgs args;
    args.document = doc;
    args.fieldId = &current;
    args.tableId = 1;
    args.mode = kFieldDefNewTable;
    args.templateName = templateName;
    // This value stands unless the dialog ends with nonzero, and only then does the creation
    // status replace it.
    int status = kCancelled;
    if (FieldDefDialogRun(&args) != 0) {
        // A text file's creation block is its format; the defaults serve.
        tables::CreateOptions block;
        block.words[0] = options;
        status = tables::TblCreateFromDefinition(doc, 1, IsTextFile(typeIndex) ? nullptr : &block, false);
        if (status == 0) {
            // The open table is the caller's from now on.
            *handle = table->engineTable;
            table->engineTable = nullptr;
        }
    }
    // The connection belongs to the caller and was only lent to the table, so it is detached
    // before the document goes. The engine table above has to be taken out before this point for
    // the same reason: DocDestroy ends the life of the table record that held it.
    table->connection = nullptr;
    schema::DocDestroy(doc, 1);
    return status;
}

void InstallNewTableDefinition() { files::FileNewTableCalls().defineAndCreate = FieldDefCreateNewTable; }
