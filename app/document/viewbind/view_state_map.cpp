/*
 * Keeps a document's view data states in a vector, created on the first add and held by the
 * document as an untyped pointer. Both ways of freeing take entries out of the document's reach
 * first, so a release function that looks there no longer finds them.
 */
#include "view_state_map.h"

#include <algorithm>
#include <new>
#include <vector>

#include "found_set_binding.h"

namespace viewbind {
namespace {

struct Entry {
    DataStateWords* state;
    void* object;
    ViewStateFree release;
};
using Map = std::vector<Entry>;

Map* MapOf(DocumentRecord* doc) { return doc ? static_cast<Map*>(doc->viewDataStates) : nullptr; }

void FreeStateEntry(DocumentRecord* doc, const Entry& e) {
    BoundView* view = Services().CurrentView();
    if (view && view->state == e.state) view->state = nullptr;
    // Must precede release, which may free the state that holds the binding.
    if (e.state && e.state->binding) ViewFreeFoundSetBinding(e.state, doc);
    if (e.release) e.release(e.state, e.object);
}

}  // namespace

int DocAddViewState(DocumentRecord* doc, DataStateWords* state, void* object, ViewStateFree release) {
    if (!doc || !state) return 0;
    Map* map = MapOf(doc);
    if (!map) {
        map = new (std::nothrow) Map;
        if (!map) return 0;
        doc->viewDataStates = map;
    }
    try {
        map->push_back({state, object, release});
    } catch (const std::bad_alloc&) {
        // Nothing was stored, so the caller still owns state and object; a map created just above
        // stays, empty.
        return 0;
    }
    return 1;
}

void DocFreeViewStates(DocumentRecord* doc) {
    Map* map = MapOf(doc);
    if (!map) return;
    doc->viewDataStates = nullptr;
    for (const Entry& e : *map) FreeStateEntry(doc, e);
    delete map;
}

int DocRemoveViewState(DataStateWords* state, DocumentRecord* doc) {
    Map* map = MapOf(doc);
    if (!map) return 0;
    const auto at = std::find_if(map->begin(), map->end(), [state](const Entry& e) { return e.state == state; });
    if (at == map->end()) return 0;
    // Copied because erasing invalidates the iterator and shifts later entries into its place.
    const Entry e = *at;
    map->erase(at);
    FreeStateEntry(doc, e);
    return 1;
}

}  // namespace viewbind
