// macros_write_document TABLE: opens a dBASE table through the engine as a
// new document, as the program does for a data file, gives it two macros and
// saves it beside the table (TABLE's base name with ".VLM"):
//   "Open": a Message step titled with the second field's value, then
//           Records next (the document's start-up macro);
//   "Tabs": a Tab step of 100 moves, then itself again (until stopped);
//   "Next": Records next;
//   "Gone": Records first (the test deletes it).
// The program test opens the document it writes. Exit code 0, or the step
// that failed.
#include <cstdio>
#include <memory>

#include "tests/table_document_writer.h"
#include "macro_model.h"
#include "macro_storage.h"
#include "qengine.h"
#include "schema.h"

namespace {

constexpr uint16_t kRecordsFirst = 550;

bool AddMacros(DocumentRecord* doc) {
    macros::AMacroArray* list = macros::MacArrayEnsure(doc);
    if (!list) return false;
    char reference[32];
    std::snprintf(reference, sizeof reference, "<<%X>>", MakeFieldId(1, 2));
    macros::MacStep message(macros::kStepMessage);
    message.valueText = reference;
    message.optionText = std::string("Customer of record: ") + reference;
    macros::MacStep next(macros::kStepRecords);
    next.option = macros::kRecordsNext;
    auto open = std::make_unique<macros::Macro30>();
    open->name = "Open";
    open->steps = {message, next};
    list->Append(std::move(open));
    macros::MacStep tab(macros::kStepTab);
    tab.value = 100;
    macros::MacStep again(macros::kStepRun);
    again.SetValueHalves(1, 0);  // "Tabs" itself, without coming back
    auto tabs = std::make_unique<macros::Macro30>();
    tabs->name = "Tabs";
    tabs->steps = {tab, again};
    list->Append(std::move(tabs));
    auto step = std::make_unique<macros::Macro30>();
    step->name = "Next";
    step->steps = {next};
    list->Append(std::move(step));
    macros::MacStep first(macros::kStepRecords);
    first.option = kRecordsFirst;
    auto gone = std::make_unique<macros::Macro30>();
    gone->name = "Gone";
    gone->steps = {first};
    list->Append(std::move(gone));
    return list->Count() == 4;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: macros_write_document TABLE\n");
        return docopen_writer::kUsage;
    }
    if (const int failed = docopen_writer::StartEngine()) return failed;
    macros::MacInstallSections();
    const int result = docopen_writer::WriteTableDocument(
        argv[1], [](DocumentRecord* doc) { return AddMacros(doc) ? 0 : docopen_writer::kFirstOwnFailure; });
    XExit();
    return result;
}
