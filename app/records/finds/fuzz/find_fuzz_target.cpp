// Compound-file bytes in; the FIND section's records read into a document
// of two tables of four fields (every version path the file's VERSION
// names), and what was read written again. Any input gives statuses, never
// a crash, a hang or a read past a record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "damaged_files.h"
#include "doc_file.h"
#include "find_record.h"
#include "find_section.h"
#include "find_services.h"
#include "platform/storage.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "schema.h"
#include "table_helpers.h"
#include "vlmrexpr.h"

// What the last input gave, for the smoke run's check of its seeds.
namespace findfuzz {
int lastStatus = 0;
uint16_t lastCount = 0;
int sectionsRead = 0;   // inputs whose FIND section was there to read
int findsRead = 0;
}  // namespace findfuzz

namespace {

uint32_t DefaultPreference(int, uint32_t value) { return value; }

// Old records compile their texts; without the engine's tokens that fails
// as an internal error, which is no news here.
class QuietFinds : public finds::FindServices {
public:
    void InternalError() override {}
};

DocumentRecord* NewDocument() {
    DocumentRecord* doc = schema::DocCreate("fuzz", 0);
    if (!doc) return nullptr;
    for (uint16_t t = 1; t <= 2; ++t) {
        TableRecord* table = t == 1 ? doc->tables[0] : schema::DocAppendTable(doc);
        if (!table) return doc;
        auto* fields = static_cast<FieldRecord*>(dallocGFixed(4 * sizeof(FieldRecord)));
        if (!fields) return doc;
        for (uint16_t i = 0; i < 4; ++i) fields[i].dataType = i;  // number, text, date, time
        dfreeGFixed(table->fields);
        table->fields = fields;
        table->fieldCount = 4;
    }
    return doc;
}

void ReadFinds(IStorage* root) {
    DocResetContext();
    DocContext().root = root;
    root->AddRef();
    const uint32_t version = DocReadVersion(root);
    DocContext().fileVersion = version;
    DocumentRecord* doc = NewDocument();
    findfuzz::lastStatus = doc ? finds::FindSectionRead(doc, version) : -1;
    findfuzz::lastCount = doc ? doc->findCount : 0;
    if (findfuzz::lastStatus != kDocReadError) ++findfuzz::sectionsRead;
    findfuzz::findsRead += findfuzz::lastCount;
    DocCloseFile(1, nullptr);
    if (!doc) return;
    // What was read can be written again.
    ILockBytes* file = nullptr;
    if (CreateILockBytesOnHGlobal(nullptr, TRUE, &file) == S_OK) {
        DocResetContext();
        if (StgCreateDocfileOnILockBytes(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                         &DocContext().root) == S_OK &&
            CreateSectionStorages() == 0)
            finds::FindSectionWrite(doc);
        DocCloseFile(1, nullptr);
        file->Release();
    }
    finds::FindListDestroy(doc);
    schema::DocDestroy(doc, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietFinds quiet;
    static const bool ready = [] {
        DocSetRecordReporter([](int, uint32_t) {});
        schema::SetPreferenceReader(&DefaultPreference);
        finds::InstallServices(&quiet);
        return DocReserveReadBuffer(64);
    }();
    (void)ready;
    findfuzz::lastStatus = -1;
    findfuzz::lastCount = 0;
    ILockBytes* bytes = nullptr;
    if (IStorage* root = docfuzz::OpenMemoryFile(data, size, &bytes)) {
        ReadFinds(root);
        root->Release();
    }
    if (bytes) bytes->Release();
    return 0;
}
