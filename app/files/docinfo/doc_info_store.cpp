/*
 * Saves and loads the information record as a text in the stream INFO, with a waiting routing
 * message in ROUTEINFO beside it. The document file itself holds only a small record with the
 * text's length. WriteOwner and ReadOwner are the entry points registered by
 * InstallDocInfoSection; they take the root storage from the document context. Both write forms
 * end in WriteInfo, and the sectioned one adds a directory entry first. Status 0 means success or
 * nothing to do.
 */
#include "doc_info_store.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "doc_file.h"
#include "doc_info.h"
#include "doc_info_text.h"
#include "document_io.h"
#include "mail_stored.h"
#include "schema.h"

namespace files {
namespace {

constexpr char kInfoStream[] = "INFO";
constexpr char kRouteStream[] = "ROUTEINFO";
// STGM_CREATE replaces a stream left by an earlier save. Streams of a storage have to be opened
// with exclusive sharing.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr int kStreamFailed = -2;
constexpr int kReadFailed = -1;

IStream* CreateRootStream(IStorage* root, const char* name) {
    IStream* stream = nullptr;
    if (!root || FAILED(root->CreateStream(name, kCreateMode, 0, 0, &stream))) return nullptr;
    return stream;
}

IStream* OpenRootStream(IStorage* root, const char* name) {
    IStream* stream = nullptr;
    if (!root || FAILED(root->OpenStream(name, nullptr, kReadMode, 0, &stream))) return nullptr;
    return stream;
}

// The routing message beside the text; a stream that cannot be made is
// left out without a status.
int WriteRouting(IStorage* root, DocumentRecord* doc) {
    if (!DocInfoRoutingPending(doc)) {
        // No routing waits: a ROUTEINFO of an earlier save must not outlive it.
        root->DestroyElement(kRouteStream);
        return 0;
    }
    IStream* stream = CreateRootStream(root, kRouteStream);
    if (!stream) return 0;
    // The pending test above is true only with a record, so DocInfoOf cannot be null here.
    const int s = MailParamsWrite(&DocInfoOf(doc)->routing, stream);
    stream->Release();
    return s;
}

int WriteInfo(IStorage* root, DocumentRecord* doc) {
    DocInfoRecord* info = DocInfoOf(doc);
    // The 4 is the size of the one 32-bit length written at the end.
    if (int s = DocBeginRecord(4, kRecordDocInfoText)) return s;
    IStream* stream = CreateRootStream(root, kInfoStream);
    if (!stream) return kStreamFailed;
    // Every save stamps the record.
    info->modified = DocNowMinutes();
    ++info->saves;
    // Built after the stamping, so the stored text carries this save's time and count. The stamps
    // stay in memory even if a later step fails.
    const std::string text = DocInfoBuildText(*info);
    int s = WriteRouting(root, doc);
    ULONG written = 0;
    if (s == 0 && (FAILED(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written)) ||
                   written != text.size()))
        s = kStreamFailed;
    stream->Release();
    // The length counts a closing zero that the stream does not hold: 120 bytes of text are
    // recorded as 121.
    if (s == 0) s = DocWriteU32(static_cast<uint32_t>(text.size()) + 1);
    return s;
}

// The routing message of ROUTEINFO into the record, when the file has one.
int ReadRouting(IStorage* root, DocInfoRecord* info) {
    IStream* stream = OpenRootStream(root, kRouteStream);
    // A missing stream is the normal case of a document without a waiting routing, not an error.
    if (!stream) return 0;
    MailMessage* read = nullptr;
    const int s = MailParamsRead(&read, stream);
    stream->Release();
    if (s == 0 && read) MailParamsCopy(&info->routing, read);
    // Reached after a failed read too, so whatever was read is released either way.
    MailDeleteMessage(read);
    return s;
}

int WriteOwner(DocumentRecord* doc, bool sectioned) {
    IStorage* root = DocContext().root;
    return sectioned ? DocInfoWriteSection(root, doc) : DocInfoWriteFlat(root, doc);
}

int ReadOwner(DocumentRecord* doc, uint16_t type, uint32_t, uint32_t version, uint32_t, uint32_t) {
    // Other record types are passed over with success.
    if (type != kRecordDocInfoText) return 0;
    return DocInfoRead(DocContext().root, doc, version);
}

}  // namespace

int DocInfoWriteFlat(IStorage* root, DocumentRecord* doc) {
    if (!DocInfoOf(doc)) return 0;
    if (!root) return kStreamFailed;
    return WriteInfo(root, doc);
}

int DocInfoWriteSection(IStorage* root, DocumentRecord* doc) {
    if (!DocInfoOf(doc)) return 0;
    if (!root) return kStreamFailed;
    uint32_t id = 0;
    // A failure here returns before the record is stamped or a stream is made.
    if (int s = DocAddDirEntry(&id, 1)) return s;
    return WriteInfo(root, doc);
}

int DocInfoRead(IStorage* root, DocumentRecord* doc, uint32_t version) {
    uint32_t length = 0;
    if (int s = DocReadU32(&length)) return s;
    IStream* stream = OpenRootStream(root, kInfoStream);
    if (!stream) return kReadFailed;
    // No more than the stream holds, whatever the record claims.
    STATSTG stat{};
    // If the size cannot be had it counts as 0, and the text is read as empty. STATFLAG_NONAME
    // spares a name that would have to be freed.
    const uint64_t held = SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize.QuadPart : 0;
    std::vector<char> bytes(static_cast<size_t>(std::min<uint64_t>(length, held)));
    ULONG got = 0;
    const bool read = bytes.empty() || SUCCEEDED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got));
    stream->Release();
    if (!read) return kReadFailed;
    // Only the bytes that arrived are used, as a read may succeed with fewer than asked.
    std::string text(bytes.data(), got);
    text.resize(std::strlen(text.c_str()));  // the text ends at a zero byte
    DocInfoRecord* info = DocInfoEnsure(doc);
    if (!info) return 1;
    // Files below this version are read without looking for ROUTEINFO.
    if (version >= kInfoVersionRouteStream)
        if (int s = ReadRouting(root, info)) return s;
    return DocInfoParseText(std::move(text), version, info);
}

void InstallDocInfoSection() {
    // Static because its address is handed over and has to outlive this call.
    static const docio::DocSectionOwner owner{&WriteOwner, &ReadOwner};
    docio::DocSetSectionOwner(docfile::kExDocInfo, &owner);
    schema::DocSetDocInfoFree(&DocInfoFree);
}

}  // namespace files
