// A view's found set: per table of the document, the record images the last
// find or sort produced, kept in an engine sort file in the order the user
// asked for. Each image is the table's record image (state byte, then the
// packed record) followed by one u32 link slot per table of the document:
// the table's own slot holds the number of its parent's record in the
// parent's sort file, a child table's slot the number of the first record of
// that child belonging to this record (0 none).
#pragma once

#include <cstdint>
#include <functional>

#include "document_records.h"

struct EngineFind;
struct ExpressionList;
struct FindResult;

namespace app {
struct FoundSetData;
struct ViewDataStateData;
}  // namespace app

namespace foundsets {

// Entry flags.
inline constexpr uint16_t kEntryInSet = 0x8000;        // the table belongs to the set
inline constexpr uint16_t kEntryMadeEmpty = 0x4000;    // its sort file was made empty for the fill
inline constexpr uint16_t kEntryCountOpen = 0x2000;    // more records may come from the engine
inline constexpr uint16_t kEntryReadAhead = 0x0001;    // the first record was read ahead through the engine
inline constexpr uint16_t kEntryNoReadAhead = 0x0002;  // the engine cannot read ahead
// Bit 15 of the access word: the records were read by the record source.
inline constexpr uint32_t kAccessBySource = 0x8000;

struct OpenResult;

struct FoundSetEntry {
    uint16_t flags = 0;
    uint32_t sortFile = 0;            // engine sort-file number, 0 none
    uint32_t count = 0;               // records in the sort file
    uint32_t shown = 0;
    EngineFind* engineFind = nullptr;
    FindResult* result = nullptr;
    uint32_t access = 0;
    EngineFind* secondFind = nullptr;
    ExpressionList* sortKeys = nullptr;
    ExpressionList* indexKeys = nullptr;
    ExpressionList* secondKeys = nullptr;
    uint8_t* readAhead = nullptr;     // state byte, then the record
    uint16_t cacheStride = 0;
    uint32_t* recordCache = nullptr;  // summary maps' per-record offsets
    uint32_t recordCacheSize = 0;
    uint32_t startPosition = 0;       // records without a parent link; 0 after the last
    OpenResult* open = nullptr;       // engine results still to come (owned; open_results.h)
};

}  // namespace foundsets

// The found set is the application core's opaque FoundSetData.
struct app::FoundSetData {
    uint16_t tableCount = 0;
    uint16_t mainTable = 0;
    int32_t recordCount = -1;          // -1 not counted yet
    uint32_t countingPosition = 0;
    uint16_t findIndex = 0;            // holds one reference
    ExpressionList* sort = nullptr;    // owned
    uint8_t* recordArea = nullptr;     // one row, then the sort-key area
    uint32_t recordAreaSize = 0;
    foundsets::FoundSetEntry* entries = nullptr;   // table t at index t - 1
    void* layout = nullptr;            // the layout (handle) shown when the set was made
};

namespace foundsets {

using FoundSet = app::FoundSetData;

// Bytes of one image of table t in its sort file (image + links).
uint32_t FoundSetImageSize(const DocumentRecord* doc, uint16_t table);
// Offset of table j's link in an image of table t.
uint32_t FoundSetLinkOffset(const DocumentRecord* doc, uint16_t t, uint16_t j);
uint32_t FoundSetGetLink(const DocumentRecord* doc, const uint8_t* image, uint16_t t, uint16_t j);
void FoundSetSetLink(const DocumentRecord* doc, uint8_t* image, uint16_t t, uint16_t j, uint32_t value);

// A zero-filled set for the document (record count -1, record area of one
// row and keySize bytes); null when out of memory.
FoundSet* FoundSetAlloc(const DocumentRecord* doc, uint32_t keySize);
// Closes every sort file, frees the engine finds, results and key lists,
// releases the set's find reference and frees the set.
void FoundSetFree(DocumentRecord* doc, FoundSet* set);
// Frees what one entry owns and zeroes it.
void FoundSetEntryClear(FoundSetEntry* entry);
FoundSetEntry* FoundSetEntryOf(FoundSet* set, uint16_t table);

// An empty sort file for records of `size` bytes; 0 on failure.
uint32_t SortFileEmpty(uint32_t size);

uint32_t FoundSetEntryStart(FoundSet* set, uint16_t table);
void FoundSetEntrySetWord(FoundSet* set, uint16_t table, uint32_t value);
// Clears the table's 0x2000 flag and takes its count as the set's count.
void FoundSetNoteCounted(FoundSet* set, uint16_t table);

// Rewrites the images of table `holder` whose link in slot j the map
// changes (links of 0 stay 0); 0 or a sort status.
int FoundSetMapLinks(const DocumentRecord* doc, FoundSet* set, uint16_t holder, uint16_t j,
                     const std::function<uint32_t(uint32_t)>& map);

// Reads image n (1-based) of a table's sort file into `image`
// (FoundSetImageSize bytes), reading on through open engine results when
// n lies past the records read so far; 0 or the sort status.
int FoundSetReadImage(FoundSet* set, uint16_t table, uint32_t n, uint8_t* image);

}  // namespace foundsets
