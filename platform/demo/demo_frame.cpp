/*
 * Runs an MDI frame whose state sits in one DemoState shared by the window procedures, the focus
 * hook and the public functions. StartDemo resets that state, loads the menu and accelerators, and
 * creates the frame and a first child. RunDemo or PumpDemo then pass messages to Dispatch, which
 * offers them to the MDI keys and accelerators before normal dispatch. Commands reach
 * OnFrameCommand through FrameProc, and the outcome of a dialog goes both into a child's text and
 * to the report stream. The streams in Options are borrowed and must stay open until StopDemo has
 * returned.
 */
#include "demo_frame.h"

#include <algorithm>
#include <array>
#include <map>

#include "PDEMO_ids.h"
#include "demo_dialog.h"
#include "demo_strings.h"
#include "platform/win_commdlg.h"
#include "platform/win_gdi.h"
#include "platform/win_hooks.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "platform/win_user.h"

namespace demo {
namespace {

constexpr char kFrameClass[] = "PlatformDemoFrame";
constexpr char kChildClass[] = "PlatformDemoChild";
constexpr int kClientId = 0xE900;
constexpr UINT kAnnounceFrame = WM_APP + 2;
constexpr std::array<COLORREF, 4> kShapeColours = {RGB(0, 0, 192), RGB(192, 0, 0), RGB(0, 144, 0), RGB(160, 0, 160)};

// `number` counts from 1 in order of creation and also picks the shape's colour; it is not given
// out again after a child closes.
struct ChildState {
    int number = 0;
    std::string text;
};

struct DemoState {
    HINSTANCE bundle = nullptr;
    Options options;
    HWND frame = nullptr;
    HWND client = nullptr;
    HACCEL accelerators = nullptr;
    HHOOK focusWatch = nullptr;
    int childrenMade = 0;
    // An entry lasts from the end of NewChild to the child's WM_NCDESTROY, so a handle found here
    // belongs to a living child.
    std::map<HWND, ChildState> children;
    std::string lastReport;
    // Stays set until the next StartDemo, so PumpDemo keeps returning false after the quit
    // message.
    bool quit = false;
    int exitCode = 0;
};

DemoState& S() {
    static DemoState state;
    return state;
}

// The line is kept even without a stream, for LastReport. The flush lets a reader at the other end
// see it at once.
void Report(const std::string& line) {
    S().lastReport = line;
    if (FILE* out = S().options.report) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
    }
}

void Layout(const char* what, int number, HWND w) {
    FILE* out = S().options.layout;
    if (!out) return;
    RECT r;
    GetWindowRect(w, &r);
    std::fprintf(out, "%s %d %ld %ld %ld %ld\n", what, number, static_cast<long>(r.left), static_cast<long>(r.top),
                 static_cast<long>(r.right), static_cast<long>(r.bottom));
    std::fflush(out);
}

HWND NewChild() {
    DemoState& s = S();
    int number = ++s.childrenMade;
    std::string title = Fill(BundleString(s.bundle, IDS_CHILD_TITLE), std::to_string(number));
    HWND child = CreateMDIWindowA(kChildClass, title.c_str(), 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, s.client, s.bundle, 0);
    // Painting waits for the queue, so the state is there before it is drawn.
    if (child) s.children[child] = ChildState{number, BundleString(s.bundle, IDS_NOTHING_CHOSEN)};
    // Its activation came before it was listed here.
    if (child && reinterpret_cast<HWND>(SendMessageA(s.client, WM_MDIGETACTIVE, 0, 0)) == child)
        Layout("child active", number, child);
    return child;
}

// The text goes to the active child, made first when there is none.
void ShowInChild(const std::string& text) {
    HWND child = reinterpret_cast<HWND>(SendMessageA(S().client, WM_MDIGETACTIVE, 0, 0));
    // NewChild has entered the child in the map by the time it returns, so the text set below
    // replaces its starting text.
    if (!child) child = NewChild();
    if (!child) return;
    S().children[child].text = text;
    InvalidateRect(child, nullptr, TRUE);
}

void OpenControlsDialog() {
    Choices choices;
    INT_PTR result = RunControlsDialog(S().bundle, S().frame, choices, S().options.layout);
    // IDOK alone means that `choices` was filled. Of the other results, IDCANCEL and -1 are told
    // apart in the report line.
    if (result == IDOK) {
        ShowInChild(Describe(choices));
        Report("dialog ok: " + Describe(choices));
    } else {
        ShowInChild(BundleString(S().bundle, IDS_DIALOG_CANCELLED));
        Report(result == IDCANCEL ? "dialog cancelled" : "dialog failed");
    }
}

void OpenFile() {
    std::string filter = BundleString(S().bundle, IDS_FILE_FILTER);
    // The dialog wants a list of null-terminated strings, which the bundle text writes with '|'.
    // In a text ending with '|', that last one becomes a null and c_str() adds another, giving the
    // double null that ends the list.
    for (char& ch : filter) if (ch == '|') ch = '\0';
    // Zeroed because lpstrFile is also an input: its text would be offered as the first file name.
    char path[1024] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = S().frame;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&ofn)) {
        Report("file cancelled");
        return;
    }
    ShowInChild(Fill(BundleString(S().bundle, IDS_FILE_CHOSEN), path));
    Report(std::string("file: ") + path);
}

bool OnFrameCommand(WORD id) {
    HWND client = S().client;
    switch (id) {
    case ID_FILE_NEW_CHILD: NewChild(); return true;
    case ID_FILE_OPEN_DIALOG: OpenControlsDialog(); return true;
    case ID_FILE_OPEN_FILE: OpenFile(); return true;
    // Takes the same way out as the close box: DefFrameProcA destroys the frame, and WM_DESTROY
    // posts the quit message.
    case ID_FILE_EXIT: SendMessageA(S().frame, WM_CLOSE, 0, 0); return true;
    case ID_WINDOW_CASCADE: SendMessageA(client, WM_MDICASCADE, 0, 0); return true;
    case ID_WINDOW_TILE: SendMessageA(client, WM_MDITILE, MDITILE_VERTICAL, 0); return true;
    case ID_WINDOW_ARRANGE: SendMessageA(client, WM_MDIICONARRANGE, 0, 0); return true;
    // The ids from ID_WINDOW_FIRST_CHILD up end here; false passes them on to DefFrameProcA, which
    // activates the child listed under that id.
    default: return false;
    }
}

// With --layout every focus change is written as "focus <control id>", so
// that a driver can tell where its next key goes.
LRESULT CALLBACK FocusWatch(int code, WPARAM wParam, LPARAM lParam) {
    // wParam is the window about to get the focus, and is null when no window gets it.
    if (code == HCBT_SETFOCUS && wParam && S().options.layout) {
        std::fprintf(S().options.layout, "focus %d\n", GetDlgCtrlID(reinterpret_cast<HWND>(wParam)));
        std::fflush(S().options.layout);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Announced once drawn: the frame and its child are painted and presented
// before the line goes out, so that a driver reading the screen after it
// finds them there and not what lay under the window when it was mapped.
void AnnounceFrame(HWND frame) {
    // WM_PAINT is handed out only after posted messages, so the windows may still be undrawn here.
    // RDW_UPDATENOW paints them before the call returns.
    RedrawWindow(frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    platform::PresentWindows();
    RECT r;
    GetWindowRect(frame, &r);
    if (FILE* out = S().options.layout) {
        std::fprintf(out, "frame ready %ld %ld %ld %ld\n", static_cast<long>(r.left), static_cast<long>(r.top),
                     static_cast<long>(r.right), static_cast<long>(r.bottom));
        std::fflush(out);
    }
}

HWND CreateClient(HWND frame) {
    // Popup 1 is the Window menu, to which the MDI client adds its list of children; moving the
    // popup in the resource means changing this index.
    HMENU windowMenu = GetSubMenu(GetMenu(frame), 1);
    CLIENTCREATESTRUCT ccs{windowMenu, ID_WINDOW_FIRST_CHILD};
    // Made with no size, because DefFrameProcA fits the client into the frame at each WM_SIZE.
    return CreateWindowExA(WS_EX_CLIENTEDGE, MDICLIENT_CLASS_NAME, nullptr,
                           WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0, 0, 0, frame,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kClientId)), S().bundle, &ccs);
}

LRESULT CALLBACK FrameProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Runs inside CreateWindowExA, before S().frame is set, so the frame is passed as w. A
        // result of -1 makes the creation fail.
        S().client = CreateClient(w);
        return S().client ? 0 : -1;
    case WM_COMMAND:
        if (OnFrameCommand(LOWORD(wParam))) return 0;
        break;
    case kAnnounceFrame: AnnounceFrame(w); return 0;
    case WM_DESTROY:
        // Clearing the handles stops TranslateDemoMessage and StopDemo from using windows that are
        // going away.
        S().frame = nullptr;
        S().client = nullptr;
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    // Menu, size and focus messages must get here as well, since the MDI client depends on the
    // frame's default handling.
    return DefFrameProcA(w, S().client, message, wParam, lParam);
}

void PaintChild(HWND w, const ChildState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // Child 1 takes colour 1 (red), child 2 colour 2 (green), and child 4 wraps round to colour 0.
    HBRUSH brush = CreateSolidBrush(kShapeColours[static_cast<size_t>(state.number) % kShapeColours.size()]);
    HGDIOBJ old = SelectObject(dc, brush);
    // At most 80 by 60 pixels, and smaller in a small window: a client width of 100 gives an
    // ellipse 50 wide.
    Ellipse(dc, 10, 10, 10 + std::min<LONG>(80, r.right / 2), 10 + std::min<LONG>(60, r.bottom / 2));
    // A brush must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(brush);
    RECT textArea{10, 80, r.right - 10, r.bottom - 10};
    SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX shows an '&' in a path or a typed text as it is, not as an underline.
    DrawTextA(dc, state.text.c_str(), static_cast<int>(state.text.size()), &textArea, DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(w, &ps);
}

LRESULT CALLBACK ChildProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& children = S().children;
    switch (message) {
    case WM_PAINT:
        if (auto it = children.find(w); it != children.end()) {
            PaintChild(w, it->second);
            return 0;
        }
        break;
    case WM_MDIACTIVATE:
        // Both the child losing activation and the one gaining it get this message; lParam names
        // the gaining one, so one line is written per change.
        if (reinterpret_cast<HWND>(lParam) == w)
            if (auto it = children.find(w); it != children.end()) Layout("child active", it->second.number, w);
        break;
    case WM_MOVE:
        if (auto it = children.find(w); it != children.end()) Layout("child moved", it->second.number, w);
        // No return here: DefMDIChildProcA has to see WM_MOVE to keep the client's scroll bars
        // right.
        break;
    // The last message a window gets, so nothing looks the entry up afterwards.
    case WM_NCDESTROY: children.erase(w); break;
    default: break;
    }
    return DefMDIChildProcA(w, message, wParam, lParam);
}

bool RegisterDemoClasses(HINSTANCE bundle) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = bundle;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kFrameClass;
    if (!RegisterClassA(&wc)) return false;
    // The ellipse depends on the window's size, so a change in either direction has to repaint the
    // whole child.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ChildProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kChildClass;
    return RegisterClassA(&wc) != 0;
}

bool Dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) {
        S().quit = true;
        S().exitCode = static_cast<int>(msg.wParam);
        return false;
    }
    // A translated key has already been sent as a command; dispatching it too would handle it
    // twice.
    if (!TranslateDemoMessage(msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

}  // namespace

HWND StartDemo(HINSTANCE bundle, const Options& options) {
    DemoState& s = S();
    // Must come before the frame is created, because WM_CREATE stores the client in this state.
    s = DemoState{};
    s.bundle = bundle;
    s.options = options;
    s.accelerators = LoadAcceleratorsA(bundle, MAKEINTRESOURCE(IDA_PDEMO_MAIN));
    HMENU menu = LoadMenuA(bundle, MAKEINTRESOURCE(IDM_PDEMO_MAIN));
    if (!s.accelerators || !menu || !RegisterDemoClasses(bundle)) {
        // No window owns the menu yet, so it is destroyed by hand. Once the frame exists, the menu
        // goes with it.
        if (menu) DestroyMenu(menu);
        StopDemo();
        return nullptr;
    }
    std::string title = BundleString(bundle, IDS_APP_TITLE);
    s.frame = CreateWindowExA(0, kFrameClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                              640, 480, nullptr, menu, bundle, nullptr);
    if (!s.frame) {
        DestroyMenu(menu);
        StopDemo();
        return nullptr;
    }
    // Set before the first child is made, so that the focus it receives is written as well.
    if (options.layout) s.focusWatch = SetWindowsHookExA(WH_CBT, FocusWatch, nullptr, 0);
    NewChild();
    // Posted, not called, so the announcement waits until the caller starts pumping messages.
    if (options.layout) PostMessageA(s.frame, kAnnounceFrame, 0, 0);
    return s.frame;
}

void StopDemo() {
    DemoState& s = S();
    // Destroying the frame runs WM_DESTROY, which already clears both handles; the lines below
    // also cover a start that stopped halfway.
    if (s.frame && IsWindow(s.frame)) DestroyWindow(s.frame);
    if (s.accelerators) DestroyAcceleratorTable(s.accelerators);
    if (s.focusWatch) UnhookWindowsHookEx(s.focusWatch);
    s.focusWatch = nullptr;
    s.accelerators = nullptr;
    s.frame = s.client = nullptr;
}

HWND DemoClient() { return S().client; }

bool TranslateDemoMessage(MSG& msg) {
    DemoState& s = S();
    if (!s.frame) return false;
    // The MDI keys come first: Ctrl+F4 closes the active child here and never reaches the
    // accelerator table.
    if (s.client && TranslateMDISysAccel(s.client, &msg)) return true;
    return s.accelerators && TranslateAcceleratorA(s.frame, s.accelerators, &msg);
}

int RunDemo() {
    MSG msg;
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // GetMessageA has three results, and -1 is an error with no valid message in msg.
        if (got == -1) return 1;
        if (!Dispatch(msg)) return S().exitCode;
    }
}

bool PumpDemo() {
    MSG msg;
    while (!S().quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
    // Runs even when the queue was empty, so what was drawn is on the screen when the caller
    // looks.
    platform::PresentWindows();
    return !S().quit;
}

// A closed or unknown child gives an empty string; find() is used so that asking adds no entry.
std::string ChildText(HWND child) {
    auto it = S().children.find(child);
    return it == S().children.end() ? "" : it->second.text;
}

std::string LastReport() { return S().lastReport; }

}  // namespace demo
