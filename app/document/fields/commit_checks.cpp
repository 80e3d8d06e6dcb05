/*
 * Protects the writing of an edited record against changes by other users, and swaps recorded
 * field values for undo and redo. RowLockAndCompare reads the record again under a lock, compares
 * it with the one the edit began from and, on a difference, lets the user decide; its outcome
 * tells the caller how to go on. ChangeBuffer packs field values into entries. RowSwapFieldValues
 * walks them, puts each value into the table's edit record and leaves the replaced values in the
 * buffer for the next call.
 */
#include "commit_checks.h"

#include <cstring>

#include "field_values.h"
#include "message_box.h"
#include "qengine.h"
#include "schema.h"

namespace fields {

namespace {

constexpr uint16_t kChangeMarks = 0xC000;

// Room for one record of the table as the engine reads it.
uint32_t RecordCapacity(const TableRecord* t) {
    // The larger of the two record sizes counts, plus 16 bytes: sizes of 200 and 240 give 256.
    uint32_t size = t->recordBufferSize;
    if (TableIsOpen(t) && t->engineTable->recordSize > size) size = t->engineTable->recordSize;
    return size + 16u;
}

int ReadLocked(TableRecord* t, const std::string& id, std::vector<uint8_t>* stored) {
    stored->assign(RecordCapacity(t), 0);
    // The id goes to the engine as a bare pointer without its length, so one shorter than the
    // table's id size is turned away here; FromStatus makes -1 a kFailed.
    if (id.size() < t->engineTable->recordIdSize) return -1;
    uint32_t count = 1;
    return XReadRecord(t->engineTable, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(id.data()),
                       static_cast<SlotWord>(stored->size()), reinterpret_cast<SlotWord>(stored->data()), 1);
}

LockOutcome FromStatus(int status) {
    if (status == kStatusRecordGone) return LockOutcome::kGone;
    if (status == kStatusLockRefused || status == kStatusCancelled) return LockOutcome::kRefused;
    return LockOutcome::kFailed;
}

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Whether a memo or picture field names another stored value in the two
// records (the record compare leaves those fields out): another user wrote
// a new value, or took it away, since the baseline was read.
bool LongValuesMoved(const TableHandle* table, RecordBuffer* a, RecordBuffer* b) {
    for (uint32_t i = 0; i < table->fieldCount; ++i) {
        const FieldDescriptor* f = &table->fields[i];
        if (f->valueType != kValueMemo && f->valueType != kValuePicture) continue;
        const void* x = DataBuffGetValuePtr(f, a);
        const void* y = DataBuffGetValuePtr(f, b);
        // A value present in just one of the records counts as moved, one missing in both as
        // equal.
        if (!x || !y) {
            if (x || y) return true;
            continue;
        }
        const uint32_t size = DataBuffValueSz(f, x);
        if (size != DataBuffValueSz(f, y) || std::memcmp(x, y, size) != 0) return true;
    }
    return false;
}

}  // namespace

LockOutcome RowLockAndCompare(TableRecord* t, const std::string& id, RecordBuffer* baseline, bool compare, bool memoChanged,
                              std::vector<uint8_t>* stored, int* status) {
    int ignored = 0;
    if (!status) status = &ignored;
    *status = 0;
    // ReadLocked uses the engine table unchecked, so a closed table has to end here; the status
    // then stays 0.
    if (!TableIsOpen(t)) return LockOutcome::kFailed;
    *status = ReadLocked(t, id, stored);
    if (*status != 0) return FromStatus(*status);
    if (!compare) return LockOutcome::kLocked;
    auto* fresh = reinterpret_cast<RecordBuffer*>(stored->data());
    // memoChanged settles the matter without a compare. With neither a memo change nor a baseline
    // there is nothing to differ, and the lock is kept.
    const bool differs = memoChanged || (baseline && (DataBuffCmpBuffs(t->engineTable, fresh, baseline, 0) != 0 ||
                                                      LongValuesMoved(t->engineTable, fresh, baseline)));
    if (!differs) return LockOutcome::kLocked;
    // Released before the question, so the record is not held while the message box waits for an
    // answer.
    XUnlockRecord(t->engineTable);
    const int answer = app::ShowMessageId(kMsgChangedByOther, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3,
                                          {t->displayName});
    if (answer == IDNO) return LockOutcome::kReload;
    if (answer != IDYES) return LockOutcome::kCancelled;
    // Yes: this user's values win over the other user's change.
    std::vector<uint8_t> again;
    *status = ReadLocked(t, id, &again);
    // The lock has to be taken anew after the question, and that can fail in its turn. The bytes
    // of this second read are dropped; stored keeps those of the first.
    return *status == 0 ? LockOutcome::kLocked : FromStatus(*status);
}

void ChangeBuffer::Record(uint32_t fieldId, const void* value, uint32_t size) {
    if (!value) size = 0;
    // Size word, field id, null flag and value: a 4-byte value makes an entry of 11 bytes and, as
    // the first one, brings the buffer from 2 to 13.
    const uint32_t entry = 2u + 4u + 1u + size;
    const size_t at = bytes_.size();
    if (at + entry > 0xFFFFu) return;  // the buffer's length word is full: the change is not undoable
    bytes_.resize(at + entry);
    bytes_[at] = static_cast<uint8_t>(entry & 0xFF);
    bytes_[at + 1] = static_cast<uint8_t>(entry >> 8);
    std::memcpy(&bytes_[at + 2], &fieldId, 4);
    bytes_[at + 6] = value ? 0 : schema::kValueEmpty;
    if (size) std::memcpy(&bytes_[at + 7], value, size);
    const uint16_t used = static_cast<uint16_t>(bytes_.size());
    bytes_[0] = static_cast<uint8_t>(used & 0xFF);
    bytes_[1] = static_cast<uint8_t>(used >> 8);
}

uint64_t RowSwapFieldValues(DocumentRecord* doc, ChangeBuffer* changes, const EditRecordOf& editRecord) {
    if (!doc || !changes || changes->Empty()) return 0;
    const std::vector<uint8_t> old = changes->Bytes();
    ChangeBuffer swapped;
    uint64_t touched = 0;
    // Limited to the bytes present, in case the length word claims more.
    const size_t used = std::min<size_t>(LoadU16(old.data()), old.size());
    for (size_t at = 2; at + 7 <= used;) {
        const uint16_t entry = LoadU16(&old[at]);
        // An entry size of 0 would keep the loop in place and one past the end would be read
        // outside the buffer, so a bad size ends the walk and the remaining entries are left out.
        if (entry < 7 || at + entry > used) break;
        const uint32_t fieldId = LoadU32(&old[at + 2]);
        const uint16_t tableId = FieldIdTable(fieldId);
        TableRecord* t = schema::DocGetTable(doc, tableId);
        FieldRecord* f = schema::FldGetById(doc, fieldId);
        uint32_t capacity = 0;
        RecordBuffer* record = t && f ? editRecord(tableId, &capacity) : nullptr;
        FieldDescriptor scratch{};
        const FieldDescriptor* d = record ? schema::FldDescriptor(t, f, &scratch) : nullptr;
        if (d) {
            const void* current = DataBuffGetValuePtr(d, record);
            // Copied before DataBuffSetValue changes the record, since the old value is what goes
            // into the swapped buffer.
            const std::vector<uint8_t> now(static_cast<const uint8_t*>(current),
                                           static_cast<const uint8_t*>(current) + DataBuffValueSz(d, current));
            const bool hadValue = old[at + 6] != schema::kValueEmpty;
            // A result above the capacity counts as a failed set: the field gets no change marks
            // and its entry is not carried over.
            if (DataBuffSetValue(d, record, capacity, hadValue ? &old[at + 7] : nullptr) <= capacity) {
                swapped.Record(fieldId, current ? now.data() : nullptr, static_cast<uint32_t>(now.size()));
                f->optionFlags |= kChangeMarks;
                // Table 3 sets bit 2, the value 4; tables above 64 have no bit in the result.
                if (tableId >= 1 && tableId <= 64) touched |= uint64_t{1} << (tableId - 1);
            }
        }
        at += entry;
    }
    // Entries skipped above are gone from here on, so the next call exchanges only the fields
    // swapped this time.
    changes->Bytes() = swapped.Bytes();
    return touched;
}

}  // namespace fields
