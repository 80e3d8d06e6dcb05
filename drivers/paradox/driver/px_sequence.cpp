// Serial-number sequences of a table's columns, kept as 32-byte entries in
// the companion file after the column descriptors.
#include <climits>
#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "px_companion.h"
#include "px_driver_state.h"
#include "px_slots.h"
#include "px_table.h"

namespace lqpdx {
namespace {

constexpr int kErrNoSequence = -19;
constexpr int kErrSequenceExhausted = -20;
constexpr int32_t kNoMaximum = INT32_MIN;
constexpr int32_t kNoMinimum = INT32_MAX;

struct Sequence {
    uint16_t column = kNoSequenceColumn;
    uint32_t cycle = 0;
    int32_t next = 0, maximum = kNoMaximum, minimum = kNoMinimum, increment = 0;
    uint32_t exhausted = 0;
};

void EncodeSequence(const Sequence& s, uint8_t out[kSequenceEntryBytes]) {
    std::memset(out, 0, kSequenceEntryBytes);
    bytes::Put16(out, s.column);
    bytes::Put32(out + 2, s.cycle);
    bytes::Put32(out + 6, static_cast<uint32_t>(s.next));
    bytes::Put32(out + 10, static_cast<uint32_t>(s.maximum));
    bytes::Put32(out + 14, static_cast<uint32_t>(s.minimum));
    bytes::Put32(out + 18, static_cast<uint32_t>(s.increment));
    bytes::Put32(out + 22, s.exhausted);
}

Sequence DecodeSequence(const uint8_t in[kSequenceEntryBytes]) {
    Sequence s;
    s.column = bytes::Get16(in);
    s.cycle = bytes::Get32(in + 2);
    s.next = static_cast<int32_t>(bytes::Get32(in + 6));
    s.maximum = static_cast<int32_t>(bytes::Get32(in + 10));
    s.minimum = static_cast<int32_t>(bytes::Get32(in + 14));
    s.increment = static_cast<int32_t>(bytes::Get32(in + 18));
    s.exhausted = bytes::Get32(in + 22);
    return s;
}

// Opens the companion file for an entry of `column`: -2008 for a column the
// table does not have, -6 for a change on a read-only handle.
int OpenFor(PxTableHandle* t, SlotWord column, bool change) {
    if (column < 0 || static_cast<size_t>(column) >= t->fields.size()) return kErrIndexKind;
    if (change && t->readOnly) return kErrReadOnly;
    return CompanionOpen(t);
}

// Opens, reads or writes one entry and closes.
int ReadEntry(PxTableHandle* t, SlotWord column, Sequence* s) {
    if (const int r = OpenFor(t, column, false); r != 0) return r;
    uint8_t entry[kSequenceEntryBytes];
    const int r = CompanionReadEntry(t, static_cast<size_t>(column), entry);
    CompanionClose(t);
    if (r != 0) return r;
    *s = DecodeSequence(entry);
    return s->column == kNoSequenceColumn ? kErrNoSequence : 0;
}

int WriteEntry(PxTableHandle* t, SlotWord column, const Sequence& s) {
    if (const int r = OpenFor(t, column, true); r != 0) return r;
    uint8_t entry[kSequenceEntryBytes];
    EncodeSequence(s, entry);
    int r = CompanionLock(t);
    if (r == 0) r = CompanionWriteEntry(t, static_cast<size_t>(column), entry);
    CompanionClose(t);
    return r;
}

// The value after `s.next`; at an end a cycling sequence starts again at its
// other bound, any other sequence stays where it is and is used up.
void Advance(Sequence* s) {
    const int32_t v = s->next;
    const auto w = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(s->increment));
    enum { kNone, kUp, kDown } end = kNone;
    if (s->increment < 0 && w > v) end = kDown;
    else if (s->increment > 0 && w < v) end = kUp;
    else if (s->maximum != kNoMaximum && w >= s->maximum) end = kUp;
    else if (s->minimum != kNoMinimum && w <= s->minimum) end = kDown;
    if (end == kNone) {
        s->next = w;
    } else if (!s->cycle) {
        s->exhausted = 1;
    } else if (end == kUp) {
        s->next = s->minimum != kNoMinimum ? s->minimum : INT32_MIN;
    } else {
        s->next = s->maximum != kNoMaximum ? s->maximum : INT32_MAX;
    }
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int WriteSequence(TableHandle* h, int32_t* outColumn, SlotWord column, SlotWord next, SlotWord maximum,
                              SlotWord minimum, SlotWord increment, SlotWord cycle) {
    PxTableHandle* t = AsPx(h);
    if (!t) return kErrGeneral;
    Sequence s;
    s.column = static_cast<uint16_t>(column);
    s.cycle = cycle ? 1 : 0;
    s.next = static_cast<int32_t>(next);
    s.maximum = static_cast<int32_t>(maximum);
    s.minimum = static_cast<int32_t>(minimum);
    s.increment = static_cast<int32_t>(increment);
    const int r = WriteEntry(t, column, s);
    if (r == 0 && outColumn) *outColumn = static_cast<int32_t>(column);
    return r;
}

VLMR_EXPORT int ReadSequence(TableHandle* h, SlotWord column, int32_t* next, int32_t* maximum, int32_t* minimum,
                             int32_t* increment, int32_t* cycle, int32_t* exhausted) {
    PxTableHandle* t = AsPx(h);
    if (!t) return kErrGeneral;
    Sequence s;
    if (const int r = ReadEntry(t, column, &s); r != 0) return r;
    if (next) *next = s.next;
    if (maximum) *maximum = s.maximum;
    if (minimum) *minimum = s.minimum;
    if (increment) *increment = s.increment;
    if (cycle) *cycle = static_cast<int32_t>(s.cycle);
    if (exhausted) *exhausted = static_cast<int32_t>(s.exhausted);
    return 0;
}

VLMR_EXPORT int FieldSequence(TableHandle* h, SlotWord column, int32_t* outColumn) {
    PxTableHandle* t = AsPx(h);
    if (!t) return kErrGeneral;
    Sequence s;
    if (const int r = ReadEntry(t, column, &s); r != 0) return r;
    if (outColumn) *outColumn = s.column;
    return 0;
}

// Hands out the next value. The entry is read and written back under one
// open of the file, so a value is handed out once.
VLMR_EXPORT int GetSequence(TableHandle* h, SlotWord column, int32_t* value) {
    PxTableHandle* t = AsPx(h);
    if (!t || !value) return kErrGeneral;
    if (const int r = OpenFor(t, column, true); r != 0) return r;
    // Read, advance and write back under the lock byte: two users never
    // receive the same value.
    int r = CompanionLock(t);
    uint8_t entry[kSequenceEntryBytes] = {};
    if (r == 0) r = CompanionReadEntry(t, static_cast<size_t>(column), entry);
    Sequence s = DecodeSequence(entry);
    if (r == 0 && s.column == kNoSequenceColumn) r = kErrNoSequence;
    if (r == 0 && s.exhausted) r = kErrSequenceExhausted;
    if (r == 0) {
        const int32_t handedOut = s.next;
        Advance(&s);
        EncodeSequence(s, entry);
        r = CompanionWriteEntry(t, static_cast<size_t>(column), entry);
        if (r == 0) *value = handedOut;
    }
    CompanionClose(t);
    return r;
}

VLMR_EXPORT int DeleteSequence(TableHandle* h, SlotWord column) {
    PxTableHandle* t = AsPx(h);
    if (!t) return kErrGeneral;
    Sequence none;
    none.maximum = none.minimum = 0;
    return WriteEntry(t, column, none);
}
