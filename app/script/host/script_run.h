// Running script code: a text run as a whole (its Main), the
// run-time error box, and the default name of a new script procedure.
#pragma once

#include <string>
#include <string_view>

#include "document_records.h"
#include "engine_instance.h"

namespace app::script {

constexpr int kStrRunErrorCaption = 11048;  // "... %u": the error number
constexpr int kStrNewProcedureName = 11053;
constexpr int kMaxDefaultProcedureNumber = 99;

// The run-time error callback of the program's modules: the engine's text
// in the program's message box, captioned with the error number.
void ScrReportRunError(const scriptengine::ErrorReport& report);

// Compiles the text as a module and runs its procedure Main. True when Main
// ran without error, and when the text gave no module (its compile error
// was reported); false without Main or when the run failed. Without an
// engine: false.
bool ScrRunScriptText(std::string_view text);

// Installs the global functions: RunVellomarMacro runs the current
// document's macro of that name (nothing without a document or such a
// macro); VellomarDial has no dialer here and does nothing. Both answer 0.
void ScrInstallDocumentFunctions();
constexpr int kFunctionRunMacro = 21;
constexpr int kFunctionDial = 22;

// Reads a script file whole (empty when it cannot be read) and runs it as
// ScrRunScriptText does; false when unreadable.
bool ScrRunScriptFile(const char* path);
// The command services run the program folder's script files.
void ScrInstallScriptCommands();

// A free default name for a new script procedure of the document: 0 with
// nothing written (no document), 1 the bare name (no procedures yet), 2 the
// name with the first free number from 1, 0 when all 99 are taken (the
// 99th is written).
int ScrNextMacroName(const DocumentRecord* doc, std::string* name);

}  // namespace app::script
