// The FORMAT section of the document file.
#include "format_records.h"

#include <cstring>
#include <vector>

#include "byte_order.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace formats {

// A null blob equals only another null. The sizes are compared before the bytes, so memcmp stays
// within both blobs.
bool FormatBlobsEqual(const uint8_t* a, const uint8_t* b) {
    if (!a || !b) return a == b;
    const uint16_t size = FormatBlobSize(a);
    return size == FormatBlobSize(b) && std::memcmp(a, b, size) == 0;
}

uint8_t* FormatNewBlob(uint16_t kind, uint32_t extra, const void* body, uint32_t bodyLength, uint16_t segment) {
    // The size word counts the 8 header bytes as well, which leaves at most 65527 bytes for the
    // body. Testing before adding also keeps the 32-bit sum from wrapping.
    if (bodyLength > 0xFFFFu - kFormatHeadSize) return nullptr;
    const uint32_t size = kFormatHeadSize + bodyLength;
    auto* blob = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, size, segment));
    if (!blob) return nullptr;
    bytes::Put16(blob, static_cast<uint16_t>(size));
    bytes::Put16(blob + 2, kind);
    bytes::Put32(blob + 4, extra);
    // An empty body is not copied, so `body` may be null when its length is 0.
    if (bodyLength) std::memcpy(blob + kFormatHeadSize, body, bodyLength);
    return blob;
}

void FormatFreeList(DocumentRecord* doc) {
    FormatEntry* entries = FormatEntries(doc);
    // Entries that a failed read left without a blob are passed on too, so DocHeapFree has to
    // accept null.
    for (uint16_t i = 0; entries && i < doc->formatCount; ++i) schema::DocHeapFree(entries[i].blob);
    schema::DocHeapFree(entries);
    // Clearing both fields keeps later calls from reaching the freed blocks.
    doc->formatList = nullptr;
    doc->formatCount = 0;
}

int FmtWriteRecord(const uint8_t* blob) {
    const uint16_t size = blob ? FormatBlobSize(blob) : 0;
    // A size under 8 would make the body length below wrap to a huge unsigned number.
    if (size < kFormatHeadSize) return -2;  // a blob that cannot be written as it is
    // The fields written are 2 + 2 + 4 + (size - 8) bytes, which is exactly the declared length.
    int status = DocBeginRecord(size, docfile::kRecFormat);
    if (status == 0) status = DocWriteU16(size);
    if (status == 0) status = DocWriteU16(bytes::Get16(blob + 2));
    if (status == 0) status = DocWriteU32(bytes::Get32(blob + 4));
    if (status == 0) status = DocWriteBytes(blob + kFormatHeadSize, size - kFormatHeadSize);
    return status;
}

int FmtWriteSection(const DocumentRecord* doc) {
    int status = DocOpenSectionStorage("FORMAT");
    const FormatEntry* entries = FormatEntries(doc);
    for (uint16_t i = 0; status == 0 && entries && i < doc->formatCount; ++i) {
        const uint8_t* blob = entries[i].blob;
        // Tested before the directory entry is added, so a bad blob does not leave an entry
        // without a record. Formats earlier in the list have been written by then.
        if (!blob || FormatBlobSize(blob) < kFormatHeadSize) return -2;
        uint32_t id = 0;
        // The number stored with the entry is the format number, which counts from 1.
        status = DocAddDirEntry(&id, static_cast<uint16_t>(i + 1));
        if (status == 0) status = FmtWriteRecord(blob);
    }
    return status;
}

namespace {

// `got` goes in as the wanted length and comes back as the length read; a short read becomes -1.
// An empty body reads nothing.
int ReadBody(uint8_t* blob, uint32_t n) {
    uint32_t got = n;
    const int status = n ? DocReadBytes(blob + kFormatHeadSize, &got) : 0;
    return status != 0 ? status : (got == n ? 0 : -1);
}

int ReadCurrentBlob(const DocumentRecord* doc, uint32_t payloadLength, FormatEntry* entry) {
    uint16_t size = 0, kind = 0;
    uint32_t extra = 0;
    int status = DocReadU16(&size);
    // Below 8 the body length would wrap, and above the payload the read would run past the
    // record.
    if (status == 0 && (size < kFormatHeadSize || size > payloadLength)) return -1;
    if (status == 0) status = DocReadU16(&kind);
    if (status == 0) status = DocReadU32(&extra);
    if (status != 0) return status;
    auto* blob = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, size, doc->segment));
    // Success without a blob is how this layer signals that memory ran out; FmtReadSection turns
    // it into status 1.
    if (!blob) return 0;
    bytes::Put16(blob, size);
    bytes::Put16(blob + 2, kind);
    bytes::Put32(blob + 4, extra);
    status = ReadBody(blob, size - kFormatHeadSize);
    if (status != 0) {
        schema::DocHeapFree(blob);
        return status;
    }
    // The entry gets the blob only after a full read, so after a failure it still holds null.
    entry->blob = blob;
    return 0;
}

// Older files: a counted block {u16 L, u16 kind, L - 4 bytes of text}.
int ReadOldBlob(const DocumentRecord* doc, uint32_t payloadLength, uint32_t fileVersion, FormatEntry* entry) {
    uint16_t counted = 0, length = 0, kind = 0;
    int status = DocReadU16(&counted);
    if (status == 0) status = DocReadU16(&length);
    if (status == 0) status = DocReadU16(&kind);
    if (status != 0) return status;
    // `length` includes its own word and the kind, hence at least 4, and it must lie within the
    // counted block, which must lie within the payload. The new head is 4 bytes longer than the
    // old one, so length + 4 has to fit the 16-bit size: a length of 10 gives a body of 6 and a
    // blob of 14.
    if (length < 4 || counted < length || 2u + counted > payloadLength ||
        length + 4u > 0xFFFFu)
        return -1;
    const uint32_t bodyLength = length - 4u;
    auto* blob = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormatHeadSize + bodyLength, doc->segment));
    if (!blob) return 0;
    bytes::Put16(blob, static_cast<uint16_t>(length + 4));
    bytes::Put16(blob + 2, kind);
    bytes::Put32(blob + 4, 0);
    status = ReadBody(blob, bodyLength);
    // Whatever else the block holds beyond the format is dropped.
    if (status == 0 && counted > length) {
        // The surplus still has to be read, because FmtReadSection checks that the record was used
        // up. With counted 12 and length 10, two bytes are read and dropped.
        std::vector<uint8_t> rest(counted - length);
        uint32_t got = static_cast<uint32_t>(rest.size());
        status = DocReadBytes(rest.data(), &got);
        if (status == 0 && got != rest.size()) status = -1;
    }
    if (status != 0) {
        schema::DocHeapFree(blob);
        return status;
    }
    // Older notation: converted in place when the body holds whole code.
    uint8_t* body = blob + kFormatHeadSize;
    // The conversion rewrites the body in place, so exprCodeFits must first confirm that the code
    // ends within it.
    if (fileVersion < docfile::kVersionFmtCvt && bodyLength != 0 && exprCodeFits(body, bodyLength))
        exprFmtCvt(body, fileVersion < docfile::kVersionExprFmtFlag ? 1 : 0);
    entry->blob = blob;
    return 0;
}

}  // namespace

int FmtReadRecord(const DocumentRecord* doc, uint32_t payloadLength, uint32_t fileVersion, FormatEntry* entry) {
    if (!doc || !entry) return -1;
    // Cleared before any read, so the caller can tell from a null blob that nothing was delivered.
    entry->blob = nullptr;
    if (fileVersion >= kVersionFormatBlob) return ReadCurrentBlob(doc, payloadLength, entry);
    return ReadOldBlob(doc, payloadLength, fileVersion, entry);
}

int FmtReadSection(DocumentRecord* doc, uint32_t fileVersion) {
    if (!doc) return -1;
    // The old list goes first, even if the read then fails. After an error the new list can hold
    // fewer blobs than entries and still needs FormatFreeList.
    FormatFreeList(doc);
    uint16_t count = 0;
    DocDirectoryEntry* directory = nullptr;
    int status = DocReadSectionDirectory("FORMAT", &count, &directory);
    if (status != 0 || count == 0) {
        delete[] directory;
        return status;
    }
    // Zero filling gives entries that are not reached a null blob.
    auto* entries = static_cast<FormatEntry*>(SubAlloc(schema::kZeroFill, sizeof(FormatEntry) * count, doc->segment));
    if (!entries) {
        delete[] directory;
        return 1;
    }
    // The list is attached to the document before the records are read, so a failure halfway
    // leaves everything where FormatFreeList can find it.
    doc->formatList = entries;
    doc->formatCount = count;
    for (uint16_t i = 0; status == 0 && i < count; ++i) {
        status = DocOpenRecordStream(directory[i].recordId);
        uint32_t length = 0;
        uint16_t type = 0;
        if (status == 0) status = DocReadRecordHeader(&length, &type);
        if (status == 0 && type != docfile::kRecFormat) status = -1;
        if (status == 0) status = FmtReadRecord(doc, length, fileVersion, &entries[i]);
        if (status == 0 && !entries[i].blob) status = 1;
        // A record with bytes left over is an error too, so each reader has to consume its payload
        // completely.
        if (status == 0) status = DocCheckRecordComplete();
    }
    delete[] directory;
    return status;
}

}  // namespace formats
