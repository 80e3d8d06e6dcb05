// The status-bar library: panes laid out in order, texts and clicks
// through the callbacks, meter and pressed states, removal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/qrnbc70.h"
#include "platform/win_module.h"

namespace {

// What the callbacks recorded. They are plain functions without access to the fixture, so they
// share these globals, which SetUp resets before each test.
std::vector<QrnbPane*> clicked;
std::vector<QrnbPane*> asked;
int listCount = 0;

int Text(QrnbPane* pane, char* text, void*) {
    asked.push_back(pane);
    std::snprintf(text, 256, "pane");
    return 0;
}
void Click(QrnbPane* pane, void*) { clicked.push_back(pane); }
// Setting listCount to 0 makes the library treat the list as empty and report a plain click.
long Prepare(QrnbPane*, int* start, uint16_t*, uint16_t*, uint16_t*, void*) {
    *start = 0;
    return listCount;
}
// The non-zero result tells the library to go on with the next item.
int Item(QrnbPane*, int index, char* text, void*) {
    std::snprintf(text, 256, "%d", index);
    return 1;
}

// Loads the library and calls it through its exported entries, as a program would, on a headless
// display. Each test begins with an empty, visible bar 600 pixels wide at y 200 in the host
// window.
class StatusBarLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        module_ = LoadLibraryA("qrnbc70.dll");
        ASSERT_NE(module_, nullptr);
        // Checks the entries up front, because Entry casts whatever GetProcAddress returns and a
        // missing one would be called as a null pointer.
        for (int ordinal : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 22, 24, 27})
            ASSERT_NE(GetProcAddress(module_, QrnbEntryName(ordinal)), nullptr) << ordinal;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "StatusHost";
        RegisterClassA(&wc);
        host_ = CreateWindowExA(0, "StatusHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 300, nullptr,
                                nullptr, nullptr, nullptr);
        callbacks_.paneText = Text;
        callbacks_.paneClick = Click;
        callbacks_.listPrepare = Prepare;
        callbacks_.listItemText = Item;
        clicked.clear();
        asked.clear();
        listCount = 0;
        bar_ = Entry<QrnbCreateBarFn>(2)(host_, sizeof callbacks_, &callbacks_);
        ASSERT_NE(bar_, nullptr);
        Entry<QrnbBarHeightFn>(10)(bar_, &height_);
        // The bottom of 0 lies above the top of 200, so the bar picks its own height, the one just
        // stored in height_.
        Entry<QrnbPlaceBarFn>(3)(bar_, 0, 200, 600, 0);
        Entry<QrnbShowBarFn>(4)(bar_);
    }
    // Windows go before the library, because the bar's window procedure lives in that module.
    void TearDown() override {
        platform::ResetWindowManager();
        FreeLibrary(module_);
    }
    // The cast is unchecked: the caller must pair each ordinal with its matching function type.
    template <typename F>
    F Entry(int ordinal) {
        return reinterpret_cast<F>(GetProcAddress(module_, QrnbEntryName(ordinal)));
    }
    QrnbPane* Add(QrnbPane* previous, int width, uint32_t flags, QrnbPane* parent = nullptr) {
        return Entry<QrnbAddPaneFn>(11)(bar_, parent, previous, static_cast<uint32_t>(width), flags);
    }
    RECT RectOf(QrnbPane* pane) {
        RECT r{};
        Entry<QrnbPaneRectFn>(13)(pane, &r);
        return r;
    }
    // Pane rectangles are already in the bar's client coordinates, which is what a mouse message
    // carries, so no conversion is needed.
    void ClickAt(QrnbPane* pane) {
        const RECT r = RectOf(pane);
        SendMessageA(bar_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    HMODULE module_ = nullptr;
    HWND host_ = nullptr;
    HWND bar_ = nullptr;
    int height_ = 0;
    StatusCallbackRecord callbacks_{};
};

TEST_F(StatusBarLibrary, PanesFollowInOrderAndAfterThePreviousOne) {
    QrnbPane* a = Add(nullptr, 50, kQrnbSunken);
    QrnbPane* c = Add(a, 70, kQrnbSunken);
    // The row is now a, b, c at 2 to 52, 54 to 114 and 116 to 186, with a gap of 2 between
    // neighbours.
    QrnbPane* b = Add(a, 60, kQrnbSunken);  // goes between a and c
    EXPECT_LT(RectOf(a).right, RectOf(b).left);
    EXPECT_LT(RectOf(b).right, RectOf(c).left);
    EXPECT_EQ(RectOf(b).right - RectOf(b).left, 60);
    QrnbPane* first = Add(nullptr, 10, 0);  // no previous pane: the first
    EXPECT_LT(RectOf(first).right, RectOf(a).left);
    int l = 0, t = 0, r = 0, bottom = 0;
    Entry<QrnbBarRectFn>(6)(bar_, &l, &t, &r, &bottom);
    EXPECT_EQ(t, 200);
    EXPECT_EQ(r, 600);
    EXPECT_EQ(bottom - t, height_);
    Entry<QrnbHideBarFn>(17)(bar_);
    Entry<QrnbBarRectFn>(6)(bar_, &l, &t, &r, &bottom);
    EXPECT_EQ(r, 0) << "a hidden bar has no right edge";
}

// The non-zero last argument makes QrnbRedrawBar paint before it returns, so asked can be examined
// at once.
TEST_F(StatusBarLibrary, TextsComeFromTheCallbackOnEveryPaint) {
    QrnbPane* a = Add(nullptr, 50, kQrnbSunken);
    QrnbPane* b = Add(a, 50, kQrnbSunken);
    Entry<QrnbRedrawBarFn>(7)(bar_, 1);
    EXPECT_NE(std::find(asked.begin(), asked.end(), a), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), b), asked.end());
    asked.clear();
    // From here b is a stale handle. It is only compared by address or passed to entries that look
    // it up first.
    Entry<QrnbRemovePaneFn>(14)(b);
    Entry<QrnbRedrawBarFn>(7)(bar_, 1);
    EXPECT_EQ(std::find(asked.begin(), asked.end(), b), asked.end()) << "a removed pane is not asked again";
    EXPECT_EQ(Entry<QrnbPaneStateFn>(16)(b), 0);
}

// A disabled pane swallows its click: after clicking both panes, only a has been recorded.
TEST_F(StatusBarLibrary, ClicksReachEnabledPanesOnly) {
    QrnbPane* a = Add(nullptr, 50, kQrnbButton);
    QrnbPane* b = Add(a, 50, kQrnbSunken);
    ClickAt(a);
    Entry<QrnbEnablePaneFn>(15)(b, 0);
    ClickAt(b);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], a);
    Entry<QrnbEnablePaneFn>(15)(b, 1);
    SendMessageA(bar_, WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM((RectOf(b).left + RectOf(b).right) / 2, (RectOf(b).top + RectOf(b).bottom) / 2));
    EXPECT_EQ(clicked.back(), b) << "a double click is a click";
    listCount = 0;
    QrnbPane* list = Add(b, 50, kQrnbPopupList);
    ClickAt(list);
    EXPECT_EQ(clicked.back(), list) << "a list without items is a plain click";
}

// The meter is the only top-level pane, so it spans 2 to 598 of the 600 pixels. Its fill starts 2
// pixels further in and keeps its width of 150, from 4 to 154.
TEST_F(StatusBarLibrary, MeterAndPressedStates) {
    QrnbPane* meter = Add(nullptr, 200, kQrnbStretch | kQrnbSunken);
    QrnbPane* fill = Add(nullptr, 150, kQrnbMeterBar, meter);
    ASSERT_NE(fill, nullptr);
    const RECT outer = RectOf(meter), inner = RectOf(fill);
    EXPECT_GE(inner.left, outer.left);
    EXPECT_LE(inner.right, outer.right);
    EXPECT_GT(outer.right - outer.left, 500) << "a stretching pane takes the rest of the bar";
    // Values outside 0 to 100 are clamped, and the child must report the same value as the meter
    // it sits in.
    for (auto [given, kept] : {std::pair{-5, 0}, {40, 40}, {250, 100}}) {
        Entry<QrnbSetMeterFn>(24)(meter, given, 0);
        EXPECT_EQ(Entry<QrnbPaneStateFn>(20)(meter), kept);
        EXPECT_EQ(Entry<QrnbPaneStateFn>(20)(fill), kept);
    }
    Entry<QrnbPressPaneFn>(22)(meter, 1);
    EXPECT_EQ(Entry<QrnbPaneStateFn>(19)(meter), 1);
    Entry<QrnbRemovePaneFn>(14)(meter);
    EXPECT_EQ(Entry<QrnbPaneStateFn>(20)(fill), 0) << "the bar inside goes with its meter";
    // Nothing to expect here: the call only has to return without touching the freed pane.
    Entry<QrnbPressPaneFn>(22)(fill, 1);  // an unknown handle is ignored
}

TEST_F(StatusBarLibrary, TextWidthGrowsWithTheText) {
    const int one = Entry<QrnbTextWidthFn>(8)(bar_, "Record");
    const int two = Entry<QrnbTextWidthFn>(8)(bar_, "Record Record");
    EXPECT_GT(one, 0);
    EXPECT_GT(two, one);
    // A null bar measures as 0 rather than failing.
    EXPECT_EQ(Entry<QrnbTextWidthFn>(8)(nullptr, "x"), 0);
}

// A right click on the bar asks its parent for a context menu at the
// click's screen point, as the system's default does for a window.
std::vector<std::pair<WPARAM, LPARAM>> menusAsked;
// Records the request and answers it, so it is not passed further up; other messages keep their
// default handling.
LRESULT CALLBACK MenuHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU) {
        menusAsked.emplace_back(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(StatusBarLibrary, ARightClickAsksTheParentForAContextMenu) {
    menusAsked.clear();
    // Replaces the procedure on the existing host, since SetUp created it with the default one.
    SetWindowLongPtrA(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MenuHost));
    SendMessageA(bar_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 5));
    EXPECT_TRUE(menusAsked.empty()) << "the press alone asks nothing";
    SendMessageA(bar_, WM_RBUTTONUP, 0, MAKELPARAM(30, 5));
    POINT at{30, 5};
    ClientToScreen(bar_, &at);
    ASSERT_EQ(menusAsked.size(), 1u);
    // The window named in wParam is the bar that was clicked, even though the host receives the
    // message.
    EXPECT_EQ(menusAsked[0].first, reinterpret_cast<WPARAM>(bar_));
    EXPECT_EQ(menusAsked[0].second, MAKELPARAM(at.x, at.y));
}

}  // namespace
