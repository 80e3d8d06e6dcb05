/*
 * Keeps a document's list of finds: it hands out slots, counts holders, copies records and frees
 * what they own. Callers use 1-based indexes, and the records are blocks of their own, so growing
 * the pointer array moves the array but not the records. A new or copied find starts with no
 * holder; the caller adds a reference, and the release of the last one clears the record but
 * leaves its slot for reuse. Reading a stored document appends at the end instead, which keeps the
 * stored positions.
 */
#include "find_record.h"

#include <cstring>

#include "condition_matrix.h"
#include "find_services.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "qengine_find.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace finds {
namespace {

FindRecord** Slots(const DocumentRecord* doc) { return reinterpret_cast<FindRecord**>(doc->findArray); }

// A record nobody holds and that holds nothing: cleared, or never used.
bool IsFree(const FindRecord* f) {
    // The test on the kind protects a slot just handed out: FindNewSlot sets kKindFind while the
    // count is still 0, so a second request before the first FindAddRef does not get the same
    // record. FindClear zeroes the kind and thereby frees the slot.
    return !f || (f->refCount == 0 && f->kind == kKindSortOnly && !FindHasContent(f) && !f->matrix &&
                  !f->name[0] && !f->fieldList && !f->assistantItem);
}

// A copy of an expression list, or null for null; *failed on no memory.
ExpressionList* DupList(const ExpressionList* list, bool* failed) {
    if (!list) return nullptr;
    ExpressionList* copy = nullptr;
    if (exprExtractS(list, kAllTables, &copy, nullptr, nullptr) != 0 || !copy) *failed = true;
    return copy;
}

// The slot index (0-based) a new find takes: the first free one, or a new
// one at the end of the grown array; -1 when memory ran out.
int TakeSlot(DocumentRecord* doc) {
    FindRecord** slots = Slots(doc);
    for (uint16_t i = 0; i < doc->findCount; ++i)
        if (IsFree(slots[i])) return i;
    // The highest index is 0xFFFE, because 0xFFFF means the current find.
    if (doc->findCount == 0xFFFE) return -1;
    const uint32_t bytes = (doc->findCount + 1u) * sizeof(FindRecord*);
    void* grown = slots ? SubReAlloc(slots, bytes, kGrowFlags) : SubAlloc(schema::kZeroFill, bytes, doc->segment);
    if (!grown) return -1;
    // Slots reads the array through the document, so the possibly moved pointer is stored before
    // the next access.
    doc->findArray = static_cast<void**>(grown);
    Slots(doc)[doc->findCount] = nullptr;
    return doc->findCount++;
}

}  // namespace

FindRecord* FindAt(const DocumentRecord* doc, uint16_t index) {
    if (!doc || index == kNoFind || index == kCurrentFind || index > doc->findCount || !doc->findArray) return nullptr;
    return Slots(doc)[index - 1];
}

uint16_t FindIndexOf(const DocumentRecord* doc, const FindRecord* find) {
    for (uint16_t i = 1; find && doc && i <= doc->findCount; ++i)
        if (Slots(doc)[i - 1] == find) return i;
    return kNoFind;
}

bool FindHasContent(const FindRecord* f) { return f->specialKeys || f->engineFind || f->sort || f->topKey; }

void FindCopyName(char* target, const char* name) {
    // A null name gives an empty text. Of a name of 70 characters 63 are copied and the NUL goes
    // to position 63, so the target needs the full 64 bytes.
    const size_t n = name ? strnlen(name, kFindNameSize - 1) : 0;
    if (n) std::memmove(target, name, n);
    target[n] = 0;
}

uint16_t FindNewSlot(DocumentRecord* doc, bool withMatrix) {
    if (!doc) return kNoFind;
    const int slot = TakeSlot(doc);
    if (slot < 0) return kNoFind;
    FindRecord*& record = Slots(doc)[slot];
    const bool made = !record;
    if (made) {
        record = static_cast<FindRecord*>(SubAlloc(schema::kZeroFill, sizeof(FindRecord), doc->segment));
        // The list may have grown by now; its null slot counts as free and serves the next
        // request.
        if (!record) return kNoFind;
    }
    if (withMatrix) {
        const uint16_t columns = static_cast<uint16_t>(doc->tableCount + 2);
        record->matrix = MatrixAlloc(doc->segment, 1, columns);
        if (!record->matrix) {
            // Only a record allocated in this call is freed; a reused one stays in its slot, still
            // cleared.
            if (made) {
                schema::DocHeapFree(record);
                record = nullptr;
            }
            return kNoFind;
        }
        record->requestRows = 1;
    }
    record->kind = kKindFind;
    return static_cast<uint16_t>(slot + 1);
}

void FindAddRef(DocumentRecord* doc, uint16_t index) {
    if (FindRecord* f = FindAt(doc, index)) ++f->refCount;
}

void FindRelease(DocumentRecord* doc, uint16_t index) {
    FindRecord* f = FindAt(doc, index);
    if (!f) return;
    // A count of 0 does not wrap round. Releasing a find that never had a holder therefore clears
    // it, too.
    if (f->refCount > 0) --f->refCount;
    if (f->refCount == 0) FindClear(f);
}

void FindClear(FindRecord* f) {
    if (!f) return;
    // The matrix needs its row count to be freed, so this comes before the record is zeroed.
    if (f->matrix) FindMatrixFree(f->requestRows, f->matrix);
    if (f->engineFind) FndFree(f->engineFind);
    schema::DocHeapFree(f->fieldList);
    if (f->specialKeys) exprDelS(f->specialKeys);
    if (f->sort) exprDelS(f->sort);
    if (f->assistantItem) Services().AssistantItemDelete(f->assistantItem);
    if (f->topKey) exprDelS(f->topKey);
    // With the pointers null, clearing the record again frees nothing twice, and IsFree accepts
    // the slot.
    std::memset(f, 0, sizeof *f);
}

uint16_t FindCopy(DocumentRecord* destination, DocumentRecord* source, uint16_t index, bool rebuildMatrix) {
    const FindRecord* from = FindAt(source, index);
    if (!from) return kNoFind;
    const uint16_t n = FindNewSlot(destination, false);
    if (n == kNoFind) return kNoFind;
    FindRecord* to = FindAt(destination, n);
    // Failures are collected, and a single FindClear at the end frees whatever had been copied.
    bool failed = false;
    to->sortTable = from->sortTable;
    to->kind = from->kind;
    to->specialKind = from->specialKind;
    to->specialKeys = DupList(from->specialKeys, &failed);
    if (from->engineFind) {
        const DocumentRecord* current = CurrentDocument();
        const bool rebuild = rebuildMatrix && destination == current && source == current;
        // A rebuild across documents is reported, but the copy still goes on with the compiled
        // conditions.
        if (rebuildMatrix && !rebuild) Services().InternalError();
        if (rebuild) {
            // A rebuilt copy has conditions to edit in its matrix and no engine find set here.
            if (FindMatrixFromEngine(destination, to, from->engineFind) != 0) failed = true;
        } else if (!(to->engineFind = FndCopyList(from->engineFind))) {
            failed = true;
        }
    }
    if (from->fieldList && !(to->fieldList = static_cast<uint32_t*>(
                                 schema::DocHeapBlockCopy(from->fieldList, destination->segment))))
        failed = true;
    to->sort = DupList(from->sort, &failed);
    FindCopyName(to->layoutName, from->layoutName);
    if (from->assistantItem && !(to->assistantItem = Services().AssistantItemClone(from->assistantItem)))
        failed = true;
    to->topType = from->topType;
    to->topCount = from->topCount;
    to->topGroupField = from->topGroupField;
    to->topKey = DupList(from->topKey, &failed);
    if (failed) {
        FindClear(to);
        return kNoFind;
    }
    return n;
}

FindRecord* FindAppendRecord(DocumentRecord* doc) {
    if (!doc || doc->findCount == 0xFFFE) return nullptr;
    // Free slots are not reused, unlike in FindNewSlot: a stored find must land at the position it
    // was written from. The record is allocated before the array grows, so a failure of either
    // leaves the count as it was.
    auto* record = static_cast<FindRecord*>(SubAlloc(schema::kZeroFill, sizeof(FindRecord), doc->segment));
    if (!record) return nullptr;
    const uint32_t bytes = (doc->findCount + 1u) * sizeof(FindRecord*);
    void* grown = doc->findArray ? SubReAlloc(doc->findArray, bytes, kGrowFlags)
                                 : SubAlloc(schema::kZeroFill, bytes, doc->segment);
    if (!grown) {
        schema::DocHeapFree(record);
        return nullptr;
    }
    doc->findArray = static_cast<void**>(grown);
    Slots(doc)[doc->findCount++] = record;
    return record;
}

void FindDropLast(DocumentRecord* doc) {
    if (!doc || doc->findCount == 0) return;
    // The array keeps its size; only the count goes down.
    FindRecord*& last = Slots(doc)[doc->findCount - 1];
    FindClear(last);
    schema::DocHeapFree(last);
    last = nullptr;
    --doc->findCount;
}

void FindListDestroy(DocumentRecord* doc) {
    if (!doc || !doc->findArray) return;
    // Holder counts play no part here. Each record's contents go before the record, and the array
    // goes last, since it leads to them all.
    for (uint16_t i = 0; i < doc->findCount; ++i)
        if (FindRecord* f = Slots(doc)[i]) {
            FindClear(f);
            schema::DocHeapFree(f);
        }
    schema::DocHeapFree(doc->findArray);
    doc->findArray = nullptr;
    doc->findCount = 0;
}

}  // namespace finds
