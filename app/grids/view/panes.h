// Windowless panes: rectangles with a parent, children and virtual
// operations that paint into a device context handed down by their parent
// and take the mouse, keyboard and paint messages their ancestors route to
// them. Only the root of a tree is tied to a real window; a host pane wraps
// a real child window (a scroll bar) so that it can sit in the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_gdi.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

namespace gridview {

// What every input operation receives: a window message as the hook got it.
// For mouse messages lParam holds the point (x low, y high, both signed).
struct PaneMessage {
    LPARAM lParam = 0;
    WPARAM wParam = 0;
    UINT message = 0;
    HWND window = nullptr;
};

inline constexpr uint32_t kPaneVisible = 0x10000000;

class mmBaseWin;
using PaneHandler = int (*)(mmBaseWin* pane, PaneMessage& message);
struct PaneTableEntry {
    uint16_t message;
    PaneHandler handler;  // null ends the table
};

class mmBaseWin {
public:
    // A root pane with its own zeroed rectangle, visible.
    mmBaseWin();
    // A pane under `parent` that takes ownership of `rect` (allocated by the
    // caller); the parent's child list is not touched here.
    mmBaseWin(mmBaseWin* parent, RECT* rect);
    virtual ~mmBaseWin();
    mmBaseWin(const mmBaseWin&) = delete;
    mmBaseWin& operator=(const mmBaseWin&) = delete;

    virtual int Reserved() { return 0; }
    virtual int SetPaneRect(const RECT* rect);
    virtual int MoveTo(int x, int y);
    // Draws the pane's own content; logical (0,0) is the pane's top-left.
    virtual int PaintSelf(HDC) { return 0; }
    // Paints the pane and its children inside `clip` (parent's logical units).
    virtual int Paint(HDC dc, RECT clip);
    virtual int OnButtonDown(PaneMessage&) { return 0; }
    virtual int OnButtonUp(PaneMessage&) { return 0; }
    virtual int OnMouseMove(PaneMessage&) { return 0; }
    virtual int RouteMouse(PaneMessage& message);
    virtual int DispatchByTable(PaneMessage& message);
    virtual int DefaultInput(PaneMessage&) { return 0; }
    virtual int Broadcast(PaneMessage& message);
    virtual int ReservedHook(WPARAM, LPARAM) { return 0; }
    virtual int Input(PaneMessage& message);
    virtual int InvalidateOwnRect(int ignored, BOOL erase);
    virtual int RepaintHostWindow();
    // Called by PaneHookWndProc for a pane entered in the hook map: Input,
    // and what it leaves to the window's previous procedure.
    virtual LRESULT WindowProc(PaneMessage& message);

    void AddChild(mmBaseWin* child);
    // Unlinks and deletes a child; 0 always.
    int RemoveChild(mmBaseWin* child);
    void SetHostWindow(HWND window);
    POINT GetAbsoluteOrigin() const;
    RECT RectOffsetByParents() const;
    RECT GetLogicalRect(HDC dc) const;
    bool ContainsPoint(int x, int y, const mmBaseWin* reference) const;
    static LPARAM TranslateMessagePoint(PaneMessage& message, int dx, int dy);
    HDC GetPaneDC();
    void ReleasePaneDC(HDC dc);
    int RedrawNow();

    const RECT& Rect() const { return *rect_; }
    mmBaseWin* Parent() const { return parent_; }
    HWND HostWindow() const { return host_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool Visible() const { return (flags_ & kPaneVisible) != 0; }
    void SetVisible(bool visible) { flags_ = visible ? (flags_ | kPaneVisible) : (flags_ & ~kPaneVisible); }
    HCURSOR Cursor() const { return cursor_; }
    void SetCursor(HCURSOR cursor) { cursor_ = cursor; }
    void SetMessageTable(const PaneTableEntry* table) { table_ = table; }
    // Newest first; empty while the pane has no children.
    const std::vector<mmBaseWin*>& Children() const;

protected:
    // Sets up the context BeginPaint gave a root pane (its mapping).
    virtual void PrepareDC(HDC) {}
    // Handles WM_PAINT on a root pane; `erase` fills the erased part first.
    int PaintRoot(bool erase);

    std::unique_ptr<RECT> rect_;
    mmBaseWin* parent_ = nullptr;
    HWND host_ = nullptr;
    const PaneTableEntry* table_ = nullptr;
    std::unique_ptr<std::vector<mmBaseWin*>> children_;
    uint32_t flags_ = kPaneVisible;
    HCURSOR cursor_ = nullptr;
};

class mmChildWin : public mmBaseWin {
public:
    // With a parent, the pane takes its host window and goes to the head of
    // its children.
    mmChildWin(mmBaseWin* parent, RECT* rect, int32_t id);
    int32_t Id() const { return id_; }

private:
    int32_t id_;
};

// The root of a tree over a real window (its client rectangle).
class mmTopWin : public mmBaseWin {
public:
    explicit mmTopWin(HWND window);
    int Input(PaneMessage& message) override;
};

// A pane around a real child window.
class mmHostWin : public mmChildWin {
public:
    // Wraps an existing window; the rectangle is its screen rectangle.
    mmHostWin(mmBaseWin* parent, HWND window);
    // Creates the wrapped window (none without a class name).
    mmHostWin(mmBaseWin* parent, const char* className, const char* windowName, DWORD style, int x, int y, int width,
              int height, HWND parentWindow, int controlId, HINSTANCE instance, void* param);
    ~mmHostWin() override;
    int SetPaneRect(const RECT* rect) override;
    int PaintSelf(HDC dc) override;
    HWND Wrapped() const { return wrapped_; }

private:
    HWND wrapped_ = nullptr;
};

// A pane that draws a bitmap resource.
class mmBitmapWin : public mmChildWin {
public:
    mmBitmapWin(mmBaseWin* parent, RECT* rect, int bitmapId, HINSTANCE instance);
    ~mmBitmapWin() override;
    // 1 when the bitmap is (already) loaded; 0 keeps the old one.
    int LoadBitmap(int bitmapId, HINSTANCE instance);
    int PaintSelf(HDC dc) override;
    int DefaultInput(PaneMessage& message) override;
    HBITMAP Bitmap() const { return bitmap_; }

private:
    HBITMAP bitmap_ = nullptr;
    int bitmapId_ = 0;
};

// The one pane that takes every mouse message while set (with the window's
// capture); null when none.
mmBaseWin* CapturePane();
void SetCapturePane(mmBaseWin* pane);
void ReleaseCapturePane();

// The PAINTSTRUCT the root panes paint with; its hdc is set only inside
// their BeginPaint ... EndPaint.
PAINTSTRUCT& SharedPaintStruct();
inline bool RootPaintInProgress() { return SharedPaintStruct().hdc != nullptr; }

// The hook map: a window taken over by a pane sends its messages to the
// pane's WindowProc. Keyed by the whole window handle.
void PaneHookAttach(HWND window, mmBaseWin* pane);
void PaneHookDetach(HWND window);
mmBaseWin* PaneHookFind(HWND window);
// The previous window procedure of a hooked window (null when none).
WNDPROC PaneHookPrevious(HWND window);
LRESULT CALLBACK PaneHookWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace gridview
