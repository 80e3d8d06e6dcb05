// A form shown in a dialog: the area it takes, its tabs, choosing a page
// and closing.
#include "design_surface_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_window.h"
#include "design/mouse/form_pages.h"
#include "dialog_kit.h"
#include "form_dialog.h"
#include "layout/units.h"
#include "platform/afx/afxwin.h"
#include "platform/win_dialogs.h"
#include "tab_box.h"
#include "VLMRES_ids.h"
#include "app_state.h"
#include "neighbours.h"

namespace views::design_test {
namespace {

using platform::DialogStep;

// Gives each test a blank 8 by 8 inch page without margins and records the layout events raised,
// so sizes follow from the added objects alone.
class FormDialogTest : public DesignSurfaceTest {
protected:
    void SetUp() override {
        DesignSurfaceTest::SetUp();
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        platform::ClearDialogAnswers();
        View()->currentPage = 1;
        LayoutRecord* l = Layout();
        l->page = LRect{0, 0, 8 * kUnitsPerInch, 8 * kUnitsPerInch};
        // Equal page and content rectangles make both margins 0.
        l->content = l->page;
        // The installed services are copied and one member replaced, so the others keep working.
        PaneServices s = InstalledPaneServices();
        s.raiseLayoutEvent = [](int event, int32_t, int32_t) { Events().push_back(event); };
        InstallPaneServices(s);
        // The list is static and outlives a test, so events of an earlier one are dropped here.
        Events().clear();
    }
    void TearDown() override {
        // Answers a test left unused must not reach the next test's dialog.
        platform::ClearDialogAnswers();
        AfxSetResourceHandle(nullptr);
        DesignSurfaceTest::TearDown();
    }
    // Static because the event routine is a plain function pointer and can't capture the fixture.
    static std::vector<int>& Events() {
        static std::vector<int> events;
        return events;
    }
    // The rectangle starts at the origin, so right and bottom are directly the extent the form
    // needs.
    uint16_t AddAt(int32_t right, int32_t bottom) { return AddRect(LRect{0, 0, right, bottom}); }
};

constexpr int32_t kInch = kUnitsPerInch;

TEST_F(FormDialogTest, TheAreaCoversEveryPagesObjectsMarginsAndPanels) {
    LayoutRecord* l = Layout();
    EXPECT_EQ(FormDialogArea(l, 96).cx, kFormDialogMinWidth) << "an empty form";
    EXPECT_EQ(FormDialogArea(l, 96).cy, kFormDialogMinHeight);

    // One inch by half an inch at 96 dpi: 96 by 48 pixels.
    AddAt(kInch, kInch / 2);
    SIZE a = FormDialogArea(l, 96);
    EXPECT_EQ(a.cx, 96);
    EXPECT_EQ(a.cy, 48);

    // The page's right and bottom margins widen every object.
    l->content.right = l->page.right - kInch / 4;
    // Margins of a quarter and half an inch: (1 + 1/4) * 96 = 120 across and (1/2 + 1/2) * 96 = 96
    // down.
    l->content.bottom = l->page.bottom - kInch / 2;
    a = FormDialogArea(l, 96);
    EXPECT_EQ(a.cx, 120);
    EXPECT_EQ(a.cy, 96);
    l->content = l->page;

    // A wider object on page 2 counts; the page shown stays page 2.
    ASSERT_EQ(FormInsertPage(pane_), 2);
    // The inserted page is the current one, so the object lands on page 2. Width now comes from
    // page 2 (5 * 96 = 480) and height still from page 1 (48).
    AddAt(5 * kInch, kInch / 4);
    a = FormDialogArea(l, 96);
    EXPECT_EQ(a.cx, 480);
    EXPECT_EQ(a.cy, 48) << "page 1's object is the lowest; the page buttons lie high";
    // Measuring selects each page in turn, so this checks that the shown page was selected again.
    EXPECT_EQ(l->currentPage, 2);

    // A child panel reaches 4480 units past its edges.
    const LRect panel{0, 0, 6 * kInch, kInch};
    ASSERT_NE(PartCreate(kPartPanel, 0, l->root, &panel), nullptr);
    a = FormDialogArea(l, 96);
    // The division here drops the fraction while the code rounds up, hence the 1 added.
    EXPECT_EQ(a.cx, (6 * kInch + 4480) * 96 / kInch + 1);
    // The panel's bottom, one inch plus the margin, now lies below page 1's object at half an
    // inch.
    EXPECT_EQ(a.cy, (kInch + 4480) * 96 / kInch + 1);
}

TEST_F(FormDialogTest, TabsNamePagesAndChoosingOneShowsItsPage) {
    LayoutRecord* l = Layout();
    AddAt(kInch, kInch);
    ASSERT_EQ(FormInsertPage(pane_), 2);
    ASSERT_EQ(FormInsertPage(pane_), 3);
    // Seven letters and the terminator fill the 8 bytes. Page 3 is current after the insert, so
    // the name is set in l->current.
    l->current.pageName = static_cast<char*>(std::malloc(8));
    std::strcpy(l->current.pageName, "Details");
    // Leaving page 3 means its label must be found through the pages array when the dialog builds
    // its tabs.
    ASSERT_EQ(FormGotoPage(pane_, 1), 1);
    l->rememberedPage = 1;
    // Taken before the dialog opens: one more instance is expected while it runs, and the same
    // number afterwards.
    const uint32_t instances = ViewInstanceCount();

    std::vector<std::string> labels;
    HWND pane = nullptr;
    uint16_t shownAfterChoice = 0;
    bool inDialog = false;
    // The steps run inside FormRunInDialog's modal loop, so what they see is stored in locals and
    // compared after the dialog has closed.
    platform::AnswerDialog(IDD_FORM_VIEW, {DialogStep::Run([&](HWND d) {
                                               HWND tabs = GetDlgItem(d, kFormDialogTabsId);
                                               ASSERT_NE(tabs, nullptr);
                                               const auto n = SendMessageA(tabs, LB_GETCOUNT, 0, 0);
                                               for (int i = 0; i < n; ++i) {
                                                   char text[64] = {};
                                                   SendMessageA(tabs, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                                                   labels.push_back(text);
                                               }
                                               pane = GetDlgItem(d, app::kViewPaneId);
                                               EXPECT_EQ(ViewInstanceCount(), instances + 1);
                                               const auto* v = static_cast<const ViewInstance*>(
                                                   GlobalLock(ViewGetWindowState(pane)));
                                               inDialog = v && (v->dialogFlags & 1);
                                               // Entry 2 is the third tab. The test then sends the
                                               // selection command itself, which WindowProc turns
                                               // into page 2 + 1 = 3.
                                               SendMessageA(tabs, LB_SETCURSEL, 2, 0);
                                               SendMessageA(d, WM_COMMAND, MAKEWPARAM(kFormDialogTabsId, TBXN_SELCHANGE),
                                                            reinterpret_cast<LPARAM>(tabs));
                                               // Read from the dialog's cloned view, not from the
                                               // caller's.
                                               shownAfterChoice = v ? v->currentPage : 0;
                                           }),
                                           DialogStep::Key(VK_ESCAPE)});
    // Escape arrives as a cancel, so the end code is IDCANCEL.
    EXPECT_EQ(FormRunInDialog(instance_, nullptr), IDCANCEL);
    EXPECT_EQ(labels, (std::vector<std::string>{"Page 1", "Page 2", "Details"}));
    EXPECT_NE(pane, nullptr);
    EXPECT_TRUE(inDialog);
    EXPECT_EQ(shownAfterChoice, 3);
    // Exactly one entry: the closing event is raised once, and page switches add none to the list.
    EXPECT_EQ(Events(), std::vector<int>{30001}) << "the form hears that its dialog closed";
    EXPECT_EQ(ViewInstanceCount(), instances) << "the dialog's view went with it";
    EXPECT_FALSE(IsWindow(pane));
    EXPECT_EQ(app::CurrentView().window, pane_) << "the caller's view is current again";
}

// Without tabs the pane takes the whole area, so its client size equals the form's.
TEST_F(FormDialogTest, AOnePageFormHasNoTabs) {
    AddAt(kInch, kInch);
    bool tabs = true;
    RECT paneRect{};
    platform::AnswerDialog(IDD_FORM_VIEW, {DialogStep::Run([&](HWND d) {
                                               tabs = GetDlgItem(d, kFormDialogTabsId) != nullptr;
                                               GetClientRect(GetDlgItem(d, app::kViewPaneId), &paneRect);
                                           }),
                                           DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, IDOK, 0); })});
    EXPECT_EQ(FormRunInDialog(instance_, nullptr), IDOK);
    EXPECT_FALSE(tabs);
    // A one inch object without margins gives 96 by 96; the dialog's frame is added outside this
    // area.
    EXPECT_EQ(paneRect.right, 96);
    EXPECT_EQ(paneRect.bottom, 96);
}

// Goes through the services the core uses, so the installed hooks are tested along with the
// dialog.
TEST_F(FormDialogTest, TheCoreRunsAViewAsADialogAndClosesItThroughTheViewsServices) {
    InstallFormDialog();
    // A second layout, different from the caller's, shows that the requested one replaces the
    // clone's own.
    HGLOBAL other = LayoutCreate(&doc_, kKindForm, nullptr, true);
    ASSERT_NE(other, nullptr);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(other));
    l->page = LRect{0, 0, 4 * kInch, 4 * kInch};
    l->content = l->page;
    GlobalUnlock(other);
    app::ViewsServices* views = app::Neighbour().views;
    HGLOBAL shown = nullptr;
    bool inDialog = false, commandsGoThere = false;
    // No step presses a key or button: the close request made in the step must end the dialog by
    // itself.
    platform::AnswerDialog(IDD_FORM_VIEW, {DialogStep::Run([&](HWND d) {
                                               HWND pane = GetDlgItem(d, app::kViewPaneId);
                                               void* v = GlobalLock(ViewGetWindowState(pane));
                                               shown = views->ViewLayoutHandle(v);
                                               inDialog = views->ViewShownInDialog(v);
                                               commandsGoThere = app::FormDialogViewWindow() == pane;
                                               views->ViewCloseDialog(v);
                                           })});
    // The close hook posts a cancel command, so the run ends with IDCANCEL.
    EXPECT_EQ(views->FormDialogRun(owner_, other), IDCANCEL);
    EXPECT_EQ(shown, other) << "the dialog shows the layout asked for";
    EXPECT_TRUE(inDialog);
    EXPECT_TRUE(commandsGoThere);
    // Close clears the shared window, so view commands no longer go to the destroyed pane.
    EXPECT_EQ(app::FormDialogViewWindow(), nullptr);
    EXPECT_FALSE(views->ViewShownInDialog(View())) << "the caller's view is not in a dialog";
    // Empty hooks replace the installed ones, so later tests don't open views through this dialog.
    InstallFormDialogHooks(FormDialogHooks{});
    // Closing the dialog frees its cloned view but not the layout it showed, which the test still
    // has to free.
    LayoutFree(other);
}

}  // namespace
}  // namespace views::design_test
