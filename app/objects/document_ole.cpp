/*
 * Answers interface requests for a document and makes its server object, through an installed
 * factory, only when a request needs it. IUnknown is the document object itself; the other
 * interfaces come from the server object's parts or its dispatcher. The last Release deletes the
 * document object and its server object with it. The server lock counters are separate,
 * program-wide state.
 */
#include "document_ole.h"

#include <algorithm>

#include "app_state.h"
#include "platform/win_user.h"

namespace objects {

namespace {

OleServerFactory& Factory() {
    static OleServerFactory factory;
    return factory;
}

// The server object's part for `iid`; false for an interface it does not
// answer.
bool PartFor(REFIID iid, OleServerPart* part) {
    // IPersistStorage derives from IPersist, and IOleInPlaceObject from IOleWindow, so one part
    // answers both the base and the derived id.
    if (iid == ole_iid::kPersist || iid == ole_iid::kPersistStorage) *part = OleServerPart::PersistStorage;
    else if (iid == ole_iid::kDataObject) *part = OleServerPart::DataObject;
    else if (iid == ole_iid::kOleObject) *part = OleServerPart::OleObject;
    else if (iid == ole_iid::kOleWindow || iid == ole_iid::kOleInPlaceObject) *part = OleServerPart::InPlaceObject;
    else if (iid == ole_iid::kExternalConnection) *part = OleServerPart::ExternalConnection;
    else return false;
    return true;
}

}  // namespace

OleServerFactory InstallOleServerFactory(const OleServerFactory& factory) {
    const OleServerFactory before = Factory();
    Factory() = factory;
    return before;
}

ADocumentOleBase::~ADocumentOleBase() { delete server_; }

ULONG ADocumentOleBase::Release() {
    // The count starts at 1 for the creator. The result is held in a local because the member is
    // gone after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

int ADocumentOleBase::EnsureServerDoc() {
    if (server_) return 1;
    if (!Factory().makeServer) return 0;
    AOleServerDoc* made = Factory().makeServer(this, document_);
    if (!made) return 0;
    if (!made->Initialize()) {
        delete made;
        server_ = nullptr;
        return 0;
    }
    server_ = made;
    return 1;
}

HRESULT ADocumentOleBase::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    IUnknown* found = nullptr;
    OleServerPart part{};
    if (iid == IID_IUnknown) {
        found = this;
    } else if (iid == ole_iid::kDispatch) {
        if (EnsureServerDoc()) {
            // Made once and kept for later requests; without one the answer is E_NOINTERFACE.
            if (!server_->dispatcher && Factory().makeDispatcher) server_->dispatcher = Factory().makeDispatcher(this);
            found = server_->dispatcher;
        }
    } else if (PartFor(iid, &part) && EnsureServerDoc()) {
        found = server_->Part(part);
    }
    if (!found) return E_NOINTERFACE;
    // The reference is counted on the interface handed out, which need not be this object.
    found->AddRef();
    *out = found;
    return S_OK;
}

ServerLockCounters& AppServerLocks() {
    static ServerLockCounters counters;
    return counters;
}

void AppReleaseServerLock() {
    ServerLockCounters& c = AppServerLocks();
    // A release without a lock gives max(-1, 0) = 0, so a surplus call cannot hide the zero tested
    // below.
    c.locks = std::max(c.locks - 1, 0);
    c.objects = std::max(c.objects, 0);
    HWND main = app::App().mainWindow;
    if (c.locks == 0 && c.objects == 0 && main && IsWindow(main) && !c.interactive) PostMessageA(main, WM_CLOSE, 0, 0);
}

}  // namespace objects
