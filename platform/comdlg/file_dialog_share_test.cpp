// The open dialog and files another handle holds open without sharing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/display.h"
#include "platform/win_commdlg.h"
#include "platform/win_error.h"
#include "platform/win_files.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogStep;

// Checks what the open dialog does when the chosen file is held open by a handle that shares it
// with no one. One table-driven test holds locked.txt, queues the dialog's steps and the message
// box's answer, then calls GetOpenFileNameA, which plays them. The two hooks stand for the two
// ways a program is asked about the conflict; they reply with gAnswer and record the question in
// gAsked and gAskedAbout. These globals are shared by the hooks and the test, so they are set
// again before each case.
constexpr int kShareName = 1152;

enum class ShareHook { None, Classic, Explorer };

LRESULT gAnswer = 0;
int gAsked = 0;
std::string gAskedAbout;

// The old style hook hears of the conflict through a message registered by name, so the number has
// to be looked up at run time and cannot be a case label. The path arrives in lp, and the return
// value itself is the answer.
UINT_PTR CALLBACK ClassicHook(HWND, UINT message, WPARAM, LPARAM lp) {
    if (message != RegisterWindowMessageA(SHAREVISTRINGA)) return 0;
    ++gAsked;
    gAskedAbout = reinterpret_cast<const char*>(lp);
    return static_cast<UINT_PTR>(gAnswer);
}

// The Explorer style hook gets the same question as a WM_NOTIFY. Its answer goes into
// DWLP_MSGRESULT, and TRUE only says that the notification was handled; returning gAnswer directly
// would not deliver it.
UINT_PTR CALLBACK ShareExplorerHook(HWND child, UINT message, WPARAM, LPARAM lp) {
    if (message != WM_NOTIFY) return 0;
    auto* note = reinterpret_cast<OFNOTIFYA*>(lp);
    if (note->hdr.code != CDN_SHAREVIOLATION) return 0;
    ++gAsked;
    gAskedAbout = note->pszFile ? note->pszFile : "";
    SetWindowLongPtrA(child, DWLP_MSGRESULT, gAnswer);
    return TRUE;
}

class FileShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/comdlg_share_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        for (const char* name : {"locked.txt", "free.txt"}) std::ofstream(folder + "/" + name) << "x";
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
        fs::remove_all(folder);
    }
    std::string folder;
};

TEST_F(FileShareTest, HeldFileIsRefusedUnlessTheFlagsOrTheHookAcceptIt) {
    // The steps try locked.txt first and free.txt second, so `chosen` tells whether the first was
    // accepted. With OFN_SHAREWARN the box appears and free.txt comes back; with
    // OFN_SHAREFALLTHROUGH the dialog ends at the first OK with locked.txt.
    struct Case {
        const char* name;
        DWORD flags;
        ShareHook hook;
        LRESULT answer;
        bool locked;
        bool asked;
        bool warned;
        const char* chosen;  // the file the dialog returns
    } cases[] = {
        {"no hook: warned, another file chosen", 0, ShareHook::None, 0, true, false, true, "free.txt"},
        {"share aware: taken as it is", OFN_SHAREAWARE, ShareHook::None, 0, true, false, false, "locked.txt"},
        {"share aware: hook not asked", OFN_SHAREAWARE, ShareHook::Classic, OFN_SHARENOWARN, true, false, false, "locked.txt"},
        {"not held: nothing asked", 0, ShareHook::Classic, OFN_SHARENOWARN, false, false, false, "locked.txt"},
        {"classic hook: warn", 0, ShareHook::Classic, OFN_SHAREWARN, true, true, true, "free.txt"},
        {"classic hook: refuse quietly", 0, ShareHook::Classic, OFN_SHARENOWARN, true, true, false, "free.txt"},
        {"classic hook: fall through", 0, ShareHook::Classic, OFN_SHAREFALLTHROUGH, true, true, false, "locked.txt"},
        {"explorer hook: warn", OFN_EXPLORER, ShareHook::Explorer, OFN_SHAREWARN, true, true, true, "free.txt"},
        {"explorer hook: refuse quietly", OFN_EXPLORER, ShareHook::Explorer, OFN_SHARENOWARN, true, true, false, "free.txt"},
        {"explorer hook: fall through", OFN_EXPLORER, ShareHook::Explorer, OFN_SHAREFALLTHROUGH, true, true, false, "locked.txt"},
        {"explorer, share aware", OFN_EXPLORER | OFN_SHAREAWARE, ShareHook::Explorer, OFN_SHARENOWARN, true, false, false, "locked.txt"},
    };
    const std::string locked = folder + "/locked.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.locked) {
            // A share mode of 0 makes a later open of this file fail with a sharing violation for
            // as long as the handle lives, so it is taken before the dialog runs.
            holder = CreateFileA(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        gAnswer = c.answer;
        gAsked = 0;
        gAskedAbout.clear();
        std::string warning;
        // A case that accepts locked.txt leaves the steps for free.txt unused; they must not reach
        // the next case's dialog.
        platform::ClearDialogAnswers();
        // The text is copied before OK closes the box. `warning` stays empty when no box opens,
        // which is how a quiet refusal is told from a warning.
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND box) {
                                                           char text[512] = "";
                                                           GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                                                           warning = text;
                                                       }),
                                                       DialogStep::Press(IDOK)});
        platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(kShareName, "locked.txt"), DialogStep::Press(IDOK),
                                             DialogStep::SetText(kShareName, "free.txt"), DialogStep::Press(IDOK)});
        char file[MAX_PATH] = "";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = folder.c_str();
        ofn.Flags = c.flags | OFN_FILEMUSTEXIST;
        if (c.hook != ShareHook::None) {
            ofn.Flags |= OFN_ENABLEHOOK;
            ofn.lpfnHook = c.hook == ShareHook::Classic ? ClassicHook : ShareExplorerHook;
        }
        EXPECT_TRUE(GetOpenFileNameA(&ofn));
        EXPECT_EQ(std::string(file), folder + "/" + c.chosen);
        // One question at most: free.txt is not held, so choosing it after a refusal asks nothing
        // more.
        EXPECT_EQ(gAsked, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(gAskedAbout, locked);
        }
        EXPECT_EQ(!warning.empty(), c.warned);
        if (c.warned) {
            EXPECT_NE(warning.find("locked.txt"), std::string::npos) << warning;
            EXPECT_NE(warning.find("in use"), std::string::npos) << warning;
        }
        // The next case opens locked.txt with no sharing again, or expects it to be free; a handle
        // left open here would break either.
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    }
}

}  // namespace
