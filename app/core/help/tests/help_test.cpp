// Help requests: the secondary window of a context, the help owner told
// before each request, the error mode kept, the context help of the active
// window, and the dispatcher's help commands reaching the help engine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "frame_fixture.h"
#include "help.h"
#include "main_frame.h"
#include "platform/qrhlpn31.h"
#include "platform/win_files.h"
#include "platform/win_help.h"
#include "platform/win_module.h"
#include "shared_components.h"
#include "startup_state.h"

namespace {

using platform::DialogStep;

// A window that answers the help query (1997) as a test tells it.
LRESULT answer = 0;
// The default procedure returns 0 for messages it does not know, which AppContextHelp takes as no
// answer; this window lets a test give a chosen one.
LRESULT CALLBACK AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 1997) return answer;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each test a frame, a help file in the fixture's root folder, the help switch turned on,
// and a record of the message ids shown.
class HelpTest : public commands_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // checked here before its results are used.
        if (HasFatalFailure()) return;
        const char* build = getenv("VLMR_BUILD_DIR");
        app::SetSharedComponentFolder((std::string(build ? build : "..") + "/lib/vellomar").c_str());
        // The slash is needed because the help file's name is appended directly to this folder.
        app::HelpSetFolder((root + "/").c_str());
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before any request looks for it.
        std::ofstream(root + "/QV1N60EN.HLP") << "help";
        // Bit value 2 is the one HelpAvailable tests.
        app::Startup().machineSwitches = 2;
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { messages.push_back(id); });
        // Both message boxes get a scripted OK, so a message raised by a request does not wait for
        // a user.
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP}) platform::AnswerDialog(box, {DialogStep::Press(IDOK)});
        ASSERT_TRUE(MakeFrame());
        // Drops whatever was recorded while the frame was made, so each test counts its own
        // requests only.
        platform::TakeHelpRequests();
    }
    void TearDown() override {
        if (asking) DestroyWindow(asking);
        // Null puts the component folder and the help folder back to their defaults for the tests
        // that follow.
        app::SetSharedComponentFolder(nullptr);
        app::HelpSetFolder(nullptr);
        FrameFixture::TearDown();
    }
    // An active top-level window with a title that answers the help query.
    HWND Asking(const char* title, LRESULT reply) {
        // A window class can be registered once per process under one name, while the fixture is
        // made anew for each test, hence the static flag.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA cls{};
            cls.lpfnWndProc = &AnsweringProc;
            cls.hInstance = GetModuleHandleA(nullptr);
            cls.lpszClassName = "HelpAsking";
            RegisterClassA(&cls);
            registered = true;
        }
        if (asking) DestroyWindow(asking);
        // Set before the window exists, so the reply is in place for the first query. The previous
        // asking window is gone by then, leaving one at a time.
        answer = reply;
        asking = CreateWindowExA(0, "HelpAsking", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        // AppContextHelp finds its window through GetActiveWindow, so the new window must be the
        // active one.
        SetActiveWindow(asking);
        return asking;
    }
    std::vector<int> messages;
    HWND asking = nullptr;
};

// The first four contexts are marked for "Steps" in the table. 99999 and 0 show the fallback,
// which "Overview" also serves.
TEST_F(HelpTest, ContextsOpenInTheirWindowsAndUnknownOnesInOverview) {
    struct Case {
        uintptr_t context;
        const char* window;
    } cases[] = {
        {1000, "Steps"}, {4902, "Steps"}, {32720, "Steps"}, {333339, "Steps"},
        {1501, "Overview"}, {2504, "Overview"}, {99999, "Overview"}, {0, "Overview"},
    };
    // Each context is checked twice: by the lookup alone, then by the request that arrives. The
    // single request expected per pass relies on TakeHelpRequests emptying its record.
    for (const Case& c : cases) {
        EXPECT_STREQ(app::HelpWindowForContext(c.context), c.window) << c.context;
        EXPECT_EQ(app::AppShowHelp(HELP_CONTEXT, c.context), 1) << c.context;
        const auto requests = platform::TakeHelpRequests();
        ASSERT_EQ(requests.size(), 1u) << c.context;
        // AppShowHelp sends file and window joined by ">"; the recorded request holds them apart,
        // so each half is compared alone.
        EXPECT_EQ(requests[0].window, c.window);
        EXPECT_EQ(requests[0].file, root + "/QV1N60EN.HLP");
        EXPECT_EQ(requests[0].data, c.context);
        EXPECT_EQ(requests[0].owner, frameWindow);
    }
    // The help owner was told who owns the file.
    HMODULE owner = GetModuleHandleA("qrhlpn31.dll");
    // GetModuleHandleA loads nothing, so a handle here shows that the requests above loaded the
    // component.
    ASSERT_NE(owner, nullptr);
    auto ownerOf = reinterpret_cast<QrHlpOwnerOfFileFn>(GetProcAddress(owner, "OwnerOfFile"));
    ASSERT_NE(ownerOf, nullptr);
    EXPECT_EQ(ownerOf((root + "/QV1N60EN.HLP").c_str()), frameWindow);
    EXPECT_TRUE(messages.empty());
}

TEST_F(HelpTest, SomeDataAsksForNoHelpAndAMissingFileIsSaidOnce) {
    // Returns 1, the same as a shown page, yet no request may reach the engine.
    EXPECT_EQ(app::AppShowHelp(HELP_CONTEXT, 32764), 1);
    EXPECT_EQ(app::AppShowHelp(HELP_CONTEXT, 26379), 1);
    EXPECT_TRUE(platform::TakeHelpRequests().empty());
    std::filesystem::remove(root + "/QV1N60EN.HLP");
    EXPECT_EQ(app::AppShowHelp(HELP_CONTEXT, 1000), 0);
    // Comparing the whole vector also proves that the message came just once, and that the two
    // calls before it showed none.
    EXPECT_EQ(messages, std::vector<int>{33276});
}

TEST_F(HelpTest, QuittingLeavesTheErrorModeAsItWas) {
    // SetErrorMode returns the mode it replaces. This call plants a mode that AppShowHelp does not
    // use itself; the later call reads it back and restores the first one in the same step.
    const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    app::AppShowHelp(HELP_QUIT, 0);
    EXPECT_EQ(SetErrorMode(before), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
    const auto requests = platform::TakeHelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_QUIT));
}

// The cases walk through the branches of AppContextHelp. Reply 0xFFFF wins over command 5000;
// 32608 is exchanged for 32693; reply 0 lets command 4321 through; reply 1 with no command goes on
// to the title, and "Sales" matches none, so the finder opens. "Find" and "Browse for Folder" give
// no request.
TEST_F(HelpTest, TheActiveWindowsAnswerChoosesTheHelp) {
    struct Case {
        const char* title;
        LRESULT reply;
        UINT commandId;
        bool shown;
        UINT command;
        uintptr_t data;
    } cases[] = {
        {"Sales", 0xFFFF, 5000, true, HELP_FINDER, 0},        // the finder, whatever the command
        {"Sales", 2504, 0, true, HELP_CONTEXT, 2504},
        {"Sales", 32608, 0, true, HELP_CONTEXT, 32693},
        {"Sales", 0, 4321, true, HELP_CONTEXT, 4321},
        {"Sales", 1, 0, true, HELP_FINDER, 0},
        {"Open", 0, 32478, true, HELP_CONTEXT, 32469},
        {"Find", 0, 0, false, 0, 0},
        {"Browse for Folder", 0, 0, false, 0, 0},
        {"Check Spelling", 0, 0, true, HELP_CONTEXT, 333336},
        {"Insert Object", 0, 0, true, HELP_CONTEXT, 333334},
    };
    for (const Case& c : cases) {
        // A fresh window per case, so neither title nor reply carries over.
        Asking(c.title, c.reply);
        app::AppContextHelp(c.commandId);
        const auto requests = platform::TakeHelpRequests();
        ASSERT_EQ(requests.size(), c.shown ? 1u : 0u) << c.title << " " << c.reply;
        if (!c.shown) continue;
        EXPECT_EQ(requests[0].command, c.command) << c.title << " " << c.reply;
        EXPECT_EQ(requests[0].data, c.data) << c.title << " " << c.reply;
    }
}

TEST_F(HelpTest, WithoutTheHelpSwitchHelpIsRefused) {
    // Bit 1 is set and bit 2 is not: the switches are not zero, yet help counts as absent.
    app::Startup().machineSwitches = 1;
    // Reply 2504 would open a context if help were available, so the empty record comes from the
    // switch alone.
    Asking("Sales", 2504);
    app::AppContextHelp(0);
    EXPECT_TRUE(platform::TakeHelpRequests().empty());
    EXPECT_EQ(messages, std::vector<int>{55675});
}

TEST_F(HelpTest, AnOpenOleDialogGetsTheRequestInstead) {
    // Sends the frame the registered entry message, which marks an OLE dialog as open. If the id
    // has not been stored yet it is registered and stored first, so the frame and this test use
    // the same number.
    SendMessageA(frameWindow, app::AppMessages().oleDialogEntry ? app::AppMessages().oleDialogEntry
                                                                 : (app::AppMessages().oleDialogEntry =
                                                                        RegisterWindowMessageA("OLEUI_MSG_DIALOGENTRY")),
                 0, 0);
    Asking("Sales", 2504);
    app::AppContextHelp(0);
    EXPECT_TRUE(platform::TakeHelpRequests().empty());
    MSG msg;
    // AppContextHelp posts the message instead of sending it, so it is still waiting in the
    // frame's queue. The filter lets only that one message through.
    EXPECT_TRUE(PeekMessageA(&msg, frameWindow, RegisterWindowMessageA("OLEUI_MSG_HELP"),
                             RegisterWindowMessageA("OLEUI_MSG_HELP"), PM_REMOVE));
}

// Opens nothing; the command path needs an opener, but the help commands do not depend on a
// document.
HWND NoOpener(const char*, UINT) { return nullptr; }

TEST_F(HelpTest, TheHelpCommandsReachTheHelpEngine) {
    app::ProgramCommandPath path(&NoOpener);
    app::InstallCommandPath(&path);
    app::InstallHelp();
    struct Case {
        UINT id;
        UINT command;
        uintptr_t data;
    } cases[] = {{1995, HELP_FINDER, 0}, {1996, HELP_CONTEXT, 1501}, {2001, HELP_CONTEXT, 12001},
                 {2004, HELP_CONTEXT, 12522}, {2000, HELP_PARTIALKEY, 0}};
    for (const Case& c : cases) {
        Command(c.id);
        const auto requests = platform::TakeHelpRequests();
        ASSERT_EQ(requests.size(), 1u) << c.id;
        EXPECT_EQ(requests[0].command, c.command) << c.id;
        // For the key search the data is the address of the empty string that AppShowHelp puts in
        // place of 0, so the key's text is compared and not the number.
        if (c.command != HELP_PARTIALKEY) EXPECT_EQ(requests[0].data, c.data) << c.id;
        else EXPECT_EQ(requests[0].key, "") << c.id;
    }
    // The frame ends the help engine when it goes.
    DestroyFrame();
    const auto quits = platform::TakeHelpRequests();
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_EQ(quits[0].command, static_cast<UINT>(HELP_QUIT));
    // Context help works through the main window, so a new frame is needed after the one above was
    // destroyed.
    ASSERT_TRUE(MakeFrame());
    // Context help asks the active window.
    Asking("Sales", 2508);
    // Command 2007 goes through the dispatcher to AppContextHelp, and the window's reply 2508
    // takes precedence over the command's own id.
    Command(2007);
    const auto requests = platform::TakeHelpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data, 2508u);
}

}  // namespace
