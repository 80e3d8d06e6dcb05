// Tool bars from resources: the TOOLBAR layout and its bitmap, painting of
// the button states, rows of a floating bar, and docking by dragging.
#include "afx_test_support.h"
#include "platform/afx/afxext.h"
#include "platform/afx/afxres.h"
#include "platform/testing/test_paths.h"
#include "testdata/AFXTEST_ids.h"

namespace {
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 255);

class ToolFrame : public CFrameWnd {
public:
    void OnCommandHandled() {}
    CToolBar bar;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ToolFrame, CFrameWnd)
    ON_COMMAND(ID_FILE_NEW, OnCommandHandled)
    ON_COMMAND(ID_EDIT_COPY, OnCommandHandled)
    ON_COMMAND(ID_SHEET_SUM, OnCommandHandled)
END_MESSAGE_MAP()

class ToolBarTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        bundle = platform::LoadLanguageBundle(test_paths::Path("AFX_TESTDATA_DIR").c_str(), "AFXTEST", "EN");
        ASSERT_NE(bundle, nullptr);
        AfxSetResourceHandle(bundle);
        frame = new ToolFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Tools", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
        app.m_pMainWnd = frame;
        ASSERT_TRUE(frame->bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS));
        ASSERT_TRUE(frame->bar.LoadToolBar(IDR_MDIFRAME));
        frame->bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&frame->bar);
    }
    void TearDown() override {
        if (frame->m_hWnd) frame->DestroyWindow();
        AfxSetResourceHandle(nullptr);
        HeadlessTest::TearDown();
    }
    // Paints the bar into a memory bitmap and reads pixels from it.
    struct Painted {
        CDC dc;
        CBitmap bitmap;
        HGDIOBJ old = nullptr;
        ~Painted() { dc.SelectObject(old); }
    };
    void Paint(Painted& p) {
        ASSERT_TRUE(p.dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(p.bitmap.CreateBitmap(200, 40, 1, 32, nullptr));
        p.old = p.dc.SelectObject(&p.bitmap);
        frame->bar.DoPaint(&p.dc);
    }
    CRect Item(int index) {
        CRect r;
        frame->bar.GetItemRect(index, r);
        return r;
    }
    // Drags the bar from a point on its border and lets go at `screen`.
    void DragTo(CPoint screen) {
        CToolBar& bar = frame->bar;
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 1));
        ASSERT_TRUE(bar.IsDragging());
        bar.ScreenToClient(&screen);
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(screen.x, screen.y));
        EXPECT_FALSE(bar.IsDragging());
        EXPECT_NE(::GetCapture(), bar.m_hWnd);
        EXPECT_EQ(bar.GetDragOutline(), 0);
    }
    // The frame's image once all pending painting is done.
    struct Image {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF; }
    };
    Image Snapshot() {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        Image image;
        EXPECT_TRUE(platform::GetWindowImage(frame->m_hWnd, image.pixels, image.width, image.height));
        return image;
    }
    // The pixels that differ from `before`; each must be its inverse.
    std::vector<CPoint> Inverted(const Image& before, const Image& after) {
        std::vector<CPoint> changed;
        for (int y = 0; y < before.height; ++y)
            for (int x = 0; x < before.width; ++x) {
                if (before.At(x, y) == after.At(x, y)) continue;
                EXPECT_EQ(after.At(x, y), before.At(x, y) ^ 0xFFFFFFu) << x << "," << y;
                changed.emplace_back(x, y);
            }
        return changed;
    }
    // Screen rectangle `r` in the frame window's coordinates.
    CRect InFrameWindow(CRect r) {
        CRect window;
        frame->GetWindowRect(window);
        r.OffsetRect(-window.left, -window.top);
        return r;
    }
    CPoint FrameClientToScreen(int x, int y) {
        CPoint p(x, y);
        frame->ClientToScreen(&p);
        return p;
    }
    HMODULE bundle = nullptr;
    CWinApp app{"ToolBarTest"};
    ToolFrame* frame = nullptr;
};

TEST_F(ToolBarTest, ResourceGivesSizesIdsAndImages) {
    CToolBar& bar = frame->bar;
    ASSERT_EQ(bar.GetCount(), 4);
    const UINT ids[] = {ID_FILE_NEW, ID_SEPARATOR, ID_EDIT_COPY, ID_SHEET_SUM};
    const int images[] = {0, 8, 1, 2};  // a separator's "image" is its width
    for (int i = 0; i < 4; ++i) {
        UINT id, style;
        int image;
        bar.GetButtonInfo(i, id, style, image);
        EXPECT_EQ(id, ids[i]) << i;
        EXPECT_EQ(image, images[i]) << i;
        EXPECT_EQ((style & TBBS_SEPARATOR) != 0, i == 1) << i;
    }
    EXPECT_EQ(Item(0).Size(), CSize(23, 22));  // 16 x 15 pictures with their frame
    EXPECT_EQ(Item(2).left, Item(0).right + 8);
    EXPECT_FALSE(bar.LoadToolBar(IDD_NAME));  // no such tool bar: nothing changes
    EXPECT_EQ(bar.GetCount(), 4);

    CBitmap pictures;
    ASSERT_TRUE(pictures.LoadBitmap(IDR_MDIFRAME));
    BITMAP info{};
    pictures.GetBitmap(&info);
    EXPECT_EQ(CSize(info.bmWidth, info.bmHeight), CSize(48, 15));  // three 16 x 15 pictures
    CBitmap missing;
    EXPECT_FALSE(missing.LoadBitmap(IDD_NAME));

    // A wider separator moves the buttons after it.
    bar.SetButtonInfo(1, ID_SEPARATOR, TBBS_SEPARATOR, 20);
    EXPECT_EQ(Item(2).left, Item(0).right + 20);
}

TEST_F(ToolBarTest, PaintingShowsPicturesAndButtonStates) {
    CToolBar& bar = frame->bar;
    bar.SetButtonStyle(2, TBBS_BUTTON | TBBS_CHECKED);
    bar.SetButtonStyle(3, TBBS_BUTTON | TBBS_DISABLED);
    Painted p;
    Paint(p);
    const CRect normal = Item(0), checked = Item(2), disabled = Item(3);
    const COLORREF light = afxData.clrBtnHilite, dark = afxData.clrBtnShadow;
    struct Case {
        CPoint at;
        COLORREF want;
        const char* what;
    } cases[] = {
        {normal.CenterPoint(), kRed, "first picture"},
        {CPoint(normal.left + 3, normal.top + 3), kRed, "picture centred"},
        {normal.TopLeft(), light, "raised edge"},
        {CPoint(normal.right - 1, normal.bottom - 1), dark, "raised shadow"},
        {checked.CenterPoint(), kGreen, "second picture, moved down"},
        {checked.TopLeft(), dark, "sunken edge"},
        {CPoint(checked.left + 3, checked.top + 3), afxData.clrBtnFace, "picture moved by one"},
        {CPoint(checked.left + 4, checked.top + 4), kGreen, "picture moved by one"},
        // Disabled: the 16 x 15 picture at (3, 3) in shadow, its highlight
        // copy showing one pixel below and to the right.
        {CPoint(disabled.left + 4, disabled.top + 4), dark, "greyed picture"},
        {disabled.CenterPoint(), dark, "greyed picture, not its colour"},
        {CPoint(disabled.left + 3 + 16, disabled.top + 3 + 15), light, "embossed highlight corner"},
        {CPoint(disabled.left + 3 + 16, disabled.top + 4), light, "embossed highlight right"},
        {CPoint(disabled.left + 4, disabled.top + 3 + 15), light, "embossed highlight below"},
        {CPoint(disabled.left + 3, disabled.top + 3 + 15), afxData.clrBtnFace, "highlight starts one right"},
        {CPoint(disabled.left + 2, disabled.top + 3), afxData.clrBtnFace, "nothing left of the picture"},
    };
    for (const Case& c : cases) EXPECT_EQ(::GetPixel(p.dc, c.at.x, c.at.y), c.want) << c.what;
    bar.SetButtonStyle(3, TBBS_BUTTON | TBBS_PRESSED);
    Painted pressed;
    Paint(pressed);
    EXPECT_EQ(::GetPixel(pressed.dc, disabled.CenterPoint().x, disabled.CenterPoint().y), kBlue);
    EXPECT_EQ(::GetPixel(pressed.dc, disabled.left, disabled.top), dark);
}

TEST_F(ToolBarTest, FloatingBarWrapsIntoRows) {
    CToolBar& bar = frame->bar;
    const CSize oneRow = bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
    EXPECT_EQ(oneRow, CSize(6 + 23 + 8 + 23 + 23 + 2, 2 + 22 + 2));
    // Room for two buttons a row: new, then copy and sum.
    const int twoWide = 6 + 2 * 23 + 2;
    const CSize twoRows = bar.CalcDynamicLayout(twoWide, LM_HORZ | LM_COMMIT);
    EXPECT_EQ(twoRows, CSize(twoWide, 2 + 2 * 22 + 2));
    // Narrower than two buttons: a separator at a break takes no room.
    EXPECT_EQ(bar.CalcDynamicLayout(6 + 23 + 4 + 2, LM_HORZ), CSize(6 + 23 + 2, 2 + 3 * 22 + 2));
    EXPECT_EQ(bar.m_nMRUWidth, twoRows.cx);
    EXPECT_EQ(bar.CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH), twoRows);
    // Asked for a height: the narrowest arrangement that fits it.
    const CSize byHeight = bar.CalcDynamicLayout(2 + 3 * 22 + 2, LM_HORZ | LM_LENGTHY);
    EXPECT_LE(byHeight.cy, 2 + 3 * 22 + 2);
    EXPECT_LT(byHeight.cx, oneRow.cx);
    // Docked on a side: one column.
    EXPECT_EQ(bar.CalcDynamicLayout(-1, LM_VERTDOCK).cy, 2 + 22 + 8 + 22 + 22 + 2);

    frame->FloatControlBar(&bar, CPoint(100, 100));
    ASSERT_TRUE(bar.IsFloating());
    EXPECT_EQ(Item(2).top, Item(0).top + 22);  // copy starts the second row
    EXPECT_EQ(Item(3).left, Item(2).right);
    CWnd* mini = bar.m_pDockBar->GetParent();
    CRect client;
    mini->GetClientRect(client);
    EXPECT_EQ(client.Size(), twoRows);

    // The user narrows the floating frame: one button a row, and the frame
    // fits the rows when the sizing ends.
    CRect outer;
    mini->GetWindowRect(outer);
    mini->SendMessage(WM_ENTERSIZEMOVE);
    ::SetWindowPos(mini->m_hWnd, nullptr, 0, 0, outer.Width() - (twoRows.cx - 35), outer.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    mini->SendMessage(WM_EXITSIZEMOVE);
    mini->GetClientRect(client);
    EXPECT_EQ(client.Size(), CSize(6 + 23 + 2, 2 + 3 * 22 + 2));
    EXPECT_EQ(Item(3).top, Item(2).bottom);
}

TEST_F(ToolBarTest, DraggingFloatsAndDocksOnAnotherSide) {
    CToolBar& bar = frame->bar;
    CRect client;
    frame->GetClientRect(client);
    DragTo(FrameClientToScreen(client.Width() / 2, client.Height() / 2));
    ASSERT_TRUE(bar.IsFloating());
    // Dropped on the floating spot again: it stays afloat.
    CRect place;
    bar.GetWindowRect(place);
    DragTo(place.CenterPoint() + CSize(30, 30));
    EXPECT_TRUE(bar.IsFloating());

    DragTo(FrameClientToScreen(3, client.Height() / 2));
    ASSERT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_LEFT);
    bar.GetWindowRect(place);
    EXPECT_GT(place.Height(), place.Width());  // a column now

    DragTo(FrameClientToScreen(client.Width() / 2, client.Height() - 3));
    EXPECT_EQ(bar.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_BOTTOM);
    // A bar that may only dock at the top floats when dropped at the bottom.
    bar.EnableDocking(CBRS_ALIGN_TOP);
    DragTo(FrameClientToScreen(client.Width() / 2, client.Height() - 3));
    EXPECT_TRUE(bar.IsFloating());
    // A press on a button is a click, not a drag.
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    const CPoint button = Item(0).CenterPoint();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button.x, button.y));
    EXPECT_FALSE(bar.IsDragging());
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(button.x, button.y));
}
TEST_F(ToolBarTest, DragShowsAnOutlineUntilEscape) {
    CToolBar& bar = frame->bar;
    CRect docked;
    bar.GetWindowRect(docked);
    const Image before = Snapshot();
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 1));
    ASSERT_TRUE(bar.IsDragging());
    EXPECT_EQ(bar.GetDragOutline(), 1);  // where it is now, it would stay docked: thin
    EXPECT_EQ(bar.GetDragRect().TopLeft(), docked.TopLeft());

    // Over the middle the bar would float: a thick outline under the mouse,
    // and the thin one is gone.
    CRect client;
    frame->GetClientRect(client);
    CPoint middle = FrameClientToScreen(client.Width() / 2, client.Height() / 2);
    CPoint at = middle;
    bar.ScreenToClient(&at);
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ASSERT_EQ(bar.GetDragOutline(), 3);
    const CRect floating = bar.GetDragRect();
    EXPECT_EQ(floating.TopLeft(), middle - CSize(2, 1));
    const std::vector<CPoint> thick = Inverted(before, Snapshot());
    const CRect r = InFrameWindow(floating);
    EXPECT_EQ(thick.size(), static_cast<size_t>(2 * 3 * r.Width() + 2 * 3 * (r.Height() - 6)));
    for (const CPoint& p : thick) {
        EXPECT_TRUE(r.PtInRect(p)) << p.x << "," << p.y;
        CRect inside = r;
        inside.DeflateRect(3, 3);
        EXPECT_FALSE(inside.PtInRect(p)) << p.x << "," << p.y;
    }

    // Near the left side it would dock there: a thin, upright outline.
    at = FrameClientToScreen(3, client.Height() / 2);
    bar.ScreenToClient(&at);
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(bar.GetDragOutline(), 1);
    EXPECT_GT(bar.GetDragRect().Height(), bar.GetDragRect().Width());
    const CRect upright = InFrameWindow(bar.GetDragRect());
    EXPECT_EQ(Inverted(before, Snapshot()).size(),
              static_cast<size_t>(2 * upright.Width() + 2 * (upright.Height() - 2)));

    // Escape, whatever window the key is for, ends the drag where it began.
    MSG key{frame->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(app.PreTranslateMessage(&key));
    EXPECT_FALSE(bar.IsDragging());
    EXPECT_NE(::GetCapture(), bar.m_hWnd);
    EXPECT_EQ(bar.GetDragOutline(), 0);
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.m_pDockBar->GetDlgCtrlID(), AFX_IDW_DOCKBAR_TOP);
    EXPECT_TRUE(Inverted(before, Snapshot()).empty());
    // Without a drag, Escape is left to the windows.
    EXPECT_FALSE(app.PreTranslateMessage(&key));
}
}  // namespace
