// The bitmap tool bar on the headless window system: button places and hit
// testing, the click state machine against a frame with update handlers,
// the image well from the bundle's strips and its system colours, and the
// drawn button states.
#include <gtest/gtest.h>

#include "bar_test_bundle.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "old_tool_bar.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/win_commctrl.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"
#include "VLMRES_ids.h"

namespace {

using app::COldToolBar;
using app::ToolButtonEntry;

// A frame that records the commands and prompts its bar sends and answers
// the bar's update requests from a table: -1 disabled, 1 checked,
// 2 indeterminate (absent: enabled, no check state).
class BarFrame : public CFrameWnd {
public:
    // Kept in order of arrival and compared as whole vectors, so a command sent twice or out of
    // order fails a test just as a missing one does.
    std::vector<UINT> commands;
    std::vector<WPARAM> prompts;
    std::map<UINT, int> states;
    void OnButton(UINT id) { commands.push_back(id); }
    // An id absent from the table gets state 0 and SetCheck is not called for it, so whatever
    // check state the bar holds for that button is left to the bar.
    void OnUpdateButton(CCmdUI* ui) {
        const auto found = states.find(ui->m_nID);
        const int state = found == states.end() ? 0 : found->second;
        ui->Enable(state != -1);
        if (state > 0) ui->SetCheck(state);
    }
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM) {
        prompts.push_back(wParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
    ON_COMMAND_RANGE(100, 199, OnButton)
    ON_UPDATE_COMMAND_UI_RANGE(100, 199, OnUpdateButton)
    ON_MESSAGE(app::kMsgSetMessageString, OnSetMessageString)
END_MESSAGE_MAP()

constexpr ToolButtonEntry kButtons[] = {
    {100, 0, 0},
    {0, app::kToolSeparator, 8},
    {101, 0, 1},
    {102, app::kToolCheckBox, 2},
};

// Each test gets a fresh frame, while the bar is made by the test itself through MakeBar, often
// once per case. Item, Centre and Send dereference the bar, so they need MakeBar first.
class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle = bars_test::StartWithProgramBundle();
        ASSERT_NE(bundle, nullptr) << "run through ctest";
        // Taken before MakeBar changes the look, so TearDown can put back the value that was in
        // force.
        savedWin4 = afxData.bWin4;
        frame = new BarFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
    }
    // The bar goes before the frame that is its parent window. TearDown also runs after SetUp
    // stopped at a failed assertion, hence the tests for a null frame and a frame without a
    // window.
    void TearDown() override {
        bar.reset();
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        afxData.bWin4 = savedWin4;
        AfxSetResourceHandle(nullptr);
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
    }
    // A horizontal bar along the frame's top with the four entries.
    COldToolBar& MakeBar(BOOL win4 = TRUE) {
        // Set before the bar is constructed, so the bar is created and laid out entirely under the
        // look being tested.
        afxData.bWin4 = win4;
        bar = std::make_unique<COldToolBar>();
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // this method returns a reference.
        EXPECT_TRUE(bar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE801));
        bar->SetButtons(kButtons, 4);
        bar->EnableDocking(CBRS_ALIGN_ANY);
        // Wide enough to leave empty bar to the right of the last button, which the click test
        // uses. The height of 28 is a 22 pixel button plus 6 pixels of border.
        bar->MoveWindow(0, 0, 400, 28);
        return *bar;
    }
    CRect Item(int index) {
        CRect r;
        bar->GetItemRect(index, r);
        return r;
    }
    CPoint Centre(int index) {
        const CRect r = Item(index);
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The point is in the bar's client coordinates, as Item and Centre give it. SendMessage
    // returns after the handler has run, so results can be checked on the next line without
    // pumping messages.
    void Send(UINT message, CPoint at) { bar->SendMessage(message, 0, MAKELPARAM(at.x, at.y)); }

    HMODULE bundle = nullptr;
    // Not owned by a smart pointer: TearDown ends its life through DestroyWindow.
    BarFrame* frame = nullptr;
    std::unique_ptr<COldToolBar> bar;
    BOOL savedWin4 = TRUE;
};

// Neighbours in the older look share one border column, so each entry starts one pixel before the
// previous one ends. With a width of 24, entry 2 starts at left + 24 + 8 - 2 = left + 30; with 23
// and no sharing it starts at left + 31.
TEST_F(ToolBarTest, ButtonsAre23WideWithoutOverlapIn4LookElse24OverlappingByOne) {
    struct Case {
        BOOL win4;
        int width, shared;
    } cases[] = {{TRUE, 23, 0}, {FALSE, 24, 1}};
    for (const Case& c : cases) {
        COldToolBar& b = MakeBar(c.win4);
        EXPECT_EQ(b.ButtonSize(), CSize(c.width, 22));
        EXPECT_EQ(b.SharedBorder().cx, c.shared);
        const int left = b.m_cxLeftBorder;
        EXPECT_EQ(Item(0), CRect(left, 3, left + c.width, 25)) << c.win4;
        // The separator starts where the button ends, less the shared border.
        EXPECT_EQ(Item(1).left, left + c.width - c.shared);
        EXPECT_EQ(Item(1).Width(), 8);
        EXPECT_EQ(Item(2).left, left + c.width + 8 - 2 * c.shared);
        const CSize fixed = b.CalcFixedLayout(FALSE, TRUE);
        // Each of the four entries steps back by the shared border, and the last one's is added
        // again because nothing follows it. Both looks come to 77 pixels between the borders: 3 *
        // 23 + 8, and 3 * 24 + 8 - 4 + 1.
        EXPECT_EQ(fixed.cx, 3 * c.width + 8 - 4 * c.shared + c.shared + left + b.m_cxRightBorder);
        EXPECT_EQ(fixed.cy, 22 + 6);
        EXPECT_EQ(b.CalcFixedLayout(TRUE, TRUE).cy, 28) << "across the bar always the button height";
        bar.reset();
    }
}

TEST_F(ToolBarTest, HitTestFindsButtonsButNeverSeparatorsOrTheBorders) {
    MakeBar();
    EXPECT_EQ(bar->HitTest(Centre(0)), 0);
    EXPECT_EQ(bar->HitTest(Centre(1)), -1) << "separator";
    EXPECT_EQ(bar->HitTest(Centre(2)), 2);
    // The right edge is exclusive: the last column inside the rectangle still hits, and the next
    // one, checked below, does not.
    EXPECT_EQ(bar->HitTest(CPoint(Item(3).right - 1, Item(3).top)), 3);
    EXPECT_EQ(bar->HitTest(CPoint(Item(3).right, Item(3).top)), -1) << "past the last button";
    EXPECT_EQ(bar->HitTest(CPoint(Centre(0).x, 1)), -1) << "top border";
    EXPECT_EQ(bar->HitTest(CPoint(2, Centre(0).y)), -1) << "left border";
    TOOLINFOA info{};
    // HitTest gives the entry's index, here 2, but OnToolHitTest gives the command id, 101, and
    // fills in the same id and the button's rectangle.
    EXPECT_EQ(bar->OnToolHitTest(Centre(2), &info), 101);
    EXPECT_EQ(info.uId, 101u);
    EXPECT_EQ(CRect(info.rect), Item(2));
}

// A press on an enabled button prompts with its id, and the release sends the idle prompt whether
// or not a command follows. A disabled button produces neither prompts nor a command.
TEST_F(ToolBarTest, ClicksSendTheCommandOnlyWhenReleasedOverAnEnabledButton) {
    struct Step {
        UINT message;
        int over;  // entry index, or -1 for a point outside every button
    };
    struct Case {
        const char* what;
        int state;  // of button 101
        std::vector<Step> steps;
        std::vector<UINT> commands;
        std::vector<WPARAM> prompts;
    } cases[] = {
        {"a click", 0, {{WM_LBUTTONDOWN, 2}, {WM_LBUTTONUP, 2}}, {101}, {101, app::kIdlePromptString}},
        {"a disabled button", -1, {{WM_LBUTTONDOWN, 2}, {WM_LBUTTONUP, 2}}, {}, {}},
        {"press, leave, release elsewhere", 0,
         {{WM_LBUTTONDOWN, 2}, {WM_MOUSEMOVE, -1}, {WM_LBUTTONUP, -1}}, {}, {101, app::kIdlePromptString}},
        {"press, leave and come back", 0,
         {{WM_LBUTTONDOWN, 2}, {WM_MOUSEMOVE, -1}, {WM_MOUSEMOVE, 2}, {WM_LBUTTONUP, 2}}, {101},
         {101, app::kIdlePromptString}},
        {"released over another button", 0, {{WM_LBUTTONDOWN, 2}, {WM_LBUTTONUP, 0}}, {}, {101, app::kIdlePromptString}},
    };
    for (const Case& c : cases) {
        MakeBar();
        // Cleared after MakeBar, so only what the steps cause is compared.
        frame->commands.clear();
        frame->prompts.clear();
        // Set after the bar exists and with no call to OnUpdateCmdUI, so the disabled case depends
        // on the bar asking the frame while it handles the mouse messages.
        frame->states = {{101, c.state}};
        for (const Step& s : c.steps) {
            // (390, 14) is still inside the 400 by 28 bar but far to the right of the buttons.
            Send(s.message, s.over < 0 ? CPoint(390, 14) : Centre(s.over));
            if (s.message == WM_MOUSEMOVE) {
                // While the button is held captured, its pressed look follows the pointer: off
                // when the pointer leaves, on again when it returns.
                EXPECT_EQ((bar->GetButtonStyle(2) & app::kToolPressed) != 0, s.over == 2) << c.what;
            }
        }
        EXPECT_EQ(frame->commands, c.commands) << c.what;
        EXPECT_EQ(frame->prompts, c.prompts) << c.what;
        EXPECT_EQ(bar->GetButtonStyle(2) & app::kToolPressed, 0u) << c.what;
        EXPECT_EQ(bar->CapturedButton(), -1) << c.what;
        // A capture left behind would keep steering mouse messages to this bar after the click is
        // over.
        EXPECT_NE(::GetCapture(), bar->m_hWnd) << c.what;
        bar.reset();
    }
}

// The frame's table is empty here, so its handler does not call SetCheck and the state comes from
// the clicks alone. The first click replaces indeterminate with checked, the second clears it, and
// both send 102.
TEST_F(ToolBarTest, ACheckBoxGoesFromIndeterminateToCheckedToUnchecked) {
    MakeBar();
    bar->SetButtonStyle(3, app::kToolCheckBox | app::kToolIndeterminate);
    Send(WM_LBUTTONDOWN, Centre(3));
    Send(WM_LBUTTONUP, Centre(3));
    EXPECT_EQ(bar->GetButtonStyle(3), app::kToolCheckBox | app::kToolChecked);
    Send(WM_LBUTTONDOWN, Centre(3));
    Send(WM_LBUTTONUP, Centre(3));
    EXPECT_EQ(bar->GetButtonStyle(3), app::kToolCheckBox);
    EXPECT_EQ(frame->commands, (std::vector<UINT>{102, 102}));
}

TEST_F(ToolBarTest, ASeparatorOrTheBorderStartsDraggingTheBar) {
    for (CPoint at : {CPoint(0, 0), CPoint(2, 14)}) {
        MakeBar();
        // (0, 0) is a marker for the separator, whose centre is known only once the bar exists.
        // The other point, (2, 14), lies in the left border.
        if (at.x == 0 && at.y == 0) at = Centre(1);
        Send(WM_LBUTTONDOWN, at);
        EXPECT_TRUE(bar->IsDragging());
        EXPECT_EQ(bar->CapturedButton(), -1);
        // Ends the drag before the bar is destroyed, so the next turn does not begin in the middle
        // of one.
        bar->CancelDrag();
        EXPECT_TRUE(frame->prompts.empty());
        bar.reset();
    }
}

// Going from pressed to pressed and checked needs no repaint, nor does setting the style already
// held. The new style must be stored in either case.
TEST_F(ToolBarTest, StylesInvalidateTheButtonUnlessItStaysPressed) {
    MakeBar();
    struct Case {
        UINT from, to;
        bool invalidates;
    } cases[] = {
        {0, app::kToolPressed, true},
        {app::kToolPressed, app::kToolPressed | app::kToolChecked, false},
        {app::kToolPressed, 0, true},
        {app::kToolChecked, app::kToolChecked, false},
    };
    for (const Case& c : cases) {
        // This call may itself invalidate the button. Validating the window afterwards empties the
        // update region, so the check below sees only the effect of the second call.
        bar->SetButtonStyle(0, c.from);
        ::ValidateRect(bar->m_hWnd, nullptr);
        bar->SetButtonStyle(0, c.to);
        RECT r{};
        EXPECT_EQ(::GetUpdateRect(bar->m_hWnd, &r, FALSE) != FALSE, c.invalidates) << c.from << " to " << c.to;
        EXPECT_EQ(bar->GetButtonStyle(0), c.to);
    }
}

TEST_F(ToolBarTest, TheUpdateRoutingSetsDisabledCheckedAndIndeterminate) {
    MakeBar();
    frame->states = {{100, -1}, {101, 1}, {102, 2}};
    bar->OnUpdateCmdUI(frame, TRUE);
    EXPECT_EQ(bar->GetButtonStyle(0), app::kToolDisabled);
    // Entry 2 began with style 0, so giving it a check state also turns it into a check box.
    EXPECT_EQ(bar->GetButtonStyle(2), app::kToolCheckBox | app::kToolChecked);
    EXPECT_EQ(bar->GetButtonStyle(3), app::kToolCheckBox | app::kToolIndeterminate);
    EXPECT_EQ(bar->GetButtonStyle(1), app::kToolSeparator) << "separators are left alone";
}

// The colour of a pixel of a screen bitmap.
COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
    int width = 0, height = 0, stride = 0;
    const uint32_t* pixels = platform::BitmapPixels(bitmap, &width, &height, &stride);
    // CLR_INVALID is not a value RGB can produce, so a missing bitmap or a point past its edge
    // fails the comparison with a real colour.
    if (!pixels || x >= width || y >= height) return CLR_INVALID;
    // The stride is in bytes and a pixel takes four, so stride / 4 is the step from one row to the
    // next.
    const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(stride / 4) + static_cast<size_t>(x)];
    // Pixels hold red in the higher byte and COLORREF holds it in the lowest, so the channels are
    // swapped: 0x00FFFF00 becomes RGB(255, 255, 0).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

TEST_F(ToolBarTest, TheImageWellsGreysAndWhiteFollowTheSystemColours) {
    MakeBar();
    EXPECT_FALSE(bar->LoadBitmap(12345)) << "no such bitmap";
    EXPECT_EQ(bar->ImageWell(), nullptr);
    ASSERT_TRUE(bar->LoadBitmap(VBAR_BITMAP_BROWSE));
    // Picture 0 (design): face at (0, 0); the ruler's black edge at (1, 9),
    // its yellow at (2, 10); picture 4 (print): white paper at (5, 2).
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), white = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    EXPECT_EQ(PixelOf(bar->ImageWell(), 0, 0), face);
    // Pictures are 16 pixels wide and side by side, so picture 4 starts at x = 64 and this reads x
    // = 69.
    EXPECT_EQ(PixelOf(bar->ImageWell(), 4 * 16 + 5, 2), white);
    EXPECT_EQ(PixelOf(bar->ImageWell(), 2, 11), RGB(255, 255, 0)) << "other colours stay";

    const INT indexes[] = {COLOR_BTNFACE, COLOR_BTNHIGHLIGHT};
    const COLORREF scheme[] = {RGB(10, 20, 30), RGB(250, 240, 200)}, saved[] = {face, white};
    ::SetSysColors(2, indexes, scheme);
    // The bar is told directly, and the well must have been recoloured by the time the call
    // returns.
    bar->SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(PixelOf(bar->ImageWell(), 0, 0), scheme[0]);
    EXPECT_EQ(PixelOf(bar->ImageWell(), 4 * 16 + 5, 2), scheme[1]);
    ::SetSysColors(2, indexes, saved);
    // Checks a second recolouring as well: a well that now holds the scheme's colours has to come
    // back to the first face colour.
    bar->SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(PixelOf(bar->ImageWell(), 0, 0), face);
}

// Paints the bar into a screen bitmap of its size (the caller deletes it).
HBITMAP PaintBar(COldToolBar& bar) {
    CRect client;
    bar.GetClientRect(client);
    CDC dc;
    dc.Attach(::CreateCompatibleDC(nullptr));
    // 32 bits per pixel, the layout PixelOf reads.
    HBITMAP target = ::CreateBitmap(client.Width(), client.Height(), 1, 32, nullptr);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, target);
    bar.DoPaint(&dc);
    // The bitmap has to leave the device context before it is returned, since one that is still
    // selected cannot be deleted by the caller.
    dc.SelectObject(old);
    return target;
}

TEST_F(ToolBarTest, ButtonsAreDrawnNormalPressedCheckedAndDisabled) {
    MakeBar();
    ASSERT_TRUE(bar->LoadBitmap(VBAR_BITMAP_BROWSE));
    // Refreshes the cached colours before the case table below copies them.
    afxData.UpdateSysColors();
    // Picture 0 has yellow at (2, 10) and face at (8, 0); the picture sits
    // at ((23 - 16 - 1) / 2, (22 - 15) / 2) = (3, 3) in the button.
    const CPoint at = Item(0).TopLeft();
    struct Case {
        const char* what;
        UINT style;
        COLORREF corner;  // the top-left pixel of the button
        int shift;        // the picture's offset when pushed in
        COLORREF yellow;  // the yellow pixel's colour
    } cases[] = {
        {"normal", 0, afxData.clrBtnHilite, 0, RGB(255, 255, 0)},
        {"pressed", app::kToolPressed, afxData.clrWindowFrame, 1, RGB(255, 255, 0)},
        {"disabled", app::kToolDisabled, afxData.clrBtnHilite, 0, afxData.clrBtnShadow},
    };
    for (const Case& c : cases) {
        bar->SetButtonStyle(0, c.style);
        HBITMAP painted = PaintBar(*bar);
        EXPECT_EQ(PixelOf(painted, at.x, at.y), c.corner) << c.what;
        // The picture's (2, 10) lands at (5, 13) in the button, or at (6, 14) when pressed, where
        // the picture moves one pixel right and down.
        EXPECT_EQ(PixelOf(painted, at.x + 3 + 2 + c.shift, at.y + 3 + 10 + c.shift), c.yellow) << c.what;
        EXPECT_EQ(PixelOf(painted, at.x + 3 + 8 + c.shift, at.y + 3 + c.shift), afxData.clrBtnFace) << c.what;
        ::DeleteObject(painted);
    }
    // A checked button's face is dithered where the picture shows face.
    bar->SetButtonStyle(0, app::kToolChecked);
    HBITMAP painted = PaintBar(*bar);
    // Two neighbouring pixels are compared, so the test does not depend on which colour the
    // pattern starts with. One of them must be the highlight colour.
    const COLORREF a = PixelOf(painted, at.x + 10, at.y + 4), b = PixelOf(painted, at.x + 11, at.y + 4);
    EXPECT_NE(a, b) << "a checkerboard";
    EXPECT_TRUE(a == afxData.clrBtnHilite || b == afxData.clrBtnHilite);
    ::DeleteObject(painted);
}

}  // namespace
