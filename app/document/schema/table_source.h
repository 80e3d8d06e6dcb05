// Where a table or file the user named lives and what is open on it: the
// location the file dialogs and the open requests fill, and its close.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "platform/win_types.h"

struct IStorage;

namespace schema {

inline constexpr int32_t kSourceNoType = -1;  // a plain or compound file, not a table

struct ATableSpec {
    int32_t typeIndex;                   // row of the engine's type table, or kSourceNoType
    int32_t readOnly;                    // 1 when opened for reading only at the caller's request
    char name[261];                      // full name of the table or file
    TableHandle* table;                  // the open engine table (typed locations)
    HANDLE file;                         // a plain file's handle (kSourceNoType; null for a compound file)
    IStorage* storage;                   // the opened compound file (kSourceNoType), or null
    EngineConnectionRecord* connection;  // the connection opened through (one use counted), or null
    char* sqlText;                       // handed on to the table record with valueMap
    void* valueMap;
    int32_t openParams[5];               // the engine's open-parameter block after the open
};

// Closes what the location holds open: a file location releases its
// storage and closes its file handle; a table location closes the engine
// table and gives back its connection's use. The handles are cleared.
// 0, or the engine's close status.
int TblCloseSource(ATableSpec* location);

}  // namespace schema
