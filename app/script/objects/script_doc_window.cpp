#include "script_doc_window.h"

#include <cstdint>
#include <string>

#include "class_protocol.h"
#include "neighbours.h"
#include "platform/win_user.h"
#include "script_members.h"
#include "script_document.h"
#include "script_registry.h"
#include "view_context.h"

namespace app::script {

using namespace scriptengine;

namespace {
enum DocWindowMethodId : uint32_t { kSaveViewAsJavaDocument = 55533 };

// The window's view is the current one for a method; the one current
// before comes back after it.
class ViewOfWindow {
public:
    explicit ViewOfWindow(HWND window) : previous_(CurrentView().window) { ViewMakeCurrent(window); }
    ~ViewOfWindow() {
        if (previous_ && IsWindow(previous_)) ViewMakeCurrent(previous_);
    }
    ViewOfWindow(const ViewOfWindow&) = delete;
    ViewOfWindow& operator=(const ViewOfWindow&) = delete;

private:
    HWND previous_;
};
}  // namespace

uint32_t AScriptDocWindow::Dispatch(void* context, uint32_t message, void** slot, void* block) {
    if (message == kMsgCallMethod && block) {
        auto& call = *static_cast<ScrMethodBlock*>(block);
        if ((call.id & ~kMethodMark) == kSaveViewAsJavaDocument) {
            SaveViewToWeb(call);
            return 0;
        }
    }
    return AScriptWindow::Dispatch(context, message, slot, block);
}

// Path, user name and password from record 0 (no result). Only "ftp://"
// and "http://" locations are stored; the component reports its own
// failures, so the script sees none.
void AScriptDocWindow::SaveViewToWeb(ScrMethodBlock& call) {
    if (!call.records || call.count < 1) return;
    const std::string path = ScrArgumentText(call.records[0]);
    if (path.empty()) return;
    const std::string user = call.count >= 2 ? ScrArgumentText(call.records[1]) : std::string();
    const std::string password = call.count >= 3 ? ScrArgumentText(call.records[2]) : std::string();
    ViewOfWindow current(window_);
    Neighbour().files->InternetSaveView(path.c_str(), user.c_str(), password.c_str());
}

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
