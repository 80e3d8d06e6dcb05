// Browse mode over PEOPLE.DBF (40 records written by python3-dbf) through
// the real engine and dBASE plug-in: navigation, going to a record,
// deleting with and without marks, replacing in the found records, sorting,
// finds and show all, new records; what changed is read back by
// python3-dbfread and compared with sqlite3 over the same rows. Also the
// scroll distances, the panel bars, the current-row mark and the command
// switch's page-view rule.
#include "browse_fixture.h"

namespace {

using namespace browse_test;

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
        if (s.id == 1 && s.result == 0) browse::ViewSetPendingRecord(-1);
        EXPECT_EQ(s.command(), s.result) << s.step;
        EXPECT_EQ(Current(), s.id) << s.step;
        EXPECT_EQ(browse::ViewPendingRecord(), s.number) << s.step;
    }
    EXPECT_TRUE(browse::RecordMovedFlag());
}

TEST_F(BrowseTest, GoingToARecordSkipsFromTheCurrentOneAndRefusesBeyondTheCount) {
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    ASSERT_EQ(Current(), 2);
    EXPECT_EQ(browse::ViewGotoRecord(5), 1);
    EXPECT_EQ(Current(), 5);
    EXPECT_EQ(browse::ViewPendingRecord(), 5);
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
    Answer(IDD_MSGBOX_YESNO, IDNO);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, 0), 0);
    EXPECT_EQ(shown.back(), browse::kMsgDeleteRecord);
    EXPECT_EQ(ReadIds().size(), 40u) << "No deletes nothing";
    Answer(IDD_MSGBOX_YESNO, IDYES);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, 0), 1);
    EXPECT_EQ(Current(), 39);
    EXPECT_EQ(browse::ViewPendingRecord(), 39);
    const std::vector<int> ids = ReadIds();
    ASSERT_EQ(ids.size(), 39u);
    EXPECT_EQ(ids.back(), 39);
    // A record in the middle: the next one shows.
    ASSERT_EQ(browse::ViewGotoRecord(10), 1);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(Current(), 11);
    EXPECT_EQ(ReadIds().size(), 38u);
}

TEST_F(BrowseTest, MarkedRecordsAreDeletedExactly) {
    for (int id : {4, 9, 23}) {
        app::RecPosBuffer* row = RowOf(id);
        EXPECT_EQ(browse::MarkToggleRecord(row, false, 0), 1) << id;
        app::RecPosFree(row);
    }
    EXPECT_EQ(browse::MarkToggleRecord(browse::CurrentRow(), false, 0), 0) << "the current record is never marked";
    app::RecPosBuffer* nine = RowOf(9);
    EXPECT_TRUE(browse::MarkIsMarked(nine));
    EXPECT_EQ(browse::MarkCount(), 3);
    app::RecPosFree(nine);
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
    ASSERT_EQ(browse::MarkToggleRecord(kept, false, 0), 1);
    EXPECT_FALSE(browse::MarkIsMarked(kept));
    EXPECT_EQ(browse::MarkCount(), kPeopleCount - 1);
    app::RecPosFree(kept);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(ReadIds(), std::vector<int>{17});
    EXPECT_EQ(Current(), 17);
}

TEST_F(BrowseTest, ReplaceChangesEveryFoundRecordAndABadFormulaNothing) {
    const std::vector<std::string> before = Read();
    EXPECT_EQ(browse::ViewReplaceFieldInFound(Id("AGE"), "AGE +* 2", true), 1);
    EXPECT_EQ(Read(), before) << "a formula that does not compile changes nothing";

    EXPECT_EQ(browse::ViewReplaceFieldInFound(Id("AGE"), "AGE + 1", true), 1);
    const std::vector<std::string> after = Read();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const int oldAge = std::atoi(before[i].substr(before[i].rfind('|') + 1).c_str());
        const int newAge = std::atoi(after[i].substr(after[i].rfind('|') + 1).c_str());
        EXPECT_EQ(newAge, oldAge + 1) << after[i];
    }
    EXPECT_EQ(browse::ViewReplaceFieldInFound(Id("CITY"), "Paris", false), 1);
    for (const std::string& line : Read()) EXPECT_NE(line.find("|Paris|"), std::string::npos) << line;
    EXPECT_NE(browse::CurrentRow(), nullptr) << "the view shows a record again";
}

TEST_F(BrowseTest, SortByTheFieldThenShowAll) {
    ASSERT_EQ(browse::ViewSortCommand(browse::kCmdSortDescending, Id("AGE")), 1);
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
    EXPECT_EQ(browse::ViewEnterCommand(), 1);
    const std::vector<std::string> lines = Read();
    ASSERT_EQ(lines.size(), 41u);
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
    ASSERT_EQ(browse::ViewPrevRecord(), 1);
    EXPECT_EQ(Read()[1], "2|Person 02|Salem|52");
}

TEST_F(BrowseTest, FindModeStepsThroughTheRecordsSqliteSelects) {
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
    EXPECT_EQ(browse::ViewPendingRecord(), 8);
    EXPECT_EQ(browse::ViewDeleteRecord(browse::kCmdDeleteRecord, browse::kDeleteNoQuestion), 1);
    EXPECT_EQ(Current(), 34);
    EXPECT_EQ(browse::ViewPendingRecord(), 7);
    EXPECT_EQ(StepThrough(), (std::vector<int>{4, 9, 14, 19, 24, 29, 34}));
    EXPECT_EQ(browse::BrowseFoundCount(), 7);
    EXPECT_EQ(browse::ViewShowAllRecords(), 1);
    EXPECT_EQ(browse::BrowseFoundCount(), kPeopleCount - 1);
}

TEST_F(BrowseTest, ReopeningShowsTheSameRecordWithWhatAnotherProgramWrote) {
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    ASSERT_EQ(browse::ViewGotoRecord(3), 1);
    ASSERT_EQ(Current(), 14);
    // Another program renames record 14 while the view shows it.
    const std::string rename = std::string(kPython) + " -c \"import dbf; t = dbf.Table('" + data_ +
                               "/PEOPLE.DBF'); t.open(dbf.READ_WRITE); r = t[13]; dbf.write(r, name='Renamed'); "
                               "t.close()\"";
    ASSERT_EQ(std::system(rename.c_str()), 0);
    LRESULT result = 0;
    ASSERT_TRUE(browse::ViewBrowseCommand(nullptr, 4404, nullptr, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Current(), 14);
    EXPECT_EQ(browse::ViewPendingRecord(), 3);
    const uint8_t* name = editing::RowGetFieldValue(Id("NAME"), browse::CurrentRow());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1)).substr(0, 7), "Renamed");
    EXPECT_EQ(StepThrough(), Sqlite("SELECT ID FROM people WHERE CITY = 'Boston' ORDER BY rowid")) << "the same find";
}

// A field object standing in for the program's: bound to CITY, it stores
// "Quito" when its edit ends, or refuses to end.
struct StandInField {
    static inline uint32_t field = 0;
    static inline bool refuse = false;
    static inline std::vector<WPARAM> edits;
    static intptr_t Proc(views::ObjSlot*, UINT message, WPARAM w, LPARAM l) {
        switch (message & 0xFFFF) {
            case views::OM_GETTYPE: return views::kObjField;
            case views::OM_GETFIELD:
                if (w & views::kOmQuery) *reinterpret_cast<uint32_t*>(l) = field;
                return field;
            case views::OM_EDIT:
                edits.push_back(w);
                if (!(w & 0x4)) return 0;
                if (refuse) return 1;
                int flags = 0;
                editing::FldSetText(browse::CurrentRow(), field, "Quito", &flags);
                return 0;
        }
        return 0;
    }
};

TEST_F(BrowseTest, EndingTheFieldEditRaisesItsEventsOrKeepsARefusedEdit) {
    static std::vector<std::pair<uint16_t, int>> events;
    events.clear();
    views::PaneServices pane = views::InstalledPaneServices();
    pane.raiseObjectEvent = [](uint16_t object, int event, int32_t, int32_t, uint32_t) {
        events.push_back({object, event});
    };
    views::InstallPaneServices(pane);
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    views::ObjSlot templ;
    views::ObjInitSlot(&templ);
    templ.proc = &StandInField::Proc;
    templ.rect = views::LRect{0, 0, 16000, 4000};
    const uint16_t object =
        views::ObjCreateFromTemplate(layout, &templ, views::kCreateUnregistered, views::PartRef{views::kPartPanel, layout->root});
    ASSERT_NE(object, 0);
    StandInField::field = Id("CITY");
    StandInField::edits.clear();

    StandInField::refuse = true;
    view_->fieldInEdit = object;
    EXPECT_EQ(browse::ViewRefreshRecord(0, 0), 0);
    EXPECT_EQ(view_->fieldInEdit, object) << "a refused end keeps the field in edit";
    EXPECT_EQ(StandInField::edits, (std::vector<WPARAM>{0x84, 128}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(browse::ViewNextRecord(), 0) << "a refused end stops the move";
    EXPECT_EQ(Current(), 1);

    StandInField::refuse = false;
    EXPECT_EQ(browse::ViewRefreshRecord(0, 0), 2) << "the edit changed the record";
    EXPECT_EQ(view_->fieldInEdit, 0);
    EXPECT_EQ(events, (std::vector<std::pair<uint16_t, int>>{{object, 107}, {object, 106}}));
    EXPECT_EQ(Read().front(), "1|Person 01|Denver|35") << "not written before the record is left";
    EXPECT_EQ(browse::ViewNextRecord(), 1);
    EXPECT_EQ(Read().front(), "1|Person 01|Quito|35");
    views::ObjRemoveFromLayout(layout, object, false, true);
}

TEST_F(BrowseTest, LeavingPageViewWithAnEmptyBodyKeepsPageView) {
    view_->options |= views::kViewOptPageView;
    auto* layout = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
    ASSERT_NE(layout->root, nullptr);
    const views::LRect body = layout->root->rect;
    layout->root->rect.bottom = layout->root->rect.top;
    ASSERT_EQ(views::LayoutBodyIsEmpty(static_cast<views::LayoutRecord*>(app::CurrentView().layout)), 1);
    LRESULT result = 0;
    EXPECT_TRUE(browse::ViewBrowseCommand(nullptr, browse::kCmdLeavePageView, nullptr, 0, &result));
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
    EXPECT_FALSE(browse::ViewBrowseCommand(nullptr, 4202, nullptr, 0, &result) && result != 0)
        << "a clipboard command without a field in edit does nothing";
}

// The pane redraws the views ask of the status bar, in order.
std::vector<int>& RedrawnPanes() {
    static std::vector<int> panes;
    return panes;
}
void RecordPaneRedraw(int pane) { RedrawnPanes().push_back(pane); }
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
    ASSERT_EQ(browse::ViewNextRecord(), 1);
    browse::ViewSetPendingRecord(-1);
    EXPECT_EQ(source.RecordNumber(), 3);
    EXPECT_EQ(browse::ViewPendingRecord(), 3);

    RedrawnPanes().clear();
    ASSERT_EQ(browse::ViewFindCommand(browse::kCmdFind), 1);
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Boston", &flags), 1);
    ASSERT_EQ(browse::ViewEnterCommand(), 1);
    const int found = static_cast<int>(Sqlite("SELECT ID FROM people WHERE CITY = 'Boston'").size());
    ASSERT_EQ(found, 8);
    EXPECT_EQ(source.FoundCount(), found);
    EXPECT_EQ(source.TotalCount(), kPeopleCount);
    EXPECT_EQ(source.RecordNumber(), 1);
    EXPECT_TRUE(PaneRedrawsRecorded::Asked(kCountsPane)) << "a find redraws the counts";
    ASSERT_EQ(browse::ViewLastRecord(), 1);
    EXPECT_EQ(source.RecordNumber(), found);

    EXPECT_EQ(browse::ViewShowAllRecords(), 1);
    EXPECT_EQ(source.FoundCount(), kPeopleCount);
    EXPECT_EQ(source.TotalCount(), kPeopleCount);
    EXPECT_EQ(source.LayoutName(), form);
}

TEST_F(BrowseTest, TheStatusSourceSeesTheEditAndTheFormsPages) {
    browse::BrowseStatusSource source;
    EXPECT_FALSE(source.RecordBeingEdited());
    int flags = 0;
    ASSERT_EQ(editing::FldSetText(browse::CurrentRow(), Id("CITY"), "Lisbon", &flags), 1);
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
    for (int outside : {0, 4, -1}) {
        source.GotoPage(outside);
        EXPECT_EQ(source.CurrentPage(), 2) << outside;
    }
    source.GotoPage(1);
    EXPECT_EQ(source.CurrentPage(), 1);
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
    for (const auto& c : cases)
        EXPECT_EQ(browse::ViewScrollTarget(c.code, c.offset, 600, 3000, c.thumb), c.expected) << c.code;
}

TEST(BrowseScrolling, RepeatingPanelBarRanges) {
    static int records = 0;
    browse::PanelRecordWalk walk;
    static int at = 0;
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
        const uint16_t counted = browse::PanelCountRecords(row, 1, 3, walk, &more);
        EXPECT_EQ(counted, c.counted) << c.records;
        EXPECT_EQ(more, c.more) << c.records;
        const browse::PanelBarRange range = browse::PanelBarRangeFor(counted, 3, more);
        EXPECT_EQ(range.low, 0);
        EXPECT_EQ(range.high, c.high) << c.records;
    }
    app::RecPosFree(row);
    app::CurrentView() = app::CurrentViewContext{};
}

TEST(BrowseScrolling, ANewRowOfAFullPanelScrollsItToTheLastShownRow) {
    const struct {
        uint16_t row, shown, first, expected;
    } cases[] = {{3, 3, 0, 1}, {2, 3, 0, 0}, {10, 4, 2, 7}, {5, 4, 2, 2}, {0, 3, 2, 0}};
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
        EXPECT_EQ(browse::InsertValueText(c.command, c.type, "42", text, sizeof text, &replace), c.applies)
            << c.command << "/" << c.type;
        if (!c.applies) continue;
        EXPECT_EQ(replace, c.replace) << c.command << "/" << c.type;
        EXPECT_NE(text[0], 0) << c.command;
    }
}

}  // namespace
