// The document child window: an MDI child of the main frame whose only
// child is the view pane (id 666, property "RARERizo" naming its owner),
// and the hidden window that holds a view without a window on screen.
#pragma once

#include <string>

#include "platform/afx/afxmdi.h"
#include "platform/afx/afxwin.h"
#include "window_title.h"

struct DocumentRecord;

namespace app {

// The document child class the application registers.
inline constexpr char kChildClass[] = "FFchild";
inline constexpr int kViewPaneId = 666;
inline constexpr char kViewPaneClass[] = "REVovaRurid";
inline constexpr char kPaneOwnerProp[] = "RARERizo";
inline constexpr char kNextFocusProp[] = "NextFocus";
// Child properties the views and the routing keep; they go with the child.
inline constexpr char kRoutingStepProp[] = "VXFlow";
inline constexpr char kSneakPreviewProp[] = "SneakPreview";
inline constexpr char kScriptEditorProp[] = "hIDE";
// Escape in a view asks the frame for this command.
inline constexpr UINT kCmdViewEscape = 5550;
// The frame's Internet open request, passed on by the child.
inline constexpr UINT kMsgInternetOpen = WM_USER + 15;
// Off (wParam 0) defers the view's redrawing, on ends that (the pane's own).
inline constexpr UINT kMsgViewSetRedraw = WM_USER + 8;

// What a document window knows of its document (the window data block).
struct DocWindowData {
    DocumentRecord* document = nullptr;
    HWND window = nullptr;
    void* view = nullptr;
    // Called once when the window goes (the document's owner frees it).
    void (*closed)(DocWindowData*) = nullptr;
    void* owner = nullptr;
};

// The views' handling of a document window's messages (the mode handlers
// and the view commands); without the views nothing takes them.
class ChildViewServices {
public:
    virtual ~ChildViewServices() = default;
    // True when the views took the message (result set).
    virtual bool ViewWndHandleMessage(HWND /*child*/, UINT /*message*/, WPARAM, LPARAM, LRESULT* /*result*/) {
        return false;
    }
    // Closes the view of a hidden view window; false keeps the window (its
    // record could not be left).
    virtual bool CloseHiddenView(HWND /*hidden*/) { return true; }
};
ChildViewServices& ChildViews();
// Installs the services (not owned; null restores the default).
void InstallChildViews(ChildViewServices* services);

// The view tab bar every document window carries (id 30 across the top,
// the view pane below it while it shows); without the hook a window has none.
inline constexpr int kViewTabBarId = 30;
struct ChildTabBarHooks {
    HWND (*create)(HWND child) = nullptr;
};
ChildTabBarHooks& ChildTabBar();

class CChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChild)
public:
    CChild() = default;
    // Creates the child in the frame's MDI client; false on failure (the
    // object then deletes itself).
    bool CreateInFrame(CMDIFrameWnd* frame, bool visible);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdateFrameMenu(HMENU alternateMenu) override;
    void PostNcDestroy() override;
    // Whether the view pane holds a view.
    bool HoldsView() const;

    DocWindowData data;
    HWND pane = nullptr;
private:
    void LayoutPane();
    LRESULT OnChildCommand(WPARAM wParam, LPARAM lParam);
    bool askingPane_ = false;
    bool shown_ = false;  // made visible: a document window on the screen
};

// A view's window off screen: the pane as a hidden 10x10 child of the MDI
// client.
class AHiddenWnd : public CWnd {
public:
    bool CreateInClient(HWND client);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }
    DocWindowData data;
    HWND pane = nullptr;
};

// Registers the pane class unless the views have registered theirs.
bool RegisterViewPaneClass();
// The window data of a document window (the child or the hidden window).
DocWindowData* DocWindowDataOf(HWND window);

// A document window's caption: the document's file name and the name of
// the view the window shows.
std::string DocWindowTitle(HWND window);

// Stores document, window and view in the block, titles the window and
// marks the window as the document's.
void DocWindowInit(HWND window, DocumentRecord* doc, void* view, DocWindowData* block);

}  // namespace app
