// The document loader behind OpenDocumentFile: a document file (compound or
// flat) read by the loader, whose tables are opened here.
#include "document_loader.h"

#include <cstdio>

#include "document_io.h"
#include "message_box.h"
#include "open_document.h"
#include "platform/vlmrans1.h"
#include "platform/win_files.h"
#include "table_open.h"

namespace docopen {
namespace {

// Turns a path into a DocumentRecord and opens a document's tables by number.
// InstallDocumentLoader registers both halves: ReadThroughLoader becomes the reader behind
// OpenDocumentFile, and OpenOneTable goes into the docio hooks as the way to open a table.
constexpr uint32_t kLoaderNoRecordCount = 0x04;

int OpenOneTable(DocumentRecord* doc, uint16_t table, uint32_t openFlags) {
    OpenContext context;
    context.documentPath = doc->name;
    context.storedPath = docio::DocLoadStoredPath();
    uint32_t access = 0;
    int differs = 0;
    context.readerFlags = openFlags;
    const int status = DocOpenDocTable(doc, table, &access, &differs, context, 0);
    // Table numbers start at 1, so table 1 is tables[0]. The count is replaced by -1 only after a
    // successful open.
    if (status == 0 && (openFlags & kLoaderNoRecordCount)) doc->tables[table - 1]->recordCount = -1;
    return status;
}

bool ReadThroughLoader(const char* path, uint32_t readerFlags, DocumentRecord** document, const char* login) {
    docio::DocOpenRequest request;
    std::snprintf(request.path, sizeof request.path, "%s", path);
    // A file that is not a compound document fails here and is tried as a flat file, so the
    // request carries either a storage or a file handle. The message appears only when both
    // attempts fail.
    if (FAILED(AnsStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &request.root))) {
        request.root = nullptr;
        request.flatFile = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (request.flatFile == INVALID_HANDLE_VALUE) {
            app::ShowMessageId(kOpenNotFound, MB_ICONHAND, {app::MsgArg(path), app::MsgArg(kOpenNotFound)});
            return false;
        }
    }
    return docio::ReadDocument(&request, 0, readerFlags, nullptr, nullptr, document, login);
}

}  // namespace

void InstallDocumentLoader() {
    docio::DocInstallFieldCodecs();
    docio::DocIoHooks hooks;
    hooks.openTable = &OpenOneTable;
    docio::DocSetIoHooks(&hooks);
    SetDocumentReader(&ReadThroughLoader);
}

}  // namespace docopen
