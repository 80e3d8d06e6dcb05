/*
 * Holds copies of records read in batches, so that a row can be stepped without reading each time.
 * Each table has a pool of nodes, a key index of the live ones, and windows of linked nodes: one
 * for the root table, and for a related table one in each parent node. A step answers from the
 * links or reports that it cannot, and a batch read then starts or extends the window. Both first
 * find the node for what the row shows, parents before children, and note it as the table's
 * current node, which purging spares.
 */
#include "rec_cache.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "batch_reads.h"
#include "joins.h"
#include "platform/vlmrsup.h"

namespace rows {

namespace {

// The state byte in front is not part of the record: an image size of 101 gives 100 bytes, and a
// size of 1 or less gives 0.
uint32_t ImageBytes(const CacheTable& ct) {
    return ct.record && ct.record->recordImageSize > 1 ? ct.record->recordImageSize - 1u : 0;
}

// A node without an owner belongs to the root window. Otherwise the window lies inside the owner's
// node, so the reference is good only while that owner stays live.
CacheWindow& RootOrChildWindow(RecCache*, CacheTable& ct, CacheNode* owner) {
    if (!owner) return ct.rootWindow;
    return owner->children[ct.childIndex];
}

// --- The key index of a table.

constexpr size_t kFirstBuckets = 256;

size_t BucketOf(const CacheTable& ct, const std::string& key) {
    // Masking works as a remainder only because the bucket count is a power of two: with 256
    // buckets, hash 1000 goes to 1000 & 255 = 232. The bucket list must not be empty.
    return std::hash<std::string>{}(key) & (ct.keyBuckets.size() - 1);
}

// Links a node at the end of its bucket's chain.
void AppendToBucket(CacheTable& ct, CacheNode* node) {
    node->keyNext = nullptr;
    CacheNode** at = &ct.keyBuckets[BucketOf(ct, node->key)];
    while (*at) at = &(*at)->keyNext;
    *at = node;
}

void KeyIndexAdd(CacheTable& ct, CacheNode* node) {
    // Grows when the live nodes equal the buckets. The first node finds 0 buckets and makes 256;
    // with 256 nodes live, the next one makes 512.
    if (ct.keyBuckets.size() <= ct.liveCount) {
        // Twice the buckets (a power of two); each chain is taken in order,
        // so nodes of one key stay in the order they were linked in.
        std::vector<CacheNode*> old(std::max<size_t>(kFirstBuckets, ct.keyBuckets.size() * 2), nullptr);
        std::swap(old, ct.keyBuckets);
        for (CacheNode* head : old) {
            for (CacheNode* n = head; n;) {
                // Read before the node is appended, because AppendToBucket clears keyNext.
                CacheNode* next = n->keyNext;
                AppendToBucket(ct, n);
                n = next;
            }
        }
    }
    AppendToBucket(ct, node);
}

void KeyIndexRemove(CacheTable& ct, CacheNode* node) {
    if (ct.keyBuckets.empty()) return;
    // The bucket is computed from node->key, so a node has to be removed before its key changes;
    // otherwise the wrong chain is searched and the node stays linked in the old one.
    for (CacheNode** at = &ct.keyBuckets[BucketOf(ct, node->key)]; *at; at = &(*at)->keyNext) {
        if (*at == node) {
            *at = node->keyNext;
            break;
        }
    }
    node->keyNext = nullptr;
}

// The live nodes of a key, in the order they were linked in.
std::vector<CacheNode*> NodesOfKey(const CacheTable& ct, const std::string& key) {
    // Collected into a list of its own so that callers can free or relink the nodes while they go
    // through it.
    std::vector<CacheNode*> nodes;
    if (ct.keyBuckets.empty()) return nodes;
    for (CacheNode* n = ct.keyBuckets[BucketOf(ct, key)]; n; n = n->keyNext)
        if (n->key == key) nodes.push_back(n);
    return nodes;
}

// --- The live nodes of a table.

CacheNode* TakeNode(RecCache* cache, CacheTable& ct);

// Takes a node out of its window. It needs node->owner to find that window, so the owner may be
// cleared only afterwards.
void Unlink(RecCache* cache, CacheTable& ct, CacheNode* node) {
    CacheWindow& w = RootOrChildWindow(cache, ct, node->owner);
    // The stored end moves to a neighbour, the outer one if there is one, since reads may have
    // gone past the stored end. If the new first is the node's successor, its back link is cleared
    // below, so a later step does not take it for the known beginning.
    if (w.first.node == node) w.first = node->prev.node ? node->prev : (node->next.node ? node->next : CacheLink{});
    if (w.last.node == node) w.last = node->next.node ? node->next : (node->prev.node ? node->prev : CacheLink{});
    // The records between the neighbours are no longer known.
    if (node->prev.node) node->prev.node->next = CacheLink{};
    if (node->next.node) node->next.node->prev = CacheLink{};
    node->prev = node->next = CacheLink{};
}

void FreeNode(RecCache* cache, CacheTable& ct, CacheNode* node);

// Frees every node that a parent record's windows hold.
void FreeChildWindows(RecCache* cache, CacheNode* parent, const CacheTable& ct) {
    // Nodes are found by owner and not by following links, because purges and jumps can leave a
    // window in separate pieces. FreeNode calls back here, so the whole branch below the parent
    // goes, whatever its reference counts.
    for (size_t i = 0; i < parent->children.size() && i < ct.children.size(); ++i) {
        CacheTable* child = cache->Table(ct.children[i]);
        if (!child) continue;
        for (auto& n : child->nodes)
            if (n->live && n->owner == parent) FreeNode(cache, *child, n.get());
        parent->children[i] = CacheWindow{};
    }
}

// The order matters: the related nodes are found through this node, Unlink needs its owner, and
// the index needs its key, so these come before the fields are cleared.
void FreeNode(RecCache* cache, CacheTable& ct, CacheNode* node) {
    if (!node->live) return;
    FreeChildWindows(cache, node, ct);
    Unlink(cache, ct, node);
    KeyIndexRemove(ct, node);
    node->live = false;
    node->references = 0;
    node->owner = nullptr;
    if (ct.current == node) ct.current = nullptr;
    --ct.liveCount;
    // The memory stays in ct.nodes and is used again for another record, so a pointer kept past
    // this point may later show a different one.
    ct.freeNodes.push_back(node);
}

CacheNode* TakeNode(RecCache* cache, CacheTable& ct) {
    // Purging is tried before the pool grows. It can free any unheld node of the table, so a node
    // still needed must be current, be the edit node, or have a nonzero reference count.
    if (ct.freeNodes.empty()) RecCachePurge(cache, ct.table);
    if (ct.freeNodes.empty()) {
        // The nodes are allocated one by one, so growing the list does not move those already
        // pointed to.
        ct.nodes.push_back(std::make_unique<CacheNode>());
        ct.freeNodes.push_back(ct.nodes.back().get());
    }
    CacheNode* node = ct.freeNodes.back();
    ct.freeNodes.pop_back();
    return node;
}

// A new live node for a record (its bytes behind the state byte), in the
// key index and in no window yet; its reference count is -1 until the batch that
// brings it is linked.
CacheNode* NewNode(RecCache* cache, CacheTable& ct, const uint8_t* record, uint32_t used, CacheNode* owner) {
    CacheNode* node = TakeNode(cache, ct);
    const uint32_t size = ImageBytes(ct);
    // A record shorter than the image is filled up with zeros: 60 bytes of 100 leave the last 40
    // zero. The key is then taken over the full size, as the lookups do for a row's image.
    node->image.assign(size, 0);
    std::memcpy(node->image.data(), record, std::min(size, used));
    node->key = RecordKey(ct.record, node->image.data(), size);
    node->state = kStateLoaded;
    node->ordinal = kOrdinalUnknown;
    node->references = -1;
    node->prev = node->next = CacheLink{};
    node->owner = owner;
    node->children.assign(ct.children.size(), CacheWindow{});
    // Indexed before liveCount goes up, so the growth test sees the count without this node.
    KeyIndexAdd(ct, node);
    node->live = true;
    ++ct.liveCount;
    return node;
}

// Finding an owner and adopting a record call each other, each round one level nearer the root, so
// this one is declared ahead.
CacheNode* LocateOrAdopt(RecCache* cache, const Row* row, CacheTable& ct, CacheNode* owner);

// The node of the parent record the row shows. A parent the cache never
// read (the main table's records come from a found set) gets a node of its
// own, so that its related records have a window to hang in.
CacheNode* OwnerFor(RecCache* cache, const Row* row, const CacheTable& ct, bool* ok) {
    *ok = true;
    // The root's null owner is a valid answer, which is why success is reported through ok and not
    // by the pointer.
    if (ct.table == cache->root) return nullptr;
    if (RecCacheLocate(cache, row, ct.parent)) return cache->Table(ct.parent)->current;
    CacheTable* parent = cache->Table(ct.parent);
    bool parentOk = false;
    // The parent's own owner is settled first, so that an adopted parent hangs in the right
    // window.
    CacheNode* grandparent = parent ? OwnerFor(cache, row, *parent, &parentOk) : nullptr;
    CacheNode* node = parentOk ? LocateOrAdopt(cache, row, *parent, grandparent) : nullptr;
    *ok = node != nullptr;
    return node;
}

void ShowNode(RecCache* cache, Row* row, CacheTable& ct, CacheNode* node) {
    uint8_t* image = RowImageAt(cache->doc, row, ct.table);
    image[0] = node->state;
    std::memcpy(image + 1, node->image.data(), node->image.size());
    // An unknown ordinal is written to the row as slot 0; LocateOrAdopt reads 0 back as unknown.
    RowSetSlot(row, ct.table, node->ordinal == kOrdinalUnknown ? 0u : static_cast<uint32_t>(node->ordinal));
    ct.current = node;
}

// Frees a window's nodes that no row holds (the window is read again).
void ResetWindow(RecCache* cache, CacheTable& ct, CacheNode* owner) {
    // Nodes that are held stay live and can still be found by key, but the emptied window no
    // longer leads to them.
    for (auto& n : ct.nodes)
        if (n->live && n->owner == owner && n->references == 0) FreeNode(cache, ct, n.get());
    RootOrChildWindow(cache, ct, owner) = CacheWindow{};
}

int32_t NextOrdinal(int32_t ordinal, int step) {
    if (ordinal == kOrdinalUnknown) return kOrdinalUnknown;
    const int64_t next = static_cast<int64_t>(ordinal) + step;
    // Ordinals start at 1: a step of -1 from 1 gives 0 and so becomes unknown.
    return next < 1 ? kOrdinalUnknown : static_cast<int32_t>(next);
}

// The node of the row's record; a record the cache does not hold (any
// more) gets a node of its own, alone in its window until reads join it.
CacheNode* LocateOrAdopt(RecCache* cache, const Row* row, CacheTable& ct, CacheNode* owner) {
    if (RecCacheLocate(cache, row, ct.table)) return ct.current;
    const uint8_t* image = RowImageAt(cache->doc, row, ct.table);
    if (!image || image[0] != kStateLoaded) return nullptr;
    CacheNode* node = NewNode(cache, ct, image + 1, ImageBytes(ct), owner);
    // A count of 0 makes the node open to purging; what protects it is being set as current below.
    node->references = 0;
    const uint32_t slot = RowSlot(row, ct.table);
    node->ordinal = slot ? static_cast<int32_t>(slot) : kOrdinalUnknown;
    // For a related table the row's slot is replaced by the record's ordinal among its parent's
    // records.
    if (ct.table != cache->root) node->ordinal = RelatedOrdinal(cache, ct, owner, node->key);
    ct.current = node;
    return node;
}

}  // namespace

// Sets up one entry per table with its parent in the join tree seen from root. The answer is null
// for a bad root or when the cache object cannot be allocated.
RecCache* RecCacheCreate(DocumentRecord* doc, uint16_t root) {
    if (!doc || root == 0 || root > doc->tableCount) return nullptr;
    auto* cache = new (std::nothrow) RecCache;
    if (!cache) return nullptr;
    cache->doc = doc;
    cache->root = root;
    cache->tables.resize(doc->tableCount);
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        CacheTable& ct = cache->tables[t - 1];
        ct.table = t;
        ct.record = doc->tables[t - 1];
        ct.parent = t == root ? 0 : joins::DocGetJoinEntry(doc, root, t);
    }
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        CacheTable& ct = cache->tables[t - 1];
        if (CacheTable* parent = cache->Table(ct.parent)) {
            // The index names both the table's place in the parent's list and its window in each
            // parent node. If a parent has children 3 and 5, table 5 gets index 1.
            ct.childIndex = static_cast<uint16_t>(parent->children.size());
            parent->children.push_back(t);
        }
    }
    for (CacheTable& ct : cache->tables) {
        ct.nodes.reserve(kPreparedNodes);
        // Filled in advance so that the first reads take nodes from the free list without
        // allocating.
        for (size_t i = 0; i < kPreparedNodes; ++i) {
            ct.nodes.push_back(std::make_unique<CacheNode>());
            ct.freeNodes.push_back(ct.nodes.back().get());
        }
    }
    return cache;
}

void DocFreeTableScratch(RecCache* cache) {
    if (!cache) return;
    // The temporaries are closed while the table entries still exist.
    for (CacheTable& ct : cache->tables) CloseTableTemp(&ct);
    delete cache;
}

// Makes the node of the row's record current and returns 1; on failure current is null. The owner
// is looked up first, which can adopt nodes in the parent tables.
int RecCacheLocate(RecCache* cache, const Row* row, uint16_t table) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    const uint8_t* image = ct ? RowImageAt(cache->doc, row, table) : nullptr;
    if (!image || image[0] != kStateLoaded) {
        if (ct) ct->current = nullptr;
        return 0;
    }
    bool ok = false;
    CacheNode* owner = OwnerFor(cache, row, *ct, &ok);
    if (!ok) {
        ct->current = nullptr;
        return 0;
    }
    const std::string key = RecordKey(ct->record, image + 1, ImageBytes(*ct));
    // Avoids the index search when the row still shows the current record. The owner is compared
    // too, because one record can be related to several parents and then has a node under each.
    if (ct->current && ct->current->live && ct->current->owner == owner && ct->current->key == key) return 1;
    for (CacheNode* n = ct->keyBuckets.empty() ? nullptr : ct->keyBuckets[BucketOf(*ct, key)]; n; n = n->keyNext) {
        // A bucket also holds other keys that hash to it, so the whole key is compared.
        if (n->key == key && n->owner == owner && n->state == kStateLoaded) {
            ct->current = n;
            return 1;
        }
    }
    ct->current = nullptr;
    return 0;
}

// Returns 0 when the cache cannot answer and a read is needed, and 1 when it can; *found then says
// whether the row was filled. A result of 1 with *found false means that no record lies that way.
int RecCacheStep(RecCache* cache, Row* row, uint16_t table, int mode, bool fill, bool* found) {
    *found = false;
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    uint8_t* image = ct ? RowImageAt(cache->doc, row, table) : nullptr;
    if (!image) return 0;
    const bool forward = mode == kMoveFirst || mode == kMoveNext;
    // A row without a record has no neighbours, so this is answered without a lookup.
    if ((mode == kMoveNext || mode == kMovePrev) && image[0] == kStateNone) return 1;
    CacheLink link;
    if (mode == kMoveFirst || mode == kMoveLast) {
        bool ok = false;
        CacheNode* owner = OwnerFor(cache, row, *ct, &ok);
        if (!ok) return 0;
        CacheWindow& w = RootOrChildWindow(cache, *ct, owner);
        CacheLink& end = mode == kMoveFirst ? w.first : w.last;
        if (end.node) {
            // The stored end may have been passed by later reads: walk to the true end.
            CacheNode* n = end.node;
            while (mode == kMoveFirst ? n->prev.node : n->next.node) n = mode == kMoveFirst ? n->prev.node : n->next.node;
            end.node = n;
            // A node counts as the first or last record only if a read has reached that end. After
            // a window was read backwards from the last record, its earliest node may still have
            // unread records before it.
            if ((mode == kMoveFirst ? n->prev.mark : n->next.mark) != kEndKnown) return 0;
            link.node = n;
        } else {
            // With no node at the end, the mark alone tells a window known to be empty from one
            // not read yet.
            link = end;
        }
    } else {
        if (!RecCacheLocate(cache, row, table)) return 0;
        link = mode == kMoveNext ? ct->current->next : ct->current->prev;
    }
    // Nodes without a record are passed over.
    while (link.node && link.node->state != kStateLoaded) link = forward ? link.node->next : link.node->prev;
    if (!link.node) {
        if (link.mark != kEndKnown) return 0;
        // With fill, an empty set blanks the table in the row and counts as found; next and
        // previous leave the row as it is.
        if (fill && (mode == kMoveFirst || mode == kMoveLast)) {
            image[0] = kStateNone;
            RowSetSlot(row, table, 0);
            *found = true;
        }
        return 1;
    }
    ShowNode(cache, row, *ct, link.node);
    *found = true;
    return 1;
}

// Types 0 and 3 start a new window from the first or the last record; types 1 and 2 extend it
// forwards or backwards from the row's record. Returns 1 when records were added, 0 when there
// were none or the row's parent or reference record could not be settled, and a negative status
// when the read failed.
int RecCacheReadBatch(RecCache* cache, Row* row, uint16_t table, int type) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    if (!ct || !ct->record) return 0;
    bool ok = false;
    CacheNode* owner = OwnerFor(cache, row, *ct, &ok);
    if (!ok) return 0;
    CacheNode* reference = nullptr;
    if (type == 1 || type == 2) {
        reference = LocateOrAdopt(cache, row, *ct, owner);
        if (!reference) return 0;
    }
    BatchRequest request;
    request.type = type;
    request.referenceKey = reference ? &reference->key : nullptr;
    request.referenceOrdinal = reference ? reference->ordinal : kOrdinalUnknown;
    // Kept from read to read, so that a batch allocates nothing (its records
    // lie in the shared batch area in any case).
    thread_local BatchResult batch;
    const int status = ct->table == cache->root ? ReadTableBatch(ct->record, request, &batch)
                                                 : ReadRelatedBatch(cache, *ct, owner, request, &batch);
    // Errors come out negative whatever their sign: both 5 and -5 are returned as -5.
    if (status != 0) return status < 0 ? status : -status;

    // Done only after a successful read, so a failed one leaves the old window in place.
    if (type == 0 || type == 3) ResetWindow(cache, *ct, owner);
    // Purging inside NewNode touches this table and those below it but not the parent, so the
    // reference holds through the loop.
    CacheWindow& w = RootOrChildWindow(cache, *ct, owner);
    const bool forward = type == 0 || type == 1;
    const int step = forward ? 1 : -1;
    // An empty batch is knowledge too: the reference gets a known end on that side, or the whole
    // window is marked as known to be empty. Without the mark the next step would read again.
    if (batch.records.empty()) {
        if (reference) (forward ? reference->next : reference->prev) = CacheLink{nullptr, kEndKnown};
        else w.first = w.last = CacheLink{nullptr, kEndKnown};
        return 0;
    }
    CacheNode* firstMade = nullptr;
    CacheNode* previous = reference;
    for (size_t i = 0; i < batch.records.size(); ++i) {
        const BatchRecord& r = batch.records[i];
        // The count of -1 keeps the nodes of this batch from being purged when a later record
        // needs a node; the reference is spared as the current node.
        CacheNode* node = NewNode(cache, *ct, r.bytes, r.size, owner);
        node->ordinal = r.ordinal;
        // Ordinals that the read did not give are counted on from the neighbour: backwards from 10
        // they become 9, 8, 7.
        if (node->ordinal == kOrdinalUnknown && previous) node->ordinal = NextOrdinal(previous->ordinal, step);
        // The first node of a new window lies at the very start or end of the set, so its outer
        // side is a known end.
        if (!previous) {
            (forward ? node->prev : node->next) = CacheLink{nullptr, kEndKnown};
            (forward ? w.first : w.last) = CacheLink{node, 0};
        } else if (forward) {
            node->prev = CacheLink{previous, 0};
            previous->next = CacheLink{node, 0};
        } else {
            node->next = CacheLink{previous, 0};
            previous->prev = CacheLink{node, 0};
        }
        if (!firstMade) firstMade = node;
        previous = node;
    }
    (forward ? previous->next : previous->prev) = CacheLink{nullptr, batch.atEnd ? kEndKnown : kEndUnread};
    // When an existing window is extended, its stored end stays behind; RecCacheStep walks on from
    // there to the true one.
    if (!reference) (forward ? w.last : w.first) = CacheLink{previous, 0};
    // The new nodes lie linked one after another from the first to the last.
    for (CacheNode* node = firstMade;; node = forward ? node->next.node : node->prev.node) {
        node->references = 0;
        if (node == previous) break;
    }
    return 1;
}

// Moves the row by up to distance records, negative for backwards, and returns the signed number
// actually moved. It follows the links first and makes at most one read; *status is negative if
// that read failed.
int32_t RecCacheJump(RecCache* cache, Row* row, uint16_t table, int32_t distance, int* status) {
    *status = 0;
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    if (!ct || distance == 0) return 0;
    bool ok = false;
    CacheNode* owner = OwnerFor(cache, row, *ct, &ok);
    if (!ok || !LocateOrAdopt(cache, row, *ct, owner)) return 0;
    const bool forward = distance > 0;
    const int step = forward ? 1 : -1;
    // As far as the cache knows.
    CacheNode* at = ct->current;
    int32_t moved = 0;
    for (;;) {
        if (moved == distance) break;
        CacheLink link = forward ? at->next : at->prev;
        while (link.node && link.node->state != kStateLoaded) link = forward ? link.node->next : link.node->prev;
        if (!link.node) {
            // A known end stops the jump short: 10 asked with 4 records left returns 4.
            if (link.mark == kEndKnown) break;
            // Beyond lies unread data: one relative read from here (the
            // node read from stays while new nodes reclaim others).
            ct->current = at;
            BatchRequest request;
            request.type = 4;
            request.referenceKey = &at->key;
            // Only the rest is asked for: of 50 records with 12 stepped in the cache, 38.
            request.distance = distance - moved;
            BatchResult batch;
            if (const int r = ReadTableBatch(ct->record, request, &batch)) {
                *status = r < 0 ? r : -r;
                break;
            }
            // Nothing lies beyond, so this side is marked as the end and the next jump or step
            // needs no read.
            if (batch.records.empty() || batch.moved == 0) {
                (forward ? at->next : at->prev) = CacheLink{nullptr, kEndKnown};
                break;
            }
            CacheNode* previous = nullptr;
            CacheNode* landed = nullptr;
            std::vector<CacheNode*> made;
            for (size_t i = 0; i < batch.records.size(); ++i) {
                const BatchRecord& r = batch.records[i];
                CacheNode* node = NewNode(cache, *ct, r.bytes, r.size, at->owner);
                // The first record read lies batch.moved away from the starting node and the
                // others follow it: from ordinal 12 with 38 moved, they are 50, 51, 52.
                node->ordinal = at->ordinal == kOrdinalUnknown
                                    ? kOrdinalUnknown
                                    : NextOrdinal(at->ordinal, batch.moved + static_cast<int32_t>(i) * step);
                // The new nodes are linked to each other but not to the starting node, because the
                // records skipped between them were not read. Linking them would make a later step
                // jump over those records.
                if (previous) {
                    (forward ? previous->next : previous->prev) = CacheLink{node, 0};
                    (forward ? node->prev : node->next) = CacheLink{previous, 0};
                }
                if (!landed) landed = node;
                previous = node;
                made.push_back(node);
            }
            (forward ? previous->next : previous->prev) = CacheLink{nullptr, batch.atEnd ? kEndKnown : kEndUnread};
            for (CacheNode* node : made) node->references = 0;
            at = landed;
            // The read may move less than was asked, so its own count is added.
            moved += batch.moved;
            break;
        }
        at = link.node;
        moved += step;
    }
    // The read made the starting node current, so comparing nodes is not enough: moved also has to
    // be tested. If the read fails after some cached steps, the row still shows the last node
    // reached and the result counts those steps.
    if (at != ct->current || moved != 0) ShowNode(cache, row, *ct, at);
    return moved;
}

// Frees the nodes nobody holds, together with their related nodes in the tables below. FreeNode
// only returns nodes to the free list, so the loop over ct->nodes stays valid.
void RecCachePurge(RecCache* cache, uint16_t table) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    if (!ct) return;
    for (auto& n : ct->nodes) {
        CacheNode* node = n.get();
        if (!node->live || node == ct->current || node == ct->editNode) continue;
        // A node of a batch still being linked has -1 here and is kept.
        if (node->references == 0 || node->state != kStateLoaded) FreeNode(cache, *ct, node);
    }
}

// Empties the table and every table below it in the join tree, held nodes and the current one
// included, so the rows have to be located or read anew afterwards.
void RecCacheReleaseAll(RecCache* cache, uint16_t table) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    if (!ct) return;
    for (auto& n : ct->nodes)
        if (n->live) FreeNode(cache, *ct, n.get());
    ct->rootWindow = CacheWindow{};
    ct->current = nullptr;
    for (uint16_t child : ct->children) RecCacheReleaseAll(cache, child);
}

void RecCacheInsertRecord(RecCache* cache, const Row* row, uint16_t table) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    const uint8_t* image = ct ? RowImageAt(cache->doc, row, table) : nullptr;
    if (!image || image[0] != kStateLoaded) return;
    bool ok = false;
    CacheNode* owner = OwnerFor(cache, row, *ct, &ok);
    if (!ok) return;
    // Only a window known to end can take the record at its end: otherwise
    // the unread part of the table holds it and a later read brings it.
    CacheWindow& w = RootOrChildWindow(cache, *ct, owner);
    CacheNode* last = w.last.node;
    while (last && last->next.node) last = last->next.node;
    const bool emptyKnown = !w.first.node && !w.last.node && w.last.mark == kEndKnown;
    // Dropped before the test below, because the set of records has changed even if this window
    // does not take the new one.
    DropRelatedIndex(ct);
    if (!emptyKnown && (!last || last->next.mark != kEndKnown)) return;
    CacheNode* node = NewNode(cache, *ct, image + 1, ImageBytes(*ct), owner);
    node->references = 0;
    node->next = CacheLink{nullptr, kEndKnown};
    if (last) {
        node->prev = CacheLink{last, 0};
        last->next = CacheLink{node, 0};
        node->ordinal = NextOrdinal(last->ordinal, 1);
    } else {
        node->prev = CacheLink{nullptr, kEndKnown};
        // In a window known to be empty the record is both first and last, with ordinal 1.
        node->ordinal = 1;
        w.first = CacheLink{node, 0};
    }
    w.last = CacheLink{node, 0};
}

// Brings the nodes stored under the old key up to date, under whichever parent they hang, and
// returns 1 if there were any. The old image is needed because the row already holds the new
// values.
int RecCacheRecordChanged(RecCache* cache, const uint8_t* oldImage, const Row* row, uint16_t table) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    const uint8_t* image = ct ? RowImageAt(cache->doc, row, table) : nullptr;
    if (!image || !oldImage) return 0;
    DropRelatedIndex(ct);
    const std::string oldKey = RecordKey(ct->record, oldImage + 1, ImageBytes(*ct));
    int changed = 0;
    for (CacheNode* node : NodesOfKey(*ct, oldKey)) {
        // Taken out while the node still has its old key, then linked in again under the new one.
        KeyIndexRemove(*ct, node);
        std::memcpy(node->image.data(), image + 1, node->image.size());
        node->key = RecordKey(ct->record, node->image.data(), ImageBytes(*ct));
        // The number of live nodes is unchanged, so the index has no need for the growth test in
        // KeyIndexAdd.
        AppendToBucket(*ct, node);
        // Related records hang on the old join key: read them again.
        FreeChildWindows(cache, node, *ct);
        changed = 1;
    }
    return changed;
}

// Removes the record from each window that holds it, since it can appear under several parents.
void RecCacheRemoveRecord(RecCache* cache, const Row* row, uint16_t table) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    const uint8_t* image = ct ? RowImageAt(cache->doc, row, table) : nullptr;
    if (!image || image[0] != kStateLoaded) return;
    DropRelatedIndex(ct);
    const std::string key = RecordKey(ct->record, image + 1, ImageBytes(*ct));
    for (CacheNode* node : NodesOfKey(*ct, key)) {
        // Its neighbours close up: nothing lies between them now.
        CacheNode* before = node->prev.node;
        CacheNode* after = node->next.node;
        // Saved before FreeNode, which clears the node's links and those of its neighbours.
        const CacheLink outerPrev = node->prev, outerNext = node->next;
        FreeNode(cache, *ct, node);
        if (before && after) {
            // With A, B, C and B removed, A and C are joined directly; left cleared, the gap would
            // count as unread.
            before->next = CacheLink{after, 0};
            after->prev = CacheLink{before, 0};
        } else if (before) {
            // The last node passes its outer link on, so an end that was known stays known. A node
            // without neighbours leaves its window unknown, to be read again.
            before->next = outerNext;
        } else if (after) {
            after->prev = outerPrev;
        }
    }
}

// Counts the steps from rowA's record forwards to rowB's along the links: 0 for the same record, 2
// from the third to the fifth. The result is -1 when rowB's record lies before it, or past a gap
// or the records read so far.
int RecCacheDistance(RecCache* cache, const Row* rowA, const Row* rowB, uint16_t table) {
    CacheTable* ct = cache ? cache->Table(table) : nullptr;
    if (!ct || !RecCacheLocate(cache, rowA, table)) return -1;
    const uint8_t* image = RowImageAt(cache->doc, rowB, table);
    if (!image || image[0] != kStateLoaded) return -1;
    const std::string key = RecordKey(ct->record, image + 1, ImageBytes(*ct));
    int steps = 0;
    for (CacheNode* n = ct->current; n; n = n->next.node, ++steps)
        if (n->key == key) return steps;
    return -1;
}

}  // namespace rows
