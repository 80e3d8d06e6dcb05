// The process-wide document file context, opening and creating the file,
// VERSION, and the outside reporting of record length faults.
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "doc_file.h"
#include "error_report.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"

namespace {

// Keeps the one document file context and moves it between empty, opened and newly created.
// Opening or creating first resets the context, then hands it the root storage, whose reference it
// owns until the next reset. The release functions nest from the inside out: memory copy, record
// stream, section, then root and real file.
DocFileContext context;

void ReportThroughCore(int messageId, uint32_t count) {
    app::ErrorReportRecord r;
    r.messageId = messageId;
    r.status = messageId;
    r.subCode = count;
    app::ReportError(&r);
}

DocRecordReporter reporter = ReportThroughCore;

// Nulling the pointer lets a release run again, or on a context that was only partly filled,
// without releasing anything twice.
template <class T>
void ReleaseInto(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// {6F2B1C40-5D2E-4C8A-9E61-7A0B3C5D9E12}
const CLSID kDocumentClassId = {0x6F2B1C40, 0x5D2E, 0x4C8A, {0x9E, 0x61, 0x7A, 0x0B, 0x3C, 0x5D, 0x9E, 0x12}};

DocFileContext& DocContext() { return context; }

// Null brings the default back, so the reporter is never null and DocReportToOutside can call it
// unchecked.
void DocSetRecordReporter(DocRecordReporter r) { reporter = r ? r : ReportThroughCore; }

DocRecordReporter DocGetRecordReporter() { return reporter; }

void DocReportToOutside(int messageId, uint32_t count) { reporter(messageId, count); }

void DocReleaseMemoryCopy() {
    DocFileContext& c = context;
    // Unlocks while the stream is still held; the block's handle is only dropped below, not freed
    // here.
    if (c.memoryBlock && c.memStart) GlobalUnlock(c.memoryBlock);
    ReleaseInto(c.memoryStream);
    c.memoryBlock = nullptr;
    c.memStart = c.memCursor = c.memEnd = nullptr;
}

void DocReleaseRecordStream() {
    DocReleaseMemoryCopy();
    ReleaseInto(context.recordStream);
}

void DocReleaseSection() {
    DocReleaseRecordStream();
    ReleaseInto(context.section);
}

void DocResetContext() {
    DocFileContext& c = context;
    DocReleaseSection();
    ReleaseInto(c.root);
    ReleaseInto(c.fileStorage);
    if (c.flatFile) CloseHandle(c.flatFile);
    c.flatFile = nullptr;
    c.remaining = 0;
    c.fileVersion = docfile::kVersionCurrent;
    c.documentPath[0] = 0;
}

uint32_t DocReadVersion(IStorage* root) {
    IStream* s = nullptr;
    if (!root || FAILED(root->OpenStream(docfile::kVersionStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)))
        return docfile::kVersionMissing;
    uint8_t b[4];
    ULONG got = 0;
    const HRESULT hr = s->Read(b, 4, &got);
    s->Release();
    // A read can succeed with fewer than 4 bytes, so the count is checked too: a 3-byte VERSION
    // gives kVersionMissing.
    return SUCCEEDED(hr) && got == 4 ? bytes::Get32(b) : docfile::kVersionMissing;
}

// STGM_CREATE replaces an existing VERSION stream, so a second call leaves just the new 4 bytes.
int DocWriteVersion(IStorage* root, uint32_t version) {
    IStream* s = nullptr;
    if (!root || FAILED(root->CreateStream(docfile::kVersionStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                           0, 0, &s)))
        return kDocWriteError;
    uint8_t b[4];
    bytes::Put32(b, version);
    ULONG put = 0;
    const HRESULT hr = s->Write(b, 4, &put);
    s->Release();
    return SUCCEEDED(hr) && put == 4 ? kDocOk : kDocWriteError;
}

// The reset comes before the open, so a failed open leaves an empty context, not the previous
// file.
int DocOpenFile(const char* path, bool write) {
    DocResetContext();
    const DWORD mode = write ? (STGM_READWRITE | STGM_SHARE_EXCLUSIVE) : (STGM_READ | STGM_SHARE_DENY_WRITE);
    IStorage* root = nullptr;
    const int status = AnsStatusOf(AnsStgOpenStorage(path, nullptr, mode, nullptr, 0, &root), kDocReadError);
    if (status != 0) return status;
    context.root = root;
    context.fileVersion = DocReadVersion(root);
    return kDocOk;
}

int DocCreateFile(const char* path) {
    DocResetContext();
    IStorage* root = nullptr;
    const HRESULT hr =
        AnsStgCreateDocfile(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &root);
    const int status = AnsStatusOf(hr, kDocWriteError);
    if (status != 0) return status;
    if (FAILED(AnsWriteClassStg(root, kDocumentClassId))) {
        // The context does not own the root yet, so a reset would not release it; it must be
        // released here.
        root->Release();
        return kDocWriteError;
    }
    context.root = root;
    context.fileVersion = docfile::kVersionCurrent;
    std::snprintf(context.documentPath, sizeof context.documentPath, "%s", path ? path : "");
    return kDocOk;
}

int DocCreateFileInMemory(const char* path) {
    if (int s = DocCreateFile(path)) return s;
    ILockBytes* bytes = nullptr;
    IStorage* memory = nullptr;
    if (FAILED(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(AnsStgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                               &memory))) {
        if (bytes) bytes->Release();
        return kDocNoMemory;
    }
    // The memory storage holds its own reference to the byte array, which therefore outlives this
    // release.
    bytes->Release();
    AnsWriteClassStg(memory, kDocumentClassId);
    // The real file must be moved aside before the root is replaced, or its only reference would
    // be lost.
    context.fileStorage = context.root;
    context.root = memory;
    return kDocOk;
}
