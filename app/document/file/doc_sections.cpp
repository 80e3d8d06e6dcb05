// Section storages, their HEADER directories and the record streams named
// by the directory's record ids.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_file.h"
#include "doc_internal.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"
#include "platform/win_text.h"

using namespace docfile;

namespace {

// Keeps the sections of a compound document, each a storage with a header stream that lists its
// records and one stream per record. Edits work on the section held in the shared context: the
// whole directory is loaded, changed in memory and stored again, so a section must be opened
// first. Adding, rewriting or opening a record leaves its stream in the context, where the record
// primitives then read or write. Functions that open sections or streams replace what the context
// held before.
constexpr DWORD kNewStreamMode = STGM_FAILIFTHERE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWriteMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A section's directory in memory. The order of entries is the order of records, which positions
// refer to, while ids are stream names. nextId only goes up, so the id of a deleted record is not
// given out again.
struct Directory {
    uint32_t nextId = 1;
    std::vector<DocDirectoryEntry> entries;
};

// Record 12 lives in the stream named "12".
std::string IdName(uint32_t id) { return std::to_string(id); }

// Reads a whole directory; false when the stream is short or unreadable
// (a count beyond the stream is damage, not a reason to read on).
bool ReadDirectory(IStream* header, Directory& d) {
    STATSTG st{};
    if (FAILED(header->Stat(&st, STATFLAG_NONAME))) return false;
    const uint64_t size = st.cbSize.QuadPart;
    uint8_t head[kSectionHeadSize];
    ULONG got = 0;
    if (FAILED(header->Read(head, kSectionHeadSize, &got)) || got != kSectionHeadSize) return false;
    const uint16_t count = bytes::Get16(head);
    d.nextId = bytes::Get32(head + 2);
    // Checked before the vector is sized, so that a damaged count cannot force a large allocation.
    // The subtraction cannot wrap, because a full head has just been read.
    if (uint64_t{count} * kDirectoryEntrySize > size - kSectionHeadSize) return false;
    std::vector<uint8_t> raw(size_t{count} * kDirectoryEntrySize);
    // An empty directory has nothing after its head, so the second read is skipped.
    if (count && (FAILED(header->Read(raw.data(), static_cast<ULONG>(raw.size()), &got)) || got != raw.size()))
        return false;
    d.entries.resize(count);
    for (uint16_t i = 0; i < count; ++i) d.entries[i] = DocDecodeEntry(&raw[size_t{i} * kDirectoryEntrySize]);
    return true;
}

HRESULT OpenHeader(IStorage* section, DWORD mode, IStream** out) {
    return section->OpenStream(kHeaderStream, nullptr, mode, 0, out);
}

int LoadCurrentDirectory(Directory& d) {
    // Failures here, reading included, come back as kDocWriteError, because the callers are edits.
    // The header is released before returning, since StoreCurrentDirectory creates the same stream
    // again.
    IStorage* section = DocContext().section;
    if (!section) return kDocWriteError;
    IStream* header = nullptr;
    if (FAILED(OpenHeader(section, kSectionReadMode, &header))) return kDocWriteError;
    const bool ok = ReadDirectory(header, d);
    header->Release();
    return ok ? kDocOk : kDocWriteError;
}

int StoreCurrentDirectory(const Directory& d) {
    IStorage* section = DocContext().section;
    // The count field has 16 bits, which limits a section to 65535 entries.
    if (!section || d.entries.size() > 0xFFFF) return kDocWriteError;
    // The directory is put together in memory and goes out in one write, with a short write
    // treated as failure.
    std::vector<uint8_t> raw(kSectionHeadSize + d.entries.size() * kDirectoryEntrySize);
    bytes::Put16(raw.data(), static_cast<uint16_t>(d.entries.size()));
    bytes::Put32(raw.data() + 2, d.nextId);
    for (size_t i = 0; i < d.entries.size(); ++i)
        DocEncodeEntry(d.entries[i], &raw[kSectionHeadSize + i * kDirectoryEntrySize]);
    IStream* header = nullptr;
    // The stream is created anew instead of patched, so a directory that became shorter leaves no
    // old entries at its end.
    if (FAILED(section->CreateStream(kHeaderStream, kSectionCreateMode, 0, 0, &header))) return kDocWriteError;
    ULONG put = 0;
    const HRESULT hr = header->Write(raw.data(), static_cast<ULONG>(raw.size()), &put);
    header->Release();
    return SUCCEEDED(hr) && put == raw.size() ? kDocOk : kDocWriteError;
}

int FindEntry(const Directory& d, uint32_t id) {
    // Gives the index in the directory, not the position that AddEntry takes, which starts at 1.
    for (size_t i = 0; i < d.entries.size(); ++i)
        if (d.entries[i].recordId == id) return static_cast<int>(i);
    return -1;
}

void SetSection(IStorage* section) {
    // Takes over the caller's reference and lets go of the section held before.
    DocReleaseSection();
    DocContext().section = section;
}

void SetRecordStream(IStream* stream) {
    DocReleaseRecordStream();
    DocContext().recordStream = stream;
    // A new stream starts with no record open. A count left from the old one would make the next
    // DocBeginRecord report a short record.
    DocContext().remaining = 0;
}

int AddEntry(uint32_t* id, uint16_t position, const char* name, uint32_t value) {
    Directory d;
    if (LoadCurrentDirectory(d) != kDocOk) return kDocWriteError;
    // Positions start at 1, and one past the last entry is allowed. With 3 entries, 4 is accepted
    // and 5 is refused.
    if (position > d.entries.size() + 1) return kDocWriteError;
    // Names are compared without regard to case, so "Sales" and "SALES" cannot both be added by
    // name. Entries added without a name skip this check.
    if (name)
        for (const DocDirectoryEntry& e : d.entries)
            if (lstrcmpiA(e.name, name) == 0) return kDocWriteError;
    DocDirectoryEntry e{};
    e.recordId = d.nextId;
    e.value = value;
    // A long name is cut to the field with its terminator kept. The entry was zeroed above, so the
    // unused part of the field holds zeros when it is copied to the file.
    if (name) std::snprintf(e.name, sizeof e.name, "%s", name);
    IStream* stream = nullptr;
    // kNewStreamMode makes this fail if a stream with that id exists, instead of replacing its
    // record.
    if (FAILED(DocContext().section->CreateStream(IdName(e.recordId).c_str(), kNewStreamMode, 0, 0, &stream)))
        return kDocWriteError;
    // Position 0 appends. With 3 entries, 0 gives index 3, 1 gives index 0 and 4 gives index 3
    // again.
    const size_t at = position == 0 ? d.entries.size() : size_t{position} - 1u;
    d.entries.insert(d.entries.begin() + static_cast<std::ptrdiff_t>(at), e);
    ++d.nextId;
    // Undoes the new stream. The raised nextId was not stored, so the next add would try the same
    // id and fail on a stream left behind.
    if (StoreCurrentDirectory(d) != kDocOk) {
        stream->Release();
        DocContext().section->DestroyElement(IdName(e.recordId).c_str());
        return kDocWriteError;
    }
    // Becomes current only once the directory names it, ready for DocBeginRecord.
    SetRecordStream(stream);
    if (id) *id = e.recordId;
    return kDocOk;
}

IStream* NewHeader(IStorage* section) {
    IStream* header = nullptr;
    if (FAILED(section->CreateStream(kHeaderStream, kSectionCreateMode, 0, 0, &header))) return nullptr;
    uint8_t head[kSectionHeadSize];
    // An empty directory in the layout that ReadDirectory expects: a count of 0, then 1 as the
    // first id to give out. The caller must release the returned stream.
    bytes::Put16(head, 0);
    bytes::Put32(head + 2, 1);
    ULONG put = 0;
    if (FAILED(header->Write(head, sizeof head, &put)) || put != sizeof head) {
        header->Release();
        return nullptr;
    }
    return header;
}

}  // namespace

void DocEncodeEntry(const DocDirectoryEntry& e, uint8_t out[kDirectoryEntrySize]) {
    // The layout in the file: id at 0, change count at 4, name from 8, value at 108.
    // DocDecodeEntry reads the same offsets, so the two must change together, and existing
    // documents depend on them.
    bytes::Put32(out, e.recordId);
    bytes::Put32(out + 4, e.changeCount);
    std::memcpy(out + 8, e.name, kEntryNameSize);
    // Keeps the stored name terminated even when the caller filled the whole field.
    out[8 + kEntryNameSize - 1] = 0;
    bytes::Put32(out + 108, e.value);
}

DocDirectoryEntry DocDecodeEntry(const uint8_t in[kDirectoryEntrySize]) {
    DocDirectoryEntry e{};
    e.recordId = bytes::Get32(in);
    e.changeCount = bytes::Get32(in + 4);
    std::memcpy(e.name, in + 8, kEntryNameSize);
    e.name[kEntryNameSize - 1] = 0;  // a damaged name ends inside its field
    e.value = bytes::Get32(in + 108);
    return e;
}

int CreateSectionHeader(const char* name) {
    // The section is created and closed again without touching the context, so
    // DocOpenSectionStorage is still needed before records are added.
    IStorage* root = DocContext().root;
    IStorage* section = nullptr;
    if (!root || FAILED(root->CreateStorage(name, kSectionCreateMode, 0, 0, &section))) return kDocWriteError;
    IStream* header = NewHeader(section);
    section->Release();
    if (!header) return kDocWriteError;
    header->Release();
    return kDocOk;
}

int CreateSectionStorages() {
    // Stops at the first failure and leaves the sections made so far; the caller has to give up
    // the document.
    for (const char* name : kSectionWriteOrder)
        if (int s = CreateSectionHeader(name)) return s;
    return kDocOk;
}

int DocCopySection(const char* name) {
    DocFileContext& c = DocContext();
    if (!c.root || !c.snapshot) return kDocWriteError;
    IStorage* from = nullptr;
    if (FAILED(c.snapshot->OpenStorage(name, nullptr, kSectionReadMode, nullptr, 0, &from))) return kDocWriteError;
    IStorage* to = nullptr;
    HRESULT hr = c.root->CreateStorage(name, kSectionCreateMode, 0, 0, &to);
    // Copies the header and the record streams together, so ids and change counts carry over
    // unchanged.
    if (SUCCEEDED(hr)) hr = from->CopyTo(0, nullptr, nullptr, to);
    // Still null when CreateStorage failed.
    if (to) to->Release();
    from->Release();
    return SUCCEEDED(hr) ? kDocOk : kDocWriteError;
}

int DocCopyAllSections() {
    for (const char* name : kSectionWriteOrder) {
        // These two sections start with an empty directory, so their records in the snapshot do
        // not carry over and must be written again if wanted.
        const bool anew = std::strcmp(name, kNormTable) == 0 || std::strcmp(name, kExDocInfo) == 0;
        if (int s = anew ? CreateSectionHeader(name) : DocCopySection(name)) return s;
    }
    return kDocOk;
}

int DocOpenSectionStorage(const char* name) {
    IStorage* root = DocContext().root;
    IStorage* section = nullptr;
    // On failure the section opened before stays current. The write mode is needed because entries
    // and streams will be changed in it.
    if (!root || FAILED(root->OpenStorage(name, nullptr, kWriteMode, nullptr, 0, &section))) return kDocWriteError;
    SetSection(section);
    return kDocOk;
}

int DocOpenSnapshotSection(const char* name) {
    IStorage* snapshot = DocContext().snapshot;
    if (!snapshot) return kDocWriteError;
    IStorage* section = nullptr;
    // The section comes from the snapshot, opened for reading, so it serves reads and not edits.
    // The result is mapped to a status instead of being reported simply as kDocWriteError.
    const int s = AnsStatusOf(snapshot->OpenStorage(name, nullptr, kSectionReadMode, nullptr, 0, &section), kDocWriteError);
    if (s != 0) return s;
    SetSection(section);
    return kDocOk;
}

int DocReadCurrentDirectory(uint16_t* count, DocDirectoryEntry** entries, uint32_t* nextId) {
    // The outputs are optional. Count and entries are reset first, so a failure leaves 0 and null,
    // while nextId is set only on success.
    if (count) *count = 0;
    if (entries) *entries = nullptr;
    IStorage* section = DocContext().section;
    if (!section) return kDocReadError;
    IStream* header = nullptr;
    const int s = AnsStatusOf(OpenHeader(section, kSectionReadMode, &header), kDocReadError);
    if (s != 0) return s;
    Directory d;
    const bool ok = ReadDirectory(header, d);
    header->Release();
    if (!ok) return kDocReadError;
    // The caller owns this array and must release it with delete[]. An empty directory gives null
    // with kDocOk, so null alone is no error.
    if (!d.entries.empty() && entries) {
        *entries = new (std::nothrow) DocDirectoryEntry[d.entries.size()];
        if (!*entries) return kDocNoMemory;
        std::copy(d.entries.begin(), d.entries.end(), *entries);
    }
    if (count) *count = static_cast<uint16_t>(d.entries.size());
    if (nextId) *nextId = d.nextId;
    return kDocOk;
}

int DocReadSectionDirectory(const char* name, uint16_t* count, DocDirectoryEntry** entries) {
    if (count) *count = 0;
    if (entries) *entries = nullptr;
    IStorage* root = DocContext().root;
    IStorage* section = nullptr;
    if (!root) return kDocReadError;
    const int s = AnsStatusOf(root->OpenStorage(name, nullptr, kSectionReadMode, nullptr, 0, &section), kDocReadError);
    // Only the in-use status passes through, so that callers can tell a busy section from an
    // unreadable one.
    if (s != 0) return s == kDocInUse ? s : kDocReadError;
    // The section stays current after the call, so the ids just read can go straight to
    // DocOpenRecordStream.
    SetSection(section);
    const int r = DocReadCurrentDirectory(count, entries, nullptr);
    return r == kDocNoMemory || r == kDocInUse ? r : (r ? kDocReadError : kDocOk);
}

int DocOpenRecordStream(uint32_t id) {
    DocFileContext& c = DocContext();
    if (!c.section) return kDocReadError;
    // Closes the old record before opening, because a stream inside a storage can be open only
    // once and the same id may be asked for again. It also resets the byte count, and a failed
    // open leaves no record current.
    SetRecordStream(nullptr);
    IStream* stream = nullptr;
    if (FAILED(c.section->OpenStream(IdName(id).c_str(), nullptr, kSectionReadMode, 0, &stream))) return kDocReadError;
    // Reads come from a copy in memory; without one, from the stream itself.
    STATSTG st{};
    IStream* memory = nullptr;
    // Larger streams are not copied. TRUE ties the memory block to the memory stream, so releasing
    // that stream frees the block.
    bool copied = SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart <= 0x7FFFFFFF &&
                  SUCCEEDED(AnsCreateStreamOnHGlobal(nullptr, TRUE, &memory));
    if (copied) {
        ULARGE_INTEGER all;
        all.QuadPart = st.cbSize.QuadPart;
        ULARGE_INTEGER read{}, written{};
        HGLOBAL block = nullptr;
        copied = SUCCEEDED(stream->CopyTo(memory, all, &read, &written)) && written.QuadPart == all.QuadPart &&
                 SUCCEEDED(AnsGetHGlobalFromStream(memory, &block));
        // The lock is kept after a successful return, because the cursors set below point into the
        // block.
        const uint8_t* p = copied && all.QuadPart ? static_cast<const uint8_t*>(GlobalLock(block)) : nullptr;
        if (copied && (p || all.QuadPart == 0)) {
            // ReadSource picks the memory source by a non-null memStart. An empty stream has no
            // bytes to point at, so it borrows this one, and with memEnd equal to memStart the
            // first read finds the end.
            static const uint8_t kEmpty = 0;
            c.memoryStream = memory;
            // Null here means that no block was locked.
            c.memoryBlock = p ? block : nullptr;
            c.memStart = c.memCursor = p ? p : &kEmpty;
            c.memEnd = c.memStart + all.QuadPart;
            // The copy is complete, so the stream in the file need not stay open while the record
            // is read.
            stream->Release();
            return kDocOk;
        }
        memory->Release();
    }
    c.recordStream = stream;
    return kDocOk;
}

int DocCreateRootRecordStream(const char* name) {
    IStorage* root = DocContext().root;
    IStream* stream = nullptr;
    // Created before the section is let go, so a failure leaves the current section and record as
    // they were.
    if (!root || FAILED(root->CreateStream(name, kSectionCreateMode, 0, 0, &stream))) return kDocWriteError;
    // A stream directly under the root belongs to no section directory. With the section gone, a
    // directory edit fails instead of changing the section used before.
    DocReleaseSection();
    SetRecordStream(stream);
    return kDocOk;
}

int DocOpenRootRecordStream(const char* name) {
    IStorage* root = DocContext().root;
    IStream* stream = nullptr;
    if (!root) return kDocReadError;
    // Unlike DocOpenRecordStream, this reads from the stream itself and makes no copy in memory.
    const int s = AnsStatusOf(root->OpenStream(name, nullptr, kSectionReadMode, 0, &stream), kDocReadError);
    if (s != 0) return s;
    DocReleaseSection();
    SetRecordStream(stream);
    return kDocOk;
}

// Passing no name leaves out the duplicate check, so any number of such entries can be added up to
// the directory's limit.
int DocAddDirEntry(uint32_t* id, uint16_t position) { return AddEntry(id, position, nullptr, 0); }

int DocAddNamedDirEntry(uint32_t* id, uint16_t position, const char* name, uint32_t value) {
    return AddEntry(id, position, name ? name : "", value);
}

int DocDeleteRecord(uint32_t id) {
    Directory d;
    if (LoadCurrentDirectory(d) != kDocOk) return kDocWriteError;
    const int at = FindEntry(d, id);
    // An id that is not listed counts as already deleted, so the call can be repeated.
    if (at < 0) return kDocOk;
    d.entries.erase(d.entries.begin() + at);
    // The directory is stored before the stream is destroyed. If destroying fails, a stream
    // without an entry is left, instead of an entry that names a missing record.
    if (StoreCurrentDirectory(d) != kDocOk) return kDocWriteError;
    // The current stream may be the one about to be destroyed, so it is closed first.
    SetRecordStream(nullptr);
    DocContext().section->DestroyElement(IdName(id).c_str());
    return kDocOk;
}

int DocRewriteRecord(uint32_t id, uint32_t* changeCount) {
    Directory d;
    if (LoadCurrentDirectory(d) != kDocOk) return kDocWriteError;
    const int at = FindEntry(d, id);
    // Unlike deleting, rewriting needs the entry to exist.
    if (at < 0) return kDocWriteError;
    // Closes the current record first, since it may be this same stream and could not be opened a
    // second time.
    SetRecordStream(nullptr);
    IStream* stream = nullptr;
    if (FAILED(DocContext().section->OpenStream(IdName(id).c_str(), nullptr, kWriteMode, 0, &stream)))
        return kDocWriteError;
    // The record is written anew from the start: no bytes of the old one stay.
    ULARGE_INTEGER zero{};
    if (FAILED(stream->SetSize(zero))) {
        stream->Release();
        return kDocWriteError;
    }
    // The count goes up when the rewrite begins, before the new contents are written.
    ++d.entries[static_cast<size_t>(at)].changeCount;
    if (StoreCurrentDirectory(d) != kDocOk) {
        stream->Release();
        return kDocWriteError;
    }
    // The stream is empty and at its start, so the caller goes on with DocBeginRecord. The entry
    // keeps its id, name, value and place in the directory.
    SetRecordStream(stream);
    if (changeCount) *changeCount = d.entries[static_cast<size_t>(at)].changeCount;
    return kDocOk;
}
