/*
 * Builds and fills the key item table of an index slot, a run of named values in one flat block.
 * KeyItemTable makes an entry for each key part and reserves room for its value; CopyKeyValue can
 * then move single values in. Both work on a vector of entries and write bytes through
 * EncodeItemTable, so no offset is patched in place. KeyName gives both the same entry names,
 * which is how a key part finds its entry again.
 */
#include "item_tables.h"

#include <strings.h>

#include <cstring>

#include "byte_order.h"
#include "vorlo_records.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

constexpr uint32_t kExpressionKey = 0x8000;
constexpr size_t kFixedValueRoom = 8;
constexpr size_t kValueRoom = 254;

const VorloFieldInfo* InfoOf(const VorloTable& t, int32_t field) {
    // Field numbers count from 1, so 0 and the ending -1 give null; the sign is tested before the
    // cast.
    if (field < 1 || static_cast<uint32_t>(field) > t.head.fieldCount || !t.fieldInfos) return nullptr;
    return t.fieldInfos[field - 1];
}

// The entry name of key part k: empty for the time half that follows its date half.
bool KeyName(const VorloTable& t, const VorloIndexSlot& slot, int k, std::string& name) {
    if (static_cast<uint32_t>(slot.keyFlags[k]) & kExpressionKey) return false;
    const VorloFieldInfo* info = InfoOf(t, slot.keyFields[k]);
    if (!info) return false;
    const VorloFieldInfo* before = k > 0 ? InfoOf(t, slot.keyFields[k - 1]) : nullptr;
    // A time half numbered right after its date half gets an empty name yet still an entry, which
    // keeps entry k lined up with key part k.
    if ((info->flags & kFieldTimeHalf) && before && (before->flags & kFieldDateHalf) &&
        slot.keyFields[k] == slot.keyFields[k - 1] + 1) {
        name.clear();
        return true;
    }
    name.assign(info->Name(), info->nameLength);
    return true;
}

int EntryOf(const std::vector<ItemTableEntry>& entries, const std::string& name, size_t from) {
    for (size_t i = from; i < entries.size(); ++i)
        if (entries[i].name.size() == name.size() && strncasecmp(entries[i].name.c_str(), name.c_str(), name.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

std::vector<uint8_t> EncodeItemTable(const std::vector<ItemTableEntry>& entries) {
    // One entry with a 2-byte name and a 3-byte value takes 4 + 4 + 2 + 3 = 13 bytes.
    std::vector<uint8_t> out(4 + 4 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        bytes::Put16(&out[4 + 4 * i], static_cast<uint32_t>(entries[i].name.size()));
        bytes::Put16(&out[6 + 4 * i], static_cast<uint32_t>(entries[i].value.size()));
    }
    for (const ItemTableEntry& e : entries) {
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.value.begin(), e.value.end());
    }
    bytes::Put16(out.data(), static_cast<uint32_t>(out.size()));
    bytes::Put16(out.data() + 2, static_cast<uint32_t>(entries.size()));
    return out;
}

bool DecodeItemTable(const uint8_t* table, size_t size, std::vector<ItemTableEntry>& entries) {
    entries.clear();
    if (size < 4) return false;
    const size_t total = bytes::Get16(table), count = bytes::Get16(table + 2);
    // The total may be smaller than `size`, as in a block with spare room; from here on the total
    // is the limit.
    if (total > size || 4 + 4 * count > total) return false;
    size_t at = 4 + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = bytes::Get16(table + 4 + 4 * i), v = bytes::Get16(table + 6 + 4 * i);
        // `at` never passes `total`, so the subtraction cannot wrap. Entries read before a failure
        // stay in the vector.
        if (n + v > total - at) return false;
        ItemTableEntry e;
        e.name.assign(reinterpret_cast<const char*>(table + at), n);
        e.value.assign(table + at + n, table + at + n + v);
        at += n + v;
        entries.push_back(std::move(e));
    }
    return true;
}

uint8_t* KeyItemTable(const VorloTable& table, const VorloIndexSlot& slot) {
    std::vector<ItemTableEntry> entries;
    size_t room = 4;
    for (int k = 0; k < kMaxKeyParts && slot.keyFields[k] != -1; ++k) {
        ItemTableEntry e;
        if (!KeyName(table, slot, k, e.name)) return nullptr;
        const uint16_t type = InfoOf(table, slot.keyFields[k])->itemType;
        const bool fixed = type == 768 || type == 1024;
        // Lengths, name, type word and value room: a 5-letter name of a fixed item adds 4 + 5 + 2
        // + 8 = 19.
        room += 4 + e.name.size() + 2 + (fixed ? kFixedValueRoom : kValueRoom);
        entries.push_back(std::move(e));
    }
    const std::vector<uint8_t> encoded = EncodeItemTable(entries);
    auto* block = static_cast<uint8_t*>(AllocateBlock(room));
    if (block) std::memcpy(block, encoded.data(), encoded.size());
    return block;
}

int CopyKeyValue(const VorloTable& table, const VorloIndexSlot& slot, int k, uint8_t* destination,
                 const uint8_t* source) {
    std::string name;
    if (k < 0 || k >= kMaxKeyParts || !KeyName(table, slot, k, name)) return -1;
    std::vector<ItemTableEntry> from, to;
    if (!DecodeItemTable(source, bytes::Get16(source), from)) return -1;
    const size_t capacity = BlockSize(destination);
    if (!DecodeItemTable(destination, capacity ? capacity - 8 : bytes::Get16(destination), to)) return -1;
    // Starting at k passes over equal names of earlier key parts in the source.
    const int s = EntryOf(from, name, static_cast<size_t>(k));
    const int d = EntryOf(to, name, 0);
    if (d < 0) return -1;
    // Two bytes or fewer hold at most the type word, so such a value counts as empty.
    if (s < 0 || from[s].value.size() <= 2)
        to[d].value.clear();
    else
        to[d].value = from[s].value;
    // A value of another length shifts all that follows it, so the whole table is encoded again.
    // With a known capacity, a table that does not fit is refused before the destination is
    // touched.
    const std::vector<uint8_t> encoded = EncodeItemTable(to);
    if (capacity && encoded.size() > capacity - 8) return -1;
    std::memcpy(destination, encoded.data(), encoded.size());
    return 0;
}

}  // namespace lqvorlo
