// The floating stop dialog: off the desktop at -9999 yet stopped by
// Escape and its moves not stored, nesting under the current modeless
// window; the number entry refusing 0 and numbers above its
// maximum.
#include "dialog_fixture.h"

#include "dialog_runners.h"

#include "loop_services.h"
#include "message_box.h"
#include "preferences.h"
#include "progress_dialog.h"
#include "stop_dialog.h"
#include "VLMRES_ids.h"

namespace {

// The number entry runs for real (answered by steps); message boxes are
// taken as read.
class MessageBoxesAnswered : public app::DialogKitServices {
public:
    // Just the two number-entry templates open a real dialog. Any other template returns IDOK at
    // once, so the message shown for a refused number cannot block the test waiting for a click.
    INT_PTR DlgBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) override {
        if (templateId == VPRG_GOTO_RECORD || templateId == VPRG_GOTO_PAGE)
            return ::DlgBoxParam(instance, MAKEINTRESOURCE(templateId), owner, proc, param);
        return IDOK;
    }
};

class StopDialog : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        // Takes a copy of the installed services and swaps one pointer, so the other services stay
        // as the fixture set them up.
        app::Neighbours n = app::Neighbour();
        n.dialogs = &boxes;
        app::InstallNeighbours(n);
        main = CreateWindowExA(0, "STATIC", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                               nullptr, nullptr);
        app::App().mainWindow = main;
        // The observer captures this, so TearDown has to clear it before the fixture object goes
        // away.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { messages.push_back(id); });
    }
    void TearDown() override {
        while (DlgCurrentModeless()) DlgFloatClose();
        app::SetMessageObserver(nullptr);
        app::AppSettingsClose();
        DialogKitTest::TearDown();
    }
    MessageBoxesAnswered boxes;
    HWND main = nullptr;
    std::vector<int> messages;
};

TEST_F(StopDialog, OffTheDesktopEscapeStillStopsAndNoMoveIsStored) {
    // Preferences hold DWORDs: -9999 is stored as 0xFFFFD8F1, and the checks below cast it back to
    // int.
    app::PrefSetInt(VPRG_STR_STOP_X, static_cast<DWORD>(-9999));
    // Y starts at an ordinary 40, so reading back -9999 after the open proves that opening rewrote
    // it.
    app::PrefSetInt(VPRG_STR_STOP_Y, 40);
    ASSERT_EQ(DlgFloatOpen(VPRG_STOP_DIALOG, nullptr, main), 1);
    HWND dialog = DlgCurrentModeless();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(static_cast<int>(app::GetPreference(VPRG_STR_STOP_Y, 0)), -9999) << "the macro's dialog: both off";
    RECT r{}, desktop{};
    GetWindowRect(dialog, &r);
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_LE(r.right, desktop.left) << "not visible on the desktop";
    EXPECT_FALSE(IsWindowEnabled(main)) << "the owner waits";
    // An ordinary move onto the desktop, which would replace the stored -9999 with 10 if moves
    // were saved in this mode.
    SetWindowPos(dialog, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(static_cast<int>(app::GetPreference(VPRG_STR_STOP_X, 0)), -9999) << "no move is stored";
    EXPECT_EQ(DlgFloatPump(), 1);
    // The key message is built by hand for the focused window and passed straight in, so nothing
    // depends on the message queue.
    MSG escape{GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(DlgIsDialogMessage(&escape));
    // No DlgFloatClose is needed on this path: once the pump has returned 0 the window is
    // destroyed and its owner enabled again.
    EXPECT_EQ(DlgFloatPump(), 0) << "Escape stopped the work";
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(DlgCurrentModeless(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(StopDialog, ASecondDialogWaitsOnTheFirst) {
    ASSERT_EQ(DlgFloatOpen(12345, nullptr, main), 0) << "no template, no other modeless window";
    ASSERT_EQ(DlgFloatOpen(VPRG_STOP_DIALOG, nullptr, main), 1);
    HWND first = DlgCurrentModeless();
    // The caller passes main again, yet the new dialog's parent is the first dialog: an open
    // modeless window takes the place of the requested owner.
    ASSERT_EQ(DlgFloatOpen(VPRG_STOP_DIALOG, nullptr, main), 1);
    HWND second = DlgCurrentModeless();
    EXPECT_NE(second, first);
    EXPECT_EQ(GetParent(second), first);
    EXPECT_FALSE(IsWindowEnabled(first));
    DlgFloatClose();
    EXPECT_EQ(DlgCurrentModeless(), first);
    EXPECT_TRUE(IsWindowEnabled(first));
    DlgFloatClose();
    EXPECT_EQ(DlgCurrentModeless(), nullptr);
}

TEST_F(StopDialog, GoingToARecordRefusesZeroAndNumbersAboveTheCount) {
    using platform::DialogStep;
    // One dialog runs through the whole script with a maximum of 10: 11 is refused, 0 is refused,
    // 10 is accepted. A refusal has to leave the dialog open, or the later steps would have
    // nothing to act on.
    platform::AnswerDialog(VPRG_GOTO_RECORD, {DialogStep::SetText(VPRG_NUMBER_FIELD, "11"), DialogStep::Press(IDOK),
                                              DialogStep::SetText(VPRG_NUMBER_FIELD, "0"), DialogStep::Press(IDOK),
                                              DialogStep::SetText(VPRG_NUMBER_FIELD, "10"), DialogStep::Press(IDOK)});
    EXPECT_EQ(DlgNumberEntry(10, VPRG_GOTO_RECORD), 10);
    EXPECT_EQ(messages, (std::vector<int>{VPRG_MSG_NUMBER_ABOVE, VPRG_MSG_NUMBER_ABOVE}));
    messages.clear();
    platform::AnswerDialog(VPRG_GOTO_PAGE, {DialogStep::SetText(VPRG_NUMBER_FIELD, "0"), DialogStep::Press(IDOK),
                                            DialogStep::Press(IDCANCEL)});
    // With -1 as the maximum, 0 is still refused but with a different message. Cancel then returns
    // 0, which cannot be mistaken for an entry because 0 is never accepted.
    EXPECT_EQ(DlgNumberEntry(-1, VPRG_GOTO_PAGE), 0) << "cancelled";
    EXPECT_EQ(messages, std::vector<int>{VPRG_MSG_NUMBER_NONE});
    // No answer is scripted here, since a maximum of 0 returns before a dialog opens.
    EXPECT_EQ(DlgNumberEntry(0, VPRG_GOTO_RECORD), 0) << "no records: nothing asked";
}

TEST_F(StopDialog, TheNumberEntryIsPaintedAndEscapeCancels) {
    using platform::DialogStep;
    // Starts as TRUE so that the last check fails if the step never runs.
    BOOL paintLeft = TRUE;
    platform::AnswerDialog(VPRG_GOTO_RECORD, {DialogStep::Run([&](HWND dialog) {
                                                  // UpdateWindow delivers a pending WM_PAINT
                                                  // synchronously. GetUpdateRect then returns nonzero
                                                  // if part of the window is still waiting to be
                                                  // painted.
                                                  UpdateWindow(dialog);
                                                  paintLeft = GetUpdateRect(dialog, nullptr, FALSE);
                                              }),
                                              DialogStep::Key(VK_ESCAPE)});
    EXPECT_EQ(DlgNumberEntry(10, VPRG_GOTO_RECORD), 0) << "cancelled";
    EXPECT_FALSE(paintLeft) << "the dialog's paint was never validated: the default processing did not run";
}

}  // namespace
