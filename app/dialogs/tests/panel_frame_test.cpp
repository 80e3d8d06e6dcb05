// The panel frame over the test bundle's frame and three panels: the
// panel list's edges, capacity, removal, Next and Back across disabled
// tabs, titles the strip refuses, and where the panels are placed.
#include <memory>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dlgkit_ids.h"
#include "panel_frame.h"
#include "tab_box.h"

namespace {

// Builds a frame from a dialog template, hangs small panels in it and compares three views that
// must agree: the frame's panel list, the tab strip (which answers list box messages) and the
// child windows on screen. The fixture owns the frame and the panels, while the frame is given
// plain pointers, so removing a panel from the frame does not delete it. Open has to come before
// Make, because a panel is constructed with the frame's pointer. Commands are sent straight to the
// frame's window, as its buttons and strip would send them.
class TestPanel : public ASqlAssPanel {
public:
    // With window false the panel has a title and a place in the list but no window, enough for
    // tests that look at order, capacity or tabs.
    TestPanel(UINT templateId, ASqlAssPanelFrame* frame, UINT titleId, bool window = true)
        : ASqlAssPanel(templateId, frame, titleId, IDS_PANEL_STEP) {
        if (window) Create(templateId, frame);
    }
};

class PanelFrameTest : public DialogKitTest {
protected:
    void TearDown() override {
        // Panels go before the frame they were built with, and the frame's window goes while its
        // object is still whole.
        panels.clear();
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        frame.reset();
        DialogKitTest::TearDown();
    }
    ASqlAssPanelFrame& Open(UINT templateId = IDD_PANEL_FRAME) {
        frame = std::make_unique<ASqlAssPanelFrame>(templateId, nullptr);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and this function
        // returns a reference.
        EXPECT_TRUE(frame->Create(templateId, nullptr));
        return *frame;
    }
    TestPanel* Make(UINT templateId, UINT titleId, bool window = true) {
        // The vector holds pointers, so the panels stay where they are when it grows and the
        // returned address remains valid until the vector is cleared.
        panels.push_back(std::make_unique<TestPanel>(templateId, frame.get(), titleId, window));
        return panels.back().get();
    }
    // The three panels A, B, C added in order.
    void AddThree() {
        frame->AddPanel(Make(IDD_PANEL_A, IDS_PANEL_TITLE_A));
        frame->AddPanel(Make(IDD_PANEL_B, IDS_PANEL_TITLE_B));
        frame->AddPanel(Make(IDD_PANEL_C, IDS_PANEL_TITLE_C));
    }
    int Tabs() const { return static_cast<int>(SendMessageA(frame->m_hTabStrip, LB_GETCOUNT, 0, 0)); }
    std::string Tab(int index) const {
        char text[128] = {};
        SendMessageA(frame->m_hTabStrip, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // The frame itself is not shown in these tests: the panel's own style.
    static bool Shown(ASqlAssPanel* panel) { return (GetWindowLongA(panel->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(frame->m_hWnd, id)) != FALSE; }
    std::string Caption() const {
        char text[128] = {};
        GetWindowTextA(frame->m_hCaption, text, sizeof text);
        return text;
    }

    // Declared before the panels, so the default destruction order also removes the panels first.
    std::unique_ptr<ASqlAssPanelFrame> frame;
    std::vector<std::unique_ptr<TestPanel>> panels;
};

TEST_F(PanelFrameTest, RunTimeRecordAndAnEmptyStripAfterLayout) {
    ASqlAssPanelFrame& f = Open();
    EXPECT_TRUE(f.IsKindOf(RUNTIME_CLASS(ASuperDialog)));
    EXPECT_STREQ(RUNTIME_CLASS(ASqlAssPanelFrame)->m_lpszClassName, "ASqlAssPanelFrame");
    EXPECT_EQ(f.m_hDialog, f.m_hWnd);
    ASSERT_NE(f.m_hTabStrip, nullptr);
    // Layout puts a sample tab into the strip to measure a row, and takes it out before the dialog
    // is used.
    EXPECT_EQ(Tabs(), 0) << "the sample tab is gone again";
    EXPECT_EQ(f.GetPanelCount(), 0);
    EXPECT_EQ(f.GetCapacity(), 8);
    EXPECT_EQ(f.GetCurrentIndex(), 0);
}

TEST_F(PanelFrameTest, InsertionEdgesAndCapacity) {
    ASqlAssPanelFrame& f = Open();
    TestPanel* a = Make(IDD_PANEL_A, IDS_PANEL_TITLE_A);
    TestPanel* b = Make(IDD_PANEL_B, IDS_PANEL_TITLE_B);
    TestPanel* c = Make(IDD_PANEL_C, IDS_PANEL_TITLE_C);
    // The cases build on one another. An index from 0 to the count is accepted, and a refused one
    // gives -1 and leaves list and strip alone. With a in place, c goes to 0 in front of it, then
    // b to 1, which leaves c, b, a.
    struct Case {
        int index;
        TestPanel* panel;
        int result, count;
    } cases[] = {
        {1, a, -1, 0},   // count + 1
        {-1, a, -1, 0},  // negative
        {0, a, 0, 1},    // at count: appends
        {0, c, 0, 2},    // in front
        {1, b, 1, 3},    // between
        {4, a, -1, 3},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(f.InsertPanel(k.index, k.panel), k.result) << "at " << k.index;
        EXPECT_EQ(f.GetPanelCount(), k.count);
        EXPECT_EQ(Tabs(), k.count);
    }
    EXPECT_EQ(f.GetPanel(0), c);
    EXPECT_EQ(f.GetPanel(1), b);
    EXPECT_EQ(f.GetPanel(2), a);
    EXPECT_EQ(f.GetPanel(3), nullptr);
    EXPECT_EQ(f.GetPanel(-1), nullptr);
    EXPECT_EQ(Tab(0), "Sort");
    EXPECT_EQ(Tab(1), "Conditions");
    EXPECT_EQ(Tab(2), "Tables");
    EXPECT_EQ(f.IndexOfPanel(b), 1);
    // After a panel in the frame, or at the end for one that is not.
    TestPanel* d = Make(IDD_PANEL_A, IDS_PANEL_TITLE_A, false);
    TestPanel* stranger = Make(IDD_PANEL_B, IDS_PANEL_TITLE_B, false);
    // c is at 0, so d lands at 1 and b and a move up to 2 and 3.
    EXPECT_EQ(f.InsertPanelAfter(c, d), 1);
    // The stranger was never added, so the new panel goes to the end, index 4 after four panels.
    EXPECT_EQ(f.InsertPanelAfter(stranger, Make(IDD_PANEL_C, IDS_PANEL_TITLE_C, false)), 4);
    // The ninth panel doubles the capacity, the seventeenth again.
    std::vector<int> capacities;
    // Five panels are in, so twelve are added. The sixth to eighth still fit into 8, the ninth to
    // sixteenth into 16, and the seventeenth needs 32.
    while (f.GetPanelCount() < 17) {
        f.AddPanel(Make(IDD_PANEL_A, IDS_PANEL_TITLE_A, false));
        capacities.push_back(f.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32}));
    // Growing must carry the old entries over in order; d was placed while the capacity was still
    // 8.
    EXPECT_EQ(f.GetPanel(1), d);
    EXPECT_EQ(f.GetPanel(16), panels.back().get());
}

TEST_F(PanelFrameTest, RemovingPanelsKeepsTheCurrentIndexInRange) {
    ASqlAssPanelFrame& f = Open();
    AddThree();
    EXPECT_EQ(f.SelectPanel(2), 2);
    EXPECT_EQ(f.SelectPanel(7), 2) << "outside: nothing changes";
    // The current panel, the last one, goes: the new last is current.
    ASqlAssPanel* last = f.GetPanel(2);
    EXPECT_EQ(f.RemovePanelAt(2), last);
    EXPECT_FALSE(Shown(last));
    // Index 2 no longer exists with two panels left, so the current index drops to 1.
    EXPECT_EQ(f.GetCurrentIndex(), 1);
    EXPECT_EQ(f.GetPanelCount(), 2);
    EXPECT_EQ(Tabs(), 2);
    EXPECT_EQ(f.GetPanel(2), nullptr);
    // An earlier panel goes: the current index stays while it is in range.
    f.AddPanel(static_cast<TestPanel*>(last));
    EXPECT_EQ(f.RemovePanelAt(0), panels[0].get());
    // The list was A, B, C with B current and is now B, C. The index 1 is kept, not the panel, so
    // it now stands for C.
    EXPECT_EQ(f.GetCurrentIndex(), 1);
    EXPECT_EQ(Tab(0), "Conditions");
    EXPECT_EQ(f.RemovePanelAt(2), nullptr);
    EXPECT_EQ(f.RemovePanelAt(-1), nullptr);
    EXPECT_EQ(f.GetPanelCount(), 2);
}

TEST_F(PanelFrameTest, NextAndBackSkipDisabledTabsAndStopAtTheEnds) {
    ASqlAssPanelFrame& f = Open();
    AddThree();
    f.SelectPanel(0);
    // The caption counts from 1 where the index counts from 0, and its per cent sign has to come
    // through the formatting unchanged.
    EXPECT_EQ(Caption(), "Step 1 of the query (100% yours)");
    EXPECT_TRUE(Shown(f.GetPanel(0)));
    EXPECT_EQ(GetFocus(), f.m_hTabStrip);
    EXPECT_FALSE(Enabled(IDC_PANEL_BACK));
    EXPECT_TRUE(Enabled(IDC_PANEL_NEXT));
    // Back on the first does nothing.
    SendMessageA(f.m_hWnd, WM_COMMAND, IDC_PANEL_BACK, 0);
    EXPECT_EQ(f.GetCurrentIndex(), 0);
    // Next passes a disabled tab.
    EXPECT_EQ(f.EnablePanelTab(1, FALSE), 1);
    // Three panels have tabs 0 to 2, so 3 is refused.
    EXPECT_EQ(f.EnablePanelTab(3, FALSE), -1);
    // The search starts after the current panel 0, passes the disabled 1 and ends at 2.
    EXPECT_EQ(f.NextEnabledPanel(), 2);
    SendMessageA(f.m_hWnd, WM_COMMAND, IDC_PANEL_NEXT, 0);
    EXPECT_EQ(f.GetCurrentIndex(), 2);
    EXPECT_EQ(SendMessageA(f.m_hTabStrip, LB_GETCURSEL, 0, 0), 2);
    // The disabled tab still counts in the numbering: index 2 is step 3.
    EXPECT_EQ(Caption(), "Step 3 of the query (100% yours)");
    EXPECT_FALSE(Shown(f.GetPanel(0)));
    EXPECT_TRUE(Shown(f.GetPanel(2)));
    EXPECT_FALSE(Enabled(IDC_PANEL_NEXT));
    EXPECT_TRUE(Enabled(IDC_PANEL_BACK));
    // Next on the last does nothing; Back passes the disabled tab too.
    SendMessageA(f.m_hWnd, WM_COMMAND, IDC_PANEL_NEXT, 0);
    EXPECT_EQ(f.GetCurrentIndex(), 2);
    SendMessageA(f.m_hWnd, WM_COMMAND, IDC_PANEL_BACK, 0);
    EXPECT_EQ(f.GetCurrentIndex(), 0);
    // Every later tab disabled: Next stays disabled.
    f.EnablePanelTab(2, FALSE);
    // Called here so that the buttons are known to follow the tabs changed since the last
    // selection.
    f.UpdateNavButtons();
    EXPECT_FALSE(Enabled(IDC_PANEL_NEXT));
    // From panel 0 both later tabs are disabled, and -1 says that there is nowhere to go.
    EXPECT_EQ(f.NextEnabledPanel(), -1);
    // The strip's own selection change shows its panel.
    f.EnablePanelTab(2, TRUE);
    // Setting the selection by message does not notify the frame, so the notification follows by
    // hand, in the order a click would give.
    SendMessageA(f.m_hTabStrip, LB_SETCURSEL, 2, 0);
    SendMessageA(f.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PANEL_STRIP, TBXN_SELCHANGE),
                 reinterpret_cast<LPARAM>(f.m_hTabStrip));
    EXPECT_EQ(f.GetCurrentIndex(), 2);
}

TEST_F(PanelFrameTest, TitlesTheStripRefusesAndRenamedTabs) {
    ASqlAssPanelFrame& f = Open();
    f.AddPanel(Make(IDD_PANEL_A, IDS_PANEL_TITLE_89, false));
    EXPECT_EQ(Tabs(), 1);
    // 89 characters is the longest title tried here that the strip takes.
    EXPECT_EQ(Tab(0).size(), 89u);
    f.AddPanel(Make(IDD_PANEL_B, IDS_PANEL_TITLE_90, false));
    EXPECT_EQ(f.GetPanelCount(), 2);
    // From here the panel list and the strip differ in length, so a panel's index need not have a
    // tab.
    EXPECT_EQ(Tabs(), 1) << "a 90-character title is refused by the strip";
    panels[0]->m_title = "Renamed";
    // The title is read from the panel again here; setting m_title alone does not touch the strip.
    f.RenumberPanels();
    EXPECT_EQ(Tab(0), "Renamed");
}

TEST_F(PanelFrameTest, PanelsLieUnderTheCaptionRightOfTheStripOrAtTheMarker) {
    for (UINT templateId : {UINT(IDD_PANEL_FRAME), UINT(IDD_PANEL_FRAME_MARKED)}) {
        // The second round clears up after the first in the same order as TearDown, since Open
        // replaces the frame object.
        panels.clear();
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        ASqlAssPanelFrame& f = Open(templateId);
        auto clientRect = [&](int id) {
            RECT r{};
            HWND w = GetDlgItem(f.m_hWnd, id);
            GetClientRect(w, &r);
            // A RECT is passed as its two corner points, hence the 2; this turns the control's
            // client rectangle into the frame's client coordinates, so the rectangles below can be
            // compared.
            MapWindowPoints(w, f.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        const RECT strip = clientRect(IDC_PANEL_STRIP);
        const RECT caption = clientRect(IDC_PANEL_CAPTION);
        HWND marker = GetDlgItem(f.m_hWnd, IDC_PANEL_MARKER);
        if (marker) {
            EXPECT_EQ(f.m_panelOrigin.left, clientRect(IDC_PANEL_MARKER).left);
            // The marker serves to give a position and must not be seen in the finished dialog.
            EXPECT_FALSE(GetWindowLongA(marker, GWL_STYLE) & WS_VISIBLE);
        } else {
            EXPECT_EQ(f.m_panelOrigin.left, strip.left + 19) << "one left of the strip, then 20 right";
        }
        EXPECT_EQ(f.m_panelOrigin.top, caption.bottom + 1);
        EXPECT_EQ(f.m_panelOrigin.right, strip.right + 1);
        // The panel area lies under the tab row the sample tab measured.
        const RECT area = clientRect(IDC_PANEL_AREA);
        // A row can be measured once the strip holds a line. It is taken out again so that the
        // panel added below is the first tab.
        SendMessageA(f.m_hTabStrip, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("AAA"));
        const int rowHeight = TabBoxGetRowHeight(f.m_hTabStrip);
        SendMessageA(f.m_hTabStrip, LB_RESETCONTENT, 0, 0);
        EXPECT_GT(rowHeight, 0);
        // The area reaches 2 pixels up into the tab row: with the strip at 10 and a row of 20 it
        // starts at 28.
        EXPECT_EQ(area.top, strip.top + rowHeight - 2);
        TestPanel* panel = Make(IDD_PANEL_A, IDS_PANEL_TITLE_A);
        RECT before{}, placed{};
        GetWindowRect(panel->m_hWnd, &before);
        f.AddPanel(panel);
        GetWindowRect(panel->m_hWnd, &placed);
        // From screen coordinates, which the null window stands for, to those of the frame.
        MapWindowPoints(nullptr, f.m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed.left, f.m_panelOrigin.left);
        EXPECT_EQ(placed.top, f.m_panelOrigin.top);
        EXPECT_EQ(placed.right - placed.left, before.right - before.left) << "panels keep their size";
    }
}

}  // namespace
