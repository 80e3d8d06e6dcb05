// ReadMemo and WriteMemo: memo and picture values of a record's fields.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dbf_header.h"
#include "byte_order.h"
#include "driver_state.h"
#include "field_values.h"
#include "locks.h"
#include "memo_io.h"
#include "platform/win_text.h"
#include "record_io.h"
#include "slots.h"

namespace lqdbf {
namespace {

// Set in the first byte of a five-byte reference when the field has no value; the other four bytes
// hold the block number.
constexpr uint8_t kNoValueFlag = 0x80;

// The stored field behind the engine's field index.
const DbfField* MemoField(DbfTable* t, SlotWord index) {
    if (index < 0) return nullptr;
    SlotWord kept = 0;
    for (const DbfField& f : t->layout) {
        if (f.valueType == kValUnsupported) continue;
        // Unsupported fields take no number: with a supported, an unsupported and a memo field in
        // the layout, index 1 is the memo. An index that lands on another type gives null.
        if (kept++ != index) continue;
        return f.valueType == kValMemo || f.valueType == kValPicture ? &f : nullptr;
    }
    return nullptr;
}

void SetReference(uint8_t* reference, uint32_t block) {
    if (!reference) return;
    reference[0] = block ? 0 : kNoValueFlag;
    bytes::Put32(reference + 1, block);
}

// Reads from the table's record buffer, so the record must have been read into it first.
uint32_t BlockInImage(DbfTable* t, const DbfField& f) {
    const FieldValue v = DbfFieldToValue(f, t->image.data() + f.offset, false);
    return v.blank ? 0 : v.word;
}

// The block number: from the reference, or from the record as stored now.
int CurrentBlock(DbfTable* t, uint32_t id, const DbfField& f, uint8_t* reference, uint32_t* block) {
    // With one user, or with the record locked by this handle, the caller's reference is taken as
    // current. Otherwise another user may have moved the value, so the record is read again and
    // the reference brought up to date.
    const bool lockedByUs = t->shared && id != 0 && t->lockedRecord == id;
    if (!t->shared || lockedByUs) {
        // Asking for a memo ends the record lock the caller held, so a caller that still needs it
        // must lock again.
        if (lockedByUs) dunlockRec(id);
        *block = reference[0] & kNoValueFlag ? 0 : bytes::Get32(reference + 1);
        return 0;
    }
    const int r = ReadDbfRecord(t, id, false, false);
    if (r != 0) return r;
    if (t->image[0] == '*') return kStatusNoRecord;
    *block = BlockInImage(t, f);
    SetReference(reference, *block);
    return 0;
}

}  // namespace
}  // namespace lqdbf

using namespace lqdbf;

// Can be called first without a buffer to learn the size. `*length` brings the capacity in and
// takes the bytes delivered out. A 10-byte text needs 11 with its terminator: at capacity 10 the
// call still returns 0, with `*length` 0 and `*needed` 11.
VLMR_EXPORT int ReadMemo(TableHandle* h, const uint8_t* idBytes, SlotWord fieldIndex, uint8_t* reference, uint32_t* length,
                         uint8_t* buffer, uint32_t* needed, uint8_t* signature) {
    DbfTable* t = SelectTable(h);
    const DbfField* f = MemoField(t, fieldIndex);
    if (!f || !reference || !length) return kEngineBadArgument;
    const uint32_t id = SlotRecordNumber(idBytes);
    const uint32_t capacity = *length;
    *length = 0;
    if (needed) *needed = 0;
    if (signature) std::memset(signature, 0, 16);
    uint32_t block = 0;
    int r = CurrentBlock(t, id, *f, reference, &block);
    if (r != 0 || block == 0) return r;
    MemoValue value;
    r = ReadMemoValue(t, block, f->valueType == kValPicture, &value);
    if (r != 0) return r;
    // Handed over before the size check, so the caller gets the signature even when the buffer is
    // missing or too small.
    if (signature) std::memcpy(signature, value.signature.data(), 16);
    if (!value.present) return 0;
    const bool text = f->valueType == kValMemo;
    const uint32_t size = static_cast<uint32_t>(value.bytes.size()) + (text ? 1 : 0);
    if (needed) *needed = size;
    if (!buffer || size > capacity) return 0;
    std::copy(value.bytes.begin(), value.bytes.end(), buffer);
    if (text) {
        buffer[value.bytes.size()] = 0;
        if (const uint32_t page = TextCodePage(*t)) {
            char* p = reinterpret_cast<char*>(buffer);
            // Converted in place and without the terminator; `size` is already fixed, so the text
            // must keep its length.
            platform::OemPageToAnsi(p, p, value.bytes.size(), page);
        }
    }
    *length = size;
    return 0;
}

// The order matters: the record is read, then the value is written to the memo file under the
// table lock, and last the record is pointed at the new block. A failure before that last step
// leaves the record's old block number in place.
VLMR_EXPORT int WriteMemo(TableHandle* h, const uint8_t* idBytes, SlotWord fieldIndex, uint8_t* reference, uint32_t length,
                          const uint8_t* data) {
    DbfTable* t = SelectTable(h);
    const DbfField* f = MemoField(t, fieldIndex);
    if (!f || (length && !data)) return kEngineBadArgument;
    if (t->readOnly) return kEngineAccessDenied;
    const uint32_t id = SlotRecordNumber(idBytes);
    int r = OpenMemoFile(t);
    if (r != 0) return r;
    if (t->memoReadOnly) return kEngineAccessDenied;
    const bool callerHeld = id != 0 && t->lockedRecord == id;
    const bool lockedHere = t->shared && !callerHeld;
    r = ReadDbfRecord(t, id, true, callerHeld);
    if (r == 0 && t->image[0] == '*') r = kStatusNoRecord;
    // Undoes only a record lock that came with this call; one the caller already held stays. The
    // lockedRecord test covers a read that failed before locking.
    auto fail = [&](int code) {
        if (lockedHere && t->lockedRecord == id) dunlockRec(id);
        return code;
    };
    if (r != 0) return fail(r);
    // The old block comes from the record just read, not from the caller's reference, which is
    // only written here.
    const uint32_t oldBlock = BlockInImage(t, *f);
    if (t->shared && (r = dlockDB(false)) != 0) return fail(r);
    // The caller's text stays as given; the OEM form goes to the file.
    std::vector<uint8_t> oem;
    const uint32_t page = TextCodePage(*t);
    if (f->valueType == kValMemo && page && length) {
        oem.assign(data, data + length);
        char* p = reinterpret_cast<char*>(oem.data());
        platform::AnsiToOemPage(p, p, length, page);
        data = oem.data();
    }
    uint32_t newBlock = 0;
    r = WriteMemoValue(t, oldBlock, &newBlock, data, length, f->valueType == kValPicture);
    // Let go before the result is looked at, so a failed write does not leave the table locked.
    if (t->shared) dunlockDB();
    if (r != 0) return fail(r);
    // A value that moves from block 12 to 30 needs its record rewritten, and a removed value is
    // stored as blank. If it stays at 12 the record is already right and only the lock taken here
    // has to go.
    if (newBlock != oldBlock) {
        ValueToDbfField(*f, newBlock ? &newBlock : nullptr, false, t->image.data() + f->offset);
        r = WriteDbfRecord(t, id, true, callerHeld);
        if (r != 0) return fail(r);
    } else if (lockedHere && t->lockedRecord == id) {
        dunlockRec(id);
    }
    // Reached only on success, so after an error the caller's reference is unchanged.
    SetReference(reference, newBlock);
    return 0;
}
