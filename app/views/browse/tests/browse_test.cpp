// Browse mode over PEOPLE.DBF (40 records written by python3-dbf) through
// the real engine and dBASE plug-in: navigation, going to a record,
// deleting with and without marks, replacing in the found records, sorting,
// finds and show all, new records; what changed is read back by
// python3-dbfread and compared with sqlite3 over the same rows. Also the
// scroll distances, the panel bars, the current-row mark and the command
// switch's page-view rule.
#include "browse_fixture.h"
#include "design/parts.h"
#include "find_compact.h"
#include "find_record.h"
#include "find_services.h"
#include "platform/vlmrsup.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "pane/shared_drawing.h"
#include "panel_scroll.h"
#include "scroll_position.h"
#include "tab_moves.h"

namespace {

using namespace browse_test;

// The steps run in order and each starts from the record the one before left, so their order
// matters. A command answers 1 when it moved and 0 when it could not. The number checked beside
// the ID is the record's place in the found set; over the whole table the two agree, because the
// IDs rise from 1 in file order.
TEST_F(BrowseTest, NavigationShowsTheExpectedRecordsAndStopsAtTheEnds) {
    ASSERT_EQ(Current(), 1);
    const struct {
        const char* step;
        int (*command)();
        int result;
        int id;
        int number;
    } steps[] = {
        {"next", &browse::ViewNextRecord, 1, 2, 2},
        {"next", &browse::ViewNextRecord, 1, 3, 3},
        {"previous", &browse::ViewPrevRecord, 1, 2, 2},
        {"last", &browse::ViewLastRecord, 1, 40, 40},
        {"next at the last record fails and stays", &browse::ViewNextRecord, 0, 40, 40},
        {"first", &browse::ViewFirstRecord, 1, 1, 1},
        {"previous at the first record fails", &browse::ViewPrevRecord, 0, 1, 1},
    };
    for (const auto& s : steps) {
        // This holds for the last step alone, the one with ID 1 and result 0. The known number is
        // thrown away first, so the refused move has to work out 1 again for the check below to
        // pass.
        if (s.id == 1 && s.result == 0) browse::ViewSetPendingRecord(-1);
        EXPECT_EQ(s.command(), s.result) << s.step;
        EXPECT_EQ(Current(), s.id) << s.step;
        EXPECT_EQ(browse::ViewPendingRecord(), s.number) << s.step;
    }
    EXPECT_TRUE(browse::RecordMovedFlag());
}

// What a worksheet's grid answers the view, with the calls it got.
struct WorksheetGrid : app::GridServices {
    // An answer of -1 sends the view on along its own path, while 0 or 1 is taken as the result.
    // Starting at -1 means that a check sets just the answer it is about.
    int found = -1, row = -1, refresh = 1;
    std::vector<std::string> calls;
    int GridDeleteFound(HWND, int noQuestion) override {
        // Each call is logged together with its argument, so one comparison at the end covers the
        // order of the calls and what was passed.
        calls.push_back("delete found " + std::to_string(noQuestion));
        return found;
    }
    int GridGotoRow(HWND, int32_t number) override {
        calls.push_back("go to " + std::to_string(number));
        return row;
    }
    int GridRefreshRecord(HWND, int key) override {
        calls.push_back("refresh " + std::to_string(key));
        return refresh;
    }
};

// In a worksheet, going to a record, deleting the found set (as a macro
// does) and refreshing the record go to the grid, whose answer stands;
// a view whose pane shows no grid (-1) goes on as before.
TEST_F(BrowseTest, AWorksheetsGridGoesToRecordsDeletesItsFoundSetAndStoresItsEdit) {
    WorksheetGrid grid;
    // The grid is a local object, so its address must be out of the installed neighbours before
    // the test returns. The checks up to the restore are EXPECTs, which do not return early, so a
    // failed one still reaches it.
    const app::Neighbours kept = app::Neighbour();
    app::Neighbours n = kept;
    n.grids = &grid;
    app::InstallNeighbours(n);
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const uint32_t kind = layout->kind;
    // The layout's kind decides whether the view asks a grid. The kind is changed in the fixture's
    // own layout record, so the old value is kept and put back before the form is tried.
    layout->kind = views::kKindGrid;

    grid.row = 0;
    EXPECT_EQ(browse::ViewGotoRecord(4), 0) << "the grid found no such record";
    EXPECT_EQ(Current(), 1) << "the view's row stays for the grid to move";
    // The same request as before, but with -1 the view goes to the record by itself and answers 1.
    // Both requests reach the grid first, which is why "go to 4" stands twice in the expected
    // calls.
    grid.row = -1;
    EXPECT_EQ(browse::ViewGotoRecord(4), 1);
    grid.found = 0;
    // The false passed here arrives at the grid as a noQuestion of 1, logged as "delete found 1".
    // The grid's 0 is the final answer, so the view does not go on to delete the 40 found records
    // itself.
    EXPECT_EQ(browse::ViewDeleteFoundRecords(false), 0);
    EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount) << "the grid deleted nothing";
    grid.refresh = 0;
    // The second argument is handed to the grid as its key, so this call logs "refresh 1" and the
    // next one "refresh 0". The grid's refusal, 0, comes back unchanged.
    EXPECT_EQ(browse::ViewRefreshRecord(0, 1), 0) << "the cell's value was refused";
    grid.refresh = 1;
    EXPECT_EQ(browse::ViewRefreshRecord(0, 0), 1);
    EXPECT_EQ(grid.calls,
              (std::vector<std::string>{"go to 4", "go to 4", "delete found 1", "refresh 1", "refresh 0"}));

    layout->kind = kind;
    app::InstallNeighbours(kept);
    grid.calls.clear();
    EXPECT_EQ(browse::ViewGotoRecord(3), 1);
    EXPECT_EQ(Current(), 3);
    EXPECT_TRUE(grid.calls.empty()) << "a form asks no grid";
}

TEST_F(BrowseTest, GoingToARecordSkipsFromTheCurrentOneAndRefusesBeyondTheCount) {
    // Standing on record 2 tells a skip measured from the current record from one measured from
    // the first. Record 5 is three further on; a skip of four would show 6.
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    ASSERT_EQ(Current(), 2);
    EXPECT_EQ(browse::ViewGotoRecord(5), 1);
    EXPECT_EQ(Current(), 5);
    EXPECT_EQ(browse::ViewPendingRecord(), 5);
    // Number 41 is one past the 40 records. The refusal has to come without a partial move, so
    // record 5 must still be shown.
    EXPECT_EQ(browse::ViewGotoRecord(kPeopleCount + 1), 0);
    EXPECT_EQ(Current(), 5) << "beyond the count nothing moves";
    EXPECT_EQ(browse::ViewGotoRecord(3), 1) << "backwards";
    EXPECT_EQ(Current(), 3);
    // The number dialog's answers: the count goes through the last-record
    // operation, 1 through the first.
    EXPECT_EQ(browse::ViewGotoEnteredNumber(kPeopleCount, kPeopleCount), 1);
    EXPECT_EQ(Current(), 40);
    EXPECT_EQ(browse::ViewGotoEnteredNumber(1, kPeopleCount), 1);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(browse::ViewGotoEnteredNumber(0, kPeopleCount), 0) << "cancelled";
}

TEST_F(BrowseTest, DeletingTheLastRecordMakesThePreviousCurrent) {
    ASSERT_EQ(browse::ViewLastRecord(), 1);
    ASSERT_EQ(Current(), 40);
    // The dialog's answer is set before the command that asks. With No the command returns 0 and
    // the file keeps its 40 records, while the question still appears in the list of messages
    // shown.
    Answer(IDD_MSGBOX_YESNO, IDNO);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, 0), 0);
    EXPECT_EQ(shown.back(), browse::kMsgDeleteRecord);
    EXPECT_EQ(ReadIds().size(), 40u) << "No deletes nothing";
    Answer(IDD_MSGBOX_YESNO, IDYES);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, 0), 1);
    // Record 40 has no next one, so the view falls back to 39, and the number kept for the bar
    // follows it.
    EXPECT_EQ(Current(), 39);
    EXPECT_EQ(browse::ViewPendingRecord(), 39);
    const std::vector<int> ids = ReadIds();
    ASSERT_EQ(ids.size(), 39u);
    EXPECT_EQ(ids.back(), 39);
    // A record in the middle: the next one shows.
    ASSERT_EQ(browse::ViewGotoRecord(10), 1);
    // The flag skips the question, so no answer is set for this call. Only record 40 has gone so
    // far, so number 10 is still ID 10; deleting it shows 11 and leaves 38 records.
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(Current(), 11);
    EXPECT_EQ(ReadIds().size(), 38u);
}

// Revert keeps every record, so the record shown next keeps its own number
// in the found set: the next one is one further on, the previous one before.
TEST_F(BrowseTest, RevertingARecordShowsTheNextWithItsOwnNumber) {
    ASSERT_EQ(browse::ViewGotoRecord(10), 1);
    // Revert goes through the same entry point as delete, and the command ID tells them apart.
    // Both move on to a neighbouring record, but revert leaves the count at 40, so record 11 keeps
    // number 11 rather than taking over 10.
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdRevertRecord, 0), 1);
    EXPECT_EQ(Current(), 11);
    EXPECT_EQ(browse::ViewPendingRecord(), 11);
    ASSERT_EQ(browse::ViewLastRecord(), 1);
    // At the last record there is no next one, so revert shows the previous record, with that
    // record's own number, 39.
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdRevertRecord, 0), 1);
    EXPECT_EQ(Current(), 39);
    EXPECT_EQ(browse::ViewPendingRecord(), 39);
    EXPECT_EQ(ReadIds().size(), static_cast<size_t>(kPeopleCount)) << "nothing deleted";
}

// Revert Record throws the typing away: the file keeps what it held, and
// a new record reverted is never written.
TEST_F(BrowseTest, RevertingARecordDropsWhatWasTyped) {
    const std::vector<std::string> before = Read();
    ASSERT_EQ(browse::ViewGotoRecord(10), 1);
    int flags = 0;
    // This changes the row held by the view, not the file. A typed value reaches the file when the
    // record is left or the Enter command is given, so the revert has to drop it before it moves
    // on.
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Lisbon", &flags), 1);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdRevertRecord, 0), 1);
    EXPECT_EQ(Read(), before) << "the typed city was written";
    // The revert moved on to record 11, so stepping back returns to record 10. The file is read
    // again after this second move, in case a leftover of the edit was still waiting to be
    // written.
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    EXPECT_EQ(Current(), 10);
    EXPECT_EQ(Read(), before) << "the reverted record was written when left";

    ASSERT_EQ(browse::ViewNewRecord(browse::kCmdNewRecord, 0), 1);
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("ID"), "41", &flags), 1);
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("NAME"), "Dropped", &flags), 1);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdRevertRecord, 0), 1);
    // Leaving a new record is what would normally append it. Moving to the first record gives a
    // leftover of the dropped one its chance to be written, and the file must still match the
    // lines read at the start.
    ASSERT_EQ(browse::ViewFirstRecord(), 1);
    EXPECT_EQ(Read(), before) << "the reverted new record was written";
}

TEST_F(BrowseTest, MarkedRecordsAreDeletedExactly) {
    for (int id : {4, 9, 23}) {
        // RowOf hands over a buffer that the caller must free. The marks have to outlive it:
        // record 9 is looked up below through a newly made buffer and must still count as marked.
        app::RecPosBuffer* row = RowOf(id);
        EXPECT_EQ(browse::MarkToggleRecord(row, false, 0), 1) << id;
        app::RecPosFree(row);
    }
    EXPECT_EQ(browse::MarkToggleRecord(browse::CurrentRow(), false, 0), 0) << "the current record is never marked";
    app::RecPosBuffer* nine = RowOf(9);
    EXPECT_TRUE(browse::MarkIsMarked(nine));
    EXPECT_EQ(browse::MarkCount(), 3);
    app::RecPosFree(nine);
    // With marks present the command deletes the marked records and leaves the current one alone.
    // Records 4, 9 and 23 go, record 1 stays, 37 remain, and the marks are cleared afterwards.
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    std::vector<int> expected;
    for (int id = 1; id <= kPeopleCount; ++id)
        if (id != 4 && id != 9 && id != 23) expected.push_back(id);
    EXPECT_EQ(ReadIds(), expected);
    EXPECT_FALSE(browse::MarksAny());
}

TEST_F(BrowseTest, MarkAllWithOneExceptionDeletesTheRest) {
    ASSERT_EQ(browse::ViewSelectAllRecords(), 1);
    app::RecPosBuffer* kept = RowOf(17);
    // After select all, a toggle takes a record out of the marked set. The current record is
    // included here, although it cannot be marked by a toggle: the count is 40 less one, 39, and
    // record 1 is deleted with the others.
    ASSERT_EQ(browse::MarkToggleRecord(kept, false, 0), 1);
    EXPECT_FALSE(browse::MarkIsMarked(kept));
    EXPECT_EQ(browse::MarkCount(), kPeopleCount - 1);
    app::RecPosFree(kept);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(ReadIds(), std::vector<int>{17});
    // The record that was current has been deleted, so the view must land on the single one left.
    EXPECT_EQ(Current(), 17);
}

TEST_F(BrowseTest, ReplaceChangesEveryFoundRecordAndABadFormulaNothing) {
    const std::vector<std::string> before = Read();
    // The last argument says whether the text is a formula (true) or a plain value (false). A
    // formula that does not compile still returns 1, so the contents of the file are what show
    // that nothing was replaced.
    EXPECT_EQ(browse::ViewReplaceFieldInFound(Id("AGE"), "AGE +* 2", true), 1);
    EXPECT_EQ(Read(), before) << "a formula that does not compile changes nothing";

    EXPECT_EQ(browse::ViewReplaceFieldInFound(Id("AGE"), "AGE + 1", true), 1);
    const std::vector<std::string> after = Read();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // A line reads like "1|Person 01|Denver|35", with the age last, so the number is taken
        // from behind the last bar. Lines are paired by index, which works because a replace
        // neither adds nor reorders records.
        const int oldAge = std::atoi(before[i].substr(before[i].rfind('|') + 1).c_str());
        const int newAge = std::atoi(after[i].substr(after[i].rfind('|') + 1).c_str());
        EXPECT_EQ(newAge, oldAge + 1) << after[i];
    }
    EXPECT_EQ(browse::ViewReplaceFieldInFound(Id("CITY"), "Paris", false), 1);
    // The bars on both sides are part of the search, so the city has to be exactly Paris and a
    // longer value containing that word would not pass.
    for (const std::string& line : Read()) EXPECT_NE(line.find("|Paris|"), std::string::npos) << line;
    EXPECT_NE(browse::CurrentRow(), nullptr) << "the view shows a record again";
}

TEST_F(BrowseTest, SortByTheFieldThenShowAll) {
    ASSERT_EQ(browse::ViewSortCommand(browse::kCmdSortDescending, Id("AGE")), 1);
    // Ordering by ID after AGE settles ties: people of the same age must come in file order, which
    // is ID order here. Without it sqlite3 could return ties in another order and the comparison
    // would be unsettled.
    const std::vector<int> order = Sqlite("SELECT ID FROM people ORDER BY AGE DESC, ID");
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(Current(), order.front());
    EXPECT_EQ(StepThrough(), order);
    EXPECT_EQ(browse::ViewShowAllRecords(), 1);
    EXPECT_EQ(StepThrough().size(), static_cast<size_t>(kPeopleCount));
}

TEST_F(BrowseTest, ANewRecordIsCommittedWhenTheRecordIsLeft) {
    ASSERT_EQ(browse::ViewNewRecord(browse::kCmdNewRecord, 0), 1);
    EXPECT_TRUE(app::RecIsMainNew(browse::CurrentRow()));
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("ID"), "41", &flags), 1);
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("NAME"), "Newcomer", &flags), 1);
    EXPECT_EQ(ReadIds().size(), 40u) << "nothing written before the record is left";
    // Outside find mode this command commits the record. The new line is added at the end of the
    // file, as the 41st.
    EXPECT_EQ(browse::ViewEnterCommand(), 1);
    const std::vector<std::string> lines = Read();
    ASSERT_EQ(lines.size(), 41u);
    // Twelve characters cover the ID and the name with their bars: three for "41|" and nine for
    // "Newcomer|". City and age were never typed, so the rest of the line is left out of the
    // check.
    EXPECT_EQ(lines.back().substr(0, 12), "41|Newcomer|");
}

TEST_F(BrowseTest, AnEditedValueIsWrittenWhenTheUserMovesOn) {
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Lisbon", &flags), 1);
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(Read().front(), "1|Person 01|Lisbon|35");
    // Escape gives back the stored value of an edit not yet committed.
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Quito", &flags), 1);
    EXPECT_EQ(browse::ViewRevertRecord(), 1);
    // The revert itself does not move, so the view still stands on record 2. Leaving it now would
    // write an edit that survived; line index 1 of the file, record 2, must still hold Salem.
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    EXPECT_EQ(Read()[1], "2|Person 02|Salem|52");
}

// Design and back through the pane's mode switch: an edit in progress is
// written first, and the frame's status bar and bars hear of each mode.
TEST_F(BrowseTest, SwitchingToDesignWritesTheEditAndTellsTheFrame) {
    // The hooks are plain function pointers, so their lambdas cannot capture a local list; a
    // static one can be used without capturing. It keeps its contents between runs of the test,
    // hence the clear.
    static std::vector<std::pair<char, uint32_t>> heard;
    heard.clear();
    // Both hooks write into one list under their own letters, so the order between them can be
    // checked as well: for each mode 'i' is heard before 's'.
    views::InstallFrameModeHooks({[](uint32_t m) { heard.push_back({'s', m}); },
                                  [](uint32_t m) { heard.push_back({'i', m}); }, nullptr});
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Lisbon", &flags), 1);
    // The switch is fetched from the installed pane services, so the test takes the route the pane
    // itself uses and notices when nothing has been installed there.
    const auto switchMode = views::InstalledPaneServices().switchMode;
    ASSERT_NE(switchMode, nullptr);
    ASSERT_EQ(switchMode(views::kViewModeDesign), 1);
    EXPECT_TRUE(view_->mode & views::kViewModeDesign);
    EXPECT_EQ(Read().front(), "1|Person 01|Lisbon|35") << "written before design";
    ASSERT_EQ(switchMode(views::kViewModeData), 1);
    EXPECT_FALSE(view_->mode & views::kViewModeDesign);
    EXPECT_EQ(Current(), 1);
    views::InstallFrameModeHooks({});
    const std::vector<std::pair<char, uint32_t>> want = {
        {'i', views::kViewModeDesign}, {'s', views::kViewModeDesign}, {'i', views::kViewModeData}, {'s', views::kViewModeData}};
    EXPECT_EQ(heard, want);
}

TEST_F(BrowseTest, FindModeStepsThroughTheRecordsSqliteSelects) {
    // In find mode the current row is a request: the same call that edits a field now types a
    // condition, and Enter runs the find instead of committing a record.
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    ASSERT_TRUE(browse::InFindMode());
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    EXPECT_FALSE(browse::InFindMode());
    EXPECT_EQ(StepThrough(), Sqlite("SELECT ID FROM people WHERE CITY = 'Boston' ORDER BY rowid"));
    // Deleting the last found record shows the one before it; the found set
    // no longer holds it.
    ASSERT_EQ(browse::ViewLastRecord(), 1);
    ASSERT_EQ(Current(), 39);
    // The number is the place in the found set, not in the file. Boston is held by IDs 4, 9, 14
    // and so on in steps of five, so ID 39 is the eighth; once it is deleted, ID 34 is shown as
    // the seventh.
    EXPECT_EQ(browse::ViewPendingRecord(), 8);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(Current(), 34);
    EXPECT_EQ(browse::ViewPendingRecord(), 7);
    EXPECT_EQ(StepThrough(), (std::vector<int>{4, 9, 14, 19, 24, 29, 34}));
    EXPECT_EQ(browse::BrowseFoundCount(), 7);
    EXPECT_EQ(browse::ViewShowAllRecords(), 1);
    // Show all returns to the whole table, which is one short of 40 because the found record was
    // really deleted and not just dropped from the set.
    EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount - 1);
}

// Find again while in find mode adds a request: the typed request is kept
// and a record is found when it meets either.
TEST_F(BrowseTest, ASecondRequestIsAddedInFindModeAndEitherFinds) {
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    ASSERT_TRUE(browse::InFindMode()) << "a new request keeps find mode";
    // Moving between the requests neither runs nor drops the find.
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(browse::ViewNextRecord(), 0) << "two requests";
    ASSERT_TRUE(browse::InFindMode());
    // The text carries its own comparison sign. It goes into the second request while Boston stays
    // in the first, so the two conditions are joined by OR, as in the query below.
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("AGE"), ">50", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    EXPECT_FALSE(browse::InFindMode());
    EXPECT_EQ(StepThrough(), Sqlite("SELECT ID FROM people WHERE CITY = 'Boston' OR AGE > 50 ORDER BY rowid"));
}

// Escape in find mode cancels the request: the view holds no find-mode find
// any more, so the compaction before a save finds nothing amiss (a find
// left there is an internal error), and the next Ctrl+F finds everything
// when nothing is typed.
TEST_F(BrowseTest, EscapeInFindModeCancelsTheRequestTyped) {
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    finds::FindView view;
    // The view record gives a pointer to the slot that holds the find-mode find. The call is
    // checked before the pointer, and the pointer before it is read, because a view may not have
    // been filled in.
    ASSERT_TRUE(finds::Services().CurrentView(&view) && view.findModeFind);
    ASSERT_NE(*view.findModeFind, finds::kNoFind);

    EXPECT_EQ(browse::ViewRevertRecord(), 1);
    EXPECT_FALSE(browse::InFindMode());
    // The view record is fetched again after the escape, so that the slot read is the one that now
    // belongs to the view and not a pointer kept from before.
    ASSERT_TRUE(finds::Services().CurrentView(&view) && view.findModeFind);
    EXPECT_EQ(*view.findModeFind, finds::kNoFind) << "the cancelled request is still the view's find-mode find";
    // The error count runs on for the whole process, so the test compares it before and after the
    // compaction instead of expecting zero.
    const unsigned long reported = platform::InternalErrorCount();
    finds::FindListCompact(view.doc);
    EXPECT_EQ(platform::InternalErrorCount(), reported) << "the save's compaction met a find-mode find";
    EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount) << "nothing was found";

    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    // Nothing was typed this time. An empty request finds all 40 records, so a Boston left over
    // from the cancelled request would show up as a count of 8.
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    EXPECT_FALSE(browse::InFindMode());
    EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount);
}

TEST_F(BrowseTest, ReopeningShowsTheSameRecordWithWhatAnotherProgramWrote) {
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    // Number 3 counts within the found set: the Boston records begin 4, 9, 14, so the third is ID
    // 14. The script below reaches the same record as t[13], because its index starts at 0.
    ASSERT_EQ(browse::ViewGotoRecord(3), 1);
    ASSERT_EQ(Current(), 14);
    // Another program renames record 14 while the view shows it.
    const std::string rename = std::string(kPython) + " -c \"import dbf; t = dbf.Table('" + data_ +
                               "/PEOPLE.DBF'); t.open(dbf.READ_WRITE); r = t[13]; dbf.write(r, name='Renamed'); "
                               "t.close()\"";
    ASSERT_EQ(std::system(rename.c_str()), 0);
    LRESULT result = 0;
    // The return value says whether the command was handled, while its outcome arrives in result.
    // Both are checked, since a command can be handled and still fail.
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, 4404, nullptr, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Current(), 14);
    EXPECT_EQ(browse::ViewPendingRecord(), 3);
    const uint8_t* name = editing::RowGetFieldValue(Id("NAME"), browse::CurrentRow());
    ASSERT_NE(name, nullptr);
    // The text starts one byte into the value, so the pointer is moved on by one. Seven characters
    // are compared, the length of "Renamed", so whatever follows in the field does not matter.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1)).substr(0, 7), "Renamed");
    EXPECT_EQ(StepThrough(), Sqlite("SELECT ID FROM people WHERE CITY = 'Boston' ORDER BY rowid")) << "the same find";
}

// A field object standing in for the program's: bound to CITY, it stores
// "Quito" when its edit ends, or refuses to end.
struct StandInField {
    // Proc is a plain function without an object of its own, so what it answers and what it hears
    // live in static members. PlaceStandInField empties the edits, but field and refuse carry over
    // from one test to the next.
    static inline uint32_t field = 0;
    static inline bool refuse = false;
    static inline std::vector<WPARAM> edits;
    static intptr_t Proc(views::ObjSlot*, UINT message, WPARAM w, LPARAM l) {
        switch (message & 0xFFFF) {
            case views::OM_GETTYPE: return views::kObjField;
            case views::OM_GETFIELD:
                // With the query bit set the field goes out through the pointer in l as well as by
                // the return value. Without that bit l is not touched, as it need not hold a
                // pointer.
                if (w & views::kOmQuery) *reinterpret_cast<uint32_t*>(l) = field;
                return field;
            case views::OM_EDIT:
                edits.push_back(w);
                // An edit message is logged first, whatever it asks. Without bit 0x4 it is simply
                // answered 0; with it the object either refuses by returning 1 or stores "Quito"
                // in the current row and returns 0.
                if (!(w & 0x4)) return 0;
                if (refuse) return 1;
                int flags = 0;
                editing::FldSetText(browse::CurrentRow(), field, "Quito", &flags);
                return 0;
        }
        return 0;
    }
};

// A stand-in field object on the layout's root panel (0 when refused).
uint16_t PlaceStandInField(views::LayoutRecord* layout) {
    views::ObjSlot templ;
    views::ObjInitSlot(&templ);
    templ.proc = &StandInField::Proc;
    templ.rect = views::LRect{0, 0, 16000, 4000};
    StandInField::edits.clear();
    // The object is placed without being registered. The tests that call this take it out again
    // with ObjRemoveFromLayout before they end, since the layout is shared with the fixture.
    return views::ObjCreateFromTemplate(layout, &templ, views::kCreateUnregistered,
                                        views::PartRef{views::kPartPanel, layout->root});
}

TEST_F(BrowseTest, EndingTheFieldEditRaisesItsEventsOrKeepsARefusedEdit) {
    static std::vector<std::pair<uint16_t, int>> events;
    events.clear();
    // The installed services are copied and one entry is replaced, so the other hooks go on
    // working while the events are recorded.
    views::PaneServices pane = views::InstalledPaneServices();
    pane.raiseObjectEvent = [](uint16_t object, int event, int32_t, int32_t, uint32_t) {
        events.push_back({object, event});
    };
    views::InstallPaneServices(pane);
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const uint16_t object = PlaceStandInField(layout);
    ASSERT_NE(object, 0);
    StandInField::field = Id("CITY");

    StandInField::refuse = true;
    // Setting the object's number by hand puts it in edit without opening an edit window. The view
    // then has to end this edit before it refreshes or leaves the record.
    view_->fieldInEdit = object;
    EXPECT_EQ(browse::ViewRefreshRecord(0, 0), 0);
    EXPECT_EQ(view_->fieldInEdit, object) << "a refused end keeps the field in edit";
    // The first message, 0x84, contains bit 0x4 and is therefore refused. The second, 128, lacks
    // that bit and is just logged. No events are raised for an edit that did not end.
    EXPECT_EQ(StandInField::edits, (std::vector<WPARAM>{0x84, 128}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(browse::ViewNextRecord(), 0) << "a refused end stops the move";
    EXPECT_EQ(Current(), 1);

    StandInField::refuse = false;
    // The same call answered 0 while the field refused; now it answers 2, and "Quito" is in the
    // row but not yet in the file. The object's two events come in a fixed order, 107 and then
    // 106.
    EXPECT_EQ(browse::ViewRefreshRecord(0, 0), 2) << "the edit changed the record";
    EXPECT_EQ(view_->fieldInEdit, 0);
    EXPECT_EQ(events, (std::vector<std::pair<uint16_t, int>>{{object, 107}, {object, 106}}));
    EXPECT_EQ(Read().front(), "1|Person 01|Denver|35") << "not written before the record is left";
    EXPECT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(Read().front(), "1|Person 01|Quito|35");
    views::ObjRemoveFromLayout(layout, object, false, true);
}

// Escape while the field in edit holds a text the field refuses (a number
// too wide, say): the whole edit is dropped without that text being checked
// or stored first, so the refusal cannot hold the user in the record.
TEST_F(BrowseTest, RevertingDropsATextTheFieldInEditRefuses) {
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    const uint16_t object = PlaceStandInField(layout);
    ASSERT_NE(object, 0);
    StandInField::field = Id("CITY");
    int flags = 0;
    // A second field is changed as well and already stored in the row. The revert must therefore
    // drop two things: this age and the text still held by the field in edit.
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("AGE"), "77", &flags), 1);
    StandInField::refuse = true;
    view_->fieldInEdit = object;
    EXPECT_EQ(browse::ViewRevertRecord(), 1);
    StandInField::refuse = false;
    EXPECT_EQ(view_->fieldInEdit, 0) << "the field is no longer in edit";
    // Fails for a message that has bit 0x4 without bit 0x1000. The 0x84 of an ordinary end gives
    // 0x4 and would fail, 0x80 gives 0 and passes, and a message with both bits gives 0x1004 and
    // passes.
    for (WPARAM w : StandInField::edits) EXPECT_NE(w & 0x1004, 0x4u) << "the refused text was offered for storing";
    ASSERT_EQ(browse::ViewNextRecord(), 1) << "reverting left the record held";
    EXPECT_EQ(Read().front(), "1|Person 01|Denver|35") << "the reverted age was written";
    views::ObjRemoveFromLayout(layout, object, false, true);
}

TEST_F(BrowseTest, LeavingPageViewWithAnEmptyBodyKeepsPageView) {
    view_->options |= views::kViewOptPageView;
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(layout->root, nullptr);
    const views::LRect body = layout->root->rect;
    // Setting the bottom equal to the top gives the body no height, which is what the command
    // looks for. The rectangle is kept so that it can be put back for the second half.
    layout->root->rect.bottom = layout->root->rect.top;
    ASSERT_EQ(views::LayoutBodyIsEmpty(static_cast<views::LayoutRecord*>(app::CurrentView().layout)), 1);
    LRESULT result = 0;
    EXPECT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdLeavePageView, nullptr, 0, &result));
    // The command counts as handled although it refused: the return value is true, the result is
    // 0, a message is shown and the page-view option stays set.
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), browse::kMsgEmptyBody);
    EXPECT_TRUE(view_->options & views::kViewOptPageView);
    // With a body the view leaves page view and shows the same record.
    layout->root->rect = body;
    ASSERT_EQ(browse::ViewGotoRecord(7), 1);
    EXPECT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdLeavePageView, nullptr, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(view_->options & views::kViewOptPageView);
    EXPECT_EQ(Current(), 7);
}

TEST_F(BrowseTest, TheCommandSwitchRoutesNavigation) {
    LRESULT result = 0;
    const struct {
        UINT id;
        int current;
    } steps[] = {{4409, 2}, {4409, 3}, {4410, 2}, {4412, 40}, {4411, 1}};
    for (const auto& s : steps) {
        EXPECT_TRUE(browse::ViewBrowseCommand(nullptr, s.id, nullptr, 0, &result)) << s.id;
        EXPECT_EQ(Current(), s.current) << s.id;
    }
    // The check fails only when the command is reported as handled and also gives a result other
    // than 0. The call comes first in the condition, so result is read after it has been set.
    EXPECT_FALSE(browse::ViewBrowseCommand(nullptr, 4202, nullptr, 0, &result) && result != 0)
        << "a clipboard command without a field in edit does nothing";
}

// The pane redraws the views ask of the status bar, in order.
std::vector<int>& RedrawnPanes() {
    static std::vector<int> panes;
    return panes;
}
void RecordPaneRedraw(int pane) { RedrawnPanes().push_back(pane); }
// The refresher is in place for as long as this object lives. The destructor takes it out even
// when a failed ASSERT leaves the test early, and the constructor empties the list, which is
// static and would keep an earlier test's entries.
struct PaneRedrawsRecorded {
    PaneRedrawsRecorded() {
        RedrawnPanes().clear();
        views::InstallStatusPaneRefresher(&RecordPaneRedraw);
    }
    ~PaneRedrawsRecorded() { views::InstallStatusPaneRefresher(nullptr); }
    static bool Asked(int pane) {
        for (int p : RedrawnPanes())
            if (p == pane) return true;
        return false;
    }
};

TEST_F(BrowseTest, TheStatusSourceFollowsMovesFindsAndShowAll) {
    constexpr int kRecordPane = 12, kCountsPane = 11;
    PaneRedrawsRecorded redraws;
    browse::BrowseStatusSource source;
    const std::string form = source.LayoutName();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the name begins with "Form ".
    EXPECT_EQ(form.rfind("Form ", 0), 0u) << form;
    EXPECT_EQ(form, static_cast<views::LayoutRecord*>(app::CurrentView().layout)->name);
    EXPECT_EQ(source.RecordNumber(), 1);
    EXPECT_EQ(source.FoundCount(), kPeopleCount);
    EXPECT_EQ(source.TotalCount(), kPeopleCount);

    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(source.RecordNumber(), 2);
    EXPECT_TRUE(PaneRedrawsRecorded::Asked(kRecordPane)) << "a move redraws the record pane";

    // A record whose number is not known is counted from the first one.
    browse::ViewSetPendingRecord(-1);
    // The number is unknown both before and after this move, so the 3 expected below cannot come
    // from adding one to a stored number. It has to be counted, and the count is then kept as the
    // pending number.
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    browse::ViewSetPendingRecord(-1);
    EXPECT_EQ(source.RecordNumber(), 3);
    EXPECT_EQ(browse::ViewPendingRecord(), 3);

    // The earlier moves may have asked for several panes. The list is emptied so that a redraw of
    // the counts seen below must come from the find.
    RedrawnPanes().clear();
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    const int found = static_cast<int>(Sqlite("SELECT ID FROM people WHERE CITY = 'Boston'").size());
    ASSERT_EQ(found, 8);
    EXPECT_EQ(source.FoundCount(), found);
    EXPECT_EQ(source.TotalCount(), kPeopleCount);
    // After a find the number restarts within the found set, from 1 to 8, while the total stays at
    // 40.
    EXPECT_EQ(source.RecordNumber(), 1);
    EXPECT_TRUE(PaneRedrawsRecorded::Asked(kCountsPane)) << "a find redraws the counts";
    ASSERT_EQ(browse::ViewLastRecord(), 1);
    EXPECT_EQ(source.RecordNumber(), found);
    const int shown = Current();

    EXPECT_EQ(browse::ViewShowAllRecords(), 1);
    EXPECT_EQ(source.FoundCount(), kPeopleCount);
    EXPECT_EQ(source.TotalCount(), kPeopleCount);
    EXPECT_EQ(source.LayoutName(), form);
    // The record last shown stays current, and the bar gives its number
    // among all the records (their file order here) without a move.
    EXPECT_EQ(Current(), shown);
    // Here the ID doubles as the expected number: the last Boston record is ID 39 and stands 39th
    // in the file. Its number in the found set was 8, so the number must be worked out again after
    // show all.
    EXPECT_EQ(source.RecordNumber(), shown);
}

TEST_F(BrowseTest, TheStatusSourceSeesTheEditAndTheFormsPages) {
    browse::BrowseStatusSource source;
    EXPECT_FALSE(source.RecordBeingEdited());
    views::ViewInstance* view = browse::CurrentInstance();
    ASSERT_NE(view, nullptr);
    // Any window handle other than null will do here, because the source takes the presence of an
    // edit window as a sign of editing. The desktop's handle saves making a window, and it is
    // taken out again below.
    view->editWindow = GetDesktopWindow();  // what a field edit leaves while it lasts
    EXPECT_TRUE(source.RecordBeingEdited()) << "a field in edit, nothing typed yet";
    view->editWindow = nullptr;
    EXPECT_FALSE(source.RecordBeingEdited());
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Lisbon", &flags), 1);
    // This is the other way a record counts as being edited: no edit window is open, but a field
    // of the row has been changed. The state ends with a revert or with the commit on leaving the
    // record.
    EXPECT_TRUE(source.RecordBeingEdited()) << "the main table's entry of the edit snapshot is changed";
    EXPECT_EQ(browse::ViewRevertRecord(), 1);
    EXPECT_FALSE(source.RecordBeingEdited()) << "reverted";
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Quito", &flags), 1);
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_FALSE(source.RecordBeingEdited()) << "committed when the record was left";
    EXPECT_EQ(Read().front(), "1|Person 01|Quito|35");

    constexpr int kPagePane = 18;
    EXPECT_EQ(source.PageCount(), 1);
    EXPECT_EQ(source.CurrentPage(), 1);
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    layout->pageCount = 3;
    EXPECT_EQ(source.PageCount(), 3);
    PaneRedrawsRecorded redraws;
    source.GotoPage(2);
    EXPECT_EQ(source.CurrentPage(), 2);
    EXPECT_EQ(layout->currentPage, 2) << "the layout shows the page";
    EXPECT_TRUE(PaneRedrawsRecorded::Asked(kPagePane));
    // With three pages the valid numbers are 1 to 3. A number on either side is ignored and page 2
    // stays, rather than the number being moved to the nearest valid page.
    for (int outside : {0, 4, -1}) {
        source.GotoPage(outside);
        EXPECT_EQ(source.CurrentPage(), 2) << outside;
    }
    source.GotoPage(1);
    EXPECT_EQ(source.CurrentPage(), 1);
}

// ---- Scrolling the view and its repeating panels over the table --------------------------------

// Browse mode in a window of its own: a form (or a list) whose page is far
// taller than the window, and a repeating panel of three rows that lists
// the first `panelRecords` people.
class BrowseScrollTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function only, so it has
        // to be asked for here before going on with a fixture that is not ready.
        if (HasFatalFailure() || IsSkipped()) return;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "BrowseScrollPane";
        // When several tests run in one process, later ones register the same name again. That
        // call fails, but the first registration still serves, so its result is not looked at.
        RegisterClassA(&wc);
        pane_ = CreateWindowExA(0, "BrowseScrollPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(pane_, nullptr);
        app::CurrentView().window = pane_;
        Layout()->page = views::LRect{0, 0, Px(1000), Px(3000)};
        // The bars the page needs take their room from the window first.
        browse::ViewSyncRowsToWindow(true, false);
        panelRecords_ = 0;
        browse::InstallPanelRecordWalk(browse::PanelRecordWalk{
            [](browse::Row* row, int) {
                // The IDs rise from 1 in file order, so stopping at the first ID above the limit
                // lists exactly the first panelRecords_ people; with a limit of 0 the panel is
                // empty. The lambdas capture nothing, which is why the limit is a static member.
                return app::RecMoveFirst(row, kPeople) != 0 && app::RecPosRecordId(row, kPeople) <= panelRecords_;
            },
            [](browse::Row* row, int) {
                return app::RecMoveNext(row, kPeople, 1) != 0 && app::RecPosRecordId(row, kPeople) <= panelRecords_;
            }});
    }
    void TearDown() override {
        // The walk and the row services are installed for the whole program, so they are reset to
        // empty ones here; otherwise the next test would start with this one's callbacks.
        browse::InstallPanelRecordWalk(browse::PanelRecordWalk{});
        browse::InstallHeldRowServices(browse::HeldRowServices{});
        if (pane_) DestroyWindow(pane_);
        BrowseTest::TearDown();
    }
    // Pixels to layout units, 240 to the pixel, so Px(100) is 24000. The scroll bars count points
    // of 320 units, which is why the tests divide by 320 there and snap positions to 240.
    static int32_t Px(int n) { return n * 15 * 16; }
    views::LayoutRecord* Layout() { return browse::CurrentLayout(); }
    views::PartRecord* AddPanel(uint16_t shown) {
        const views::LRect r{Px(20), Px(100), Px(280), Px(100 + 20 * shown)};
        // The number of shown rows is combined into the kind itself. The rectangle is 20 pixels
        // high for each of them, so a panel of three rows reaches from 100 to 160 pixels.
        return views::PartCreate(2, views::kPartKindRepeated | shown, Layout()->root, &r);
    }
    void ScrollTo(int32_t y) {
        // A form has a single page row, so its position is row 1 with an offset down the page. In
        // a list the row changes and the offset lies within that row.
        const browse::RowPos p{1, 0, 0, y};
        browse::ViewSetScrollPosition(&p, true, false);
    }
    int32_t Window() { return views::ViewWindowExtent(pane_).y; }
    int32_t Top() { return browse::ViewScrollPosition().y; }
    // Whether the whole window waits to be painted again.
    bool WholeWindowInvalid() {
        RECT u{}, c{};
        GetClientRect(pane_, &c);
        // FALSE asks without erasing the background, and the pending area stays pending. What
        // comes back is the rectangle around that area, so the window counts as wholly invalid
        // when this rectangle covers the client area.
        return GetUpdateRect(pane_, &u, FALSE) && u.left <= c.left && u.top <= c.top && u.right >= c.right &&
               u.bottom >= c.bottom;
    }

    HWND pane_ = nullptr;
    static inline uint32_t panelRecords_ = 0;
};

TEST_F(BrowseScrollTest, ScrollBarCodesMoveTheFormBySixthsAndWindows) {
    ASSERT_GT(Window(), 300 * 240);
    const int32_t line = browse::SnapToPixels(Window() / 6, 240);
    // The furthest the form can scroll: the page's height less what the window shows. Moves past
    // it, such as a line down at the bottom, must stay exactly there.
    const int32_t limit = Px(3000) - Window();
    const struct {
        int code, thumb;
        int32_t from, expected;
    } cases[] = {
        {SB_LINEDOWN, 0, 0, line},           {SB_LINEUP, 0, line, 0},          {SB_LINEUP, 0, 0, 0},
        {SB_PAGEDOWN, 0, 0, Window()},       {SB_PAGEUP, 0, Window(), 0},      {SB_THUMBPOSITION, 100, 0, 31920},
        {SB_BOTTOM, 0, 0, limit},            {SB_LINEDOWN, 0, limit, limit},   {SB_TOP, 0, limit, 0},
        {SB_THUMBTRACK, 40, Px(50), Px(50)},
    };
    for (const auto& c : cases) {
        // Each case sets its own start, so the cases do not depend on each other. For the thumb
        // case, 100 points are 32000 units, and the nearest whole pixel is 133 times 240, or
        // 31920.
        ScrollTo(c.from);
        EXPECT_TRUE(browse::ViewOnVScroll(pane_, nullptr, c.code, c.thumb));
        EXPECT_EQ(Top(), c.expected) << c.code << " from " << c.from;
        EXPECT_EQ(view_->origin[1], c.expected) << "the origin follows " << c.code;
        // The offset is rounded to the nearest point by adding half of 320 first: 31920 gives
        // 32080 / 320, which is 100, the thumb position it came from.
        EXPECT_EQ(GetScrollPos(pane_, SB_VERT), (c.expected + 160) / 320) << "the thumb counts points";
        EXPECT_EQ(c.expected % 240, 0) << "on whole pixels";
    }
    // The view moved by something else (a zoom keeps its middle): a line
    // goes on from where it is shown.
    view_->origin[1] = Px(500);
    EXPECT_TRUE(browse::ViewOnVScroll(pane_, nullptr, SB_LINEUP, 0));
    EXPECT_EQ(view_->origin[1], browse::SnapToPixels(Px(500) - Window() / 6, 240));
    // Sideways a line is a sixth of the window's width.
    ScrollTo(0);
    EXPECT_TRUE(browse::ViewOnHScroll(pane_, nullptr, SB_LINERIGHT, 0));
    EXPECT_EQ(view_->origin[0], browse::SnapToPixels(views::ViewWindowExtent(pane_).x / 6, 240));
    EXPECT_EQ(browse::ViewScrollXIntoView(Px(900)), 1);
    EXPECT_LE(view_->origin[0], Px(900));
    EXPECT_GT(view_->origin[0] + views::ViewWindowExtent(pane_).x, Px(900));
}

TEST_F(BrowseScrollTest, ScrollingToARowMovesOnlyWhenItIsNotShown) {
    const int32_t limit = Px(3000) - Window();
    const struct {
        const char* what;
        int32_t from, top, bottom;
        int result;
        int32_t expected;
    } cases[] = {
        {"shown", 0, Px(100), Px(120), 0, 0},
        {"below the window", 0, Px(1000), Px(1020), 1, Px(1000) - browse::kScrollTopMargin},
        {"above the window", Px(1500), Px(1200), Px(1220), 1, Px(1200) - browse::kScrollTopMargin},
        {"its bottom below the window", 0, Px(390), Px(420), 1, Px(390) - browse::kScrollTopMargin},
        {"near the page's end", 0, Px(2950), Px(2970), 1, limit},
        {"at the top", Px(50), Px(2), Px(20), 1, 0},
    };
    for (const auto& c : cases) {
        ScrollTo(c.from);
        const browse::RowPos top{1, 0, 0, c.top}, bottom{1, 0, 0, c.bottom};
        // A row shown in full gives 0 and nothing moves. Otherwise its top is placed a margin
        // below the window's top, and the result is held between 0 and the page's limit, as the
        // last two cases show.
        EXPECT_EQ(browse::ViewScrollToRow(top, &bottom, 0, false), c.result) << c.what;
        EXPECT_EQ(Top(), browse::SnapToPixels(c.expected, 240)) << c.what;
    }
}

TEST_F(BrowseScrollTest, NearRowsScrollTheWindowAndFarRowsRepaintIt) {
    Layout()->kind = views::kKindReport;
    Layout()->page = views::LRect{0, 0, Px(300), Px(100)};   // a page row of 100 pixels
    const struct {
        uint16_t from, to;
        bool whole;
    } cases[] = {{1, 3, false}, {3, 1, false}, {1, 2, false}, {1, 5, true}, {6, 2, true}};
    for (const auto& c : cases) {
        const browse::RowPos start{c.from, 0, 0, 0}, target{c.to, 0, 0, 0};
        browse::ViewSetScrollPosition(&start, true, false);
        UpdateWindow(pane_);
        // Pending painting is done and whatever is left is cleared, so an invalid area found after
        // the next call was made by that call. A move of four rows is 400 pixels, the whole window
        // height, and leaves nothing on screen to reuse.
        ValidateRect(pane_, nullptr);
        EXPECT_EQ(browse::ViewScrollToRow(target, nullptr, 0, true), 1);
        EXPECT_EQ(WholeWindowInvalid(), c.whole) << c.from << " to " << c.to;
        EXPECT_EQ(browse::ViewScrollPosition().row, c.to);
        EXPECT_EQ(view_->origin[1], (c.to - 1) * Px(100)) << "rows lie a page height apart";
    }
}

// A list's header and footer stand fixed in browse: a near row scrolls,
// down or up, only the pixels of the rows between them. Each pixel row of
// the window is painted its own colour first.
TEST_F(BrowseScrollTest, AListsRowsScrollBetweenItsFixedHeaderAndFooter) {
    Layout()->kind = views::kKindReport;
    Layout()->page = views::LRect{0, 0, Px(200), Px(100)};   // no horizontal bar
    Layout()->areas[0] = views::LRect{0, 0, Px(200), Px(40)};
    Layout()->areas[1] = views::LRect{0, 0, Px(200), Px(30)};
    browse::ViewSyncRowsToWindow(true, false);   // the bars of this page
    // The window gets the view's instance as a property for the time of this test. It is removed
    // at the end, before TearDown destroys the window.
    SetPropA(pane_, views::kInstanceProp, instance_);
    // The row number is split over red and green, so each row has its own colour: row 300 gives
    // red 44 and green 1. A row copied to another place can then be recognised.
    const auto colour = [](LONG y) { return RGB(y % 256, y / 256, 0x80); };
    for (const auto& [from, to] : {std::pair<uint16_t, uint16_t>{1, 2}, {3, 2}}) {
        const browse::RowPos start{from, 0, 0, 0}, target{to, 0, 0, 0};
        browse::ViewSetScrollPosition(&start, true, false);
        // Earlier painting has to be finished before the coloured rows are drawn, or it could
        // cover them later and look like a scroll.
        UpdateWindow(pane_);
        RECT client{};
        GetClientRect(pane_, &client);
        HDC dc = GetDC(pane_);
        for (LONG y = client.top; y < client.bottom; ++y) {
            HBRUSH brush = CreateSolidBrush(colour(y));
            const RECT line{client.left, y, client.right, y + 1};
            FillRect(dc, &line, brush);
            DeleteObject(brush);
        }
        ASSERT_EQ(browse::ViewScrollToRow(target, nullptr, 0, true), 1);
        RECT after{};
        GetClientRect(pane_, &after);
        ASSERT_EQ(after.bottom, client.bottom);
        std::vector<LONG> moved;
        // The header takes rows 0 to 39 and the footer the last 30 rows, so these are the first
        // and last row of each. A scroll that reached one row too far would change one of the
        // inner two.
        for (LONG y : {client.top, client.top + 39, client.bottom - 30, client.bottom - 1})
            if (GetPixel(dc, client.left + 5, y) != colour(y)) moved.push_back(y);
        ReleaseDC(pane_, dc);
        EXPECT_TRUE(moved.empty()) << "header or footer rows moved, " << from << " to " << to << ": "
                                   << ::testing::PrintToString(moved);
    }
    RemovePropA(pane_, views::kInstanceProp);
}

TEST_F(BrowseScrollTest, AListBarAtItsEndGoesToTheLastRecord) {
    Layout()->kind = views::kKindReport;
    Layout()->page = views::LRect{0, 0, Px(300), Px(100)};
    browse::ViewSyncRowsToWindow(true, false);
    int low = 0, high = 0;
    GetScrollRange(pane_, SB_VERT, &low, &high);
    ASSERT_GT(high, 0);
    const struct {
        int code, thumb, id;
    } cases[] = {{SB_THUMBPOSITION, high, kPeopleCount}, {SB_TOP, 0, 1}, {SB_BOTTOM, 0, kPeopleCount}};
    for (const auto& c : cases) {
        ASSERT_EQ(browse::ViewFirstRecord(), 1);
        EXPECT_TRUE(browse::ViewOnVScroll(pane_, nullptr, c.code, c.thumb));
        EXPECT_EQ(Current(), c.id) << c.code;
    }
    // A thumb short of the end moves the rows, not the record.
    ASSERT_EQ(browse::ViewFirstRecord(), 1);
    // Halfway down, the shown rows move while record 1 stays current, so the scroll position and
    // the current record are separate things away from the ends.
    EXPECT_TRUE(browse::ViewOnVScroll(pane_, nullptr, SB_THUMBPOSITION, high / 2));
    EXPECT_EQ(Current(), 1);
    EXPECT_GT(browse::ViewScrollPosition().row, 1);
}

TEST_F(BrowseScrollTest, RowPositionsNormalise) {
    const struct {
        uint16_t row;
        int32_t y;
        uint16_t row2;
        int32_t y2;
    } cases[] = {{1, 250, 3, 50}, {3, -150, 1, 50}, {2, -250, 1, 0}, {0, 10, 1, 0},
                 {1, -5, 1, 0},   {4, 0, 4, 0},     {4, 99, 4, 99},  {2, 100, 3, 0}};
    for (const auto& c : cases) {
        // Rows are 100 high here, and an offset outside one row is carried into the row number:
        // row 1 with 250 becomes row 3 with 50, and row 3 with -150 becomes row 1 with 50.
        // Whatever would lie before row 1 becomes row 1 with offset 0.
        const browse::RowPos p = browse::RowPosNormalize(browse::RowPos{c.row, 0, 0, c.y}, 100);
        EXPECT_EQ(p.row, c.row2) << c.row << "/" << c.y;
        EXPECT_EQ(p.y, c.y2) << c.row << "/" << c.y;
    }
    EXPECT_EQ(browse::SnapToPixels(250, 240), 240);
    EXPECT_EQ(browse::SnapToPixels(370, 240), 480);
    // Rounding goes to the nearest pixel on both sides of zero: -130 is nearer to -240 than to 0,
    // just as 370 is nearer to 480 than to 240.
    EXPECT_EQ(browse::SnapToPixels(-130, 240), -240);
}

// The page rows a list holds follow the window: rows that leave are
// released, new ones built, a row that cannot be built ends the range.
struct HeldRowLog {
    static inline std::vector<int> built, released;
    static inline int lastBuildable = 1000;
    static bool Build(uint16_t row, bool) {
        // A refused row is not logged, so the list of built rows holds exactly those that were
        // really made.
        if (row > lastBuildable) return false;
        built.push_back(row);
        return true;
    }
    static void Release(uint16_t row) { released.push_back(row); }
};

TEST_F(BrowseScrollTest, HeldPageRowsFollowTheWindow) {
    Layout()->kind = views::kKindReport;
    // Zero for both ends means that no rows are held, so the first case has nothing to release.
    browse::CurrentBrowse()->heldFirst = browse::CurrentBrowse()->heldLast = 0;
    browse::InstallHeldRowServices(browse::HeldRowServices{&HeldRowLog::Build, &HeldRowLog::Release});
    const struct {
        uint16_t first, last;
        bool rebuild;
        int lastBuildable;
        std::vector<int> built, released;
        int heldFirst, heldLast;
    } cases[] = {
        {3, 5, false, 1000, {3, 4, 5}, {}, 3, 5},
        {4, 7, false, 1000, {6, 7}, {3}, 4, 7},
        {4, 7, true, 1000, {4, 5, 6, 7}, {4, 5, 6, 7}, 4, 7},
        {2, 5, false, 1000, {2, 3}, {6, 7}, 2, 5},
        {9, 12, false, 10, {9, 10}, {2, 3, 4, 5}, 9, 10},
        {0, 0, false, 1000, {}, {9, 10}, 0, 0},
    };
    for (const auto& c : cases) {
        HeldRowLog::built.clear();
        HeldRowLog::released.clear();
        HeldRowLog::lastBuildable = c.lastBuildable;
        // The held range carries over from case to case. Going from 3..5 to 4..7 releases 3 and
        // builds 6 and 7; a rebuild of the same range releases and builds all four. Asking for
        // 9..12 when row 11 cannot be built leaves 9..10 held.
        browse::ViewRepaintRows(c.first, c.last, c.rebuild);
        EXPECT_EQ(HeldRowLog::built, c.built) << c.first << ".." << c.last;
        EXPECT_EQ(HeldRowLog::released, c.released) << c.first << ".." << c.last;
        EXPECT_EQ(browse::CurrentBrowse()->heldFirst, c.heldFirst);
        EXPECT_EQ(browse::CurrentBrowse()->heldLast, c.heldLast);
    }
    // A form holds its one row and builds no pages.
    Layout()->kind = views::kKindForm;
    HeldRowLog::built.clear();
    browse::ViewRepaintRows(1, 1, false);
    EXPECT_TRUE(HeldRowLog::built.empty());
    EXPECT_EQ(browse::CurrentBrowse()->heldLast, 1);
}

// A view that keeps its pages is prepared for browsing again by a
// redisplay where it stands: the current record read afresh (what another
// program wrote shows, what is typed stays) and a list's shown rows built
// again.
TEST_F(BrowseScrollTest, PreparingAViewThatKeepsItsPagesRedisplaysItsRecords) {
    ASSERT_EQ(browse::ViewGotoRecord(14), 1);
    ASSERT_EQ(Current(), 14);
    const auto name = [&] {
        const uint8_t* v = editing::RowGetFieldValue(Id("NAME"), browse::CurrentRow());
        return v ? std::string(reinterpret_cast<const char*>(v + 1)).substr(0, 7) : std::string();
    };
    const std::string before = name();
    const auto rename = [&](const char* to) {
        const std::string command = std::string(kPython) + " -c \"import dbf; t = dbf.Table('" + data_ +
                                    "/PEOPLE.DBF'); t.open(dbf.READ_WRITE); r = t[13]; dbf.write(r, name='" + to +
                                    "'); t.close()\"";
        return std::system(command.c_str());
    };
    const auto prepareKeepingPages = [&] {
        // This property on the window marks the view as one that keeps its pages, and is set
        // afresh before each preparation. Pending painting is cleared too, so the invalid area
        // checked afterwards comes from the redisplay.
        SetPropA(pane_, "NoBrowse", reinterpret_cast<HANDLE>(1));
        UpdateWindow(pane_);
        ValidateRect(pane_, nullptr);
        app::ViewPrepareBrowse();
    };
    ASSERT_EQ(rename("Renamed"), 0);
    // The row must still show the old name although the file has the new one. Without this check
    // the next one could pass through an earlier reading instead of the redisplay.
    ASSERT_EQ(name(), before) << "the row was read again before the redisplay";
    prepareKeepingPages();
    EXPECT_EQ(Current(), 14) << "the view stays where it stood";
    EXPECT_EQ(name(), "Renamed");
    EXPECT_TRUE(WholeWindowInvalid());

    // A pending edit keeps what was typed over what the file holds.
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("NAME"), "Pending", &flags), 1);
    ASSERT_EQ(rename("Again"), 0);
    prepareKeepingPages();
    EXPECT_EQ(name(), "Pending");

    // A list builds the rows its window shows again.
    ASSERT_EQ(browse::ViewDeleteRecord(browse::kCmdRevertRecord, 0), 1);
    Layout()->kind = views::kKindReport;
    Layout()->page = views::LRect{0, 0, Px(300), Px(100)};
    browse::InstallHeldRowServices(browse::HeldRowServices{&HeldRowLog::Build, &HeldRowLog::Release});
    HeldRowLog::lastBuildable = 1000;
    browse::ViewSyncRowsToWindow(true, false);
    const int first = browse::CurrentBrowse()->heldFirst, last = browse::CurrentBrowse()->heldLast;
    ASSERT_GT(first, 0);
    HeldRowLog::built.clear();
    HeldRowLog::released.clear();
    prepareKeepingPages();
    const auto rows = [](int from, int to) {
        std::vector<int> r;
        for (int n = from; n <= to; ++n) r.push_back(n);
        return r;
    };
    // The window's bars settle, so it may show a row more than before.
    const int heldFirst = browse::CurrentBrowse()->heldFirst, heldLast = browse::CurrentBrowse()->heldLast;
    EXPECT_EQ(heldFirst, first);
    EXPECT_GE(heldLast, last);
    // The redisplay must release exactly the range held before and build exactly the range held
    // after. The two are compared separately because the second may be a row longer.
    EXPECT_EQ(HeldRowLog::released, rows(first, last)) << "the rows held were not built again";
    EXPECT_EQ(HeldRowLog::built, rows(heldFirst, heldLast));
}

TEST_F(BrowseScrollTest, APanelScrollsThroughItsRecordsAndCountsToTheEnd) {
    panelRecords_ = kPeopleCount;
    views::PartRecord* panel = AddPanel(3);
    ASSERT_NE(panel, nullptr);
    browse::PanelScrollState& s = browse::CurrentBrowse()->panels[0];
    const struct {
        int code, thumb;
        bool moved;
        uint16_t first;
        int firstId;
        uint16_t counted;
        bool more;
    } steps[] = {
        {SB_LINEDOWN, 0, true, 1, 2, 4, true},
        {SB_PAGEDOWN, 0, true, 4, 5, 7, true},
        {SB_THUMBPOSITION, 30, true, 30, 31, 33, true},
        {SB_BOTTOM, 0, true, 37, 38, 40, false},
        {SB_LINEDOWN, 0, false, 37, 38, 40, false},
        {SB_PAGEUP, 0, true, 34, 35, 40, false},
        {SB_THUMBTRACK, 3, false, 34, 35, 40, false},
        {SB_TOP, 0, true, 0, 1, 40, false},
        {SB_LINEUP, 0, false, 0, 1, 40, false},
    };
    for (const auto& c : steps) {
        // Rows count from 0 and IDs from 1, so first row 30 shows ID 31. Rows are counted just as
        // far as they have been shown, 30 + 3 being 33, until the bottom is met; from then on the
        // count stays 40 and no more are expected.
        EXPECT_EQ(browse::PanelScrollBy(s, browse::CurrentRow(), 1, 3, c.code, c.thumb,
                                        browse::InstalledPanelRecordWalk()),
                  c.moved)
            << c.code;
        EXPECT_EQ(s.firstRow, c.first) << c.code;
        EXPECT_EQ(IdOf(s.firstRecord), c.firstId) << c.code;
        EXPECT_EQ(s.counted, c.counted) << c.code;
        EXPECT_EQ((s.flags & browse::kPanelMore) != 0, c.more) << c.code;
    }
    const browse::PanelBarRange range = browse::PanelBarRangeFor(s.counted, 3, false);
    EXPECT_EQ(range.high, 37) << "once the end is met the bar ends at the last three rows";
    EXPECT_TRUE(browse::PanelHasRow(browse::CurrentRow(), 1, 39, browse::InstalledPanelRecordWalk()));
    // Forty records fill rows 0 to 39, so row 40 is the first that does not exist.
    EXPECT_FALSE(browse::PanelHasRow(browse::CurrentRow(), 1, 40, browse::InstalledPanelRecordWalk()));
}

TEST_F(BrowseScrollTest, TabStepsThroughAPanelsRowsAndScrollsIt) {
    EXPECT_EQ(views::InstalledTabMoveServices().stepPanelRow, &browse::PanelStepRow);
    panelRecords_ = 5;
    views::PartRecord* panel = AddPanel(3);
    browse::BrowseState* b = browse::CurrentBrowse();
    const struct {
        int direction;
        bool moved;
        uint16_t row, first;
    } steps[] = {{1, true, 1, 0}, {1, true, 2, 0}, {1, true, 3, 1}, {1, true, 4, 2}, {1, false, 4, 2},
                 {-1, true, 3, 2}, {-1, true, 2, 2}, {-1, true, 1, 1}, {-1, true, 0, 0}, {-1, false, 0, 0}};
    for (const auto& c : steps) {
        // Five records fill rows 0 to 4, with three shown. Going down, row 3 lies past the shown
        // rows 0 to 2, so the panel starts at 1; going up, rows 3 and 2 are still shown from 2,
        // and the panel moves first for row 1.
        EXPECT_EQ(views::InstalledTabMoveServices().stepPanelRow(panel, c.direction), c.moved) << c.row;
        EXPECT_EQ(b->panelRow, c.row);
        EXPECT_EQ(b->panels[0].firstRow, c.first) << "row " << c.row;
    }
}

TEST_F(BrowseScrollTest, ANewRecordInAFullPanelScrollsItsRowIntoView) {
    views::PartRecord* panel = AddPanel(3);
    ASSERT_NE(panel, nullptr);
    browse::BrowseState* b = browse::CurrentBrowse();
    const struct {
        uint32_t records;
        uint16_t first;
    } cases[] = {{2, 0}, {3, 1}, {10, 8}};
    for (const auto& c : cases) {
        panelRecords_ = c.records;
        // The scroll state starts empty for each case, so the first row depends on the record
        // count alone. With 10 records the new one is row 10, and three shown rows ending there
        // begin at 8.
        b->panels[0] = browse::PanelScrollState{};
        EXPECT_EQ(browse::PanelEnterNewRow(0), c.first) << c.records;
        EXPECT_EQ(b->panels[0].firstRow, c.first);
        EXPECT_EQ(b->rowPanel, 0);
        EXPECT_EQ(b->panelRow, c.records) << "the new row follows the panel's records";
    }
    // Through the command: the new record goes into the panel, which
    // scrolls; nothing is written before the record is left.
    panelRecords_ = 7;
    ASSERT_EQ(browse::ViewNewRecord(browse::kCmdNewRecord, browse::PanelNumber(0)), 1);
    EXPECT_EQ(b->panels[0].firstRow, 5);
    EXPECT_EQ(b->panelRow, 7);
    EXPECT_EQ(ReadIds().size(), static_cast<size_t>(kPeopleCount));
}

TEST_F(BrowseScrollTest, SelectingARowMakesItsRecordCurrentAndShowsTheRow) {
    // A list: the page row of the record chosen is scrolled to.
    Layout()->kind = views::kKindReport;
    Layout()->page = views::LRect{0, 0, Px(300), Px(100)};
    const struct {
        int id;
        uint16_t row, shownRow;
    } lists[] = {{5, 9, 9}, {6, 10, 9}, {2, 2, 2}};
    for (const auto& c : lists) {
        app::RecPosBuffer* row = RowOf(c.id);
        ASSERT_EQ(browse::ViewSelectRow(row, 0, c.row), 1);
        app::RecPosFree(row);
        EXPECT_EQ(Current(), c.id);
        // Rows are 100 pixels high in a window of about 400. After row 9 is scrolled to the top,
        // row 10 is already shown and the position stays at 9; row 2 lies above and is scrolled
        // to.
        EXPECT_EQ(browse::ViewScrollPosition().row, c.shownRow) << "row " << c.row;
    }
    // A form's repeating panel: the row chosen becomes the panel's current
    // row and stays among its three shown rows.
    Layout()->kind = views::kKindForm;
    Layout()->page = views::LRect{0, 0, Px(1000), Px(3000)};
    panelRecords_ = 12;
    AddPanel(3);
    browse::BrowseState* b = browse::CurrentBrowse();
    const struct {
        uint16_t row, first;
    } panels[] = {{6, 4}, {5, 4}, {1, 1}, {11, 9}};
    for (const auto& c : panels) {
        ASSERT_EQ(browse::ViewSelectRow(browse::CurrentRow(), browse::PanelNumber(0), c.row), 1);
        EXPECT_EQ(b->rowPanel, 0);
        EXPECT_EQ(b->panelRow, c.row);
        // The panel scrolls as little as it can. Row 6 becomes the last of 4 to 6, row 5 is
        // already among them, row 1 becomes the first, and row 11 the last of 9 to 11.
        EXPECT_EQ(b->panels[0].firstRow, c.first) << "row " << c.row;
    }
    EXPECT_EQ(Current(), 2) << "the record stays";
}

TEST_F(BrowseScrollTest, AFieldTakingTheEditIsBroughtIntoView) {
    views::ObjSlot templ;
    views::ObjInitSlot(&templ);
    templ.proc = &StandInField::Proc;
    auto place = [&](int32_t top, views::PartRef part) {
        templ.rect = views::LRect{Px(40), top, Px(200), top + Px(20)};
        return views::ObjCreateFromTemplate(Layout(), &templ, views::kCreateUnregistered, part);
    };
    const views::PartRef body{views::kPartPanel, Layout()->root};
    // This hook is called when a field takes the edit. The test sets the field's number itself and
    // calls the hook directly, so no real editor or focus is needed.
    const auto focused = views::InstalledPaneServices().fieldEditorFocused;
    ASSERT_NE(focused, nullptr);
    const struct {
        int32_t from, top, expected;
    } cases[] = {{0, Px(1000), Px(1000) - browse::kScrollTopMargin},
                 {Px(1000) - browse::kScrollTopMargin, Px(1000), Px(1000) - browse::kScrollTopMargin},
                 {Px(500), Px(100), Px(100) - browse::kScrollTopMargin},
                 {0, Px(200), 0}};
    for (const auto& c : cases) {
        ScrollTo(c.from);
        const uint16_t object = place(c.top, body);
        ASSERT_NE(object, 0);
        view_->fieldInEdit = object;
        focused();
        EXPECT_EQ(Top(), browse::SnapToPixels(c.expected, 240)) << c.top << " from " << c.from;
        // The field is taken out of edit before its object is removed, so the view does not keep
        // the number of an object that is gone.
        view_->fieldInEdit = 0;
        views::ObjRemoveFromLayout(Layout(), object, false, true);
    }
    // In a repeating panel the field stands in its row: row 5 of three
    // shown from row 3 lies two rows down.
    panelRecords_ = 10;
    views::PartRecord* panel = AddPanel(3);
    browse::PanelSelectRow(0, 5);
    ASSERT_EQ(browse::CurrentBrowse()->panels[0].firstRow, 3);
    const uint16_t object = place(Px(1500), views::PartRef{views::kPartPanel, panel});
    ScrollTo(0);
    view_->fieldInEdit = object;
    focused();
    EXPECT_EQ(Top(), browse::SnapToPixels(Px(1500) + 2 * browse::PanelRowHeight(panel) - browse::kScrollTopMargin, 240));
    view_->fieldInEdit = 0;
    views::ObjRemoveFromLayout(Layout(), object, false, true);
}

// Design and back with the form zoomed and scrolled: the core measures the
// view through the views' own scale, origin and page, so its bars count the
// same points as the pane's; design starts at the top, and browse shows the
// form afresh at 100 %.
TEST_F(BrowseScrollTest, AModeSwitchMeasuresTheViewInThePanesPoints) {
    const auto switchMode = views::InstalledPaneServices().switchMode;
    ASSERT_NE(switchMode, nullptr);
    app::ViewsServices* core = app::Neighbour().views;
    // The pane's own ranges: what the page reaches past the window, in points.
    auto paneRange = [&](bool vertical) {
        const POINT window = views::ViewWindowExtent(pane_);
        const int32_t page = vertical ? Layout()->page.bottom : Layout()->page.right;
        return (std::max<int32_t>(0, page - (vertical ? window.y : window.x)) + 160) / 320;
    };
    auto range = [&](int bar) {
        // High starts at -1, so a bar whose range could not be read does not pass for one that has
        // nothing to scroll.
        int low = 0, high = -1;
        GetScrollRange(pane_, bar, &low, &high);
        return high;
    };
    views::ViewZoomAtPoint(views::ViewZoomIn(view_->scale), POINT{0, 0});
    // A smaller scale number is a larger picture: zooming in goes from 16, which is 100 %, to 8.
    // The window then shows less of the page, so the bars' ranges have to be measured with the
    // zoom in mind.
    ASSERT_EQ(view_->scale, 8u);
    ScrollTo(Px(700));
    ASSERT_EQ(view_->origin[1], Px(700));
    EXPECT_EQ(core->ViewScale(view_), 8) << "the core sees the zoom";
    EXPECT_EQ(core->ViewScrollOrigin(view_).y, Px(700));
    EXPECT_EQ(core->LayoutSize(Layout()).cy, Px(3000));

    ASSERT_EQ(switchMode(views::kViewModeDesign), 1);
    EXPECT_EQ(view_->scale, 8u) << "design keeps the zoom";
    EXPECT_EQ(view_->origin[0], 0);
    EXPECT_EQ(view_->origin[1], 0) << "design starts at the top";
    EXPECT_EQ(GetScrollPos(pane_, SB_VERT), 0);
    EXPECT_GT(range(SB_VERT), 0);
    EXPECT_EQ(range(SB_VERT), paneRange(true));
    EXPECT_EQ(range(SB_HORZ), paneRange(false));

    // Scrolled in design by the pane's own handling (browse's row scrolling
    // leaves the design surface alone), then browse: the form afresh at its
    // top at 100 %.
    const auto scroll = views::InstalledPaneServices().scroll;
    ASSERT_NE(scroll, nullptr);
    // In design mode browse's scroll hook declines by returning false, which leaves the scrolling
    // to the pane. The pane's function is called directly to get an offset that the return to
    // browse must reset.
    EXPECT_FALSE(scroll(pane_, WM_VSCROLL, SB_PAGEDOWN, 0, nullptr));
    views::ViewScrollPane(pane_, true, SB_PAGEDOWN, 0);
    ASSERT_GT(view_->origin[1], 0);
    ASSERT_EQ(switchMode(views::kViewModeData), 1);
    EXPECT_EQ(view_->scale, 16u);
    EXPECT_EQ(view_->origin[1], 0);
    EXPECT_EQ(GetScrollPos(pane_, SB_VERT), 0);
    EXPECT_EQ(range(SB_VERT), paneRange(true));
    EXPECT_EQ(range(SB_HORZ), paneRange(false));
    EXPECT_EQ(Current(), 1);
}

TEST(BrowseScrolling, ObjectBarsMoveByLinesAndShownLinesLessOne) {
    const struct {
        int code, position, thumb, expected;
    } cases[] = {{SB_LINEDOWN, 0, 0, 1}, {SB_LINEUP, 0, 0, 0},      {SB_PAGEDOWN, 1, 0, 4}, {SB_PAGEDOWN, 5, 0, 6},
                 {SB_PAGEUP, 5, 0, 2},   {SB_THUMBPOSITION, 0, 9, 6}, {SB_BOTTOM, 0, 0, 6},   {SB_TOP, 4, 0, 0},
                 {SB_THUMBTRACK, 3, 5, 3}};
    // Four lines are shown and the last position is 6. A page is three lines, so 1 goes to 4,
    // while 5 would go to 8 and is held at 6. Tracking leaves the position at 3 although the thumb
    // is at 5.
    for (const auto& c : cases) EXPECT_EQ(browse::ObjScrollTarget(c.code, c.position, c.thumb, 4, 6), c.expected) << c.code;
}

// ---- Without a table ----------------------------------------------------------------------------

TEST(BrowseScrolling, LinesMoveASixthOfTheWindowAndPagesAWindow) {
    const struct {
        int code;
        int32_t offset, thumb, expected;
    } cases[] = {
        {SB_LINEDOWN, 0, 0, 100},  {SB_LINEUP, 600, 0, 500},    {SB_PAGEDOWN, 0, 0, 600},
        {SB_PAGEUP, 1000, 0, 400}, {SB_PAGEUP, 100, 0, 0},      {SB_THUMBPOSITION, 0, 750, 750},
        {SB_TOP, 900, 0, 0},       {SB_BOTTOM, 0, 0, 3000},     {SB_PAGEDOWN, 2900, 0, 3000},
        {SB_THUMBTRACK, 250, 900, 250},
    };
    // The window is 600 high and the limit 3000. A line is 600 / 6, or 100; a page from 2900 would
    // reach 3500 and stops at 3000, and one up from 100 stops at 0. Tracking keeps the offset and
    // ignores the thumb.
    for (const auto& c : cases)
        EXPECT_EQ(browse::ViewScrollTarget(c.code, c.offset, 600, 3000, c.thumb), c.expected) << c.code;
}

TEST(BrowseScrolling, RepeatingPanelBarRanges) {
    static int records = 0;
    browse::PanelRecordWalk walk;
    static int at = 0;
    // The walk is a bare counter, so panels of any length can be tried without a database. Both
    // callbacks capture nothing and work on the two statics; first starts over at 1, so each count
    // begins afresh.
    walk.first = [](browse::Row*, int) { return (at = 1) <= records; };
    walk.next = [](browse::Row*, int) { return ++at <= records; };
    DocumentRecord doc{};
    app::CurrentView().document = &doc;
    app::RecPosBuffer* row = app::RecPosAllocFor(&doc, 0);
    ASSERT_NE(row, nullptr);
    const struct {
        int records;
        uint16_t counted;
        bool more;
        int32_t high;
    } cases[] = {{4, 4, false, 1}, {3, 3, false, 0}, {2, 2, false, 0}, {9, 9, false, 6}, {20, 10, true, 16}};
    for (const auto& c : cases) {
        records = c.records;
        bool more = false;
        // With 20 records and three rows shown the count stops at 10 and reports that there are
        // more. The shorter lists are counted to the end, and their bars end at the count less
        // three, or at 0 when everything fits.
        const uint16_t counted = browse::PanelCountRecords(row, 1, 3, walk, &more);
        EXPECT_EQ(counted, c.counted) << c.records;
        EXPECT_EQ(more, c.more) << c.records;
        const browse::PanelBarRange range = browse::PanelBarRangeFor(counted, 3, more);
        EXPECT_EQ(range.low, 0);
        EXPECT_EQ(range.high, c.high) << c.records;
    }
    app::RecPosFree(row);
    // The document is a local, and the view context points to it, so the context is emptied before
    // the test returns.
    app::CurrentView() = app::CurrentViewContext{};
}

TEST(BrowseScrolling, ANewRowOfAFullPanelScrollsItToTheLastShownRow) {
    const struct {
        uint16_t row, shown, first, expected;
    } cases[] = {{3, 3, 0, 1}, {2, 3, 0, 0}, {10, 4, 2, 7}, {5, 4, 2, 2}, {0, 3, 2, 0}};
    // The panel moves just far enough: row 10 with four shown begins at 7, making it the last one.
    // Row 5 is already shown from 2 and nothing changes, while row 0 lies above and becomes the
    // first.
    for (const auto& c : cases)
        EXPECT_EQ(browse::PanelFirstRowForNewRow(c.row, c.shown, c.first), c.expected) << c.row << "/" << c.shown;
}

TEST(BrowseScrolling, TheRowMarkDrawnTwiceLeavesTheScreenAsItWas) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 80, 40);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 80, 40};
    HBRUSH fill = CreateSolidBrush(0x3366CC);
    FillRect(dc, &all, fill);
    // One pixel of another colour breaks the plain background. A second drawing that merely
    // painted the fill colour over the mark could then miss it, while one that undoes the first
    // restores it.
    SetPixel(dc, 5, 5, 0x000000);
    std::vector<COLORREF> before;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) before.push_back(GetPixel(dc, x, y));
    const RECT row{2, 2, 70, 30};
    browse::ViewDrawCurrentRowMark(dc, row, 2);
    EXPECT_NE(GetPixel(dc, 5, 10), before[10 * 80 + 5]) << "the mark shows";
    EXPECT_EQ(GetPixel(dc, 30, 15), before[15 * 80 + 30]) << "hollow inside";
    browse::ViewDrawCurrentRowMark(dc, row, 2);
    std::vector<COLORREF> after;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) after.push_back(GetPixel(dc, x, y));
    EXPECT_EQ(after, before);
    // The old bitmap is selected back first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(fill);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST(BrowseValues, DateAndTimeReplaceTheirOwnFieldsAndInsertIntoText) {
    const struct {
        UINT command;
        uint32_t type;
        bool applies, replace;
    } cases[] = {
        {browse::kCmdInsertTime, kValueTime, true, true},    {browse::kCmdInsertTime, kValueText, true, false},
        {browse::kCmdInsertTime, kValueMemo, true, false},   {browse::kCmdInsertTime, kValueDate, false, false},
        {browse::kCmdInsertDate, kValueDate, true, true},    {browse::kCmdInsertDate, kValueText, true, false},
        {browse::kCmdInsertDate, kValueNumber, false, false}, {browse::kCmdInsertPrevious, kValueNumber, true, true},
        {browse::kCmdInsertPrevious, kValueMemo, false, false},
    };
    for (const auto& c : cases) {
        char text[64] = {};
        bool replace = false;
        // The "42" is the earlier value that the insert-previous command draws on. Replace tells
        // the caller to overwrite the whole field, as for a time in a time field; otherwise the
        // text is inserted, as for a time in a text field.
        EXPECT_EQ(browse::InsertValueText(c.command, c.type, "42", text, sizeof text, &replace), c.applies)
            << c.command << "/" << c.type;
        if (!c.applies) continue;
        EXPECT_EQ(replace, c.replace) << c.command << "/" << c.type;
        // The date and time follow the clock, so the test asks for some text and not for a
        // particular one.
        EXPECT_NE(text[0], 0) << c.command;
    }
}

}  // namespace

// Another program appends records while the view shows the whole table:
// going to the last record counts the table again, and the bar numbers the
// record shown by the records before it, never by the count kept from
// before; stepping on from there reaches what the walk reaches.
TEST_F(BrowseTest, RecordsAnotherProgramAppendsAreCountedAtTheEnd) {
    browse::BrowseStatusSource source;
    const auto append = [&](int id, const char* name) {
        const std::string command = std::string(kPython) + " -c \"import dbf; t = dbf.Table('" + data_ +
                                    "/PEOPLE.DBF'); t.open(dbf.READ_WRITE); t.append((" + std::to_string(id) +
                                    ", '" + name + "', 'Lyon', 30)); t.close()\"";
        return std::system(command.c_str());
    };
    ASSERT_EQ(browse::ViewLastRecord(), 1);
    ASSERT_EQ(source.RecordNumber(), kPeopleCount);
    ASSERT_EQ(source.FoundCount(), kPeopleCount);
    ASSERT_EQ(append(kPeopleCount + 1, "Appended One"), 0);
    ASSERT_EQ(append(kPeopleCount + 2, "Appended Two"), 0);
    // The view already stands on the last record it knows, so it goes away first; the second move
    // to the last record then has to find the new end of the table.
    ASSERT_EQ(browse::ViewFirstRecord(), 1);
    ASSERT_EQ(browse::ViewLastRecord(), 1);
    EXPECT_EQ(source.FoundCount(), kPeopleCount + 2) << "the table holds two more";
    EXPECT_EQ(source.TotalCount(), kPeopleCount + 2);
    const int last = Current();
    // The appended IDs carry on from 40, so the ID still equals the place in the file and can
    // serve as the expected number.
    EXPECT_EQ(source.RecordNumber(), last) << "the number of the record shown";
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    EXPECT_EQ(source.RecordNumber(), last - 1);
    // Stepping on: each record reached has its own number.
    while (browse::ViewNextRecord() == 1) EXPECT_EQ(source.RecordNumber(), Current());
}
