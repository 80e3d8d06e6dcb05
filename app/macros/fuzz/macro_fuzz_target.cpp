// Compound-file bytes in; every record of the MACRO and SENDKEY sections
// handed to their reader as the document reader would (the version the
// file's VERSION names), and what was read written again. Any input gives
// statuses, never a crash, a hang or a read past a record.
#include <cstddef>
#include <cstdint>

#include "damaged_files.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "document_io.h"
#include "files_services.h"
#include "macro_model.h"
#include "macro_old_table.h"
#include "macro_storage.h"
#include "neighbours.h"
#include "platform/storage.h"
#include "schema.h"

// What the last input gave, for the smoke run's check of its seeds.
namespace macrofuzz {
int lastMacros = 0;
int lastSendKeys = 0;
int macrosRead = 0;
int recordsOffered = 0;
}  // namespace macrofuzz

namespace {

uint32_t DefaultPreference(int, uint32_t value) { return value; }

void ReadSection(DocumentRecord* doc, const char* name, uint32_t version) {
    uint16_t count = 0;
    DocDirectoryEntry* entries = nullptr;
    if (DocReadSectionDirectory(name, &count, &entries) != 0) return;
    for (uint16_t i = 0; i < count; ++i) {
        if (DocOpenRecordStream(entries[i].recordId) != 0) break;
        uint32_t length = 0;
        uint16_t type = 0;
        if (DocReadRecordHeader(&length, &type) != 0) break;
        ++macrofuzz::recordsOffered;
        macros::MacReadOwnerRecord(doc, type, length, version);
    }
    delete[] entries;
}

void ReadMacros(IStorage* root) {
    DocResetContext();
    DocContext().root = root;
    root->AddRef();
    const uint32_t version = DocReadVersion(root);
    DocContext().fileVersion = version;
    DocumentRecord* doc = schema::DocCreate("fuzz", 0);
    if (doc) {
        ReadSection(doc, docfile::kMacro, version);
        ReadSection(doc, docfile::kSendKey, version);
        macros::MacFinishLoad(doc, version);
    }
    DocCloseFile(1, nullptr);
    if (!doc) return;
    macrofuzz::lastMacros = macros::MacGetCount(doc);
    const macros::MacSendKeysArray* keys = macros::MacSendKeysList(doc);
    macrofuzz::lastSendKeys = keys ? static_cast<int>(keys->size()) : 0;
    macrofuzz::macrosRead += macrofuzz::lastMacros;
    // What was read can be written again.
    ILockBytes* file = nullptr;
    if (CreateILockBytesOnHGlobal(nullptr, TRUE, &file) == S_OK) {
        DocResetContext();
        if (StgCreateDocfileOnILockBytes(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                         &DocContext().root) == S_OK &&
            CreateSectionStorages() == 0 && DocOpenSectionStorage(docfile::kMacro) == 0 &&
            macros::MacWriteAll(doc, true) == 0 && DocOpenSectionStorage(docfile::kSendKey) == 0)
            macros::MacSendKeysWriteAll(doc, true);
        DocCloseFile(1, nullptr);
        file->Release();
    }
    macros::MacFreeDocumentLists(doc);
    schema::DocDestroy(doc, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        DocSetRecordReporter([](int, uint32_t) {});
        docio::DocIoHooks quiet;
        quiet.showMessage = [](int, DocumentRecord*, const char*, int) {};
        docio::DocSetIoHooks(&quiet);
        schema::SetPreferenceReader(&DefaultPreference);
        // Mail steps' records are read by the files subsystem.
        static files::FilesSubsystem files;
        app::Neighbours n = app::Neighbour();
        n.files = &files;
        app::InstallNeighbours(n);
        return DocReserveReadBuffer(64);
    }();
    (void)ready;
    macrofuzz::lastMacros = macrofuzz::lastSendKeys = -1;
    ILockBytes* bytes = nullptr;
    if (IStorage* root = docfuzz::OpenMemoryFile(data, size, &bytes)) {
        ReadMacros(root);
        root->Release();
    }
    if (bytes) bytes->Release();
    return 0;
}
