// The icon bars through the icon-bar manager stand-in: the icon records and
// their lookup, choosing icons in groups (toggles, latches), the drawing
// bar's first place, the enabled states of a long set, the mode icons by
// view context, the drawing bar coming back at idle time, and the extra
// bars' visibility and room.
#include <gtest/gtest.h>

#include "bar_test_bundle.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "app_services.h"
#include "app_state.h"
#include "bar_components.h"
#include "icon_bar_manager.h"
#include "neighbours.h"
#include "platform/qricnc90.h"
#include "platform/win_module.h"
#include "preferences.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace {

namespace fs = std::filesystem;

// Stands behind SetBarComponentLoader, so the program asks here for its bar component by index. An
// index other than the icon-bar manager's gets null.
HMODULE LoadManager(int index) { return index == app::kIconBarManagerComponent ? LoadLibraryA("qricnc90.dll") : nullptr; }

// The commands that count as disabled. The set is a function static and outlives a test, so SetUp
// empties it before the test starts; a test adds ids and then calls IconBarUpdateEnabled to have
// them take effect.
std::set<UINT>& Unavailable() {
    static std::set<UINT> ids;
    return ids;
}
bool Available(UINT id) { return !Unavailable().count(id); }
// One fixed check state: 1530 is checked, whatever else is asked about is not. The tests for check
// icons rely on this contrast, for instance 1530 against 1531.
bool Checked(UINT id) { return id == 1530; }

// Answers the program's questions about the view from two plain fields, so a test sets a field and
// then triggers the refresh that reads it.
class FakeViews : public app::ViewsServices {
public:
    uint32_t mode = 0x2;
    // Starts at 0xFFFF, which is also a value a button's text can name: the button whose text is
    // 65535 matches it.
    uint16_t tool = 0xFFFF;
    uint32_t ViewModeWord(const void*) override { return mode; }
    uint16_t DesignCurrentControlTool() override { return tool; }
};

// Gives each test a fresh manager module, a folder of set files of its own, a frame window with a
// pane, and installed services. SetUp stops at the first failed ASSERT and gtest still runs
// TearDown, so the members start out null.
class IconBars : public ::testing::Test {
protected:
    // The order matters: the manager module is registered and the loader, the command queries, the
    // folder and the neighbours are in place before IconBarManagerCreate runs. No bar has a
    // context yet afterwards; a test calls Select for that.
    void SetUp() override {
        bundle = bars_test::StartWithProgramBundle();
        ASSERT_NE(bundle, nullptr) << "run through ctest";
        app::App().resources = bundle;
        manager = LoadLibraryA("qricnc90.dll");
        ASSERT_NE(manager, nullptr);
        auto reg = reinterpret_cast<BOOL (*)()>(GetProcAddress(manager, "IconBarManagerRegister"));
        ASSERT_TRUE(reg && reg());
        app::SetBarComponentLoader(LoadManager);
        app::SetIconBarCommandQueries(Available, Checked);
        Unavailable().clear();
        // The process id keeps test processes that run at the same time out of each other's files.
        folder = fs::temp_directory_path() / ("vlmr-iconbars-" + std::to_string(getpid()));
        fs::create_directories(folder / "icons");
        fs::create_directories(folder / "MAINBAR");
        // The stream is a temporary, so the file is closed and complete at the end of the
        // statement, before the program can read it.
        std::ofstream(folder / "MAINBAR" / "VELLOMAR.TBL") << "4321\n4322\n4324\n4401\n1530\n";
        // Three named sets in one file. Their order is the order in which IconBarListSets reports
        // them, and Other holds a single icon so that a count of 1 shows it was loaded.
        std::ofstream(folder / "MAINBAR" / "default.tbs") << "[Main]\n4321\n4322\n4324\n4401\n1530\n[Other]\n4403\n[My Icons]\n1011\n";
        std::ofstream(folder / "icons" / "DRAWING.TBL") << "3410\n3411\n3412\n3415\n3416\n3426 2\n";
        std::ofstream(folder / "DRAWING.TBS") << "[Drawing]\n3410\n3411\n3412\n3415\n3416\n";
        app::SetIconBarFolder(folder.string().c_str());
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Icons", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(50, 40, 750, 540)));
        app::App().mainWindow = frame->m_hWnd;
        pane = ::CreateWindowExA(0, "STATIC", "pane", WS_CHILD | WS_VISIBLE, 100, 120, 300, 200, frame->m_hWnd, nullptr,
                                 nullptr, nullptr);
        app::CurrentView().window = pane;
        // The address of the fake serves as the current view; the fake's ViewModeWord ignores its
        // argument, so nothing there reads through the pointer.
        app::CurrentView().view = &views;  // only tested for presence
        app::Neighbours n{};
        n.views = &views;
        app::InstallNeighbours(n);
        ASSERT_TRUE(app::IconBarManagerCreate());
        m = app::IconBars();
    }
    // Works back from the bars to the module: the bars go while the frame and services still
    // exist, then the services and windows, and the manager's library is released after its
    // windows are gone. The global state is reset to default objects so that the next test does
    // not inherit it.
    void TearDown() override {
        app::IconBarDestroy();
        // The pending flag is a global, not part of the fixture, and a test may end with it set to
        // 1.
        app::IconBarDrawingPending() = 0;
        app::InstallNeighbours(app::Neighbours{});
        app::CurrentView() = app::CurrentViewContext{};
        // A CFrameWnd deletes itself once its window is destroyed, which is why the object from
        // SetUp is not deleted here.
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        app::AppSettingsClose();
        app::App() = app::AppState{};
        AfxSetResourceHandle(nullptr);
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
        FreeLibrary(manager);
        // With an error code remove_all reports a failure instead of throwing, so a leftover file
        // cannot make TearDown fail.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The state word of an icon in a bar (see the stand-in's test message).
    LRESULT State(app::IconBarWindow which, LONG bar, int id) {
        // Bit 0 is pressed, bit 1 disabled, bit 2 the state flag; the bits from 8 up hold the id
        // of the face shown, or 0 for the icon's own. A pressed icon showing 3441 answers 3441 *
        // 256 + 1 = 880897. An icon that is not on the bar answers -1. The id asked for is the
        // icon's own, also while it shows another face.
        return ::SendMessageA(m->windows[which], kIbmTestIconState, static_cast<WPARAM>(bar), id);
    }
    // Meant for icons that are on the main bar: the -1 for an absent icon has bit 0 set as well.
    bool Pressed(int id) { return State(app::kIconMain, m->mainBar, id) & 1; }
    // Takes the frame's waiting WM_COMMAND messages off the queue and returns them in order.
    // Called for its effect alone it empties the queue, so that a later check sees new commands
    // and not old ones.
    std::vector<MSG> PostedCommands() {
        std::vector<MSG> out;
        MSG msg;
        while (::PeekMessageA(&msg, frame->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) out.push_back(msg);
        return out;
    }
    // Changes the view mode as the program would see it. The fake is set first so that code asking
    // the views service gets the same mode as the one passed to IconBarSelectContext; the buttons
    // are updated last, when the context's set is on the bar.
    void Select(uint32_t mode) {
        views.mode = mode;
        app::IconBarSelectContext(mode);
        app::IconBarUpdateModeButtons();
    }

    HMODULE bundle = nullptr, manager = nullptr;
    fs::path folder;
    CFrameWnd* frame = nullptr;
    HWND pane = nullptr;
    FakeViews views;
    app::IconBarManager* m = nullptr;
};

// Builds icon tables byte by byte, so the parser's limits are tested without a resource.
TEST(IconRecords, DamagedTablesAreRefusedAndLatchedFacesAndTwinsResolve) {
    // Fills one record with its 16-bit fields low byte first: the id at 0, the twin at 22, the
    // group at 24. The id 3415 is 0x0D57 and becomes the bytes 0x57, 0x0D.
    auto entry = [](uint16_t id, uint16_t twin, uint16_t group) {
        std::vector<uint8_t> e(app::kIconRecordSize, 0);
        e[0] = id & 0xFF, e[1] = id >> 8, e[22] = twin & 0xFF, e[23] = twin >> 8, e[24] = group & 0xFF, e[25] = group >> 8;
        return e;
    };
    std::vector<uint8_t> data;
    // The all-zero record ends the table. It is not returned, so four entries give three records.
    for (auto e : {entry(3415, 3416, 6), entry(3416, 3415, 6), entry(3411, 0, 5), entry(0, 0, 0)})
        data.insert(data.end(), e.begin(), e.end());
    std::vector<app::IconRecord> records;
    ASSERT_TRUE(app::ParseIconRecords(data.data(), data.size(), records));
    ASSERT_EQ(records.size(), 3u);
    // The first two cases cut the end entry away, whole (28 bytes) or by one byte; the third has a
    // complete table with a group that is out of range.
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {{"no end entry", std::vector<uint8_t>(data.begin(), data.end() - 28)},
               {"end entry cut short", std::vector<uint8_t>(data.begin(), data.end() - 1)},
               {"group 28", entry(3411, 0, 28)},
               {"empty", {}}};
    for (Bad& b : bad) {
        // Only the group case, picked by the first letter of its name, gets 28 zero bytes as an
        // end entry. Without them it would be refused for the missing end and would prove nothing
        // about the group.
        b.bytes.insert(b.bytes.end(), b.what[0] == 'g' ? 28 : 0, 0);
        EXPECT_FALSE(app::ParseIconRecords(b.bytes.data(), b.bytes.size(), records)) << b.what;
        // The list still held three records from the good parse above, so this shows that a
        // refused table clears the caller's list. It is also why the good table is parsed again
        // below.
        EXPECT_TRUE(records.empty()) << b.what;
    }
    ASSERT_TRUE(app::ParseIconRecords(data.data(), data.size(), records));
    app::IconRecordTable table(records);
    // A latched face has the id of its icon plus 30, so 3441 leads back to 3411.
    EXPECT_EQ(table.Find(3411 + 30)->id, 3411) << "the latched face resolves to its record";
    EXPECT_EQ(table.Find(3415)->id, 3416) << "of a twin pair, the higher id";
    EXPECT_EQ(table.Find(3416)->id, 3416);
    EXPECT_EQ(table.Find(4000), nullptr);
    EXPECT_EQ(table.Group(3411 + 30), 5);
}

// Two steps are checked: mode, layout and kind give a code, and the code gives the index that the
// bars use as their context.
TEST(IconRecords, ContextCodesAndIndexes) {
    // The kind decides among the design rows with a layout: 0x20 gives 18, and 0x4020 gives 28.
    // The codes 2 and 1 share the index 0.
    struct Case {
        uint32_t mode;
        bool layout;
        uint32_t kind, code;
        int index;
    } cases[] = {{0, false, 0, 2, 0},       {0x6, true, 0, 14, 6},     {0x1, false, 0, 12, 7},
                 {0x1, true, 0x1000, 22, 3}, {0x1, true, 0x4020, 28, 2}, {0x1, true, 0x20, 18, 12},
                 {0x42, true, 0, 16, 11},    {0x2, true, 0, 10, 1},      {0x8, true, 0, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(app::IconContextCode(c.mode, c.layout, c.kind), c.code) << c.mode << " " << c.kind;
        // Takes the expected code from the table and not the one just computed, so an error in the
        // first step does not show up as one in the second.
        EXPECT_EQ(app::IconContextIndex(c.code), c.index) << c.code;
    }
}

// Follows the group choices and the posted commands side by side, since a choice can change the
// one without the other.
TEST_F(IconBars, TogglesClearTheirGroupAndALatchComesBeforeTheCommand) {
    EXPECT_EQ(app::IconBarGetGroupChoice(3), 4322) << "the group's default";
    // The find icon toggles: chosen twice, its group is empty again.
    app::IconBarIconChosen(4401, -1);
    EXPECT_EQ(app::IconBarGetGroupChoice(4), 4401);
    app::IconBarIconChosen(4401, -1);
    EXPECT_EQ(app::IconBarGetGroupChoice(4), 0);
    auto posted = PostedCommands();
    // Clearing the group posts the command as well, so two choices give two commands.
    ASSERT_EQ(posted.size(), 2u);
    // The code -1 travels in the high word as 0xFFFF, the id in the low word: 0xFFFF1131 for 4401.
    EXPECT_EQ(posted[0].wParam, MAKEWPARAM(4401, 0xFFFF));

    // A latchable tool: chosen, pressed again latches it, once more runs it.
    app::IconBarIconChosen(3411, -1);
    EXPECT_EQ(app::IconBarGetGroupChoice(5), 3411);
    // Drops the command of the first press, so that the queue can be seen to stay empty while the
    // icon latches.
    PostedCommands();
    app::IconBarIconRepeated(3411, 7);
    EXPECT_TRUE(m->icons->Find(3411)->latched);
    EXPECT_TRUE(PostedCommands().empty()) << "latching sends nothing";
    app::IconBarIconRepeated(3411, 7);
    posted = PostedCommands();
    ASSERT_EQ(posted.size(), 1u);
    // The code 7 given with the repeated press arrives in the high word: 7 * 65536 + 3411 =
    // 462163.
    EXPECT_EQ(posted[0].wParam, MAKEWPARAM(3411, 7));
    // Another tool takes the group and unlatches the old one.
    EXPECT_EQ(app::IconBarSetGroupChoice(5, 3412), 3411);
    // IconBarSetGroupChoice returned the previous choice, 3411, and its latch went with it. At
    // most one icon of the group is chosen, and a latch does not outlive that choice.
    EXPECT_FALSE(m->icons->Find(3411)->latched);
    // The plain command 1540 never carries a code.
    app::IconBarIconChosen(1540, 5);
    posted = PostedCommands();
    ASSERT_EQ(posted.size(), 1u);
    // The code 5 is dropped and the high word is 0, so wParam equals the bare id.
    EXPECT_EQ(posted[0].wParam, 1540u);
}

TEST_F(IconBars, TheLatchedToolShowsItsLatchedFacePressed) {
    views.mode = 0x1;
    // The marker on the frame says that a drawing bar is wanted. It has to be there before Select,
    // which makes the bar when the mode is design.
    SetPropA(frame->m_hWnd, app::kDrawingBarMarker, reinterpret_cast<HANDLE>(1));
    Select(0x1);
    ASSERT_NE(m->drawingBar, 0);
    app::IconBarIconChosen(3411, -1);
    app::IconBarIconRepeated(3411, -1);
    // Choosing and latching change the records and the group choice; this call brings the buttons
    // in line with them.
    app::IconBarUpdateModeButtons();
    const LRESULT state = State(app::kIconDrawing, m->drawingBar, 3411);
    // The face id sits above the low eight state bits, so the shift leaves 3441.
    EXPECT_EQ(state >> 8, 3411 + 30) << "the latched face";
    EXPECT_TRUE(state & 1);
    EXPECT_FALSE(State(app::kIconDrawing, m->drawingBar, 3410) & 1);
    // Of the twins, the chosen pair is pressed together.
    EXPECT_TRUE(State(app::kIconDrawing, m->drawingBar, 3415) & 1);
    // Nothing in this test chooses a twin, so the pair that is pressed here is the choice its
    // group starts with.
    EXPECT_TRUE(State(app::kIconDrawing, m->drawingBar, 3416) & 1);
}

// The messages the program sends a manager window, as it receives them.
std::vector<std::pair<UINT, WPARAM>> managerLog;
// The window procedure that was in place before a test put its own in front. The logging
// procedures pass messages on to it, and the test puts it back when it is done.
WNDPROC managerProc = nullptr;
// Notes a message before passing it on, so messages sent while one is handled follow it in the
// log. The message and wParam are kept, lParam is not, and messages outside 1037 to 1101 pass
// unlogged.
LRESULT CALLBACK LoggingManagerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= 1037 && msg <= 1101) managerLog.emplace_back(msg, wp);
    return CallWindowProcA(managerProc, w, msg, wp, lp);
}

// Compares the exact sequence of messages. The manager works on one current button, so pressing
// another moves that selection, and the sequence shows whether it is moved back.
TEST_F(IconBars, PressingSelectsOnlyWhatItMustAndAPairStaysPressedTogether) {
    views.mode = 0x1;
    SetPropA(frame->m_hWnd, app::kDrawingBarMarker, reinterpret_cast<HANDLE>(1));
    Select(0x1);
    ASSERT_NE(m->drawingBar, 0);
    HWND window = m->windows[app::kIconDrawing];
    // SetWindowLongPtrA returns the old procedure as it installs the new one, so one call both
    // saves and replaces it.
    managerProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LoggingManagerProc)));
    using Log = std::vector<std::pair<UINT, WPARAM>>;
    // The current icon's id is in the low word of the answer to 1038. Asking goes through the
    // logging procedure too and adds an entry.
    auto current = [&] { return static_cast<int>(SendMessageA(window, 1038, 0, 0) & 0xFFFF); };
    // Makes a button current, presses another through the program and returns what was sent in
    // between. The log is cleared after the preparing message, so an expected list starts with the
    // program's own first message.
    auto run = [&](int makeCurrent, int press) {
        SendMessageA(window, 1040, static_cast<WPARAM>(makeCurrent), 0);
        managerLog.clear();
        app::IconBarPressIcon(window, press);
        // A copy, because later messages, such as those of current(), go on filling the shared
        // log.
        Log log = managerLog;
        return log;
    };
    // The current button: no selection for it, only 1094.
    EXPECT_EQ(run(3410, 3410), (Log{{1038, 0}, {1094, 0}}));
    // Another button of a pair: the pair's higher id, then its partner,
    // then the button that was current.
    EXPECT_EQ(run(3410, 3415), (Log{{1038, 0}, {1040, 3416}, {1094, 0}, {1040, 3415}, {1094, 0}, {1040, 3410}}));
    // The last 1040 in the sequence brought the selection back from the pair to 3410.
    EXPECT_EQ(current(), 3410);
    // The current button of a pair: its partner is pressed and stays current.
    EXPECT_EQ(run(3416, 3416), (Log{{1038, 0}, {1094, 0}, {1040, 3415}, {1094, 0}}));
    // Here no message selects 3416 again, so the current button has moved from 3416 to its
    // partner.
    EXPECT_EQ(current(), 3415);
    // A command without a button presses nothing; the current one stays.
    EXPECT_EQ(run(3410, 9999), (Log{{1038, 0}, {1040, 9999}}));
    // The selection of 9999 found no button and left the current one alone, and so no 1094
    // followed it.
    EXPECT_EQ(current(), 3410);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(managerProc));
}

// Asks for the opening rectangle through the notification with code 16, once without a stored
// place and then with unusable and usable ones.
TEST_F(IconBars, ADrawingBarWithoutAStoredPlaceOpensThreeBySevenAtThePane) {
    app::IconBarCreateWindows();
    // The second place is refused because its left, 30, lies beyond its right, 10; the third has
    // three numbers instead of four. The row without a stored value must stay first, since the
    // later rows leave theirs in the settings.
    struct Case {
        const char* stored;  // nullptr: none
        bool atPane;
    } cases[] = {{nullptr, true}, {"30,20,10,40", true}, {"1,2,3", true}, {"10,20,40,80", false}};
    for (const Case& c : cases) {
        if (c.stored) app::RegSetStringById(VBAR_STR_ICON_BAR_KEY, VBAR_STR_DRAWING_RECT, c.stored);
        RECT r{};
        // The rectangle is the notification's last argument and is filled in by the program, which
        // answers 1 when it has done so.
        ASSERT_EQ(app::IconBarNotify(app::kIconDrawing, frame->m_hWnd, m->windows[app::kIconDrawing], 0, 16, 0, &r), 1);
        RECT expected{};
        if (c.atPane) {
            ::GetWindowRect(pane, &expected);
        } else {
            // A stored place counts from the frame's client area while the answer is in screen
            // coordinates, so the client origin is added to 10 and 20.
            POINT origin{0, 0};
            ::ClientToScreen(frame->m_hWnd, &origin);
            // Right and bottom stay 0 because they are not compared; the size is checked on its
            // own below.
            expected = RECT{10 + origin.x, 20 + origin.y, 0, 0};
        }
        EXPECT_EQ(r.left, expected.left) << (c.stored ? c.stored : "none");
        EXPECT_EQ(r.top, expected.top) << (c.stored ? c.stored : "none");
        // An icon takes 24 by 22, so the bar is 72 wide and 154 high. This holds for the stored
        // place as well: its position is used, its size is not.
        EXPECT_EQ(r.right - r.left, 3 * 24) << "three icons wide";
        EXPECT_EQ(r.bottom - r.top, 7 * 22) << "seven icons high";
    }
}

// Uses a set longer than the cache, to tell the icons that follow their command from those past
// the limit.
TEST_F(IconBars, OnlyTheFirst200IconsEnabledStatesAreKept) {
    std::ofstream set(folder / "MAINBAR" / "default.tbs");
    set << "[Long]\n";
    for (int id = 5000; id < 5250; ++id) set << id << "\n";
    // The stream is a named object here, so it has to be closed for the whole list to be on disk
    // before Select has it read.
    set.close();
    Select(0x2);
    // The bar itself takes all 250 icons, so the limit below belongs to the cache of states and
    // not to the set.
    ASSERT_EQ(::SendMessageA(m->windows[app::kIconMain], kIbmIconCount, static_cast<WPARAM>(m->mainBar), 0), 250);
    for (int id = 5000; id < 5250; ++id) Unavailable().insert(static_cast<UINT>(id));
    app::IconBarUpdateEnabled();
    EXPECT_EQ(m->mainCache.ids.size(), 200u);
    EXPECT_TRUE(State(app::kIconMain, m->mainBar, 5000) & 2);
    // 5199 is the 200th icon, 5000 + 199, and the last one with a kept state; 5200 is the 201st.
    EXPECT_TRUE(State(app::kIconMain, m->mainBar, 5199) & 2);
    EXPECT_FALSE(State(app::kIconMain, m->mainBar, 5200) & 2) << "beyond 200: not kept";
    // The commands become available again, so the second update must take the disabled bit away
    // and not just set it.
    Unavailable().clear();
    app::IconBarUpdateEnabled();
    EXPECT_FALSE(State(app::kIconMain, m->mainBar, 5199) & 2) << "a cached icon follows its command";
}

// Runs through the modes on one and the same bar, so a row also checks that the icons the previous
// row pressed are released: 4401, pressed for find, must be up again in browse.
TEST_F(IconBars, TheModeIconsFollowTheViewContext) {
    // The context is the index the manager was given. The bit 0x40 changes the index from 1 to 11
    // for browse, but leaves 6 for a find request, where only the pressed icons differ.
    struct Case {
        uint32_t mode;
        int context;
        std::vector<int> pressed, released;
    } cases[] = {
        {0x6, 6, {4401, 4322}, {4321, 4324}},   // find request
        {0x46, 6, {4401, 4324}, {4322, 4321}},  // find request in preview
        {0x2, 1, {4322}, {4401, 4321}},         // browse
        {0x1, 7, {4321}, {4322, 4401}},         // design without a layout
        {0x42, 11, {4324}, {4322}},             // preview
    };
    for (const Case& c : cases) {
        Select(c.mode);
        EXPECT_EQ(::SendMessageA(m->windows[app::kIconMain], kIbmTestContext, 0, 0), c.context) << c.mode;
        for (int id : c.pressed) EXPECT_TRUE(Pressed(id)) << c.mode << " " << id;
        for (int id : c.released) EXPECT_FALSE(Pressed(id)) << c.mode << " " << id;
    }
    EXPECT_TRUE(Pressed(1530)) << "a check icon follows its command's check state";
    // Bit 0x20 of a bar's state says that it is visible.
    EXPECT_TRUE(::SendMessageA(m->windows[app::kIconMain], kIbmBarState, static_cast<WPARAM>(m->mainBar), 0) & 0x20);
}

// The marker on the frame carries the reason for a closed bar: 1 while it is wanted, -1 when a
// view change closed it, and absent when the user did. Only the first two bring it back on the
// return to design.
TEST_F(IconBars, TheDrawingBarClosedByAViewChangeComesBackAtIdleTime) {
    SetPropA(frame->m_hWnd, app::kDrawingBarMarker, reinterpret_cast<HANDLE>(1));
    Select(0x1);
    EXPECT_EQ(app::IconBarDrawingPending(), 1) << "shown at the next idle time";
    // Select merely set the pending flag; this call is the idle-time step that shows the bar and
    // clears the flag.
    app::IconBarShowPendingDrawing();
    EXPECT_TRUE(app::IconBarIsBarVisible(1));
    EXPECT_EQ(app::IconBarDrawingPending(), 0);

    Select(0x2);
    EXPECT_FALSE(app::IconBarIsBarVisible(1)) << "browse has no drawing bar";
    // Hidden, but remembered as wanted, so the next design view asks for the bar again.
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(frame->m_hWnd, app::kDrawingBarMarker)), -1);
    Select(0x1);
    EXPECT_EQ(app::IconBarDrawingPending(), 1);
    app::IconBarShowPendingDrawing();
    EXPECT_TRUE(app::IconBarIsBarVisible(1)) << "back in design";
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(frame->m_hWnd, app::kDrawingBarMarker)), 1);

    // The drawing bar's command hides it at once and shows it at idle time.
    app::IconBarToggleDrawing();
    EXPECT_FALSE(app::IconBarIsBarVisible(1));
    EXPECT_EQ(app::IconBarDrawingPending(), 0);
    // With the property removed, GetPropA answers null.
    EXPECT_FALSE(GetPropA(frame->m_hWnd, app::kDrawingBarMarker)) << "closed by the user";
    app::IconBarToggleDrawing();
    EXPECT_EQ(app::IconBarDrawingPending(), 1);
    // Showing waits for the idle-time step here too, so the bar stays hidden although it is
    // pending.
    EXPECT_FALSE(app::IconBarIsBarVisible(1));
}

// An extra bar is one besides the main bar and the user's bar in the main manager window. The
// checks go from no extra bar, to one shown, to one hidden with the user's bar shown.
TEST_F(IconBars, ExtraBarVisibilityAndRoomIgnoreTheMainBar) {
    Select(0x2);
    HWND main = m->windows[app::kIconMain];
    ASSERT_TRUE(::SendMessageA(main, kIbmBarState, static_cast<WPARAM>(m->mainBar), 0) & 0x20);
    EXPECT_FALSE(app::IconBarIsBarVisible(0)) << "the main bar is not an extra bar";
    RECT client{0, 0, 700, 480};
    app::IconBarAdjustClientRect(&client);
    // The main bar is visible, yet the client rectangle keeps its top: this adjustment makes room
    // for extra bars alone.
    EXPECT_EQ(client.top, 0);

    // The manager answers with the new bar's number, which the messages that follow need. The bar
    // gets its icons and becomes visible in those separate steps.
    const LONG extra = static_cast<LONG>(::SendMessageA(main, kIbmCreateBar, 0, reinterpret_cast<LPARAM>(frame->m_hWnd)));
    ::SendMessageA(main, kIbmSelectSet, 0, reinterpret_cast<LPARAM>("Other"));
    ::SendMessageA(main, kIbmApplySet, static_cast<WPARAM>(extra), 0);
    ::SendMessageA(main, kIbmShowBar, static_cast<WPARAM>(extra), 0);
    EXPECT_TRUE(app::IconBarIsBarVisible(0));
    RECT bar{};
    ::SendMessageA(main, kIbmBarRect, static_cast<WPARAM>(extra), reinterpret_cast<LPARAM>(&bar));
    // Larger than the screen on purpose: the bar's rectangle is in screen coordinates, and its
    // bottom edge must lie inside for the top to move down to it.
    RECT screen{-10000, -10000, 10000, 10000};
    app::IconBarAdjustClientRect(&screen);
    EXPECT_EQ(screen.top, bar.bottom) << "a bar docked at the top takes its room";
    // IconBarEnable answers with the state from before the call, so disabling gives 1 and enabling
    // again gives 0.
    EXPECT_EQ(app::IconBarEnable(0, false), 1);
    EXPECT_EQ(app::IconBarEnable(0, true), 0) << "the previous state";
    ::SendMessageA(main, kIbmHideBar, static_cast<WPARAM>(extra), 0);
    EXPECT_FALSE(app::IconBarIsBarVisible(0));

    // The user's bar is not one of them either.
    EXPECT_FALSE(app::IconBarIsUserBarVisible());
    const LONG user = app::IconBarMakeUserBar();
    // The answer 1 is taken: it means that the bar already exists. A new bar's number is therefore
    // told apart from it by being greater than 1.
    ASSERT_GT(user, 1);
    EXPECT_EQ(app::IconBarFindUserBar(), user);
    EXPECT_TRUE(app::IconBarIsUserBarVisible());
    // The extra bar was hidden above, so a true answer could only come from the user's bar.
    EXPECT_FALSE(app::IconBarIsBarVisible(0));
    EXPECT_EQ(app::IconBarMakeUserBar(), 1) << "it exists";
    EXPECT_EQ(app::IconBarShowUserBar(false), user);
    EXPECT_FALSE(app::IconBarIsUserBarVisible());
}

// The main bar spans the docking area the frame gives it, again each time
// the frame's size changes the area; the user hides and shows it, and the
// choice is kept for the next start.
TEST_F(IconBars, TheMainBarStretchesWithTheDockAreaAndTheUserHidesAndShowsIt) {
    Select(0x2);
    HWND main = m->windows[app::kIconMain];
    ASSERT_TRUE(app::IconBarIsMainBarVisible());
    // Shrinks and grows again, so a bar that only ever widened would fail at 300.
    for (LONG width : {600, 300, 650}) {
        app::IconBarSetDockArea(RECT{0, 30, width, 400});
        RECT bar{};
        ::SendMessageA(main, kIbmBarRect, static_cast<WPARAM>(m->mainBar), reinterpret_cast<LPARAM>(&bar));
        EXPECT_EQ(bar.right - bar.left, width);
    }
    app::IconBarSetMainWanted(false);
    EXPECT_FALSE(app::IconBarIsMainBarVisible());
    // The default passed is 1, so the answer 0 can only come from a stored value. The check after
    // showing the bar passes 0 for the same reason.
    EXPECT_EQ(app::GetPreference(590, 1), 0u);
    Select(0x1);
    // Select builds the bar for the new context, and the user's wish has to win over that.
    EXPECT_FALSE(app::IconBarIsMainBarVisible()) << "a view change leaves it hidden";
    app::IconBarSetMainWanted(true);
    EXPECT_TRUE(app::IconBarIsMainBarVisible());
    EXPECT_EQ(app::GetPreference(590, 0), 1u);
}

// Covers the named sets first and then the notifications by code, called directly with the
// arguments the manager would send.
TEST_F(IconBars, SetsAreListedAndShownByNameAndHelpRequestsKeepTheModeCommand) {
    Select(0x2);
    app::IconBarSetList sets;
    ASSERT_TRUE(app::IconBarListSets(&sets));
    EXPECT_EQ(sets.names, (std::vector<std::string>{"Main", "Other", "My Icons"}));
    EXPECT_EQ(sets.current, 0);
    EXPECT_EQ(app::IconBarShowBar("Other"), 1);
    // The set replaced the five icons of Main by the one icon of Other.
    EXPECT_EQ(::SendMessageA(m->windows[app::kIconMain], kIbmIconCount, static_cast<WPARAM>(m->mainBar), 0), 1);
    EXPECT_EQ(app::IconBarShowBar("Nothing like it"), 0);
    EXPECT_EQ(app::IconBarCustomize(), 0) << "the stand-in's set-up is never confirmed";
    EXPECT_EQ(app::IconBarLoadIconSet(4, false), 0) << "no such style";

    HWND main = m->windows[app::kIconMain];
    // A help request names a mode by its code, and the program keeps the command that belongs to
    // it. Several codes share a command, as 32 and 37 do, and 38 clears it to 0.
    struct Case {
        LONG code;
        int pending;
    } cases[] = {{31, 4322}, {32, 4321}, {37, 4321}, {33, 4323}, {34, 4323}, {38, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(app::IconBarNotify(app::kIconMain, frame->m_hWnd, main, 0, c.code, 0, nullptr), 1);
        EXPECT_EQ(app::IconBarPendingModeCommand(), c.pending) << c.code;
    }
    // The last row left the pending command at 0, so it is set to 4321 again before the request
    // that carries it is sent.
    app::IconBarNotify(app::kIconMain, frame->m_hWnd, main, 0, 32, 0, nullptr);
    PostedCommands();
    EXPECT_EQ(app::IconBarNotify(app::kIconMain, frame->m_hWnd, main, 0, 41, 0, nullptr), 1);
    auto posted = PostedCommands();
    ASSERT_EQ(posted.size(), 1u);
    // The pending mode command travels in the high word of command 2007.
    EXPECT_EQ(posted[0].wParam, MAKEWPARAM(2007, 4321));

    app::SetNames names{};
    ASSERT_EQ(app::IconBarNotify(app::kIconMain, frame->m_hWnd, main, 0, 27, 0, &names), 1);
    EXPECT_STREQ(names.names[0], "Standard");
    EXPECT_STREQ(names.names[4], "Preview") << "the fifth name is left out";
    // A left-out name makes index and position differ: the name at index 4 has position 5. At
    // index 12 the position is 14 and not 13, so a second position is skipped further on.
    EXPECT_EQ(names.positions[4], 5);
    EXPECT_EQ(names.positions[12], 14);
    // The count matches the names above, which have the indexes 0 to 12.
    int32_t thirteen = 0;
    EXPECT_EQ(app::IconBarNotify(app::kIconMain, frame->m_hWnd, main, 0, 26, 0, &thirteen), 1);
    EXPECT_EQ(thirteen, 13);
}

// Fills the set map by hand through the manager, so the order of the three lookups is tested apart
// from set files.
TEST_F(IconBars, TheSetOfAContextIsFoundByIdThenIdLess30ThenByReference) {
    EXPECT_EQ(app::IconBarFindSet(40), nullptr) << "no manager window or set map yet";
    Select(0x2);
    HWND main = m->windows[app::kIconMain];
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(app::IconBarFindSet(40), nullptr) << "no set map yet";
    // The second number can refer to another set: 90 does, so the context 60 ends at the set of
    // 90, while 10, 7 and 1 are not taken as references.
    const IconBarSetRecord own{500, 10}, lower{300, 7}, pointing{5, 90}, target{900, 1};
    const std::pair<int, IconBarSetRecord> entries[] = {{40, own}, {12, lower}, {60, pointing}, {90, target}};
    for (const auto& [id, record] : entries)
        ASSERT_EQ(::SendMessageA(main, kIbmSetContextSet, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&record)), 1);
    EXPECT_EQ(::SendMessageA(main, kIbmSetContextSet, 41, 0), 0) << "a null record is refused";
    // 42 has no entry and falls back to 42 - 30 = 12, which gives 300. 70 falls back to 40 in the
    // same way. 75 fails because neither 75 nor 45 has an entry.
    struct Case {
        int context;
        int first;  // of the set found; -1 for none
    } cases[] = {{40, 500}, {42, 300}, {60, 900}, {90, 900}, {70, 500}, {75, -1}, {13, -1}, {-30, -1}};
    for (const Case& c : cases) {
        const IconBarSetRecord* set = app::IconBarFindSet(c.context);
        if (c.first < 0) {
            EXPECT_EQ(set, nullptr) << c.context;
        } else {
            // ASSERT and not EXPECT, since the next line reads through the pointer.
            ASSERT_NE(set, nullptr) << c.context;
            EXPECT_EQ(set->first, c.first) << c.context;
        }
    }
    // 61 has an entry of its own, but the set 77 that it refers to does not exist; the record's
    // own first number is not used instead.
    const IconBarSetRecord dangling{1, 77};
    ::SendMessageA(main, kIbmSetContextSet, 61, reinterpret_cast<LPARAM>(&dangling));
    EXPECT_EQ(app::IconBarFindSet(61), nullptr) << "a reference to a missing set finds none";
}

// The set file's context sets: the main bar shows the set of each view
// context, the program finds them in the set map, and an icon that only a
// later context's set has gets its enabled state too.
TEST_F(IconBars, TheMainBarShowsTheSetOfEachContextWithItsIconsStates) {
    // The numbers after a set's name are the view contexts it serves, so Browse serves 1 and 3. My
    // Icons has none and belongs to no context.
    std::ofstream(folder / "MAINBAR" / "default.tbs")
        << "[Browse] 1 3\n4321\n4322\n4401\n[Design] 7\n4322\n4324\n1530\n[Find] 6\n4322\n4401\n[My Icons]\n1011\n";
    // 1530 is in the design set alone, which is not on the bar at first. Its disabled state must
    // still arrive when that set comes up.
    Unavailable() = {1530};
    // Lists which of the five icons are on the main bar. The ids come in the order of this fixed
    // list, not the bar's, and each has a space after it, which is why the expected strings end in
    // one.
    auto shown = [&] {
        std::string ids;
        for (int id : {4321, 4322, 4324, 4401, 1530})
            if (State(app::kIconMain, m->mainBar, id) >= 0) ids += std::to_string(id) + " ";
        return ids;
    };
    // The position counts the sets in the file from 1. The last row returns to browse, to show
    // that a set comes back after others have replaced it.
    struct Case {
        uint32_t mode;
        const char* icons;
        uint16_t setPosition;
    } cases[] = {{0x2, "4321 4322 4401 ", 1}, {0x1, "4322 4324 1530 ", 2}, {0x6, "4322 4401 ", 3}, {0x2, "4321 4322 4401 ", 1}};
    for (const Case& c : cases) {
        Select(c.mode);
        app::IconBarUpdateEnabled();
        EXPECT_EQ(shown(), c.icons) << c.mode;
        // The context is read back from the manager instead of being written into the table, so
        // the lookup uses the very index the bar was given.
        const int context = static_cast<int>(::SendMessageA(m->windows[app::kIconMain], kIbmTestContext, 0, 0));
        const IconBarSetRecord* set = app::IconBarFindSet(context);
        ASSERT_NE(set, nullptr) << c.mode;
        EXPECT_EQ(set->first, c.setPosition) << c.mode;
    }
    const IconBarSetRecord* borrowed = app::IconBarFindSet(3);
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->first, 1) << "context 3 shows the browse set";
    Select(0x1);
    app::IconBarUpdateEnabled();
    EXPECT_EQ(State(app::kIconMain, m->mainBar, 1530) & 2, 2) << "only the design set has it: disabled all the same";
    EXPECT_EQ(State(app::kIconMain, m->mainBar, 4324) & 2, 0);
}

// Style changes arrive as the notification with code 10 and the new style as its value. What
// happens to the floating rectangle depends on whether the bar is docked.
TEST_F(IconBars, AFloatingBarKeepsItsColumnsAndRowsWhenTheIconStyleChanges) {
    Select(0x2);
    HWND main = m->windows[app::kIconMain];
    const WPARAM bar = static_cast<WPARAM>(m->mainBar);
    // Docked: the style changes and the floating place is left alone.
    RECT before{}, after{};
    ::SendMessageA(main, kIbmFloatRect, bar, reinterpret_cast<LPARAM>(&before));
    app::IconBarNotify(app::kIconMain, frame->m_hWnd, main, m->mainBar, 10, 3, nullptr);
    ::SendMessageA(main, kIbmFloatRect, bar, reinterpret_cast<LPARAM>(&after));
    // Compares the whole rectangle, so a moved corner would show up as well as a changed size.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(m->iconStyle, 3);
    // Floating two icons wide and three high: one more of each afterwards.
    RECT shape{200, 150, 200 + 2 * 24, 150 + 3 * 22};
    ::SendMessageA(main, kIbmSetFloatRect, bar, reinterpret_cast<LPARAM>(&shape));
    // A message for tests puts the bar at side 5, floating, without a drag. The rectangle was set
    // before, so the style change finds 48 by 66 to start from.
    ASSERT_EQ(::SendMessageA(main, kIbmTestSetSide, bar, 5), 1);
    app::IconBarNotify(app::kIconMain, frame->m_hWnd, main, m->mainBar, 10, 2, nullptr);
    ::SendMessageA(main, kIbmFloatRect, bar, reinterpret_cast<LPARAM>(&after));
    // From 2 by 3 icons to 3 by 4: 72 wide and 88 high.
    EXPECT_EQ(after.right - after.left, 3 * 24);
    EXPECT_EQ(after.bottom - after.top, 4 * 22);
    EXPECT_EQ(m->iconStyle, 2);
}

// The editor window itself remembers its bar, in its extra window bytes, so the checks read them
// there.
TEST_F(IconBars, TheScriptEditorGetsItsBarAndGivesItBack) {
    std::ofstream(folder / "icons" / "SCRIPT.TBL") << "1011\n";
    fs::create_directories(folder / "SCRIPT");
    std::ofstream(folder / "SCRIPT" / "SCRIPT.TBS") << "[Script]\n1011\n";
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    // Room for two values: the manager window at offset 0 and the bar's number right after it.
    // Attaching writes both, so an editor class needs this space.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = "ScriptEditorStandIn";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND editor = ::CreateWindowExA(0, "ScriptEditorStandIn", "Script", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                    nullptr, nullptr, nullptr, nullptr);
    // Before the bars have a context: the windows are made, the editor gets no bar.
    app::IconBarAttachScript(editor);
    EXPECT_EQ(GetWindowLongPtrA(editor, 0), 0);
    // The first attach is not without effect: the script window exists now, and the second attach
    // uses it.
    ASSERT_NE(m->windows[app::kIconScript], nullptr);
    Select(0x2);
    app::IconBarAttachScript(editor);
    HWND script = reinterpret_cast<HWND>(GetWindowLongPtrA(editor, 0));
    const LONG bar = static_cast<LONG>(GetWindowLongPtrA(editor, sizeof(LONG_PTR)));
    EXPECT_EQ(script, m->windows[app::kIconScript]);
    ASSERT_GT(bar, 0);
    EXPECT_EQ(::SendMessageA(script, kIbmIconCount, static_cast<WPARAM>(bar), 0), 1);
    EXPECT_TRUE(::SendMessageA(script, kIbmBarState, static_cast<WPARAM>(bar), 0) & 0x20);
    // Carries out the outstanding update of the script bar; the flag must be down afterwards so
    // that the work is not repeated.
    app::IconBarSyncScript();
    EXPECT_FALSE(m->scriptSync);
    app::IconBarDetachScript(editor);
    EXPECT_EQ(GetWindowLongPtrA(editor, 0), 0);
    EXPECT_EQ(::SendMessageA(script, kIbmIconCount, static_cast<WPARAM>(bar), 0), 0) << "the bar is gone";
    ::DestroyWindow(editor);
}

// While an editor's script runs its bar shows the run set, then the
// editing set again; a run set that does not load keeps the buttons shown;
// 1287 hides and shows the bar.
TEST_F(IconBars, TheScriptEditorsBarTakesTheRunSetAndGivesItBack) {
    // The table knows the icons of both sets, the editing ones and the running ones, because the
    // sets pick from it.
    std::ofstream(folder / "icons" / "SCRIPT.TBL") << "1280\n1340\n1341\n1342\n";
    fs::create_directories(folder / "SCRIPT");
    // Only the editing set exists for now. The run set's file is written later, so that the load
    // can first be seen to fail.
    std::ofstream(folder / "SCRIPT" / "SCRIPT.TBS") << "[Script]\n1280\n1340\n";
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    // A name of its own, since the class of the test before is not unregistered and a second
    // registration under its name would fail.
    wc.lpszClassName = "ScriptEditorRunSets";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND editor = ::CreateWindowExA(0, "ScriptEditorRunSets", "Script", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                                    200, nullptr, nullptr, nullptr, nullptr);
    app::IconBarAttachScript(editor);
    EXPECT_FALSE(app::IconBarLoadScriptSet(editor, true)) << "no bar yet";
    Select(0x2);
    app::IconBarAttachScript(editor);
    HWND script = reinterpret_cast<HWND>(GetWindowLongPtrA(editor, 0));
    const auto bar = static_cast<WPARAM>(GetWindowLongPtrA(editor, sizeof(LONG_PTR)));
    ASSERT_NE(script, nullptr);
    // Presence alone: an absent icon answers -1, whatever the state bits of one that is there.
    const auto shows = [&](int id) { return ::SendMessageA(script, kIbmTestIconState, bar, id) != -1; };
    ASSERT_TRUE(shows(1340));
    // The bar docks along the top of its own frame, across its width (not
    // in the main frame's docking area).
    app::IconBarSetDockArea(RECT{0, 40, 900, 500});
    ::SendMessageA(script, kIbmBarApplied, bar, 0);
    // The bar's own window is needed to see where it was placed. The main docking area set above
    // starts at 40 and is 900 wide, so a bar that used it by mistake would differ in both.
    HWND strip = reinterpret_cast<HWND>(::SendMessageA(script, kIbmTestBarWindow, bar, 0));
    ASSERT_NE(strip, nullptr);
    RECT client{}, placed{};
    ::GetClientRect(editor, &client);
    ::GetWindowRect(strip, &placed);
    POINT corner{placed.left, placed.top};
    ::ScreenToClient(editor, &corner);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
    // A client rectangle starts at 0, so its right edge is the width.
    EXPECT_EQ(placed.right - placed.left, client.right);

    // No run set in the folder: the editing buttons stay.
    EXPECT_FALSE(app::IconBarLoadScriptSet(editor, true));
    EXPECT_TRUE(shows(1340));
    std::ofstream(folder / "SCRIPT" / "SCRDEB.TBS") << "[Running]\n1341\n1342\n";
    EXPECT_TRUE(app::IconBarLoadScriptSet(editor, true));
    EXPECT_EQ(::SendMessageA(script, kIbmIconCount, bar, 0), 2);
    // The run set replaces the editing set and is not added to it, as 1340 has gone.
    EXPECT_TRUE(shows(1341) && shows(1342) && !shows(1340));
    // Loading another set keeps the bar visible.
    EXPECT_TRUE(::SendMessageA(script, kIbmBarState, bar, 0) & 0x20);
    EXPECT_TRUE(app::IconBarLoadScriptSet(editor, false));
    EXPECT_TRUE(shows(1280) && shows(1340) && !shows(1341));

    app::IconBarToggleScriptBar(editor);
    EXPECT_FALSE(::SendMessageA(script, kIbmBarState, bar, 0) & 0x20);
    app::IconBarToggleScriptBar(editor);
    EXPECT_TRUE(::SendMessageA(script, kIbmBarState, bar, 0) & 0x20);
    app::IconBarDetachScript(editor);
    ::DestroyWindow(editor);
}

// The drawing window's buttons answer texts of their own (the stand-in
// has none); every message is logged.
std::map<int, std::string> buttonTexts;
// The request for a button's text names no button; it means the current one. Its id is asked from
// the manager's own procedure directly, which keeps the question out of the log. The answer points
// into the map, so it holds until that entry changes. A text request is answered here and is not
// logged itself.
LRESULT CALLBACK TextingManagerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kIbmValueText) {
        const int id = static_cast<int>(CallWindowProcA(managerProc, w, kIbmIconId, 0, 0) & 0xFFFF);
        auto it = buttonTexts.find(id);
        return it == buttonTexts.end() ? 0 : reinterpret_cast<LRESULT>(it->second.c_str());
    }
    return LoggingManagerProc(w, msg, wp, lp);
}

// Adds a drawing bar with known buttons and a record table made by hand, so a test can predict
// what a refresh does to each button.
class IconBarButtons : public IconBars {
protected:
    void SetUp() override {
        IconBars::SetUp();
        // The 1 after 3450, 3451 and 3452 goes with their role as control-tool buttons. 3453 has
        // none, though its text is the same as that of 3450.
        const char* ids = "3410\n3411\n3412\n3415\n3416\n3417\n3426 2\n1530\n1531\n3450 1\n3451 1\n3452 1\n3453\n";
        std::ofstream(folder / "icons" / "DRAWING.TBL") << ids;
        std::ofstream(folder / "DRAWING.TBS") << "[Drawing]\n" << ids;
        SetPropA(frame->m_hWnd, app::kDrawingBarMarker, reinterpret_cast<HANDLE>(1));
        Select(0x1);
        ASSERT_NE(m->drawingBar, 0);
        window = m->windows[app::kIconDrawing];
        // 3453 is the last icon of the new list, so its presence shows that these files were
        // loaded and not those of the base fixture.
        ASSERT_NE(State(app::kIconDrawing, m->drawingBar, 3453), -1) << "the set is on the bar";
        // A switch table of our own: check buttons, a state flag, a pair
        // standing for a context, two tools with alternate commands.
        using R = app::IconRecord;
        // Replaces the table the program loaded. This comes after Select, which has to build the
        // bar first.
        m->icons = std::make_unique<app::IconRecordTable>(std::vector<R>{
            R{.id = 1530, .checked = 1}, R{.id = 1531, .checked = 1}, R{.id = 3426, .checked = 1},
            R{.id = 3417, .sticky = 1}, R{.id = 3415, .twin = 3416, .group = 6}, R{.id = 3416, .twin = 3415, .group = 6},
            R{.id = 3411, .latchable = 1, .latched = 1, .group = 5}, R{.id = 3412, .latchable = 1, .group = 5}});
        // The group choices must agree with the records: group 6 holds the pair, and group 5 has
        // the tool that is marked as latched.
        m->groupChoice[6] = 3415;
        m->groupChoice[5] = 3411;
        // 7 tools has words after its number, to show that the leading digits count. 65535 is the
        // tool value 0xFFFF.
        buttonTexts = {{3450, "3"}, {3451, "7 tools"}, {3452, "65535"}, {3453, "3"}};
        managerProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TextingManagerProc)));
    }
    // The window gets its own procedure back before the base class destroys it. The window is null
    // if SetUp stopped early.
    void TearDown() override {
        if (window && managerProc) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(managerProc));
        IconBars::TearDown();
    }
    LRESULT Drawing(int id) { return State(app::kIconDrawing, m->drawingBar, id); }
    // Two messages, because press and release take no id and act on the button that the first one
    // made current. That button stays current afterwards.
    void SetPressed(int id, bool pressed) {
        ::SendMessageA(window, kIbmFindIcon, static_cast<WPARAM>(id), 0);
        ::SendMessageA(window, pressed ? kIbmPress : kIbmRelease, 0, 0);
    }
    // Counts exact pairs of message and wParam in the log since it was last cleared.
    int Sent(UINT message, WPARAM wParam) {
        return static_cast<int>(std::count(managerLog.begin(), managerLog.end(), std::make_pair(message, wParam)));
    }
    HWND window = nullptr;
};

TEST_F(IconBarButtons, TheRefreshSetsChecksStatesContextsAndAlternatesAndSkipsPairsAnd3426) {
    // Starts from wrong states on purpose: 1531 is pressed though its command is not checked, so
    // the refresh has to release it. 3426 is in the same position but must be left as it is.
    SetPressed(1531, true);
    SetPressed(3426, true);
    ::SendMessageA(window, kIbmFindIcon, 3412, 0);
    ::SendMessageA(window, kIbmShowFace, 3442, 0);  // showing its alternate command
    // The context's refresh leaves the button states to their own idle turn.
    app::AppQueueBarRefresh();
    // Two idle flags are involved: this call serves the context's and leaves the buttons' for
    // IconBarRefreshButtons.
    app::IconBarUpdateEnabled();
    EXPECT_FALSE(app::App().idle.iconBarContext);
    EXPECT_TRUE(app::App().idle.iconBarButtons);
    // Drops the messages of the preparation, which would otherwise count in Sent below.
    managerLog.clear();
    app::IconBarRefreshButtons();
    EXPECT_FALSE(app::App().idle.iconBarButtons);
    EXPECT_TRUE(Drawing(1530) & 1) << "its command is checked";
    EXPECT_FALSE(Drawing(1531) & 1) << "its command is not";
    EXPECT_TRUE(Drawing(3426) & 1) << "never touched";
    // It is not even selected, although its record is marked for checks like those of 1530 and
    // 1531.
    EXPECT_EQ(Sent(kIbmFindIcon, 3426), 0);
    EXPECT_TRUE(Drawing(3417) & 4) << "the state flag once the bar exists";
    EXPECT_TRUE((Drawing(3415) & 1) && (Drawing(3416) & 1)) << "the pair's partner is the context's set";
    // Two buttons of the pair, 3415 and 3416, and two tools, 3411 and 3412, make four. The pair
    // has two records, and handling both would reset its buttons twice.
    EXPECT_EQ(Sent(kIbmGroupReset, 0), 4) << "once for each button of the pair (the smaller id's entry skipped) and each tool";
    // 3411 is both latched and its group's choice, so it shows 3411 + 30.
    EXPECT_EQ(Drawing(3411) >> 8, 3441) << "the alternate command is active";
    EXPECT_TRUE(Drawing(3411) & 1);
    // It was given the face 3442 above; 0 means that it shows its own face again.
    EXPECT_EQ(Drawing(3412) >> 8, 0) << "its own command back";
    EXPECT_FALSE(Drawing(3412) & 1);
}

TEST_F(IconBarButtons, ControlToolButtonsArePressedByTheNumberTheirTextReads) {
    struct Case {
        uint16_t tool;
        int pressed;  // 0: none
    } const cases[] = {{3, 3450}, {7, 3451}, {0xFFFF, 3452}, {9, 0}};
    for (const Case& c : cases) {
        // Presses the buttons first, so the refresh must release those that do not match. For the
        // tool 9 that means all three.
        for (int id : {3450, 3451, 3452, 3453}) SetPressed(id, true);
        views.tool = c.tool;
        app::IconBarRefreshButtons();
        for (int id : {3450, 3451, 3452})
            EXPECT_EQ((Drawing(id) & 1) != 0, id == c.pressed) << "tool " << c.tool << ", button " << id;
        // Its text 3 would match the tool 3, and for the other tools it would be released; it
        // stays pressed because its text is not considered.
        EXPECT_TRUE(Drawing(3453) & 1) << "not a control-tool button";
    }
}

// Checks the order of renaming: the higher id of the pair goes first, then its partner, and the
// button that was current is selected again at the end.
TEST_F(IconBarButtons, APairTakesItsAlternateCommandsAndGetsItsOwnBack) {
    using Log = std::vector<std::pair<UINT, WPARAM>>;
    ::SendMessageA(window, kIbmFindIcon, 3410, 0);
    managerLog.clear();
    app::IconBarUseAlternate(window, 3415);
    // 1040 selects a button by id and 1042 gives it the face to show, the id plus 30.
    EXPECT_EQ(managerLog, (Log{{1038, 0}, {1040, 3416}, {1042, 3446}, {1040, 3415}, {1042, 3445}, {1040, 3410}}));
    EXPECT_EQ(Drawing(3416) >> 8, 3446);
    EXPECT_EQ(Drawing(3415) >> 8, 3445) << "each button its own alternate";
    managerLog.clear();
    app::IconBarRestoreCommand(window, 3415);
    // While a button shows its alternate it is selected by that id, so the way back looks for 3446
    // and 3445 and not for 3416 and 3415.
    EXPECT_EQ(managerLog, (Log{{1038, 0}, {1040, 3446}, {1042, 3416}, {1040, 3445}, {1042, 3415}, {1040, 3410}}));
    EXPECT_EQ(Drawing(3416) >> 8, 0);
    EXPECT_EQ(Drawing(3415) >> 8, 0);
    // Without a button showing the alternate command nothing is renamed.
    managerLog.clear();
    app::IconBarRestoreCommand(window, 3410);
    // No button shows 3440, so the search fails, no 1042 follows, and there is no selection to put
    // back.
    EXPECT_EQ(managerLog, (Log{{1038, 0}, {1040, 3440}}));
    EXPECT_EQ(Drawing(3410) >> 8, 0);
}

}  // namespace
