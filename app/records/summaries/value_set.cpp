/*
 * Keeps values in sort order inside one byte block by shifting 4-byte offsets instead of the
 * values themselves. A caller searches with ValueSetFind and hands the position to ValueSetInsert,
 * which writes the entry at the end of the used bytes and its offset into the slot at that
 * position. The set stores neither type nor width, so calls on one set must keep passing the same
 * ones, or entry sizes and order no longer fit the stored bytes. Offsets count from the block's
 * start and survive its growth; pointers from ValueSetAt do not.
 */
#include "value_set.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace summaries {

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void Put32(std::vector<uint8_t>* b, uint32_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

uint32_t SlotAt(uint32_t index) { return kValueSetHeader + 4 * index; }

// Folds to lower case, so in ASCII '_' (95) sorts before the letters (97 up), while CompareText in
// value_table.cpp folds to upper case and puts it after them. The closing zero makes a prefix sort
// first.
int CompareText(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int x = std::tolower(static_cast<unsigned char>(*a)), y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

template <typename T>
int CompareAs(const uint8_t* a, const uint8_t* b) {
    // Entries are packed without alignment (8-byte numbers start at 108, 117, 126), so the values
    // are copied out rather than read through a cast pointer.
    T x{}, y{};
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : y < x ? 1 : 0;
}

int Compare(ValueType type, const uint8_t* a, const uint8_t* b, uint32_t width) {
    const bool blankA = a[0] & kValueBlankFlag, blankB = b[0] & kValueBlankFlag;
    if (blankA || blankB) return blankA == blankB ? 0 : blankA ? -1 : 1;
    switch (type) {
        case kValueText: return CompareText(reinterpret_cast<const char*>(a + 1), reinterpret_cast<const char*>(b + 1));
        case kValueNumber: return CompareAs<double>(a + 1, b + 1);
        case kValueDate:
        case kValueTime: return CompareAs<uint32_t>(a + 1, b + 1);
        case kValueBoolean: return CompareAs<int16_t>(a + 1, b + 1);
        default: {
            const int c = std::memcmp(a + 1, b + 1, width);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }
}

bool Reserve(ValueSet* set, uint64_t need) {
    if (need <= set->block.size()) return true;
    // The 64-bit `need` keeps this sum from wrapping before the test. A need of 700 in a new
    // 620-byte block resizes it to 1212.
    if (need + kValueSetGrowth > 0x7FFFFFFF) return false;
    try {
        set->block.resize(need + kValueSetGrowth, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

ValueSet ValueSetCreate() {
    ValueSet set;
    set.block.assign(kValueSetCreated, 0);
    set.slots = kValueSetSlots;
    set.firstEntry = set.writeOffset = SlotAt(kValueSetSlots);
    return set;
}

uint32_t ValueSetEntrySize(ValueType type, const uint8_t* value, uint32_t width) {
    uint32_t size = width + 1;
    if (type == kValueText)
        size = value[0] & kValueBlankFlag ? 2 : static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(value + 1))) + 2;
    return std::max<uint32_t>(size, 4);
}

// Neither order nor duplicates are checked here; the position has to come from ValueSetFind for
// the set to stay sorted. `value` must lie outside the set's own block, which may move while
// growing, and a non-text value needs `width` readable bytes even when blank.
int ValueSetInsert(ValueType type, const uint8_t* value, uint32_t width, uint32_t position, ValueSet* set) {
    if (!set || !value || position > set->count || set->block.size() < set->writeOffset) return -1;
    const uint32_t size = ValueSetEntrySize(type, value, width);
    // Every slot taken: the oldest entry moves to the end, its room becomes slots.
    while (set->count >= set->slots) {
        const uint32_t oldest = set->firstEntry;
        const uint32_t moved = ValueSetEntrySize(type, set->block.data() + oldest, width);
        // Room for the moved entry and the new one is reserved together, so running out of memory
        // is noticed before any offset changes.
        if (!Reserve(set, static_cast<uint64_t>(set->writeOffset) + moved + size)) return -1;
        std::memcpy(set->block.data() + set->writeOffset, set->block.data() + oldest, moved);
        for (uint32_t i = 0; i < set->count; ++i)
            if (Get32(set->block, SlotAt(i)) == oldest) Put32(&set->block, SlotAt(i), set->writeOffset);
        std::memset(set->block.data() + oldest, 0, moved);
        set->writeOffset += moved;
        set->firstEntry += moved;
        // The 4-byte minimum entry guarantees at least one new slot per move. A 9-byte entry takes
        // firstEntry from 108 to 117, giving 89 / 4 = 22 slots; the spare byte counts at the next
        // move.
        set->slots = (set->firstEntry - kValueSetHeader) / 4;
    }
    if (!Reserve(set, static_cast<uint64_t>(set->writeOffset) + size)) return -1;
    std::memmove(set->block.data() + SlotAt(position + 1), set->block.data() + SlotAt(position),
                 4u * (set->count - position));
    uint8_t* entry = set->block.data() + set->writeOffset;
    std::memset(entry, 0, size);
    const size_t bytes = type != kValueText              ? width + 1u
                         : value[0] & kValueBlankFlag ? 1u
                                                      : std::strlen(reinterpret_cast<const char*>(value + 1)) + 2;
    std::memcpy(entry, value, bytes);
    Put32(&set->block, SlotAt(position), set->writeOffset);
    set->writeOffset += size;
    ++set->count;
    return 0;
}

int ValueSetAppend(ValueType type, const uint8_t* value, uint32_t width, ValueSet* set) {
    return set ? ValueSetInsert(type, value, width, set->count, set) : -1;
}

const uint8_t* ValueSetAt(const ValueSet& set, uint32_t index) {
    if (index >= set.count) return nullptr;
    return set.block.data() + Get32(set.block, SlotAt(index));
}

uint32_t ValueSetFind(const ValueSet& set, ValueType type, const uint8_t* value, uint32_t width, bool* found) {
    uint32_t low = 0, high = set.count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        // Entries before `low` are below the value and those from `high` on are not, so the search
        // ends on the first of several equal entries.
        if (Compare(type, ValueSetAt(set, mid), value, width) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (found) *found = low < set.count && Compare(type, ValueSetAt(set, low), value, width) == 0;
    return low;
}

}  // namespace summaries
