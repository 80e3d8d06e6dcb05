// The Field Names dialog of the engine's language bundle, answered through
// the platform's scripted dialogs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "builtin/field_names_dialog.h"
#include "core/engine_internal.h"
#include "platform/display.h"
#include "platform/win_module.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

// The dialog is compiled into this test; the engine state it reads is this one.
namespace qengine {
// A single function-local instance, so the owner callback and language library that the fixture
// stores here are what the dialog code reads back.
EngineState& Engine() {
    static EngineState state;
    return state;
}
}  // namespace qengine

namespace {

using platform::DialogStep;

constexpr int kDialog = 26394;
constexpr int kFirstRowBox = 100;
constexpr int kHelpButton = 11;
// Control id of the frame's child window. The Help test expects it in the low word of the posted
// command, with the dialog's number in the high word.
constexpr int kHelpChild = 2007;

HWND g_frame = nullptr;
// Every WM_COMMAND that reaches FrameProc, in order of arrival; TearDown empties it so that one
// test's commands are not counted in the next.
std::vector<std::pair<WPARAM, LPARAM>> g_commands;

LRESULT CALLBACK FrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) g_commands.push_back({wp, lp});
    return DefWindowProcA(w, m, wp, lp);
}

HWND OwnerWindow() { return g_frame; }

// The window, its child and the language library are made once for the suite and shared by the
// tests; scripted answers and recorded commands are dropped after each test.
class FieldNamesDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        WNDCLASSA wc{};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "VellomarWClass";
        ASSERT_NE(RegisterClassA(&wc), 0);
        g_frame = CreateWindowExA(0, "VellomarWClass", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(g_frame, nullptr);
        // For a WS_CHILD window the menu argument carries the control id, hence the cast of
        // kHelpChild.
        child_ = CreateWindowExA(0, "VellomarWClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, g_frame,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kHelpChild)), nullptr, nullptr);
        qengine::Engine().host.ownerWindow = OwnerWindow;
        qengine::Engine().languageLibrary = LoadLibraryA("QENGRSEN.DLL");
        ASSERT_NE(qengine::Engine().languageLibrary, nullptr);
    }
    static void TearDownTestSuite() {
        FreeLibrary(qengine::Engine().languageLibrary);
        platform::ResetWindowManager();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        g_commands.clear();
    }

    static int ask_(uint32_t* answer) { return qengine::AskFieldNames(answer); }
    static HWND child_;
};
HWND FieldNamesDialog::child_ = nullptr;

TEST_F(FieldNamesDialog, StartsCheckedAndOkTakesTheBox) {
    for (UINT state : {BST_CHECKED, BST_UNCHECKED}) {
        // 99 is no button state, so the check below fails if the scripted step never runs. That
        // step comes first because the next one changes the box.
        UINT startedAs = 99;
        platform::AnswerDialog(kDialog, {DialogStep::Run([&](HWND d) { startedAs = IsDlgButtonChecked(d, kFirstRowBox); }),
                                         DialogStep::Check(kFirstRowBox, state), DialogStep::Press(IDOK)});
        // 77 is neither 0 nor 1, which shows that OK really stored an answer.
        uint32_t answer = 77;
        EXPECT_EQ(ask_(&answer), 0);
        EXPECT_EQ(startedAs, static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(answer, state == BST_CHECKED ? 1u : 0u);
    }
    const std::vector<std::string> shown = platform::DialogsShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "#26394");
}

TEST_F(FieldNamesDialog, CancelAndRefusal) {
    // The box is cleared before Cancel, so an answer stored by mistake would be 0 and not the 77
    // expected below.
    platform::AnswerDialog(kDialog, {DialogStep::Check(kFirstRowBox, BST_UNCHECKED), DialogStep::Press(IDCANCEL)});
    uint32_t answer = 77;
    EXPECT_EQ(ask_(&answer), -999);
    EXPECT_EQ(answer, 77u) << "nothing stored when cancelled";
    platform::RefuseDialog(kDialog);
    EXPECT_EQ(ask_(&answer), -1000);
}

TEST_F(FieldNamesDialog, HelpPostsToTheFrameAndTheDialogStaysOpen) {
    // The steps after Help work only while the dialog is still open; the answer 0 proves that the
    // unchecking and OK took effect.
    platform::AnswerDialog(kDialog, {DialogStep::Press(kHelpButton), DialogStep::Check(kFirstRowBox, BST_UNCHECKED),
                                     DialogStep::Press(IDOK)});
    uint32_t answer = 77;
    EXPECT_EQ(ask_(&answer), 0);
    EXPECT_EQ(answer, 0u);
    // The help command is posted, not sent, so it reaches FrameProc only once the queue is pumped.
    platform::PumpPendingMessages();
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(LOWORD(g_commands[0].first), kHelpChild);
    EXPECT_EQ(HIWORD(g_commands[0].first), kDialog);
    EXPECT_EQ(g_commands[0].second, reinterpret_cast<LPARAM>(child_));
}

}  // namespace
