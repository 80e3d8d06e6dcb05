// The finds of a document: one FindRecord per find, named by its 1-based
// index in the document's find list (a u16 count and an array of pointers,
// both in the document's engine segment). A slot whose pointer is null or
// whose record has no holder is free; a cleared record stays in its slot
// until the list is compacted before a save.
#pragma once

#include <cstdint>

#include "document_records.h"

struct EngineFind;
struct ExpressionList;

namespace finds {

struct ConditionMatrix;

// SubReAlloc flags of the find lists: zero-filled, may move.
inline constexpr uint32_t kGrowFlags = 0x42;

// Index 0 is no find; 0xFFFF, where an operation takes an index, keeps the
// view's current find.
inline constexpr uint16_t kNoFind = 0;
inline constexpr uint16_t kCurrentFind = 0xFFFF;

// A find name keeps at most 63 characters and its NUL.
inline constexpr int kFindNameSize = 64;

// Kinds of a find record.
inline constexpr uint16_t kKindSortOnly = 0;   // a stored sort without conditions
inline constexpr uint16_t kKindFind = 1;

// Special kinds.
inline constexpr uint16_t kSpecialNone = 0;
inline constexpr uint16_t kSpecialDuplicates = 1;
inline constexpr uint16_t kSpecialDuplicatesButFirst = 2;
inline constexpr uint16_t kSpecialDistinct = 3;

// Top and lowest types.
inline constexpr uint8_t kTopNone = 0;
inline constexpr uint8_t kTopCount = 1;
inline constexpr uint8_t kTopPercent = 2;
inline constexpr uint8_t kLowestCount = 3;
inline constexpr uint8_t kLowestPercent = 4;

// Status of a copy that ran out of memory in the segment.
inline constexpr int kOutOfMemory = -1000;

struct FindRecord {
    uint16_t refCount;            // holders; 0 marks the slot free
    uint16_t sortTable;           // main table of the view whose sort was named
    uint16_t kind;                // kKindFind, or kKindSortOnly
    uint16_t specialKind;
    ExpressionList* specialKeys;  // present whenever the special kind is not 0
    EngineFind* engineFind;       // the compiled conditions
    uint32_t* fieldList;          // 0-terminated field ids of the conditions (segment block)
    ExpressionList* sort;         // the find's sort keys
    char name[kFindNameSize];     // empty for an unnamed find
    char layoutName[kFindNameSize];
    void* assistantItem;          // the find assistant's saved query item
    ExpressionList* topKey;       // key of a top or lowest find
    uint8_t topType;
    uint16_t topCount;            // records, or a percentage
    uint16_t requestRows;         // rows of the condition matrix
    ConditionMatrix* matrix;      // null once performed
    uint16_t newIndex;            // scratch of the compaction and of copies between documents
    // The break field of the summary groups a top or lowest find keeps its
    // records within (each run of one value keeps its own top n); 0 for the
    // whole found set.
    uint32_t topGroupField;
};

// The record at a 1-based index; null for 0, 0xFFFF, an index above the
// count or an empty slot.
FindRecord* FindAt(const DocumentRecord* doc, uint16_t index);
// The 1-based index of a record of the document's list; 0 when absent.
uint16_t FindIndexOf(const DocumentRecord* doc, const FindRecord* find);
// Whether a find holds conditions, a sort or a special part.
bool FindHasContent(const FindRecord* find);

// A free slot (count 0) of kind 1; with the flag an empty condition matrix
// of one request row. Its index, 0 when memory ran out.
uint16_t FindNewSlot(DocumentRecord* doc, bool withMatrix);
void FindAddRef(DocumentRecord* doc, uint16_t index);
// At the last holder the record is cleared.
void FindRelease(DocumentRecord* doc, uint16_t index);
// Frees everything the record owns and zeroes it; the slot stays.
void FindClear(FindRecord* find);
// Copies find `index` of `source` into a new unnamed slot of `destination`
// (reference count 0). With rebuildMatrix and an engine find in the source,
// the copy gets a condition matrix rebuilt from it instead (both documents
// must be the current one). The new index, 0 on failure.
uint16_t FindCopy(DocumentRecord* destination, DocumentRecord* source, uint16_t index, bool rebuildMatrix);
// A new zeroed record at the end of the list (the count grows by one), as
// a document's stored finds are read; null when out of memory.
FindRecord* FindAppendRecord(DocumentRecord* doc);
// Frees the last record of the list and shrinks the count (a read failed).
void FindDropLast(DocumentRecord* doc);
// Frees every record and the list (the document goes away).
void FindListDestroy(DocumentRecord* doc);

// Copies a name into a find's 64-byte name field: at most 63 characters.
void FindCopyName(char* target, const char* name);

}  // namespace finds
