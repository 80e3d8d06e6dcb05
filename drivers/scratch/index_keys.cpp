// Local indexes: slots over the .XXX file, building them through the
// engine's sort, and keeping them current on every change.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "expr_types.h"
#include "index_keys.h"
#include "platform/win_files.h"
#include "qengine_sort.h"
#include "scratch_table.h"
#include "vlmrexpr.h"

namespace lqzdb {
namespace {


// Keeps ordered indexes over a table's stored records, one tree per slot, all in a single index
// file. An entry is a key plus eight data bytes, the record's position and length; among equal
// keys the masked position decides the order. BuildInto walks the record chain, turns each image
// into a key with RecordKey and lets the external sort produce the tree. AddRecordKeys and
// ReplaceRecordKeys then update the valid slots, and a failed tree update marks its slot for
// rebuilding. MakeIndexCurrent stands before each use of a slot and rebuilds a marked one where
// that is allowed.
int CompareRecordPositions(const void* dataPart, const void* wanted) {
    const uint32_t a = bytes::Get32(static_cast<const uint8_t*>(dataPart)) & kPositionMask;
    const uint32_t b = bytes::Get32(static_cast<const uint8_t*>(wanted)) & kPositionMask;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Travels through the evaluator's untyped user pointer; both members are borrowed and must outlive
// the exprEvalS call.
struct ImageSource {
    const ScratchTable* t;
    const uint8_t* image;
};

// Called back by exprEvalS for each field a key expression needs. Only the low 16 bits of the id
// select the field. A null value sets the blank flag and leaves the destination untouched.
int FieldCallback(uint32_t fieldId, void* destination, uint32_t* blank, void* userData) {
    const auto* src = static_cast<const ImageSource*>(userData);
    const uint32_t field = fieldId & 0xFFFF;
    if (field >= src->t->fields.size()) return kEngineBadArgument;
    int16_t boolean = 0;
    const void* v = ImageValue(src->t, src->image, field, &boolean);
    *blank = v ? 0 : 1;
    if (!v) return 0;
    const FieldDescriptor& f = src->t->fields[field];
    void* place = *static_cast<void**>(destination);
    if (f.valueType == kText) {
        // Text is cut to the declared length and then terminated, so the destination needs room
        // for declaredLength + 1 bytes.
        const size_t n = std::min<size_t>(std::strlen(static_cast<const char*>(v)), f.declaredLength);
        std::memcpy(place, v, n);
        static_cast<char*>(place)[n] = 0;
    } else {
        std::memcpy(place, v, XFieldSize(&f));
    }
    return 0;
}

struct BufferSource {
    const ScratchTable* t;
    RecordBuffer* buffer;
};

// The counterpart of FieldCallback for values in a caller's record buffer. Memo types are reported
// as blank without looking into the buffer.
int BufferFieldCallback(uint32_t fieldId, void* destination, uint32_t* blank, void* userData) {
    const auto* src = static_cast<const BufferSource*>(userData);
    const uint32_t field = fieldId & 0xFFFF;
    if (field >= src->t->fields.size()) return kEngineBadArgument;
    const FieldDescriptor& f = src->t->fields[field];
    const void* v = IsMemoType(f.valueType) ? nullptr : DataBuffGetValuePtr(&f, src->buffer);
    *blank = v ? 0 : 1;
    if (v) std::memcpy(*static_cast<void**>(destination), v, DataBuffValueSz(&f, v));
    return 0;
}

// A nonzero result tells BuildIndex that the expression uses a memo or picture field, which cannot
// be part of a key.
int RefuseMemoFields(uint8_t* operands, void*) {
    return operands[0] == kMemo || operands[0] == kPicture ? kStatusMemoKey : 0;
}

// Copies by converting to the compact form and back. The caller owns the result and ends it with
// exprDelS; null means that one of the conversions failed.
ExpressionList* CopyList(const ExpressionList* list) {
    uint8_t* compact = SortExprToSortExpr3(list);
    if (!compact) return nullptr;
    ExpressionList* copy = exprConvertS_From302(compact);
    dfreeGFixed(compact);
    return copy;
}

uint32_t FieldKeyLength(const FieldDescriptor& f) { return XFieldSize(&f); }

// Resets the tree to empty (root block -1) but leaves keySource, keyType and keyLength alone,
// because the callers of BuildInto set them beforehand and a rebuild reuses them.
void SetUpSlot(ScratchTable* t, IndexSlot* s) {
    Storage* st = t->st.get();
    s->leaf.assign(st->indexFile.leafSize ? st->indexFile.leafSize : 4096, 0);
    s->node.assign(st->indexFile.nodeSize ? st->indexFile.nodeSize : 1024, 0);
    IndexState& bt = s->bt;
    bt.ownerEntry = -1;
    bt.rootBlock = -1;
    bt.dataLength = 8;
    bt.file = &st->indexFile;
    // The tree keeps raw pointers into the slot itself, so a slot must not move in memory. The
    // table therefore holds slots by unique_ptr, and growing the vector moves only the pointers.
    bt.searchPath = &s->path;
    bt.pathCapacity = &s->pathCapacity;
    bt.pathDepth = 0;
    bt.lastBlock = -1;
    bt.leafBuffer = s->leaf.data();
    bt.nodeBuffer = s->node.data();
    bt.ownerWord = 4096;
    bt.currentGroup = -1;
    bt.compareData = CompareRecordPositions;
    bt.allocBlock = IndexAllocBlock;
    bt.freeBlocks = IndexFreeBlocks;
    bt.rootChanged = nullptr;
}

// Frees the slot's expression and search path and makes its number available again. The key fields
// in bt keep their old values, so a reader must check for kFree before trusting them.
void ReleaseSlot(IndexSlot* s) {
    if (s->expr) exprDelS(s->expr);
    s->expr = nullptr;
    std::free(s->path);
    s->path = nullptr;
    s->pathCapacity = 0;
    s->state = IndexSlot::kFree;
}

// Shared by first builds and rebuilds. When it fails the slot is not valid, and the caller
// decides: BuildIndex and BuildIdIndex release it, MakeIndexCurrent marks it for another try.
int BuildInto(ScratchTable* t, IndexSlot* s) {
    int r = OpenIndexFile(t);
    if (r != 0) return r;
    Storage* st = t->st.get();
    SetUpSlot(t, s);
    ExternalSort* sort = nullptr;
    const int32_t keySource = s->bt.keySource;
    // The record-id key sorts as raw bytes.
    const bool idKey = keySource == kRecordIdKey;
    // A sort record is the key plus 8 data bytes. The record count is raised to at least 1 so that
    // an empty table still gives the sort a positive size.
    r = usortInit(nullptr, s->bt.keyLength, s->bt.keyLength + 8, static_cast<int32_t>(std::max<uint32_t>(1, st->count)),
                  s->expr, idKey ? -1 : keySource, idKey ? kIndexKeyRaw : s->bt.keyType, &sort, &st->indexFile);
    if (r != 0) return r;
    std::vector<uint8_t> key;
    for (uint32_t at = st->first; !IsChainEnd(t, at);) {
        r = ReadStoredRecord(t, at, 0, false);
        if (r != 0) break;
        // The link is taken while this record's image is loaded, since the next read replaces the
        // image.
        const uint32_t next = ImageNext(t);
        // Reference rows hold no field values yet; they get their keys in ReplaceRecordKeys once
        // they are completed.
        if (!ImageIsRow(t)) {
            r = RecordKey(t, s, t->image.data(), &key);
            if (r != 0) break;
            uint8_t data[8];
            bytes::Put32(data, at);
            bytes::Put32(data + 4, ImageLength(t));
            r = usortAdd(sort, key.data(), data);
            if (r != 0) break;
        }
        at = next;
    }
    // Running out of records is the normal end of the walk, not a failure.
    if (r == kStatusNoRecord) r = 0;
    if (r == 0) r = usort_it(sort);
    if (r != 0) {
        usortFree(sort);
        return r;
    }
    // The key description is saved around uvartoindex and put back afterwards. For the record-id
    // key the sort was given -1 as its source, which must not replace the slot's own value.
    const uint32_t keyLength = s->bt.keyLength;
    const int32_t keyType = s->bt.keyType;
    // While in this state the slot is skipped by the key updates, yet ResetIndexFile still turns
    // it into one to be rebuilt.
    s->state = IndexSlot::kBuilding;
    r = uvartoindex(sort, &s->bt, nullptr, nullptr, nullptr);
    s->bt.keyLength = keyLength;
    s->bt.keyType = keyType;
    s->bt.keySource = keySource;
    s->bt.keyList = s->expr;
    if (r != 0) return r;
    s->bt.ownerId = ++st->lastIndexId;
    s->state = IndexSlot::kValid;
    return 0;
}

}  // namespace

// Returns a pointer to the value inside the image, or null for a null value. A boolean is widened
// into the caller's variable and that address is returned, so the variable must live as long as
// the result is used.
const void* ImageValue(const ScratchTable* t, const uint8_t* image, uint32_t field, int16_t* boolean) {
    const FieldDescriptor& f = t->fields[field];
    const uint8_t* place = image + f.driverWord1;
    switch (f.valueType) {
        case kText: {
            // For text, driverWord1 is an index into the table of 16-bit offsets after the header,
            // not a byte offset: field word 3 reads its offset at kHeaderSize + 6. Offset 0 means
            // null.
            const uint16_t offset = bytes::Get16(image + kHeaderSize + 2 * f.driverWord1);
            return offset ? image + offset : nullptr;
        }
        case kNumber: return bytes::Get64(place) != kNullNumberBits ? place : nullptr;
        case kDate: case kTime: case kMemo: case kPicture:
            return bytes::Get32(place) != 0xFFFFFFFFu ? place : nullptr;
        case kBoolean:
            if (place[0] == kNullBoolean) return nullptr;
            *boolean = place[0] ? 1 : 0;
            return boolean;
        default: return nullptr;
    }
}

// Produces exactly keyLength bytes in one of three layouts: the raw source id, a flag byte
// followed by one field's value, or the result of the key expression.
int RecordKey(const ScratchTable* t, const IndexSlot* s, const uint8_t* image, std::vector<uint8_t>* key) {
    // Zero filling gives equal values equal bytes, since the unused tail of a short text takes
    // part in the key. ReplaceRecordKeys compares whole keys and depends on this.
    key->assign(s->bt.keyLength, 0);
    if (s->bt.keySource == kRecordIdKey) {
        std::memcpy(key->data(), image + t->sourceIdAt, t->sourceIdSize);
        return 0;
    }
    if (s->bt.keySource >= 0) {
        const uint32_t field = static_cast<uint32_t>(s->bt.keySource);
        int16_t boolean = 0;
        const void* v = ImageValue(t, image, field, &boolean);
        (*key)[0] = v ? 0 : kValueBlankFlag;
        if (!v) return 0;
        const FieldDescriptor& f = t->fields[field];
        if (f.valueType == kText) {
            // One byte goes to the flag and one to the closing NUL. With keyLength 12 at most 10
            // characters are kept, so "AB" becomes 0, 'A', 'B' and nine zero bytes.
            const size_t n = std::min<size_t>(std::strlen(static_cast<const char*>(v)), s->bt.keyLength - 2);
            std::memcpy(key->data() + 1, v, n);
        } else {
            std::memcpy(key->data() + 1, v, std::min<uint32_t>(XFieldSize(&f), s->bt.keyLength - 1));
        }
        return 0;
    }
    ImageSource src{t, image};
    uint8_t* result = nullptr;
    const int r = exprEvalS(s->expr, FieldCallback, &src, &result);
    if (r != 0) return r;
    std::memcpy(key->data(), result, s->bt.keyLength);
    return 0;
}

uint32_t ExpressionKeyLength(const ExpressionList* expr) { return expr ? exprSizeS(expr) : 0; }

// The caller's output must hold exprSizeS(expr) bytes; it is written only when the evaluation
// succeeds.
int BufferKey(const ScratchTable* t, const ExpressionList* expr, RecordBuffer* b, uint8_t* out) {
    BufferSource src{t, b};
    uint8_t* result = nullptr;
    const int r = exprEvalS(expr, BufferFieldCallback, &src, &result);
    if (r != 0) return r;
    std::memcpy(out, result, exprSizeS(expr));
    return 0;
}

// Slot numbers start at 1, which leaves 0 free to mean chain order in the read calls. A number out
// of range gives null.
IndexSlot* SlotOf(ScratchTable* t, int32_t number) {
    Storage* st = t->st.get();
    if (number < 1 || static_cast<size_t>(number) > st->slots.size()) return nullptr;
    return st->slots[static_cast<size_t>(number) - 1].get();
}

// Sets the output only on success. A slot that is not valid is rebuilt only if the caller permits
// it and the slot was kept with 1; otherwise the index counts as absent.
int MakeIndexCurrent(ScratchTable* t, int32_t number, bool rebuild, IndexSlot** out) {
    IndexSlot* s = SlotOf(t, number);
    if (!s || s->state == IndexSlot::kFree) return kStatusNoIndex;
    if (s->state != IndexSlot::kValid) {
        if (!rebuild || s->keep != 1) return kStatusNoIndex;
        const int r = BuildInto(t, s);
        if (r != 0) {
            // The slot keeps its key description and expression, so a later call can try the build
            // again.
            s->state = IndexSlot::kRebuild;
            return r;
        }
    }
    const int r = OpenIndexFile(t);
    if (r != 0) return r;
    *out = s;
    return 0;
}

// Reuses a valid slot with the same key or builds a new one, and returns its number. The caller's
// key list is only copied, never kept.
int BuildIndex(ScratchTable* t, const ExpressionList* key, int keep, int32_t* number) {
    int32_t field = -1;
    ExpressionList* expr = nullptr;
    uint32_t id = 0, ascending = 0;
    // A single ascending field is stored as a plain field key. Anything else, a descending field
    // included, becomes an expression and leaves field at -1.
    if (GetSortField(key, &id, &ascending, -1) == 0 && ascending) {
        field = static_cast<int32_t>(id & 0xFFFF);
        if (static_cast<size_t>(field) >= t->fields.size()) return kEngineBadArgument;
        if (IsMemoType(t->fields[static_cast<size_t>(field)].valueType)) return kStatusMemoKey;
    } else {
        expr = CopyList(key);
        if (!expr) return kEngineOutOfMemory;
        const int r = exprFindFldS(expr, RefuseMemoFields, nullptr);
        if (r != 0) {
            exprDelS(expr);
            return r < 0 ? r : kStatusMemoKey;
        }
    }
    Storage* st = t->st.get();
    for (size_t i = 0; i < st->slots.size(); ++i) {
        IndexSlot* s = st->slots[i].get();
        // Two expression slots both have -1 as source, so they need the full comparison on the
        // next line; for a plain field the matching source is enough.
        if (s->state != IndexSlot::kValid || s->bt.keySource != field) continue;
        if (field < 0 && exprCmpS(s->expr, expr) != 0) continue;
        if (expr) exprDelS(expr);
        // A request to keep raises an existing slot to 1, and a later request without it does not
        // lower the slot again.
        if (keep == 1) s->keep = 1;
        *number = static_cast<int32_t>(i + 1);
        return 0;
    }
    size_t at = st->slots.size();
    // The first free slot is taken before the list grows. Slots are not shifted, so numbers
    // already handed out stay correct.
    for (size_t i = 0; i < st->slots.size(); ++i)
        if (st->slots[i]->state == IndexSlot::kFree) {
            at = i;
            break;
        }
    if (at == st->slots.size()) st->slots.push_back(std::make_unique<IndexSlot>());
    IndexSlot* s = st->slots[at].get();
    s->expr = expr;
    s->keep = keep == 1 ? 1 : 3;
    s->bt.keySource = field;
    if (field >= 0) {
        const FieldDescriptor& f = t->fields[static_cast<size_t>(field)];
        s->bt.keyType = static_cast<int32_t>(f.valueType);
        // The extra byte holds the blank flag in front of the value.
        s->bt.keyLength = FieldKeyLength(f) + 1;
    } else {
        s->bt.keyType = kIndexKeyList;
        s->bt.keyLength = exprSizeS(expr);
    }
    const int r = BuildInto(t, s);
    if (r != 0) {
        ReleaseSlot(s);
        return r;
    }
    *number = static_cast<int32_t>(at + 1);
    return 0;
}

// At most one live slot has the record-id key, so an existing one is returned, after a rebuild if
// it is no longer valid. Tables without a source id cannot have this index.
int BuildIdIndex(ScratchTable* t, int32_t* number) {
    Storage* st = t->st.get();
    size_t at = st->slots.size();
    for (size_t i = 0; i < st->slots.size(); ++i) {
        IndexSlot* s = st->slots[i].get();
        // The state is tested too, because a released slot may still carry this key source.
        if (s->bt.keySource == kRecordIdKey && s->state != IndexSlot::kFree) {
            s->keep = 1;
            *number = static_cast<int32_t>(i + 1);
            if (s->state == IndexSlot::kValid) return 0;
            IndexSlot* current = nullptr;
            return MakeIndexCurrent(t, *number, true, &current);
        }
        if (s->state == IndexSlot::kFree && at == st->slots.size()) at = i;
    }
    if (t->sourceIdSize == 0) return kEngineNotSupported;
    if (at == st->slots.size()) st->slots.push_back(std::make_unique<IndexSlot>());
    IndexSlot* s = st->slots[at].get();
    s->expr = nullptr;
    s->keep = 1;
    s->bt.keySource = kRecordIdKey;
    s->bt.keyType = kIndexKeyRaw;
    s->bt.keyLength = t->sourceIdSize;
    const int r = BuildInto(t, s);
    if (r != 0) {
        ReleaseSlot(s);
        return r;
    }
    *number = static_cast<int32_t>(at + 1);
    return 0;
}

// The first call builds the index, so one lookup can cost a pass over the whole chain. Position
// and length are set only when the id is found.
int FindBySourceId(ScratchTable* t, const uint8_t* sourceId, uint32_t* position, uint32_t* length) {
    int32_t number = 0;
    int r = BuildIdIndex(t, &number);
    IndexSlot* s = nullptr;
    if (r == 0) r = MakeIndexCurrent(t, number, true, &s);
    if (r != 0) return r;
    void* data = nullptr;
    r = dseek(&s->bt, sourceId, &data);
    // A positive result is a neighbouring entry rather than a match. It and the end of the index
    // both become "no record", while real errors pass through.
    if (r != 0) return r < 0 && r != kStatusEnd ? r : kStatusNoRecord;
    const auto* d = static_cast<const uint8_t*>(data);
    *position = bytes::Get32(d) & kPositionMask;
    *length = bytes::Get32(d + 4);
    return 0;
}

// Adds the key of the record in the current image to every valid index.
int AddRecordKeys(ScratchTable* t, uint32_t position, uint32_t length) {
    Storage* st = t->st.get();
    if (st->slots.empty()) return 0;
    std::vector<uint8_t> key;
    const std::vector<uint8_t> image = t->image;
    for (auto& owned : st->slots) {
        IndexSlot* s = owned.get();
        if (s->state != IndexSlot::kValid) continue;
        if (OpenIndexFile(t) != 0) continue;
        int r = RecordKey(t, s, image.data(), &key);
        uint8_t data[8];
        bytes::Put32(data, position);
        bytes::Put32(data + 4, length);
        if (r == 0) {
            int32_t leaf = -1;
            r = dfindLast(&s->bt, key.data(), data, &leaf);
            // An empty tree has no leaf to insert into, so its first entry goes through
            // dadd_first. The end status with a root present falls through and marks the slot.
            if (r == kStatusEnd && s->bt.rootBlock == -1) r = dadd_first(&s->bt, key.data(), data);
            else if (r >= 0) r = dadd_index(&s->bt, key.data(), data, r, leaf);
        }
        if (r != 0) s->state = IndexSlot::kRebuild;
    }
    return 0;
}

// The old image is in the spare, the new one in the image.
int ReplaceRecordKeys(ScratchTable* t, uint32_t oldPosition, uint32_t oldLength, bool deleting, uint32_t newPosition,
                      uint32_t newLength) {
    Storage* st = t->st.get();
    std::vector<uint8_t> oldKey, newKey;
    for (auto& owned : st->slots) {
        IndexSlot* s = owned.get();
        if (s->state != IndexSlot::kValid) continue;
        if (OpenIndexFile(t) != 0) {
            s->state = IndexSlot::kRebuild;
            continue;
        }
        // A reference row has no keys: a completed row only gains them.
        const bool oldWasRow = bytes::Get16(t->spare.data() + 12) == 1;
        if (oldWasRow && deleting) continue;
        int r = RecordKey(t, s, t->spare.data(), &oldKey);
        if (r == 0 && !deleting) r = RecordKey(t, s, t->image.data(), &newKey);
        if (r == 0 && !deleting && !oldWasRow && oldKey == newKey && oldPosition == newPosition) continue;
        uint8_t data[8];
        bytes::Put32(data, oldPosition);
        bytes::Put32(data + 4, oldLength);
        if (r == 0 && !oldWasRow) {
            // Several records may share a key, so the old position in the data bytes picks out the
            // one entry to delete.
            r = dfindExact(&s->bt, oldKey.data(), data);
            if (r == kStatusEnd) {
                // The index no longer matches the table: start all indexes again.
                ResetIndexFile(t);
                return 0;
            }
            if (r == 0) r = ddel_index(&s->bt);
        }
        if (r == 0 && !deleting) {
            bytes::Put32(data, newPosition);
            bytes::Put32(data + 4, newLength);
            int32_t leaf = -1;
            r = dfindLast(&s->bt, newKey.data(), data, &leaf);
            if (r == kStatusEnd && s->bt.rootBlock == -1) r = dadd_first(&s->bt, newKey.data(), data);
            else if (r >= 0) r = dadd_index(&s->bt, newKey.data(), data, r, leaf);
        }
        if (r != 0) s->state = IndexSlot::kRebuild;
    }
    return 0;
}

// Every index is marked for rebuilding and the .XXX file starts empty.
void ResetIndexFile(ScratchTable* t) {
    Storage* st = t->st.get();
    for (auto& s : st->slots)
        if (s->state == IndexSlot::kValid || s->state == IndexSlot::kBuilding) s->state = IndexSlot::kRebuild;
    st->indexFile.blockCount = 0;
    st->indexFile.freeNodeHead = kIndexNoBlock;
    st->indexFile.freeLeafHead = kIndexNoBlock;
    // Without an open file only the counters need resetting.
    if (st->indexFile.file != INVALID_HANDLE_VALUE) {
        SetFilePointer(st->indexFile.file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(st->indexFile.file);
    }
}

// The expressions and search paths are raw allocations, so each slot is released before the list
// drops it.
void FreeIndexSlots(Storage* s) {
    for (auto& slot : s->slots) ReleaseSlot(slot.get());
    s->slots.clear();
}

}  // namespace lqzdb
