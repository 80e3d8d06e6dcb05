// Reading a view's entries for the index operations.
#include "view_entries.h"

#include <cstring>
#include <string>

#include "byte_order.h"
#include "index_views.h"
#include "item_values.h"
#include "vorlo_driver.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

using namespace vorlo;

// Frees the previous buffer first, so one Chunk can serve a whole loop, but pointers parsed from
// the earlier read die with it. The client gets the address of `position` and may move it. The
// buffer stays locked until Release.
Status Chunk::Read(uint16_t collection, CollectionPosition& position, uint16_t skipNav, uint32_t skip, uint16_t nav,
                   uint32_t count, uint32_t mask) {
    Release();
    const Status s = ClientEntry<ReadEntriesFn>(kSlotReadEntries)(collection, &position, skipNav, skip, nav, count, mask,
                                                                 &buffer_, nullptr, nullptr, &returned, &signal);
    if (!s) bytes = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(buffer_));
    return s;
}

// Unlocks before freeing, and clears the handle so that a second call does nothing.
void Chunk::Release() {
    if (!buffer_) return;
    ClientEntry<MemUnlockFn>(kSlotMemUnlock)(buffer_);
    ClientEntry<MemFreeFn>(kSlotMemFree)(buffer_);
    buffer_ = 0;
    bytes = nullptr;
    returned = 0;
}

namespace {

}  // namespace

// An entry is a 4-byte id, a 16-byte unid, the position and a summary that begins with its own
// length. The result points to the next entry, so entries must be parsed in sequence. `unid` and
// `summary` point into the chunk and last only as long as its buffer.
const uint8_t* ParseEntry(const uint8_t* p, Entry& e) {
    e.id = bytes::Get32(p);
    e.unid = p + 4;
    p += 20;
    e.position = {};
    e.position.level = bytes::Get16(p);
    // A position holds level + 1 numbers, so level 0 takes 8 bytes and level 2 takes 16. At most
    // 32 numbers are stored, while the step below still uses the level as read.
    for (uint32_t l = 0; l <= e.position.level && l < 32; ++l) e.position.numbers[l] = bytes::Get32(p + 4 + 4 * l);
    p += 8 + 4 * e.position.level;
    e.summary = p;
    return p + bytes::Get16(p);
}

// Level 0 with number 1 is the first top-level entry. An all-zero position is different:
// PositionAtKey takes it as no entry.
CollectionPosition StartPosition() {
    CollectionPosition p{};
    p.numbers[0] = 1;
    return p;
}

// The client's find key for the leading non-null parts of a key image: an
// item table of unnamed values in sort-column order.
std::vector<uint8_t> FindKey(const VorloTable& t, const VorloIndexSlot& slot, const uint8_t* key, size_t parts) {
    // Each part of a key image is a flag byte followed by the field's full width. The first blank
    // part ends the find key, which is how List searches by the leading fields alone: it marks the
    // last part blank.
    std::vector<std::vector<uint8_t>> values;
    for (size_t i = 0; i < parts; ++i) {
        const FieldDescriptor& f = t.head.fields[slot.keyFields[i]];
        const uint8_t* v = key + 1;
        if (key[0] & kBlankValue) break;
        std::vector<uint8_t> value;
        switch (f.valueType) {
            case kFieldText: {
                Append16(value, kTypeText);
                std::string text;
                const std::string_view plain(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v),
                                                                                         FieldWidth(f)));
                // Text that cannot be converted is searched for in its original bytes.
                if (!ToClientText(plain, text, 1024)) text.assign(plain);
                value.insert(value.end(), text.begin(), text.end());
                break;
            }
            case kFieldNumber:
            case kFieldBoolean: {
                double d = 0;
                if (f.valueType == kFieldNumber)
                    std::memcpy(&d, v, sizeof d);
                else
                    d = bytes::Get16(v) ? 1 : 0;
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                Append16(value, kTypeNumber);
                // Least significant byte first, whatever the byte order of the host.
                for (int b = 0; b < 8; ++b) value.push_back(static_cast<uint8_t>(bits >> (8 * b)));
                break;
            }
            case kFieldDate:
            case kFieldTime: {
                uint8_t stamp[8];
                const uint32_t word = bytes::Get32(v);
                // A date field supplies only the date part and a time field only the time part;
                // kNoPart marks the other.
                ClientEntry<TimeBuildFn>(kSlotTimeBuild)(f.valueType == kFieldDate ? word : kNoPart,
                                                         f.valueType == kFieldTime ? word : kNoPart, stamp);
                Append16(value, kTypeTime);
                value.insert(value.end(), stamp, stamp + 8);
                break;
            }
            default:
                parts = i;
                break;
        }
        // The `break` in the default case leaves only the switch. Its value is still empty,
        // whereas the other cases append at least a type word, so this test ends the loop at an
        // unsupported field type.
        if (value.empty()) break;
        values.push_back(std::move(value));
        key += FieldWidth(f) + 1;
    }
    std::vector<uint8_t> out;
    // The total length is unknown yet, so its word is reserved here and filled in at the end. A
    // single number gives 4 header bytes, 4 for its length pair and 10 for type and value: 18.
    Append16(out, 0);
    Append16(out, static_cast<uint32_t>(values.size()));
    for (const auto& v : values) {
        Append16(out, 0);
        Append16(out, static_cast<uint32_t>(v.size()));
    }
    for (const auto& v : values) out.insert(out.end(), v.begin(), v.end());
    bytes::Put16(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

// Places `position` on the first entry at or after the key; false when no
// entry lies there.
bool PositionAtKey(const VorloTable& t, const VorloIndexSlot& slot, const uint8_t* key, bool prefix,
                   CollectionPosition& position, uint32_t* matches, Status& status) {
    const std::vector<uint8_t> find = FindKey(t, slot, key, KeyFieldCount(slot));
    uint32_t count = 0;
    status = ClientEntry<CollectionFindFn>(kSlotCollectionFind)(slot.collection, find.data(), prefix ? 1 : 0,
                                                                &position, &count);
    if (matches) *matches = status ? 0 : count;
    // A missing key is no failure: the status is cleared, and a position that is not all zero is
    // accepted as the next entry. Callers thus see true with 0 matches for a neighbour, false with
    // status 0 for no entry, and false with a status for an error.
    if (status == kStatusKeyNotFound) {
        status = 0;
        return position.level != 0 || position.numbers[0] != 0;
    }
    return status == 0;
}

// The last entry of the view, down to its lowest level.
Status PositionAtLast(uint16_t collection, CollectionPosition& position) {
    // Each round goes to the last entry of the current level and then tries to step down to its
    // first child, until there is none.
    position = StartPosition();
    for (;;) {
        Chunk chunk;
        if (Status s = chunk.Read(collection, position, kNavLastPeer, 1, kNavCurrent, 1, kReadId)) return s;
        // The step down is tried on a copy, so `position` stays on the last peer when it has no
        // child.
        CollectionPosition below = position;
        if (Status s = chunk.Read(collection, below, kNavFirstChild, 1, kNavCurrent, 1, kReadId)) return s;
        if (chunk.returned == 0) return 0;
        position = below;
    }
}

}  // namespace lqvorlo
