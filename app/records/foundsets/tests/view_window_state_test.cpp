// View windows and their data states: opening a document's view window
// makes the data state of its view (over the document's first table), and
// closing the window releases it, on the headless window system.
#include <gtest/gtest.h>

#include <cstdio>

#include "child_window.h"
#include "document_records.h"
#include "frame_fixture.h"
#include "found_set_services.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "platform/win_memory.h"
#include "view_bind_services.h"
#include "view_data_state.h"
#include "window/view_window.h"

namespace {

using namespace views;

class ViewWindowState : public commands_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        InstallViewsServices();
        ASSERT_TRUE(MakeFrame());
        app::App().mainWindow = frameWindow;
        app::App().mdiClient = frame->m_hWndMDIClient;
        foundsets::InstallViewDataStates();
        for (auto& d : documents) d = DocumentRecord{};
        std::snprintf(documents[0].name, sizeof documents[0].name, "/data/ORDERS.VLM");
        std::snprintf(documents[1].name, sizeof documents[1].name, "/data/EMPTY.VLM");
        // The first document's first table is table 3.
        table = TableRecord{};
        table.tableId = 3;
        tables[0] = &table;
        documents[0].tableCount = 1;
        documents[0].tables = tables;
    }
    void TearDown() override {
        DestroyFrame();
        platform::PumpPendingMessages();
        while (ViewInstanceCount()) ViewInstanceFree(ViewInstanceAt(0));
        InstallViewDataStateServices(ViewDataStateServices{});
        app::InstallChildViews(nullptr);
        FrameFixture::TearDown();
    }
    // The data state's name: the window's locked instance.
    static const void* ViewOf(HWND window) {
        HGLOBAL h = ViewGetWindowState(window);
        const void* view = h ? GlobalLock(h) : nullptr;
        if (h) GlobalUnlock(h);
        return view;
    }

    DocumentRecord documents[2];
    TableRecord table;
    TableRecord* tables[1] = {};
};

TEST_F(ViewWindowState, OpeningAViewWindowMakesItsDataStateAndClosingItReleasesIt) {
    HWND first = DocOpenViewWindow(&documents[0], true, "ORDERS");
    ASSERT_NE(first, nullptr);
    const void* firstView = ViewOf(first);
    ASSERT_NE(firstView, nullptr);
    foundsets::ViewDataState* state = foundsets::ViewDataStateOf(firstView);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->doc, &documents[0]);
    EXPECT_EQ(state->mainTable, 3);
    EXPECT_EQ(state->detailTable, 3);
    EXPECT_EQ(foundsets::CurrentDataState(), state) << "the new window's view is current";

    // A hidden window of a document without tables: no main table yet.
    HWND second = DocOpenViewWindow(&documents[1], false, "EMPTY");
    ASSERT_NE(second, nullptr);
    const void* secondView = ViewOf(second);
    foundsets::ViewDataState* other = foundsets::ViewDataStateOf(secondView);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, state);
    EXPECT_EQ(other->doc, &documents[1]);
    EXPECT_EQ(other->mainTable, foundsets::kNoTable);

    SendMessageA(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(foundsets::ViewDataStateOf(firstView), nullptr);
    EXPECT_EQ(foundsets::ViewDataStateOf(secondView), other) << "the other window's state stays";

    EXPECT_EQ(ViewCloseWindow(second), 1);
    EXPECT_EQ(foundsets::ViewDataStateOf(secondView), nullptr);
}

TEST_F(ViewWindowState, WithoutTheHooksNoDataStateIsMade) {
    InstallViewDataStateServices(ViewDataStateServices{});
    HWND window = DocOpenViewWindow(&documents[0], true, "ORDERS");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(foundsets::ViewDataStateOf(ViewOf(window)), nullptr);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

// A layout's main table is the table its body shows: the binding takes it
// for a layout over another table of the document; a layout naming no
// table of the document keeps the data state's main table.
TEST_F(ViewWindowState, ALayoutsMainTableIsTheTableItsBodyShows) {
    foundsets::InstallFoundSetServices();
    TableRecord two[2] = {};
    TableRecord* twoTables[2] = {&two[0], &two[1]};
    two[0].tableId = 1;
    two[1].tableId = 2;
    documents[1].tables = twoTables;
    documents[1].tableCount = 2;
    HWND window = DocOpenViewWindow(&documents[1], true, "EMPTY");
    ASSERT_NE(window, nullptr);
    foundsets::ViewDataState* state = foundsets::ViewDataStateOf(ViewOf(window));
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->mainTable, 1);
    const struct {
        uint16_t body, main;
    } cases[] = {{1, 1}, {2, 2}, {3, 1}, {0, 1}};
    for (const auto& c : cases) {
        HGLOBAL layout = LayoutCreate(&documents[1], kKindForm, nullptr, true);
        ASSERT_NE(layout, nullptr);
        static_cast<LayoutRecord*>(GlobalLock(layout))->root->code = c.body;
        GlobalUnlock(layout);
        EXPECT_EQ(app::Neighbour().views->LayoutMainTable(layout), c.body);
        viewbind::LayoutTables tables;
        ASSERT_TRUE(viewbind::Services().LayoutTablesOf(layout, &tables)) << c.body;
        EXPECT_EQ(tables.mainTable, c.main) << c.body;
        LayoutFree(layout);
    }
    EXPECT_EQ(ViewCloseWindow(window), 1);
    documents[1].tables = nullptr;
    documents[1].tableCount = 0;
}

}  // namespace
