/*
 * Runs the MDI main frame from creation to quit, with WindowProc routing window messages and the
 * private kMsg requests to the handlers here. At WM_CREATE the class library builds the window
 * first, then OnCreateFrame adds the bars, window properties and broadcast timer; the start-up
 * arguments later become posted open requests. Commands, menu states and document opening go
 * through Commands(), views, dialogs and files mostly through Neighbour(). State is shared in
 * members and in properties set on the frame window. Closing asks the children first, and
 * OnDestroyFrame then takes the set-up down and posts the quit message.
 */
#include "main_frame.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app_object.h"
#include "app_services.h"
#include "bar_components.h"
#include "app_state.h"
#include "broadcast.h"
#include "command_line.h"
#include "command_path.h"
#include "component_forwarders.h"
#include "document_records.h"
#include "engine_start.h"
#include "icon_bar_manager.h"
#include "locale_settings.h"
#include "loop_services.h"
#include "message_box.h"
#include "name_maps.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "pending_services.h"
#include "shared_components.h"
#include "smart_butt_bar.h"
#include "outside_components.h"
#include "platform/afx/afxext.h"
#include "platform/keyio.h"
#include "platform/win_commctrl.h"
#include "platform/win_hook_types.h"
#include "platform/win_registry.h"
#include "platform/win_files.h"
#include "platform/win_mdi.h"
#include "platform/win_memory.h"
#include "platform/win_menus.h"
#include "platform/win_system.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "startup_state.h"
#include "str_helpers.h"
#include "support.h"
#include "trace.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

constexpr UINT_PTR kBroadcastTimer = 0x5B1;
constexpr UINT kBroadcastPollMs = 100;
constexpr char kMainWindowProp[] = "VlmrMainWindow";
constexpr char kActivatingProp[] = "FSActivate";
constexpr char kOleLinksProp[] = "OLELINKSERV";
constexpr int kEventDocumentOpened = 55503;

std::function<uint64_t()>& FrameClock() {
    static std::function<uint64_t()> clock = [] { return static_cast<uint64_t>(GetTickCount64()); };
    return clock;
}

// Null until SetViewActivator is called; MakeViewWindowCurrent then does the work itself.
CFrame::ViewActivator& InstalledViewActivator() {
    static CFrame::ViewActivator activator = nullptr;
    return activator;
}

// A document window whose pane (or which itself) shows a view.
bool IsViewWindow(HWND window) {
    ViewsServices* views = Neighbour().views;
    if (views->ViewGetWindowState(window)) return true;
    HWND pane = WndFindViewPane(window);
    return pane && views->ViewGetWindowState(pane);
}

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Any path whose attributes can be read counts, folders included.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A relative path taken in the folder of the current view's document (empty
// when the path is absolute or there is no such document).
std::string BesideCurrentDocument(const std::string& path) {
    if (path[0] == '/' || path[0] == '\\') return {};
    const DocumentRecord* document = CurrentView().document;
    if (!document || !document->name[0]) return {};
    // The name field need not end in a zero: strnlen stops at the field's size.
    const std::string current(document->name, strnlen(document->name, sizeof document->name));
    const size_t separator = current.find_last_of("/\\");
    if (separator == std::string::npos) return {};
    // With /data/a.doc current, b.doc becomes /data/b.doc; the + 1 keeps the separator.
    return current.substr(0, separator + 1) + path;
}

// A copy of `path` in a moveable global block, for a posted open request.
HGLOBAL PathBlock(const std::string& path) {
    // The extra byte holds the terminator, since OnOpenRequest reads the block as a C string.
    // Ownership travels with the posted message: OnOpenRequest frees the block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, path.size() + 1);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), path.c_str(), path.size() + 1);
    GlobalUnlock(block);
    return block;
}

void DestroyChildrenWithoutOwner(HWND client, bool close) {
    if (!client) return;
    // The handles are collected first, because destroying a child changes the sibling chain that
    // the GetWindow walk follows.
    std::vector<HWND> children;
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (!GetWindow(c, GW_OWNER)) children.push_back(c);
    for (HWND c : children) {
        // Closing one child may already have taken another with it.
        if (!IsWindow(c)) continue;
        // WM_CLOSE lets the child run its own closing steps, while WM_MDIDESTROY has the client
        // remove it directly. OnCloseFrame uses the first, OnDestroyFrame the second for whatever
        // is left.
        if (close) SendMessageA(c, WM_CLOSE, 0, 0);
        else SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
    }
}

// Help contexts of the view kinds in browse mode.
struct KindHelp {
    uint32_t kind;
    int help;
};
// Matched by equality with the whole kind word, not bit by bit: 6144 has an entry of its own
// although it contains the bit 2048.
constexpr KindHelp kKindHelp[] = {{16, 2504},   {32, 2506},   {64, 2508},    {272, 2507},
                                  {2048, 2511}, {6144, 2509}, {16416, 2514}, {32784, 2512}};
constexpr uint32_t kModeDesign = 0x01, kModeFind = 0x04, kModeGrid = 0x20, kModePreview = 0x40;
constexpr size_t kTipTextMax = 80;
// The MDI client numbers its children from here up, in the window list of the menu too;
// OnInitMenuPopup leaves ids from this value on alone.
constexpr UINT kFirstChildId = 0xFF00;
constexpr UINT kClientWindowId = 0xE900;
constexpr UINT kToolBarId = 0xE800;
constexpr DWORD kToolBarStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY;

// The MDI client's procedure before the frame subclassed it.
WNDPROC& ClientPreviousProc() {
    static WNDPROC previous = nullptr;
    return previous;
}

// A plain function with no frame object at hand, so it finds the previous procedure in the static
// that CreateClient filled. Returning 0 for WM_MDINEXT swallows the message; the rest goes on to
// that procedure.
LRESULT CALLBACK ClientProc(HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
    // The dialog kit refuses window cycling while a dialog owns the keyboard.
    if (message == WM_MDINEXT && !Neighbour().dialogs->AllowMdiNext(client)) return 0;
    return CallWindowProcA(ClientPreviousProc(), client, message, wParam, lParam);
}

}  // namespace

// Picks the help topic by the first test that holds: find, preview, design, a selected chart
// object, then the layout's kind. A view in both find and design mode therefore gives 3005. In
// design mode an active tool (2513) outranks a selection of two or more objects (8538). The result
// is 0 without a view or when the kind is not in the table.
int FrameHelpContextId() {
    const CurrentViewContext& c = CurrentView();
    if (!c.view) return 0;
    ViewsServices& views = *Neighbour().views;
    const uint32_t mode = views.ViewModeWord(c.view);
    if (mode & kModeFind) return 3005;
    if (mode & kModePreview) return 3006;
    if (mode & kModeDesign) {
        if (views.DesignToolActive()) return 2513;
        if (views.DesignSelectedCount() > 1) return 8538;
        return views.DesignSelectionHelpId();
    }
    if (views.ChartObjectSelected()) return 5050;
    const uint32_t kind = c.layout ? views.LayoutKindWord(c.layout) : 0;
    for (const KindHelp& k : kKindHelp)
        if (k.kind == kind) return k.help;
    return 0;
}

void CFrame::SetClock(std::function<uint64_t()> clock) {
    // An empty function brings the system's tick count back.
    FrameClock() = clock ? std::move(clock) : [] { return static_cast<uint64_t>(GetTickCount64()); };
}

void CFrame::SetViewActivator(ViewActivator activator) { InstalledViewActivator() = activator; }

// The gate gets a lambda that looks the clock up at each call, not the clock itself, so SetClock
// also takes effect on a frame that already exists.
CFrame::CFrame() : compactGate_([] { return FrameClock()(); }) {
    m_bAutoMenuEnable = FALSE;  // items stay enabled until the availability tables decide
}

CFrame::~CFrame() = default;

// Gathers what the window needs and then creates it. The menu must be loaded before Create, since
// PreCreateWindow takes it from m_hMenuDefault, and Create does not return until WM_CREATE, and so
// OnCreateFrame, has run.
BOOL CFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = resourceId;
    CString title;
    if (title.LoadString(resourceId)) {
        // The frame's string resource may hold several fields separated by newlines; only the
        // first is the title.
        const int newline = title.Find('\n');
        if (newline >= 0) title = title.Left(newline);
    }
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Not the window system's small default size: a frame that fits the
    // screen it opens on.
    RECT rect = rectDefault;
    // The stored rectangle wins if it is usable, then the computed default; rectDefault remains
    // only when the screen reports no size.
    if (screen.right > 0 && screen.bottom > 0) rect = DefaultPlacement(screen);
    if (auto stored = StoredPlacement(screen)) rect = *stored;
    HINSTANCE resources = AfxGetResourceHandle();
    m_hAccelTable = LoadAcceleratorsA(resources, MAKEINTRESOURCE(resourceId));
    m_hMenuDefault = LoadMenuA(resources, MAKEINTRESOURCE(resourceId));
    if (!Create(nullptr, title, style, rect, parent, nullptr, 0, context)) return FALSE;
    // By the class library's convention, a frame made with a creation context gets its initial
    // update later, from whoever supplied the context.
    if (!context) SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

// Makes the MDI client window and puts ClientProc in front of its procedure. The class library
// calls this while it handles the frame's WM_CREATE, so m_hWndMDIClient is set by the time
// OnCreateFrame reads it.
BOOL CFrame::CreateClient(LPCREATESTRUCT cs, HMENU windowMenu) {
    CLIENTCREATESTRUCT ccs{windowMenu, kFirstChildId};
    const DWORD scrollBars = (cs ? cs->style : 0) & (WS_HSCROLL | WS_VSCROLL);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    m_hWndMDIClient = ::CreateWindowExA(
        WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES | scrollBars, 0, 0,
        client.right, client.bottom, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kClientWindowId)),
        nullptr, &ccs);
    if (!m_hWndMDIClient) return FALSE;
    // The client has taken over the scroll bar styles; left on the frame as well, they would give
    // it a second set.
    if (scrollBars) ModifyStyle(scrollBars, 0);
    // The old procedure is kept twice: in the member, so that OnDestroyFrame can put it back, and
    // in the static for ClientProc.
    clientProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(m_hWndMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClientProc)));
    ClientPreviousProc() = clientProc_;
    return TRUE;
}

// LoadFrame passes neither a class name nor a menu to Create, so both are filled in here before
// the base class sees them. Values already present are kept.
BOOL CFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = "VellomarWClass";
    if (!cs.hMenu) cs.hMenu = m_hMenuDefault;
    return CMDIFrameWnd::PreCreateWindow(cs);
}

// A DoCaption setting of 0 leaves the caption bar out. captionBar_ keeps the hook's answer, and
// OnDestroyFrame reports the closing to the hook only if it was true.
void CFrame::StartCaptionBar() {
    if (!KeyIoReadNumber(AppSettingsHandle(), HKEY_CURRENT_USER, "General", "DoCaption", 1)) return;
    char text[64] = {};
    UtilLoadString(IDS_CAPTION_TEXT, text, sizeof text);
    HBITMAP bitmap = LoadBitmapA(App().resources, MAKEINTRESOURCE(IDB_CAPTION));
    captionBar_ = AppGetCaptionHook().FrameCreated(m_hWnd, bitmap, text);
}

void CFrame::StartToolBar() {
    SetBarComponentLoader(&LoadSharedComponent);
    // Held in a local until it is created and docked, so toolBar_ is either null or a finished
    // bar, which SelectToolBar relies on.
    auto bar = std::make_unique<ASmartButtBar>();
    if (!bar->Create(this, kToolBarStyle, kToolBarId)) return;  // the program goes on without it
    bar->SetWindowText("Action Bar");
    // Both the frame and the bar have to allow docking before DockControlBar can place the bar.
    EnableDocking(CBRS_ALIGN_ANY);
    bar->EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(bar.get(), AFX_IDW_DOCKBAR_TOP);
    toolBar_ = std::move(bar);
    // Only a borrowed pointer is handed out: the frame keeps ownership, and OnDestroyFrame sets it
    // back to null.
    SetMainToolBar(toolBar_.get());
    const CurrentViewContext& c = CurrentView();
    // Without a current view the bar is chosen for mode 0, no mode bit set.
    SelectToolBar(c.view ? Neighbour().views->ViewModeWord(c.view) : 0);
    toolBar_->RestorePosition();
    // The icon bars come at the first idle time, in the current view's context.
    SetIconBarCommandQueries([](UINT id) { return Commands().IsCommandAvailable(id); },
                             [](UINT id) { return Commands().IsCommandChecked(id); });
    IconBarManagerCreate();
}

// The class library places its docked bars and the client first; then the room the icon bars need
// is taken out of the client. The dock area is handed over in frame coordinates while the two
// adjusting calls get screen coordinates, hence the mapping there and back.
void CFrame::RecalcLayout(BOOL notify) {
    CMDIFrameWnd::RecalcLayout(notify);
    if (!m_hWndMDIClient || !IconBars()) return;
    RECT area{};
    ::GetWindowRect(m_hWndMDIClient, &area);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    IconBarSetDockArea(area);
    RECT room = area;
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&room), 2);
    IconBarAdjustForMainBar(&room);
    IconBarAdjustClientRect(&room);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&room), 2);
    // The client moves only if the rectangle changed and still has an area. Bars that leave no
    // room leave the client where the class library put it.
    if (std::memcmp(&room, &area, sizeof room) != 0 && room.right > room.left && room.bottom > room.top)
        ::MoveWindow(m_hWndMDIClient, room.left, room.top, room.right - room.left, room.bottom - room.top, TRUE);
}

namespace {
DockWindowMaker& DockMaker() {
    static DockWindowMaker maker = nullptr;
    return maker;
}

// The first match wins, so a style with all alignment bits set docks at the top. A style with none
// of the three tested bits goes to the left.
UINT DockBarIdFor(DWORD barStyle) {
    if (barStyle & CBRS_ALIGN_TOP) return AFX_IDW_DOCKBAR_TOP;
    if (barStyle & CBRS_ALIGN_RIGHT) return AFX_IDW_DOCKBAR_RIGHT;
    if (barStyle & CBRS_ALIGN_BOTTOM) return AFX_IDW_DOCKBAR_BOTTOM;
    return AFX_IDW_DOCKBAR_LEFT;
}
}  // namespace

void InstallDockWindowMaker(DockWindowMaker maker) { DockMaker() = maker; }

// Makes one docked bar for the life of the frame: a later call returns the existing bar and
// ignores its arguments. Null means that no maker is installed, the frame has no window yet, or
// the maker produced nothing. The frame owns the bar, and the caller must not delete it.
CControlBar* CFrame::HostDocked(CWnd* child, LPCSTR title, DWORD style, UINT id) {
    if (dock_) return dock_.get();
    if (!DockMaker() || !m_hWnd) return nullptr;
    dock_.reset(DockMaker()(this, child, title, style, id));
    if (!dock_) return nullptr;
    EnableDocking(CBRS_ALIGN_ANY);
    dock_->EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(dock_.get(), DockBarIdFor(dock_->GetBarStyle()));
    // Makes room for the new bar now, not at the next resize.
    RecalcLayout();
    return dock_.get();
}

void CFrame::SelectToolBar(uint32_t viewMode) {
    if (toolBar_) toolBar_->SelectForMode(viewMode);
}

// Runs once the base class has handled WM_CREATE, so the client window exists. It returns 0, which
// lets creation go on; a bar that could not be made does not stop the frame.
int CFrame::OnCreateFrame() {
    StartCaptionBar();
    StartToolBar();
    App().mainWindow = m_hWnd;
    App().mdiClient = m_hWndMDIClient;
    LocaleLoadSettings(static_cast<ExpressionSettingsRecord*>(EngineStarted().exprSettings));
    Neighbour().records->FmtBuildDefaults();
    // Size type 0 is SIZE_RESTORED, on which the class library lays the frame out again. Posted,
    // so it arrives after creation has finished.
    PostMessage(WM_SIZE, 0, 0);
    Invalidate();
    DragAcceptFiles(m_hWnd, TRUE);
    SetPropA(m_hWnd, PropName(kAtomFrameSetting), AsHandle(static_cast<intptr_t>(GetPreference(IDS_PREF_FRAME_SETTING, 1))));
    SetPropA(m_hWnd, kMainWindowProp, AsHandle(Startup().startedNormally));
    char folder[261] = {};
    if (AppGetProgramFolder(folder)) SetCurrentDirectoryA(folder);
    AppDialogLibrary().TellFrame(m_hWnd);
    // Mirror folders an earlier run of the file dialogs left behind.
    Neighbour().files->RemoveEarlierTemporaryFiles();
    // Start-up ran at the ordinary priority already (no real-time class);
    // the calls stay for platforms that honour them.
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    if (Startup().startedNormally) {
        // Only a normal start listens for broadcasts, and the timer runs only if the listener
        // opened. Without the timer PollBroadcast is never called from OnTimer.
        listener_ = std::make_unique<BroadcastListener>();
        if (listener_->Open()) SetTimer(kBroadcastTimer, kBroadcastPollMs, nullptr);
    }
    return 0;
}

// Asked of the client each time, not remembered, so the answer cannot go stale. Null without a
// client or without a child.
HWND CFrame::ActiveChild() const {
    return m_hWndMDIClient ? reinterpret_cast<HWND>(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

// Empties the listener in one timer turn. The values are posted, so their script events run from
// the message loop and cannot interrupt the reading.
void CFrame::PollBroadcast() {
    if (!listener_) return;
    while (auto value = listener_->Poll()) PostMessage(kMsgBroadcast, 0, static_cast<LPARAM>(*value));
}

// Asks the children in turn and stops at the first refusal, activating that child so the user sees
// which document holds things up. Nothing is closed here, which is why WM_QUERYENDSESSION can use
// it as well as OnCloseFrame. Without a client the answer is yes.
bool CFrame::QueryCloseChildren() {
    if (!m_hWndMDIClient) return true;
    for (HWND c = ::GetWindow(m_hWndMDIClient, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        // Owned windows inside an MDI client are the icon titles of minimised children, not
        // documents.
        if (::GetWindow(c, GW_OWNER)) continue;
        if (!::SendMessageA(c, WM_QUERYENDSESSION, 0, 0)) {
            ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(c), 0);
            return false;
        }
    }
    return true;
}

void CFrame::OnCloseFrame() {
    // The script event and the children's answers can let further messages in; this turns away a
    // second WM_CLOSE meanwhile. The flag is cleared only when a child refuses, so that the user
    // can try again.
    if (closing_) return;
    closing_ = true;
    Commands().RaiseAppScriptEvent(50000, 0);
    if (QueryCloseChildren()) {
        char folder[261] = {};
        if (AppGetProgramFolder(folder)) SetCurrentDirectoryA(folder);
        DragAcceptFiles(m_hWnd, FALSE);
        // Set before the children close, so the mark can be read on the frame during their
        // closing; WM_NCDESTROY removes it.
        SetPropA(m_hWnd, PropName(kAtomFrameClosing), AsHandle(1));
        DestroyChildrenWithoutOwner(m_hWndMDIClient, true);
        Neighbour().files->RemoveEarlierTemporaryFiles();
        DestroyWindow();
        return;
    }
    closing_ = false;
}

// Takes down what OnCreateFrame set up, while the window handle is still valid for its properties,
// timer and placement. WindowProc then passes WM_DESTROY on to the class library.
void CFrame::OnDestroyFrame() {
    if (toolBar_) {
        // The position is saved while the bar's window still exists. The bar object itself stays
        // with the frame; only the shared pointer to it is cleared.
        toolBar_->SavePosition();
        SetMainToolBar(nullptr);
    }
    IconBarDestroy();
    if (captionBar_) AppGetCaptionHook().FrameClosing(m_hWnd);
    captionBar_ = false;
    AppDialogLibrary().TellFrame(nullptr);
    KillTimer(kBroadcastTimer);
    // The mail component lets go of its handle and timer, the Internet
    // component of its temporary files.
    Neighbour().files->MailShutdown();
    Neighbour().files->NetShutdown();
    // The groupware client the document exchange started ends with the frame.
    Neighbour().files->DocInfoGroupwareUnbind();
    listener_.reset();
    RemovePropA(m_hWnd, PropName(kAtomFrameSetting));
    RemovePropA(m_hWnd, kMainWindowProp);
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement needs the length filled in beforehand.
    placement.length = sizeof placement;
    if (::GetWindowPlacement(m_hWnd, &placement)) {
        // The normal position is the restored rectangle even while the frame is maximised, so the
        // maximised state is stored beside it and a later restore still has a proper size.
        const bool maximized = (GetStyle() & WS_MAXIMIZE) != 0;
        StorePlacement(placement.rcNormalPosition, maximized);
        const RECT& r = placement.rcNormalPosition;
        Trace("placement %d %d %d %d %d", static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
              static_cast<int>(r.bottom), maximized ? 1 : 0);
    }
    // With help installed, the help engine's windows close with the program.
    if (Startup().machineSwitches & 2) AppQuitHelpEngine();
    DestroyChildrenWithoutOwner(m_hWndMDIClient, false);
    FatalMessageBox(4);
    Loop().StopScriptEngine();
    PostQuitMessage(0);
    // Child windows are destroyed after their parent's WM_DESTROY, so the client still exists
    // here. With its own procedure back, its last messages no longer pass through ClientProc.
    if (clientProc_ && ::IsWindow(m_hWndMDIClient))
        ::SetWindowLongPtrA(m_hWndMDIClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(clientProc_));
    clientProc_ = nullptr;
}

// Turns the command line into posted requests, one per document, and then enables the frame.
// Switches apply to all documents whatever their position, since the arguments are read through
// before the first request is posted.
void CFrame::OnStartupArgs() {
    const std::vector<std::string>& args = Startup().args;
    // The program's folder is current by now: relative paths name files of
    // the folder the program was started in.
    const std::string& start = Startup().startFolder;
    std::vector<std::string> documents =
        CommandLineDocuments(args, [&](const std::string& path) { return FileExists(PathInFolder(start, path)); });
    for (std::string& path : documents) path = PathInFolder(start, path);
    bool noStartupDialog = false, print = false;
    for (const std::string& a : args) {
        // A lone switch sign has no letter to read.
        if (!IsSwitch(a) || a.size() < 2) continue;
        // The cast keeps toupper defined for bytes above 127.
        const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])));
        if (first == 'Q') noStartupDialog = true;
        // Up to four characters after the switch sign. A switch reading pwd=x gives PWD= and is
        // not taken for printing, whereas p alone, or another word starting with p, is.
        std::string upper = a.substr(1, 4);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (first == 'P' && !upper.starts_with("PWD=")) print = true;
    }
    for (const std::string& path : documents) {
        HGLOBAL block = PathBlock(path);
        if (!block) continue;
        PostMessage(print ? kMsgPrintDocument : kMsgOpenDocument, kOpenFromHandle,
                    reinterpret_cast<LPARAM>(block));
        // Counted per posted request, so OnOpenRequest can tell how many of the coming block
        // requests must not bring up the start-up dialog.
        if (noStartupDialog) ++quietStartupOpens_;
        // Outside a normal start the pending opens are counted in a property on the frame. With
        // none set before, three documents raise it to 3, and OnOpenRequest lowers it after each
        // open attempt and removes it at the last.
        if (!Startup().startedNormally) {
            const intptr_t links = reinterpret_cast<intptr_t>(GetPropA(m_hWnd, kOleLinksProp));
            SetPropA(m_hWnd, kOleLinksProp, AsHandle(links + 1));
        }
    }
    // With documents named, the start-up dialog is asked for by an open that
    // fails, after its message: asked for here it would come up over that
    // message while the message waits for its answer. The hidden start's
    // mark is taken as the dialog's command would take it.
    if (!noStartupDialog) {
        if (documents.empty()) PostMessage(WM_COMMAND, CMD_FILE_STARTUP_DIALOG, 0);
        else RemovePropA(m_hWnd, "NoWilkom");
    }
    // The requests posted above wait until this handler has returned, so the frame is enabled
    // before the first is looked at. OnOpenRequest drops a block request that finds the frame
    // disabled.
    EnableWindow(TRUE);
    // The program's first activation went to the splash when there was one:
    // the frame's menus are built now that it takes over.
    AppRequestMenuRefresh();
    Trace("start-up handled");
}

// Opens the document named by a memory block (kOpenFromHandle) or by a plain string pointer. The
// pointer form has to be sent, not posted, unless the string outlives the call. Returns the
// document's child window, or 0 when nothing was opened.
LRESULT CFrame::OnOpenRequest(WPARAM wParam, LPARAM lParam) {
    // The start-up's requests are the first from a memory block.
    const bool quietStartup = (wParam & kOpenFromHandle) && quietStartupOpens_ > 0;
    if (quietStartup) --quietStartupOpens_;
    std::string path;
    if (wParam & kOpenFromHandle) {
        HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
        if (const char* text = static_cast<const char*>(GlobalLock(block))) {
            path = text;
            GlobalUnlock(block);
        }
        // The text has been copied by now. The block is freed before the enabled check, so a
        // dropped request does not leak it.
        GlobalFree(block);
        if (!IsWindowEnabled()) return 0;
    } else if (lParam) {
        path = reinterpret_cast<const char*>(lParam);
    }
    if (path.empty()) return 0;
    // The path as given comes first; only if nothing is there is it looked for beside the current
    // document.
    if (!FileExists(path)) {
        const std::string beside = BesideCurrentDocument(path);
        if (!beside.empty() && FileExists(beside)) path = beside;
    }
    HWND child = FileExists(path) ? Commands().OpenDocumentFile(path.c_str(), static_cast<UINT>(wParam)) : nullptr;
    if (child && IsWindow(child)) {
        AppAddRecentFile(path.c_str());
        Commands().RaiseDocumentScriptEvent(kEventDocumentOpened, child);
        Commands().RaiseAppScriptEvent(50001, 0);
    }
    const intptr_t links = reinterpret_cast<intptr_t>(GetPropA(m_hWnd, kOleLinksProp));
    if (links > 1) SetPropA(m_hWnd, kOleLinksProp, AsHandle(links - 1));
    else if (links == 1) RemovePropA(m_hWnd, kOleLinksProp);
    if (!child) {
        // Only a missing file is reported here; one that exists but did not open gets no message
        // from this handler.
        if (!FileExists(path) && !(wParam & kOpenQuiet))
            ShowMessageId(IDS_MSG_FILE_NOT_FOUND, MB_ICONEXCLAMATION, {MsgArg(path.c_str())});
        // With no document window to work in, the user is offered the start-up dialog, except
        // after a quiet start-up request.
        if (!ActiveChild() && !quietStartup) PostMessage(WM_COMMAND, CMD_FILE_STARTUP_DIALOG, 0);
    }
    return reinterpret_cast<LRESULT>(child);
}

// Opens through OnOpenRequest, which also takes care of the memory block. The print command is
// sent, so its handler has returned before the next command is queued: closing the document with
// kPrintThenClose, otherwise leaving the program.
LRESULT CFrame::OnPrintRequest(WPARAM wParam, LPARAM lParam) {
    const LRESULT child = OnOpenRequest(wParam, lParam);
    if (child) {
        SendMessage(WM_COMMAND, CMD_FILE_PRINT, 0);
        PostMessage(WM_COMMAND, (wParam & kPrintThenClose) ? CMD_FILE_CLOSE : CMD_FILE_EXIT, 0);
    }
    return child;
}

void CFrame::OnActivateChild(HWND window) {
    // Making a view current or activating a child can send the activation message again; the
    // property turns such nested calls away. OnDropFiles uses the same mark. Each branch has to
    // reach the RemovePropA at the end, or later activations would be ignored.
    if (GetPropA(m_hWnd, kActivatingProp)) return;
    SetPropA(m_hWnd, kActivatingProp, AsHandle(1));
    ViewsServices* views = Neighbour().views;
    if (!window) {
        // A child was deactivated: its field picker hides and nothing stays
        // active in place.
        if (CurrentView().view && views->ViewDropListAttached(CurrentView().view)) views->ViewHideFieldList();
        OleDeactivateInPlace(m_hWnd);
    } else if (::IsWindow(window) && IsViewWindow(window)) {
        // The current view follows the document window the user activated;
        // its field picker shows again at the idle turn when it is in design.
        MakeViewWindowCurrent(window);
        const void* view = CurrentView().view;
        const uint32_t mode = view ? views->ViewModeWord(view) : 0;
        // Design or grid mode asks for the picker unless find or preview is set too: 0x21 does,
        // 0x05 does not. Only the idle flag is raised here.
        if (view && views->ViewDropListAttached(view) && (mode & (kModeDesign | kModeGrid)) &&
            !(mode & (kModeFind | kModePreview)))
            App().idle.fieldPicker = true;
    } else if (::IsWindow(window)) {
        ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window), 0);
        ::SetFocus(window);
    }
    RemovePropA(m_hWnd, kActivatingProp);
}

// An installed activator takes over entirely, focus included. Without one, the focus goes to the
// current view's own window, or to the document window if there is none.
void CFrame::MakeViewWindowCurrent(HWND window) {
    if (ViewActivator activate = InstalledViewActivator()) {
        activate(window, true, false);
    } else {
        ViewMakeCurrent(window);
        ::SetFocus(CurrentView().window ? CurrentView().window : window);
    }
}

// Climbs the parents until it meets a direct child of the MDI client. The frame itself, its bars
// and windows elsewhere end at the frame or at null, and both give null.
HWND CFrame::DocumentWindowOf(HWND window) const {
    while (window && window != m_hWnd && ::GetParent(window) != m_hWndMDIClient) window = ::GetParent(window);
    return window && window != m_hWnd ? window : nullptr;
}

// Offers each file to the window under the drop point first, and opens it as a document if that
// window does not want it.
void CFrame::OnDropFiles(HDROP drop) {
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    POINT point{};
    DragQueryPoint(drop, &point);
    // Needs an open document window and asks again before each file, as handling one file may
    // close the last window.
    for (UINT i = 0; i < count && ActiveChild(); ++i) {
        // A path longer than the program takes is refused, never cut.
        if (DragQueryFileA(drop, i, nullptr, 0) > kMaxDroppedPath) continue;
        // One byte beyond the limit for the terminator, which the length asked for above does not
        // count.
        char path[kMaxDroppedPath + 1] = {};
        DragQueryFileA(drop, i, path, sizeof path);
        // DragQueryPoint reports a point in the frame's client area, but WindowFromPoint expects
        // screen coordinates.
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        HWND target = ::WindowFromPoint(screen);
        if (!target || target == m_hWnd) continue;
        // The document window the file lands in shows the current view.
        HWND document = DocumentWindowOf(target);
        if (document && IsViewWindow(document) && CurrentView().window != document &&
            CurrentView().window != WndFindViewPane(document) && !GetPropA(m_hWnd, kActivatingProp)) {
            // Marks the switch as in OnActivateChild, so the activation messages it causes do not
            // start a second one.
            SetPropA(m_hWnd, kActivatingProp, AsHandle(1));
            MakeViewWindowCurrent(document);
            RemovePropA(m_hWnd, kActivatingProp);
        }
        // A non-zero answer means the target wants the file. It then gets WM_DROPFILES with the
        // path in lParam. The path lies in a local buffer, so all three messages are sent, never
        // posted.
        if (::SendMessageA(target, kMsgLayoutRequest, reinterpret_cast<WPARAM>(drop), reinterpret_cast<LPARAM>(path)))
            ::SendMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), reinterpret_cast<LPARAM>(path));
        else
            SendMessage(kMsgOpenDocument, kOpenQuiet, reinterpret_cast<LPARAM>(path));
    }
    // The handle serves all files of the drop, so it is released once, after the loop.
    DragFinish(drop);
}

void CFrame::OnCompacting(UINT ratio) {
    // Ratio 0 is turned away before the gate is asked, so it does not use up the interval.
    if (ratio == 0 || !compactGate_.Take()) return;
    malloc_trim(0);
    ++compactionsRun;
}

// Reloads the locale settings at once, but rebuilds the cached formats only when a date or time
// format changed. The printer refresh waits while the frame is disabled or a design selection is
// active: settingsPending_ notes it, and OnEnableFrame later posts a WM_WININICHANGE that leads
// back here.
void CFrame::SettingsChanged(UINT message, const char* section) {
    App().idle.propboxSync = true;
    AppForwardSettingsChange(message, section);
    LocaleLoadSettings(static_cast<ExpressionSettingsRecord*>(EngineStarted().exprSettings));
    if (AppShortDateChanged() || AppLongDateChanged() || AppTimeFormatChanged()) {
        AppFreeCachedFormats();
        AppCacheFormats();
        Neighbour().records->FmtBuildDefaults();
        PropboxSyncSelection(1);
        if (HWND view = CurrentView().window) ::InvalidateRect(view, nullptr, TRUE);
    }
    if (IsWindowEnabled() && !Neighbour().views->DesignSelectionActive()) {
        settingsPending_ = false;
        if (message == WM_WININICHANGE || message == WM_DEVMODECHANGE) PrintRefreshDefaultPrinter(1);
    } else {
        settingsPending_ = true;
    }
}

void CFrame::OnEnableFrame(BOOL enabled) {
    // Disabling the frame took the keyboard from it (the splash's end does
    // so until the start-up is handed over). Enabled again while it is the
    // active window and nothing has the keyboard, it takes it back: without
    // a dialog to close, nothing else would give it.
    if (enabled && ::GetActiveWindow() == m_hWnd && !::GetFocus()) ::SetFocus(m_hWnd);
    // settingsPending_ is not cleared here: SettingsChanged does that when the posted message
    // arrives and finds nothing in the way.
    if (enabled && settingsPending_ && !Neighbour().views->DesignSelectionActive())
        PostMessage(WM_WININICHANGE, 0, 0);
}

LRESULT CFrame::OnActivateFrame(WPARAM wParam, LPARAM lParam) {
    const bool activated = LOWORD(wParam) != WA_INACTIVE;
    HWND focus = ::GetFocus();
    // Looked at before the base class runs, because that moves the focus into the frame and hides
    // where it was.
    const bool focusOutside = !focus || (focus != m_hWnd && !::IsChild(m_hWnd, focus));
    const LRESULT result = CMDIFrameWnd::WindowProc(WM_ACTIVATE, wParam, lParam);
    // The class library has given the frame the focus; the document window
    // the user worked in takes it back. Its view is normally current still
    // (a dialog or tool window closed): only the focus returns then, so a
    // command that is changing the view's mode is not disturbed.
    if (activated && focusOutside)
        if (HWND child = ActiveChild()) {
            HWND view = CurrentView().window;
            // If the current view lies in the active child, the focus alone is enough; otherwise
            // the full activation makes that child's view current.
            if (view && ::IsWindow(view) && DocumentWindowOf(view) == child) ::SetFocus(view);
            else OnActivateChild(child);
        }
    // When the frame loses activation, lParam names the window gaining it, and one of the frame's
    // own pop-ups keeps the caption drawn active. The flag must be set before WM_NCACTIVATE is
    // sent, since WindowProc reads it while handling that message.
    stayActive_ = activated || OwnsPopup(reinterpret_cast<HWND>(lParam));
    SendMessage(WM_NCACTIVATE, stayActive_ ? TRUE : FALSE, 0);
    return result;
}

// Follows the chain of owners, so a pop-up owned by another of the frame's pop-ups counts too.
// Null and the frame itself give false.
bool CFrame::OwnsPopup(HWND window) const {
    for (HWND w = window; w && ::IsWindow(w); w = ::GetWindow(w, GW_OWNER))
        if (::GetWindow(w, GW_OWNER) == m_hWnd) return true;
    return false;
}

bool CFrame::RealizeProgramPalette(bool background) {
    HPALETTE palette = Neighbour().views->ProgramPalette();
    if (!palette || realizingPalette_ > 0) return false;
    // Realizing a palette can send palette messages back to this frame; the counter makes such
    // nested calls return false.
    ++realizingPalette_;
    // The palette serves the current view's pane.
    const bool realized = docsupport::RealizePaletteInView(m_hWnd, palette, background);
    --realizingPalette_;
    return realized;
}

// Serves the bars only: the frame itself and everything inside the MDI client return false and get
// the default handling. The chosen item reaches the frame as an ordinary WM_COMMAND.
bool CFrame::OnBarContextMenu(HWND source, LPARAM point) {
    HWND client = App().mdiClient;
    if (!source || source == m_hWnd || !::IsChild(m_hWnd, source)) return false;
    if (client && (source == client || ::IsChild(client, source))) return false;
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCE(VBAR_BARS_MENU));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (!popup) {
        // The pop-up belongs to the loaded menu, so destroying the menu is enough.
        if (menu) ::DestroyMenu(menu);
        return false;
    }
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        ::EnableMenuItem(popup, id, MF_BYCOMMAND | (Commands().IsCommandEnabled(id) ? MF_ENABLED : MF_GRAYED));
        ::CheckMenuItem(popup, id, MF_BYCOMMAND | (Commands().IsCommandChecked(id) ? MF_CHECKED : MF_UNCHECKED));
    }
    // Asked with the keyboard: at the bar's corner.
    POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    if (point == -1) {
        RECT r{};
        ::GetWindowRect(source, &r);
        at = POINT{r.left, r.top};
    }
    if (TraceEnabled()) Trace("context menu %d at %ld %ld", VBAR_BARS_MENU, static_cast<long>(at.x), static_cast<long>(at.y));
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
    return true;
}

// Closes a maximised document when its icon in the menu bar is double-clicked. WM_MDIGETACTIVE
// fills the maximised flag through lParam. False leaves the double click to the class library.
bool CFrame::OnMenuBarDoubleClick(POINT screen) {
    BOOL maximized = FALSE;
    HWND child = m_hWndMDIClient ? reinterpret_cast<HWND>(::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0,
                                                                         reinterpret_cast<LPARAM>(&maximized)))
                                 : nullptr;
    HMENU bar = ::GetMenu(m_hWnd);
    if (!child || !maximized || !bar) return false;
    // A maximised document window lends the bar its icon as the first item.
    if (!(::GetMenuState(bar, 0, MF_BYPOSITION) & MF_BITMAP)) return false;
    RECT icon{};
    // GetMenuItemRect answers in screen coordinates, the same as the point carried by the mouse
    // message.
    if (!::GetMenuItemRect(m_hWnd, bar, 0, &icon) || !::PtInRect(&icon, screen)) return false;
    SendMessage(WM_COMMAND, CMD_FILE_CLOSE, 0);
    return true;
}

void CFrame::OnTimer(UINT_PTR id) {
    switch (id) {
    case kBroadcastTimer: PollBroadcast(); break;
    case kCaptionHelpTimer:
        // Stopped at its first tick, so the help text is cleared once.
        KillTimer(kCaptionHelpTimer);
        Neighbour().dialogs->StatusCaptionHelpClear();
        break;
    case kMailPollTimer: Neighbour().files->MailCheckInbox(kMailPollMessage); break;
    // Ids without a case go to the scripts as event 30002; a new timer of the frame therefore
    // needs its own case here.
    default: Commands().RaiseAppScriptEvent(30002, static_cast<LPARAM>(id)); break;
    }
}

// A tip asked of the frame itself: the string whose id is the control id.
LRESULT CFrame::OnNotify(const NMHDR* header) {
    if (!header || header->code != TTN_NEEDTEXTA) return 0;
    auto* tip = const_cast<NMTTDISPINFOA*>(reinterpret_cast<const NMTTDISPINFOA*>(header));
    char text[kTipTextMax + 1] = {};
    // String ids have 16 bits. A larger idFrom, such as a window handle, leaves the tip empty.
    if (App().resources && header->idFrom <= 0xFFFF)
        LoadStringA(App().resources, static_cast<UINT>(header->idFrom), text, sizeof text);
    std::memset(tip->szText, 0, sizeof tip->szText);
    // Copies at most one byte less than the field holds, so the zeroed last byte ends the text.
    std::memcpy(tip->szText, text, std::min(std::strlen(text), sizeof tip->szText - 1));
    tip->lpszText = tip->szText;
    return 0;
}

// The layout request of a bar: the rectangle less the status bar.
LRESULT CFrame::OnLayoutRequest(RECT* rect) {
    if (rect) rect->bottom -= Neighbour().dialogs->StatusBarGetHeight();
    return 1;
}

// One handler answers for the whole range of command ids, so a new command needs no entry of its
// own.
BEGIN_MESSAGE_MAP(CFrame, CMDIFrameWnd)
    ON_UPDATE_COMMAND_UI_RANGE(0, 32767, OnUpdateCommandRange)
END_MESSAGE_MAP()

void CFrame::OnUpdateCommandRange(CCmdUI* ui) {
    constexpr UINT kFindCommand = 4401;
    ui->Enable(Commands().IsCommandEnabled(ui->m_nID));
    // In find mode only the find command shows a check mark, whatever the command path says of the
    // others.
    const bool checked = Commands().CurrentViewInFindMode() ? ui->m_nID == kFindCommand
                                                            : Commands().IsCommandChecked(ui->m_nID);
    ui->SetCheck(checked ? 1 : 0);
}

// Stands in for the class library's own updating of menu items, as WindowProc does not pass the
// message on.
void CFrame::OnInitMenuPopup(HMENU menu) {
    Commands().PreparePopupMenu(menu);
    // Counted after the preparation, which may have added items.
    const int count = GetMenuItemCount(menu);
    std::string checkedIds;
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives -1 for an item that opens a nested pop-up. Having no id, it is
        // addressed by position, and it is enabled if something inside is available.
        if (id == static_cast<UINT>(-1)) {
            const bool any = Commands().PopupHasAvailable(GetSubMenu(menu, i));
            CheckMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_UNCHECKED);
            EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (any ? MF_ENABLED : MF_GRAYED));
            continue;
        }
        // These entries are the list of open document windows, whose state the MDI client keeps.
        if (id >= 0xFF00) continue;
        const bool enabled = Commands().IsCommandAvailable(id);
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
        const bool checked = Commands().IsCommandChecked(id);
        CheckMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
        if (checked) checkedIds += " " + std::to_string(id);
    }
    if (TraceEnabled()) Trace("menu popup %d items checked%s", count, checkedIds.c_str());
}

// A case that returns keeps the message from the class library; one that breaks lets the library
// see it after the frame has done its part.
LRESULT CFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const RegisteredMessages& registered = AppMessages();
    // Registered message numbers are known only at run time and cannot be case labels. The test
    // for non-zero keeps an unregistered one from matching message 0, WM_NULL.
    if (registered.oleDialogEntry && message == registered.oleDialogEntry)
        SetPropA(m_hWnd, kOleUiDialogProp, reinterpret_cast<HANDLE>(1));
    if (registered.oleDialogExit && message == registered.oleDialogExit) RemovePropA(m_hWnd, kOleUiDialogProp);
    if (registered.scriptInitComplete && message == registered.scriptInitComplete) {
        Loop().ScriptEngineStartAnswered();
        Trace("script engine start %d", Loop().ScriptEngineStartState());
        return 0;
    }
    switch (message) {
    case WM_CREATE: {
        // The base class goes first because it creates the MDI client; its -1 has to be returned
        // so that creation is abandoned.
        const LRESULT created = CMDIFrameWnd::WindowProc(message, wParam, lParam);
        return created == -1 ? -1 : OnCreateFrame();
    }
    case WM_CLOSE: OnCloseFrame(); return 0;
    case WM_DESTROY: OnDestroyFrame(); break;
    case WM_QUERYENDSESSION: return QueryCloseChildren() ? TRUE : FALSE;
    case WM_COMMAND: {
        LRESULT result = 0;
        if (Commands().DispatchCommand(m_hWnd, wParam, lParam, &result)) return result;
        break;
    }
    case WM_INITMENUPOPUP: OnInitMenuPopup(reinterpret_cast<HMENU>(wParam)); return 0;
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); return 0;
    case WM_NOTIFY: return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_SETFOCUS: {
        HWND losing = reinterpret_cast<HWND>(wParam);
        HWND child = ActiveChild();
        // The frame does not keep the keyboard while a document is open, unless it has just taken
        // it from a script dialog.
        if (child && !Neighbour().script->IsScriptDialog(losing)) ::SetFocus(child);
        return 0;
    }
    case WM_KILLFOCUS: Neighbour().script->ScriptDialogsFrameKillFocus(); break;
    case WM_CANCELMODE:
        if (HWND child = ActiveChild()) ::SendMessageA(child, WM_CANCELMODE, 0, 0);
        break;
    case WM_KEYDOWN:
        if (HWND child = ActiveChild()) {
            ::SetFocus(child);
            return ::SendMessageA(child, WM_KEYDOWN, wParam, lParam);
        }
        break;
    case WM_NCHITTEST: {
        const LRESULT hit = CMDIFrameWnd::WindowProc(message, wParam, lParam);
        // While the menu bar's idle flag is set, a hit on the bar is reported as nowhere, so a
        // click there opens no menu.
        return hit == HTMENU && App().idle.menuBar ? HTNOWHERE : hit;
    }
    case WM_NCDESTROY: RemovePropA(m_hWnd, PropName(kAtomFrameClosing)); break;
    case WM_ENABLE: OnEnableFrame(static_cast<BOOL>(wParam)); break;
    case WM_CONTEXTMENU:
        if (OnBarContextMenu(reinterpret_cast<HWND>(wParam), lParam)) return 0;
        break;
    case WM_ACTIVATEAPP:
        AppForwardActivateApp(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam));
        if (wParam) {
            AppRequestMenuRefresh();
            RealizeProgramPalette(false);
        }
        break;
    case WM_ACTIVATE: return OnActivateFrame(wParam, lParam);
    case WM_NCACTIVATE:
        // Kept active while one of the frame's own pop-ups is.
        return CMDIFrameWnd::WindowProc(message, stayActive_ ? TRUE : wParam, lParam);
    case WM_SETCURSOR:
        // TRUE ends the cursor handling, so the wait cursor is not replaced.
        if (reinterpret_cast<HWND>(wParam) == m_hWnd && Neighbour().dialogs->AppIsBusy()) {
            ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_QUERYNEWPALETTE: return RealizeProgramPalette(false) ? TRUE : FALSE;
    case WM_PALETTECHANGED: {
        HWND changer = reinterpret_cast<HWND>(wParam);
        // Answering a change made by the frame or one of its children would set off further
        // changes.
        if (changer != m_hWnd && !::IsChild(m_hWnd, changer)) RealizeProgramPalette(true);
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTMENU && OnMenuBarDoubleClick(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
        break;
    case WM_ENTERIDLE:
        // A modal dialog runs its own message loop, so the program's idle work is driven from here
        // meanwhile.
        if (wParam == MSGF_DIALOGBOX) {
            if (auto* theApp = dynamic_cast<CApp*>(AfxGetApp())) theApp->OnIdleFallback(0);
        }
        break;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return 0;
    case WM_COMPACTING: OnCompacting(static_cast<UINT>(wParam)); return 0;
    case WM_SYSCOLORCHANGE:
        if (auto* theApp = dynamic_cast<CApp*>(AfxGetApp())) theApp->RecreateButtonBrush();
        Neighbour().dialogs->StatusBarSysColorChange();
        AppForwardSysColorChange();
        break;
    case WM_MENUSELECT: {
        // Caption help follows the menu selection; a closed menu ends it.
        const UINT flags = HIWORD(wParam);
        auto* menu = reinterpret_cast<HMENU>(lParam);
        DialogKitServices* dialogs = Neighbour().dialogs;
        if (flags == 0xFFFF && !menu) dialogs->StatusCaptionHelpClear();
        else dialogs->StatusShowCommandHelp(dialogs->StatusMenuHelpId(LOWORD(wParam), flags, menu), nullptr);
        break;
    }
    case WM_WININICHANGE: SettingsChanged(message, reinterpret_cast<const char*>(lParam)); break;
    case WM_DEVMODECHANGE: SettingsChanged(message, nullptr); break;
    case kMsgActivateChild: OnActivateChild(reinterpret_cast<HWND>(lParam)); return 0;
    case kMsgOpenDocument: return OnOpenRequest(wParam, lParam);
    case kMsgPrintDocument: return OnPrintRequest(wParam, lParam);
    case kMsgStartupArgs: OnStartupArgs(); return 0;
    case kMsgEnableFrame: EnableWindow(static_cast<BOOL>(wParam)); return 0;
    case kMsgLayoutRequest: return OnLayoutRequest(reinterpret_cast<RECT*>(lParam));
    case kMsgHelpContext: return FrameHelpContextId();
    case kMsgBroadcast:
        Trace("broadcast %lu", static_cast<unsigned long>(lParam));
        Commands().RaiseAppScriptEvent(50007, lParam);
        return 0;
    default: break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

}  // namespace app
