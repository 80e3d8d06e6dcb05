// A document's view window in the program's frame: its pane finds the
// instance through its owner, and closing it reaches the frame with 1550.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "child_window.h"
#include "document_records.h"
#include "frame_fixture.h"
#include "handle_list.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "window/view_window.h"

namespace {

using namespace views;

// Each test gets a real frame with an MDI client and two document records, of which the windows
// keep addresses, so TearDown destroys the frame while the records still exist. Tests open windows
// with DocOpenViewWindow, close them with WM_CLOSE, and then read the instance count, the window
// properties and the commands left in the frame's queue.
class ViewWindowTest : public commands_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the setup would go on with a broken fixture.
        if (HasFatalFailure()) return;
        InstallViewsServices();
        ASSERT_TRUE(MakeFrame());
        // DocOpenViewWindow is given no parent; the tests expect its windows under this MDI
        // client, so both handles are set before a window is opened.
        app::App().mainWindow = frameWindow;
        app::App().mdiClient = frame->m_hWndMDIClient;
        for (auto& d : documents) d = DocumentRecord{};
        std::snprintf(documents[0].name, sizeof documents[0].name, "/data/ORDERS.VLM");
        std::snprintf(documents[1].name, sizeof documents[1].name, "/data/OTHER.VLM");
    }
    // The frame and its pending messages go first, and instances are freed by hand only after
    // that. The loop takes index 0 until the count is zero, so it relies on each free shortening
    // the list.
    void TearDown() override {
        DestroyFrame();
        platform::PumpPendingMessages();
        while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
        app::InstallChildViews(nullptr);
        FrameFixture::TearDown();
    }
    // Takes every message waiting for the frame out of the queue and counts the startup commands
    // among them. The other messages are dropped, not dispatched, and a second call starts again
    // from zero, which is why tests also call it just to empty the queue.
    int StartupPosts() {
        int n = 0;
        MSG m;
        while (PeekMessageA(&m, frameWindow, 0, 0, PM_REMOVE))
            if (m.message == WM_COMMAND && LOWORD(m.wParam) == kCmdStartupDialog) ++n;
        return n;
    }
    // A null handle locks to null and gives a null document. The pointer stays good after the
    // unlock because the document record lies outside the instance's memory block.
    static DocumentRecord* DocumentOf(HGLOBAL h) {
        auto* v = static_cast<ViewInstance*>(GlobalLock(h));
        DocumentRecord* d = v ? v->document : nullptr;
        GlobalUnlock(h);
        return d;
    }
    DocumentRecord documents[2];
};

TEST_F(ViewWindowTest, ThePaneFindsItsInstanceThroughItsOwner) {
    HWND window = DocOpenViewWindow(&documents[0], true, "ORDERS");
    ASSERT_NE(window, nullptr);
    char text[64] = {};
    GetClassNameA(window, text, sizeof text);
    EXPECT_STREQ(text, app::kChildClass);
    EXPECT_EQ(GetParent(window), frame->m_hWndMDIClient);
    GetWindowTextA(window, text, sizeof text);
    // The title is the file name of "/data/ORDERS.VLM" without its directory, not the "ORDERS"
    // passed to the call.
    EXPECT_STREQ(text, "ORDERS.VLM");

    HWND pane = GetDlgItem(window, app::kViewPaneId);
    ASSERT_NE(pane, nullptr);
    GetClassNameA(pane, text, sizeof text);
    EXPECT_STREQ(text, app::kViewPaneClass);
    // The lookup takes two steps: the pane's property names the window, and the window's property
    // holds the instance handle.
    EXPECT_EQ(GetPropA(pane, kPaneOwnerProp), window);
    HGLOBAL instance = ViewGetWindowState(pane);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance, GetPropA(window, kInstanceProp));
    EXPECT_EQ(DocumentOf(instance), &documents[0]);
    EXPECT_EQ(ViewInstanceCount(), 1u);

    // The window's data block and the current view name the document.
    const app::DocWindowData* data = app::DocWindowDataOf(window);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->document, &documents[0]);
    EXPECT_EQ(data->view, instance);
    EXPECT_EQ(app::CurrentView().viewHandle, instance);
    EXPECT_EQ(app::CurrentView().document, &documents[0]);
}

// The exchange flow commands leave the chosen entry on the view window for
// the document-exchange side, and nothing reaches the pane.
TEST_F(ViewWindowTest, AFlowCommandKeepsItsEntryOnTheWindow) {
    HWND window = DocOpenViewWindow(&documents[0], true, "ORDERS");
    ASSERT_NE(window, nullptr);
    // The entry is the command less 4650: 4652 leaves 2, 4650 leaves 0 and 4689 leaves 39.
    // GetPropA also returns 0 for a property that is not there, so 4650 comes after 4652, whose 2
    // has to be replaced.
    for (const UINT command : {4652u, 4650u, 4689u}) {
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(window, "VXFlow")), command - 4650) << command;
    }
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(4690, 0), 0);
    // The 39 is left from 4689; had 4690 been taken as a flow, the value would be 40.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(window, "VXFlow")), 39u) << "4690 is not a flow";
    RemovePropA(window, "VXFlow");
}

// A document opened on a report made as columns shows it with the columnar
// option on (columns are edited as wholes); on a form the option is off.
TEST_F(ViewWindowTest, AColumnarReportOpensWithTheColumnarOption) {
    for (const bool columnar : {true, false}) {
        DocumentRecord& d = documents[columnar ? 0 : 1];
        HGLOBAL h = LayoutCreate(&d, columnar ? kKindReport : kKindForm, nullptr);
        ASSERT_NE(h, nullptr);
        auto* l = static_cast<LayoutRecord*>(GlobalLock(h));
        ASSERT_NE(l->root, nullptr);
        // The bit is set before the window is opened, since the option is expected to be there as
        // soon as the window is.
        if (columnar) l->root->kind |= kPanelKindColumnar;
        GlobalUnlock(h);
        HWND window = DocOpenViewWindow(&d, true, columnar ? "ORDERS" : "OTHER");
        ASSERT_NE(window, nullptr);
        HGLOBAL instance = ViewGetWindowState(GetDlgItem(window, app::kViewPaneId));
        auto* v = static_cast<ViewInstance*>(GlobalLock(instance));
        ASSERT_NE(v, nullptr);
        // The call was not told which layout to show; the window found it through the document.
        EXPECT_EQ(v->layout, h);
        EXPECT_EQ((v->options & kViewOptPlacementList) != 0, columnar);
        GlobalUnlock(instance);
        // The window goes before the layout, because its instance still refers to that layout.
        DestroyWindow(window);
        LayoutFree(h);
        app::HandleListDestroy(static_cast<app::AHandleList*>(d.viewList));
        // The record lives on until the fixture goes, so it must not keep a pointer to the
        // destroyed list.
        d.viewList = nullptr;
    }
}

TEST_F(ViewWindowTest, AHiddenViewHasAHiddenWindowWithItsPane) {
    HWND window = DocOpenViewWindow(&documents[0], false, "ORDERS");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetParent(window), frame->m_hWndMDIClient);
    HWND pane = GetDlgItem(window, app::kViewPaneId);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(DocumentOf(ViewGetWindowState(pane)), &documents[0]);
}

TEST_F(ViewWindowTest, ClosingTheLastViewWindowPostsTheStartupCommand) {
    HWND first = DocOpenViewWindow(&documents[0], true, "ORDERS");
    HWND second = DocOpenViewWindow(&documents[1], true, "OTHER");
    ASSERT_TRUE(first && second);
    // Drops whatever opening the windows left in the queue, so that the counts below come from the
    // closes alone.
    StartupPosts();

    SendMessageA(second, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(ViewInstanceCount(), 1u);
    EXPECT_EQ(StartupPosts(), 0) << "another view window remains";
    EXPECT_EQ(GetPropA(frameWindow, kClosingProp), nullptr);

    // Ctrl+F4 closes the active child with WM_CLOSE.
    SendMessageA(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(ViewInstanceCount(), 0u);
    EXPECT_EQ(StartupPosts(), 1);
}

TEST_F(ViewWindowTest, TheLastViewGoneTitlesTheFrameAndAsksForTheStartupDialogUnlessMarked) {
    char expected[128] = {};
    ASSERT_GT(app::UtilLoadString(IDS_FRAME_TITLE, expected, sizeof expected), 0);
    // Only the part of the resource string before the first newline is the title.
    if (char* end = std::strchr(expected, '\n')) *end = 0;
    ASSERT_STREQ(expected, "Quarn Vellomar");
    struct Case {
        const char* what;
        uint32_t documentFlags;
        int marker;  // frame property position set during the close, or -1
        int posts;
    };
    const Case cases[] = {
        {"plain document", 0, -1, 1},
        {"embedded document", 0x10, -1, 0},
        {"frame closing", 0, app::kAtomFrameClosing, 0},
        {"second frame marker", 0, 23, 0},
    };
    // Each pass closes the only window there is, so every case is a last close. The title comes
    // back in all four cases; only the startup command depends on the document flag and the
    // marker.
    for (const Case& c : cases) {
        documents[0].flags = c.documentFlags;
        HWND window = DocOpenViewWindow(&documents[0], true, "ORDERS");
        ASSERT_NE(window, nullptr) << c.what;
        // A different title, so that the comparison below passes only if the close sets the title
        // again.
        SetWindowTextA(frameWindow, "busy");
        if (c.marker >= 0) SetPropA(frameWindow, app::PropName(c.marker), frameWindow);
        StartupPosts();
        SendMessageA(window, WM_CLOSE, 0, 0);
        // The marker goes before the next pass, which would otherwise start with it still on the
        // frame.
        if (c.marker >= 0) RemovePropA(frameWindow, app::PropName(c.marker));
        EXPECT_FALSE(IsWindow(window)) << c.what;
        EXPECT_EQ(StartupPosts(), c.posts) << c.what;
        char title[128] = {};
        GetWindowTextA(frameWindow, title, sizeof title);
        EXPECT_STREQ(title, expected) << c.what;
    }
}

TEST_F(ViewWindowTest, AWindowWhoseCloseIsRefusedStays) {
    HWND window = DocOpenViewWindow(&documents[0], true, "ORDERS");
    ASSERT_NE(window, nullptr);
    StartupPosts();
    // The handler returns 0, which refuses the close. The default services come back right after
    // the message, so no later close is refused.
    InstallViewWindowServices(ViewWindowServices{[](HWND, int) { return 0; }});
    SendMessageA(window, WM_CLOSE, 0, 0);
    InstallViewWindowServices(ViewWindowServices{});
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(ViewInstanceCount(), 1u);
    EXPECT_EQ(StartupPosts(), 0);
}

}  // namespace

namespace {

TEST_F(ViewWindowTest, ClosingAHiddenViewFreesItAndTheActiveWindowsViewIsCurrentAgain) {
    HWND shown = DocOpenViewWindow(&documents[0], true, "ORDERS");
    HWND hidden = DocOpenViewWindow(&documents[1], false, "OTHER");
    ASSERT_TRUE(shown && hidden);
    ASSERT_EQ(ViewInstanceCount(), 2u);
    SendMessageA(frame->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(shown), 0);
    // The hidden window is made current while the other one stays the active MDI child. With the
    // two apart, the check after the close shows that the current view really moved back.
    app::ViewMakeCurrent(hidden);
    ASSERT_EQ(app::CurrentView().document, &documents[1]);

    SendMessageA(hidden, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hidden));
    EXPECT_EQ(ViewInstanceCount(), 1u) << "the hidden view's instance went with its window";
    EXPECT_EQ(app::CurrentView().document, &documents[0]);
    EXPECT_EQ(ViewGetWindowState(GetDlgItem(shown, app::kViewPaneId)), app::CurrentView().viewHandle);
}

}  // namespace

namespace {

// Needs no window: the services work on a bare record. The menu name starts as null, a second name
// replaces the first, and setting null clears it.
TEST(ViewsServicesOfLayouts, NameAndMenuReferenceComeFromTheLayoutRecord) {
    InstallViewsServices();
    LayoutRecord layout;
    std::snprintf(layout.name, sizeof layout.name, "Orders");
    app::ViewsServices* views = app::Neighbour().views;
    EXPECT_STREQ(views->LayoutName(&layout), "Orders");
    EXPECT_EQ(views->LayoutMenuName(&layout), nullptr);
    views->LayoutSetMenuName(&layout, "Orders menu");
    ASSERT_NE(layout.menuName, nullptr);
    EXPECT_STREQ(views->LayoutMenuName(&layout), "Orders menu");
    views->LayoutSetMenuName(&layout, "Standard");
    EXPECT_STREQ(layout.menuName, "Standard");
    views->LayoutSetMenuName(&layout, nullptr);
    EXPECT_EQ(layout.menuName, nullptr);
}

}  // namespace
