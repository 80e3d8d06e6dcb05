// The tool bar's tips on a fake clock: the tracker's timer is recorded and
// fired by hand. A pointer at rest on a button shows its name in a bubble
// of the bubble library and its prompt in the status bar; the bubble
// binding reports what the library refuses.
#include "bar_fixture.h"

#include "bar_components.h"
#include "bubble_help.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/qrbubn12.h"
#include "platform/win_module.h"
#include "tool_tips.h"
#include "VLMRES_ids.h"

namespace {

using app::ToolTipTracker;

// Any component but the bubble library loads as null, so a test depends on no other library.
HMODULE LoadFromBuild(int index) { return index == app::kBubbleHelpComponent ? LoadLibraryA("qrbubn12.dll") : nullptr; }
HMODULE LoadNothing(int) { return nullptr; }

// Message boxes are counted, never shown.
class CountingDialogs : public app::DialogKitServices {
public:
    // Tests read this as the number of refusals reported so far: 0 means the library took each
    // call.
    int boxes = 0;
    INT_PTR DlgBoxParam(HINSTANCE, int, HWND, DLGPROC, LPARAM) override {
        ++boxes;
        return IDOK;
    }
};

class Tips : public bars_test::BarFixture {
protected:
    void SetUp() override {
        BarFixture::SetUp();
        // The tracker's state is a static that outlives a test. A lastHit left over from the test
        // before could make ToolTipShow return early.
        ToolTipTracker() = app::ToolTipState{};
        app::BubbleHelpRelease();  // each test loads the library afresh
        app::SetBarComponentLoader(LoadFromBuild);
        // Both functions capture this fixture, so TearDown has to take them out before the fixture
        // is gone.
        app::SetToolTipTimer([this](HWND, UINT ms) { timers.push_back(ms); }, [this](HWND) { ++stops; });
        app::Neighbours n{};
        n.dialogs = &dialogs;
        app::InstallNeighbours(n);
        // The test's own reference to the library keeps the two function pointers below valid;
        // TearDown gives it back last.
        library = LoadLibraryA("qrbubn12.dll");
        ASSERT_NE(library, nullptr);
        shownWindow = reinterpret_cast<BubbleShownWindowFn>(GetProcAddress(library, kBubbleShownWindow));
        getFont = reinterpret_cast<BubbleGetFontFn>(GetProcAddress(library, kBubbleGetFont));
    }
    void TearDown() override {
        app::SetToolTipTimer(nullptr, nullptr);

        app::InstallNeighbours(app::Neighbours{});
        BarFixture::TearDown();
        FreeLibrary(library);
    }
    // The pointer comes to rest at `p`: a move, then the timer fires.
    void RestAt(POINT p) {
        ::SetCursorPos(p.x, p.y);
        // The move gets its point as an argument, but the timer message below carries none, so the
        // cursor must already stand at p.
        app::ToolTipTrack(bar, WM_MOUSEMOVE, p);
        bar.SendMessage(WM_TIMER, app::kToolTipTimer);
    }
    CountingDialogs dialogs;
    std::vector<UINT> timers;
    int stops = 0;
    HMODULE library = nullptr;
    BubbleShownWindowFn shownWindow = nullptr;
    BubbleGetFontFn getFont = nullptr;
};

TEST_F(Tips, APointerAtRestOnAButtonShowsItsBubbleAndPrompt) {
    Load(0x2);
    const POINT design = ScreenCentre(4321);
    ::SetCursorPos(design.x, design.y);
    app::ToolTipTrack(bar, WM_MOUSEMOVE, design);
    // lastPoint starts at (-1, -1), so the first move counts as a new point and starts the timer
    // exactly once.
    EXPECT_EQ(timers, std::vector<UINT>{600}) << "a rest of 600 ms first";
    EXPECT_EQ(bar.Bubble(), nullptr);
    bar.SendMessage(WM_TIMER, app::kToolTipTimer);
    EXPECT_EQ(timers.back(), 200u) << "then re-checked every 200 ms";
    ASSERT_NE(bar.Bubble(), nullptr);
    HWND popup = shownWindow(bar.m_hWnd);
    ASSERT_NE(popup, nullptr) << "the bubble is shown";
    RECT r;
    ::GetWindowRect(popup, &r);
    // ToolTipShow adds five quarters of the menu height before it takes off the 18. The bound
    // leaves that height out, as it depends on the system.
    EXPECT_GT(r.top, design.y - 18) << "below the pointer, lifted by 18 pixels";
    EXPECT_EQ(frame->prompts, std::vector<WPARAM>{4321}) << "the fly-by prompt";
    EXPECT_TRUE(ToolTipTracker().tipsActive);

    // Another button while tips are active: its tip after 50 ms.
    const POINT find = ScreenCentre(4401);
    ::SetCursorPos(find.x, find.y);
    // Tips are active and 4401 differs from the last hit 4321, so this move ends the bubble and
    // restarts the timer with 50 ms instead of 600.
    app::ToolTipTrack(bar, WM_MOUSEMOVE, find);
    EXPECT_EQ(timers.back(), 50u);
    EXPECT_EQ(shownWindow(bar.m_hWnd), nullptr) << "the old bubble ends at once";
    bar.SendMessage(WM_TIMER, app::kToolTipTimer);
    EXPECT_NE(shownWindow(bar.m_hWnd), nullptr);
    EXPECT_EQ(frame->prompts.back(), 4401u);

    // A click ends the tip and resets the status; tips come back 200 ms later.
    const size_t prompts = frame->prompts.size();
    // The prompt of 4401 still stands in the status bar, so the cancel sends one idle prompt,
    // hence prompts + 1.
    app::ToolTipTrack(bar, WM_LBUTTONDOWN, find);
    EXPECT_EQ(shownWindow(bar.m_hWnd), nullptr);
    ASSERT_EQ(frame->prompts.size(), prompts + 1);
    EXPECT_EQ(frame->prompts.back(), app::kIdlePromptString);
    EXPECT_EQ(timers.back(), 200u);

    // Off the bar everything ends.
    const POINT away{design.x, design.y + 200};
    ::SetCursorPos(away.x, away.y);
    app::ToolTipTrack(bar, WM_MOUSEMOVE, away);
    EXPECT_FALSE(ToolTipTracker().tipsActive);
    EXPECT_EQ(ToolTipTracker().lastHit, -1);
    EXPECT_EQ(dialogs.boxes, 0) << "the library accepted every call";
}

TEST_F(Tips, TheFindRequestButtonTipsAsFindAndAMissingTextStillPrompts) {
    Load(0x4);
    // The tracker turns button 4435 into 4401 before it asks for a text, so the prompt carries
    // 4401 too.
    RestAt(ScreenCentre(4435));
    EXPECT_NE(shownWindow(bar.m_hWnd), nullptr);
    EXPECT_EQ(frame->prompts, std::vector<WPARAM>{4401});

    // A button without a tip text: no bubble, the prompt all the same.
    const app::ToolButtonEntry untitled[] = {{4998, 0, 0}};
    bar.SetButtons(untitled, 1);
    frame->prompts.clear();
    CRect r;
    bar.GetItemRect(0, r);
    POINT p = r.CenterPoint();
    ::ClientToScreen(bar.m_hWnd, &p);
    // Tips are still active from the first rest: the move ends the old bubble, and the timer then
    // finds an empty text and sends just the prompt.
    RestAt(p);
    EXPECT_EQ(shownWindow(bar.m_hWnd), nullptr);
    EXPECT_EQ(frame->prompts, std::vector<WPARAM>{4998});
}

TEST_F(Tips, WithBubblesOffNoBindingIsMadeAndTheComboFocusStopsTips) {
    app::PrefSetInt(VBAR_STR_PREF_BUBBLES, 0);
    Load(0x2);
    RestAt(ScreenCentre(4321));
    // ToolTipShow reads the preference before it calls EnsureBubble, so the binding is not even
    // created.
    EXPECT_EQ(bar.Bubble(), nullptr) << "no bubble binding with preference 843 off";
    EXPECT_EQ(frame->prompts, std::vector<WPARAM>{4321});

    app::PrefSetInt(VBAR_STR_PREF_BUBBLES, 1);
    // The first half left statusShown set. Without this reset the cancel below would send the idle
    // prompt, and prompts would not stay empty.
    ToolTipTracker() = app::ToolTipState{};
    ASSERT_NE(bar.FindCombo(), nullptr);
    // The combo lies inside the bar, so the pointer check answers -6 although the pointer is on a
    // button.
    bar.FindCombo()->SetFocus();
    frame->prompts.clear();
    const int stopsBefore = stops;
    RestAt(ScreenCentre(4401));
    EXPECT_EQ(bar.Bubble(), nullptr);
    EXPECT_TRUE(frame->prompts.empty());
    EXPECT_GT(stops, stopsBefore) << "the timer is stopped";
    EXPECT_FALSE(ToolTipTracker().tipsActive);
}

TEST_F(Tips, TwoBarsRegisterApartAndShareOneFont) {
    app::ASmartButtBar second;
    ASSERT_TRUE(second.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM | CBRS_TOOLTIPS, 0xE801));
    app::BubbleHelpBinding& one = bar.EnsureBubble();
    app::BubbleHelpBinding& two = second.EnsureBubble();
    EXPECT_EQ(one.Window(), bar.m_hWnd);
    EXPECT_EQ(two.Window(), second.m_hWnd);
    ASSERT_NE(app::BubbleHelpFont(), nullptr);
    // The font is asked of the library itself, once for each window, which shows that both
    // registrations took the shared font.
    EXPECT_EQ(getFont(bar.m_hWnd), app::BubbleHelpFont());
    EXPECT_EQ(getFont(second.m_hWnd), app::BubbleHelpFont());
    EXPECT_EQ(dialogs.boxes, 0);
    // ToolTipCancel ends the bubble whether or not one is shown, so this case must raise no
    // message box.
    EXPECT_EQ(one.End(), 1) << "ending a bubble that is not shown";
    EXPECT_EQ(dialogs.boxes, 0);
    second.DestroyWindow();
}

TEST_F(Tips, ABindingWithoutItsLibraryReportsEachRefusal) {
    app::SetBarComponentLoader(LoadNothing);
    app::BubbleHelpBinding binding;
    // Init makes two calls that are refused here. The count then runs 2, 3 after Call, still 3
    // after End, and 4 after Unregister.
    binding.Init(bar.m_hWnd);
    EXPECT_EQ(dialogs.boxes, 2) << "registering and setting the font";
    EXPECT_EQ(binding.Call("Find", 1, 1), 0);
    EXPECT_EQ(dialogs.boxes, 3);
    EXPECT_EQ(binding.End(), 0);
    EXPECT_EQ(dialogs.boxes, 3) << "ending is not checked";
    binding.Unregister();
    EXPECT_EQ(dialogs.boxes, 4);
}

}  // namespace
