// Compound-file bytes in; the document file's readers over them: VERSION,
// the DOCUMENT records, every section's directory and records (integers,
// strings, blocks, expressions, archived objects), USERS/PRIVILEGES and the
// shared stamps. Any input gives statuses, never a crash, a hang or a read
// past a buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive.h"
#include "doc_file.h"
#include "platform/win_memory.h"
#include "privileges.h"
#include "revision.h"
#include "vlmrexpr.h"

namespace {

using namespace docfile;

// Reads one record's payload with the primitive its type suggests, then
// with the others, until the record is used up or a primitive fails.
void ReadRecordBody(uint16_t type) {
    // The first primitive comes from the type, and step moves on by one each round: type 9 starts
    // at 9 % 7 = 2, the global block, then goes to the pooled block, the archive and so on. The
    // rotation also brings the plain integer reads round within seven steps, whatever the other
    // reads consume.
    for (int step = 0; DocContext().remaining > 0; ++step) {
        int s = 0;
        switch ((type + step) % 7) {
        case 0: {
            char text[40];
            s = DocReadString(text, sizeof text);
            break;
        }
        case 1: {
            uint8_t* block = nullptr;
            s = DocReadExpression(&block);
            // Freed by pointer and not by status, so a block handed out before a later failure
            // does not leak.
            if (block) dfreeGFixed(block);
            break;
        }
        case 2: {
            HGLOBAL h = nullptr;
            uint32_t size = 0;
            s = DocReadGlobalBlock(GMEM_MOVEABLE, &h, &size);
            if (h) GlobalFree(h);
            break;
        }
        case 3: {
            void* p = nullptr;
            uint16_t n = 0;
            s = DocReadPooledBlock(0x40, 0, &p, &n, 8);
            if (p) dfreeGFixed(p);
            break;
        }
        case 4: {
            AArchive a;
            AArchivable* o = a.ReadObject();
            // The end marker is a sentinel and no heap object, so it must not reach delete; a null
            // result may.
            if (o != kArchiveEndMarker) delete o;
            s = a.LastStatus();
            std::string text;
            if (s == 0) s = a.ReadString(text);
            break;
        }
        case 5: {
            uint32_t v = 0;
            s = DocReadU32(&v);
            break;
        }
        default: {
            uint8_t v = 0;
            s = DocReadU8(&v);
            break;
        }
        }
        if (s != 0) return;
    }
}

void ReadRecords() {
    for (;;) {
        uint32_t length = 0;
        uint16_t type = 0;
        if (DocReadRecordHeader(&length, &type) != 0 || type == 0) return;
        ReadRecordBody(type);
    }
}

void ReadDocument(IStorage* root) {
    DocResetContext();
    DocContext().root = root;
    // The context gets a reference of its own; the caller still releases the one it opened.
    root->AddRef();
    DocContext().fileVersion = DocReadVersion(root);
    if (DocOpenRootRecordStream(kDocumentStream) == 0) ReadRecords();
    for (const char* section : kSectionReadOrder) {
        uint16_t count = 0;
        DocDirectoryEntry* entries = nullptr;
        // A bad directory costs only its own section; the later ones are still read.
        if (DocReadSectionDirectory(section, &count, &entries) != 0) continue;
        for (uint16_t i = 0; i < count; ++i)
            if (DocOpenRecordStream(entries[i].recordId) == 0) ReadRecords();
        delete[] entries;
    }
    DocumentRecord doc{};
    delete DocLoadPrivileges(&doc, root);
    DocReadRevision(root);
    DocReadMaRevision(root);
    // DocReadFieldNameList reads from the context's snapshot, so the root takes that place here.
    // The second AddRef pays for the Release in DocFreeSnapshotStorage.
    DocContext().snapshot = root;
    root->AddRef();
    std::vector<std::string> names;
    uint32_t n = 0;
    DocReadFieldNameList(&names, &n);
    DocFreeSnapshotStorage();
    DocCloseFile(1, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs this setup once per process, on the first input.
    static const bool ready = [] {
        DocSetRecordReporter([](int, uint32_t) {});
        return DocReserveReadBuffer(64);
    }();
    (void)ready;
    // A movable block of zero bytes would come back discarded, so empty input still gets one byte.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return 0;
    if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
    ILockBytes* bytes = nullptr;
    // TRUE hands the block to the byte array, which frees it on its last release; it is freed by
    // hand only when this call fails.
    if (FAILED(CreateILockBytesOnHGlobal(block, TRUE, &bytes))) {
        GlobalFree(block);
        return 0;
    }
    // The byte array takes its length from GlobalSize, which may be rounded up. Setting the exact
    // size keeps padding out of the readers' view.
    if (size) {
        ULARGE_INTEGER exact;
        exact.QuadPart = size;
        bytes->SetSize(exact);
    }
    IStorage* root = nullptr;
    if (SUCCEEDED(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root))) {
        ReadDocument(root);
        root->Release();
    }
    bytes->Release();
    return 0;
}
