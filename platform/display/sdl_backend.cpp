// The SDL2 backend: one borderless SDL window per top-level window (we draw
// the frame ourselves), software rendering, real keyboard, mouse, text
// input, cursors, clipboard and dropped files. SIGTERM and SIGINT close the
// shown windows as their close buttons would.
#include <SDL2/SDL.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "cursor_pictures.h"
#include "injectable_backend.h"
#include "signal_watch.h"
#include "x11_errors.h"
#include "x11_focus_order.h"
#include "x11_popup.h"

namespace platform::display {

namespace {
struct KeyMap {
    SDL_Keycode sdl;
    int vk;
};

const KeyMap kKeys[] = {
    {SDLK_RETURN, 0x0D},   {SDLK_ESCAPE, 0x1B},   {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},
    {SDLK_SPACE, 0x20},    {SDLK_PAGEUP, 0x21},   {SDLK_PAGEDOWN, 0x22},  {SDLK_END, 0x23},
    {SDLK_HOME, 0x24},     {SDLK_LEFT, 0x25},     {SDLK_UP, 0x26},        {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28},     {SDLK_INSERT, 0x2D},   {SDLK_DELETE, 0x2E},    {SDLK_LSHIFT, 0xA0},
    {SDLK_RSHIFT, 0xA1},   {SDLK_LCTRL, 0xA2},    {SDLK_RCTRL, 0xA3},     {SDLK_LALT, 0xA4},
    {SDLK_RALT, 0xA5},     {SDLK_CAPSLOCK, 0x14}, {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_KP_ENTER, 0x0D},
    {SDLK_MINUS, 0xBD},    {SDLK_EQUALS, 0xBB},   {SDLK_COMMA, 0xBC},     {SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, 0xBF},    {SDLK_SEMICOLON, 0xBA}, {SDLK_QUOTE, 0xDE},    {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_BACKSLASH, 0xDC}, {SDLK_BACKQUOTE, 0xC0},
    {SDLK_APPLICATION, 0x5D},   // the context-menu key
};

constexpr int kVkCancel = 0x03;
constexpr int kVkPause = 0x13;

int VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    if (key == SDLK_KP_0) return 0x60;
    for (const KeyMap& k : kKeys)
        if (k.sdl == key) return k.vk;
    return 0;
}

SDL_SystemCursor CursorShape(int id) {
    switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

constexpr int kWaitSliceMs = 100;

class Sdl : public InjectableBackend {
public:
    bool Start() {
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // We draw in software: loading the GL stack for the window surfaces
        // only slows the first window down.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Closing windows is the window system's business, and the signals
        // are ours (SDL would turn them into quit events nobody asked for).
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        IgnoreErrorsOfClosedWindows();
        WatchForLostDisplay();
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
        IgnoreErrorsOfClosedWindows();
        WatchForLostDisplay();
        wakeEvent_ = SDL_RegisterEvents(1);
        signals_.Start([this](int signal) { PushSignal(signal); });
        SDL_StartTextInput();
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        // The X events come along: their request numbers order the
        // desktop's focus changes against our requests for the keyboard.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        return true;
    }

    ~Sdl() override {
        signals_.Stop();
        // The exit Xlib began when the server went away: the windows and
        // cursors went with the server, and closing them would wait for its
        // answer for ever.
        if (DisplayLost()) return;
        for (auto& [id, w] : windows_) Close(w);
        for (auto& [id, c] : cursors_) SDL_FreeCursor(c);
        SDL_Quit();
    }

    const char* Name() const override { return "sdl"; }

    uint32_t OpenWindow(int x, int y, int width, int height, const std::string& title) override {
        SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, std::max(1, width), std::max(1, height),
                                              SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (!window) return 0;
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        uint32_t id = SDL_GetWindowID(window);
        windows_[id] = Window{window, renderer, nullptr, 0, 0};
        return id;
    }

    void CloseWindow(uint32_t id) override {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        Close(it->second);
        windows_.erase(it);
        passive_.erase(id);
        std::erase(topmost_, id);
        if (active_ == id) active_ = 0;
        if (desktopFocus_ == id) desktopFocus_ = 0;
    }

    void ShowWindow(uint32_t id, bool visible) override {
        Window* w = Find(id);
        if (!w) return;
        if (!visible && passive_.count(id) && UnmapPopup(w->window)) return;
        if (visible) passive_.erase(id);
        visible ? SDL_ShowWindow(w->window) : SDL_HideWindow(w->window);
        if (visible && id == active_) Focus(*w);
        else if (visible) KeepTopmostInFront(id);
    }

    // Without a window manager SDL hands the keyboard to every window it
    // maps (and a manager may do the same): the active window takes it
    // back at once, and the focus events of the pop-up are not reported.
    void ShowInactive(uint32_t id) override {
        Window* w = Find(id);
        if (!w) return;
        passive_.insert(id);
        if (!MapPopupWithoutFocus(w->window)) SDL_ShowWindow(w->window);
        KeepKeyboardOnActive(id);
    }

    void RaiseInactive(uint32_t id) override {
        Window* w = Find(id);
        if (!w || !(SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN)) return;
        RaiseWithoutFocus(w->window);
        KeepTopmostInFront(id);
    }

    void SetTopmost(uint32_t id, bool topmost) override {
        if (!Find(id)) return;
        std::erase(topmost_, id);
        if (topmost) topmost_.push_back(id);
        KeepTopmostInFront(id);
    }


    // An activation that follows the desktop's own focus change needs no
    // raise: answering it would echo focus events back and forth between
    // windows whenever the desktop's events run late.
    void ActivateWindow(uint32_t id) override {
        active_ = id;
        if (id == desktopFocus_) return;
        if (Window* w = Find(id)) Focus(*w);
    }

    uint32_t ActivatedWindow() const override { return active_; }

    void MoveWindow(uint32_t id, int x, int y, int width, int height) override {
        if (auto* w = Find(id)) {
            SDL_SetWindowPosition(w->window, x, y);
            SDL_SetWindowSize(w->window, std::max(1, width), std::max(1, height));
        }
    }

    void SetTitle(uint32_t id, const std::string& title) override {
        if (auto* w = Find(id)) SDL_SetWindowTitle(w->window, title.c_str());
    }

    void Present(uint32_t id, const uint32_t* pixels, int width, int height, int stride) override {
        Window* w = Find(id);
        if (!w || !w->renderer) return;
        if (!w->texture || w->width != width || w->height != height) {
            if (w->texture) SDL_DestroyTexture(w->texture);
            w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
            w->width = width;
            w->height = height;
        }
        SDL_UpdateTexture(w->texture, nullptr, pixels, stride);
        Draw(*w);
        SDL_RenderPresent(w->renderer);
    }

    // Renders the last image again and reads the renderer's pixels back.
    bool ReadImage(uint32_t id, std::vector<uint32_t>& pixels, int& width, int& height) override {
        Window* w = Find(id);
        if (!w || !w->texture) return false;
        Draw(*w);
        width = w->width;
        height = w->height;
        pixels.assign(static_cast<size_t>(width) * height, 0);
        bool ok = SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) == 0;
        SDL_RenderPresent(w->renderer);
        for (auto& p : pixels) p &= 0xffffff;
        return ok;
    }

    void SetCursor(int id) override {
        if (id >= kFirstPictureCursor && !cursors_.count(id)) id = kArrowCursor;
        auto& cursor = cursors_[id];
        if (!cursor) cursor = id == kHelpCursor ? HelpCursor() : SDL_CreateSystemCursor(CursorShape(id));
        if (cursor) SDL_SetCursor(cursor);
        current_ = id;
    }

    int CurrentCursor() const override { return current_; }

    int CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) override {
        int id = pictures_.Add(argb, width, height, hotX, hotY);
        if (!id) return 0;
        SDL_Cursor* cursor = ColourCursor(pictures_.Find(id)->argb.data(), width, height, hotX, hotY);
        if (!cursor) {
            pictures_.Remove(id);
            return 0;
        }
        cursors_[id] = cursor;
        return id;
    }

    void DestroyCursor(int id) override {
        if (id < kFirstPictureCursor || !pictures_.Remove(id)) return;
        if (current_ == id) SetCursor(kArrowCursor);
        SDL_FreeCursor(cursors_[id]);
        cursors_.erase(id);
    }

    bool CursorPicture(int id, std::vector<uint32_t>& argb, int& width, int& height) const override {
        const auto* picture = pictures_.Find(id);
        if (!picture) return false;
        argb = picture->argb;
        width = picture->width;
        height = picture->height;
        return true;
    }

    bool NextEvent(Event& event, int timeoutMs) override {
        {
            std::lock_guard guard(injectedLock_);
            if (!injected_.empty()) {
                event = injected_.front();
                injected_.erase(injected_.begin());
                return true;
            }
        }
        const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(0, timeoutMs));
        for (;;) {
            if (int signal = pendingSignal_.exchange(0); signal && CloseOnSignal(signal, event)) return true;
            // Waits in slices: a wake-up pushed from another thread can be
            // missed by a wait that is just starting, and a signal must not be.
            Uint64 now = SDL_GetTicks64();
            int slice = timeoutMs < 0 ? kWaitSliceMs : static_cast<int>(std::min<Uint64>(end - std::min(end, now), kWaitSliceMs));
            SDL_Event e;
            int got = slice == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, slice);
            while (got) {
                if (Translate(e, event)) return true;
                got = SDL_PollEvent(&e);
            }
            if (timeoutMs >= 0 && SDL_GetTicks64() >= end) return false;
        }
    }

    void Wake() override {
        SDL_Event e{};
        e.type = wakeEvent_;
        SDL_PushEvent(&e);
    }

    void ScreenSize(int& width, int& height) override {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
            width = mode.w;
            height = mode.h;
        } else {
            width = 1024;
            height = 768;
        }
    }

    bool SetClipboardText(const std::string& utf8) override { return SDL_SetClipboardText(utf8.c_str()) == 0; }

    bool GetClipboardText(std::string& utf8) override {
        char* text = SDL_GetClipboardText();
        if (!text) return false;
        utf8 = text;
        SDL_free(text);
        return true;
    }

    void Inject(const Event& event) override {
        {
            std::lock_guard guard(injectedLock_);
            injected_.push_back(event);
        }
        Wake();
    }

private:
    struct Window {
        SDL_Window* window;
        SDL_Renderer* renderer;
        SDL_Texture* texture;
        int width, height;
    };

    Window* Find(uint32_t id) {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : &it->second;
    }

    static void Close(Window& w) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        if (w.renderer) SDL_DestroyRenderer(w.renderer);
        SDL_DestroyWindow(w.window);
    }

    bool Shown(const Window& w) const { return SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN; }

    void KeepKeyboardOnActive(uint32_t notHere) {
        Window* a = Find(active_);
        if (a && active_ != notHere && Shown(*a)) AskKeyboard(*a);
    }

    // Gives the window the keyboard, noting the request's number.
    void AskKeyboard(Window& w) {
        if (uint64_t next = NextXRequest(w.window)) {
            keyboardAsked_ = next;
            keyboardAskedFor_ = SDL_GetWindowID(w.window);
        }
        SDL_SetWindowInputFocus(w.window);
    }

    // A focus event the desktop sent before our last request for the
    // keyboard tells of a state that request has changed since: reported
    // late it would activate a window the program has left (a splash shown
    // before the main frame). Only the window asked for may gain it.
    bool Overtaken(uint32_t window, bool gained) const {
        if (!keyboardAsked_ || lastXRequest_ >= keyboardAsked_) return false;
        return !gained || window != keyboardAskedFor_;
    }

    // A focus change between the active window and one of its pop-ups is no
    // change for the window system: the keyboard stays with the active one.
    bool FocusStaysWithUs(uint32_t losing) const {
        SDL_Window* now = SDL_GetKeyboardFocus();
        if (!now) return false;
        uint32_t id = SDL_GetWindowID(now);
        return id == losing || passive_.count(id);
    }

    void Focus(Window& w) {
        if (!(SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN)) return;
        desktopFocus_ = 0;
        SDL_RaiseWindow(w.window);
        AskKeyboard(w);
        KeepTopmostInFront(SDL_GetWindowID(w.window));
    }

    // X stacks a window it raises or maps above all others, and no window
    // manager need run to keep topmost ones in front: after `raised` went up
    // (a topmost one goes to the top of their order) the topmost windows are
    // raised again, bottom first, without taking the keyboard from it.
    void KeepTopmostInFront(uint32_t raised) {
        auto it = std::find(topmost_.begin(), topmost_.end(), raised);
        if (it != topmost_.end()) std::rotate(it, it + 1, topmost_.end());
        // Pop-ups shown without activation (lists, menus, tips) are left
        // where their mapping put them; raising a hidden window only sets
        // its place.
        for (uint32_t id : topmost_)
            if (Window* t = Find(id); t && !passive_.count(id)) RaiseWithoutFocus(t->window);
    }

    static SDL_Cursor* ColourCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32,
                                                                  width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return nullptr;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
        SDL_FreeSurface(surface);
        return cursor;
    }

    static SDL_Cursor* HelpCursor() {
        int width, height, hotX, hotY;
        std::vector<uint32_t> pixels = HelpCursorPicture(width, height, hotX, hotY);
        return ColourCursor(pixels.data(), width, height, hotX, hotY);
    }

    // Runs on the signal watch thread.
    void PushSignal(int signal) {
        pendingSignal_.store(signal);
        Wake();
    }

    // The first signal asks each shown window to close; the program ends
    // when its main window goes, as after a click on its close box. A second
    // signal, or one with no window to close, takes the default action.
    bool CloseOnSignal(int signal, Event& out) {
        signals_.Release();
        std::vector<uint32_t> shown;
        for (auto& [id, w] : windows_)
            if (SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN) shown.push_back(id);
        if (shown.empty()) {
            raise(signal);
            return false;
        }
        for (size_t i = 1; i < shown.size(); ++i) {
            Event close;
            close.kind = Event::CloseRequested;
            close.window = shown[i];
            std::lock_guard guard(injectedLock_);
            injected_.push_back(close);
        }
        out.kind = Event::CloseRequested;
        out.window = shown[0];
        return true;
    }

    // When a window gets the keyboard back SDL replays the keys it finds
    // held: a press of a key that is already down and is no auto-repeat is
    // such a replay, and would read as a second press (a held Alt ending
    // the menu it opened).
    bool TrackKey(const SDL_KeyboardEvent& key) {
        SDL_Scancode code = key.keysym.scancode;
        if (key.type == SDL_KEYUP) {
            keysDown_.erase(code);
            return true;
        }
        return keysDown_.insert(code).second || key.repeat;
    }

    // A window closed or lost the keyboard while keys were held (Alt+F4 on
    // a dialog, or a dialog that hides itself on Alt+letter): SDL lets go of
    // the keys held then, in that window's name, and presses them again for
    // the window that gets the keyboard next. Those presses are the same
    // held keys, not new ones: an Alt let go afterwards must not read as Alt
    // pressed and released alone (the menu bar selected).
    void NoteKeyForReplay(const SDL_KeyboardEvent& key, Event& out) {
        const SDL_Scancode code = key.keysym.scancode;
        if (key.type == SDL_KEYUP) {
            if (key.windowID && !windows_.count(key.windowID)) {
                releasedByLeaving_.insert(code);
            } else {
                releasedByLeaving_.clear();
                replaying_ = false;
                releasesBeforeLoss_.push_back({key.windowID, code});
            }
            return;
        }
        // SDL presses the held keys again as it hands the keyboard over; a
        // press that comes later is the user's own.
        const bool handingOver = key.timestamp - keyboardGainedAt_ <= kReplayMilliseconds;
        if (replaying_ && !key.repeat && handingOver && releasedByLeaving_.erase(code)) {
            out.held = true;
            return;
        }
        releasedByLeaving_.clear();
        replaying_ = false;
    }

    // The key-ups just before a window loses the keyboard are SDL letting go
    // of the keys held in it: they count as let go by leaving, like those of
    // a closed window. Any other event in between makes them the user's.
    void NoteKeyboardLoss(const SDL_Event& e) {
        if (e.type == SDL_KEYUP) return;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            for (const auto& [window, code] : releasesBeforeLoss_)
                if (window == e.window.windowID) releasedByLeaving_.insert(code);
        releasesBeforeLoss_.clear();
    }

    static void Draw(Window& w) {
        SDL_RenderClear(w.renderer);
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    }

    bool Translate(const SDL_Event& e, Event& out) {
        out = Event{};
        NoteKeyboardLoss(e);
        switch (e.type) {
        case SDL_MOUSEMOTION:
            out.kind = Event::MouseMove;
            out.window = e.motion.windowID;
            out.x = lastX_ = e.motion.x;
            out.y = lastY_ = e.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP:
            out.kind = e.type == SDL_MOUSEBUTTONDOWN ? Event::ButtonDown : Event::ButtonUp;
            out.window = e.button.windowID;
            out.x = lastX_ = e.button.x;
            out.y = lastY_ = e.button.y;
            out.button = e.button.button;
            return out.button >= 1 && out.button <= 3;
        case SDL_MOUSEWHEEL:
            out.kind = Event::Wheel;
            out.window = e.wheel.windowID;
            out.x = lastX_;
            out.y = lastY_;
            out.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            return out.wheel != 0;
        case SDL_KEYDOWN: case SDL_KEYUP:
            if (!TrackKey(e.key)) return false;
            NoteKeyForReplay(e.key, out);
            out.kind = e.type == SDL_KEYDOWN ? Event::KeyDown : Event::KeyUp;
            out.window = e.key.windowID;
            out.virtualKey = VirtualKey(e.key.keysym.sym);
            if (e.key.keysym.sym == SDLK_PAUSE) {
                // Ctrl+Pause is Cancel (Ctrl+Break); its key-up follows
                // what the key-down was, whatever Ctrl does meanwhile.
                if (e.type == SDL_KEYDOWN) pauseAs_ = (e.key.keysym.mod & KMOD_CTRL) ? kVkCancel : kVkPause;
                out.virtualKey = pauseAs_;
            }
            return out.virtualKey != 0;
        case SDL_TEXTINPUT:
            out.kind = Event::Text;
            out.window = e.text.windowID;
            out.text = e.text.text;
            return true;
        case SDL_DROPFILE:
            out.kind = Event::FilesDropped;
            out.window = e.drop.windowID;
            out.x = lastX_;
            out.y = lastY_;
            if (e.drop.file) {
                out.files.push_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            return true;
        case SDL_WINDOWEVENT:
            out.window = e.window.windowID;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                out.kind = Event::Resized;
                out.width = e.window.data1;
                out.height = e.window.data2;
                return true;
            case SDL_WINDOWEVENT_CLOSE: out.kind = Event::CloseRequested; return true;
            case SDL_WINDOWEVENT_EXPOSED: out.kind = Event::Exposed; return true;
            case SDL_WINDOWEVENT_LEAVE: out.kind = Event::MouseLeft; return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                if (passive_.count(out.window)) {
                    KeepKeyboardOnActive(out.window);
                    return false;
                }
                if (Overtaken(out.window, true)) return false;
                replaying_ = !releasedByLeaving_.empty();
                keyboardGainedAt_ = e.window.timestamp;
                out.kind = Event::FocusGained;
                desktopFocus_ = out.window;
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                if (passive_.count(out.window) || FocusStaysWithUs(out.window) || Overtaken(out.window, false))
                    return false;
                out.kind = Event::FocusLost;
                if (desktopFocus_ == out.window) desktopFocus_ = 0;
                return true;
            default: return false;
            }
        case SDL_SYSWMEVENT: XEventRequest(e, lastXRequest_); return false;
        default:
            if (e.type == wakeEvent_) {
                out.kind = Event::Wake;
                return true;
            }
            return false;
        }
    }

    std::map<uint32_t, Window> windows_;
    std::set<SDL_Scancode> keysDown_;
    std::set<SDL_Scancode> releasedByLeaving_;  // let go by SDL as their window closed or lost the keyboard
    std::vector<std::pair<uint32_t, SDL_Scancode>> releasesBeforeLoss_;  // key-ups since the last other event
    bool replaying_ = false;  // a window just got the keyboard after such a release
    uint32_t keyboardGainedAt_ = 0;  // SDL's time of the last keyboard gain
    static constexpr uint32_t kReplayMilliseconds = 250;
    std::set<uint32_t> passive_;  // shown by ShowInactive: never given the keyboard
    std::vector<uint32_t> topmost_;  // kept in front of the others, bottom first
    std::map<int, SDL_Cursor*> cursors_;  // system shapes by IDC_* id, and pictures
    CursorPictures pictures_;
    int current_ = 0;
    uint32_t active_ = 0;
    uint32_t desktopFocus_ = 0;  // the window the last focus event gave the keyboard
    uint64_t keyboardAsked_ = 0;  // request number of our last request for the keyboard
    uint32_t keyboardAskedFor_ = 0;  // and the window it was for
    uint64_t lastXRequest_ = 0;  // request number of the X event translated last
    uint32_t wakeEvent_ = 0;
    std::atomic<int> pendingSignal_{0};
    SignalWatch signals_;
    int lastX_ = 0, lastY_ = 0;
    int pauseAs_ = kVkPause;
    std::mutex injectedLock_;
    std::vector<Event> injected_;
};
}  // namespace

PLATFORM_API std::unique_ptr<Backend> MakeSdlBackend() {
    auto sdl = std::make_unique<Sdl>();
    if (!sdl->Start()) return nullptr;
    return sdl;
}

}  // namespace platform::display
