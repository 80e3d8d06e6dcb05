// The checks a changed record passes before it is written: the locked
// re-read that detects another user's change, and the exchange of recorded
// values with the edited ones (undo and redo of a change).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document_records.h"

namespace fields {

// Messages of the commit checks (string ids of the language library; the
// ids the engine numbering would give them already hold other texts).
inline constexpr int kMsgChangedByOther = 41900;   // question, Yes / No / Cancel
inline constexpr int kMsgRecordGone = 41901;       // stop box
inline constexpr int kMsgRecordNotRead = 41902;    // re-read, modify or memo write failed
inline constexpr int kMsgRecordNotInserted = 41903;
inline constexpr int kMsgRecordNotDeleted = 41904;
inline constexpr int kMsgDocumentReadOnly = 41905;
inline constexpr int kMsgTableReadOnly = 41906;
inline constexpr int kMsgRecordInUse = 41907;      // the record is locked by another user
inline constexpr int kMsgDuplicateKey = 55573;     // key values, table, key fields
inline constexpr int kMsgEmptyJoinKey = 32982;

// Engine statuses met here.
inline constexpr int kStatusRecordGone = -1013;
inline constexpr int kStatusLockRefused = -3;
inline constexpr int kStatusDuplicateKey = -3004;
inline constexpr int kStatusCancelled = -999;  // the user declined the engine's retry: never reported again

enum class LockOutcome {
    kLocked,     // the record is held; the edit goes on (also after Yes)
    kReload,     // No: the other user's values are in `stored`; the lock is released
    kCancelled,  // Cancel: the commit stops at this table
    kGone,       // another user deleted the record (engine -1013)
    kRefused,    // the lock was refused and not retried (engine -3, or -999 after the retry question)
    kFailed,     // any other read failure (status in *status)
};

// The record `id` (its record-id bytes, the table's id size of them) of the
// table read again with a lock into `stored`; with
// `compare` it is compared with `baseline` (the record as the edit began,
// and `memoChanged` when a memo stamp differs). A difference releases the
// lock and asks the changed-by-another-user question naming the table.
LockOutcome RowLockAndCompare(TableRecord* table, const std::string& id, RecordBuffer* baseline, bool compare, bool memoChanged,
                              std::vector<uint8_t>* stored, int* status);

// A change buffer: u16 used length, then entries of a u16 entry size, the
// u32 field id, a null-flag byte (0x80 no value) and the value's bytes.
class ChangeBuffer {
public:
    // Records a value (null for no value) of `size` bytes.
    void Record(uint32_t fieldId, const void* value, uint32_t size);
    bool Empty() const { return bytes_.size() <= 2; }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_{0, 0};
};

// The edit record of a table, and its capacity, for the swap.
using EditRecordOf = std::function<RecordBuffer*(uint16_t table, uint32_t* capacity)>;
// Exchanges each recorded value with the value in the table's edit record,
// so that applying the buffer again redoes what it undid. Every swapped
// field gets the change marks 0x8000 and 0x4000. Returns the tables touched
// as a bit per table (bit t-1), 0 when nothing could be swapped.
uint64_t RowSwapFieldValues(DocumentRecord* doc, ChangeBuffer* changes, const EditRecordOf& editRecord);

}  // namespace fields
