// The assistants as the application core and the document code reach them
// (app::AssistantServices): the saved query items of tables and finds.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace asst {

// Opens the SQL assistant on the current document (Tools > SQL Assistant…).
using SqlAssistantOpener = void (*)();
// Opens it on a query table whose statement could not be opened: 0 when the
// table now holds the result of what the user ran.
using SqlAssistantTableOpener = int (*)(DocumentRecord* doc, uint16_t tableId, int connectPending);

// Installs the assistants' services into the program's neighbours; the SQL
// assistant opens through `openSql` and `openForTable` (without them the
// command does nothing and a failed query table stays closed).
void InstallAssistantServices(SqlAssistantOpener openSql = nullptr, SqlAssistantTableOpener openForTable = nullptr);

// Runs a view kind's assistant for a document: 1 when a view was built.
using ViewAssistantRunner = int (*)(DocumentRecord* doc, int kind);
// The new-view commands run the view assistants through `run` (without it
// they make nothing).
void InstallViewAssistantRunner(ViewAssistantRunner run);

// Tools > Named Finds and Sorts… runs `run` (without it the command does
// nothing).
using NamedFindRunner = void (*)();
void InstallNamedFindRunner(NamedFindRunner run);
// Tools > Find Assistant… and the view's find commands: the find assistant
// run for the current view (without one installed, nothing).
using FindAssistantRunner = void (*)();
void InstallFindAssistantRunner(FindAssistantRunner run);

}  // namespace asst
