#include "shown_memos.h"

#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "editing_internal.h"
#include "view_context.h"

namespace editing {

namespace {

// A view shows a few records at a time: past this many stamps the view's
// list starts again (a record shown since is remembered anew; one not shown
// since is compared with its values as the edit begins).
constexpr size_t kShownLimit = 1024;

struct ShownKey {
    uint16_t place;  // the alias group (0x8000 | group) or the table
    RecordId recordId;
    uint16_t field;
    auto operator<=>(const ShownKey&) const = default;
};

struct ShownStamp {
    uint8_t bytes[16];
};

struct ViewStamps {
    const DocumentRecord* doc = nullptr;
    std::map<ShownKey, ShownStamp> stamps;
};

std::map<const void*, ViewStamps>& Views() {
    static std::map<const void*, ViewStamps> views;
    return views;
}

// Places of one alias group share their records' stamps: they show one file.
uint16_t PlaceOf(const DocumentRecord* doc, uint16_t table) {
    if (!doc || table == 0 || table > doc->tableCount) return table;
    const uint8_t group = AliasGroup(doc->tables[table - 1]);
    return group ? static_cast<uint16_t>(0x8000 | group) : table;
}

ViewStamps* CurrentStamps(const DocumentRecord* doc, bool create) {
    const void* view = app::CurrentView().view;
    if (!view || !doc) return nullptr;
    auto it = Views().find(view);
    if (it != Views().end() && it->second.doc != doc) {
        if (!create) return nullptr;
        it->second = ViewStamps{};
    }
    if (it == Views().end()) {
        if (!create) return nullptr;
        it = Views().emplace(view, ViewStamps{}).first;
    }
    it->second.doc = doc;
    return &it->second;
}

}  // namespace

void ShownMemoRemember(const DocumentRecord* doc, uint16_t table, const RecordId& recordId, uint16_t field,
                       const uint8_t* stamp) {
    ViewStamps* v = IsStoredId(recordId) ? CurrentStamps(doc, true) : nullptr;
    if (!v || !stamp) return;
    if (v->stamps.size() >= kShownLimit) v->stamps.clear();
    ShownStamp& s = v->stamps[ShownKey{PlaceOf(doc, table), recordId, field}];
    std::memcpy(s.bytes, stamp, sizeof s.bytes);
}

void ShownMemoStampsInto(const DocumentRecord* doc, uint16_t table, TableEdit* e) {
    ViewStamps* v = CurrentStamps(doc, false);
    if (!v || !e || table == 0 || table > doc->tableCount) return;
    const TableRecord* t = doc->tables[table - 1];
    const RecordId recordId = RecordIdOf(t, e->Record());
    for (uint16_t i = 0; i < t->fieldCount && i < e->fields.size(); ++i) {
        auto it = v->stamps.find(ShownKey{PlaceOf(doc, table), recordId, i});
        if (it != v->stamps.end()) std::memcpy(e->fields[i].stamp, it->second.bytes, sizeof it->second.bytes);
    }
}

void ShownMemoForget(const DocumentRecord* doc, uint16_t table, const RecordId& recordId) {
    const uint16_t place = PlaceOf(doc, table);
    for (auto& [view, v] : Views()) {
        if (v.doc != doc) continue;
        auto it = v.stamps.lower_bound(ShownKey{place, recordId, 0});
        while (it != v.stamps.end() && it->first.place == place && it->first.recordId == recordId)
            it = v.stamps.erase(it);
    }
}

void ShownMemoFreeFor(const void* view) { Views().erase(view); }

}  // namespace editing
