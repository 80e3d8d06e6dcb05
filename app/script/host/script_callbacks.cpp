#include "script_callbacks.h"

#include "script_document.h"
#include "script_modules.h"
#include "script_object.h"
#include "script_registry.h"

namespace app::script {

namespace {

// A document's top level is a chain: the holder of its global script, then
// the Document.
AScriptObject* TopFirst(const DocumentRecord* doc) { return ScrDocumentScriptObject(doc); }
AScriptObject* TopLast(DocumentRecord* doc) { return ScrDocumentWrapper(doc, false); }

AScriptObject* Next(DocumentRecord* doc, AScriptObject* wrapper) {
    if (wrapper == TopFirst(doc)) return TopLast(doc);
    if (wrapper == TopLast(doc)) return nullptr;
    return wrapper->nextSibling();
}

AScriptObject* Previous(DocumentRecord* doc, AScriptObject* wrapper) {
    if (wrapper == TopLast(doc)) return TopFirst(doc);
    if (wrapper == TopFirst(doc)) return nullptr;
    return wrapper->previousSibling();
}

AScriptObject* Target(DocumentRecord* doc, int request, AScriptObject* wrapper) {
    if (wrapper && !ScrWrapperLive(wrapper)) wrapper = nullptr;
    switch (request) {
    case kReqFirstChild: return wrapper ? wrapper->firstChild() : TopFirst(doc);
    case kReqLastChild: return wrapper ? wrapper->lastChild() : TopLast(doc);
    case kReqNextObject: return wrapper ? Next(doc, wrapper) : nullptr;
    case kReqPreviousObject: return wrapper ? Previous(doc, wrapper) : nullptr;
    case kReqParentObject: return wrapper ? wrapper->Parent() : nullptr;
    case kReqSelf: return wrapper;
    case kReqScriptObjectIdentity: return TopFirst(doc);
    default: return nullptr;
    }
}

}  // namespace

uint32_t ScrEngineCallback(void*, DocumentRecord* doc, int request, void* argument, void* result) {
    switch (request) {
    case kReqFirstChild:
    case kReqLastChild:
    case kReqNextObject:
    case kReqPreviousObject:
    case kReqParentObject:
    case kReqSelf:
    case kReqScriptObjectIdentity: {
        AScriptObject* target = Target(doc, request, static_cast<AScriptObject*>(argument));
        if (!target || !result) return kReqNoObject;
        *static_cast<ScrIdentity*>(result) = target->Identity();
        return 0;
    }
    case kReqModuleNames: {
        // Every object's script sees the document's globals, except the
        // globals' own.
        auto* list = new ScrModuleNameList;
        auto* wrapper = static_cast<AScriptObject*>(argument);
        if (!wrapper || wrapper != TopFirst(doc)) list->names.push_back(kGlobalsScriptName);
        *static_cast<ScrModuleNameList**>(result) = list;
        return 0;
    }
    case kReqNextModuleName: {
        auto* list = static_cast<ScrModuleNameList*>(argument);
        const char* name = list && list->position < list->names.size() ? list->names[list->position++].c_str() : nullptr;
        if (result) *static_cast<const char**>(result) = name;
        return 0;
    }
    case kReqFreeModuleNames: delete static_cast<ScrModuleNameList*>(argument); return 0;
    case kReqOpenModule: {
        const auto* r = static_cast<const ScrModuleRequest*>(argument);
        ScrModuleHandle* handle = r ? ScrOpenModule(r->wrapper, r->kind, r->write != 0) : nullptr;
        if (result) *static_cast<ScrModuleHandle**>(result) = handle;
        return 0;
    }
    case kReqModuleSize:
        if (result) *static_cast<uint32_t*>(result) = ScrModuleSize(static_cast<ScrModuleHandle*>(argument));
        return 0;
    case kReqReadModule: {
        auto* transfer = static_cast<ScrTransferRecord*>(result);
        if (transfer) transfer->done = ScrReadModule(static_cast<ScrModuleHandle*>(argument), transfer->buffer, transfer->count);
        return 0;
    }
    case kReqWriteModule: {
        auto* transfer = static_cast<ScrTransferRecord*>(result);
        if (!transfer) return kModuleWriteFailed;
        return ScrWriteModule(static_cast<ScrModuleHandle*>(argument), transfer->buffer, transfer->count, &transfer->done);
    }
    case kReqCloseModule: ScrCloseModule(static_cast<ScrModuleHandle*>(argument)); return 0;
    default: return kReqUnknown;
    }
}

}  // namespace app::script
