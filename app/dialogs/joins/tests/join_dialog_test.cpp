// The join dialog run modally on the headless window manager, driven by
// scripted steps: joining chosen fields, the refusals, deleting a pair,
// taking a table off, and what OK and Cancel leave in the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dialog_runners.h"
#include "error_report.h"
#include "join_canvas_fixture.h"
#include "handle_list.h"
#include "join_dialog.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "preferences.h"

namespace {

using jctest::JoinCanvasTest;
using platform::DialogStep;

// Runs the join dialogs modally from scripts and checks what each run leaves in the document. Run
// queues the steps and then starts the dialog, so the script has to be complete before the call,
// and anything observed inside is carried out through captured variables. Choose, Focus and Pump
// build the usual steps; Pairs turns the stored joins into text for comparison, and `shown`
// collects the message ids. Several tests replace shared services, the file chooser or document
// flags and must put them back, since later tests use the same globals.
class JoinDialog : public JoinCanvasTest {
protected:
    // Runs the dialog on the document with these steps after it came up.
    int Run(std::vector<DialogStep> steps, uint16_t mainTable = 1) {
        // The answer is registered before the dialog opens because JoinDialogRun does not return
        // until a step has closed it. The result is 1 after OK and 0 after Cancel.
        platform::AnswerDialog(IDD_JOIN_DIALOG, std::move(steps));
        return JoinDialogRun(doc, mainTable);
    }
    static HWND CanvasOf(HWND dialog) { return GetDlgItem(dialog, kJoinDlgCanvas); }
    static HWND BoxOf(HWND dialog, uint16_t table) { return GetDlgItem(CanvasOf(dialog), table); }
    // The user picks row `row` (field row + 1) of table `table`'s box.
    static DialogStep Choose(uint16_t table, int row) {
        // The captures are copies: the step runs long after Choose has returned, when references
        // to its parameters would be dead.
        return DialogStep::Run([=](HWND dialog) {
            HWND box = BoxOf(dialog, table);
            // A click on a field ends the selection of a join, as the boxes do.
            if (SendMessageA(CanvasOf(dialog), kJcSelectedJoin, 0, 0)) SendMessageA(CanvasOf(dialog), kJcSelectJoin, 0, 0);
            // LB_SETCURSEL does not notify the parent, so the selection change is sent to the
            // canvas by hand. Without it the row would be marked but the buttons would not follow.
            SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            SendMessageA(CanvasOf(dialog), WM_COMMAND, MAKEWPARAM(table, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        });
    }
    // A click on the first field of a box gives it the focus.
    static DialogStep Focus(uint16_t table) {
        return DialogStep::Run([=](HWND dialog) {
            HWND box = BoxOf(dialog, table);
            // Unlike Choose, this sends real mouse messages to the box, so its own focus handling
            // runs. The queue is then emptied so that the canvas knows the focused box before the
            // next step presses a button that acts on it.
            SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
            SendMessageA(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 2));
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        });
    }
    static DialogStep Pump() {
        return DialogStep::Run([](HWND) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        });
    }
    // Every stored pair as "ta:fa-tb:fb", joins in order.
    std::vector<std::string> Pairs() {
        std::vector<std::string> pairs;
        // Joins and pairs are both numbered from 1. A nonzero result from JoinGetFieldPair means
        // there is no pair under that number, as after a cleared one, and the loop goes on to the
        // next. Field 2 of table 1 joined to field 2 of table 2 reads "1:2-2:2".
        for (uint16_t j = 1; j <= doc->joinCount; ++j)
            for (uint16_t k = 1; k <= joins::JoinFieldCount(doc, j); ++k) {
                uint32_t a = 0, b = 0;
                if (joins::JoinGetFieldPair(doc, j, k, &a, &b)) continue;
                pairs.push_back(std::to_string(FieldIdTable(a)) + ":" + std::to_string(FieldIdIndex(a)) + "-" +
                                std::to_string(FieldIdTable(b)) + ":" + std::to_string(FieldIdIndex(b)));
            }
        return pairs;
    }
    bool Shown(int id) const {
        for (int s : shown)
            if (s == id) return true;
        return false;
    }
};

TEST_F(JoinDialog, TwoChosenFieldsJoinedAndKeptByOk) {
    Tables({"ORDERS", "CLIENTS"});
    // Stored beforehand so that the last check can tell three outcomes apart: 1 means untouched,
    // the default 7 means removed, and another value means overwritten by the dialog's own
    // placement.
    app::PrefSetInt(IDS_PREF_NEW_SHELL, 1);
    // Both flags start at the opposite of what is expected, so a step that never ran makes the
    // test fail.
    bool okBefore = true, okAfter = false;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND d) { okBefore = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE; }),
                   Choose(1, 0), Choose(2, 0), Pump(), DialogStep::Press(kJoinDlgJoinFields), Pump(),
                   DialogStep::Run([&](HWND d) { okAfter = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE; }),
                   DialogStep::Press(IDOK)}),
              1);
    EXPECT_FALSE(okBefore) << "two unjoined tables";
    EXPECT_TRUE(okAfter);
    // Row 0 of a box is field 1 of its table, so choosing row 0 twice gives the pair 1:1-2:1.
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
    ASSERT_EQ(doc->joinCount, 1);
    EXPECT_EQ(joins::JoinGetOption(doc, 1), 0u) << "the kept count does not outlive the dialog";
    EXPECT_TRUE(doc->flags & 0x02) << "the document is changed";
    // OK kept where the dialog stood, in preferences of its own.
    EXPECT_GE(app::GetPreference(IDS_PREF_JOIN_WIDTH, 0), 540u);
    EXPECT_EQ(app::GetPreference(IDS_PREF_NEW_SHELL, 7), 1u) << "the file dialog's preference is not touched";
}

TEST_F(JoinDialog, OkKeepsTheEditedPairsOnceAndCancelKeepsTheStoredOnes) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Each round starts from a new document because OK leaves its added pairs behind, which
        // would make the Cancel round start from three pairs instead of one.
        schema::DocDestroy(doc, 1);
        doc = schema::DocCreate("joins", 0);
        Tables({"ORDERS", "CLIENTS", "ITEMS"});
        Join(1, 1, 2, 1);
        // A second pair between the linked tables, and a new join to a third.
        const int result = Run({Choose(1, 1), Choose(2, 1), Pump(), DialogStep::Press(kJoinDlgJoinFields), Pump(),
                                Choose(1, 2), Choose(3, 2), Pump(), DialogStep::Press(kJoinDlgJoinFields), Pump(),
                                DialogStep::Press(ok ? IDOK : IDCANCEL)});
        EXPECT_EQ(result, ok ? 1 : 0);
        EXPECT_EQ(doc->tableCount, 3);
        if (ok) {
            // The stored pair appears once although the dialog edits working copies that follow
            // the stored pairs: OK drops the originals and keeps the copies. The new pair of
            // tables 1 and 2 joins the existing join 1, so it is listed before the join to table
            // 3.
            EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1", "1:2-2:2", "1:3-3:3"}));
        } else {
            EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
        }
        // The option word holds the number of stored pairs during the run. If it stayed above 0, a
        // later canvas would hide those leading pairs and a commit would clear them.
        for (uint16_t j = 1; j <= doc->joinCount; ++j) EXPECT_EQ(joins::JoinGetOption(doc, j), 0u);
    }
}

TEST_F(JoinDialog, JoinsThatCannotBeMadeAreRefused) {
    const struct {
        const char* name;
        uint16_t ta;
        int ra;
        uint16_t tb;
        int rb;
        int message;  // 0: joined
    } cases[] = {
        {"the same pair again", 1, 0, 2, 0, IDS_MSG_JOIN_PAIR_EXISTS},
        {"the same pair the other way", 2, 0, 1, 0, IDS_MSG_JOIN_PAIR_EXISTS},
        {"a field already in the join", 1, 0, 2, 1, IDS_MSG_JOIN_FIELD_USED},
        {"a loop through the middle table", 1, 2, 3, 2, IDS_MSG_JOIN_LOOP},
        {"a second pair of linked tables", 1, 1, 2, 1, 0},
    };
    // Every case starts from the joins 1:1-2:1 and 2:3-3:3. Tables 1 and 3 are therefore already
    // connected through table 2, and a direct join between them would close a loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        schema::DocDestroy(doc, 1);
        doc = schema::DocCreate("joins", 0);
        Tables({"ORDERS", "CLIENTS", "REGIONS"});
        Join(1, 1, 2, 1);
        Join(2, 3, 3, 3);
        shown.clear();
        // OK is pressed even after a refusal, so the comparison shows that a refused join leaves
        // nothing behind that OK could store.
        Run({Choose(c.ta, c.ra), Choose(c.tb, c.rb), Pump(), DialogStep::Press(kJoinDlgJoinFields), Pump(),
             DialogStep::Press(IDOK)});
        if (c.message) {
            EXPECT_TRUE(Shown(c.message));
            EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1", "2:3-3:3"}));
        } else {
            EXPECT_TRUE(shown.empty());
            // The accepted pair becomes the second pair of join 1 and so stands before the pair of
            // join 2.
            EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1", "1:2-2:2", "2:3-3:3"}));
        }
    }
}

TEST_F(JoinDialog, DeletingTheLastPairSplitsTheTreeUntilCancel) {
    Tables({"ORDERS", "CLIENTS"});
    Join(1, 1, 2, 1);
    bool okAfterDelete = true, deleteEnabled = false;
    // With lParam 1 the message selects an entry of the canvas's pair list, here the first; with
    // lParam 0, as in Choose, it clears the selection. Deleting acts on the selected pair, so the
    // selection has to come first.
    EXPECT_EQ(Run({DialogStep::Run([](HWND d) { SendMessageA(CanvasOf(d), kJcSelectJoin, 0, 1); }), Pump(),
                   DialogStep::Run([&](HWND d) { deleteEnabled = IsWindowEnabled(GetDlgItem(d, kJoinDlgDeletePair)); }),
                   DialogStep::Press(kJoinDlgDeletePair), Pump(),
                   DialogStep::Run([&](HWND d) { okAfterDelete = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE; }),
                   DialogStep::Press(IDCANCEL)}),
              0);
    EXPECT_TRUE(deleteEnabled);
    EXPECT_FALSE(okAfterDelete) << "the two tables no longer hang together";
    // Deleting touched only the working copy of the pair. Cancel throws the copies away, and the
    // stored pair reads as before.
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
}

TEST_F(JoinDialog, OneOfTwoPairsDeletedStaysDeletedAfterOk) {
    Tables({"ORDERS", "CLIENTS"});
    const uint16_t j = Join(1, 1, 2, 1);
    // Pair 2 of the same join. The canvas lists the last pair first, so selecting entry 0 picks
    // this one, and after OK the first pair is the one that remains.
    joins::JoinAddFieldPair(doc, j, MakeFieldId(1, 2), MakeFieldId(2, 2));
    // The join's working pairs follow the two stored ones: the last is 1:2-2:2.
    EXPECT_EQ(Run({DialogStep::Run([](HWND d) { SendMessageA(CanvasOf(d), kJcSelectJoin, 0, 1); }), Pump(),
                   DialogStep::Press(kJoinDlgDeletePair), Pump(), DialogStep::Press(IDOK)}),
              1);
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
}

TEST_F(JoinDialog, ALoneTableTakenOffComesBackWithCancel) {
    Tables({"ORDERS", "CLIENTS", "NOTES"});
    Join(1, 1, 2, 1);
    // OK starts disabled because NOTES hangs on nothing. Once its box is hidden only the joined
    // ORDERS and CLIENTS count, and they form one tree.
    bool okBefore = true, okAfter = false, boxShown = true;
    EXPECT_EQ(Run({DialogStep::Run([&](HWND d) { okBefore = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE; }),
                   Focus(3), DialogStep::Press(kJoinDlgRemoveTable), Pump(), DialogStep::Run([&](HWND d) {
                       okAfter = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
                       boxShown = IsWindowVisible(BoxOf(d, 3)) != FALSE;
                   }),
                   DialogStep::Press(IDCANCEL)}),
              0);
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter) << "the remaining tables form one tree";
    EXPECT_FALSE(boxShown);
    // Taking a table off only hides it during the run; the document still has three tables after
    // Cancel.
    EXPECT_EQ(doc->tableCount, 3);
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
}

// One view, "Notes List", that starts from table `table`.
class ViewsStartingFrom : public app::ViewsServices {
public:
    // The block's contents do not matter here; the allocation only provides a distinct handle that
    // LayoutMainTable can recognise. Any other handle yields 0, meaning no main table.
    explicit ViewsStartingFrom(uint16_t table) : table_(table), layout(GlobalAlloc(GMEM_MOVEABLE, 16)) {}
    ~ViewsStartingFrom() override { GlobalFree(layout); }
    uint16_t LayoutMainTable(HGLOBAL h) override { return h == layout ? table_ : 0; }
    const char* LayoutName(const void* record) override {
        // The name is kept in a member so that the returned pointer stays valid after the call,
        // and so that the test can see afterwards that the name was asked for.
        asked = record ? "Notes List" : "";
        return asked.c_str();
    }

private:
    uint16_t table_;

public:
    HGLOBAL layout;
    std::string asked;
};

TEST_F(JoinDialog, TablesWithJoinsStayAndAViewsMainTableLeavesOnlyAfterYes) {
    Tables({"ORDERS", "CLIENTS", "NOTES"});
    Join(1, 1, 2, 1);
    // No is prepared in advance. If taking off a joined table wrongly asked the question, the box
    // would be answered, and the check on the shown messages would reveal it.
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDNO)});
    bool childShown = false, parentShown = false, mainShown = false, gone = true;
    const auto stillShown = [](uint16_t table, bool* shownFlag) {
        return DialogStep::Run([=](HWND d) { *shownFlag = IsWindowVisible(BoxOf(d, table)) != FALSE; });
    };
    const auto remove = [](uint16_t table) {
        return std::vector<DialogStep>{Focus(table), DialogStep::Press(kJoinDlgRemoveTable), Pump()};
    };
    std::vector<DialogStep> steps;
    // Table 2 is the child in the tree and table 1 the parent, so both sides of one join are
    // tried. Each attempt is followed at once by a look at the box, before the next attempt
    // changes the focus.
    for (uint16_t t : {2, 1}) {
        for (DialogStep& step : remove(t)) steps.push_back(step);
        steps.push_back(stillShown(t, t == 2 ? &childShown : &parentShown));
    }
    steps.push_back(DialogStep::Press(IDCANCEL));
    Run(steps);
    EXPECT_TRUE(childShown) << "a table with a join to its parent stays";
    EXPECT_TRUE(parentShown) << "a table with a joined child stays";
    EXPECT_FALSE(Shown(IDS_MSG_JOIN_REMOVE_M1));

    // A lone table that a view starts from leaves only when the user agrees.
    ViewsStartingFrom views(3);
    app::ViewsServices* before = app::Neighbour().views;
    app::Neighbour().views = &views;
    auto* list = static_cast<app::AHandleList*>(doc->viewList);
    // The view list stores 32-bit values, so the handle is cast down. HandleListRemove needs the
    // same cast to find the entry again.
    app::HandleListAddTail(list, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(views.layout)));
    std::vector<DialogStep> lone = remove(3);
    lone.push_back(stillShown(3, &mainShown));
    // The answer is switched to Yes from inside the run, between the two attempts, so that one
    // dialog run meets both answers in turn.
    lone.push_back(DialogStep::Run([](HWND) { platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(IDYES)}); }));
    for (DialogStep& step : remove(3)) lone.push_back(step);
    lone.push_back(stillShown(3, &gone));
    lone.push_back(DialogStep::Press(IDCANCEL));
    Run(lone);
    // The handle leaves the document's list before `views` goes out of scope, because its
    // destructor frees the block; the list would otherwise keep a dead handle.
    app::HandleListRemove(list, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(views.layout)));
    app::Neighbour().views = before;
    EXPECT_TRUE(mainShown) << "a table a view starts from stays after No";
    EXPECT_FALSE(gone) << "and leaves after Yes";
    EXPECT_EQ(views.asked, std::string("Notes List"));
    EXPECT_TRUE(Shown(IDS_MSG_JOIN_REMOVE_M1));
}

// What taking a table off asks, by the views starting from it (M) and
// showing it joined (J); a document keeping its views' main tables refuses
// whenever M is not empty.
TEST(JoinRemovalQuestion, ByTheCountsOfViews) {
    // Each count falls into none, one or several, and the pair of classes picks the message: 2 and
    // 5 give the same one as 3 and 2 would. The kept flag overrides this only when a view starts
    // from the table, so 0 and 2 with the flag set still asks the ordinary question.
    const struct {
        int main, joined;
        bool kept;
        int message;
    } cases[] = {
        {0, 0, false, 0},
        {0, 0, true, 0},
        {1, 0, false, IDS_MSG_JOIN_REMOVE_M1},
        {3, 0, false, IDS_MSG_JOIN_REMOVE_MN},
        {0, 1, false, IDS_MSG_JOIN_REMOVE_J1},
        {0, 2, false, IDS_MSG_JOIN_REMOVE_JN},
        {1, 1, false, IDS_MSG_JOIN_REMOVE_M1_J1},
        {2, 1, false, IDS_MSG_JOIN_REMOVE_MN_J1},
        {1, 2, false, IDS_MSG_JOIN_REMOVE_M1_JN},
        {2, 5, false, IDS_MSG_JOIN_REMOVE_MN_JN},
        {1, 0, true, IDS_MSG_JOIN_MAIN_TABLE_KEPT},
        {2, 2, true, IDS_MSG_JOIN_MAIN_TABLE_KEPT},
        {0, 2, true, IDS_MSG_JOIN_REMOVE_JN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinRemovalQuestion(c.main, c.joined, c.kept), c.message) << c.main << " " << c.joined << " " << c.kept;
    // Negative ids are used in their unsigned 16-bit form: -9879 becomes 65536 - 9879 = 55657.
    EXPECT_EQ(IDS_MSG_JOIN_MAIN_TABLE_KEPT, -9879 & 0xFFFF);
    // The two ends span 32834 to 32841, eight ids, which is also the number of different removal
    // questions in the table above.
    EXPECT_EQ(IDS_MSG_JOIN_REMOVE_M1, 32834);
    EXPECT_EQ(IDS_MSG_JOIN_REMOVE_MN_JN, 32841);
}

// Views given by name, each starting from one table and showing others
// joined; a layout block holds its view's name.
class ViewsOverTables : public app::ViewsServices {
public:
    struct View {
        const char* name;
        uint16_t main;
        std::vector<uint16_t> joined;
    };
    explicit ViewsOverTables(std::vector<View> views) : views_(std::move(views)) {
        // The loop reads the member, since the parameter has been moved from. Each block is pushed
        // in the same order as its view, so layouts[k] always belongs to views_[k]; Of depends on
        // that.
        for (const View& v : views_) {
            // One byte more than the length leaves room for the terminating zero. A movable block
            // has to be locked to get a pointer for the copy, and is unlocked again afterwards.
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(v.name) + 1);
            std::strcpy(static_cast<char*>(GlobalLock(h)), v.name);
            GlobalUnlock(h);
            layouts.push_back(h);
        }
    }
    ~ViewsOverTables() override {
        for (HGLOBAL h : layouts) GlobalFree(h);
    }
    uint16_t LayoutMainTable(HGLOBAL h) override { return Of(h) ? Of(h)->main : 0; }
    bool LayoutShowsJoinedTable(HGLOBAL h, uint16_t table) override {
        const View* v = Of(h);
        // A view that starts from the table is not counted as showing it joined, so one view
        // cannot appear in both lists of the question.
        if (!v || v->main == table) return false;
        for (uint16_t t : v->joined)
            if (t == table) return true;
        return false;
    }
    // The record passed in is the content of a layout block, which here is nothing but the view's
    // name.
    const char* LayoutName(const void* record) override { return static_cast<const char*>(record); }
    std::vector<HGLOBAL> layouts;

private:
    const View* Of(HGLOBAL h) const {
        for (size_t k = 0; k < layouts.size(); ++k)
            if (layouts[k] == h) return &views_[k];
        return nullptr;
    }
    std::vector<View> views_;
};

// The question names the table and both lists of views; No keeps the table,
// and a document keeping its views' main tables refuses without asking.
TEST_F(JoinDialog, TakingOffATableViewsUseNamesThemOrIsRefused) {
    Tables({"ORDERS", "CLIENTS", "NOTES"});
    // For table 3 this gives two views starting from it, "Notes List" and "Notes Form", and one
    // showing it joined, "Orders". "Clients" has only table 1 joined and must not be named.
    // Several main and one joined select the MN_J1 question.
    ViewsOverTables views({{"Notes List", 3, {}}, {"Notes Form", 3, {1}}, {"Orders", 1, {3}}, {"Clients", 2, {1}}});
    app::ViewsServices* before = app::Neighbour().views;
    app::Neighbour().views = &views;
    auto* list = static_cast<app::AHandleList*>(doc->viewList);
    for (HGLOBAL h : views.layouts) app::HandleListAddTail(list, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)));
    std::vector<std::string> texts;
    // This observer records the ids in `shown` itself and also gathers the text arguments, which
    // an id alone would not reveal.
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        shown.push_back(id);
        for (const app::MsgArg& a : args)
            if (a.kind == app::MsgArg::kText) texts.emplace_back(a.text);
    });
    const struct {
        uint16_t options;
        int answer;
        int message;
        bool stays;
    } cases[] = {
        {0, IDNO, IDS_MSG_JOIN_REMOVE_MN_J1, true},
        {0, IDYES, IDS_MSG_JOIN_REMOVE_MN_J1, false},
        {0x800, IDYES, IDS_MSG_JOIN_MAIN_TABLE_KEPT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options + c.answer);
        shown.clear();
        texts.clear();
        doc->optionBits = c.options;
        platform::AnswerDialog(IDD_MSGBOX_YESNO, {DialogStep::Press(c.answer)});
        bool stays = false;
        Run({Focus(3), DialogStep::Press(kJoinDlgRemoveTable), Pump(),
             DialogStep::Run([&](HWND d) { stays = IsWindowVisible(BoxOf(d, 3)) != FALSE; }),
             DialogStep::Press(IDCANCEL)});
        EXPECT_EQ(shown, std::vector<int>{c.message});
        EXPECT_EQ(stays, c.stays);
        if (c.message == IDS_MSG_JOIN_MAIN_TABLE_KEPT) {
            EXPECT_EQ(texts, std::vector<std::string>{"NOTES"});
        } else {
            // The arguments come in the order the question uses them: the table, the views
            // starting from it, the views showing it joined, and the table once more. Names are
            // quoted, and two of them are linked with "and".
            EXPECT_EQ(texts, (std::vector<std::string>{"NOTES", "\"Notes List\" and \"Notes Form\"", "\"Orders\"",
                                                       "NOTES"}));
        }
    }
    doc->optionBits = 0;
    // All layout handles are taken out of the list before `views` frees the blocks at the end of
    // the test.
    for (HGLOBAL h : views.layouts) app::HandleListRemove(list, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)));
    app::Neighbour().views = before;
}

// A document whose tables are locked takes no new instance of a table.
TEST_F(JoinDialog, LockedTablesRefuseAnotherInstance) {
    Tables({"ORDERS", "CLIENTS"});
    std::snprintf(schema::DocGetTable(doc, 2)->fileName, sizeof(TableRecord::fileName), "/data/CLIENTS.DBF");
    // Bit 0x2 of the access flags marks the tables as locked. It is cleared after the run so that
    // it does not stay on the document.
    doc->accessFlags |= 0x2;
    // Starts at 1 so that the expected 0 can only come from the command's own result, which
    // SendMessageA hands back and a plain button press would not.
    uint16_t added = 1;
    Run({Focus(2), DialogStep::Run([&](HWND d) {
             added = static_cast<uint16_t>(SendMessageA(d, WM_COMMAND, kJoinDlgAddInstance, 0));
         }),
         DialogStep::Press(IDCANCEL)});
    doc->accessFlags &= ~0x2u;
    EXPECT_EQ(added, 0);
    EXPECT_EQ(shown, std::vector<int>{IDS_MSG_JOIN_TABLES_LOCKED});
    EXPECT_EQ(doc->tableCount, 2);
}

// The data-source chooser answered with one file of the only type.
const char* g_chosen = "";
// Takes the place of the system's file chooser. It has to be a plain function to fit the function
// pointer, so the file to return is passed through g_chosen. TRUE means the user picked a file,
// and the filter index counts from 1.
BOOL ChooseFile(OPENFILENAMEA* ofn) {
    ofn->nFilterIndex = 1;
    std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", g_chosen);
    return TRUE;
}

TEST_F(JoinDialog, AddingATableAlreadyThereIsRefusedUnlessItWasTakenOff) {
    Tables({"ORDERS", "CLIENTS", "NOTES"});
    Join(1, 1, 2, 1);
    for (uint16_t t = 1; t <= 3; ++t)
        std::snprintf(schema::DocGetTable(doc, t)->fileName, sizeof(TableRecord::fileName), "/data/T%u.DBF", t);
    // A copy of the whole binding, taken before one entry is replaced, so that it can be restored
    // in a single assignment.
    const CommonDialogBinding saved = DlgCommonDialogs();
    DlgCommonDialogs().getOpenFileName = &ChooseFile;
    std::vector<DataSourceTypeRecord> types(1);
    std::strcpy(types[0].openFilter, "dBASE (*.dbf)|*.dbf");
    // The engine gets a pointer into a local vector. It is reset to an empty EngineLink before the
    // test returns and the vector is destroyed.
    app::Engine().types = types.data();
    app::Engine().typeCount = 1;

    bool backAgain = false;
    // The document holds the name in capitals, so the table is recognised only if the comparison
    // ignores case.
    g_chosen = "/data/t3.dbf";  // another case of NOTES's file
    // The same file is chosen twice. While NOTES is shown it is refused; after it was taken off,
    // the choice brings back its box. The count of three afterwards shows that the old table was
    // used again and no fourth one added.
    Run({DialogStep::Press(kJoinDlgAddTable), Pump(), Focus(3), DialogStep::Press(kJoinDlgRemoveTable), Pump(),
         DialogStep::Press(kJoinDlgAddTable), Pump(),
         DialogStep::Run([&](HWND d) { backAgain = IsWindowVisible(BoxOf(d, 3)) != FALSE; }),
         DialogStep::Press(IDCANCEL)});
    DlgCommonDialogs() = saved;
    app::Engine() = app::EngineLink{};
    EXPECT_EQ(shown, std::vector<int>{IDS_MSG_JOIN_TABLE_PRESENT}) << "refused while shown, not after it was taken off";
    EXPECT_TRUE(backAgain);
    EXPECT_EQ(doc->tableCount, 3);
}

// Locked tables: a new file chosen is refused with -9874 before anything is
// opened, while a table taken off in the run still comes back.
TEST_F(JoinDialog, LockedTablesRefuseANewFileButTakeBackOneTakenOff) {
    Tables({"ORDERS", "CLIENTS", "NOTES"});
    Join(1, 1, 2, 1);
    for (uint16_t t = 1; t <= 3; ++t)
        std::snprintf(schema::DocGetTable(doc, t)->fileName, sizeof(TableRecord::fileName), "/data/T%u.DBF", t);
    const CommonDialogBinding saved = DlgCommonDialogs();
    DlgCommonDialogs().getOpenFileName = &ChooseFile;
    std::vector<DataSourceTypeRecord> types(1);
    std::strcpy(types[0].openFilter, "dBASE (*.dbf)|*.dbf");
    app::Engine().types = types.data();
    app::Engine().typeCount = 1;
    doc->accessFlags |= 0x2;

    bool backAgain = false;
    // Both results start at a value the test does not expect, 1 here and 0 for `back`, so an
    // unexecuted step cannot pass.
    uint16_t added = 1;
    const auto addTable = [](uint16_t* result) {
        return DialogStep::Run([=](HWND d) {
            *result = static_cast<uint16_t>(SendMessageA(d, WM_COMMAND, kJoinDlgAddTable, 0));
        });
    };
    g_chosen = "/data/NEW.DBF";
    uint16_t back = 0;
    // The new file name is set inside a step because the whole list is built before the dialog
    // opens; a plain assignment here would change the file for the first attempt too.
    Run({addTable(&added), Pump(), Focus(3), DialogStep::Press(kJoinDlgRemoveTable), Pump(),
         DialogStep::Run([](HWND) { g_chosen = "/data/T3.DBF"; }), addTable(&back), Pump(),
         DialogStep::Run([&](HWND d) { backAgain = IsWindowVisible(BoxOf(d, 3)) != FALSE; }),
         DialogStep::Press(IDCANCEL)});
    doc->accessFlags &= ~0x2u;
    DlgCommonDialogs() = saved;
    app::Engine() = app::EngineLink{};
    EXPECT_EQ(added, 0);
    // A single message for two attempts: the lock stops the unknown file but not the table already
    // in the document.
    EXPECT_EQ(shown, std::vector<int>{IDS_MSG_JOIN_TABLES_LOCKED});
    // The command returns the table's number, so 3 means that NOTES itself came back.
    EXPECT_EQ(back, 3);
    EXPECT_TRUE(backAgain);
    EXPECT_EQ(doc->tableCount, 3);
}

// After the dialog, OK or Cancel, the frame is told to list the view's
// tables again (command 1540, notification 1).
TEST_F(JoinDialog, TheFrameListsTheTablesAgainAfterOkAndAfterCancel) {
    Tables({"ORDERS", "CLIENTS"});
    Join(1, 1, 2, 1);
    // The frame uses the window class of the test host, whose commands land in HostCommands, so
    // the notification can be counted there.
    HWND frame = CreateWindowExA(0, "jchost", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    app::App().mainWindow = frame;
    // Empties the queue first, counts command 1540 and then clears the record, so each call
    // reports only what came since the previous one.
    const auto told = [] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        int count = 0;
        for (int c : jctest::HostCommands()) count += c == 1540;
        jctest::HostCommands().clear();
        return count;
    };
    // Discards whatever creating the frame has already caused, so that the loop starts from zero.
    told();
    for (int button : {IDOK, IDCANCEL}) {
        Run({Pump(), DialogStep::Press(button)});
        EXPECT_EQ(told(), 1) << "button " << button;
    }
    // The global is cleared before the window is destroyed, so it never names a dead frame.
    app::App().mainWindow = nullptr;
    DestroyWindow(frame);
}

// A document read from its file counts as changed while the dialog runs;
// Cancel takes that back unless it was changed before, OK keeps it.
TEST_F(JoinDialog, AFileDocumentIsChangedForTheRunAndCancelTakesItBack) {
    Tables({"ORDERS", "CLIENTS"});
    Join(1, 1, 2, 1);
    // Option bit 0x20 stands for a document read from its file and flag 0x02 for a changed one.
    // Without 0x20, as in the last case, running the dialog does not mark the document. In the
    // third case the mark was there before, so Cancel has to leave it.
    const struct {
        uint16_t options;
        uint32_t flags;
        int button;
        bool during, after;
    } cases[] = {
        {0x20, 0, IDCANCEL, true, false},   {0x20, 0, IDOK, true, true},
        {0x20, 0x02, IDCANCEL, true, true}, {0, 0, IDCANCEL, false, false},
    };
    for (const auto& c : cases) {
        doc->optionBits = c.options;
        doc->flags = c.flags;
        bool during = false;
        Run({Pump(), DialogStep::Run([&](HWND) { during = (doc->flags & 0x02) != 0; }), DialogStep::Press(c.button)});
        EXPECT_EQ(during, c.during) << std::hex << c.options << " " << c.flags << " " << c.button;
        EXPECT_EQ((doc->flags & 0x02) != 0, c.after) << std::hex << c.options << " " << c.flags << " " << c.button;
    }
    doc->optionBits = 0;
}

// The assistants' dialog (template 32733) as its panel runs it.
class AssistantJoinDialog : public JoinDialog {
protected:
    // A static function because the context stores a plain callback with a void pointer; the
    // pointer is the running test, whose `removed` list takes the table number.
    static void Removed(void* assistant, uint16_t table) {
        static_cast<AssistantJoinDialog*>(assistant)->removed.push_back(table);
    }
    int RunAssistant(std::vector<DialogStep> steps) {
        platform::AnswerDialog(kJoinAssistantTemplate, std::move(steps));
        // The document and main table are set before the dialog is opened directly through its
        // procedure, since JoinDialogRun, which takes them as arguments, is not used here.
        JoinSetContext(doc, 1);
        return static_cast<int>(app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kJoinAssistantTemplate,
                                                                       nullptr, JoinDlgProc, kJoinAssistantTemplate));
    }
    void TearDown() override {
        // The assistant context holds a pointer to this test object, so it is emptied before the
        // object goes away.
        JoinSetAssistantContext({});
        JoinDialog::TearDown();
    }
    std::vector<uint16_t> removed;
};

// Done writes the joins made in the run as they are (no stored copies to
// drop), remembers where the dialog stood, and the next run opens there.
TEST_F(AssistantJoinDialog, DoneKeepsTheJoinsAndTheNextRunOpensWhereThisOneEnded) {
    Tables({"ORDERS", "CLIENTS"});
    JoinSetAssistantContext({this, &Removed, nullptr, false, {}});
    RECT ended{};
    EXPECT_EQ(RunAssistant({Choose(1, 0), Choose(2, 0), Pump(), DialogStep::Press(kJoinDlgJoinFields), Pump(),
                            DialogStep::Run([&](HWND d) {
                                // The rectangle is read back after the move instead of being
                                // assumed, so the comparison holds even if the window manager
                                // adjusts the size asked for.
                                MoveWindow(d, 70, 60, 600, 500, TRUE);
                                GetWindowRect(d, &ended);
                            }),
                            DialogStep::Press(kJoinDlgDone)}),
              1);
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
    RECT kept{};
    ASSERT_TRUE(JoinGetAssistantRect(&kept));
    EXPECT_EQ(kept.left, ended.left);
    EXPECT_EQ(kept.bottom, ended.bottom);
    RECT opened{};
    bool noOk = false;
    EXPECT_EQ(RunAssistant({DialogStep::Run([&](HWND d) {
                                GetWindowRect(d, &opened);
                                // This template has neither an OK nor a Cancel button. Code shared
                                // with the other dialog must therefore cope with GetDlgItem
                                // returning null for both.
                                noOk = GetDlgItem(d, IDOK) == nullptr && GetDlgItem(d, IDCANCEL) == nullptr;
                            }),
                            DialogStep::Press(kJoinDlgDone)}),
              1);
    EXPECT_EQ(opened.left, ended.left);
    EXPECT_EQ(opened.right, ended.right);
    EXPECT_TRUE(noOk);
}

// A table taken off is told to the assistant at once; Escape ends the
// dialog as Done does, 131 ends it without writing the joins.
TEST_F(AssistantJoinDialog, ATableTakenOffIsToldAndEscapeIsDone) {
    Tables({"ORDERS", "CLIENTS", "NOTES"});
    Join(1, 1, 2, 1);
    JoinSetAssistantContext({this, &Removed, nullptr, false, {}});
    EXPECT_EQ(RunAssistant({Pump(), Focus(3), DialogStep::Press(kJoinDlgRemoveTable), Pump(),
                            DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); })}),
              1);
    EXPECT_EQ(removed, (std::vector<uint16_t>{3}));
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"1:1-2:1"}));
    EXPECT_EQ(RunAssistant({Pump(), DialogStep::Run([](HWND d) { SendMessageA(d, WM_COMMAND, kJoinDlgClose, 0); })}),
              0);
}

// The layout's document behind a made-up layout.
class ViewsOfDocument : public app::ViewsServices {
public:
    explicit ViewsOfDocument(DocumentRecord* doc) : doc_(doc) {}
    // Every layout that is not null belongs to the one document, so a test needs only some address
    // and no real layout.
    DocumentRecord* LayoutDocument(const void* layout) override { return layout ? doc_ : nullptr; }

private:
    DocumentRecord* doc_;
};

// The joins are design: a document whose design is locked (0x200 without
// 0x1000) refuses them with 55599; its copies (0x1000) and plain documents
// do not.
TEST_F(JoinDialog, ALockedDesignRefusesTheJoins) {
    ViewsOfDocument views(doc);
    app::ViewsServices* before = app::Neighbour().views;
    app::Neighbour().views = &views;
    // Only the address of this variable is used, as a layout pointer that is not null; its value
    // plays no part.
    const int layout = 0;
    const struct {
        uint32_t flags;
        bool allowed;
    } cases[] = {{0, true}, {0x200, false}, {0x200 | 0x1000, true}, {0x1000, true}};
    // The flags are assigned whole in each round, so no bit is carried over. The message must
    // appear exactly when the change is refused: 0x200 alone refuses, while 0x1000 lifts the lock.
    for (const auto& c : cases) {
        shown.clear();
        doc->flags = c.flags;
        EXPECT_EQ(JoinMayChangeDesign(&layout), c.allowed) << std::hex << c.flags;
        EXPECT_EQ(Shown(IDS_MSG_DESIGN_LOCKED), !c.allowed) << std::hex << c.flags;
    }
    doc->flags = 0;
    EXPECT_TRUE(JoinMayChangeDesign(nullptr)) << "no layout, nothing to protect";
    app::Neighbour().views = before;
}

}  // namespace
