// The headless document writers of the program tests: each opens a table
// through the engine as a new document, as the program does for a data
// file, may add to the document, and saves it beside the table (the table's
// base name with ".VLM"), printing the saved name. Their exit codes are
// the steps that failed.
#pragma once

#include <cstdio>
#include <functional>

#include "app_state.h"
#include "document_io.h"
#include "document_loader.h"
#include "error_report.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "qengine.h"
#include "schema.h"
#include "table_open.h"

namespace docopen_writer {

enum Failure { kUsage = 2, kEngine, kNoType, kOpen, kAttach, kSave, kResources, kFirstOwnFailure };

// Loads the build tree's strings and starts the engine with the document
// loader installed; 0 or the failure.
inline int StartEngine() {
    app::App().resources = platform::testing::LoadBuildTreeBundle();
    if (!app::App().resources) return kResources;
    DataSourceTypeRecord* types = nullptr;
    uint32_t count = 0;
    HostCallbackTable host{};
    if (XInit(&types, &count, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0) != 0) return kEngine;
    app::Engine().types = types;
    app::Engine().typeCount = count;
    docopen::InstallDocumentLoader();
    return 0;
}

// Opens `table` into the new document, lets `extend` add to it and saves
// it; 0 or the step that failed.
inline int AttachExtendAndSave(DocumentRecord* doc, const char* table, int typeIndex,
                               const std::function<int(DocumentRecord*)>& extend) {
    OpenParameterBlock block{};
    block.words[0] = docopen::kAccessNormal;
    TableHandle* handle = nullptr;
    if (XOpenTable(typeIndex, 0, table, &handle, &block) != 0 || !handle) return kOpen;
    if (!docopen::TblAttach(doc, 1, table, handle, static_cast<uint32_t>(typeIndex), nullptr, nullptr, nullptr, {}, 0))
        return kAttach;
    if (extend)
        if (const int failed = extend(doc)) return failed;
    return docio::SaveDocument(doc, nullptr, nullptr) == 0 ? 0 : kSave;
}

// Writes the document over `table`; `extend`, when given, adds to it before
// the save and answers 0 or its own failure (kFirstOwnFailure and up).
inline int WriteTableDocument(const char* table, const std::function<int(DocumentRecord*)>& extend = nullptr) {
    const int typeIndex = app::Neighbour().files->DataSourceTypeOfPath(table);
    if (typeIndex < 0) return kNoType;
    DocumentRecord* doc = schema::DocCreate(nullptr, 0);
    if (!doc) return kAttach;
    app::Neighbour().files->FileSetupDataDocument(doc, table, 0, typeIndex);
    const int failure = AttachExtendAndSave(doc, table, typeIndex, extend);
    if (failure == 0) std::printf("%s\n", doc->name);
    docopen::DocCloseAndDestroy(doc);
    return failure;
}

}  // namespace docopen_writer
