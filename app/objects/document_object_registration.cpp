/*
 * Makes a new document's script object, appends it to the collection and announces it through a
 * replaceable table of host functions. The engine is started before the wrapper is registered and
 * before its handle is fetched for the bookkeeping; absent entries are skipped.
 */
#include "document_object_registration.h"

#include <new>

namespace objects {

namespace {

ScriptDocumentHost& Host() {
    static ScriptDocumentHost host;
    return host;
}

ADocumentObject* MakeObject(DocumentRecord* doc, ADocumentCollection* owner) {
    if (Host().makeObject) return Host().makeObject(doc, owner);
    // The non-throwing form makes lack of memory a null, which the caller handles like a host's
    // refusal.
    return new (std::nothrow) ADocumentObject(doc, owner);
}

}  // namespace

ScriptDocumentHost InstallScriptDocumentHost(const ScriptDocumentHost& host) {
    // A copy, since the next line overwrites the installed table.
    const ScriptDocumentHost before = Host();
    Host() = host;
    return before;
}

void ScrDocCollectionAdd(ADocumentCollection* collection, DocumentRecord* doc) {
    if (!collection || !collection->list) return;
    ADocumentObject* object = MakeObject(doc, collection);
    if (!object) return;
    collection->list->push_back(object);
    const ScriptDocumentHost& host = Host();
    if (host.ensureEngine) host.ensureEngine();
    if (host.registerWrapper) host.registerWrapper(object, 0);
    if (!host.bookkeeping) return;
    void* engine = host.engine ? host.engine() : nullptr;
    host.bookkeeping(engine, doc, object);
    for (void* sub : object->subObjects)
        if (sub) host.bookkeeping(engine, doc, sub);
}

}  // namespace objects
