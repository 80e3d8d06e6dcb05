// A new document's Document object for the script host: made when the
// document is created, put in the application's document collection and
// handed, with its sub-objects, to the script engine's bookkeeping so that
// scripts reach the document at once.
#pragma once

#include <array>
#include <vector>

#include "document_ole.h"

struct DocumentRecord;

namespace objects {

class ADocumentCollection;

// The OLE and script Document object of one document.
class ADocumentObject : public ADocumentOleBase {
public:
    ADocumentObject(DocumentRecord* doc, ADocumentCollection* owner) : owner_(owner) { document_ = doc; }
    ADocumentCollection* owner() const { return owner_; }
    // The script wrappers of the document's parts as the engine sees them,
    // each possibly absent, in their field order.
    std::array<void*, 3> subObjects{};

private:
    ADocumentCollection* owner_;
};

// The application's document collection: no list until the script host
// has set it up.
class ADocumentCollection {
public:
    std::vector<ADocumentObject*>* list = nullptr;
};

// What the registration asks of the script host.
struct ScriptDocumentHost {
    // Makes the Document object; null when it cannot be made. Without an
    // entry a plain ADocumentObject is made.
    ADocumentObject* (*makeObject)(DocumentRecord* doc, ADocumentCollection* owner) = nullptr;
    // Starts the script engine if it is not running (its answer is not used).
    bool (*ensureEngine)() = nullptr;
    // Registers the object's script wrapper (second argument 0).
    void (*registerWrapper)(ADocumentObject* object, int flags) = nullptr;
    // The script engine's handle for the bookkeeping calls.
    void* (*engine)() = nullptr;
    // The script editor's wrapper bookkeeping (its function table's entry
    // 20): engine, document, object.
    void (*bookkeeping)(void* engine, DocumentRecord* doc, void* object) = nullptr;
};
// Installs `host`; returns the one installed before.
ScriptDocumentHost InstallScriptDocumentHost(const ScriptDocumentHost& host);

// Adds `doc`'s Document object to `collection` and registers it and its
// present sub-objects; nothing without a list or when the object cannot be
// made.
void ScrDocCollectionAdd(ADocumentCollection* collection, DocumentRecord* doc);

}  // namespace objects
