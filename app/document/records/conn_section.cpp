// The LCONNECTION section as a whole, and the connection records old flat
// files follow with a second, unused one.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "conn_open.h"
#include "conn_record.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "vlmrexpr.h"

namespace docrecords {

// Writes the connection section, rebuilds the document's connection list from what its tables use,
// and reads past the second record of old files. DocWriteConnSection numbers records from 1 and
// stops at the first failure. DocCollectTableConnections gives tables the same 1-based numbers, so
// the list it leaves in the document can be written as it stands. ConnSkipOldTail works on the
// reading side and may hand a header back to its caller.
int DocWriteConnSection(const StoredConnection* connections, uint16_t count) {
    int status = DocOpenSectionStorage("LCONNECTION");
    for (uint16_t i = 1; status == 0 && i <= count; ++i) {
        uint32_t id = 0;
        status = DocAddDirEntry(&id, i);
        if (status == 0) status = ConnWriteRecord(connections[i - 1]);
    }
    return status;
}

namespace {

// A deep copy of a stored record (its data block its own).
bool CopyStored(const StoredConnection& from, StoredConnection* to) {
    *to = from;
    // Cleared at once because the assignment above copied the pointer; if the allocation fails,
    // freeing this copy must not free the source's block.
    to->data = nullptr;
    to->dataSize = 0;
    if (!from.data || !from.dataSize) return true;
    to->data = new (std::nothrow) uint8_t[from.dataSize];
    if (!to->data) return false;
    std::memcpy(to->data, from.data, from.dataSize);
    to->dataSize = from.dataSize;
    return true;
}

}  // namespace

// Builds the new list and numbers on the side and touches the document only once nothing can fail.
// Tables using A, none, B, A give the list A, B and the numbers 1, 0, 2, 1.
int DocCollectTableConnections(DocumentRecord* doc) {
    auto* old = static_cast<StoredConnection*>(doc->connectionList);
    const uint16_t oldCount = old ? doc->connectionCount : 0;
    // What makes two tables share a connection: the live record, else the stored entry.
    std::vector<const void*> keys;
    std::vector<StoredConnection> list;
    std::vector<uint16_t> numbers(doc->tableCount, 0);
    bool ok = true;
    for (uint16_t i = 0; ok && i < doc->tableCount; ++i) {
        const TableRecord* t = doc->tables[i];
        const StoredConnection* stored =
            t->connectionNumber >= 1 && t->connectionNumber <= oldCount ? &old[t->connectionNumber - 1] : nullptr;
        // The table's own connection comes first. A stored entry with the same live connection
        // then yields the same key, so the two share one place in the list.
        const EngineConnectionRecord* live = t->connection ? t->connection : stored ? stored->live : nullptr;
        const void* key = live ? static_cast<const void*>(live) : stored;
        if (!key) continue;
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at != keys.end()) {
            numbers[i] = static_cast<uint16_t>(at - keys.begin() + 1);
            continue;
        }
        StoredConnection record{};
        if (live) {
            ok = ConnRecordFromLive(live, &record);
        } else {
            ok = CopyStored(*stored, &record);
        }
        // Added even when the copy failed, which is harmless: its data is null then, and the loop
        // ends before the next table.
        keys.push_back(key);
        list.push_back(record);
        numbers[i] = static_cast<uint16_t>(list.size());
    }
    StoredConnection* made = nullptr;
    if (ok && !list.empty()) {
        made = static_cast<StoredConnection*>(dallocGFixed(static_cast<uint32_t>(sizeof(StoredConnection) * list.size())));
        ok = made != nullptr;
    }
    if (!ok) {
        for (StoredConnection& r : list) ConnFreeStored(&r);
        return 1;
    }
    // The byte copy hands the data blocks over to the new array, so the entries of list must not
    // be freed after this.
    if (made) std::memcpy(static_cast<void*>(made), list.data(), sizeof(StoredConnection) * list.size());
    // The old entries can go now, as the new ones hold their own copies of the data.
    for (uint16_t i = 0; i < oldCount; ++i) ConnFreeStored(&old[i]);
    dfreeGFixed(old);
    doc->connectionList = made;
    doc->connectionCount = static_cast<uint16_t>(list.size());
    // Left to the end because the loop above looks up old entries by the old numbers.
    for (uint16_t i = 0; i < doc->tableCount; ++i) doc->tables[i]->connectionNumber = numbers[i];
    return 0;
}

int ConnSkipOldTail(uint32_t version, ConnPendingHeader* pending) {
    *pending = ConnPendingHeader{};
    if (version >= kVersionConnNoTail) return 0;
    uint32_t length = 0;
    uint16_t type = 0;
    if (int s = DocReadRecordHeader(&length, &type)) return s;
    if (type != docfile::kRecOldConnection) {
        // Another record begins here: the caller reads it with this header.
        *pending = ConnPendingHeader{true, length, type};
        return 0;
    }
    // The payload of the unused type-8 record, read off in pieces.
    uint8_t scratch[256];
    while (DocContext().remaining > 0) {
        // A remainder of 600 bytes is read as 256, 256 and 88, so the last piece stops at the
        // record's end.
        uint32_t n = static_cast<uint32_t>(std::min<int32_t>(DocContext().remaining, sizeof scratch));
        const uint32_t wanted = n;
        if (int s = DocReadBytes(scratch, &n)) return s;
        if (n != wanted) return kDocShortRead;
    }
    return 0;
}

}  // namespace docrecords
