// The edit control: typing, selection, the clipboard, limits, one level of
// undo, read-only, password, number-only, OEM and case-forcing styles, the
// caret keys and the mouse. Multi-line text keeps CR LF line ends; how it is
// laid out and scrolled is in ctl_edit_view.cpp.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "ctl_edit_internal.h"
#include "platform/display.h"
#include "platform/text_edge.h"
#include "platform/win_clipboard.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_system.h"
#include "platform/win_text.h"

namespace platform::user {
namespace edit {
namespace {
// Implements an edit control around one string, with the selection kept as two offsets, anchor and
// caret, in either order. EditProc holds one Edit per window and sends input to the small
// functions before it and EM_ messages to EditMessage. Typing and pasting go through UserReplace,
// which checks that the text fits, and then ReplaceSelection, which filters, applies the limit and
// saves the undo state; deletions call ReplaceSelection directly. Lines are worked out from the
// text, so a change to text, font, tab stops or size has to be followed by LayoutChanged before
// lines are used again.
std::string Filtered(HWND w, std::string text) {
    DWORD style = StyleOf(w);
    for (char& c : text) {
        if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!Multiline(w)) text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    return text;
}

// Replaces the selection with `insert`, cut to what the limit leaves room
// for (EN_MAXTEXT when it does not fit). False when nothing changed.
bool ReplaceSelection(HWND w, Edit& e, std::string insert, bool keepUndo) {
    // Filtering comes first so that line ends a single-line edit drops do not use up room under
    // the limit.
    insert = Filtered(w, std::move(insert));
    size_t start = SelStart(e), end = SelEnd(e);
    // The selection's own characters count as free. With a limit of 10, 8 characters and 3 of them
    // selected, the room is 10 - 5 = 5. The inner minimum covers text already longer than the
    // limit: the room is then 0, where a plain subtraction of unsigned sizes would wrap to a huge
    // number.
    size_t room = e.limit - std::min(e.limit, e.text.size() - (end - start));
    bool cut = insert.size() > room;
    if (cut) insert.resize(room);
    if (cut) NotifyParent(w, EN_MAXTEXT);
    // An empty insert still goes on when something is selected; this is how Backspace, Delete and
    // Cut take text out.
    if (insert.empty() && start == end) return false;
    if (keepUndo) {
        // Taken before the text changes, and with both ends of the selection, so that Undo can put
        // back exactly what was there.
        e.undo = Snapshot{e.text, e.anchor, e.caret};
        e.canUndo = true;
    }
    e.text.replace(start, end - start, insert);
    e.anchor = e.caret = start + insert.size();
    e.modified = true;
    e.goalX = -1;
    // The line breaks still describe the old text, so they are renewed before the redraw and
    // before the change is reported.
    LayoutChanged(w, e);
    Redraw(w);
    Changed(w);
    return true;
}

// ES_OEMCONVERT: typed text keeps only what the OEM code page can hold
// (the style is for names that end up in OEM files).
std::string ThroughOem(HWND w, std::string text) {
    // The text goes to the OEM code page and back, and a character without an OEM equivalent
    // returns as a substitute. Both buffers have the same size because the calls convert a given
    // number of bytes and need no closing NUL.
    if (!(StyleOf(w) & ES_OEMCONVERT) || text.empty()) return text;
    std::string oem(text.size(), '\0');
    CharToOemBuffA(text.data(), oem.data(), static_cast<DWORD>(text.size()));
    OemToCharBuffA(oem.data(), text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Whether the text with the selection replaced by `insert` fits the width of
// a single-line edit.
bool FitsBox(HWND w, const Edit& e, const std::string& insert) {
    // The change is tried on a copy, so a refused insert leaves the edit untouched. Shown supplies
    // what is really drawn, so a password is measured by its mask and not by its letters.
    Edit trial = e;
    trial.text.replace(SelStart(e), SelEnd(e) - SelStart(e), Filtered(w, insert));
    std::string shown = Shown(w, trial);
    RECT r = FormatRect(w, e);
    FontDc dc(w, e.font);
    return TextWidth(dc.get(), shown, 0, shown.size()) <= r.right - r.left;
}

// What the user types into a multi-line edit that cannot scroll down must
// fit in the lines it shows (EN_MAXTEXT otherwise); a single-line edit
// without ES_AUTOHSCROLL takes no more than its box shows.
bool UserReplace(HWND w, Edit& e, std::string insert) {
    insert = ThroughOem(w, std::move(insert));
    if (Multiline(w) && !GrowsDown(w, e)) {
        Edit trial = e;
        trial.text.replace(SelStart(e), SelEnd(e) - SelStart(e), Filtered(w, insert));
        // The copy brings along the line breaks of the old text. Without this LineCount would
        // count those, and the new text would seem to fit.
        trial.linesValid = false;
        if (LineCount(w, trial) > VisibleLines(w, e)) {
            NotifyParent(w, EN_MAXTEXT);
            return false;
        }
    }
    // Text that does not fit the box is refused whole, unlike text over the limit, which
    // ReplaceSelection cuts to size.
    if (!Multiline(w) && !ScrollsSideways(w, e) && !FitsBox(w, e, insert)) {
        NotifyParent(w, EN_MAXTEXT);
        return false;
    }
    if (!ReplaceSelection(w, e, std::move(insert), true)) return false;
    ScrollCaretIntoView(w, e);
    return true;
}

void SetSelection(HWND w, Edit& e, long start, long end) {
    size_t length = e.text.size();
    // A negative start removes the selection and leaves the caret in place.
    if (start < 0) {
        e.anchor = e.caret;
    } else {
        e.anchor = std::min(static_cast<size_t>(start), length);
        // A negative end means the end of the text, so 0 and -1 select everything. Offsets past
        // the end are pulled back: in a text of 5 characters, 2 and 99 select from 2 to 5.
        e.caret = end < 0 ? length : std::min(static_cast<size_t>(end), length);
    }
    e.goalX = -1;
    Redraw(w);
}

void Undo(HWND w, Edit& e) {
    if (!e.canUndo) return;
    // The current state is saved before it is overwritten and then becomes the undo state. The two
    // change places each time, so canUndo stays true.
    Snapshot now{e.text, e.anchor, e.caret};
    e.text = e.undo.text;
    e.anchor = e.undo.anchor;
    e.caret = e.undo.caret;
    e.undo = now;  // a second undo redoes
    e.modified = true;
    LayoutChanged(w, e);
    Redraw(w);
    Changed(w);
}

// Typing, deleting, cutting and pasting ask this first. EM_REPLACESEL and WM_SETTEXT do not, so a
// program can still fill a read-only edit.
bool Writable(HWND w) { return !(StyleOf(w) & ES_READONLY); }

void TypeChar(HWND w, Edit& e, char c) {
    if (!Writable(w)) return;
    // The cast matters: isdigit is undefined for negative values, which characters above 127 are
    // where char is signed.
    if ((StyleOf(w) & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) {
        MessageBeep(0);
        return;
    }
    UserReplace(w, e, std::string(1, c));
}

void Backspace(HWND w, Edit& e) {
    if (!Writable(w)) return;
    // Without a selection, the character before the caret is selected and then deleted like any
    // other selection. CR LF counts as one: in "ab\r\n" with the caret at 4 the anchor goes to 2,
    // so no lone CR is left behind. At the start of the text nothing is selected and
    // ReplaceSelection returns false.
    if (e.anchor == e.caret && e.caret > 0) {
        size_t back = e.caret >= 2 && e.text.compare(e.caret - 2, 2, "\r\n") == 0 ? 2 : 1;
        e.anchor = e.caret - back;
    }
    if (ReplaceSelection(w, e, "", true)) ScrollCaretIntoView(w, e);
}

void DeleteSelection(HWND w, Edit& e) {
    if (!Writable(w)) return;
    // The mirror image of Backspace: the anchor moves ahead over one character, or over two for CR
    // LF, and at the end of the text nothing happens.
    if (e.anchor == e.caret && e.caret < e.text.size()) {
        size_t ahead = e.text.compare(e.caret, 2, "\r\n") == 0 ? 2 : 1;
        e.anchor = e.caret + ahead;
    }
    if (ReplaceSelection(w, e, "", true)) ScrollCaretIntoView(w, e);
}

// A password is never copied out. The selection goes to the clipboard as
// CF_TEXT; false when nothing was copied.
bool Copy(HWND w, const Edit& e) {
    if (e.passwordChar || SelStart(e) == SelEnd(e)) return false;
    std::string selected = e.text.substr(SelStart(e), SelEnd(e) - SelStart(e));
    // One byte more than the text, as CF_TEXT data ends with a NUL.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, selected.size() + 1);
    char* p = static_cast<char*>(GlobalLock(block));
    if (!p) return false;
    std::memcpy(p, selected.c_str(), selected.size() + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(w)) {
        GlobalFree(block);
        return false;
    }
    // Once SetClipboardData succeeds the block belongs to the system and must not be freed here;
    // it is still ours when either call fails. EmptyClipboard has to come first, as it makes this
    // window the clipboard's owner.
    bool copied = EmptyClipboard() && SetClipboardData(CF_TEXT, reinterpret_cast<HANDLE>(block));
    if (!copied) GlobalFree(block);
    CloseClipboard();
    return copied;
}

// The text is only taken out once it is safely on the clipboard.
void Cut(HWND w, Edit& e) {
    if (e.passwordChar || !Writable(w)) return;
    // ReplaceSelection is called directly, with no need for the fitting checks in UserReplace,
    // since text is only removed.
    if (Copy(w, e)) ReplaceSelection(w, e, "", true);
}

void Paste(HWND w, Edit& e) {
    if (!Writable(w) || !IsClipboardFormatAvailable(CF_TEXT)) return;
    if (!platform::DesktopTextFitsCodePage()) {
        MessageBeep(0);
        return;
    }
    std::string text = platform::ClipboardText(w);
    // Pasted text meets the same checks as typing. In a single-line edit Filtered joins the lines,
    // so "one\r\ntwo" arrives as "onetwo".
    if (!text.empty()) UserReplace(w, e, text);
}

// Moves the caret (extending the selection while Shift is down).
void MoveCaret(HWND w, Edit& e, size_t to, bool keepGoal = false) {
    // Callers may pass an offset past the end, as StepRight does when the caret is already there;
    // it is pulled back here.
    e.caret = std::min(to, e.text.size());
    if (GetKeyState(VK_SHIFT) >= 0) e.anchor = e.caret;
    // Any sideways move forgets the remembered column; only MoveLines asks to keep it.
    if (!keepGoal) e.goalX = -1;
    ScrollCaretIntoView(w, e);
    Redraw(w);
}

// Up, Down and the page keys keep the pixel column the caret started from.
void MoveLines(HWND w, Edit& e, int delta) {
    int line = LineOf(w, e, e.caret);
    int target = std::clamp(line + delta, 0, LineCount(w, e) - 1);
    // A negative goal means none is set. The first vertical move records the caret's pixel column
    // and later ones reuse it, so passing through a short line does not pull the caret to the left
    // for good.
    if (e.goalX < 0) e.goalX = ColumnX(w, e, e.caret);
    int goal = e.goalX;
    if (delta <= -2 || delta >= 2) ScrollTo(w, e, e.firstLine + (target - line), e.xOffset);
    MoveCaret(w, e, CharAtX(w, e, target, goal), true);
}

// CR LF is stepped over as a unit, so the caret does not stop between the two characters.
size_t StepLeft(const Edit& e) {
    if (e.caret >= 2 && e.text.compare(e.caret - 2, 2, "\r\n") == 0) return e.caret - 2;
    return e.caret ? e.caret - 1 : 0;
}

// At the end of the text this gives one more than the length and relies on MoveCaret to clamp it.
// The caret itself must not be past the end, or compare would throw.
size_t StepRight(const Edit& e) { return e.caret + (e.text.compare(e.caret, 2, "\r\n") == 0 ? 2 : 1); }

// Words are runs of anything but blanks and line ends; Ctrl+Right goes to
// the start of the next word, Ctrl+Left to the start of this or the last
// one, and a line end counts as a word of its own.
bool Blank(char c) { return c == ' ' || c == '\t'; }
bool LineEnd(char c) { return c == '\r' || c == '\n'; }
bool WordChar(char c) { return !Blank(c) && !LineEnd(c); }

// In "ab  cd" offset 0 leads to 4, past the word and its blanks. Blanks are not skipped across a
// line end: "ab \r\ncd" goes from 0 to 3, then from 3 to 5. Several line ends in a row are passed
// in one go.
size_t NextWord(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    if (LineEnd(s[i])) {
        while (i < s.size() && LineEnd(s[i])) ++i;
        return i;
    }
    while (i < s.size() && WordChar(s[i])) ++i;
    while (i < s.size() && Blank(s[i])) ++i;
    return i;
}

// Looks at the character before the offset, so blanks are skipped first and then the word: in "ab
// cd" 6 leads to 4, and 4 to 0. In "ab\r\ncd" offset 4 leads to 2, just before the line end.
size_t PreviousWord(const std::string& s, size_t i) {
    i = std::min(i, s.size());
    if (i > 0 && LineEnd(s[i - 1])) {
        while (i > 0 && LineEnd(s[i - 1])) --i;
        return i;
    }
    while (i > 0 && Blank(s[i - 1])) --i;
    while (i > 0 && WordChar(s[i - 1])) --i;
    return i;
}

// A double click selects the word under the pointer with the blanks after
// it, or a run of blanks.
void SelectWordAt(HWND w, Edit& e, size_t at) {
    const std::string& s = e.text;
    // On a line end or past the last character neither branch applies, and the selection is empty
    // at that place. In "one two" a double click at offset 1 selects 0 to 4, the word and its
    // blank.
    size_t start = at, end = at;
    if (at < s.size() && WordChar(s[at])) {
        while (start > 0 && WordChar(s[start - 1])) --start;
        end = NextWord(s, at);
    } else if (at < s.size() && Blank(s[at])) {
        while (start > 0 && Blank(s[start - 1])) --start;
        while (end < s.size() && Blank(s[end])) ++end;
    }
    e.anchor = start;
    e.caret = end;
    e.goalX = -1;
    ScrollCaretIntoView(w, e);
    Redraw(w);
}

// Ctrl+Backspace and Ctrl+Delete take out the word before or after the
// caret (or the selection, when there is one).
void DeleteWord(HWND w, Edit& e, bool forward) {
    if (!Writable(w)) return;
    std::string shown = Shown(w, e);  // a password is one word
    // Only the anchor moves; ReplaceSelection removes what lies between it and the caret in either
    // direction. Offsets found in the shown text are used on the real text, so the two must have
    // equal length.
    if (e.anchor == e.caret) e.anchor = forward ? NextWord(shown, e.caret) : PreviousWord(shown, e.caret);
    if (ReplaceSelection(w, e, "", true)) ScrollCaretIntoView(w, e);
}

// A wrapped line ends where the next one starts, so the caret at that offset would belong to the
// next line. End therefore stops one short: on a wrapped line from 0 to 10 it goes to 9. Lines
// with a real line end, and empty ones, use their end as it is.
size_t LineEndForCaret(HWND w, Edit& e) {
    const Line& line = Lines(w, e)[static_cast<size_t>(LineOf(w, e, e.caret))];
    return line.soft && line.end > line.start ? line.end - 1 : line.end;
}

// Handles the keys that produce no character; Backspace, Enter and Tab come to Char instead. Home
// and End work on the line in a multi-line edit and on the whole text with Ctrl or in a
// single-line edit. Word moves use the shown text, so they give away no blanks in a password.
void EditKeyDown(HWND w, Edit& e, WPARAM key) {
    bool multi = Multiline(w), control = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
    case VK_LEFT: MoveCaret(w, e, control ? PreviousWord(Shown(w, e), e.caret) : StepLeft(e)); break;
    case VK_RIGHT: MoveCaret(w, e, control ? NextWord(Shown(w, e), e.caret) : StepRight(e)); break;
    case VK_HOME: MoveCaret(w, e, multi && !control ? Lines(w, e)[static_cast<size_t>(LineOf(w, e, e.caret))].start : 0); break;
    case VK_END: MoveCaret(w, e, multi && !control ? LineEndForCaret(w, e) : e.text.size()); break;
    case VK_UP: if (multi) MoveLines(w, e, -1); break;
    case VK_DOWN: if (multi) MoveLines(w, e, 1); break;
    case VK_PRIOR: if (multi) MoveLines(w, e, -VisibleLines(w, e)); break;
    case VK_NEXT: if (multi) MoveLines(w, e, VisibleLines(w, e)); break;
    case VK_DELETE:
        if (control) DeleteWord(w, e, true);
        else DeleteSelection(w, e);
        break;
    default: break;
    }
}

void Char(HWND w, Edit& e, WPARAM c) {
    // Ctrl with a letter arrives as the letter's place in the alphabet: 1 for Ctrl+A, 3 for
    // Ctrl+C, 22 for Ctrl+V, 24 for Ctrl+X and 26 for Ctrl+Z.
    switch (c) {
    case 8:
        if (GetKeyState(VK_CONTROL) < 0) DeleteWord(w, e, false);
        else Backspace(w, e);
        break;
    case 0x7F: DeleteWord(w, e, false); break;  // Ctrl+Backspace as some keyboards send it
    case 1: SetSelection(w, e, 0, -1); break;
    case 26: Undo(w, e); break;
    case 3: Copy(w, e); break;
    case 24: Cut(w, e); break;
    case 22: Paste(w, e); break;
    case '\r':
        // Enter arrives as a lone CR, but the text keeps CR LF line ends, and the caret and delete
        // functions look for that pair.
        if (Multiline(w) && Writable(w)) UserReplace(w, e, "\r\n");
        break;
    case '\t':
        if (Multiline(w)) TypeChar(w, e, '\t');
        break;
    default:
        if (c >= 0x20 && c <= 0xFF && c != 0x7F) TypeChar(w, e, static_cast<char>(c));
        break;
    }
}

void DrawSelected(HDC dc, const std::string& s, size_t from, size_t to, int x0, int y, int lead, const TabStops& tab) {
    COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    int right = lead + RunWidth(dc, s, from, to, tab);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    RECT band{x0 + lead, y, x0 + right, y + tm.tmHeight};
    // The band is filled first because the text is drawn with a transparent background and brings
    // no highlight of its own.
    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    DrawRun(dc, x0, y, s, from, to, lead, tab);
    SetTextColor(dc, oldText);
}

void PaintSingleLine(HWND w, Edit& e, HDC dc) {
    std::string shown = Shown(w, e);
    RECT r = FormatRect(w, e);
    int width = r.right - r.left;
    // Painting also settles the sideways scroll: a caret left of the first visible character pulls
    // it back, and one too far right pushes it on until the stretch up to the caret fits the
    // width.
    if (e.caret < e.firstVisible) e.firstVisible = e.caret;
    while (e.firstVisible < e.caret && TextWidth(dc, shown, e.firstVisible, e.caret) > width) ++e.firstVisible;
    int x = r.left, y = r.top;
    // Both ends of the selection are held at the first visible character. With 5 as the first
    // visible and 2 to 8 selected, the run before the selection is empty and 5 to 8 is
    // highlighted.
    size_t from = e.firstVisible, start = std::max(SelStart(e), from), end = std::max(SelEnd(e), from);
    TextOutA(dc, x, y, shown.data() + from, static_cast<int>(start - from));
    if (end > start && (e.focused || (StyleOf(w) & ES_NOHIDESEL))) {
        COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        int oldMode = SetBkMode(dc, OPAQUE);
        TextOutA(dc, x + TextWidth(dc, shown, from, start), y, shown.data() + start, static_cast<int>(end - start));
        SetBkMode(dc, oldMode);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
    } else {
        TextOutA(dc, x + TextWidth(dc, shown, from, start), y, shown.data() + start, static_cast<int>(end - start));
    }
    TextOutA(dc, x + TextWidth(dc, shown, from, end), y, shown.data() + end, static_cast<int>(shown.size() - end));
    // The caret is placed while painting because firstVisible, on which its position depends, has
    // only just been settled.
    if (e.focused) SetCaretPos(x + TextWidth(dc, shown, from, e.caret), y);
}

void PaintMultiLine(HWND w, Edit& e, HDC dc) {
    const std::vector<Line>& lines = Lines(w, e);
    RECT r = FormatRect(w, e);
    int height = LineHeight(dc);
    TabStops tab = TabStopsFor(dc, e.tabStops);
    int x0 = r.left - e.xOffset;
    bool showSelection = e.focused || (StyleOf(w) & ES_NOHIDESEL);
    size_t selStart = SelStart(e), selEnd = SelEnd(e);
    for (int n = e.firstLine, y = r.top; n < static_cast<int>(lines.size()) && y < r.bottom; ++n, y += height) {
        const Line& line = lines[static_cast<size_t>(n)];
        // The selection is cut to each line. With 15 to 30 selected, the line from 10 to 20
        // highlights 15 to 20; for a line outside the selection both ends meet and nothing is
        // highlighted.
        size_t a = std::clamp(selStart, line.start, line.end), b = std::clamp(selEnd, line.start, line.end);
        // With the selection hidden, the first run covers the whole line and the other two are
        // empty.
        if (!showSelection) a = b = line.end;
        DrawRun(dc, x0, y, e.text, line.start, a, 0, tab);
        if (b > a) DrawSelected(dc, e.text, a, b, x0, y, RunWidth(dc, e.text, line.start, a, tab), tab);
        DrawRun(dc, x0, y, e.text, b, line.end, RunWidth(dc, e.text, line.start, b, tab), tab);
    }
    // The caret is shared by the windows of a thread, so an edit without the focus must not move
    // it.
    if (!e.focused) return;
    int caretLine = LineOf(w, e, e.caret);
    int y = r.top + (caretLine - e.firstLine) * height;
    SetCaretPos(x0 + ColumnX(w, e, e.caret), y);
}

void PaintEdit(HWND w, Edit& e) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // Read-only and disabled edits ask the parent for the colour of static text, so they take on
    // the look of the dialog around them.
    bool grey = !IsWindowEnabled(w) || (StyleOf(w) & ES_READONLY);
    HBRUSH background = ControlBrush(w, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &r, background);
    HGDIOBJ oldFont = e.font ? SelectObject(dc, e.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // Set after ControlBrush, since a parent may choose a text colour while it supplies the brush,
    // and grey has to win in a disabled edit.
    if (!IsWindowEnabled(w)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    // Text stays inside the formatting rectangle.
    int saved = SaveDC(dc);
    RECT text = FormatRect(w, e);
    IntersectClipRect(dc, text.left, text.top, Multiline(w) ? text.right : r.right, text.bottom + (Multiline(w) ? 0 : kMarginY));
    if (Multiline(w)) PaintMultiLine(w, e, dc);
    else PaintSingleLine(w, e, dc);
    RestoreDC(dc, saved);
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

void Focus(HWND w, Edit& e, bool gained) {
    e.focused = gained;
    // The caret is created on gaining the focus and destroyed on losing it because windows of a
    // thread share a single one. Its place is set by the painting that Redraw brings about.
    if (gained) {
        FontDc dc(w, e.font);
        CreateCaret(w, nullptr, 1, LineHeight(dc.get()));
        ShowCaret(w);
    } else {
        DestroyCaret();
    }
    Redraw(w);
    NotifyParent(w, gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

void EditMouseDown(HWND w, Edit& e, WPARAM keys, LPARAM lParam) {
    if (GetFocus() != w) SetFocus(w);
    e.caret = CharFromPoint(w, e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // With Shift held the anchor stays, so the click extends the selection up to the pointer.
    if (!(keys & MK_SHIFT)) e.anchor = e.caret;
    e.goalX = -1;
    e.selecting = true;
    // With the mouse captured, a drag that leaves the window goes on extending the selection, and
    // the button's release is still heard.
    SetCapture(w);
    ScrollCaretIntoView(w, e);
    Redraw(w);
}

void EditMouseMove(HWND w, Edit& e, LPARAM lParam) {
    if (!e.selecting) return;
    size_t at = CharFromPoint(w, e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (at == e.caret) return;
    e.caret = at;
    ScrollCaretIntoView(w, e);
    Redraw(w);
}

void EditMouseUp(HWND w, Edit& e) {
    if (!e.selecting) return;
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED back
    // to this window. That message also ends a drag when another window takes the mouse.
    e.selecting = false;
    if (GetCapture() == w) ReleaseCapture();
}

LRESULT SetEditText(HWND w, Edit& e, const char* text) {
    // Text set by a program is filtered but not held to the limit. It also starts afresh: the
    // caret and scrolling go back to the start, and undo and the modified mark are cleared.
    e.text = Filtered(w, text ? text : "");
    e.anchor = e.caret = 0;
    e.firstVisible = 0;
    e.firstLine = e.xOffset = 0;
    e.canUndo = false;
    e.modified = false;
    LayoutChanged(w, e);
    Redraw(w);
    if (!Multiline(w)) Changed(w);
    return TRUE;
}

// The text as programs read it: with EM_FMTLINES on, each wrapped line
// ends in CR CR LF.
std::string Readable(HWND w, Edit& e) {
    if (!e.softBreaks || !Multiline(w)) return e.text;
    std::string out;
    size_t from = 0;
    for (const Line& line : Lines(w, e)) {
        // Only wrapped lines need something added; real line ends are part of the text and are
        // copied along with it. "hello world" wrapped after the blank reads as "hello
        // \r\r\nworld".
        if (!line.soft) continue;
        out.append(e.text, from, line.end - from);
        out += "\r\r\n";
        from = line.end;
    }
    out.append(e.text, from, std::string::npos);
    return out;
}

LRESULT GetEditText(HWND w, Edit& e, WPARAM size, char* buffer) {
    if (!buffer || size == 0) return 0;
    std::string text = Readable(w, e);
    // Leaves room for the closing NUL: with a size of 4, "hello" gives "hel" and a result of 3.
    size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT SetTabStops(HWND w, Edit& e, int count, const int* units) {
    if (!Multiline(w) || count < 0 || (count > 0 && !units)) return FALSE;
    // The stops are copied, so the caller's array need not outlive the call. A count of 0 clears
    // them, and the pointer may then be null.
    e.tabStops.assign(units, units + count);
    LayoutChanged(w, e);
    Redraw(w);
    return TRUE;
}

LRESULT EditMessage(HWND w, Edit& e, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart(e));
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd(e));
        // The packed result has only 16 bits for each end, so larger offsets show as 65535; the
        // two pointers receive the full values.
        return MAKELRESULT(std::min<size_t>(SelStart(e), 0xFFFF), std::min<size_t>(SelEnd(e), 0xFFFF));
    // Going through int keeps -1 intact when a caller passed it as a 32-bit value: 0xFFFFFFFF in a
    // 64-bit parameter becomes -1 again.
    case EM_SETSEL: SetSelection(w, e, static_cast<long>(static_cast<int>(wParam)), static_cast<long>(static_cast<int>(lParam))); return 0;
    case EM_REPLACESEL: ReplaceSelection(w, e, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0); return 0;
    // Zero restores the default limit. Text already longer than a new limit is kept; only later
    // inserts are cut.
    case EM_LIMITTEXT: e.limit = wParam ? static_cast<size_t>(wParam) : kDefaultLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e.limit);
    case EM_CANUNDO: return e.canUndo;
    case EM_UNDO: case WM_UNDO: Undo(w, e); return e.canUndo;
    case EM_EMPTYUNDOBUFFER: e.canUndo = false; return 0;
    case EM_GETMODIFY: return e.modified;
    case EM_SETMODIFY: e.modified = wParam != 0; return 0;
    case EM_SETREADONLY:
        // Writable and PaintEdit read this style bit, so changing it is enough to switch both the
        // behaviour and the colours.
        SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(wParam ? StyleOf(w) | ES_READONLY : StyleOf(w) & ~ES_READONLY));
        Redraw(w);
        return TRUE;
    case EM_SETPASSWORDCHAR: e.passwordChar = static_cast<char>(wParam); Redraw(w); return 0;
    // Without the cast a mask character above 127 would come back as a negative number.
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(e.passwordChar);
    case EM_GETLINECOUNT: return LineCount(w, e);
    case EM_LINEINDEX: {
        // A negative index asks for the line the caret is on.
        long line = static_cast<int>(wParam) < 0 ? LineOf(w, e, e.caret) : static_cast<long>(wParam);
        size_t start = LineStartOf(w, e, line);
        return start == std::string::npos ? -1 : static_cast<LRESULT>(start);
    }
    case EM_LINELENGTH: return LineLength(w, e, static_cast<int>(wParam));
    case EM_LINEFROMCHAR: return LineOf(w, e, static_cast<int>(wParam) < 0 ? SelStart(e) : static_cast<size_t>(wParam));
    case EM_GETLINE: return GetLine(w, e, static_cast<long>(wParam), reinterpret_cast<char*>(lParam));
    case EM_SCROLLCARET: ScrollCaretIntoView(w, e); return TRUE;
    // A multi-line edit answers with a line number, a single-line edit with the offset of its
    // first visible character.
    case EM_GETFIRSTVISIBLELINE: return Multiline(w) ? e.firstLine : static_cast<LRESULT>(e.firstVisible);
    case EM_LINESCROLL: return LineScroll(w, e, static_cast<int>(wParam), static_cast<int>(lParam));
    case EM_SCROLL: return ScrollMessage(w, e, wParam);
    case EM_SETTABSTOPS: return SetTabStops(w, e, static_cast<int>(wParam), reinterpret_cast<const int*>(lParam));
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(w, e);
        return 0;
    case EM_SETRECT: case EM_SETRECTNP:
        SetFormatRect(w, e, reinterpret_cast<const RECT*>(lParam), wParam != 0, message == EM_SETRECT);
        return 0;
    case EM_POSFROMCHAR: return PosFromChar(w, e, static_cast<size_t>(wParam));
    case EM_CHARFROMPOS: return CharFromPos(w, e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case EM_FMTLINES:
        // This changes only how programs read the text, through Readable; the stored text and its
        // layout stay the same.
        e.softBreaks = Multiline(w) && wParam != 0;
        return wParam != 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

// In a dialog a multi-line edit keeps the keys that edit text and leaves
// Tab and Shift+Tab (next and previous control), Escape (cancel) and,
// without ES_WANTRETURN, Enter (the default button) to the dialog. Ctrl+Tab
// and Ctrl+Enter type a tab and a line break.
bool DialogTakesKey(HWND w, const MSG* msg) {
    // Without a message the dialog is only asking in general, so no key is given up.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)) return false;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool key = msg->message == WM_KEYDOWN;
    WPARAM k = msg->wParam;
    // Each key is tested in both its forms, the key press and the character that follows, so that
    // the two go to the same place. Shift is not looked at, which is why Shift+Tab is covered too.
    if (key ? k == VK_TAB : k == '\t') return !control;
    if (key ? k == VK_ESCAPE : k == 27) return true;
    if (key ? k == VK_RETURN : k == '\r') return !control && !(StyleOf(w) & ES_WANTRETURN);
    return false;
}

}  // namespace

}  // namespace edit

using namespace edit;

// Also called directly by ComboEditProc when the combo around this edit has no usable state.
LRESULT CALLBACK EditProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Edit* e = TrackState<Edit>(w, message);
    if (!e) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The window's name becomes the first text here, filtered by the style but not cut to any
        // limit.
        if (cs && cs->lpszName) e->text = Filtered(w, cs->lpszName);
        if (StyleOf(w) & ES_PASSWORD) e->passwordChar = '*';
        e->vscroll = Multiline(w) && (StyleOf(w) & WS_VSCROLL);
        e->hscroll = Multiline(w) && (StyleOf(w) & WS_HSCROLL);
        return DefWindowProcA(w, message, wParam, lParam);
    }
    case WM_CREATE: LayoutChanged(w, *e); return 0;
    case WM_SIZE:
        e->customRect = false;  // a new size brings back the default formatting rectangle
        LayoutChanged(w, *e);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // The remaining keys are claimed only when DialogTakesKey says the dialog has no use for
        // this one; a single-line edit leaves Enter, Tab and Escape to the dialog.
        if (Multiline(w) && !DialogTakesKey(w, reinterpret_cast<const MSG*>(lParam))) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: return SetEditText(w, *e, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT: return GetEditText(w, *e, wParam, reinterpret_cast<char*>(lParam));
    // Measures the same form of the text that WM_GETTEXT copies, so a buffer sized from it also
    // holds the extra line ends of EM_FMTLINES.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Readable(w, *e).size());
    case WM_CHAR: Char(w, *e, wParam); return 0;
    case WM_KEYDOWN: EditKeyDown(w, *e, wParam); return 0;
    case WM_COPY: Copy(w, *e); return 0;
    case WM_CUT: Cut(w, *e); return 0;
    case WM_PASTE: Paste(w, *e); return 0;
    case WM_CLEAR:
        // Unlike the Delete key, this removes only a selection and does nothing without one.
        if (Writable(w)) ReplaceSelection(w, *e, "", true);
        return 0;
    case WM_LBUTTONDOWN: EditMouseDown(w, *e, wParam, lParam); return 0;
    case WM_LBUTTONDBLCLK: SelectWordAt(w, *e, CharFromPoint(w, *e, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return 0;
    case WM_MOUSEMOVE: EditMouseMove(w, *e, lParam); return 0;
    case WM_LBUTTONUP: EditMouseUp(w, *e); return 0;
    case WM_CAPTURECHANGED: e->selecting = false; return 0;
    case WM_VSCROLL: VScroll(w, *e, LOWORD(wParam), static_cast<short>(HIWORD(wParam)), true); return 0;
    case WM_HSCROLL: HScroll(w, *e, LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    case WM_MOUSEWHEEL: Wheel(w, *e, wParam); return 0;
    case WM_SETFOCUS: Focus(w, *e, true); return 0;
    case WM_KILLFOCUS: Focus(w, *e, false); return 0;
    case WM_SETFONT:
        e->font = reinterpret_cast<HFONT>(wParam);
        // A new font changes widths and heights, so the line breaks have to be worked out again
        // even when no redraw was asked for.
        LayoutChanged(w, *e);
        if (lParam) Redraw(w);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
    case WM_ENABLE: Redraw(w); return 0;
    // PaintEdit fills the whole client area, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintEdit(w, *e); return 0;
    default: return EditMessage(w, *e, message, wParam, lParam);
    }
}

}  // namespace platform::user
