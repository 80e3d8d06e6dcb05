/*
 * Applies accepted menu set changes to a document, keeping its map of sets in step with the places
 * that refer to a set by name. Sets passed in by raw pointer are taken over: they are stored in
 * the map or deleted when there is no map. A rename goes through the map first, then the views,
 * then the macros.
 */
#include "menu_set_store.h"

#include "document_records.h"
#include "macro_model.h"
#include "macro_references.h"
#include "menu_maps.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "view_list.h"

namespace app {

namespace {
AMenuList* Find(MenuMap* map, const std::string& name) {
    if (!map) return nullptr;
    auto found = map->find(name);
    return found == map->end() ? nullptr : found->second;
}
}  // namespace

int MenuSetRenameInViews(DocumentRecord* document, const std::string& oldName, const std::string& newName) {
    if (!document || !Neighbour().views) return 0;
    int changed = 0;
    // Views are numbered from 1, and the first null handle ends the walk.
    for (uint32_t n = 1;; ++n) {
        HGLOBAL handle = docsupport::DocGetNthView(document, n);
        if (!handle) break;
        // The layout pointer is used only between lock and unlock; a view that cannot be locked is
        // skipped.
        void* layout = GlobalLock(handle);
        const char* shown = layout ? Neighbour().views->LayoutMenuName(layout) : nullptr;
        if (shown && oldName == shown) {
            Neighbour().views->LayoutSetMenuName(layout, newName.c_str());
            ++changed;
        }
        if (layout) GlobalUnlock(handle);
    }
    return changed;
}

void MenuSetStoreNew(DocumentRecord* document, AMenuList* set) {
    MenuMap* map = DocNewNameMap(document);
    if (!map) {
        delete set;
        return;
    }
    MenuMapStore(map, set);
}

void MenuSetStoreEdited(DocumentRecord* document, const std::string& oldName, AMenuList* edited) {
    MenuMap* map = DocNewNameMap(document);
    if (!map || !edited) {
        delete edited;
        return;
    }
    // The old entry is erased before its set is deleted, so the map never holds a freed pointer.
    // The `old != edited` test keeps a set that is already in the map from being deleted and then
    // stored again.
    if (AMenuList* old = Find(map, oldName); old && old != edited) {
        map->erase(oldName);
        delete old;
    }
    MenuMapStore(map, edited);
    // `oldName` is still read after the old set is gone, so callers must not pass a reference to a
    // string inside that set or to the map's key.
    if (edited->Name() == oldName) return;
    MenuSetRenameInViews(document, oldName, edited->Name());
    if (macros::AMacroArray* list = macros::MacArray(document)) {
        macros::MacReferenceArgument argument;
        argument.name = oldName;
        argument.newName = edited->Name();
        macros::MacFindReferences(list, macros::kRenameMenu, argument);
    }
}

bool MenuSetDelete(DocumentRecord* document, const std::string& name, const std::string& defaultName) {
    MenuMap* map = DocMenuMap(document);
    AMenuList* set = Find(map, name);
    if (!set) return false;
    MenuSetRenameInViews(document, name, defaultName);
    map->erase(name);
    delete set;
    return true;
}

const AMenuList* MenuSetSource(DocumentRecord* document, const std::string& name, const std::string& builtIn1,
                               const std::string& builtIn2) {
    // The result still belongs to its map, so a caller that wants to change it must copy it first.
    if (name == builtIn1 || name == builtIn2) return Find(MenuEnsureStandardMap(), name);
    return Find(DocMenuMap(document), name);
}

}  // namespace app
