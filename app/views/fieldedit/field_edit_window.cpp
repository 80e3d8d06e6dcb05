/*
 * Runs a field's edit window on top of the standard Windows edit control. FldEditWndProc sees
 * messages first: it passes field-leaving keys to an enclosing window, refuses characters and
 * pastes beyond the field's limit, keeps the selection over a focus change and reports mouse
 * events; the rest goes to CallBase, after which text changes resize an auto-growing window.
 * Per-window state lives in window properties, with field names in a map keyed by handle.
 * RegisterFieldWindowClasses must run before a window of these classes is created. Limits are set
 * afterwards, and without one typing is not refused here.
 */
#include "field_edit_window.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "VLMRES_ids.h"
#include "entry_template_window.h"
#include "layout/view_instance.h"
#include "message_box.h"
#include "msg_args.h"
#include "neighbours.h"
#include "pane/view_pane.h"
#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "locale_settings.h"
#include "prop_atoms.h"
#include "str_helpers.h"

namespace views {

namespace {

constexpr char kBaseClass[] = "EDIT";
constexpr char kDialogClass[] = "#32770";
constexpr uint32_t kLimitsNeverRefuse = 8888;

// Filled by RegisterFieldWindowClasses and reset by FldEditClearProcPointer. `proc` is set before
// `registered`, so after a failed registration it can be non-null while `registered` is still
// false.
struct BaseClass {
    WNDPROC proc = nullptr;
    bool registered = false;
};
BaseClass& Base() {
    static BaseClass base;
    return base;
}

// The field names of open edit windows, for the "field is full" message.
std::map<HWND, std::string>& FieldNames() {
    // Entries come from FldEditSetFieldName and go in Forget. Windows reuses handles, so an entry
    // left behind could put a wrong field name into a later window's message.
    static std::map<HWND, std::string> names;
    return names;
}

// A property that is not set reads as 0, so callers take 0 as "no limit", "off" or "nothing kept".
// A value that may really be 0 has to be stored shifted, as KeepSelection does.
uintptr_t Prop(HWND w, int atom) { return reinterpret_cast<uintptr_t>(GetPropA(w, app::PropName(atom))); }

// The edit control's own procedure (a window subclassed later keeps its own
// one in "SuperProc" and calls this procedure itself).
LRESULT CallBase(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Before the class is registered the boxes met are plain edit boxes
    // (a worksheet cell's editor): the edit class answers for them.
    WNDPROC proc = Base().proc;
    if (WNDCLASSA edit{}; !proc && GetClassInfoA(nullptr, kBaseClass, &edit)) proc = edit.lpfnWndProc;
    // Calling the procedure directly, not through SendMessage, keeps these requests from coming
    // back into FldEditWndProc or a subclass on top of it.
    return proc ? CallWindowProcA(proc, w, m, wp, lp) : DefWindowProcA(w, m, wp, lp);
}

// Looks up with find, since operator[] would add an empty entry for a window without a name. The
// pointer is good only until the entry is erased or renamed.
const char* FieldNameOf(HWND edit) {
    const auto it = FieldNames().find(edit);
    return it != FieldNames().end() ? it->second.c_str() : "";
}

// The test is the missing vertical auto-scroll style, not ES_MULTILINE, so a multi-line control
// created without that style counts as one line here.
bool OneLineWindow(HWND edit) { return !(static_cast<DWORD>(GetWindowLongA(edit, GWL_STYLE)) & ES_AUTOVSCROLL); }

bool ClassIs(HWND w, const char* name) {
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    return std::strcmp(cls, name) == 0;
}

uint32_t Preference(int id) {
    // An installed pane service takes precedence over the application's own preferences; both are
    // asked with 0 as the default.
    if (auto p = InstalledPaneServices().preference) return p(id, 0);
    return app::GetPreference(id, 0);
}

bool ControlDown() { return GetKeyState(VK_CONTROL) < 0; }

// Decides whether Tab, Enter or Escape goes to the enclosing window instead of into the text.
// One-line, auto-growing and find-mode windows always pass them on. Elsewhere Tab and Enter leave
// only with the preference on, and holding Ctrl keeps them in the text.
bool PassesKeyOn(HWND edit, WPARAM c) {
    if (c != '\t' && c != VK_ESCAPE && c != '\r' && c != '\n') return false;
    // Escape has nothing to insert: it always reaches the view (which
    // reverts the record).
    if (c == VK_ESCAPE) return true;
    if (OneLineWindow(edit) || Prop(edit, kAtomAutoGrow) || Prop(edit, kAtomFindMode)) return true;
    return Preference(kPrefEnterMovesToNextField) && !ControlDown();
}

// The characters the window takes at most: numbers count their decimals
// and the point.
size_t MaxChars(HWND edit) {
    const uintptr_t chars = Prop(edit, kAtomMaxChars);
    const uintptr_t decimals = Prop(edit, kAtomMaxDecimals);
    // With 8 characters and 2 decimals the result is 8 + 2 + 1 = 11; without decimals no place is
    // added for the point.
    return chars + (decimals ? decimals + 1 : 0);
}

// The characters of a text that count against the limit: a number
// field's thousands separators count for nothing.
size_t CountedLength(HWND edit, const std::string& text) {
    if (!GetPropA(edit, kNumberFieldProp)) return text.size();
    // With a comma as separator, "1,234" counts as 4 characters.
    return text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), app::Locale().thousandSep));
}

std::pair<size_t, size_t> Selection(HWND edit) {
    DWORD start = 0, end = 0;
    // The positions are fetched through the two pointers because the message's return value packs
    // them into 16 bits each, too little for a long memo.
    CallBase(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {std::min(start, end), std::max(start, end)};
}

size_t TextLength(HWND edit) { return static_cast<size_t>(CallBase(edit, WM_GETTEXTLENGTH, 0, 0)); }

// A full field refuses each character with a beep; from the third refusal
// on its message stands for a while in the main window's caption. A message
// box would take the keys typed next: a letter could press one of its
// buttons, and the characters would be lost.
void FieldFull(HWND edit) {
    const LPCSTR prop = app::PropName(app::kAtomBeepCounter);
    // The count lives on the window and accepted characters do not reset it, so refusals need not
    // follow one another. Refusals 1 and 2 only beep; from 3 on the caption message is shown too.
    const uintptr_t count = reinterpret_cast<uintptr_t>(GetPropA(edit, prop)) + 1;
    SetPropA(edit, prop, reinterpret_cast<HANDLE>(count));
    app::UtilBeep(MB_ICONEXCLAMATION);
    if (count <= 2 || !app::Neighbour().dialogs) return;
    char format[256] = {};
    if (app::UtilLoadString(kMsgFieldFull, format, sizeof format) == 0) return;
    char text[512] = {};
    app::FormatMessageText(text, sizeof text, format, {app::MsgArg::Text(FieldNameOf(edit))});
    app::Neighbour().dialogs->StatusShowHelpTimed(kMsgFieldFull, text);
}

// Control characters pass, or Backspace would be dead in a full field. A selection also lets the
// character in, as it is replaced and the text does not get longer. Example: width 5 with 2
// decimals allows 8, and "1,234.56" in a number field counts 7, so one more digit is taken and the
// next refused.
bool RefuseTyped(HWND edit, WPARAM c) {
    if (!Prop(edit, kAtomMaxChars) || c < 0x20 || c == 0x7F) return false;
    if (GetPropA(edit, kNumberFieldProp) && c == static_cast<unsigned char>(app::Locale().thousandSep)) return false;
    const auto [start, end] = Selection(edit);
    return start == end && CountedLength(edit, FldEditText(edit)) >= MaxChars(edit);
}

// A paste either goes in whole or not at all, with a message saying why
// (the edit control would cut a long text to its limit without a word); a
// one-line window takes the text up to its first line end. True when the
// paste was refused or done here.
bool HandlePaste(HWND edit) {
    // Without text on the clipboard the message is left to the edit control.
    if (!IsClipboardFormatAvailable(CF_TEXT)) return false;
    const char* name = FieldNameOf(edit);
    if (!platform::DesktopTextFitsCodePage()) {
        app::ShowMessageId(IDS_MSG_FLDEDIT_PASTE_CODE_PAGE, MB_OK | MB_ICONEXCLAMATION, {name});
        return true;
    }
    std::string text = platform::ClipboardText(edit);
    const bool firstLine = FldEditTakesOneLine(edit);
    // When there is no line end, find_first_of gives npos and substr keeps the whole text.
    if (firstLine) text = text.substr(0, text.find_first_of("\r\n"));
    const size_t room = FldEditRoomLeft(edit);
    // The cut to the first line comes before this test, so a long clipboard with a short first
    // line still fits a one-line window.
    if (CountedLength(edit, text) > room) {
        app::ShowMessageId(IDS_MSG_FLDEDIT_PASTE_TOO_LONG, MB_OK | MB_ICONEXCLAMATION,
                           {static_cast<unsigned long>(text.size()), name, static_cast<unsigned long>(room)});
        return true;
    }
    if (!firstLine) return false;
    // TRUE makes the insertion undoable. Returning true skips the growing step in FldEditWndProc,
    // which costs nothing because FldEditTakesOneLine rules out auto-growing windows.
    CallBase(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    return true;
}

// Positions are stored plus one, so a caret at 0 becomes 1 and differs from a missing property,
// which reads as 0.
void KeepSelection(HWND edit) {
    const auto [start, end] = Selection(edit);
    SetPropA(edit, app::PropName(kAtomSelStart), app::PropValue(start + 1));
    SetPropA(edit, app::PropName(kAtomSelEnd), app::PropValue(end + 1));
}

void RestoreSelection(HWND edit) {
    const uintptr_t start = Prop(edit, kAtomSelStart), end = Prop(edit, kAtomSelEnd);
    // On the first focus nothing has been kept yet, and the selection stays as the edit control
    // set it.
    if (start && end) CallBase(edit, EM_SETSEL, start - 1, static_cast<LPARAM>(end - 1));
}

void Forget(HWND edit) {
    for (int atom : {kAtomSelStart, kAtomSelEnd, static_cast<int>(app::kAtomBeepCounter)}) RemovePropA(edit, app::PropName(atom));
    RemovePropA(edit, kNumberFieldProp);
    FieldNames().erase(edit);
}

bool IsArrow(WPARAM key) { return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN; }

// With atom 22 an arrow that cannot move the caret moves to the
// neighbouring field.
bool ArrowLeaves(HWND edit, WPARAM key) {
    // Only a bare caret leaves: with a selection the arrow first collapses it. For "abc", Left or
    // Up leaves at position 0 and Right or Down at 3; in an empty field all four leave. Up in the
    // first line but past position 0 stays in the field.
    if (!Prop(edit, kAtomArrowsLeave) || !IsArrow(key)) return false;
    const auto [start, end] = Selection(edit);
    if (start != end) return false;
    const size_t length = TextLength(edit);
    const bool atStart = start == 0, atEnd = start >= length;
    const bool leaves = ((key == VK_LEFT || key == VK_UP) && atStart) || ((key == VK_RIGHT || key == VK_DOWN) && atEnd);
    // Posted, not sent, so the parent acts after this key message has returned; it may then end
    // the edit and destroy the window.
    if (leaves) PostMessageA(GetParent(edit), kMsgArrowLeavesField, key, reinterpret_cast<LPARAM>(edit));
    return leaves;
}

// Runs after the control's own painting, which would otherwise draw over the frame. The brush is a
// stock object and is not deleted.
void PaintGrowFrame(HWND edit) {
    if (!Prop(edit, kAtomAutoGrow)) return;
    RECT r{};
    GetClientRect(edit, &r);
    HDC dc = GetDC(edit);
    if (!dc) return;
    FrameRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(edit, dc);
}

std::string LoadText(int id) {
    char buffer[64] = {};
    return app::UtilLoadString(id, buffer, sizeof buffer) > 0 ? std::string(buffer) : std::string();
}

// A field of a view: its mouse events go to the script host, with the point
// in twips from the edit window's corner.
void RaiseMouseEvent(HWND edit, int event, LPARAM point, WPARAM keys) {
    // The property's value is the object's index; 0 means the window belongs to no field object,
    // and no event is raised.
    const auto index = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(GetPropA(edit, kIsFieldObjectProp)));
    const auto raise = InstalledPaneServices().raiseObjectEvent;
    if (!index || !raise) return;
    int dpiX = 96, dpiY = 96;
    if (HDC dc = GetDC(edit)) {
        dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
        dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(edit, dc);
    }
    // The casts keep the sign: while the mouse is captured the point can lie left of or above the
    // window.
    const int x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
    // An inch is 1440 twips, so 48 pixels at 96 dpi become 720. The lower bound of 1 on the
    // resolution prevents a division by zero.
    raise(index, event, x * 1440 / dpiX, y * 1440 / dpiY, static_cast<uint32_t>(keys));
}

constexpr int kEventClick = 100;
constexpr int kEventDoubleClick = 101;
constexpr int kEventMouseUp = 103;
constexpr int kEventMouseMove = 104;

// Messages after which an auto-growing window is measured again. Delete is listed as a key because
// it produces no WM_CHAR.
bool ChangesText(UINT message, WPARAM wparam) {
    return message == WM_CHAR || message == WM_PASTE || message == WM_CUT || message == WM_UNDO ||
           message == WM_SETTEXT || message == EM_REPLACESEL || message == WM_CLEAR ||
           (message == WM_KEYDOWN && wparam == VK_DELETE);
}

// Text lines of an auto-growing window: one more when the last line
// reaches the right edge (the caret goes on to a new line there).
int GrownLines(HWND edit, HDC dc) {
    const int lines = std::max<int>(1, static_cast<int>(CallBase(edit, EM_GETLINECOUNT, 0, 0)));
    const auto start = CallBase(edit, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
    const auto length = CallBase(edit, EM_LINELENGTH, static_cast<WPARAM>(std::max<LRESULT>(0, start)), 0);
    const std::string text = FldEditText(edit);
    RECT client{};
    GetClientRect(edit, &client);
    SIZE last{0, 0};
    // The line positions come from the control, while the text may be a template's value of
    // another length; the range check keeps the measurement inside the string.
    if (start >= 0 && length > 0 && static_cast<size_t>(start + length) <= text.size())
        GetTextExtentPoint32A(dc, text.data() + start, static_cast<int>(length), &last);
    return lines + (last.cx >= client.right - client.left ? 1 : 0);
}

}  // namespace

// Sets the height to the text lines plus 2 pixels, cut off at the parent's bottom edge: 3 lines of
// 16 pixels give 50. Width and position stay as they are. Does nothing unless the auto-grow
// property is set.
void FldEditAutoGrow(HWND edit) {
    if (!edit || !Prop(edit, kAtomAutoGrow)) return;
    HDC dc = GetDC(edit);
    if (!dc) return;
    auto font = reinterpret_cast<HFONT>(CallBase(edit, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int lines = GrownLines(edit, dc);
    if (old) SelectObject(dc, old);
    ReleaseDC(edit, dc);
    RECT parent{}, mine{};
    GetClientRect(GetParent(edit), &parent);
    GetWindowRect(edit, &mine);
    POINT origin{mine.left, mine.top};
    ScreenToClient(GetParent(edit), &origin);
    int height = lines * std::max<int>(1, tm.tmHeight) + 2;
    height = std::min<int>(height, std::max<int>(1, parent.bottom - origin.y));
    // The last height is kept on the window, so typing within a line does not resize it at every
    // character.
    if (static_cast<uintptr_t>(height) == Prop(edit, kAtomEditHeight)) return;
    SetPropA(edit, app::PropName(kAtomEditHeight), app::PropValue(static_cast<uintptr_t>(height)));
    SetWindowPos(edit, nullptr, 0, 0, mine.right - mine.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Widens the current selection or caret to the word or phrase around it, using delimiters from the
// string resources. Mouse handlers call it after the edit control has handled the click, when the
// caret is already at the clicked place.
void FldEditSelectDelimited(HWND edit, bool phrase) {
    const std::string text = FldEditText(edit);
    const auto [start, end] = Selection(edit);
    const auto range = app::DelimitedRange(text, start, end, LoadText(phrase ? IDS_FLDEDIT_PHRASE_BOUNDS : IDS_FLDEDIT_WORD_BOUNDS),
                                      LoadText(IDS_FLDEDIT_SKIPPED_AT_BOUNDS));
    CallBase(edit, EM_SETSEL, range.first, static_cast<LPARAM>(range.second));
}

// Walks up the parents to the nearest view pane, pane owner, tab label or dialog. On null the
// caller keeps the key: a one-line window drops it, another goes on to handle it as typed text.
HWND FieldKeyTarget(HWND window) {
    for (HWND w = GetParent(window); w; w = GetParent(w))
        if (ClassIs(w, kViewPaneClassName) || GetPropA(w, kPaneOwnerProp) || ClassIs(w, kTabLabelClass) ||
            ClassIs(w, kDialogClass))
            return w;
    return nullptr;
}

// Can be called repeatedly; after a failure the next call tries again. The bare class keeps the
// standard procedure, so its windows get none of FldEditWndProc's handling. The result depends on
// the field class alone.
bool RegisterFieldWindowClasses() {
    if (Base().registered) return true;
    WNDCLASSA base{};
    if (!GetClassInfoA(nullptr, kBaseClass, &base)) return false;
    Base().proc = base.lpfnWndProc;
    WNDCLASSA field = base;
    field.lpfnWndProc = FldEditWndProc;
    field.lpszClassName = kFieldEditClass;
    field.hInstance = nullptr;
    WNDCLASSA bare = base;
    bare.style |= 0x40;
    bare.lpszClassName = kFieldEditBareClass;
    bare.hInstance = nullptr;
    if (!RegisterClassA(&field)) return false;
    RegisterClassA(&bare);
    Base().registered = true;
    return true;
}

// Windows does not unregister a class while a window of it exists, so the edit windows have to be
// closed first. Afterwards RegisterFieldWindowClasses can start anew.
void FldEditClearProcPointer() {
    if (Base().registered) {
        UnregisterClassA(kFieldEditClass, nullptr);
        UnregisterClassA(kFieldEditBareClass, nullptr);
    }
    Base() = BaseClass{};
    FieldNames().clear();
}

void FldEditSetLimits(HWND edit, uint32_t maxChars, uint32_t decimals) {
    SetPropA(edit, app::PropName(kAtomMaxChars), app::PropValue(maxChars));
    // Zero decimals removes the property, or a window given new limits would keep the decimals of
    // the old ones.
    if (decimals) SetPropA(edit, app::PropName(kAtomMaxDecimals), app::PropValue(decimals));
    else RemovePropA(edit, app::PropName(kAtomMaxDecimals));
    RemovePropA(edit, kNumberFieldProp);
}

void FldEditSetNumberLimits(HWND edit, uint32_t width, uint32_t decimals) {
    FldEditSetLimits(edit, width, decimals);
    // Must follow FldEditSetLimits, which removes this mark.
    SetPropA(edit, kNumberFieldProp, reinterpret_cast<HANDLE>(1));
}

// Passing the same number twice makes the limit 8888 + 8888 + 1 = 17777 characters.
void DlgEditSetLimits(HWND edit) { FldEditSetLimits(edit, kLimitsNeverRefuse, kLimitsNeverRefuse); }

void FldEditSetFieldName(HWND edit, const std::string& name) { FieldNames()[edit] = name; }

// An auto-growing window may lack the scroll style and still takes several lines, so it is
// excluded.
bool FldEditTakesOneLine(HWND edit) { return OneLineWindow(edit) && !Prop(edit, kAtomAutoGrow); }

// Counts what a paste may add, treating the selection as already gone. With a limit of 10, 8
// characters and 3 of them selected, 5 are kept and 5 fit. The smallest of the control's limit,
// the field's limit and kPasteLimit applies; a text already over it gives 0, not a wrapped-around
// number.
size_t FldEditRoomLeft(HWND edit) {
    const auto [start, end] = Selection(edit);
    const std::string text = FldEditText(edit);
    const size_t kept = CountedLength(edit, text) - CountedLength(edit, text.substr(start, end - start));
    size_t limit = static_cast<size_t>(CallBase(edit, EM_GETLIMITTEXT, 0, 0));
    if (Prop(edit, kAtomMaxChars)) limit = std::min(limit, MaxChars(edit));
    limit = std::min(limit, kPasteLimit);
    return limit > kept ? limit - kept : 0;
}

std::string FldEditText(HWND edit) {
    // A window typed through a template shows its fixed characters and
    // places; the value is what the template makes of what was typed.
    if (FldHasFieldTemplate(edit)) {
        // Sent to the window, not to CallBase, so that the template's handling can answer. The
        // extra character holds the terminating zero and is cut off again below.
        std::string value(static_cast<size_t>(std::max<LRESULT>(0, SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0))) + 1, '\0');
        const LRESULT n = SendMessageA(edit, WM_GETTEXT, value.size(), reinterpret_cast<LPARAM>(value.data()));
        value.resize(static_cast<size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(value.size()) - 1)));
        return value;
    }
    std::string text(TextLength(edit) + 1, '\0');
    const auto n = CallBase(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
    return text;
}

// A case that returns has finished with the message; one that breaks hands it to the edit control
// at the end. The auto-grow step is reached only on that second way.
LRESULT CALLBACK FldEditWndProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KILLFOCUS:
            KeepSelection(edit);
            break;
        case WM_SETFOCUS: {
            // The control sets up its focus first; restoring the selection before that could be
            // undone by it.
            const LRESULT r = CallBase(edit, message, wparam, lparam);
            RestoreSelection(edit);
            return r;
        }
        case WM_DESTROY:
            Forget(edit);
            break;
        case WM_GETDLGCODE:
            if (GetPropA(edit, kSuperProcProp)) return DLGC_WANTALLKEYS;
            break;
        case WM_PAINT: {
            const LRESULT r = CallBase(edit, message, wparam, lparam);
            PaintGrowFrame(edit);
            return r;
        }
        case WM_KEYDOWN:
            if (ArrowLeaves(edit, wparam)) return 0;
            break;
        case WM_LBUTTONDOWN:
            if (wparam & MK_CONTROL) {
                // The control must place the caret at the clicked point before the word around it
                // can be found.
                const LRESULT r = CallBase(edit, message, wparam, lparam);
                FldEditSelectDelimited(edit, false);
                return r;
            }
            break;
        case WM_LBUTTONDBLCLK: {
            const LRESULT r = CallBase(edit, message, wparam, lparam);
            if (wparam & MK_CONTROL) FldEditSelectDelimited(edit, true);
            RaiseMouseEvent(edit, kEventDoubleClick, lparam, wparam);
            return r;
        }
        case WM_LBUTTONUP: {
            const LRESULT r = CallBase(edit, message, wparam, lparam);
            // Reported after the control has finished with the button, mouse-up before click. The
            // window is not touched by this code afterwards, apart from the events themselves.
            RaiseMouseEvent(edit, kEventMouseUp, lparam, wparam);
            RaiseMouseEvent(edit, kEventClick, lparam, wparam);
            return r;
        }
        case WM_MOUSEMOVE:
            RaiseMouseEvent(edit, kEventMouseMove, lparam, wparam);
            break;
        case WM_RBUTTONUP: {
            // A right click on the field asks for the view's context menu,
            // which the pane under the field shows.
            POINT at{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
            // WM_CONTEXTMENU carries screen coordinates, while the mouse message gives them
            // relative to the window.
            ClientToScreen(edit, &at);
            SendMessageA(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), MAKELPARAM(at.x, at.y));
            return 0;
        }
        case WM_PASTE:
            if (HandlePaste(edit)) return 0;
            break;
        case WM_CHAR:
            if (PassesKeyOn(edit, wparam)) {
                if (HWND target = FieldKeyTarget(edit)) return SendMessageA(target, WM_CHAR, wparam, lparam);
                if (!(GetWindowLongA(edit, GWL_STYLE) & ES_AUTOVSCROLL)) return 0;  // one line: never inserted
            }
            // Ctrl+V arrives as character 22 and has to pass the same checks as WM_PASTE;
            // returning here keeps the control from pasting a second time.
            if (wparam == 22 && HandlePaste(edit)) return 0;
            if (RefuseTyped(edit, wparam)) {
                FieldFull(edit);
                return 0;
            }
            break;
        default:
            break;
    }
    const LRESULT r = CallBase(edit, message, wparam, lparam);
    // Comes after the control has handled the message, so the lines are counted with the change in
    // place.
    if (ChangesText(message, wparam)) FldEditAutoGrow(edit);
    return r;
}

}  // namespace views
