/*
 * Runs script text and script files from start to end, and gives scripts a way to run a document's
 * macros. A file is read whole and passed to ScrRunScriptText, which compiles it, looks for Main
 * and runs it under the engine's running state. Compile errors go to ScrReportRunError, which
 * shows them in a message box. The two install functions connect this code to the command services
 * and to the script function handler.
 */
#include "script_run.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "app_state.h"
#include "forwarding_services.h"
#include "macro_model.h"
#include "macro_run.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_files.h"
#include "platform/win_user.h"
#include "script_program.h"
#include "script_yield.h"
#include "view_context.h"

namespace app::script {

using scriptengine::ErrorReport;

void ScrReportRunError(const ErrorReport& report) {
    char caption[201] = {};
    // The caption shows the low 16 bits of the error number, while a report without text shows the
    // full number in the box.
    FormatMessageText(caption, sizeof caption, UtilLoadText(kStrRunErrorCaption).c_str(),
                      {static_cast<unsigned>(report.number & 0xFFFF)});
    const std::string text = report.text.empty() ? std::to_string(report.number) : report.text;
    DlgMessageBox(App().mainWindow, text.c_str(), caption, MB_ICONEXCLAMATION, 0);
}

bool ScrRunScriptText(std::string_view text) {
    scriptengine::EngineInstance* instance = ScriptEngineInstance();
    if (!instance) return false;
    // Text with no code in it makes no module.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;
    auto module = instance->CompileText(text, &ScrReportRunError);
    if (!module) return true;
    int procedure = 0;
    // A nonzero answer means there is no Main, and nothing has been run yet.
    if (instance->FindProcedure(*module, "Main", &procedure)) return false;
    std::vector<scriptengine::Value> args;
    uint32_t result[5] = {};
    // Running: a break asked for before does not end this run.
    const int state = ScrEngineState();
    ScrClearBreak();
    // The former state is put back after the run, so a script started from inside another leaves
    // the outer one's state as it was.
    ScrSetEngineState(3);
    const uint32_t status = instance->RunProcedure(*module, "Main", args, result);
    ScrSetEngineState(state);
    ScrClearBreak();
    // Success is judged by the low 16 bits of the status alone.
    return (status & 0xFFFF) == 0;
}

namespace {
constexpr DWORD kMaxScriptFile = 16u << 20;

class ScriptCommands final : public ForwardingCommandServices {
public:
    void RunScriptFile(const char* path) override { ScrRunScriptFile(path); }
};
}  // namespace

bool ScrRunScriptFile(const char* path) {
    if (!path) return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(file, nullptr);
    std::string text;
    // A file over 16,777,216 bytes is refused before any memory is taken for it. An empty file
    // counts as read and then runs as text without code, which answers true.
    bool read = size != INVALID_FILE_SIZE && size <= kMaxScriptFile;
    if (read && size) {
        text.resize(size);
        DWORD done = 0;
        read = ReadFile(file, text.data(), size, &done, nullptr) && done == size;
    }
    CloseHandle(file);
    return read && ScrRunScriptText(text);
}

void ScrInstallScriptCommands() {
    static ScriptCommands commands;
    commands.InstallInFront();
}

void ScrInstallDocumentFunctions() {
    SetScriptFunctionHandler([](int id, std::vector<scriptengine::Value>& args, scriptengine::Value* result) {
        *result = scriptengine::Value();
        // The result is emptied first, so another function id, missing arguments or a first
        // argument that is not a string leave an empty value and status 0.
        if (id != kFunctionRunMacro || args.empty() || args[0].tag() != scriptlang::Tag::String) return 0;
        DocumentRecord* doc = CurrentView().document;
        if (!doc) return 0;
        const int n = macros::MacFindByName(doc, args[0].string());
        if (n >= 0 && n < macros::MacGetCount(doc)) macros::MacRunInDoc(doc, n, nullptr);
        return 0;
    });
}

int ScrNextMacroName(const DocumentRecord* doc, std::string* name) {
    if (!doc || !name) return 0;
    const std::string stem = UtilLoadText(kStrNewProcedureName);
    const macros::AMacroArray* array = macros::MacArray(doc);
    if (!array || array->procedures.empty()) {
        *name = stem;
        return 1;
    }
    for (int n = 1; n <= kMaxDefaultProcedureNumber; ++n) {
        *name = stem + std::to_string(n);
        bool taken = false;
        // Names are compared without regard to case: with stem "Proc" and an existing "PROC1", the
        // answer is "Proc2".
        for (const std::string& procedure : array->procedures)
            if (strcasecmp(procedure.c_str(), name->c_str()) == 0) taken = true;
        if (!taken) return 2;
    }
    return 0;
}

}  // namespace app::script
