// The Paradox driver's table handle: the engine's TableHandle head, then the
// slot layer's state of one open keyed table, and the column mapping onto
// the engine's value types.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "px_cache.h"
#include "px_dbq.h"
#include "px_memo.h"
#include "px_tree.h"

namespace lqpdx {

// FieldDescriptor driver words: word 8 marks floating (-1) and short (-2)
// number columns; 45 position; 53 offset in the stored record; 57 subtype.
enum PxSubtype : uint32_t {
    kSubNone = 0, kSubShort = 1, kSubMoney = 2, kSubGraphic = 3, kSubOle = 4, kSubMemo = 5, kSubFormatted = 6,
    kSubBinary = 7,
};

// Where the last read left the walk: a data block and the record in it.
struct PxCursor {
    uint16_t block = 0;
    int slot = -1;
};

struct PxSecondary;
struct PxJournal;
struct PxShareState;

// One entry of the handle's index map: the index number (0: a free entry)
// and its fields, 0-based.
struct PxIndexSlot {
    int number = 0;
    std::vector<int> fields;
};

struct PxColumn {
    uint8_t type = 0;   // the file's type code
    int width = 0;      // stored width
    int offset = 0;     // in the stored record
};

struct PxTableHandle {
    TableHandle head{};
    std::vector<FieldDescriptor> fields;
    std::vector<PxColumn> columns;
    PxFileContext* data = nullptr;
    PxFileContext* primary = nullptr;
    PxMemoFile* memo = nullptr;  // opened at the first memo value
    PxDbqFile* dbq = nullptr;    // the same for old-format tables
    PxCursor cursor;
    std::vector<PxSecondary*> secondaries;  // the maintained indexes beside the table, kept in step
    std::vector<PxIndexSlot> indexSlots;    // the index map handed to the engine (slot k is entry k - 1)
    PxJournal* journal = nullptr;           // guards the files while changes are not all on disk
    bool rollbackPending = false;           // a failed change could not be rolled back yet: read-only
    PxKeyOrder order;           // how stored primary keys compare
    bool treeUsable = false;    // the .PX agrees with the table: finds descend it
    bool recordLocked = false;  // a locking ReadRecord holds the key in lockedKey
    std::vector<uint8_t> lockedKey;
    char typedPassword[17] = {};
    char name[64] = {};         // the table name handed out as property 7  // the Paradox password typed for this table
    uint16_t keyFieldCount = 0;
    uint16_t memoMode = 2;
    bool readOnly = false;
    bool shared = false;
    PxShareState* share = nullptr;  // the sharing state of a shared table
    bool ansiText = false;        // text and column names in the Windows code page
    uint16_t oemPage = 0;         // else the OEM page of the text (0: the chosen one)
    bool encrypted = false;       // the table file is protected by a Paradox password
    int companionFd = -1;         // open only during one companion operation
    bool companionReadOnly = false;
    bool companionUnusable = false;  // no longer matches the table and cannot be rewritten
    bool companionVerified = false;  // checked against the table since the attach
    bool mayCreateCompanion = true;
    bool caseInsensitive = false;
    bool hasMemo = false;
    bool changed = false;
    int sortOrder = 0;
    int openCount = 1;
    dev_t device = 0;
    ino_t inode = 0;
    PxTableHandle* next = nullptr;

    uint32_t RecordIdSize() const { return head.recordIdSize; }
};

inline PxTableHandle* AsPx(TableHandle* h) { return reinterpret_cast<PxTableHandle*>(h); }

// Open-parameter word 0: flags in and out.
inline constexpr SlotWord kOpenReadOnly = 1;        // in: read-only; out: the password gave read-only access
inline constexpr SlotWord kOpenMemoFileMissing = 2;  // out: an old-format table lacks its .DBQ
inline constexpr SlotWord kOpenUpgradeCompanion = 8;
inline constexpr SlotWord kOpenNoCompanion = 16;

// The body of an open: the table's contexts, columns and companion file
// (with its password levels when `block` is given; a re-attach passes null
// and is never asked for a password). 0, -18 when the table's password is
// wanted, or a status; on failure the handle holds no open table.
int PxAttachTable(PxTableHandle* t, SlotWord* block);
// OpenTable with the Paradox password already known for this table (null:
// none), as a keyed copy opens under its source's password.
int PxOpenTable(const char* name, TableHandle** handleVar, SlotWord* block, HMODULE engineModule, const char* typed);
// Closes the table's files and keeps the handle (a re-attach opens them
// again); PxForgetTable also takes the handle off the open list and frees it.
void PxDetachTable(PxTableHandle* t);
void PxForgetTable(PxTableHandle* t);
// The column names again from the table file, without suffixes, converted
// from the OEM code page unless the table's text is Windows text.
void PxRefreshFieldNames(PxTableHandle* t);

// The engine's value type, width and subtype of a column (`name` loses a
// matched suffix).
void PxMapFieldType(const PxField& column, FieldDescriptor* d, bool* hasMemo, bool* readOnlyType);
// A RecordBuffer's table of value offsets starts after its two header words.
inline constexpr uint32_t kOffsetsStart = 8;

// Bytes of a packed value in a RecordBuffer.
uint32_t PxValueSize(const FieldDescriptor& d);
uint32_t PxRecordBufferSize(const PxTableHandle& t);

// Decodes one stored record into a RecordBuffer of `space` bytes; false when
// it does not fit.
bool PxRecordToBuffer(const PxTableHandle& t, const uint8_t* record, uint32_t space, uint8_t* buffer);

// Column `i` of a stored record as a search-key part: the flag byte (128
// blank, else 0) and the packed value, PxValueSize bytes, zero-filled.
// Returns the bytes written.
uint32_t PxPackColumn(const PxTableHandle& t, size_t i, const uint8_t* record, uint8_t* out);
// Compares two search-key parts of column `i`: a blank is below every value
// and equal to a blank; numbers numerically, texts bytewise (A to Z without
// case on a case-insensitive table), booleans false first, dates, times and
// references as unsigned words.
int PxComparePacked(const PxTableHandle& t, size_t i, const uint8_t* a, const uint8_t* b);

}  // namespace lqpdx
