// Where a table the user named lives: completing the name, splitting a
// data-source path into its server and object parts, removing a catalog
// prefix, opening the table into an ATableSpec and deleting what one names.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "qengine.h"
#include "table_source.h"

namespace files {

// Results of FileMakeTablePath besides the engine statuses handed back.
inline constexpr int kLocationOpened = 0;
inline constexpr int kLocationNotFound = 2;
inline constexpr int kLocationUnreachable = 3;
inline constexpr int kLocationFailed = -1;

inline constexpr int kMsgNoConnection = 32931;
inline constexpr int kMsgNameTooLong = 32932;
inline constexpr size_t kLocationNameMax = 260;

// The engine calls the location makes; tests replace them.
struct LocationEngine {
    int (*openTable)(int typeIndex, SlotWord connection, const char* name, TableHandle** handle,
                     OpenParameterBlock* block);
    int (*openCategory)(int typeIndex, SlotWord connection, SlotWord unused, SlotWord category);
    int (*currentCategory)(int typeIndex, SlotWord connection, SlotWord length, SlotWord buffer);
    int (*property)(int typeIndex, SlotWord property, SlotWord unused, SlotWord buffer);
    // A logged-in connection for the type (asking the user), or null.
    EngineConnectionRecord* (*connect)(int typeIndex, EngineConnectionRecord* current);
    int (*deleteTable)(TableHandle* table);
    int (*useConnection)(EngineConnectionRecord* connection);
    int (*unuseConnection)(EngineConnectionRecord* connection);
};
LocationEngine& LocationEngineCalls();
// The real engine's calls.
LocationEngine RealLocationEngine();

// Splits `path` by the rules of the type at `typeIndex`: `server` holds on
// entry the catalog prefix to look for (groupware types) and on return the
// server, database, folder or catalog part; `object` the object part;
// `reserved` is only emptied. Each buffer holds 261 characters. 0, or -1
// for a type index the engine does not have.
int FileSplitDataSourcePath(int typeIndex, const char* path, char* reserved, char* server, char* object);

// The name without its catalog prefix when the type asks for that
// (property 24), else the name itself.
const char* FileStripCatalogPrefix(const char* name, int typeIndex, const char* catalog);

// Completes `name` and opens it into `tableSpec`. typeSelector: type index + 1,
// 0 or less for a plain or compound file. 0 opened, 2 not found, 3 folder or
// catalog unreachable, -1 failed (reported) or cancelled, or one of -3003,
// -5006, -5000, -1025 unreported for the caller.
int FileMakeTablePath(const char* name, int typeSelector, EngineConnectionRecord** connection,
                      OpenParameterBlock* params, schema::ATableSpec* tableSpec, int readOnly);

// Deletes the table or file the location names: 0 or an error code.
int FileDeleteTable(schema::ATableSpec* tableSpec);

}  // namespace files
