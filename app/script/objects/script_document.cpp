#include "script_document.h"

#include <cstring>
#include <string>

#include "class_protocol.h"
#include "script_registry.h"

namespace app::script {

using namespace scriptengine;

namespace {

enum DocumentProperty : uint32_t {
    kDocNumTables = 40000,
    kDocModified = 40005,
    kDocParent = 40012,
    kDocName = 40013,
    kDocFullName = 40020,
    kDocPath = 40021,
    kDocFileName = 40022,
};
constexpr uint32_t kDocModifiedBit = 0x02;

std::string DocumentFullPath(const DocumentRecord* doc) { return std::string(doc->name, strnlen(doc->name, sizeof doc->name)); }

size_t DocumentFolderEnd(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash + 1;
}

void SetDocumentInteger(ScrValueRecord* record, int16_t value) {
    record->payload.i16 = value;
    record->tag = kRecInteger;
}

}  // namespace

std::string AScriptDocument::ScriptName() const {
    if (!doc_) return {};
    const std::string path = DocumentFullPath(doc_);
    std::string name = path.substr(DocumentFolderEnd(path));
    name = name.substr(0, name.find('.'));
    return name.substr(0, kScriptNameMax);
}

ScrIdentity AScriptDocument::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = kClassDocument;
    return identity;
}

uint32_t AScriptDocument::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (!ScrClassGate(context, message, slot, block, kClassDocument)) return 0;
    if (block) {
        if (message == kMsgGetProperty) return GetProperty(context, *static_cast<ScrPropertyBlock*>(block));
        if (message == kMsgSetProperty) return SetProperty(context, *static_cast<ScrPropertyBlock*>(block));
    }
    return ScrDispatchMessage(this, context, message, slot, block);
}

uint32_t AScriptDocument::GetProperty(void* context, ScrPropertyBlock& get) {
    ScrValueRecord* record = get.record;
    if (!record) return 0;
    if (get.id == kDocParent) {
        if (AScriptObject* application = ScrApplicationWrapper()) application->StoreReference(record);
        return 0;
    }
    // A document that has gone reads as nothing.
    if (!doc_) return 0;
    const std::string path = DocumentFullPath(doc_);
    switch (get.id) {
    case kDocNumTables: SetDocumentInteger(record, static_cast<int16_t>(doc_->tableCount)); return 0;
    case kDocModified: SetDocumentInteger(record, (doc_->flags & kDocModifiedBit) ? -1 : 0); return 0;
    case kDocName: ScrMakeStringValue(context, ScriptName(), record, true); return 0;
    case kDocFullName: ScrMakeStringValue(context, path, record, true); return 0;
    case kDocPath: ScrMakeStringValue(context, path.substr(0, DocumentFolderEnd(path)), record, true); return 0;
    case kDocFileName: ScrMakeStringValue(context, path.substr(DocumentFolderEnd(path)), record, true); return 0;
    default: return ScrDispatchMessage(this, context, kMsgGetProperty, nullptr, &get);
    }
}

uint32_t AScriptDocument::SetProperty(void* context, ScrPropertyBlock& set) {
    if (set.id != kDocModified) return ScrDispatchMessage(this, context, kMsgSetProperty, nullptr, &set);
    if (doc_ && set.record) {
        const int value = set.record->tag == kRecLong ? set.record->payload.i32 : set.record->payload.i16;
        if (value & 0xFF) doc_->flags |= kDocModifiedBit;
        else doc_->flags &= ~kDocModifiedBit;
    }
    return 0;
}

ScrIdentity AScriptGlobals::Identity() {
    ScrIdentity identity = AScriptObject::Identity();
    identity.classNumber = 0;
    identity.secondNumber = 1;
    return identity;
}

AScriptDocument* ScrDocumentWrapper(DocumentRecord* doc, bool make) {
    if (!doc) return nullptr;
    if (AScriptObject* known = ScrWrapperOfObject(doc)) return dynamic_cast<AScriptDocument*>(known);
    if (!make) return nullptr;
    auto* wrapper = new AScriptDocument(doc);
    ScrRegisterWrapper(wrapper, true);
    auto* globals = new AScriptGlobals(wrapper);
    ScrRegisterWrapper(globals, true);
    wrapper->SetGlobals(globals);
    return wrapper;
}

AScriptObject* ScrDocumentScriptObject(const DocumentRecord* doc) {
    auto* wrapper = doc ? dynamic_cast<AScriptDocument*>(ScrWrapperOfObject(doc)) : nullptr;
    return wrapper ? wrapper->globals() : nullptr;
}

void ScrReleaseDocumentWrapper(DocumentRecord* doc) {
    AScriptDocument* wrapper = ScrDocumentWrapper(doc, false);
    if (!wrapper) return;
    // The document goes whole: the wrappers under it (windows, views and
    // their objects) go with it.
    if (auto* globals = static_cast<AScriptGlobals*>(wrapper->globals())) {
        globals->Forget();
        ScrReleaseWrapperTree(globals);
    }
    wrapper->Forget();
    ScrReleaseWrapperTree(wrapper);
}

uint32_t ScrDocumentClassProc(void* context, uint32_t message, void* slot, void* block) {
    auto** held = static_cast<void**>(slot);
    if (!ScrClassGate(context, message, held, block, kClassDocument)) return 0;
    if (message == kMsgFindByName) return ScrFindObjectByName(context, kClassDocument, held, static_cast<const char*>(block));
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script
