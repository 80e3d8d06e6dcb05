/*
 * Takes the application object from construction through start-up, message loop and exit.
 * InitApplication must bind the dialog library and register the window classes before InitInstance
 * can build the frame. From then on a message passes PreTranslateMessage and the chain in
 * RunFilters, where the first filter to claim it ends the walk, while OnIdle works off pending
 * jobs one per call. The filters, the pump and the idle tasks share the main window, the idle
 * flags and the script outcomes through App(), so the order of tests in each of them decides who
 * acts first.
 */
#include "app_object.h"

#include <cstring>
#include <thread>

#include "app_services.h"
#include "app_state.h"
#include "doc_file.h"
#include "engine_start.h"
#include "handle_list.h"
#include "loop_services.h"
#include "pending_services.h"
#include "main_frame.h"
#include "message_box.h"
#include "name_maps.h"
#include "neighbours.h"
#include "outside_components.h"
#include "platform/qrctl01.h"
#include "platform/win_clipboard.h"
#include "platform/win_commctrl.h"
#include "platform/win_gdi.h"
#include "platform/win_mdi.h"
#include "platform/win_memory.h"
#include "platform/win_menus.h"
#include "platform/win_registry.h"
#include "platform/win_system.h"
#include "preferences.h"
#include "startup_state.h"
#include "trace.h"
#include "view_context.h"
#include "vlmrexpr.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

// Set by the constructor; the destructor clears it only if it still points at the dying object, so
// a later instance keeps its registration.
CApp* theApp = nullptr;

// The range runs from WM_KEYDOWN (0x100) past WM_SYSDEADCHAR (0x107), so plain keys and Alt
// combinations both count.
bool IsKeyboardMessage(UINT message) { return message >= 0x100 && message <= 0x108; }

// One start-up expression record: u32 0, value type, length, 8 zero bytes,
// u16 code length, code.
constexpr size_t kExpressionHead = 22;
// The document file's shared read buffer, reserved at start.
constexpr uint32_t kSharedReadBuffer = 0x8000;

// Copies bytes instead of storing through a cast pointer, because the second record starts right
// after the first one's code and may lie at an odd address.
void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void PutU16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }

// Returns zero on failure. The icons come from the resource module, while AfxWndProc is the window
// procedure, so that the class library can route messages to its window objects.
ATOM RegisterFrameClass(HINSTANCE resources, LPCSTR name, UINT style, int extra, int icon, int smallIcon,
                        HCURSOR cursor, HBRUSH background) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = AfxWndProc;
    wc.cbWndExtra = extra;
    wc.hInstance = nullptr;
    wc.hIcon = LoadIconA(resources, MAKEINTRESOURCE(icon));
    wc.hIconSm = LoadIconA(resources, MAKEINTRESOURCE(smallIcon));
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc);
}

}  // namespace

CApp* TheApp() { return theApp; }

bool RegisterProgramWindowClasses(const char* childClass) {
    HINSTANCE resources = App().resources;
    // System colours are passed as index plus one, as the window class structure requires; a plain
    // index of 0 would read as no brush.
    if (!RegisterFrameClass(resources, "VellomarWClass", 0, 14, IDI_FRAME, IDI_FRAME_SMALL,
                            LoadCursorA(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1)))
        return false;
    // Without CS_DBLCLKS the child windows would get no double-click messages. The null class
    // cursor leaves it to the window to set a pointer of its own.
    return RegisterFrameClass(resources, childClass, CS_DBLCLKS, 0, IDI_CHILD, IDI_CHILD_SMALL, nullptr,
                              reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)) != 0;
}

// The single set is made on the first call and holds zeros until InitApplication registers the
// names.
RegisteredMessages& AppMessages() {
    static RegisteredMessages messages;
    return messages;
}

CApp::CApp() : CWinApp("Vellomar") {
    theApp = this;
    // Start-up keeps its ordinary priority (no real-time class).
    RecreateButtonBrush();
    App().idle = IdleFlags{};
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the size is filled in first. On failure the header's defaults
    // stand: newShell true, the other two false.
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version)) {
        // Platform 1 is the Windows 95 family, 0 is Win32s and 2 is NT. NT 3.51 therefore gives
        // newShell false, while NT 4.0 and Windows 95 give true.
        windows95Family = version.dwPlatformId == 1;
        win32s = version.dwPlatformId == 0;
        newShell = windows95Family || version.dwMajorVersion >= 4;
    }
}

// Runs after ExitInstance in an ordinary exit, but also when start-up failed early, so members
// that may never have been made are tested first.
CApp::~CApp() {
    FreeStartupExpressions();
    AppFreeCachedFormats();
    AppClearPathSet();
    if (buttonBrush_) DeleteObject(buttonBrush_);
    if (openDocuments_) HandleListDestroy(static_cast<AHandleList*>(openDocuments_));
    AppSettingsClose();
    if (theApp == this) theApp = nullptr;
}

// The old brush is deleted before the new one is made, so a handle taken earlier from
// ButtonBrush() is dead after this call and must be fetched again.
void CApp::RecreateButtonBrush() {
    if (buttonBrush_) DeleteObject(buttonBrush_);
    buttonBrush_ = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

// The first caller gets 0 and later ones get 1, until OneShotTake clears the flag.
int CApp::OneShotTestAndSet() {
    const int old = oneShot_;
    oneShot_ = 1;
    return old;
}

// Reads and clears in one step: after a set, the first call returns 1 and the next returns 0.
int CApp::OneShotTake() {
    const int old = oneShot_;
    oneShot_ = 0;
    return old;
}

// Compiles both formulas into one scratch buffer, then packs them as records in a global block. If
// the second formula fails the first is still kept; if the first fails nothing is allocated and
// StartupExpressions() stays null.
bool CApp::CompileStartupExpressions() {
    uint8_t code[100];
    uint32_t lengths[2] = {0, 0};
    char text[2][256] = {};
    UtilLoadString(IDS_START_DATE_FORMULA, text[0], sizeof text[0]);
    UtilLoadString(IDS_START_TIME_FORMULA, text[1], sizeof text[1]);
    uint32_t used = 0;
    for (int i = 0; i < 2; ++i) {
        // Carries the room left into the parser and the code's length out. If the first formula
        // takes 30 of the 100 bytes, the second is offered 70.
        uint32_t length = sizeof code - used;
        uint32_t errorAt = 0;
        if (length == 0 || exprParse(text[i], &length, code + used, nullptr, nullptr, &errorAt, nullptr) != 0) break;
        lengths[i] = length;
        used += length;
    }
    if (lengths[0] == 0) return false;
    // 44 is two record heads of 22 bytes. Codes of 30 and 20 bytes need 94, with the second record
    // at offset 52; when the second is absent its head remains as zeros.
    const size_t size = lengths[0] + lengths[1] + 44;
    // Zeroed memory supplies the record's first word and bytes 12 to 19, which the packing loop
    // never writes.
    expressionBlock_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!expressionBlock_) return false;
    // The block is moveable, so it stays locked until FreeStartupExpressions; unlocking it sooner
    // would let expressions_ go stale.
    expressions_ = static_cast<uint8_t*>(GlobalLock(expressionBlock_));
    uint8_t* out = expressions_;
    const uint8_t* in = code;
    for (int i = 0; i < 2 && lengths[i]; ++i) {
        uint32_t type = 0, length = 0;
        exprType(in, &type, &length);
        PutU32(out + 4, type);
        PutU32(out + 8, length);
        PutU16(out + 20, static_cast<uint16_t>(lengths[i]));
        std::memcpy(out + kExpressionHead, in, lengths[i]);
        out += kExpressionHead + lengths[i];
        in += lengths[i];
    }
    return true;
}

// Clearing both members makes a repeated call do nothing, which matters because ExitInstance and
// the destructor both come here.
void CApp::FreeStartupExpressions() {
    if (!expressionBlock_) return;
    GlobalUnlock(expressionBlock_);
    GlobalFree(expressionBlock_);
    expressionBlock_ = nullptr;
    expressions_ = nullptr;
}

BOOL CApp::InitApplication() {
    // Without the shared dialog library the program's dialogs cannot be
    // made; LoadSharedComponent has said which component is missing.
    if (!AppBindDialogLibrary()) return FALSE;
    AppStartEngine();
    // The result is ignored on purpose of flow: start-up goes on without the expressions, so
    // readers must accept a null pointer.
    CompileStartupExpressions();
    const int switches[4][2] = {{IDS_MACHINE_SWITCH_1, 1}, {IDS_MACHINE_SWITCH_2, 2}, {IDS_MACHINE_SWITCH_4, 4},
                                {IDS_MACHINE_SWITCH_8, 8}};
    machineSwitches_ = 0;
    // Each name is looked up under the preferences key of the local machine, and a nonzero number
    // sets its bit. With the first and third switched on, machineSwitches_ becomes 1 | 4 = 5.
    for (const auto& s : switches) {
        char name[32] = {};
        UtilLoadString(s[0], name, sizeof name);
        char key[80] = {};
        UtilLoadString(IDS_PREFS_KEY, key, sizeof key);
        if (KeyIoReadNumber(AppSettingsHandle(), HKEY_LOCAL_MACHINE, key, name, 0)) machineSwitches_ |= s[1];
    }
    Startup().machineSwitches = machineSwitches_;
    InitCommonControls();
    if (!RegisterProgramWindowClasses(childClass)) return FALSE;
    // Windows gives the same number to every program that registers the same text, so these values
    // match the ones other modules send. They are known only at run time and cannot be case
    // labels.
    RegisteredMessages& m = AppMessages();
    m.oleDialogEntry = RegisterWindowMessageA("OLEUI_MSG_DIALOGENTRY");
    m.oleDialogExit = RegisterWindowMessageA("OLEUI_MSG_DIALOGEXIT");
    m.oleHelp = RegisterWindowMessageA("OLEUI_MSG_HELP");
    m.scriptInitComplete = RegisterWindowMessageA("VellomarScriptInitCompleteMsg");
    AppCacheFormats();
    return CWinApp::InitApplication();
}

// The frame comes first because later steps and the message filters need its window. Returning
// FALSE ends the program before its message loop starts.
BOOL CApp::InitInstance() {
    InitVellomarControls(m_hInstance);
    (void)VellomarControlsError();  // the classes' absence shows where they are used
    FatalMessageBox(1);
    auto* frame = new CFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | FWS_ADDTOTITLE,
                          nullptr, nullptr))
        return FALSE;
    m_pMainWnd = frame;
    // RunFilters and RunIdleTask read the handle from here, not from m_pMainWnd, so both must be
    // set.
    App().mainWindow = frame->m_hWnd;
    // The rich-text control library starts on a thread of its own and is
    // waited for (not when embedded beside the spreadsheet product).
    if (Startup().startedForEmbedding != 2) {
        std::thread richText([] { Neighbour().objects->RichTextLibLoad(); });
        richText.join();
    }
    AppQueueBarRefresh();
    // The default printer is probed on a thread of its own.
    PrintStartDefaultPrinterProbe();
    RegisterClipboardFormatA("FS.4.0");
    RegisterClipboardFormatA("QuarnChart");
    CurrentView() = CurrentViewContext{};
    DocReserveReadBuffer(kSharedReadBuffer);
    openDocuments_ = HandleListCreate(10);
    // Until this table is loaded, RunFilters skips its accelerator step.
    frameAccel_ = LoadAcceleratorsA(App().resources, MAKEINTRESOURCE(IDA_MAINFRAME));
    frameAccelCopy_ = frameAccel_;
    mdiAccel_ = LoadAcceleratorsA(App().resources, MAKEINTRESOURCE(IDA_MDI_KEYS));
    LoadTextKeywords(&App().textKeywords);
    return TRUE;
}

// The script flags are the application's: the script host sets them from
// the engine's answers too (AppSetScriptState).
void CApp::ReadScriptEngineState() { AppSetScriptState(Loop().ScriptEngineState()); }

// True means the message is used up and the pump must neither translate nor dispatch it. Moving a
// filter changes who wins a key that two of them understand.
bool CApp::RunFilters(MSG* msg) {
    LoopServices& loop = Loop();
    if (loop.OleKeyFilter(msg) || loop.PropboxKeyFilter(msg)) return true;
    // The modeless dialog and its parents up to, not including, the frame.
    for (HWND d = CurrentModelessDialog(); d && d != App().mainWindow; d = GetParent(d))
        if (IsDialogMessageA(d, msg)) return true;
    if (loop.ScriptEditorFilter(msg)) return true;
    if (loop.DialogEditorPreFilter(msg)) return true;
    // While the dialog editor is active, a keyboard message never leaves this block: it is
    // translated, or dispatched right here. The frame's accelerators further down therefore cannot
    // take keys typed in the editor.
    if (dialogEditorActive && loop.DialogEditorExists() && IsKeyboardMessage(msg->message)) {
        if (App().mdiClient && TranslateMDISysAccel(App().mdiClient, msg)) return true;
        if (loop.DialogEditorTranslate(msg)) return true;
        TranslateMessage(msg);
        DispatchMessageA(msg);
        return true;
    }
    if (IsKeyboardMessage(msg->message) && loop.InPlaceObjectActive() && loop.InPlaceTranslateAccelerator(msg))
        return true;
    // The MDI keys (Ctrl+Tab, Ctrl+F6, Ctrl+F4) belong to the frame's own
    // windows: a dialog over the frame keeps Ctrl+Tab for its tab strip.
    HWND frame = App().mainWindow;
    const bool forFrame = frame && msg->hwnd && (msg->hwnd == frame || IsChild(frame, msg->hwnd));
    if (forFrame && App().mdiClient && TranslateMDISysAccel(App().mdiClient, msg)) return true;
    if (loop.MacroRunQueue(msg)) return true;
    // The class library offers the message to the target window and its parents before the frame's
    // accelerator table is tried.
    if (CWinApp::PreTranslateMessage(msg)) return true;
    if (frameAccel_ && App().mainWindow) {
        // TranslateAcceleratorA sends the command before it returns, so a handler running inside
        // the call can ask TranslatingAccelerators() whether a key started it.
        translatingAccel_ = true;
        const int claimed = TranslateAcceleratorA(App().mainWindow, frameAccel_, msg);
        translatingAccel_ = false;
        if (claimed) return true;
    }
    return false;
}

BOOL CApp::PreTranslateMessage(MSG* msg) {
    if (EngineCalls().execEnd) EngineCalls().execEnd();
    // The view's menu bar is rebuilt when the queue runs dry; a menu key
    // typed before that (Alt+letter right after a document opened) would
    // open the bar the frame had before. The mouse waits for the new bar
    // (the frame's WM_NCHITTEST); the keyboard gets it built now.
    const bool menuKey = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP || msg->message == WM_SYSCHAR;
    if (menuKey && App().idle.menuBar) Loop().RestoreLayoutMenu();
    // Refreshes the script flags before the filters run, but only while scriptOutcomeB is set;
    // PumpMessage covers the opposite case.
    if (App().scriptOutcomeB && Loop().ScriptEngineExists()) ReadScriptEngineState();
    // A keyboard language request for another window is redirected to the frame, except for
    // windows of the class compared below. A longer class name is cut to 15 characters and still
    // cannot match.
    if (msg->message == WM_INPUTLANGCHANGEREQUEST && App().mainWindow && msg->hwnd != App().mainWindow) {
        char name[16] = {};
        GetClassNameA(msg->hwnd, name, sizeof name);
        if (std::strcmp(name, "VLMRCHTX") != 0) msg->hwnd = App().mainWindow;
    }
    return RunFilters(msg) ? TRUE : FALSE;
}

// The message is handled first and its result kept, so a quit is still reported after script work
// has run.
BOOL CApp::PumpMessage() {
    const BOOL result = CWinApp::PumpMessage();
    LoopServices& loop = Loop();
    if (!App().scriptOutcomeB && loop.ScriptEngineExists()) {
        // Reading the state may set scriptOutcomeA, which is why it is tested again on the next
        // line instead of in an else branch.
        if (!App().scriptOutcomeA) ReadScriptEngineState();
        if (App().scriptOutcomeA) loop.RunScriptEvents();
    }
    return result;
}

// Does at most one task per call, in order of priority, so that input is not held up. Flags
// cleared here go down before the call, so a task that raises its own flag again is not lost.
// Where the branch leaves the flag alone, the called service has to lower it, or every task below
// would wait forever.
bool CApp::RunIdleTask() {
    IdleFlags& f = App().idle;
    LoopServices& loop = Loop();
    if (f.viewTabBar) {
        f.viewTabBar = false;
        loop.RelayoutViewTabBar();
    } else if (f.propboxSync) {
        f.propboxSync = false;
        loop.PropboxSyncSelection();
    } else if (f.menuBar) {
        loop.RestoreLayoutMenu();
    } else if (f.iconBarContext) {
        loop.IconBarUpdateContext();
    } else if (f.iconBarButtons) {
        loop.IconBarRefreshButtons();
    } else if (loop.StatusBarMissing()) {
        loop.StatusBarCreate(App().mainWindow);
    } else if (f.statusBar) {
        loop.StatusBarRebuild();
    } else if (f.iconBarAgain) {
        f.iconBarAgain = false;
        HWND frame = App().mainWindow;
        if (frame && IsWindow(frame) && !loop.IconBarVisible())
            SendMessageA(frame, WM_COMMAND, CMD_VIEW_ICON_BAR_AGAIN, 0);
    } else if (f.fieldPicker) {
        f.fieldPicker = false;
        loop.FieldPickerShow();
    } else if (f.iconBarSecondState) {
        f.iconBarSecondState = false;
        loop.IconBarTellSecondState();
    } else if (f.oleContainer) {
        loop.OleContainerUpdates();
    } else if (f.oleServerItem) {
        f.oleServerItem = false;
        loop.OleNotifyServerItem();
    } else if (f.windowToClose) {
        // The handle is taken and cleared before the send, because WM_CLOSE is handled inside the
        // call and may lead back here. IsWindow covers a window that has gone in the meantime.
        HWND window = f.windowToClose;
        f.windowToClose = nullptr;
        if (IsWindow(window)) SendMessageA(window, WM_CLOSE, 0, 0);
    } else {
        return false;
    }
    return true;
}

// TRUE asks the loop to call again while no message waits. The class library's own idle work goes
// first, and the fallback runs only when no task is pending.
BOOL CApp::OnIdle(LONG count) {
    if (CWinApp::OnIdle(count)) return TRUE;
    if (RunIdleTask()) return TRUE;
    return OnIdleFallback(count);
}

// The country list is not begun until BuildDefaultStyles returns false; FALSE from here lets the
// loop wait for the next message.
BOOL CApp::OnIdleFallback(LONG) {
    LoopServices& loop = Loop();
    if (loop.BuildDefaultStyles()) return TRUE;
    if (loop.BuildCountryList()) return TRUE;
    return FALSE;
}

// The base class goes last because its return value becomes the program's exit code.
int CApp::ExitInstance() {
    EndVellomarControls(m_hInstance);
    FreeStartupExpressions();
    AppClearCountries();
    AppClearNamedValues();
    AppReleaseOutsideComponents();
    PrintReleaseResources();
    return CWinApp::ExitInstance();
}

}  // namespace app
