// The field object's messages around the window in edit, the column heading,
// record changes, publishing, the tab chain and the field tool: what each
// returns and what it changes.
#include "fields_fixture.h"

#include <tuple>

#include "design/mouse/design_mouse.h"
#include "design/parts.h"
#include "field_info.h"
#include "fields/field_messages.h"
#include "fields/field_publish.h"
#include "fields/object_drawing.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"

namespace fieldtest {
namespace {

// A window standing for the field's edit or list window: it records what
// it is sent.
struct Received {
    // Entries are stored in the order the messages arrive, so a test can check a sequence such as
    // press then release by index.
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    // Copied while the message is being handled, since the sender's pointer need not stay valid
    // afterwards. It stays empty for the other messages.
    std::string text;   // EM_REPLACESEL's text
};
// A window procedure has no link to the test object, so it finds the running test's log through
// this pointer. While it is null, nothing is recorded.
std::vector<Received>* received = nullptr;

// Takes the place of an edit or combo window. The listed messages are logged and swallowed, so no
// real cut, paste or drop-down happens; the rest get default handling, which creating and
// destroying the window depends on.
LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    const bool kept = message == WM_CUT || message == WM_COPY || message == WM_PASTE || message == WM_CLEAR ||
                      message == EM_UNDO || message == EM_REPLACESEL || message == CB_SHOWDROPDOWN ||
                      message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
    // Like an edit control, a press takes the mouse until its release.
    if (message == WM_LBUTTONDOWN) SetCapture(window);
    // Capture is given up only when this window holds it. A press without a matching release
    // therefore leaves the capture behind, which the mouse test checks for.
    if (message == WM_LBUTTONUP && GetCapture() == window) ReleaseCapture();
    // For EM_REPLACESEL the lparam is a pointer, so it is logged as 0 and the string it points to
    // is kept instead; a null pointer gives an empty text.
    if (kept && received)
        received->push_back({message, w, message == EM_REPLACESEL ? 0 : l,
                             message == EM_REPLACESEL && l ? reinterpret_cast<const char*>(l) : ""});
    return kept ? 0 : DefWindowProcA(window, message, w, l);
}

// Adds a message log and recorder windows to the shared fields fixture. Tests create an object,
// put a window in edit with InEdit, send object messages with ObjSend and then read log_.
class FieldMessagesTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before going on with a half-built fixture.
        if (HasFatalFailure()) return;
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecorderProc;
        wc.lpszClassName = "FieldMsgRecorder";
        // This runs before each test. Registering a name that already exists in the process fails
        // and leaves the first class in place, so the result is not checked.
        RegisterClassA(&wc);
        // Set last, once the base fixture is up; TearDown clears it first.
        received = &log_;
    }
    void TearDown() override {
        // log_ dies with the test object, while recorder windows may still get messages during the
        // base tear-down, so the pointer has to go first.
        received = nullptr;
        // The view must not keep the handle of a test window. The check covers a set-up that ended
        // early without a view.
        if (View()) View()->editWindow = nullptr;
        InstallFieldRefreshTest(nullptr);
        // The refresh test and the HTML writer are installed outside the fixture and would carry
        // over into later tests. One goes back to none, the other to PublishAddFieldItem.
        InstallFieldHtmlWriter(&PublishAddFieldItem);
        FieldsTest::TearDown();
    }
    // A recording window in edit at pane pixel (10, 10).
    HWND InEdit(int id, DWORD style = 0) {
        // For a child window the menu argument carries its control id. The tests vary this id
        // between kFldEditWindowId and kFldComboWindowId, and the field object's answer differs
        // with it.
        HWND w = CreateWindowExA(0, "FieldMsgRecorder", "", WS_CHILD | WS_VISIBLE | style, 10, 10, 120, 24, pane_,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        // The window counts as in edit once the view points to it. The caller destroys it; the
        // pointer stays until the next InEdit or TearDown replaces it.
        View()->editWindow = w;
        return w;
    }
    // Filled by RecorderProc through the received pointer; tests clear it between steps so that
    // the expected sizes count one step only.
    std::vector<Received> log_;
};

// Each case puts a fresh window in edit, sends one command number and expects at most one window
// message. The same command may give different messages depending on the window's id and style.
TEST_F(FieldMessagesTest, EditCommandsReachTheWindowInEdit) {
    ObjSlot* s = Slot(AddField(kName, Px(20), Px(20)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ObjSend(s, OM_EDITCMD, 0x300), 0) << "no window in edit: nothing";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Two lines, so that pasting into a single-line edit can be told from pasting the whole text:
    // only "one" may arrive. The size of 9 bytes includes the NUL that CF_TEXT needs.
    const char text[] = "one\r\ntwo";
    // The clipboard takes only movable global memory, hence the lock around the copy.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(h), text, sizeof text);
    GlobalUnlock(h);
    // From here on the system owns the block, so it is not freed by the test.
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    struct Case {
        int id;
        DWORD style;
        WPARAM command;
        UINT expected;   // 0: nothing sent
        const char* text;
    };
    // Command 0x302 is the one that depends on the style: a multi-line edit gets WM_PASTE, while a
    // single-line one gets EM_REPLACESEL with the cut text. An expected value of 0 means the
    // command must be ignored and still answer 0.
    const Case cases[] = {
        {kFldEditWindowId, 0, 0x300, WM_CUT, ""},
        {kFldEditWindowId, 0, 0x301, WM_COPY, ""},
        {kFldEditWindowId, 0, 0x303, WM_CLEAR, ""},
        {kFldEditWindowId, 0, 0x302, EM_REPLACESEL, "one"},   // one line: up to the first line end
        {kFldEditWindowId, ES_MULTILINE, 0x302, WM_PASTE, ""},
        {kFldEditWindowId, 0, 0x304, EM_UNDO, ""},
        {kFldComboWindowId, 0, 0x304, 0, ""},                   // a list keeps no undo
        {kFldComboWindowId, 0, 3, CB_SHOWDROPDOWN, ""},
        {kFldComboWindowId, 0, 5, CB_SHOWDROPDOWN, ""},
        {kFldEditWindowId, 0, 3, 0, ""},                         // no list to drop
        {kFldEditWindowId, 0, 0x305, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " command " + std::to_string(c.command));
        HWND w = InEdit(c.id, c.style);
        // Drops the entry of the case before, so the size check below counts this command alone.
        log_.clear();
        EXPECT_EQ(ObjSend(s, OM_EDITCMD, c.command), 0);
        if (!c.expected) {
            EXPECT_TRUE(log_.empty());
        } else {
            // Exactly one message: a command that sent both WM_PASTE and EM_REPLACESEL would
            // insert the text twice.
            ASSERT_EQ(log_.size(), 1u);
            EXPECT_EQ(log_[0].message, c.expected);
            EXPECT_EQ(log_[0].text, c.text);
        }
        DestroyWindow(w);
    }
}

// The clipboard's text, "" without one.
std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    // The handle still belongs to the clipboard, so the text is copied out before the unlock and
    // the close, and the handle is not freed.
    if (auto h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        text = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// Uses a real EDIT control instead of the recorder, because the outcome depends on a true
// selection and on the control's own copy to the clipboard.
TEST_F(FieldMessagesTest, CopyWithNothingSelectedTakesTheWholeTextWhenSwitchedOn) {
    ObjSlot* s = Slot(AddField(kName, Px(20), Px(20)));
    ASSERT_NE(s, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "hello world", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, pane_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kFldEditWindowId)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    View()->editWindow = edit;
    struct Case {
        bool on;
        DWORD start, end;
        const char* clipboard;
    } cases[] = {
        {false, 3, 3, "before"},       // off: an empty selection copies nothing
        {true, 3, 3, "hello world"},   // on: the whole text
        {true, 0, 5, "hello"},         // a selection is copied as it is
    };
    for (const Case& c : cases) {
        // The clipboard is filled with "before" for each case. Finding it again proves that
        // nothing was copied, which an empty clipboard could not show.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // Seven bytes: the six letters of "before" and the NUL.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 7);
        std::memcpy(GlobalLock(h), "before", 7);
        GlobalUnlock(h);
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
        // The switch takes no object, so it holds beyond this field and has to be turned off again
        // at the end of the test.
        FldSetCopyWholeText(c.on);
        // Equal start and end place the caret without selecting: 3, 3 puts it after "hel".
        SendMessageA(edit, EM_SETSEL, c.start, c.end);
        EXPECT_EQ(ObjSend(s, OM_EDITCMD, 0x301), 0);
        EXPECT_EQ(ClipboardText(), c.clipboard) << c.on << " " << c.start;
        // 99 lies beyond the 11 characters of the text, so an unanswered query cannot pass for a
        // restored selection.
        DWORD start = 99, end = 99;
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, c.start) << "the selection is restored";
        EXPECT_EQ(end, c.end);
    }
    // TearDown does not reset this switch, so leaving it on would change copying in later tests.
    FldSetCopyWholeText(false);
    View()->editWindow = nullptr;
    DestroyWindow(edit);
}

// Checks the two helper windows a field may own. The presentation bits decide whether a redraw
// destroys the list window or only hides it; the scroll bar is hidden, or destroyed when asked.
TEST_F(FieldMessagesTest, RedrawingHidesTheListWindowAndResetsTheScrollBar) {
    ObjSlot* s = Slot(AddField(kName, Px(20), Px(20)));
    ASSERT_NE(s, nullptr);
    FldObjData* d = FldData(s);
    struct Case {
        uint16_t list;
        bool kept;
    } cases[] = {{kFldListInPlace, false}, {kFldListCombo, true}};
    for (const Case& c : cases) {
        // Only the presentation bits are exchanged; the label and other bits in the same word stay
        // as AddField set them.
        s->flags = static_cast<uint16_t>((s->flags & ~kFldListMask) | c.list);
        d->listWindow = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 60, pane_, nullptr,
                                        nullptr, nullptr);
        // A separate copy of the handle, since the object may clear its own field and the test
        // must still ask whether the window exists.
        HWND list = d->listWindow;
        ObjSend(s, OM_INVALIDATE, 0x100);
        if (c.kept) {
            EXPECT_EQ(d->listWindow, list);
            EXPECT_FALSE(IsWindowVisible(list)) << "hidden while the field is redrawn";
            DestroyWindow(list);
        } else {
            EXPECT_EQ(d->listWindow, nullptr) << "a list shown in place is dropped, to be made again";
            EXPECT_FALSE(IsWindow(list));
        }
        // In the kept case the test has just destroyed the window, so the object must not go on
        // holding its handle.
        d->listWindow = nullptr;
    }
    // The scroll bar: back at the top and hidden, destroyed with 4.
    d->scrollBar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 200, 10, 12, 60, pane_,
                                   nullptr, nullptr, nullptr);
    HWND bar = d->scrollBar;
    SetScrollRange(bar, SB_CTL, 0, 6, FALSE);
    // Position 4 in the range 0 to 6, so that the return to 0 is a visible change.
    SetScrollPos(bar, SB_CTL, 4, FALSE);
    // Without the 4 the window survives and the object keeps its handle, so the same bar can be
    // shown again.
    EXPECT_EQ(ObjSend(s, kFldMsgHideAux, 0), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ(d->scrollBar, bar);
    ObjSend(s, kFldMsgHideAux, 4);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(d->scrollBar, nullptr);
}

// Drives the whole path through real mouse messages to the pane: press, move, release. The
// tracking state is read between them, and the object made is found through the layout's
// lastObject.
TEST_F(FieldMessagesTest, FieldToolDraggedOnTheDesignSurfaceMakesABoundField) {
    InstallDesignSurface();
    DesignDragReset();
    View()->mode = kViewModeDesign;
    LayoutRecord* l = Layout();
    // Page and root panel get the same rectangle, large enough to hold the drag from (30, 150) to
    // (300, 200). The parts are recalculated afterwards because they follow from it.
    l->page = LRect{0, 0, Px(600), Px(440)};
    l->root->rect = l->page;
    LayoutRecalcParts(l, View()->mode);
    schema::FieldInfo first{};
    // Asks the schema for the first field on offer, so the test does not depend on the order in
    // which the fixture defines its fields.
    ASSERT_EQ(schema::FldNextForLayout(doc_, 1, &first), 1);
    DesignSetTool(kObjField);
    // Mouse messages carry pane pixels, while the object's rectangle is in layout units; that is
    // why the checks below convert with Px.
    SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 150));
    EXPECT_EQ(DesignDrag().tracking, 1) << "the field tool tracks the drag";
    SendMessageA(pane_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
    EXPECT_EQ(DesignDrag().tracking, 2) << "its outline is on the screen";
    SendMessageA(pane_, WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    ASSERT_NE(l->current.lastObject, 0);
    ObjSlot* made = Slot(l->current.lastObject);
    EXPECT_EQ(ObjSend(made, OM_GETTYPE), kObjField);
    EXPECT_EQ(ObjSend(made, OM_GETFIELD, kOmQuery), first.id) << "the first field the layout offers";
    EXPECT_EQ(made->rect.left, Px(30));
    EXPECT_EQ(made->rect.top, Px(150));
    EXPECT_GE(made->rect.right, Px(300)) << "at least the dragged size";
    EXPECT_GE(made->rect.bottom, Px(200));
    EXPECT_TRUE(made->selected);
    // The tool serves for one object: after the release the selection tool is current again.
    EXPECT_EQ(DesignCurrentTool(), kObjSelectTool);
    DesignDragReset();
    // Puts an empty set of pane services in place, so later tests do not run with the design
    // surface installed here.
    InstallPaneServices(PaneServices{});
}

// A press reaches the object in logical units and must leave it in the edit window's pixels. Later
// steps show when it is held back, and how the drop-down button turns a press into a list command.
TEST_F(FieldMessagesTest, MousePressesGoToTheWindowInEditOrDropTheList) {
    ObjSlot* s = Slot(AddField(kName, Px(20), Px(20)));
    ASSERT_NE(s, nullptr);
    // Pane pixel (30, 20) as the pane's logical units (twips).
    HDC dc = GetDC(pane_);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(pane_, dc);
    // 1440 twips make an inch. At 96 dpi pixel (30, 20) becomes (450, 300).
    const LPARAM at = MAKELONG(30 * 1440 / dpi, 20 * 1440 / dpi);
    HWND edit = InEdit(kFldEditWindowId);
    EXPECT_EQ(ObjSend(s, kFldMsgMouse, WM_LBUTTONDOWN, at), 0);
    // The edit window lies at (10, 10), so pane pixel (30, 20) must arrive as (20, 10), once as a
    // press and once as a release.
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(LOWORD(log_[0].lparam), 20) << "in the edit window's own pixels";
    EXPECT_EQ(HIWORD(log_[0].lparam), 10);
    EXPECT_EQ(log_[1].message, static_cast<UINT>(WM_LBUTTONUP)) << "a click: the press ends where it began";
    EXPECT_EQ(log_[1].lparam, log_[0].lparam);
    // The recorder captures the mouse on a press as an edit control does. Without the release that
    // follows, it would still hold it here.
    EXPECT_NE(GetCapture(), edit) << "the mouse is not kept by the edit window";
    // A value shown through a display format is not the text in edit.
    log_.clear();
    // With a format set the characters on screen may differ from those in the edit window, so a
    // click position would not match. The press is still answered with 0.
    ObjSend(s, kFldMsgFormat, kOmSet, 5);
    EXPECT_EQ(ObjSend(s, kFldMsgMouse, WM_LBUTTONDOWN, at), 0);
    EXPECT_TRUE(log_.empty());
    View()->mode = kViewModeFind;
    EXPECT_EQ(ObjSend(s, kFldMsgMouse, WM_LBUTTONDOWN, at), 0);
    EXPECT_EQ(log_.size(), 2u) << "in find mode the typed text is in edit";
    // Mode and format go back to their former state so that the list part below starts without
    // them.
    View()->mode = kViewModeData;
    ObjSend(s, kFldMsgFormat, kOmSet, 0);
    DestroyWindow(edit);

    // A drop-down presentation with its list in edit: the button drops it.
    s->flags = static_cast<uint16_t>((s->flags & ~kFldListMask) | kFldListDropDown);
    HWND list = InEdit(kFldComboWindowId);
    LRect box{};
    ObjSend(s, OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&box));
    // The button's place is calculated from the value box instead of written as fixed numbers, so
    // the press lands in its middle at other resolutions too.
    const RECT button = FldDropButtonRect(RECT{box.left, box.top, box.right, box.bottom}, ObjDrawing().pixel,
                                          FldTextMargin() / 16);
    log_.clear();
    EXPECT_EQ(ObjSend(s, kFldMsgMouse, WM_LBUTTONDOWN,
                      MAKELONG((button.left + button.right) / 2, (button.top + button.bottom) / 2)), 0);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].message, static_cast<UINT>(CB_SHOWDROPDOWN));
    log_.clear();
    // 30 units from the box's top left corner, which is 2 pixels at 96 dpi and clear of the button
    // at the other end.
    EXPECT_EQ(ObjSend(s, kFldMsgMouse, WM_LBUTTONDOWN, MAKELONG(box.left + 30, box.top + 30)), 0);
    EXPECT_TRUE(log_.empty()) << "a press beside the button drops nothing";
    DestroyWindow(list);
}

std::vector<std::tuple<uint32_t, const void*, int>>* refreshAsked = nullptr;
uint32_t staleField = 0;
// Stands in for the records' staleness test. It notes each question and says yes for one chosen
// field, so a case can tell which field the object asked about.
int StaleOnly(uint32_t field, const void* row, int table) {
    if (refreshAsked) refreshAsked->push_back({field, row, table});
    return field == staleField ? 1 : 0;
}

// The object must ask about its own field, and about a lookup field only when its list is shown in
// place. Each case makes a single field stale and looks at the answer.
TEST_F(FieldMessagesTest, ARecordChangeAsksForTheFieldAndAnInPlaceListsLookup) {
    ObjSlot* s = Slot(AddField(kName, Px(20), Px(20)));
    ASSERT_NE(s, nullptr);
    FldRefreshQuery q{&row_, 2};
    EXPECT_EQ(ObjSend(s, kFldMsgShowsChange, 0, reinterpret_cast<LPARAM>(&q)), 0) << "no records test: never stale";
    std::vector<std::tuple<uint32_t, const void*, int>> asked;
    // Points to a local vector, so it has to be cleared before the test returns.
    refreshAsked = &asked;
    InstallFieldRefreshTest(&StaleOnly);
    // Four different fields, so the cases can tell which word is used: the third, kActive, counts
    // for an in-place list, whereas the first, kAge, does not.
    uint32_t lookup[4] = {kAge, kBorn, kActive, kNotes};
    ObjSend(s, kFldMsgLookup, kOmSet | 0x40, reinterpret_cast<LPARAM>(lookup));
    struct Case {
        uint32_t stale;
        uint16_t list;
        intptr_t expected;
    };
    const Case cases[] = {
        {kName, kFldListCombo, 1}, {kActive, kFldListCombo, 0},   // the lookup counts only for in-place lists
        {kActive, kFldListInPlace, 1}, {kAge, kFldListInPlace, 0}, {kBorn, 0, 0},
    };
    for (const Case& c : cases) {
        staleField = c.stale;
        s->flags = static_cast<uint16_t>((s->flags & ~kFldListMask) | c.list);
        // For example, with kActive stale the answer is 0 as a combo box and 1 as an in-place
        // list, though the object is bound to kName in both.
        EXPECT_EQ(ObjSend(s, kFldMsgShowsChange, 0, reinterpret_cast<LPARAM>(&q)), c.expected)
            << std::hex << c.stale << " list " << c.list;
    }
    ASSERT_FALSE(asked.empty());
    // The row and table of the query must reach the installed function unchanged.
    EXPECT_EQ(std::get<1>(asked[0]), &row_);
    EXPECT_EQ(std::get<2>(asked[0]), 2);
    EXPECT_EQ(ObjSend(s, kFldMsgShowsChange, 0, 0), 0) << "no query";
    refreshAsked = nullptr;
}

std::vector<WPARAM>* written = nullptr;
// Notes only the wparam of each OM_HTML call, which is enough to tell the label pass from the
// value pass. It returns 1 as a writer that succeeded.
intptr_t RecordingWriter(ObjSlot*, UINT message, WPARAM w, LPARAM) {
    if (written && message == OM_HTML) written->push_back(w);
    return 1;
}

// Publishing goes through an installed writer. A field with its label shown calls it twice, one
// without calls it once, and the order of the calls is the order in the output.
TEST_F(FieldMessagesTest, PublishingWritesTheLabelFirstWhenShown) {
    ObjSlot* labelled = Slot(AddField(kName, Px(20), Px(20)));
    ObjSlot* bare = Slot(AddField(kAge, Px(20), Px(80), 0));
    ASSERT_NE(labelled, nullptr);
    ASSERT_NE(bare, nullptr);
    // A missing writer is not an error: the message still answers 1.
    InstallFieldHtmlWriter(nullptr);
    EXPECT_EQ(ObjSend(labelled, OM_HTML, 0x10), 1) << "no writer: nothing written";
    std::vector<WPARAM> log;
    written = &log;
    InstallFieldHtmlWriter(&RecordingWriter);
    EXPECT_EQ(ObjSend(labelled, OM_HTML, 0x10), 1);
    // The label's call is the caller's wparam with 0x400 added, 0x10 | 0x400 = 0x410; the value's
    // call passes 0x10 as it came.
    EXPECT_EQ(log, (std::vector<WPARAM>{0x410, 0x10}));
    log.clear();
    EXPECT_EQ(ObjSend(bare, OM_HTML, 0x30), 1);
    EXPECT_EQ(log, (std::vector<WPARAM>{0x30}));
    written = nullptr;
}

// Follows the tab chain through three notifications: 1 appends an object, 4 takes it out and
// 0x1000 resets its own links.
TEST_F(FieldMessagesTest, TabNotificationsAppendRemoveAndResetLinks) {
    const uint16_t a = AddField(kName, Px(20), Px(20));
    const uint16_t b = AddField(kAge, Px(20), Px(80));
    ASSERT_TRUE(a && b);
    // A reference, so the checks below read the layout's current values after each notification
    // without fetching it again.
    LayoutPageEntry& page = Layout()->current;
    EXPECT_EQ(page.tabFirst, 0) << "placed unregistered: outside the chain";
    ObjSend(Slot(a), OM_NOTIFY, 1, a);
    ObjSend(Slot(b), OM_NOTIFY, 1, b);
    EXPECT_EQ(page.tabFirst, a);
    EXPECT_EQ(page.tabLast, b);
    EXPECT_EQ(Slot(a)->tabNext, b);
    ObjSend(Slot(a), OM_NOTIFY, 4, a);
    // With the first of two objects removed, the other must become both ends of the chain.
    EXPECT_EQ(page.tabFirst, b);
    EXPECT_EQ(page.tabLast, b);
    ObjSend(Slot(b), OM_NOTIFY, 0x1000, b);
    // The reset values differ: 0 for the next link, but 0xFFFF for the previous one.
    EXPECT_EQ(Slot(b)->tabNext, 0);
    EXPECT_EQ(Slot(b)->tabPrevious, 0xFFFF);
}

// A field without a label may have its name drawn in a heading band above it, so invalidating the
// field must cover that band. The test compares the top of the window's update region with a
// position worked out from the object's frame.
TEST_F(FieldMessagesTest, InvalidatingALabelLessColumnFieldTakesItsHeadingBand) {
    PartRecord* root = Layout()->root;
    ObjSlot* bare = Slot(AddField(kAge, Px(40), Px(100), 0));
    ObjSlot* labelled = Slot(AddField(kName, Px(40), Px(200)));
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(labelled, nullptr);
    HWND window = app::CurrentView().window;
    ASSERT_NE(window, nullptr);
    // The pane's DC in twips, as painting maps it.
    HDC dc = GetDC(pane_);
    SetMapMode(dc, MM_ANISOTROPIC);
    // 1440 logical units are mapped to one inch of device pixels, so one unit is a twip.
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    app::CurrentView().paintDC = dc;
    // Paints and clears whatever is pending, invalidates one object and returns the top of the new
    // update region in pixels. Without the first two steps an older region would be mixed in.
    auto updateTop = [&](ObjSlot* s) {
        UpdateWindow(window);
        ValidateRect(window, nullptr);
        ObjSend(s, OM_INVALIDATE, 0x100);
        RECT r{};
        GetUpdateRect(window, &r, FALSE);
        ValidateRect(window, nullptr);
        return r.top;
    };
    // Gives the pixel row expected for an object's frame, raised by a height in logical units.
    // Subtracting moves up, because y grows downwards in this mapping.
    auto deviceTop = [&](ObjSlot* s, LONG above) {
        LRect frame{};
        ObjSend(s, OM_GETRECT, 1 | 0x40, reinterpret_cast<LPARAM>(&frame));
        POINT p{frame.left, frame.top - above};
        LPtoDP(dc, &p, 1);
        return p.y;
    };
    // Divided by 16 to bring the answer to the DC's logical units, in which deviceTop subtracts
    // it.
    const auto heading = static_cast<LONG>(ObjSend(bare, kFldMsgHeadingHeight, kOmQuery) / 16);
    ASSERT_GT(heading, 0);
    const LONG frameTop = deviceTop(bare, 0);
    EXPECT_EQ(updateTop(bare), frameTop) << "a plain body: the object alone";
    // A repeating panel with a top band draws column headings.
    root->kind |= kPartKindRepeated;
    root->bandCount = 1;
    root->bands[0].code = 257;
    root->bands[0].flags = kBandTop;
    root->bands[0].size = Px(20);
    EXPECT_EQ(updateTop(bare), deviceTop(bare, heading)) << "the heading band above it as well";
    EXPECT_LT(deviceTop(bare, heading), frameTop);
    EXPECT_EQ(updateTop(labelled), deviceTop(labelled, 0)) << "a shown label is its own heading";
    // The panel still repeats, yet a bottom band alone gives no headings, so the region shrinks
    // back to the object.
    root->bands[0].flags = kBandBottom;
    EXPECT_EQ(updateTop(bare), frameTop) << "no heading row";
    root->bandCount = 0;
    root->kind &= ~kPartKindRepeated;
    // Cleared before the release, so the view does not hold a DC that has been given back.
    app::CurrentView().paintDC = nullptr;
    ReleaseDC(pane_, dc);
}

// Sends the tool's begin, track and end messages straight to a template, without mouse or design
// surface. That allows cases which are awkward to drag, such as an upward drag and a click without
// movement.
TEST_F(FieldMessagesTest, TheFieldToolMakesAFieldOverTheDraggedRectangle) {
    struct Case {
        const char* what;
        WPARAM flags;
        uint32_t field;
        LRect drag;
        uint32_t bound;   // 0: the first field offered
        bool rightAligned;
    };
    // The case without kToolFieldGiven still names kAge in the drag, which shows that the flag
    // decides and not the field number: the first field on offer is bound.
    const Case cases[] = {
        {"number given", kToolFieldGiven, kAge, {Px(10), Px(10), Px(200), Px(60)}, kAge, true},
        {"text given", kToolFieldGiven, kName, {Px(10), Px(10), Px(200), Px(60)}, kName, false},
        {"dragged upwards", kToolFieldGiven, kBorn, {Px(200), Px(60), Px(10), Px(10)}, kBorn, false},
        {"no field given", 0, kAge, {Px(10), Px(10), Px(200), Px(60)}, 0, false},
        {"a click", kToolFieldGiven, kName, {Px(30), Px(40), Px(30), Px(40)}, kName, false},
    };
    schema::FieldInfo first{};
    ASSERT_EQ(schema::FldNextForLayout(doc_, 1, &first), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A local slot outside any layout, so the test itself must send OM_DESTROY at the end to
        // release its block.
        ObjSlot t;
        FldInitTemplate(&t);
        ASSERT_EQ(ObjSend(&t, kFldMsgCreateByTool, kToolBegin, 0), 1);
        ASSERT_NE(FldData(&t), nullptr) << "the template exists while dragging";
        FldToolDrag drag;
        drag.rect = c.drag;
        drag.field = c.field;
        EXPECT_EQ(ObjSend(&t, kFldMsgCreateByTool, kToolTrack, reinterpret_cast<LPARAM>(&drag)), 1);
        ASSERT_EQ(ObjSend(&t, kFldMsgCreateByTool, kToolEnd | c.flags, reinterpret_cast<LPARAM>(&drag)), 1);
        EXPECT_EQ(t.proc, FieldObjProc) << "the procedure is kept";
        EXPECT_EQ(ObjSend(&t, OM_GETFIELD, kOmQuery), c.bound ? c.bound : first.id);
        EXPECT_EQ((t.font.style & kFontAlignMask) == kFontRightAligned, c.rightAligned);
        // Puts the corners in order: a drag from (200, 60) to (10, 10) must give the same
        // rectangle as one from (10, 10) to (200, 60).
        const LRect d{std::min(c.drag.left, c.drag.right), std::min(c.drag.top, c.drag.bottom),
                      std::max(c.drag.left, c.drag.right), std::max(c.drag.top, c.drag.bottom)};
        EXPECT_EQ(t.rect.left, d.left);
        EXPECT_EQ(t.rect.top, d.top);
        // A click has no width, so there is no dragged size to compare; the object must still get
        // a rectangle that is not empty.
        if (d.right > d.left) {
            EXPECT_GE(t.rect.right, d.right) << "at least the dragged size";
            EXPECT_GE(t.rect.bottom, d.bottom);
        } else {
            EXPECT_GT(t.rect.right, t.rect.left) << "a click gets the size of ten characters";
            EXPECT_GT(t.rect.bottom, t.rect.top);
        }
        ObjSend(&t, OM_DESTROY);
    }
}

}  // namespace
}  // namespace fieldtest
