// The assistants as the application core and the document code reach them
// (app::AssistantServices): the saved query items of tables and finds.
#pragma once

namespace asst {

// Installs the assistants' services into the program's neighbours.
void InstallAssistantServices();

}  // namespace asst
