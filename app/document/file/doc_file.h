// Record stream primitives of the document file: sections and their
// directories, record framing, integers, strings and blocks, all on one
// process-wide context (one document file is read or written at a time).
#pragma once

#include <cstdint>
#include <vector>

#include "doc_layout.h"
#include "platform/storage.h"
#include "platform/win_types.h"

struct DocumentRecord;

// Statuses of the primitives.
inline constexpr int kDocOk = 0;
inline constexpr int kDocNoMemory = 1;
inline constexpr int kDocBufferSmall = 2;   // also: a storage operation of the directory code failed
inline constexpr int kDocLengthError = 3;   // record length violated, already reported
inline constexpr int kDocReadError = -1;
inline constexpr int kDocWriteError = -2;
inline constexpr int kDocShortRead = -3;
inline constexpr int kDocInUse = -9988;

// Storage modes of the document file and its sections: read, and made anew.
inline constexpr DWORD kSectionReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kSectionCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Messages reported by the length checks.
inline constexpr int kMsgRecordShort = -9994;    // bytes left in a record
inline constexpr int kMsgRecordOverrun = -9993;  // bytes beyond a record

// One 112-byte entry of a section directory.
struct DocDirectoryEntry {
    uint32_t recordId;
    uint32_t changeCount;
    char name[docfile::kEntryNameSize];
    uint32_t value;
};

// The current document file.
struct DocFileContext {
    IStorage* root = nullptr;         // the file being written or read, or a composition in memory
    IStorage* fileStorage = nullptr;  // while composing in memory: the real file
    IStorage* section = nullptr;      // the section opened last
    IStream* recordStream = nullptr;  // record writes go here, and reads without a memory copy
    // Memory copy of the current record stream (reads come from it).
    IStream* memoryStream = nullptr;
    HGLOBAL memoryBlock = nullptr;
    const uint8_t* memStart = nullptr;
    const uint8_t* memCursor = nullptr;
    const uint8_t* memEnd = nullptr;
    HANDLE flatFile = nullptr;        // a plain (flat, non-compound) document file
    int32_t remaining = 0;            // bytes the current record still expects
    HGLOBAL readBuffer = nullptr;     // shared, zero-filled
    uint32_t readBufferSize = 0;
    uint32_t fileVersion = docfile::kVersionCurrent;
    IStorage* snapshot = nullptr;     // memory copy of the file the document was opened from
    char snapshotPath[260] = {};
    char documentPath[260] = {};      // the file being written (removed when its save fails)
};

DocFileContext& DocContext();
// Releases every handle of the context and empties it (the read buffer and
// the snapshot are kept).
void DocResetContext();

// Outside reporting: messages -9994/-9993 go through the application core's
// ReportError unless a test or tool installs its own reporter.
using DocRecordReporter = void (*)(int messageId, uint32_t count);
void DocSetRecordReporter(DocRecordReporter reporter);
// The reporter installed now (a reader that reports a damaged record its own
// way silences the record checks for a while and puts this one back).
DocRecordReporter DocGetRecordReporter();

// ---- Opening the file ---------------------------------------------------------
// The root storage for reading (share deny write) or writing (exclusive): 0,
// -9988 when another user holds the file, -1 otherwise. The context's root
// becomes the storage, and its file version is read from VERSION.
int DocOpenFile(const char* path, bool write);
// A new compound file with the document class id; the context's root.
int DocCreateFile(const char* path);
// As DocCreateFile, but the document is composed in a memory storage (the
// root) and copied into the file by DocCloseFile.
int DocCreateFileInMemory(const char* path);
// The product's document class identifier.
extern const CLSID kDocumentClassId;
// VERSION of a root storage (0x80000001 when missing or shorter than 4 bytes).
uint32_t DocReadVersion(IStorage* root);
int DocWriteVersion(IStorage* root, uint32_t version);

// ---- Sections and directories --------------------------------------------------
int CreateSectionHeader(const char* name);
int CreateSectionStorages();
int DocCopySection(const char* name);
int DocCopyAllSections();
int DocOpenSectionStorage(const char* name);
int DocOpenSnapshotSection(const char* name);
// Entries are returned in a new[] array the caller deletes (null when none).
int DocReadSectionDirectory(const char* name, uint16_t* count, DocDirectoryEntry** entries);
int DocReadCurrentDirectory(uint16_t* count, DocDirectoryEntry** entries, uint32_t* nextId);
int DocOpenRecordStream(uint32_t id);
// A new stream of the root (DOCUMENT) as the current record stream.
int DocCreateRootRecordStream(const char* name);
// An existing stream of the root as the source of record reads.
int DocOpenRootRecordStream(const char* name);
int DocAddDirEntry(uint32_t* id, uint16_t position);
int DocAddNamedDirEntry(uint32_t* id, uint16_t position, const char* name, uint32_t value);
int DocDeleteRecord(uint32_t id);
int DocRewriteRecord(uint32_t id, uint32_t* changeCount);

// Directory entries in their 112-byte file form.
void DocEncodeEntry(const DocDirectoryEntry& e, uint8_t out[docfile::kDirectoryEntrySize]);
DocDirectoryEntry DocDecodeEntry(const uint8_t in[docfile::kDirectoryEntrySize]);

// ---- Writing records -------------------------------------------------------------
int DocBeginRecord(uint32_t payloadLength, uint16_t type);
int DocWriteBytes(const void* bytes, uint32_t n);
int DocWriteU8(uint8_t v);
int DocWriteU16(uint16_t v);
int DocWriteU32(uint32_t v);
int DocWriteString(const char* text);
uint32_t DocStringSize(const char* text);
int DocWritePartString(const char* text, uint16_t n, uint32_t start);
uint32_t DocPartStringSize(const char* text, uint16_t n, uint32_t start);
int DocWriteBlock(HGLOBAL block, uint32_t n);
uint32_t DocBlockSize(HGLOBAL block, uint32_t n);
// The counted expression block from a compiled-formula block (22-byte head).
int DocWriteCountedBlock(const uint8_t* block);
uint32_t DocCountedBlockSize(const uint8_t* block);

// ---- Reading records ---------------------------------------------------------------
int DocReadRecordHeader(uint32_t* payloadLength, uint16_t* type);
int DocReadBytes(void* dest, uint32_t* n);
// All `n` bytes: kDocShortRead when the record ends before them.
int DocReadAll(void* dest, uint32_t n);
int DocReadU8(uint8_t* v);
int DocReadU16(uint16_t* v);
int DocReadU32(uint32_t* v);
int DocReadString(char* dest, uint32_t size);
// The read buffer filled with n bytes, or null (status 2 when too small).
uint8_t* DocReadIntoBuffer(uint32_t n, int* status);
bool DocReserveReadBuffer(uint32_t n);
void DocFreeReadBuffer();
int DocReadGlobalBlock(UINT flags, HGLOBAL* block, uint32_t* size);
// A block of prefix + n bytes from the given allocator (the engine's
// sub-allocation segment in the program), the n bytes behind the prefix.
using DocPoolAlloc = void* (*)(uint16_t segment, uint32_t size);
using DocPoolFree = void (*)(uint16_t segment, void* block);
void DocSetPoolAllocator(DocPoolAlloc alloc, DocPoolFree release);
int DocReadPooledBlock(UINT flags, uint16_t segment, void** pointer, uint16_t* length, uint32_t prefix);
// A compiled-formula block (22-byte head, code, extra space) in a new
// dallocGFixed block, or null for an empty expression.
int DocReadExpression(uint8_t** block);

// ---- Expression lists ---------------------------------------------------------------
// An expression list (a sort or key list) as it is stored: a u32 byte size
// and the block (its own handle written as 0), or a u32 0 for none.
struct ExpressionList;
namespace docfile {
inline constexpr int kListNotWhole = 2;     // the block is not a whole list
inline constexpr int kListNoMemory = -1000;
// Whether a list's parts and their code lie inside its n bytes.
bool ListWhole(const uint8_t* bytes, uint32_t n);
// A new moveable list block (its handle and size set) holding the n bytes;
// null when they are not a whole list or memory is short.
ExpressionList* ListFromBytes(const uint8_t* bytes, uint32_t n);
// Bytes of the block (0 for none) and of its stored form.
uint32_t ListBytes(const ExpressionList* list);
uint32_t ListBlockSize(const ExpressionList* list);
int ListBlockWrite(const ExpressionList* list);
// Reads a stored list into a new moveable block; *list is null for none.
// 0, a read status, kListNotWhole or kListNoMemory.
int ListBlockRead(ExpressionList** list);
}  // namespace docfile

// ---- Checks and closing -------------------------------------------------------------
int DocCheckRecordComplete();
void DocReportRecordOverrun(uint32_t excess);
int DocCloseFile(int status, const char* tempName);
