/*
 * Handles the small bookkeeping streams beside a document's sections: the revision numbers and the
 * field name list, along with the directory copies kept on the document. DocSnapshotStorage puts
 * an in-memory copy of the file into the shared context, and the MAREVISION and field name writers
 * take their earlier values from it. It must therefore be in place before they run and stay until
 * DocFreeSnapshotStorage. Without it no MAREVISION is written, and the names are built from the
 * document.
 */
#include "revision.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "doc_file.h"
#include "document_records.h"
#include "neighbours.h"
#include "platform/vlmrans1.h"

using namespace docfile;

namespace {


DocDirectoryEntry* CopyEntries(const DocDirectoryEntry* entries, size_t count) {
    if (!count) return nullptr;
    auto* copy = new DocDirectoryEntry[count];
    std::copy(entries, entries + count, copy);
    for (size_t i = 0; i < count; ++i) {
        copy[i].value = 0;  // the kept copy holds id, change count and name
        // Forces a terminator, so a name that fills its whole field can still be read as a string.
        copy[i].name[kEntryNameSize - 1] = 0;
    }
    return copy;
}

// The old array is deleted before the copy is made, so entries must not point into it. A count of
// 0 leaves null and thus serves as the way to free. Counts stop at 65535 to fit the field: 70000
// entries keep the first 65535.
void Replace(DocDirectoryEntry*& kept, uint16_t& keptCount, const DocDirectoryEntry* entries, size_t count) {
    delete[] kept;
    count = std::min<size_t>(count, 0xFFFF);
    kept = CopyEntries(entries, count);
    keptCount = static_cast<uint16_t>(count);
}

// Succeeds only when the full length arrives; an empty stream counts as success. After a failure
// the buffer may already be resized, so its contents mean nothing.
bool ReadWhole(IStorage* storage, const char* name, std::vector<uint8_t>& out) {
    IStream* s = nullptr;
    if (!storage || FAILED(storage->OpenStream(name, nullptr, kSectionReadMode, 0, &s))) return false;
    STATSTG st{};
    // The size comes from the file, so streams of 64 MiB (67108864 bytes) or more are refused
    // before memory is reserved.
    bool ok = SUCCEEDED(s->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart < (64u << 20);
    if (ok) {
        out.resize(static_cast<size_t>(st.cbSize.QuadPart));
        ULONG got = 0;
        ok = out.empty() || (SUCCEEDED(s->Read(out.data(), static_cast<ULONG>(out.size()), &got)) && got == out.size());
    }
    s->Release();
    return ok;
}

int WriteWhole(IStorage* storage, const char* name, const std::vector<uint8_t>& bytes) {
    IStream* s = nullptr;
    if (!storage || FAILED(storage->CreateStream(name, kSectionCreateMode, 0, 0, &s))) return kDocWriteError;
    ULONG put = 0;
    // Empty data still leaves the stream created, with nothing in it.
    const bool ok = bytes.empty() ||
                    (SUCCEEDED(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put)) && put == bytes.size());
    s->Release();
    return ok ? kDocOk : kDocWriteError;
}

int WriteU32Stream(IStorage* storage, const char* name, uint32_t v) {
    std::vector<uint8_t> b(4);
    bytes::Put32(b.data(), v);
    return WriteWhole(storage, name, b);
}

void AddFieldNames(std::vector<std::string>& names, const TableRecord* t) {
    if (!t || !t->fields) return;
    for (uint16_t f = 0; f < t->fieldCount; ++f) names.emplace_back(t->fields[f].name);
}

}  // namespace

int DocKeepLoadedDirectories(DocumentRecord* doc, const DocDirectoryEntry* entries, uint16_t count,
                             const char* section) {
    if (!doc || !section) return 0;
    // Only these two sections are kept; others are ignored without an error.
    if (std::strcmp(section, kView) == 0) Replace(doc->keptViewDirectory, doc->keptViewCount, entries, count);
    else if (std::strcmp(section, kCalcTable) == 0)
        Replace(doc->keptCalcDirectory, doc->keptCalcCount, entries, count);
    return 0;
}

void DocRebuildLoadedDirectories(DocumentRecord* doc, const std::vector<DocDirectoryEntry>& views,
                                 const std::vector<DocDirectoryEntry>& calcFields) {
    if (!doc) return;
    Replace(doc->keptViewDirectory, doc->keptViewCount, views.data(), views.size());
    Replace(doc->keptCalcDirectory, doc->keptCalcCount, calcFields.data(), calcFields.size());
}

void DocFreeKeptDirectories(DocumentRecord* doc) {
    if (!doc) return;
    Replace(doc->keptViewDirectory, doc->keptViewCount, nullptr, 0);
    Replace(doc->keptCalcDirectory, doc->keptCalcCount, nullptr, 0);
}

void DocResetSharedState(DocumentRecord* doc) {
    if (!doc) return;
    doc->forceFullSave = 0;
    doc->forceFullSaveWord = 0;
    doc->knownOnDisk = 1;
    app::Neighbour().views->ClearViewsChanged(doc);
}

uint32_t DocReadRevision(IStorage* root) {
    std::vector<uint8_t> b;
    // A missing or short stream gives 0, the same as a stored 0.
    return ReadWhole(root, kRevisionStream, b) && b.size() >= 4 ? bytes::Get32(b.data()) : 0;
}

int DocWriteRevision(IStorage* root, uint32_t value) { return WriteU32Stream(root, kRevisionStream, value); }

// The wide result leaves room for a negative error beside the full 32-bit range: a stored
// 0xFFFFFFFF returns 4294967295 and not -1.
int64_t DocReadMaRevision(IStorage* storage) {
    if (!storage) return kDocWriteError;
    std::vector<uint8_t> b;
    return ReadWhole(storage, kMaRevisionStream, b) && b.size() >= 4 ? bytes::Get32(b.data()) : 0;
}

int DocWriteMaRevision(DocumentRecord* doc, uint32_t* sharedRevision, IStorage* root, bool full) {
    IStorage* snapshot = DocContext().snapshot;
    if (!snapshot) return kDocOk;  // a first save writes no MAREVISION
    // A snapshot value of 7 becomes 8 in a partial save and stays 7 in a full one. A snapshot
    // without the stream counts as 0.
    const uint32_t value = static_cast<uint32_t>(DocReadMaRevision(snapshot)) + (full ? 0u : 1u);
    if (WriteU32Stream(root, kMaRevisionStream, value) != kDocOk) return kDocWriteError;
    const int64_t back = DocReadMaRevision(root);
    if (back < 0) return kDocWriteError;
    if (sharedRevision) *sharedRevision = static_cast<uint32_t>(back);
    if (doc) doc->sharedRevision = static_cast<uint32_t>(back);
    return kDocOk;
}

std::vector<std::string> DocFieldNames(const DocumentRecord* doc) {
    std::vector<std::string> names;
    if (!doc) return names;
    // The order is part of the result: tables in sequence, then the variable table. Null tables
    // add nothing.
    for (uint16_t t = 0; doc->tables && t < doc->tableCount; ++t) AddFieldNames(names, doc->tables[t]);
    AddFieldNames(names, doc->variableTable);
    return names;
}

int DocWriteFieldNameList(DocumentRecord* doc, IStorage* root, bool full) {
    std::vector<uint8_t> bytes;
    IStorage* snapshot = DocContext().snapshot;
    // A partial save carries the old list over byte for byte. If it cannot be read, the code below
    // builds a new one.
    if (!full && snapshot && ReadWhole(snapshot, kMaFieldNamesStream, bytes))
        return WriteWhole(root, kMaFieldNamesStream, bytes);
    const std::vector<std::string> names = DocFieldNames(doc);
    // A 4-byte count, then fixed slots. The zero fill supplies the padding and, as at most
    // kFieldNameSize - 1 bytes are copied, the terminator as well.
    bytes.assign(4 + names.size() * kFieldNameSize, 0);
    // The vector named bytes does not hide the namespace, because a name before :: is not looked
    // up among variables.
    bytes::Put32(bytes.data(), static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(&bytes[4 + i * kFieldNameSize], names[i].c_str(),
                    std::min<size_t>(names[i].size(), kFieldNameSize - 1));
    return WriteWhole(root, kMaFieldNamesStream, bytes);
}

int DocReadFieldNameList(std::vector<std::string>* names, uint32_t* count) {
    if (names) names->clear();
    if (count) *count = 0;
    std::vector<uint8_t> b;
    // A missing snapshot or list is no error: the caller gets 0 and empty results.
    if (!ReadWhole(DocContext().snapshot, kMaFieldNamesStream, b) || b.size() < 4) return 0;
    const uint32_t n = bytes::Get32(b.data());
    // Multiplied in 64 bits, so a huge stored count cannot wrap round to a small size and pass.
    if (uint64_t{n} * kFieldNameSize > b.size() - 4) return kDocReadError;
    for (uint32_t i = 0; names && i < n; ++i) {
        const char* at = reinterpret_cast<const char*>(&b[4 + size_t{i} * kFieldNameSize]);
        // The length is bounded by the slot, so a name without a terminator does not run into the
        // next one.
        names->emplace_back(at, strnlen(at, kFieldNameSize));
    }
    if (count) *count = n;
    return 0;
}

int DocSnapshotStorage(const char* path) {
    // Drops the earlier snapshot first, so none remains if the new file cannot be opened.
    DocFreeSnapshotStorage();
    IStorage* file = nullptr;
    if (!path || FAILED(AnsStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &file)))
        return 0;
    ILockBytes* bytes = nullptr;
    IStorage* copy = nullptr;
    bool ok = SUCCEEDED(AnsCreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) &&
              SUCCEEDED(AnsStgCreateDocfileOnILockBytes(bytes, kSectionCreateMode, 0, &copy)) &&
              SUCCEEDED(file->CopyTo(0, nullptr, nullptr, copy));
    // The copy lives in memory, so the file and its deny-write sharing can be let go at once.
    file->Release();
    if (bytes) bytes->Release();  // the storage holds its byte array
    if (!ok) {
        if (copy) copy->Release();
        return 1;
    }
    DocFileContext& c = DocContext();
    c.snapshot = copy;
    // A path longer than the buffer is cut but still terminated.
    std::snprintf(c.snapshotPath, sizeof c.snapshotPath, "%s", path);
    return 1;
}

void DocFreeSnapshotStorage() {
    DocFileContext& c = DocContext();
    if (c.snapshot) c.snapshot->Release();
    // Cleared so that a second call does nothing and the writers see that no snapshot exists.
    c.snapshot = nullptr;
    c.snapshotPath[0] = 0;
}
