/*
 * Answers questions about a document's embedding and ends in-place editing by passing requests to
 * the script host services from Neighbour(). Items and objects stay opaque pointers here; the
 * in-place frame record is read and changed directly.
 */
#include "ole_helpers.h"

#include "neighbours.h"

namespace app {

namespace {
constexpr uint32_t kEmbeddedDocument = 0x10;
}

void* OleFindServerItem(DocumentRecord* document) {
    return document ? Neighbour().script->ServerItemOf(document) : nullptr;
}

int OleIsInPlaceDocument(DocumentRecord* document) {
    if (!document) return 0;
    ScriptHostServices* s = Neighbour().script;
    if (!(s->DocumentOleFlags(document) & kEmbeddedDocument)) return 0;
    void* item = OleFindServerItem(document);
    return item && s->ContainerShownInPlace(item) ? 1 : 0;
}

intptr_t OleItemCallRoot(void* item, intptr_t request) {
    ScriptHostServices* s = Neighbour().script;
    void* root = item;
    void* link = nullptr;
    // Climbs until an item's parent is null or the item itself. With A under B under a parentless
    // C, root ends at C and link at null.
    while (root) {
        link = s->ItemParent(root);
        if (!link || link == root) break;
        root = link;
    }
    if (void* doc = root ? s->ItemDocumentObject(root) : nullptr) return s->ForwardToDocumentObject(doc, request);
    return reinterpret_cast<intptr_t>(link);
}

int OleDeactivateInPlace(HWND window) {
    ScriptHostServices* s = Neighbour().script;
    OleInPlaceFrameRecord* frame = s->InPlaceFrameRecord(window);
    if (!frame || !frame->active || !frame->object) return 0;
    if (frame->deactivating) return 1;
    // The raised count makes a nested call for the same frame return 1.
    ++frame->deactivating;
    int result;
    if (s->ObjectUIDeactivate(frame->object) != 0 || s->ContainerRefusesDeactivation(window)) {
        result = 1;
    } else {
        // A deferred deactivation is only marked as pending, yet still reports 2.
        if (s->SiteWantsDeferredDeactivation(frame->object)) frame->deactivationPending = true;
        else s->ObjectInPlaceDeactivate(frame->object);
        result = 2;
    }
    --frame->deactivating;
    return result;
}

}  // namespace app
