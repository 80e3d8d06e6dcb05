// script_write_document TABLE: opens a dBASE table through the engine as a
// new document, as the program does for a data file, gives it a script and
// three macros and saves it beside the table (TABLE's base name with
// ".VLM"). The script (the document's own, written through the module
// requests as the script editor writes it) holds
//   Greet: a message box, then the macro "Next";
//   Spin:  a loop without end.
// The macros: "Open" (the start-up macro) runs procedure 8001 (Greet),
// "Next" is Records next, "Spin" runs procedure 8002 (Spin). With a second
// argument, a file, its text is the script instead and "Open" (running the
// script's first procedure) the one macro. The program test opens the
// document it writes. Exit code 0, or the step that failed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "macro_model.h"
#include "macro_storage.h"
#include "qengine.h"
#include "schema.h"
#include "script_document.h"
#include "script_modules.h"
#include "tests/table_document_writer.h"

namespace {

enum Failure { kMacros = docopen_writer::kFirstOwnFailure, kScript };

constexpr char kScriptText[] =
    "Sub Greet\r\n"
    "  MessageBox \"Greetings from the script\", 0, \"Greet\"\r\n"
    "  RunVellomarMacro \"Next\"\r\n"
    "End Sub\r\n"
    "\r\n"
    "Sub Spin\r\n"
    "  Do\r\n"
    "    n = n + 1\r\n"
    "  Loop\r\n"
    "End Sub\r\n";

std::unique_ptr<macros::Macro30> RunProcedureMacro(const char* name, int procedure) {
    macros::MacStep run(macros::kStepRun);
    run.SetValueHalves(static_cast<uint16_t>(procedure), 0);
    auto macro = std::make_unique<macros::Macro30>();
    macro->name = name;
    macro->steps = {run};
    return macro;
}

// The script text given on the command line; empty: the built-in one.
std::string& GivenScript() {
    static std::string text;
    return text;
}

bool AddMacros(DocumentRecord* doc) {
    macros::AMacroArray* list = macros::MacArrayEnsure(doc);
    if (!list) return false;
    list->Append(RunProcedureMacro("Open", macros::kFirstProcedure));
    if (!GivenScript().empty()) return list->Count() == 1;
    macros::MacStep next(macros::kStepRecords);
    next.option = macros::kRecordsNext;
    auto step = std::make_unique<macros::Macro30>();
    step->name = "Next";
    step->steps = {next};
    list->Append(std::move(step));
    list->Append(RunProcedureMacro("Spin", macros::kFirstProcedure + 1));
    return list->Count() == 3;
}

bool AddScript(DocumentRecord* doc) {
    app::script::ScrDocumentWrapper(doc, true);
    app::script::ScrModuleHandle* module =
        app::script::ScrOpenModule(app::script::ScrDocumentScriptObject(doc), app::script::kModuleSource, true);
    if (!module) return false;
    const std::string text = GivenScript().empty() ? std::string(kScriptText) : GivenScript();
    uint32_t done = 0;
    const uint32_t status = app::script::ScrWriteModule(module, text.data(), static_cast<uint32_t>(text.size()), &done);
    app::script::ScrCloseModule(module);
    return status == 0 && done == text.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: script_write_document TABLE [SCRIPT]\n");
        return docopen_writer::kUsage;
    }
    if (argc == 3) {
        std::ifstream in(argv[2], std::ios::binary);
        GivenScript().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (GivenScript().empty()) return docopen_writer::kUsage;
    }
    if (const int failed = docopen_writer::StartEngine()) return failed;
    macros::MacInstallSections();
    const int result = docopen_writer::WriteTableDocument(
        argv[1], [](DocumentRecord* doc) { return !AddMacros(doc) ? kMacros : !AddScript(doc) ? kScript : 0; });
    XExit();
    return result;
}
