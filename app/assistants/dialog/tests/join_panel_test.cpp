// The SQL assistant's join panel on the headless window manager, in the
// assistant's frame over a scratch document of three tables: ready only
// once the tables form one tree, a table taken off told to the assistant
// (the tables panel shown when none is left), and the assistants' join
// dialog opened from it, told of its tables and reopened where it closed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "join_canvas_fixture.h"
#include "join_dialog.h"
#include "join_panel.h"
#include "platform/win_dialogs.h"

namespace {

using platform::DialogStep;

class JoinPanelTest : public jctest::JoinCanvasTest, public AsstJoinPanel::ChosenTables {
protected:
    void SetUp() override {
        JoinCanvasTest::SetUp();
        if (HasFatalFailure()) return;
        Tables({"ORDERS", "CLIENTS", "NOTES"});
        context.document = doc;
        context.tablesStamp = ++context.changeCounter;
        // The frame and its panels come from the program's language bundle.
        AfxSetResourceHandle(app::App().resources);
        frame = std::make_unique<ASqlAssPanelFrame>(kAsstTemplateSql, nullptr);
        ASSERT_TRUE(frame->Create(kAsstTemplateSql, nullptr));
        panel = std::make_unique<AsstJoinPanel>(frame.get(), context, *this);
        frame->AddPanel(panel.get());
        frame->SelectPanel(0);
        Pump();
        ASSERT_NE(panel->Canvas(), nullptr) << "shown, the panel built its canvas";
    }
    void TearDown() override {
        JoinSetAssistantContext({});
        panel.reset();
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        frame.reset();
        AfxSetResourceHandle(nullptr);
        JoinCanvasTest::TearDown();
    }

    // The assistant's side: the chosen tables as the panel reports them.
    void Added(uint16_t table) override { added.push_back(table); }
    void Removed(uint16_t table) override {
        removed.push_back(table);
        schema::TblFreeRecord(doc, schema::DocGetTable(doc, table));
    }
    void Refresh() override { ++refreshed; }
    void ShowTablesPanel() override { ++tablesPanelShown; }

    HWND PanelBox(uint16_t table) { return GetDlgItem(panel->Canvas(), table); }
    // The user picks row `row` of a table's box.
    void Choose(uint16_t table, int row) {
        HWND box = PanelBox(table);
        SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageA(panel->Canvas(), WM_COMMAND, MAKEWPARAM(table, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    }
    void FocusBox(uint16_t table) {
        HWND box = PanelBox(table);
        SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
        SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 2));
        Pump();
    }
    void Press(int id) {
        SendMessageA(panel->m_hWnd, WM_COMMAND, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(GetDlgItem(panel->m_hWnd, id)));
        Pump();
    }
    // Every stored pair as "ta:fa-tb:fb".
    std::vector<std::string> Pairs() {
        std::vector<std::string> pairs;
        for (uint16_t j = 1; j <= doc->joinCount; ++j)
            for (uint16_t k = 1; k <= joins::JoinFieldCount(doc, j); ++k) {
                uint32_t a = 0, b = 0;
                if (joins::JoinGetFieldPair(doc, j, k, &a, &b)) continue;
                pairs.push_back(std::to_string(FieldIdTable(a)) + ":" + std::to_string(FieldIdIndex(a)) + "-" +
                                std::to_string(FieldIdTable(b)) + ":" + std::to_string(FieldIdIndex(b)));
            }
        return pairs;
    }

    SqlQueryContext context;
    std::unique_ptr<ASqlAssPanelFrame> frame;
    std::unique_ptr<AsstJoinPanel> panel;
    std::vector<uint16_t> added, removed;
    int refreshed = 0, tablesPanelShown = 0;
};

// Three unjoined tables keep the panel from being ready; joined into one
// tree through the canvas's Join button they make it ready, and the joins
// are the scratch document's.
TEST_F(JoinPanelTest, ReadyOnlyOnceEveryTableIsJoinedIntoOneTree) {
    EXPECT_FALSE(panel->IsReady());
    Choose(1, 0);
    Choose(2, 0);
    Press(kJoinDlgJoinFields);
    EXPECT_FALSE(panel->IsReady()) << "NOTES stands apart";
    SendMessageA(panel->Canvas(), kJcSelectJoin, 0, 0);
    SendMessageA(PanelBox(2), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Choose(1, 2);
    Choose(3, 2);
    Press(kJoinDlgJoinFields);
    EXPECT_TRUE(panel->IsReady());
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1", "1:3-3:3"}));
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());
}

// A lone table taken off on the panel's canvas is told to the assistant
// once, the tables panel lists the tables again, and the rest is ready;
// when the last table goes the tables panel is shown.
TEST_F(JoinPanelTest, ATableTakenOffIsToldAndTheLastOneShowsTheTablesPanel) {
    Join(1, 1, 2, 1);
    panel->BuildCanvas();
    Pump();
    FocusBox(3);
    Press(kJoinDlgRemoveTable);
    EXPECT_EQ(removed, (std::vector<uint16_t>{3}));
    EXPECT_GE(refreshed, 1);
    EXPECT_EQ(tablesPanelShown, 0);
    EXPECT_EQ(PanelBox(3), nullptr) << "the rebuilt canvas has no box for it";
    EXPECT_TRUE(panel->IsReady());
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));

    // A table with a join stays; once unjoined the two go one by one.
    FocusBox(2);
    Press(kJoinDlgRemoveTable);
    EXPECT_EQ(removed.size(), 1u) << "a joined table stays";
    joins::JoinClearFieldPair(doc, 1, 1);
    panel->BuildCanvas();
    Pump();
    for (uint16_t t : {2, 1}) {
        FocusBox(t);
        Press(kJoinDlgRemoveTable);
    }
    EXPECT_EQ(removed, (std::vector<uint16_t>{3, 2, 1}));
    EXPECT_EQ(tablesPanelShown, 1);
}

// 526 opens the assistants' join dialog on the scratch document: a table
// taken off there is told to the assistant, the joins made there are the
// document's after Done, and the next run opens where this one closed.
TEST_F(JoinPanelTest, TheJoinDialogIsToldOfTablesAndReopensWhereItClosed) {
    const auto choose = [](uint16_t table, int row) {
        return DialogStep::Run([=](HWND d) {
            HWND canvas = GetDlgItem(d, kJoinDlgCanvas);
            HWND box = GetDlgItem(canvas, table);
            SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            SendMessageA(canvas, WM_COMMAND, MAKEWPARAM(table, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        });
    };
    const auto pump = DialogStep::Run([](HWND) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    });
    const auto focus = [&](uint16_t table) {
        return DialogStep::Run([=](HWND d) {
            HWND box = GetDlgItem(GetDlgItem(d, kJoinDlgCanvas), table);
            SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
            SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 2));
        });
    };
    RECT closedAt{};
    RECT none{};
    EXPECT_FALSE(panel->DialogRect(&none));
    platform::AnswerDialog(kJoinAssistantTemplate,
                           {pump, choose(1, 0), choose(2, 0), pump, DialogStep::Press(kJoinDlgJoinFields), pump,
                            focus(3), pump, DialogStep::Press(kJoinDlgRemoveTable), pump,
                            DialogStep::Run([&](HWND d) {
                                MoveWindow(d, 90, 70, 620, 520, TRUE);
                                GetWindowRect(d, &closedAt);
                            }),
                            DialogStep::Press(kJoinDlgDone)});
    Press(kAsstJoinDialogButton);
    EXPECT_EQ(removed, (std::vector<uint16_t>{3}));
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
    EXPECT_GE(refreshed, 1);
    RECT kept{};
    ASSERT_TRUE(panel->DialogRect(&kept));
    EXPECT_EQ(kept.left, closedAt.left);
    EXPECT_EQ(kept.bottom, closedAt.bottom);
    EXPECT_TRUE(panel->IsReady()) << "the canvas was built again on the dialog's joins";

    RECT openedAt{};
    platform::AnswerDialog(kJoinAssistantTemplate, {DialogStep::Run([&](HWND d) { GetWindowRect(d, &openedAt); }),
                                                    DialogStep::Press(kJoinDlgDone)});
    Press(kAsstJoinDialogButton);
    EXPECT_EQ(openedAt.left, closedAt.left);
    EXPECT_EQ(openedAt.top, closedAt.top);
    EXPECT_EQ(openedAt.right, closedAt.right);
    EXPECT_EQ(tablesPanelShown, 0);
}

}  // namespace
