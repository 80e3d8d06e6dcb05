// Procedures put into a document's script without the editor window: the
// text of a converted or recorded macro becomes a procedure of the
// document's own script module.
#pragma once

#include <string>

#include "document_records.h"

namespace app::script {

// The module with procedure `name` holding `body`: a Sub or Function of
// that name (letter case aside) is replaced by "Sub name", the body and
// "End Sub"; without one the procedure is added at the end.
std::string ScrPutProcedure(const std::string& module, const std::string& name, const std::string& body);

// Adds or replaces the procedure in the document's script and lists the
// document's procedures again; the document is marked changed. 0 when
// written; -1 without a name, a script object, or when the script cannot
// be read (another engine's) or written.
int ScrEditorTakeText(DocumentRecord* doc, const char* name, const char* text);

}  // namespace app::script
