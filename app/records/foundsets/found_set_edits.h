// Keeping a found set in step with new and changed records (called by the
// record commit), and the row routines that move through a found set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "found_set.h"

namespace app {
struct RecPosBufferData;
}

namespace foundsets {

using Row = app::RecPosBufferData;

// Appends the row's main record as the last record of the main table's sort
// file, its links to the tables joined to it cleared; the entry's count is
// the new record's number. 0 or a sort status.
int FoundSetAppendMain(const Row* row, FoundSet* set);
// Enters the row's record of a joined table into the table's sort file
// beside the records of the same parent (a parent without related records:
// at the entry's start position, the end when 0); the parent's link names
// the first record of its run. 0 or a sort status.
int FoundSetInsertJoined(const Row* row, uint16_t table, FoundSet* set);
// Writes a changed record's image over its old image in the table's sort
// file (searching from the row's position); 0, or 1 when not found.
int FoundSetReplaceImage(const Row* row, const uint8_t* newImage, const uint8_t* oldImage, uint16_t table,
                         FoundSet* set);
// Re-sorts the records of a related table: the records of one parent
// together (parents in their order), within a parent in the order of the
// table's sort keys (else as they stood); the parents' links name the first
// record of their runs and the links of the table's children follow. moved
// (may be null) gets each record's new number by its old number - 1. 0 or
// a sort status.
int FoundSetResortRelated(FoundSet* set, uint16_t table, std::vector<uint32_t>* moved);
// Moves the row's record of a related table (its record number in the row's
// slot) to the records of another parent (newParent: a record number in
// the parent's sort file) after its join key changed: the image takes the
// row's record and the new parent link, the table is re-sorted, the row's
// slot follows the record and the table with its dependants is marked to
// be read again. *count (may be null) gets the table's record count. 0 or
// a sort status.
int FoundSetRelinkRelated(Row* row, uint16_t table, FoundSet* set, uint32_t newParent, uint32_t* count);
// Sets the start position of every table to 0 in the data state's sets.
void FoundSetResetStarts();

// Moves the main table of a row by n records (negative: backward); the
// number of records moved.
int32_t RowSkipRecords(Row* row, uint16_t table, int32_t n);
// The next related record of a table; at the end of the parent's run the
// parent moves on (up to the main table) and the table to its first
// related record. Options 0x8000: a parent without related records is a
// row too; bit 0: a failed step tries the table's next record once more.
// 1 when the row moved; on failure the row is as it was.
int RowNextAlongJoin(Row* row, uint16_t parent, uint16_t table, int options);
// The found-set position in the row's main-table slot, -1 without a found
// set or with a record tree.
int32_t ViewRowFoundIndex(const Row* row);

}  // namespace foundsets

namespace foundsets {

// The record tree of the current view's data state, read through a row.
// The status byte of the node of the row's current record of the table
// (0 when the tree is empty or lacks it).
uint8_t RowTreeStatus(const Row* row, uint16_t table);
// Kind 0 the first node of the display list, 1 the one after the row's
// current record, 2 the one before it, 3 the last; its image and row slot
// go into the row. 1 when a record was copied.
int RowFromTree(Row* row, uint16_t table, int kind);
// Adds the row's record (a new or changed record) at the end of the list,
// or gives the node that knows it the new image.
void RowTreeAdd(const Row* row, uint16_t table, uint8_t status);
// The node of the row's current record leaves the tree.
void RowTreeRemove(const Row* row, uint16_t table);
// The node of the record the old image shows takes the new image.
void RowTreeUpdateImage(const uint8_t* newImage, const uint8_t* oldImage, uint16_t table);
// Mode 2 frees every node; both modes reset the main entry's start position.
void RowTreeClear(int mode);

// Reads the main table directly: its first records, or (next) the ones
// after the record whose key is given; at most `room` records into the
// images (each FoundSetImageSize bytes, links zeroed). *count gets the
// number read. 0 or the engine's status; another table is a program error.
int FoundSetReadMain(uint16_t table, bool next, const std::string* afterKey, std::vector<uint8_t>* images,
                     int32_t room, int32_t* count);
// Copies the images (with their slots) of the tables on the join path from
// the table up to the main table, skipping tables not read (255) on either
// side.
void RowCopyAlongJoins(Row* destination, const Row* source, uint16_t table);
// Marks every field of the table changed; with the snapshot flag the table
// is marked (0x20) as well.
void TblMarkFieldsChanged(uint16_t table, bool childFlag, bool snapshotFlag);

// Reads the stored record of a table of the row again (by the record id
// its image holds, when it shows a stored record) into the row's image
// (state 1; 2 when the read fails) and into editImage when given; the
// related-record cache learns the record. 1 when read.
int FoundSetFetchRecord(Row* row, uint8_t* editImage, uint16_t table);

}  // namespace foundsets
