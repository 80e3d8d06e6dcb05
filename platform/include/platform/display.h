// Display backends: where top-level windows appear and where input comes
// from. VELLOMAR_DISPLAY chooses "sdl" (a real window per top-level window)
// or "headless" (no display; each window keeps its last image for tests).
// Without the variable, sdl is used when an X or Wayland display is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform::display {

// Input and window events in a backend window's own pixel coordinates.
struct Event {
    enum Kind {
        None,
        MouseMove,
        ButtonDown,
        ButtonUp,
        Wheel,
        KeyDown,
        KeyUp,
        Text,
        Resized,
        CloseRequested,
        FilesDropped,
        Exposed,
        FocusGained,
        FocusLost,
        Wake,
        MouseLeft,  // the pointer left the window for somewhere that is not the program's
    };
    Kind kind = None;
    uint32_t window = 0;
    int x = 0, y = 0;           // pointer position
    int button = 0;             // 1 left, 2 middle, 3 right
    int wheel = 0;              // notches, positive away from the user
    int virtualKey = 0;         // Windows virtual-key code
    // KeyDown: the key was already held when the window got the keyboard
    // (given again, not pressed).
    bool held = false;
    int width = 0, height = 0;  // Resized
    std::string text;           // Text: UTF-8
    std::vector<std::string> files;  // FilesDropped: UTF-8 paths
};

// System cursor shapes go by their Windows resource ids (IDC_ARROW ...).
constexpr int kArrowCursor = 32512, kHelpCursor = 32651;
// Cursors made from pictures get ids from here on.
constexpr int kFirstPictureCursor = 0x10000;

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Window ids are never 0.
    virtual uint32_t OpenWindow(int x, int y, int width, int height, const std::string& titleUtf8) = 0;
    virtual void CloseWindow(uint32_t window) = 0;
    virtual void ShowWindow(uint32_t window, bool visible) = 0;
    // Shows a window that never takes the keyboard from the active one (a
    // drop-down list, a menu, a tool tip).
    virtual void ShowInactive(uint32_t window) { ShowWindow(window, true); }
    virtual void MoveWindow(uint32_t window, int x, int y, int width, int height) = 0;
    virtual void SetTitle(uint32_t window, const std::string& titleUtf8) = 0;
    // Shows the window's image (0x00RRGGBB words, stride in bytes).
    virtual void Present(uint32_t window, const uint32_t* pixels, int width, int height, int strideBytes) = 0;
    // Reads back what the window shows now; false when it cannot.
    virtual bool ReadImage(uint32_t window, std::vector<uint32_t>& pixels, int& width, int& height) = 0;
    // Gives a top-level window the keyboard focus and raises it (a hidden
    // window gets it when it is shown).
    virtual void ActivateWindow(uint32_t window) = 0;
    // The window ActivateWindow was given last; 0 before any.
    virtual uint32_t ActivatedWindow() const = 0;
    // Keeps a top-level window (WS_EX_TOPMOST) in front of every window that
    // is not: raising or showing one of those leaves it above them. Topmost
    // windows keep the order they were raised in. Backends without a
    // stacking of their own ignore it.
    virtual void SetTopmost(uint32_t /*window*/, bool /*topmost*/) {}
    // Puts a shown window above the others without giving it the keyboard
    // (an owned window over its owner that was just raised). Backends
    // without a stacking of their own ignore it.
    virtual void RaiseInactive(uint32_t /*window*/) {}
    // Shows a system cursor (IDC_* id) or one made by CreateCursor.
    virtual void SetCursor(int cursorId) = 0;
    // The cursor SetCursor showed last; 0 before any.
    virtual int CurrentCursor() const = 0;
    // A cursor drawn from 0xAARRGGBB pixels (top row first) with its hot
    // spot; its id is above every system id. 0 when it cannot be made.
    virtual int CreateCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) = 0;
    // Frees a cursor from CreateCursor; the arrow shows if it was current.
    virtual void DestroyCursor(int cursorId) = 0;
    // The picture of a cursor from CreateCursor; false for other ids.
    virtual bool CursorPicture(int cursorId, std::vector<uint32_t>& argb, int& width, int& height) const = 0;
    // Next pending event; with timeoutMs > 0 waits up to that long, with -1
    // waits until one arrives. False when none.
    virtual bool NextEvent(Event& event, int timeoutMs) = 0;
    // Makes a waiting NextEvent return (safe from any thread).
    virtual void Wake() = 0;
    virtual void ScreenSize(int& width, int& height) = 0;
    virtual bool SetClipboardText(const std::string& utf8) = 0;
    virtual bool GetClipboardText(std::string& utf8) = 0;
};

// The process's backend, created on first use from VELLOMAR_DISPLAY. An
// unknown name or an sdl backend that cannot start falls back to headless.
PLATFORM_API Backend& CurrentBackend();
// Replaces the backend (tests); windows created before keep their old ids.
PLATFORM_API void UseBackend(std::unique_ptr<Backend> backend);
PLATFORM_API std::unique_ptr<Backend> MakeHeadlessBackend(int screenWidth = 1024, int screenHeight = 768);
// Null when SDL cannot open a display.
// SIGTERM and SIGINT close its visible windows (as the desktop's close
// button does); a second signal, or one when no window is shown, ends the
// process with the signal's default action.
PLATFORM_API std::unique_ptr<Backend> MakeSdlBackend();
// The help cursor's picture (an arrow with a question mark), 0xAARRGGBB.
PLATFORM_API std::vector<uint32_t> HelpCursorPicture(int& width, int& height, int& hotX, int& hotY);
// Queues an event on the current backend, as if it came from the desktop
// (headless only; the sdl backend takes real input).
PLATFORM_API bool InjectEvent(const Event& event);

}  // namespace platform::display

namespace platform {
// Test API: the image a top-level window shows (after pending paints are
// presented), read back from the backend.
PLATFORM_API bool GetWindowImage(HWND window, std::vector<uint32_t>& pixels, int& width, int& height);
PLATFORM_API bool SaveWindowImage(HWND window, const char* pngPath);
// The backend window id of a top-level window (0 for others).
PLATFORM_API uint32_t DisplayWindowId(HWND window);
}  // namespace platform
