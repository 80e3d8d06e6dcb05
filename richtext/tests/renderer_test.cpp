// The renderer drives the text control as the program's objects need: it
// binds only with a full host table, zooms and places the drawing control by
// the view's scale, fills the background only for a real fill colour, keeps
// the drawing flag right, answers the object messages it owns and activates
// values in place. Real windows under the headless backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/vlmrchtx.h"
#include "platform/win_clipboard.h"
#include "renderer_host.h"

namespace {

using namespace rtext_host;

// What the control was sent, recorded through a subclass.
struct ControlLog {
    // The procedure that Recorder replaced; every message is passed on to it, so the control
    // behaves as if it were not watched.
    WNDPROC original = nullptr;
    std::vector<std::pair<UINT, WPARAM>> messages;
    std::vector<RECT> placements;  // where it stood in the view when shown or moved
};
// One log per subclassed window, shared by the whole process. References into a std::map survive
// insertions, so Recorder may hold its log while a nested message adds another window's.
std::map<HWND, ControlLog>& Logs() {
    static std::map<HWND, ControlLog> logs;
    return logs;
}

// Notes a message before the control handles it. Messages from 1100 up are kept, and of the lower
// ones just WM_CLEAR and WM_COPY, so ordinary window traffic stays out of the order the tests
// compare.
LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlLog& log = Logs()[window];
    if (message >= 1100 || message == WM_CLEAR || message == WM_COPY) log.messages.emplace_back(message, wParam);
    const bool moved = message == WM_WINDOWPOSCHANGED &&
                       !(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOMOVE);
    // A place counts only while the control sits under the view, so its return to the main frame
    // leaves no entry. Being shown counts as well as being moved, because a control that already
    // stands in the right spot need not move.
    if (GetParent(window) == S().view && (moved || (message == kTextSetShowState && wParam == kTextShowing))) {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, S().view, reinterpret_cast<POINT*>(&r), 2);
        log.placements.push_back(r);
    }
    return CallWindowProcA(log.original, window, message, wParam, lParam);
}

// The text controls the renderer made (children of the main frame when idle).
std::vector<HWND> Controls() {
    std::vector<HWND> found;
    // Both parents are searched, because a control that is active in place has moved from the main
    // frame to the view.
    for (HWND parent : {S().frame, S().view})
        for (HWND c = FindWindowExA(parent, nullptr, kTextControlClass, nullptr); c;
             c = FindWindowExA(parent, c, kTextControlClass, nullptr))
            found.push_back(c);
    return found;
}

void RecordControls() {
    for (HWND c : Controls()) {
        // A control is subclassed once. A second time would store Recorder as its own original
        // procedure, and each message would then call it without end.
        if (Logs().count(c)) continue;
        Logs()[c].original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recorder)));
    }
    // The logs are emptied for old and new controls alike, so what a test reads afterwards was
    // sent after this call.
    for (auto& [c, log] : Logs()) {
        log.messages.clear();
        log.placements.clear();
    }
}

// Binds the renderer once for the suite and gives each test a fresh object and value. SetUp also
// resets the view and the host values that tests alter, since both live in statics that outlast a
// test.
class Renderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(BindRenderer()); }
    static void TearDownTestSuite() { ReleaseWindows(); }
    void SetUp() override {
        Shared& s = S();
        s.instance.scale = 16;
        s.instance.mode = views::kViewModeData;
        s.instance.origin[0] = s.instance.origin[1] = 0;
        Values().currentDC = Values().viewDC;
        Values().drawingFlag = 0;
        Prepare(object_);
        value_ = MakeValue(BoldAndPlainRecords());
        Values().fieldValue = value_;
    }
    void TearDown() override {
        // Leave no activation behind for the next test.
        Post(Pre(15, 4), 15, 4);
        // The value is freed only now, after the activation that may be showing it has ended.
        Values().fieldValue = nullptr;
        GlobalFree(value_);
        CurrentObject() = nullptr;
    }
    void Draw(uint32_t flags = 0x1, const RECT* update = nullptr) {
        S().entries.draw(&object_.slot, value_, flags, update);
        platform::PumpPendingMessages();
    }
    // Runs the first half of a message and returns the result record, which has to go to Post. A
    // zero lParam is replaced by the record reference, so a test cannot send a plain 0. The
    // handled flag starts at -1, which tells an entry that left it alone from one that answered 0.
    RichTextResult* Pre(UINT message, WPARAM wParam, LPARAM lParam = 0, intptr_t* result = nullptr,
                        int* handled = nullptr) {
        RichTextResult* record = nullptr;
        int h = -1;
        const intptr_t r = S().entries.preProcess(&object_.slot, message, wParam, lParam ? lParam : RecordRef(),
                                                  &record, &h);
        if (result) *result = r;
        if (handled) *handled = h;
        return record;
    }
    // Runs the second half with the record from Pre. hostResult plays the host's own answer, and
    // its odd default of 77 makes it easy to see whether that answer or the record's came back.
    // With pump false, pending paints stay queued for the test to look at.
    intptr_t Post(RichTextResult* record, UINT message, WPARAM wParam, intptr_t hostResult = 77, bool pump = true) {
        const intptr_t r =
            S().entries.postProcess(&object_.slot, message, wParam, RecordRef(), record, hostResult);
        if (pump) platform::PumpPendingMessages();
        return r;
    }
    LPARAM RecordRef() { return reinterpret_cast<LPARAM>(&record_); }
    // The wParams of one message, in the order each control received them; with several controls,
    // one control's values follow another's.
    std::vector<UINT> Sent(UINT message) {
        std::vector<UINT> values;
        for (auto& [c, log] : Logs())
            for (auto [m, w] : log.messages)
                if (m == message) values.push_back(static_cast<UINT>(w));
        return values;
    }
    std::vector<RECT> Placements() {
        std::vector<RECT> all;
        for (auto& [c, log] : Logs()) all.insert(all.end(), log.placements.begin(), log.placements.end());
        return all;
    }
    TestObject object_;
    HGLOBAL value_ = nullptr;
    void* recordTarget_ = reinterpret_cast<void*>(0x5150);
    void* record_ = recordTarget_;
};

std::string ClipboardText() {
    std::string text;
    // The odd text keeps a clipboard that would not open apart from one that holds no text.
    if (!OpenClipboard(S().frame)) return "<no clipboard>";
    if (HGLOBAL h = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        if (const char* p = static_cast<const char*>(GlobalLock(h))) text = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

TEST_F(Renderer, InitRXNeedsEveryHostEntryAndFillsTheEntryTable) {
    RichTextHostTable table = MakeHostTable();
    table.entries[24] = nullptr;
    RichTextEntryTable entries;
    // This marker is compared and not called. Finding it unchanged after the refused call shows
    // that a failed InitRX leaves the caller's table as it was.
    auto hostDraw = reinterpret_cast<DrawRTTXFn>(0x1);
    entries.draw = hostDraw;
    EXPECT_EQ(S().init(&table, &entries), 0);
    EXPECT_EQ(entries.draw, hostDraw) << "the host's own entries stay";
    EXPECT_EQ(entries.isRText, nullptr);
    EXPECT_EQ(S().entries.draw, reinterpret_cast<DrawRTTXFn>(GetProcAddress(S().library, "DrawRTTX")));
    EXPECT_EQ(S().entries.isRText, reinterpret_cast<RTextObjIsRTextFn>(GetProcAddress(S().library, "RTextObj_IsRText")));
    EXPECT_NE(S().entries.preProcess, nullptr);
    EXPECT_NE(S().entries.postProcess, nullptr);
}

// At scale 16 the left edge 1600 lands at 1600 / 16 = 100 with no zoom. Scale 8 keeps that place
// and instead zooms to 200 and back to 100, while scale 4 places the control at 1600 / 4 = 400
// without a zoom.
TEST_F(Renderer, ScaleDecidesZoomAndPlacement) {
    Draw();  // the drawing control exists from here on
    RecordControls();
    struct Case {
        uint32_t scale;
        std::vector<UINT> zooms;
        RECT placed;  // layout (1600, 1600, 16000, 4800) at the scale, origin 0
    };
    const Case cases[] = {
        {16, {}, RECT{100, 100, 1000, 300}},
        {8, {200, 100}, RECT{100, 100, 1000, 300}},
        {4, {}, RECT{400, 400, 4000, 1200}},
    };
    for (const Case& c : cases) {
        RecordControls();
        S().instance.scale = c.scale;
        Draw();
        EXPECT_EQ(Sent(kTextSetZoom), c.zooms) << "scale " << c.scale;
        // The first recorded place is the one the value is drawn at; later ones are not checked.
        const std::vector<RECT> placed = Placements();
        ASSERT_FALSE(placed.empty()) << "scale " << c.scale;
        EXPECT_EQ(placed.front().left, c.placed.left) << "scale " << c.scale;
        EXPECT_EQ(placed.front().top, c.placed.top) << "scale " << c.scale;
        EXPECT_EQ(placed.front().right, c.placed.right) << "scale " << c.scale;
        EXPECT_EQ(placed.front().bottom, c.placed.bottom) << "scale " << c.scale;
        EXPECT_EQ(Values().drawingFlag, 0);
    }
}

TEST_F(Renderer, DrawingSendsTheCallsInOrderAndRestoresTheControl) {
    // The first drawing makes the control and sets its options. Subclassing comes after it, so the
    // log holds the messages of the second drawing alone.
    Draw();
    RecordControls();
    Draw();
    std::vector<UINT> order;
    for (auto& [c, log] : Logs())
        for (auto [m, w] : log.messages)
            if (m != kTextGetExtent) order.push_back(m);
    const std::vector<UINT> expected = {kTextGetOptions, kTextSetOptions, kTextLoadDocument, kTextSetSelection,
                                        kTextSetShowState, kTextSetShowState, kTextSetOptions, kTextSetSelection,
                                        WM_CLEAR};
    EXPECT_EQ(order, expected);
    // The drawing works with its own options and then returns to 65, the value that EnsureControl
    // gives a new control.
    EXPECT_EQ(Sent(kTextSetOptions), (std::vector<UINT>{0x8000, 65}));
    EXPECT_EQ(Sent(kTextSetShowState), (std::vector<UINT>{1, 0x8000}));
    for (HWND c : Controls()) {
        EXPECT_EQ(GetParent(c), S().frame) << "back under the main frame";
        EXPECT_FALSE(IsWindowVisible(c));
    }
    // The one block left is the RichTextState from LoadLibraries; whatever else a drawing takes
    // from the host has to be given back.
    EXPECT_EQ(Values().liveBlocks, 1) << "only the libraries' state is kept";
}

TEST_F(Renderer, OnlyARealFillColourPaintsTheBackground) {
    // The object covers (100, 100) to (1000, 300) in the view, so this point lies just inside its
    // lower edge.
    const POINT probe = ViewToImage(POINT{840, 290});  // in the object's area, right of the text
    InvalidateRect(S().frame, nullptr, TRUE);
    UpdateWindow(S().frame);
    ASSERT_EQ(FrameImage().At(probe.x, probe.y), 0xFFFFFFu);
    // The low byte is set on purpose: a colour with the mark of none must count as none whatever
    // that byte holds.
    object_.slot.style.fillColour = views::kColourNone | 0xFF;
    Draw();
    EXPECT_EQ(FrameImage().At(probe.x, probe.y), 0xFFFFFFu) << "no fill for the colour none";
    object_.slot.style.fillColour = RGB(255, 0, 0);
    Draw();
    // RGB() keeps red in the low byte while the image keeps it in the high one of its three, so
    // the same red reads 0xFF0000 here.
    EXPECT_EQ(FrameImage().At(probe.x, probe.y), 0xFF0000u) << "a red fill";
}

TEST_F(Renderer, TheScreenRoadChangesOnlyTheValuesPixels) {
    InvalidateRect(S().frame, nullptr, TRUE);
    UpdateWindow(S().frame);
    const Image before = FrameImage();
    Draw();
    const Image after = FrameImage();
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    const POINT topLeft = ViewToImage(POINT{100, 100});
    // The object reaches to 1000 but the view is 860 wide, so its right part is cut off there.
    const POINT bottomRight = ViewToImage(POINT{860, 300});  // the view ends at 860
    int inside = 0, outside = 0, dark = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            if (before.At(x, y) == after.At(x, y)) continue;
            // The right and bottom edges are exclusive, as in a RECT, so a change at x =
            // bottomRight.x counts as outside.
            const bool in = x >= topLeft.x && x < bottomRight.x && y >= topLeft.y && y < bottomRight.y;
            ++(in ? inside : outside);
            if (in && (after.At(x, y) & 0xFF) < 0x60) ++dark;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(dark, 100) << "the words are drawn";
    EXPECT_GT(inside, 0);
}

TEST_F(Renderer, AControlThatCannotBeMadeIsTriedAgainOnTheNextRequest) {
    Draw();
    ReleaseWindows();  // the controls go with the frame
    // The old windows are gone, and a new control could get one of their handles; a leftover entry
    // would make RecordControls pass it over.
    Logs().clear();
    ASSERT_TRUE(BindRenderer());
    Prepare(object_);
    const HWND frame = S().frame;
    // The libraries stay loaded, so it is the making of the control that fails under this parent,
    // and that failure is not remembered.
    Values().mainFrame = reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF0001));  // no window
    Draw();
    EXPECT_EQ(Values().drawingFlag, 0);
    EXPECT_TRUE(Controls().empty()) << "nothing made, nothing drawn";
    // The answer is 0 and not the host's 42: the renderer took the message but could not begin.
    EXPECT_EQ(Post(Pre(15, 1), 15, 1, 42), 0) << "begin fails";
    Values().mainFrame = frame;
    Draw();
    // One control and not two, since drawing does not ask for the in-place control.
    EXPECT_EQ(Controls().size(), 1u) << "made on the next request";
}

TEST_F(Renderer, NoValueLeavesTheDrawingFlagClearAndDrawsNothing) {
    Draw();
    RecordControls();
    S().entries.draw(&object_.slot, nullptr, 1, nullptr);
    EXPECT_EQ(Values().drawingFlag, 0);
    EXPECT_TRUE(Sent(kTextLoadDocument).empty());
    // A set flag stands for a drawing already under way, such as one that the control's own
    // painting could lead back into.
    Values().drawingFlag = 1;  // another value is being drawn
    Draw();
    EXPECT_TRUE(Sent(kTextLoadDocument).empty()) << "no re-entry";
    EXPECT_EQ(Values().drawingFlag, 1) << "the other drawing's flag stays";
}

TEST_F(Renderer, StyleMessageAlwaysClearsTheHeldBit) {
    for (WPARAM w : {WPARAM{0x2000}, WPARAM{0x4000}}) {
        // Two bits are set so that the test can tell clearing the lowest one (0x3 to 0x2) from
        // wiping the whole field.
        object_.slot.flags = 0x3;
        // Starts at 9 so that the expected 0 must have been written through lParam, which carries
        // this address for 0x4000.
        uint16_t answer = 9;
        intptr_t result = -1;
        int handled = -1;
        RichTextResult* r = Pre(83, w, w == 0x2000 ? 1 : reinterpret_cast<LPARAM>(&answer), &result, &handled);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(object_.slot.flags, 0x2) << std::hex << w;
        if (w == 0x4000) {
            EXPECT_EQ(answer, 0);
        }
        EXPECT_EQ(Post(r, 83, w), 1) << "the record's answer";
    }
    object_.slot.flags = 0x1;
    // The host's 5 comes back unchanged, so here the renderer clears the bit without replacing the
    // answer.
    EXPECT_EQ(Post(Pre(40, 0), 40, 0, 5), 5);
    EXPECT_EQ(object_.slot.flags, 0) << "cleared after the host's own processing";
    EXPECT_EQ(Values().liveBlocks, 1) << "every result record freed";
}

// Each row gives the mode, the command, the answer and whether the renderer took it. Command 4202,
// for one, is taken with answer 0 in data mode but left to the host in design mode, where Post
// must return the host's 55.
TEST_F(Renderer, CommandEnablingInAndOutOfDesignMode) {
    struct Case {
        uint16_t mode;
        WPARAM command;
        intptr_t result;
        int handled;
    };
    const Case cases[] = {
        {views::kViewModeData, 4203, 1, 1},   {views::kViewModeData, 4205, 0, 0},
        {views::kViewModeData, 4202, 0, 1},   {views::kViewModeDesign, 4202, 0, 0},
        {views::kViewModeData, 4204, 0, 1},   {views::kViewModeDesign, 4211, 0, 0},
        {views::kViewModeDesign, 858, 0, 1},  {views::kViewModeDesign, 4203, 1, 1},
    };
    for (const Case& c : cases) {
        S().instance.mode = c.mode;
        intptr_t result = -1;
        int handled = -1;
        RichTextResult* r = Pre(39, c.command, 0, &result, &handled);
        EXPECT_EQ(result, c.result) << c.command << " mode " << c.mode;
        EXPECT_EQ(handled, c.handled) << c.command << " mode " << c.mode;
        EXPECT_EQ(Post(r, 39, c.command, 55), c.handled ? c.result : 55);
    }
}

TEST_F(Renderer, InPlaceActivationEndsMovesAndBegins) {
    EXPECT_EQ(S().entries.isRText(&object_.slot, 15, 1, RecordRef()), 1);
    // The 7 is the field number in the object's type head, which RichValueOf passes on to the
    // host.
    EXPECT_EQ(Values().fieldAsked, 7u);
    EXPECT_EQ(Values().recordAsked, recordTarget_);
    EXPECT_EQ(Post(Pre(15, 1), 15, 1), 1) << "begun";
    HWND active = GetFocus();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(GetParent(active), S().view);
    EXPECT_TRUE(IsWindowVisible(active));
    RECT placed{};
    GetWindowRect(active, &placed);
    MapWindowPoints(nullptr, S().view, reinterpret_cast<POINT*>(&placed), 2);
    // The layout edges at scale 16: left 1600 / 16 = 100 and bottom 4800 / 16 = 300.
    EXPECT_EQ(placed.left, 100);
    EXPECT_EQ(placed.bottom, 300);
    intptr_t result = -1;
    int handled = -1;
    RichTextResult* paint = Pre(3, 0, 0, &result, &handled);
    EXPECT_EQ(handled, 1) << "the host does not paint under the control";
    // Since the message was handled, the record's 0 comes back in place of the 9 given as the
    // host's answer.
    EXPECT_EQ(Post(paint, 3, 0, 9), 0);
    // The program's copy command reaches the in-place control; others are swallowed.
    ASSERT_TRUE(OpenClipboard(S().frame));
    // Emptied first, so that text left by an earlier copy cannot satisfy the check below.
    EmptyClipboard();
    CloseClipboard();
    int32_t all[2] = {0, -1};
    SendMessageA(active, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    for (WPARAM command : {WPARAM{770}, WPARAM{769}}) {
        RichTextResult* r = Pre(33, command, 0, &result, &handled);
        EXPECT_EQ(handled, 1) << command;
        Post(r, 33, command);
    }
    EXPECT_EQ(ClipboardText(), "Heavy light");

    RecordControls();
    // With the view's update region cleared, any dirty area found after the end was caused by the
    // end itself. That is also why the messages are not pumped until the region has been read.
    ValidateRect(S().view, nullptr);
    EXPECT_EQ(Post(Pre(15, 0x84), 15, 0x84, 77, false), 0) << "ended";
    EXPECT_FALSE(IsWindowVisible(active));
    EXPECT_EQ(GetParent(active), S().frame);
    EXPECT_TRUE(Placements().empty()) << "no move after the end";
    RECT dirty{};
    EXPECT_TRUE(GetUpdateRect(S().view, &dirty, FALSE)) << "the former area is repainted by the host";
    EXPECT_EQ(dirty.left, placed.left);
    EXPECT_EQ(dirty.top, placed.top);
    platform::PumpPendingMessages();
    Post(Pre(3, 0, 0, &result, &handled), 3, 0);
    EXPECT_EQ(handled, 0);

    EXPECT_EQ(Post(Pre(15, 1), 15, 1), 1);
    // The 5 combines the 4 that ends with the 1 that begins: the control must be visible again and
    // the paint message taken once more.
    EXPECT_EQ(Post(Pre(15, 5), 15, 5), 1) << "ended and begun again";
    EXPECT_TRUE(IsWindowVisible(active));
    Post(Pre(3, 0, 0, &result, &handled), 3, 0);
    EXPECT_EQ(handled, 1);
}

TEST_F(Renderer, EditOnAValueNotTaggedExactlyChangesNothing) {
    HGLOBAL lower = MakeValue(BoldAndPlainRecords(), "vrtf");
    Values().fieldValue = lower;
    EXPECT_EQ(S().entries.isRText(&object_.slot, 15, 1, RecordRef()), 0);
    RecordControls();
    // Getting 42 back shows that the message was left to the host, unlike a failed begin, which
    // answers 0.
    EXPECT_EQ(Post(Pre(15, 1), 15, 1, 42), 42);
    EXPECT_TRUE(Sent(kTextLoadDocument).empty());
    intptr_t result = -1;
    int handled = -1;
    Post(Pre(3, 0, 0, &result, &handled), 3, 0);
    EXPECT_EQ(handled, 0);
    // The correctly tagged value is put back together with the wrong type, so the refusal can come
    // from the type alone.
    object_.type = 6;  // not a picture-plus object
    Values().fieldValue = value_;
    EXPECT_EQ(S().entries.isRText(&object_.slot, 15, 1, RecordRef()), 0);
    GlobalFree(lower);
}

// Each case spoils one spot of a fresh value, so the damage does not add up. Numbers are stored
// low byte first: {20, 0, 0, 0} is a length of 20, {0xFF, 0xFF, 0, 0} is 65535, far past the
// block, and {0x40, 0} claims 64 fonts in a value that has none.
TEST_F(Renderer, DamagedValuesDrawNothing) {
    // The drawing control must exist and be watched; without one, an empty log would prove
    // nothing.
    Draw();
    const std::vector<uint8_t> records = BoldAndPlainRecords();
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"total length below 23", 0, {20, 0, 0, 0}},
        {"total length past the block", 0, {0xFF, 0xFF, 0, 0}},
        {"font count past the value", 71, {0x40, 0}},
        {"another tag", 10, {'P', 'I', 'C', 'T'}},
    };
    for (const Case& c : cases) {
        HGLOBAL bad = MakeValue(records);
        auto* p = static_cast<uint8_t*>(GlobalLock(bad));
        std::copy(c.bytes.begin(), c.bytes.end(), p + c.offset);
        GlobalUnlock(bad);
        RecordControls();
        S().entries.draw(&object_.slot, bad, 1, nullptr);
        EXPECT_TRUE(Sent(kTextLoadDocument).empty()) << c.what;
        EXPECT_EQ(Values().drawingFlag, 0) << c.what;
        GlobalFree(bad);
    }
}

}  // namespace
