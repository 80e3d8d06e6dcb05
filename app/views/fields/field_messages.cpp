/*
 * Answers the messages that reach a field object around its window in edit: making a field by
 * dragging, mouse presses, edit commands, repainting, record changes and publishing. FieldObjProc
 * and FldObjProcCommon call in here, and the handlers reach back into the object through ObjSend,
 * so sizes, rectangles and the bound field come from the object's own procedure. The window in
 * edit is looked up anew for each message, and the handlers that need it do nothing when there is
 * none. The refresh test, the HTML writer and the copy setting are kept for the whole program and
 * set through the functions below.
 */
#include "fields/field_messages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app_state.h"
#include "field_info.h"
#include "field_values.h"
#include "fields/field_paint.h"
#include "fields/field_publish.h"
#include "fields/object_drawing.h"
#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"

namespace views {
namespace {

constexpr int32_t kToolTemplateSize = 32000;
constexpr WPARAM kToolTemplateChars = 10;
constexpr WPARAM kToolDefaultChars = 10;
constexpr uint32_t kToolWidestField = 30;
constexpr UINT kCmdDropDown = 3, kCmdDropDownAlt = 5;
// The commands from kCmdCut to kCmdClear must stay consecutive: FldObjEditCommand uses the
// distance from kCmdCut as an index into its message table.
constexpr WPARAM kCmdCut = 0x300, kCmdCopy = 0x301, kCmdClear = 0x303, kCmdPaste = 0x302, kCmdUndo = 0x304;

// Null until a test is installed; FldObjShowsChange then answers 0 for every object.
FldNeedsRefreshTest& RefreshTest() {
    static FldNeedsRefreshTest test = nullptr;
    return test;
}

bool& CopyWholeText() {
    static bool on = false;
    return on;
}

// Starts with PublishAddFieldItem, so publishing works without an install; with null installed,
// FldObjHtml writes nothing.
FldHtmlWriter& HtmlWriter() {
    static FldHtmlWriter writer = &PublishAddFieldItem;
    return writer;
}

// The view can still hold the handle of a window already destroyed, hence the IsWindow test: a
// stale handle counts as no window.
HWND EditWindow() {
    const ViewInstance* v = ObjCurrentView();
    return v && v->editWindow && IsWindow(v->editWindow) ? v->editWindow : nullptr;
}

// A view point (logical units of the pane) in device pixels of the pane.
POINT ToPanePixels(HWND pane, LPARAM l) {
    // The signed casts keep points left of or above the origin negative; LOWORD alone would make
    // -5 into 65531.
    POINT p{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
    HDC dc = pane ? GetDC(pane) : nullptr;
    if (dc) {
        // 1440 units make an inch: at 96 pixels per inch, 720 units become 48 pixels.
        p.x = p.x * std::max(1, GetDeviceCaps(dc, LOGPIXELSX)) / 1440;
        p.y = p.y * std::max(1, GetDeviceCaps(dc, LOGPIXELSY)) / 1440;
        ReleaseDC(pane, dc);
    }
    return p;
}

// The first field the field tool offers: the first of the layout's fields.
uint32_t FirstToolField() {
    schema::FieldInfo info{};
    return schema::FldNextForLayout(FldObjDocument(), 1, &info) ? info.id : kNoFieldId;
}

// The characters a given field is made wide: its display width, at most 30.
WPARAM ToolWidth(uint32_t field) {
    schema::FieldInfo info{};
    // Without a document or a known field the width falls back to 10 characters.
    if (!FldObjDocument() || !schema::FldGetInfo(FldObjDocument(), field, &info)) return kToolDefaultChars;
    if ((info.type & 0xFFFF) == schema::kTypeMemo) return kToolWidestField;
    // A display width of 0 gives 1, 12 stays 12 and 45 gives 30.
    return std::clamp<uint32_t>(info.displayWidth, 1, kToolWidestField);
}

// A field object answers with a rectangle at its present left and top, wide enough for the
// characters and the shown label. Without type data it answers nothing and the rectangle stays
// empty, so this must not be asked between destroy and create.
LRect MinimumRect(ObjSlot* s, WPARAM chars) {
    LRect r{};
    ObjSend(s, OM_MINSIZE, chars, reinterpret_cast<LPARAM>(&r));
    return r;
}

// The clipboard's text up to its first line end.
std::string ClipboardFirstLine() {
    std::string text;
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return text;
    if (auto h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        const auto* p = static_cast<const char*>(GlobalLock(h));
        // The length is bounded by the block's size, so a text without its ending zero is not read
        // past the block.
        if (p) text.assign(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    // "ab\r\ncd" gives "ab"; a text without a line end is kept whole.
    return text.substr(0, text.find_first_of("\r\n"));
}

// The window the clipboard commands go to: a combo's typing part when it
// has one.
HWND TypingWindow(HWND edit) {
    // A combo without a child window takes the commands itself.
    if (GetDlgCtrlID(edit) != kFldComboWindowId) return edit;
    HWND child = GetWindow(edit, GW_CHILD);
    return child ? child : edit;
}

}  // namespace

void InstallFieldRefreshTest(FldNeedsRefreshTest test) { RefreshTest() = test; }

FldNeedsRefreshTest FieldRefreshTest() { return RefreshTest(); }
void InstallFieldHtmlWriter(FldHtmlWriter writer) { HtmlWriter() = writer; }

// Runs in three phases told apart by wparam: begin makes a template object and starts the outline,
// a call with neither bit moves the outline, and end replaces the template by the real field. The
// answer is 0 when a creation fails.
intptr_t FldObjCreateByTool(ObjSlot* s, WPARAM w, LPARAM l) {
    if (w & kToolBegin) {
        FldCreateParams p;
        p.base.rect = LRect{0, 0, kToolTemplateSize, kToolTemplateSize};
        p.field = kNoFieldId;
        p.format = 0;   // no display format
        // The character count is not 0, so Create shrinks the large template rectangle to the
        // measured minimum size.
        const intptr_t made = ObjSend(s, OM_CREATE, kToolTemplateChars, reinterpret_cast<LPARAM>(&p));
        if (auto* track = reinterpret_cast<FldToolDrag*>(l)) ObjTrackDrag(&ObjOutlineCallback, nullptr, s, track, kTrackBegin);
        return made;
    }
    auto* drag = reinterpret_cast<FldToolDrag*>(l);
    if (!drag) return 1;
    const bool tracked = DesignDrag().tracking != 0;
    if (!(w & kToolEnd)) {
        if (tracked) ObjTrackDrag(&ObjOutlineCallback, nullptr, s, drag, kTrackMove);
        return 1;
    }
    LRect dragged = tracked ? ObjTrackDrag(&ObjOutlineCallback, nullptr, s, drag, kTrackEnd) : drag->rect;
    // A drag up or to the left leaves the edges reversed.
    if (dragged.right < dragged.left) std::swap(dragged.left, dragged.right);
    if (dragged.bottom < dragged.top) std::swap(dragged.top, dragged.bottom);
    // A click, or a drag along one axis only, has no area: both sides are then taken from the
    // measure for 10 characters. This has to come before the destroy, while the template can still
    // answer, and the slot is moved first because the measure snaps the right edge to the grid
    // from the slot's left.
    if (dragged.right == dragged.left || dragged.bottom == dragged.top) {
        s->rect = LRect{dragged.left, dragged.top, dragged.left, dragged.top};
        const LRect need = MinimumRect(s, kToolTemplateChars);
        dragged = LRect{dragged.left, dragged.top, dragged.left + (need.right - need.left),
                        dragged.top + (need.bottom - need.top)};
    }
    // The procedure is kept across the destroy so that the OM_CREATE below reaches the same kind
    // of object.
    const ObjProc proc = s->proc;
    // Create puts a new data block into the slot without freeing an earlier one, so the template's
    // block has to go first.
    if (s->typeData) ObjSend(s, OM_DESTROY, 0, 0);
    s->proc = proc;
    const bool given = (w & kToolFieldGiven) != 0;
    const uint32_t field = given ? drag->field : FirstToolField();
    const WPARAM chars = given ? ToolWidth(field) : kToolDefaultChars;
    FldCreateParams p;
    p.base.rect = LRect{dragged.left, dragged.top, dragged.left, dragged.top};
    p.field = field;
    s->rect = p.base.rect;
    if (!ObjSend(s, OM_CREATE, chars, reinterpret_cast<LPARAM>(&p))) return 0;
    // The drag can enlarge the field but not shrink it: with a minimum right edge of 2400, a drag
    // to 1800 leaves 2400.
    s->rect.right = std::max(s->rect.right, dragged.right);
    s->rect.bottom = std::max(s->rect.bottom, dragged.bottom);
    ObjSend(s, OM_GETFIELD, kOmSet, static_cast<LPARAM>(field));
    FldObjLayoutLabel(s, true);
    // The measure counts the label's depth, so it is taken again now that the label is laid out;
    // the second layout below follows the bottom edge if it moved.
    if (!given) {
        const LRect need = MinimumRect(s, chars);
        s->rect.bottom = std::max(s->rect.bottom, s->rect.top + (need.bottom - need.top));
    }
    FldObjLayoutLabel(s, true);
    if (HWND window = app::CurrentView().window) UpdateWindow(window);
    return 1;
}

// The heading band lies above the object's own rectangle, so the common path would not redraw it;
// it is invalidated here first.
intptr_t FldObjInvalidate(ObjSlot* s, WPARAM w, LPARAM l) {
    PartRef ref;
    if ((w & 0x100) && !(s->flags & kFldLabelShown) && ObjSend(s, OM_PART, kOmQuery, reinterpret_cast<LPARAM>(&ref)) &&
        (ref.code & 0x10) && ref.part && (ref.part->kind & kPartKindRepeated) && ref.part->bandCount > 0 &&
        std::any_of(ref.part->bands, ref.part->bands + ref.part->bandCount,
                    [](const BandEntry& b) { return (b.flags & kBandLevelMask) == kBandTop; })) {
        // The heading band above the object.
        const auto height = static_cast<int32_t>(ObjSend(s, kFldMsgHeadingHeight, kOmQuery, 0));
        HWND window = app::CurrentView().window;
        if (height > 0 && window) {
            LRect r{};
            ObjSend(s, OM_GETRECT, 1 | 0x40, reinterpret_cast<LPARAM>(&r));
            POINT corners[2] = {{r.left, r.top - static_cast<LONG>(height / static_cast<int32_t>(ObjCurrentScale()))},
                                {r.right, r.top}};
            if (HDC dc = app::CurrentView().paintDC) LPtoDP(dc, corners, 2);
            const RECT device{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            InvalidateRect(window, &device, TRUE);
        }
    }
    // The common path also hides an in-place list window while the area is invalidated.
    return FldObjProcCommon(s, OM_INVALIDATE, w, l);
}

bool FldObjDropDownPress(ObjSlot* s, WPARAM w, LPARAM l) {
    HWND list = EditWindow();
    // The combo bits (0x300) contain the drop-down bit (0x100), so both presentations pass; the
    // in-place list (0x200) does not.
    if (!(s->flags & kFldListDropDown) || !list || GetDlgCtrlID(list) != kFldComboWindowId) return false;
    // Other mouse messages count as handled, so FieldObjProc does not forward them to the window
    // in edit.
    if (w != WM_LBUTTONDOWN) return true;
    LRect box{};
    ObjSend(s, OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&box));
    const POINT p{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
    const RECT r{box.left, box.top, box.right, box.bottom};
    const LONG margin = static_cast<LONG>(FldTextMargin() / static_cast<int32_t>(ObjCurrentScale()));
    if (FldObjDrawDropButton(nullptr, r, &p, ObjDrawing().pixel, margin)) SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
    return true;
}

intptr_t FldObjForwardMouse(ObjSlot* s, WPARAM w, LPARAM l) {
    const FldObjData* d = FldData(s);
    HWND edit = EditWindow();
    if (!d || !edit) return 0;
    const ViewInstance* v = ObjCurrentView();
    // A formatted value shown with data is not the text in edit.
    if ((d->format & ~kFmtMarkBit) && v && (v->mode & kViewModeData)) return 0;
    HWND pane = GetParent(edit);
    POINT p = ToPanePixels(pane, l);
    if (pane) MapWindowPoints(pane, edit, &p, 1);
    // Noted before the press is sent, so that the release below follows only when this press made
    // the edit window take the mouse.
    const HWND captured = GetCapture();
    SendMessageA(edit, static_cast<UINT>(w), w == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(p.x, p.y));
    // The press began in the pane, which keeps the mouse: the edit window
    // takes it as a click where it was pressed, not as a drag to follow.
    if (w == WM_LBUTTONDOWN && GetCapture() == edit && captured != edit)
        SendMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    return 0;
}

intptr_t FldObjShowsChange(ObjSlot* s, LPARAM l) {
    const auto* q = reinterpret_cast<const FldRefreshQuery*>(l);
    FldNeedsRefreshTest test = RefreshTest();
    if (!q || !test) return 0;
    // The type is tested before FldData, which casts whatever type data the slot holds to a field
    // block.
    if (ObjSend(s, OM_GETTYPE) != kObjField) {
        // Another field-bound object (a check box) names its field itself.
        uint32_t field = kNoFieldId;
        ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
        return field != kNoFieldId && field != 0 && test(field, q->row, q->table) ? 1 : 0;
    }
    const FldObjData* d = FldData(s);
    if (!d) return 0;
    if (d->field != kNoFieldId && test(d->field, q->row, q->table)) return 1;
    // An in-place list depends on a second field too, the one in the third lookup word.
    if ((s->flags & kFldListMask) == kFldListInPlace && d->lookup[2] != kNoFieldId && test(d->lookup[2], q->row, q->table))
        return 1;
    return 0;
}

void FldSetCopyWholeText(bool on) { CopyWholeText() = on; }
bool FldCopiesWholeText() { return CopyWholeText(); }

intptr_t FldObjEditCommand(ObjSlot* s, WPARAM w) {
    HWND edit = EditWindow();
    if (!edit) return 0;
    const bool combo = GetDlgCtrlID(edit) == kFldComboWindowId;
    if (w == kCmdDropDown || w == kCmdDropDownAlt) {
        if (combo) SendMessageA(edit, CB_SHOWDROPDOWN, TRUE, 0);
        return 0;
    }
    if (w == kCmdUndo) {
        // Only a plain edit window keeps an undo.
        if (GetDlgCtrlID(edit) == kFldEditWindowId) SendMessageA(edit, EM_UNDO, 0, 0);
        return 0;
    }
    // Also keeps the index into the message table below within its four entries.
    if (w < kCmdCut || w > kCmdClear) return 0;
    HWND target = TypingWindow(edit);
    if (w == kCmdPaste && !(GetWindowLongA(target, GWL_STYLE) & ES_MULTILINE)) {
        // A one-line window takes the clipboard's first line only.
        const std::string line = ClipboardFirstLine();
        SendMessageA(target, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
        return 0;
    }
    if (w == kCmdCopy && CopyWholeText() && ObjSend(s, OM_GETTYPE) == kObjField) {
        // Nothing selected: the whole text goes, and the caret stays.
        DWORD start = 0, end = 0;
        SendMessageA(target, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end) {
            // 0 and -1 select everything; WM_COPY takes only a selection, so the old caret
            // position is put back afterwards.
            SendMessageA(target, EM_SETSEL, 0, -1);
            SendMessageA(target, WM_COPY, 0, 0);
            SendMessageA(target, EM_SETSEL, start, end);
            return 0;
        }
    }
    // In command order from 0x300: 0x302 has index 2 and sends WM_PASTE.
    static const UINT messages[] = {WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR};
    SendMessageA(target, messages[w - kCmdCut], 0, 0);
    return 0;
}

intptr_t FldObjHtml(ObjSlot* s, WPARAM w, LPARAM l) {
    FldHtmlWriter writer = HtmlWriter();
    if (!writer) return 1;
    // The label goes out first, marked by 0x400 in wparam so that the writer can tell it from the
    // value.
    if (s->flags & kFldLabelShown) writer(s, OM_HTML, w | 0x400, l);
    writer(s, OM_HTML, w, l);
    return 1;
}

// Can be null when neither has a document, which ToolWidth tests for.
DocumentRecord* FldObjDocument() {
    if (const LayoutRecord* l = ObjCurrentLayout(); l && l->document) return l->document;
    return app::CurrentView().document;
}

}  // namespace views
