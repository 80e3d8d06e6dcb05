// The assistants as the application core and the document code reach them
// (app::AssistantServices): the saved query items of tables and finds.
#pragma once

namespace asst {

// Opens the SQL assistant on the current document (Tools > SQL Assistant…).
using SqlAssistantOpener = void (*)();

// Installs the assistants' services into the program's neighbours; the SQL
// assistant opens through `openSql` (without one the command does nothing).
void InstallAssistantServices(SqlAssistantOpener openSql = nullptr);

}  // namespace asst
