#include "fields/views_remap.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"

namespace views {

namespace {

constexpr uint32_t kNoField = 0xAAAAAAAA;
// Message 70 with this bit maps the ids only: the pass runs while the
// document still has its old fields, so nothing that depends on a field's
// type may be looked up yet (painting reads the field when it draws).
constexpr WPARAM kRemapOnly = 0x800;

// Object message 70 carries a routine of the id alone; the remap's own
// routine and its context wait here for the length of one pass.
struct PassMapping {
    ViewFieldIdMapper map = nullptr;
    void* context = nullptr;
};
PassMapping& Mapping() {
    static PassMapping mapping;
    return mapping;
}

uint32_t MapThroughPass(uint32_t fieldId) {
    if (fieldId == kNoField || !Mapping().map) return fieldId;
    return Mapping().map(fieldId, Mapping().context);
}

template <typename Visit>
void ForEachObject(LayoutRecord* l, Visit visit) {
    const uint16_t pages = l->pageCount < kMaxPages ? l->pageCount : static_cast<uint16_t>(kMaxPages);
    for (uint16_t p = 1; p <= pages; ++p) {
        LayoutPageEntry& page = p == l->currentPage ? l->current : l->pages[p - 1];
        if (!page.objects) continue;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
            if (page.objects[i].proc) visit(&page.objects[i]);
    }
}

// Bands that break on a field keep that field's id.
void RemapBreakFields(PartRecord* part) {
    if (!part) return;
    for (uint16_t b = 0; b < part->bandCount && b < kMaxBands; ++b) {
        BandEntry& band = part->bands[b];
        if (band.flags & kBandBreakField) band.breakValue = MapThroughPass(band.breakValue);
    }
    for (uint16_t c = 0; c < part->childCount && c < kMaxChildPanels; ++c) RemapBreakFields(part->children[c]);
}

void RemapLayout(LayoutRecord* l) {
    ForEachObject(l, [](ObjSlot* s) {
        ObjSend(s, kFldMsgRemapFields, kRemapOnly, reinterpret_cast<LPARAM>(&MapThroughPass));
    });
    RemapBreakFields(l->root);
    for (PartRecord& area : l->areaParts) RemapBreakFields(&area);
    // The fields the layout keeps out of data entry; a field that went leaves the list.
    if (l->fieldList) {
        LayoutFieldList kept;
        for (uint32_t id : *l->fieldList)
            if (const uint32_t mapped = MapThroughPass(id); mapped != kNoField) kept.push_back(mapped);
        *l->fieldList = std::move(kept);
    }
}

// The body's table and the tables of the repeating panels below it.
void RemapPanelTables(PartRecord* part, bool isRoot, ViewTableIdMapper map, void* context) {
    if (!part) return;
    // Table ids are below 256 (the join matrix holds no more tables).
    if ((isRoot || (part->kind & kPartKindRepeated)) && part->code >= 1 && part->code < 256)
        part->code = map(part->code, context);
    for (uint16_t c = 0; c < part->childCount && c < kMaxChildPanels; ++c)
        RemapPanelTables(part->children[c], false, map, context);
}

void FixLayout(DocumentRecord* doc, LayoutRecord* l) {
    // A body whose table went lists the document's first table, as a new
    // layout's body does; its objects on the old table already show none.
    if (l->root && l->root->code == kTableUnused && !(l->kind & kKindCrosstabBit)) l->root->code = doc->tableCount ? 1 : 0;
    ForEachObject(l, [doc](ObjSlot* s) {
        if (ObjSend(s, OM_GETTYPE) != kObjField) return;
        const auto id = static_cast<uint32_t>(ObjSend(s, OM_GETFIELD, kOmQuery, 0));
        if (id == kNoField) return;
        const FieldRecord* f = schema::FldGetById(doc, id);
        ObjSend(s, OM_GETFIELD, kOmSet, static_cast<LPARAM>(f && f->name[0] ? id : kNoField));
    });
}

bool BodyTableGone(HGLOBAL handle) {
    auto* l = handle ? static_cast<LayoutRecord*>(GlobalLock(handle)) : nullptr;
    if (!l) return false;
    const bool gone = l->root && l->root->code == kTableUnused && !(l->kind & kKindCrosstabBit);
    GlobalUnlock(handle);
    return gone;
}

std::string NameOf(HGLOBAL handle) {
    auto* l = static_cast<LayoutRecord*>(GlobalLock(handle));
    std::string name = l ? std::string(l->name, strnlen(l->name, sizeof l->name)) : std::string();
    GlobalUnlock(handle);
    return name;
}

HGLOBAL FirstLayoutWithTable(DocumentRecord* doc) {
    const uint32_t count = DocLayoutCount(doc);
    for (uint32_t n = 0; n < count; ++n)
        if (HGLOBAL h = DocLayoutAt(doc, n);
            h && !BodyTableGone(h) && app::Neighbour().privileges->UserMayViewLayout(doc, NameOf(h).c_str()))
            return h;
    return nullptr;
}

// A window whose view lost its body's table goes on with the document's
// first view that still has one, or with a default form made when none
// does; macro steps that switched to the lost view switch to its
// replacement, and the lost view is deleted. Views no window shows stay.
void ReplaceViewsWithoutTable(DocumentRecord* doc) {
    HWND client = app::App().mdiClient;
    bool anyGone = false;
    const uint32_t count = DocLayoutCount(doc);
    for (uint32_t n = 0; n < count && !anyGone; ++n) anyGone = BodyTableGone(DocLayoutAt(doc, n));
    if (!client || !anyGone) return;
    std::vector<HWND> windows;
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (!GetWindow(w, GW_OWNER)) windows.push_back(w);
    const HWND previous = app::CurrentView().window;
    std::vector<std::pair<HGLOBAL, HGLOBAL>> replaced;
    for (HWND w : windows) {
        if (!IsWindow(w)) continue;
        app::ViewMakeCurrent(w);
        auto* view = static_cast<ViewInstance*>(app::CurrentView().view);
        if (app::CurrentView().document != doc || !view || !BodyTableGone(view->layout)) continue;
        const HGLOBAL old = view->layout;
        HGLOBAL next = FirstLayoutWithTable(doc);
        if (!next && doc->tableCount) next = ViewCreateLayoutFromFields(doc, kKindForm, nullptr, nullptr);
        if (!next) continue;
        const auto activate = InstalledViewWindowServices().activateLayout;
        if (activate ? !activate(next) : (view->layout = next, false)) continue;
        bool listed = false;
        for (const auto& pair : replaced) listed = listed || pair.first == old;
        if (!listed) replaced.emplace_back(old, next);
    }
    app::ViewMakeCurrent(previous && IsWindow(previous) ? previous : nullptr);
    for (const auto& [old, next] : replaced) {
        app::Neighbour().macros->MacRenameViewReferences(doc, NameOf(old).c_str(), NameOf(next).c_str());
        LayoutDelete(doc, old);
    }
    if (!replaced.empty()) doc->changedFlags |= 0x01;
}

}  // namespace

void ViewsFixAfterRemap(DocumentRecord* doc) {
    if (!doc) return;
    ReplaceViewsWithoutTable(doc);
    const app::CurrentViewContext saved = app::CurrentView();
    const uint32_t count = DocLayoutCount(doc);
    for (uint32_t n = 0; n < count; ++n) {
        HGLOBAL handle = DocLayoutAt(doc, n);
        auto* l = handle ? static_cast<LayoutRecord*>(GlobalLock(handle)) : nullptr;
        if (!l) continue;
        // The objects read their fields from the current layout's document.
        app::CurrentView().layout = l;
        app::CurrentView().layoutHandle = handle;
        app::CurrentView().document = doc;
        FixLayout(doc, l);
        GlobalUnlock(handle);
    }
    app::CurrentView() = saved;
}

void ViewsRemapFieldIds(DocumentRecord* doc, ViewFieldIdMapper map, void* context) {
    if (!doc || !map) return;
    Mapping() = PassMapping{map, context};
    const uint32_t count = DocLayoutCount(doc);
    for (uint32_t n = 0; n < count; ++n) {
        HGLOBAL handle = DocLayoutAt(doc, n);
        auto* l = handle ? static_cast<LayoutRecord*>(GlobalLock(handle)) : nullptr;
        if (!l) continue;
        RemapLayout(l);
        GlobalUnlock(handle);
    }
    Mapping() = PassMapping{};
}

void ViewsRemapTableIds(DocumentRecord* doc, ViewTableIdMapper map, void* context) {
    if (!doc || !map) return;
    const uint32_t count = DocLayoutCount(doc);
    for (uint32_t n = 0; n < count; ++n) {
        HGLOBAL handle = DocLayoutAt(doc, n);
        auto* l = handle ? static_cast<LayoutRecord*>(GlobalLock(handle)) : nullptr;
        if (!l) continue;
        // A crosstab's body lists its own rows, not a table.
        if (!(l->kind & kKindCrosstabBit)) RemapPanelTables(l->root, true, map, context);
        GlobalUnlock(handle);
    }
}

}  // namespace views
