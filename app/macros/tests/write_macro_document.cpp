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

#include "app_state.h"
#include "document_io.h"
#include "error_report.h"
#include "document_loader.h"
#include "macro_model.h"
#include "macro_storage.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "qengine.h"
#include "schema.h"
#include "table_open.h"

namespace {

constexpr uint16_t kRecordsFirst = 550;

enum Failure { kUsage = 2, kEngine, kNoType, kOpen, kAttach, kSave, kResources, kMacros };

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

int Write(const char* table) {
    const int typeIndex = app::Neighbour().files->DataSourceTypeOfPath(table);
    if (typeIndex < 0) return kNoType;
    DocumentRecord* doc = schema::DocCreate(nullptr, 0);
    if (!doc) return kAttach;
    app::Neighbour().files->FileSetupDataDocument(doc, table, 0, typeIndex);
    OpenParameterBlock block{};
    block.words[0] = docopen::kAccessNormal;
    TableHandle* handle = nullptr;
    if (XOpenTable(typeIndex, 0, table, &handle, &block) != 0 || !handle) {
        docopen::DocCloseAndDestroy(doc);
        return kOpen;
    }
    if (!docopen::TblAttach(doc, 1, table, handle, static_cast<uint32_t>(typeIndex), nullptr, nullptr, nullptr, {},
                            0)) {
        docopen::DocCloseAndDestroy(doc);
        return kAttach;
    }
    if (!AddMacros(doc)) {
        docopen::DocCloseAndDestroy(doc);
        return kMacros;
    }
    const int saved = docio::SaveDocument(doc, nullptr, nullptr);
    if (saved == 0) std::printf("%s\n", doc->name);
    docopen::DocCloseAndDestroy(doc);
    return saved == 0 ? 0 : kSave;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: macros_write_document TABLE\n");
        return kUsage;
    }
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    if (!app::App().resources) return kResources;
    DataSourceTypeRecord* types = nullptr;
    uint32_t count = 0;
    HostCallbackTable host{};
    if (XInit(&types, &count, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0) != 0) return kEngine;
    app::Engine().types = types;
    app::Engine().typeCount = count;
    docopen::InstallDocumentLoader();
    macros::MacInstallSections();
    const int result = Write(argv[1]);
    XExit();
    return result;
}
