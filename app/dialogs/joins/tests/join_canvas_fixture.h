// A headless window manager with the program's language bundle and class
// "jc" registered through the dialog kit; a host window with the buttons
// and statics the canvas drives, noting the commands it receives; a
// document of tables given by name, each with the same fields.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "dialog_kit.h"
#include "join_canvas.h"
#include "joins.h"
#include "message_box.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "schema.h"
#include "table_create.h"
#include "test_documents.h"
#include "VLMRES_ids.h"

namespace jctest {

// The list outlives a single test, so SetUp and MakeCanvas both empty it.
inline std::vector<int>& HostCommands() {
    static std::vector<int> commands;
    return commands;
}

// A window procedure has no fixture object to write to, hence the shared list. Only the command id
// is kept, not the notification code.
inline LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) HostCommands().push_back(LOWORD(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

// A test usually fills the document with Tables and Join, then calls MakeCanvas, and calls Pump
// after any step that posts messages.
class JoinCanvasTest : public ::testing::Test {
protected:
    static constexpr int kCanvasId = 200;

    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // The installer has to be in place before DlgRegisterClasses runs, and TearDown takes it
        // out again.
        DlgInstallJoinCanvasClass(&JoinCanvasRegisterClass);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = "jchost";
        RegisterClassA(&wc);
        HostCommands().clear();
        platform::ClearDialogAnswers();
        // Message boxes are answered with OK in advance, so a refusal does not leave the test
        // waiting for a button.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        // The observer holds a pointer to this fixture, so TearDown must remove it before the
        // object goes.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        doc = schema::DocCreate("joins", 0);
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        // Destroying the host also destroys the canvas and its boxes, and this happens while their
        // document still exists.
        if (host) DestroyWindow(host);
        schema::DocDestroy(doc, 1);
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        DlgInstallJoinCanvasClass(nullptr);
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
        // Freed before the state is reset, because the reset drops the only handle used here.
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
    }

    // Tables named in order (the document's first table is renamed), each
    // with the fields ID, NAME and CODE.
    void Tables(const std::vector<std::string>& names) {
        for (size_t k = 0; k < names.size(); ++k) {
            // A new document already has table 1, so only the later names add one.
            const uint16_t t = k == 0 ? 1 : fieldtest::AddTable(doc, names[k].c_str());
            std::strcpy(schema::DocGetTable(doc, t)->displayName, names[k].c_str());
            fieldtest::SetFields(schema::DocGetTable(doc, t), {{"ID", 0, 8}, {"NAME", 1, 20}, {"CODE", 1, 6}});
        }
    }
    // A join of field a of table ta with field b of table tb (1-based).
    uint16_t Join(uint16_t ta, uint16_t fa, uint16_t tb, uint16_t fb) {
        // Both steps answer 0 on success. A failure is reported, but the join number is still
        // returned.
        const auto n = static_cast<uint16_t>(joins::JoinNew(doc));
        EXPECT_EQ(joins::JoinSetTables(doc, n, ta, 0, tb, 0), 0);
        EXPECT_EQ(joins::JoinAddFieldPair(doc, n, MakeFieldId(ta, fa), MakeFieldId(tb, fb)), 0);
        return n;
    }
    // The host with its controls and the canvas over it.
    HWND MakeCanvas(int width = 1400, int height = 1000, uint16_t mainTable = 1) {
        // The host is larger than the canvas, which leaves a strip below for the controls: with a
        // height of 1000 the host is 1120 high and the controls stand at 1010.
        host = CreateWindowExA(0, "jchost", "Joins", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width + 40,
                               height + 120, nullptr, nullptr, nullptr, nullptr);
        for (int id : {IDOK, kJcHostJoinFields, kJcHostRemoveTable, kJcHostRemoveJoin, kJcHostJoinOptions,
                       kJcHostTableCommand})
            CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, height + 10, 20, 20, host,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        for (int id : {kJcHostTableLine, kJcHostFieldLine, kJcHostTypeLine, kJcHostSizeLine})
            CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 30, height + 10, 200, 20, host,
                            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        // Bound before the canvas window is created, so the document and box procedure are already
        // known at that time.
        JoinCanvasBind({doc, mainTable, kJoinDialogTemplate, &JoinTableBoxProc});
        canvas = CreateWindowExA(0, kJoinCanvasClass, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0,
                                 width, height, host, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kCanvasId)),
                                 nullptr, nullptr);
        // Lets the messages posted during creation arrive, then forgets their commands, so that
        // Count covers only what the test itself causes.
        Pump();
        HostCommands().clear();
        return canvas;
    }
    // Runs until the queue is empty. FocusBox and a finished drag post their messages, so their
    // effects show only after this.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    // A box's control id is its node number; null when the canvas has no such box.
    HWND Box(uint16_t node) { return GetDlgItem(canvas, node); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(host, id)) != FALSE; }
    std::string HostText(int id) {
        // Longer text is cut to 299 characters, and a missing control gives an empty string.
        char text[300] = {};
        GetDlgItemTextA(host, id, text, sizeof text);
        return text;
    }
    // A box's rectangle in canvas client coordinates.
    RECT BoxRect(uint16_t node) {
        RECT r{};
        GetWindowRect(Box(node), &r);
        // The count of 2 converts both corners of the rectangle from screen coordinates.
        MapWindowPoints(nullptr, canvas, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // Gives -1 when no row is selected.
    int Selected(uint16_t node) { return static_cast<int>(SendMessageA(Box(node), LB_GETCURSEL, 0, 0)); }
    int Count(int command) {
        int n = 0;
        // The comparison is added as 0 or 1.
        for (int c : HostCommands()) n += c == command;
        return n;
    }

    DocumentRecord* doc = nullptr;
    HWND host = nullptr, canvas = nullptr;
    // Ids of the messages shown, in order. It starts empty because each test gets a new fixture
    // object.
    std::vector<int> shown;
};

}  // namespace jctest
