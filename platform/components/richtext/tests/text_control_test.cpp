// The text control shows a converted document, selects with the mouse and
// the keys, copies the selection to the clipboard, clears it, zooms, and
// answers the messages the renderer relies on; the converter's documents
// stop loading once freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/vlmrchtx.h"
#include "platform/vlmtxvrs.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"
#include "rich_text_bytes.h"

namespace {

using namespace rtext_test;
using Kind = platform::display::Event::Kind;

// Loads the control and the converter as modules and calls them through their exported names and
// window messages, as a host program would. Each test gets a new host window on a headless
// display; the helpers create controls under it, feed them documents and send them input through
// the display layer.
class TextControl : public ::testing::Test {
protected:
    // The display backend is chosen before the modules are loaded and the host window is made. A
    // failed assertion here keeps the test body from running, so the tests use the entry points
    // without checking them again.
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        control_ = LoadLibraryA("vlmrchtx.so");
        converter_ = LoadLibraryA("vlmtxvrs.so");
        // Checked before any name is looked up, since the lookups need both modules.
        ASSERT_TRUE(control_ && converter_);
        create_ = Entry<CreateTextControlIndirectFn>(control_, kCreateTextControlIndirect);
        error_ = Entry<GetErrorCodeFn>(control_, kGetErrorCode);
        locale_ = Entry<VrsSetLocaleFn>(converter_, kVrsSetLocale);
        convert_ = Entry<CreateDBVDOCFn>(converter_, kCreateDBVDOC);
        free_ = Entry<FreeDBVDOCFn>(converter_, kFreeDBVDOC);
        ASSERT_TRUE(create_ && error_ && locale_ && convert_ && free_);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "TextControlHost";
        // Win32 takes a system colour index plus one in place of a brush handle, so that index 0
        // does not read as no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        RegisterClassA(&wc);
        host_ = CreateWindowExA(0, "TextControlHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 300,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host_, nullptr);
    }
    // The windows go first and the modules after them, because controls made through create_
    // depend on the code of the loaded library.
    void TearDown() override {
        platform::ResetWindowManager();
        FreeLibrary(converter_);
        FreeLibrary(control_);
    }
    template <typename F>
    static F Entry(HMODULE m, const char* name) {
        // The cast is unchecked: F has to match the signature the module really exports. A name
        // that is not found gives null, which the assertions in SetUp catch.
        return reinterpret_cast<F>(GetProcAddress(m, name));
    }
    // The rectangle is taken by value so that the block can point to it. Block and rectangle both
    // end with this call, so they serve the creation only.
    HWND MakeControl(RECT rect) {
        TextControlCreateBlock block{host_, 11111, &rect, 1};
        return create_(&block);
    }
    // A document of a bold and a plain run, as the groupware stores them.
    uint32_t Convert(const std::vector<uint8_t>& head, const std::vector<uint8_t>& body, HWND control) {
        // The two descriptors point into the caller's vectors without copying them. BoldAndPlain
        // passes temporaries that are gone once Convert returns, and its documents are loaded
        // after that, so a document has to stand without these bytes.
        VrsBytes b{body.data(), static_cast<uint32_t>(body.size())};
        VrsBytes h{head.data(), static_cast<uint32_t>(head.size())};
        return convert_(0x12345678, 0, 0x9ABC, 0, "Body", control, &b, 1, &h, 1);
    }
    // Gives "Heavy light words", 17 characters: "Heavy" is 0 to 5 in bold, the plain run starts
    // with the space at 5, and "light" is 6 to 11. The selection, clipboard and stream tests rely
    // on these positions.
    uint32_t BoldAndPlain(HWND control) {
        return Convert(Head({}), Body({ParagraphRecord(), RunRecord(FontId(1, 1, 0, 14), "Heavy"),
                                       RunRecord(FontId(1, 0, 0, 14), " light words")}),
                       control);
    }
    std::string Clipboard() {
        std::string text;
        // A clipboard that cannot be opened gives a text of its own, so that it is not taken for
        // an empty one.
        if (!OpenClipboard(host_)) return "<no clipboard>";
        if (HGLOBAL h = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
            // The text is copied while the block is locked and the clipboard open. The handle
            // stays the clipboard's property, so it is unlocked but not freed.
            if (const char* p = static_cast<const char*>(GlobalLock(h))) text = p;
            GlobalUnlock(h);
        }
        CloseClipboard();
        return text;
    }
    void ClearClipboard() {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(OpenClipboard(host_));
        EmptyClipboard();
        CloseClipboard();
    }
    std::pair<int32_t, int32_t> Selection(HWND control) {
        // The start values are no range the tests expect, so a message that writes nothing shows
        // up as (-9, -9) and does not pass for an empty selection.
        int32_t range[2] = {-9, -9};
        SendMessageA(control, kTextGetSelection, 0, reinterpret_cast<LPARAM>(range));
        return {range[0], range[1]};
    }
    // Sends one input event to the host's display window and runs the message queue empty, so the
    // caller can check the result at once. Positions count from the corner of the host window with
    // its frame, not from its client area.
    void Inject(Kind kind, int x, int y, int key = 0) {
        platform::display::Event e{};
        e.kind = kind;
        e.window = platform::DisplayWindowId(host_);
        e.x = x;
        e.y = y;
        e.button = 1;
        e.virtualKey = key;
        ASSERT_TRUE(platform::display::InjectEvent(e));
        platform::PumpPendingMessages();
    }
    // Injected keys go to the window with the focus, so a control must have it before this is
    // used. For a combination the caller injects the modifier's key down before and its key up
    // after.
    void Key(int key) {
        Inject(Kind::KeyDown, 0, 0, key);
        Inject(Kind::KeyUp, 0, 0, key);
    }
    // The function pointers below lead into these two modules and are good only while they are
    // loaded.
    HMODULE control_ = nullptr, converter_ = nullptr;
    HWND host_ = nullptr;
    CreateTextControlIndirectFn create_ = nullptr;
    GetErrorCodeFn error_ = nullptr;
    VrsSetLocaleFn locale_ = nullptr;
    CreateDBVDOCFn convert_ = nullptr;
    FreeDBVDOCFn free_ = nullptr;
};

TEST_F(TextControl, CreationMakesAHiddenChildAndReportsWhyItFailed) {
    EXPECT_EQ(create_(nullptr), nullptr);
    EXPECT_EQ(error_(), kTextErrorBadBlock);
    // The block is complete but for the rectangle: a missing one makes creation fail, it is not
    // replaced by a default.
    TextControlCreateBlock noRect{host_, 11111, nullptr, 1};
    EXPECT_EQ(create_(&noRect), nullptr);
    HWND control = MakeControl(RECT{10, 20, 210, 120});
    ASSERT_NE(control, nullptr);
    // The successful creation leaves no error behind from the two failed ones before it.
    EXPECT_EQ(error_(), kTextErrorNone);
    EXPECT_EQ(GetParent(control), host_);
    EXPECT_EQ(GetDlgCtrlID(control), 11111);
    EXPECT_FALSE(IsWindowVisible(control));
    RECT r{};
    GetWindowRect(control, &r);
    // GetWindowRect answers in screen coordinates, while the block gave the position inside the
    // host. Mapping the rectangle as two points turns it back into the host's client coordinates.
    MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom - r.top, 100);
    EXPECT_EQ(locale_("EN"), 1);
    EXPECT_EQ(locale_(nullptr), 0);
}

TEST_F(TextControl, LoadsConvertedDocumentsUntilTheyAreFreed) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    // Any id but 0 stands for a document; 0 is what a refused conversion answers.
    const uint32_t doc = BoldAndPlain(control);
    ASSERT_NE(doc, 0u);
    const char tag[] = "VLMTXVRS.DLL";
    // The text passed along is optional: other tests load their documents with 0 in its place.
    EXPECT_EQ(SendMessageA(control, kTextLoadDocument, doc, reinterpret_cast<LPARAM>(tag)), 1);
    // One result carries both sizes, the width in the low 16 bits and the height in the high ones.
    // Other tests take it apart the same way.
    const LRESULT extent = SendMessageA(control, kTextGetExtent, 0, 0);
    EXPECT_GT(extent & 0xFFFF, 50);
    EXPECT_GT(extent >> 16, 10);
    EXPECT_EQ(free_(doc), 1);
    EXPECT_EQ(free_(doc), 0) << "freed once only";
    EXPECT_EQ(free_(0), 0);
    // Loading an id that was freed answers 0 and also empties the control, which still held the
    // text loaded above. The extent of 0 after it shows that.
    EXPECT_EQ(SendMessageA(control, kTextLoadDocument, doc, reinterpret_cast<LPARAM>(tag)), 0);
    EXPECT_EQ(SendMessageA(control, kTextGetExtent, 0, 0), 0) << "a freed document shows nothing";
    EXPECT_EQ(Convert(Head({}), {1}, control), 0u) << "a body without records after its type word is refused";
}

TEST_F(TextControl, ZoomScalesTheExtentAndOptionsAreKept) {
    // The control is 2000 pixels wide so that the text stays on one line at 200 percent. If it
    // wrapped, the width would not double and the height would more than double.
    HWND control = MakeControl(RECT{0, 0, 2000, 400});
    SendMessageA(control, kTextLoadDocument, BoldAndPlain(control), 0);
    const LRESULT at100 = SendMessageA(control, kTextGetExtent, 0, 0);
    EXPECT_EQ(SendMessageA(control, kTextSetZoom, 200, 0), 1);
    const LRESULT at200 = SendMessageA(control, kTextGetExtent, 0, 0);
    // Glyph widths and line heights are rounded to pixels at each zoom, so the ratio is only near
    // 2.
    EXPECT_NEAR(static_cast<double>(at200 & 0xFFFF) / (at100 & 0xFFFF), 2.0, 0.15);
    EXPECT_NEAR(static_cast<double>(at200 >> 16) / (at100 >> 16), 2.0, 0.2);
    SendMessageA(control, kTextSetOptions, 65, 0);
    EXPECT_EQ(SendMessageA(control, kTextGetOptions, 0, 0), 65);
}

TEST_F(TextControl, SelectAllCopyAndClear) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    SendMessageA(control, kTextLoadDocument, BoldAndPlain(control), 0);
    ClearClipboard();
    // The range starts at the "l" and ends before the space at 11: the end position is not
    // included.
    int32_t part[2] = {6, 11};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(part));
    SendMessageA(control, WM_COPY, 0, 0);
    EXPECT_EQ(Clipboard(), "light");
    // An end of -1 stands for the end of the text and is answered as the real position, 17 here.
    int32_t all[2] = {0, -1};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    EXPECT_EQ(Selection(control), std::make_pair(0, 17));
    SendMessageA(control, WM_CLEAR, 0, 0);
    EXPECT_EQ(SendMessageA(control, kTextGetExtent, 0, 0) & 0xFFFF, 0) << "cleared: an empty line is left";
    // In an emptied text the same request gives (0, 0), which sets up the empty copy below.
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    EXPECT_EQ(Selection(control), std::make_pair(0, 0));
    SendMessageA(control, WM_COPY, 0, 0);
    // The clipboard still holds the word copied earlier, so a copy with nothing selected must
    // leave it alone and not clear it.
    EXPECT_EQ(Clipboard(), "light") << "an empty selection copies nothing";
}

TEST_F(TextControl, MouseDragAndShiftArrowsSelectAndCtrlCCopies) {
    HWND control = MakeControl(RECT{0, 0, 400, 100});
    SendMessageA(control, kTextLoadDocument, BoldAndPlain(control), 0);
    SendMessageA(control, kTextSetOptions, 1, 0);
    ShowWindow(control, SW_SHOW);
    UpdateWindow(control);
    ClearClipboard();
    POINT origin{0, 0};
    ClientToScreen(host_, &origin);
    RECT frame{};
    GetWindowRect(host_, &frame);
    // The size of the host's frame and caption. Injected positions count from the window's corner
    // and the control sits at the client area's origin, so these are added to each point.
    const int dx = origin.x - frame.left, dy = origin.y - frame.top;
    // From the left edge into the middle of the bold word.
    Inject(Kind::ButtonDown, dx + 1, dy + 8);
    Inject(Kind::MouseMove, dx + 200, dy + 8);
    Inject(Kind::ButtonUp, dx + 200, dy + 8);
    auto [start, end] = Selection(control);
    EXPECT_EQ(start, 0);
    EXPECT_GT(end, 5) << "the drag reached past the first word";
    // The click has to bring the focus, or the keys injected below would not reach the control.
    EXPECT_EQ(GetFocus(), control);
    // Without Shift the key drops the dragged selection and leaves the caret at the start, where
    // the Shift steps begin.
    Key(VK_HOME);
    EXPECT_EQ(Selection(control), std::make_pair(0, 0));
    // Shift stays down across the arrow keys, so the start stays at 0 and only the other end
    // moves: five steps right and one back make 4.
    Inject(Kind::KeyDown, 0, 0, VK_SHIFT);
    for (int i = 0; i < 5; ++i) Key(VK_RIGHT);
    Key(VK_LEFT);
    Inject(Kind::KeyUp, 0, 0, VK_SHIFT);
    EXPECT_EQ(Selection(control), std::make_pair(0, 4));
    Inject(Kind::KeyDown, 0, 0, VK_CONTROL);
    Key('C');
    Inject(Kind::KeyUp, 0, 0, VK_CONTROL);
    // The copy takes the first four characters of "Heavy", as selected by the arrows.
    EXPECT_EQ(Clipboard(), "Heav");
    Inject(Kind::KeyDown, 0, 0, VK_CONTROL);
    Key('A');
    Inject(Kind::KeyUp, 0, 0, VK_CONTROL);
    EXPECT_EQ(Selection(control), std::make_pair(0, 17));
}

}  // namespace

// The stream: written from the content, read back into another control,
// refused when its counts or sizes do not fit; typed text replaces the
// selection in the format before it.
TEST_F(TextControl, StreamsRoundTripAndReplacingTheSelectionKeepsTheFormat) {
    // These controls come from the second creation entry, which takes its values as arguments and
    // not in a block.
    auto make = Entry<CreateTextControlFn>(control_, kCreateTextControl);
    ASSERT_NE(make, nullptr);
    const RECT r{0, 0, 300, 100};
    HWND a = make(host_, 11111, &r, 0, 0);
    HWND b = make(host_, 11112, &r, 0, 0);
    ASSERT_TRUE(a && b);
    const uint32_t doc = BoldAndPlain(a);
    ASSERT_EQ(SendMessageA(a, kTextLoadDocument, doc, 0), 1);
    // The document is freed before the stream is written, so the control has to have its own
    // content by then.
    free_(doc);
    // The size is asked for first and the buffer made to fit, because the message that writes the
    // stream is given no buffer size.
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(a, kTextGetStreamSize, 0, 0)));
    ASSERT_GT(stream.size(), 24u);
    EXPECT_EQ(SendMessageA(a, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data())),
              static_cast<LRESULT>(stream.size()));
    // Both read low byte first from the stream by reference; offsets are not checked, so they are
    // used only after the size has been.
    auto u16 = [&](size_t at) { return stream[at] | (stream[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
    const std::string text = "Heavy light words";
    // The stream starts with a 16-bit word of 301, the text's length in 32 bits and the text with
    // a NUL after it. The formats follow.
    EXPECT_EQ(u16(0), 301);
    EXPECT_EQ(u32(2), text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data()) + 6), text);
    // 6 bytes before the text, 17 of text and the NUL put the format area at 24.
    const size_t area = 6 + text.size() + 1;
    EXPECT_EQ(u16(area + 4), 2) << "a bold and a plain run";
    // The area has a header of 24 bytes that starts with this field. The field leaves out its own
    // 4 bytes, so it counts the other 20 and the records.
    EXPECT_EQ(u32(area), stream.size() - area - 4) << "the size field counts the records and 20";
    // Run records follow the area's header, 20 bytes each, with the attribute bits first and the
    // run's length in characters 4 bytes in. "Heavy" gives 5.
    EXPECT_EQ(u16(area + 24) & 1, 1) << "the first run is bold";
    EXPECT_EQ(u16(area + 24 + 4), 5);

    // Into the second control, and out again unchanged.
    EXPECT_EQ(SendMessageA(b, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data())), 1);
    char got[64] = {};
    // The answer is the number of characters copied, without the NUL.
    EXPECT_EQ(SendMessageA(b, WM_GETTEXT, sizeof got, reinterpret_cast<LPARAM>(got)), 17);
    EXPECT_EQ(std::string(got), text);
    std::vector<uint8_t> again(static_cast<size_t>(SendMessageA(b, kTextGetStreamSize, 0, 0)));
    SendMessageA(b, kTextGetStream, 0, reinterpret_cast<LPARAM>(again.data()));
    // Equal bytes show that reading loses nothing the writer stores and that the same content is
    // written the same way each time.
    EXPECT_EQ(again, stream);

    // Damaged streams change nothing.
    std::vector<uint8_t> runsPast = stream;
    // Changes the low byte of the run count from 2 to 255, which claims 255 * 20 = 5100 bytes of
    // run records.
    runsPast[area + 4] = 0xFF;
    const struct {
        const char* what;
        const std::vector<uint8_t>* bytes;
        size_t size;
    } refused[] = {{"one byte short", &stream, stream.size() - 1}, {"runs past the stream", &runsPast, runsPast.size()},
                   {"no stream", &stream, 0}};
    // Each size is given apart from the bytes, so the first case has the whole stream in memory
    // but announces one byte less.
    for (const auto& c : refused)
        EXPECT_EQ(SendMessageA(b, kTextSetStream, c.size, reinterpret_cast<LPARAM>(c.bytes->data())), 0) << c.what;
    // After the refusals the second control still has the 17 characters it read before.
    EXPECT_EQ(SendMessageA(b, WM_GETTEXTLENGTH, 0, 0), 17);

    // "light" replaced takes the plain format of the space before it;
    // "Heavy" replaced keeps bold.
    int32_t light[2] = {6, 11};
    // The later word is replaced first, so the positions of "Heavy" need no adjusting. 17 - 5 + 4
    // leaves 16 characters.
    SendMessageA(b, kTextSetSelection, 0, reinterpret_cast<LPARAM>(light));
    SendMessageA(b, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>("1001"));
    int32_t heavy[2] = {0, 5};
    SendMessageA(b, kTextSetSelection, 0, reinterpret_cast<LPARAM>(heavy));
    // Nothing stands before position 0 to take a format from, so the new text takes that of the
    // text it replaces. With 6 characters for 5 the text is 17 long again.
    SendMessageA(b, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>("Dear\nX"));
    SendMessageA(b, WM_GETTEXT, sizeof got, reinterpret_cast<LPARAM>(got));
    EXPECT_EQ(std::string(got), "Dear\nX 1001 words");
    // Start and end are packed into one result, the start in the low half. Both are 6, so nothing
    // is selected.
    EXPECT_EQ(SendMessageA(b, kTextGetSel, 0, 0), 6 | (6 << 16)) << "the caret after the typed text";
    std::vector<uint8_t> edited(static_cast<size_t>(SendMessageA(b, kTextGetStreamSize, 0, 0)));
    SendMessageA(b, kTextGetStream, 0, reinterpret_cast<LPARAM>(edited.data()));
    // The edited text is 17 characters long like the first one, so its format area starts at 24
    // again.
    const size_t at = 6 + 17 + 1;
    ASSERT_EQ(edited[at + 4], 2) << "bold \"Dear\\nX\", then plain";
    EXPECT_EQ(edited[at + 24] & 1, 1);
    // The line break counts as a character of the run: "Dear", the break and "X" make 6.
    EXPECT_EQ(edited[at + 24 + 4], 6);
    EXPECT_EQ(edited[at + 12], 2) << "two paragraphs";
    // A break given as two characters is kept as one, so the length is 3.
    SendMessageA(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a\r\nb"));
    EXPECT_EQ(SendMessageA(b, WM_GETTEXTLENGTH, 0, 0), 3);
}

// Typing goes into editors only (option 0x8); shown texts stay as they are.
TEST_F(TextControl, OnlyAnEditorTakesTypedKeys) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab"));
    auto text = [&] {
        char got[32] = {};
        SendMessageA(control, WM_GETTEXT, sizeof got, reinterpret_cast<LPARAM>(got));
        return std::string(got);
    };
    // 73 is 65 with 0x8 added, so the last two cases differ in the editor option alone.
    const struct {
        uint32_t options;
        const char* after;
    } cases[] = {{1, "ab"}, {65, "ab"}, {73, "x\ty\nab"}};
    for (const auto& c : cases) {
        // The text is set anew for each case, which also puts the caret at the start: the typed
        // characters come out before "ab".
        SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab"));
        SendMessageA(control, kTextSetOptions, c.options, 0);
        // The tab is typed as text and the carriage return becomes a line break, while the control
        // character 1 is dropped.
        for (char k : {'x', '\t', 'y', '\r', '\x01'}) SendMessageA(control, WM_CHAR, static_cast<uint8_t>(k), 0);
        EXPECT_EQ(text(), c.after) << c.options;
    }
    // Backspace takes the character before the caret, Delete the one after.
    SendMessageA(control, WM_KEYDOWN, VK_BACK, 0);
    SendMessageA(control, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(text(), "x\tyb");
}

// Attributes and alignment of the selection, kept in the stream.
TEST_F(TextControl, AttributesAndAlignmentFollowTheSelectionIntoTheStream) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab\ncd"));
    auto select = [&](int32_t from, int32_t to) {
        int32_t range[2] = {from, to};
        SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
    };
    select(0, 1);
    SendMessageA(control, kTextSetAttributes, kTextAttrBold | kTextAttrItalic, 0);
    EXPECT_EQ(SendMessageA(control, kTextGetAttributes, 0, 0), kTextAttrBold | kTextAttrItalic);
    select(0, -1);
    // 1 is the answer for a selection whose characters differ in their attributes: only the "a"
    // has any here.
    EXPECT_EQ(SendMessageA(control, kTextGetAttributes, 0, 0), 1) << "mixed";
    select(0, 1);
    // With the switch-off flag the named attributes are taken away and the others stay, so bold is
    // left. Without it they would be added.
    SendMessageA(control, kTextSetAttributes, kTextAttrItalic | kTextAttrSwitchOff, 0);
    EXPECT_EQ(SendMessageA(control, kTextGetAttributes, 0, 0), kTextAttrBold);
    // A caret is enough for an alignment, which belongs to the whole paragraph; 4 lies in "cd".
    select(4, 4);
    EXPECT_EQ(SendMessageA(control, kTextSetAlignment, 3, 0), 1);
    // 6 is refused, and the answer after it shows that the refused value did not replace the 3.
    EXPECT_EQ(SendMessageA(control, kTextSetAlignment, 6, 0), 0);
    EXPECT_EQ(SendMessageA(control, kTextGetAlignment, 0, 0), 3);
    select(0, -1);
    // 5 is the answer for selected paragraphs that differ, and not an alignment of either.
    EXPECT_EQ(SendMessageA(control, kTextGetAlignment, 0, 0), 5) << "mixed";
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    // "ab\ncd" is 5 characters with its break, so the area starts at 12.
    const size_t area = 6 + 5 + 1;
    const size_t runs = stream[area + 4], fonts = stream[area + 6];
    ASSERT_EQ(stream[area + 12], 2);
    // After the area's 24-byte header come the run records of 20 bytes, the font records of 61 and
    // the paragraph records of 66. Adding 66 steps over the first paragraph to the second. A
    // change of any record size moves this offset.
    const size_t second = area + 24 + runs * 20 + fonts * 61 + 66;
    EXPECT_EQ(stream[second] | (stream[second + 1] << 8), 0x8000) << "centred";
    EXPECT_EQ(stream[area + 24] & 0xF, 1) << "the first run bold only";
    // The text is emptied first so that the alignment found at the end can only have come from the
    // stream.
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    EXPECT_EQ(SendMessageA(control, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data())), 1);
    select(4, 4);
    EXPECT_EQ(SendMessageA(control, kTextGetAlignment, 0, 0), 3) << "read back from the stream";
}

// Right and centred paragraphs are drawn in the room the wrapping width leaves.
TEST_F(TextControl, AlignedParagraphsAreDrawnInTheRoomLeft) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("WW"));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen and not the new memory context, which starts with a one-bit bitmap
    // and would give a monochrome one.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 60);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The first and last columns with ink after printing 80 mm wide.
    auto inkColumns = [&](WPARAM alignment) {
        int32_t all[2] = {0, -1};
        SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
        SendMessageA(control, kTextSetAlignment, alignment, 0);
        const RECT white{0, 0, 400, 60};
        HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
        // Clears the print before it, whose ink would otherwise be counted with the new one.
        FillRect(dc, &white, b);
        DeleteObject(b);
        TextControlPrintBlock block;
        // The boxes are given in millimetres, while the bitmap is read in pixels.
        block.rect = RECT{0, 0, 80, 10};
        block.page = block.rect;
        block.kind = 2;
        SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&block));
        int first = -1, last = -1;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 60; ++y)
                if ((GetPixel(dc, x, y) & 0xFF) < 0x80) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return std::make_pair(first, last);
    };
    const auto left = inkColumns(1), right = inkColumns(2), centre = inkColumns(3);
    ASSERT_GE(left.first, 0);
    // Millimetres to pixels at 25.4 mm to the inch, in whole numbers: at 96 dpi 80 * 96 * 10 / 254
    // gives 302. The bitmap is wider than that, so ink past the width would be seen.
    const int wrap = 80 * GetDeviceCaps(dc, LOGPIXELSX) * 10 / 254;
    EXPECT_LT(left.first, 5);
    EXPECT_GT(right.second, wrap - 8) << "right: ends at the wrapping width";
    // The same text is as wide each time. If it starts at 0 on the left and at wrap - w on the
    // right, the centred one starts halfway between, give or take rounding.
    EXPECT_NEAR(centre.first, (left.first + right.first) / 2, 3);
    // A bitmap cannot be deleted while it is selected into a context, so the first one goes back
    // before the two are freed.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// A tab moves the text after it to the next half-inch stop and draws nothing.
TEST_F(TextControl, ATabMovesTheTextToTheNextHalfInchStop) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 60);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Prints the text and gives the column where each stretch of ink starts. An "I" is one
    // unbroken stretch and a tab draws nothing, so "I\tI" gives two numbers and the second is
    // where the tab led.
    auto inkRuns = [&](const char* text) {
        SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        const RECT white{0, 0, 400, 60};
        HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &white, b);
        DeleteObject(b);
        TextControlPrintBlock block;
        block.rect = RECT{0, 0, 100, 10};
        block.page = block.rect;
        block.kind = 2;
        SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&block));
        // The starting columns of the inked stretches.
        std::vector<int> starts;
        bool inked = false;
        for (int x = 0; x < 400; ++x) {
            bool any = false;
            for (int y = 0; y < 60 && !any; ++y) any = (GetPixel(dc, x, y) & 0xFF) < 0x80;
            // A stretch starts where an inked column follows a blank one; the flag carries the
            // last column's state on to the next.
            if (any && !inked) starts.push_back(x);
            inked = any;
        }
        return starts;
    };
    // Half an inch in pixels, 48 at 96 dpi. Two tabs in a row go on to the second stop, 96.
    const int stop = GetDeviceCaps(dc, LOGPIXELSX) / 2;
    const auto one = inkRuns("I\tI"), two = inkRuns("I\t\tI");
    ASSERT_EQ(one.size(), 2u);
    EXPECT_NEAR(one[1], stop, 3);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[1], 2 * stop, 3);

    // Stops of its own (pixels at 100 %, out of order, one switched off),
    // then every half inch past the last; they go with the text's stream.
    uint8_t tabs[3 * 14] = {1, 100, 0, 0, 60, 0, 1, 30, 0};
    ASSERT_EQ(SendMessageA(control, kTextSetTabs, 0, reinterpret_cast<LPARAM>(tabs)), 1);
    // From 0 the tabs lead to 30, then 100, then 100 + 48 = 148 at 96 dpi; a stop at 60 would show
    // in the second case. The stops are set once and outlast the new text that inkRuns puts in for
    // each case.
    const struct {
        const char* text;
        int at;
    } cases[] = {{"I\tI", 30}, {"I\t\tI", 100}, {"I\t\t\tI", 100 + stop}};
    for (const auto& c : cases) {
        const auto starts = inkRuns(c.text);
        ASSERT_EQ(starts.size(), 2u) << c.text;
        EXPECT_NEAR(starts[1], c.at, 3) << c.text;
    }
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("I\t\tI"));
    ASSERT_EQ(SendMessageA(control, kTextSetTabs, 0, reinterpret_cast<LPARAM>(tabs)), 1);
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    // Emptying the text before reading the stream back leaves the stream to bring the content.
    // Equal bytes at the end show that the stops came with it.
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(control, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data()));
    std::vector<uint8_t> again(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(again.data()));
    EXPECT_EQ(again, stream);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Indents and tab stops of the selected paragraphs: drawn where they say,
// answered for the caret's paragraph, kept through the stream; values that
// would put text left of the paragraph are refused.
TEST_F(TextControl, IndentsAndTabsOfTheSelectedParagraphsAreDrawnAndStreamed) {
    HWND control = MakeControl(RECT{0, 0, 300, 200});
    // Positions: the first paragraph is 0, the second 2 to 4 with its tab at 3, the third 6. A
    // caret at 3 or 6 therefore picks the second or the third.
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("I\nI\tI\nI"));
    auto select = [&](int32_t start, int32_t end) {
        int32_t range[2] = {start, end};
        SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
    };
    auto indents = [&](int32_t left, int32_t right, int32_t first) {
        TextParagraphBlock block;
        block.left = left;
        block.right = right;
        block.first = first;
        return SendMessageA(control, kTextSetIndents, 0, reinterpret_cast<LPARAM>(&block));
    };
    auto paragraph = [&] {
        TextParagraphBlock block;
        // A field set to something else beforehand shows that the answer clears the spare part of
        // the block and does not leave it as the caller had it.
        block.spare[0] = 77;
        EXPECT_EQ(SendMessageA(control, kTextGetParagraph, 0, reinterpret_cast<LPARAM>(&block)), 1);
        EXPECT_EQ(block.spare[0], 0);
        return std::vector<int32_t>{block.left, block.right, block.first};
    };
    // In a field this value means leave as it is, so one indent can be changed without knowing the
    // other two.
    constexpr int32_t keep = kTextKeepIndent;
    select(3, 3);
    // Indents are in twips, 1440 to the inch. The left one is set first because the negative
    // first-line indent below is measured from it.
    ASSERT_EQ(indents(1440, 0, 0), 1);
    uint8_t tabs[3 * kTextTabRecords] = {kTextTabRight, 30, 0, 0, 90, 0};
    // The flag limits the stops to the selected paragraph. The other two must keep their defaults,
    // which is checked further down.
    ASSERT_EQ(SendMessageA(control, kTextSetTabs, kTextTabsOfSelection, reinterpret_cast<LPARAM>(tabs)), 1);
    ASSERT_EQ(indents(keep, keep, -720), 1);
    // With all three selected, the right indent goes to each while their different left and
    // first-line indents are kept.
    select(0, -1);
    ASSERT_EQ(indents(keep, 720, keep), 1);

    // Where each paragraph's ink starts, printed at the screen's scale.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 90);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT white{0, 0, 400, 90};
    HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &white, b);
    DeleteObject(b);
    TextControlPrintBlock block;
    block.rect = RECT{0, 0, 100, 20};
    block.page = block.rect;
    block.kind = 2;
    SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&block));
    // Three paragraphs of one line each, so a third of the content's height is one line. The scans
    // below depend on no paragraph wrapping.
    const int lineHeight = static_cast<int>(SendMessageA(control, kTextGetExtent, 0, 0) >> 16) / 3;
    // Does for one line what the ink scan of the tab test does for the whole bitmap: only that
    // line's rows are looked at.
    auto starts = [&](int line) {
        std::vector<int> at;
        bool inked = false;
        for (int x = 0; x < 400; ++x) {
            bool any = false;
            for (int y = line * lineHeight; y < (line + 1) * lineHeight && !any; ++y)
                any = (GetPixel(dc, x, y) & 0xFF) < 0x80;
            if (any && !inked) at.push_back(x);
            inked = any;
        }
        return at;
    };
    const int inch = GetDeviceCaps(dc, LOGPIXELSX);
    // The second paragraph's first line starts at 1440 - 720 = 720 twips, half an inch. Its stop
    // counts from the left indent and not from the first line: an inch and 30 pixels, 126 at 96
    // dpi. The "I" ends at that right stop, and is narrow enough to start within the tolerance
    // too.
    const struct {
        int line;
        std::vector<int> at;
    } lines[] = {{0, {0}}, {1, {inch / 2, inch + 30}}, {2, {0}}};
    for (const auto& l : lines) {
        const std::vector<int> got = starts(l.line);
        ASSERT_EQ(got.size(), l.at.size()) << "line " << l.line;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], l.at[i], 3) << "line " << l.line;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);

    // The caret's paragraph answers; the tab records come back as given,
    // the paragraphs left alone keep every half inch.
    auto tabRecords = [&](HWND c) {
        // Filled with a value other than 0, so that records the answer leaves unwritten would not
        // pass for empty ones.
        std::vector<uint8_t> r(3 * kTextTabRecords, 0xEE);
        EXPECT_EQ(SendMessageA(c, kTextGetTabs, 0, reinterpret_cast<LPARAM>(r.data())), 1);
        return r;
    };
    select(3, 3);
    EXPECT_EQ(paragraph(), (std::vector<int32_t>{1440, 720, -720}));
    std::vector<uint8_t> given(std::begin(tabs), std::end(tabs));
    given[4] = given[5] = 0;   // a stop of kind 0 is none
    EXPECT_EQ(tabRecords(control), given);
    select(6, 6);
    // The third paragraph has the right indent given to all of them and nothing of the second's
    // left or first-line indent.
    EXPECT_EQ(paragraph(), (std::vector<int32_t>{0, 720, 0}));
    const std::vector<uint8_t> plain = tabRecords(control);
    EXPECT_EQ(plain[0], kTextTabLeft);
    // The default stops are answered as records too. One pixel is allowed for the rounding between
    // twips and pixels.
    EXPECT_NEAR(plain[1] | (plain[2] << 8), inch / 2, 1);

    // Refused, and nothing changed.
    select(3, 3);
    // Each would break a bound by the values already set: a negative left or right indent, a first
    // line at 1440 - 1441 = -1, and a left indent of 700 under the kept first-line indent of -720,
    // which gives -20.
    const struct {
        int32_t left, right, first;
    } refused[] = {{-1, keep, keep}, {keep, -20, keep}, {keep, keep, -1441}, {700, keep, keep}};
    for (const auto& r : refused) {
        EXPECT_EQ(indents(r.left, r.right, r.first), 0) << r.left << " " << r.right << " " << r.first;
        // Asked after every refusal, since a block that is only partly applied would show here.
        EXPECT_EQ(paragraph(), (std::vector<int32_t>{1440, 720, -720}));
    }

    // Through the stream into another control.
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    HWND other = MakeControl(RECT{0, 0, 300, 200});
    ASSERT_EQ(SendMessageA(other, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data())), 1);
    int32_t second[2] = {3, 3};
    SendMessageA(other, kTextSetSelection, 0, reinterpret_cast<LPARAM>(second));
    // The second control had no indents of its own, so what it answers was read from the stream.
    // The caret is put into the same paragraph first.
    TextParagraphBlock back;
    SendMessageA(other, kTextGetParagraph, 0, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ((std::vector<int32_t>{back.left, back.right, back.first}), (std::vector<int32_t>{1440, 720, -720}));
    EXPECT_EQ(tabRecords(other), given);
}

// The text after a centre stop is centred on it, after a right stop it ends
// there, after a decimal stop its decimal point stands there (its end with
// none); such a stretch never reaches back over the text before its tab,
// and one that ends at a stop near the edge does not wrap.
TEST_F(TextControl, CentreRightAndDecimalStopsPlaceTheTextAfterThem) {
    HWND control = MakeControl(RECT{0, 0, 400, 300});
    SendMessageA(control, WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>("\tW\n\tWWWW\n\t\tW\n\t\tWWWW\n\t\t\t1.5\n\t\t\t1234.5\n\t\t\t15\n"
                                          "A\t\t\t\tPages 12\nWW\tWWWWWW\nWWWWWWWW"));
    // Positions above 255 need the second byte: 44 + 256 = 300 and 124 + 256 = 380.
    uint8_t tabs[3 * kTextTabRecords] = {kTextTabCentre, 100, 0, kTextTabRight,  200, 0,
                                         kTextTabDecimal, 44,  1, kTextTabRight, 124, 1};   // 300, 380
    ASSERT_EQ(SendMessageA(control, kTextSetTabs, 0, reinterpret_cast<LPARAM>(tabs)), 1);
    const int32_t eighth[2] = {59, 59};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(eighth));
    uint8_t own[3 * kTextTabRecords] = {kTextTabCentre, 30, 0};
    ASSERT_EQ(SendMessageA(control, kTextSetTabs, kTextTabsOfSelection, reinterpret_cast<LPARAM>(own)), 1);

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 420, 300);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT white{0, 0, 420, 300};
    HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &white, b);
    DeleteObject(b);
    TextControlPrintBlock block;
    block.rect = RECT{0, 0, 105, 70};   // 397 pixels wide at 96 dpi
    block.page = block.rect;
    block.kind = 2;
    SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&block));
    // Ten paragraphs of one line each. If one of them wrapped, this height and every row range
    // taken from it would be off.
    const int lineHeight = static_cast<int>(SendMessageA(control, kTextGetExtent, 0, 0) >> 16) / 10;
    ASSERT_GT(lineHeight, 5);
    // The starting columns of the inked stretches of a line, and its last.
    struct Ink {
        std::vector<int> starts;
        int last = -1;
    };
    // Collects the stretches of one line, and also its last inked column, which the checks of
    // right-hand ends need.
    auto ink = [&](int line) {
        Ink got;
        bool inked = false;
        for (int x = 0; x < 420; ++x) {
            bool any = false;
            for (int y = line * lineHeight; y < (line + 1) * lineHeight && !any; ++y)
                any = (GetPixel(dc, x, y) & 0xFF) < 0x80;
            if (any && !inked) got.starts.push_back(x);
            if (any) got.last = x;
            inked = any;
        }
        return got;
    };
    enum Check { Centre, End, Point };
    const struct {
        int line;
        Check check;
        int at;
    } cases[] = {{0, Centre, 100}, {1, Centre, 100}, {2, End, 200}, {3, End, 200}, {4, Point, 300},
                 {5, Point, 300},  {6, End, 300},    {7, End, 380}};
    for (const auto& c : cases) {
        const Ink got = ink(c.line);
        ASSERT_FALSE(got.starts.empty()) << "line " << c.line;
        switch (c.check) {
        // The last column is itself inked, so the text ends one further on; that is why 1 is added
        // here and for the right stop.
        case Centre: EXPECT_NEAR((got.starts.front() + got.last + 1) / 2, c.at, 2) << "line " << c.line; break;
        case End: EXPECT_NEAR(got.last + 1, c.at, 2) << "line " << c.line; break;
        case Point: {
            // The point is the stretch of ink before the last digit.
            ASSERT_GE(got.starts.size(), 3u) << "line " << c.line;
            // Each digit and the point is a stretch of its own. In "1.5" the starts are the 1, the
            // point and the 5, so the last but one is the point, however many digits come before
            // it.
            EXPECT_NEAR(got.starts[got.starts.size() - 2], c.at, 2) << "line " << c.line;
            break;
        }
        }
    }
    EXPECT_EQ(ink(4).last, ink(5).last) << "the digits after the point line up";
    // "1234.5" has three more digits before the point than "1.5", and they have to spread to the
    // left.
    EXPECT_LT(ink(5).starts.front(), ink(4).starts.front() - 10);
    // The text after the fourth tab ends at 380 in a box of about 397. Had it wrapped, the "A"
    // would not share a line with the ink that ends at 380.
    EXPECT_LT(ink(7).starts.front(), 5) << "what ends at the stop near the edge stays on the line";
    // Six letters centred on 30 would begin before the two in front of the tab. They are put right
    // behind those instead, which makes the line end where eight letters without a tab do.
    EXPECT_EQ(ink(8).last, ink(9).last) << "the centred stretch starts where its tab began";
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);

    // The stream stores each stop as {kind, position in twips}, numbering the
    // kinds 1 left, 2 right, 3 centre, 4 decimal.
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    HDC screenDc = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screenDc, LOGPIXELSY);
    ReleaseDC(nullptr, screenDc);
    // Searches the stream for the three bytes of a stop, wherever they are. 100 pixels at 96 dpi
    // are 1500 twips, 0x05DC, stored as DC 05 after the kind.
    auto stored = [&](uint8_t kind, int pixels) {
        const int twips = pixels * 1440 / ppi;
        const uint8_t stop[3] = {kind, static_cast<uint8_t>(twips), static_cast<uint8_t>(twips >> 8)};
        return std::search(stream.begin(), stream.end(), std::begin(stop), std::end(stop)) != stream.end();
    };
    EXPECT_TRUE(stored(3, 100)) << "centre";
    EXPECT_TRUE(stored(2, 200)) << "right";
    EXPECT_TRUE(stored(4, 300)) << "decimal";
}

// Line spacing of the selected paragraphs: given back, taller lines, kept
// in the stream; 100 is single again; out of range refused.
TEST_F(TextControl, LineSpacingFollowsTheSelectedParagraphs) {
    HWND control = MakeControl(RECT{0, 0, 300, 200});
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("one\ntwo\nthree"));
    auto height = [&] { return static_cast<int>(SendMessageA(control, kTextGetExtent, 0, 0) >> 16); };
    // The height of three lines at single spacing, the measure for what follows.
    const int single = height();
    EXPECT_EQ(SendMessageA(control, kTextGetSpacing, 0, 0), 100);
    int32_t all[2] = {0, -1};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    ASSERT_EQ(SendMessageA(control, kTextSetSpacing, 200, 0), 1);
    EXPECT_EQ(SendMessageA(control, kTextGetSpacing, 0, 0), 200);
    // Rounding each line to whole pixels can add up over three lines, hence the tolerance.
    EXPECT_NEAR(height(), 2 * single, 3);
    // Position 5 is in "two", the second paragraph.
    int32_t second[2] = {5, 5};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(second));
    ASSERT_EQ(SendMessageA(control, kTextSetSpacing, 100, 0), 1);
    EXPECT_EQ(SendMessageA(control, kTextGetSpacing, 0, 0), 100);
    // Doubled, the three lines take six single heights. With one of them back to single it is
    // five, which is 2 * single - single / 3.
    EXPECT_NEAR(height(), 2 * single - single / 3, 3) << "one line of three single again";
    // Both 0 and 1001 lie outside the accepted range.
    EXPECT_EQ(SendMessageA(control, kTextSetSpacing, 0, 0), 0);
    EXPECT_EQ(SendMessageA(control, kTextSetSpacing, 1001, 0), 0);

    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    HWND other = MakeControl(RECT{0, 0, 300, 200});
    SendMessageA(other, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data()));
    EXPECT_EQ(SendMessageA(other, kTextGetExtent, 0, 0) >> 16, static_cast<LRESULT>(height()));
    SendMessageA(other, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    // Paragraphs that differ have no answer of their own here, unlike the alignment: the first
    // one's 200 is given although the second has 100.
    EXPECT_EQ(SendMessageA(other, kTextGetSpacing, 0, 0), 200) << "the first selected paragraph's";
}

// Linked controls: what does not fit in one continues at the front of the next.
TEST_F(TextControl, TextThatDoesNotFitContinuesInTheLinkedControl) {
    // The first two are 40 pixels high and hold a few lines; the third has room for the rest.
    HWND first = MakeControl(RECT{0, 0, 300, 40});
    HWND second = MakeControl(RECT{0, 50, 300, 90});
    HWND third = MakeControl(RECT{0, 100, 300, 500});
    ASSERT_TRUE(first && second && third);
    // The first parameter names the control that takes the overflow; 0 there ends the link, as
    // further down.
    EXPECT_EQ(SendMessageA(first, kTextLink, reinterpret_cast<WPARAM>(second), 0), 1);
    SendMessageA(second, kTextLink, reinterpret_cast<WPARAM>(third), 0);
    // Only the first control is given text. The second gets what does not fit there and passes on
    // what is too much for it.
    SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("one\ntwo\nthree\nfour\nfive\nsix\nseven"));
    auto text = [](HWND control) {
        char got[64] = {};
        SendMessageA(control, WM_GETTEXT, sizeof got, reinterpret_cast<LPARAM>(got));
        return std::string(got);
    };
    const std::string a = text(first), b = text(second), c = text(third);
    EXPECT_FALSE(a.empty());
    EXPECT_FALSE(b.empty());
    EXPECT_FALSE(c.empty());
    // The break where the text was divided is in neither control, so it is put back between the
    // parts when they are compared.
    EXPECT_EQ(a + "\n" + b + "\n" + c, "one\ntwo\nthree\nfour\nfive\nsix\nseven") << "nothing lost, in order";
    const int lineHeight = static_cast<int>(SendMessageA(third, kTextGetExtent, 0, 0) >> 16) /
                           static_cast<int>(std::count(c.begin(), c.end(), '\n') + 1);
    EXPECT_LE(static_cast<int>(SendMessageA(first, kTextGetExtent, 0, 0) >> 16), 40) << "the first keeps what fits";
    // Checks that the first control is filled and not just kept below its height: with lines of 16
    // pixels 40 / 16 is 2, so it must hold at least two.
    EXPECT_GT(static_cast<int>(std::count(a.begin(), a.end(), '\n') + 1), 40 / lineHeight - 1);
    // An unlinked control keeps everything.
    SendMessageA(first, kTextLink, 0, 0);
    SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("one\ntwo\nthree\nfour"));
    EXPECT_EQ(text(first), "one\ntwo\nthree\nfour");
}

namespace {

// The notifications a host hears from its controls: (code, control).
std::vector<std::pair<UINT, HWND>>& Heard() {
    // A window procedure is a plain function and cannot reach the fixture, so the record is
    // static. It lasts beyond a test and has to be cleared before use.
    static std::vector<std::pair<UINT, HWND>> heard;
    return heard;
}
// The pasted length each notification found at the moment it came.
std::vector<LRESULT>& PastedWhenHeard() {
    // Filled together with the list of notifications, so the same index in both belongs to the
    // same notification.
    static std::vector<LRESULT> pasted;
    return pasted;
}

LRESULT CALLBACK ListeningHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A control's notification has its handle in lParam; a WM_COMMAND without one comes from a
    // menu or an accelerator and is passed on.
    if (message == WM_COMMAND && lParam) {
        Heard().emplace_back(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        // Asks the control back while it is still inside its own notification, as a host would.
        // This shows that the length is already set when the parent is told.
        PastedWhenHeard().push_back(SendMessageA(reinterpret_cast<HWND>(lParam), kTextGetPasted, 0, 0));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string TextOf(HWND control) {
    // One more than the length makes room for the NUL that WM_GETTEXT writes; the second resize
    // drops it again.
    std::string got(static_cast<size_t>(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
    got.resize(static_cast<size_t>(SendMessageA(control, WM_GETTEXT, got.size(), reinterpret_cast<LPARAM>(got.data()))));
    return got;
}

void Select(HWND control, int32_t from, int32_t to) {
    int32_t range[2] = {from, to};
    // The message takes both ends through a pointer, from and to in this order, with -1 for the
    // end of the text.
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
}

struct FontAnswer {
    LRESULT points;
    std::string face;
};
FontAnswer FontOf(HWND control) {
    // The face starts as a word that is no answer, so the empty name for mixed faces can be told
    // from a buffer that was not written.
    char face[LF_FACESIZE] = "unchanged";
    const LRESULT points = SendMessageA(control, kTextGetFont, 0, reinterpret_cast<LPARAM>(face));
    return {points, face};
}

}  // namespace

// Font, size and colour of the selection; with nothing selected they wait
// at the caret for the next typed character; kept in the stream.
TEST_F(TextControl, FontSizeAndColourFollowTheSelectionOrTheCaret) {
    HWND control = MakeControl(RECT{0, 0, 400, 100});
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("plain words"));
    // The editor option is needed for the characters typed further down.
    SendMessageA(control, kTextSetOptions, 73, 0);
    Select(control, 0, 5);
    // Size and face go in one message, and either can be left out: a size of 0 keeps the sizes, a
    // null face keeps the faces.
    EXPECT_EQ(SendMessageA(control, kTextSetFont, 14, reinterpret_cast<LPARAM>("Liberation Serif")), 1);
    EXPECT_EQ(FontOf(control).points, 14);
    EXPECT_EQ(FontOf(control).face, "Liberation Serif");
    Select(control, 6, 11);
    EXPECT_EQ(FontOf(control).points, 10) << "the rest keeps the default";
    EXPECT_EQ(FontOf(control).face, "Arial");
    SendMessageA(control, kTextSetColour, 0, static_cast<LPARAM>(RGB(200, 0, 0)));
    COLORREF colour = 0;
    EXPECT_EQ(SendMessageA(control, kTextGetColour, 0, reinterpret_cast<LPARAM>(&colour)), 1);
    EXPECT_EQ(colour, RGB(200, 0, 0));
    Select(control, 0, -1);
    // The first word is 14 points and the rest 10, so neither can be given. Mixed values answer 0
    // for the size, an empty name for the face and a result of 0 for the colour.
    EXPECT_EQ(FontOf(control).points, 0) << "mixed sizes";
    EXPECT_EQ(FontOf(control).face, "") << "mixed faces";
    EXPECT_EQ(SendMessageA(control, kTextGetColour, 0, reinterpret_cast<LPARAM>(&colour)), 0) << "mixed colours";
    SendMessageA(control, kTextSetFont, 0, reinterpret_cast<LPARAM>("Liberation Mono"));
    EXPECT_EQ(FontOf(control).face, "Liberation Mono") << "a face alone keeps the sizes";
    // The face is now the same throughout, but the sizes still differ and the answer for them
    // stays 0.
    EXPECT_EQ(FontOf(control).points, 0);

    // A size chosen at the caret changes nothing until typed text takes it.
    const std::vector<uint8_t> before = [&] {
        std::vector<uint8_t> b(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
        SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(b.data()));
        return b;
    }();
    // Position 11 is the end of the text with nothing selected, so the size has no characters to
    // apply to and waits.
    Select(control, 11, 11);
    SendMessageA(control, kTextSetFont, 20, 0);
    EXPECT_EQ(FontOf(control).points, 20) << "answered for the caret";
    EXPECT_EQ(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)), before.size());
    SendMessageA(control, WM_CHAR, '!', 0);
    Select(control, 11, 12);
    EXPECT_EQ(FontOf(control).points, 20);
    // The character before the typed one keeps its 10 points; only the new one took the waiting
    // size.
    Select(control, 10, 11);
    EXPECT_EQ(FontOf(control).points, 10);
    // The caret moving on forgets a waiting size.
    Select(control, 12, 12);
    SendMessageA(control, kTextSetFont, 30, 0);
    // Left and right bring the caret back to the same place. Forgetting therefore depends on the
    // move and not on where the caret ends up.
    SendMessageA(control, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageA(control, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(control, WM_CHAR, '?', 0);
    Select(control, 12, 13);
    EXPECT_EQ(FontOf(control).points, 20) << "takes the character before it";

    // The stream carries faces, sizes and colours to another control.
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    HWND other = MakeControl(RECT{0, 0, 400, 100});
    ASSERT_EQ(SendMessageA(other, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data())), 1);
    Select(other, 0, 5);
    // The first word carries both changes to the other control, the 14 points and the face given
    // later to the whole text.
    EXPECT_EQ(FontOf(other).points, 14);
    EXPECT_EQ(FontOf(other).face, "Liberation Mono");
    Select(other, 6, 11);
    EXPECT_EQ(SendMessageA(other, kTextGetColour, 0, reinterpret_cast<LPARAM>(&colour)), 1);
    EXPECT_EQ(colour, RGB(200, 0, 0));
    // 2000 points would be 4000 half points, the unit the stream keeps sizes in.
    EXPECT_EQ(SendMessageA(other, kTextSetFont, 2000, 0), 0) << "a size past the stream's half points is refused";
}

TEST_F(TextControl, RotationIsKeptAndAnswered) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    EXPECT_EQ(SendMessageA(control, kTextGetRotation, 0, 0), 0);
    // The cases run on one control in order. 3600, a full turn, is refused and the value before it
    // stays; 3599 is the largest accepted and 0 sets the text level again.
    const struct {
        WPARAM set;
        LRESULT result, after;
    } cases[] = {{2700, 1, 2700}, {3600, 0, 2700}, {900, 1, 900}, {3599, 1, 3599}, {0, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(SendMessageA(control, kTextSetRotation, c.set, 0), c.result) << c.set;
        EXPECT_EQ(SendMessageA(control, kTextGetRotation, 0, 0), c.after) << c.set;
    }
}

// Cut and paste, by message and by key; a paste tells its length and then
// that it is complete, and the length counts what went in even when most
// of it flowed on into the linked control.
TEST_F(TextControl, CutAndPasteTellTheParentThePastedLength) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ListeningHost;
    wc.lpszClassName = "ListeningHost";
    RegisterClassA(&wc);
    // A top-level window of its own class, because the fixture's host does not record what it is
    // told.
    HWND listener = CreateWindowExA(0, "ListeningHost", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                    nullptr, nullptr, nullptr);
    // The first control is only 40 pixels high, so the twelve pasted lines cannot fit and must
    // flow into the second.
    RECT r1{0, 0, 300, 40}, r2{0, 50, 300, 390};
    TextControlCreateBlock b1{listener, 11111, &r1, 1}, b2{listener, 11110, &r2, 1};
    HWND first = create_(&b1), second = create_(&b2);
    ASSERT_TRUE(first && second);
    SendMessageA(first, kTextLink, reinterpret_cast<WPARAM>(second), 0);
    SendMessageA(first, kTextSetOptions, 73, 0);
    SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("head tail"));
    // Emptied after the setup, so that only what the cut and the paste send is compared.
    Heard().clear();
    PastedWhenHeard().clear();

    // "tail" is 5 to 9; the space at 4 stays in the text.
    Select(first, 5, 9);
    SendMessageA(first, WM_CUT, 0, 0);
    EXPECT_EQ(Clipboard(), "tail");
    EXPECT_EQ(TextOf(first), "head ");
    EXPECT_TRUE(Heard().empty()) << "a cut is no paste";

    // A paste of many lines: most of it moves on to the second control.
    std::string lines;
    for (int i = 1; i <= 12; ++i) lines += "line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(OpenClipboard(host_));
    EmptyClipboard();
    // The clipboard takes movable memory only. It is filled under the lock, unlocked and handed
    // over; from then on it belongs to the clipboard and must not be freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, lines.size() + 1);
    std::memcpy(GlobalLock(block), lines.c_str(), lines.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    Select(first, 0, 0);
    SendMessageA(first, WM_PASTE, 0, 0);
    // A break of two bytes is pasted as one character, and there is one on each of the twelve
    // lines: 99 bytes give 87 characters.
    const LRESULT wanted = static_cast<LRESULT>(lines.size() - 12);   // without the carriage returns
    EXPECT_EQ(SendMessageA(first, kTextGetPasted, 0, 0), wanted);
    EXPECT_NE(TextOf(second), "") << "the paste overflowed";
    EXPECT_LT(static_cast<LRESULT>(TextOf(first).size()), wanted);
    // The flow into the second control is told before the paste's two.
    const std::vector<std::pair<UINT, HWND>> order{{kTextNotifyFlowBegins, first},
                                                   {kTextNotifyFlowEnds, first},
                                                   {kTextNotifyPastedLength, first},
                                                   {kTextNotifyPasteDone, first}};
    EXPECT_EQ(Heard(), order);
    // All four notifications find the full length, even the one that says the flow is about to
    // begin. It is set before any text moves on and does not shrink with the flow.
    EXPECT_EQ(PastedWhenHeard(), (std::vector<LRESULT>{wanted, wanted, wanted, wanted}));
    // The last pasted line ends in a break, so the text that stood at the caret follows on a line
    // of its own.
    EXPECT_EQ(TextOf(first) + "\n" + TextOf(second), "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\n"
                                                     "line 9\nline 10\nline 11\nline 12\nhead ");

    // The keys of an editor: Ctrl+X cuts, Ctrl+V pastes; a control that is
    // no editor takes neither.
    HWND plain = MakeControl(RECT{0, 0, 300, 100}), editor = MakeControl(RECT{0, 0, 300, 100});
    SendMessageA(editor, kTextSetOptions, 73, 0);
    for (HWND c : {plain, editor}) {
        SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
        ShowWindow(c, SW_SHOW);
        // Injected keys reach the focused window, and only a visible control is given the focus
        // here.
        SetFocus(c);
        ASSERT_EQ(GetFocus(), c);
        Select(c, 0, 1);
        Inject(Kind::KeyDown, 0, 0, VK_CONTROL);
        Key('X');
        // (-1, -1) puts the caret at the end, so that the paste lands in another place than the
        // cut. Ctrl stays down throughout.
        Select(c, -1, -1);
        Key('V');
        Inject(Kind::KeyUp, 0, 0, VK_CONTROL);
        // The editor loses the "a" at the front and gets it back at the end. In the other control
        // both keys do nothing.
        EXPECT_EQ(TextOf(c), c == plain ? "abc" : "bca");
    }
}

// The minimum track size: the widest word across, the content's height at
// the present width down, plus the window's frame.
TEST_F(TextControl, MinimumTrackSizeIsTheWidestWordAndTheContentHeight) {
    // Wide enough for the whole text on one line, so its height there is that of a single line.
    HWND control = MakeControl(RECT{0, 0, 2000, 400});
    HWND alone = MakeControl(RECT{0, 0, 2000, 400});
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab Extraordinarily cd ef gh ij kl mn op"));
    SendMessageA(alone, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Extraordinarily"));
    auto minimum = [&] {
        // Sends the message Windows sends before sizing a window and keeps only the smallest size
        // from the answer.
        MINMAXINFO info{};
        SendMessageA(control, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        return info.ptMinTrackSize;
    };
    auto extent = [](HWND c) {
        // Made unsigned before the shift, so that a large height does not come out negative.
        const auto e = static_cast<uint32_t>(SendMessageA(c, kTextGetExtent, 0, 0));
        return POINT{static_cast<LONG>(e & 0xFFFF), static_cast<LONG>(e >> 16)};
    };
    const POINT wide = minimum(), oneLine = extent(control);
    EXPECT_EQ(wide.x, extent(alone).x) << "the widest word's own width";
    EXPECT_LT(wide.x, oneLine.x / 2);
    EXPECT_EQ(wide.y, oneLine.y) << "the content's height at 2000 pixels";

    // The control is made exactly as wide as its minimum. The longest word just fits and the rest
    // has to wrap.
    SetWindowPos(control, nullptr, 0, 0, wide.x, 400, SWP_NOMOVE | SWP_NOZORDER);
    const POINT narrow = extent(control);
    EXPECT_GT(narrow.y, 2 * oneLine.y) << "wrapped";
    EXPECT_EQ(minimum().x, wide.x) << "the width does not depend on the wrapping";
    EXPECT_EQ(minimum().y, narrow.y);

    // A framed window counts its frame; an empty control needs only that.
    SetWindowLongA(control, GWL_STYLE, GetWindowLongA(control, GWL_STYLE) | WS_BORDER);
    // A changed frame style takes effect only with SWP_FRAMECHANGED. The border is one pixel on
    // each side, so the window grows by 2 both ways and the text wraps at the same width as
    // before.
    SetWindowPos(control, nullptr, 0, 0, wide.x + 2, 402, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_EQ(minimum().x, wide.x + 2);
    EXPECT_EQ(minimum().y, narrow.y + 2);
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    // With no words in it the control needs only the two border columns.
    EXPECT_EQ(minimum().x, 2);
}

// Holds (control, code) pairs, the other way round from the list above. It is shared by the tests
// that put Listener on the host, and they clear it just before the step they check.
std::vector<std::pair<HWND, UINT>> heard;
LRESULT CALLBACK Listener(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_COMMAND) heard.emplace_back(reinterpret_cast<HWND>(l), HIWORD(w));
    // Records the notification and still passes it on, so the host goes on behaving as an ordinary
    // window.
    return DefWindowProcA(window, message, w, l);
}

// An editor's caret tells the parent: the ruler to refresh, the parent to
// scroll when the caret left its client area, and the arrow keys at the
// ends of linked controls to go on into the next control or back.
TEST_F(TextControl, AnEditorsCaretAsksForRulerScrollAndPageChanges) {
    // The fixture makes a new host for every test, so its procedure need not be put back.
    SetWindowLongPtrA(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Listener));
    RECT client{};
    GetClientRect(host_, &client);
    // The first holds one line: its text does not take the second's back.
    HWND first = MakeControl(RECT{0, 0, 200, 20});
    HWND second = MakeControl(RECT{0, 100, 200, 160});
    for (HWND c : {first, second}) {
        SendMessageA(c, kTextSetOptions, kTextOptionEditor, 0);
        ShowWindow(c, SW_SHOW);
    }
    SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab"));
    SendMessageA(second, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("cd"));
    // Linked only after both texts are set, so that each control starts with its own two letters.
    SendMessageA(first, kTextLink, reinterpret_cast<WPARAM>(second), 0);
    // Puts the caret in place, forgets what that caused and sends one key. What it gives back is
    // therefore the answer to the key alone.
    auto press = [&](HWND c, int32_t at, WPARAM key) {
        int32_t caret[2] = {at, at};
        SendMessageA(c, kTextSetSelection, 0, reinterpret_cast<LPARAM>(caret));
        heard.clear();
        SendMessageA(c, WM_KEYDOWN, key, 0);
        return heard;
    };
    using Heard = std::vector<std::pair<HWND, UINT>>;
    // A key that can move the caret, or has no control to go on to, is answered with the ruler
    // notification. At an end that has a neighbour the control asks for the page change and leaves
    // its own caret where it is: moving on is up to the parent.
    const struct {
        HWND control;
        int32_t at;
        WPARAM key;
        Heard wanted;
        int32_t caretAfter;
    } cases[] = {
        {first, 1, VK_RIGHT, {{first, kTextNotifyRuler}}, 2},
        {first, 2, VK_RIGHT, {{first, kTextNotifyPageForward}}, 2},
        {first, 2, VK_DOWN, {{first, kTextNotifyPageForward}}, 2},
        {first, 0, VK_LEFT, {{first, kTextNotifyRuler}}, 0},   // nothing before the first
        {second, 0, VK_LEFT, {{second, kTextNotifyPageBack}}, 0},
        {second, 0, VK_UP, {{second, kTextNotifyPageBack}}, 0},
        {second, 2, VK_RIGHT, {{second, kTextNotifyRuler}}, 2},   // nothing after the last
    };
    for (const auto& c : cases) {
        EXPECT_EQ(press(c.control, c.at, c.key), c.wanted) << c.at << " key " << c.key;
        EXPECT_EQ(Selection(c.control).second, c.caretAfter) << c.at << " key " << c.key;
    }

    // Below the parent's bottom the caret asks to scroll down; above its
    // top, up; a hidden control asks nothing.
    SendMessageA(first, kTextLink, 0, 0);
    SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("one\ntwo\nthree\nfour"));
    // Only the top 20 pixels, the first line, stay inside the host.
    SetWindowPos(first, nullptr, 0, client.bottom - 20, 200, 200, SWP_NOZORDER);
    // Position 4 starts "two", and the key takes the caret to "three", below the host's lower
    // edge. Other notifications may come as well, so the wanted one is searched for.
    const Heard down = press(first, 4, VK_DOWN);
    EXPECT_NE(std::find(down.begin(), down.end(), std::make_pair(first, kTextNotifyScrollDown)), down.end());
    // From 0 the caret goes one to the right and stays on the visible first line, so there is
    // nothing to scroll to.
    const Heard inside = press(first, 0, VK_RIGHT);
    EXPECT_EQ(std::count(inside.begin(), inside.end(), std::make_pair(first, kTextNotifyScrollDown)), 0);
    // Now the first line lies 100 pixels above the host's client area.
    SetWindowPos(first, nullptr, 0, -100, 200, 200, SWP_NOZORDER);
    const Heard up = press(first, 1, VK_LEFT);
    EXPECT_NE(std::find(up.begin(), up.end(), std::make_pair(first, kTextNotifyScrollUp)), up.end());
    ShowWindow(first, SW_HIDE);
    // The same key at the same place as before; only the visibility has changed.
    const Heard hidden = press(first, 1, VK_LEFT);
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), std::make_pair(first, kTextNotifyScrollUp)), 0);
    // The value is the host's own: the control keeps it and gives it back.
    EXPECT_EQ(SendMessageA(first, kTextSetOwnerData, 0x1234, 0), 1);
    EXPECT_EQ(SendMessageA(first, kTextGetOwnerData, 0, 0), 0x1234);
}

// An editor with the focus shows a caret that follows the keys and goes
// with the focus; a control that is not an editor shows none.
TEST_F(TextControl, AnEditorWithTheFocusShowsItsCaret) {
    HWND viewer = MakeControl(RECT{0, 100, 200, 160});
    HWND editor = MakeControl(RECT{0, 0, 200, 80});
    for (HWND c : {viewer, editor}) {
        SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ab\ncd"));
        ShowWindow(c, SW_SHOW);
    }
    SendMessageA(editor, kTextSetOptions, kTextOptionEditor, 0);
    POINT at{-1, -1};
    // The viewer has the same text and is visible too, so the missing caret comes from the option
    // alone.
    SetFocus(viewer);
    EXPECT_FALSE(GetCaretPos(&at)) << "no caret outside an editor";
    SetFocus(editor);
    ASSERT_TRUE(GetCaretPos(&at));
    // The first line starts in the control's corner, so with the caret at the start of the text
    // both values are 0.
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    SendMessageA(editor, WM_KEYDOWN, VK_RIGHT, 0);
    POINT right{};
    GetCaretPos(&right);
    EXPECT_GT(right.x, 0);
    EXPECT_EQ(right.y, 0);
    SendMessageA(editor, WM_KEYDOWN, VK_DOWN, 0);
    POINT down{};
    GetCaretPos(&down);
    EXPECT_GT(down.y, 0) << "on the second line";
    // The text is emptied while the caret is on the second line. It must not stay at a place that
    // no longer exists.
    SendMessageA(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    GetCaretPos(&at);
    EXPECT_EQ(at.x, 0) << "an empty text's caret at the start";
    EXPECT_EQ(at.y, 0);
    SetFocus(host_);
    EXPECT_FALSE(GetCaretPos(&at)) << "gone with the focus";
}

namespace {

// The dark pixels a control prints into a white bitmap.
class Printout {
public:
    // The screen's context is needed only to create the other two and is given back at once. The
    // bitmap first found in the new context is kept for the destructor.
    Printout(int width, int height) : width_(width), height_(height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Printout() {
        // The bitmap has to be out of the context before it can be deleted.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // Prints `control` into a box of `mm` millimetres at the top-left.
    void Print(HWND control, SIZE mm) {
        const RECT all{0, 0, width_, height_};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        // Every print starts on white, so one object can be used for several prints in a row.
        FillRect(dc_, &all, white);
        DeleteObject(white);
        TextControlPrintBlock block;
        block.rect = RECT{0, 0, mm.cx, mm.cy};
        block.page = block.rect;
        block.kind = 2;
        SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(dc_), reinterpret_cast<LPARAM>(&block));
    }
    // The same conversion as in the tests above, rounded down: 40 mm at 96 dpi give 151 pixels.
    int Pixels(int mm) const { return mm * GetDeviceCaps(dc_, LOGPIXELSX) * 10 / 254; }
    // Outside the bitmap GetPixel answers CLR_INVALID, whose low byte is 0xFF, so such a point
    // counts as blank.
    bool Ink(int x, int y) const { return (GetPixel(dc_, x, y) & 0xFF) < 0x80; }
    // The ink's bounds inside the columns [left, right) (empty: right < left).
    RECT Bounds(int left = 0, int right = -1) const {
        if (right < 0) right = width_;
        // Starts turned inside out, so the first dark pixel sets all four sides. Without ink the
        // right side stays -1, which callers can test for. The right and bottom values are
        // themselves inked, not one past.
        RECT b{width_, height_, -1, -1};
        for (int y = 0; y < height_; ++y)
            for (int x = left; x < right; ++x)
                if (Ink(x, y)) {
                    b.left = std::min<LONG>(b.left, x);
                    b.top = std::min<LONG>(b.top, y);
                    b.right = std::max<LONG>(b.right, x);
                    b.bottom = std::max<LONG>(b.bottom, y);
                }
        return b;
    }
    // The last column with ink on the rows [top, bottom).
    int RightmostInk(int top, int bottom) const {
        // Comes from the right, so the first dark pixel met is the answer; -1 means that the rows
        // are blank.
        for (int x = width_ - 1; x >= 0; --x)
            for (int y = top; y < bottom; ++y)
                if (Ink(x, y)) return x;
        return -1;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Both ends are inked rows, hence the 1 added; bounds without ink give 0.
int InkHeight(const RECT& b) { return b.bottom < b.top ? 0 : b.bottom - b.top + 1; }

}  // namespace

// Turned text: vertical text (2700) runs down from the box's right edge
// with its next line to the left; text turned up (900) runs up from the
// bottom with its next line to the right; level text runs across.
TEST_F(TextControl, TurnedTextRunsAlongTheBoxAndStacksItsLinesAcross) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    // Eight letters over two: the two lines differ clearly in length, so their order can be told
    // from the ink alone.
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("WWWWWWWW\nWW"));
    Printout out(320, 320);
    const SIZE mm{40, 70};
    const int boxWidth = out.Pixels(40), boxHeight = out.Pixels(70);
    const struct {
        // Turned by 1800 the lines are level again, so the ink is wider than tall as it is at 0.
        WPARAM rotation;
        bool upright;
    } cases[] = {{0, false}, {2700, true}, {900, true}, {1800, false}};
    for (const auto& c : cases) {
        SendMessageA(control, kTextSetRotation, c.rotation, 0);
        out.Print(control, mm);
        const RECT ink = out.Bounds();
        ASSERT_GE(ink.right, 0) << c.rotation;
        const int wide = ink.right - ink.left + 1, tall = InkHeight(ink);
        EXPECT_EQ(tall > wide, c.upright) << c.rotation << ": " << wide << " x " << tall;
        if (!c.upright) continue;
        // The long first line and the short second one, side by side.
        const int middle = (ink.left + ink.right) / 2;
        // The two lines lie in different halves of the ink, and the height of each half is the
        // length of its line. Eight letters against two make about 4 to 1; the checks ask for more
        // than 2.
        const int leftLine = InkHeight(out.Bounds(ink.left, middle)), rightLine = InkHeight(out.Bounds(middle, ink.right + 1));
        if (c.rotation == 2700) {
            EXPECT_GT(rightLine, 2 * leftLine) << "the first line at the right";
            // The text has to begin at the edge of the box given in millimetres and not at the
            // edge of the larger bitmap.
            EXPECT_GT(ink.right, boxWidth - 8) << "from the right edge";
            EXPECT_LT(ink.top, 8) << "running down from the top";
        } else {
            EXPECT_GT(leftLine, 2 * rightLine) << "the first line at the left";
            EXPECT_LT(ink.left, 8) << "from the left edge";
            EXPECT_GT(ink.bottom, boxHeight - 8) << "running up from the bottom";
        }
    }
}

// A vertical editor grows to the left as lines are added (its right edge
// stays) and says so with 1808; a click near its top right is the start of
// the text, further down the first line later in it; its caret lies across
// the line; its minimum track size is turned too.
TEST_F(TextControl, AVerticalEditorGrowsLeftAndIsHitAlongItsLines) {
    SetWindowLongPtrA(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Listener));
    // Narrow and tall, with its right edge at 330. That edge has to hold while the left one moves.
    HWND editor = MakeControl(RECT{300, 10, 330, 250});
    SendMessageA(editor, kTextSetOptions, kTextOptionEditor, 0);
    SendMessageA(editor, kTextSetRotation, 2700, 0);
    ShowWindow(editor, SW_SHOW);
    SendMessageA(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Word"));
    auto placed = [&] {
        RECT r{};
        GetWindowRect(editor, &r);
        MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // The extent does not turn with the text: its high half is still the height of the lines
    // stacked, which lies across the window here.
    const auto extent = [&] { return static_cast<int>(SendMessageA(editor, kTextGetExtent, 0, 0) >> 16); };
    const int oneLine = extent();
    ASSERT_GT(oneLine, 0);
    heard.clear();
    // The caret goes to the end, so the typed breaks add lines after "Word": four in all, each
    // with text in it.
    Select(editor, -1, -1);
    for (const char* typed : {"\r", "a", "\r", "b", "\r", "c"}) SendMessageA(editor, WM_CHAR, static_cast<WPARAM>(*typed), 0);
    const RECT grown = placed();
    EXPECT_EQ(grown.right, 330) << "the right edge stays";
    EXPECT_EQ(grown.top, 10);
    EXPECT_EQ(grown.bottom, 250) << "the height stays";
    // One pixel less is allowed because single line heights are rounded.
    EXPECT_GE(grown.right - grown.left, 4 * oneLine - 1) << "wide enough for four lines";
    EXPECT_LT(grown.left, 300);
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(editor, kTextNotifyContentWidth)), heard.end());
    // Growth to the side has a notification of its own; the one for the content's size must not
    // come with it.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), std::make_pair(editor, kTextNotifyContentSize)), 0);

    // Clicks: the first line is the rightmost column, read downwards.
    const int width = grown.right - grown.left;
    // Presses and releases at one point in the control's own coordinates and gives the caret's
    // position. The press alone sets it, as nothing is dragged.
    auto hit = [&](int x, int y) {
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        return Selection(editor).second;
    };
    // Three pixels in from the right edge is inside the first line, whose start is at the top.
    EXPECT_EQ(hit(width - 3, 0), 0);
    EXPECT_EQ(hit(width - 3, 200), 4) << "below the first line's end: its end";
    const int middle = hit(width - 3, 15);
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 4);
    // One line height further left is the second line. Its start is 5: the four letters of "Word"
    // and the break.
    EXPECT_EQ(hit(width - oneLine - 3, 0), 5) << "the next line to the left";

    // The minimum track size: lines across, the widest word down.
    MINMAXINFO info{};
    SendMessageA(editor, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // Across, the window needs room for the stacked lines, and down, for the longest word: level
    // text has these two the other way round.
    EXPECT_EQ(info.ptMinTrackSize.x, extent());
    EXPECT_EQ(info.ptMinTrackSize.y, static_cast<LONG>(SendMessageA(editor, kTextGetExtent, 0, 0) & 0xFFFF))
        << "the widest word, Word, is the longest line";

    // The caret lies across its line.
    SetFocus(editor);
    Select(editor, 0, 0);
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_EQ(caret.y, 0);
    // The caret is as long as the line is high and ends at the right edge, so its corner lies one
    // line height to the left of it.
    EXPECT_EQ(caret.x, width - oneLine) << "at the top of the rightmost line";
}

// A justified paragraph fills the wrapping width with every line but its
// last, which stays as it would be left-aligned.
TEST_F(TextControl, JustifiedLinesFillTheWidthButTheLast) {
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    SendMessageA(control, WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>("aaa bbbbbbbb cc ddddddddd eeee ff ggggggggg hhh iiiiii jj kkkkkkk lll mm"));
    // The bitmap is wider than the 226 pixels that 60 mm make at 96 dpi, so a line stretched too
    // far would show.
    Printout out(400, 200);
    const SIZE mm{60, 40};
    const int wrap = out.Pixels(60);
    // The right end of the ink on the first line and on the last.
    auto ends = [&](WPARAM alignment) {
        Select(control, 0, -1);
        SendMessageA(control, kTextSetAlignment, alignment, 0);
        out.Print(control, mm);
        const RECT ink = out.Bounds();
        // The top twelve rows stand for the first line. The last line is found from the lowest
        // ink, and its lowest five rows are looked at.
        return std::make_pair(out.RightmostInk(0, 12), out.RightmostInk(ink.bottom - 4, ink.bottom + 1));
    };
    const auto left = ends(1), justified = ends(4);
    ASSERT_GT(left.first, 0);
    // Makes sure that there is a gap to fill; otherwise the justified line would prove nothing.
    EXPECT_LT(left.first, wrap - 10) << "the first line ends short of the width when left-aligned";
    EXPECT_GE(justified.first, wrap - 3) << "and reaches it justified";
    EXPECT_LE(justified.first, wrap);
    EXPECT_EQ(justified.second, left.second) << "the last line is not stretched";
    EXPECT_EQ(SendMessageA(control, kTextGetAlignment, 0, 0), 4);
}

// Linked controls take text back: text removed from the first lets the
// front of the second come back, and that of the third on into the
// second; nothing is lost and the order holds. Typing at the end of a full
// control sends the caret (and the focus) on with the text, and the parent
// hears the flow begin and end around it.
TEST_F(TextControl, LinkedControlsFlowTextBackAndTheCaretOn) {
    SetWindowLongPtrA(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Listener));
    HWND first = MakeControl(RECT{0, 0, 300, 40});
    HWND second = MakeControl(RECT{0, 50, 300, 90});
    HWND third = MakeControl(RECT{0, 100, 300, 290});
    SendMessageA(first, kTextLink, reinterpret_cast<WPARAM>(second), 0);
    SendMessageA(second, kTextLink, reinterpret_cast<WPARAM>(third), 0);
    const std::string whole = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight";
    SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(whole.c_str()));
    // Joins the three texts with the breaks at which they were divided, so the result can be
    // compared with the whole.
    auto joined = [&] { return TextOf(first) + "\n" + TextOf(second) + "\n" + TextOf(third); };
    auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n') + 1; };
    ASSERT_EQ(joined(), whole);
    const auto firstLines = lines(TextOf(first)), secondLines = lines(TextOf(second));
    // With fewer than two lines in the first control the steps below would not show that it fills
    // up again.
    ASSERT_GE(firstLines, 2);

    // "one\n" removed: the first fills up again from the second, the
    // second from the third.
    Select(first, 0, 4);
    SendMessageA(first, WM_CLEAR, 0, 0);
    // Equal line counts alone would not show a line lost or doubled on the way, so the order and
    // the content are compared as well.
    EXPECT_EQ(joined(), whole.substr(4));
    EXPECT_EQ(lines(TextOf(first)), firstLines);
    EXPECT_EQ(lines(TextOf(second)), secondLines);
    // All of the first's text removed: the others move up.
    Select(first, 0, -1);
    SendMessageA(first, WM_CLEAR, 0, 0);
    EXPECT_EQ(lines(TextOf(first)), firstLines);
    // The search is held to position 0 and so tests the beginning. "two" and "three" were removed
    // from the first control, and "four" moves up into it.
    EXPECT_EQ(TextOf(first).rfind("four", 0), 0u) << TextOf(first);

    // Typing at the end of the full first control: each character follows
    // the one before, in the second, where the caret and the focus went.
    for (HWND c : {third, second}) SendMessageA(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(first, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(whole.c_str()));
    ASSERT_EQ(joined(), whole);
    // The controls become visible editors only now: typed characters need the option, and the
    // focus can only move to a control that is shown.
    for (HWND c : {first, second, third}) {
        SendMessageA(c, kTextSetOptions, kTextOptionEditor, 0);
        ShowWindow(c, SW_SHOW);
    }
    const int32_t end = static_cast<int32_t>(TextOf(first).size());
    Select(first, end, end);
    SetFocus(first);
    heard.clear();
    // The focus is asked for before each character, because the break typed first already moves
    // it. "x" and "y" therefore go to the second control.
    for (const char* typed : {"\r", "x", "y"}) SendMessageA(GetFocus(), WM_CHAR, static_cast<WPARAM>(*typed), 0);
    EXPECT_EQ(GetFocus(), second);
    EXPECT_EQ(TextOf(second).rfind("xy\n", 0), 0u) << TextOf(second);
    EXPECT_EQ(Selection(second), std::make_pair(2, 2));
    // Only the first two notifications are compared; others, such as those about the caret, may
    // follow them.
    const std::vector<std::pair<HWND, UINT>> flow{{first, kTextNotifyFlowBegins}, {first, kTextNotifyFlowEnds}};
    ASSERT_GE(heard.size(), 2u);
    const std::vector<std::pair<HWND, UINT>> firstTwo(heard.begin(), heard.begin() + 2);
    EXPECT_EQ(firstTwo, flow);
    SendMessageA(second, WM_KEYDOWN, VK_BACK, 0);
    SendMessageA(second, WM_KEYDOWN, VK_BACK, 0);
    // The two Backspaces take "y" and "x" in the second control. The break typed before them is
    // kept and leaves an empty line after "two".
    EXPECT_EQ(joined(), "one\ntwo\n\nthree\nfour\nfive\nsix\nseven\neight") << "the typed paragraph stays";
}

// A refused stream is an error the parent hears of; asking for it clears it.
TEST_F(TextControl, ARefusedStreamIsReportedAsAnError) {
    SetWindowLongPtrA(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Listener));
    HWND control = MakeControl(RECT{0, 0, 300, 100});
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("kept"));
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    heard.clear();
    EXPECT_EQ(SendMessageA(control, kTextSetStream, stream.size() - 1, reinterpret_cast<LPARAM>(stream.data())), 0);
    const std::vector<std::pair<HWND, UINT>> error{{control, kTextNotifyError}};
    // Compared as a whole list, so the parent hears of the error once and of nothing else.
    EXPECT_EQ(heard, error);
    EXPECT_EQ(error_(), kTextErrorStream);
    EXPECT_EQ(error_(), kTextErrorNone) << "cleared by asking";
    EXPECT_EQ(TextOf(control), "kept");
    heard.clear();
    EXPECT_EQ(SendMessageA(control, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data())), 1);
    // The same bytes with their full size are accepted, and the parent is told nothing.
    EXPECT_TRUE(heard.empty());
}
