// The message queue: posted messages, input, paint and timer messages in
// the order a message loop retrieves them, and sending and dispatching.
#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/display.h"
#include "platform/win_error.h"
#include "platform/win_hook_types.h"
#include "platform/win_system.h"
#include "window_internal.h"

namespace platform::user {

namespace {
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t due;
};

// A posted message, with the key state of the moment for input.
struct Posted {
    MSG msg;
    bool keyed = false;
    KeyStates keys{};
};

struct Queue {
    std::mutex lock;
    std::deque<Posted> posted;
    size_t keyedWaiting = 0;
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextTimerId = 0x7FF0;
    std::function<uint64_t()> clock;
    MSG last{};
};

Queue& Q() {
    static Queue queue;
    return queue;
}

bool InRange(UINT message, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

// A window filter matches the window and its descendants; (HWND)-1 matches
// only messages posted to no window.
bool WindowMatches(HWND filter, HWND target) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return target == nullptr;
    if (filter == target) return true;
    Window *f = Find(filter), *t = Find(target);
    return f && t && IsAncestor(f, t);
}

// Typed keys go to the window that has the focus when they are taken from
// the queue, not when they arrived: a key that moves the focus (a first
// character opening a cell's editor, Enter opening a dialog) sends the keys
// typed after it, already waiting, on to the new focus. The characters a
// key makes (TranslateMessage) stay with the window that took the key.
HWND InputTarget(const Posted& p) {
    if (!p.keyed || p.msg.message < WM_KEYFIRST || p.msg.message > WM_KEYLAST) return p.msg.hwnd;
    HWND focus = GetFocus();
    return focus ? focus : p.msg.hwnd;
}

bool TakePosted(MSG& out, HWND filter, UINT first, UINT last, bool remove) {
    Queue& q = Q();
    std::lock_guard guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        const HWND target = InputTarget(*it);
        if (!InRange(it->msg.message, first, last) || !WindowMatches(filter, target)) continue;
        out = it->msg;
        out.hwnd = target;
        if (remove) {
            if (it->keyed) {
                RetrievedKeys(it->keys);
                NoteRetrievedKey(it->msg.message, it->msg.wParam, it->keys);
                --q.keyedWaiting;
            }
            q.posted.erase(it);
        }
        return true;
    }
    return false;
}

// Parents before children, top-level windows in z-order.
Window* NeedsPaint(Window* w, HWND filter) {
    if (!Visible(w)) return nullptr;
    if ((!w->update.Empty() || w->frameDirty || w->internalPaint) && WindowMatches(filter, w->handle)) return w;
    for (Window* c : w->children)
        if (Window* found = NeedsPaint(c, filter)) return found;
    return nullptr;
}

// Messages the queue makes itself carry where the pointer is, as input does.
POINT CursorNow() {
    POINT pt{};
    GetCursorPos(&pt);
    return pt;
}

bool TakePaint(MSG& out, HWND filter, UINT first, UINT last) {
    if (!InRange(WM_PAINT, first, last)) return false;
    for (Window* top : TopLevels())
        if (Window* w = NeedsPaint(top, filter)) {
            out = MSG{w->handle, WM_PAINT, 0, 0, static_cast<DWORD>(Now()), CursorNow()};
            return true;
        }
    return false;
}

bool TakeTimer(MSG& out, HWND filter, UINT first, UINT last, bool remove) {
    if (!InRange(WM_TIMER, first, last)) return false;
    Queue& q = Q();
    uint64_t now = Now();
    for (Timer& t : q.timers) {
        if (t.due > now || !WindowMatches(filter, t.window)) continue;
        out = MSG{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), CursorNow()};
        if (remove) t.due = now + t.elapse;
        return true;
    }
    return false;
}

int MillisecondsToNextTimer() {
    Queue& q = Q();
    uint64_t now = Now();
    int64_t best = -1;
    for (const Timer& t : q.timers) {
        int64_t wait = t.due > now ? static_cast<int64_t>(t.due - now) : 0;
        if (best < 0 || wait < best) best = wait;
    }
    if (q.clock && best != 0) return 10;  // a test clock moves without us: look again soon
    return static_cast<int>(std::min<int64_t>(best, 1000000));
}

// One pass over everything a loop can retrieve, in retrieval order.
bool Retrieve(MSG& msg, HWND filter, UINT first, UINT last, bool remove) {
    PollDisplayEvents();
    if (TakePosted(msg, filter, first, last, remove)) return true;
    {
        Queue& q = Q();
        std::lock_guard guard(q.lock);
        if (q.quit) {
            msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(Now()), POINT{0, 0}};
            if (remove) q.quit = false;
            return true;
        }
    }
    if (TakePaint(msg, filter, first, last)) return true;
    return TakeTimer(msg, filter, first, last, remove);
}

// The character of a key pressed with Alt: letters as the Shift key makes
// them, digits, space (the system menu) and '-' (a document's system menu).
int AltKeyCharacter(int vk) {
    if (vk >= 'A' && vk <= 'Z') return GetKeyState(VK_SHIFT) < 0 ? vk : vk - 'A' + 'a';
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) return vk;
    if (vk == VK_OEM_MINUS || vk == VK_SUBTRACT) return '-';
    return 0;
}

int ControlCharacter(int vk, bool control) {
    switch (vk) {
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 27;
    case VK_BACK: return 8;
    case VK_TAB: return '\t';
    default: return control && vk >= 'A' && vk <= 'Z' ? vk - 'A' + 1 : 0;
    }
}
}  // namespace

uint64_t Now() {
    Queue& q = Q();
    return q.clock ? q.clock() : GetTickCount64();
}

void Wake() { display::CurrentBackend().Wake(); }

void PostInput(const MSG& msg) {
    Queue& q = Q();
    std::lock_guard guard(q.lock);
    // Ahead of the keyboard and mouse input still waiting: a character
    // comes before the keys typed after its own (the second key of a burst
    // must not overtake Alt+letter, nor see Alt already released).
    auto waiting = std::find_if(q.posted.begin(), q.posted.end(), [](const Posted& p) { return p.keyed; });
    q.posted.insert(waiting, Posted{msg});
}

void PostInputWithKeys(const MSG& msg, const KeyStates& keys) {
    Queue& q = Q();
    std::lock_guard guard(q.lock);
    q.posted.push_back(Posted{msg, true, keys});
    ++q.keyedWaiting;
}

bool KeyedInputWaiting() {
    Queue& q = Q();
    std::lock_guard guard(q.lock);
    return q.keyedWaiting > 0;
}

namespace {
// Drops the queued messages `drop` picks, keeping the count of keyed input.
template <typename Pick>
void DropPosted(Queue& q, Pick drop) {
    std::erase_if(q.posted, [&](const Posted& p) {
        if (!drop(p.msg)) return false;
        if (p.keyed) --q.keyedWaiting;
        return true;
    });
}
}  // namespace

void KillWindowTimers(HWND window) { std::erase_if(Q().timers, [&](const Timer& t) { return t.window == window; }); }

void RemoveQueuedMessages(HWND window) {
    Queue& q = Q();
    std::lock_guard guard(q.lock);
    DropPosted(q, [&](const MSG& m) { return m.hwnd == window; });
}

void ForgetQueue() {
    Queue& q = Q();
    std::lock_guard guard(q.lock);
    q.posted.clear();
    q.keyedWaiting = 0;
    q.timers.clear();
    q.quit = false;
}

}  // namespace platform::user

using namespace platform::user;

namespace platform {
PLATFORM_API void SetMessageClock(std::function<uint64_t()> clock) { Q().clock = std::move(clock); }

PLATFORM_API int PumpPendingMessages() {
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (++count > 100000) break;  // a window that never validates would loop forever
    }
    PresentWindows();
    return count;
}
}  // namespace platform

extern "C" {

PLATFORM_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        std::vector<HWND> tops;
        for (Window* t : TopLevels()) tops.push_back(t->handle);
        for (HWND t : tops) Send(t, message, wParam, lParam);
        return 0;
    }
    Window* w = Need(window);
    if (!w) return 0;
    return Send(w, message, wParam, lParam);
}

PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Queue& q = Q();
    if (window == HWND_BROADCAST) {
        for (Window* t : TopLevels()) PostMessageA(t->handle, message, wParam, lParam);
        return TRUE;
    }
    // Another thread (a worker telling the window it is done) must not
    // read the window table or the input state the window thread is
    // changing: its message is checked when it is taken from the queue.
    const bool windowThread = OnWindowThread();
    if (windowThread && window && !Find(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT pt{};
    if (windowThread) GetCursorPos(&pt);
    {
        std::lock_guard guard(q.lock);
        q.posted.push_back(Posted{MSG{window, message, wParam, lParam, static_cast<DWORD>(Now()), pt}});
    }
    Wake();
    return TRUE;
}

PLATFORM_API BOOL PostThreadMessageA(DWORD, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(nullptr, message, wParam, lParam);
}

PLATFORM_API void PostQuitMessage(int exitCode) {
    Queue& q = Q();
    {
        std::lock_guard guard(q.lock);
        q.quit = true;
        q.quitCode = exitCode;
    }
    Wake();
}

PLATFORM_API BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
    if (!msg) return FALSE;
    FreeGraveyard();
    if (Retrieve(*msg, window, first, last, remove & PM_REMOVE)) {
        if (remove & PM_REMOVE) platform::CallHookChain(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(msg));
        Q().last = *msg;
        PresentWhenOverdue();
        return TRUE;
    }
    platform::PresentWindows();
    return FALSE;
}

PLATFORM_API BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
    if (!msg) return -1;
    if (window && window != reinterpret_cast<HWND>(-1) && !Find(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    FreeGraveyard();
    for (;;) {
        if (Retrieve(*msg, window, first, last, true)) {
            platform::CallHookChain(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(msg));
            Q().last = *msg;
            PresentWhenOverdue();
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        platform::PresentWindows();
        platform::display::Event event;
        if (platform::display::CurrentBackend().NextEvent(event, MillisecondsToNextTimer()))
            DeliverDisplayEvent(event);
    }
}

PLATFORM_API BOOL WaitMessage(void) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    platform::display::Event event;
    if (platform::display::CurrentBackend().NextEvent(event, MillisecondsToNextTimer())) DeliverDisplayEvent(event);
    return TRUE;
}

PLATFORM_API BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // Printable characters arrive as text input, except with Alt held: those
    // are mnemonics, made here. Keys that stand for a control character
    // produce it here too.
    int vk = static_cast<int>(msg->wParam);
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool alt = msg->message == WM_SYSKEYDOWN && !control && GetKeyState(VK_MENU) < 0;
    int ch = alt ? AltKeyCharacter(vk) : 0;
    if (!ch) ch = ControlCharacter(vk, control);
    if (!ch) return FALSE;
    UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    PostInput(MSG{msg->hwnd, message, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
    return TRUE;
}

PLATFORM_API LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(Now()));
        return 0;
    }
    Window* w = Find(msg->hwnd);
    if (!w) return 0;
    HWND handle = w->handle;
    LRESULT result = Send(w, msg->message, msg->wParam, msg->lParam);
    // A paint handler that validated without BeginPaint still gets its
    // frame drawn, so that the window stops asking for paint.
    if (msg->message == WM_PAINT && (w = Find(handle))) {
        w->internalPaint = false;
        if (w->frameDirty) DrawFrameNow(w);
    }
    return result;
}

PLATFORM_API DWORD GetMessageTime(void) { return Q().last.time; }

PLATFORM_API DWORD GetMessagePos(void) {
    POINT p = Q().last.pt;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

PLATFORM_API BOOL InSendMessage(void) { return FALSE; }

PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (window && !Need(window)) return 0;
    Queue& q = Q();
    elapse = std::max<UINT>(elapse, 10);
    if (!window) id = ++q.nextTimerId;
    for (Timer& t : q.timers)
        if (t.window == window && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = Now() + elapse;
            return window ? 1 : id;
        }
    q.timers.push_back(Timer{window, id, elapse, proc, Now() + elapse});
    Wake();
    return window ? (id ? id : 1) : id;
}

PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id) {
    Queue& q = Q();
    size_t before = q.timers.size();
    std::erase_if(q.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    // A WM_TIMER already in the queue for it goes too.
    std::lock_guard guard(q.lock);
    DropPosted(q, [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == window && m.wParam == id; });
    return q.timers.size() < before;
}

}  // extern "C"
