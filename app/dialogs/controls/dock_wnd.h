// ADockWnd: a dockable bar that hosts one child window and is resized by
// dragging its inner edge (the splitter), kept inside the frame's free
// area. Floating, it has no such edge and keeps the size the frame's
// layout gives it.
#pragma once

#include <cstdint>

#include "platform/afx/afxext.h"

// Bar style bits beside the alignment.
inline constexpr DWORD kDockFloating = 0x0001;
inline constexpr DWORD kDockFixedSize = 0x0002;
inline constexpr DWORD kDockDynamicSize = 0x0004;
// The frame's own bars: the frame answers this message with the client
// rectangle they leave (RECT* in lParam).
inline constexpr UINT kMsgFrameFreeArea = 1049;
inline constexpr char kDockBarClass[] = "AfxControlBar42s";

// The geometry of the bar, for its client rectangle.
RECT DockSplitterRect(DWORD barStyle, const RECT& client, SIZE splitter);
RECT DockChildRect(DWORD barStyle, const RECT& client, SIZE splitter, SIZE border, SIZE frame);
// HTCLIENT, or the edge the splitter stands for (HTLEFT, HTRIGHT, HTTOP, HTBOTTOM).
int DockHitTest(DWORD barStyle, const RECT& client, SIZE splitter, POINT point);
// Where the dragged edge may go: the free area stretched on the bar's side
// to include the bar, less 2 on every side.
RECT DockTrackLimits(DWORD barStyle, const RECT& freeArea, const RECT& bar);

class ADockWnd : public CControlBar {
    DECLARE_DYNAMIC(ADockWnd)
public:
    ADockWnd() = default;
    ~ADockWnd() override = default;

    BOOL Create(CFrameWnd* parent, CWnd* child, LPCSTR title, DWORD style, UINT id);
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    void DoPaint(CDC* dc) override;

    bool Floating() const { return (m_dwStyle & kDockFloating) || IsFloating(); }
    RECT SplitterRect() const;
    RECT ChildRect() const;
    bool Tracking() const { return m_pTrackDC != nullptr; }

    SIZE m_floatingSize{200, 200};
    SIZE m_dockedSize{100, 100};
    SIZE m_splitter{6, 6};
    SIZE m_border{8, 8};
    SIZE m_frame{3, 3};
    HWND m_hLastDockBar = nullptr;
    CWnd* m_pChild = nullptr;
    POINT m_dragOffset{};
    HDC m_pTrackDC = nullptr;
    RECT m_limits{};
    RECT m_drawnRect{};
    RECT m_newRect{};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The frame's client area less its own bars and the class library's
    // docked bars, in the frame's client coordinates.
    RECT FreeArea() const;
    void StartTracking(int hit, POINT screen);
    void TrackTo(POINT screen);
    void EndTracking();
    void DrawTracker(const RECT& r);
    RECT BarInFrame() const;
    void PlaceChild();
};

// The main frame's docking window is an ADockWnd (installed at start-up).
void InstallFrameDocking();
