// The in-place editor's own window behaviour (frame, Ctrl+click words, the
// drag timer, the state the main frame hears of) and messages 87 and 88,
// through which spell checking and searching read and change an object's
// text, in the editor or in the stored block.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "design_surface.h"
#include "display_format.h"
#include "neighbours.h"
#include "schema.h"
#include "design/drag_tracking.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects_install.h"
#include "pick_fields.h"
#include "platform/testing/build_bundle.h"
#include "platform/vlmrchtx.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "rich_text_binding.h"
#include "shapes/object_common.h"
#include "shapes/text_object.h"
#include "shapes/text_operations.h"
#include "text_document.h"
#include "text_editor_window.h"
#include "text_object_ops.h"
#include "text_stream.h"
#include "text_stream_codec.h"
#include "text_tokens.h"

namespace objects {
namespace {

using namespace views;

int stateHeard = 0;

LRESULT CALLBACK Frame(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_COMMAND && LOWORD(w) == kCmdEditorState && HIWORD(w) == kEditorStateCode) ++stateHeard;
    return DefWindowProcA(window, message, w, l);
}

class TextEditorTest : public DesignSurface {
protected:
    void SetUp() override {
        DesignSurface::SetUp();
        InstallObjects();
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        std::snprintf(app::App().textKeywords.date, sizeof app::App().textKeywords.date, "Date");
        const char* build = getenv("VLMR_BUILD_DIR");
        RichTextUseLibraryPath(std::string(build ? build : "..") + "/lib/vellomar/vlmrchtx.so");
        WNDCLASSA wc{};
        wc.lpfnWndProc = Frame;
        wc.lpszClassName = "TextEditorFrame";
        RegisterClassA(&wc);
        frame_ = CreateWindowExA(0, "TextEditorFrame", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                 nullptr, nullptr);
        app::App().mainWindow = frame_;
        app::CurrentView().window = frame_;
        stateHeard = 0;
        TextEditorForgetState();
    }
    void TearDown() override {
        if (view.editWindow) ObjSend(&layout.current.objects[view.fieldInEdit], OM_EDIT, 4, Record());
        DesignSurface::TearDown();
        DestroyWindow(frame_);
        app::App().mainWindow = nullptr;
        RichTextFreeLibrary();
        RichTextUseLibraryPath("");
    }
    LPARAM Record() { return reinterpret_cast<LPARAM>(&view); }
    // A text object in the layout holding `block` (a plain text when null).
    uint16_t Add(const char* text, void* block = nullptr) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = TextObjProc;
        ObjCreateParams p;
        p.rect = LRect{1600, 1600, 48000, 8000};
        p.text = text;
        app::CurrentView().layout = nullptr;
        EXPECT_EQ(ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)), 1);
        app::CurrentView().layout = &layout;
        if (block) {
            TypeDataFree(t.typeData);
            t.typeData = block;
        }
        return ObjCreateFromTemplate(&layout, &t, kCreateUnregistered, PartRef{kPartPanel, layout.root});
    }
    ObjSlot* At(uint16_t i) { return &layout.current.objects[i]; }
    HWND Open(uint16_t i) {
        EXPECT_EQ(ObjSend(At(i), OM_EDIT, 1, Record()), 1);
        return view.editWindow;
    }
    static void Select(HWND editor, int32_t from, int32_t to) {
        int32_t range[2] = {from, to};
        SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
    }
    static std::pair<int32_t, int32_t> Selected(HWND editor) {
        int32_t range[2] = {};
        SendMessageA(editor, kTextGetSelection, 0, reinterpret_cast<LPARAM>(range));
        return {std::min(range[0], range[1]), std::max(range[0], range[1])};
    }
    static std::string Taken(TextRequest& request) {
        if (!request.text) return "<none>";
        std::string text(static_cast<const char*>(GlobalLock(request.text)));
        GlobalUnlock(request.text);
        GlobalFree(request.text);
        request.text = nullptr;
        return text;
    }
    // A current stream: "Order" bold, then `rest` plain.
    static void* BoldBlock(const std::string& rest) {
        rtext::TextDocument document;
        rtext::CharFormat bold;
        bold.attributes = rtext::kBold;
        document.AddRun(bold, "Order");
        document.AddRun(rtext::CharFormat{}, rest);
        const std::vector<uint8_t> stream = rtext::WriteStream(document);
        auto* b = static_cast<uint8_t*>(TypeDataAlloc(kTextBlockHeadSize + stream.size()));
        b[0] = 1;
        b[2] = static_cast<uint8_t>(kTextFlagStream | kTextFlagManyFormats);
        std::memcpy(b + kTextBlockHeadSize, stream.data(), stream.size());
        return b;
    }
    HWND frame_ = nullptr;
};

// The editor has a one-pixel border for its frame, Ctrl+click selects the
// word around the pointer (without the blanks at its ends), and the button
// down over the editor runs the view's drag timer until it goes up.
TEST_F(TextEditorTest, CtrlClickSelectsTheWordAndTheButtonRunsTheDragTimer) {
    const uint16_t i = Add("Dear reader, hello");
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(GetWindowLongA(editor, GWL_STYLE) & WS_BORDER);
    RECT window{}, client{};
    GetWindowRect(editor, &window);
    GetClientRect(editor, &client);
    EXPECT_EQ(window.right - window.left, client.right + 2) << "one pixel of frame each side";

    // A plain click somewhere inside "reader" (characters 5 to 11).
    int inside = -1;
    for (int x = 1; x < 300 && inside < 0; ++x) {
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
        const auto [from, to] = Selected(editor);
        if (from == to && from > 6 && from < 10) inside = x;
    }
    ASSERT_GT(inside, 0) << "no click lands inside the word";
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(inside, 5));
    EXPECT_EQ(Selected(editor), std::make_pair(5, 11)) << "the word up to the comma";
    EXPECT_TRUE(KillTimer(frame_, kEditorDragTimer)) << "the drag timer runs while the button is down";
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside, 5));
    SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(inside, 5));
    EXPECT_FALSE(KillTimer(frame_, kEditorDragTimer)) << "the button up stops it";

    // Ctrl+double-click takes the phrase up to the sentence marks.
    SendMessageA(editor, WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, MAKELPARAM(inside, 5));
    EXPECT_EQ(Selected(editor), std::make_pair(0, 18));

    // The edit control's selection messages, smaller end first.
    SendMessageA(editor, EM_SETSEL, 7, 2);
    DWORD from = 0, to = 0;
    EXPECT_EQ(SendMessageA(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to)),
              MAKELRESULT(2, 7));
    EXPECT_EQ(from, 2u);
    EXPECT_EQ(to, 7u);
}

// The main frame hears (1540, code 0xFFFF) when the selection moves to
// text of another font or over field references, not when nothing changed.
TEST_F(TextEditorTest, TheFrameHearsOnlyOfAChangedSelectionState) {
    const uint16_t i = Add("", BoldBlock(" ships on "));
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    Select(editor, 2, 2);
    SendMessageA(editor, WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(stateHeard, 1) << "the first state";
    Select(editor, 3, 3);
    SendMessageA(editor, WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(stateHeard, 1) << "still bold: nothing to tell";
    Select(editor, 9, 9);
    SendMessageA(editor, WM_COMMAND, kCmdEditorState, 0);
    EXPECT_EQ(stateHeard, 2) << "plain text";
    Select(editor, 15, 15);
    EXPECT_EQ(ObjSend(At(i), 43, 4609), 1);
    Select(editor, 15, -1);
    SendMessageA(editor, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(stateHeard, 3) << "the date reference selected";
    SendMessageA(editor, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(stateHeard, 3);
    // An editor that is not the view's tells nothing.
    view.editWindow = nullptr;
    Select(editor, 0, 0);
    SendMessageA(editor, WM_KEYUP, VK_LEFT, 0);
    view.editWindow = editor;
    EXPECT_EQ(stateHeard, 3);
}

// After a scroll the editor moves as far as the object; after a zoom it
// takes the view's scale and stands at the object's corner.
TEST_F(TextEditorTest, TheEditorFollowsTheObjectAfterAScrollOrAZoom) {
    const uint16_t i = Add("Dear reader");
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    auto placed = [&] {
        RECT r{};
        GetWindowRect(editor, &r);
        MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    auto object = [&] {
        LRect layout;
        ObjSend(At(i), OM_GETRECT, 2, reinterpret_cast<LPARAM>(&layout));
        return DesignLayoutToDevice(layout);
    };
    const RECT before = placed(), objectBefore = object();
    for (int step = 1; step <= 2; ++step) {
        view.origin[0] += 1600;   // twice, so that the second starts from the first
        view.origin[1] += 800;
        ASSERT_EQ(ObjSend(At(i), OM_FOCUSIN, 0), 1);
    }
    const RECT scrolled = placed(), objectAfter = object();
    ASSERT_NE(objectAfter.left, objectBefore.left) << "the scroll moves the object";
    EXPECT_EQ(scrolled.left - before.left, objectAfter.left - objectBefore.left);
    EXPECT_EQ(scrolled.top - before.top, objectAfter.top - objectBefore.top);
    EXPECT_EQ(scrolled.right - scrolled.left, before.right - before.left) << "the same size";

    view.scale = kScale100 / 2;
    ASSERT_EQ(ObjSend(At(i), OM_FOCUSIN, 0), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(editor, "SCL")), kScale100 / 2);
    const RECT zoomed = placed(), objectZoomed = object();
    EXPECT_EQ(zoomed.left, objectZoomed.left);
    EXPECT_EQ(zoomed.top, objectZoomed.top);
    EXPECT_GE(zoomed.right - zoomed.left, objectZoomed.right - objectZoomed.left) << "as wide as the object";
    EXPECT_EQ(ObjSend(At(Add("other")), OM_FOCUSIN, 0), 0) << "only the object in edit";
}

// An editor outgrown by its text grows down, but not past the page.
TEST_F(TextEditorTest, AGrowingEditorStopsAtThePagesEdge) {
    ShowWindow(frame_, SW_SHOW);
    const uint16_t i = Add("One");
    LRect low{1600, layout.page.bottom - 9600, 48000, layout.page.bottom - 8000};
    ObjSend(At(i), OM_SETRECT, 0, reinterpret_cast<LPARAM>(&low));
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    RECT shown{}, grown{};
    GetWindowRect(editor, &shown);
    std::string lines;
    for (int k = 0; k < 40; ++k) lines += "\nline";
    Select(editor, -1, -1);
    SendMessageA(editor, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>(lines.c_str()));
    GetWindowRect(editor, &grown);
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&grown), 2);
    MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&shown), 2);
    const RECT page = DesignLayoutToDevice(layout.page);
    EXPECT_GT(grown.bottom, shown.bottom) << "it grew";
    EXPECT_EQ(grown.bottom, page.bottom) << "up to the page's edge, not past it";
}

// The editor opens as wide as the object, or as its widest word when that
// is wider, and as high as the text wrapped at that width; the end of the
// edit stores the content's minimum size (twips at 100 %: the widest word,
// the unwrapped height) in the block's offsets 4 and 6.
TEST_F(TextEditorTest, TheEditorFitsItsWidestWordAndTheEndStoresTheMinimumSize) {
    const uint16_t words = Add("one two three four five six seven eight nine ten eleven twelve thirteen");
    const uint16_t long1 = Add("Extraordinarily");
    LRect narrow{1600, 1600, 4800, 8000};
    ObjSend(At(long1), OM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
    auto deviceRect = [&](uint16_t i) {
        LRect framed;
        ObjSend(At(i), OM_GETRECT, 2, reinterpret_cast<LPARAM>(&framed));
        return DesignLayoutToDevice(framed);
    };
    auto shownRect = [](HWND editor) {
        RECT r{};
        GetWindowRect(editor, &r);
        return r;
    };
    auto extent = [](HWND editor) { return static_cast<uint32_t>(SendMessageA(editor, kTextGetExtent, 0, 0)); };
    auto stored = [&](uint16_t i) {
        const auto* b = static_cast<const uint8_t*>(At(i)->typeData);
        return std::make_pair(b[4] | b[5] << 8, b[6] | b[7] << 8);
    };

    HWND editor = Open(words);
    ASSERT_NE(editor, nullptr);
    const RECT object = deviceRect(words), shown = shownRect(editor);
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_EQ(shown.right - shown.left, object.right - object.left) << "the object's width, not the unwrapped line's";
    EXPECT_GE(client.bottom, static_cast<LONG>(extent(editor) >> 16)) << "every wrapped line shows";
    EXPECT_GT(extent(editor) >> 16, 2 * (object.bottom - object.top) / 3) << "wrapped onto more lines";
    ObjSend(At(words), OM_EDIT, 4, Record());
    const auto [wordsWidth, lineHeight] = stored(words);

    editor = Open(long1);
    ASSERT_NE(editor, nullptr);
    MINMAXINFO info{};
    SendMessageA(editor, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const RECT word = shownRect(editor);
    EXPECT_GT(word.right - word.left, deviceRect(long1).right - deviceRect(long1).left);
    EXPECT_EQ(word.right - word.left, info.ptMinTrackSize.x) << "as wide as its widest word and frame";
    GetClientRect(editor, &client);
    EXPECT_LE(static_cast<LONG>(extent(editor) & 0xFFFF), client.right) << "the word is not cut";
    ObjSend(At(long1), OM_EDIT, 4, Record());
    const auto [longWidth, longHeight] = stored(long1);
    LRect least{};
    ASSERT_EQ(ObjSend(At(long1), OM_MINSIZE, 0, reinterpret_cast<LPARAM>(&least)), 1);
    EXPECT_EQ(least.right - least.left, longWidth * static_cast<int32_t>(kScale100))
        << "no narrower than its widest word";

    EXPECT_GT(wordsWidth, 0);
    EXPECT_LT(wordsWidth, 2 * 1440) << "a word of a two-inch text, not the text";
    EXPECT_GT(longWidth, wordsWidth) << "its one word is wider than any of the other's";
    EXPECT_GT(lineHeight, 120) << "one line";
    EXPECT_EQ(longHeight, lineHeight) << "one unwrapped line each";

    // Measured at 100 % whatever the zoom; a second paragraph adds a line.
    view.scale = 8;
    editor = Open(long1);
    ASSERT_NE(editor, nullptr);
    Select(editor, -1, -1);
    SendMessageA(editor, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>("\nab"));
    ObjSend(At(long1), OM_EDIT, 4, Record());
    view.scale = 16;
    EXPECT_NEAR(stored(long1).first, longWidth, 15) << "at 200 % the same word";
    HDC screen = GetDC(nullptr);
    const int frame = 2 * 1440 / GetDeviceCaps(screen, LOGPIXELSY);   // the editor's border, twips
    ReleaseDC(nullptr, screen);
    EXPECT_NEAR(stored(long1).second, 2 * (lineHeight - frame) + frame, 2) << "two lines";
}

// A vertical text's editor keeps the object's right edge and top and is as
// high as the object or its widest word; lines typed into it grow it to
// the left, and the ended edit leaves the object as wide, to the left, its
// text vertical in its stream.
TEST_F(TextEditorTest, AVerticalTextGrowsToTheLeft) {
    ShowWindow(frame_, SW_SHOW);
    void* block = BoldBlock(" up");
    static_cast<uint8_t*>(block)[2] |= kTextFlagVertical;
    const uint16_t i = Add(nullptr, block);
    LRect narrow{40000, 1600, 41600, 9600};
    ObjSend(At(i), OM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
    LRect before;
    ObjSend(At(i), OM_GETRECT, 2, reinterpret_cast<LPARAM>(&before));
    const RECT object = DesignLayoutToDevice(before);
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    auto shown = [&] {
        RECT r{};
        GetWindowRect(editor, &r);
        MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT opened = shown();
    MINMAXINFO least{};
    SendMessageA(editor, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&least));
    EXPECT_EQ(opened.right, object.right) << "the object's right edge";
    EXPECT_EQ(opened.top, object.top);
    EXPECT_EQ(opened.bottom - opened.top, std::max<LONG>(object.bottom - object.top, least.ptMinTrackSize.y))
        << "as high as the object or its widest word";
    EXPECT_LT(opened.left, object.left) << "its lines take more than the object's width";
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_GE(client.right, static_cast<LONG>(SendMessageA(editor, kTextGetExtent, 0, 0) >> 16)) << "every line shows";

    Select(editor, -1, -1);
    for (const char* typed : {"\r", "a", "\r", "b", "\r", "c", "\r", "d"})
        SendMessageA(editor, WM_CHAR, static_cast<WPARAM>(*typed), 0);
    const RECT grown = shown();
    EXPECT_LT(grown.left, opened.left) << "grew to the left";
    EXPECT_EQ(grown.right, opened.right);
    EXPECT_EQ(grown.bottom, opened.bottom) << "not down";
    ObjSend(At(i), OM_EDIT, 4, Record());
    LRect after;
    ObjSend(At(i), OM_GETRECT, 2, reinterpret_cast<LPARAM>(&after));
    EXPECT_LT(after.left, before.left) << "the object took the editor's width";
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    const auto* b = static_cast<const uint8_t*>(At(i)->typeData);
    EXPECT_EQ(b[2] & (kTextFlagVertical | kTextFlagStream), kTextFlagVertical | kTextFlagStream);
    EXPECT_EQ(TextObjText(At(i)), "Order up\na\nb\nc\nd");
}

// The text tool's drag makes a text object in whole lines of its font (at
// least one) and, when narrower than a character, ten characters wide.
TEST_F(TextEditorTest, TheTextToolsDragMakesAnObjectOfWholeLines) {
    auto drag = [&](POINT from, POINT to, LRect* made) {
        ObjSlot t;
        ObjInitSlot(&t);
        t.proc = TextObjProc;
        DragTrack track;
        track.x = from.x;
        track.y = from.y;
        EXPECT_EQ(ObjSend(&t, OM_DRAG, kTrackBegin, reinterpret_cast<LPARAM>(&track)), 1);
        track.x = to.x;
        track.y = to.y;
        ObjSend(&t, OM_DRAG, kTrackMove, reinterpret_cast<LPARAM>(&track));
        const intptr_t result = ObjSend(&t, OM_DRAG, kTrackEnd, reinterpret_cast<LPARAM>(&track));
        *made = ObjGetDrawRect(&t);
        const bool block = t.typeData != nullptr;
        if (t.proc) ObjSend(&t, OM_DESTROY);
        return result && block;
    };
    LRect framed{};
    ObjSlot probe;
    ObjInitSlot(&probe);
    probe.proc = TextObjProc;
    ObjSend(&probe, OM_GETRECT, 0x80, reinterpret_cast<LPARAM>(&framed));
    const int32_t line = 240 * static_cast<int32_t>(kScale100) + framed.top + framed.bottom;
    const struct {
        POINT from, to;
        int32_t lines;
        bool tenCharacters;
    } cases[] = {
        {{10, 10}, {200, 12}, 1, false},   // thinner than a line: one
        {{10, 10}, {200, 60}, 0, false},   // to the nearest whole line
        {{10, 10}, {11, 40}, 0, true},     // narrower than a character
    };
    for (const auto& c : cases) {
        LRect r{};
        ASSERT_TRUE(drag(c.from, c.to, &r)) << c.to.x << "," << c.to.y;
        const POINT a = DesignDeviceToLayout(c.from.x, c.from.y), b = DesignDeviceToLayout(c.to.x, c.to.y);
        const int32_t wanted = c.lines ? c.lines : std::max<int32_t>(1, (b.y - a.y + line / 2) / line);
        EXPECT_EQ(r.bottom - r.top, wanted * line) << c.to.x << "," << c.to.y;
        EXPECT_EQ(r.right - r.left, c.tenCharacters ? 10 * 120 * static_cast<int32_t>(kScale100) : b.x - a.x);
    }
}

// The selection after a range of the text was replaced.
TEST(TextSelectionAfterReplace, FollowsTheReplacedRange) {
    const struct {
        uint32_t s0, s1, start, end, newLength, oldLength, w0, w1;
    } cases[] = {
        {10, 12, 2, 5, 5, 3, 12, 14},   // after the range: both move
        {5, 8, 2, 5, 1, 3, 3, 6},       // starting at its end: both move back
        {3, 8, 2, 5, 5, 3, 2, 10},      // starting inside, ending after: to the range's start, end moves
        {3, 4, 2, 5, 5, 3, 2, 7},       // inside: the new text
        {1, 8, 2, 5, 5, 3, 1, 10},      // around it: the end moves
        {1, 3, 2, 5, 5, 3, 1, 7},       // ending inside: to the new text's end
        {0, 2, 2, 5, 5, 3, 0, 2},       // before it: stays
        {3, 4, 2, 5, 3, 3, 3, 4},       // same length: stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextSelectionAfterReplace(c.s0, c.s1, c.start, c.end, c.newLength, c.oldLength),
                  std::make_pair(c.w0, c.w1))
            << c.s0 << "-" << c.s1 << " over " << c.start << "-" << c.end;
}

// While the object is in edit the request reads and changes the editor
// (its selection kept in step); otherwise the stored text, a stream staying
// a stream with its formatting.
TEST_F(TextEditorTest, RequestsReadAndChangeTheEditorOrTheStoredText) {
    const uint16_t i = Add("", BoldBlock(" ships on "));
    ASSERT_NE(Open(i), nullptr);
    Select(view.editWindow, 15, 15);
    ASSERT_EQ(ObjSend(At(i), 43, 4609), 1);
    ObjSend(At(i), OM_EDIT, 4, Record());
    ASSERT_EQ(TextBlockText(At(i)->typeData), "Order ships on <<7eee0000\t1\t0>>");

    TextRequest request;
    request.edit = &view;
    request.objectIndex = i;
    ASSERT_EQ(ObjSend(At(i), 87, 0, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_EQ(Taken(request), "Order ships on <<7eee0000\t1\t0>>") << "stored form";
    ASSERT_EQ(ObjSend(At(i), 87, kTextRequestDisplayTokens, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_EQ(Taken(request), "Order ships on <<Date>>");

    // A misspelt word replaced in the stored stream.
    request.replacement = "sails";
    request.rangeStart = 6;
    request.rangeEnd = 11;
    request.newLength = 5;
    request.oldLength = 5;
    ASSERT_EQ(ObjSend(At(i), 88, 0, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_EQ(TextBlockText(At(i)->typeData), "Order sails on <<7eee0000\t1\t0>>");
    const auto* b = static_cast<const uint8_t*>(At(i)->typeData);
    EXPECT_TRUE(b[2] & kTextFlagStream) << "still a stream";
    EXPECT_EQ(TextStreamFlags(std::vector<uint8_t>(b + kTextBlockHeadSize, b + TypeDataSize(b))) &
                  kTextFlagManyFormats,
              kTextFlagManyFormats)
        << "the bold run kept";

    // In the editor: its text, its selection; a longer word moves the
    // selection after it.
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    Select(editor, 15, 23);
    ASSERT_EQ(ObjSend(At(i), 87, 0, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_EQ(Taken(request), "Order sails on <<Date>>");
    EXPECT_EQ(request.selStart, 15);
    EXPECT_EQ(request.selEnd, 23);
    EXPECT_EQ(request.selLength, 8);
    request.replacement = "voyages";
    request.newLength = 7;
    ASSERT_EQ(ObjSend(At(i), 88, 0, reinterpret_cast<LPARAM>(&request)), 1);
    char shown[64] = {};
    SendMessageA(editor, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "Order voyages on <<Date>>");
    EXPECT_EQ(Selected(editor), std::make_pair(17, 25)) << "the selection follows its text";
    // With 5120 the selection is left where the replacement put it.
    request.replacement = "ship";
    request.rangeEnd = 13;
    request.newLength = 4;
    request.oldLength = 7;
    ASSERT_EQ(ObjSend(At(i), 88, kTextReplaceKeepSelection, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_EQ(Selected(editor), std::make_pair(10, 10));
    ObjSend(At(i), OM_EDIT, 4, Record());
    EXPECT_EQ(TextBlockText(At(i)->typeData), "Order ship on <<7eee0000\t1\t0>>");
}

// Insert Field (4610): the fields the picker hands back go in at the
// selection as references, a line feed between two; a cancelled picker
// inserts nothing.
namespace {
// The date reference twice (the fixture names only the date keyword).
HGLOBAL PickTwoDates(DocumentRecord*) {
    const uint32_t ids[] = {0x7EEE0000, 0x7EEE0000, 0};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof ids);
    std::memcpy(GlobalLock(block), ids, sizeof ids);
    GlobalUnlock(block);
    return block;
}
HGLOBAL PickNothing(DocumentRecord*) { return nullptr; }
}  // namespace

TEST_F(TextEditorTest, InsertFieldPutsEachChosenFieldOnALineOfItsOwn) {
    const uint16_t i = Add("", BoldBlock(" ships on "));
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    Select(editor, 15, 15);
    DlgInstallPickFieldsRunner(&PickNothing);
    EXPECT_EQ(ObjSend(At(i), 43, 4610), 0);
    char shown[96] = {};
    SendMessageA(editor, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "Order ships on ") << "nothing inserted";
    DlgInstallPickFieldsRunner(&PickTwoDates);
    EXPECT_EQ(ObjSend(At(i), 43, 4610), 1);
    DlgInstallPickFieldsRunner(nullptr);
    ObjSend(At(i), OM_EDIT, 4, Record());
    const std::string stored = TextBlockText(At(i)->typeData);
    const size_t first = stored.find("<<7eee0000"), second = stored.find("<<7eee0000", first + 1);
    ASSERT_NE(first, std::string::npos) << stored;
    ASSERT_NE(second, std::string::npos) << stored;
    EXPECT_EQ(stored.substr(0, first), "Order ships on ");
    const size_t end = stored.find(">>", first) + 2;
    const std::string between = stored.substr(end, second - end);
    EXPECT_TRUE(between == "\n" || between == "\r\n" || between == "\r") << "between: [" << between << "]";
}

// A plain text is changed without the control library; the whole text is
// replaced by a request over 0 to 0xFFFF.
TEST_F(TextEditorTest, APlainTextIsReplacedWithoutTheLibrary) {
    RichTextUseLibraryPath("/nonexistent/vlmrchtx.so");
    const uint16_t i = Add("teh cat");
    TextRequest request;
    request.replacement = "the";
    request.rangeEnd = 3;
    request.newLength = 3;
    request.oldLength = 3;
    ASSERT_EQ(ObjSend(At(i), 88, 0, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_EQ(TextObjText(At(i)), "the cat");
    ASSERT_TRUE(TextObjReplaceText(At(i), "a\tdog"));
    EXPECT_EQ(TextObjText(At(i)), "a\tdog");
    EXPECT_TRUE(static_cast<const uint8_t*>(At(i)->typeData)[2] & kTextFlagTab) << "the flags follow the text";
}

// A format dialog that remembers what it was shown and answers a format of
// its own (or cancels).
class ScriptedFormatDialog : public app::DialogKitServices {
public:
    INT_PTR FmtFormatDialog(uint8_t* format, uint16_t* kindMask) override {
        ++shown;
        shownLength = static_cast<uint16_t>(format[0] | (format[1] << 8));
        maskSeen = *kindMask;
        if (!accept) return IDCANCEL;
        const uint16_t length = records::kFormatHeaderSize + 4;
        std::memset(format, 0, length);
        format[0] = static_cast<uint8_t>(length);
        format[records::kFormatHeaderSize] = 0x5A;
        return IDOK;
    }
    bool accept = true;
    int shown = 0;
    uint16_t shownLength = 0xEEEE, maskSeen = 0;
};

// Command 5544 on a text in edit: the format dialog is shown the selected
// references' value types and common format; the format chosen joins the
// document's list and the selected date takes it (a new instance, the
// other date keeping its own), also in the stored text.
TEST_F(TextEditorTest, TheFormatCommandGivesTheSelectedReferencesTheChosenFormat) {
    DocumentRecord* doc = schema::DocCreate("letters", 0);
    ASSERT_NE(doc, nullptr);
    app::CurrentView().document = doc;
    ScriptedFormatDialog dialog;
    app::Neighbours n{};
    n.dialogs = &dialog;
    app::InstallNeighbours(n);
    const uint16_t i = Add("A <<7eee0000\t1\t0>> B <<7eee0000\t1\t0>>");
    HWND editor = Open(i);
    ASSERT_NE(editor, nullptr);
    Select(editor, 0, 1);
    EXPECT_EQ(ObjSend(At(i), 24, 5544), 0) << "no reference selected";
    EXPECT_EQ(dialog.shown, 0);
    Select(editor, 2, 10);
    dialog.accept = false;
    EXPECT_EQ(ObjSend(At(i), 24, 5544), 0) << "cancelled";
    dialog.accept = true;
    EXPECT_EQ(ObjSend(At(i), 24, 5544), 1);
    EXPECT_EQ(dialog.shown, 2);
    EXPECT_EQ(dialog.maskSeen, 0x4) << "a date";
    EXPECT_EQ(dialog.shownLength, 0) << "no format yet";
    EXPECT_EQ(doc->formatCount, 1);
    char shown[64] = {};
    SendMessageA(editor, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "A <<Date\t2>> B <<Date>>");
    EXPECT_EQ(Selected(editor), std::make_pair(2, 12)) << "the selection still covers it";
    ObjSend(At(i), OM_EDIT, 4, Record());
    EXPECT_EQ(TextBlockText(At(i)->typeData), "A <<7eee0000\t2\t1>> B <<7eee0000\t1\t0>>");
    app::InstallNeighbours(app::Neighbours{});
    app::CurrentView().document = nullptr;
    schema::DocDestroy(doc, 1);
}

}  // namespace
}  // namespace objects
