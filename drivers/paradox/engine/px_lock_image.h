// The lock image: the held lock file of one shared table (old form: the whole
// table lock file; new form: the table's lock block of PDOXUSRS.LCK) and the
// entries kept in it: table entries, record locks and position entries.
#pragma once

#include <cstdint>
#include <vector>

namespace lqpdx {

inline constexpr uint32_t kLockImageSize = 5120;
inline constexpr uint32_t kOldLockHeader = 94;
inline constexpr uint32_t kNewRecordArea = 24;
inline constexpr int kMaxRecordLocks = 32;

// Entry codes of table entries (the AND of every kind held on a target).
inline constexpr uint8_t kCodeExclusive = 0;
inline constexpr uint8_t kCodeOpen = 'w';
inline constexpr uint8_t kCodeNoWrite = 'g';
inline constexpr uint8_t kCodeNoFreeze = 'S';
inline constexpr uint8_t kCodeBoth = 'C';

// Held-kinds bits of a table.
inline constexpr unsigned kHeldExclusive = 1, kHeldOpen = 2, kHeldNoWrite = 4, kHeldNoFreeze = 8;
inline constexpr unsigned kHeldImplicitOpen = 16, kHeldNoWriteOwn = 32, kHeldBothOwn = 64;

struct PxLockImage {
    uint8_t bytes[kLockImageSize] = {};
    bool oldForm = false;
    bool dirty = false;
};

enum class PxEntryKind { kTable, kRecord, kPosition };

struct PxEntryRef {
    uint32_t offset;
    PxEntryKind kind;
};

// Per table: the kinds held and the record locks placed under this login.
struct PxTableLockState {
    unsigned held = 0;
    int recordLocks = 0;
    uint32_t position = 0;  // the record the own position entry was last restarted at (0: none)
    // kHeldOpen came with the open itself rather than by request: it keeps
    // other users' exclusive locks off the open table, but a reader holding
    // only it is still told of changes to its current record.
    bool openForLife = false;
};

// A fresh image: an empty old-form lock file header naming the network
// directory, or an empty new-form lock block of the directory slot.
void PxInitOldLockImage(PxLockImage* image, const char* networkDirectory);
void PxInitNewLockBlock(PxLockImage* image, uint16_t slotNumber);

// The entries in file order; -16 when the header or an entry is damaged.
int PxListEntries(const PxLockImage& image, std::vector<PxEntryRef>* entries);
uint32_t PxEntryCount(const PxLockImage& image);
// New form: the end of the used bytes of the block.
uint32_t PxUsedEnd(const PxLockImage& image);

uint8_t PxEntryLength(const PxLockImage& image, PxEntryKind kind);
uint16_t PxEntryUser(const PxLockImage& image, uint32_t at);
uint8_t PxEntryCode(const PxLockImage& image, uint32_t at);
void PxSetEntryCode(PxLockImage* image, uint32_t at, uint8_t code);
const char* PxEntryTarget(const PxLockImage& image, uint32_t at);
uint32_t PxEntryRecord(const PxLockImage& image, uint32_t at);
bool PxIsOwnEntry(const PxLockImage& image, uint32_t at);

// Appending and removing entries; -4 when the image has no room.
int PxAddTableEntry(PxLockImage* image, uint8_t code, const char* target, bool byName);
int PxAddRecordLockEntry(PxLockImage* image, uint32_t record);
int PxAddPositionEntry(PxLockImage* image, uint32_t* at);
void PxRemoveLockEntry(PxLockImage* image, PxEntryRef entry);

}  // namespace lqpdx
