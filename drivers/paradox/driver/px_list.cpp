// Value lists and index-entry searches: List and ListNext give the distinct
// values of the primary key's last column in key order (after a leading key
// of the columns before it); SearchIdx and SearchNextIdx read the entries of
// secondary indexes only.
#include <cstring>
#include <vector>

#include "px_driver_state.h"
#include "px_index_rules.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_share.h"
#include "px_table.h"
#include "px_walk.h"

namespace lqpdx {
namespace {

// Compares the first `columns` key columns of a stored record with a search
// key (flag byte and packed value per column).
int CompareKey(const PxTableHandle& t, const uint8_t* record, const uint8_t* key, size_t columns) {
    std::vector<uint8_t> part;
    for (size_t i = 0; i < columns; ++i) {
        const uint32_t size = 1 + PxValueSize(t.fields[i]);
        part.resize(size);
        PxPackColumn(t, i, record, part.data());
        const int r = PxComparePacked(t, i, part.data(), key);
        if (r != 0) return r;
        key += size;
    }
    return 0;
}

// The first record whose first `columns` key columns are not below `key`
// (with `after`, above it). The value list walks the chain for it.
int SeekKey(PxTableHandle* t, const uint8_t* key, size_t columns, bool after, PxCursor* c) {
    PxCursor at;
    for (int64_t seen = 0; seen <= t->data->h.recordCount; ++seen) {
        const int r = PxStep(t, &at, 1);
        if (r != 0) return r;
        const uint8_t* record = PxAt(t, at);
        if (!record) return kPxBadFile;
        const int cmp = CompareKey(*t, record, key, columns);
        if (cmp > 0 || (cmp == 0 && !after)) {
            *c = at;
            return 0;
        }
    }
    return kPxBadFile;
}

// The key columns of a stored record as search-key parts.
std::vector<uint8_t> PackKey(const PxTableHandle& t, const uint8_t* record) {
    std::vector<uint8_t> key;
    for (size_t i = 0; i < t.keyFieldCount; ++i) {
        const size_t at = key.size();
        key.resize(at + 1 + PxValueSize(t.fields[i]));
        PxPackColumn(t, i, record, key.data() + at);
    }
    return key;
}

// Writes the listed column's value from the record under `c` on, skipping
// records whose key columns equal the last written one's; `leading` (or
// null) must match the columns before the listed one.
int WriteValues(PxTableHandle* t, PxCursor c, const uint8_t* leading, int32_t* count, uint8_t* out) {
    const int32_t wanted = *count;
    *count = 0;
    const size_t listed = t->keyFieldCount - 1u;
    const uint32_t size = 1 + PxValueSize(t->fields[listed]);
    std::vector<uint8_t> last;
    for (int64_t seen = 0; *count < wanted && seen <= t->data->h.recordCount; ++seen) {
        const uint8_t* record = PxAt(t, c);
        if (!record) return PxMapStatus(kPxBadFile);
        if (leading && CompareKey(*t, record, leading, listed) != 0) return 0;
        std::vector<uint8_t> key = PackKey(*t, record);
        if (key != last) {
            std::memcpy(out, key.data() + key.size() - size, size);
            out += size;
            ++*count;
            last.swap(key);
            if (*count == wanted) break;
        }
        const int r = PxStep(t, &c, 1);
        if (r == kWalkEnd) return 0;
        if (r != 0) return PxMapStatus(r);
    }
    return 0;
}

int CheckList(PxTableHandle* t, SlotWord index, const void* leading) {
    if (const int r = PxCheckIndexNumber(t, index)) return r;
    if (leading && t->memoMode != 2) return kErrIndexKind;
    return 0;
}

// A leading key names the columns before the listed one; a single-column
// key has none to name.
const uint8_t* LeadingOf(const PxTableHandle* t, const void* leading) {
    return t->keyFieldCount > 1 ? static_cast<const uint8_t*>(leading) : nullptr;
}

}  // namespace
}  // namespace lqpdx

using namespace lqpdx;

VLMR_EXPORT int List(TableHandle* h, SlotWord index, const void* leading, int32_t* count, uint8_t* buffer) {
    PxSharedRead shared(AsPx(h));
    if (shared.status != 0) return shared.status;
    PxTableHandle* t = AsPx(h);
    if (*count <= 0) return *count = 0, 0;
    if (const int r = CheckList(t, index, leading)) return r;
    if (index != 0) return PxIndexList(t, index, leading, nullptr, count, buffer);
    const uint8_t* lead = LeadingOf(t, leading);
    PxCursor at;
    const int r = lead ? SeekKey(t, lead, t->keyFieldCount - 1u, false, &at) : PxStep(t, &at, 1);
    if (r == kWalkEnd) return *count = 0, 0;
    if (r != 0) return *count = 0, PxMapStatus(r);
    return WriteValues(t, at, lead, count, buffer);
}

VLMR_EXPORT int ListNext(TableHandle* h, SlotWord index, const void* leading, const void* last, int32_t* count,
                         uint8_t* buffer) {
    PxSharedRead shared(AsPx(h));
    if (shared.status != 0) return shared.status;
    PxTableHandle* t = AsPx(h);
    if (*count <= 0) return *count = 0, 0;
    if (const int r = CheckList(t, index, leading)) return r;
    if (!last) return List(h, index, leading, count, buffer);
    if (index != 0) return PxIndexList(t, index, leading, last, count, buffer);
    PxCursor at;
    const int r = SeekKey(t, static_cast<const uint8_t*>(last), t->keyFieldCount, true, &at);
    if (r == kWalkEnd) return *count = 0, 0;
    if (r != 0) return *count = 0, PxMapStatus(r);
    return WriteValues(t, at, LeadingOf(t, leading), count, buffer);
}

VLMR_EXPORT int SearchIdx(TableHandle* h, SlotWord index, const void* key, SlotWord type, int32_t* count,
                          uint8_t* buffer) {
    PxSharedRead shared(AsPx(h));
    if (shared.status != 0) return shared.status;
    if (*count <= 0) return *count = 0, 0;
    // Index entries come from secondary indexes only; index 0 has none.
    if (index == 0) return *count = 0, kErrBadIndex;
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return *count = 0, r;
    const int kind = PxSearchType(type, true);
    if (kind < 0) return *count = 0, kind;
    return PxIndexSearchEntries(AsPx(h), index, key, kind, nullptr, nullptr, count, buffer);
}

VLMR_EXPORT int SearchNextIdx(TableHandle* h, SlotWord index, const void* key, const void* current,
                              const uint8_t* id, SlotWord type, int32_t* count, uint8_t* buffer) {
    PxSharedRead shared(AsPx(h));
    if (shared.status != 0) return shared.status;
    if (*count <= 0) return *count = 0, 0;
    if (index == 0) return *count = 0, kErrBadIndex;
    if (const int r = PxCheckIndexNumber(AsPx(h), index)) return *count = 0, r;
    const int kind = PxSearchType(type, true);
    if (kind < 0) return *count = 0, kind;
    return PxIndexSearchEntries(AsPx(h), index, key, kind, current, id, count, buffer);
}

namespace lqpdx {

int PxSearchType(SlotWord type, bool entries) {
    if (type == 18 || type == 19) return kSearchEqual;
    if (type < 0) return kErrBadSearchType;
    if (type <= kSearchLast || (entries && type == kSearchBegins)) return static_cast<int>(type);
    return kErrBadSearchType;
}

}  // namespace lqpdx
