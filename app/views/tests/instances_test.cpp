// View instances on their windows, and closing view windows.
#include <cstring>
#include <vector>

#include "VLMRES_ids.h"
#include "core_fixture.h"
#include "handle_list.h"
#include "layout/layouts.h"
#include "view_list.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_gdi.h"
#include "view_context.h"
#include "platform/win_memory.h"

using namespace views;

namespace {

// The service functions below are free functions, so what they record and answer passes through
// these file-level variables. They outlive a test, which is why SetUp resets both.
std::vector<DocumentRecord*> destroyed;
int leaveAnswer = 1;

// Modes 1 and 2 get the test's answer, 1 to go on and 0 to refuse. Another mode gets 0 even while
// leaveAnswer is 1.
int LeaveRecord(HWND, int mode) { return mode == 1 || mode == 2 ? leaveAnswer : 0; }
// Records the pointer and frees nothing, because the tests keep their DocumentRecords on the
// stack.
void Destroy(DocumentRecord* d) { destroyed.push_back(d); }

// Tests open instances on windows made here and drive the view functions, with LeaveRecord and
// Destroy as the installed services. The frame is set as the application's main window, so the
// startup request and the closing mark can be read back from it.
class InstancesTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        InstallViewsServices();
        InstallViewWindowServices(ViewWindowServices{LeaveRecord, Destroy});
        destroyed.clear();
        leaveAnswer = 1;
        frame = CreateWindowExA(0, "STATIC", "frame", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        app::App().mainWindow = frame;
    }
    // Instances go before the windows they sit on. The loop takes index 0 until the count is 0, so
    // it relies on ViewInstanceFree to shorten the list.
    void TearDown() override {
        while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
        for (HWND w : windows) DestroyWindow(w);
        // Empty services again, so that a later test does not reach this file's recorders.
        InstallViewWindowServices(ViewWindowServices{});
        CoreTest::TearDown();
    }
    // The window has no parent in spite of its title. It is remembered for TearDown, so a test
    // that destroys one itself must also take it out of the list.
    HWND Window() {
        HWND w = CreateWindowExA(0, "STATIC", "child", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        windows.push_back(w);
        return w;
    }
    HGLOBAL Open(HWND w, DocumentRecord* d) {
        HGLOBAL h = ViewInstanceCreate(w);
        auto* v = static_cast<ViewInstance*>(GlobalLock(h));
        v->document = d;
        // Just a non-null value, not an allocated block. A test that needs the layout read stores
        // a real handle here first.
        v->layout = reinterpret_cast<HGLOBAL>(uintptr_t{1});
        GlobalUnlock(h);
        return h;
    }
    // Empties the frame's queue and counts the startup commands found. As messages are removed, a
    // second call counts only what was posted after the first.
    int StartupPosts() {
        int n = 0;
        MSG m;
        // wParam is compared whole, so a command with a nonzero high word would not be counted.
        while (PeekMessageA(&m, frame, 0, 0, PM_REMOVE))
            if (m.message == WM_COMMAND && m.wParam == kCmdStartupDialog) ++n;
        return n;
    }
    HWND frame = nullptr;
    std::vector<HWND> windows;
};

}  // namespace

TEST_F(InstancesTest, ANewInstanceHasItsDefaultsAndIsFoundFromItsPane) {
    // The owner is created first and so stands first in the list of windows; the erase of begin()
    // further down depends on that.
    HWND owner = Window(), pane = Window();
    HGLOBAL h = ViewInstanceCreate(owner);
    ASSERT_NE(h, nullptr);
    auto* v = static_cast<ViewInstance*>(GlobalLock(h));
    EXPECT_EQ(v->scale, 16u);
    EXPECT_EQ(v->mode, kViewModeData);
    EXPECT_EQ(v->currentPage, 1);
    EXPECT_EQ(v->firstRow, 1);
    // With 23040 units to the inch, 1920 is a twelfth of an inch: 23040 / 12.
    EXPECT_EQ(v->gridStep[0], 1920u);
    EXPECT_EQ(v->rowEstimate, 5);
    EXPECT_EQ(v->options, kViewOptDesignGrid | kViewOptToolBar | kViewOptPartLabels)
        << "preferences 585, 583 and 319 on; 587 on keeps the blank layout off";
    GlobalUnlock(h);
    // The pane gets no instance of its own, only a property naming its owner, so the lookups below
    // must go through the owner.
    SetPropA(pane, kPaneOwnerProp, owner);
    EXPECT_EQ(ViewGetWindowState(pane), h) << "the pane finds the instance on its owner";
    EXPECT_EQ(app::Neighbour().views->ViewGetWindowState(pane), h);
    EXPECT_EQ(ViewGetUnitFlags(pane), 0x1000) << "no layout";
    DestroyWindow(owner);
    // The owner is already destroyed; without this TearDown would destroy the same handle again.
    windows.erase(windows.begin());
    EXPECT_EQ(ViewGetWindowState(pane), nullptr) << "owner gone: the pane's own property";
    ViewInstanceFree(h);
    EXPECT_EQ(ViewInstanceCount(), 0u);
}

// Two windows share one document and a third shows another, which separates the two conditions: a
// document is destroyed with its own last window, while the startup dialog is asked for when no
// window of any document is left.
TEST_F(InstancesTest, ClosingTheLastWindowDestroysTheDocumentAndAsksForTheStartupDialog) {
    DocumentRecord doc{}, other{};
    HWND a = Window(), b = Window(), c = Window();
    Open(a, &doc);
    Open(b, &doc);
    Open(c, &other);
    EXPECT_EQ(ViewCloseWindow(a), 1);
    EXPECT_TRUE(destroyed.empty()) << "another window still shows the document";
    // Besides checking, this drains the queue, so each later count belongs to the close just
    // before it.
    EXPECT_EQ(StartupPosts(), 0);
    EXPECT_EQ(ViewCloseWindow(b), 1);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], &doc);
    EXPECT_EQ(StartupPosts(), 0) << "a window of another document remains";
    EXPECT_EQ(ViewCloseWindow(c), 1);
    EXPECT_EQ(StartupPosts(), 1);
    // The closing mark is set on the frame, not on the closed window, and must not outlast the
    // close.
    EXPECT_EQ(GetPropA(frame, kClosingProp), nullptr);
}

// A refusal from LeaveRecord must undo what the close had begun. The second attempt, with the
// answer turned to 1, shows that nothing left over from the first one blocks it.
TEST_F(InstancesTest, ARefusedCommitKeepsTheWindowAndRemovesTheClosingMark) {
    DocumentRecord doc{};
    HWND a = Window();
    HGLOBAL h = Open(a, &doc);
    leaveAnswer = 0;
    EXPECT_EQ(ViewCloseWindow(a), 0);
    EXPECT_EQ(GetPropA(frame, kClosingProp), nullptr);
    EXPECT_EQ(ViewGetWindowState(a), h);
    EXPECT_TRUE(destroyed.empty());
    leaveAnswer = 1;
    EXPECT_EQ(ViewCloseWindow(a), 1);
    EXPECT_EQ(ViewGetWindowState(a), nullptr);
}

TEST_F(InstancesTest, TheInstanceOfALayoutIsFoundThroughItsDocument) {
    DocumentRecord doc{};
    HGLOBAL layout = LayoutCreate(&doc, kKindForm, nullptr);
    HWND a = Window();
    HGLOBAL h = Open(a, &doc);
    // The instance still holds the placeholder layout from Open, so a match on its layout field is
    // impossible; the result can only come by way of the document.
    EXPECT_EQ(ViewFindInstanceForLayout(layout), h);
    // The fourth argument keeps this layout out of the document's list, and the search then finds
    // no instance although the document is the same.
    HGLOBAL stray = LayoutCreate(&doc, kKindForm, nullptr, true);
    EXPECT_EQ(ViewFindInstanceForLayout(stray), nullptr);
    auto* v = static_cast<ViewInstance*>(GlobalLock(h));
    v->layout = layout;
    GlobalUnlock(h);
    // 4108 is 0x100C, so the mask 0xF000 leaves 0x1000, the same value a window without a layout
    // gives.
    EXPECT_EQ(ViewGetUnitFlags(a), 0x1000 & 0xF000) << "4108 or 10: high bits 0x1000 or 0";
    LayoutFree(stray);
    // The list is emptied before the layout is freed, so it does not hold a dead handle; the list
    // itself goes last.
    auto* list = static_cast<app::AHandleList*>(doc.viewList);
    list->RemoveAll();
    LayoutFree(layout);
    docsupport::DocFreeViewList(&doc);
}

namespace {
// The saveAs argument of each call, so the size also tells how often saving was asked for.
std::vector<bool> saves;
// The result 0 counts as a successful save: the Yes case below expects the window to close after
// it.
int SaveDocument(DocumentRecord*, bool saveAs) {
    saves.push_back(saveAs);
    return 0;
}
}  // namespace

TEST_F(InstancesTest, AskingToCloseSavesAsTheUserChooses) {
    // Replaces the fixture's services, which have no save function, and keeps its other two.
    InstallViewWindowServices(ViewWindowServices{LeaveRecord, Destroy, SaveDocument});
    saves.clear();
    DocumentRecord doc{};
    std::strcpy(doc.name, "ORDERS.VLM");
    HWND a = Window();
    Open(a, &doc);
    EXPECT_TRUE(ViewCloseQuery(a)) << "an unchanged document may close";
    EXPECT_TRUE(shown.empty());
    doc.changedFlags = 1;
    // Cancel keeps the window, No closes it without saving, Yes saves and closes. The changed flag
    // is set once before the loop, so No must not clear it, or Yes would meet no question.
    const std::pair<int, bool> answers[] = {{IDCANCEL, false}, {IDNO, true}, {IDYES, true}};
    for (auto [button, closes] : answers) {
        // The answer has to be in place before the call, because the dialog opens inside
        // ViewCloseQuery.
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(button)});
        EXPECT_EQ(ViewCloseQuery(a), closes) << button;
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].id, 33040);
    EXPECT_EQ(shown[0].args.at(0), "text:ORDERS.VLM");
    EXPECT_EQ(saves, (std::vector<bool>{false})) << "only Yes saves";
    // The count of messages must stay at the three from the loop, which shows that flag 0x10 skips
    // the question.
    doc.flags = 0x10;
    EXPECT_TRUE(ViewCloseQuery(a)) << "an embedded document closes without asking";
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(InstancesTest, ACloneShowsTheSameViewInItsOwnWindow) {
    DocumentRecord doc{};
    HWND a = Window(), b = Window();
    HGLOBAL h = Open(a, &doc);
    auto* v = static_cast<ViewInstance*>(GlobalLock(h));
    v->mode = kViewModeDesign;
    v->currentPage = 3;
    // Unlike the default of 16, so that a copied zoom would show in the clone.
    v->scale = 32;
    GlobalUnlock(h);
    HGLOBAL clone = ViewInstanceClone(h, b);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ViewGetWindowState(b), clone);
    auto* c = static_cast<ViewInstance*>(GlobalLock(clone));
    EXPECT_EQ(c->document, &doc);
    EXPECT_EQ(c->mode, kViewModeDesign);
    EXPECT_EQ(c->currentPage, 3);
    EXPECT_EQ(c->scale, 16u) << "the zoom is the window's own";
    EXPECT_EQ(c->pane, b);
    GlobalUnlock(clone);
    EXPECT_EQ(ViewInstanceCount(), 2u);
}

// The hold count lives behind a property of the frame. After two holds the first release leaves
// the property and the second removes it, yet both return 0; only a release without a counter
// returns 1. The property, not the result, tells when the last hold is gone.
TEST_F(InstancesTest, TheCursorMarkCountsAndViewsSwitchByName) {
    EXPECT_EQ(FrameReleaseCursorMark(), 1) << "no counter";
    FrameHoldCursorMark();
    FrameHoldCursorMark();
    EXPECT_EQ(FrameReleaseCursorMark(), 0);
    EXPECT_NE(GetPropA(frame, app::PropName(app::kAtomWaitCursorMarker)), nullptr);
    EXPECT_EQ(FrameReleaseCursorMark(), 0);
    EXPECT_EQ(GetPropA(frame, app::PropName(app::kAtomWaitCursorMarker)), nullptr);
    DocumentRecord doc{};
    HGLOBAL a = LayoutCreate(&doc, kKindForm, nullptr);
    HGLOBAL b = LayoutCreate(&doc, kKindReport, nullptr);
    LayoutSetName(b, "Totals");
    ViewInstance view;
    view.document = &doc;
    view.layout = a;
    app::CurrentView().view = &view;
    // Here 0 means switched and 1 means no such view. "totals" finds "Totals", so the comparison
    // ignores case.
    EXPECT_EQ(ViewSwitchByName("totals"), 0);
    EXPECT_EQ(view.layout, b);
    EXPECT_EQ(ViewSwitchByName("Nothing"), 1);
    // The view is a local variable, so the context must let go of it before the test returns.
    app::CurrentView().view = nullptr;
    auto* list = static_cast<app::AHandleList*>(doc.viewList);
    list->RemoveAll();
    LayoutFree(a);
    LayoutFree(b);
    docsupport::DocFreeViewList(&doc);
}

TEST_F(InstancesTest, ScrollingTheDesignSurfaceStaysInItsLimits) {
    LayoutRecord layout;
    layout.page = LRect{960, 0, 100000, 200000};
    ViewInstance view;
    view.scrollLimits[0] = 150000;
    view.scrollLimits[2] = 150000;
    app::CurrentView().view = &view;
    app::CurrentView().layout = &layout;
    ViewScrollTo(POINT{5000, 900000});
    EXPECT_EQ(view.origin[0], 5000);
    EXPECT_EQ(view.origin[1], 150000);
    // 120000 is within the scroll limit of 150000 but beyond the page's right edge at 100000, so
    // it is the page that sends x back to 0. A negative y is raised to 0.
    ViewScrollTo(POINT{120000, -5});
    EXPECT_EQ(view.origin[0], 0) << "past the page: back to 0";
    EXPECT_EQ(view.origin[1], 0);
    app::CurrentView().view = nullptr;
    app::CurrentView().layout = nullptr;
}

// A report in browse mode keeps its header and footer at the window's edges:
// the client rectangle for its other objects is less their heights.
TEST_F(InstancesTest, TheClientRectangleLessAReportsFixedAreas) {
    DocumentRecord doc{};
    HWND w = CreateWindowExA(0, "STATIC", "view", 0, 0, 0, 300, 400, nullptr, nullptr, nullptr, nullptr);
    windows.push_back(w);
    HGLOBAL report = LayoutCreate(&doc, kKindReport, nullptr, true);
    auto* l = static_cast<LayoutRecord*>(GlobalLock(report));
    l->areas[0] = LRect{0, 0, 1000, 5760};        // a quarter inch
    l->areas[1] = LRect{0, 100000, 1000, 111520}; // half an inch
    ObjSlot t;
    ObjInitSlot(&t);
    t.proc = ObjDefaultProc;
    app::CurrentView().layout = l;
    // One object in the header and one in the body, because the result depends on where the object
    // asked about lies.
    const uint16_t inHeader = ObjCreateFromTemplate(l, &t, 0, PartRef{kPartAreaHeader, nullptr});
    const uint16_t inBody = ObjCreateFromTemplate(l, &t, 0, PartRef{kPartPanel, l->root});
    HGLOBAL h = ViewInstanceCreate(w);
    auto* v = static_cast<ViewInstance*>(GlobalLock(h));
    v->layout = report;
    HDC dc = GetDC(w);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(w, dc);
    RECT client{};
    GetClientRect(w, &client);
    // Layout units are 23040 to the inch, so 5760 units are dpi / 4 pixels and 11520 are dpi / 2:
    // 24 and 48 at 96 dpi.
    const LONG header = dpi / 4, footer = dpi / 2;
    // Object 0 means no object and is passed as null; less tells whether the header and footer
    // heights are taken off. Page view alone leaves the rectangle whole, but finding in page view
    // takes them off again.
    struct Case {
        const char* what;
        uint16_t mode, options, kind;
        uint16_t object;
        bool less;
    } cases[] = {
        {"browse", kViewModeData, 0, kKindReport, 0, true},
        {"an object of the body", kViewModeData, 0, kKindReport, inBody, true},
        {"an object of the header", kViewModeData, 0, kKindReport, inHeader, false},
        {"page view", kViewModeData, kViewOptPageView, kKindReport, 0, false},
        {"page view, finding", kViewModeData | kViewModeFind, kViewOptPageView, kKindReport, 0, true},
        {"design", kViewModeDesign, 0, kKindReport, 0, false},
        {"preview", kViewModeData | kViewModePreview, 0, kKindReport, 0, false},
        {"a form", kViewModeData, 0, kKindForm, 0, false},
    };
    // The same locked instance and layout are rewritten for each row, so each row sets mode,
    // options and kind together and inherits nothing from the one before.
    for (const Case& c : cases) {
        v->mode = c.mode;
        v->options = c.options;
        l->kind = c.kind;
        const RECT r = ViewGetClientRectLessAreas(w, c.object ? &l->current.objects[c.object] : nullptr);
        EXPECT_EQ(r.top, client.top + (c.less ? header : 0)) << c.what;
        EXPECT_EQ(r.bottom, client.bottom - (c.less ? footer : 0)) << c.what;
        EXPECT_EQ(r.right, client.right) << c.what;
    }
    v->mode = kViewModeData;
    l->kind = kKindReport;
    v->scale = 32;
    const RECT half = ViewGetClientRectLessAreas(w, nullptr);
    EXPECT_EQ(half.top, client.top + header / 2) << "at 50 % the areas take half the pixels";
    GlobalUnlock(h);
    // The context holds the locked layout's address, so it is cleared before the layout is
    // unlocked and freed.
    app::CurrentView() = app::CurrentViewContext{};
    GlobalUnlock(report);
    ViewInstanceFree(h);
    LayoutFree(report);
}

TEST_F(InstancesTest, TheGridStepFollowsTheLayoutsUnitWord) {
    DocumentRecord doc{};
    HGLOBAL layout = LayoutCreate(&doc, kKindForm, nullptr);
    HWND a = Window();
    HGLOBAL h = Open(a, &doc);
    auto* v = static_cast<ViewInstance*>(GlobalLock(h));
    v->layout = layout;
    auto* l = static_cast<LayoutRecord*>(GlobalLock(layout));
    // Bit 0x1000 selects inches and the low bits the divisions, 0 meaning a whole unit: 0x1008
    // gives 23040 / 8 = 2880, and 15 gives 9071 / 15 = 604 of a centimetre. The value 16 is the
    // exception: without the inch bit it still gives 23040 / 16 = 1440.
    const struct { uint16_t unit; uint32_t step; } cases[] = {
        {4108, 1920},   // inches in twelfths: the step new views start with
        {10, 907},      // centimetres in tenths
        {0x1000, 23040}, {0x1008, 2880}, {0x0000, 9071}, {15, 604}, {16, 1440}};
    for (const auto& c : cases) {
        l->unitCode = c.unit;
        // Overwritten before each call, so a step left from the previous row cannot pass for a new
        // one.
        v->gridStep[0] = v->gridStep[1] = 1;
        ViewSetGridSpacing(h, 0);
        EXPECT_EQ(v->gridStep[0], c.step) << c.unit;
        EXPECT_EQ(v->gridStep[1], c.step) << c.unit;
    }
    EXPECT_EQ(v->options & kViewOptSnapToGrid, 0) << "without the toggle the option stays";
    // The second argument flips the snap option rather than setting it, so two calls bring it
    // back.
    ViewSetGridSpacing(h, 1);
    EXPECT_NE(v->options & kViewOptSnapToGrid, 0);
    ViewSetGridSpacing(h, 1);
    EXPECT_EQ(v->options & kViewOptSnapToGrid, 0);

    // Without a layout the step stays; the toggle still works.
    v->layout = nullptr;
    v->gridStep[0] = v->gridStep[1] = 1920;
    // If the layout were still read through some other path, this unit would turn the step into
    // 907.
    l->unitCode = 10;
    ViewSetGridSpacing(h, 1);
    EXPECT_EQ(v->gridStep[0], 1920u);
    EXPECT_NE(v->options & kViewOptSnapToGrid, 0);
    // A null instance must be accepted without effect; the check is that the call returns.
    ViewSetGridSpacing(nullptr, 1);
    GlobalUnlock(layout);
    GlobalUnlock(h);
    auto* list = static_cast<app::AHandleList*>(doc.viewList);
    list->RemoveAll();
    LayoutFree(layout);
    docsupport::DocFreeViewList(&doc);
}
