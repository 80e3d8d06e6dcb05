// docopen_write_document TABLE: opens a table through the engine as a new
// document, as the program does for a data file, and saves that document
// beside the table (TABLE's base name with ".VLM"). Tests use it to have a
// document file the program then opens. Exit code 0, or the step that
// failed.
#include <cstdio>

#include "app_state.h"
#include "error_report.h"
#include "document_io.h"
#include "document_loader.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "schema.h"
#include "table_open.h"

namespace {

enum Failure { kUsage = 2, kEngine, kNoType, kOpen, kAttach, kSave, kResources };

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
    const int saved = docio::SaveDocument(doc, nullptr, nullptr);
    if (saved == 0) std::printf("%s\n", doc->name);
    docopen::DocCloseAndDestroy(doc);
    return saved == 0 ? 0 : kSave;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: docopen_write_document TABLE\n");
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
    const int result = Write(argv[1]);
    XExit();
    return result;
}
