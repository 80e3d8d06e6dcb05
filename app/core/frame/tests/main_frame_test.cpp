// The main frame on the headless window system: its private messages, the
// documents of the command line, dropped files, compaction on a fake
// clock, and the placement it restores and stores.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "command_line.h"
#include "app_object.h"
#include "app_state.h"
#include "command_path.h"
#include "document_records.h"
#include "frame_placement.h"
#include "main_frame.h"
#include "message_box.h"
#include "name_maps.h"
#include "neighbours.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_commctrl.h"
#include "platform/win_profile.h"
#include "view_context.h"
#include "platform/afx/afxstr.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "smart_butt_bar.h"
#include "startup_state.h"
#include "VLMRES_ids.h"

namespace {

namespace fs = std::filesystem;

// Records what the frame hands on; opens nothing unless told to.
class RecordingCommands : public app::CommandPath {
public:
    // Command ids in the order they were dispatched. Tests clear the list after making the frame
    // when they must count from a known point.
    std::vector<UINT> commands;
    std::vector<std::string> opened;
    std::vector<std::pair<int, LPARAM>> events;
    // Null makes the frame see every open as failed, which is the starting state; a test that
    // needs an open to succeed sets this to a real MDI child first.
    HWND openAs = nullptr;
    // Both sets hold command ids. Left empty, they answer "enabled and unchecked" for any id,
    // which the menu test relies on.
    std::set<UINT> disabled, checked;
    bool findMode = false;

    bool IsCommandEnabled(UINT id) override { return !disabled.count(id); }
    bool IsCommandChecked(UINT id) override { return checked.count(id) != 0; }
    bool CurrentViewInFindMode() override { return findMode; }
    // The id is recorded before the base class runs the command, so a command that ends by
    // destroying the frame is still in the list. Only the low word of wParam is the id; the high
    // word carries the notification code.
    bool DispatchCommand(HWND frame, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        commands.push_back(LOWORD(wParam));
        return CommandPath::DispatchCommand(frame, wParam, lParam, result);
    }
    // The path is copied into a string, so the record stays valid after the sender's buffer is
    // gone. The answer does not depend on the path: it is whatever openAs holds at that moment.
    HWND OpenDocumentFile(const char* path, UINT) override {
        opened.push_back(path);
        return openAs;
    }
    void RaiseAppScriptEvent(int event, LPARAM value) override { events.push_back({event, value}); }
    void RaiseDocumentScriptEvent(int event, HWND window) override { documentEvents.push_back({event, window}); }
    // Kept apart from `events`, so a test can check that one open raised one application event and
    // one document event without depending on the order between the two kinds.
    std::vector<std::pair<int, HWND>> documentEvents;
};

// MDI children must end in DefMDIChildProc rather than DefWindowProc: it does the child's part of
// activation, maximising and the menu bar, which the tests below exercise.
LRESULT CALLBACK ChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefMDIChildProcA(w, m, wp, lp); }

// Runs the real frame against a headless display, a private folder and a recording command path.
// Much of the state is global (App, Startup, the installed command path and clock), so SetUp
// resets it and TearDown detaches whatever points into the fixture before the fixture goes.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, which is why it is given
        // the string's own writable buffer and why root_ is taken from the pattern only
        // afterwards.
        std::string pattern = fs::temp_directory_path().string() + "/frame-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/config");
        // Must be set before a frame is made, so that settings are read from and written to this
        // test's folder. TearDown removes the folder, and a placement or bar side stored by one
        // test does not carry over into the next.
        setenv("VELLOMAR_CONFIG_DIR", (root_ + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        // The screen size the placement tests count on: 1024 by 768 makes the default frame 768 by
        // 576.
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        // The globals are replaced first, because the resource handle and the atoms set below live
        // in AppState and a later reset would drop them.
        app::App() = app::AppState{};
        app::Startup() = app::StartupState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        AfxSetResourceHandle(app::App().resources);
        app::App().atoms = app::AppAddPropAtoms();
        app::FatalMessageBox(1);
        // Window classes belong to the process, not to a test, and registering the same name a
        // second time fails. The static flag makes the first test register them for all that
        // follow.
        static bool registered = false;
        if (!registered) {
            ASSERT_TRUE(app::RegisterProgramWindowClasses("FFchild"));
            WNDCLASSA child{};
            child.lpfnWndProc = ChildProc;
            child.lpszClassName = "FrameTestChild";
            ASSERT_TRUE(RegisterClassA(&child));
            registered = true;
        }
        // The frame's commands now go to a member of this fixture, so TearDown has to install null
        // before the member is destroyed.
        app::InstallCommandPath(&commands);
        // The lambda reads `now` through the fixture each time it is called; a test moves time by
        // adding to `now`. It captures `this`, so it too must be removed in TearDown.
        app::CFrame::SetClock([this] { return now; });
    }
    void TearDown() override {
        // A frame deletes itself with its window, so a test that destroys or closes it also sets
        // `frame` to null; otherwise this line would read a member of a deleted object.
        if (frame && IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        // Messages still queued are delivered while the recorder and the clock are in place, not
        // after they have been removed.
        platform::PumpPendingMessages();
        app::InstallCommandPath(nullptr);
        app::CFrame::SetClock(nullptr);
        // Deletes the atoms while App still holds them; the reset of App below would lose the
        // handle needed to do so.
        app::AppDeleteAtoms(app::App().atoms);
        app::AppSettingsClose();
        AfxSetResourceHandle(nullptr);
        app::App() = app::AppState{};
        // The error_code overload is used so that a failure to remove the folder does not throw
        // out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Gives the fixture's `frame` the new object only when loading worked; on failure it returns
    // null and leaves the old value. There is no matching delete, because the frame object goes
    // away with its window.
    app::CFrame* MakeFrame() {
        auto* made = new app::CFrame;
        if (!made->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | FWS_ADDTOTITLE, nullptr, nullptr))
            return nullptr;
        frame = made;
        return made;
    }
    // Creates the child through the MDI client, as WM_MDICREATE is what registers it as a document
    // window. The newest child becomes the active one, so the order of MakeChild calls matters to
    // tests that look at Active().
    HWND MakeChild() {
        // Fields in order: class, title, owner, x, y, width, height, style, lParam. The child is
        // 200 by 150 and visible.
        MDICREATESTRUCTA cs{"FrameTestChild", "child", nullptr, 0, 0, 200, 150, WS_VISIBLE, 0};
        return reinterpret_cast<HWND>(SendMessageA(frame->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
    }
    HWND Active() {
        return reinterpret_cast<HWND>(SendMessageA(frame->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0));
    }
    // Creates a one-byte file and returns its full path. The content does not matter, but the
    // existence does: the frame looks for the file before it calls the opener. A name with a
    // folder in it, such as "docs/other.vlm", needs that folder made first. The stream closes at
    // the end of its statement.
    std::string File(const std::string& name) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path) << "x";
        return path;
    }
    // Drops files at a point measured from the frame window's top left corner, not the screen's.
    // The event is only queued by InjectEvent; the pump delivers it, so the result can be checked
    // when this returns.
    void Drop(const std::vector<std::string>& files, int x = 300, int y = 200) {
        platform::display::Event e;
        e.kind = platform::display::Event::FilesDropped;
        e.window = platform::DisplayWindowId(frame->m_hWnd);
        e.x = x;
        e.y = y;
        e.files = files;
        platform::display::InjectEvent(e);
        platform::PumpPendingMessages();
    }

    RecordingCommands commands;
    app::CFrame* frame = nullptr;
    // The fake clock in milliseconds. It stands still unless a test moves it, and from this value
    // the first compaction is let through.
    uint64_t now = 5'000'000;
    std::string root_;
};

TEST_F(FrameTest, CreationMarksTheFrameAndStartupArgsOpenTheDocuments) {
    const std::string spaced = File("My Docs.vlm");
    const std::string plain = File("plain.vlm");
    // Four arguments become two documents: "My" and "Docs.vlm" name an existing file once joined
    // by a space, `plain` stands alone, and "/S" is a switch and so is not opened.
    app::Startup().args = {root_ + "/My", "Docs.vlm", plain, "/S"};
    ASSERT_TRUE(MakeFrame());
    EXPECT_EQ(app::App().mainWindow, frame->m_hWnd);
    // The property's value is a plain number stored in a handle, so it is cast back to an integer
    // to compare it with 1.
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(frame->m_hWnd, "VlmrMainWindow")), 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(GetPropA(frame->m_hWnd, app::PropName(app::kAtomFrameSetting))), 1);
    char cls[32] = {};
    GetClassNameA(frame->m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "VellomarWClass");
    EXPECT_NE(GetMenu(frame->m_hWnd), nullptr) << "the menu bar";

    // Disabled on purpose, so that the next check shows the start-up message itself enabling the
    // frame again.
    EnableWindow(frame->m_hWnd, FALSE);
    SendMessageA(frame->m_hWnd, app::kMsgStartupArgs, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd));
    // The opens are checked after the queue has been emptied, because handling the start-up
    // message may leave requests posted to the frame.
    platform::PumpPendingMessages();
    EXPECT_EQ(commands.opened, (std::vector<std::string>{spaced, plain})) << "halves of a path rejoined";
    // Nothing opened and no child: the start-up dialog is asked for.
    EXPECT_GE(std::count(commands.commands.begin(), commands.commands.end(), CMD_FILE_STARTUP_DIALOG), 1);
}

// `vellomar PEOPLE.DBF` typed in the table's folder: the frame has made the
// program's folder current by the time it reads its arguments, yet relative
// paths (halves rejoined or not) name files of the folder it started in.
TEST_F(FrameTest, RelativeArgumentsNameFilesOfTheFolderTheProgramStartedIn) {
    const std::string spaced = File("My Docs.vlm");
    const std::string plain = File("plain.vlm");
    // Joined to the start folder, these give "My Docs.vlm" and "plain.vlm", which exist, and
    // "gone.vlm", which does not. The last one must be reported with its full path in the start
    // folder.
    app::Startup().args = {"My", "Docs.vlm", "plain.vlm", "gone.vlm", "/S"};
    app::Startup().startFolder = root_;
    ASSERT_TRUE(MakeFrame());
    // A guard on the test itself: were the current folder still root_, the relative names would
    // resolve without startFolder and the checks below would prove nothing.
    ASSERT_NE(app::CurrentFolder(), root_);
    std::vector<std::string> shown;
    // Each message becomes one string of its id and its first argument, for example the id, a
    // space and "text:" with the path.
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        shown.push_back(std::to_string(id) + " " + (args.empty() ? "" : args[0].Describe()));
    });
    // Either message box template may be used, so an OK press is prepared for both; a modal box
    // without an answer would hold up the test.
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    SendMessageA(frame->m_hWnd, app::kMsgStartupArgs, 0, 0);
    platform::PumpPendingMessages();
    // The observer refers to the local `shown` by reference, so it is removed before that vector
    // goes out of scope.
    app::SetMessageObserver(nullptr);
    platform::ClearDialogAnswers();
    app::Startup().startFolder.clear();
    EXPECT_EQ(commands.opened, (std::vector<std::string>{spaced, plain}));
    // The recorder refuses the two existing files as well, since openAs is null, yet the frame
    // shows a message just for the path without a file.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::to_string(IDS_MSG_FILE_NOT_FOUND) + " text:" + root_ + "/gone.vlm");
}

// The frame makes its tool bar docked at the top with the layout of the view
// mode, follows mode changes and remembers the bar's side when it closes.
TEST_F(FrameTest, TheToolBarComesWithTheFrameAndItsSideIsKept) {
    ASSERT_NE(MakeFrame(), nullptr);
    app::ASmartButtBar* bar = frame->ToolBar();
    ASSERT_NE(bar, nullptr);
    platform::PumpPendingMessages();  // the docking command the saved place asks for
    EXPECT_EQ(bar->CurrentLayout(), VBAR_LAYOUT_BROWSE);
    EXPECT_TRUE(GetWindowLongA(bar->m_hWnd, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(bar->GetBarStyle() & CBRS_ALIGN_TOP);
    EXPECT_NE(bar->FindCombo(), nullptr);
    RECT client, barRect;
    GetWindowRect(frame->m_hWndMDIClient, &client);
    bar->GetWindowRect(&barRect);
    EXPECT_GE(client.top, barRect.bottom) << "the documents' area starts below the bar";
    // Bit 0x8 of the view mode word stands in for a change to a design view; the layout must
    // follow without the bar being made anew.
    frame->SelectToolBar(0x8);
    EXPECT_EQ(bar->CurrentLayout(), VBAR_LAYOUT_DESIGN);
    // The docking command goes to the bar, not the frame, and must come before the frame is
    // destroyed: the bar's side is stored as the frame closes.
    SendMessageA(bar->m_hWnd, WM_COMMAND, app::kCmdBarDockLeft, 0);
    frame->DestroyWindow();
    frame = nullptr;
    // The default passed here is empty, so a preference that was not written cannot pass for
    // "LEFT".
    char side[16] = {};
    app::PrefGetString(VBAR_STR_PREF_SIDE, "", side, sizeof side);
    EXPECT_STREQ(side, "LEFT");
}

TEST_F(FrameTest, QSwitchSkipsTheStartupDialogAndAMissingFileIsNamedOnlyWhenNotDropped) {
    // Lower case with a dash must count just like "/Q". With no document beside it, a frame
    // without the switch would ask for the start-up dialog.
    app::Startup().args = {"-q"};
    ASSERT_TRUE(MakeFrame());
    SendMessageA(frame->m_hWnd, app::kMsgStartupArgs, 0, 0);
    // A request for the dialog could still be waiting in the queue; pumping first is what makes
    // the count of zero mean something.
    platform::PumpPendingMessages();
    EXPECT_EQ(std::count(commands.commands.begin(), commands.commands.end(), CMD_FILE_STARTUP_DIALOG), 0);

    std::vector<std::pair<int, std::string>> shown;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        shown.push_back({id, args.empty() ? "" : args[0].Describe()});
    });
    const std::string missing = root_ + "/gone.vlm";
    // Without kOpenFromHandle, lparam is a plain pointer to the path. It has to stay valid just
    // for the length of the SendMessage, as `missing` does.
    SendMessageA(frame->m_hWnd, app::kMsgOpenDocument, app::kOpenQuiet, reinterpret_cast<LPARAM>(missing.c_str()));
    EXPECT_TRUE(shown.empty());
    // Answers are prepared only now, since the quiet request above must not show a box at all.
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    SendMessageA(frame->m_hWnd, app::kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(missing.c_str()));
    app::SetMessageObserver(nullptr);
    platform::ClearDialogAnswers();
    // Exactly one message, and it belongs to the second request; the quiet one added nothing.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, IDS_MSG_FILE_NOT_FOUND);
    EXPECT_NE(shown[0].second.find("gone.vlm"), std::string::npos);
    EXPECT_TRUE(commands.opened.empty()) << "a missing file never reaches the opener";
}

// With Q, a document of the command line that does not open (refused, or
// its lock question cancelled) leaves the frame empty; a later failed open
// asks for the start-up dialog as before.
TEST_F(FrameTest, QSwitchAlsoHoldsWhenTheCommandLinesDocumentFailsToOpen) {
    const std::string plain = File("plain.vlm");
    // The same run with and without the switch. The empty string stands for no switch and is not
    // added to the arguments, because it would otherwise be one more argument.
    for (const char* quiet : {"-Q", ""}) {
        app::Startup().args = {plain};
        if (*quiet) app::Startup().args.push_back(quiet);
        ASSERT_TRUE(MakeFrame());
        // Cleared after the frame exists and before the start-up message, so the counts below
        // cover just the command line's document.
        commands.commands.clear();
        commands.opened.clear();
        SendMessageA(frame->m_hWnd, app::kMsgStartupArgs, 0, 0);
        platform::PumpPendingMessages();
        // The opener is reached in both rounds and answers null, which is the failure under test;
        // the file itself exists, so no "not found" message is involved.
        EXPECT_EQ(commands.opened, std::vector<std::string>{plain}) << quiet;
        // Only the failed open asks for the dialog, after its message: one
        // asked for at start-up would be dispatched by the message's own
        // loop and cover it.
        EXPECT_EQ(std::count(commands.commands.begin(), commands.commands.end(), CMD_FILE_STARTUP_DIALOG), *quiet ? 0 : 1)
            << quiet;
        commands.commands.clear();
        // The same file fails again, now by an ordinary request. The expected count is 1 in both
        // rounds: the quiet start was used up by the command line's document and does not silence
        // later failures.
        SendMessageA(frame->m_hWnd, app::kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(plain.c_str()));
        platform::PumpPendingMessages();
        EXPECT_EQ(std::count(commands.commands.begin(), commands.commands.end(), CMD_FILE_STARTUP_DIALOG), 1) << quiet;
        // Each round makes its own frame and TearDown knows just the last one, so the frame is
        // destroyed here and its leftover messages are pumped before the next round.
        frame->DestroyWindow();
        platform::PumpPendingMessages();
        frame = nullptr;
    }
}

// A P switch (not PWD=) turns every document of the command line into a
// print request: all are posted before the first prints, each is printed
// without the print dialog, then exit (or, with wparam bit 0, close) follows.
TEST_F(FrameTest, PrintSwitchPrintsEveryDocumentThenEnds) {
    const std::string first = File("first.vlm");
    const std::string second = File("second.vlm");
    // One command line with what must come of it. With two documents the order is print, print,
    // exit, exit: both print requests are handled before the first exit that they posted. "/PWD="
    // starts with the same letter but is no print switch, so its row expects an open and no
    // commands.
    struct Case {
        std::vector<std::string> args;
        size_t opened;
        std::vector<UINT> commands;  // print, close and exit commands in order
    } cases[] = {
        {{"/P", first, second}, 2, {CMD_FILE_PRINT, CMD_FILE_PRINT, CMD_FILE_EXIT, CMD_FILE_EXIT}},
        {{"-print", "/Q", first}, 1, {CMD_FILE_PRINT, CMD_FILE_EXIT}},
        {{"/PWD=secret", first}, 1, {}},
        {{first}, 1, {}},
    };
    for (const Case& c : cases) {
        app::Startup().args = c.args;
        ASSERT_TRUE(MakeFrame());
        // The child needs the frame's MDI client, so it is made after the frame. A window that is
        // not null makes the open succeed, and printing follows only then.
        commands.openAs = MakeChild();
        commands.commands.clear();
        commands.opened.clear();
        // The handle is kept because the exit command deletes the frame object; afterwards
        // IsWindow can still be asked about the handle, but `frame` must not be used.
        const HWND window = frame->m_hWnd;
        SendMessageA(window, app::kMsgStartupArgs, 0, 0);
        platform::PumpPendingMessages();
        // Only the print, exit and close commands are compared; other commands sent on the way,
        // such as the start-up dialog's, are left out so that the order check stays exact.
        std::vector<UINT> seen;
        for (UINT id : commands.commands)
            if (id == CMD_FILE_PRINT || id == CMD_FILE_EXIT || id == CMD_FILE_CLOSE) seen.push_back(id);
        EXPECT_EQ(seen, c.commands) << c.args[0];
        EXPECT_EQ(commands.opened.size(), c.opened) << c.args[0];
        // The exit command has closed (and deleted) the frame.
        EXPECT_EQ(IsWindow(window) == FALSE, !c.commands.empty()) << c.args[0];
        // In the rows without a print switch the frame is still there and has to be destroyed
        // before the next row makes another.
        if (IsWindow(window)) frame->DestroyWindow();
        platform::PumpPendingMessages();
        frame = nullptr;
    }

    // A print request that asks for it closes the view instead, also when
    // its path comes in a memory block; nothing opened, nothing printed.
    app::Startup().args = {};
    ASSERT_TRUE(MakeFrame());
    commands.openAs = MakeChild();
    commands.commands.clear();
    // Sent directly rather than through the command line. kPrintThenClose (4) leaves bit 0 clear,
    // so lparam is read as a pointer.
    SendMessageA(frame->m_hWnd, app::kMsgPrintDocument, app::kPrintThenClose,
                 reinterpret_cast<LPARAM>(first.c_str()));
    // One byte more than the length, for the terminating zero the path needs.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, first.size() + 1);
    std::memcpy(GlobalLock(block), first.c_str(), first.size() + 1);
    // Unlocked before sending, so the handler gets the handle of a block this code no longer holds
    // a pointer into.
    GlobalUnlock(block);
    // 4 | 1 gives 5: bit 0 says the path is in the block, bit 2 asks for the close. The two
    // choices are independent, which is why they have separate bits.
    SendMessageA(frame->m_hWnd, app::kMsgPrintDocument, app::kPrintThenClose | app::kOpenFromHandle,
                 reinterpret_cast<LPARAM>(block));
    platform::PumpPendingMessages();
    // Both prints come before both closes: printing happens while the request is handled, whereas
    // the close waits in the queue until the pump above.
    EXPECT_EQ(commands.commands, (std::vector<UINT>{CMD_FILE_PRINT, CMD_FILE_PRINT, CMD_FILE_CLOSE, CMD_FILE_CLOSE}));
    commands.openAs = nullptr;
    commands.commands.clear();
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    const std::string missing = root_ + "/missing.vlm";
    // With wparam 0 a successful print would be followed by exit. The path names no file, so
    // neither may happen, or a mistyped name would end the program.
    SendMessageA(frame->m_hWnd, app::kMsgPrintDocument, 0, reinterpret_cast<LPARAM>(missing.c_str()));
    platform::PumpPendingMessages();
    platform::ClearDialogAnswers();
    EXPECT_EQ(std::count(commands.commands.begin(), commands.commands.end(), CMD_FILE_PRINT), 0);
    EXPECT_EQ(std::count(commands.commands.begin(), commands.commands.end(), CMD_FILE_EXIT), 0);
}

// A path that names no file is tried once in the current document's
// folder; a successful open raises the application's open event.
TEST_F(FrameTest, RelativePathIsTriedBesideTheCurrentDocument) {
    ASSERT_TRUE(MakeFrame());
    fs::create_directories(root_ + "/docs");
    const std::string other = File("docs/other.vlm");
    auto document = std::make_unique<DocumentRecord>();
    // The name holds the document's full path; its folder part, root_/docs, is where the frame
    // tries the relative path.
    std::snprintf(document->name, sizeof document->name, "%s/docs/main.vlm", root_.c_str());
    // The current view holds a plain pointer, so the record must outlive its use there; it is
    // taken out again before the test ends.
    app::CurrentView().document = document.get();
    commands.openAs = MakeChild();
    std::vector<std::string> shown;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs& args) {
        shown.push_back(std::to_string(id) + " " + (args.empty() ? "" : args[0].Describe()));
    });
    platform::AnswerDialog(IDD_MSGBOX_OK, {platform::DialogStep::Press(IDOK)});
    platform::AnswerDialog(IDD_MSGBOX_OK_HELP, {platform::DialogStep::Press(IDOK)});
    // Returns the window the request answers with: openAs on success, null when nothing was
    // opened.
    auto open = [&](const char* path) {
        return reinterpret_cast<HWND>(SendMessageA(frame->m_hWnd, app::kMsgOpenDocument, 0, reinterpret_cast<LPARAM>(path)));
    };

    // "other.vlm" names no file as it stands; beside the current document it becomes
    // root_/docs/other.vlm, which does.
    EXPECT_EQ(open("other.vlm"), commands.openAs);
    // The opener is given the joined full path, not the relative name the request carried.
    EXPECT_EQ(commands.opened, std::vector<std::string>{other});
    EXPECT_EQ(commands.events, (std::vector<std::pair<int, LPARAM>>{{50001, 0}}));
    // The document event carries the window the opener returned, while the application's event
    // 50001 carries 0.
    EXPECT_EQ(commands.documentEvents, (std::vector<std::pair<int, HWND>>{{55503, commands.openAs}}));
    EXPECT_TRUE(shown.empty());

    // Missing beside the document as well, or an absolute path: named, not opened.
    const std::string absent = root_ + "/other.vlm";
    // `absent` ends in the same name as the file in docs, so it would be found if the frame
    // retried absolute paths by their last part. It must be reported as it is.
    for (const char* path : {"gone.vlm", absent.c_str()}) EXPECT_EQ(open(path), nullptr) << path;
    // Without a current document nothing is tried elsewhere.
    app::CurrentView().document = nullptr;
    // The very name that opened above fails now, which shows that the folder came from the current
    // document and nowhere else.
    EXPECT_EQ(open("other.vlm"), nullptr);
    app::SetMessageObserver(nullptr);
    platform::ClearDialogAnswers();
    // Still 1 from the first request; the three failures reached neither the opener nor the script
    // events.
    EXPECT_EQ(commands.opened.size(), 1u);
    EXPECT_EQ(commands.events.size(), 1u);
    EXPECT_EQ(commands.documentEvents.size(), 1u) << "a failed open raises no document event";
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0].find("gone.vlm"), std::string::npos);
    EXPECT_NE(shown[1].find(absent), std::string::npos);
    EXPECT_NE(shown[2].find("other.vlm"), std::string::npos);
    // rfind with position 0 matches just at the start, so this checks that each string begins with
    // the "file not found" id.
    for (const std::string& s : shown) EXPECT_EQ(s.rfind(std::to_string(IDS_MSG_FILE_NOT_FOUND), 0), 0u) << s;
    // Leaves no pointer to this test's document in the global view context.
    app::CurrentView() = app::CurrentViewContext{};
}

TEST_F(FrameTest, ActivateChildSwitchesTheActiveChildUnlessAlreadyActivating) {
    ASSERT_TRUE(MakeFrame());
    HWND first = MakeChild();
    HWND second = MakeChild();
    ASSERT_TRUE(first && second);
    // Two children are made so that there is something to switch: the later one starts out active.
    EXPECT_EQ(Active(), second);
    SendMessageA(frame->m_hWnd, app::kMsgActivateChild, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(Active(), first);
    // The property marks an activation as under way. Its value just has to differ from null, which
    // GetProp also returns for a missing property.
    SetPropA(frame->m_hWnd, "FSActivate", reinterpret_cast<HANDLE>(1));
    SendMessageA(frame->m_hWnd, app::kMsgActivateChild, 0, reinterpret_cast<LPARAM>(second));
    EXPECT_EQ(Active(), first) << "a nested activation returns at once";
    // Removed by hand, as the test set it; left in place it would make the frame ignore every
    // later activation request.
    RemovePropA(frame->m_hWnd, "FSActivate");
    SendMessageA(frame->m_hWnd, app::kMsgEnableFrame, FALSE, 0);
    EXPECT_FALSE(IsWindowEnabled(frame->m_hWnd));
    SendMessageA(frame->m_hWnd, app::kMsgEnableFrame, TRUE, 0);
    EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd));
}

// A document window whose pane shows a view becomes the current view window
// when it is activated; a deactivation ends what was active in place.
// Views that give one pane (child 666 of a document window) a view state.
struct PaneViews : app::ViewsServices {
    // The test for null comes first, because `pane` is null until a test creates it and a null
    // window would otherwise match it.
    HGLOBAL ViewGetWindowState(HWND w) override { return w && w == pane ? state : nullptr; }
    HWND pane = nullptr;
    // A real movable block of 64 zero bytes, so code that locks the handle gets memory. The fake
    // owns it and frees it in its destructor.
    HGLOBAL state = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    ~PaneViews() override { GlobalFree(state); }
};
// Outside the fixture because the activator is a plain function pointer that cannot capture. Tests
// clear it before use, as it keeps its content from one test to the next.
std::vector<std::tuple<HWND, bool, bool>> activations;
void RecordActivation(HWND w, bool drawMenu, bool force) { activations.push_back({w, drawMenu, force}); }

TEST_F(FrameTest, ActivatedViewWindowBecomesTheCurrentView) {
    PaneViews views;
    struct InPlace : app::ScriptHostServices {
        // The record is given out for the frame's own window only, so the deactivation below must
        // have asked for that window.
        app::OleInPlaceFrameRecord* InPlaceFrameRecord(HWND w) override { return w == frame ? &record : nullptr; }
        void ObjectInPlaceDeactivate(void* object) override { deactivated.push_back(object); }
        HWND frame = nullptr;
        app::OleInPlaceFrameRecord record;
        std::vector<void*> deactivated;
    } script;
    // The list is positional: views first, the dialog kit third, the property panels fourth, the
    // script host fifth and the files sixth. The objects are locals, so an empty list is installed
    // before they go out of scope.
    app::InstallNeighbours({&views, nullptr, nullptr, nullptr, &script, nullptr, nullptr});
    ASSERT_TRUE(MakeFrame());
    ShowWindow(frame->m_hWnd, SW_SHOW);
    // Known only once the frame exists; until then the fake compares against null.
    script.frame = frame->m_hWnd;
    HWND viewChild = MakeChild();
    // For a child window the menu argument is the control id. 666 is the id by which the frame
    // finds the pane of a document window.
    views.pane = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, viewChild,
                                 reinterpret_cast<HMENU>(666), nullptr, nullptr);
    HWND plain = MakeChild();
    ASSERT_TRUE(viewChild && views.pane && plain);

    activations.clear();
    app::CFrame::SetViewActivator(&RecordActivation);
    SendMessageA(frame->m_hWnd, app::kMsgActivateChild, 0, reinterpret_cast<LPARAM>(viewChild));
    // The activator receives the document window, not the pane that has the view, together with
    // drawMenu true and force false.
    EXPECT_EQ(activations, (std::vector<std::tuple<HWND, bool, bool>>{{viewChild, true, false}}));
    SendMessageA(frame->m_hWnd, app::kMsgActivateChild, 0, reinterpret_cast<LPARAM>(plain));
    EXPECT_EQ(activations.size(), 1u) << "a window without a view is only activated";
    EXPECT_EQ(Active(), plain);

    // Without an installed activation the frame makes the view current itself.
    app::CFrame::SetViewActivator(nullptr);
    // `plain` is active at this point, so the request is a real change of window and not a repeat
    // of the current state.
    SendMessageA(frame->m_hWnd, app::kMsgActivateChild, 0, reinterpret_cast<LPARAM>(viewChild));
    // Here the current view window is the pane inside the document window, and the handle is the
    // one the views service returned for it.
    EXPECT_EQ(app::CurrentView().window, views.pane);
    EXPECT_EQ(app::CurrentView().viewHandle, views.state);
    EXPECT_EQ(GetFocus(), views.pane);

    // Deactivation: the frame's in-place object is deactivated once.
    int object = 0;
    // Any address serves as the object, as the fake merely records what it is given.
    script.record.active = true;
    script.record.object = &object;
    // A null window in lparam is a deactivation.
    SendMessageA(frame->m_hWnd, app::kMsgActivateChild, 0, 0);
    EXPECT_EQ(script.deactivated, std::vector<void*>{&object});
    SetPropA(frame->m_hWnd, "FSActivate", reinterpret_cast<HANDLE>(1));
    SendMessageA(frame->m_hWnd, app::kMsgActivateChild, 0, 0);
    RemovePropA(frame->m_hWnd, "FSActivate");
    EXPECT_EQ(script.deactivated.size(), 1u) << "a nested activation returns at once";
    // The current view still holds the state block that `views` frees at the end of this scope, so
    // it is let go first, while the services are still installed.
    app::ViewMakeCurrent(nullptr);
    app::InstallNeighbours({});
}

TEST_F(FrameTest, DropsNeedAnActiveChildAndRefuseOverLongPaths) {
    ASSERT_TRUE(MakeFrame());
    ShowWindow(frame->m_hWnd, SW_SHOW);
    const std::string doc = File("dropped.vlm");
    // The file exists, so the missing child is the one reason for nothing being opened.
    Drop({doc});
    EXPECT_TRUE(commands.opened.empty()) << "no child: the drop is ignored";
    HWND child = MakeChild();
    ASSERT_TRUE(child);
    RECT r{};
    GetWindowRect(child, &r);
    RECT f{};
    GetWindowRect(frame->m_hWnd, &f);
    // The centre of the child, made relative to the frame as Drop expects. With the frame's left
    // edge at 100 and the child from 110 to 310, x is 210 - 100 = 110.
    const int x = (r.left + r.right) / 2 - f.left, y = (r.top + r.bottom) / 2 - f.top;
    // The last part alone has 350 + 4 = 354 characters, past kMaxDroppedPath (343) however short
    // the temporary folder is. The file is not created.
    const std::string longName = root_ + "/" + std::string(350, 'n') + ".vlm";
    // The refused path comes first, to show that it does not stop the files after it in the same
    // drop.
    Drop({longName, doc}, x, y);
    EXPECT_EQ(commands.opened, (std::vector<std::string>{doc})) << "the child does not take files: opened as a document";
}

// A file dropped on another document window makes that window's view the
// current one before the window is asked whether it takes the file.
TEST_F(FrameTest, DropOnADocumentWindowMakesItsViewCurrentFirst) {
    PaneViews views;
    app::InstallNeighbours({&views, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    ASSERT_TRUE(MakeFrame());
    ShowWindow(frame->m_hWnd, SW_SHOW);
    HWND viewChild = MakeChild();
    // The pane is made as large as the child's client area so that the middle of the document
    // window lies on the pane.
    RECT inside{};
    GetClientRect(viewChild, &inside);
    views.pane = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, inside.right, inside.bottom, viewChild,
                                 reinterpret_cast<HMENU>(666), nullptr, nullptr);
    HWND plain = MakeChild();
    ASSERT_TRUE(views.pane && plain);
    // The second child is created on top of the first; moved away, it no longer covers the point
    // where the first one is dropped on.
    MoveWindow(plain, 400, 300, 150, 100, TRUE);
    activations.clear();
    app::CFrame::SetViewActivator(&RecordActivation);
    const std::string doc = File("dropped.vlm");
    auto dropOn = [&](HWND w) {
        RECT r{}, f{};
        GetWindowRect(w, &r);
        GetWindowRect(frame->m_hWnd, &f);
        Drop({doc}, (r.left + r.right) / 2 - f.left, (r.top + r.bottom) / 2 - f.top);
    };
    dropOn(plain);
    EXPECT_TRUE(activations.empty()) << "a window without a view";
    // The drop lands on the pane, yet the window made current is the document window that contains
    // it.
    dropOn(views.pane);
    EXPECT_EQ(activations, (std::vector<std::tuple<HWND, bool, bool>>{{viewChild, true, false}}));
    // Both drops end in the opener, the one with a view and the one without; making the view
    // current does not use up the file.
    EXPECT_EQ(commands.opened, (std::vector<std::string>{doc, doc})) << "neither window takes files";
    // The activator is static and would stay in force for later tests.
    app::CFrame::SetViewActivator(nullptr);
    app::InstallNeighbours({});
}

TEST_F(FrameTest, CompactingRunsAtMostOncePerFifteenMinutes) {
    ASSERT_TRUE(MakeFrame());
    auto compact = [&](UINT ratio) { SendMessageA(frame->m_hWnd, WM_COMPACTING, ratio, 0); };
    compact(0x80);
    EXPECT_EQ(frame->compactionsRun, 1);
    // One millisecond short of 15 minutes (900,000 ms).
    now += 899'999;
    compact(0x80);
    EXPECT_EQ(frame->compactionsRun, 1);
    // Exactly 900,000 ms since the first run. This reaches the limit because the refused request
    // in between did not start the interval again.
    now += 1;
    // Sent when the interval is over, so the ratio is the only reason to refuse. It must not use
    // up the turn either: the next request, at the same time, runs.
    compact(0);
    EXPECT_EQ(frame->compactionsRun, 1) << "ratio 0 does nothing";
    compact(0x80);
    EXPECT_EQ(frame->compactionsRun, 2);
}

TEST_F(FrameTest, BroadcastAndTimersRaiseScriptEvents) {
    ASSERT_TRUE(MakeFrame());
    // The broadcast's lparam becomes the event's value, so 5 comes back with event 50007.
    SendMessageA(frame->m_hWnd, app::kMsgBroadcast, 0, 5);
    // 77 is neither of the frame's own timers (2 and 44), so the timer id is passed on as the
    // value of event 30002.
    SendMessageA(frame->m_hWnd, WM_TIMER, 77, 0);
    EXPECT_EQ(commands.events, (std::vector<std::pair<int, LPARAM>>{{50007, 5}, {30002, 77}}));
}

// The tool bar's buttons follow the dispatcher's enabling and the menus'
// check marks at each idle pass; in find mode only the find button is
// checked.
TEST_F(FrameTest, ToolBarButtonsTakeTheirStateFromTheCommandTables) {
    ASSERT_NE(MakeFrame(), nullptr);
    app::ASmartButtBar* bar = frame->ToolBar();
    ASSERT_NE(bar, nullptr);
    // The ids are read from the bar itself, so the test does not depend on which commands the
    // browse layout holds. Separators and embedded controls have no button state and are skipped.
    std::vector<UINT> ids;
    for (int i = 0; i < bar->GetCount(); ++i) {
        UINT id = 0, style = 0;
        int image = 0;
        bar->GetButtonInfo(i, id, style, image);
        if (!(style & app::kToolSeparator) && !(style & app::kToolControl)) ids.push_back(id);
    }
    ASSERT_GE(ids.size(), 2u) << "the browse layout has buttons";
    const UINT first = ids[0], second = ids[1];
    // Looks the button up again at each call, since the idle pass changes its style. An id not on
    // the bar gives 0, which reads as enabled and unchecked.
    auto state = [&](UINT id) {
        for (int i = 0; i < bar->GetCount(); ++i) {
            UINT button = 0, style = 0;
            int image = 0;
            bar->GetButtonInfo(i, button, style, image);
            if (button == id) return style;
        }
        return 0u;
    };
    frame->ShowWindow(SW_SHOW);  // the idle pass updates shown bars only
    // Sent straight to the bar in place of waiting for an idle moment. TRUE lets the library
    // disable buttons for which no handler answers.
    auto idle = [&] { SendMessageA(bar->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0); };

    // One button is refused but not checked, the other checked but not refused, so a mix-up of the
    // two answers would show.
    commands.disabled = {second};
    commands.checked = {first};
    idle();
    EXPECT_EQ(state(first) & app::kToolDisabled, 0u) << "a command the dispatcher runs";
    EXPECT_NE(state(second) & app::kToolDisabled, 0u) << "a command it refuses";
    EXPECT_NE(state(first) & app::kToolChecked, 0u);
    EXPECT_EQ(state(second) & app::kToolChecked, 0u);

    commands.disabled.clear();
    commands.findMode = true;
    // The tables report all three as checked; in find mode the frame has to drop every check mark
    // but that of 4401, the find command.
    commands.checked = {first, second, 4401};
    idle();
    EXPECT_EQ(state(second) & app::kToolDisabled, 0u);
    // If the layout happens to begin with the find button itself, that button is expected to be
    // checked, so the expected value depends on its id.
    EXPECT_EQ(state(first) & app::kToolChecked, first == 4401 ? app::kToolChecked : 0u) << "find mode";
    EXPECT_EQ(state(second) & app::kToolChecked, second == 4401 ? app::kToolChecked : 0u) << "find mode";
    EXPECT_NE(state(4401) & app::kToolChecked, 0u) << "the find button";
}

TEST_F(FrameTest, MenuItemsStayEnabledAndUncheckedUntilTheTablesDecide) {
    ASSERT_TRUE(MakeFrame());
    HMENU file = GetSubMenu(GetMenu(frame->m_hWnd), 0);
    // The item is first given the opposite of the expected state, so the check below passes only
    // if opening the menu changed both flags.
    EnableMenuItem(file, CMD_FILE_OPEN, MF_BYCOMMAND | MF_GRAYED);
    CheckMenuItem(file, CMD_FILE_OPEN, MF_BYCOMMAND | MF_CHECKED);
    SendMessageA(frame->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    EXPECT_EQ(GetMenuState(file, CMD_FILE_OPEN, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), 0u);
    // The exit command is the frame's own: it closes the frame.
    SendMessageA(frame->m_hWnd, WM_COMMAND, CMD_FILE_EXIT, 0);
    platform::PumpPendingMessages();
    // The frame object is gone by now, so the global handle is asked instead of `frame`. A handle
    // already reset to null passes too, as IsWindow(null) is false.
    EXPECT_FALSE(IsWindow(app::App().mainWindow));
    frame = nullptr;
}

TEST_F(FrameTest, PlacementIsStoredAndAnOffScreenOneFallsBack) {
    ASSERT_TRUE(MakeFrame());
    // Position and size become edges in the preferences: 100 + 500 gives right 600, and 80 + 400
    // gives bottom 480.
    MoveWindow(frame->m_hWnd, 100, 80, 500, 400, FALSE);
    // Maximised before closing, so the four edges must come from the window's normal place and not
    // from the rectangle it covers at that moment.
    ShowWindow(frame->m_hWnd, SW_SHOWMAXIMIZED);
    frame->DestroyWindow();
    frame = nullptr;
    EXPECT_EQ(app::GetPreference(IDS_PREF_FRAME_LEFT, 0), 100u);
    EXPECT_EQ(app::GetPreference(IDS_PREF_FRAME_TOP, 0), 80u);
    EXPECT_EQ(app::GetPreference(IDS_PREF_FRAME_RIGHT, 0), 600u);
    EXPECT_EQ(app::GetPreference(IDS_PREF_FRAME_BOTTOM, 0), 480u);
    EXPECT_EQ(app::GetPreference(IDS_PREF_FRAME_MAXIMIZED, 0), 1u);
    ASSERT_TRUE(MakeFrame());
    RECT r{};
    GetWindowRect(frame->m_hWnd, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 480);
    frame->DestroyWindow();

    // Stored far off the screen: the default place instead.
    app::StorePlacement(RECT{5000, 4000, 5600, 4500}, false);
    ASSERT_TRUE(MakeFrame());
    GetWindowRect(frame->m_hWnd, &r);
    EXPECT_LT(r.left, 1024);
    EXPECT_LT(r.top, 768);
    // The default place fills three quarters of the screen.
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN) * 3 / 4);
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN) * 3 / 4);
}

// Neighbours that answer the frame's questions about the view state and
// record what it hands them.
struct FrameViews : app::ViewsServices {
    // The pointer arguments are ignored, here and in the next method, so a test can use any
    // address as its view and layout.
    uint32_t ViewModeWord(const void*) override { return mode; }
    uint32_t LayoutKindWord(const void*) override { return kind; }
    bool DesignToolActive() override { return tool; }
    int DesignSelectedCount() override { return selected; }
    // A fixed value that no other branch of the help test expects, so seeing 9033 proves this
    // service was asked.
    int DesignSelectionHelpId() override { return 9033; }
    bool DesignSelectionActive() override { return selecting; }
    bool ChartObjectSelected() override { return chart; }
    uint32_t mode = 0, kind = 0;
    bool tool = false, chart = false, selecting = false;
    int selected = 0;
};
struct FrameDialogs : app::DialogKitServices {
    // The layout request test subtracts this from the rectangle's bottom: 600 - 22 = 578.
    int StatusBarGetHeight() override { return 22; }
    int StatusCaptionHelpClear() override {
        ++captionHelpCleared;
        return 1;
    }
    int captionHelpCleared = 0;
};
struct FrameFiles : app::FilesServices {
    int MailCheckInbox(int message) override {
        polls.push_back(message);
        return 0;
    }
    std::vector<int> polls;
};
struct FramePanels : app::PropertyPanelServices {
    void PbxTrackSelection(int, int) override { ++synced; }
    int synced = 0;
};

TEST_F(FrameTest, HelpContextFollowsTheViewState) {
    ASSERT_TRUE(MakeFrame());
    FrameViews views;
    app::InstallNeighbours({&views, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    auto help = [&] { return SendMessageA(frame->m_hWnd, app::kMsgHelpContext, 0, 0); };
    // With the services installed but no view set, the answer must be 0 and not a context for mode
    // 0.
    EXPECT_EQ(help(), 0) << "no current view";
    // Two integers lend their addresses, since the frame needs pointers that are not null and the
    // fake does not look behind them.
    int view = 0, layout = 0;
    app::CurrentView().view = &view;
    app::CurrentView().layout = &layout;
    // The rows also fix which state wins. Mode 0x44 has both the 0x04 and the 0x40 bit and gives
    // 3005, the same as 0x04 alone. With mode 0x01 an active tool (2513) comes before a selection
    // of two (8538), while a single selected object gives its own id (9033).
    struct Case {
        uint32_t mode, kind;
        bool tool;
        int selected;
        bool chart;
        LRESULT help;
    } cases[] = {
        {0x04, 16, false, 0, false, 3005},  {0x44, 16, false, 0, false, 3005}, {0x40, 32, false, 0, false, 3006},
        {0x01, 16, true, 2, false, 2513},   {0x01, 16, false, 2, false, 8538}, {0x01, 16, false, 1, false, 9033},
        {0x00, 16, false, 0, true, 5050},   {0x00, 16, false, 0, false, 2504}, {0x00, 32, false, 0, false, 2506},
        {0x00, 64, false, 0, false, 2508},  {0x00, 272, false, 0, false, 2507}, {0x00, 2048, false, 0, false, 2511},
        {0x00, 6144, false, 0, false, 2509}, {0x00, 16416, false, 0, false, 2514},
        {0x00, 32784, false, 0, false, 2512}, {0x00, 12, false, 0, false, 0},
    };
    // The kinds are bit combinations, and the fuller one must win: 272 is 256 + 16 and gives 2507
    // rather than the 2504 of 16 alone; 6144 is 4096 + 2048 and gives 2509 rather than 2511. Kind
    // 12 matches nothing and gives 0.
    for (const Case& c : cases) {
        views.mode = c.mode;
        views.kind = c.kind;
        views.tool = c.tool;
        views.selected = c.selected;
        views.chart = c.chart;
        EXPECT_EQ(help(), c.help) << "mode " << c.mode << " kind " << c.kind;
    }
    // The view context still points at the locals `view` and `layout`, so it is emptied before
    // they go.
    app::CurrentView() = app::CurrentViewContext{};
    app::InstallNeighbours({});
}

TEST_F(FrameTest, TipsLayoutRequestsAndTimersReachTheirOwners) {
    ASSERT_TRUE(MakeFrame());
    FrameDialogs dialogs;
    FrameFiles files;
    app::InstallNeighbours({nullptr, nullptr, &dialogs, nullptr, nullptr, &files, nullptr});
    // A tip asked of the frame is the string named by the control id, cut
    // to the 80 characters of the record.
    for (int id : {IDS_MSG_FILE_NOT_FOUND, 32800}) {
        // Zeroed each time round, so a text pointer found afterwards was set by the frame.
        NMTTDISPINFOA tip{};
        tip.hdr.hwndFrom = frame->m_hWnd;
        tip.hdr.idFrom = static_cast<UINT_PTR>(id);
        tip.hdr.code = TTN_NEEDTEXTA;
        SendMessageA(frame->m_hWnd, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&tip));
        char whole[256] = {};
        // The whole string is loaded into a larger buffer to have something to compare the
        // shortened tip with.
        LoadStringA(app::App().resources, static_cast<UINT>(id), whole, sizeof whole);
        ASSERT_NE(tip.lpszText, nullptr);
        // 79 characters, as the 80th place in the record is the terminating zero. A shorter string
        // comes back whole.
        EXPECT_EQ(std::string(tip.lpszText), std::string(whole).substr(0, 79)) << id;
    }
    RECT r{0, 0, 800, 600};
    // The frame changes the caller's rectangle in place and answers 1 to say it did so.
    EXPECT_EQ(SendMessageA(frame->m_hWnd, app::kMsgLayoutRequest, 0, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.bottom, 578) << "less the status bar";
    SendMessageA(frame->m_hWnd, WM_TIMER, app::kCaptionHelpTimer, 0);
    SendMessageA(frame->m_hWnd, WM_TIMER, app::kMailPollTimer, 0);
    EXPECT_EQ(dialogs.captionHelpCleared, 1);
    EXPECT_EQ(files.polls, std::vector<int>{1033});
    // Compare the broadcast test, where timer 77 does raise an event.
    EXPECT_TRUE(commands.events.empty()) << "handled timers raise no script event";
    app::InstallNeighbours({});
}

TEST_F(FrameTest, SettingsChangesRecacheFormatsAndWaitWhileTheFrameIsDisabled) {
    ASSERT_TRUE(MakeFrame());
    FrameViews views;
    FramePanels panels;
    app::InstallNeighbours({&views, nullptr, nullptr, &panels, nullptr, nullptr, nullptr});
    // The pattern is written before the old formats are dropped and read again, which gives the
    // test a known starting cache whatever the profile held.
    WriteProfileStringA("intl", "sShortDate", "M/d/yyyy");
    app::AppFreeCachedFormats();
    app::AppCacheFormats();
    ASSERT_STREQ(app::AppShortDateFormat(), "M/d/yyyy");

    // Unchanged formats: the Propbox is only asked to refresh on idle.
    app::App().idle.propboxSync = false;
    // lparam carries the name of the profile section that changed.
    SendMessageA(frame->m_hWnd, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("intl"));
    EXPECT_TRUE(app::App().idle.propboxSync);
    EXPECT_EQ(panels.synced, 0);
    EXPECT_FALSE(frame->SettingsChangePending());

    // A new date pattern is cached again and the Propbox follows at once.
    WriteProfileStringA("intl", "sShortDate", "dd.MM.yyyy");
    SendMessageA(frame->m_hWnd, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("intl"));
    EXPECT_STREQ(app::AppShortDateFormat(), "dd.MM.yyyy");
    EXPECT_EQ(panels.synced, 1);

    // Disabled, or during a design selection, the printer part waits for
    // WM_ENABLE, which sends the change again.
    EnableWindow(frame->m_hWnd, FALSE);
    // Sent while the frame is disabled, so the change is just remembered as pending.
    SendMessageA(frame->m_hWnd, WM_DEVMODECHANGE, 0, 0);
    EXPECT_TRUE(frame->SettingsChangePending());
    // Set before the frame is enabled, so that WM_ENABLE arrives while the selection is still
    // under way.
    views.selecting = true;
    EnableWindow(frame->m_hWnd, TRUE);
    // The change sent again on enabling may be waiting in the queue, so the pending flag is read
    // after pumping.
    platform::PumpPendingMessages();
    EXPECT_TRUE(frame->SettingsChangePending()) << "a design selection holds it back";
    views.selecting = false;
    // Enabling a window that is already enabled sends no WM_ENABLE; it is disabled first so that
    // the next call sends one.
    EnableWindow(frame->m_hWnd, FALSE);
    EnableWindow(frame->m_hWnd, TRUE);
    platform::PumpPendingMessages();
    EXPECT_FALSE(frame->SettingsChangePending());
    app::AppFreeCachedFormats();
    app::InstallNeighbours({});
}

TEST_F(FrameTest, KeysAndCancelModeGoToTheActiveChild) {
    ASSERT_TRUE(MakeFrame());
    // Static because the window procedure below is a lambda used as a plain function pointer and
    // cannot capture a local. It is cleared at once, as a static keeps its content when the test
    // is repeated.
    static std::vector<UINT> seen;
    seen.clear();
    WNDCLASSA recording{};
    recording.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // Only the two forwarded messages are recorded; a window gets many others on creation and
        // focus changes, and they would spoil the exact comparison at the end.
        if (m == WM_KEYDOWN || m == WM_CANCELMODE) seen.push_back(m);
        return DefMDIChildProcA(w, m, wp, lp);
    };
    recording.lpszClassName = "FrameTestRecordingChild";
    RegisterClassA(&recording);
    SendMessageA(frame->m_hWnd, WM_KEYDOWN, VK_F5, 0);  // no child: nothing to forward to
    EXPECT_TRUE(seen.empty());
    MDICREATESTRUCTA cs{"FrameTestRecordingChild", "child", nullptr, 0, 0, 200, 150, WS_VISIBLE, 0};
    HWND child = reinterpret_cast<HWND>(
        SendMessageA(frame->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
    ASSERT_NE(child, nullptr);
    SetFocus(frame->m_hWnd);
    EXPECT_EQ(GetFocus(), child) << "the frame hands its focus to the active child";
    // The focus is taken away again, so that finding it on the child afterwards is due to the
    // messages that follow.
    SetFocus(nullptr);
    SendMessageA(frame->m_hWnd, WM_KEYDOWN, VK_F5, 0);
    SendMessageA(frame->m_hWnd, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(GetFocus(), child);
    // One entry per message shows that each was handed on once and in order.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYDOWN, WM_CANCELMODE}));
}

TEST_F(FrameTest, ClientKeepsItsChildWhileAModalDialogHasDisabledTheFrame) {
    ASSERT_TRUE(MakeFrame());
    ShowWindow(frame->m_hWnd, SW_SHOW);  // only shown children take turns
    HWND client = frame->m_hWndMDIClient;
    EXPECT_EQ(GetDlgCtrlID(client), 0xE900);
    EXPECT_TRUE(GetWindowLongA(client, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    HWND first = MakeChild();
    HWND second = MakeChild();
    ASSERT_EQ(Active(), second);
    // No dialog kit is installed yet, so the frame's own disabled state decides.
    EnableWindow(frame->m_hWnd, FALSE);
    SendMessageA(client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), second) << "refused while the frame is disabled";
    EnableWindow(frame->m_hWnd, TRUE);
    SendMessageA(client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), first);
    // With a dialog kit installed, the kit decides whatever the frame's state.
    struct Kit : app::DialogKitServices {
        // Records which window the question was about and answers with the flag the test has set.
        bool AllowMdiNext(HWND asked) override {
            clients.push_back(asked);
            return allow;
        }
        bool allow = false;
        std::vector<HWND> clients;
    } kit;
    app::InstallNeighbours({nullptr, nullptr, &kit, nullptr, nullptr, nullptr, nullptr});
    // The frame is enabled here, so the refusal can only come from the kit.
    SendMessageA(client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), first) << "refused by the kit";
    EnableWindow(frame->m_hWnd, FALSE);
    kit.allow = true;
    SendMessageA(client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), second) << "allowed by the kit while a plain modal dialog disabled the frame";
    // Two entries for two requests: the kit is asked once for each, with the client's handle. The
    // earlier requests came before it was installed.
    EXPECT_EQ(kit.clients, (std::vector<HWND>{client, client}));
    app::InstallNeighbours({});
    // Enabled again after the kit is gone, so the frame is destroyed in its usual state.
    EnableWindow(frame->m_hWnd, TRUE);
    // Destroyed, the frame gives the client its own procedure back first.
    frame->DestroyWindow();
    frame = nullptr;
}

TEST_F(FrameTest, TheFrameShowsTheWaitCursorOverItselfWhileTheProgramIsBusy) {
    ASSERT_TRUE(MakeFrame());
    struct Busy : app::DialogKitServices {
        bool AppIsBusy() override { return busy; }
        bool busy = false;
    } kit;
    app::InstallNeighbours({nullptr, nullptr, &kit, nullptr, nullptr, nullptr, nullptr});
    HWND child = MakeChild();
    ASSERT_TRUE(child);
    // Loading a system cursor gives the shared handle, so comparing handles is enough to recognise
    // it.
    const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    auto cursorOver = [&](HWND under) {
        // The cursor is cleared before each question; otherwise the wait cursor of one call could
        // be mistaken for the answer to the next.
        SetCursor(nullptr);
        // wParam is the window under the pointer, and it alone changes between the calls; the hit
        // code and mouse message in lParam stay the same.
        SendMessageA(frame->m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCAPTION, WM_MOUSEMOVE));
        return GetCursor();
    };
    EXPECT_NE(cursorOver(frame->m_hWnd), wait) << "not busy";
    kit.busy = true;
    EXPECT_EQ(cursorOver(frame->m_hWnd), wait);
    EXPECT_NE(cursorOver(child), wait) << "a document window's own cursor is its own";
    app::InstallNeighbours({});
}

// Activated again while the focus lies elsewhere (one of its tool windows,
// another program), the frame gives the focus back to the view of the
// active document window; its caption stays active while its own pop-up
// is, not while another program's window is.
TEST_F(FrameTest, ReactivationFocusesTheActiveViewAndOwnPopupsKeepTheCaptionActive) {
    PaneViews views;
    app::InstallNeighbours({&views, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    ASSERT_TRUE(MakeFrame());
    ShowWindow(frame->m_hWnd, SW_SHOW);
    SetActiveWindow(frame->m_hWnd);
    HWND viewChild = MakeChild();
    views.pane = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, viewChild,
                                 reinterpret_cast<HMENU>(666), nullptr, nullptr);
    ASSERT_TRUE(viewChild && views.pane);
    app::CFrame::SetViewActivator(nullptr);
    // For a pop-up the parent argument names its owner. That ownership is what makes this one of
    // the frame's own pop-ups, whereas `stranger` below has none.
    HWND tool = CreateWindowExA(0, "STATIC", "tool", WS_POPUP | WS_CAPTION | WS_VISIBLE, 700, 500, 120, 80,
                                frame->m_hWnd, nullptr, nullptr, nullptr);
    HWND stranger = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_CAPTION | WS_VISIBLE, 700, 620, 120, 80,
                                    nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tool && stranger);
    // Reads the caption's state from the painted picture. Pumping first lets a pending repaint
    // happen; a missing picture gives CLR_INVALID, which equals neither caption colour.
    auto captionColour = [&] {
        platform::PumpPendingMessages();
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!platform::GetWindowImage(frame->m_hWnd, pixels, width, height)) return CLR_INVALID;
        // Mid-caption: clear of the title at its left and the caption mark
        // before its buttons.
        const uint32_t p = pixels[static_cast<size_t>(10 * width + width / 2)];
        // The picture keeps red in the high byte of its 24 colour bits, a COLORREF in the low one,
        // so the parts are taken out and put together again in the other order.
        return static_cast<COLORREF>(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    };
    const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION), inactive = GetSysColor(COLOR_INACTIVECAPTION);
    // If the two system colours were equal, the checks below could not tell the states apart.
    ASSERT_NE(active, inactive);
    EXPECT_EQ(captionColour(), active);

    SetActiveWindow(tool);
    EXPECT_EQ(GetFocus(), tool);
    EXPECT_EQ(captionColour(), active) << "the frame's own pop-up keeps its caption active";
    // The focus was on the tool window, outside the documents, so activation has to move it to the
    // pane and make that view current.
    SetActiveWindow(frame->m_hWnd);
    EXPECT_EQ(GetFocus(), views.pane) << "the focus goes back to the active document's view";
    EXPECT_EQ(app::CurrentView().window, views.pane);

    SetActiveWindow(stranger);
    EXPECT_EQ(captionColour(), inactive);
    SetActiveWindow(frame->m_hWnd);
    EXPECT_EQ(captionColour(), active);
    DestroyWindow(tool);
    DestroyWindow(stranger);
    // The view context refers to the pane and the state block of `views`; it is released before
    // both disappear.
    app::ViewMakeCurrent(nullptr);
    app::InstallNeighbours({});
}

// The palette is realised, in the current view's pane, when the frame comes
// to the front and, in the background, when another program changed the
// system palette; a change made by the frame or its windows is not answered.
TEST_F(FrameTest, ThePaletteIsRealisedOnlyForOtherWindowsChanges) {
    ASSERT_TRUE(MakeFrame());
    struct PaletteViews : app::ViewsServices {
        HPALETTE ProgramPalette() override {
            // Counts how often the frame asks for the palette; zero means that a change was
            // ignored before any palette work began.
            ++asked;
            return palette;
        }
        HPALETTE palette = nullptr;
        int asked = 0;
    } views;
    app::InstallNeighbours({&views, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    EXPECT_EQ(SendMessageA(frame->m_hWnd, WM_QUERYNEWPALETTE, 0, 0), FALSE) << "no palette yet";
    // LOGPALETTE has room for one entry only, so the second is placed directly behind it. The
    // count of 2 in the header makes CreatePalette read on into `more`.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } colours{{0x300, 2, {{255, 0, 0, 0}}}, {{0, 0, 255, 0}}};
    views.palette = CreatePalette(&colours.head);
    ASSERT_TRUE(views.palette);
    // A palette alone is not enough: with no current view window there is nothing to realise it
    // in, and the answer is still FALSE.
    EXPECT_EQ(SendMessageA(frame->m_hWnd, WM_QUERYNEWPALETTE, 0, 0), FALSE) << "no view shows it";
    HWND child = MakeChild();
    app::CurrentView().window = child;
    EXPECT_EQ(SendMessageA(frame->m_hWnd, WM_QUERYNEWPALETTE, 0, 0), TRUE) << "the current view's pane takes it";
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The queries above have raised the count, so it starts again from zero here.
    views.asked = 0;
    // wParam names the window that made the change. The frame, a document window and the MDI
    // client all belong to the frame, and answering their changes could set off a chain of further
    // changes.
    for (HWND changer : {frame->m_hWnd, child, frame->m_hWndMDIClient})
        SendMessageA(frame->m_hWnd, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(changer), 0);
    EXPECT_EQ(views.asked, 0);
    SendMessageA(frame->m_hWnd, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(other), 0);
    EXPECT_EQ(views.asked, 1);
    // The context must not keep the child's handle once the test is over.
    app::CurrentView().window = nullptr;
    DestroyWindow(other);
    DeleteObject(views.palette);
    app::InstallNeighbours({});
}

// A maximised document window lends the menu bar its icon; a double click
// on it closes that view (the second click of a double click on the bar
// reaches the frame as WM_NCLBUTTONDBLCLK).
TEST_F(FrameTest, ADoubleClickOnAMaximisedDocumentsIconInTheBarClosesTheView) {
    ASSERT_TRUE(MakeFrame());
    ShowWindow(frame->m_hWnd, SW_SHOW);
    HWND child = MakeChild();
    ASSERT_TRUE(child);
    HMENU bar = GetMenu(frame->m_hWnd);
    ASSERT_TRUE(bar);
    // The middle of a bar item in screen coordinates, packed as a non-client mouse message carries
    // its point.
    auto centre = [&](int item) {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(frame->m_hWnd, bar, static_cast<UINT>(item), &r));
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    // HTMENU is the hit code for the menu bar, so the message arrives as a real double click there
    // would send it.
    auto doubleClick = [&](LPARAM at) { SendMessageA(frame->m_hWnd, WM_NCLBUTTONDBLCLK, HTMENU, at); };
    doubleClick(centre(0));
    EXPECT_TRUE(commands.commands.empty()) << "not maximised: item 0 is a menu";

    SendMessageA(frame->m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
    // The icon is put in as a bitmap item at position 0 and moves the menus one place on, so item
    // 1 is now the first menu title. If it were missing, the two clicks below would test something
    // else.
    ASSERT_TRUE(GetMenuState(bar, 0, MF_BYPOSITION) & MF_BITMAP) << "the document's icon leads the bar";
    doubleClick(centre(1));
    EXPECT_TRUE(commands.commands.empty()) << "a double click on a menu title";
    doubleClick(centre(0));
    EXPECT_EQ(commands.commands, std::vector<UINT>{CMD_FILE_CLOSE});
}

TEST(FramePlacement, TheDefaultIsThreeQuartersOfTheScreenCentred) {
    // Three quarters of 1280 by 800 is 960 by 600. The margins are (1280 - 960) / 2 = 160 and (800
    // - 600) / 2 = 100, so the right edge is 160 + 960 = 1120 and the bottom edge 100 + 600 = 700.
    const RECT r = app::DefaultPlacement(RECT{0, 0, 1280, 800});
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 1120);
    EXPECT_EQ(r.bottom, 700);
}

TEST(FramePlacement, UsableRectangles) {
    const RECT screen{0, 0, 1024, 768};
    // Empty and reversed rectangles are refused. A left edge of -200 passes because 100 columns
    // are still on the screen, while a left edge of 1000 leaves just 24 and fails. A top edge of
    // -50 fails because the caption would be out of reach, and one of 740 leaves 28 rows and fails
    // too.
    struct Case {
        RECT stored;
        bool usable;
    } cases[] = {
        {{0, 0, 0, 0}, false},          {{10, 10, 10, 300}, false},   {{100, 100, 50, 300}, false},
        {{100, 80, 600, 480}, true},    {{-200, 0, 100, 300}, true},  {{1000, 0, 1600, 300}, false},
        {{100, -50, 600, 400}, false},  {{100, 740, 600, 900}, false}, {{-2000, -2000, -1000, -1000}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::UsablePlacement(c.stored, screen).has_value(), c.usable)
            << c.stored.left << "," << c.stored.top << "," << c.stored.right << "," << c.stored.bottom;
}

}  // namespace
