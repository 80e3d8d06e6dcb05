// A new table the user defines in the field definition dialog: what the
// file dialogs run when the user named a table that does not exist.
#pragma once

#include <cstdint>

#include "driver_interface.h"
#include "qengine.h"

// Runs the field definition dialog for a new table `name` of type
// `typeIndex` and creates the table from the fields defined (creation
// options as the file dialogs pass them). 0 with the open table in
// *handle; -999 when the user cancelled; else the creation's status, which
// the creation has reported.
int FieldDefCreateNewTable(int typeIndex, EngineConnectionRecord* connection, const char* name, uint32_t options,
                           TableHandle** handle);

// Makes the file dialogs create missing tables through it.
void InstallNewTableDefinition();
