// The document's display-format list as the document file stores it: the
// format blobs and the FORMAT section.
//
// A blob is {u16 size (header included), u16 kind, u32 extra, size - 8
// body bytes}; the formatting functions own its meaning. The list is a
// segment block of `formatCount` entries hung from the document's
// `formatList`; format n is entry n - 1.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace formats {

inline constexpr uint32_t kFormatHeadSize = 8;
// Files from this version store the blob itself; older ones a counted block
// {u16 length, u16 kind, text}.
inline constexpr uint32_t kVersionFormatBlob = 0x80000121u;

struct FormatEntry {
    uint8_t* blob;       // in the document's segment
    uint16_t useCount;   // or the new number while formats are renumbered
};

inline uint16_t FormatBlobSize(const uint8_t* blob) { return static_cast<uint16_t>(blob[0] | (blob[1] << 8)); }
inline FormatEntry* FormatEntries(const DocumentRecord* doc) { return static_cast<FormatEntry*>(doc->formatList); }
// Two blobs are the same format when their sizes and bytes are equal.
bool FormatBlobsEqual(const uint8_t* a, const uint8_t* b);

// A new blob in the segment from its parts; null when out of memory or the
// body does not fit a 16-bit size.
uint8_t* FormatNewBlob(uint16_t kind, uint32_t extra, const void* body, uint32_t bodyLength, uint16_t segment);
// Frees every blob and the list.
void FormatFreeList(DocumentRecord* doc);

// Writes section "FORMAT", one record per format in list order (an empty
// section without formats).
int FmtWriteSection(const DocumentRecord* doc);
// One FORMAT record (header included) into the current record stream.
int FmtWriteRecord(const uint8_t* blob);
// Reads the current FORMAT record (header read) into entry->blob: the read
// status, -1 for a size that does not fit the record, 0 with no blob when
// out of memory.
int FmtReadRecord(const DocumentRecord* doc, uint32_t payloadLength, uint32_t fileVersion, FormatEntry* entry);
// Reads every record of section "FORMAT" into a new list (formatCount set).
int FmtReadSection(DocumentRecord* doc, uint32_t fileVersion);

}  // namespace formats
