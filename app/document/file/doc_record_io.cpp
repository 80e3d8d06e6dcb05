// Record framing and the byte, integer, string and block primitives, the
// shared read buffer, the length checks and closing the file.
#include <algorithm>
#include <climits>
#include <cstring>

#include "byte_order.h"
#include "doc_file.h"
#include "doc_internal.h"
#include "platform/vlmrsup.h"
#include "platform/win_memory.h"
#include "vlmrexpr.h"

namespace {

// Moves bytes between the program and the current record, whose source is held in the shared
// context: a memory copy, a record stream or a flat file. Integers, strings and blocks pass down
// to DocWriteBytes or DocReadBytes, which charge them to `remaining`, the bytes the open record
// still has to give or take. DocBeginRecord and DocReadRecordHeader set that count, so one of them
// has to come before the field calls. Lengths are checked against the count before bytes move, and
// DocCloseFile turns a record left short into a failed close.
DocFileContext& Ctx() { return DocContext(); }

// Raw reads from the record source: the memory copy, the record stream or
// the flat file. Returns 0, -1 (read error) or -3 (fewer bytes than asked).
int ReadSource(void* dest, uint32_t n, uint32_t* got) {
    DocFileContext& c = Ctx();
    *got = 0;
    if (n == 0) return kDocOk;
    // Memory is tried first. A short read still hands over what is left: asking for 10 bytes with
    // 4 left copies 4, sets got to 4, moves the cursor to the end and returns kDocShortRead.
    if (c.memStart) {
        const uint32_t left = static_cast<uint32_t>(c.memEnd - c.memCursor);
        *got = std::min(n, left);
        if (*got) std::memcpy(dest, c.memCursor, *got);
        c.memCursor += *got;
        return *got == n ? kDocOk : kDocShortRead;
    }
    if (c.recordStream) {
        ULONG read = 0;
        if (FAILED(c.recordStream->Read(dest, n, &read))) return kDocReadError;
        *got = read;
        return read == n ? kDocOk : kDocShortRead;
    }
    if (c.flatFile) {
        DWORD read = 0;
        if (!ReadFile(c.flatFile, dest, n, &read, nullptr)) return kDocReadError;
        *got = read;
        return read == n ? kDocOk : kDocShortRead;
    }
    return kDocReadError;
}

// Drops n bytes of the record source; false when the source ends first.
bool SkipSource(uint32_t n) {
    DocFileContext& c = Ctx();
    if (c.memStart) {
        const uint32_t left = static_cast<uint32_t>(c.memEnd - c.memCursor);
        c.memCursor += std::min(n, left);
        return n <= left;
    }
    // Streams and flat files are skipped by reading into a scratch buffer, so one loop serves both
    // without seeking. Skipping 1200 bytes takes reads of 512, 512 and 176.
    uint8_t chunk[512];
    while (n) {
        const uint32_t part = std::min<uint32_t>(n, sizeof chunk);
        uint32_t got = 0;
        if (ReadSource(chunk, part, &got) != kDocOk) return false;
        n -= part;
    }
    return true;
}

int WriteSink(const void* bytes, uint32_t n) {
    // There is no branch for the memory copy, so a record opened that way can only be read. A
    // partial write counts as a failure.
    DocFileContext& c = Ctx();
    if (c.recordStream) {
        ULONG put = 0;
        return SUCCEEDED(c.recordStream->Write(bytes, n, &put)) && put == n ? kDocOk : kDocWriteError;
    }
    if (c.flatFile) {
        DWORD put = 0;
        return WriteFile(c.flatFile, bytes, n, &put, nullptr) && put == n ? kDocOk : kDocWriteError;
    }
    return kDocWriteError;
}

// A read that would pass the record's end: the rest of the record is
// dropped, so that the next header read starts at the next record.
int ReadOverrun(uint32_t n) {
    // Taken before DocReportRecordOverrun sets the count to 0. With 3 bytes remaining and 8 asked
    // for, 3 are skipped and an excess of 5 is reported.
    const uint32_t left = static_cast<uint32_t>(std::max(Ctx().remaining, 0));
    SkipSource(left);
    DocReportRecordOverrun(n - left);
    DocInternalError();
    return kDocLengthError;
}

// While these are null, pooled blocks come from dallocGFixed and go back through dfreeGFixed.
DocPoolAlloc poolAlloc = nullptr;
DocPoolFree poolFree = nullptr;

void* PoolAlloc(uint16_t segment, uint32_t size) {
    return poolAlloc ? poolAlloc(segment, size) : dallocGFixed(size);
}
void PoolFree(uint16_t segment, void* block) {
    if (poolFree) poolFree(segment, block);
    else dfreeGFixed(block);
}

}  // namespace

void DocInternalError() { VlmrSupInternalError(); }

void DocSetPoolAllocator(DocPoolAlloc alloc, DocPoolFree release) {
    // The two hooks are tested separately, so an allocator needs its matching release function.
    // Changing the pair between allocating a block and freeing it would send the block to the
    // wrong one.
    poolAlloc = alloc;
    poolFree = release;
}

// ---- Checks ---------------------------------------------------------------------

int DocCheckRecordComplete() {
    // Serves writing and closing alike: a count above 0 means that the record was promised more
    // bytes than were moved.
    DocFileContext& c = Ctx();
    if (c.remaining == 0) return kDocOk;
    const uint32_t left = static_cast<uint32_t>(std::max(c.remaining, 0));
    c.remaining = 0;  // reported once
    DocReportToOutside(kMsgRecordShort, left);
    return kDocLengthError;
}

void DocReportRecordOverrun(uint32_t excess) {
    // Clearing the count keeps the next DocBeginRecord or DocCloseFile from reporting the same
    // record again as short.
    Ctx().remaining = 0;
    DocReportToOutside(kMsgRecordOverrun, excess);
}

// ---- Writing ------------------------------------------------------------------------

int DocBeginRecord(uint32_t payloadLength, uint16_t type) {
    // A previous record that is still short stops the new one here, before any byte of its header
    // is written.
    if (int s = DocCheckRecordComplete()) return s;
    // The stored length includes the header, and the sum must also fit the signed `remaining`.
    if (payloadLength > 0x7FFFFFFFu - docfile::kRecordHeaderSize) return kDocWriteError;
    // The header goes out through DocWriteBytes and is charged like other bytes, so it is added
    // here. For a payload of 10, exactly 10 bytes remain once the header is written.
    Ctx().remaining = static_cast<int32_t>(payloadLength + docfile::kRecordHeaderSize);
    uint8_t head[docfile::kRecordHeaderSize];
    bytes::Put32(head, payloadLength + docfile::kRecordHeaderSize);
    bytes::Put16(head + 4, type);
    return DocWriteBytes(head, sizeof head);
}

int DocWriteBytes(const void* bytes, uint32_t n) {
    DocFileContext& c = Ctx();
    // Compared in 64 bits, so that a large n cannot wrap. With 4 bytes remaining and 10 to write,
    // nothing is written and an excess of 6 is reported.
    if (static_cast<int64_t>(c.remaining) - n < 0) {
        const uint32_t excess = static_cast<uint32_t>(n - static_cast<uint32_t>(std::max(c.remaining, 0)));
        DocReportRecordOverrun(excess);
        DocInternalError();
        return kDocLengthError;
    }
    // Charged before the write, so the count goes down even when the sink then fails.
    c.remaining -= static_cast<int32_t>(n);
    if (n == 0) return kDocOk;
    if (WriteSink(bytes, n) != kDocOk) {
        DocInternalError();
        return kDocWriteError;
    }
    return kDocOk;
}

int DocWriteU8(uint8_t v) { return DocWriteBytes(&v, 1); }

int DocWriteU16(uint16_t v) {
    uint8_t b[2];
    bytes::Put16(b, v);
    return DocWriteBytes(b, 2);
}

int DocWriteU32(uint32_t v) {
    uint8_t b[4];
    bytes::Put32(b, v);
    return DocWriteBytes(b, 4);
}

int DocWriteString(const char* text) {
    // A null text is written as a string of length 0. The terminator is not stored: "join" becomes
    // a 2-byte length and 4 characters.
    const size_t n = text ? std::strlen(text) : 0;
    if (n > 0xFFFF) return kDocWriteError;
    if (int s = DocWriteU16(static_cast<uint16_t>(n))) return s;
    return n ? DocWriteBytes(text, static_cast<uint32_t>(n)) : kDocOk;
}

// Must agree with DocWriteString, because callers add up these sizes for the payload length given
// to DocBeginRecord. "join" gives 6.
uint32_t DocStringSize(const char* text) { return static_cast<uint32_t>((text ? std::strlen(text) : 0) + 2); }

namespace {
uint32_t PartLength(const char* text, uint16_t n, uint32_t start) {
    // An n of 0 means up to the terminator: "abcdef" from start 2 gives 4, and a start at or past
    // the end gives 0. Another n is returned unchecked, so the caller must keep start + n inside
    // the text.
    if (n || !text) return n;
    const size_t len = std::strlen(text);
    return start < len ? static_cast<uint32_t>(len - start) : 0;
}
}  // namespace

int DocWritePartString(const char* text, uint16_t n, uint32_t start) {
    const uint32_t count = PartLength(text, n, start);
    // Only a length measured from the text can be this large, since n itself has 16 bits.
    if (count > 0xFFFF) return kDocWriteError;
    if (int s = DocWriteU16(static_cast<uint16_t>(count))) return s;
    return count && text ? DocWriteBytes(text + start, count) : kDocOk;
}

uint32_t DocPartStringSize(const char* text, uint16_t n, uint32_t start) { return PartLength(text, n, start) + 2; }

int DocWriteBlock(HGLOBAL block, uint32_t n) {
    // With n of 0 the whole block is written. GlobalSize may give more than was asked for at
    // allocation, so DocBlockSize measures in the same way to keep the payload length right.
    if (n == 0 && block) n = static_cast<uint32_t>(GlobalSize(block));
    if (int s = DocWriteU32(n)) return s;
    if (n == 0) return kDocOk;
    const void* p = block ? GlobalLock(block) : nullptr;
    if (!p) return kDocWriteError;
    const int s = DocWriteBytes(p, n);
    GlobalUnlock(block);
    return s;
}

uint32_t DocBlockSize(HGLOBAL block, uint32_t n) {
    if (n == 0 && block) n = static_cast<uint32_t>(GlobalSize(block));
    return n + 4;
}

// ---- Reading --------------------------------------------------------------------------

int DocReadRecordHeader(uint32_t* payloadLength, uint16_t* type) {
    DocFileContext& c = Ctx();
    *payloadLength = 0;
    *type = 0;
    // A reader may leave a record half read: the rest is dropped here, so that the next bytes are
    // a header.
    if (c.remaining > 0) SkipSource(static_cast<uint32_t>(c.remaining));
    c.remaining = 0;
    uint8_t head[docfile::kRecordHeaderSize];
    uint32_t got = 0;
    // Read past DocReadBytes, since on reading `remaining` covers the payload alone.
    const int s = ReadSource(head, sizeof head, &got);
    // The end of the data gives kDocOk with length and type both 0. A header cut off partway gives
    // kDocShortRead instead.
    if (got == 0 && s != kDocReadError) return kDocOk;  // end of the data
    if (s != kDocOk) return s;
    const uint32_t total = bytes::Get32(head);
    // A total below the header size would wrap in the subtraction, and one above 0x7FFFFFFF would
    // turn `remaining` negative.
    if (total < docfile::kRecordHeaderSize || total > 0x7FFFFFFFu) return kDocReadError;
    // Only the memory copy knows its end in advance. For a stream or flat file the shortage shows
    // later, as kDocShortRead from the field reads.
    if (c.memStart && total - docfile::kRecordHeaderSize > static_cast<uint32_t>(c.memEnd - c.memCursor))
        return kDocShortRead;  // the record claims more than the stream holds
    c.remaining = static_cast<int32_t>(total - docfile::kRecordHeaderSize);
    *payloadLength = total - docfile::kRecordHeaderSize;
    *type = bytes::Get16(head + 4);
    return kDocOk;
}

int DocReadBytes(void* dest, uint32_t* n) {
    DocFileContext& c = Ctx();
    // On entry *n is the number of bytes wanted, and after a read it is the number received. A
    // short read returns kDocShortRead with the partial count, while a read error sets it to 0.
    if (static_cast<int64_t>(c.remaining) - *n < 0) return ReadOverrun(*n);
    c.remaining -= static_cast<int32_t>(*n);
    uint32_t got = 0;
    const int s = ReadSource(dest, *n, &got);
    if (s == kDocReadError) {
        *n = 0;
        DocInternalError();
        return s;
    }
    *n = got;
    return s;
}

int DocReadAll(void* dest, uint32_t n) {
    if (n == 0) return kDocOk;
    uint32_t got = n;
    const int s = DocReadBytes(dest, &got);
    return s ? s : (got == n ? kDocOk : kDocShortRead);
}

namespace {
int ReadExact(void* dest, uint32_t n) {
    // The count can be dropped, because DocReadBytes returns kDocOk only when the full n bytes
    // arrived.
    uint32_t count = n;
    return DocReadBytes(dest, &count);
}
}  // namespace

int DocReadU8(uint8_t* v) { return ReadExact(v, 1); }

int DocReadU16(uint16_t* v) {
    uint8_t b[2] = {};
    const int s = ReadExact(b, 2);
    *v = s == kDocOk ? bytes::Get16(b) : 0;
    return s;
}

int DocReadU32(uint32_t* v) {
    uint8_t b[4] = {};
    const int s = ReadExact(b, 4);
    *v = s == kDocOk ? bytes::Get32(b) : 0;
    return s;
}

int DocReadString(char* dest, uint32_t size) {
    // Ends the text at once, so that a failed length read still leaves an empty string.
    if (size) dest[0] = 0;
    uint16_t len = 0;
    if (int s = DocReadU16(&len)) return s;
    // One byte is kept for the terminator: a stored text of 8 characters read into a size of 5
    // keeps 4.
    const uint32_t keep = size ? std::min<uint32_t>(len, size - 1) : 0;
    if (keep) {
        if (int s = ReadExact(dest, keep)) return s;
    }
    if (size) dest[keep] = 0;
    // The cut-off tail is read into the shared buffer to bring the source to the next field. This
    // overwrites the buffer, and needs it reserved for at least the tail's length, or
    // kDocBufferSmall comes back.
    if (len > keep) {
        int s = kDocOk;
        DocReadIntoBuffer(len - keep, &s);
        return s;
    }
    return kDocOk;
}

bool DocReserveReadBuffer(uint32_t n) {
    DocFileContext& c = Ctx();
    // The buffer only grows here; DocFreeReadBuffer is what gives it back.
    if (c.readBuffer && c.readBufferSize >= n) return true;
    if (!c.readBuffer) {
        // A moveable block of 0 bytes has no memory to lock, so at least 1 byte is asked for,
        // though the recorded size stays 0.
        c.readBuffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n ? n : 1);
        c.readBufferSize = c.readBuffer ? n : 0;
        return c.readBuffer != nullptr;
    }
    // Growing may move the block, so pointers from earlier DocReadIntoBuffer calls must not be
    // used afterwards.
    HGLOBAL grown = GlobalReAlloc(c.readBuffer, n, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) return false;  // the old block stays
    c.readBuffer = grown;
    c.readBufferSize = n;
    return true;
}

void DocFreeReadBuffer() {
    DocFileContext& c = Ctx();
    if (c.readBuffer) GlobalFree(c.readBuffer);
    c.readBuffer = nullptr;
    c.readBufferSize = 0;
}

uint8_t* DocReadIntoBuffer(uint32_t n, int* status) {
    DocFileContext& c = Ctx();
    // DocReserveReadBuffer must have been called with enough room. A refusal here reads nothing,
    // so the record position is unchanged. The pointer returned on success holds its bytes only
    // until the next read into this buffer.
    if (!c.readBuffer || n > c.readBufferSize) {
        *status = kDocBufferSmall;
        return nullptr;
    }
    // The buffer is moveable but never moved while the program reads one
    // record, so its address stays valid after the unlock.
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(c.readBuffer));
    GlobalUnlock(c.readBuffer);
    if (!p) {
        *status = kDocBufferSmall;
        return nullptr;
    }
    *status = ReadExact(p, n);
    return *status == kDocOk ? p : nullptr;
}

int DocReadGlobalBlock(UINT flags, HGLOBAL* block, uint32_t* size) {
    *block = nullptr;
    *size = 0;
    uint32_t n = 0;
    if (int s = DocReadU32(&n)) return s;
    if (n == 0) return kDocOk;
    // The length field has already been charged, so `remaining` counts just the bytes that can
    // still belong to the block.
    if (static_cast<int64_t>(Ctx().remaining) < n) return ReadOverrun(n);  // never allocate past the record
    HGLOBAL h = GlobalAlloc(flags, n);
    if (!h) return kDocNoMemory;
    void* p = GlobalLock(h);
    const int s = p ? ReadExact(p, n) : kDocNoMemory;
    if (p) GlobalUnlock(h);
    // On failure the handle is freed here and the outputs stay null and 0; on success the caller
    // owns the block.
    if (s != kDocOk) {
        GlobalFree(h);
        return s;
    }
    *block = h;
    *size = n;
    return kDocOk;
}

int DocReadPooledBlock(UINT /*flags*/, uint16_t segment, void** pointer, uint16_t* length, uint32_t prefix) {
    *pointer = nullptr;
    *length = 0;
    uint16_t n = 0;
    if (int s = DocReadU16(&n)) return s;
    if (n == 0) return kDocOk;
    if (Ctx().remaining < n) return ReadOverrun(n);
    // The data starts after `prefix` bytes that are left for the caller to fill. With a prefix of
    // 4 and 10 stored bytes, 14 are allocated, the data begins at offset 4, *pointer is the
    // block's start and *length is 10.
    uint8_t* p = static_cast<uint8_t*>(PoolAlloc(segment, prefix + n));
    if (!p) return kDocNoMemory;
    if (int s = ReadExact(p + prefix, n)) {
        PoolFree(segment, p);
        return s;
    }
    *pointer = p;
    *length = n;
    return kDocOk;
}

// ---- Closing ------------------------------------------------------------------------------

int DocCloseFile(int status, const char* tempName) {
    DocFileContext& c = Ctx();
    // An earlier error is kept. Otherwise a short last record makes the close fail, with the same
    // clean-up as other failures.
    if (status == 0) status = DocCheckRecordComplete();
    // Status 8 alone keeps the snapshot and its path in the context after the close.
    if (c.snapshot && status != 8) {
        c.snapshot->Release();
        c.snapshot = nullptr;
        c.snapshotPath[0] = 0;
    }
    DocReleaseSection();
    if (c.fileStorage) {
        // The finished root is copied into the file storage only on success. A failed copy or
        // commit changes the status, so the root is not committed below and the file is deleted.
        if (status == 0 && c.root &&
            (FAILED(c.root->CopyTo(0, nullptr, nullptr, c.fileStorage)) || FAILED(c.fileStorage->Commit(0))))
            status = kDocBufferSmall;
        c.fileStorage->Release();
        c.fileStorage = nullptr;
    }
    if (c.root) {
        if (status == 0) c.root->Commit(0);
        c.root->Release();
        c.root = nullptr;
    }
    // Closed before the deletion below, since Windows can refuse to delete a file that is still
    // open.
    if (c.flatFile) {
        CloseHandle(c.flatFile);
        c.flatFile = nullptr;
    }
    c.remaining = 0;
    // A failed write leaves no half-written file: the temporary file, or
    // with an empty name the document's own new file.
    if (status != 0 && tempName) {
        // A null tempName skips deletion altogether.
        const char* doomed = tempName[0] ? tempName : c.documentPath;
        if (doomed[0]) DeleteFileA(doomed);
    }
    // Cleared last, because `doomed` may point into this very array.
    c.documentPath[0] = 0;
    return status;
}
