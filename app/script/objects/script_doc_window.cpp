#include "script_doc_window.h"

#include <string>

#include "class_protocol.h"
#include "platform/win_user.h"
#include "script_document.h"
#include "script_registry.h"

namespace app::script {

std::string ScrMakeDocWindowName(DocumentRecord* doc) {
    const std::string base = "DocumentWindow";
    AScriptDocument* document = ScrDocumentWrapper(doc, false);
    if (!document) return base;
    std::string name = base;
    for (int n = 1; document->FindChild(name); ++n) name = base + std::to_string(n);
    return name;
}

AScriptDocWindow* ScrDocWindowWrapper(HWND window, DocumentRecord* doc, bool make) {
    if (!window || !doc) return nullptr;
    auto* known = dynamic_cast<AScriptDocWindow*>(ScrWrapperOfObject(window));
    // A window that went (its handle perhaps given again) takes its wrapper.
    if (known && (!IsWindow(window) || known->OwningDocument() != doc)) {
        ScrReleaseWrapperTree(known);
        known = nullptr;
    }
    if (known || !make || !IsWindow(window)) return known;
    AScriptDocument* document = ScrDocumentWrapper(doc, true);
    auto* wrapper = new AScriptDocWindow(window, doc);
    wrapper->SetScriptName(ScrMakeDocWindowName(doc));
    wrapper->SetParent(document);
    ScrRegisterWrapper(wrapper, false);
    return wrapper;
}

uint32_t ScrDocWindowClassProc(void* context, uint32_t message, void* slot, void* block) {
    if (!ScrClassGate(context, message, static_cast<void**>(slot), block, kClassDocWindow)) return 0;
    return ScrDefaultClassProc(context, message, slot, block);
}

}  // namespace app::script
