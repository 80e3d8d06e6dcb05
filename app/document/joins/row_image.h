// A row of a view as the record operations pass it: a kind byte, one u32
// record slot per table of the document, then the images of the tables,
// each at its table's `recPosOffset` inside the image area. A table's image
// is `recordImageSize` bytes: a state byte, then the table's packed record
// (an engine RecordBuffer) in the remaining bytes. The variable-field
// table's image follows the tables' images.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "row_layout.h"

namespace joins {

// Image states.
inline constexpr uint8_t kImageLoaded = rows::kStateLoaded;
inline constexpr uint8_t kImageEmpty = rows::kStateNone;
inline constexpr uint8_t kImageNew = rows::kStateNew;
inline constexpr uint8_t kImageDuplicated = rows::kStateCopied;
inline constexpr uint8_t kImageUnknown = rows::kStateUnread;

// Offset of the image area in a row.
inline uint32_t RowImagesOffset(const DocumentRecord* doc) { return rows::RowImagesOffset(doc); }

// The image of table t (1..tableCount) in the row, or null for a table the
// document does not have.
uint8_t* RowTableImage(const DocumentRecord* doc, void* row, uint16_t table);
inline RecordBuffer* ImageRecord(uint8_t* image) { return rows::ImageRecordOf(image); }
// Room for the packed record behind an image's state byte.
inline uint32_t ImageRecordCapacity(const TableRecord* table) {
    return table->recordImageSize > 1 ? table->recordImageSize - 1u : 0;
}

}  // namespace joins
