// Collections of views: open, close, refresh, entry reads and find by key.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "client_entries.h"
#include "client_state.h"
#include "platform/win_memory.h"

namespace vorlo {
namespace {

constexpr uint32_t kKnownMask = kReadId | kReadUnid | kReadClass | kReadPosition | kReadSummary;
constexpr uint16_t kFindPrefix = 1;

// The pointer is good only while the caller holds the client lock and the collection stays open.
OpenCollection* FindCollection(Handle h) {
    auto& m = Client().collections;
    auto it = m.find(h);
    return it == m.end() ? nullptr : it->second.get();
}

// Both databases must still be open, even for the design collection, which reads only the data
// store. The change stamps kept here are what UpToDate compares later.
Status Rebuild(OpenCollection& open) {
    auto& m = Client().databases;
    auto views = m.find(open.viewDatabase), data = m.find(open.database);
    if (views == m.end() || data == m.end()) return kStatusBadHandle;
    open.builtAt[0] = views->second->store.ChangeStamp();
    open.builtAt[1] = data->second->store.ChangeStamp();
    if (open.viewId == kDesignCollection) return open.collection.BuildDesign(data->second->store);
    return open.collection.Build(views->second->store, data->second->store, open.viewId);
}

// Whether neither store was written since the collection was built.
bool UpToDate(const OpenCollection& open) {
    auto& m = Client().databases;
    auto views = m.find(open.viewDatabase), data = m.find(open.database);
    // A closed database counts as out of date, so a refresh goes on to Rebuild, which reports the
    // bad handle.
    return views != m.end() && data != m.end() && views->second->store.ChangeStamp() == open.builtAt[0] &&
           data->second->store.ChangeStamp() == open.builtAt[1];
}

// Writes the chosen parts in fixed order without padding or tags, so a reader must walk the buffer
// with the same mask. Id and class together take 6 bytes per entry.
void AppendEntry(std::vector<uint8_t>& out, const CollectionEntry& e, uint32_t mask) {
    uint8_t word[4];
    if (mask & kReadId) {
        bytes::Put32(word, e.id);
        out.insert(out.end(), word, word + 4);
    }
    if (mask & kReadUnid) out.insert(out.end(), e.unid, e.unid + 16);
    if (mask & kReadClass) {
        bytes::Put16(word, e.noteClass);
        out.insert(out.end(), word, word + 2);
    }
    if (mask & kReadPosition) {
        bytes::Put16(word, e.level);
        bytes::Put16(word + 2, 0);
        out.insert(out.end(), word, word + 4);
        // One number for each level from the top down to the entry's own: at level 1 the position
        // takes 4 + 2 * 4 = 12 bytes.
        for (size_t level = 0; level <= e.level; ++level) {
            bytes::Put32(word, e.numbers[level]);
            out.insert(out.end(), word, word + 4);
        }
    }
    if (mask & kReadSummary) out.insert(out.end(), e.summary.begin(), e.summary.end());
}

// The block passes to the caller, who has to free it. With nothing to return it is still a valid
// one-byte block, so the caller frees it in the same way.
Status HandOut(const std::vector<uint8_t>& bytes, Handle* buffer) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    if (!h) return kStatusNoMemory;
    if (!bytes.empty()) {
        void* p = GlobalLock(h);
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(h);
    }
    *buffer = HandleToU32(h);
    return kStatusOk;
}

// The key's values in order; false when the item table is damaged.
bool KeyValues(const uint8_t* key, std::vector<SortValue>& values) {
    // The key brings no separate length, so its buffer must really hold the total it states. The
    // pairs must fit behind the header: a total of 20 allows at most (20 - 4) / 4 = 4 items.
    const size_t total = bytes::Get16(key), count = bytes::Get16(key + 2);
    if (total < 4 || count > (total - 4) / 4) return false;
    size_t at = 4 + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        const size_t n = bytes::Get16(key + 4 + 4 * i), v = bytes::Get16(key + 6 + 4 * i);
        // Each value needs two bytes for its type. `at` stays within `total` through the checks
        // made so far, so the subtraction cannot wrap.
        if (v < 2 || n + v > total - at) return false;
        // The item names are skipped: key values match the sort columns by position, not by name.
        values.push_back(SortValueOf(bytes::Get16(key + at + n), key + at + n + 2, v - 2));
        at += n + v;
    }
    return true;
}

// The document entry against the key: below 0 before it, 0 equal, above 0
// after.
int CompareEntry(const CollectionEntry& e, const std::vector<SortValue>& key, const std::vector<SortColumn>& sorts,
                 bool prefix) {
    // Only the columns the key gives are compared, so a shorter key equals a whole group of
    // documents. The key must not have more values than there are sort columns or entry keys.
    for (size_t i = 0; i < key.size(); ++i) {
        const int c = CompareSortValues(e.keys[i], key[i], prefix);
        // The sign is turned for descending columns, so the result speaks of view order: an entry
        // with 9 against a key of 5 gives -1, as 9 stands earlier there.
        if (c) return sorts[i].descending ? -c : c;
    }
    return 0;
}

// Collection handles are 16-bit, as the client's are: the next one from
// 1 to 0xFFFF that no open collection holds (0 when all are taken). The
// shared counter of the other handles would outgrow them.
Handle FreeCollectionHandle(ClientState& c) {
    static Handle next = 0;
    for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
        // The search goes on from the last handle given out, so one just closed is not reused at
        // once. After 0xFFFF the remainder is 0 and the next handle is 1, which keeps 0 free to
        // mean none. The shared counter needs the client lock.
        next = next % 0xFFFF + 1;
        if (!c.collections.count(next)) return next;
    }
    return 0;
}

}  // namespace

Status ClientCollectionOpen(Handle viewDatabase, Handle dataDatabase, uint32_t viewId, uint16_t, uint32_t,
                            Handle* collection, void*, void*, void*, void*) {
    if (!collection) return kStatusBadHandle;
    ClientState& c = Client();
    std::lock_guard guard(c.lock);
    auto open = std::make_unique<OpenCollection>();
    open->viewDatabase = viewDatabase;
    open->database = dataDatabase;
    open->viewId = viewId;
    // The collection is built before it gets a handle; if that fails it is dropped and the
    // caller's handle is not written.
    if (Status s = Rebuild(*open)) return s;
    const Handle h = FreeCollectionHandle(c);
    if (!h) return kStatusNoMemory;
    c.collections[h] = std::move(open);
    *collection = h;
    return kStatusOk;
}

Status ClientCollectionClose(Handle collection) {
    std::lock_guard guard(Client().lock);
    return Client().collections.erase(collection) ? kStatusOk : kStatusBadHandle;
}

Status ClientCollectionRefresh(Handle collection) {
    std::lock_guard guard(Client().lock);
    OpenCollection* open = FindCollection(collection);
    if (!open) return kStatusBadHandle;
    // A rebuild replaces the entries, so a position read before it may name another entry
    // afterwards.
    return UpToDate(*open) ? kStatusOk : Rebuild(*open);
}

Status ClientReadEntries(Handle collection, CollectionPosition* position, uint16_t skipNavigation, uint32_t skipCount,
                         uint16_t returnNavigation, uint32_t returnCount, uint32_t returnMask, Handle* buffer,
                         uint32_t*, uint32_t*, uint32_t* returned, uint16_t* signal) {
    if (!position || !buffer) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    OpenCollection* open = FindCollection(collection);
    if (!open) return kStatusBadHandle;
    // Unknown mask bits are refused because the caller would otherwise misread the buffer's
    // layout. Level 31 is the deepest that 32 position numbers can hold.
    if ((returnMask & ~kKnownMask) || position->level > 31) return kStatusBadValue;
    const Collection& view = open->collection;
    if (returned) *returned = 0;
    if (signal) *signal = 0;
    *buffer = 0;

    int at = view.Find(*position);
    // Only -1 ends the skipping. The start before the first entry is -2 and still needs a move:
    // with a skip count of 0 it returns no entries.
    for (uint32_t i = 0; i < skipCount && at != -1; ++i) at = view.Move(at, skipNavigation);
    std::vector<uint8_t> out;
    uint32_t count = 0;
    int last = -1;
    while (at >= 0 && count < returnCount) {
        AppendEntry(out, view.entries()[static_cast<size_t>(at)], returnMask);
        last = at;
        ++count;
        // No move follows the last wanted entry. `last` is kept apart because `at` turns negative
        // when the moves run out.
        if (count < returnCount) at = view.Move(at, returnNavigation);
    }
    if (last >= 0) {
        // The position names the last entry returned, so a caller who reads on must skip one or
        // gets that entry again. When nothing was read it stays unchanged.
        view.PositionOf(last, *position);
        // One trial move tells whether another entry can be reached in the same direction.
        if (signal && view.Move(last, returnNavigation) >= 0) *signal = kSignalMore;
    }
    if (returned) *returned = count;
    return HandOut(out, buffer);
}

Status ClientCollectionFind(Handle collection, const void* key, uint16_t flags, CollectionPosition* position,
                            uint32_t* count) {
    if (!key || !position) return kStatusBadHandle;
    std::lock_guard guard(Client().lock);
    OpenCollection* open = FindCollection(collection);
    if (!open) return kStatusBadHandle;
    std::vector<SortValue> values;
    if (!KeyValues(static_cast<const uint8_t*>(key), values)) return kStatusBadValue;
    const Collection& view = open->collection;
    const std::vector<SortColumn>& sorts = view.design().sorts;
    // This also keeps CompareEntry within the list of sort columns.
    if (values.size() > sorts.size()) return kStatusBadValue;
    const bool prefix = flags & kFindPrefix;
    int first = -1, after = -1;
    uint32_t matches = 0;
    const auto& entries = view.entries();
    // The whole list is read because all matches are counted. With keys 3, 5, 5, 8, a search for 5
    // gives the second entry and count 2; a search for 6 finds none and notes the 8 as the first
    // entry after it.
    for (size_t i = 0; i < entries.size(); ++i) {
        // Categories carry no sort keys to compare.
        if (entries[i].id & kCategoryBit) continue;
        const int c = CompareEntry(entries[i], values, sorts, prefix);
        if (c == 0) {
            if (first < 0) first = static_cast<int>(i);
            ++matches;
        } else if (c > 0 && after < 0) {
            after = static_cast<int>(i);
        }
    }
    if (count) *count = matches;
    if (first >= 0) {
        view.PositionOf(first, *position);
        return kStatusOk;
    }
    // A key beyond all entries points to the last one. The position is thus moved on a miss too,
    // and only the status tells it from a match.
    if (after < 0 && !entries.empty()) after = static_cast<int>(entries.size()) - 1;
    view.PositionOf(after, *position);
    return kStatusKeyNotFound;
}

}  // namespace vorlo
