// Procedures put into script text by name: the editor's "add or replace a
// procedure" on a module's text, shared by the editor library and the
// program (which writes a document's script without an open editor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scriptengine {

// The find options word of the editor's find entry.
inline constexpr uint32_t kFindWrap = 0x01, kFindUp = 0x02, kFindWholeWord = 0x04, kFindIgnoreCase = 0x08;

// Where `what` next occurs in `text` from the selection [selStart, selEnd):
// forward from its end, or (kFindUp) ending at or before its start, going
// round the text with kFindWrap; npos when it does not occur.
size_t FindInText(const std::string& text, const std::string& what, size_t selStart, size_t selEnd, uint32_t options);

// Script text read from a file: at most 4 MB, lines of at most 32 KB, no
// NUL byte and no byte that Windows-1252 leaves undefined.
inline constexpr size_t kMaxScriptFile = 4u << 20, kMaxScriptLine = 32u << 10;
enum class ScriptTextCheck { kAccepted, kTooLarge, kNulByte, kNotWindowsText, kLineTooLong };
ScriptTextCheck CheckScriptText(const std::string& bytes);

// Whether `module` has a Sub or Function `name` (letter case aside).
bool HasProcedure(const std::string& module, const std::string& name);
// The name of the procedure whose lines, from its Sub or Function line to
// its End line, hold `offset`; empty outside every finished procedure.
std::string ProcedureAt(const std::string& module, size_t offset);
// A name a new procedure may take: a letter, then letters, digits and
// underscores, at most 40 characters.
bool IsProcedureName(const std::string& name);

// The module with procedure `name` holding `body`: a Sub or Function of
// that name (letter case aside) is replaced by "Sub name", the body and
// "End Sub"; without one the procedure is added at the end. An unfinished
// procedure of the name is left as it is.
std::string PutProcedure(const std::string& module, const std::string& name, const std::string& body);

}  // namespace scriptengine
