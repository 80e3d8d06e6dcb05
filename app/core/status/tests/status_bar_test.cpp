// The status bar on the real status-bar library and a fake view: panes by
// mode, pane texts, the position panes, the meter, pane actions, and a
// library that cannot be loaded.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "message_box.h"
#include "platform/display.h"
#include "platform/qrnbc70.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"
#include "platform/win_resources.h"
#include "shared_components.h"
#include "status_bar.h"
#include "status_source.h"
#include "status_state.h"
#include "platform/testing/build_bundle.h"

namespace fs = std::filesystem;

namespace {

using namespace status;

// A view that says what the test sets and records the commands posted.
class FakeView : public StatusViewSource {
public:
    // False makes StatusPaneText leave the text empty and StatusShowObjectBounds keep the bounds
    // it had.
    bool EnterActiveView() override { return hasView; }
    void LeaveActiveView() override {}
    bool HasView() override { return hasView; }
    uint32_t ModeBits() override { return mode; }
    uint32_t KindBits() override { return kind; }
    std::string LayoutName() override { return "Customers"; }
    int32_t FoundCount() override { return found; }
    int32_t TotalCount() override { return total; }
    int32_t RecordNumber() override { return record; }
    bool RecordBeingEdited() override { return editing; }
    int Scale() override { return scale; }
    // Changes what Scale() answers, so a choice in the zoom list can be read back from the view.
    void SetScale(int s) override { scale = s; }
    std::string ActiveTitle() override { return title; }
    // The properties the panes ask for; a font's face number sits in the high word, so 7 << 16
    // stands for face 7. Ids not listed read as 0.
    int32_t Property(uint16_t id) override {
        switch (id) {
        case 141: return style;
        case 1280: return font;
        case 1281: return fontSize;
        case 1284: return bold;
        default: return 0;
        }
    }
    // Records the change without applying it: Property() goes on answering what the test set.
    void SetProperty(uint16_t id, int32_t value) override { set.push_back({id, value}); }
    std::vector<LayoutEntry> Layouts() override { return layouts; }
    bool NameRestricted(const std::string& name) override { return name == restricted; }
    void ActivateLayout(const std::string& name) override { activated = name; }
    // Two fixed answers are enough to tell a choice of "Arial" from a choice of another face.
    int FontFindFace(const std::string& name) override { return name == "Arial" ? 7 : 3; }
    // The data is set on the line LB_ADDSTRING returned, because a sorted list may insert the name
    // anywhere. Without styles the answer is false, on which StyleText gives up.
    bool FillStyleList(HWND list) override {
        for (const auto& [name, data] : styles) {
            const LRESULT line = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(line), data);
        }
        return !styles.empty();
    }
    bool IconBarSets(std::vector<std::string>& names, int& current) override {
        names = sets;
        current = setShown;
        return true;
    }
    bool ExtraIconBarShown() override { return extraShown; }
    void ShowIconBarSet(const char* name) override { shownSets.push_back(name ? name : "<none>"); }
    bool MailWaiting() override { return mailWaiting; }
    // Notes the id of each poll and gives the same prepared answer to all of them.
    int MailPoll(int id) override {
        polls.push_back(id);
        return pollAnswer;
    }
    void OpenPropboxFromStatusBar() override { ++propboxOpened; }
    void RecordMacroStep(int kind, int32_t command, int32_t number) override {
        steps.push_back({kind, command, number});
    }
    bool ShownInPlace() override { return inPlace; }
    bool RulerInInches() override { return inches; }
    void PostCommand(int id) override { posted.push_back(id); }
    // Commands are never taken out of posted, so one stays waiting from its first click to the end
    // of the test.
    bool CommandWaiting(int id) override {
        for (int p : posted)
            if (p == id) return true;
        return false;
    }

    // The starting point is a form (0x10) in browse mode (0x02).
    bool hasView = true;
    uint32_t mode = 0x02;
    uint32_t kind = 0x10;
    int32_t found = 12, total = 40, record = 3;
    bool editing = false;
    // 16 is full size: 1600 / 16 = 100 percent.
    int scale = 16;
    std::string title = "Orders";
    // A size of 0 and a face of -1 describe a selection without a font, so the font panes start
    // out empty.
    int32_t fontSize = 0, bold = 0, font = -1, style = -1;
    bool inches = true;
    std::vector<int> posted;
    std::vector<std::pair<uint16_t, int32_t>> set;
    std::vector<LayoutEntry> layouts;
    std::string restricted, activated;
    std::vector<std::pair<std::string, int32_t>> styles;
    std::vector<std::string> sets, shownSets;
    int setShown = -1;
    bool extraShown = false, mailWaiting = false, inPlace = false;
    std::vector<int> polls;
    int pollAnswer = 0, propboxOpened = 0;
    std::vector<std::vector<int>> steps;
};

// Gives each test a headless display, the built resource bundle, the folder of the built libraries
// and a visible main window, but no bar: a test calls Create() for that, so that others can look
// at the state before it.
class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "status-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        components_ = platform::testing::BuildTreeBundleFolder();
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::SetSharedComponentFolder(components_.c_str());
        // The observer collects the ids of the messages shown. It captures this, so TearDown has
        // to remove it before the fixture goes.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        // An OK press is prepared for both message box layouts, so that a test provoking a message
        // is not left waiting at the box.
        platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
        platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
        // The status system's state lives as long as the process, so whatever an earlier test left
        // is dropped before the fake view goes in.
        StatusResetForTest();
        InstallStatusSource(&view);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "StatusMain";
        RegisterClassA(&wc);
        main_ = CreateWindowExA(0, "StatusMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 500, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(main_, nullptr);
        app::App().mainWindow = main_;
    }
    void TearDown() override {
        // The bar's state goes first, while its windows still exist; the window manager is reset
        // further down.
        StatusResetForTest();
        InstallStatusSource(nullptr);
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::SetSharedComponentFolder(nullptr);
        platform::ResetWindowManager();
        app::App() = app::AppState{};
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A failed ASSERT in here returns from this helper alone and the calling test goes on, so
    // later failures may just follow from this one.
    void Create() {
        ASSERT_EQ(StatusBarCreate(main_), 1);
        ASSERT_EQ(StatusBarMissing(), 0);
    }
    // Asks StatusPaneText directly, without drawing. The buffer is larger than the 101 bytes the
    // function may write.
    std::string Text(int paneId) {
        char text[256] = {};
        StatusPaneText(StatusPaneHandle(paneId), text, nullptr);
        return text;
    }
    // Reads the pane table from the bundle itself, so the expected panes come from the resource
    // and not from the bar's own copy.
    std::vector<PaneEntry> Table() {
        HRSRC found = FindResourceA(app::App().resources, MAKEINTRESOURCE(kPaneTableId), RT_RCDATA);
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(app::App().resources, found)));
        std::vector<PaneEntry> table(kPaneTableEntries);
        StatusReadPaneTable(bytes, SizeofResource(app::App().resources, found), table.data());
        return table;
    }
    // The lines of a pane's pop-up list and the line it starts on.
    std::vector<std::string> Lines(int paneId, int* start = nullptr) {
        QrnbPane* pane = StatusPaneHandle(paneId);
        // -5 is no line and not the -1 of "no current line" either, so a start that was never
        // written shows up.
        int first = -5;
        uint16_t a = 0, b = 0, c = 0;
        const long count = StatusListPrepare(pane, &first, &a, &b, &c, nullptr);
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            EXPECT_EQ(StatusListItemText(pane, i, text, nullptr), 1) << "line " << i;
            lines.push_back(text);
        }
        char beyond[256] = {};
        // The index just past the last line must be refused, which checks the count against the
        // items.
        EXPECT_EQ(StatusListItemText(pane, static_cast<int>(count), beyond, nullptr), 0);
        if (start) *start = first;
        return lines;
    }
    template <typename F>
    F Entry(int ordinal) {
        // Looks an entry up in the library the bar has loaded, so a bar must exist. The cast is
        // unchecked: F has to be the type of the entry with that ordinal.
        return reinterpret_cast<F>(GetProcAddress(System().library, QrnbEntryName(ordinal)));
    }

    FakeView view;
    std::vector<int> shown;
    std::string root_, components_;
    HWND main_ = nullptr;
};

// The low bit alone gives 0 to 12. 0x0800 leads to 35 to 47 just when the low bit is set and
// 0x1000 is not: 0x0800 gives 14 to 24 and 0x1801 gives 0 to 12. 0x20 matters together with
// 0x1000, where it wins over the low bit.
TEST(StatusPaneRange, ModeWordChoosesTheRange) {
    struct Case {
        uint16_t mode;
        int first, last;
    } const cases[] = {
        {0x0002, 14, 24}, {0x0000, 14, 24}, {0x0001, 0, 12},   {0x0003, 0, 12},   {0x0801, 35, 47},
        {0x0800, 14, 24}, {0x1801, 0, 12},  {0x1020, 26, 33},  {0x1021, 26, 33},  {0x0021, 0, 12},
        {0x1001, 0, 12},
    };
    for (const Case& c : cases) {
        const PaneRange r = StatusPaneRange(c.mode);
        EXPECT_EQ(r.first, c.first) << std::hex << c.mode;
        EXPECT_EQ(r.last, c.last) << std::hex << c.mode;
    }
}

TEST(StatusPaneTable, ShortTablesAndLargeIdsReadAsNoPane) {
    // Each record is 8 bytes, low byte first: a width factor word, a pane id word and four bytes
    // of flags. The last record here has 3 bytes.
    const uint8_t bytes[] = {3, 0, 1, 0, 0x24, 0, 0, 0,   // zoom
                             2, 0, 25, 0, 0, 0, 0, 0,      // id above 24
                             4, 0, 24, 0, 1, 2, 3, 4,      // id 24 is kept
                             5, 0, 7};                     // cut short
    PaneEntry table[kPaneTableEntries];
    StatusReadPaneTable(bytes, sizeof bytes, table);
    EXPECT_EQ(table[0].paneId, 1);
    EXPECT_EQ(table[0].widthFactor, 3);
    EXPECT_EQ(table[0].flags, 0x24u);
    EXPECT_EQ(table[1].paneId, 0);
    EXPECT_EQ(table[2].paneId, 24);
    // The bytes 1, 2, 3, 4 read low byte first.
    EXPECT_EQ(table[2].flags, 0x04030201u);
    // Covers the record that was cut short as well as the entries beyond the data.
    for (int i = 3; i < kPaneTableEntries; ++i) EXPECT_EQ(table[i].paneId, 0) << i;
    // A null table must also clear what the first read left: entry 0 held pane 1 until now.
    StatusReadPaneTable(nullptr, 0, table);
    EXPECT_EQ(table[0].paneId, 0);
}

TEST_F(StatusBarTest, PanesFollowTheViewMode) {
    Create();
    EXPECT_GT(StatusBarGetHeight(), 0);
    const std::vector<PaneEntry> table = Table();
    struct Case {
        uint32_t mode, kind;
        int first, last;
    } const cases[] = {
        {0x02, 0x10, 14, 24},     // browse
        {0x01, 0x10, 0, 12},      // design
        {0x01, 0x800, 35, 47},    // worksheet design
        {0x20, 0x1800, 26, 33},   // crosstab grid
        {0x21, 0x1800, 26, 33},   // crosstab grid, design bit too
        {0x40, 0x20, 14, 24},     // preview
    };
    for (const Case& c : cases) {
        view.mode = c.mode;
        view.kind = c.kind;
        StatusBarSyncMode();
        // Table entries with id 0 are gaps in the range and name no pane.
        std::set<int> expected;
        for (int i = c.first; i <= c.last; ++i)
            if (table[i].paneId) expected.insert(table[i].paneId);
        // Without this an empty table would let the loop below pass with no pane at all.
        EXPECT_FALSE(expected.empty());
        // Checks both directions: the mode's panes exist, and those of the mode before are gone.
        // Ids start at 1 because 0 means no pane.
        for (int id = 1; id < kPaneSlots; ++id)
            EXPECT_EQ(StatusPaneHandle(id) != nullptr, expected.count(id) == 1) << "mode " << c.mode << " pane " << id;
    }
}

TEST_F(StatusBarTest, PaneTextsOfBrowseAndDesign) {
    Create();
    view.mode = 0x02;
    StatusBarSyncMode();
    EXPECT_EQ(Text(2), "Customers");
    EXPECT_EQ(Text(3), "Browse");
    view.editing = true;
    EXPECT_EQ(Text(3), "Browse - Editing");
    EXPECT_EQ(Text(11), "12 of 40 records");
    // A total of -1 is unknown, so the text falls back to the found count alone.
    view.total = -1;
    EXPECT_EQ(Text(11), "12 records found");
    EXPECT_EQ(Text(12), "Record 3");
    view.record = -1;
    EXPECT_EQ(Text(12), "No record");
    EXPECT_EQ(Text(1), "") << "no zoom in browse";
    // The bar is not synchronized here: the texts follow the view's mode at the moment they are
    // asked for, even on the panes made for browse.
    view.mode = 0x06;  // find
    EXPECT_EQ(Text(3), "Find");
    EXPECT_EQ(Text(12), "No record");
    view.mode = 0x01;
    StatusBarSyncMode();
    EXPECT_EQ(Text(3), "Design");
    EXPECT_EQ(Text(1), "100%");
    // 19 is one of the two scales with a fixed percentage; dividing would give 84.
    view.scale = 19;
    EXPECT_EQ(Text(1), "85%");
    view.hasView = false;
    EXPECT_EQ(Text(3), "") << "no view, no text";
    // Starts non-empty to show that the text is cleared before the handle is looked up.
    char text[8] = "x";
    EXPECT_EQ(StatusPaneText(reinterpret_cast<QrnbPane*>(&view), text, nullptr), 0);
    EXPECT_STREQ(text, "") << "a handle that is none of the bar's panes";
}

TEST_F(StatusBarTest, PositionPaneShowsSizeOrCornerInInchesOrCentimetres) {
    Create();
    view.mode = 0x01;
    StatusBarSyncMode();
    // 1152 layout units are 5 hundredths of an inch.
    const RECT object{2304, 1152, 2304 + 23040, 1152 + 11520};
    // The left edge is 2304 * 5 / 1152 = 10 hundredths, the top 5. In centimetres each edge is
    // rounded before the size is taken: left 25 and right 279 give 2.54, top 13 and bottom 140
    // give 1.27.
    struct Case {
        bool corner, inches;
        const char* text;
    } const cases[] = {
        {false, true, "Size 1.00 x 0.50"},
        {true, true, "Position 0.10, 0.05"},
        {false, false, "Size 2.54 x 1.27"},
        {true, false, "Position 0.25, 0.13"},
    };
    for (const Case& c : cases) {
        StatusSetFlagBits(1, c.corner);
        view.inches = c.inches;
        StatusShowObjectBounds(&object);
        EXPECT_EQ(Text(10), c.text);
    }
    // The last case left the corner flag set; it is taken back below so that the next text is a
    // size again.
    EXPECT_EQ(StatusBarGetFlags(), 1);
    StatusSetFlagBits(1, false);
    // Right and bottom lie before left and top, so both differences are negative and get held at
    // 0.
    const RECT inverted{5000, 5000, 0, 0};
    view.inches = true;
    StatusShowObjectBounds(&inverted);
    EXPECT_EQ(Text(10), "Size 0.00 x 0.00") << "a size is never negative";
}

TEST_F(StatusBarTest, MeterPercentIsClampedAndZeroWithoutRange) {
    // Asked before Create(), since the meter needs a bar to sit on.
    EXPECT_EQ(StatusProgress(1, 0, nullptr, nullptr), 0) << "no bar, no meter";
    Create();
    ASSERT_EQ(StatusProgress(1, 0, nullptr, nullptr), 1);
    // The percentage is truncated, not rounded: 999999 of 1000000 is 99. Values outside the range
    // end at 0 or 100, and a range of 0 gives 0 instead of a division by it.
    struct Case {
        int32_t range, value, percent;
    } const cases[] = {{0, 50, 0}, {10, 5, 50}, {10, 20, 100}, {10, -3, 0}, {1000000, 999999, 99}};
    for (const Case& c : cases) {
        StatusProgress(5, c.range, nullptr, nullptr);
        if (c.range == 0) System().range = 0;  // as after a stop
        EXPECT_EQ(StatusProgress(3, c.value, nullptr, nullptr), c.percent) << c.range << " " << c.value;
        // Reads the position back from the library, so the returned number and the drawn meter are
        // held to the same value.
        EXPECT_EQ(Entry<QrnbPaneStateFn>(20)(System().meter), c.percent);
    }
    StatusProgress(3, 1, "Sorting", nullptr);
    char out[64] = {};
    // Step 4 copies the current phase text out; step 3 above has set it along with the value.
    StatusProgress(4, 0, nullptr, out);
    EXPECT_STREQ(out, "Sorting");
    char text[256] = {};
    // The meter is recognized by its handle and read as pane 23.
    StatusPaneText(System().meter, text, nullptr);
    EXPECT_STREQ(text, "Sorting") << "the meter pane shows the phase text";
    // Step 2 ends the meter: its handle becomes null and the phase text is emptied.
    StatusProgress(2, 0, nullptr, nullptr);
    EXPECT_EQ(System().meter, nullptr);
    StatusProgress(4, 0, nullptr, out);
    EXPECT_STREQ(out, "");
}

TEST_F(StatusBarTest, LongTitleIsCutWithDotsAtAWordBoundary) {
    Create();
    view.mode = 0x02;
    StatusBarSyncMode();
    view.title = "Orders";
    EXPECT_EQ(Text(17), "Orders");
    // This title is exactly 80 characters, the most StatusCutTitle keeps, so any cut comes from
    // the pane's width and not from the length limit.
    view.title = "Quarterly orders of every branch office in the northern and the southern regions";
    // If the title fitted on one line nothing would be cut, and the checks below would prove
    // nothing.
    ASSERT_GT(StatusFitText(view.title.c_str(), 17, 0), 1u);
    const std::string cut = Text(17);
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    const std::string kept = cut.substr(0, cut.size() - 3);
    // What stands before the dots must be the unchanged beginning of the title.
    EXPECT_EQ(view.title.compare(0, kept.size(), kept), 0);
    // The cut falls just after a blank; with no usable blank in the first line the dots stand
    // alone.
    EXPECT_TRUE(kept.empty() || kept.back() == ' ') << cut;
    EXPECT_LT(kept.size(), view.title.size());
}

TEST_F(StatusBarTest, BoldSelectionPressesPaneSix) {
    Create();
    view.mode = 0x01;
    StatusBarSyncMode();
    QrnbPane* bold = StatusPaneHandle(6);
    ASSERT_NE(bold, nullptr);
    // Asks the library itself whether the pane is pressed, since StatusPaneBitmap sets that state
    // as a side effect of choosing the picture.
    auto pressed = [&] { return Entry<QrnbPaneStateFn>(19)(bold); };
    view.fontSize = 10;
    view.bold = 1;
    // Starts at 5 so that the 0 expected below must have been written by the call.
    int a = 5, b = 5;
    EXPECT_NE(StatusPaneBitmap(bold, &a, &b, nullptr), nullptr);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(pressed(), 1);
    view.bold = 0;
    StatusPaneBitmap(bold, &a, &b, nullptr);
    EXPECT_EQ(pressed(), 0);
    // Pressed once more first, so that the release after the font is gone can be seen.
    view.bold = 1;
    StatusPaneBitmap(bold, &a, &b, nullptr);
    view.fontSize = 0;  // text without a font
    EXPECT_EQ(StatusPaneBitmap(bold, &a, &b, nullptr), nullptr);
    EXPECT_EQ(pressed(), 0);
}

TEST_F(StatusBarTest, ClicksPostTheirCommandsOnce) {
    Create();
    view.mode = 0x02;
    StatusBarSyncMode();
    StatusPaneClick(StatusPaneHandle(15), nullptr);
    // The first click's 4410 is still in posted, so CommandWaiting answers true and the second
    // click adds nothing.
    StatusPaneClick(StatusPaneHandle(15), nullptr);
    EXPECT_EQ(view.posted, std::vector<int>{4410}) << "a double click queues the command once";
    StatusPaneClick(StatusPaneHandle(12), nullptr);
    EXPECT_EQ(view.posted.back(), 4413);
    view.mode = 0x06;
    StatusPaneClick(StatusPaneHandle(12), nullptr);
    // Still the two commands from before: the click in find mode posted none.
    EXPECT_EQ(view.posted.size(), 2u) << "no record number in find mode";
}

// The arrows beside the record number point the way their clicks move:
// pane 15 (previous record) left, pane 16 (next record) right; the page
// panes of a multi-page form the same way.
TEST_F(StatusBarTest, TheRecordArrowsPointTheWayTheirClicksMove) {
    Create();
    view.mode = 0x02;
    StatusBarSyncMode();
    // The ink of the picture's leftmost and rightmost inked columns: an
    // arrow's tip is one pixel high, its base the tallest column.
    const auto inkAtEdges = [](HBITMAP bitmap) {
        std::pair<int, int> edges{0, 0};
        // A missing picture gives equal edges, which fails both comparisons below.
        if (!bitmap) return edges;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Counts the black pixels in each column of a 16 by 16 picture.
        std::vector<int> ink(16, 0);
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y) ink[x] += GetPixel(dc, x, y) == RGB(0, 0, 0);
        // The old bitmap goes back before the DC is deleted, so the pane's picture is not left
        // selected in it.
        SelectObject(dc, old);
        DeleteDC(dc);
        const auto first = std::find_if(ink.begin(), ink.end(), [](int n) { return n > 0; });
        // Searching backwards finds the rightmost column with ink.
        const auto last = std::find_if(ink.rbegin(), ink.rend(), [](int n) { return n > 0; });
        if (first != ink.end()) edges = {*first, *last};
        return edges;
    };
    int a = 0, b = 0;
    const auto previous = inkAtEdges(StatusPaneBitmap(StatusPaneHandle(15), &a, &b, nullptr));
    const auto next = inkAtEdges(StatusPaneBitmap(StatusPaneHandle(16), &a, &b, nullptr));
    // An arrow to the left has its tip in the first inked column, so that column holds less ink
    // than the last; to the right it is the other way round.
    EXPECT_LT(previous.first, previous.second) << "previous record points left";
    EXPECT_GT(next.first, next.second) << "next record points right";
    StatusPaneClick(StatusPaneHandle(15), nullptr);
    StatusPaneClick(StatusPaneHandle(16), nullptr);
    EXPECT_EQ(view.posted, (std::vector<int>{4410, 4409}));
}

TEST_F(StatusBarTest, ZoomListShowsPercentagesAndSetsTheScale) {
    Create();
    view.mode = 0x01;
    StatusBarSyncMode();
    QrnbPane* zoom = StatusPaneHandle(1);
    ASSERT_NE(zoom, nullptr);
    view.scale = 21;
    int start = -5;
    uint16_t a = 9, b = 9, c = 9;
    EXPECT_EQ(StatusListPrepare(zoom, &start, &a, &b, &c, nullptr), 6);
    EXPECT_EQ(start, 3);
    // One sum checks three outputs: a is 0, b is 1 and c is 10, giving 0 + 1 * 100 + 10 * 10000.
    EXPECT_EQ(a + b * 100 + c * 10000, 0 + 100 + 100000);
    const char* expected[] = {"200%", "100%", "85%", "75%", "50%", "25%"};
    for (int i = 0; i < 6; ++i) {
        char text[256] = {};
        ASSERT_EQ(StatusListItemText(zoom, i, text, nullptr), 1);
        EXPECT_STREQ(text, expected[i]);
    }
    char text[256] = {};
    EXPECT_EQ(StatusListItemText(zoom, 6, text, nullptr), 0);
    EXPECT_EQ(StatusListChoose(zoom, 2, "85%", nullptr), 1);
    EXPECT_EQ(view.scale, 19);
    EXPECT_EQ(view.steps, (std::vector<std::vector<int>>{{20, 4352, 0}})) << "the macro step of the zoom";
    // An index of -1 means nothing was chosen, so nothing is applied.
    EXPECT_EQ(StatusListChoose(zoom, -1, "", nullptr), 0);
    // Without a synchronization the zoom pane's handle stays good; the list is refused because of
    // the view's mode.
    view.mode = 0x02;  // browse lists no zoom
    EXPECT_EQ(StatusListPrepare(zoom, &start, &a, &b, &c, nullptr), 0);
}

TEST_F(StatusBarTest, MissingLibraryIsReportedOnceAndTheBarStaysAbsent) {
    // The library's folder and the shared components' path both name a
    // folder without it, or with a library that lacks the status-bar entries.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quarn\\Components\\1", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes the terminator, hence the 1.
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(root_.c_str()),
                   static_cast<DWORD>(root_.size() + 1));
    RegCloseKey(key);
    app::SetSharedComponentFolder(root_.c_str());
    struct Case {
        bool incomplete;
        int message;
    } const cases[] = {{false, 33357}, {true, 33356}};
    for (const Case& c : cases) {
        // A failure is remembered for good, so each case needs a reset to make the bar try again.
        StatusResetForTest();
        shown.clear();
        // Puts another library under the status bar library's name: loading it works, but its
        // entries are not there, which leads to 33356 instead of 33357.
        if (c.incomplete) fs::copy_file(components_ + "/qrcapn20.so", root_ + "/qrnbc70.so");
        // Before the first attempt the bar counts as missing; the failed attempt below turns that
        // to 0.
        EXPECT_EQ(StatusBarMissing(), 1);
        EXPECT_EQ(StatusBarCreate(main_), 0);
        EXPECT_EQ(StatusBarMissing(), 0) << "the idle loop does not try again";
        EXPECT_EQ(StatusBarCreate(main_), 0);
        // Two attempts to create the bar, yet a single message.
        EXPECT_EQ(shown, std::vector<int>{c.message});
        EXPECT_EQ(StatusBarGetHeight(), 0);
        EXPECT_EQ(StatusBarRefresh(), 0);
        EXPECT_EQ(StatusProgress(1, 0, nullptr, nullptr), 0);
    }
}

TEST_F(StatusBarTest, DestroyedWithTheMainWindowAndNeverMadeAgain) {
    Create();
    // The handle is kept here, because the window itself is to be checked after its parent is
    // gone.
    HWND bar = StatusActiveBar();
    ASSERT_TRUE(IsWindow(bar));
    DestroyWindow(main_);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(StatusBarMissing(), 0) << "a bar gone with its window is not made again";
    EXPECT_EQ(System().library, nullptr) << "the library is let go";
    EXPECT_EQ(StatusBarMissing(), 0);
    // The handle passed is that of the destroyed window; creation has to be refused, as the state
    // marks the bar as gone for good.
    EXPECT_EQ(StatusBarCreate(main_), 0);
    EXPECT_EQ(StatusBarGetHeight(), 0);
    EXPECT_EQ(StatusPaneHandle(3), nullptr);
}

TEST_F(StatusBarTest, HidingAndShowingTheBar) {
    Create();
    // -1 asks whether the bar is shown and changes nothing; 0 hides it and 1 shows it.
    EXPECT_NE(StatusBarShow(-1), 0);
    StatusBarShow(0);
    EXPECT_EQ(StatusBarShow(-1), 0);
    // A hidden bar reports no height, so it takes no room in the window's layout.
    EXPECT_EQ(StatusBarGetHeight(), 0);
    StatusBarShow(1);
    EXPECT_TRUE(app::App().idle.statusBar) << "showing asks for a rebuild";
    // Does at once what the idle flag asked for, and clears the flag.
    StatusBarRebuild();
    EXPECT_FALSE(app::App().idle.statusBar);
    EXPECT_GT(StatusBarGetHeight(), 0);
    EXPECT_NE(StatusBarShow(-1), 0);
    // Any value other than -1, 0 and 1 is expected to give 0, as 7 does here.
    EXPECT_EQ(StatusBarShow(7), 0);
}

TEST_F(StatusBarTest, ViewListHidesRestrictedAndFlaggedViewsOutsideDesign) {
    Create();
    // Two views are hidden by their own data, one by the 0x2000 bit of its kind and one by the
    // 0x10 of its flags; "Salaries" is hidden by the restricted name instead.
    view.layouts = {{"Customers", 0x10, 0}, {"Hidden kind", 0x2010, 0}, {"Hidden flag", 0x10, 0x10},
                    {"Salaries", 0x20, 0}, {"Orders", 0x20, 0}};
    view.restricted = "Salaries";
    // Design lists all five views, browse the two that nothing hides, and the mode with 0x10 added
    // none.
    struct Case {
        uint32_t mode;
        std::vector<std::string> lines;
    } const cases[] = {
        {0x02, {"Customers", "Orders"}},
        {0x01, {"Customers", "Hidden kind", "Hidden flag", "Salaries", "Orders"}},
        {0x02 | 0x10, {}},  // a find edited from the named find dialog
    };
    for (const Case& c : cases) {
        view.mode = c.mode;
        StatusBarSyncMode();
        int start = -5;
        EXPECT_EQ(Lines(2, &start), c.lines) << "mode " << c.mode;
        // With no lines there is no current one to check. Otherwise it is "Customers", the fake
        // view's layout name and first in both lists.
        if (!c.lines.empty()) {
            EXPECT_EQ(start, 0) << "the current view's line";
        }
    }
    view.mode = 0x02;
    StatusBarSyncMode();
    EXPECT_EQ(StatusListChoose(StatusPaneHandle(2), 1, "Orders", nullptr), 1);
    EXPECT_EQ(view.activated, "Orders");
}

TEST_F(StatusBarTest, FontAndStyleListsSetTheSelectionsProperty) {
    Create();
    view.mode = 0x01;
    StatusBarSyncMode();
    EXPECT_TRUE(Lines(4).empty()) << "no font in the selection";
    view.fontSize = 10;
    // Face 7 is what the fake view's FontFindFace answers for "Arial", so the list must start on
    // that name.
    view.font = 7 << 16;
    int start = -5;
    const std::vector<std::string> fonts = Lines(4, &start);
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
    EXPECT_EQ(std::set<std::string>(fonts.begin(), fonts.end()).size(), fonts.size()) << "each face once";
    ASSERT_GE(start, 0);
    EXPECT_EQ(fonts[static_cast<size_t>(start)], "Arial");
    // Any line but the current one will do, as the fonts on the system running the test are not
    // known.
    const auto other = static_cast<int>(start == 0 ? 1 : 0);
    EXPECT_EQ(StatusListChoose(StatusPaneHandle(4), other, "", nullptr), 1);
    ASSERT_EQ(view.set.size(), 1u);
    // The fake view answers 3 for any face but "Arial", and the number is stored in the high word.
    EXPECT_EQ(view.set[0], (std::pair<uint16_t, int32_t>{1280, 3 << 16}));

    EXPECT_TRUE(Lines(9).empty()) << "a document without named styles";
    EXPECT_EQ(Text(9), "");
    // The 120 letters are longer than the 100 the pane shows, and the data -1 is the entry that
    // property -2 must find as well.
    view.styles = {{"Body", 11}, {std::string(120, 'H'), 12}, {"Quote", -1}};
    struct Case {
        int32_t property;
        int start;
        std::string text;
    } const cases[] = {{12, 1, std::string(100, 'H')}, {-2, 2, "Quote"}, {99, -1, ""}};
    for (const Case& c : cases) {
        view.style = c.property;
        EXPECT_EQ(Lines(9, &start).size(), 3u);
        EXPECT_EQ(start, c.start) << c.property;
        EXPECT_EQ(Text(9), c.text) << c.property;
    }
    EXPECT_EQ(StatusListChoose(StatusPaneHandle(9), 0, "Body", nullptr), 1);
    // The property receives the chosen line's data, 11 for "Body", and not its index.
    EXPECT_EQ(view.set.back(), (std::pair<uint16_t, int32_t>{141, 11}));
}

TEST_F(StatusBarTest, IconBarSetListShowsASetOrHidesTheBars) {
    Create();
    view.mode = 0x01;
    StatusBarSyncMode();
    view.sets = {"Design", "Drawing"};
    view.setShown = 0;
    struct Case {
        bool extraShown;
        const char* last;
        int chosen;
        const char* shown;  // null: nothing applied
    } const cases[] = {{true, "Hide the icon bar", 1, "Drawing"},
                       {false, "No icon bar", 2, "<none>"},
                       {false, "No icon bar", 0, nullptr}};
    for (const Case& c : cases) {
        view.extraShown = c.extraShown;
        view.shownSets.clear();
        int start = -5;
        EXPECT_EQ(Lines(14, &start), (std::vector<std::string>{"Design", "Drawing", c.last}));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(StatusListChoose(StatusPaneHandle(14), c.chosen, "", nullptr), c.shown ? 1 : 0);
        EXPECT_EQ(view.shownSets, c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
        // Lines() filled the kept sets when it prepared the list; they are emptied even when the
        // choice applied nothing.
        EXPECT_TRUE(System().iconSets.empty()) << "the list goes after a choice";
    }
}

TEST_F(StatusBarTest, MailAndPropboxPanes) {
    Create();
    view.mode = 0x01;
    StatusBarSyncMode();
    QrnbPane* mail = StatusPaneHandle(13);
    ASSERT_NE(mail, nullptr);
    auto enabled = Entry<QrnbPaneStateFn>(16);
    // Both start at 5, so a sum of 0 shows that they were written even though there is no picture.
    int a = 5, b = 5;
    EXPECT_EQ(StatusPaneBitmap(mail, &a, &b, nullptr), nullptr);
    EXPECT_EQ(a + b, 0);
    EXPECT_EQ(enabled(mail), 0);
    view.mailWaiting = true;
    EXPECT_NE(StatusPaneBitmap(mail, &a, &b, nullptr), nullptr);
    EXPECT_EQ(enabled(mail), 1) << "enabled exactly while mail waits";
    view.pollAnswer = 0;
    StatusPaneClick(mail, nullptr);
    view.pollAnswer = 1;
    StatusPaneClick(mail, nullptr);
    // The first click polls 1033, is answered 0 and stops there; the second is answered 1 and goes
    // on to 1032.
    EXPECT_EQ(view.polls, (std::vector<int>{1033, 1033, 1032}));

    QrnbPane* propbox = StatusPaneHandle(22);
    ASSERT_NE(propbox, nullptr);
    // The pane needs a font size other than 0 and a face other than -1; if either is absent it has
    // no picture and its click does nothing.
    struct Case {
        int32_t size, font;
        bool picture;
    } const cases[] = {{0, 5 << 16, false}, {10, -1, false}, {10, 5 << 16, true}};
    for (const Case& c : cases) {
        view.fontSize = c.size;
        view.font = c.font;
        // The counter runs on through all cases, so each one looks at its own difference.
        const int before = view.propboxOpened;
        EXPECT_EQ(StatusPaneBitmap(propbox, &a, &b, nullptr) != nullptr, c.picture);
        StatusPaneClick(propbox, nullptr);
        EXPECT_EQ(view.propboxOpened - before, c.picture ? 1 : 0);
    }
}

// Three things must come together before the other window's bar is the active one: it exists, the
// view is shown in place, and the main window is hidden. The test adds them one at a time.
TEST_F(StatusBarTest, InPlaceBarTakesOverWhileTheMainWindowIsHidden) {
    Create();
    HWND mainBar = StatusActiveBar();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "StatusContainer";
    RegisterClassA(&wc);
    HWND container = CreateWindowExA(0, "StatusContainer", "Container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                     700, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(StatusBarCreateInPlace(container), 1);
    EXPECT_EQ(StatusActiveBar(), mainBar) << "not in place yet";
    view.inPlace = true;
    EXPECT_EQ(StatusActiveBar(), mainBar) << "the main window is still shown";
    ShowWindow(main_, SW_HIDE);
    HWND inPlace = StatusActiveBar();
    ASSERT_NE(inPlace, mainBar);
    EXPECT_EQ(GetParent(inPlace), container);
    // A second call for the same window succeeds without making another bar, as the unchanged
    // handle below shows.
    ASSERT_EQ(StatusBarCreateInPlace(container), 1) << "made once, shown now";
    EXPECT_EQ(StatusActiveBar(), inPlace);
    StatusBarLayout();
    EXPECT_GT(StatusBarGetHeight(), 0);
    EXPECT_EQ(StatusBarInPlaceMoved(), 0);
    MoveWindow(container, 50, 50, 500, 260, TRUE);
    // Reports that the window no longer has the size the bar was laid out for; it answers 0 again
    // once the rebuild has placed the bar anew.
    EXPECT_EQ(StatusBarInPlaceMoved(), 1) << "the window was resized under the bar";
    StatusBarRebuild();
    EXPECT_EQ(StatusBarInPlaceMoved(), 0);
    // The main window is still hidden here, so the end of the in-place state is enough to switch
    // back.
    view.inPlace = false;
    EXPECT_EQ(StatusActiveBar(), mainBar);
    EXPECT_EQ(StatusBarInPlaceMoved(), 0);
    // Reset while the container still exists, so the bar's end is due to the reset and not to its
    // parent being destroyed.
    StatusResetForTest();
    EXPECT_FALSE(IsWindow(inPlace)) << "destroyed with the rest";
    DestroyWindow(container);
}

}  // namespace
