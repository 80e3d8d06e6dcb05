/*
 * Opens a document's view windows and handles the commands and the close that reach them.
 * DocOpenViewWindow makes the window and its ViewInstance, gives the instance a document and a
 * layout, makes it current and then passes window, document and instance to DocWindowInit. Later
 * messages come back through ViewWindowHandler, which for a close and for most commands first
 * looks up the window's instance. The form services kept here are optional, so each pointer is
 * tested before its call.
 */
#include "window/view_window.h"

#include "app_state.h"
#include "child_window.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "message_box.h"
#include "model/view_records.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "trace.h"
#include "view_step.h"
#include "view_context.h"
#include "window/view_list_commands.h"
#include "VLMRES_ids.h"

namespace views {
namespace {

// The exchange flow commands; the window keeps the chosen entry's index.
constexpr UINT kFlowCommandFirst = 4650, kFlowCommandLast = 4689;
// Holds the command's distance from the first flow command: 4652 is stored as 2.
constexpr char kFlowProperty[] = "VXFlow";

CMDIFrameWnd* MainFrame() {
    // FromHandlePermanent finds only a CWnd already attached to the handle and makes no temporary
    // one; the class check below guards the static_cast.
    CWnd* main = CWnd::FromHandlePermanent(app::App().mainWindow);
    if (!main) main = AfxGetMainWnd();
    return main && main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(main) : nullptr;
}

// The view a window shows after a view command, for the trace.
void TraceShownView(HWND child, UINT command) {
    HGLOBAL instance = ViewGetWindowState(child);
    const auto* v = instance ? static_cast<const ViewInstance*>(GlobalLock(instance)) : nullptr;
    const auto* l = v && v->layout ? static_cast<const LayoutRecord*>(GlobalLock(v->layout)) : nullptr;
    app::Trace("view command %u shows %s", command, l ? l->name : "");
    // The layout handle is read through v, so this unlock has to come before the instance's.
    if (l) GlobalUnlock(v->layout);
    if (instance) GlobalUnlock(instance);
}

class ViewWindowHandler : public app::ChildViewServices {
public:
    // True means the message is dealt with and *result is its answer; false leaves it to the child
    // window.
    bool ViewWndHandleMessage(HWND child, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        // The view commands of a document window go to its pane.
        if (message == WM_COMMAND && LOWORD(wparam) >= kFlowCommandFirst && LOWORD(wparam) <= kFlowCommandLast) {
            // The exchange flow the user chose, asked for by the document-exchange side.
            SetPropA(child, kFlowProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(LOWORD(wparam) - kFlowCommandFirst)));
            *result = 0;
            return true;
        }
        if (message == WM_COMMAND) {
            HWND pane = GetDlgItem(child, app::kViewPaneId);
            // Without a pane or an instance there is nothing to act on, so the child keeps the
            // command.
            if (!pane || !ViewGetWindowState(child)) return false;
            *result = 0;
            // The view list commands are tried first, then the step commands; what neither takes
            // is sent on to the pane, whose answer becomes the result.
            if (ViewListCommand(child, LOWORD(wparam), result) || app::ViewStepCommand(child, LOWORD(wparam))) {
                if (app::TraceEnabled()) TraceShownView(child, LOWORD(wparam));
                return true;
            }
            *result = SendMessageA(pane, WM_COMMAND, wparam, lparam);
            return true;
        }
        if (message != WM_CLOSE || !ViewGetWindowState(child)) return false;
        *result = 0;
        // Refused: the window stays. Closed: the child destroys itself.
        if (!ViewCloseQuery(child)) return true;
        // A close that fails after the user agreed also counts as handled, so the window stays
        // open with its view.
        if (ViewCloseWindow(child) == 0) return true;
        if (app::TraceEnabled()) app::Trace("view window closed, %u left", ViewInstanceCount());
        return false;
    }
    // True when the window is closed or held no instance to begin with. The hidden view is made
    // current for the time of the close.
    bool CloseHiddenView(HWND hidden) override {
        if (!ViewGetWindowState(hidden)) return true;
        app::ViewMakeCurrent(hidden);
        const bool closed = ViewCloseWindow(hidden) != 0;
        // The active document window's view is current again.
        HWND client = app::App().mdiClient;
        app::ViewMakeCurrent(client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr);
        return closed;
    }
};

// A function-local static is built on first use, so services can be installed at any point of
// start-up.
ViewFormServices& FormServices() {
    static ViewFormServices services;
    return services;
}

}  // namespace

// Replaces both pointers at once; to change one, start from a copy of InstalledViewFormServices().
void InstallViewFormServices(const ViewFormServices& services) { FormServices() = services; }
const ViewFormServices& InstalledViewFormServices() { return FormServices(); }

// The block lies inside the window object, so the pointer given out is good only while that object
// lives.
HWND ViewCreateChildWindow(bool visible, app::DocWindowData** block) {
    if (visible) {
        CMDIFrameWnd* frame = MainFrame();
        if (!frame) return nullptr;
        auto* child = new app::CChild;
        if (!child->CreateInFrame(frame, true)) return nullptr;  // deleted itself
        if (block) *block = &child->data;
        return child->m_hWnd;
    }
    if (!app::App().mdiClient) return nullptr;
    auto* hidden = new app::AHiddenWnd;
    if (!hidden->CreateInClient(app::App().mdiClient)) {
        if (hidden->m_hWnd) hidden->DestroyWindow();  // deletes itself
        else delete hidden;
        return nullptr;
    }
    if (block) *block = &hidden->data;
    return hidden->m_hWnd;
}

void CloseNewWindow(HWND window, bool visible) {
    if (visible) SendMessageA(window, WM_CLOSE, 0, 0);
    // WM_CLOSE may already have destroyed the window, hence the IsWindow test; a hidden window
    // comes straight here.
    if (IsWindow(window)) DestroyWindow(window);
}

HWND DocOpenViewWindow(DocumentRecord* document, bool visible, const char* title) {
    // Comes before the window is made, so that the handler is in place for its messages.
    InstallViewWindowHandling();
    app::DocWindowData* block = nullptr;
    HWND window = ViewCreateChildWindow(visible, &block);
    HGLOBAL instance = window ? ViewInstanceCreate(window) : nullptr;
    // One test covers both failures, as the instance is also null when there is no window.
    if (!instance) {
        if (window) CloseNewWindow(window, visible);
        app::ShowMessageId(IDS_MSG_LOW_MEMORY_2, MB_ICONHAND, {});
        return nullptr;
    }
    if (auto* v = static_cast<ViewInstance*>(GlobalLock(instance))) {
        v->document = document;
        // The view the document was saved showing, else its first.
        const uint32_t count = DocLayoutCount(document);
        // currentViewNumber counts from 1, with 0 for none. With five layouts, 3 gives index 2,
        // while 0 or 7 falls back to index 0.
        const uint32_t shown = document && document->currentViewNumber && document->currentViewNumber <= count
                                   ? document->currentViewNumber - 1u
                                   : 0u;
        v->layout = count ? DocLayoutAt(document, shown) : nullptr;
        // A document without a view gets the default form over its fields.
        if (!v->layout && document && FormServices().buildDefaultLayout)
            v->layout = FormServices().buildDefaultLayout(document, title);
        // A report made as columns is edited column by column from the start.
        if (auto* l = v->layout ? static_cast<LayoutRecord*>(GlobalLock(v->layout)) : nullptr) {
            if (l->root && (l->root->kind & kPanelKindColumnar)) v->options |= kViewOptPlacementList;
            GlobalUnlock(v->layout);
        }
        // Runs while the instance is still locked, with its document, layout and options already
        // set.
        if (const auto create = InstalledViewDataStateServices().create) create(v, document);
        GlobalUnlock(instance);
    }
    // The new view becomes current before prepareRecord runs; the instance is unlocked for this
    // step and locked again after it.
    app::ViewMakeCurrent(window);
    if (FormServices().prepareRecord)
        if (auto* v = static_cast<ViewInstance*>(GlobalLock(instance))) {
            FormServices().prepareRecord(v);
            GlobalUnlock(instance);
        }
    app::DocWindowInit(window, document, instance, block);
    // The pane lays its scroll bars out for the view it now shows.
    if (HWND pane = GetDlgItem(window, app::kViewPaneId)) {
        RECT r{};
        GetClientRect(pane, &r);
        // A client rectangle starts at 0,0, so right and bottom are the width and height WM_SIZE
        // expects. The size is unchanged; the message only makes the pane work out its layout
        // again.
        SendMessageA(pane, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    }
    return window;
}

void InstallViewWindowHandling() {
    // Static because a pointer to it is handed over; repeated calls pass the same object.
    static ViewWindowHandler handler;
    app::InstallChildViews(&handler);
}

}  // namespace views
