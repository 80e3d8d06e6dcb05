// Macros run on PEOPLE.DBF (python3-dbf) in a view window of the frame's MDI
// client, every command going through the frame's dispatcher to the view as
// a user's would: the step-command table, records steps and calls with and
// without return, the queue, Message and Set steps, a 100-move Tab step
// stopped midway, the start-up trust gate, and Open and Delete steps with
// hostile field values against a recording xdg-open and program on PATH.
// What a Set step stored is read back by python3-dbfread.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

#include "browse_fixture.h"
#include "command_enabling.h"
#include "current_record.h"
#include "command_handlers.h"
#include "dispatcher.h"
#include "document_io.h"
#include "find_mode.h"
#include "find_names.h"
#include "find_record.h"
#include "field_edit.h"
#include "files_services.h"
#include "mail_message.h"
#include "mail_text.h"
#include "fieldedit_install.h"
#include "calc_fields.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "fields/views_remap.h"
#include "formulas.h"
#include "global_bytes.h"
#include "layout/layout_objects.h"
#include "layout/layouts.h"
#include "macro_define.h"
#include "macro_define_dialog.h"
#include "macro_dial.h"
#include "macro_recorder.h"
#include "macro_dialog.h"
#include "macro_files.h"
#include "macro_model.h"
#include "macro_print_settings.h"
#include "macro_remap.h"
#include "macro_run.h"
#include "macro_services.h"
#include "macro_trust.h"
#include "objects/obj_slots.h"
#include "menu_items.h"
#include "menu_list.h"
#include "menu_maps.h"
#include "menu_services.h"
#include "menu_sets_dialog.h"
#include "view_modes.h"
#include "platform/testing/test_paths.h"
#include "platform/win_controls.h"
#include "platform/win_mdi.h"
#include "platform/win_profile.h"
#include "device_modes.h"
#include "page_printing.h"
#include "pending_services.h"
#include "pane/view_pane.h"
#include "print_layout.h"
#include "print_view.h"
#include "printer_state.h"
#include "preferences.h"
#include "progress_dialog.h"
#include "remap_ids.h"
#include "tab_moves.h"
#include "sort_list.h"
#include "table_transfer.h"
#include "transfer_params.h"
#include "tv_grid.h"
#include "import_export.h"
#include "export_dialog.h"
#include "file_dialog_hook.h"
#include "file_type_list.h"
#include "runners/file_runners.h"
#include "variable_fields.h"
#include "vlmrexpr.h"
#include "view_merge.h"
#include "window/view_list_commands.h"
#include "VLMRES_ids.h"

namespace {

using namespace browse_test;
using namespace macros;

// The document window: commands the frame hands it go to its view pane, as
// the program's document child does; with `recording` it only notes them.
std::vector<UINT>* recorded = nullptr;
// MakeViewWindow points this at the new pane, and TearDown clears it before the window is
// destroyed. A command arriving during the destruction then falls through to the MDI default
// procedure instead of being sent to a pane that is going away.
HWND paneOfChild = nullptr;
// Counts the closes the document window is asked for, without closing it.
int* childCloses = nullptr;
// The order of the checks decides who sees a message. A close is swallowed while childCloses is
// set. A command is noted while `recorded` is set and then goes no further, so a recording test
// sees which id arrived without the view acting on it. Otherwise the command is passed on to the
// pane, and the pane's answer becomes this window's answer.
LRESULT CALLBACK ChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Returning 0 without calling the default procedure keeps the window alive. DefMDIChildProcA
    // would destroy it on WM_CLOSE, and the test could not go on to look at the document
    // afterwards.
    if (m == WM_CLOSE && childCloses) {
        ++*childCloses;
        return 0;
    }
    if (m == WM_COMMAND && recorded) {
        // The low word of a WM_COMMAND's wParam is the command id and the high word is a
        // notification code. Taking the low word lets tests compare the list with plain command
        // ids.
        recorded->push_back(LOWORD(wp));
        return 1;
    }
    if (m == WM_COMMAND && paneOfChild) return SendMessageA(paneOfChild, m, wp, lp);
    return DefMDIChildProcA(w, m, wp, lp);
}

// Answers 1 to every candidate of a tab move, counting them; asks the run
// to stop at candidate `tabStopAt`, as a click on the stop button would
// (and again from the thousandth on, so that a lost stop cannot hold the
// test for good).
int tabCandidates = 0;
// A test sets this before a run. Values below 100 fall inside one 100-move Tab step. The test that
// changes it puts 10 back at its end, because it is a global that outlives the test.
int tabStopAt = 10;
// Because the answer is true for each candidate, one candidate is one move, so a Tab step of 100
// raises the count by exactly 100. That makes tabCandidates a measure of how many moves were
// really done, and of whether a second pass of the step was started.
bool CountingEditable(uint32_t) {
    ++tabCandidates;
    // The requested stop is raised by equality, so it comes once. If the run dropped the flag,
    // nothing would raise it again until the thousandth candidate. A looping macro would then have
    // counted far more than 100 moves, and the test would see that.
    if (tabCandidates == tabStopAt || tabCandidates >= 1000) DlgStopFlag() = true;
    return true;
}

// The fixture adds to the base document and view what a macro run needs: an MDI child with a view
// pane, the document's macro list and a note of the messages shown. array_ is a borrowed pointer
// into the document. Storing a macro through the definition dialog replaces the document's list,
// so tests that go through it read array_ again from MacArray before using it.
class MacroRunTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp just returns from that function, and this
        // one would carry on with a missing document. The result therefore has to be asked for
        // here, and again after MakeViewWindow, whose assertions likewise leave that function
        // alone.
        if (HasFatalFailure() || IsSkipped()) return;
        InstallMacros();
        // The command path is handed over by address, so path_ is a member of the fixture and not
        // a local of SetUp. It has to stay alive while commands are dispatched during the test
        // body.
        app::InstallCommandPath(&path_);
        MakeViewWindow();
        if (HasFatalFailure()) return;
        array_ = MacArrayEnsure(doc_);
        ASSERT_NE(array_, nullptr);
        // The observer notes the id of each message, which Shown counts later. The first argument
        // is kept as well when it is a text that is not null. Tests can therefore check that a
        // message was reported without depending on its wording.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            shown.push_back(id);
            if (!args.empty() && args[0].kind == app::MsgArg::kText && args[0].text) shownFirstArg.push_back(args[0].text);
        });
    }
    void TearDown() override {
        // recorded and childCloses point at locals of the test body. Those are gone by now, and a
        // failed ASSERT may have left the body before it reset them. They are cleared before the
        // window is destroyed, because the destruction still sends messages through ChildProc.
        recorded = nullptr;
        childCloses = nullptr;
        paneOfChild = nullptr;
        // The stop flag is global to the process. Left set by a stopped run, it would stop the
        // first macro of the next test.
        DlgStopFlag() = false;
        // Default services take the place of those a test may have installed, so the counting
        // callback is not asked about tab moves made by later tests.
        views::InstallTabMoveServices(views::TabMoveServices{});
        // A field still being edited is cancelled while its pane exists. Destroying the owner
        // window below takes the pane with it as a child window.
        if (pane_ && IsWindow(pane_)) views::ViewCancelFieldEdit();
        if (owner_ && IsWindow(owner_)) {
            // Windows expects a property to be removed by whoever set it before the window is
            // destroyed. The child is then destroyed through its MDI client, which keeps its own
            // list of children, and not by a direct DestroyWindow.
            RemovePropA(owner_, views::kInstanceProp);
            SendMessageA(frame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(owner_), 0);
        }
        BrowseTest::TearDown();
    }

    // Builds the chain that leads from a command to the view: frame, MDI child, pane. The steps
    // depend on one another, since the pane needs the owner as its parent, and making the pane
    // current needs both window properties in place.
    void MakeViewWindow() {
        views::RegisterViewPaneClass();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ChildProc;
        wc.lpszClassName = "MacroRunChild";
        // The result is not checked. When several tests run in one process the class may exist
        // already from an earlier one, with the same procedure and name, and creating the window
        // then works just as well. The assertion on owner_ below catches a class that is really
        // missing.
        RegisterClassA(&wc);
        MDICREATESTRUCTA create{};
        create.szClass = wc.lpszClassName;
        create.szTitle = "PEOPLE";
        create.cx = 600;
        create.cy = 400;
        // WM_MDICREATE answers with the handle of the new child, or null when it could not be
        // made, so the cast result can be checked like that of CreateWindow.
        owner_ = reinterpret_cast<HWND>(
            SendMessageA(frame->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
        ASSERT_NE(owner_, nullptr);
        // The owner carries the instance and the pane carries the owner. A pane handle alone is
        // thus enough to find the way back to the view, and the assertion at the end of this
        // function confirms that this leads to view_.
        SetPropA(owner_, views::kInstanceProp, instance_);
        pane_ = CreateWindowExA(0, views::kViewPaneClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 580, 380, owner_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(666)), nullptr, nullptr);
        ASSERT_NE(pane_, nullptr);
        SetPropA(pane_, views::kPaneOwnerProp, owner_);
        // Set only once the pane exists. Commands sent to the child while it is being created
        // therefore go to the default procedure.
        paneOfChild = pane_;
        view_->pane = pane_;
        app::ViewMakeCurrent(pane_);
        ASSERT_EQ(app::CurrentView().view, view_);
    }

    // A macro appended to the document's list; its number.
    int Add(const char* name, std::vector<MacStep> steps) {
        // The list owns the macro from here on. Numbers follow the order of adding and start at 0,
        // so a test can write Run(1, true) for the second macro it adds. Steps passed as a braced
        // list are copied, and a pointer taken from the original step is then not the one stored
        // in the macro.
        auto m = std::make_unique<Macro30>();
        m->name = name;
        m->steps = std::move(steps);
        return array_->Append(std::move(m));
    }
    static MacStep Records(uint16_t option) {
        // The option says where to go. In these tests 550 leads to the first record, 560 to the
        // last and kRecordsNext to the following one. Most tests read the effect of a run from the
        // record it ends on.
        MacStep s(kStepRecords);
        s.option = option;
        return s;
    }
    // Runs macro n (or m) unconditionally, with or without coming back.
    static MacStep Run(int n, bool comeBack) {
        MacStep s(kStepRun);
        // The value of a Run step is split into halves, and the first half is the number of the
        // macro to run. Value1 reads it back, for example in the tests that delete or renumber
        // macros.
        s.SetValueHalves(static_cast<uint16_t>(n), 0);
        s.option = comeBack ? 1 : 0;
        return s;
    }
    // Compiles the formula against the PEOPLE table, so field names can be written without a
    // table. The compiled block belongs to this function: the step receives its own copy and the
    // original is freed before returning. A formula that does not compile is reported with its
    // text, but does not end the test here.
    MacStep Set(uint32_t field, const char* formula) {
        MacStep s(kStepSet);
        s.value = field;
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(formula, doc_, kPeople, 0, &block), 0) << formula;
        s.formula = CopyFormula(block);
        schema::FormulaFree(block);
        return s;
    }
    static MacStep Message(const std::string& title, const std::string& text) {
        // The title goes into valueText and the body into optionText. The step gets no button
        // data, so a test that wants its own caption or a macro behind a button adds a
        // MacMessageData itself.
        MacStep s(kStepMessage);
        s.valueText = title;
        s.optionText = text;
        return s;
    }
    // Writes a field reference as step texts hold it, the field's id in capital hexadecimal digits
    // between double angle brackets. A 32-bit id gives at most eight digits, so the longest result
    // is twelve characters and fits the buffer easily.
    std::string Ref(const char* field) {
        char text[32];
        std::snprintf(text, sizeof text, "<<%X>>", Id(field));
        return text;
    }
    // Runs the macro at once and returns its result code, without going through the queue. The
    // name is looked up on each call, so tests may add and delete macros between runs without
    // keeping track of numbers.
    int RunByName(const char* name) { return MacRunInDoc(doc_, array_->FindByName(name), nullptr); }
    // Counts over everything noted since the list was last cleared. Tests either clear `shown`
    // first or compare with an earlier count, because messages from preceding runs are still in
    // it.
    int Shown(int id) const { return static_cast<int>(std::count(shown.begin(), shown.end(), id)); }

    app::ProgramCommandPath path_{nullptr};
    AMacroArray* array_ = nullptr;
    HWND owner_ = nullptr;
    HWND pane_ = nullptr;
    std::vector<std::string> shownFirstArg;
};

// Sends each command of the table through the frame with ChildProc recording, so commands are
// followed as far as the document window but not carried out there. The table's keys are offset by
// kStepCommandBase, which is subtracted before MacStepCommand is asked for the same command, so
// table and function are checked against each other.
TEST_F(MacroRunTest, EveryCommandOfTheStepTableReachesItsHandler) {
    const auto& table = MacBuildCommandTable();
    ASSERT_FALSE(table.empty());
    std::vector<UINT> seen;
    recorded = &seen;
    for (const auto& [step, command] : table) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(app::CommandHasHandler(command)) << command;
        EXPECT_EQ(MacStepCommand(step - kStepCommandBase), command);
        // Exit and Close end the frame and the window; the dispatcher's
        // own cases for them are not run here.
        if (command == app::kCmdExit || command == app::kCmdCloseView) continue;
        // Emptied for each command, so that the comparison below also catches a command that
        // arrives twice or takes another one along.
        seen.clear();
        bool handled = false;
        app::FrameDispatchCommand(frameWindow, command, 0, 0, &handled);
        // The dispatcher has to report the command as handled even when it drops it for not being
        // enabled. That is why this check stands outside the condition below.
        EXPECT_TRUE(handled) << command;
        // A command the view does not enable now is dropped on the way.
        if (app::IsCommandEnabled(command)) {
            EXPECT_EQ(seen, std::vector<UINT>{command});
        }
    }
    recorded = nullptr;
    // The Macros command has its handler.
    EXPECT_TRUE(app::CommandHasHandler(app::kCmdMacros));
}

TEST_F(MacroRunTest, RecordsStepsWalkAndCallsComeBackOrNot) {
    // "Walk" steps to the next record and runs itself again: at the last
    // record Records next ends the macro quietly.
    const int walk = Add("Walk", {Records(kRecordsNext), Run(0, false)});
    ASSERT_EQ(walk, 0);
    EXPECT_EQ(RunByName("Walk"), 0);
    // Record numbers start at 1, so the number of the last record equals the record count. The
    // loop has no counter of its own and ends just because Records next finds nothing further,
    // which still counts as a normal end with result 0.
    EXPECT_EQ(Current(), kPeopleCount);
    // "Outer" calls "Last" and comes back to go to the first record; "Tail"
    // calls "Last" as its last step with return, which pushes nothing.
    Add("Last", {Records(560)});
    // Walk is 0 and Last is 1, so Run(1, true) calls Last. The trace is: Last goes to the final
    // record, the run comes back, 550 goes to record 1 and Next to record 2. Without the return
    // the run would end on the final record, which the expectation of 2 tells apart.
    Add("Outer", {Run(1, true), Records(550), Records(kRecordsNext)});
    Add("Tail", {Records(550), Run(1, true)});
    EXPECT_EQ(RunByName("Outer"), 0);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(RunByName("Tail"), 0);
    // Tail first goes to record 1 and then calls Last, so ending on the final record proves that
    // the call was made. The queue is checked next, since a return entry left in it would run
    // something later.
    EXPECT_EQ(Current(), kPeopleCount);
    EXPECT_TRUE(array_->queue.empty());
    // A Run step naming no macro reports 32815 and ends with -2.
    Add("Broken", {Run(77, false), Records(550)});
    // The step after the bad Run would go to record 1. The record staying at the last one shows
    // that the run ended at the Run step itself and did not carry on past it.
    EXPECT_EQ(RunByName("Broken"), kRunNotFound);
    EXPECT_EQ(Shown(32815), 1);
    EXPECT_EQ(Current(), kPeopleCount);
}

// Follows requests from being queued to being run, using the record position as the trace. Each
// macro here moves in a way that can be told apart, so a wrong order, a lost request or an extra
// run would end on another record.
TEST_F(MacroRunTest, TheQueueRunsRequestsAndDropsThoseOfDeletedMacros) {
    Add("First", {Records(550)});
    Add("Next", {Records(kRecordsNext)});
    Add("Gone", {Records(560)});
    // Queued from the head: First, then Next twice; a request for a macro
    // removed meanwhile does nothing.
    MacQueueRun(doc_, 0, nullptr);
    // The queue now becomes 0, 1, 2, 1. With macro 2 removed the moves are: to record 1, to record
    // 2, nothing, to record 3. Had the removed macro's request still run, the position would have
    // gone to the last record and Next could not have led to 3.
    MacQueueRun(doc_, 1, nullptr);
    MacQueueRun(doc_, 2, nullptr);
    MacQueueRun(doc_, 1, nullptr);
    // Removed after its request was queued, which is the case under test. It is the last macro of
    // the list, so the numbers of the other two do not change and their requests still mean the
    // same macros.
    array_->RemoveMacro(2);
    // The first run takes up the requests queued behind it as it ends.
    EXPECT_EQ(MacProcessRunQueue(pane_), 1);
    EXPECT_TRUE(array_->queue.empty());
    EXPECT_EQ(Current(), 3);
    // In find mode nothing is queued; with queueing off neither.
    const bool before = MacSetQueueEnabled(doc_, false);
    MacQueueRun(doc_, 0, nullptr);
    EXPECT_TRUE(array_->queue.empty());
    MacSetQueueEnabled(doc_, before);
    // A request queued while a macro runs is taken up when it ends.
    Add("Queue", {Records(550), Records(kRecordsNext)});
    // Queue goes to record 1 and then 2, and the waiting Next, taken up at its end, goes on to 3.
    // If the request were not taken up the run would end on 2, and if it ran first it would leave
    // no trace, because Queue begins by going to record 1.
    MacQueueRun(doc_, 1, nullptr);
    EXPECT_EQ(RunByName("Queue"), 0);
    EXPECT_EQ(Current(), 3);
    // A run in design mode does nothing.
    view_->mode = views::kViewModeDesign;
    // First would go to record 1, so staying on record 3 shows that no step was carried out. The
    // result is 0, the same as for a normal run, so the position is what proves it.
    EXPECT_EQ(RunByName("First"), 0);
    view_->mode = views::kViewModeData;
    EXPECT_EQ(Current(), 3);
}

// Covers the three things a Message step can do: show text with the record's values filled in,
// give up on a reference it cannot resolve, and let its button set the stop flag. A box is
// answered by the steps registered for its dialog template before the run starts.
TEST_F(MacroRunTest, MessageStepsShowTheRecordsValuesAndTheirButtonsSteerTheRun) {
    std::vector<std::string> texts;
    const auto read = platform::DialogStep::Run([&](HWND box) {
        char text[512] = {};
        GetDlgItemTextA(box, IDC_MSGBOX_TEXT, text, sizeof text);
        texts.push_back(text);
    });
    // The same answer is registered for both OK templates, so the test does not depend on which of
    // them a Message step uses. The box is read first and then closed, since its text is gone once
    // the button is pressed.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
        platform::AnswerDialog(box, {read, platform::DialogStep::Press(IDOK)});
    Add("Hello", {Message("City", "Hello " + Ref("NAME") + " of " + Ref("CITY")), Records(kRecordsNext)});
    EXPECT_EQ(RunByName("Hello"), 0);
    ASSERT_EQ(texts.size(), 1u);
    // The references to NAME and CITY are replaced by the values of the current record, which is
    // the first one. The Records step then runs, showing that an answered box does not end the
    // macro.
    EXPECT_EQ(texts[0], "Hello Person 01 of Denver");
    EXPECT_EQ(Current(), 2);
    // These answers press OK without reading the text. The later check that `texts` still holds
    // one entry thus speaks only of the first run's box.
    for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
        platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});

    // A reference to no field: 32828 and the step does nothing more.
    Add("Bad", {Message("x", "<<7777>>"), Records(kRecordsNext)});
    // The failed message does not end the run: the result is 0 and the Records step still moves on
    // from record 2 to 3. Only the Message step itself is given up.
    EXPECT_EQ(RunByName("Bad"), 0);
    EXPECT_EQ(Shown(32828), 1);
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(Current(), 3);

    // A box whose button runs 32558 stops at the next step's stop check;
    // with nothing after it the run completes.
    for (const bool stepAfter : {true, false}) {
        // The two macros differ just in whether a step follows the box. Pressing the button sets
        // the stop flag, and a run looks at it before its next step. StopThen therefore ends with
        // kRunStopped and does not move, while StopLast has no further step at which to notice and
        // returns 0.
        MacStep ask = Message("Stop", "Stop now?");
        ask.message = std::make_unique<MacMessageData>();
        ask.message->button1 = "Stop";
        ask.message->macro1 = kMessageStopMacro;
        std::vector<MacStep> steps{ask};
        if (stepAfter) steps.push_back(Records(kRecordsNext));
        const std::string name = stepAfter ? "StopThen" : "StopLast";
        Add(name.c_str(), std::move(steps));
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
        const int before = Current();
        EXPECT_EQ(RunByName(name.c_str()), stepAfter ? kRunStopped : 0) << name;
        EXPECT_EQ(Current(), before) << name;
        // StopLast ends without taking notice of the flag, and the flag is global. Reset here, it
        // cannot stop whatever is run next.
        DlgStopFlag() = false;
    }
}

TEST_F(MacroRunTest, SetStepsStoreTheirValueAndRefuseCalculatedTargets) {
    // The value is stored and written with the record when the run moves on.
    Add("Rename", {Set(Id("CITY"), "'Lisbon'"), Records(kRecordsNext)});
    EXPECT_EQ(RunByName("Rename"), 0);
    EXPECT_EQ(Current(), 2);
    const std::vector<std::string> rows = Read();
    ASSERT_FALSE(rows.empty());
    // The columns are ID, NAME, CITY and AGE, separated by bars. Reading the file through another
    // library shows that the value reached the disk and that the other three columns of the row
    // were left as they were.
    EXPECT_EQ(rows[0], "1|Person 01|Lisbon|35");
    // A target in the calculated pseudo-table: 32822; Yes goes on, No ends
    // the run with -5.
    Add("Calc", {Set(0x7FFF0001u, "1"), Records(kRecordsNext)});
    // The same macro runs twice and the answer alone differs. With Yes the refused assignment is
    // skipped and the Records step goes on from 2 to 3. With No the run ends with kRunSetFailed,
    // and the message count rises to 2 because the question came up again.
    Answer(IDD_MSGBOX_YESNO, IDYES);
    EXPECT_EQ(RunByName("Calc"), 0);
    EXPECT_EQ(Shown(32822), 1);
    EXPECT_EQ(Current(), 3);
    Answer(IDD_MSGBOX_YESNO, IDNO);
    EXPECT_EQ(RunByName("Calc"), kRunSetFailed);
    EXPECT_EQ(Shown(32822), 2);
}

// Checks that a Tab step begun is also finished. Its moves are counted by CountingEditable, which
// raises the stop flag in the middle, and the run must notice the stop only after the hundredth
// move. The stop must not get lost between steps either.
TEST_F(MacroRunTest, AStopDuringATabStepStillLeavesEveryMoveDone) {
    views::InstallFieldObjects();
    views::InstallFieldEditing();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    // Three fields give the Tab step objects to move between. Moves beyond the last field have to
    // go round or on to another record, since 100 is far more than the form holds.
    ASSERT_EQ(views::LayoutPlaceFields(layout, {Id("NAME"), Id("CITY"), Id("AGE")}, views::DefaultFormOptions()), 3);
    views::TabMoveServices counting;
    counting.fieldEditable = &CountingEditable;
    views::InstallTabMoveServices(counting);
    MacStep tab(kStepTab);
    // For a Tab step the value is the number of moves to make, not a field id as in a Set step.
    tab.value = 100;
    Add("Tabs", {tab, Records(kRecordsNext)});
    // The same step followed by a Run step that starts the macro again.
    const int looping = Add("Loop", {tab});
    // A macro's own number is known only once it has been added, so the Run step is appended to
    // the stored macro afterwards. Loop would repeat without end if the stop were lost, which is
    // what the limit of 1000 in CountingEditable guards against.
    array_->At(looping)->steps.push_back(Run(looping, false));
    Add("First", {Records(550)});
    // A stop between two of the step's own checks, and one after its last
    // (the 95th move), which the next step's check must still see.
    const struct {
        const char* macro;
        int stopAt;
    } cases[] = {{"Tabs", 10}, {"Loop", 10}, {"Loop", 95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.macro << " stopped at " << c.stopAt);
        // Puts the view back on record 1 before the count is reset. Each case starts from the same
        // place, and moves made by First are not counted.
        ASSERT_EQ(RunByName("First"), 0);
        tabCandidates = 0;
        tabStopAt = c.stopAt;
        EXPECT_EQ(RunByName(c.macro), kRunStopped);
        // Exactly 100 in all three cases. Fewer would mean that the step broke off at the stop.
        // More would mean that Loop began a second pass, so that the stop raised at move 10 or 95
        // was not seen by the check before the Run step.
        EXPECT_EQ(tabCandidates, 100);
        DlgStopFlag() = false;
    }
    tabStopAt = 10;
}

// Menu switch: the view shows the named menu, the document's own first,
// then the program's (names compared without regard to case); a name
// neither knows is reported; a document without menus of its own takes no
// switch.
TEST_F(MacroRunTest, MenuSwitchStepsShowTheNamedMenu) {
    void* layout = app::CurrentView().layout;
    // This local lambda hides the fixture's list of the same name for the rest of the test.
    // Messages are counted through Shown, which still reads the list. A view without a menu name
    // gives an empty string, so the results can be compared without testing for null.
    const auto shown = [&] {
        const char* name = app::Neighbour().views->LayoutMenuName(layout);
        return std::string(name ? name : "");
    };
    const auto menuSwitch = [](const char* name) {
        MacStep s(kStepMenuSwitch);
        s.valueText = name;
        return s;
    };
    const std::string before = shown();
    Add("Plain", {menuSwitch("Orders Menu")});
    // The document has no menus of its own yet. The step then changes nothing and reports nothing,
    // although the named menu is unknown at this point. The same name is found further down, once
    // the document has a menu list.
    EXPECT_EQ(RunByName("Plain"), 0);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(Shown(33111), 0);

    auto* own = new app::AMenuList(10);
    own->SetName("Orders Menu");
    // The list is handed to the document's name map and not deleted by the test. DocMenuMapFree at
    // the end releases the map, so `own` must not be used after that.
    app::MenuMapStore(app::DocNewNameMap(doc_), own);
    const app::MenuMap* standard = app::MenuGetStandardMap();
    ASSERT_TRUE(standard && !standard->empty());
    // The program's menu is taken from the standard map itself instead of being named here, so the
    // test does not depend on how the built-in menus are called.
    const std::string programs = standard->begin()->first;
    std::string upper = programs;
    // The cast to unsigned char matters for letters outside ASCII. A negative char passed to
    // toupper is undefined behaviour.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* named;
        std::string shown;
        int reported;
    } cases[] = {
        {"orders menu", "Orders Menu", 0},
        {upper.c_str(), programs, 0},
        {"No Such Menu", programs, 1},
    };
    // The order of the cases counts. The unknown name comes last and is expected to leave the menu
    // chosen by the case before it in place, with one report added. Reports are compared as a
    // difference, because the list of messages is not cleared in between.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const int reports = Shown(33111);
        Add(c.named, {menuSwitch(c.named), Records(kRecordsNext)});
        EXPECT_EQ(RunByName(c.named), 0);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(Shown(33111) - reports, c.reported);
    }
    app::DocMenuMapFree(doc_);
}

// The transfer services as the steps reach them: each call noted with its
// record and mode.
class NotedTransfers : public records::TransferServices {
public:
    struct Call {
        bool exporting;
        void* record;
        int mode;
    };
    std::vector<Call> calls;
    int TblImport(void* record, int mode) override {
        calls.push_back({false, record, mode});
        return 1;
    }
    int TblExport(void* record, int withoutDialog) override {
        calls.push_back({true, record, withoutDialog});
        return 1;
    }
};

// The trust gate as one table: the setting, a trusted folder (named, or
// reached through a symbolic link), the answer, the step and whether the
// run is the document's start-up code.
TEST_F(MacroRunTest, StartUpCodeReachesOutsideOnlyWhenTheDocumentIsTrusted) {
    NotedTransfers transfers;
    records::InstallTransferServices(&transfers);
    // The document's folder is taken from its name. Giving it a path in data_ makes data_ the
    // folder that the trusted folders are compared with and in which victim.txt is looked for.
    std::snprintf(doc_->name, sizeof doc_->name, "%s/PEOPLE.vlm", data_.c_str());
    const std::string link = root + "/linked";
    // The link is a second name for the document's folder. It is not equal to data_ as text, so
    // the case that lists it passes only if the folders are compared by where they lead.
    ASSERT_EQ(symlink(data_.c_str(), link.c_str()), 0);
    std::ofstream(doc_->name) << "";
    const std::string elsewhere = root + "/config";
    const struct Case {
        const char* what;
        const char* setting;
        const char* folders;
        int answer;  // the question's answer, 0 when none is asked
        bool startup;
        bool done;
    } cases[] = {
        {"Ask, answered No", "Ask", "", IDNO, true, false},
        {"Ask, Esc", "Ask", "", IDCANCEL, true, false},
        {"Ask, answered Yes", "Ask", "", IDYES, true, true},
        {"by default, another folder trusted", "", elsewhere.c_str(), IDNO, true, false},
        {"the document's folder", "Ask", data_.c_str(), 0, true, true},
        {"its folder through a link", "ask", link.c_str(), 0, true, true},
        {"Never", "Never", data_.c_str(), 0, true, false},
        {"Always", "Always", "", 0, true, true},
        {"the user's own run", "Never", "", 0, false, true},
    };
    for (const Case& c : cases) {
        for (const int16_t type : {kStepDelete, kStepExport}) {
            SCOPED_TRACE(std::string(c.what) + (type == kStepDelete ? " delete" : " export"));
            app::RegWriteStringById(IDS_PREFS_KEY, "RunDocumentCode", c.setting);
            app::RegWriteStringById(IDS_PREFS_KEY, "TrustedFolders", c.folders);
            // An answer of Yes is remembered in this flag. Without the reset the first case
            // answered Yes would let the following ones through without a question.
            array_->trusted = false;
            // Emptied so that the macro added below gets number 0, which the queue request and the
            // check on MacStartupIndex both count on.
            array_->macros.clear();
            const std::string file = data_ + "/victim.txt";
            std::ofstream(file) << "x";
            MacStep step(type);
            if (type == kStepDelete) {
                step.valueText = "victim.txt";
                // Bit 2 makes the step delete a file named by the text, instead of a record, and
                // bit 4 leaves out the question before deleting. Without bit 4 a second question
                // would appear and mix with the one about trust.
                step.option = 2 | 4;
            }
            Add("Open", {step, Records(kRecordsNext)});
            // Esc is sent as a key because the box is a Yes/No one, and IDCANCEL is just the
            // result it leads to. The table expects it to count the same as No.
            if (c.answer == IDCANCEL)
                platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Key(VK_ESCAPE)});
            else if (c.answer)
                Answer(IDD_MSGBOX_YESNO, c.answer);
            shown.clear();
            const int before = Current();
            if (c.startup) {
                // The start-up path is imitated in its order: ask for the start-up macro, queue
                // it, work through the queue. The user's own run goes straight to RunByName
                // instead, and the last case shows that this is not held back even with the
                // setting on Never.
                ASSERT_EQ(MacStartupIndex(doc_), 0);
                MacQueueRun(doc_, 0, nullptr);
                MacProcessRunQueue(pane_);
            } else {
                RunByName("Open");
            }
            // The question must appear when the table has an answer for it and stay away
            // otherwise. With Never and Always, and for a trusted folder or a run by the user, an
            // unexpected question counts as a failure here.
            EXPECT_EQ(Shown(kMsgTrustQuestion), c.answer ? 1 : 0);
            if (type == kStepDelete) {
                EXPECT_EQ(access(file.c_str(), F_OK) != 0, c.done);
                // A refused step ends the run, so the Records step behind it is not reached and
                // the record stays the same. A step that is let through is followed by one move.
                // The position therefore tells a refusal from a step that was merely skipped.
                EXPECT_EQ(Current(), c.done ? before + 1 : before);
            } else {
                // The export reached the transfer services and the run went on:
                // the view, prepared for browsing again, moved on from its first
                // record.
                EXPECT_EQ(transfers.calls.size(), c.done ? 1u : 0u);
                EXPECT_EQ(Current(), c.done ? 2 : before);
                transfers.calls.clear();
            }
            // An answer that was prepared but not used must not be left over for the next case.
            // Clearing also takes away the plain OK answers for message boxes, which is why these
            // are registered again right after it.
            platform::ClearDialogAnswers();
            for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
                platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        }
    }
    // Yes is remembered for the session.
    app::RegWriteStringById(IDS_PREFS_KEY, "RunDocumentCode", "Ask");
    app::RegWriteStringById(IDS_PREFS_KEY, "TrustedFolders", "");
    array_->trusted = false;
    Answer(IDD_MSGBOX_YESNO, IDYES);
    shown.clear();
    // Two start-up runs with a single count expected. The first one asks and the answer Yes is
    // kept in the macro list, so the second run passes without a question.
    for (int i = 0; i < 2; ++i) {
        MacStartupIndex(doc_);
        MacQueueRun(doc_, 0, nullptr);
        MacProcessRunQueue(pane_);
    }
    EXPECT_EQ(Shown(kMsgTrustQuestion), 1);
    // `transfers` is a local of this test. It is taken out of service before it goes out of scope,
    // or later steps would call into a destroyed object.
    records::InstallTransferServices(nullptr);
}

// Stored Import and Export steps hand their own records to the transfer
// services without dialogs (an Export whose option bit 0 is clear asks
// through its dialog); page view refuses both and ends the run.
TEST_F(MacroRunTest, StoredTransferStepsRunWithTheirRecords) {
    NotedTransfers transfers;
    records::InstallTransferServices(&transfers);
    MacStep importing(kStepImport);
    // The record changes hands by release and reset, so the step becomes its sole owner and frees
    // it along with itself.
    importing.imported.reset(transfer::ImportParamsCreate(doc_->segment).release());
    MacStep exporting(kStepExport);
    exporting.exported.reset(transfer::ExportParamsCreate().release());
    exporting.option = 1;
    // Neither a record nor option bit 0 is set here, so this export has nothing stored to work
    // with and has to ask. It stands between the others to show that stored and asking steps can
    // follow one another.
    MacStep asking(kStepExport);
    Add("Transfer", {importing, exporting, asking, Records(kRecordsNext)});
    EXPECT_EQ(RunByName("Transfer"), 0);
    EXPECT_EQ(Current(), 2) << "the run went on after the steps";
    // The steps in the braced list were copied into the macro, each copy with its own record. The
    // pointers handed to the services must therefore be compared with the stored steps, and not
    // with `importing` and `exporting` above.
    const Macro30* stored = array_->At(array_->FindByName("Transfer"));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(transfers.calls.size(), 3u);
    EXPECT_FALSE(transfers.calls[0].exporting);
    EXPECT_EQ(transfers.calls[0].record, stored->steps[0].imported.get());
    EXPECT_EQ(transfers.calls[0].mode, 0);
    EXPECT_TRUE(transfers.calls[1].exporting);
    EXPECT_EQ(transfers.calls[1].record, stored->steps[1].exported.get());
    EXPECT_EQ(transfers.calls[1].mode, 1) << "without the dialog";
    EXPECT_EQ(transfers.calls[2].record, nullptr);
    EXPECT_EQ(transfers.calls[2].mode, 0) << "the dialog asks";

    transfers.calls.clear();
    view_->options |= views::kViewOptPageView;
    shown.clear();
    // The run ends at its first step, the import, so neither export is reached and the list of
    // calls stays empty. The option bit is taken off again right after the run, before the checks,
    // so the view is back in its normal state even when one of them fails.
    EXPECT_EQ(RunByName("Transfer"), kRunImportRefused);
    view_->options &= ~views::kViewOptPageView;
    EXPECT_TRUE(transfers.calls.empty());
    EXPECT_EQ(Shown(55604), 1);
    records::InstallTransferServices(nullptr);
}

// A stored Import step through the program's own import: the CSV's rows
// reach PEOPLE.DBF, as python3-dbfread reads it, with no dialog and no
// message, the CSV's columns found again by their names.
TEST_F(MacroRunTest, AStoredImportStepAppendsTheFilesRecords) {
    transfer::InstallTransfer();
    const std::string csv = data_ + "/new.csv";
    // The second row has a comma inside quotes. Split at that comma, the row would have three
    // columns and 42 would not end up in ID.
    std::ofstream(csv) << "NAME,ID\r\nNewcomer,41\r\n\"Late, the\",42\r\n";
    MacStep step(kStepImport);
    step.imported.reset(transfer::ImportParamsCreate(doc_->segment).release());
    transfer::ImportParams* p = step.imported.get();
    std::snprintf(p->source.tableSpec.name, sizeof p->source.tableSpec.name, "%s", csv.c_str());
    p->source.typeCode = 4;  // delimited text
    p->format.separator = ',';
    p->format.textWord2 = 1;
    p->map.options = 1;  // add records
    // The count and the size of the allocated entries must agree, and both entries are filled in
    // below. The column CITY and the column AGE are not mapped and stay empty in the new records.
    p->map.count = 2;
    p->map.entries = schemaops::FieldMapAlloc(2);
    // Recorded when the file's columns were ID, NAME: they are found by name.
    std::vector<FieldRecord> fields(2);
    std::snprintf(fields[0].name, sizeof fields[0].name, "ID");
    std::snprintf(fields[1].name, sizeof fields[1].name, "NAME");
    for (FieldRecord& f : fields) {
        f.dataType = kValueText;
        f.width = 255;
    }
    // An entry pairs a column of the file with a field of the document. The source ids count the
    // columns as recorded, so ID is column 1 and NAME is column 2. Taken by position in the
    // present file, column 1 would be NAME, and the text Newcomer would be headed for the ID
    // field.
    p->map.entries[0] = {schemaops::kEntryUsed, MakeFieldId(1, 1), Id("ID")};
    p->map.entries[1] = {schemaops::kEntryUsed, MakeFieldId(1, 2), Id("NAME")};
    TableRecord recorded{};
    recorded.fields = fields.data();
    recorded.fieldCount = 2;
    ASSERT_TRUE(transfer::ImportParamsSetTable(p, recorded));
    Add("Import", {step});
    shown.clear();
    EXPECT_EQ(RunByName("Import"), 0);
    // Removed before the checks, so the services are gone even if one of them fails. An empty list
    // of messages confirms that the import neither complained nor reported a mapping it could not
    // use.
    records::InstallTransferServices(nullptr);
    EXPECT_TRUE(shown.empty());
    const auto rows = Read();
    // The table holds 40 records and the file adds two, which are appended at the end. In the rows
    // below, the two bars with nothing after them are the empty CITY and AGE.
    ASSERT_EQ(rows.size(), 42u);
    EXPECT_EQ(rows[40], "41|Newcomer||");
    EXPECT_EQ(rows[41], "42|Late, the||");
}

// Open and Delete steps with hostile values in the record: a value stays
// one argument, never becomes the program or an option, and never leads a
// deletion out of the document's folder. The xdg-open and the program the
// steps reach are recording stand-ins put first on PATH.
// xdg-open and a program "recorder" first on PATH, each noting its
// arguments in a file of its own.
class RecordingPrograms {
protected:
    // The folders are made before the scripts are written into them, and the scripts before PATH
    // is changed. The old PATH is kept both for restoring it and for appending it, since the
    // scripts need the shell's usual commands such as mv.
    void InstallPrograms(const std::string& root) {
        bin_ = root + "/bin";
        logs_ = root + "/logs";
        std::filesystem::create_directories(bin_);
        std::filesystem::create_directories(logs_);
        for (const char* program : {"xdg-open", "recorder"}) WriteProgram(program, "");
        const char* oldPath = getenv("PATH");
        savedPath_ = oldPath ? oldPath : "";
        setenv("PATH", (bin_ + ":" + savedPath_).c_str(), 1);
    }
    // The program notes its arguments, then runs `tail` (its exit status).
    void WriteProgram(const char* program, const std::string& tail) {
        const std::string path = bin_ + "/" + program;
        std::ofstream(path) << "#!/bin/sh\n"
                               "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" << logs_ << "/" << program
                            << ".tmp.$$\"\n"
                               "mv \"" << logs_ << "/" << program << ".tmp.$$\" \"" << logs_ << "/" << program << ".$$\"\n"
                            << tail;
        chmod(path.c_str(), 0755);
    }
    void RestorePath() {
        // The saved text is empty when InstallPrograms was not reached, for example after a
        // skipped SetUp. PATH is then left alone instead of being emptied.
        if (!savedPath_.empty()) setenv("PATH", savedPath_.c_str(), 1);
    }
    // The argument lists the stand-ins were started with, in no order;
    // waits up to ten seconds for `count` of them.
    std::vector<std::string> Started(const char* program, size_t count) {
        std::vector<std::string> lists;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            lists.clear();
            for (const auto& e : std::filesystem::directory_iterator(logs_)) {
                const std::string name = e.path().filename().string();
                // Searching with rfind from position 0 is a test for the beginning of the name.
                // The dot is part of what is compared, so one program's notes are not taken for
                // those of another whose name merely starts the same way. Temporary files are left
                // out because they may be half written.
                if (name.rfind(std::string(program) + ".", 0) != 0 || name.find(".tmp.") != std::string::npos) continue;
                std::ifstream in(e.path());
                std::stringstream text;
                text << in.rdbuf();
                lists.push_back(text.str());
            }
            if (lists.size() >= count || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lists;
    }
    void ClearLogs() {
        // The folder itself is made anew, since the scripts write into it but do not create it.
        std::filesystem::remove_all(logs_);
        std::filesystem::create_directories(logs_);
    }
    std::string bin_, logs_, savedPath_;
};

class MacroFilesTest : public MacroRunTest, protected RecordingPrograms {
protected:
    void SetUp() override {
        MacroRunTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // Relative names in Open and Delete steps are taken from the document's folder. This makes
        // that folder data_, where the tests put their files.
        std::snprintf(doc_->name, sizeof doc_->name, "%s/PEOPLE.vlm", data_.c_str());
        InstallPrograms(root);
        // With Always the question about trust does not come up. These tests are about how
        // arguments and paths are treated, and a question would stop them for an unrelated reason.
        app::RegWriteStringById(IDS_PREFS_KEY, "RunDocumentCode", "Always");
    }
    void TearDown() override {
        RestorePath();
        MacroRunTest::TearDown();
    }
    MacStep Open(const std::string& text) {
        MacStep s(kStepOpen);
        s.valueText = text;
        // Option bit 0 makes the step open what the text names, either a file or a program with
        // its arguments.
        s.option = 1;
        return s;
    }
    MacStep Delete(const std::string& text) {
        MacStep s(kStepDelete);
        s.valueText = text;
        s.option = 2 | 4;
        return s;
    }
};

// One macro puts the value into NAME and then uses it in four ways: as a quoted argument, as the
// thing to open, as the name of a program, and as part of a file name to delete. The value is
// stored through a Set step, so it comes from the record when the later steps read it.
TEST_F(MacroFilesTest, HostileValuesStayInsideTheirArgumentAndTheFolder) {
    const struct Case {
        const char* value;
        // Null means the usual case, in which the value is joined to the document's folder. An
        // absolute path is the exception and is handed on as it is.
        const char* openedAs;  // what xdg-open gets for the value alone
        bool deletable;        // the Delete step takes "<value>.txt" of the folder
    } cases[] = {
        {";rm x", nullptr, true},
        {"a b", nullptr, true},
        {"../x", nullptr, false},
        {"/etc/passwd", "/etc/passwd", false},
        {"-n", nullptr, true},
    };
    const std::string name = Ref("NAME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ClearLogs();
        shown.clear();
        array_->macros.clear();
        // The file the Delete step would take if the value is an ordinary name. It is created just
        // for the cases where the deletion is allowed. For the other two the name would lie
        // outside the folder, or in a folder that need not exist.
        const std::string victim = data_ + "/" + c.value + ".txt";
        if (c.deletable) std::ofstream(victim) << "x";
        const std::string outside = root + "/x.txt";
        std::ofstream(outside) << "x";
        // The value stands in single quotes as a text constant of the formula language. In the
        // Open step the reference is enclosed in double quotes, so a value such as "a b" remains
        // one argument even though it has a space.
        Add("Hostile", {Set(Id("NAME"), ("'" + std::string(c.value) + "'").c_str()),
                        Open("recorder \"" + name + "\" tail"), Open(name), Open(name + " arg"), Delete(name + ".txt")});
        EXPECT_EQ(RunByName("Hostile"), 0);
        // The program got the value as one argument.
        const std::vector<std::string> recorder = Started("recorder", 1);
        ASSERT_EQ(recorder.size(), 1u);
        // Each argument ends in a line break, so two lines are expected: the value and then the
        // word tail. A value that had been split, run as a command or swallowed as an option would
        // change the number or content of the lines.
        EXPECT_EQ(recorder[0], std::string(c.value) + "\ntail\n");
        // xdg-open got one argument: a path, never an option.
        const std::vector<std::string> opened = Started("xdg-open", 1);
        ASSERT_EQ(opened.size(), 1u);
        // The value "-n" becomes a path ending in "/-n". It begins with a slash and so cannot be
        // read as an option. "../x" is joined on without being shortened, which is why the
        // expected text is plain concatenation.
        const std::string expected = c.openedAs ? c.openedAs : data_ + "/" + c.value;
        EXPECT_EQ(opened[0], expected + "\n");
        // A program named by the record's data is refused.
        EXPECT_EQ(Shown(kMsgOpenFailed), 1);
        // Deletion stays in the folder; a value that would leave it is refused.
        EXPECT_EQ(Shown(kMsgFieldRefFailedForOpen), c.deletable ? 0 : 1);
        if (c.deletable) {
            EXPECT_NE(access(victim.c_str(), F_OK), 0);
        }
        // Checked in each case and not just for "../x", since a deletion that went astray could
        // come from another value as well.
        EXPECT_EQ(access(outside.c_str(), F_OK), 0);
        EXPECT_EQ(access("/etc/passwd", F_OK), 0);
    }
    // The program's current folder never changed.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Relative paths have to be worked out from the document's name. Had the run changed into the
    // document's folder instead, later file access elsewhere in the program would start from the
    // wrong place.
    EXPECT_NE(std::string(here), data_);
}

// The same file is opened twice, once by its name from the record and once by its name written in
// the step. The first is refused because an executable must not be picked by data. The second goes
// to xdg-open, and in neither case does the program run the script itself.
TEST_F(MacroFilesTest, AnExecutableReachedThroughRecordDataIsNotStarted) {
    const std::string tool = data_ + "/tool.sh";
    std::ofstream(tool) << "#!/bin/sh\ntouch " << root << "/ran\n";
    chmod(tool.c_str(), 0755);
    Add("Tool", {Set(Id("NAME"), "'tool.sh'"), Open(Ref("NAME")), Open("tool.sh")});
    EXPECT_EQ(RunByName("Tool"), 0);
    EXPECT_EQ(Shown(kMsgOpenFailed), 1);
    // Written in the step itself, the name is the macro author's: xdg-open
    // gets it.
    const std::vector<std::string> opened = Started("xdg-open", 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], tool + "\n");
    // The script would leave this file if it were started. The check comes after waiting for
    // xdg-open, so the whole macro has been worked through by then.
    EXPECT_NE(access((root + "/ran").c_str(), F_OK), 0);
}

// Takes numbers through MacDial directly, without a macro. Accepted ones carry digits and the
// signs used in dialing, and they reach the dialer unchanged. A text with other characters, or
// without a digit such as "- -", gives -4 and a message, and nothing is started.
TEST_F(MacroFilesTest, DialingHandsACheckedNumberToTheDesktopsDialerAsOneArgument) {
    const struct Case {
        const char* number;
        int code;
    } cases[] = {
        {"+1 (303) 555-0100", 0}, {"555,0100 W 12#*", 0}, {"55p5.01t", 0}, {";", -4},   {"$(x)", -4},
        {"'", -4},                {"12\n34", -4},         {"`id`", -4},     {"", -4},    {"- -", -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ClearLogs();
        shown.clear();
        EXPECT_EQ(MacDial(nullptr, c.number), c.code);
        const std::vector<std::string> started = Started("xdg-open", c.code == 0 ? 1 : 0);
        if (c.code == 0) {
            ASSERT_EQ(started.size(), 1u);
            // The whole number, with its spaces and brackets, arrives behind "tel:" on a single
            // line. This shows that it was passed as one argument and not through a shell that
            // would have split it.
            EXPECT_EQ(started[0], std::string("tel:") + c.number + "\n");
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(Shown(33373), 1);
        }
    }
    // A dialer that fails, and none on PATH: no request recipient.
    WriteProgram("xdg-open", "exit 4\n");
    shown.clear();
    EXPECT_EQ(MacDial(nullptr, "5550100"), -2);
    EXPECT_EQ(Shown(33374), 1);
    setenv("PATH", savedPath_.c_str(), 1);
    EXPECT_EQ(MacDial(nullptr, "5550100"), -2);
    EXPECT_EQ(Shown(33374), 2);
    // The count covers all the calls of this test, the refused ones included. It shows that later
    // calls use what the first one loaded.
    EXPECT_EQ(MacDialLibraryLoads(), 1) << "the library is loaded once";
}

// The program's macro services with the recorder on: the steps it is
// handed are kept; the Dial command is the real one.
struct RecordingMacroServices : app::MacroServices {
    bool MacRecorderIsRecording() override { return true; }
    // The value is handed over as a pointer to a 32-bit number and read at once, so nothing of the
    // caller's is kept. A step without a value is noted with 0.
    void MacRecorderAddStep(int kind, const void* value, const char*) override {
        steps.emplace_back(kind, value ? *static_cast<const int32_t*>(value) : 0);
    }
    // Passed on to the real function so that the command truly dials. Without this line the base
    // class would answer, and the recorder could not be watched during a real dialing.
    int MacDialCommand() override { return macros::MacDialCommand(); }
    std::vector<std::pair<int, int32_t>> steps;
};

// Runs the frame's Dial command with the recorder on; the steps recorded.
std::vector<std::pair<int, int32_t>> DialRecorded(HWND frameWindow) {
    RecordingMacroServices recording;
    const app::Neighbours before = app::Neighbour();
    app::Neighbours with = before;
    with.macros = &recording;
    app::InstallNeighbours(with);
    SendMessageA(frameWindow, WM_COMMAND, app::kCmdDial, 0);
    app::InstallNeighbours(before);
    return recording.steps;
}

TEST_F(MacroFilesTest, TheDialCommandDialsATypedNumberCutTo79AndACancelDialsNothing) {
    // Longer than the 79 characters the dialog passes on. 85 typed digits must come out as 79, and
    // the same digit throughout makes the length the one thing compared.
    const std::string typed(85, '7');
    const auto type = [](const std::string& number) {
        return platform::DialogStep::Run(
            [number](HWND d) { SetDlgItemTextA(d, kDialNumberEdit, number.c_str()); });
    };
    platform::AnswerDialog(kDialDialog, {type(typed), platform::DialogStep::Press(IDOK)});
    EXPECT_TRUE(DialRecorded(frame->m_hWnd).empty()) << "a typed number names no field to record";
    const std::vector<std::string> started = Started("xdg-open", 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], "tel:" + std::string(79, '7') + "\n");
    // The note of the first call is removed, so an empty folder after the cancelled dialog means
    // that nothing new was dialed.
    ClearLogs();
    platform::AnswerDialog(kDialDialog, {type("5550100"), platform::DialogStep::Press(IDCANCEL)});
    SendMessageA(frame->m_hWnd, WM_COMMAND, app::kCmdDial, 0);
    EXPECT_TRUE(Started("xdg-open", 0).empty());
}

TEST_F(MacroFilesTest, TheDialCommandDialsTheFieldInEditWithoutTheDialog) {
    views::InstallFieldObjects();
    views::InstallFieldEditing();
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_EQ(views::LayoutPlaceFields(layout, {Id("NAME"), Id("AGE")}, views::DefaultFormOptions()), 2);
    bool editing = false;
    // The numbers of the objects on the form are not known here, so the first eight are tried in
    // turn. The loop ends on the first one that can be edited and is bound to AGE. The check on
    // `editing` catches a form on which none was found.
    for (uint16_t object = 0; object < 8 && !editing; ++object)
        editing = views::ViewBeginFieldEdit(object, false) && browse::FieldInEditBoundField() == Id("AGE");
    ASSERT_TRUE(editing) << "no AGE field to edit";
    platform::ClearDialogAnswers();
    // The dialog is not expected, but an answer is prepared for it all the same. If it did open,
    // Cancel would close it and the test would fail on the list of dialogs instead of waiting for
    // input.
    platform::AnswerDialog(kDialDialog, {platform::DialogStep::Press(IDCANCEL)});
    const std::vector<std::pair<int, int32_t>> recordedSteps = DialRecorded(frame->m_hWnd);
    // Copied before the answers are cleared, because clearing also empties the list of dialogs
    // that were shown.
    const std::vector<std::string> shownDialogs = platform::DialogsShown();
    platform::ClearDialogAnswers();
    EXPECT_EQ(std::count(shownDialogs.begin(), shownDialogs.end(), std::to_string(kDialDialog)), 0)
        << "the field gave the number";
    const std::vector<std::string> started = Started("xdg-open", 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], "tel:35\n");
    // The recorded step carries the field's id and not the number 35. When played back it will
    // dial the number of the record that is current then.
    const std::vector<std::pair<int, int32_t>> dialOfAge = {{kRecDial, static_cast<int32_t>(Id("AGE"))}};
    EXPECT_EQ(recordedSteps, dialOfAge) << "the recorder takes a Dial step of the field";
    views::ViewCancelFieldEdit();
}

// The Macros dialog through command 1210, answered as a user would: a
// selection of entries, the buttons, the menu check box.
class MacrosDialogTest : public MacroRunTest {
protected:
    // Selects the entries at these list positions (the others cleared).
    static platform::DialogStep SelectEntries(std::vector<int> positions) {
        return platform::DialogStep::Run([positions](HWND dialog) {
            // The index -1 addresses the whole list in a multiple-selection list box, so this
            // clears the selection before the wanted entries are set. The order of the positions
            // passed in makes no difference to what is selected.
            SendDlgItemMessageA(dialog, 560, LB_SETSEL, FALSE, -1);
            for (int p : positions) SendDlgItemMessageA(dialog, 560, LB_SETSEL, TRUE, p);
            // A list box does not notify its parent when the selection is changed by a message, as
            // opposed to a click. The notification is sent by hand so that the dialog updates its
            // buttons and the check box.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(560, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, 560)));
        });
    }
    void Open(std::vector<platform::DialogStep> steps) {
        // OK is added behind the given steps so that the dialog closes and the dispatch call
        // returns. If one of the steps has already closed the dialog, as Run does, this one has no
        // dialog left to act on.
        steps.push_back(platform::DialogStep::Press(IDOK));
        platform::AnswerDialog(kMacrosDialog, std::move(steps));
        bool handled = false;
        app::FrameDispatchCommand(frameWindow, app::kCmdMacros, 0, 0, &handled);
        EXPECT_TRUE(handled);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& m : array_->macros) names.push_back(m->name);
        return names;
    }
};

// Deleting macros moves the numbers of those behind them, and three kinds of places hold such
// numbers: Run steps, objects on a form and menu commands. The test fills all three, deletes B, C
// and E together and checks that references to the deleted ones are emptied and those to D follow
// it.
TEST_F(MacrosDialogTest, DeletingSelectedMacrosGoesFromTheHighestDown) {
    for (const char* name : {"A", "B", "C", "D", "E"}) Add(name, {Records(550)});
    // E is run by A, so deleting E touches a macro that stays, and the question has to say so. D
    // runs A, which keeps number 0, so that step must come out unchanged.
    array_->At(0)->steps = {Run(4, false)};
    array_->At(3)->steps = {Run(0, true)};
    // Objects of a view of the document run macros by their 1-based numbers.
    views::InstallFieldObjects();
    // The layout is a movable global block. The pointer from GlobalLock is valid until the
    // matching unlock, which is why it is locked just for the call that places the fields.
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindForm, nullptr);
    ASSERT_NE(layout, nullptr);
    const int placed = views::LayoutPlaceFields(static_cast<views::LayoutRecord*>(GlobalLock(layout)),
                                                {Id("NAME"), Id("CITY")}, views::DefaultFormOptions());
    GlobalUnlock(layout);
    ASSERT_EQ(placed, 2);
    // One list per object, with three event macros each, counted from 1 and with 0 for none. The
    // first object runs B, C and E, and the second runs A, D and nothing.
    const std::vector<std::vector<uint16_t>> given{{2, 3, 5}, {1, 4, 0}};
    // Serves for both writing and reading. The callback gets the three numbers by reference, so
    // copying into them changes the object itself. The numbers are then noted as they stand, and
    // with a null argument nothing is changed.
    const auto objectMacros = [&](const std::vector<std::vector<uint16_t>>* set) {
        std::vector<std::vector<uint16_t>> out;
        views::LayoutEachObjectMacros(layout, [&](uint16_t (&macros)[3]) {
            if (set && out.size() < set->size()) std::copy_n((*set)[out.size()].begin(), 3, macros);
            out.push_back({macros[0], macros[1], macros[2]});
        });
        return out;
    };
    ASSERT_EQ(objectMacros(&given), given);
    // A custom menu of the document runs each macro.
    auto* menu = new app::AMenuList(10);
    menu->SetName("Custom");
    // Menu commands count macros from 0, unlike the objects above. One command is made per macro,
    // in order, so the position in the menu tells later which macro a command meant.
    for (int16_t n = 0; n < 5; ++n) menu->AddTail(new app::AMacroCommand(n, ""));
    app::MenuMapStore(app::DocNewNameMap(doc_), menu);
    Answer(IDD_MSGBOX_YESNO, IDYES);
    // The positions are given out of order on purpose. Deleted in that order, or from the lowest
    // up, the numbers of the remaining ones would shift between deletions and the wrong macros
    // would go.
    Open({SelectEntries({1, 4, 2}), platform::DialogStep::Press(550)});
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "D"}));
    // B, C and E are gone: their objects run nothing, D (4) is now 2.
    EXPECT_EQ(objectMacros(nullptr), (std::vector<std::vector<uint16_t>>{{0, 0, 0}, {1, 2, 0}}));
    // The menu's commands of B, C and E run none (the placeholder); D's
    // command is the second macro's.
    std::vector<uint32_t> commands;
    for (int i = 0; i < menu->Count(); ++i) commands.push_back(menu->At(i)->GetValue());
    // A command's value is 5700 plus the macro's number. A stays 5700. D had number 3 and is now
    // number 1, which gives 5701. The three whose macros are gone share the placeholder 2008, so
    // no command vanishes from the menu.
    EXPECT_EQ(commands, (std::vector<uint32_t>{5700, 2008, 2008, 5701, 2008}));
    app::DocMenuMapFree(doc_);
    EXPECT_EQ(Shown(32814), 1) << "E is run by A: the question says so";
    // Compared as a signed number because kNoMacro is negative and Value1 returns an unsigned
    // half.
    EXPECT_EQ(static_cast<int16_t>(array_->At(0)->steps[0].Value1()), kNoMacro);
    EXPECT_EQ(array_->At(1)->steps[0].Value1(), 0u);
    // Deleting macros has to mark the document as changed, or closing it could lose the deletion
    // without asking.
    EXPECT_EQ(doc_->changedFlags & 0x01, 0x01);
    // Nothing refers to D: the plain question, answered No.
    Answer(IDD_MSGBOX_YESNO, IDNO);
    Open({SelectEntries({1}), platform::DialogStep::Press(550)});
    // A different message than for E, since nothing refers to D. After No both macros are still
    // there.
    EXPECT_EQ(Shown(33093), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "D"}));
}

// Views taken over by another document: a name the target has (case
// aside) takes the first free number, the objects' event macros follow the
// source's macros past the target's three (none stays none), and the
// script host hears of the rename.
namespace definition {
// The page of Records steps: its one setting is where to go. An incomplete
// page writes its setting and then refuses, as a real page may.
struct RecordsPage final : MacroStepPage {
    uint32_t option = 0;
    bool incomplete = false;
    int contextNumber = 0;
    std::string contextName;
    // The three results are what MacroDefinition acts on: -1 refuses to leave the step, 0 says
    // nothing changed and 1 says the step was altered. The setting is written even when refusing,
    // so the tests can tell whether the definition takes back a half-made change.
    int SaveToStep(MacStep& step) override {
        const bool same = step.option == option;
        step.option = option;
        return incomplete ? -1 : same ? 0 : 1;
    }
    // A null step means a step without stored settings, and the page then starts from 0 instead of
    // keeping what the last step had.
    void LoadFromStep(const MacStep* step) override { option = step ? step->option : 0; }
    void SetMacroContext(int number, const std::string& name) override {
        contextNumber = number;
        contextName = name;
    }
};
struct Pages {
    RecordsPage* records = nullptr;
    MacroPageFactory Factory() {
        // The factory keeps a pointer to this Pages object, which must therefore outlive any
        // definition made with it. `records` is a borrowed pointer to the newest page, whose owner
        // is the definition. It changes whenever a page is made, so tests read it anew after
        // choosing a type.
        return [this](int16_t type) -> std::unique_ptr<MacroStepPage> {
            // For types other than Records no page is offered. The definition has to manage
            // without one.
            if (type != kStepRecords) return nullptr;
            auto page = std::make_unique<RecordsPage>();
            records = page.get();
            return page;
        };
    }
};
}  // namespace definition

// Drives MacroDefinition directly, without a window, through naming, choosing types, moving
// between rows and storing. The inner block ends the definition before the stored macro is
// checked, so that the results are those of the document's list and not of the working copy.
TEST_F(MacroRunTest, AMacroDefinedStepByStepIsStoredAndRuns) {
    Add("Other", {Records(550)});
    array_->At(0)->functionKey = 3;
    definition::Pages pages;
    int stored = kNoMacro;
    {
        // The number -1 asks for a new macro. While the definition is alive, MacArray returns its
        // copy of the list, and array_ still points at the original one.
        MacroDefinition def(doc_, -1, pages.Factory());
        EXPECT_NE(MacArray(doc_), array_) << "the dialog edits a copy";
        EXPECT_EQ(def.Work().steps.size(), 1u);
        EXPECT_EQ(def.ShownType(), -1);
        EXPECT_FALSE(def.OkEnabled()) << "no name yet";
        EXPECT_EQ(def.Ok(), kDefinitionStaysOpen);
        EXPECT_EQ(MacGetCount(doc_), 1);
        // The refused name leaves the definition without a usable one, so Ok right after it still
        // stays open. The accepted name is stored without the blanks around it.
        EXPECT_FALSE(def.SetName("Other")) << "another macro's name";
        EXPECT_EQ(def.Ok(), kDefinitionStaysOpen);
        EXPECT_TRUE(def.SetName("  Walk two  "));
        EXPECT_EQ(def.Work().name, "Walk two");

        def.ChooseType(kStepRecords);
        ASSERT_NE(pages.records, nullptr);
        EXPECT_EQ(def.ShownType(), kStepRecords);
        EXPECT_EQ(pages.records->contextNumber, kMacroBeingDefined);
        EXPECT_EQ(pages.records->contextName, "Walk two");
        EXPECT_EQ(def.Work().steps.size(), 2u) << "a type chosen in the last row adds an empty one";
        pages.records->option = 550;
        // Moving to another row is what stores the page's setting into the step. The page is
        // changed first and the step is checked after the move.
        ASSERT_TRUE(def.MoveToRow(1));
        EXPECT_EQ(def.Work().steps[0].option, 550u);
        EXPECT_EQ(def.Work().steps.size(), 3u) << "the trailing row below a filled one grows the macro";
        ASSERT_TRUE(def.MoveToRow(2));
        EXPECT_EQ(def.Work().steps.size(), 3u) << "below an empty row it does not";

        // Row 1 becomes Next; a refusing page is kept on Cancel.
        ASSERT_TRUE(def.MoveToRow(1));
        def.ChooseType(kStepRecords);
        pages.records->option = kRecordsNext;
        pages.records->incomplete = true;
        Answer(IDD_MSGBOX_OKCANCEL, IDCANCEL);
        // The page has already written kRecordsNext into the step when it refuses. With Cancel on
        // the question the definition stays on row 1 so that the user can complete the setting,
        // and the page keeps what was entered.
        EXPECT_FALSE(def.MoveToRow(0));
        EXPECT_EQ(def.CurrentRow(), 1u);
        pages.records->incomplete = false;
        ASSERT_TRUE(def.MoveToRow(2));
        EXPECT_EQ(def.Work().steps[1].option, kRecordsNext);

        // OK on the question empties a new macro's step.
        def.ChooseType(kStepRecords);
        pages.records->option = 560;
        pages.records->incomplete = true;
        Answer(IDD_MSGBOX_OKCANCEL, IDOK);
        ASSERT_TRUE(def.MoveToRow(0));
        // The step is new and has no stored form to go back to, so OK on the question makes it
        // empty. Compare the cancelled definition of an existing macro, where the stored step
        // returns.
        EXPECT_EQ(def.Work().steps[2].type, kStepEmpty);
        pages.records->incomplete = false;

        // The key is accepted here and sorted out when storing. Key 3 belongs to Other, which
        // keeps it, and the new macro ends up with no key.
        def.SetKey(3);  // taken by "Other"
        stored = def.Ok();
    }
    // Storing has made the edited copy the document's list. The old array_ must not be used any
    // more, so it is fetched again.
    array_ = MacArray(doc_);
    ASSERT_EQ(stored, 1);
    ASSERT_EQ(array_->Count(), 2);
    const Macro30* m = array_->At(1);
    EXPECT_EQ(m->name, "Walk two");
    EXPECT_EQ(m->index, 1);
    EXPECT_EQ(m->functionKey, 0) << "the key another macro has is dropped";
    ASSERT_EQ(m->steps.size(), 2u) << "empty steps are dropped";
    EXPECT_EQ(array_->At(0)->functionKey, 3);
    EXPECT_NE(doc_->changedFlags & 0x01, 0);
    EXPECT_EQ(RunByName("Walk two"), 0);
    // Going to the first record and then on by one ends on record 2. Both steps were therefore
    // stored with the right options and in the right order.
    EXPECT_EQ(Current(), 2);
}

TEST_F(MacroRunTest, ADefinitionCancelledPutsTheDocumentsMacrosBack) {
    Add("Other", {Records(550), Records(kRecordsNext)});
    // Kept as a pointer, since the test wants to see the very same list come back after Cancel and
    // not merely one with equal contents.
    AMacroArray* const before = array_;
    definition::Pages pages;
    {
        MacroDefinition def(doc_, 0, pages.Factory());
        EXPECT_FALSE(def.Changed());
        EXPECT_EQ(def.Work().steps.size(), 3u) << "a loaded macro ends with an empty step";
        EXPECT_TRUE(def.SetName("Other")) << "its own name";
        ASSERT_NE(pages.records, nullptr);
        EXPECT_EQ(pages.records->contextNumber, 0);
        pages.records->option = 560;
        // Leaving row 0 stores 560 in the working copy, and that makes the definition count as
        // changed. The document's own macro must still have 550 at the end.
        ASSERT_TRUE(def.MoveToRow(1));
        EXPECT_TRUE(def.Changed());

        // A refused step after the first goes back to its stored form.
        pages.records->option = 550;
        // The page writes 550 into the second step and then refuses. OK on the question takes this
        // back, and the step has kRecordsNext again, as it was when the macro was loaded.
        pages.records->incomplete = true;
        Answer(IDD_MSGBOX_OKCANCEL, IDOK);
        ASSERT_TRUE(def.MoveToRow(0));
        EXPECT_EQ(def.Work().steps[1].type, kStepRecords);
        EXPECT_EQ(def.Work().steps[1].option, kRecordsNext);

        Answer(IDD_MSGBOX_YESNO, IDNO);
        // Discarding changes needs a Yes. After No the copy is still in place and the definition
        // can go on. After Yes the call returns -1, which stands for nothing stored.
        EXPECT_EQ(def.Cancel(), kDefinitionStaysOpen);
        EXPECT_NE(MacArray(doc_), before);
        Answer(IDD_MSGBOX_YESNO, IDYES);
        EXPECT_EQ(def.Cancel(), -1);
    }
    EXPECT_EQ(MacArray(doc_), before);
    ASSERT_EQ(before->Count(), 1);
    EXPECT_EQ(before->At(0)->steps[0].option, 550u);
    EXPECT_EQ(before->At(0)->steps.size(), 2u);
}

TEST_F(MacroRunTest, TheStepGridNamesTheTypesAUserMayChoose) {
    EXPECT_EQ(MacStepTypeName(kStepRecords), "Records");
    EXPECT_EQ(MacStepTypeName(kStepExport), "Export");
    // These types have no name to offer, and 33 stands for a number outside the list. An empty
    // name keeps them out of the type column.
    for (int16_t type : std::initializer_list<int16_t>{kStepEmpty, kStepEnterFieldData, kStepInternetTools, kStepNew, 33})
        EXPECT_EQ(MacStepTypeName(type), "") << type;
    const auto choices = MacStepTypeChoices();
    EXPECT_TRUE(std::is_sorted(choices.begin(), choices.end()));
    std::vector<int> types;
    // The item data of a choice is the type plus kStepTypeNameBase, and the same sum is looked for
    // by ChooseType in the dialog tests. The choices come sorted by name, so the types are sorted
    // here before the lowest and the highest are compared.
    for (const auto& [name, data] : choices) types.push_back(data - kStepTypeNameBase);
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types.front(), kStepBrowse);
    EXPECT_EQ(types.back(), kStepSendKeys);
    EXPECT_EQ(std::count(types.begin(), types.end(), kStepImport), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), kStepOldFind), 0) << "the older Find has no name";
}

TEST_F(MacroRunTest, SwitchingMacrosInTheDefinitionAsksToKeepChangesAndDragsFollowTheCurrentStep) {
    Add("A", {Records(550)});
    Add("B", {Records(550), Records(560), Records(kRecordsNext)});
    array_->At(0)->functionKey = 2;
    definition::Pages pages;
    MacroDefinition def(doc_, -1, pages.Factory());
    // The name belongs to another macro, so the new one cannot be stored as it is. Switching away
    // then offers just two ways: stay and correct it, or lose it.
    def.SetName("A");
    def.ChooseType(kStepRecords);
    // A name another macro has cannot be kept: Cancel stays, OK discards.
    Answer(IDD_MSGBOX_OKCANCEL, IDCANCEL);
    EXPECT_FALSE(def.SwitchTo(1));
    EXPECT_EQ(def.Number(), kNoMacro);
    def.SetName("New");
    // With a free name the question has three answers, and Yes stores the new macro as number 2
    // before going to A. It was never run through Ok, which is why the count is checked here.
    Answer(IDD_MSGBOX_YESNOCANCEL, IDYES);
    ASSERT_TRUE(def.SwitchTo(0));
    EXPECT_EQ(def.Number(), 0);
    EXPECT_FALSE(def.Changed());
    EXPECT_EQ(MacGetCount(doc_), 3) << "the new macro was kept";
    ASSERT_EQ(MacArray(doc_)->At(2)->name, "New");
    EXPECT_EQ(MacArray(doc_)->At(2)->steps.size(), 1u);
    // Twelve function keys and the entry for no key. A's own key must be in the list, or the
    // dialog could not show what is set. For B the same key is left out, as A holds it.
    EXPECT_EQ(def.OfferedKeys().size(), 13u) << "its own key is offered";

    // Nothing changed: no question (Cancel would keep "A").
    Answer(IDD_MSGBOX_YESNOCANCEL, IDCANCEL);
    ASSERT_TRUE(def.SwitchTo(1));
    EXPECT_EQ(def.Work().name, "B");
    const std::vector<uint16_t> keys = def.OfferedKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 2), 0) << "A's key";
    EXPECT_EQ(keys.front(), 0);

    // Dragging: onto itself nothing moves; the current step follows.
    ASSERT_TRUE(def.MoveToRow(2));
    // The arguments are the first row, the row to insert before and the number of rows. The target
    // is counted before anything is taken out. Moving row 1 before row 1, or rows 0 and 1 before
    // row 2, leaves the order as it is, so both return false and do not count as a change.
    EXPECT_FALSE(def.MoveRows(1, 1, 1));
    EXPECT_FALSE(def.MoveRows(0, 2, 2)) << "right after the block";
    EXPECT_FALSE(def.Changed());
    // The rows are 550, 560, Next and the empty one, with Next as the current row 2. Moving row 0
    // before row 3 gives 560, Next, 550 and empty, so the current row becomes 1. The second move
    // puts Next in front and gives Next, 560, 550. The empty row stays last throughout.
    ASSERT_TRUE(def.MoveRows(0, 3, 1));
    EXPECT_EQ(def.CurrentRow(), 1u);
    EXPECT_EQ(def.Work().steps[def.CurrentRow()].option, kRecordsNext);
    ASSERT_TRUE(def.MoveRows(1, 0, 1));
    EXPECT_EQ(def.CurrentRow(), 0u);
    EXPECT_EQ(def.Work().steps[0].option, kRecordsNext);
    EXPECT_EQ(def.Work().steps.back().type, kStepEmpty);
    EXPECT_EQ(def.Ok(), 1);
    const Macro30* b = MacArray(doc_)->At(1);
    ASSERT_EQ(b->steps.size(), 3u);
    EXPECT_EQ(b->steps[0].option, kRecordsNext);
    EXPECT_EQ(b->steps[1].option, 560u);
    EXPECT_EQ(b->steps[2].option, 550u);
    array_ = MacArray(doc_);
}

// The definition dialog's window: the step grid, its type list and the name
// and key controls, driven as the user's clicks and typing reach them.
class DefineDialogTest : public MacrosDialogTest {
protected:
    void SetUp() override {
        MacrosDialogTest::SetUp();
        // MacDefinitionPages returns a reference to the factory the dialog uses. It is set to one
        // that makes the test's page and reset in TearDown, before pages_ is destroyed, since the
        // factory points into it.
        MacDefinitionPages() = pages_.Factory();
    }
    void TearDown() override {
        MacDefinitionPages() = nullptr;
        MacrosDialogTest::TearDown();
    }
    static HWND Grid(HWND d) { return GetDlgItem(d, kDefineGrid); }
    static int Rows(HWND d) { return static_cast<int>(SendMessageA(Grid(d), kTvgCount, 0, 0)); }
    // The row -1 asks for the current row without moving to another.
    static int GridRow(HWND d) { return static_cast<int>(SendMessageA(Grid(d), kTvgRow, static_cast<WPARAM>(-1), 0)); }
    static std::string Cell(HWND d, int row, int column) {
        std::string text;
        // Row and column travel together in one parameter, the row in the high half. The grid
        // writes into the string whose address is passed, which works because the message is sent
        // and not posted.
        SendMessageA(Grid(d), kTvgGetCellText, static_cast<WPARAM>(row << 16 | column), reinterpret_cast<LPARAM>(&text));
        return text;
    }
    // As the user clicking a cell of the step grid: the grid moves there
    // and tells the dialog, whose zero answer puts the cell back.
    static bool ClickRow(HWND d, int row) {
        HWND grid = Grid(d);
        const int before = GridRow(d);
        SendMessageA(grid, kTvgRow, static_cast<WPARAM>(row), 1);
        SendMessageA(grid, kTvgColumn, 0, 1);
        const LRESULT answer =
            SendMessageA(d, kTvgNoteCellChanged, reinterpret_cast<WPARAM>(grid), MAKELONG(0, row));
        if (answer == 0 && GridRow(d) == row) SendMessageA(grid, kTvgRow, static_cast<WPARAM>(before), 1);
        return answer != 0;
    }
    // As the user picking a type in the grid's type list.
    static bool ChooseType(HWND d, int16_t type) {
        // The type list is a child of the grid, but its notification goes to the dialog, so the
        // two handles must not be mixed up. Selecting by message does not notify, so the dialog is
        // told separately. The result says whether the type is in the list at all.
        HWND types = GetDlgItem(Grid(d), kDefineTypes);
        for (LRESULT i = 0, n = SendMessageA(types, CB_GETCOUNT, 0, 0); i < n; ++i) {
            if (SendMessageA(types, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != kStepTypeNameBase + type) continue;
            SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(kDefineTypes, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
            return true;
        }
        return false;
    }
    static platform::DialogStep TypeName(const std::string& name) {
        // The name is captured by value, because the step runs later, inside the dialog, when the
        // caller's string may be gone.
        return platform::DialogStep::Run([name](HWND d) {
            HWND names = GetDlgItem(d, kDefineName);
            SetWindowTextA(names, name.c_str());
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(kDefineName, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(names));
        });
    }
    static bool OkEnabled(HWND d) { return IsWindowEnabled(GetDlgItem(d, IDOK)) != 0; }
    definition::Pages pages_;
};

TEST_F(DefineDialogTest, ANewMacroIsBuiltInTheGridAndStoredWithOk) {
    Add("Other", {Records(550)});
    array_->At(0)->functionKey = 3;
    // The flags and numbers start with values opposite to those expected. If the dialog did not
    // open or a step did not run, the checks at the end fail instead of passing by accident.
    bool chosen = false, movedDown = false, okForOther = true, okForOwn = false;
    int rowsAtFirst = -1, rowsAfterType = -1, rowsAfterMove = -1, keys = -1;
    std::string typeShown, summary;
    platform::AnswerDialog(
        kMacroDefineDialog,
        {platform::DialogStep::Run([&](HWND d) {
             rowsAtFirst = Rows(d);
             keys = static_cast<int>(SendDlgItemMessageA(d, kDefineKey, CB_GETCOUNT, 0, 0));
             chosen = ChooseType(d, kStepRecords);
             rowsAfterType = Rows(d);
             typeShown = Cell(d, 0, 0);
             ASSERT_NE(pages_.records, nullptr);
             // Changed on the page after the type was chosen and before the row is left, since
             // leaving the row takes the setting over into the step and builds its summary.
             pages_.records->option = kRecordsNext;
             movedDown = ClickRow(d, 1);
             rowsAfterMove = Rows(d);
             summary = Cell(d, 0, 1);
         }),
         TypeName("Other"), platform::DialogStep::Run([&](HWND d) { okForOther = OkEnabled(d); }),
         TypeName(" Walk "), platform::DialogStep::Run([&](HWND d) { okForOwn = OkEnabled(d); }),
         platform::DialogStep::Press(IDOK)});
    // The call runs the dialog to its end with the answers registered above. They refer to the
    // locals of this test, which stay alive until it returns. The result is the number of the
    // stored macro, 1 here because Other has 0.
    const int stored = MacEditMacro(doc_, -1, nullptr);
    array_ = MacArray(doc_);
    EXPECT_EQ(rowsAtFirst, 1) << "a new macro shows its one empty step";
    EXPECT_EQ(keys, 12) << "no key and the eleven Other has not taken";
    EXPECT_TRUE(chosen);
    EXPECT_EQ(rowsAfterType, 2) << "a type chosen in the last row adds an empty one";
    EXPECT_EQ(typeShown, MacStepTypeName(kStepRecords));
    EXPECT_TRUE(movedDown);
    EXPECT_EQ(rowsAfterMove, 3) << "moving below a filled step adds another empty one";
    EXPECT_EQ(summary, "Next record") << "the stored step's summary beside its type";
    EXPECT_FALSE(okForOther) << "another macro's name";
    EXPECT_TRUE(okForOwn);
    ASSERT_EQ(stored, 1);
    ASSERT_EQ(array_->Count(), 2);
    EXPECT_EQ(array_->At(1)->name, "Walk");
    ASSERT_EQ(array_->At(1)->steps.size(), 1u) << "empty steps are dropped";
    EXPECT_EQ(array_->At(1)->steps[0].option, kRecordsNext);
    const int from = Current();
    EXPECT_EQ(RunByName("Walk"), 0);
    // Compared with the position before the run, since the macro moves by one record relative to
    // wherever the view happens to be.
    EXPECT_EQ(Current(), from + 1);
}

// Goes through both ways a row can be refused and both answers to the question about discarding.
// The answers are changed from inside the dialog steps, so that each question meets the one meant
// for it.
TEST_F(DefineDialogTest, ARefusedStepKeepsItsRowAndCancelPutsTheMacrosBack) {
    Add("Walk", {Records(550), Records(kRecordsNext)});
    AMacroArray* const before = array_;
    bool stayed = false, okMoves = false;
    int rowAfterRefusal = -1, rowAfterOk = -1, rowsAfterClear = -1;
    bool openAfterNo = false;
    Answer(IDD_MSGBOX_OKCANCEL, IDCANCEL);
    platform::AnswerDialog(
        kMacroDefineDialog,
        {platform::DialogStep::Run([&](HWND d) {
             ASSERT_NE(pages_.records, nullptr);
             pages_.records->incomplete = true;
             // The page refuses and the question is answered Cancel, so ClickRow reports failure
             // and the grid has to be on row 0 again. The second try answers OK, and the row is
             // left although the page still refuses.
             stayed = !ClickRow(d, 1);
             rowAfterRefusal = GridRow(d);
             Answer(IDD_MSGBOX_OKCANCEL, IDOK);
             okMoves = ClickRow(d, 1);
             rowAfterOk = GridRow(d);
             // Switched off so that the following Clear and Cancel are not held up by another
             // question about an incomplete step.
             pages_.records->incomplete = false;
         }),
         platform::DialogStep::Press(kDefineClear),
         platform::DialogStep::Run([&](HWND d) {
             rowsAfterClear = Rows(d);
             Answer(IDD_MSGBOX_YESNO, IDNO);
         }),
         platform::DialogStep::Press(IDCANCEL),
         platform::DialogStep::Run([&](HWND d) {
             openAfterNo = IsWindow(d) != 0;
             Answer(IDD_MSGBOX_YESNO, IDYES);
         }),
         platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), -1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(rowAfterRefusal, 0) << "Cancel on the question stays on the step";
    EXPECT_TRUE(okMoves);
    EXPECT_EQ(rowAfterOk, 1);
    // Clear leaves one row, the empty step that a macro without content still shows.
    EXPECT_EQ(rowsAfterClear, 1);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(Shown(kMsgStepIncomplete), 2);
    EXPECT_EQ(Shown(kMsgDiscardMacroChanges), 2);
    EXPECT_EQ(MacArray(doc_), before) << "Cancel puts the document's own list back";
    ASSERT_EQ(before->At(0)->steps.size(), 2u);
    EXPECT_EQ(before->At(0)->steps[0].option, 550u);
}

TEST_F(DefineDialogTest, TabInTheTypeColumnWalksTheRowsAndLeavesAtEitherEnd) {
    Add("Walk", {Records(550), Records(kRecordsNext)});
    std::vector<int> rows;
    bool leftToOk = false, leftToName = false;
    platform::AnswerDialog(kMacroDefineDialog,
                           {platform::DialogStep::Run([&](HWND d) {
                                const auto tab = [&](bool shift) {
                                    const LRESULT cell = MAKELONG(0, GridRow(d));
                                    // Tab in the grid is passed to the dialog as a notification
                                    // with the current cell, and the dialog decides where to go.
                                    // It is sent by hand with the shift state, so the test does
                                    // not depend on keyboard input reaching the grid.
                                    SendMessageA(d, kTvgNoteTab, shift ? 0x10 : 0, cell);
                                    rows.push_back(GridRow(d));
                                };
                                tab(false);
                                tab(false);  // into the trailing row: one more
                                tab(false);
                                tab(false);  // the last row: out to OK
                                leftToOk = GetFocus() == GetDlgItem(d, IDOK);
                                tab(true);
                                tab(true);
                                tab(true);
                                tab(true);  // row 0: out to the name
                                HWND name = GetDlgItem(d, kDefineName);
                                // The name control is a combo box, and the focus may be in the
                                // edit field inside it and not on the combo itself. Both count as
                                // having arrived.
                                leftToName = GetFocus() == name || IsChild(name, GetFocus());
                            }),
                            platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), -1);
    // Two steps and the trailing empty one give rows 0 to 2. Forward goes to 1, then to 2, where
    // another empty row is added, then to 3, and the fourth Tab stays on 3 while the focus leaves.
    // Backward goes 2, 1, 0, and the last one stays on 0.
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 3, 2, 1, 0, 0}));
    EXPECT_TRUE(leftToOk);
    EXPECT_TRUE(leftToName);
}

// Presses New in the Macros dialog, which opens the definition dialog on top of it. Nothing is
// typed there, so OK must be able to store the macro under the name that was proposed and with the
// step that was put in.
TEST_F(DefineDialogTest, NewInTheMacrosDialogOpensTheDefinitionWithAViewStep) {
    int rows = -1;
    std::string name;
    platform::AnswerDialog(kMacroDefineDialog, {platform::DialogStep::Run([&](HWND d) {
                                                    rows = Rows(d);
                                                    char text[64] = {};
                                                    GetDlgItemTextA(d, kDefineName, text, sizeof text);
                                                    name = text;
                                                }),
                                                platform::DialogStep::Press(IDOK)});
    Open({platform::DialogStep::Press(520)});
    EXPECT_EQ(rows, 2) << "the view step and the trailing empty one";
    array_ = MacArray(doc_);
    ASSERT_EQ(array_->Count(), 1);
    // The name is the one read from the dialog. The proposed text must have been a usable name, or
    // OK would not have stored anything.
    EXPECT_EQ(array_->At(0)->name, name);
    ASSERT_EQ(array_->At(0)->steps.size(), 1u);
    EXPECT_EQ(array_->At(0)->steps[0].type, kStepView);
}

// The definition dialog with the program's own step pages.
class StepPageTest : public DefineDialogTest {
protected:
    void SetUp() override {
        DefineDialogTest::SetUp();
        // Without a factory of the test's the dialog makes the program's own pages. This comes
        // after the parent's SetUp, which has just put its factory in.
        MacDefinitionPages() = nullptr;
    }
    // A control of the page that is shown.
    static HWND PageItem(HWND d, int id) {
        for (HWND child = GetWindow(d, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (IsWindowVisible(child) && GetDlgItem(child, id)) return GetDlgItem(child, id);
        return nullptr;
    }
    static bool RadioChecked(HWND d, int id) { return SendMessageA(PageItem(d, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // A control tells its page of a change, as the user's input would.
    static void Notify(HWND control, int code) {
        // Sent to the control's parent, which is the page and not the dialog. Setting a check or a
        // selection by message does not notify by itself, so tests call this where the page should
        // react at once.
        SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
    }
    // The combo's entry with the data is chosen by the user.
    static void Choose(HWND combo, LPARAM data) {
        // The entry is found by its data, a field id or a macro number, so the test does not
        // depend on the order or wording of the list. A value that is not offered is reported as a
        // failure, because carrying on silently would test the wrong choice.
        for (LRESULT i = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i)
            if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
                SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                Notify(combo, CBN_SELCHANGE);
                return;
            }
        ADD_FAILURE() << "no entry with data " << data;
    }
    // A new macro named `name` whose first step gets `type` and what `fill`
    // sets on its page (then a step of each of `more` with its defaults),
    // stored with OK; incomplete settings are answered OK, which empties
    // the step. The stored macro, and whether the page's settings were
    // taken.
    struct Defined {
        // Borrowed from the document's list as it stands after this definition. The next
        // definition may replace that list, so a result should be used before DefineOne is called
        // again.
        const Macro30* macro = nullptr;
        bool taken = false;
    };
    // Runs the whole dialog for one macro: name, type, page, further steps, OK. The page's
    // settings are stored when the row is left, which is why the last thing done is a move to the
    // following row. A refusal is answered OK, so the dialog does not hang, and shows up as
    // `taken` being false.
    Defined DefineOne(const char* name, int16_t type, const std::function<void(HWND)>& fill,
                      std::vector<int16_t> more = {}) {
        Answer(IDD_MSGBOX_OKCANCEL, IDOK);
        platform::AnswerDialog(kMacroDefineDialog, {TypeName(name), platform::DialogStep::Run([&](HWND d) {
                                                        ASSERT_TRUE(ChooseType(d, type));
                                                        fill(d);
                                                        for (int16_t t : more) {
                                                            // Leaving the filled row stores it and adds an empty
                                                            // one below, where the next type is chosen.
                                                            ClickRow(d, GridRow(d) + 1);
                                                            ChooseType(d, t);
                                                        }
                                                        ClickRow(d, GridRow(d) + 1);
                                                    }),
                                                    platform::DialogStep::Press(IDOK)});
        // Cleared right before the dialog runs, so that the count of refusals below is that of
        // this definition alone.
        shown.clear();
        const int stored = MacEditMacro(doc_, -1, nullptr);
        array_ = MacArray(doc_);
        Defined out;
        out.macro = array_->At(stored);
        // All the conditions are needed. A refused step is emptied and loses its type, but a
        // complete first step would still look right if a later one had been refused, and the
        // message count catches that.
        out.taken = out.macro && !out.macro->steps.empty() && out.macro->steps[0].type == type &&
                    Shown(kMsgStepIncomplete) == 0;
        return out;
    }
};

// Tries both ends of the range, the values just outside it and texts that are not plain numbers.
// The question is answered Cancel here, so a refused number leaves the dialog on the page, where
// the test corrects it and goes on.
TEST_F(StepPageTest, ATabStepTakesOneTo4000FieldsAndTheQuestionRefusesTheRest) {
    struct Case {
        const char* typed;
        bool stored;
    };
    const Case cases[] = {{"4000", true}, {"1", true}, {"0", false}, {"4001", false}, {"", false}, {"-3", false},
                          {"12x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bool moved = false, hadEdit = false;
        std::string shownAtFirst;
        Answer(IDD_MSGBOX_OKCANCEL, IDCANCEL);
        platform::AnswerDialog(kMacroDefineDialog,
                               {TypeName("Tabs"), platform::DialogStep::Run([&](HWND d) {
                                    ASSERT_TRUE(ChooseType(d, kStepTab));
                                    HWND edit = PageItem(d, 520);
                                    hadEdit = edit != nullptr;
                                    if (!edit) return;
                                    char text[16] = {};
                                    GetWindowTextA(edit, text, sizeof text);
                                    shownAtFirst = text;
                                    SetWindowTextA(edit, c.typed);
                                    moved = ClickRow(d, 1);
                                    // After a refusal the page still shows the bad number.
                                    // Replacing it by 7 lets OK store the macro, so the stored
                                    // value tells whether the typed number or the corrected one
                                    // was taken.
                                    if (!moved) SetWindowTextA(edit, "7");
                                }),
                                platform::DialogStep::Press(IDOK)});
        shown.clear();
        const int stored = MacEditMacro(doc_, -1, nullptr);
        array_ = MacArray(doc_);
        ASSERT_TRUE(hadEdit);
        EXPECT_EQ(shownAtFirst, "1") << "a new Tab step moves one field";
        EXPECT_EQ(moved, c.stored);
        EXPECT_EQ(Shown(kMsgStepIncomplete), c.stored ? 0 : 1);
        const Macro30* m = array_->At(stored);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->steps.size(), 1u);
        EXPECT_EQ(m->steps[0].type, kStepTab);
        EXPECT_EQ(m->steps[0].value, c.stored ? static_cast<uint32_t>(std::atoi(c.typed)) : 7u)
            << "a refused number stays on the page until it is mended";
        // The name Tabs is used again by the next case, and two macros cannot share one.
        MacDeleteMacros(doc_, {stored});
    }
}

// A new macro's first step gets `type`, its page is given `typed` in
// control `edit`, and the user moves on; whether the page let the move go.
struct TypedCase {
    int16_t type;
    int edit;
    const char* typed;
    bool stored;
};

// The other answer to the question than in the Tab test: OK gives the step up. The move then
// succeeds in every case, and what tells them apart is whether the question was shown and what the
// step holds afterwards. The number 99999999999 does not fit into 32 bits and must be refused, not
// cut down.
TEST_F(StepPageTest, TypedRecordNumbersAndKeysAreStoredOrRefused) {
    const TypedCase cases[] = {
        {kStepRecords, 600, "12", true},   {kStepRecords, 600, "0", false},
        {kStepRecords, 600, "abc", false}, {kStepRecords, 600, "", false},
        {kStepRecords, 600, "99999999999", false},
        {kStepSendKeys, 530, "{TAB}x", true}, {kStepSendKeys, 530, "", false},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(MacStepTypeName(c.type)) + " '" + c.typed + "'");
        bool moved = false, goToChosen = false;
        Answer(IDD_MSGBOX_OKCANCEL, IDOK);  // the refused step is emptied
        platform::AnswerDialog(kMacroDefineDialog,
                               {TypeName("Typed"), platform::DialogStep::Run([&](HWND d) {
                                    ASSERT_TRUE(ChooseType(d, c.type));
                                    HWND edit = PageItem(d, c.edit);
                                    ASSERT_NE(edit, nullptr);
                                    SetWindowTextA(edit, c.typed);
                                    goToChosen = c.type == kStepRecords && RadioChecked(d, 540);
                                    moved = ClickRow(d, 1);
                                }),
                                platform::DialogStep::Press(IDOK)});
        shown.clear();
        const int stored = MacEditMacro(doc_, -1, nullptr);
        array_ = MacArray(doc_);
        const Macro30* m = array_->At(stored);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(moved) << "the question's OK moves on";
        EXPECT_EQ(Shown(kMsgStepIncomplete), c.stored ? 0 : 1);
        if (c.type == kStepRecords && *c.typed) EXPECT_TRUE(goToChosen) << "typing a number chooses the move to it";
        // One step remains even for the refused cases. Empty steps are dropped when storing, but a
        // macro keeps at least this one.
        ASSERT_EQ(m->steps.size(), 1u);
        if (!c.stored) {
            EXPECT_EQ(m->steps[0].type, kStepEmpty) << "the refused step was emptied";
        } else {
            if (c.type == kStepRecords) {
                EXPECT_EQ(m->steps[0].option, 540u);
                EXPECT_EQ(m->steps[0].value, 12u);
            } else {
                EXPECT_EQ(m->steps[0].valueText.value_or(""), c.typed);
            }
        }
        MacDeleteMacros(doc_, {stored});
    }
}

TEST_F(StepPageTest, AViewStepOffersTheDocumentsViewsWithItsOwnChosen) {
    views::InstallFieldObjects();
    // The two views are named so that their order in the list is known. Beta is the one the step
    // refers to and stands second, so showing it cannot be confused with simply selecting the
    // first entry.
    for (const char* name : {"Alpha", "Beta"}) {
        HGLOBAL layout = views::LayoutCreate(doc_, views::kKindForm, nullptr);
        ASSERT_NE(layout, nullptr);
        views::LayoutSetName(layout, name);
    }
    MacStep view(kStepView);
    view.valueText = "Beta";
    view.option = 660;
    Add("Show Beta", {view});
    int entries = -1;
    std::string chosen;
    bool showChecked = false;
    platform::AnswerDialog(kMacroDefineDialog, {platform::DialogStep::Run([&](HWND d) {
                                                    HWND list = PageItem(d, 610);
                                                    ASSERT_NE(list, nullptr);
                                                    entries = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
                                                    char text[96] = {};
                                                    SendMessageA(list, LB_GETTEXT,
                                                                 static_cast<WPARAM>(SendMessageA(list, LB_GETCURSEL, 0, 0)),
                                                                 reinterpret_cast<LPARAM>(text));
                                                    chosen = text;
                                                    showChecked = RadioChecked(d, 660);
                                                    SendMessageA(list, LB_SETCURSEL, 0, 0);
                                                    // BM_SETCHECK changes one button and does not clear
                                                    // the others of its group as a click would. The old
                                                    // choice has to be unchecked by hand, or the page
                                                    // would find two buttons set.
                                                    SendMessageA(PageItem(d, 660), BM_SETCHECK, BST_UNCHECKED, 0);
                                                    SendMessageA(PageItem(d, 670), BM_SETCHECK, BST_CHECKED, 0);
                                                }),
                                                platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), 0);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(chosen, "Beta");
    EXPECT_TRUE(showChecked);
    const Macro30* m = MacArray(doc_)->At(0);
    ASSERT_EQ(m->steps.size(), 1u);
    // No notification was sent for the new selection or the radio buttons. The page must therefore
    // read its controls when the step is stored and not rely on having heard of each change.
    EXPECT_EQ(m->steps[0].valueText.value_or(""), "Alpha");
    EXPECT_EQ(m->steps[0].option, 670u);
}

TEST_F(StepPageTest, APageStepShowsAPageTheViewLacksAsItsFirstAndAChosenNumberMovesToIt) {
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(layout, nullptr);
    const uint16_t pages = layout->pageCount;
    // The form is given three pages for the test. The old count is put back before the checks, so
    // it is restored even when one of them fails.
    layout->pageCount = 3;
    MacStep beyond(kStepPage), odd(kStepPage);
    // Two steps that do not fit the view: one goes to page 7 of three, and the other has an option
    // the page does not know. The dialog must show something sensible for both.
    beyond.option = 540;
    beyond.value = 7;
    odd.option = 777;
    Add("Pages", {beyond, odd});
    std::string shownPage, summary;
    int entries = -1;
    bool numberedAtFirst = false, oddShowsFirst = false;
    const auto click = [](HWND control, int code) {
        SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
    };
    platform::AnswerDialog(kMacroDefineDialog, {platform::DialogStep::Run([&](HWND d) {
                                                    HWND combo = PageItem(d, 550);
                                                    ASSERT_NE(combo, nullptr);
                                                    entries = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
                                                    char text[16] = {};
                                                    GetWindowTextA(combo, text, sizeof text);
                                                    shownPage = text;
                                                    numberedAtFirst = RadioChecked(d, 540);
                                                    // First page is selected on purpose before a number
                                                    // is picked. Picking the number has to switch the
                                                    // choice back, and this is what the stored option
                                                    // 540 proves. Entry 2 of the combo is the third one,
                                                    // so the page stored is 3.
                                                    SendMessageA(PageItem(d, 500), BM_SETCHECK, BST_CHECKED, 0);
                                                    click(PageItem(d, 500), BN_CLICKED);
                                                    SendMessageA(combo, CB_SETCURSEL, 2, 0);
                                                    click(combo, CBN_SELCHANGE);
                                                    ClickRow(d, 1);
                                                    summary = Cell(d, 0, 1);
                                                    // Read after the click on row 1, so these are the
                                                    // buttons for the step with option 777. Storing it
                                                    // changes that option to 500, the move that was
                                                    // shown.
                                                    oddShowsFirst = RadioChecked(d, 500) && !RadioChecked(d, 540);
                                                }),
                                                platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), 0);
    layout->pageCount = pages;
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(shownPage, "1") << "page 7 of three";
    EXPECT_EQ(summary, "Page 3");
    EXPECT_TRUE(numberedAtFirst);
    EXPECT_TRUE(oddShowsFirst) << "an unknown move shows as the first page";
    const Macro30* m = MacArray(doc_)->At(0);
    ASSERT_EQ(m->steps.size(), 2u);
    EXPECT_EQ(m->steps[0].option, 540u) << "choosing a number chose the move to it";
    EXPECT_EQ(m->steps[0].value, 3u);
    EXPECT_EQ(m->steps[1].option, 500u);
}

// Walks down the rows of one macro. At each row it notes what the page shows and changes some of
// them, and going to the next row stores the change. On the zoom and edit pages the button ids are
// 500 plus ten times the option, so option 5 is button 550, and choosing 570 stores 7.
TEST_F(StepPageTest, ChoicePagesShowTheStoredOptionAndStoreTheChosenOne) {
    MacStep zoom(kStepZoom), edit(kStepEdit), close(kStepClose), save(kStepSave);
    zoom.option = 5;
    edit.option = 3;
    close.option = 1;
    save.option = 2;  // any option but 0 saves under a new name
    Add("Views", {zoom, edit, close, save, MacStep(kStepPreview)});
    std::vector<bool> loaded;
    platform::AnswerDialog(kMacroDefineDialog,
                           {platform::DialogStep::Run([&](HWND d) {
                                loaded.push_back(RadioChecked(d, 550));
                                SendMessageA(PageItem(d, 550), BM_SETCHECK, BST_UNCHECKED, 0);
                                SendMessageA(PageItem(d, 570), BM_SETCHECK, BST_CHECKED, 0);
                                ClickRow(d, 1);
                                loaded.push_back(RadioChecked(d, 530));
                                ClickRow(d, 2);
                                loaded.push_back(RadioChecked(d, 510));
                                SendMessageA(PageItem(d, 510), BM_SETCHECK, BST_UNCHECKED, 0);
                                ClickRow(d, 3);
                                loaded.push_back(RadioChecked(d, 510));
                                ClickRow(d, 4);
                                // Control 510 is present on the two pages before this one. Not
                                // finding it shows that the page of the Save step is no longer
                                // visible once the Preview step is reached.
                                loaded.push_back(PageItem(d, 510) == nullptr);
                            }),
                            platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), 0);
    EXPECT_EQ(loaded, (std::vector<bool>{true, true, true, true, true}));
    const Macro30* m = MacArray(doc_)->At(0);
    ASSERT_EQ(m->steps.size(), 5u);
    EXPECT_EQ(m->steps[0].option, 7u) << "25 %";
    EXPECT_EQ(m->steps[1].option, 3u);
    EXPECT_EQ(m->steps[2].option, 0u) << "the box cleared";
    // Any option other than 0 checks the same box, and the box is stored as 1. The 2 in the
    // original step therefore becomes 1 just by passing through the page.
    EXPECT_EQ(m->steps[3].option, 1u) << "shown as Save as, stored as such";
    EXPECT_EQ(m->steps[4].type, kStepPreview);
}

// The pages that reach outside the document, against the recording
// xdg-open.
class StepPageFilesTest : public StepPageTest, protected RecordingPrograms {
protected:
    void SetUp() override {
        StepPageTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The name gives the document a folder, which the Delete step needs in order to find
        // gone.txt, a name without a path.
        std::snprintf(doc_->name, sizeof doc_->name, "%s/PEOPLE.vlm", data_.c_str());
        InstallPrograms(root);
    }
    void TearDown() override {
        RestorePath();
        StepPageTest::TearDown();
    }
};

// Defines each of the three steps on its page and then runs it, so that page and run are checked
// to agree on the meaning of what is stored.
TEST_F(StepPageFilesTest, DialDeleteAndOpenStepsWrittenByTheirPagesRunOnTheRecord) {
    // Dial: the field chosen on the page; the first record's age is dialed.
    const Defined dial = DefineOne("Call", kStepDial, [&](HWND d) { Choose(PageItem(d, 410), Id("AGE")); });
    ASSERT_TRUE(dial.taken);
    EXPECT_EQ(dial.macro->steps[0].value, Id("AGE"));
    EXPECT_EQ(RunByName("Call"), 0);
    std::vector<std::string> started = Started("xdg-open", 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], "tel:35\n");
    ClearLogs();

    // Open: typing a name chooses the file; its path reaches xdg-open.
    const std::string path = data_ + "/PEOPLE.DBF";
    bool fileChosen = false;
    const Defined open = DefineOne("Show", kStepOpen, [&](HWND d) {
        fileChosen = RadioChecked(d, 510);
        SetWindowTextA(PageItem(d, 448), path.c_str());
        // The variable is used for two readings. It first holds the state before typing and then
        // becomes true only if the button was off before and is on afterwards. A page that had the
        // file choice set from the start would fail here.
        fileChosen = !fileChosen && RadioChecked(d, 510);
    });
    ASSERT_TRUE(open.taken);
    EXPECT_TRUE(fileChosen) << "a new Open step opens a document until a name is typed";
    EXPECT_EQ(open.macro->steps[0].option & 1, 1u);
    EXPECT_EQ(RunByName("Show"), 0);
    started = Started("xdg-open", 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], path + "\n");
    EXPECT_FALSE(DefineOne("Nowhere", kStepOpen, [&](HWND d) { SetWindowTextA(PageItem(d, 448), "<<7777>>"); }).taken)
        << "a reference to no field";

    // Delete: focusing the name chooses a file; an empty name or one with a
    // reference to no field is refused.
    const struct Case {
        const char* typed;
        bool taken;
    } cases[] = {{"", false}, {"<<7777>>.txt", false}, {"gone.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string victim = data_ + "/gone.txt";
        std::ofstream(victim) << "x";
        bool fileChosen = false;
        const Defined del = DefineOne("Remove", kStepDelete, [&](HWND d) {
            // Putting the focus into the name field is enough to choose a file. The button is read
            // before anything is typed, so the effect is that of the focus alone.
            Notify(PageItem(d, 448), EN_SETFOCUS);
            fileChosen = RadioChecked(d, 520);
            SetWindowTextA(PageItem(d, 448), c.typed);
            SendMessageA(PageItem(d, 452), BM_SETCHECK, BST_CHECKED, 0);
        });
        EXPECT_TRUE(fileChosen);
        EXPECT_EQ(del.taken, c.taken);
        if (c.taken) {
            // Bit 2 comes from choosing a file and bit 4 from the box 452 that was checked. With
            // bit 4 set the run deletes the file without a question, for which no answer has been
            // prepared.
            EXPECT_EQ(del.macro->steps[0].option, 2u | 4u);
            EXPECT_EQ(RunByName("Remove"), 0);
            EXPECT_NE(access(victim.c_str(), F_OK), 0);
        }
        // A refused definition is stored too, with its step emptied, so the macro has to be
        // removed in either case before the next one takes the name.
        MacDeleteMacros(doc_, {array_->FindByName("Remove")});
    }
}

// Saves a macro made in the dialog and lets an independent script read the file. This catches
// errors that reading the document back with the program's own code would hide, since writing and
// reading could be wrong in the same way.
TEST_F(StepPageFilesTest, AMacroDefinedInTheWindowIsSavedAsTheRecordTablesGiveIt) {
    // The script needs this Python module. Trying to import it first turns a missing module into a
    // skipped test instead of a failure.
    if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile missing";
    const std::string greeting = "Hi " + Ref("NAME");
    const Defined greet = DefineOne("Greet", kStepMessage, [&](HWND d) {
        SetWindowTextA(PageItem(d, 500), "Hello");
        SetWindowTextA(PageItem(d, 510), greeting.c_str());
        SetWindowTextA(PageItem(d, 560), "Go");
        SendMessageA(PageItem(d, 590), CB_SETCURSEL, 1, 0);
    }, {kStepRecords});
    ASSERT_TRUE(greet.taken);
    ASSERT_EQ(docio::SaveDocument(doc_, nullptr, nullptr), 0);
    const std::string command = "/usr/bin/python3 " + test_paths::Path("MACRO_CHECKER") + " check '" + doc_->name + "'";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string lines;
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof chunk, out)) lines.append(chunk, n);
    // The exit status of the script comes from pclose, and what the script printed is shown when
    // it is not 0.
    EXPECT_EQ(pclose(out), 0) << lines;
    // The expected line holds the first button's caption and the code of the stop entry, 32558,
    // then -1 for the second button, which has none. Title and text follow. The second step shows
    // option 510, which is what a Records step has when nothing is changed on its page.
    EXPECT_NE(lines.find("macro Greet index 0 flags 0x0 key 0: 15:buttons Go//32558/-1:Hello|" + greeting +
                         " ; 10:option 510\n"),
              std::string::npos)
        << lines;
}

TEST_F(StepPageTest, AMessageStepShowsTheRecordsValueAndItsButtonsFixedEntriesStoreTheirCodes) {
    std::string defaultTitle, fixed0, fixed1;
    // Returns a function that fills in the page, so one body serves for both macros. Position and
    // caption are captured by value because the returned function runs later, inside the dialog.
    const auto fill = [&](int position, const char* caption) {
        return [&, position, caption](HWND d) {
            char text[64] = {};
            GetWindowTextA(PageItem(d, 500), text, sizeof text);
            defaultTitle = text;
            HWND button1 = PageItem(d, 590);
            SendMessageA(button1, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
            fixed0 = text;
            SendMessageA(button1, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
            fixed1 = text;
            SetWindowTextA(PageItem(d, 510), ("Hello " + Ref("NAME")).c_str());
            SetWindowTextA(PageItem(d, 560), caption);
            SendMessageA(button1, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
        };
    };
    const Defined stop = DefineOne("Stop", kStepMessage, fill(1, "Stop"));
    ASSERT_TRUE(stop.taken);
    EXPECT_EQ(defaultTitle, app::UtilLoadText(8301));
    EXPECT_EQ(fixed0, app::UtilLoadText(15));
    EXPECT_EQ(fixed1, app::UtilLoadText(14));
    const MacStep& step = stop.macro->steps[0];
    ASSERT_NE(step.message, nullptr);
    EXPECT_EQ(step.message->button1, "Stop");
    // The first two entries of a button's list are fixed and are not macros. Position 1 is stored
    // as the code that stops the run and position 0 as the code for doing nothing. The macros of
    // the document come after them.
    EXPECT_EQ(step.message->macro1, kMessageStopMacro);
    EXPECT_EQ(step.message->macro2, kNoMacro) << "the second button's combo had no choice";
    const Defined nothing = DefineOne("Nothing", kStepMessage, fill(0, ""));
    ASSERT_TRUE(nothing.taken);
    EXPECT_EQ(nothing.macro->steps[0].message->macro1, kMessageDoNothing);

    std::vector<std::string> texts, buttons;
    const auto read = platform::DialogStep::Run([&](HWND box) {
        char text[512] = {};
        GetDlgItemTextA(box, IDC_MSGBOX_TEXT, text, sizeof text);
        texts.push_back(text);
        GetDlgItemTextA(box, IDOK, text, sizeof text);
        buttons.push_back(text);
    });
    for (const char* name : {"Stop", "Nothing"}) {
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {read, platform::DialogStep::Press(IDOK)});
        // The result is 0 even for the button that stops the run. The box is the macro's last
        // step, so there is no further step before which the stop would be noticed.
        EXPECT_EQ(RunByName(name), 0);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Hello Person 01");
    EXPECT_EQ(buttons[0], "Stop");
    EXPECT_FALSE(buttons[1].empty()) << "a button without a caption keeps the box's own";
    // The Stop button left the flag set. It is cleared so that nothing after this is stopped by
    // it.
    DlgStopFlag() = false;
    EXPECT_FALSE(DefineOne("Bad", kStepMessage, [&](HWND d) { SetWindowTextA(PageItem(d, 500), "<<7777>>"); }).taken);
}

TEST_F(StepPageTest, RunStepsNeedAMacroOnlyForActionsThatRunOneAndAConditionThatIsTrueOrFalse) {
    const int next = Add("Next", {Records(kRecordsNext)});
    struct Case {
        const char* condition;  // null: the plain run of Next, coming back
        LPARAM thenAction;
        bool withMacro;
        bool taken;
    };
    // The first four rows are complete. The next two name an action that runs a macro but give
    // none. The last two have a condition that does not compile, and one that compiles but gives a
    // number where true or false is needed.
    const Case cases[] = {
        {nullptr, 0, true, true},
        {"AGE > 30", kRunAndReturn, true, true},
        {"AGE > 30", kRunContinue, false, true},
        {"AGE > 30", kRunStop, false, true},
        {"AGE > 30", kRunNoReturn, false, false},
        {"AGE > 30", kRunAndReturn, false, false},
        {"AGE +", kRunContinue, false, false},
        {"AGE + 1", kRunContinue, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition ? c.condition : "plain");
        const Defined run = DefineOne("Cond", kStepRun, [&](HWND d) {
            if (!c.condition) {
                // The plain form has its own list of macros and its own box for coming back. The
                // conditional form uses other controls, which is why the two are filled in
                // separately.
                Choose(PageItem(d, 500), next);
                SendMessageA(PageItem(d, 560), BM_SETCHECK, BST_CHECKED, 0);
                return;
            }
            SetWindowTextA(PageItem(d, 107), c.condition);
            Choose(PageItem(d, 600), c.thenAction);
            if (c.withMacro) Choose(PageItem(d, 620), next);
        });
        EXPECT_EQ(run.taken, c.taken);
        if (run.taken && c.withMacro) {
            const int from = Current();
            EXPECT_EQ(RunByName("Cond"), 0);
            // Next moves by one record, so the change in position shows that the condition was
            // evaluated and the chosen macro was really run. For the rows that just continue or
            // stop there is nothing to see and the run is left out.
            EXPECT_EQ(Current(), from + 1) << "Next ran: the first record's age is over 30";
        }
        MacDeleteMacros(doc_, {array_->FindByName("Cond")});
    }
    // A new macro that runs itself names the macro being defined until it
    // is stored.
    const Defined self = DefineOne("Self", kStepRun, [&](HWND d) { Choose(PageItem(d, 500), kMacroBeingDefined); });
    ASSERT_TRUE(self.taken);
    // While a macro is being defined it has no number, and a step that runs it holds a
    // placeholder. Storing must replace the placeholder by the number the macro gets, or the Run
    // step would lead nowhere.
    EXPECT_EQ(static_cast<int16_t>(self.macro->steps[0].Value1()), array_->FindByName("Self"));
}

TEST_F(StepPageTest, ASetStepWrittenByItsPageStoresTheFormulasValue) {
    const Defined set = DefineOne("Rename", kStepSet, [&](HWND d) {
        Choose(PageItem(d, 410), Id("CITY"));
        SetWindowTextA(PageItem(d, 149), "'Oslo'");
    }, {kStepRecords});
    ASSERT_TRUE(set.taken);
    EXPECT_EQ(set.macro->steps[0].value, Id("CITY"));
    EXPECT_EQ(RunByName("Rename"), 0);
    const std::vector<std::string> rows = Read();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "1|Person 01|Oslo|35");
    // The closing quote is missing, so the formula does not compile and the page refuses the step.
    EXPECT_FALSE(DefineOne("Broken", kStepSet, [&](HWND d) {
                     Choose(PageItem(d, 410), Id("CITY"));
                     SetWindowTextA(PageItem(d, 149), "'Oslo");
                 }).taken);
}

// The menu editor as the user answers it: the new set is named "Orders".
int NamingEditor(app::MenuMap*, app::AMenuList* set, const std::string&, int, const app::AMenuList*) {
    set->SetName("Orders");
    return IDOK;
}

TEST_F(StepPageTest, TheMenuSwitchPageEditsMenusInDesignAndItsStepSwitchesTheView) {
    // The built-in menus store their strings' ids, the document's own none.
    auto* own = new app::AMenuList;
    own->SetName("Mine");
    app::MenuMapStore(app::DocNewNameMap(doc_), own);
    // The built-in menus are named by texts of the program, which depend on its language. Their
    // text ids are therefore stored in the option alongside the name. A menu of the document has
    // no such id and gets 0.
    const struct Case {
        std::string name;
        uint32_t option;
    } cases[] = {{app::UtilLoadText(309), 309u}, {app::UtilLoadText(177), 177u}, {"Mine", 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.name.empty());
        bool editOffered = true;
        const Defined menu = DefineOne("Menus", kStepMenuSwitch, [&](HWND d) {
            editOffered = IsWindowEnabled(PageItem(d, 410)) != 0;
            HWND menus = PageItem(d, 400);
            // The search starts at -1, which is before the first entry. A name that is not in the
            // list gives a negative result, which clears the selection, and the check on the
            // stored name would then fail.
            SendMessageA(menus, CB_SETCURSEL,
                         static_cast<WPARAM>(SendMessageA(menus, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                          reinterpret_cast<LPARAM>(c.name.c_str()))),
                         0);
        });
        ASSERT_TRUE(menu.taken);
        EXPECT_FALSE(editOffered) << "menus are edited in design only";
        EXPECT_EQ(menu.macro->steps[0].valueText.value_or(""), c.name);
        EXPECT_EQ(menu.macro->steps[0].option, c.option);
        MacDeleteMacros(doc_, {array_->FindByName("Menus")});
    }

    // In design, 410 runs the menu sets dialog through the main window's
    // command; the set made there is offered and the chosen name stays.
    app::CommandServices& commands = app::CommandNeighbours();
    app::InstallNamedItemsCommand();
    const app::MenuSetEditorRunner before = app::MenuSetInstallEditor(&NamingEditor);
    platform::AnswerDialog(app::kMenuSetsDialog, {platform::DialogStep::Press(app::kMenuSetsNew),
                                                  platform::DialogStep::Press(IDOK)});
    // The button for editing menus is enabled in design mode alone. The mode is taken off again
    // before the macro is run further down, as a run in design mode does nothing.
    view_->mode |= app::kModeDesign;
    bool editOffered = false, keptChoice = false, madeOffered = false;
    const Defined menu = DefineOne("Orders menu", kStepMenuSwitch, [&](HWND d) {
        editOffered = IsWindowEnabled(PageItem(d, 410)) != 0;
        HWND menus = PageItem(d, 400);
        SendMessageA(menus, CB_SETCURSEL,
                     static_cast<WPARAM>(SendMessageA(menus, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>("Mine"))),
                     0);
        // The click opens the menu sets dialog and returns once it has been answered. The list is
        // filled anew by then, so the lines after it look at the refreshed contents.
        Notify(PageItem(d, 410), BN_CLICKED);
        char chosen[64] = {};
        SendMessageA(menus, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageA(menus, CB_GETCURSEL, 0, 0)),
                     reinterpret_cast<LPARAM>(chosen));
        // Mine was chosen before the list was filled again and has to be chosen still, although
        // its position may have changed with the new set added.
        keptChoice = std::string(chosen) == "Mine";
        const LRESULT made =
            SendMessageA(menus, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Orders"));
        madeOffered = made >= 0;
        SendMessageA(menus, CB_SETCURSEL, static_cast<WPARAM>(made), 0);
    });
    view_->mode &= ~app::kModeDesign;
    app::MenuSetInstallEditor(before);
    app::InstallCommandServices(&commands);
    ASSERT_TRUE(menu.taken);
    EXPECT_TRUE(editOffered);
    EXPECT_TRUE(keptChoice);
    EXPECT_TRUE(madeOffered);
    EXPECT_EQ(menu.macro->steps[0].valueText.value_or(""), "Orders");

    // The run gives the view the menu.
    EXPECT_EQ(RunByName("Orders menu"), 0);
    const char* shownMenu = app::Neighbour().views->LayoutMenuName(app::CurrentView().layout);
    EXPECT_STREQ(shownMenu ? shownMenu : "", "Orders");
    // Releases the menus made here, both Mine and the one made through the dialog, from the
    // document.
    app::DocMenuMapFree(doc_);
}

TEST_F(StepPageTest, MenuSwitchAndFindPagesStoreTheirChoices) {
    // The reduced menu's name stores its string's id.
    const Defined menu = DefineOne("Menus", kStepMenuSwitch, [&](HWND d) {
        HWND menus = PageItem(d, 400);
        SendMessageA(menus, CB_SETCURSEL,
                     static_cast<WPARAM>(SendMessageA(menus, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(app::UtilLoadText(177).c_str()))),
                     0);
    });
    ASSERT_TRUE(menu.taken);
    EXPECT_EQ(menu.macro->steps[0].valueText.value_or(""), app::UtilLoadText(177));
    EXPECT_EQ(menu.macro->steps[0].option, 177u);

    // Two named finds; choosing one chooses the stored-find radio.
    uint16_t finds[2] = {};
    for (int i = 0; i < 2; ++i) {
        finds[i] = finds::FindNewSlot(doc_, false);
        ASSERT_NE(finds[i], 0);
        // A reference is taken on each find so that it is kept in use while no step refers to it
        // yet.
        finds::FindAddRef(doc_, finds[i]);
        finds::FindCopyName(finds::FindAt(doc_, finds[i])->name, i == 0 ? "Adults" : "Denver");
    }
    const int nobody = Add("Nobody", {Records(kRecordsNext)});
    bool storedChosen = false;
    const Defined named = DefineOne("Named", kStepFind, [&](HWND d) {
        Choose(PageItem(d, 600), finds[1]);
        storedChosen = RadioChecked(d, 500);
        // The box switches on the macro to run when nothing is found, and the list beside it says
        // which one. Both have to be set for the number to be stored.
        SendMessageA(PageItem(d, 570), BM_SETCHECK, BST_CHECKED, 0);
        Choose(PageItem(d, 580), nobody);
    });
    ASSERT_TRUE(named.taken);
    EXPECT_TRUE(storedChosen);
    // The option has two halves: what to do and which stored find to use. The macro for an empty
    // result sits in the low half of `extra`, apart from both.
    EXPECT_EQ(named.macro->steps[0].Option1(), kFindRunNamed);
    EXPECT_EQ(named.macro->steps[0].Option2(), finds[1]);
    EXPECT_EQ(static_cast<int16_t>(named.macro->steps[0].extra & 0xFFFF), nobody);
    // Find again keeps no macro for finding nothing, even with the box set.
    const Defined again = DefineOne("Again", kStepFind, [&](HWND d) {
        // The preset choice is switched off and Find again switched on, by hand, as setting one
        // button does not clear the other. The box and the macro list are filled in as before, to
        // show that they are ignored for this choice.
        SendMessageA(PageItem(d, 590), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(PageItem(d, 520), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(PageItem(d, 570), BM_SETCHECK, BST_CHECKED, 0);
        Choose(PageItem(d, 580), nobody);
    });
    ASSERT_TRUE(again.taken);
    EXPECT_EQ(again.macro->steps[0].Option1(), 520);
    EXPECT_EQ(static_cast<int16_t>(again.macro->steps[0].extra & 0xFFFF), kNoMacro);
    // The stored find is chosen as the action, but no find is picked from the list. The step could
    // not be run that way and is refused.
    EXPECT_FALSE(DefineOne("None", kStepFind, [&](HWND d) {
                     SendMessageA(PageItem(d, 590), BM_SETCHECK, BST_UNCHECKED, 0);
                     SendMessageA(PageItem(d, 500), BM_SETCHECK, BST_CHECKED, 0);
                 }).taken)
        << "the stored find chosen without a find";
}

TEST_F(StepPageTest, StepsWhoseSettingsAreMadeElsewhereAskOrUseTheSettingsTheyKeep) {
    // The step comes with settings it keeps, and bit 0 of the option says that they are to be
    // used. The page must then show that choice and allow the settings to be changed.
    MacStep print(kStepPrint);
    print.option = 1;
    print.print = std::make_unique<MacPrintSettings>();
    Add("Print", {print});
    bool keptShown = false, setupOffered = false;
    platform::AnswerDialog(kMacroDefineDialog, {platform::DialogStep::Run([&](HWND d) {
                                                    keptShown = RadioChecked(d, 510) && !RadioChecked(d, 500);
                                                    setupOffered = IsWindowEnabled(PageItem(d, 520)) != 0;
                                                    SendMessageA(PageItem(d, 510), BM_SETCHECK, BST_UNCHECKED, 0);
                                                    SendMessageA(PageItem(d, 500), BM_SETCHECK, BST_CHECKED, 0);
                                                    ClickRow(d, 1);
                                                }),
                                                platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), 0);
    array_ = MacArray(doc_);
    EXPECT_TRUE(keptShown);
    EXPECT_TRUE(setupOffered);
    const Macro30* m = MacArray(doc_)->At(0);
    ASSERT_EQ(m->steps.size(), 1u);
    EXPECT_EQ(m->steps[0].option & 1, 0u);
    // Switching to asking clears just the bit. The settings are left in the step, so going back to
    // them later does not mean entering them again.
    EXPECT_NE(m->steps[0].print, nullptr) << "the kept settings stay with the step";
    std::vector<UINT> seen;
    // With recording on, the print command is noted by ChildProc and not carried out, so no print
    // dialog opens. One command in the list means that the step went the way of the ordinary Print
    // command.
    recorded = &seen;
    EXPECT_EQ(RunByName("Print"), 0);
    recorded = nullptr;
    EXPECT_EQ(seen, (std::vector<UINT>{app::kCmdPrint})) << "the step asks through the print dialog";
    // An export step that is to use settings it does not have is refused.
    for (const int16_t type : {kStepExport, kStepImport, kStepSort}) {
        SCOPED_TRACE(MacStepTypeName(type));
        // The two radio buttons are next to each other, and the one for asking has an id lower by
        // 10. They are numbered differently on the Sort page, which is why the id is worked out
        // from the type.
        const int kept = type == kStepSort ? 410 : 420;
        EXPECT_FALSE(DefineOne("Kept", type, [&](HWND d) {
                         SendMessageA(PageItem(d, kept - 10), BM_SETCHECK, BST_UNCHECKED, 0);
                         SendMessageA(PageItem(d, kept), BM_SETCHECK, BST_CHECKED, 0);
                     }).taken);
        // A step left as the page presents it asks when it is run and is complete as it stands.
        // Both macros are deleted, so the names are free for the next type.
        EXPECT_TRUE(DefineOne("Asks", type, [](HWND) {}).taken);
        MacDeleteMacros(doc_, {array_->FindByName("Kept")});
        MacDeleteMacros(doc_, {array_->FindByName("Asks")});
    }
}

// What a command writes to its standard output.
std::string RunText(const std::string& command) {
    std::string text;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return text;
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof chunk, out)) text.append(chunk, n);
    pclose(out);
    return text;
}

// The "PDF file" printer (the only one: `lpstat` lists none) is the
// default, and the view prints its pages.
class PrintStepTest : public StepPageTest, protected RecordingPrograms {
protected:
    void SetUp() override {
        StepPageTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        InstallPrograms(root);
        std::ofstream(bin_ + "/lpstat") << "#!/bin/sh\nexit 0\n";
        chmod((bin_ + "/lpstat").c_str(), 0755);
        views::InstallFieldObjects();
        views::InstallViewPrinting();
        // A device context made for another printer may still be held from before. It is released
        // first, so that the next one is made for the default printer set below.
        app::PrintReleaseReferenceDC();
        app::PrintInstallRefresh();
        // The default printer is written as name, driver and port, separated by commas. The
        // refresh after it makes the program read the entry again, so it has to come last.
        WriteProfileStringA("windows", "device", "PDF file,winspool,FILE:");
        app::PrintRefreshDefaultPrinter(1);
    }
    void TearDown() override {
        // Undoes what SetUp installed, from the device context to the page printer, before the
        // parent takes the window and the document down.
        app::PrintReleaseReferenceDC();
        app::InstallPrinterRefresh({});
        app::InstallPrintLayoutServices(nullptr);
        views::InstallPanePagePrinter(nullptr);
        RestorePath();
        StepPageTest::TearDown();
    }
};

TEST_F(PrintStepTest, PrintSetupKeepsTheDialogsChoiceAndTheFileAndTheStepPrintsTheRecordsThere) {
    // The step's kept printer is gone: the dialog fails once and runs again
    // on the current printer.
    MacStep print(kStepPrint);
    print.option = 1;
    print.print = std::make_unique<MacPrintSettings>();
    HGLOBAL ghost = app::PrintMakeDevNames(app::PrinterName{"ghost", "winspool", "LPT1:"});
    // The step keeps the names as plain bytes and not as a global handle. The block is copied and
    // can be freed at once, and the step does not depend on its lifetime.
    print.print->deviceNames = app::GlobalBlockBytes(ghost);
    GlobalFree(ghost);
    Add("Printed", {print});
    const std::string pdf = data_ + "/printed.pdf";
    std::string printerShown, allChoice;
    // A form prints from the one-page template.
    for (int dialog : {app::kPrintTemplate, app::kPrintTemplateOnePage})
        platform::AnswerDialog(dialog, {platform::DialogStep::Run([&](HWND d) {
                                            char text[64] = {};
                                            GetDlgItemTextA(d, 1139, text, sizeof text);
                                            printerShown = text;
                                            GetDlgItemTextA(d, 1056, text, sizeof text);
                                            allChoice = text;
                                        }),
                                        platform::DialogStep::Check(1040, BST_CHECKED),
                                        platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::SetText(1152, pdf), platform::DialogStep::Press(IDOK)});
    bool keptChosen = false;
    platform::AnswerDialog(kMacroDefineDialog, {platform::DialogStep::Run([&](HWND d) {
                                                    // Asking is chosen first, so that the button for the
                                                    // settings has something to change. Confirming the
                                                    // print dialog must switch the choice to the kept
                                                    // settings.
                                                    SendMessageA(PageItem(d, 510), BM_SETCHECK, BST_UNCHECKED, 0);
                                                    SendMessageA(PageItem(d, 500), BM_SETCHECK, BST_CHECKED, 0);
                                                    Notify(PageItem(d, 520), BN_CLICKED);
                                                    keptChosen = RadioChecked(d, 510) && !RadioChecked(d, 500);
                                                }),
                                                platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), 0);
    platform::ClearDialogAnswers();  // a dialog of the run would be seen, not answered
    array_ = MacArray(doc_);
    EXPECT_EQ(printerShown, "PDF file") << "the second dialog runs on the current printer";
    EXPECT_EQ(allChoice, app::UtilLoadText(188));
    EXPECT_TRUE(keptChosen);
    const MacStep& kept = array_->At(0)->steps[0];
    ASSERT_NE(kept.print, nullptr);
    EXPECT_EQ(kept.option & 1, 1u);
    EXPECT_EQ(kept.print->customText.value_or(""), pdf);
    EXPECT_TRUE(kept.print->flags & PD_PRINTTOFILE);
    // The bytes are put back into a movable global block, the form in which PrintReadDevNames
    // takes them. The block belongs to the test and is freed after reading.
    HGLOBAL names = GlobalAlloc(GMEM_MOVEABLE, kept.print->deviceNames.size());
    std::memcpy(GlobalLock(names), kept.print->deviceNames.data(), kept.print->deviceNames.size());
    GlobalUnlock(names);
    EXPECT_EQ(app::PrintReadDevNames(names).device, "PDF file");
    GlobalFree(names);

    // The run prints to the kept file without asking: a form prints a page
    // for each record, as many as python3-dbfread reads.
    EXPECT_EQ(RunByName("Printed"), 0);
    EXPECT_TRUE(platform::DialogsShown().empty()) << "no dialog asks when the settings are kept";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string info = RunText("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // The number stands after the six characters of "Pages:", and atoi skips the blanks in
    // between. A form has one page per record, so the page count has to equal the number of rows
    // in the table.
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), static_cast<int>(Read().size())) << info;
}

// The Export dialog's type list entry for delimited text.
int DelimitedTextFilter() {
    constexpr uint32_t kDelimitedCode = 4;
    // Builds the same list of file types as the Export dialog, so that the position found here is
    // the position in the dialog. Looking the entry up by its type code avoids depending on the
    // order of the list.
    const files::FileDlgTypeList list =
        files::FileDlgBuildFilterList(0x14000003, {}, files::FileDlgEngineListContext(true, -1));
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const DataSourceTypeRecord* type =
            list.entries[i].kind == files::kTypeDataSource ? transfer::TypeRow(list.entries[i].value) : nullptr;
        if (type && type->typeCode == kDelimitedCode) return static_cast<int>(i);
    }
    return -1;
}

TEST_F(StepPageTest, AnExportStepKeepsTheFileAndFieldsChosenInTheExportDialogAndWritesThemWhenRun) {
    transfer::InstallTransfer();
    const int delimited = DelimitedTextFilter();
    ASSERT_GE(delimited, 0);
    const std::string out = data_ + "/people-out.csv";
    constexpr int kFileName = 1152, kFileType = 1136;
    // NAME and CITY, the second and third of the table's fields.
    platform::AnswerDialog(FILEOPENORD, {platform::DialogStep::Select(kFileType, delimited),
                                         platform::DialogStep::SetText(kFileName, out),
                                         platform::DialogStep::Run([](HWND frame) {
                                             // The list of fields belongs to a part added to the
                                             // file dialog, so it is searched for from the frame
                                             // instead of being asked for directly.
                                             const HWND fields = files::FileDlgFindControl(frame, transfer::kExportFields);
                                             ASSERT_NE(fields, nullptr);
                                             SendMessageA(fields, LB_SETSEL, FALSE, -1);
                                             for (int item : {1, 2}) SendMessageA(fields, LB_SETSEL, TRUE, item);
                                             // The Add button's notification goes to the window
                                             // that holds the list, since that part handles its
                                             // own controls and the file dialog around it does
                                             // not.
                                             const HWND child = GetParent(fields);
                                             SendMessageA(child, WM_COMMAND, MAKEWPARAM(transfer::kExportAdd, BN_CLICKED),
                                                          reinterpret_cast<LPARAM>(GetDlgItem(child, transfer::kExportAdd)));
                                         }),
                                         platform::DialogStep::Press(IDOK)});
    bool keptChosen = false;
    const Defined exports = DefineOne("Exports", kStepExport, [&](HWND d) {
        Notify(PageItem(d, 400), BN_CLICKED);
        keptChosen = RadioChecked(d, 420) && !RadioChecked(d, 410);
    });
    ASSERT_TRUE(exports.taken);
    EXPECT_TRUE(keptChosen);
    // The file dialog was confirmed with OK, but for a step that merely chooses the settings.
    // Nothing may be written before the macro runs.
    EXPECT_FALSE(std::filesystem::exists(out)) << "defining the export writes nothing";
    const MacStep& step = exports.macro->steps[0];
    EXPECT_EQ(step.option & 1, 1u);
    ASSERT_NE(step.exported, nullptr);
    const char* path = transfer::ExportParamsPath(step.exported.get());
    EXPECT_NE(std::string(path ? path : "").find("people-out"), std::string::npos);

    // The run writes the chosen columns of every record, as Python's csv
    // module reads them, in python3-dbfread's order.
    platform::ClearDialogAnswers();
    EXPECT_EQ(RunByName("Exports"), 0);
    EXPECT_TRUE(platform::DialogsShown().empty());
    std::string expected = "NAME|CITY\n";
    for (const std::string& row : Read()) {
        std::vector<std::string> cells;
        std::stringstream line(row);
        // Splits a row at the bars. A last column that is empty yields no cell, so "41|Newcomer||"
        // gives three cells and not four. That is why at least three are asked for: ID, NAME and
        // CITY.
        for (std::string cell; std::getline(line, cell, '|');) cells.push_back(cell);
        ASSERT_GE(cells.size(), 3u);
        expected += cells[1] + "|" + cells[2] + "\n";
    }
    // The file is read by Python's csv module, which takes care of quotes and line ends. Blanks
    // around the values are removed, so padding of the fixed-width DBF columns does not count as a
    // difference.
    const std::string written = RunText("/usr/bin/python3 -c \"import csv,sys\nfor r in csv.reader(open(sys.argv[1], "
                                        "newline='')): print('|'.join(c.strip() for c in r))\" '" + out + "'");
    EXPECT_EQ(written, expected);
    records::InstallTransferServices(nullptr);
}

TEST_F(StepPageTest, ASortStepKeepsTheFieldsChosenBesideItsRadiosAndTheRunSortsByThem) {
    // Moving AGE into the sort order chooses the kept sort.
    bool keptChosen = false;
    long pageHeight = 0;
    const Defined sorted = DefineOne("By age", kStepSort, [&](HWND d) {
        HWND fields = PageItem(d, 102);
        ASSERT_NE(fields, nullptr);
        for (LRESULT i = 0, n = SendMessageA(fields, LB_GETCOUNT, 0, 0); i < n; ++i) {
            char text[64] = {};
            SendMessageA(fields, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            const std::string name = text;
            // Only the end of the entry is compared, so it makes no difference whether the list
            // shows the table's name in front of the field.
            if (name.size() >= 3 && name.compare(name.size() - 3, 3, "AGE") == 0)
                SendMessageA(fields, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
        // The button moves the selected field into the sort order. This alone must switch the
        // radio buttons from asking to the kept sort.
        Notify(PageItem(d, 111), BN_CLICKED);
        keptChosen = RadioChecked(d, 410) && !RadioChecked(d, 400);
        RECT page{};
        GetWindowRect(GetParent(fields), &page);
        pageHeight = page.bottom - page.top;
    });
    ASSERT_TRUE(sorted.taken);
    EXPECT_TRUE(keptChosen);
    // The list of fields is part of a page placed beside the radio buttons. The height shows that
    // this page was not squeezed together when it was put in.
    EXPECT_GT(pageHeight, 100) << "the page keeps its template's size";
    const MacStep& step = sorted.macro->steps[0];
    EXPECT_EQ(step.option & 1, 1u);
    ASSERT_NE(step.list, nullptr);
    ASSERT_EQ(sorts::SortListKeyCount(step.list.get()), 1u);
    EXPECT_EQ(sorts::SortListKeyField(step.list.get(), 0), Id("AGE"));
    EXPECT_EQ(sorts::SortListKeyDirection(step.list.get(), 0), static_cast<uint32_t>(sorts::kAscending));
    // The kept sort with no field chosen is refused.
    EXPECT_FALSE(DefineOne("Unsorted", kStepSort, [&](HWND d) {
                     SendMessageA(PageItem(d, 400), BM_SETCHECK, BST_UNCHECKED, 0);
                     SendMessageA(PageItem(d, 410), BM_SETCHECK, BST_CHECKED, 0);
                 }).taken);

    // The run sorts the records: the first is the youngest python3-dbfread reads.
    Add("First", {Records(550)});
    EXPECT_EQ(RunByName("By age"), 0);
    EXPECT_EQ(RunByName("First"), 0);
    int youngest = 0, youngestAge = 1000;
    for (const std::string& row : Read()) {
        std::vector<std::string> cells;
        std::stringstream line(row);
        for (std::string cell; std::getline(line, cell, '|');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 4u);
        // The comparison is strict, so of several records with the lowest age the one that comes
        // first in the file is taken. The sort is expected to keep that order among equals.
        if (std::stoi(cells[3]) < youngestAge) {
            youngestAge = std::stoi(cells[3]);
            youngest = std::stoi(cells[0]);
        }
    }
    // Current gives the number of the record and not its place in the sorted order. It is
    // therefore compared with the ID column of the youngest person's row.
    EXPECT_EQ(Current(), youngest);
}

// What the user does in the view while the definition steps aside: run by
// a timer inside the page's own message loop.
// The timer waits until the definition has stepped aside.
std::function<void()> whileTyping;
// The import dialog as the page sees it: choosing a file (mode 1) names it
// in the record; each call is noted.
class ImportDialogTransfers : public NotedTransfers {
public:
    // The mode tells the three uses apart: 0 is a run and succeeds without touching the record, 1
    // chooses a file and 2 edits settings that exist. Setting `confirm` to false makes the last
    // two behave as a cancelled dialog.
    int TblImport(void* record, int mode) override {
        NotedTransfers::TblImport(record, mode);
        if (mode == 0) return 1;
        auto* params = static_cast<transfer::ImportParams*>(record);
        if (mode == 1) std::snprintf(params->source.tableSpec.name, sizeof params->source.tableSpec.name, "%s", chosen);
        return confirm ? 1 : 0;
    }
    // The name is just compared and the file is not opened, so nothing has to exist at this path.
    const char* chosen = "/tmp/people-in.dbf";
    bool confirm = true;
};

TEST_F(StepPageTest, AnImportStepKeepsTheSettingsMadeInTheImportDialogAndRunsWithThem) {
    ImportDialogTransfers transfers;
    records::InstallTransferServices(&transfers);
    bool editOfferedFirst = true, keptChosen = false, editOfferedAfter = false;
    std::string summary;
    const Defined imports = DefineOne("Imports", kStepImport, [&](HWND d) {
        editOfferedFirst = IsWindowEnabled(PageItem(d, 500)) != 0;
        Notify(PageItem(d, 510), BN_CLICKED);
        keptChosen = RadioChecked(d, 420) && !RadioChecked(d, 410);
        editOfferedAfter = IsWindowEnabled(PageItem(d, 500)) != 0;
        // Editing the kept settings, cancelled, keeps them.
        transfers.confirm = false;
        // A cancelled edit must leave the earlier settings as they were. The summary read
        // afterwards and the stored path are both still the file chosen first.
        Notify(PageItem(d, 500), BN_CLICKED);
        summary = Cell(d, 0, 1);
    });
    ASSERT_TRUE(imports.taken);
    EXPECT_FALSE(editOfferedFirst) << "no kept settings to edit yet";
    EXPECT_TRUE(keptChosen);
    EXPECT_TRUE(editOfferedAfter);
    EXPECT_EQ(summary, transfers.chosen);
    ASSERT_EQ(transfers.calls.size(), 2u);
    EXPECT_EQ(transfers.calls[0].mode, 1);
    EXPECT_EQ(transfers.calls[1].mode, 2);
    const MacStep& step = imports.macro->steps[0];
    EXPECT_EQ(step.option & 1, 1u);
    ASSERT_NE(step.imported, nullptr);
    EXPECT_STREQ(transfer::ImportParamsPath(step.imported.get()), transfers.chosen);
    transfers.calls.clear();
    EXPECT_EQ(RunByName("Imports"), 0);
    ASSERT_EQ(transfers.calls.size(), 1u);
    // A run passes mode 0 with the stored record. The two calls during the definition were removed
    // from the list before, so the single call is that of the run.
    EXPECT_EQ(transfers.calls[0].mode, 0) << "the run takes the kept settings without a dialog";
    EXPECT_STREQ(transfer::ImportParamsPath(static_cast<transfer::ImportParams*>(transfers.calls[0].record)),
                 transfers.chosen);
    records::InstallTransferServices(nullptr);
}

void CALLBACK TypeIntoTheView(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer without a window gets an id of its own each time it is set, and this id is passed
    // in. It is ended at once, so the callback acts as a single shot unless it is set again below.
    KillTimer(nullptr, id);
    HWND definition = FindWindowA(nullptr, "Define Macro");
    // The definition dialog hides itself while requests are typed. As long as it is still visible
    // the view is not ready for input, and the callback looks again 20 milliseconds later.
    if (definition && IsWindowVisible(definition)) {
        SetTimer(nullptr, 0, 20, &TypeIntoTheView);
        return;
    }
    if (whileTyping) whileTyping();
}

TEST_F(StepPageTest, AFindDefinedByExampleTakesOverTheChosenFindsNameAndTheStepsThatRanIt) {
    // The frames of earlier tests of this process left their quit behind;
    // the page's loop would take it as the program ending.
    for (MSG quit{}; PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);) {
    }
    const uint16_t adults = finds::FindNewSlot(doc_, false);
    ASSERT_NE(adults, 0);
    finds::FindAddRef(doc_, adults);
    finds::FindCopyName(finds::FindAt(doc_, adults)->name, "Adults");
    // A second macro that uses the find by its number. Nothing in this test edits it, so a change
    // in it shows that replacing the find also updated the steps of other macros.
    MacStep uses(kStepFind);
    uses.SetOptionHalves(kFindRunNamed, adults);
    Add("Uses", {uses});
    bool hidden = false;
    const auto typeThen = [&](WPARAM key, const char* condition) {
        // The function is stored and called later by the timer, so the key and the condition are
        // captured by value. The key is posted and not sent: it then passes through the message
        // loop the page runs while it waits, as a typed key would.
        whileTyping = [&, key, condition] {
            hidden = true;
            if (condition) EXPECT_EQ(finds::FindSetFieldCondition(browse::CurrentRow(), Id("AGE"), condition), 1);
            PostMessageA(pane_, WM_CHAR, key, 0);
        };
        SetTimer(nullptr, 0, 20, &TypeIntoTheView);
    };
    // Closing the document window meanwhile asks first; Cancel goes on
    // typing. Esc in the view then keeps the chosen find.
    bool closeAsked = false;
    const Defined kept = DefineOne("Kept", kStepFind, [&](HWND d) {
        Choose(PageItem(d, 600), adults);
        platform::AnswerDialog(32715, {platform::DialogStep::Press(103)});
        // Esc comes once the question is answered (a key typed meanwhile
        // would go to the question's own loop).
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Run([&](HWND) {
                                                            closeAsked = true;
                                                            // Replaces the function that posted the close. This
                                                            // is allowed because the close was posted, so that
                                                            // function has long returned when the question
                                                            // appears. Sent directly, it would still be running
                                                            // while it is overwritten.
                                                            whileTyping = [&] { PostMessageA(pane_, WM_CHAR, 27, 0); };
                                                            SetTimer(nullptr, 0, 20, &TypeIntoTheView);
                                                        }),
                                                        platform::DialogStep::Press(IDCANCEL)});
        whileTyping = [&] {
            hidden = true;
            PostMessageA(owner_, WM_CLOSE, 0, 0);
        };
        SetTimer(nullptr, 0, 20, &TypeIntoTheView);
        // The click does not return until the typing is over. The timer has to be set before it,
        // since nothing after this line runs in the meantime.
        Notify(PageItem(d, 560), BN_CLICKED);
    });
    ASSERT_TRUE(kept.taken);
    EXPECT_TRUE(hidden) << "the definition steps aside while requests are typed";
    EXPECT_TRUE(closeAsked);
    EXPECT_TRUE(IsWindow(owner_)) << "Cancel kept the window open";
    EXPECT_EQ(kept.macro->steps[0].Option2(), adults);
    // Enter performs the typed request: its find becomes the step's.
    hidden = false;
    const Defined pick = DefineOne("Pick", kStepFind, [&](HWND d) {
        Choose(PageItem(d, 600), adults);
        typeThen('\r', ">40");
        Notify(PageItem(d, 550), BN_CLICKED);
    });
    // The function refers to locals of this test. It is emptied before they are gone, in case a
    // timer is still waiting.
    whileTyping = nullptr;
    ASSERT_TRUE(pick.taken);
    const uint16_t made = pick.macro->steps[0].Option2();
    EXPECT_NE(made, adults);
    ASSERT_NE(finds::FindAt(doc_, made), nullptr);
    EXPECT_STREQ(finds::FindAt(doc_, made)->name, "Adults") << "the new find takes over the name";
    EXPECT_EQ(finds::FindLookupByName(doc_, "Adults"), made);
    const Macro30* user = array_->At(array_->FindByName("Uses"));
    ASSERT_NE(user, nullptr);
    // The step of Uses now carries the number of the new find. The name was handed over and the
    // references went with it, so both macros mean the find that is called Adults now.
    EXPECT_EQ(user->steps[0].Option2(), made) << "the step that ran the old find runs the new one";
    // Run, the step finds the records over 40 as python3-dbfread counts them.
    int32_t over40 = 0;
    // The age is the last column, so it starts behind the last bar. The count from the file is
    // compared with the number of records the view has found after the run.
    for (const std::string& row : Read())
        if (std::atoi(row.substr(row.rfind('|') + 1).c_str()) > 40) ++over40;
    ASSERT_GT(over40, 0);
    EXPECT_EQ(RunByName("Pick"), 0);
    EXPECT_EQ(browse::BrowseFoundCount(), over40);
}

// Closing the document window while requests are typed, answered Yes,
// keeps the typed find and stores the macro; answered No, drops both. Either
// way the definition ends and the close goes on.
TEST_F(StepPageTest, ClosingWhileAFindIsTypedStoresOrDropsTheMacroAndTheCloseGoesOn) {
    for (MSG quit{}; PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);) {
    }
    const uint16_t first = finds::FindNewSlot(doc_, false);
    ASSERT_NE(first, 0);
    finds::FindAddRef(doc_, first);
    finds::FindCopyName(finds::FindAt(doc_, first)->name, "Adults");
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        // Looked up anew in each round. After the first one, answered Yes, the name belongs to the
        // newly typed find, and the number from before would be out of date.
        const uint16_t adults = finds::FindLookupByName(doc_, "Adults");
        int closes = 0;
        childCloses = &closes;
        const size_t macrosBefore = array_->macros.size();
        whileTyping = [&] {
            EXPECT_EQ(finds::FindSetFieldCondition(browse::CurrentRow(), Id("AGE"), ">40"), 1);
            // Posted, so that the request to close comes in through the message loop while the
            // find is being typed, just as a click on the window's close box would.
            PostMessageA(owner_, WM_CLOSE, 0, 0);
        };
        platform::AnswerDialog(IDD_MSGBOX_YESNOCANCEL, {platform::DialogStep::Press(answer)});
        // No button is pressed at the end. The dialog has to end by itself as a result of the
        // closing, and a definition that stayed open would show as a call that does not return.
        platform::AnswerDialog(kMacroDefineDialog, {TypeName(answer == IDYES ? "Kept" : "Dropped"), platform::DialogStep::Run([&](HWND d) {
                                                        ASSERT_TRUE(ChooseType(d, kStepFind));
                                                        Choose(PageItem(d, 600), adults);
                                                        SetTimer(nullptr, 0, 20, &TypeIntoTheView);
                                                        Notify(PageItem(d, 550), BN_CLICKED);
                                                    })});
        const int stored = MacEditMacro(doc_, -1, nullptr);
        // Takes the messages still waiting, among them the close that was put off until the
        // definition had ended. Without this loop it would not have reached ChildProc and the
        // count would be 0.
        for (MSG m{}; PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);) DispatchMessageA(&m);
        whileTyping = nullptr;
        childCloses = nullptr;
        // Exactly one close gets through to the document window. More than one would mean that it
        // also arrived while the question was still open.
        EXPECT_EQ(closes, 1) << "the close goes on once the definition ended";
        array_ = MacArray(doc_);
        if (answer == IDNO) {
            EXPECT_EQ(stored, -1);
            EXPECT_EQ(array_->macros.size(), macrosBefore);
            EXPECT_EQ(finds::FindLookupByName(doc_, "Adults"), adults) << "the chosen find stays";
            continue;
        }
        const Macro30* closing = array_->At(stored);
        ASSERT_NE(closing, nullptr);
        EXPECT_EQ(closing->name, "Kept");
        const uint16_t made = closing->steps[0].Option2();
        EXPECT_NE(made, adults);
        EXPECT_EQ(finds::FindLookupByName(doc_, "Adults"), made) << "the typed find took over the name";
    }
}

TEST_F(StepPageTest, TypingUpdatesTheRowsSummaryAtOnceAndCancelKeepsTheMacro) {
    MacStep open(kStepOpen);
    open.option = 1;
    open.valueText = "a.txt";
    Add("Show", {open});
    std::string before, typed;
    platform::AnswerDialog(kMacroDefineDialog, {platform::DialogStep::Run([&](HWND d) {
                                                    before = Cell(d, 0, 1);
                                                    // Setting the text of an edit control makes it
                                                    // notify its parent, so the page hears of the change
                                                    // without a separate call. The summary is read while
                                                    // the row is still current, before anything has been
                                                    // stored.
                                                    SetWindowTextA(PageItem(d, 448), "b.txt");
                                                    typed = Cell(d, 0, 1);
                                                    // The macro counts as changed by the typing alone,
                                                    // so Cancel asks before dropping it. The stored text
                                                    // is still a.txt afterwards.
                                                    Answer(IDD_MSGBOX_YESNO, IDYES);
                                                }),
                                                platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(MacEditMacro(doc_, 0, nullptr), -1);
    EXPECT_EQ(before, "a.txt");
    EXPECT_EQ(typed, "b.txt");
    EXPECT_EQ(MacArray(doc_)->At(0)->steps[0].valueText.value_or(""), "a.txt");
}

// The grid sums each step up with the document's names of its field, find
// and macros; a step typed on its page is summed up as it is typed.
TEST_F(StepPageTest, TheGridSumsUpStepsWithTheDocumentsNamesOfFieldsFindsAndMacros) {
    const int next = Add("Next", {Records(kRecordsNext)});
    const uint16_t adults = finds::FindNewSlot(doc_, false);
    ASSERT_NE(adults, 0);
    finds::FindAddRef(doc_, adults);
    finds::FindCopyName(finds::FindAt(doc_, adults)->name, "Adults");
    // Makes a step of the given type and lets the caller fill in the parts that matter for one row
    // of the table. The steps can then be written down together with the text expected for them.
    const auto step = [](int16_t type, auto&& fill) {
        MacStep s(type);
        fill(s);
        return s;
    };
    const uint32_t keys[] = {Id("CITY"), Id("AGE")};
    const uint32_t directions[] = {sorts::kAscending, sorts::kDescending};
    struct Case {
        MacStep step;
        std::string summary;
    };
    std::vector<Case> cases;
    cases.push_back({step(kStepDial, [&](MacStep& s) { s.value = Id("AGE"); }), "AGE"});
    cases.push_back({Set(Id("CITY"), "'Oslo'"), "CITY = 'Oslo'"});
    cases.push_back({step(kStepFind,
                          [&](MacStep& s) {
                              // The stored find is in the second half of the option and the macro
                              // for no result in `extra`. The summary must replace both numbers by
                              // names.
                              s.SetOptionHalves(kFindRunNamed, adults);
                              s.extra = static_cast<uint16_t>(next);
                          }),
                     "Run the stored find Adults; no records: run Next"});
    cases.push_back({step(kStepFind, [](MacStep& s) { s.extra = static_cast<uint16_t>(kNoMacro); s.option = 530; }),
                     "Show all records"});
    cases.push_back({step(kStepFind, [](MacStep& s) { s.extra = static_cast<uint16_t>(kNoMacro); s.option = 590; }),
                     "Open the find assistant"});
    cases.push_back({Run(next, true), "Next and come back"});
    cases.push_back({Run(next, false), "Next"});
    cases.push_back({step(kStepSort, [](MacStep&) {}), "Ask when run"});
    cases.push_back({step(kStepSort,
                          [&](MacStep& s) { s.list.reset(sorts::SortListFromFields(doc_, keys, 2, directions, 2)); }),
                     "CITY ascending AGE descending "});
    cases.push_back({step(kStepReplicate,
                          [](MacStep& s) {
                              s.extra = 3;
                              s.valueText = "sales.nsf";
                              s.optionText = "hub/sales.nsf";
                          }),
                     "Replicate sales.nsf with hub/sales.nsf"});
    // The second database is missing, so there is nothing complete to describe and the cell stays
    // empty.
    cases.push_back({step(kStepReplicate, [](MacStep& s) { s.valueText = "sales.nsf"; }), ""});
    cases.push_back({step(kStepExport,
                          [](MacStep& s) {
                              s.option = 1;
                              s.exported.reset(transfer::ExportParamsCreate().release());
                              std::snprintf(s.exported->target->tableSpec.name,
                                            sizeof s.exported->target->tableSpec.name, "/tmp/people.dbf");
                          }),
                     "/tmp/people.dbf"});
    cases.push_back({step(kStepExport, [](MacStep& s) { s.exported.reset(transfer::ExportParamsCreate().release()); }),
                     ""});
    cases.push_back({step(kStepDelete, [](MacStep& s) { s.option = 0; }), "Delete the record"});
    cases.push_back({step(kStepDelete, [](MacStep& s) { s.option = 1 | 4; }),
                     "Delete the found records, without asking"});
    cases.push_back({step(kStepDelete,
                          [&](MacStep& s) {
                              s.option = 2;
                              // The reference inside the path has to appear as table and field
                              // name. The id in hexadecimal digits, as it is stored, would tell
                              // the user nothing.
                              s.valueText = "/tmp/" + Ref("NAME") + ".txt";
                          }),
                     "Delete the file /tmp/PEOPLE.NAME.txt"});
    cases.push_back({Message("Hello " + Ref("CITY"), "Bye"), "Hello PEOPLE.CITY,Bye"});
    cases.push_back({Message("Hello", ""), "Hello"});
    std::vector<MacStep> steps;
    // The steps are added in the order of the table, so row r of the grid belongs to case r. New
    // cases can be added without changing the loops below.
    for (const Case& c : cases) steps.push_back(c.step);
    const int shownMacro = Add("Shown", std::move(steps));
    std::vector<std::string> cells;
    std::string typedSet, typedCondition, typedSelf;
    platform::AnswerDialog(kMacroDefineDialog,
                           {platform::DialogStep::Run([&](HWND d) {
                                for (size_t r = 0; r < cases.size(); ++r)
                                    cells.push_back(Cell(d, static_cast<int>(r), 1));
                                // Typed on the pages of a new row, as the user types.
                                ClickRow(d, static_cast<int>(cases.size()));
                                ChooseType(d, kStepSet);
                                Choose(PageItem(d, 410), Id("AGE"));
                                SetWindowTextA(PageItem(d, 149), "AGE + 1");
                                Notify(PageItem(d, 149), EN_CHANGE);
                                typedSet = Cell(d, static_cast<int>(cases.size()), 1);
                                ChooseType(d, kStepRun);
                                // The buttons for the plain and the conditional form are switched
                                // by hand and the page is told, since it shows other controls and
                                // builds another summary for each form.
                                SendMessageA(PageItem(d, 570), BM_SETCHECK, BST_UNCHECKED, 0);
                                SendMessageA(PageItem(d, 580), BM_SETCHECK, BST_CHECKED, 0);
                                Notify(PageItem(d, 580), BN_CLICKED);
                                SetWindowTextA(PageItem(d, 107), "AGE > 30");
                                Choose(PageItem(d, 600), kRunAndReturn);
                                Choose(PageItem(d, 620), next);
                                typedCondition = Cell(d, static_cast<int>(cases.size()), 1);
                                SendMessageA(PageItem(d, 580), BM_SETCHECK, BST_UNCHECKED, 0);
                                SendMessageA(PageItem(d, 570), BM_SETCHECK, BST_CHECKED, 0);
                                Notify(PageItem(d, 570), BN_CLICKED);
                                SendMessageA(PageItem(d, 560), BM_SETCHECK, BST_UNCHECKED, 0);
                                // The macro that is being edited is itself chosen as the one to
                                // run. Its name must be found although the definition is working
                                // on a copy of the list.
                                Choose(PageItem(d, 500), shownMacro);
                                typedSelf = Cell(d, static_cast<int>(cases.size()), 1);
                                // The typing has changed the macro, so Cancel will ask. Yes drops
                                // the changes and the call returns -1.
                                Answer(IDD_MSGBOX_YESNO, IDYES);
                            }),
                            platform::DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(MacEditMacro(doc_, shownMacro, nullptr), -1);
    ASSERT_EQ(cells.size(), cases.size());
    for (size_t r = 0; r < cases.size(); ++r) EXPECT_EQ(cells[r], cases[r].summary) << "row " << r;
    EXPECT_EQ(typedSet, "AGE = AGE + 1");
    EXPECT_EQ(typedCondition, "If AGE > 30: Run the macro and come back Next");
    EXPECT_EQ(typedSelf, "Shown");
}

TEST_F(MacroRunTest, MergedViewsTakeFreeNamesAndMacrosPastTheTarget) {
    views::InstallFieldObjects();
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindForm, nullptr);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(views::LayoutPlaceFields(static_cast<views::LayoutRecord*>(GlobalLock(layout)), {Id("NAME"), Id("CITY")},
                                       views::DefaultFormOptions()),
              2);
    GlobalUnlock(layout);
    ASSERT_EQ(views::LayoutSetName(layout, "Entry"), 1);
    const auto objectMacros = [&](const std::vector<std::vector<uint16_t>>* set) {
        std::vector<std::vector<uint16_t>> out;
        views::LayoutEachObjectMacros(layout, [&](uint16_t (&macros)[3]) {
            if (set && out.size() < set->size()) std::copy_n((*set)[out.size()].begin(), 3, macros);
            out.push_back({macros[0], macros[1], macros[2]});
        });
        return out;
    };
    // The first object runs the source's second and first macro, counted from 1, and has none in
    // between. With three macros in the target these become 5 and 4, while the zeros stay zeros.
    const std::vector<std::vector<uint16_t>> given{{2, 0, 1}, {0, 0, 0}};
    ASSERT_EQ(objectMacros(&given), given);

    DocumentRecord* target = schema::DocCreate("target", 0);
    ASSERT_NE(target, nullptr);
    // The names are chosen to block the first two attempts. "entry" equals Entry apart from case,
    // and "Entry 2" is the first numbered name that would be tried, so Entry 3 is what remains.
    for (const char* name : {"entry", "Entry 2"}) {
        HGLOBAL taken = views::LayoutCreate(target, views::kKindForm, nullptr);
        ASSERT_NE(taken, nullptr);
        ASSERT_EQ(views::LayoutSetName(taken, name), 1);
    }
    for (const char* name : {"X", "Y", "Z"}) {
        auto m = std::make_unique<Macro30>();
        m->name = name;
        MacArrayEnsure(target)->Append(std::move(m));
    }
    struct Renames : app::ScriptHostServices {
        // Notes old and new name as strings of its own. Scripts refer to views by name, so the
        // host has to be told of the change exactly once for the one view renamed.
        void ScrRenameObject(DocumentRecord*, const char* from, const char* to) override { seen.emplace_back(from, to); }
        std::vector<std::pair<std::string, std::string>> seen;
    } script;
    const app::Neighbours saved = app::Neighbour();
    // One service is exchanged for the merge and the set is copied for that. The saved services
    // are installed again right after it, before the checks, as `script` is a local.
    app::Neighbours n = saved;
    n.script = &script;
    app::InstallNeighbours(n);
    MacNameMap names;
    const int renamed = DocMergeViews(doc_, target, &names);
    app::InstallNeighbours(saved);

    EXPECT_EQ(renamed, 1);
    EXPECT_STREQ(static_cast<views::LayoutRecord*>(GlobalLock(layout))->name, "Entry 3");
    GlobalUnlock(layout);
    EXPECT_EQ(names, (MacNameMap{{"Entry", "Entry 3"}}));
    EXPECT_EQ(script.seen, (std::vector<std::pair<std::string, std::string>>{{"Entry", "Entry 3"}}));
    EXPECT_EQ(objectMacros(nullptr), (std::vector<std::vector<uint16_t>>{{5, 0, 4}, {0, 0, 0}}));
    // The target was made by this test and has to be cleaned up by it. Its macro lists are freed
    // first, because afterwards the document they are found through no longer exists.
    MacFreeDocumentLists(target);
    schema::DocDestroy(target, 1);
}

// A Mail step sends with its own options and message and is left as it
// was stored; a step with neither hands the dialogs nothing.
struct RecordingMail : app::FilesServices {
    std::vector<std::pair<uint32_t, const files::MailMessage*>> sent;
    // The flags arrive through a pointer, and the step's own option must not be what it points to.
    // Changing the word here makes a run that hands out the stored option show up in the check on
    // the stored step.
    int MailSendMessage(uint32_t* flags, files::MailMessage* message) override {
        sent.emplace_back(*flags, message);
        *flags |= 0x80000000u;  // what routing may do to the word
        return 0;
    }
};

TEST_F(MacroRunTest, AMailStepSendsWithItsOptionsAndMessage) {
    const app::Neighbours saved = app::Neighbour();
    files::InstallFilesServices();
    // Kept in addition to `saved`, because the message was made by these services and has to be
    // freed by them. The recording ones installed next do not know how to do that.
    const app::Neighbours withFiles = app::Neighbour();  // frees the step's message
    files::MailMessage* message = app::Neighbour().files->MailNewMessage();
    RecordingMail mail;
    app::Neighbours n = app::Neighbour();
    n.files = &mail;
    app::InstallNeighbours(n);
    MacStep defined(kStepMail);
    defined.option = 0x4 | 0x8 | (0x4001u << 16);
    defined.mail.reset(message);
    Add("Mail", {defined, MacStep(kStepMail)});
    EXPECT_EQ(RunByName("Mail"), 0);
    const MacStep& stored = array_->macros.back()->steps[0];
    // The second entry is a Mail step without settings. It is sent with the default option and no
    // message, so the recorder gets null, which leaves the asking to the dialogs.
    const std::vector<std::pair<uint32_t, const files::MailMessage*>> expected = {
        {defined.option, stored.mail.get()}, {MacStep(kStepMail).option, nullptr}};
    EXPECT_EQ(mail.sent, expected);
    EXPECT_EQ(stored.option, defined.option) << "the run changed the stored step";
    // The order matters for cleaning up. The services that can free a message come back first,
    // then the macro and the local step give up theirs, and only then are the original services
    // restored.
    app::InstallNeighbours(withFiles);
    array_->macros.pop_back();
    defined.Free();
    app::InstallNeighbours(saved);
}

// Views taken over bring the calculated, variable and placed calculated
// fields they show: the copies follow the target's fields (a name the
// target has takes "_2"), a formula naming another calculated field names
// that field's copy, and the view's objects name the copies.
// A schema change reaches the texts of a Mail step's record: each
// reference follows its field's remap link (a field without one becomes
// the missing-field id); references stay references.
// The mail dialogs as the Mail page sees them: defining marks the message
// (it routes) and chooses options; messages are the files subsystem's own.
struct DefiningMail : RecordingMail {
    // Keeps the files subsystem that was installed before it and passes the making, copying and
    // deleting of messages on to it. Messages are thus real ones and are freed by the code that
    // made them. Just the dialog and the sending are replaced.
    explicit DefiningMail(app::FilesServices* files) : real(files) {}
    bool OffersMailRecords() const override { return true; }
    files::MailMessage* MailNewMessage() override { return real->MailNewMessage(); }
    void MailDeleteMessage(files::MailMessage* m) override { real->MailDeleteMessage(m); }
    void MailParamsCopy(files::MailMessage* to, const files::MailMessage* from) override { real->MailParamsCopy(to, from); }
    int MailDefineMessage(uint32_t* flags, files::MailMessage* message) override {
        ++defined;
        // A cancelled dialog leaves both the flags and the message untouched. The page must then
        // not take the definition as made.
        if (!confirm) return 0;
        *flags = 0x4 | 0x8;
        message->routeFlag = 1;
        return 1;
    }
    app::FilesServices* real;
    int defined = 0;
    bool confirm = true;
};

TEST_F(StepPageTest, AMailStepSendsTheMessageDefinedOnItsPage) {
    const app::Neighbours saved = app::Neighbour();
    files::InstallFilesServices();
    DefiningMail mail(app::Neighbour().files);
    app::Neighbours n = app::Neighbour();
    n.files = &mail;
    app::InstallNeighbours(n);
    bool kept = false;
    const Defined defined = DefineOne("Mailing", kStepMail, [&](HWND d) {
        mail.confirm = false;
        Notify(PageItem(d, 520), BN_CLICKED);
        kept = RadioChecked(d, 510);
        mail.confirm = true;
        Notify(PageItem(d, 520), BN_CLICKED);
        // The first reading was taken after the cancelled dialog and has to be false, the second
        // after the confirmed one and has to be true. Both are folded into one variable.
        kept = !kept && RadioChecked(d, 510);
    });
    ASSERT_TRUE(defined.taken);
    EXPECT_EQ(mail.defined, 2);
    EXPECT_TRUE(kept) << "a cancelled definition keeps asking; a confirmed one keeps the message";
    const MacStep& step = defined.macro->steps[0];
    EXPECT_EQ(step.option, 0x4u | 0x8u);
    ASSERT_NE(step.mail, nullptr);
    EXPECT_EQ(step.mail->routeFlag, 1u);
    EXPECT_EQ(RunByName("Mailing"), 0);
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].first, 0x4u | 0x8u);
    ASSERT_NE(mail.sent[0].second, nullptr);
    EXPECT_EQ(mail.sent[0].second->routeFlag, 1u) << "the run sends the kept message";
    // Asking again drops the kept message.
    const int number = array_->FindByName("Mailing");
    platform::AnswerDialog(kMacroDefineDialog, {platform::DialogStep::Run([&](HWND d) {
                                                    SendMessageA(PageItem(d, 510), BM_SETCHECK, BST_UNCHECKED, 0);
                                                    SendMessageA(PageItem(d, 500), BM_SETCHECK, BST_CHECKED, 0);
                                                    Notify(PageItem(d, 500), BN_CLICKED);
                                                }),
                                                platform::DialogStep::Press(IDOK)});
    EXPECT_EQ(MacEditMacro(doc_, number, nullptr), number);
    array_ = MacArray(doc_);
    const MacStep& asking = array_->At(number)->steps[0];
    EXPECT_EQ(asking.option, 0u);
    // Switching back to asking clears the options and drops the message. This differs from the
    // Print page, where the kept settings stay in the step.
    EXPECT_EQ(asking.mail, nullptr);
    array_->macros.erase(array_->macros.begin() + number);
    app::InstallNeighbours(saved);
}

// The groupware database chooser as the Replicate page and the run see it.
struct ChoosingDatabases : app::FilesServices {
    struct Call {
        uint16_t options;
        uint16_t show;
        std::string first, second;
    };
    std::vector<Call> calls;
    // The answer carries the options chosen in the dialog, and 0 stands for Cancel. A test changes
    // it between two clicks to play both.
    uint16_t answer = 0x0203;
    uint16_t VorloChooseDatabase(uint16_t options, uint16_t show, std::string* first, std::string* second) override {
        // Both names are copied before they are filled in below, so the list shows what the caller
        // passed and not what the dialog answered.
        calls.push_back({options, show, *first, *second});
        if (show && answer) {
            *first = "sales.nsf";
            *second = "hub/sales.nsf";
        }
        return answer;
    }
};

TEST_F(StepPageTest, AReplicateStepKeepsTheChosenDatabasesAndReplicatesWithoutAsking) {
    const app::Neighbours saved = app::Neighbour();
    ChoosingDatabases databases;
    app::Neighbours n = app::Neighbour();
    n.files = &databases;
    app::InstallNeighbours(n);
    bool chosenAfterCancel = true, chosenAfterOk = false;
    const Defined defined = DefineOne("Replicas", kStepReplicate, [&](HWND d) {
        databases.answer = 0;
        Notify(PageItem(d, 520), BN_CLICKED);
        chosenAfterCancel = RadioChecked(d, 510);
        databases.answer = 0x0203;
        Notify(PageItem(d, 520), BN_CLICKED);
        chosenAfterOk = RadioChecked(d, 510);
    });
    ASSERT_TRUE(defined.taken);
    EXPECT_FALSE(chosenAfterCancel);
    EXPECT_TRUE(chosenAfterOk);
    const MacStep& step = defined.macro->steps[0];
    EXPECT_EQ(step.extra & 0xFFFF, 0x0203u);
    EXPECT_EQ(step.valueText.value_or(""), "sales.nsf");
    EXPECT_EQ(step.optionText.value_or(""), "hub/sales.nsf");
    ASSERT_EQ(databases.calls.size(), 2u);
    EXPECT_EQ(databases.calls[0].show, 1);
    databases.calls.clear();
    // Run with the ask bit set in the kept options: it replicates without asking.
    array_->At(array_->FindByName("Replicas"))->steps[0].extra = 0x4203;
    EXPECT_EQ(RunByName("Replicas"), 0);
    ASSERT_EQ(databases.calls.size(), 1u);
    EXPECT_EQ(databases.calls[0].options, 0x0203);
    EXPECT_EQ(databases.calls[0].show, 0);
    EXPECT_EQ(databases.calls[0].first, "sales.nsf");
    EXPECT_EQ(databases.calls[0].second, "hub/sales.nsf");
    app::InstallNeighbours(saved);
}

TEST_F(MacroRunTest, ASchemaChangeFollowsTheFieldReferencesOfAMailStep) {
    const app::Neighbours saved = app::Neighbour();
    files::InstallFilesServices();
    {
        const uint32_t name = Id("NAME"), city = Id("CITY");
        TableRecord* people = doc_->tables[kPeople - 1];
        // The links are cleared first, so that NAME is the one field with a new place. CITY then
        // counts as a field that no longer exists.
        for (uint16_t i = 0; i < people->fieldCount; ++i) people->fields[i].remapId = 0;
        schema::FldGetById(doc_, name)->remapId = MakeFieldId(2, 7);
        char text[64];
        std::snprintf(text, sizeof text, "Dear <<%X>> of <<%X>>", name, city);
        MacStep step(kStepMail);
        step.mail.reset(app::Neighbour().files->MailNewMessage());
        ASSERT_NE(step.mail, nullptr);
        files::MailMessage& m = *step.mail;
        // The message's lists are filled by hand with memory from the same functions the files
        // subsystem uses, because the message frees them when it is destroyed. Memory from new or
        // malloc would not fit.
        m.strings = {1, 1, 0, static_cast<char**>(app::MemAllocZeroed(sizeof(char*)))};
        m.strings.strings[0] = files::MailDupText(text, 511, 0);
        m.attachmentsPresent = 1;
        m.attachmentCount = 1;
        m.attachmentPaths = static_cast<char**>(app::MemAllocZeroed(sizeof(char*)));
        std::snprintf(text, sizeof text, "/data/<<%X>>.txt", name);
        m.attachmentPaths[0] = files::MailDupText(text, 511, 0);
        Add("Mail", {step});

        // Works on the steps in the macro list, each of which has its own copy of the message. The
        // check therefore looks at the stored macro and not at `step`.
        MacRemapFieldIds(array_, doc_);
        const files::MailMessage& remapped = *array_->macros.back()->steps[0].mail;
        // Both references are still there. NAME has the new id, while CITY has become the id for a
        // missing field, so the text keeps its form and the user can see that something is gone.
        std::snprintf(text, sizeof text, "Dear <<%X>> of <<%X>>", MakeFieldId(2, 7), kNoFieldId);
        EXPECT_STREQ(remapped.strings.strings[0], text);
        std::snprintf(text, sizeof text, "/data/<<%X>>.txt", MakeFieldId(2, 7));
        EXPECT_STREQ(remapped.attachmentPaths[0], text);
        // Removed inside the block for the same reason as the local step: the message in this
        // macro has to be freed while the services that made it are in place.
        array_->macros.pop_back();
    }
    app::InstallNeighbours(saved);
}

TEST_F(MacroRunTest, MergedViewsBringTheirCalculatedFields) {
    views::InstallFieldObjects();
    // The table number 1 is used for both documents, so field names are looked up in their first
    // table. The compiled block is handed to CalcFieldCreate and not freed here.
    const auto compile = [](DocumentRecord* doc, const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc, 1, 0, &block), 0) << text;
        return block;
    };
    const uint32_t name = Id("NAME"), city = Id("CITY");
    const uint32_t twice = schemaops::CalcFieldCreate(doc_, "Twice", compile(doc_, "Length(NAME) + Length(CITY)"), 0);
    ASSERT_EQ(twice, MakeFieldId(kTableCalculated, 1));
    // Again uses Twice, so copying it means copying a field that refers to another copied field.
    // Its formula has to name the new Twice in the target and not the field with the same number
    // there.
    const uint32_t again = schemaops::CalcFieldCreate(doc_, "Again", compile(doc_, "Twice + Length(NAME)"), 0);
    ASSERT_EQ(again, MakeFieldId(kTableCalculated, 2));
    const uint32_t variable = schemaops::VariableFieldNew(doc_, kValueText);
    ASSERT_NE(variable, 0u);
    // A calculated field on a form is shown through a placed instance with an id of its own. The
    // instance points to Again and has to be taken over along with it.
    ASSERT_EQ(schema::CalcInstanceFindOrAdd(doc_, again, 0, 0, 0), MakeFieldId(kTablePlacedCalc, 1));
    HGLOBAL layout = views::LayoutCreate(doc_, views::kKindForm, nullptr);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(views::LayoutPlaceFields(static_cast<views::LayoutRecord*>(GlobalLock(layout)), {name, again, city},
                                       views::DefaultFormOptions()),
              3);
    GlobalUnlock(layout);
    // The caller paired the tables' fields: NAME with the target's first
    // field of table 1, CITY with none.
    TableRecord* people = doc_->tables[kPeople - 1];
    // The merge goes by these links. NAME leads to the target's first field, while CITY with link
    // 0 has no counterpart, so that references to it must end up as missing.
    for (uint16_t i = 0; i < people->fieldCount; ++i) people->fields[i].remapId = 0;
    schema::FldGetById(doc_, name)->remapId = MakeFieldId(1, 1);

    DocumentRecord* target = schema::DocCreate("target", 0);
    ASSERT_NE(target, nullptr);
    // The target has a calculated field called twice already, equal to Twice apart from case. The
    // copies therefore become numbers 2 and 3, and Twice has to take another name.
    ASSERT_EQ(schemaops::CalcFieldCreate(target, "twice", compile(target, "1+1"), 0), MakeFieldId(kTableCalculated, 1));
    const uint16_t variablesBefore = target->variableTable ? target->variableTable->fieldCount : 0;
    // The call returns the pass that was set before, which is put back right after the merge. It
    // is what makes the merge reach the field ids inside the views.
    const schemaops::ViewsRemapPass pass = schemaops::SetViewsRemapPass(&views::ViewsRemapFieldIds);
    DocMergeViews(doc_, target, nullptr);
    schemaops::SetViewsRemapPass(pass);

    const TableRecord* calc = target->calcTable;
    ASSERT_EQ(calc->fieldCount, 3);
    EXPECT_STREQ(calc->fields[1].name, "Twice_2");
    EXPECT_STREQ(calc->fields[2].name, "Again");
    // Collects the field ids used in a compiled formula. The four bytes of an id follow one byte
    // after the start of the operands and need not lie on an even address, so they are copied out
    // with memcpy. The result is sorted, so the comparison does not depend on the order within the
    // formula.
    const auto references = [](const uint8_t* block) {
        std::vector<uint32_t> ids;
        exprFindFld(const_cast<uint8_t*>(FormulaCode(block)),
                    [](uint8_t* operands, void* out) {
                        uint32_t id = 0;
                        std::memcpy(&id, operands + 1, 4);
                        static_cast<std::vector<uint32_t>*>(out)->push_back(id);
                        return 0;
                    },
                    &ids);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    ASSERT_NE(calc->fields[2].formula, nullptr);
    // The copy of Again refers to field 1 of table 1, which is where NAME went, and to calculated
    // field 2, which is Twice_2. Had the old number been kept it would point to the target's own
    // twice.
    EXPECT_EQ(references(calc->fields[2].formula), (std::vector<uint32_t>{MakeFieldId(1, 1), MakeFieldId(kTableCalculated, 2)}));
    ASSERT_NE(calc->fields[1].formula, nullptr);
    // The copy of Twice has kept both its references, the one to CITY now being the id for a
    // missing field. That id sorts behind the other, which is why it stands second.
    EXPECT_EQ(references(calc->fields[1].formula), (std::vector<uint32_t>{MakeFieldId(1, 1), kNoFieldId}));
    EXPECT_NE(calc->fields[1].formula, doc_->calcTable->fields[0].formula) << "the copy owns its formula";
    ASSERT_NE(target->variableTable, nullptr);
    EXPECT_EQ(target->variableTable->fieldCount, variablesBefore + 1);
    EXPECT_EQ(schema::FldGetById(doc_, variable)->remapId,
              MakeFieldId(kTableVariable, static_cast<uint16_t>(variablesBefore + 1)));
    ASSERT_NE(target->calcInstances, nullptr);
    ASSERT_EQ(target->calcInstances->count, 1);
    // Again is the third calculated field of the target. The instance must follow it there,
    // although its own number stays 1 because the target had no instances before.
    EXPECT_EQ(target->calcInstances->entries[0].calculatedField, MakeFieldId(kTableCalculated, 3));
    EXPECT_EQ(doc_->calcInstances->entries[0].remapId, MakeFieldId(kTablePlacedCalc, 1));

    std::vector<uint32_t> shownFields;
    auto* l = static_cast<views::LayoutRecord*>(GlobalLock(layout));
    // The objects form a chain of indexes that ends with 0. The test on the capacity keeps a
    // damaged chain from leading beyond the array.
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
        if (views::ObjSend(&l->current.objects[i], views::OM_GETTYPE) == views::kObjField)
            shownFields.push_back(views::FldData(&l->current.objects[i])->field);
    GlobalUnlock(layout);
    // The three fields of the form after the merge: NAME at its new place, the copy of Again, and
    // CITY without a counterpart. The objects are still there in the same order.
    EXPECT_EQ(shownFields, (std::vector<uint32_t>{MakeFieldId(1, 1), MakeFieldId(kTableCalculated, 3), kNoFieldId}));
    MacFreeDocumentLists(target);
    schema::DocDestroy(target, 1);
}

TEST_F(MacrosDialogTest, RunQueuesTheOneSelectedMacroAndTheBoxFollowsTheSelection) {
    Add("First", {Records(550)});
    Add("Next", {Records(kRecordsNext)});
    // One of the two macros is hidden from the menu and the other is not, so selecting both gives
    // the box nothing definite to show, and it takes its third state.
    array_->At(1)->flags = kMacroHiddenFromMenu;
    UINT mixed = 0, after = 0;
    // Two selected: Run closes the dialog and runs nothing; the box shows
    // the mix, and a click puts both into the menu.
    Open({SelectEntries({0, 1}), platform::DialogStep::Run([&](HWND d) { mixed = IsDlgButtonChecked(d, 160); }),
          platform::DialogStep::Press(160), platform::DialogStep::Run([&](HWND d) { after = IsDlgButtonChecked(d, 160); }),
          platform::DialogStep::Press(570)});
    // A click on the mixed box turns it on for both macros. The flag of the second one is cleared
    // as a result, which is checked on the macro itself and not just on the box.
    EXPECT_EQ(mixed, static_cast<UINT>(BST_INDETERMINATE));
    EXPECT_EQ(after, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(array_->At(1)->flags & kMacroHiddenFromMenu, 0);
    EXPECT_TRUE(array_->queue.empty());
    // One selected: it is queued and runs at the loop's next turn.
    Open({SelectEntries({1}), platform::DialogStep::Press(570)});
    // The dialog does not run the macro itself but leaves a request in the queue, so the run
    // starts after the dialog has closed. The test then works through the queue in place of the
    // program's message loop.
    ASSERT_EQ(array_->queue.size(), 1u);
    EXPECT_EQ(array_->queue.front().macro, 1);
    MacProcessRunQueue(pane_);
    EXPECT_EQ(Current(), 2);
    // The menus list the macros the document has.
    app::MenuServices menus;
    // The list for the menus has to reflect the click on the box: both macros are present and Next
    // is no longer marked as hidden.
    const auto entries = menus.DocumentMacros(doc_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "Next");
    EXPECT_FALSE(entries[1].hidden);
}

// The view's macro command: the macro chosen in the chooser runs for the
// current view; Cancel runs nothing.
TEST_F(MacrosDialogTest, TheViewMacroCommandRunsTheChosenMacro) {
    Add("First", {Records(550)});
    Add("Next", {Records(kRecordsNext)});
    const int before = Current();
    platform::AnswerDialog(IDD_MACRO_CHOOSER, {platform::DialogStep::Press(IDCANCEL)});
    // After Cancel the command returns false, and the record has not changed. With a choice it
    // returns true, and the macro has already run by then, without waiting in the queue.
    EXPECT_FALSE(app::Neighbour().macros->MacRunViewMacro());
    EXPECT_EQ(Current(), before);
    platform::AnswerDialog(IDD_MACRO_CHOOSER, {platform::DialogStep::Select(IDC_MACRO_CHOOSER_LIST, 1),
                                               platform::DialogStep::Press(IDOK)});
    EXPECT_TRUE(app::Neighbour().macros->MacRunViewMacro());
    EXPECT_EQ(Current(), before + 1) << "Next ran";
}

TEST_F(MacrosDialogTest, NewIsRefusedPastTheMacroLimit) {
    // Filled up directly in the list, without names or steps, as just the number of macros counts
    // here. With 8000 of them New is refused with a message.
    for (int i = 0; i < 8000; ++i) array_->Append(std::make_unique<Macro30>());
    Open({platform::DialogStep::Press(520)});
    EXPECT_EQ(Shown(32818), 1);
    // One fewer than the limit. New must be allowed again, which shows in the message count
    // staying at 1.
    array_->macros.pop_back();
    Open({platform::DialogStep::Press(520)});
    EXPECT_EQ(Shown(32818), 1);
}

TEST_F(MacroRunTest, DeletingAViewThatMacrosSwitchToSaysSo) {
    // Two more views, so that the current one may go.
    ASSERT_NE(views::LayoutCreate(doc_, views::kKindForm, nullptr), nullptr);
    ASSERT_NE(views::LayoutCreate(doc_, views::kKindForm, nullptr), nullptr);
    const std::string name = static_cast<const views::LayoutRecord*>(app::CurrentView().layout)->name;
    ASSERT_FALSE(name.empty());
    LRESULT result = 0;
    Answer(IDD_MSGBOX_YESNO, IDNO);
    // The command goes to the function behind the list of views, with the current view as its
    // subject. No is the answer both times, so the view is still there for the second question.
    ASSERT_TRUE(views::ViewListCommand(pane_, views::kCmdDeleteView, &result));
    EXPECT_EQ(Shown(IDS_MSG_DELETE_VIEW), 1);
    MacStep view(kStepView);
    // The step refers to the view by name, so the name is what the search through the macros
    // compares. With this macro present another text is shown, which warns that the view is in
    // use.
    view.valueText = name;
    Add("Go", {view});
    ASSERT_TRUE(views::ViewListCommand(pane_, views::kCmdDeleteView, &result));
    EXPECT_EQ(Shown(IDS_MSG_DELETE_VIEW_IN_MACROS), 1);
    EXPECT_EQ(result, 0);
}

}  // namespace
