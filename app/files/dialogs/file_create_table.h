// A table the user named in a file dialog that does not exist yet: asked
// about, defined by the user, created and opened into the dialog's table
// location, with its serial numbers starting after the records it holds.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "qengine.h"
#include "table_source.h"

namespace files {

inline constexpr int kMsgCreateMissingTable = 62533;  // OK/Cancel: the name, the type's display name

// Creation options of a table made from a dialog.
inline constexpr uint32_t kNewTableReadOnly = 0x1;
inline constexpr uint32_t kNewTableOption200 = 0x200;
inline constexpr uint32_t kNewTableCheckNames = 0x40;

// What creating a new table calls; the field definition is installed by
// the program (the files subsystem has no field dialog of its own), tests
// replace the rest.
struct NewTableCalls {
    // Lets the user define the fields of table `name` of type `typeIndex`
    // and creates it, open, in *handle: 0, -999 when the user cancelled, or
    // the creation's status (already reported). Null: nothing can define a
    // table here.
    int (*defineAndCreate)(int typeIndex, EngineConnectionRecord* connection, const char* name, uint32_t options,
                           TableHandle** handle);
    int (*recordCount)(TableHandle* table, int32_t* count);
    // Starts the table's serial sequence at `next`.
    int (*startSequence)(TableHandle* table, int32_t next);
    int (*useConnection)(EngineConnectionRecord* connection);
};
NewTableCalls& FileNewTableCalls();

struct NewTableRequest {
    const char* name = nullptr;
    int typeIndex = -1;
    EngineConnectionRecord* connection = nullptr;
    uint32_t options = 0;
    schema::ATableSpec* tableSpec = nullptr;  // filled on success
};

// Asks question 62533 and creates the table: 0 created and open in the
// request's location (one use counted on its connection), -1 not created
// (cancelled or failed; the location's table stays null).
int FileCreateKeyTable(const NewTableRequest& request);

}  // namespace files
