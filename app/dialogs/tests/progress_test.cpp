// The progress dialog on a fake clock: hidden for the first three seconds
// yet letting messages through every half second, shown after them, stopped
// by Cancel or Escape, nested, placed back onto a smaller desktop, kept
// off the desktop (and the application busy) with the stored -9999, and a
// short bar shown full for 125 ms on closing.
#include "dialog_fixture.h"

#include "gas_gauge.h"
#include "loop_services.h"
#include "platform/win_mdi.h"
#include "preferences.h"
#include "progress_dialog.h"
#include "VLMRES_ids.h"
#include "platform/qrnbc70.h"
#include "platform/win_module.h"
#include "shared_components.h"
#include "status_bar.h"
#include "status_state.h"

namespace {

// Runs the progress dialog on a clock the tests move by hand, so seconds of work pass at once and
// the moments of pumping and showing can be checked exactly. SetUp installs the clock, a modal
// bracket that counts its calls, a main window that counts one test message, and a current view,
// without which no progress opens. The usual course is DlgProgressOpen, DlgProgressSetPhase,
// StepUntil and then DlgProgressClose; opens can nest, and a close ends the innermost. This
// variable is the time in milliseconds that the dialog code sees.
uint64_t fakeNow = 0;
// The sum of the waits the dialog code asked for; a test sets it to 0 to look at a single close.
uint64_t waited = 0;

// The modal bracket as the program's: the main window is disabled inside it.
class DisablingBracket : public app::ScriptHostServices {
public:
    // The old state is noted before disabling, so in a nested progress the inner restore leaves
    // the main window disabled and the outer one enables it.
    void ModalStateSave(app::ModalState* state, int, HWND parent) override {
        state->mainWindowEnabled = parent && IsWindowEnabled(parent);
        if (parent) EnableWindow(parent, FALSE);
        ++entered;
    }
    void ModalStateRestore(app::ModalState* state) override {
        // The count goes up even when there is no main window, so entered and left can still be
        // compared.
        if (HWND main = app::App().mainWindow) EnableWindow(main, state->mainWindowEnabled);
        ++left;
    }
    int entered = 0, left = 0;
};

LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The count is kept in the window's user data, which starts at 0. The message is posted, so it
    // arrives only when the dialog code pumps the queue.
    if (m == WM_APP + 5) SetWindowLongPtrA(w, GWLP_USERDATA, GetWindowLongPtrA(w, GWLP_USERDATA) + 1);
    return DefWindowProcA(w, m, wp, lp);
}

class Progress : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        app::Neighbours n = app::Neighbour();
        n.script = &bracket;
        app::InstallNeighbours(n);
        // Times in the tests therefore lie 1000 above the elapsed time: 3000 on the clock is two
        // seconds of work.
        fakeNow = 1000;
        waited = 0;
        // The wait moves the clock as well as the sum, so time seems to have passed to the caller
        // although the test does not sleep.
        DlgSetProgressClock([] { return fakeNow; }, [](uint64_t ms) {
            waited += ms;
            fakeNow += ms;
        });
        WNDCLASSA wc{};
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = "ProgressTestMain";
        RegisterClassA(&wc);
        main = CreateWindowExA(0, "ProgressTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
        app::App().mainWindow = main;
        view = CreateWindowExA(0, "STATIC", "view", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, main, nullptr, nullptr, nullptr);
        app::CurrentView().window = view;
        app::CurrentView().view = &bracket;  // only tested for presence
    }
    void TearDown() override {
        while (DlgProgressWindow() || DlgProgressShown()) DlgProgressClose();
        // Comes after the loop that closes what a failed test may have left open, so no progress
        // is still using the records.
        DlgProgressReleaseRecords();
        app::SetCurrentModelessDialog(nullptr);
        DlgSetProgressClock(nullptr, nullptr);
        app::CurrentView() = app::CurrentViewContext{};
        app::AppSettingsClose();
        DialogKitTest::TearDown();
    }
    // Steps until the fake clock reaches `until`, 100 ms apart.
    void StepUntil(uint64_t until) {
        while (fakeNow < until) {
            // The clock moves before the step, so the last step sees a time at or just past the
            // limit: from 1000 to 1400 there are four steps, at 1100, 1200, 1300 and 1400.
            fakeNow += 100;
            DlgProgressStep();
        }
    }
    int Dispatched() { return static_cast<int>(GetWindowLongPtrA(main, GWLP_USERDATA)); }

    DisablingBracket bracket;
    HWND main = nullptr, view = nullptr;
};

TEST_F(Progress, TwoSecondsNeverShowTheDialogButLetMessagesThroughEveryHalfSecond) {
    ASSERT_NE(DlgProgressOpen(1), 0u);
    DlgProgressSetPhase(100, 3);
    HWND dialog = DlgProgressWindow();
    ASSERT_NE(dialog, nullptr);
    char text[80];
    GetDlgItemTextA(dialog, VPRG_PHASE_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "Sorting records...");
    // Posted before the first step, so that its arrival marks the first pump.
    PostMessageA(main, WM_APP + 5, 0, 0);
    StepUntil(1400);
    EXPECT_EQ(Dispatched(), 0) << "no pump before half a second";
    StepUntil(1600);
    EXPECT_EQ(Dispatched(), 1) << "pumped after half a second";
    PostMessageA(main, WM_APP + 5, 0, 0);
    // The first pump came at 1500 or 1600, so the next half second is over by 2200.
    StepUntil(2200);
    EXPECT_EQ(Dispatched(), 2);
    StepUntil(3000);
    EXPECT_FALSE(IsWindowVisible(dialog)) << "two seconds of work show nothing";
    EXPECT_FALSE(DlgProgressShown());
    DlgProgressClose();
    EXPECT_EQ(waited, 125u) << "the short bar shows full for 125 ms";
    // The bracket is entered on opening and left on closing even though the dialog never showed.
    EXPECT_EQ(bracket.entered, 1);
    EXPECT_EQ(bracket.left, 1);
    EXPECT_TRUE(IsWindowEnabled(main));
}

// The dialog focuses itself when it is made, hidden as it is: at the end
// the window that had the keyboard has it again, whether the dialog showed
// or not, so menu keys reach the program.
TEST_F(Progress, TheWindowThatHadTheKeyboardHasItAgainAfterTheProgress) {
    SetActiveWindow(main);
    ASSERT_EQ(GetActiveWindow(), main);
    // One round ends before the three seconds and one after them, as both ways of closing must
    // give the keyboard back.
    for (uint64_t work : {1000u, 3200u}) {
        ASSERT_NE(DlgProgressOpen(1), 0u);
        DlgProgressSetPhase(10, 5);
        StepUntil(fakeNow + work);
        EXPECT_EQ(DlgProgressShown(), work > 3000) << work;
        DlgProgressClose();
        EXPECT_EQ(GetActiveWindow(), main) << work << " ms of work";
    }
}

TEST_F(Progress, AfterThreeSecondsTheDialogShowsAndCancelStopsTheNextStep) {
    ASSERT_NE(DlgProgressOpen(2), 0u);
    DlgProgressSetPhase(10, 5);
    // 3200 ms after the open at 1000, just past the three seconds.
    StepUntil(4200);
    HWND dialog = DlgProgressWindow();
    ASSERT_TRUE(DlgProgressShown());
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_EQ(DlgCurrentModeless(), dialog);
    HWND gauge = GetDlgItem(dialog, VPRG_GAUGE);
    EXPECT_EQ(GasGaugeRange(gauge), 20) << "step 10 times two phases";
    // Some 32 steps were made in a phase of 10; the steps beyond ten do not run into the second
    // phase's half of the bar.
    EXPECT_EQ(GasGaugePosition(gauge), 10) << "the first phase is full";
    DlgProgressSetPhase(10, 5);
    // A new scale resizes the whole bar: 4 times two phases gives 8, and the finished first phase
    // stands at 4.
    DlgProgressSetScale(4);
    EXPECT_EQ(GasGaugeRange(gauge), 8);
    EXPECT_EQ(GasGaugePosition(gauge), 4);

    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    // Cancel just notes the wish; the working code learns of it from the 1 its next step returns.
    EXPECT_EQ(DlgProgressStep(), 1);
    EXPECT_FALSE(IsWindow(dialog)) << "stopping takes the dialog down";
    EXPECT_TRUE(IsWindowEnabled(main));
    // Clears the earlier waits so that the next check sees those of this close alone.
    waited = 0;
    DlgProgressClose();
    EXPECT_EQ(waited, 0u) << "a stopped bar is not filled";
    // The close must clear the flag, or the next operation would stop at its first step.
    EXPECT_FALSE(DlgStopFlag());
    EXPECT_EQ(DlgProgressStep(), 0) << "no progress, nothing to stop";
}

TEST_F(Progress, ANestedProgressDisablesTheOuterDialogAndGivesItBack) {
    ASSERT_NE(DlgProgressOpen(1), 0u);
    DlgProgressSetPhase(100, 1);
    StepUntil(4200);
    HWND outer = DlgProgressWindow();
    ASSERT_TRUE(DlgProgressShown());
    ASSERT_NE(DlgProgressOpen(1), 0u);
    DlgProgressSetPhase(100, 2);
    // The inner progress opened at 4200 and has its own three seconds, over at 7200.
    StepUntil(8400);
    HWND inner = DlgProgressWindow();
    ASSERT_NE(inner, outer);
    EXPECT_TRUE(IsWindowVisible(inner));
    EXPECT_FALSE(IsWindowEnabled(outer)) << "the outer dialog waits";
    EXPECT_EQ(DlgCurrentModeless(), inner);
    // Takes away the inner level alone: the outer dialog is enabled and current again, and its
    // progress goes on.
    DlgProgressClose();
    EXPECT_TRUE(IsWindowEnabled(outer));
    EXPECT_EQ(DlgCurrentModeless(), outer);
    EXPECT_EQ(DlgProgressWindow(), outer);
    DlgProgressClose();
    EXPECT_EQ(DlgCurrentModeless(), nullptr);
}

TEST_F(Progress, StoredPlacesBeyondASmallerDesktopArePulledBack) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    app::PrefSetInt(VPRG_STR_PREF_X, static_cast<DWORD>(desktop.right + 500));
    app::PrefSetInt(VPRG_STR_PREF_Y, static_cast<DWORD>(desktop.bottom + 500));
    ASSERT_NE(DlgProgressOpen(1), 0u);
    RECT r{};
    GetWindowRect(DlgProgressWindow(), &r);
    // The right and bottom edges meet those of the desktop, so the dialog is wholly on it: 300
    // wide on a desktop of 1024, it would start at 724.
    EXPECT_EQ(r.right, desktop.right);
    EXPECT_EQ(r.bottom, desktop.bottom);
    EXPECT_EQ(static_cast<LONG>(app::GetPreference(VPRG_STR_PREF_X, 0)), r.left) << "the pulled-back place is kept";
    DlgProgressClose();
}

// Stored places at the ends of the 32-bit range: the largest is pulled back
// like any place beyond the desktop; the smallest (negative, not -9999)
// puts both back to 100 (pulled back too on a desktop smaller than that).
TEST_F(Progress, StoredPlacesAtTheEndsOfTheRangeLandOnTheDesktop) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    RECT dialog{};
    {
        // This first open serves to measure the dialog, as the expected places depend on its size.
        ASSERT_NE(DlgProgressOpen(1), 0u);
        GetWindowRect(DlgProgressWindow(), &dialog);
        DlgProgressClose();
        // Closed and released before the cases, and after each of them, so that every open starts
        // from the preferences just written.
        DlgProgressReleaseRecords();
    }
    const LONG w = dialog.right - dialog.left, h = dialog.bottom - dialog.top;
    // 0x80000001 read as signed is -2147483647 and 0xFFFFD8F1 is -9999. Adding the dialog's width
    // to 0x7FFFFFFF would overflow 32 bits, so the first case also tests how the edge is compared.
    // In the second the negative x alone sends both coordinates to 100. In the third -9999 stays
    // as it is while x is still pulled back.
    struct Case {
        DWORD x, y;
        LONG left, top;
        const char* what;
    } const cases[] = {{0x7FFFFFFFu, 0x7FFFFFFFu, desktop.right - w, desktop.bottom - h, "2^31 - 1"},
                       {0x80000001u, 0x7FFFFFFFu, std::min<LONG>(100, desktop.right - w), std::min<LONG>(100, desktop.bottom - h),
                        "-2^31 + 1 and 2^31 - 1"},
                       {0x7FFFFFFFu, 0xFFFFD8F1u, desktop.right - w, -9999, "2^31 - 1 and -9999"}};
    for (const Case& c : cases) {
        app::PrefSetInt(VPRG_STR_PREF_X, c.x);
        app::PrefSetInt(VPRG_STR_PREF_Y, c.y);
        ASSERT_NE(DlgProgressOpen(1), 0u) << c.what;
        RECT r{};
        GetWindowRect(DlgProgressWindow(), &r);
        EXPECT_EQ(r.left, c.left) << c.what;
        EXPECT_EQ(r.top, c.top) << c.what;
        DlgProgressClose();
        DlgProgressReleaseRecords();
    }
}

TEST_F(Progress, WithTheStoredPlaceMinus9999TheDialogStaysOffTheDesktopAndEscapeStops) {
    app::PrefSetInt(VPRG_STR_PREF_X, static_cast<DWORD>(-9999));
    app::PrefSetInt(VPRG_STR_PREF_Y, static_cast<DWORD>(-9999));
    ASSERT_NE(DlgProgressOpen(1), 0u);
    HWND dialog = DlgProgressWindow();
    RECT r{}, desktop{};
    GetWindowRect(dialog, &r);
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_LE(r.right, desktop.left) << "wholly off the desktop";
    // Showing goes by time and not by place, so DlgProgressShown turns true even for a dialog that
    // nobody can see.
    StepUntil(fakeNow + 3200);
    ASSERT_TRUE(DlgProgressShown());
    EXPECT_TRUE(DlgAppIsBusy()) << "off the desktop the application counts as busy";
    // Built by hand for the window with the focus, as the message loop would have fetched it.
    MSG escape{GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    EXPECT_TRUE(DlgIsDialogMessage(&escape));
    EXPECT_EQ(DlgProgressStep(), 1) << "Escape stopped the operation";
    // The special place must survive being opened; pulled back like other places it would bring
    // the dialog onto the desktop the next time.
    EXPECT_EQ(static_cast<int>(app::GetPreference(VPRG_STR_PREF_X, 0)), -9999) << "no move is stored";
    DlgProgressClose();
}

// At -9999 the status bar's meter shows the progress: started when the
// dialog would show, following the gauge with the phase text, gone at the
// close. A dialog on the desktop leaves the meter alone.
TEST_F(Progress, WithTheStoredPlaceMinus9999TheStatusMeterFollowsTheGauge) {
    const char* build = getenv("VLMR_BUILD_DIR");
    app::SetSharedComponentFolder((std::string(build ? build : "..") + "/lib/vellomar").c_str());
    status::StatusResetForTest();
    ASSERT_EQ(status::StatusBarCreate(main), 1);
    // The library handle is taken from the status system, so the status bar has to be created
    // first.
    auto meterPosition = reinterpret_cast<QrnbPaneStateFn>(GetProcAddress(status::System().library, QrnbEntryName(20)));
    struct Case {
        int storedX;
        bool meter;
    } const cases[] = {{-9999, true}, {100, false}};
    for (const Case& c : cases) {
        app::PrefSetInt(VPRG_STR_PREF_X, static_cast<DWORD>(c.storedX));
        app::PrefSetInt(VPRG_STR_PREF_Y, static_cast<DWORD>(c.storedX));
        ASSERT_NE(DlgProgressOpen(1), 0u);
        DlgProgressSetPhase(10, 3);
        EXPECT_EQ(status::System().meter, nullptr) << "nothing before the dialog would show";
        StepUntil(fakeNow + 3200);
        ASSERT_TRUE(DlgProgressShown());
        // Lets more than half a second pass before one further step, after which the meter is
        // read.
        fakeNow += 600;
        DlgProgressStep();
        EXPECT_EQ(status::System().meter != nullptr, c.meter) << c.storedX;
        if (c.meter) {
            char text[64] = {};
            status::StatusProgress(4, 0, nullptr, text);
            char phase[64] = {};
            // The expected text comes from the same resource as the dialog's, so the test does not
            // depend on its wording.
            LoadStringA(app::App().resources, static_cast<UINT>(ProgressPhaseString(3)), phase, sizeof phase);
            EXPECT_STREQ(text, phase);
            // Over thirty steps were made in a phase of ten, and the meter stops at full.
            EXPECT_EQ(meterPosition(status::System().meter), 100) << "ten steps of ten";
        }
        DlgProgressClose();
        // Checked for both places: the close removes a meter that was started and does not leave
        // one where none was.
        EXPECT_EQ(status::System().meter, nullptr);
    }
    status::StatusResetForTest();
    app::SetSharedComponentFolder(nullptr);
}

// A command or close posted during the operation waits for its end: it
// would otherwise free the document the operation works on.
TEST_F(Progress, ClosingTheDocumentWindowFromAPostedCommandWaitsForTheOperation) {
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 500, 300, main, nullptr, nullptr, &ccs);
    app::App().mdiClient = client;
    // A plain static serves as the document. Its default handling of WM_CLOSE destroys the window,
    // so IsWindow tells whether the message was dispatched.
    MDICREATESTRUCTA cs{"STATIC", "document", nullptr, 0, 0, 200, 150, WS_VISIBLE, 0};
    HWND document = reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(DlgProgressOpen(1), 0u);
    DlgProgressSetPhase(100, 3);
    PostMessageA(document, WM_CLOSE, 0, 0);
    PostMessageA(main, WM_APP + 5, 0, 0);
    // 600 ms are enough for one pump with both messages waiting; the counted message shows that it
    // took place.
    StepUntil(fakeNow + 600);
    EXPECT_EQ(Dispatched(), 1) << "other messages go through";
    EXPECT_TRUE(IsWindow(document)) << "the close waits";
    DlgProgressClose();
    MSG m;
    // The close was held back and not thrown away, so it must still be in the queue and can be
    // fetched by its window and number.
    bool waiting = false;
    while (PeekMessageA(&m, document, WM_CLOSE, WM_CLOSE, PM_REMOVE)) waiting = true;
    EXPECT_TRUE(waiting) << "and comes once the operation is over";
    app::App().mdiClient = nullptr;
}

TEST_F(Progress, PhaseTextsAndWithoutAViewNothing) {
    ASSERT_NE(DlgProgressOpen(1), 0u);
    // Codes without a text must empty the line, not leave the text of the phase before. The buffer
    // starts as "stale" so that a read that does nothing is noticed too.
    for (int code : {0, 19, 65535}) {
        DlgProgressSetPhase(10, code);
        char text[80] = "stale";
        GetDlgItemTextA(DlgProgressWindow(), VPRG_PHASE_TEXT, text, sizeof text);
        EXPECT_STREQ(text, "") << code;
    }
    DlgProgressSetPhase(10, 1);
    // Phase 1 makes the bar indeterminate whatever step count is given, here 10.
    EXPECT_EQ(GasGaugeRange(GetDlgItem(DlgProgressWindow(), VPRG_GAUGE)), kGaugeIndeterminate);
    DlgProgressClose();
    app::CurrentView().view = nullptr;
    // 0 means that nothing was opened, so no close follows and a step has nothing to do.
    EXPECT_EQ(DlgProgressOpen(1), 0u) << "no current view";
    EXPECT_EQ(DlgProgressStep(), 0);
}

}  // namespace
