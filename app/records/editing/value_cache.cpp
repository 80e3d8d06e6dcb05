// The view's cache of values computed for records (calculated values of
// related records), kept apart from the edit snapshot: a value stays valid
// until a field it depends on changes or its record is shown afresh.
#include <compare>
#include <map>
#include <string>

#include "joins.h"
#include "recalc.h"
#include "row_layout.h"
#include "schema.h"
#include "view_context.h"

namespace editing {

namespace {

struct CacheKey {
    // The order of the members matters: the defaulted comparison sorts by table, then record, then
    // field, so one record's values lie side by side and DropRecord can erase them as one run.
    uint16_t table;
    RecordId recordId;
    uint32_t fieldId;
    auto operator<=>(const CacheKey&) const = default;
};

struct CacheNode {
    // When false the value is stale: ValueCacheFind reports nothing, yet the node still counts
    // toward kValueCacheLimit until it is erased.
    bool active = false;
    std::vector<uint8_t> value;
};

using ValueCache = std::map<CacheKey, CacheNode>;

// A view's values and the document they were computed from.
struct ViewValues {
    // Taken from the current view when the entry is made and not updated later;
    // ValueCacheDropDocument matches on it.
    const DocumentRecord* doc = nullptr;
    ValueCache values;
};

std::map<const void*, ViewValues>& Caches() {
    static std::map<const void*, ViewValues> caches;
    return caches;
}

ValueCache* CurrentCache(bool create) {
    const void* view = app::CurrentView().view;
    if (!view) return nullptr;
    auto it = Caches().find(view);
    if (it != Caches().end()) return &it->second.values;
    if (!create) return nullptr;
    ViewValues& made = Caches()[view];
    made.doc = app::CurrentView().document;
    return &made.values;
}

void DropRecord(ValueCache* cache, uint16_t table, const RecordId& recordId) {
    // Field id 0 sorts before every other id of the same record, so the search lands on the
    // record's first value.
    auto it = cache->lower_bound(CacheKey{table, recordId, 0});
    while (it != cache->end() && it->first.table == table && it->first.recordId == recordId) it = cache->erase(it);
}

void DropInactive(ValueCache* cache) {
    std::erase_if(*cache, [](const auto& node) { return !node.second.active; });
}

}  // namespace

int ValueCacheStore(uint16_t table, const RecordId& recordId, uint32_t fieldId, const uint8_t* value, uint32_t size) {
    ValueCache* cache = CurrentCache(true);
    if (!cache || !value) return 0;
    const CacheKey key{table, recordId, fieldId};
    // Only a new key needs room; a known key is overwritten in place. This record's own values go
    // first, active or not, then the view's inactive ones, and if the cache is still full the
    // value is refused with 0.
    if (cache->size() >= kValueCacheLimit && !cache->contains(key)) {
        DropRecord(cache, table, recordId);
        if (cache->size() >= kValueCacheLimit) DropInactive(cache);
        if (cache->size() >= kValueCacheLimit) return 0;
    }
    CacheNode& node = (*cache)[key];
    node.value.assign(value, value + size);
    node.active = true;
    return 1;
}

// The result points into the map node, so it holds only until that value is stored again or its
// node is erased.
const std::vector<uint8_t>* ValueCacheFind(uint16_t table, const RecordId& recordId, uint32_t fieldId) {
    ValueCache* cache = CurrentCache(false);
    if (!cache) return nullptr;
    auto it = cache->find(CacheKey{table, recordId, fieldId});
    return it != cache->end() && it->second.active ? &it->second.value : nullptr;
}

void ValueCacheInvalidate(DocumentRecord* doc) {
    ValueCache* cache = CurrentCache(false);
    if (!cache || !doc) return;
    for (auto& [key, node] : *cache) {
        const FieldRecord* f = schema::FldGetById(doc, key.fieldId);
        // The change marks must be set before this call. A field the document no longer has counts
        // as changed.
        if (!f || (f->optionFlags & joins::kFieldChangeMark)) node.active = false;
    }
}

void ValueCacheFlush(Row* row) {
    ValueCache* cache = CurrentCache(false);
    DocumentRecord* doc = app::CurrentView().document;
    if (!cache || !doc || !row) return;
    std::erase_if(*cache, [&](const auto& node) {
        const uint16_t table = node.first.table;
        // Tested first because the table number indexes doc->tables below. Values of records other
        // than the one the row shows are kept, provided their table has an image in the row.
        if (table == 0 || table > doc->tableCount) return true;
        const uint8_t* image = rows::RowImageAt(doc, row, table);
        return !image || RecordIdOf(doc->tables[table - 1], reinterpret_cast<const RecordBuffer*>(image + 1)) ==
                             node.first.recordId;
    });
}

void ValueCacheFreeFor(const void* view) { Caches().erase(view); }

void ValueCacheDropDocument(const DocumentRecord* doc) {
    std::erase_if(Caches(), [doc](const auto& view) { return view.second.doc == doc; });
}

size_t ValueCacheActiveCount() {
    ValueCache* cache = CurrentCache(false);
    if (!cache) return 0;
    size_t n = 0;
    for (const auto& node : *cache) n += node.second.active ? 1 : 0;
    return n;
}

}  // namespace editing
