// The two ways into field definition: the define-fields command, which
// edits a working copy of the current document's schema and applies it
// after OK, and the dialog run for table creation and scripts.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "field_def_dialog.h"

// The field current at OK (0xAAAAAAAA when none); 0 after Cancel.
uint32_t FieldDefDialogRun(FieldDefArgs* args);
// Edits the current document's fields; the field current at OK, or 0 when
// cancelled.
uint32_t DefineFieldsCommand(uint32_t fieldId, uint16_t tableId, uint16_t mode);
// The same on a given document (the current view's, or none).
uint32_t DefineFieldsFor(DocumentRecord* doc, uint32_t fieldId, uint16_t tableId, uint16_t mode);

// Command 1009 of the frame reaches DefineFieldsCommand and View > Field
// List (4342) the field picker, which the idle turn shows again when asked;
// the other command and loop services stay those installed before.
void InstallFieldDefCommands();
