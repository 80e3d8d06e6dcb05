// The dispatcher, command enabling and the document child window on the
// headless window system, with recording doubles of the views, the custom
// menus, the macro recorder and the other subsystems the commands reach.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "child_window.h"
#include "command_enabling.h"
#include "command_handlers.h"
#include "dispatcher.h"
#include "document_records.h"
#include "fake_views.h"
#include "frame_fixture.h"
#include "name_maps.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "platform/win_help.h"
#include "platform/win_memory.h"
#include "platform/win_menus.h"
#include "startup_state.h"

namespace {

using commands_test::FakeViews;
using commands_test::FrameFixture;

// By default the layout names a custom menu whose list holds just 4001, so a command that the
// filter covers is refused unless a test changes the answers. Tests about something else set
// haveList to false to lift that restriction.
class FakeMenus : public app::MenuFilterServices {
public:
    const char* menu = "Custom";
    bool design = true;
    std::vector<uint32_t> list{4001};
    bool haveList = true;
    const char* LayoutMenuName(const void*) override { return menu; }
    bool DesignAccess(const void*) override { return design; }
    // The answer has three values: 1 for listed, 0 for not listed and -1 for no list at all. The
    // difference between 0 and -1 matters to the filter: with the defaults 1030 gives 0 and is
    // disabled, while with haveList false it gives -1 and stays enabled.
    int MenuListContains(const void*, uint32_t id) override {
        if (!haveList) return -1;
        return std::find(list.begin(), list.end(), id) != list.end() ? 1 : 0;
    }
};

// Each call is noted as a short text or number and returns at once, so no dialog opens during a
// test. The lists keep growing within a test, which is why tests clear them before checking the
// next command.
class RecordingServices : public app::CommandServices {
public:
    std::vector<UINT> charts;
    LRESULT ChartCommand(UINT id, LPARAM) override {
        charts.push_back(id);
        // The value 5 differs from the answers the tests give to the child view, so the result of
        // a command alone tells which of the two handled it.
        return 5;
    }
    std::vector<std::pair<UINT, uintptr_t>> help;
    std::vector<int> events;
    std::vector<std::string> abouts;
    std::vector<std::string> calls;
    bool engine = true;
    bool setupChanged = true;
    void StartupNewDlgShow(HWND) override { calls.push_back("template panel"); }
    bool PrintSetupDialog(HWND) override {
        calls.push_back("print setup");
        return setupChanged;
    }
    void MacroDialog(HWND) override { calls.push_back("macro dialog"); }
    void AppPreferencesCommand() override { calls.push_back("preferences"); }
    void AccessPrivilegesCommand() override { calls.push_back("privileges"); }
    void NamedItemsCommand() override { calls.push_back("named items"); }
    void CloseExtraConnections(int keep) override { calls.push_back("keep " + std::to_string(keep)); }
    void AppShowHelp(UINT command, uintptr_t data) override { help.push_back({command, data}); }
    bool ScriptEngineRunning() override { return engine; }
    void ScrRaiseObjectEvent(HWND, int event) override { events.push_back(event); }
};

// Recording is on from the start, so a dispatched command leaves its steps without a start command
// first. Start and stop just flip the flag, and the steps gathered so far stay.
class RecordingMacros : public app::MacroServices {
public:
    bool recording = true;
    std::vector<std::pair<int, int>> steps;
    bool MacRecorderIsRecording() override { return recording; }
    void MacRecorderStart() override { recording = true; }
    void MacRecorderStop() override { recording = false; }
    void MacRecorderAddStep(int kind, const void* value, const char*) override {
        // The value is read as an int, so a step kind that passes a pointer to something else
        // can't be checked with this double. A null value is noted as -1, and the text argument is
        // dropped.
        steps.push_back({kind, value ? *static_cast<const int*>(value) : -1});
    }
};

// Stands for the view inside a child window. It notes the window as well as the command, because
// with two children open the id alone would not show which one got it.
class ChildCommands : public app::ChildViewServices {
public:
    std::vector<UINT> commands;
    std::vector<HWND> windows;
    // Zero counts as declining the command: print set-up then goes on to its dialog, while an
    // answer of 1 stops it at the child.
    LRESULT answer = 0;
    bool ViewWndHandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
        // Other messages are refused, which leaves them to the child window's own handling; the
        // Escape, Internet open and redraw tests depend on that.
        if (message != WM_COMMAND) return false;
        commands.push_back(LOWORD(wParam));
        windows.push_back(window);
        *result = answer;
        return true;
    }
};

// The fixture's path needs some function to open documents with. This one opens nothing, and the
// recent files test brings its own that notes the path.
HWND NoOpener(const char*, UINT) { return nullptr; }

class RecordingFiles : public app::FilesServices {
public:
    std::vector<std::string> calls;
    // Zero means the document has no further routing step. The route command sends only when this
    // is nonzero and the active child has a view outside find mode.
    int nextStep = 0;
    void MailSendView(int command) override { calls.push_back("send " + std::to_string(command)); }
    int MailCheckInbox(int command) override {
        calls.push_back("inbox " + std::to_string(command));
        return 0;
    }
    int DocRoutingHasNextStep(DocumentRecord*) override { return nextStep; }
};

class RecordingAssistants : public app::AssistantServices {
public:
    std::vector<std::string> calls;
    void AsstOpenSqlAssistant() override { calls.push_back("sql"); }
    void NamedFindSortDialogRun() override { calls.push_back("named finds"); }
    void AsstRunFindAssistant() override { calls.push_back("find"); }
};

// Used just by the test that closes a view; the fixture's usual set leaves the records pointer
// null.
class NotingRecords : public app::RecordsServices {
public:
    int findComboRefreshes = 0;
    void FrameRefreshFindCombo() override { ++findComboRefreshes; }
};

// The program's path, noting every command that reaches the frame.
class NotingPath : public app::ProgramCommandPath {
public:
    using ProgramCommandPath::ProgramCommandPath;
    std::vector<UINT> seen;
    bool DispatchCommand(HWND frame, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Noted before the command is passed on, because a command may dispatch another one inside
        // the call. The outer id therefore comes first: close-and-disconnect, then the close view
        // command it issues.
        seen.push_back(LOWORD(wParam));
        return ProgramCommandPath::DispatchCommand(frame, wParam, lParam, result);
    }
};

// The mouse buttons and the redraw switches a view pane receives.
std::vector<UINT> paneClicks;
std::vector<WPARAM> paneRedraws;
// The pane's own procedure, kept while NotingPaneProc takes its place. A window procedure is a
// plain function without access to the test object, so this and the lists it fills are at
// namespace scope. It must be set by the swap before the pane gets its next message.
WNDPROC paneProc = nullptr;
LRESULT CALLBACK NotingPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) paneClicks.push_back(message);
    if (message == app::kMsgViewSetRedraw) paneRedraws.push_back(wParam);
    // The messages are only watched. The pane's own procedure still handles them and its result
    // goes back, so the pane behaves as it does without the double.
    return CallWindowProcA(paneProc, pane, message, wParam, lParam);
}

// The Internet open requests the frame receives.
std::vector<WPARAM> frameInternetOpens;
WNDPROC frameProc = nullptr;
LRESULT CALLBACK NotingFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == app::kMsgInternetOpen) {
        frameInternetOpens.push_back(wParam);
        // Unlike the pane's double, this one keeps the request from the real frame procedure. The
        // 9 lets the test see that the child returns the frame's own answer.
        return 9;
    }
    return CallWindowProcA(frameProc, window, message, wParam, lParam);
}

// The items of a menu: id and text, separators as id 0.
std::vector<std::pair<UINT, std::string>> MenuItems(HMENU menu) {
    // Works on a live menu by position, so separators and submenus are listed too. A handle that
    // is no menu gives a count of -1, and the result is an empty list.
    std::vector<std::pair<UINT, std::string>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[100] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const bool separator = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR;
        // The id of a separator is replaced by 0 so that expected lists can be written as {0, ""}
        // whatever id the menu stores for it.
        items.push_back({separator ? 0u : GetMenuItemID(menu, i), text});
    }
    return items;
}

// Puts the doubles in place of the program's services around a real frame on the headless window
// system. A test makes its child windows with MakeViewChild, sends commands and reads what the
// doubles noted. The installed services are global pointers to members of this object, so they
// must be taken out before it goes away.
class DispatchTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the frame is built on a half-made fixture.
        if (HasFatalFailure()) return;
        app::InstallCommandPath(&path);
        app::InstallCommandServices(&services);
        app::InstallMenuFilter(&menus);
        app::InstallChildViews(&childViews);
        app::InstallNeighbours(Doubles());
        // The pending events are global, so a bit left by an earlier test would raise an extra
        // script event on the first command here.
        app::PendingScriptEvents() = 0;
        // The frame comes last, so whatever it asks for while it is being created already reaches
        // the doubles.
        ASSERT_TRUE(MakeFrame());
    }
    void TearDown() override {
        // The views and the frame go while the doubles are still installed, since closing windows
        // can call into them. Only then are the pointers to this fixture's members removed.
        views.Free();
        DestroyFrame();
        app::InstallCommandServices(nullptr);
        app::InstallMenuFilter(nullptr);
        app::InstallChildViews(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        FrameFixture::TearDown();
    }
    // The fixture's views and macro recorder; tests add their own doubles.
    app::Neighbours Doubles() {
        // The value initialisation leaves the other pointers null. InstallNeighbours takes the
        // whole set, so a test that adds a double starts from this one; otherwise it would lose
        // the views and the macro recorder.
        app::Neighbours n{};
        n.views = &views;
        n.macros = &macros;
        return n;
    }
    // Opens a child window and gives it a fake view in the given mode; a null handle means the
    // window could not be created. The child made last becomes the active one, which the form
    // dialog test uses to tell two children apart. Views made this way share the fixture's one
    // document record.
    HWND MakeViewChild(uint32_t mode) {
        auto* child = new app::CChild;
        if (!child->CreateInFrame(frame, true)) return nullptr;
        views.Attach(child->m_hWnd, mode);
        views.document = &document;
        return child->m_hWnd;
    }

    NotingPath path{&NoOpener};
    RecordingServices services;
    FakeMenus menus;
    FakeViews views;
    RecordingMacros macros;
    ChildCommands childViews;
    // Zeroed, so no flag is set at the start. The views double holds its address, and a test that
    // changes the flags here changes what the commands see.
    DocumentRecord document{};
};

TEST_F(DispatchTest, EnablingOutsideTheTableAndWithoutAChild) {
    // No child: ids outside 800..8000 are enabled without the table, the
    // filtered ones when available, macro commands are unavailable.
    struct Case {
        uint32_t id;
        int enabled;
    } cases[] = {{799, 1}, {9000, 1}, {1030, 1}, {1001, 1}, {4202, 0}, {5700, 0}, {6999, 0}, {5958, 1}, {0xFF00, 1}};
    // 1030 and 1001 lie inside 800..8000 and are enabled, while 4202 lies there too and needs a
    // child. 5958 is enabled although 5700 and 6999 are not, so the ids between those two can't be
    // treated as one uniform block.
    for (const Case& c : cases) EXPECT_EQ(app::IsCommandEnabled(c.id), c.enabled) << c.id;
    EXPECT_EQ(app::IsCommandAvailable(5800), 0);
}

// The list matters only while the filter applies. In browse with the custom menu, 1030 is looked
// up in {4001}, gives 0 and is disabled. On the standard menu with design access the same id is
// enabled although the list lacks it; take design access away and the lookup counts again.
TEST_F(DispatchTest, TheCustomMenuFilterFollowsModeMenuAndDesignAccess) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    struct Case {
        const char* what;
        uint32_t mode;
        const char* menu;
        bool design;
        bool haveList;
        uint32_t id;
        int enabled;
    } cases[] = {
        {"browse, custom menu without the command", app::kModeData, "Custom", true, true, 1030, 0},
        {"browse, custom menu with the command", app::kModeData, "Custom", true, true, 4001, 1},
        {"an unfiltered command", app::kModeData, "Custom", true, true, 4100, 1},
        {"design mode without bits 0x08 and 0x20", app::kModeDesign | app::kModeData, "Custom", true, true, 1030, 1},
        {"tab-order design", app::kModeDesign | app::kModeTabOrder, "Custom", true, true, 1030, 0},
        {"blocked mode", app::kModeData | app::kModeBlocked, "Custom", true, true, 1030, 1},
        {"standard menu with design access", app::kModeData, "Standard", true, true, 1030, 1},
        {"standard menu without design access", app::kModeData, "Standard", false, true, 1030, 0},
        {"no menu list", app::kModeData, "Custom", true, false, 1030, 1},
        {"4341 while the grid layout shows", app::kModeData | app::kModeGrid, "Custom", true, true, 4341, 1},
        {"4341 otherwise", app::kModeData, "Custom", true, true, 4341, 0},
    };
    // Each round sets the mode and the three menu answers anew, so a case does not depend on the
    // one before it and rows can be added or moved freely.
    for (const Case& c : cases) {
        views.SetMode(c.mode);
        menus.menu = c.menu;
        menus.design = c.design;
        menus.haveList = c.haveList;
        EXPECT_EQ(app::IsCommandEnabled(c.id), c.enabled) << c.what;
    }
    // Macro commands: only outside find and design mode.
    views.SetMode(app::kModeData);
    EXPECT_EQ(app::IsCommandAvailable(5701), 1);
    // The find bit is added to the data bit, and that alone turns 5701 from available to
    // unavailable.
    views.SetMode(app::kModeData | app::kModeFind);
    EXPECT_EQ(app::IsCommandAvailable(5701), 0);
    EXPECT_EQ(app::IsCommandAvailable(0xFF01), 0) << "window list in find mode";
}

TEST_F(DispatchTest, DisabledCommandIsDroppedButThePendingScriptEventStillFires) {
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    app::ViewMakeCurrent(child);
    app::CurrentView().document = &document;
    // The bit is set by hand, as if a script had asked for the event. The command itself is
    // refused, so the event can only come from the dispatcher's work after a command and not from
    // a handler.
    app::PendingScriptEvents() = app::kPendingEventAfterCommand;
    Command(4202);  // as a macro sends it
    EXPECT_TRUE(childViews.commands.empty()) << "the disabled command reached the child";
    EXPECT_EQ(services.events, std::vector<int>{app::kEventAfterCommand});
    EXPECT_EQ(app::PendingScriptEvents() & app::kPendingEventAfterCommand, 0u);
    // The same disabled command again: with the bit cleared there is nothing left to raise, and
    // the count stays at 1.
    Command(4202);
    EXPECT_EQ(services.events.size(), 1u) << "the bit is cleared after one event";
}

TEST_F(DispatchTest, ViewCommandsAreRecordedAndForwardedToTheChild) {
    // Print preview: the zoom commands are available there.
    ASSERT_TRUE(MakeViewChild(app::kModeData | app::kModePreview));
    menus.haveList = false;
    childViews.answer = 7;
    EXPECT_EQ(Command(4326), 7) << "the child's answer comes back";
    EXPECT_EQ(Command(4203), 7);
    Command(14000);
    EXPECT_EQ(childViews.commands, (std::vector<UINT>{4326, 4203, 14000}));
    // The two recorded steps differ in form: 4326 is kept as kind 20 with its own id as the value,
    // while 4203 becomes kind 6 with the value 1. 14000 reached the child as well but lies in the
    // unrecorded range.
    EXPECT_EQ(macros.steps, (std::vector<std::pair<int, int>>{{20, 4326}, {6, 1}})) << "13701..15700 is not recorded";
}

TEST_F(DispatchTest, ViewCommandsGoToTheFormDialogsViewWhileItRuns) {
    HWND dialogView = MakeViewChild(app::kModeData | app::kModePreview);
    HWND active = MakeViewChild(app::kModeData | app::kModePreview);
    ASSERT_TRUE(dialogView && active);
    menus.haveList = false;
    // Both the window and the flag are global and both are needed for the redirection. The
    // dialog's view is the child made first, so a command that goes to it cannot have got there by
    // being sent to the active one.
    app::FormDialogViewWindow() = dialogView;
    app::FormDialogFlag() = 2;
    Command(4326);
    Command(14000);  // not a view command: the active child
    // Only the flag is reset here while the window is still set. 4203 then goes to the active
    // child, which shows that the flag decides and a leftover handle does not redirect anything.
    app::FormDialogFlag() = 0;
    Command(4203);
    // Cleared so that the global does not keep a handle to a window that TearDown destroys.
    app::FormDialogViewWindow() = nullptr;
    EXPECT_EQ(childViews.commands, (std::vector<UINT>{4326, 14000, 4203}));
    EXPECT_EQ(childViews.windows, (std::vector<HWND>{dialogView, active, active}));
}

TEST_F(DispatchTest, WithoutAChildCommandsFallBackAndHelpKeyShowsContextHelp) {
    // 13800 goes to the frame's default procedure, not to the dispatcher's table.
    LRESULT result = 0;
    // False means the path did not take the command, which leaves it to the caller. No macro step
    // is noted for it either: the list checked below holds only the help key's.
    EXPECT_FALSE(path.DispatchCommand(frame->m_hWnd, 13800, 0, &result));
    EXPECT_TRUE(path.DispatchCommand(frame->m_hWnd, app::kCmdHelpKey, 0, &result));
    ASSERT_EQ(services.help.size(), 1u);
    EXPECT_EQ(services.help[0].first, static_cast<UINT>(HELP_CONTEXT));
    // The help key is recorded as kind 24 with the value 112, which is VK_F1, and not with its
    // command id.
    EXPECT_EQ(macros.steps, (std::vector<std::pair<int, int>>{{24, 112}}));
    // With a child that answers, no help is shown.
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    childViews.answer = 1;
    Command(app::kCmdHelpKey);
    EXPECT_EQ(services.help.size(), 1u);
}

TEST_F(DispatchTest, ADisabledCommandReachingTheChildOnlyReportsToTheSupportLibrary) {
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    // The counter may already hold errors from earlier work in the process, so the test compares
    // the difference and not the total.
    const unsigned long before = platform::InternalErrorCount();
    // Sent straight to the child, this skips the check that the frame makes before it dispatches.
    // The child has to test the command itself, and it must not reach the view.
    SendMessageA(child, WM_COMMAND, 4202, 0);
    EXPECT_EQ(platform::InternalErrorCount(), before + 1);
    EXPECT_TRUE(childViews.commands.empty());
}

TEST_F(DispatchTest, RecentFilesOpenByNumberAndAMissingOneIsAskedAbout) {
    std::vector<std::string> files;
    for (const char* name : {"a.vlm", "b.vlm", "c.vlm"}) {
        files.push_back(root + "/" + name);
        // The files are really created, empty, because the command looks for the file before it
        // opens it; the second half of the test removes one to get the other outcome.
        FILE* f = fopen(files.back().c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
        app::AppAddRecentFile(files.back().c_str());
    }
    // Most recent first: 1052 is the third entry, the first file added.
    static std::vector<std::string> opened;
    opened.clear();
    app::ProgramCommandPath recording{[](const char* p, UINT) -> HWND {
        opened.push_back(p);
        return nullptr;
    }};
    app::InstallCommandPath(&recording);
    Command(1052);
    // The files were added in the order a, b, c, so c is 1050, b is 1051 and a is 1052, which is
    // files[0].
    EXPECT_EQ(opened, std::vector<std::string>{files[0]});
    std::remove(files[0].c_str());
    std::vector<int> asked;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { asked.push_back(id); });
    Command(1052);
    EXPECT_EQ(asked, std::vector<int>{IDS_MSG_RECENT_MISSING});
    // Still one entry, from the first command: the missing file was asked about and not handed to
    // the opener.
    EXPECT_EQ(opened.size(), 1u);
}

// The About command runs the dialog kit's About box, once per command; the
// box itself is tested with the kit.
class AboutCounter : public app::DialogKitServices {
public:
    INT_PTR AboutDialogRun() override {
        // Returns at once as if OK had been pressed, so the command does not wait for a dialog.
        ++runs;
        return IDOK;
    }
    int runs = 0;
};

TEST_F(DispatchTest, TheAboutCommandRunsTheKitsAboutBox) {
    // Without the kit the command is still handled and shows nothing.
    bool handled = false;
    // Called directly and not through Command, because the handled flag is what tells a command
    // that did nothing from one that nobody took.
    app::FrameDispatchCommand(frame->m_hWnd, app::kCmdAbout, 0, 0, &handled);
    EXPECT_TRUE(handled);
    AboutCounter kit;
    app::Neighbours n = Doubles();
    n.dialogs = &kit;
    app::InstallNeighbours(n);
    Command(app::kCmdAbout);
    EXPECT_EQ(kit.runs, 1);
    Command(app::kCmdAbout);
    EXPECT_EQ(kit.runs, 2);
}

TEST_F(DispatchTest, DisplaySettingsRunThePreferencesUnlessTheViewIsInFind) {
    services.calls.clear();
    Command(app::kCmdDisplaySettings);
    EXPECT_EQ(services.calls, std::vector<std::string>{"preferences"});
    HWND child = MakeViewChild(app::kModeFind);
    ASSERT_TRUE(child);
    app::ViewMakeCurrent(child);
    services.calls.clear();
    Command(app::kCmdDisplaySettings);
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(DispatchTest, AccessPrivilegesRunsTheUsersDialogOverAView) {
    services.calls.clear();
    Command(app::kCmdAccessPrivileges);
    EXPECT_TRUE(services.calls.empty()) << "not offered without a view";
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    app::ViewMakeCurrent(child);
    Command(app::kCmdAccessPrivileges);
    EXPECT_EQ(services.calls, std::vector<std::string>{"privileges"});
}

TEST_F(DispatchTest, NamedItemsRunTheMenuSetsDialogInDesignOnly) {
    // Checked first so that the empty list below means the command was refused for the mode, and
    // not that it has no handler at all.
    EXPECT_TRUE(app::CommandHasHandler(app::kCmdNamedItems));
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    app::ViewMakeCurrent(child);
    services.calls.clear();
    Command(app::kCmdNamedItems);
    EXPECT_TRUE(services.calls.empty()) << "not offered outside design";
    child = MakeViewChild(app::kModeDesign);
    ASSERT_TRUE(child);
    app::ViewMakeCurrent(child);
    Command(app::kCmdNamedItems);
    EXPECT_EQ(services.calls, std::vector<std::string>{"named items"});
}

TEST_F(DispatchTest, ExitClosesTheFrameAndCloseViewClosesTheActiveChild) {
    NotingRecords records;
    app::Neighbours n = Doubles();
    n.records = &records;
    app::InstallNeighbours(n);
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    menus.haveList = false;
    ASSERT_EQ(ChildCount(), 1);
    Command(app::kCmdCloseView);
    // The children are counted only after the waiting messages have run, so a close that is
    // carried out by a posted message is finished by then.
    platform::PumpPendingMessages();
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_EQ(records.findComboRefreshes, 1) << "the find combo follows the closed view";
    // The fake views go before the frame closes, and TearDown frees them a second time, so Free
    // has to accept a repeated call.
    views.Free();
    // The handle is copied because the frame object can no longer be asked for it once the window
    // is destroyed.
    HWND closing = frame->m_hWnd;
    Command(app::kCmdExit);
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindow(closing));
    // The command has already destroyed the window, so the pointer is cleared to keep TearDown
    // from working on it again.
    frame = nullptr;
}

TEST_F(DispatchTest, TheFileMenuListsTheFiveNewestRecentFiles) {
    HMENU file = GetSubMenu(GetMenu(frame->m_hWnd), 0);
    ASSERT_TRUE(file);
    // The menu as it was before any recent file. Later sizes are counted from it, so the test does
    // not depend on how many fixed entries the menu has.
    const auto plain = MenuItems(file);
    SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    EXPECT_EQ(MenuItems(file), plain) << "no recent files, no entries and no separator";

    // Six names for five places, and none of the files is created: the menu lists names without
    // checking the disk. R&D.vlm tests the ampersand, which must be doubled in a menu text or it
    // would mark the next letter as the access key.
    for (const char* name : {"one.vlm", "two.vlm", "three.vlm", "four.vlm", "five.vlm", "R&D.vlm"})
        app::AppAddRecentFile((root + "/" + name).c_str());
    // Opened twice because the entries must be replaced and not added again. Both times the menu
    // grows by six over its plain form: one separator and five files.
    for (int opened = 0; opened < 2; ++opened) {
        SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        auto items = MenuItems(file);
        ASSERT_EQ(items.size(), plain.size() + 6) << "opened " << opened + 1 << " times";
        const std::vector<std::pair<UINT, std::string>> recent(items.end() - 6, items.end());
        EXPECT_EQ(recent, (std::vector<std::pair<UINT, std::string>>{
                              {0, ""}, {1050, "&1 R&&D.vlm"}, {1051, "&2 five.vlm"}, {1052, "&3 four.vlm"},
                              {1053, "&4 three.vlm"}, {1054, "&5 two.vlm"}}));
    }
    // The entries follow the list when it shrinks.
    for (int dropped = 0; dropped < 5; ++dropped) app::FileDropRecent(1050);
    path.PreparePopupMenu(file);
    auto items = MenuItems(file);
    ASSERT_EQ(items.size(), plain.size() + 2);
    EXPECT_EQ(items.back(), (std::pair<UINT, std::string>{1050, "&1 one.vlm"}));
    // Other menus are left alone.
    HMENU view = GetSubMenu(GetMenu(frame->m_hWnd), 1);
    const int viewItems = GetMenuItemCount(view);
    path.PreparePopupMenu(view);
    EXPECT_EQ(GetMenuItemCount(view), viewItems);
}

TEST_F(DispatchTest, FrameCommandsReachTheirServices) {
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    menus.haveList = false;
    app::ViewMakeCurrent(child);

    // Print set-up is not offered in browse: neither the child nor the
    // dialog sees it.
    childViews.commands.clear();
    // The view is in browse, so the command is stopped before anyone is asked. The same command
    // gets through below after only the mode is changed.
    Command(app::kCmdPrintSetup);
    EXPECT_TRUE(childViews.commands.empty());
    EXPECT_TRUE(services.calls.empty());

    // In preview: the child first; the dialog only when it declines, and
    // a changed set-up lays the view out again.
    views.SetMode(app::kModePreview);
    childViews.answer = 1;
    Command(app::kCmdPrintSetup);
    EXPECT_EQ(childViews.commands, std::vector<UINT>{app::kCmdPrintSetup});
    EXPECT_TRUE(services.calls.empty());
    childViews.answer = 0;
    Command(app::kCmdPrintSetup);
    EXPECT_EQ(services.calls, std::vector<std::string>{"print setup"});
    views.SetMode(app::kModeData);

    // A click into the view, then the Propbox command (the path ahead of
    // the property panel, which greys both in the program).
    app::InstallCommandHandlerCheck([](uint32_t) { return true; });
    HWND pane = GetDlgItem(child, app::kViewPaneId);
    paneClicks.clear();
    // The call returns the procedure it replaces, and NotingPaneProc needs that to pass messages
    // on. It is put back before the results are checked.
    paneProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotingPaneProc)));
    path.seen.clear();
    Command(app::kCmdClickThenPropbox);
    SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(paneProc));
    EXPECT_EQ(paneClicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // The Propbox command passes through the path as a command of its own, after the one that
    // caused it.
    EXPECT_EQ(path.seen, (std::vector<UINT>{app::kCmdClickThenPropbox, app::kCmdPropbox}));
    app::InstallCommandHandlerCheck(nullptr);

    // Recording stops, and starts again with the macro dialog.
    services.calls.clear();
    // The recorder double starts out recording, so the first command stops it and the second
    // starts it. Only the start shows the macro dialog.
    Command(app::kCmdMacroRecording);
    EXPECT_FALSE(macros.recording);
    EXPECT_TRUE(services.calls.empty());
    Command(app::kCmdMacroRecording);
    EXPECT_TRUE(macros.recording);
    EXPECT_EQ(services.calls, std::vector<std::string>{"macro dialog"});

    services.calls.clear();
    Command(app::kCmdNewFromTemplate);
    EXPECT_EQ(services.calls, std::vector<std::string>{"template panel"});

    // 942 closes the view through 1014 and then every extra connection.
    services.calls.clear();
    path.seen.clear();
    Command(app::kCmdCloseAndDisconnect);
    platform::PumpPendingMessages();
    // The view is not closed directly: the command sends the close view command through the path,
    // so closing follows the same steps as when the user asks for it.
    EXPECT_EQ(path.seen, (std::vector<UINT>{app::kCmdCloseAndDisconnect, app::kCmdCloseView}));
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_EQ(services.calls, std::vector<std::string>{"keep 0"});
}

TEST_F(DispatchTest, TheStyleListGoesToTheDesignView) {
    // 856 lies below the view commands' range; the view's surface runs it.
    ASSERT_TRUE(MakeViewChild(app::kModeDesign));
    menus.haveList = false;
    childViews.commands.clear();
    childViews.answer = 1;
    EXPECT_EQ(Command(app::kCmdSelectionStyle), 1);
    EXPECT_EQ(childViews.commands, std::vector<UINT>{app::kCmdSelectionStyle});
}

TEST_F(DispatchTest, RulersToggleInTheActiveDesignViewAndStayWithIt) {
    HWND child = MakeViewChild(app::kModeDesign);
    ASSERT_TRUE(child);
    menus.haveList = false;
    childViews.commands.clear();
    struct Step {
        UINT id;
        uint32_t options;
        std::vector<bool> shown;
    };
    const Step steps[] = {
        {app::kCmdRulers, 0x0001, {true}},
        {app::kCmdRulersToo, 0x0000, {true, false}},
        {app::kCmdRulersToo, 0x0001, {true, false, true}},
    };
    views.options = 0;
    // The steps build on each other: the two ids switch the same bit, which goes from 0 to 1, back
    // to 0 and to 1 again. The shown list is the whole history so far, so a step cannot be moved
    // or left out without changing those after it.
    for (const Step& s : steps) {
        Command(s.id);
        EXPECT_EQ(views.options, s.options) << s.id;
        EXPECT_EQ(views.rulersShown, s.shown) << s.id;
    }
    EXPECT_TRUE(childViews.commands.empty()) << "the frame runs them; neither reaches the child";
    // Browsing has no rulers to show: 1330 is not available there.
    views.SetMode(app::kModeData);
    // The view is left with its option bit at 1 and three noted changes. Both stay as they were,
    // so a refused command does not alter the stored setting.
    Command(app::kCmdRulers);
    EXPECT_EQ(views.rulersShown.size(), 3u);
    EXPECT_EQ(views.options, 0x0001u);
}

TEST_F(DispatchTest, HelpOnHelpTellsWhenItsFileIsMissing) {
    char previous[1024] = {};
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    // The help file is looked for in the current directory, so the test moves to its own empty
    // folder to have it missing. The directory belongs to the whole process and is put back at the
    // end.
    ASSERT_EQ(chdir(root.c_str()), 0);
    std::vector<std::pair<int, UINT>> shown;
    app::SetMessageObserver([&](int id, UINT style, const app::MsgArgs&) { shown.push_back({id, style}); });
    // The answer is prepared in advance because the message box would otherwise wait for a key
    // that never comes.
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    // Taking the requests also empties the list, so leftovers from earlier commands are not
    // counted here.
    platform::TakeHelpRequests();
    // The help commands wait for machine switch 2.
    Command(app::kCmdHelpOnHelp);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(platform::TakeHelpRequests().empty());
    app::Startup().machineSwitches = 2;
    Command(app::kCmdHelpOnHelp);
    EXPECT_EQ(shown, (std::vector<std::pair<int, UINT>>{{IDS_MSG_HELP_FILE_MISSING, MB_ICONHAND}}));
    EXPECT_TRUE(platform::TakeHelpRequests().empty());

    FILE* f = fopen((root + "/WINHELP.HLP").c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    Command(app::kCmdHelpOnHelp);
    EXPECT_EQ(shown.size(), 1u) << "no message once the file is there";
    const auto requests = platform::TakeHelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTENTS));
    EXPECT_EQ(chdir(previous), 0);
}

TEST_F(DispatchTest, MailAndCompanionCommandsReachTheirServices) {
    RecordingFiles files;
    app::Neighbours n = Doubles();
    n.files = &files;
    app::InstallNeighbours(n);
    Command(app::kCmdMailView);
    Command(1032);
    Command(1033);
    // The step is set although there is no child yet, so the missing layout is the only thing that
    // keeps the route command from sending.
    files.nextStep = 1;
    Command(app::kCmdRouteNext);
    EXPECT_EQ(files.calls, (std::vector<std::string>{"send 1030", "inbox 1032", "inbox 1033"}))
        << "without a layout 1035 sends nothing";

    // Routing works on the view's layout and document.
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    menus.haveList = false;
    files.nextStep = 0;
    files.calls.clear();
    Command(app::kCmdRouteNext);
    EXPECT_TRUE(files.calls.empty()) << "no routing step: 1035 sends nothing";
    files.nextStep = 1;
    Command(app::kCmdRouteNext);
    EXPECT_EQ(files.calls, std::vector<std::string>{"send 1035"});
    views.SetMode(app::kModeData | app::kModeFind);
    files.calls.clear();
    Command(app::kCmdRouteNext);
    EXPECT_TRUE(files.calls.empty()) << "not in find mode";

    // A companion program that is not installed is reported.
    std::vector<int> shown;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    Command(1631);
    EXPECT_EQ(shown, std::vector<int>{IDS_MSG_COMPANION_NOT_FOUND});
    // The frame lets the mail component go when it is destroyed, after
    // this test's double is gone.
    app::InstallNeighbours(Doubles());
}

TEST_F(DispatchTest, AssistantCommandsReachTheAssistants) {
    RecordingAssistants assistants;
    app::Neighbours n = Doubles();
    n.assistants = &assistants;
    app::InstallNeighbours(n);
    // The assistants work on the active child's view: without one the SQL
    // assistant (offered) has nothing to open on, and the named finds and
    // the find assistant are not offered.
    for (UINT id : {app::kCmdSqlAssistant, app::kCmdNamedFindsAndSorts, app::kCmdFindAssistant}) Command(id);
    EXPECT_TRUE(assistants.calls.empty());
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    menus.haveList = false;
    // The same commands as above now that a child is active, which shows that the view and not the
    // ids made the difference.
    for (UINT id : {app::kCmdSqlAssistant, app::kCmdNamedFindsAndSorts, app::kCmdFindAssistant}) Command(id);
    EXPECT_EQ(assistants.calls, (std::vector<std::string>{"sql", "named finds", "find"}));
    EXPECT_TRUE(childViews.commands.empty()) << "4445 is the frame's, not forwarded";
    // In find mode only the find assistant stays.
    views.SetMode(app::kModeData | app::kModeFind);
    assistants.calls.clear();
    for (UINT id : {app::kCmdSqlAssistant, app::kCmdNamedFindsAndSorts, app::kCmdFindAssistant}) Command(id);
    EXPECT_EQ(assistants.calls, std::vector<std::string>{"find"});
}

TEST_F(DispatchTest, ChartCommandsGoToTheChildOrToTheChartObjects) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    childViews.answer = 3;
    // The two groups interleave: 10011 and 10013 go to the child, 10012 between them does not. The
    // answers 3 and 5 show who handled each id, and the lists below show that none was sent to
    // both.
    for (UINT id : {10000u, 10011u, 10013u, 10027u, 10031u}) EXPECT_EQ(Command(id), 3) << id;
    for (UINT id : {10012u, 10028u, 10030u}) EXPECT_EQ(Command(id), 5) << id;
    EXPECT_EQ(childViews.commands, (std::vector<UINT>{10000, 10011, 10013, 10027, 10031}));
    EXPECT_EQ(services.charts, (std::vector<UINT>{10012, 10028, 10030}));
}

TEST_F(DispatchTest, TheChildPassesEscapeAndInternetOpensToTheFrame) {
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    menus.haveList = false;
    path.seen.clear();
    // The key is sent to the child, which turns it into a command for the frame; the dispatcher
    // then forwards that command to the view. It makes a full circle so that Escape passes through
    // the command path like a menu command.
    SendMessageA(child, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(path.seen, std::vector<UINT>{app::kCmdViewEscape});
    EXPECT_EQ(childViews.commands, std::vector<UINT>{app::kCmdViewEscape}) << "5550 goes back to the view";
    // A child without a view keeps its Escape.
    auto* plain = new app::CChild;
    // No view is attached to this child, so the key raises no command at the frame.
    ASSERT_TRUE(plain->CreateInFrame(frame, true));
    path.seen.clear();
    SendMessageA(plain->m_hWnd, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_TRUE(path.seen.empty());

    frameInternetOpens.clear();
    frameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotingFrameProc)));
    // The 4 must reach the frame unchanged, and the frame's 9 must come back as the child's own
    // result.
    EXPECT_EQ(SendMessageA(child, app::kMsgInternetOpen, 4, 0), 9);
    SetWindowLongPtrA(frame->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frameProc));
    EXPECT_EQ(frameInternetOpens, std::vector<WPARAM>{4});

    // The view's deferred redraw: the child hands it to its pane and answers 1.
    HWND pane = GetDlgItem(child, app::kViewPaneId);
    ASSERT_TRUE(pane);
    paneRedraws.clear();
    paneProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NotingPaneProc)));
    // The answer is 1 for switching redraw off as well as on, so it says that the message was
    // handled and not what the redraw state is.
    EXPECT_EQ(SendMessageA(child, app::kMsgViewSetRedraw, 0, 0), 1);
    EXPECT_EQ(SendMessageA(child, app::kMsgViewSetRedraw, 1, 0), 1);
    SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(paneProc));
    EXPECT_EQ(paneRedraws, (std::vector<WPARAM>{0, 1}));
}

}  // namespace

namespace {

// A document window opens maximised when the last one closed maximised,
// also after the settings were closed and read again; beside an open
// window it takes that window's state.
TEST_F(DispatchTest, ADocumentWindowOpensAsTheLastOneClosed) {
    // These windows get no fake view, as only their size state matters. A null handle reports that
    // the window could not be created.
    auto open = [&] {
        auto* child = new app::CChild;
        return child->CreateInFrame(frame, true) ? child->m_hWnd : nullptr;
    };
    // An MDI child is closed by asking the MDI client and not by destroying it directly, and the
    // waiting messages are run so that the closing work is done before the next window opens.
    auto close = [&](HWND child) {
        SendMessageA(frame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
        platform::PumpPendingMessages();
    };
    HWND first = open();
    ASSERT_TRUE(first);
    EXPECT_FALSE(IsZoomed(first)) << "a fresh configuration opens windows restored";
    SendMessageA(frame->m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(first), 0);
    ASSERT_TRUE(IsZoomed(first));
    close(first);
    // Closing the settings drops what is held in memory, so the next window has to learn its state
    // from what was stored.
    app::AppSettingsClose();

    HWND second = open();
    ASSERT_TRUE(second);
    EXPECT_TRUE(IsZoomed(second)) << "the last window closed maximised";
    SendMessageA(frame->m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(second), 0);
    ASSERT_FALSE(IsZoomed(second));
    // At this point the last closed window was maximised, while the open one has just been
    // restored. Opening restored therefore shows that the neighbour's state wins over the stored
    // one.
    HWND beside = open();
    ASSERT_TRUE(beside);
    EXPECT_FALSE(IsZoomed(beside)) << "beside a restored window";
    close(beside);
    close(second);

    HWND third = open();
    ASSERT_TRUE(third);
    EXPECT_FALSE(IsZoomed(third)) << "the last window closed restored";
    close(third);
}

}  // namespace

namespace {

// The property panel's calls, in order.
class RecordingPanels : public app::PropertyPanelServices {
public:
    // Only the forced flag is noted; the texts tell the two kinds of tracking apart.
    void PbxTrackSelection(int, int force) override { calls.push_back(force ? "track forced" : "track"); }
    void PbxOpen(unsigned firstPanel) override { calls.push_back("open " + std::to_string(firstPanel)); }
    void PbxClose() override { calls.push_back("close"); }
    void PbxRefresh() override { calls.push_back("refresh"); }
    // This number and the one below come back in the texts "open 32308" and "open 32501", which
    // shows that the panel is opened for the id that was asked for here.
    int PbxTargetCommandId() override { return 32308; }
    int PbxTargetTextCommandId() override { return 32501; }
    int PbxLoadLibrary() override {
        calls.push_back("load");
        return 1;
    }
    std::vector<std::string> calls;
};

}  // namespace

TEST_F(DispatchTest, PropboxCommandsOpenCloseAndRefreshIt) {
    RecordingPanels panels;
    app::Neighbours n = Doubles();
    n.panels = &panels;
    // Installed before the child is made, because creating the document window already calls the
    // library load that is checked next.
    app::InstallNeighbours(n);
    ASSERT_TRUE(MakeViewChild(app::kModeDesign));
    EXPECT_EQ(panels.calls, std::vector<std::string>{"load"}) << "a new document window loads the library";
    for (UINT id : {app::kCmdPropbox, app::kCmdPropboxWindow, app::kCmdPropboxTarget, app::kCmdPropboxText})
        EXPECT_TRUE(app::IsCommandEnabled(id)) << id;

    struct Case {
        UINT id, code;
        uint32_t documentFlags;
        std::vector<std::string> calls;
    } cases[] = {
        {app::kCmdPropbox, 0xFFFF, 0, {"refresh"}},
        {app::kCmdPropbox, 0, 0, {"track forced", "open 0"}},
        {app::kCmdPropbox, 0, 0x200, {"track forced", "close"}},  // design locked: closes only
        {app::kCmdPropbox, 1, 0, {"track forced"}},
        {app::kCmdPropboxWindow, 0, 0, {"track forced", "open 0"}},
        {app::kCmdPropboxTarget, 0, 0, {"open 32308", "track forced"}},
        {app::kCmdPropboxText, 0, 0, {"open 32501", "track forced"}},
    };
    // The code decides for the Propbox command: 0xFFFF only refreshes, 1 only tracks the
    // selection, and 0 tracks and then opens, or closes when the document has flag 0x200. The
    // target and text commands run the other way round, opening first and tracking afterwards, so
    // the order of the calls is part of the check.
    for (const Case& c : cases) {
        // The views double points to this record, so the flag takes effect without a new child
        // window.
        document.flags = c.documentFlags;
        panels.calls.clear();
        Command(c.id, c.code);
        EXPECT_EQ(panels.calls, c.calls) << c.id << " " << c.code;
    }
}
