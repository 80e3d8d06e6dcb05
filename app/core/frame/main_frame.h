// The program's main window: an MDI frame of class "VellomarWClass" that
// takes every command, the program's private messages (child activation,
// open and print requests, the start-up arguments, the instance
// broadcast), dropped files, and remembers its placement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame_placement.h"
#include "platform/afx/afxmdi.h"

namespace app {

class BroadcastListener;
class ASmartButtBar;

// The program's private window messages.
enum FrameMessage : UINT {
    kMsgActivateChild = WM_USER + 1,
    kMsgOpenDocument = WM_USER + 2,
    kMsgPrintDocument = WM_USER + 3,
    kMsgStartupArgs = WM_USER + 4,
    kMsgEnableFrame = WM_USER + 6,
    kMsgLayoutRequest = WM_USER + 25,
    kMsgHelpContext = 1997,
    kMsgBroadcast = 1998,
};
// Open-request flags (wparam).
constexpr WPARAM kOpenFromHandle = 0x0001;   // lparam is a global memory handle of the path
constexpr WPARAM kOpenQuiet = 0x0002;        // dropped file: no message on failure
// A print request (WM_USER+3) that closes its view afterwards; without it
// the program ends once the document is printed. Bit 0 already says where
// the path is, so the close choice has a bit of its own.
constexpr WPARAM kPrintThenClose = 0x0004;
constexpr size_t kMaxDroppedPath = 343;
// Set on the frame while an OLE user-interface dialog is open (between its
// registered entry and exit messages).
constexpr char kOleUiDialogProp[] = "VlmrOleUiDialog";
// Frame timers handled for other subsystems.
constexpr UINT_PTR kCaptionHelpTimer = 2;
constexpr UINT_PTR kMailPollTimer = 44;
constexpr int kMailPollMessage = 1033;

// Makes the frame's docking window around a child window (the dialog kit's
// dockable bar, installed at start-up); null when it cannot be made.
using DockWindowMaker = CControlBar* (*)(CFrameWnd* frame, CWnd* child, LPCSTR title, DWORD style, UINT id);
void InstallDockWindowMaker(DockWindowMaker maker);

// The help context of the current view state (message 1997): find mode,
// preview, the design surface's tool and selection, a selected chart, or
// the view kind; 0 without a view.
int FrameHelpContextId();

class CFrame : public CMDIFrameWnd {
public:
    CFrame();
    ~CFrame() override;

    BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdateFrameTitle(BOOL) override {}
    void OnUpdateFrameMenu(HMENU) override {}
    // The MDI client with the frame's scroll bars and a client edge, its
    // window switching (WM_MDINEXT) refused when the dialog kit says so.
    BOOL CreateClient(LPCREATESTRUCT cs, HMENU windowMenu) override;
    // The bars' layout, then the documents' area less the docked icon bars.
    void RecalcLayout(BOOL notify = TRUE) override;

    // Every MDI child without owner agrees to end (WM_QUERYENDSESSION).
    bool QueryCloseChildren();
    // The settings-change handling of WM_WININICHANGE and WM_DEVMODECHANGE:
    // the locale is read again, changed date and time formats cached again;
    // the printer part waits (pending) while the frame is disabled or a
    // design selection is under way, until WM_ENABLE.
    void SettingsChanged(UINT message, const char* section);
    bool SettingsChangePending() const { return settingsPending_; }
    // The clock WM_COMPACTING's gate reads (milliseconds); tests set it.
    static void SetClock(std::function<uint64_t()> clock);
    // How an activated view window becomes the current view window (the
    // program installs the views' MDI activation; null: the view is made
    // current and given the focus here).
    using ViewActivator = void (*)(HWND window, bool drawMenu, bool force);
    static void SetViewActivator(ViewActivator activator);
    // The tool bar's buttons and layout for a view mode word (the current
    // layout stays when it is already the mode's).
    void SelectToolBar(uint32_t viewMode);
    ASmartButtBar* ToolBar() const { return toolBar_.get(); }
    // The frame's docking window: made on the first call around `child`
    // and docked on the side its style names (left without one); later
    // calls return the same bar. Null without a maker or when it fails.
    CControlBar* HostDocked(CWnd* child, LPCSTR title, DWORD style, UINT id);
    CControlBar* DockWindow() const { return dock_.get(); }
    int compactionsRun = 0;  // pool and heap compactions done

private:
    int OnCreateFrame();
    // Hands the caption bitmap and text to the caption bar ("DoCaption", default on).
    void StartCaptionBar();
    // Makes the tool bar, docked where it was left, with the browse layout.
    void StartToolBar();
    void OnCloseFrame();
    void OnDestroyFrame();
    void OnStartupArgs();
    LRESULT OnOpenRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintRequest(WPARAM wParam, LPARAM lParam);
    void OnActivateChild(HWND window);
    // A document window showing a view makes that view the current one.
    void MakeViewWindowCurrent(HWND window);
    // The MDI child that holds `window` (itself when it is one); null
    // outside the documents' area.
    HWND DocumentWindowOf(HWND window) const;
    void OnDropFiles(HDROP drop);
    void OnCompacting(UINT ratio);
    void OnInitMenuPopup(HMENU menu);
    // The state of every command a bar shows (the class library's update
    // pass): enabled as the dispatcher would run it, checked as the menus
    // show it, except that find mode checks only the find command.
    void OnUpdateCommandRange(CCmdUI* ui);
    void PollBroadcast();
    void OnTimer(UINT_PTR id);
    void OnEnableFrame(BOOL enabled);
    // Activation: focus that lay outside the frame goes back to the active
    // document window's view; the caption stays active while one of the
    // frame's own pop-ups is.
    LRESULT OnActivateFrame(WPARAM wParam, LPARAM lParam);
    bool OwnsPopup(HWND window) const;
    // The program's palette realised in the frame (background: for another
    // window's change); false without a palette or while realising.
    bool RealizeProgramPalette(bool background);
    // A double click on the icon of the maximised document window in the
    // menu bar closes that view; false when the point is elsewhere.
    bool OnMenuBarDoubleClick(POINT screen);
    // A context menu asked on one of the frame's bars (the status bar, an
    // icon bar): the bars to show or hide. False for a window of the
    // documents, which answer their own.
    bool OnBarContextMenu(HWND source, LPARAM point);
    LRESULT OnNotify(const NMHDR* header);
    LRESULT OnLayoutRequest(RECT* rect);
    HWND ActiveChild() const;

    DECLARE_MESSAGE_MAP()

    bool closing_ = false;
    CompactGate compactGate_;
    std::unique_ptr<BroadcastListener> listener_;
    std::unique_ptr<ASmartButtBar> toolBar_;
    std::unique_ptr<CControlBar> dock_;
    bool captionBar_ = false;
    bool settingsPending_ = false;
    // Documents of a command line with the Q switch still to be opened: a
    // failed one does not bring the start-up dialog either.
    int quietStartupOpens_ = 0;
    WNDPROC clientProc_ = nullptr;  // the MDI client's own procedure
    bool stayActive_ = false;       // the caption shows active (the frame or its pop-up is)
    int realizingPalette_ = 0;
};

}  // namespace app
