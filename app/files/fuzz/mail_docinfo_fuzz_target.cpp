// Damaged mail records and document information: the first byte chooses
// the reader (the stored mail form on a stream, the older form in a
// document record, or the document information of a root storage whose
// INFO and ROUTEINFO streams and record come from the rest).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "doc_file.h"
#include "doc_info.h"
#include "doc_info_store.h"
#include "document_records.h"
#include "mail_stored.h"
#include "platform/storage.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"
#include "platform/win_resources.h"

namespace {

constexpr uint32_t kVersions[] = {0x80000030, 0x80000038, 0x80000040, 0x80000041, 0x8000004C,
                                  0x80000119, 0x80000124, 0x80000136};

void Quiet(int, uint32_t) {}

// The language library: old documents take a text of it.
void LoadStrings() {
    static bool tried = false;
    if (tried || app::App().resources) return;
    tried = true;
    const char* build = std::getenv("VLMR_BUILD_DIR");
    const std::string folder = std::string(build ? build : "..") + "/lib/vellomar";
    app::App().resources = platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
}

IStream* StreamOver(const uint8_t* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return nullptr;
    if (size) std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(AnsCreateStreamOnHGlobal(block, TRUE, &stream))) return nullptr;
    ULARGE_INTEGER length{};
    length.QuadPart = size;
    stream->SetSize(length);
    return stream;
}

// Reads from a document record holding the bytes.
struct Record {
    Record(const uint8_t* data, size_t size) {
        DocFileContext& c = DocContext();
        c.memStart = c.memCursor = data;
        c.memEnd = data + size;
        c.remaining = static_cast<int32_t>(size);
    }
    ~Record() {
        DocFileContext& c = DocContext();
        c.memStart = c.memCursor = c.memEnd = nullptr;
        c.remaining = 0;
    }
};

bool PutStream(IStorage* root, const char* name, const uint8_t* data, size_t size) {
    IStream* stream = nullptr;
    if (FAILED(root->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream)))
        return false;
    ULONG written = 0;
    const bool ok = size == 0 || SUCCEEDED(stream->Write(data, static_cast<ULONG>(size), &written));
    stream->Release();
    return ok;
}

// Layout: version index, u32 record payload, u16 INFO length, INFO bytes,
// ROUTEINFO bytes (none: no stream).
void ReadDocInfo(const uint8_t* data, size_t size) {
    if (size < 7) return;
    const uint32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    const uint8_t* payload = data + 1;
    const size_t infoLength = std::min<size_t>(data[5] | data[6] << 8, size - 7);
    const uint8_t* info = data + 7;
    const uint8_t* route = info + infoLength;
    const size_t routeLength = size - 7 - infoLength;

    ILockBytes* bytes = nullptr;
    IStorage* root = nullptr;
    if (FAILED(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes))) return;
    if (SUCCEEDED(AnsStgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                  &root))) {
        if (PutStream(root, "INFO", info, infoLength) &&
            (routeLength == 0 || PutStream(root, "ROUTEINFO", route, routeLength))) {
            DocumentRecord doc{};
            Record record(payload, 4);
            files::DocInfoRead(root, &doc, version);
            files::DocInfoFree(&doc);
        }
        root->Release();
    }
    bytes->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    LoadStrings();
    const DocRecordReporter saved = DocGetRecordReporter();
    DocSetRecordReporter(&Quiet);
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    files::MailMessage* message = nullptr;
    switch (data[0] % 3) {
        case 0:
            if (IStream* stream = StreamOver(rest, restSize)) {
                files::MailParamsRead(&message, stream);
                stream->Release();
            }
            break;
        case 1: {
            // The record's own copy: a read past it must be refused, not made.
            std::vector<uint8_t> copy(rest, rest + restSize);
            Record record(copy.data(), copy.size());
            files::MailParamsReadOld(&message);
            break;
        }
        default:
            ReadDocInfo(rest, restSize);
            break;
    }
    if (message) files::MailParamsSize(message);
    files::MailDeleteMessage(message);
    DocSetRecordReporter(saved);
    return 0;
}
