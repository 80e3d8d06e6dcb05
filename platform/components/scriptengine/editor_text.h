// Procedures put into script text by name: the editor's "add or replace a
// procedure" on a module's text, shared by the editor library and the
// program (which writes a document's script without an open editor).
#pragma once

#include <string>

namespace scriptengine {

// The module with procedure `name` holding `body`: a Sub or Function of
// that name (letter case aside) is replaced by "Sub name", the body and
// "End Sub"; without one the procedure is added at the end. An unfinished
// procedure of the name is left as it is.
std::string PutProcedure(const std::string& module, const std::string& name, const std::string& body);

}  // namespace scriptengine
