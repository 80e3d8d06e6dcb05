// The availability and check-state tables against a view child on the
// headless window system, with fakes of the view records and of the
// questions the tables ask of objects, charts, bars and the clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "child_window.h"
#include "command_enabling.h"
#include "command_handlers.h"
#include "command_queries.h"
#include "dispatcher.h"
#include "document_records.h"
#include "fake_views.h"
#include "frame_fixture.h"
#include "neighbours.h"
#include "platform/afx/afxext.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"

namespace {

using commands_test::FakeViews;
using commands_test::FrameFixture;

// Answers the tables' questions straight from public fields, which a test changes between two
// checks to move one condition at a time. The defaults describe a document with five views,
// nothing selected, no chart values and no view shown.
class FakeQueries : public app::CommandQueries {
public:
    int views = 5;
    int selected = 0;
    bool currentField = false;
    uint32_t objectAnswer = 0;
    uint32_t alignment = 0;
    bool floating = false;
    std::map<int, int32_t> chart;  // properties with a value
    int currentView = -1;           // the number of the view shown
    int ViewCount(DocumentRecord*) override { return views; }
    bool readOnly = false;  // every table of the document is shared
    bool DocIsReadOnly(DocumentRecord*) override { return readOnly; }
    // View numbers count from 0, so the default of -1 matches no entry of the Views menu.
    bool IsCurrentViewNumber(DocumentRecord*, uint32_t n) override { return static_cast<int>(n) == currentView; }
    int SelectedCount(const void*) override { return selected; }
    bool painter = false;     // the view's format painter is on
    bool activePart = false;
    // Only pane object 0 stands for the painter; a question about another one is answered with
    // false.
    bool DesignPaneObject(const void*, int which) override { return which == 0 && painter; }
    bool ActivePartHasEntry(const void*) override { return activePart; }
    bool HasCurrentFieldObject(const void*) override { return currentField; }
    uint32_t ObjQueryCommand(uint32_t, const void*) override { return objectAnswer; }
    std::map<uint32_t, uint32_t> grid;  // what the worksheet's grid answers
    // The count test keeps operator[] from adding an entry for a command that was merely asked
    // about; a command not in the map answers 0.
    uint32_t GridQueryCommand(uint32_t id) override { return grid.count(id) ? grid[id] : 0; }
    uint32_t ToolBarAlignment() override { return alignment; }
    bool ToolBarFloating() override { return floating; }
    // Reports a missing property by returning false and also sets the value to 0, so a caller can
    // tell "not set" from a stored 0. The check marks of 4260 and 4261 depend on that difference.
    bool ChartPropertyValue(int property, int32_t* value) override {
        auto found = chart.find(property);
        *value = found == chart.end() ? 0 : found->second;
        return found != chart.end();
    }
};

// Starts with a users list but without the design right, so a test of commands that need the right
// has to grant it first.
class FakePrivileges : public app::PrivilegeServices {
public:
    bool users = true;
    bool design = false;
    bool HasPrivileges(DocumentRecord*) override { return users; }
    bool UserHasDesignRight(DocumentRecord*, bool) override { return design; }
};

// ProgramCommandPath takes an opener when it is built; the tests here ask about commands and open
// no document.
HWND AvailabilityNoOpener(const char*, UINT) { return nullptr; }

// Puts the fakes in place before the frame is made and keeps them until it is gone. A test then
// adds a view child if it needs one, changes the fakes' fields and asks the availability or
// check-state functions directly, or through the frame's menu message.
class AvailabilityTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // looked for here before going on.
        if (HasFatalFailure()) return;
        // The rows as the table states them; the greying of commands this
        // program cannot run yet is the menus' test.
        app::InstallCommandHandlerCheck([](uint32_t) { return true; });
        app::InstallCommandPath(&path);
        app::InstallCommandQueries(&queries);
        // The braces zero the whole structure, so services not named below are left unset.
        app::Neighbours n{};
        n.views = &views;
        n.privileges = &privileges;
        app::InstallNeighbours(n);
        document.viewList = &viewList;
        ASSERT_TRUE(MakeFrame());
    }
    void TearDown() override {
        // The view records and the frame go first and the installed fakes after them, so questions
        // asked while the windows close still reach live objects.
        views.Free();
        DestroyFrame();
        app::InstallCommandQueries(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        app::InstallCommandHandlerCheck(nullptr);
        FrameFixture::TearDown();
    }
    // Makes a child window in the frame and ties the fake view to its handle, which exists only
    // after creation. The view points at the fixture's own document, so later changes to it show
    // at once. Returns null when the window cannot be made; callers assert on the result. The
    // default kind, 16, is a form.
    HWND MakeViewChild(uint32_t mode, uint32_t kind = 16) {
        auto* child = new app::CChild;
        if (!child->CreateInFrame(frame, true)) return nullptr;
        views.Attach(child->m_hWnd, mode);
        views.kind = kind;
        views.document = &document;
        return child->m_hWnd;
    }

    // GoogleTest builds a new fixture object for each test, so these members start from their
    // defaults every time. Being members, they also outlive TearDown, which withdraws the pointers
    // installed to the queries, views and privileges.
    app::ProgramCommandPath path{&AvailabilityNoOpener};
    FakeQueries queries;
    FakeViews views;
    FakePrivileges privileges;
    DocumentRecord document{};
    int viewList = 0;  // stands for the document's view list
};

// Design, preview and find are each a bit added to the data bit; browse is the data bit with none
// of them. A rule that tests the data bit alone would therefore match all four.
constexpr uint32_t kDesign = app::kModeDesign | app::kModeData;
constexpr uint32_t kBrowse = app::kModeData;
constexpr uint32_t kPreview = app::kModeData | app::kModePreview;
constexpr uint32_t kFind = app::kModeData | app::kModeFind;

TEST_F(AvailabilityTest, WithoutAChildFrameCommandsStandAndViewCommandsFall) {
    // The expected answer is a number and not a bool, because a command can also answer 2, as 1996
    // does below.
    struct Case {
        uint32_t id;
        int available;
    } cases[] = {{5545, 1}, {1005, 1}, {799, 0}, {2008, 0}, {1030, 1}, {942, 0},
                 {4202, 0}, {1630, 1}, {4100, 1}, {1011, 0}, {1016, 0}, {1017, 0}};
    for (const Case& c : cases) EXPECT_EQ(app::IsCommandAvailable(c.id), c.available) << c.id;
    // Machine switch 2 is answered as its own value.
    EXPECT_EQ(app::IsCommandAvailable(1996), 0);
    // The switch is kept outside this class, so the test sets it back to 0 by hand once 1996 has
    // answered 2.
    app::Startup().machineSwitches = 2;
    EXPECT_EQ(app::IsCommandAvailable(1996), 2);
    app::Startup().machineSwitches = 0;
}

TEST_F(AvailabilityTest, RowsFollowTheViewsModeKindAndDocument) {
    // One child serves the whole test. The design right is granted up front, so a row that expects
    // 0 is refused for the reason it names and not for a missing right.
    ASSERT_TRUE(MakeViewChild(kBrowse));
    privileges.design = true;
    // Kinds are sums of bits: 33 is 32 + 1, a form letter's 272 is 256 + 16 and so contains the
    // form's 16, and a crosstab's 6144 is 4096 + 2048 and so contains the worksheet's 2048. A rule
    // for forms or worksheets has to allow for that. Scale 16 is 100 %; zooming out stops at 8 and
    // zooming in at 64.
    struct Case {
        const char* what;
        uint32_t mode;
        uint32_t kind;
        uint32_t options;
        int views;
        int scale;
        uint32_t id;
        int available;
    } cases[] = {
        {"new view with 99 views", kDesign, 16, 0, 99, 16, 4208, 1},
        {"new view with 100 views", kDesign, 16, 0, 100, 16, 4208, 0},
        {"new view outside design", kBrowse, 16, 0, 5, 16, 4208, 0},
        {"delete view with one view", kDesign, 16, 0, 1, 16, 4209, 0},
        {"delete view with two views", kDesign, 16, 0, 2, 16, 4209, 1},
        {"zoom out at the smallest step", kPreview, 16, 0, 5, 8, 4326, 0},
        {"zoom out at 100 %", kPreview, 16, 0, 5, 16, 4326, 1},
        {"zoom in at the largest step", kPreview, 16, 0, 5, 64, 4328, 0},
        {"zoom in browse without preview", kBrowse, 16, 0, 5, 16, 4328, 0},
        {"zoom step 2 while at 19", kDesign, 16, 0, 5, 19, 4352, 0},
        {"zoom step 2 while at 16", kDesign, 16, 0, 5, 16, 4352, 1},
        {"zoom in design of a worksheet", kDesign, 2048, 0, 5, 16, 4352, 0},
        {"4512 with kind bit 0x0001 and option 0x0040", kDesign, 33, 0x40, 5, 16, 4512, 1},
        {"4512 with kind bit 0x0001 without the option", kDesign, 33, 0, 5, 16, 4512, 0},
        {"4512 without kind bit 0x0001", kDesign, 32, 0x40, 5, 16, 4512, 0},
        {"2008 never", kBrowse, 16, 0, 5, 16, 2008, 0},
        {"799 with a layout", kBrowse, 16, 0, 5, 16, 799, 1},
        {"1005 in find", kFind, 16, 0, 5, 16, 1005, 0},
        {"1005 in browse", kBrowse, 16, 0, 5, 16, 1005, 1},
        {"5545 in find", kFind, 16, 0, 5, 16, 5545, 0},
        {"5545 preview of a crosstab", kPreview, 6144, 0, 5, 16, 5545, 0},
        {"5545 preview of a form", kPreview, 16, 0, 5, 16, 5545, 1},
        {"find requests only in find", kBrowse, 16, 0, 5, 16, 3800, 0},
        {"find requests in find", kFind, 16, 0, 5, 16, 3801, 1},
        {"copy in browse", kBrowse, 16, 0, 5, 16, 4203, 1},
        {"copy in find", kFind, 16, 0, 5, 16, 4203, 0},
        {"cut in browse without an edit", kBrowse, 16, 0, 5, 16, 4202, 0},
        {"cut in design without a selection", kDesign, 16, 0, 5, 16, 4202, 0},
        {"view switch list with a crosstab grid option in design", kDesign, 6144, 0x40, 5, 16, 4401, 0},
        {"4401 in browse of a form", kBrowse, 16, 0, 5, 16, 4401, 1},
        {"macro command in browse", kBrowse, 16, 0, 5, 16, 5705, 1},
        {"macro command in design", kDesign, 16, 0, 5, 16, 5705, 0},
        {"find and replace in browse", kBrowse, 16, 0, 5, 16, 4216, 1},
        {"find and replace in design", kDesign, 16, 0, 5, 16, 4216, 1},
        {"find and replace in design of a form letter", kDesign, 272, 0, 5, 16, 4216, 0},
        {"find and replace in find", kFind, 16, 0, 5, 16, 4216, 0},
        {"find and replace in design of the tab order", kDesign | app::kModeTabOrder, 16, 0, 5, 16, 4216, 0},
    };
    // Each row sets all five inputs, so no row depends on the one before it and new rows can go
    // anywhere in the table.
    for (const Case& c : cases) {
        views.SetMode(c.mode);
        views.kind = c.kind;
        views.options = c.options;
        views.scale = c.scale;
        queries.views = c.views;
        EXPECT_EQ(app::IsCommandAvailable(c.id), c.available) << c.what;
    }
    // Find and replace changes texts, so a read-only document refuses it.
    views.SetMode(kDesign);
    views.kind = 16;
    queries.readOnly = true;
    EXPECT_EQ(app::IsCommandAvailable(4216), 0);
    // Put back at once, because the checks that follow use the same document.
    queries.readOnly = false;
    // Repeating panels need a second table; not on form letters.
    views.SetMode(kDesign);
    views.kind = 16;
    document.tableCount = 1;
    EXPECT_EQ(app::IsCommandAvailable(4508), 0);
    document.tableCount = 2;
    EXPECT_EQ(app::IsCommandAvailable(4508), 1);
    // There are still two tables, so the refusal can only come from the kind.
    views.kind = 272;
    EXPECT_EQ(app::IsCommandAvailable(4508), 0);
    document.tableCount = 0;
    // Flag 0x0800 of the document refuses new views.
    views.SetMode(kDesign);
    views.kind = 16;
    // The last row of the table left five views, well below the limit of 100, so the flag alone
    // refuses 4208.
    document.flags = 0x0800;
    EXPECT_EQ(app::IsCommandAvailable(4208), 0);
    document.flags = 0;
}

// The format painter (5549) is offered in design while it is on (to end
// it), with an active part, or with one selected object that takes it;
// its check mark shows it on.
TEST_F(AvailabilityTest, AWorksheetsRecordCommandsFollowItsGrid) {
    // Each command is asked three times: with an empty grid answer, with an answer of 1, and in
    // find mode with that answer still in place. The last step shows that the mode overrules the
    // grid.
    ASSERT_TRUE(MakeViewChild(kBrowse));
    privileges.design = true;
    views.kind = 2048;
    for (const uint32_t id : {4406u, 4416u, 4441u, 4443u, 4202u, 4211u, 4609u, 4614u}) {
        queries.grid.clear();
        EXPECT_EQ(app::IsCommandAvailable(id), 0) << id << " without a record or column";
        queries.grid[id] = 1;
        EXPECT_EQ(app::IsCommandAvailable(id), 1) << id << " with one";
        // Leaving here skips the return to browse below, which does no harm as the mode has not
        // been changed yet.
        if (id == 4443) continue;  // a heading is picked in find mode too
        views.SetMode(kFind);
        EXPECT_EQ(app::IsCommandAvailable(id), 0) << id << " in find";
        views.SetMode(kBrowse);
    }
    // The find operators go into a request's cell: in find mode, where the
    // grid's current column takes a condition.
    queries.grid.clear();
    views.SetMode(kFind);
    EXPECT_EQ(app::IsCommandAvailable(3806), 0) << "a picture's column";
    queries.grid[3806] = 1;
    EXPECT_EQ(app::IsCommandAvailable(3806), 1);
    // The grid still answers 1 for 3806, so leaving find mode is what takes the command away.
    views.SetMode(kBrowse);
    EXPECT_EQ(app::IsCommandAvailable(3806), 0) << "outside find mode";
}

// A crosstab view's summary commands follow its shown grid, and need the
// right to change the design.
TEST_F(AvailabilityTest, ACrosstabsSummaryCommandsFollowItsGrid) {
    // The grid's answer and the design right are both required: the loop first varies the grid
    // with the right granted, then takes the right away while the grid still answers 1.
    ASSERT_TRUE(MakeViewChild(kBrowse));
    views.kind = 6144;
    for (const uint32_t id : {4425u, 4432u}) {
        privileges.design = true;
        queries.grid.clear();
        EXPECT_EQ(app::IsCommandAvailable(id), 0) << id << " without a selected heading";
        queries.grid[id] = 1;
        EXPECT_EQ(app::IsCommandAvailable(id), 1) << id << " with one";
        privileges.design = false;
        EXPECT_EQ(app::IsCommandAvailable(id), 0) << id << " without the design right";
    }
    views.kind = 2048;
    privileges.design = true;
    EXPECT_EQ(app::IsCommandAvailable(4425), 0) << "a worksheet's grid is not asked";
}

TEST_F(AvailabilityTest, TheFormatPainterNeedsOneObjectAPartOrItsOwnStyle) {
    // The rows pair the availability of 5549 with its check mark. "Two objects" has an object that
    // would accept the command and is still refused, as exactly one must be selected. "The painter
    // on" has nothing selected and is offered all the same, so that it can be ended. The preview
    // row turns every condition on and expects 0 for both: outside design neither the command nor
    // its mark appears.
    ASSERT_TRUE(MakeViewChild(kDesign));
    struct Case {
        const char* what;
        uint32_t mode;
        bool painter;
        bool activePart;
        int selected;
        uint32_t objectAnswer;
        int available;
        int checked;
    } cases[] = {
        {"nothing to pick up", kDesign, false, false, 0, 1, 0, 0},
        {"one object that takes it", kDesign, false, false, 1, 1, 1, 0},
        {"one object that refuses it", kDesign, false, false, 1, 0, 0, 0},
        {"two objects", kDesign, false, false, 2, 1, 0, 0},
        {"an active part", kDesign, false, true, 0, 0, 1, 0},
        {"the painter on", kDesign, true, false, 0, 0, 1, 1},
        {"browse", kBrowse, false, true, 1, 1, 0, 0},
        {"preview", kPreview, true, true, 1, 1, 0, 0},
        {"find", kFind, false, true, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        views.SetMode(c.mode);
        queries.painter = c.painter;
        queries.activePart = c.activePart;
        queries.selected = c.selected;
        queries.objectAnswer = c.objectAnswer;
        EXPECT_EQ(app::IsCommandAvailable(5549), c.available) << c.what;
        EXPECT_EQ(app::IsCommandChecked(5549), c.checked) << c.what;
    }
    queries.painter = queries.activePart = false;
    queries.selected = 0;
    queries.objectAnswer = 0;
}

// Save: a changed document, or one made over a table that has no file yet
// (it counts as unchanged, so that closing it asks nothing); never in find.
TEST_F(AvailabilityTest, SaveWritesAChangedDocumentAndOneWithoutAFile) {
    ASSERT_TRUE(MakeViewChild(kBrowse));
    // The third row has no change to save and is offered because no file exists yet. The fourth is
    // the same document in find mode, so the mode alone refuses it.
    const struct {
        const char* what;
        uint32_t mode;
        uint8_t onDisk, changed;
        int available;
    } cases[] = {
        {"read from its file, unchanged", kBrowse, 1, 0, 0},
        {"read from its file, changed", kBrowse, 1, 1, 1},
        {"made over a table, unchanged", kBrowse, 0, 0, 1},
        {"made over a table, in find", kFind, 0, 0, 0},
    };
    for (const auto& c : cases) {
        views.SetMode(c.mode);
        document.knownOnDisk = c.onDisk;
        document.changedFlags = c.changed;
        EXPECT_EQ(app::IsCommandAvailable(1003), c.available) << c.what;
    }
    document.knownOnDisk = 0;
    document.changedFlags = 0;
}

TEST_F(AvailabilityTest, DefiningUsersNeedsTheDesignRightOfTheUsersList) {
    // With a users list present the answer follows the user's design right: first withheld, then
    // granted, with nothing else changed.
    ASSERT_TRUE(MakeViewChild(kBrowse));
    EXPECT_EQ(app::IsCommandAvailable(1029), 0) << "a users list without the design right";
    privileges.design = true;
    EXPECT_EQ(app::IsCommandAvailable(1029), 1);
    // Without a users list the document's design lock decides.
    privileges.users = false;
    // The design right is still granted here, so the refusal comes from flag 0x0200, and clearing
    // the flag brings the command back.
    document.flags = 0x0200;
    EXPECT_EQ(app::IsCommandAvailable(1029), 0);
    document.flags = 0;
    EXPECT_EQ(app::IsCommandAvailable(1029), 1);
}

TEST_F(AvailabilityTest, PasteAsksTheObjectsThenTheClipboard) {
    ASSERT_TRUE(MakeViewChild(kDesign));
    // The clipboard may hold something from before this test, so it is emptied to get a known
    // start.
    ASSERT_TRUE(OpenClipboard(frame->m_hWnd));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(app::IsCommandAvailable(4204), 0) << "empty clipboard";
    ASSERT_TRUE(OpenClipboard(frame->m_hWnd));
    // Clipboard data has to be in movable global memory. Six bytes hold the five letters of
    // "hello" and the closing zero that CF_TEXT requires.
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    // The clipboard owns the memory once it has accepted it, so the handle must not be freed or
    // written to afterwards.
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();
    EXPECT_EQ(app::IsCommandAvailable(4204), 1) << "text, no current field object";
    // The text is still on the clipboard, yet the answer falls to 0: once there is a current field
    // object, its answer decides and the clipboard's content does not make up for a refusal.
    queries.currentField = true;
    EXPECT_EQ(app::IsCommandAvailable(4204), 0) << "a current field object that does not answer";
    queries.objectAnswer = 1;
    EXPECT_EQ(app::IsCommandAvailable(4204), 1) << "the object answers";
    // The object still answers 1 and the text is still there, so the tab-order mode is what
    // refuses the paste.
    views.SetMode(app::kModeDesign | app::kModeTabOrder);
    EXPECT_EQ(app::IsCommandAvailable(4204), 0) << "tab-order design";
    // Leaves no text behind for whatever uses the clipboard next.
    ASSERT_TRUE(OpenClipboard(frame->m_hWnd));
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(AvailabilityTest, CheckMarksOfBarsViewsAndCharts) {
    // Without a view: the tool bar and the chart values still answer.
    queries.floating = true;
    // Two sides are set at once to show that each side command tests its own bit. While the bar
    // floats, 1047 is checked and the four sides are not, whatever the alignment says; once it is
    // docked, 1043 and 1045 are both checked.
    queries.alignment = CBRS_ALIGN_LEFT | CBRS_ALIGN_TOP;
    EXPECT_EQ(app::IsCommandChecked(1047), 1);
    for (uint32_t id : {1043u, 1044u, 1045u, 1046u}) EXPECT_EQ(app::IsCommandChecked(id), 0) << id;
    queries.floating = false;
    EXPECT_EQ(app::IsCommandChecked(1043), 1);
    EXPECT_EQ(app::IsCommandChecked(1045), 1);
    EXPECT_EQ(app::IsCommandChecked(1044), 0);
    EXPECT_EQ(app::IsCommandChecked(1047), 0);
    // Unset chart values count as 0.
    EXPECT_EQ(app::IsCommandChecked(4268), 1);
    EXPECT_EQ(app::IsCommandChecked(4271), 0);
    EXPECT_EQ(app::IsCommandChecked(4260), 1);
    EXPECT_EQ(app::IsCommandChecked(4261), 0) << "needs an answer with a value";
    // 4260 is checked both before and after these values arrive, while 4261 gets its mark only now
    // that there is an answer with a value.
    queries.chart = {{73, 1}, {1284, 5}, {1303, -5}};
    EXPECT_EQ(app::IsCommandChecked(4271), 1);
    EXPECT_EQ(app::IsCommandChecked(4268), 0);
    EXPECT_EQ(app::IsCommandChecked(4269), 0);
    EXPECT_EQ(app::IsCommandChecked(4261), 1);
    EXPECT_EQ(app::IsCommandChecked(4260), 1);
    // Nothing but property 73 changes, from 1 to 2, and that puts the mark on 4269.
    queries.chart[73] = 2;
    EXPECT_EQ(app::IsCommandChecked(4269), 1);
    EXPECT_EQ(app::IsCommandChecked(4324), 0) << "no view";

    ASSERT_TRUE(MakeViewChild(kDesign));
    // Option 0x0002 decides 4324 in design only: preview shows the mark without it, and browse
    // shows none in spite of it. The last two rows set all sixteen low option bits, so an id
    // outside the table would be caught if it picked up a mark from some option.
    struct Case {
        const char* what;
        uint32_t mode;
        uint32_t options;
        uint32_t id;
        int checked;
    } cases[] = {
        {"4324 in design with option 0x0002", kDesign, 0x0002, 4324, 1},
        {"4324 in design without it", kDesign, 0, 4324, 0},
        {"4324 in preview", kPreview, 0, 4324, 1},
        {"4324 in browse", kBrowse, 0x0002, 4324, 0},
        {"4322 in browse", kBrowse, 0, 4322, 1},
        {"4322 in design", kDesign, 0, 4322, 0},
        {"4505 tab-order display", kDesign | app::kModeTabOrder, 0, 4505, 1},
        {"ids outside the table", kDesign, 0xFFFF, 4100, 0},
        {"ids outside the table", kDesign, 0xFFFF, 30000, 0},
    };
    for (const Case& c : cases) {
        views.SetMode(c.mode);
        views.options = c.options;
        EXPECT_EQ(app::IsCommandChecked(c.id), c.checked) << c.what;
    }
    // A checked item is one the user can use: part labels only on a report
    // (the only kind offering them).
    const struct {
        const char* what;
        uint32_t kind;
        uint32_t id;
    } greyedNeverChecked[] = {{"part labels on a form", 16, 4343}};
    views.SetMode(kDesign);
    // With 0x0A00 the options shown by 4343 and 4335 are both on. The missing mark on a form
    // therefore comes from the kind, and changing the kind to 32 below is enough to bring it back.
    views.options = 0x0A00;
    app::InstallCommandHandlerCheck(nullptr);  // the program's own table
    for (const auto& c : greyedNeverChecked) {
        views.kind = c.kind;
        EXPECT_EQ(app::IsCommandAvailable(c.id), 0) << c.what;
        EXPECT_EQ(app::IsCommandChecked(c.id), 0) << c.what;
    }
    views.kind = 32;
    EXPECT_EQ(app::IsCommandAvailable(4343), 1) << "a report offers part labels";
    EXPECT_EQ(app::IsCommandChecked(4343), 1) << "and shows their option";
    // The design surface toggles the grid on forms and reports alike.
    for (uint32_t kind : {16u, 32u}) {
        views.kind = kind;
        EXPECT_EQ(app::IsCommandAvailable(4335), 1) << "the grid on kind " << kind;
        EXPECT_EQ(app::IsCommandChecked(4335), 1) << "shows its option on kind " << kind;
    }
    views.kind = 16;
    app::InstallCommandHandlerCheck([](uint32_t) { return true; });
}

// The design commands the surface runs are offered by the program's own
// table of handlers on a report in design: the header and footer, the
// title page and the drawing order with a selection, alignment with two.
TEST_F(AvailabilityTest, TheDesignSurfacesCommandsAreOfferedInDesign) {
    // The selection count is the moving part: one object is enough for the drawing order commands
    // 4601 to 4604, the aligning commands 4272 to 4277 want two, and with none the drawing order
    // is refused again.
    ASSERT_TRUE(MakeViewChild(kDesign, 32));
    views.SetMode(kDesign);
    views.options = 0;
    views.kind = 32;
    queries.selected = 1;
    // The check installed by SetUp accepts every id and would hide a command that has no handler,
    // which is just what this test is meant to notice.
    app::InstallCommandHandlerCheck(nullptr);  // the program's own table
    for (uint32_t id : {4510u, 4511u, 4527u, 4601u, 4602u, 4603u, 4604u})
        EXPECT_EQ(app::IsCommandAvailable(id), 1) << id;
    EXPECT_EQ(app::IsCommandAvailable(4272), 0) << "aligning wants two objects";
    queries.selected = 2;
    for (uint32_t id = 4272; id <= 4277; ++id) EXPECT_EQ(app::IsCommandAvailable(id), 1) << id;
    queries.selected = 0;
    EXPECT_EQ(app::IsCommandAvailable(4601), 0) << "the drawing order wants a selection";
    views.kind = 16;
    EXPECT_EQ(app::IsCommandAvailable(4510), 0) << "a form has no page header command";
    app::InstallCommandHandlerCheck([](uint32_t) { return true; });
}

TEST_F(AvailabilityTest, ThePopupInitialisationGreysAndChecksFromTheTables) {
    // The three entries cover the three outcomes in browse: 2008 is never available and turns
    // grey, 4322 is the current mode and gets the mark, and 4203 is available and has no state to
    // show.
    ASSERT_TRUE(MakeViewChild(kBrowse));
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 2008, "Macro");
    AppendMenuA(popup, MF_STRING, 4322, "Browse");
    AppendMenuA(popup, MF_STRING, 4203, "Copy");
    // Windows sends this message just before it shows a pop-up. Sending it by hand makes the frame
    // prepare the menu, so its states can be read without displaying it.
    SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_TRUE(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(popup, 2, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED));
    // The pop-up is attached to no window or menu bar that would destroy it.
    DestroyMenu(popup);
}

// The Views menu's entries: the one of the view shown is checked, by its
// number in the document's view list.
TEST_F(AvailabilityTest, ThePopupInitialisationChecksTheViewShown) {
    HMENU popup = CreatePopupMenu();
    // Entry ids start at 4701 for view number 0, so 4702 is number 1 and 4799 is number 98.
    for (UINT id : {4701u, 4702u, 4799u}) AppendMenuA(popup, MF_STRING, id, "View");
    // Prepares the pop-up again on each call and returns one character per entry, so a mark left
    // over from the previous view would show up as a second "x".
    const auto checked = [&] {
        SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        std::string marks;
        for (int i = 0; i < GetMenuItemCount(popup); ++i)
            marks += (GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) ? 'x' : '-';
        return marks;
    };
    // The number already matches 4702 here, but without a view window no entry may be marked. The
    // same number gives "-x-" as soon as the child exists.
    queries.currentView = 1;
    EXPECT_EQ(checked(), "---") << "no view window";
    ASSERT_TRUE(MakeViewChild(kBrowse));
    EXPECT_EQ(checked(), "-x-");
    queries.currentView = 98;
    EXPECT_EQ(checked(), "--x") << "the 99th view";
    DestroyMenu(popup);
}

TEST_F(AvailabilityTest, ThePopupInitialisationEnablesNestedPopupsByTheirCommands) {
    ASSERT_TRUE(MakeViewChild(kBrowse));
    // dead: only 2008; live: 2008 then a companion (always available);
    // deep: a pop-up holding only dead, so it is greyed too.
    HMENU dead = CreatePopupMenu();
    AppendMenuA(dead, MF_STRING, 2008, "Macro");
    HMENU live = CreatePopupMenu();
    AppendMenuA(live, MF_STRING, 2008, "Macro");
    AppendMenuA(live, MF_STRING, 1630, "Companion");
    HMENU inner = CreatePopupMenu();
    AppendMenuA(inner, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(dead), "Dead");
    HMENU deep = CreatePopupMenu();
    AppendMenuA(deep, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "Inner");
    HMENU popup = CreatePopupMenu();
    // "Live" starts grey and "Deep" starts enabled, each the opposite of what is expected, so the
    // test fails if the preparation leaves either of them alone.
    AppendMenuA(popup, MF_STRING | MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(live), "Live");
    AppendMenuA(popup, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(deep), "Deep");
    AppendMenuA(popup, MF_STRING, 2008, "Macro");
    SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_FALSE(GetMenuState(popup, 0, MF_BYPOSITION) & MF_GRAYED) << "holds an available command";
    EXPECT_TRUE(GetMenuState(popup, 1, MF_BYPOSITION) & MF_GRAYED) << "nothing available below";
    EXPECT_TRUE(GetMenuState(deep, 0, MF_BYPOSITION) & MF_GRAYED) << "the walk greys the inner pop-up too";
    EXPECT_TRUE(GetMenuState(popup, 2, MF_BYPOSITION) & MF_GRAYED);
    // Destroys the nested pop-ups as well, since DestroyMenu also frees the submenus of a menu;
    // they must not be destroyed separately.
    DestroyMenu(popup);
}

}  // namespace
