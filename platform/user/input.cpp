// Input: focus and activation, capture, keyboard state, the mouse with
// double clicks, cursors, and display events turned into messages.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "platform/win_cursor_clip.h"
#include "platform/win_hook_types.h"
#include "platform/win_memory.h"
#include "icon_objects.h"
#include "window_internal.h"

namespace platform::user {

namespace {
// Turns display events into window messages, and keeps the focus, activation, capture, keyboard
// and mouse state that this routing depends on. DeliverDisplayEvent updates the state first, then
// passes input to Post, which stamps each message with a snapshot of the keys and the cursor as
// they were at that moment. RetrievedKeys stores such a snapshot again, so that key queries can
// answer for the input being handled rather than for the present. Focus, activation and capture
// changes send their messages directly, so window procedures and hooks can call back in here,
// change the one shared state or destroy windows. That is why handles are looked up again with
// Find or Need after many of the sends.
struct InputState {
    HWND focus = nullptr, active = nullptr, capture = nullptr;
    bool appActive = false;
    // Indexed by virtual key: bit 0x80 means held, bit 0x01 is the toggle.
    BYTE keys[256]{};
    KeyStates retrieved{};  // as of the input last taken from the queue
    POINT cursor{0, 0};
    HCURSOR currentCursor = nullptr;
    int cursorShown = 0;
    // The last button press, for double clicks.
    HWND clickWindow = nullptr;
    UINT clickMessage = 0;
    uint64_t clickTime = 0;
    POINT clickPoint{0, 0};
    // Set when the last press made a double click, so that a quick third press starts a new pair
    // instead of pairing with the second.
    bool clickWasDouble = false;
    bool activatingByMouse = false;  // told to the CBT hook
    HWND leaveWatch = nullptr;       // TrackMouseEvent(TME_LEAVE): told when the mouse leaves it
};

// Built on first use. ForgetInputState assigns over the object rather than replacing it, so
// references held by callers stay valid.
InputState& S() {
    static InputState state;
    return state;
}

// Reads only the side-neutral Shift and Ctrl entries, which SetKey derives from the sided ones.
WPARAM MouseKeys() {
    InputState& s = S();
    WPARAM flags = 0;
    if (s.keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
    if (s.keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
    if (s.keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
    if (s.keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (s.keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    return flags;
}

// A side-neutral code stands for its left key, so that the neutral and the
// sided states agree whichever code was sent.
int SidedKey(int vk) {
    switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return vk;
    }
}

// A repeated press of a held key leaves the toggle alone. From 0x00, press gives 0x81, release
// 0x01, the next press 0x80 and its release 0x00.
void SetOne(int vk, bool down) {
    BYTE& k = S().keys[vk & 0xff];
    if (down && !(k & 0x80)) k ^= 1;  // toggle on each press
    k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
}

// The neutral entry is worked out from both sides, so with both Shift keys held, releasing one
// leaves VK_SHIFT down.
void SetKey(int vk, bool down) {
    SetOne(SidedKey(vk), down);
    // The side-neutral keys follow either side.
    auto pair = [](int a, int b, int both) { SetOne(both, (S().keys[a] & 0x80) || (S().keys[b] & 0x80)); };
    pair(VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
    pair(VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
    pair(VK_LMENU, VK_RMENU, VK_MENU);
}

Window* DisplayWindow(uint32_t id) {
    for (Window* t : TopLevels())
        if (t->displayId == id) return t;
    return nullptr;
}

// The key state is copied now because the message may be read much later, after the modifiers have
// changed. Callers must therefore update the keys and the cursor before they post.
void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    KeyStates now;
    std::memcpy(now.data(), S().keys, now.size());
    PostInputWithKeys(MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(Now()), S().cursor}, now);
}

// The key state a program sees: that of the input it is handling while
// more input waits behind it, else the state now.
const BYTE* SeenKeys() { return KeyedInputWaiting() ? S().retrieved.data() : S().keys; }

// Mouse input goes out unless a WH_MOUSE hook drops it.
void PostMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int hit) {
    // The hook gets a pointer to this local, so it holds good only during the call.
    MOUSEHOOKSTRUCT info{S().cursor, hwnd, static_cast<UINT>(hit), 0};
    if (platform::CallHookChain(WH_MOUSE, HC_ACTION, message, reinterpret_cast<LPARAM>(&info))) return;
    Post(hwnd, message, wParam, lParam);
}

// Deepest visible, enabled window at a screen point inside `w`, leaving out
// the windows in `skip` and everything inside them.
Window* DeepestAt(Window* w, POINT screen, const std::vector<Window*>& skip) {
    // A child's rect is relative to its parent's client area, so the point is converted at each
    // level: with the origin at (110, 220), screen point (130, 250) becomes (20, 30).
    POINT origin = ClientOrigin(w);
    POINT local{screen.x - origin.x, screen.y - origin.y};
    // The first match wins, so the list has to run from the topmost child down. With no match, `w`
    // itself is the answer, which makes the parent the fallback.
    for (Window* child : w->children)
        if ((child->style & WS_VISIBLE) && !(child->style & WS_DISABLED) && PtInRect(&child->rect, local) &&
            std::find(skip.begin(), skip.end(), child) == skip.end())
            return DeepestAt(child, screen, skip);
    return w;
}

// Window under a screen point inside one top-level window, asking each
// candidate's hit test: a transparent one passes the mouse to what lies
// under it, a lower sibling at that point or else its parent.
Window* Target(Window* top, POINT screen, int& hit) {
    HWND capture = S().capture;
    // The capturing window takes the mouse as client input without a hit test, wherever the
    // pointer is. A capture handle that Find does not know falls through to the ordinary search.
    if (Window* c = Find(capture)) {
        hit = HTCLIENT;
        return c;
    }
    Window* w = Find(WindowFromPoint(screen));
    // Keeps the event within the top-level window the display named, even if another one lies over
    // the point.
    if (!w || TopLevelOf(w) != top) w = top;
    std::vector<Window*> transparent;
    // Each round leaves out one more window together with its children, so the search ends at
    // `top` at the latest. The answer of `top` is final, even if it is HTTRANSPARENT.
    for (;;) {
        hit = static_cast<int>(Send(w, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
        if (hit != HTTRANSPARENT || w == top) break;
        transparent.push_back(w);
        w = DeepestAt(top, screen, transparent);
    }
    return w;
}

LPARAM ClientPoint(Window* w, POINT screen) {
    // A point left of or above the client area, as can happen under capture, is packed as a 16-bit
    // two's complement value: -5 becomes 0xFFFB.
    POINT o = ClientOrigin(w);
    return MAKELPARAM(screen.x - o.x, screen.y - o.y);
}

// The window that asked to hear of the mouse leaving it hears it once.
void WatchLeave(HWND now, int hit) {
    InputState& s = S();
    // Only a client hit on the watched window keeps the watch, so moving onto its own frame counts
    // as leaving too. A null `now` ends the watch as well.
    if (!s.leaveWatch || (now == s.leaveWatch && hit == HTCLIENT)) return;
    HWND left = s.leaveWatch;
    s.leaveWatch = nullptr;
    if (Find(left)) Post(left, WM_MOUSELEAVE, 0, 0);
}

void MoveMouse(Window* top, POINT screen) {
    int hit;
    Window* w = Target(top, screen, hit);
    WatchLeave(w->handle, hit);
    // Under capture the window is not asked for a cursor, so the current one stays during a drag.
    if (!S().capture) Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->handle), MAKELPARAM(hit, WM_MOUSEMOVE));
    // Client messages carry the MK_ flags and client coordinates; non-client ones carry the hit
    // code and screen coordinates.
    if (hit == HTCLIENT || S().capture)
        PostMouse(w->handle, WM_MOUSEMOVE, MouseKeys(), ClientPoint(w, screen), hit);
    else
        PostMouse(w->handle, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y), hit);
}

// True inside an MDI child (or on it) that its client does not show as active.
bool InInactiveMdiChild(Window* w) {
    // The nearest MDI child on the way up decides. The climb stops at a window without a parent,
    // so a plain top-level window gives false.
    for (; w && w->parent; w = w->parent)
        if (w->exStyle & WS_EX_MDICHILD)
            return reinterpret_cast<HWND>(Send(w->parent, WM_MDIGETACTIVE, 0, 0)) != w->handle;
    return false;
}

// These three tables share one index (left, middle, right) and must keep the same order.
const UINT kDown[3] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
const UINT kUp[3] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
const int kButtonKey[3] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};

void MouseButton(Window* top, POINT screen, int button, bool down) {
    InputState& s = S();
    // 1 is left, 2 is middle, and any other number counts as right.
    int index = button == 1 ? 0 : button == 2 ? 1 : 2;
    // Has to come before the messages are built: a press then shows its own button in the MK_
    // flags, and a release no longer does.
    SetKey(kButtonKey[index], down);
    int hit;
    Window* w = Target(top, screen, hit);
    // The handle is kept because the messages sent below may destroy the window; `w` is looked up
    // from it again after them.
    HWND handle = w->handle;
    bool client = hit == HTCLIENT || s.capture;
    if (down) {
        // Clicking an inactive window, or inside an MDI child that is not
        // the active one, activates it first. Pop-ups that never activate
        // (lists, menus, tips) take the click as it comes.
        Window* root = TopLevelOf(w);
        if (root->exStyle & WS_EX_NOACTIVATE) {
            // nothing to activate
        } else if ((root->handle != s.active || InInactiveMdiChild(w)) && !(root->style & WS_DISABLED)) {
            // The window that was hit chooses whether to activate and whether the press goes on.
            // For an inactive MDI child in a window that is already active, SetActiveWindow
            // returns at once, so switching the child is up to whoever handles this message.
            LRESULT how = Send(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root->handle), MAKELPARAM(hit, kDown[index]));
            if (how == MA_ACTIVATE || how == MA_ACTIVATEANDEAT) {
                // SetActiveWindow copies this flag into the structure it gives the CBT hook, so it
                // must be set only around this call.
                s.activatingByMouse = true;
                SetActiveWindow(root->handle);
                s.activatingByMouse = false;
            }
            // An eaten press returns before the click record is updated, so it cannot become the
            // first half of a double click.
            if (how == MA_ACTIVATEANDEAT || how == MA_NOACTIVATEANDEAT) return;
            if (!(w = Find(handle))) return;
        }
        Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle), MAKELPARAM(hit, kDown[index]));
        if (!(w = Find(handle))) return;
        // The non-client messages run in the same order as the client ones, so a shift converts
        // them: WM_RBUTTONDOWN is 0x0204 - 0x0201 + 0x00A1 = 0x00A4, WM_NCRBUTTONDOWN.
        UINT message = client ? kDown[index] : kDown[index] - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
        uint64_t now = Now();
        // A client press also needs CS_DBLCLKS on the class; a non-client one does not. Four
        // presses in one spot, 300 ms apart, give single, double, single, double.
        bool dbl = !s.clickWasDouble && s.clickWindow == handle && s.clickMessage == message &&
                   now - s.clickTime <= GetDoubleClickTime() &&
                   std::abs(screen.x - s.clickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                   std::abs(screen.y - s.clickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) &&
                   (!client || (w->cls->style & CS_DBLCLKS));
        s.clickWindow = handle;
        // Stored before the change to a double-click message, so that the next press is compared
        // with a plain button-down code.
        s.clickMessage = message;
        s.clickTime = now;
        s.clickPoint = screen;
        s.clickWasDouble = dbl;
        if (dbl) message += 2;  // ...DOWN + 2 is ...DBLCLK
        if (client)
            PostMouse(handle, message, MouseKeys(), ClientPoint(w, screen), hit);
        else
            PostMouse(handle, message, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y), hit);
        return;
    }
    if (client)
        PostMouse(handle, kUp[index], MouseKeys(), ClientPoint(w, screen), hit);
    else
        PostMouse(handle, kUp[index] - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
                  MAKELPARAM(screen.x, screen.y), hit);
}

void KeyInput(int vk, bool down, bool held) {
    InputState& s = S();
    // Must be read before SetKey overwrites the old state. `held` marks a press as a repeat even
    // when the table does not show the key down.
    bool wasDown = (s.keys[vk & 0xff] & 0x80) || (down && held);
    SetKey(vk, down);
    // wParam gets the neutral code while lParam keeps the code as sent, so the side can still be
    // told: VK_RSHIFT (0xA1) arrives as VK_SHIFT with 0xA1 in bits 16 to 23.
    int neutral = vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) neutral = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) neutral = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) neutral = VK_MENU;
    HWND target = s.focus ? s.focus : s.active;
    // The key table has been updated by now, so key queries stay right even when no window takes
    // the message.
    if (!target) return;
    // The release of Alt needs its own test, because SetKey has already cleared VK_MENU by then.
    // Without a focus window, keys go to the active window as system keys.
    bool system = (s.keys[VK_MENU] & 0x80) || neutral == VK_MENU || vk == VK_F10 || !s.focus;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lParam = 1 | (static_cast<LPARAM>(vk & 0xff) << 16);
    // Bit 30 says the key was down before, bit 31 that it is being released. For 'A' (0x41) the
    // first press gives 0x00410001, a repeat 0x40410001 and the release 0xC0410001.
    if (wasDown) lParam |= 1 << 30;
    if (!down) lParam |= (1 << 30) | (static_cast<LPARAM>(1) << 31);
    // The context code: Alt was held when this key came (the message may be
    // read after Alt is up again).
    if (s.keys[VK_MENU] & 0x80) lParam |= 1 << 29;
    if (platform::CallHookChain(WH_KEYBOARD, HC_ACTION, static_cast<WPARAM>(neutral), lParam)) return;
    Post(target, message, static_cast<WPARAM>(neutral), lParam);
}

void TextInput(const std::string& utf8) {
    HWND target = S().focus;
    if (!target) return;
    // Alt+letter is a menu or dialog mnemonic: its character comes as
    // WM_SYSCHAR from TranslateMessage, never as typed text. Ctrl+Alt is
    // AltGr and does type.
    const BYTE* keys = S().keys;
    if ((keys[VK_MENU] & 0x80) && !(keys[VK_CONTROL] & 0x80)) return;
    // Character by character: one with no 1252 form cannot be typed into
    // the system's text and is left out.
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes the character has. The euro sign, E2 82 AC, has lead
        // 0xE2, so three bytes are taken and become the single byte 0x80. On a cut-off tail,
        // substr stops at the end of the string.
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string ansi;
        if (platform::Utf8ToAnsi(utf8.substr(i, length), ansi) && ansi.size() == 1)
            Post(target, WM_CHAR, static_cast<unsigned char>(ansi[0]), 1);
        i += length;
    }
}

// An HDROP is a memory block: the drop point, then NUL-separated names
// ending with an empty one.
HDROP MakeDrop(POINT client, const std::vector<std::string>& files) {
    std::string names;
    for (const std::string& f : files) {
        std::string ansi;
        // Names that cannot be converted are left out, so the drop may hold fewer files than the
        // display reported, or none.
        if (platform::Utf8ToAnsi(f, ansi)) names += ansi + '\0';
    }
    names += '\0';
    // For "a" and "bc" the text part is a, NUL, b, c, NUL, NUL: 6 bytes after the POINT.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof(POINT) + names.size());
    if (!mem) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(mem));
    std::memcpy(p, &client, sizeof client);
    std::memcpy(p + sizeof client, names.data(), names.size());
    GlobalUnlock(mem);
    return reinterpret_cast<HDROP>(mem);
}

void DropFiles(Window* top, POINT screen, const std::vector<std::string>& files) {
    Window* w = Find(WindowFromPoint(screen));
    // The search starts at the window under the point and climbs to the nearest one that accepts
    // files. If none does, nothing is posted.
    if (!w || TopLevelOf(w) != top) w = top;
    while (w && !(w->exStyle & WS_EX_ACCEPTFILES)) w = w->parent;
    if (!w) return;
    // The point is made relative to the accepting window, which may be an ancestor of the one
    // under the mouse. The memory block goes with the message, and the receiver frees it with
    // DragFinish.
    POINT o = ClientOrigin(w);
    if (HDROP drop = MakeDrop(POINT{screen.x - o.x, screen.y - o.y}, files))
        Post(w->handle, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}
}  // namespace

void RetrievedKeys(const KeyStates& keys) { S().retrieved = keys; }

void DeliverDisplayEvent(const display::Event& e) {
    using display::Event;
    Window* top = DisplayWindow(e.window);
    // Event positions are relative to the window's outer corner: (5, 6) in a window at (10, 20) is
    // screen point (15, 26). Without a known window they are used as screen coordinates.
    POINT screen = top ? POINT{top->rect.left + e.x, top->rect.top + e.y} : POINT{e.x, e.y};
    platform::ClampToCursorClip(screen);
    switch (e.kind) {
    case Event::MouseMove:
        // Set before the messages are made, since Post and the mouse hook read it, and also when
        // no window matches, so that GetCursorPos stays current.
        S().cursor = screen;
        if (top) MoveMouse(top, screen);
        break;
    case Event::MouseLeft:
        // Under capture the pointer still belongs to the capturing window.
        if (top && !S().capture) WatchLeave(nullptr, HTNOWHERE);
        break;
    case Event::ButtonDown: case Event::ButtonUp:
        S().cursor = screen;
        if (top) MouseButton(top, screen, e.button, e.kind == Event::ButtonDown);
        break;
    case Event::Wheel: {
        // The wheel follows the keyboard focus, not the pointer; the window under the event is
        // used only when nothing has the focus.
        HWND target = S().focus ? S().focus : top ? top->handle : nullptr;
        if (target)
            PostMouse(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(), static_cast<WORD>(e.wheel * WHEEL_DELTA)),
                      MAKELPARAM(screen.x, screen.y), HTCLIENT);
        break;
    }
    case Event::KeyDown: case Event::KeyUp: KeyInput(e.virtualKey, e.kind == Event::KeyDown, e.held); break;
    case Event::Text: TextInput(e.text); break;
    case Event::Resized:
        if (top)
            SetWindowPos(top->handle, nullptr, 0, 0, e.width, e.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case Event::CloseRequested:
        // Posted as a system command rather than closing the window here, so the window procedure
        // decides what happens.
        if (top) Post(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case Event::FilesDropped:
        if (top) DropFiles(top, screen, e.files);
        break;
    case Event::Exposed:
        if (top) top->presentPending = true;
        break;
    case Event::FocusGained:
        if (top && top->handle != S().active) SetActiveWindow(top->handle);
        break;
    case Event::FocusLost:
        // A late loss reported for a window that is no longer active is ignored; otherwise it
        // would deactivate the one that took over.
        if (top && top->handle == S().active) SetActiveWindow(nullptr);
        break;
    default: break;
    }
}

// Needs `w` to be still able to receive messages, because it is told of losing focus and
// activation here. Capture and focus are also taken away when a descendant of `w` holds them.
void ForgetWindowInput(Window* w) {
    InputState& s = S();
    if (Window* c = Find(s.capture); c && IsAncestor(w, c)) ReleaseCapture();
    if (Window* f = Find(s.focus); f && IsAncestor(w, f)) {
        HWND old = s.focus;
        // Cleared before the message, so that a handler calling GetFocus no longer sees the old
        // window.
        s.focus = nullptr;
        Send(old, WM_KILLFOCUS, 0, 0);
    }
    if (s.active == w->handle) {
        Send(w, WM_NCACTIVATE, FALSE, 0);
        Send(w, WM_ACTIVATE, WA_INACTIVE, 0);
        // Cleared before the next window is activated; otherwise SetActiveWindow would send `w`
        // the deactivation messages a second time.
        s.active = nullptr;
        Window* next = nullptr;
        for (Window* t : TopLevels())
            if (t != w && (t->style & WS_VISIBLE) && !t->destroying) {
                next = t;
                break;
            }
        // When another window takes over, appActive stays true and no WM_ACTIVATEAPP goes out. It
        // is sent only when no candidate is left.
        if (next)
            SetActiveWindow(next->handle);
        else if (s.appActive) {
            s.appActive = false;
            Send(w, WM_ACTIVATEAPP, FALSE, 0);
        }
    }
    if (s.clickWindow == w->handle) s.clickWindow = nullptr;
}

// Resets everything silently: no window hears of losing focus, capture or activation.
void ForgetInputState() { S() = InputState{}; }

// The id itself is the handle's value; no object is made, so there is nothing to free.
HCURSOR SystemCursor(int id) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id)); }

}  // namespace platform::user

using namespace platform::user;

namespace platform {
// Delivery can run window procedures and hooks before it returns, for instance for hit tests and
// activation, so the caller must be ready for program code to run here.
PLATFORM_API void PollDisplayEvents() {
    display::Event event;
    while (display::CurrentBackend().NextEvent(event, 0)) DeliverDisplayEvent(event);
}
}  // namespace platform

extern "C" {

PLATFORM_API HWND GetFocus(void) { return S().focus; }
PLATFORM_API HWND GetActiveWindow(void) { return S().active; }
// Foreground and active window are the same state here, so this is null while the application is
// inactive.
PLATFORM_API HWND GetForegroundWindow(void) { return S().active; }
PLATFORM_API HWND GetCapture(void) { return S().capture; }

PLATFORM_API HWND SetFocus(HWND handle) {
    InputState& s = S();
    HWND old = s.focus;
    if (handle == old) return old;
    Window* w = nullptr;
    if (handle && !Need(handle)) return nullptr;
    if (platform::CallHookChain(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(handle),
                                reinterpret_cast<LPARAM>(old)))
        return nullptr;
    if (handle) {
        // Looked up a second time because the hook may have destroyed the window.
        w = Need(handle);
        if (!w) return nullptr;
        Window* root = TopLevelOf(w);
        // The focus window's top-level window has to be active. Handlers run during activation may
        // already have moved the focus, so the code then checks whether the work is done and reads
        // the old holder afresh.
        if (root->handle != s.active) {
            SetActiveWindow(root->handle);
            if (!Find(handle)) return nullptr;
            if (s.focus == handle) return old;
            old = s.focus;
        }
    }
    s.focus = handle;
    if (old && Find(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    // The WM_KILLFOCUS handler may have set the focus elsewhere or destroyed the window; then this
    // message would be wrong and is left out.
    if (handle && s.focus == handle && Find(handle)) Send(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

// Deactivates the active window and activates `handle` (a top-level
// window; null leaves none active, as when the application loses the desktop).
PLATFORM_API HWND SetActiveWindow(HWND handle) {
    InputState& s = S();
    HWND old = s.active;
    if (handle == old) return old;
    Window* w = handle ? Need(handle) : nullptr;
    if (handle && !w) return nullptr;
    if (w) {
        // A child handle stands for its top-level window, so the comparison with the active window
        // is repeated after the change.
        w = TopLevelOf(w);
        handle = w->handle;
        if (handle == old) return old;
        CBTACTIVATESTRUCT how{s.activatingByMouse, old};
        if (platform::CallHookChain(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(handle),
                                    reinterpret_cast<LPARAM>(&how)))
            return nullptr;
        // The hook may have destroyed the window or activated another, so both the target and the
        // old window are checked again.
        if (!Find(handle)) return nullptr;
        old = s.active;
        if (handle == old) return old;
    }
    if (Find(old)) {
        // The old window is told while it still counts as active: GetActiveWindow returns the new
        // one only after both messages.
        Send(old, WM_NCACTIVATE, FALSE, 0);
        Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(handle));
    }
    s.active = handle;
    if (!handle) {
        // With nothing active, the application as a whole goes inactive and the focus is dropped
        // too.
        if (s.appActive && Find(old)) Send(old, WM_ACTIVATEAPP, FALSE, 0);
        s.appActive = false;
        if (s.focus) {
            HWND f = s.focus;
            s.focus = nullptr;
            Send(f, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    // Sent only when the application comes from the inactive state, not when switching between its
    // own windows.
    if (!s.appActive) {
        s.appActive = true;
        Send(handle, WM_ACTIVATEAPP, TRUE, 0);
    }
    if (!Find(handle)) return old;
    // Moves the window to the front of the list, which is its place in the stacking order. A
    // window missing from the list ends the loop.
    for (auto& tops = TopLevels(); !tops.empty() && tops.front()->handle != handle;) {
        auto it = std::find_if(tops.begin(), tops.end(), [&](Window* t) { return t->handle == handle; });
        if (it == tops.end()) break;
        Window* t = *it;
        tops.erase(it);
        tops.insert(tops.begin(), t);
    }
    // Its own shown pop-ups stay in front of it, for the mouse as on the
    // screen.
    std::stable_partition(TopLevels().begin(), TopLevels().end(),
                          [&](Window* t) { return t->owner == handle && IsWindowVisible(t->handle); });
    Send(handle, WM_NCACTIVATE, TRUE, 0);
    Send(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    // Looked up again because the handlers above may have destroyed it. A window without a display
    // id has nothing to raise.
    if (Window* t = Find(handle); t && t->displayId) {
        platform::display::CurrentBackend().ActivateWindow(t->displayId);
        // Windows it owns stay in front of it (a dialog over its disabled
        // owner, which the raise would otherwise cover).
        for (Window* owned : TopLevels())
            if (owned->owner == handle && owned->displayId && IsWindowVisible(owned->handle))
                platform::display::CurrentBackend().RaiseInactive(owned->displayId);
    }
    return old;
}

PLATFORM_API BOOL SetForegroundWindow(HWND handle) {
    if (!Need(handle)) return FALSE;
    SetActiveWindow(handle);
    return TRUE;
}

PLATFORM_API HWND GetLastActivePopup(HWND handle) {
    // Only an owned pop-up that is active right now counts; otherwise the window itself is
    // returned.
    for (Window* t : TopLevels())
        if (t->owner == handle && (t->style & WS_VISIBLE) && t->handle == S().active) return t->handle;
    return handle;
}

PLATFORM_API HWND SetCapture(HWND handle) {
    InputState& s = S();
    HWND old = s.capture;
    if (handle && !Need(handle)) return nullptr;
    // Stored before the message, so the old holder's handler already sees the new capture.
    // Capturing again for the same window sends nothing.
    s.capture = handle;
    if (old && old != handle && Find(old)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    return old;
}

PLATFORM_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InputState& s = S();
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = s.leaveWatch ? TME_LEAVE : 0;
        track->hwndTrack = s.leaveWatch;
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;  // hovering is not reported
    if (track->dwFlags & TME_CANCEL) {
        // Only the window that holds the watch can cancel it.
        if (s.leaveWatch == track->hwndTrack) s.leaveWatch = nullptr;
        return TRUE;
    }
    if (!Need(track->hwndTrack)) return FALSE;
    // Asked while the mouse is already elsewhere: told at once.
    POINT at = s.cursor;
    HWND under = WindowFromPoint(at);
    // The watch must be set before WatchLeave, which posts only for a window on record. A new
    // request replaces the earlier one.
    s.leaveWatch = track->hwndTrack;
    if (under != track->hwndTrack) WatchLeave(under, HTCLIENT);
    return TRUE;
}

PLATFORM_API BOOL ReleaseCapture(void) {
    InputState& s = S();
    HWND old = s.capture;
    s.capture = nullptr;
    if (old && Find(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

PLATFORM_API SHORT GetKeyState(int key) {
    BYTE k = SeenKeys()[key & 0xff];
    // Bit 15 makes the SHORT negative while the key is held, so callers can test for < 0; a key
    // byte of 0x81 gives 0x8001.
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

PLATFORM_API SHORT GetAsyncKeyState(int key) {
    // Reads the live table, not the snapshot for the message being handled, and leaves the toggle
    // out.
    return static_cast<SHORT>((S().keys[key & 0xff] & 0x80) ? 0x8000 : 0);
}

PLATFORM_API BOOL GetKeyboardState(LPBYTE state) {
    if (!state) return FALSE;
    std::memcpy(state, SeenKeys(), 256);
    return TRUE;
}

PLATFORM_API HCURSOR SetCursor(HCURSOR cursor) {
    InputState& s = S();
    HCURSOR old = s.currentCursor;
    s.currentCursor = cursor;
    // The display is told only of a change to a real cursor; null is recorded without being passed
    // on.
    if (cursor && cursor != old)
        platform::display::CurrentBackend().SetCursor(DisplayCursorOf(cursor));
    return old;
}

PLATFORM_API HCURSOR GetCursor(void) { return S().currentCursor; }

// Returns the count after the change: from 0, hiding gives -1 and showing again gives 0.
PLATFORM_API int ShowCursor(BOOL show) { return show ? ++S().cursorShown : --S().cursorShown; }

PLATFORM_API BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    *point = S().cursor;
    return TRUE;
}

PLATFORM_API BOOL SetCursorPos(int x, int y) {
    POINT at{x, y};
    platform::ClampToCursorClip(at);
    S().cursor = at;
    return TRUE;
}

PLATFORM_API UINT GetDoubleClickTime(void) { return 500; }

PLATFORM_API void DragAcceptFiles(HWND handle, BOOL accept) {
    // Sets the style bit that DropFiles looks for on its way up the parents.
    if (Window* w = Find(handle)) w->exStyle = accept ? (w->exStyle | WS_EX_ACCEPTFILES) : (w->exStyle & ~WS_EX_ACCEPTFILES);
}

// Index 0xFFFFFFFF asks for the number of files, and a null `file` for the length of a name
// without its NUL. Otherwise the name is copied, cut to fit: "report.txt" into 5 bytes gives
// "repo" and returns 4.
PLATFORM_API UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
    auto mem = reinterpret_cast<HGLOBAL>(drop);
    auto* p = static_cast<const char*>(GlobalLock(mem));
    if (!p) return 0;
    SIZE_T total = GlobalSize(mem);
    std::vector<std::string> names;
    // Stops at the empty name that ends the list, or at the end of the block.
    for (SIZE_T at = sizeof(POINT); at < total && p[at];) {
        std::string name(p + at);
        names.push_back(name);
        at += name.size() + 1;
    }
    GlobalUnlock(mem);
    if (index == 0xFFFFFFFF) return static_cast<UINT>(names.size());
    if (index >= names.size()) return 0;
    const std::string& name = names[index];
    if (!file) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(file, name.data(), n);
    file[n] = 0;
    return static_cast<UINT>(n);
}

PLATFORM_API BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
    auto mem = reinterpret_cast<HGLOBAL>(drop);
    auto* p = static_cast<const POINT*>(GlobalLock(mem));
    if (!p || !point) return FALSE;
    *point = *p;
    GlobalUnlock(mem);
    return TRUE;
}

// Frees the block that MakeDrop allocated; the handle must not be used afterwards.
PLATFORM_API void DragFinish(HDROP drop) { GlobalFree(reinterpret_cast<HGLOBAL>(drop)); }

}  // extern "C"
