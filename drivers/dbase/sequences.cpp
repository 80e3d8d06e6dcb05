/*
 * Hands out serial numbers per field from fixed-size entries in the own index file. The four
 * Sequence functions do their work between Begin and End, so on a shared table an entry is read,
 * changed and written under one lock. SequenceGet returns the stored next value and stores the
 * successor that AdvanceSequence works out.
 */
#include "sequences.h"

#include "locks.h"
#include "own_index.h"

namespace lqdbf {
namespace {

// Opens the index file and takes the sequence lock on a shared table.
int Begin(DbfTable* t, uint32_t field) {
    int r = didxOpen(t);
    if (r == 0) r = ReadHeader(IndexesOf(t));
    if (r != 0) return r;
    if (field >= IndexesOf(t).header.fieldCount) return kIdxSequenceNone;
    // Locking comes last, so the error returns above hold no lock and callers leave without End.
    return t->shared ? LockSequence() : 0;
}

void End(DbfTable* t) {
    if (t->shared) UnlockSequence();
}

int ReadStoredSequence(DbfTable* t, uint32_t field, SequenceEntry* e) {
    uint8_t b[kIdxSequenceSize];
    if (!IdxReadAt(t->indexFile, SequenceOffset(IndexesOf(t).header, field), b, sizeof b)) return kIdxReadFailed;
    *e = ReadSequenceEntry(b);
    return 0;
}

int WriteStoredSequence(DbfTable* t, uint32_t field, const SequenceEntry& e) {
    // SequenceGet stores the successor through here too, so it fails on a read-only index file.
    if (t->indexReadOnly) return kIdxReadOnly;
    uint8_t b[kIdxSequenceSize];
    WriteSequenceEntry(e, b);
    return IdxWriteAt(t->indexFile, SequenceOffset(IndexesOf(t).header, field), b, sizeof b) ? 0 : kIdxWriteFailed;
}

}  // namespace

void AdvanceSequence(SequenceEntry& e) {
    const int32_t v = e.next;
    // Added as unsigned because signed overflow is undefined; a wrapped sum shows up as a move
    // against the step's sign.
    const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(e.step));
    // INT32_MIN as upper and INT32_MAX as lower mean that there is no such limit.
    const bool hasUpper = e.upper != INT32_MIN, hasLower = e.lower != INT32_MAX;
    // Tested before the upper limit: INT32_MIN with step -1 gives INT32_MAX, which would otherwise
    // pass for the upper end.
    bool atLowerEnd = e.step < 0 && w > v;
    if (!atLowerEnd) {
        // Reaching a limit already counts as the end: with lower 1, upper 10 and step 3, 7 leads
        // to 10 and so wraps to 1.
        if ((e.step > 0 && w < v) || (hasUpper && w >= e.upper)) {
            if (e.wrap) e.next = hasLower ? e.lower : INT32_MIN;
            else e.exhausted = 1;
            return;
        }
        atLowerEnd = hasLower && w <= e.lower;
    }
    if (!atLowerEnd) {
        e.next = w;
    } else if (e.wrap) {
        e.next = hasUpper ? e.upper : INT32_MAX;
    } else {
        e.exhausted = 1;
    }
}

int SequenceWrite(DbfTable* t, uint32_t field, const SequenceEntry& values) {
    int r = Begin(t, field);
    if (r != 0) return r;
    // The caller's field number and exhausted mark are replaced, so writing an exhausted sequence
    // revives it.
    SequenceEntry e = values;
    e.field = static_cast<uint16_t>(field);
    e.exhausted = 0;
    r = WriteStoredSequence(t, field, e);
    End(t);
    return r;
}

int SequenceRead(DbfTable* t, uint32_t field, SequenceEntry* out) {
    int r = Begin(t, field);
    if (r != 0) return r;
    r = ReadStoredSequence(t, field, out);
    End(t);
    if (r == 0 && out->field == kNoSequence) r = kIdxSequenceNone;
    return r;
}

int SequenceGet(DbfTable* t, uint32_t field, int32_t* value) {
    int r = Begin(t, field);
    if (r != 0) return r;
    SequenceEntry e;
    r = ReadStoredSequence(t, field, &e);
    if (r == 0) {
        if (e.field == kNoSequence) {
            r = kIdxSequenceNone;
        } else if (e.exhausted) {
            r = kIdxSequenceExhausted;
        } else {
            *value = e.next;
            // Exhaustion set here strikes on the next call; the value just taken is still good if
            // the write succeeds.
            AdvanceSequence(e);
            r = WriteStoredSequence(t, field, e);
        }
    }
    End(t);
    return r;
}

int SequenceDelete(DbfTable* t, uint32_t field) {
    int r = Begin(t, field);
    if (r != 0) return r;
    SequenceEntry e{};
    // The entry's place depends on the field number, so it is marked empty, not removed.
    e.field = kNoSequence;
    e.upper = e.lower = 0;
    r = WriteStoredSequence(t, field, e);
    End(t);
    return r;
}

}  // namespace lqdbf
