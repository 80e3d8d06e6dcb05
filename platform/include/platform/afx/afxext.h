// Control bars: tool bars, the dock bars on a frame's four sides, floating
// bars in small frames of their own, and saving where the bars were.
#pragma once

#include <vector>

#include "platform/afx/afxgdi.h"
#include "platform/afx/afxwin.h"

// Bar styles (the low word of the window style of a bar is its own).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_ALL 0xFFFFL

// Modes of CalcDynamicLayout.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

#define AFX_IDW_DOCKBAR_FLOAT 0xE81F
#define ID_SEPARATOR 0

// Tool-bar button styles.
#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_GROUP 0x0004
#define TBBS_CHECKGROUP (TBBS_GROUP | TBBS_CHECKBOX)
#define TBBS_CHECKED 0x0100
#define TBBS_INDETERMINATE 0x0200
#define TBBS_DISABLED 0x0400
#define TBBS_PRESSED 0x0800

class CDockBar;

class PLATFORM_API CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    ~CControlBar() override;
    // The bar's size docked along a side (`horz`: top or bottom), the full
    // side's length when `stretch`.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
    virtual CSize CalcDynamicLayout(int length, DWORD mode);
    virtual void DoPaint(CDC* dc);
    // Sets each element's state from the handlers reachable from `target`.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;

    void EnableDocking(DWORD style) { m_dwDockStyle = style & CBRS_ALIGN_ANY; }
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style) {
        m_dwStyle = style;
        m_bToolTipsEnabled = (style & CBRS_TOOLTIPS) != 0;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL IsFloating() const;
    BOOL IsHorizontal() const { return (m_dwStyle & CBRS_ORIENT_HORZ) != 0; }
    int GetCount() const { return static_cast<int>(m_elements.size()); }

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    CFrameWnd* m_pDockSite = nullptr;
    CDockBar* m_pDockBar = nullptr;
    int m_cxLeftBorder = 6, m_cxRightBorder = 2, m_cyTopBorder = 2, m_cyBottomBorder = 2;

    LRESULT OnIdleUpdateCmdUIMessage(WPARAM wParam, LPARAM);
    LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    // The mouse left the bar: a fly-by prompt gives way to the idle message.
    LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnDestroy();
    void OnMouseMove(UINT flags, CPoint point);
    // Dragging the bar by its border: a drop over a side the frame and the
    // bar allow docks it there, anywhere else floats it.
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnCancelMode();
    BOOL IsDragging() const { return m_bDragging; }
    // Where a drop at `screenPoint` would put the bar: a dock bar id, or
    // AFX_IDW_DOCKBAR_FLOAT.
    UINT DropTarget(CPoint screenPoint) const;
    // Ends a drag without moving the bar.
    void CancelDrag();
    // Escape cancels a drag whatever window the key was for; other keys are
    // swallowed while a bar has the mouse. TRUE when `msg` was taken.
    static BOOL PreTranslateDragKey(const MSG* msg);
    // The drag outline on the dock site's window (screen coordinates) and
    // its thickness, 0 when none is shown.
    CRect GetDragRect() const { return m_rectDragShown; }
    int GetDragOutline() const { return m_nDragOutline; }

protected:
    BOOL CreateBar(CWnd* parent, DWORD style, UINT id);
    // The element under `point`, or -1; shared by clicks, tips and help.
    virtual int HitTestElement(CPoint point) const { (void)point; return -1; }
    void EndDrag(CPoint screenPoint, BOOL drop);
    void TrackDrag(CPoint screenPoint);
    CRect DragRect(CPoint screenPoint, UINT target);
    void ShowDragRect(const CRect& screenRect, int thickness);
    CRect m_rectDragShown;
    int m_nDragOutline = 0;
    BOOL m_bDragging = FALSE;
    CPoint m_ptDragStart;
    INT_PTR m_nFlyByLast = -1;
    // One entry per element (button, pane): its command id, style bits and
    // image (or separator width).
    struct Element {
        UINT id;
        UINT style;
        int image = -1;
    };
    std::vector<Element> m_elements;
    DECLARE_MESSAGE_MAP()
};

class PLATFORM_API CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // Buttons by command id; ID_SEPARATOR makes a gap. Buttons take the
    // images of the well in order.
    BOOL SetButtons(const UINT* ids, int count);
    // The button size and ids of TOOLBAR resource `id`, and the bitmap of
    // the same id when there is one.
    BOOL LoadToolBar(UINT id);
    BOOL LoadToolBar(LPCSTR name);
    // The image well: one row of images of the image size.
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(LPCSTR name);
    // Takes ownership of `bitmap`.
    BOOL SetBitmap(HBITMAP bitmap);
    void SetSizes(SIZE button, SIZE image);
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const;
    // A separator's `image` is its width.
    void SetButtonInfo(int index, UINT id, UINT style, int image);
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    void GetItemRect(int index, LPRECT rect) const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void DoPaint(CDC* dc) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override;

    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    ~CToolBar() override;

    // Width of a floating bar's rows, kept from the last committed layout.
    int m_nMRUWidth = 32767;

protected:
    int HitTest(CPoint point) const;
    int HitTestElement(CPoint point) const override;
    // Places the elements in one row (horizontal), one column, or rows no
    // wider than `wrapWidth` (> 0); the rectangles and the size they need.
    struct Placement {
        std::vector<CRect> items;
        CSize size;
    };
    Placement Place(bool horz, int wrapWidth) const;
    Placement CurrentPlacement() const;
    int ElementLength(const Element& e, bool horz) const;
    void DrawButton(CDC* dc, int index, const CRect& r) const;
    void DrawEmbossedImage(CDC* dc, int image, CPoint at) const;
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    int m_iButtonCapture = -1;
    HBITMAP m_hbmImageWell = nullptr;
    static constexpr int kSeparatorWidth = 8;
    DECLARE_MESSAGE_MAP()
};

// The bar holder along one side of a frame, or inside a floating frame.
class PLATFORM_API CDockBar : public CControlBar {
    DECLARE_DYNAMIC(CDockBar)
public:
    explicit CDockBar(BOOL floating = FALSE) : m_bFloating(floating) {}
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    void DockControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    // Places the docked bars in a row (or column) inside the dock bar.
    void LayoutBars();
    int VisibleBarCount() const;
    CSize BarSize(CControlBar* bar, bool horz) const;

    BOOL m_bFloating;
    std::vector<CControlBar*> m_arrBars;

protected:
    void PostNcDestroy() override { delete this; }
};

// The small frame a floating bar lives in.
class PLATFORM_API CMiniDockFrameWnd : public CFrameWnd {
    DECLARE_DYNAMIC(CMiniDockFrameWnd)
public:
    BOOL Create(CFrameWnd* owner, CPoint topLeft);
    // Sizes the frame around the bar it holds.
    void FitToBar();
    CDockBar* m_pDockBar = nullptr;
    // While the user sizes the frame, its bars wrap to the new width; at the
    // end the frame fits itself around the rows.
    void RecalcLayout(BOOL notify = TRUE) override;
    LRESULT OnEnterSizeMove(WPARAM, LPARAM);
    LRESULT OnExitSizeMove(WPARAM, LPARAM);

protected:
    BOOL m_bSizing = FALSE;
    DECLARE_MESSAGE_MAP()
};
