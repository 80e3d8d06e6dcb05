// The window manager's records: classes, windows and the process-wide state.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_user.h"
#include "region.h"

namespace platform::user {

using gdi::Region;

struct WindowClass {
    ATOM atom = 0;
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    std::vector<uint8_t> classExtra;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr, iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    int windows = 0;
};

struct ScrollBar {
    int min = 0, max = 0, page = 0, pos = 0, trackPos = 0;
    UINT disabledArrows = 0;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0, exStyle = 0;
    Window* parent = nullptr;  // null for top-level windows
    HWND owner = nullptr;
    std::vector<Window*> children;  // z-order, topmost first
    LONG_PTR id = 0;                // child id or menu handle
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    std::map<ATOM, HANDLE> props;
    std::string text;
    RECT rect{};        // window rectangle in the parent's client coordinates (screen for top-level)
    RECT client{};      // client rectangle relative to the window rectangle's top-left
    Region update;      // client coordinates
    bool erase = false;
    bool frameDirty = false;
    bool internalPaint = false;
    bool destroying = false;
    bool sizeMoveSent = false;  // the first WM_SIZE/WM_MOVE have been sent
    bool iconic = false, zoomed = false;
    bool ncActive = false;
    bool redrawOff = false;  // WM_SETREDRAW FALSE
    RECT normalRect{};
    ScrollBar scroll[2];
    HDC ownDc = nullptr;
    // Top-level windows only.
    HBITMAP surface = nullptr;
    uint32_t displayId = 0;
    bool presentPending = false;
};

// Windows are made, changed and looked up on one thread, the first one to
// make a window; other threads may only post. True on that thread (and
// before any window exists).
bool OnWindowThread();

// Lookup; null for a handle that is not a live window.
Window* Find(HWND handle);
Window* Need(HWND handle);  // also sets ERROR_INVALID_WINDOW_HANDLE
std::vector<Window*>& TopLevels();  // z-order, topmost first
Window* TopLevelOf(Window* w);
bool IsAncestor(const Window* ancestor, const Window* w);
bool Visible(const Window* w);  // WS_VISIBLE here and on every ancestor

// Client origin in screen coordinates; window origin likewise.
POINT ClientOrigin(const Window* w);
POINT WindowOrigin(const Window* w);
// Position of the window rectangle's top-left inside its top-level surface.
POINT SurfaceOffset(const Window* w);
// Client area in client coordinates, minus what covers it (parents' edges,
// clipped siblings and children), for drawing.
Region VisibleClientRegion(const Window* w);
Region VisibleWindowRegion(const Window* w);  // window coordinates

std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance);
// Menu bars of top-level windows (the menu handle is kept in `id`).
bool HasMenuBar(const Window* w);
void PaintMenuBar(HMENU menu, HDC dc, const RECT& bar);
// Registers the built-in class of that name (controls, dialogs); false for other names.
bool RegisterBuiltinClass(LPCSTR name);

// Non-client geometry: the client rectangle for a window rectangle.
RECT DefaultClientRect(const Window* w, const RECT& windowRect);
int FrameThickness(DWORD style, DWORD exStyle);
bool HasCaption(DWORD style);

// Messages to one window procedure.
LRESULT Send(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT Send(HWND w, UINT message, WPARAM wParam, LPARAM lParam);

// Painting helpers.
void MarkPresent(Window* w);
// Presents what changed when the queue has kept the loop busy for longer
// than a display frame since the last presentation.
void PresentWhenOverdue();
void InvalidateWindow(Window* w, const Region* clientArea, bool erase, bool children);
void FrameChanged(Window* w);
void ResizeSurface(Window* top);
void NcPaint(Window* w, HDC dc);
LRESULT NcHitTest(Window* w, POINT screen);
void NcLeftButtonDown(Window* w, int hit, POINT screen);
void ForgetWindowInput(Window* w);  // focus, capture, activation, caret

// Display-facing state of the manager.
uint64_t Now();
void Wake();

}  // namespace platform::user
