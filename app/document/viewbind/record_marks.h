// The record-mark set of a view: the main-table records marked changed
// (kind 1) or added (kind 2) since the found set was made, kept in a tree
// keyed by their record bytes in a sub-allocation segment of their own.
#pragma once

#include <cstdint>

#include "view_bind_services.h"

namespace viewbind {

inline constexpr uint8_t kMarkChanged = 1;
inline constexpr uint8_t kMarkAdded = 2;
inline constexpr uint16_t kMarkSegmentSize = 4096;

struct MarkNode {
    MarkNode* left;
    MarkNode* right;
    MarkNode* nextAdded;     // chain of added records in the order they came
    uint8_t kind;
    uint32_t recordId;
    uint8_t image[1];        // the record bytes (key size of them)
};

struct RecordMarkSet {
    uint16_t segment = 0;    // 0 until the first mark
    uint16_t keySize = 0;    // record bytes compared
    MarkNode* root = nullptr;
    MarkNode* addedHead = nullptr;
    MarkNode* addedTail = nullptr;
    uint32_t markedCount = 0;  // kind-1 nodes
};

// Creates the set's segment (and the head when *set is null); the segment
// id, 0 when it cannot be made.
uint16_t RecSetCreate(RecordMarkSet** set, uint16_t keySize);
// The node of a record's bytes, or null.
MarkNode* RecSetFind(const RecordMarkSet* set, const uint8_t* record);
// Marks one record (its bytes and id); 1 when the set changed, 0 when it
// already held the mark, -1 out of memory.
int RecSetMark(RecordMarkSet* set, const uint8_t* record, uint32_t recordId, uint8_t kind);
// Frees the segment and the head.
void RecSetFree(RecordMarkSet* set);

// Marks the table's record of the row in the current view's set (made on
// first use); 0 when the set cannot be created, else 1.
int RecMarkRecord(Row* row, uint16_t table, uint8_t kind);

}  // namespace viewbind
