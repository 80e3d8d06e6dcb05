// The edit control: typing, selection, the clipboard, limits, one level of undo, read-only,
// password, number-only and case-forcing styles; multi-line text keeps CR LF
// line ends and is drawn with word breaks.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "control_state.h"
#include "platform/display.h"
#include "platform/text_edge.h"
#include "platform/win_dialogs.h"
#include "platform/win_system.h"

namespace platform::user {
namespace {

constexpr size_t kDefaultLimit = 0x7FFFFFFE;

struct Snapshot {
    std::string text;
    size_t anchor = 0, caret = 0;
};

struct Edit {
    std::string text;
    size_t anchor = 0, caret = 0;  // the selection runs between them
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool canUndo = false;
    Snapshot undo;
    char passwordChar = 0;
    bool focused = false;
    size_t firstVisible = 0;  // single-line horizontal scroll, in characters
    HFONT font = nullptr;
};

bool Multiline(HWND w) { return StyleOf(w) & ES_MULTILINE; }
size_t SelStart(const Edit& e) { return std::min(e.anchor, e.caret); }
size_t SelEnd(const Edit& e) { return std::max(e.anchor, e.caret); }
void Redraw(HWND w) { InvalidateRect(w, nullptr, TRUE); }

void Changed(HWND w) {
    NotifyParent(w, EN_UPDATE);
    NotifyParent(w, EN_CHANGE);
}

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
    insert = Filtered(w, std::move(insert));
    size_t start = SelStart(e), end = SelEnd(e);
    size_t room = e.limit - std::min(e.limit, e.text.size() - (end - start));
    bool cut = insert.size() > room;
    if (cut) insert.resize(room);
    if (cut) NotifyParent(w, EN_MAXTEXT);
    if (insert.empty() && start == end) return false;
    if (keepUndo) {
        e.undo = Snapshot{e.text, e.anchor, e.caret};
        e.canUndo = true;
    }
    e.text.replace(start, end - start, insert);
    e.anchor = e.caret = start + insert.size();
    e.modified = true;
    Redraw(w);
    Changed(w);
    return true;
}

void SetSelection(HWND w, Edit& e, long start, long end) {
    size_t length = e.text.size();
    if (start < 0) {
        e.anchor = e.caret;
    } else {
        e.anchor = std::min(static_cast<size_t>(start), length);
        e.caret = end < 0 ? length : std::min(static_cast<size_t>(end), length);
    }
    Redraw(w);
}

void Undo(HWND w, Edit& e) {
    if (!e.canUndo) return;
    Snapshot now{e.text, e.anchor, e.caret};
    e.text = e.undo.text;
    e.anchor = e.undo.anchor;
    e.caret = e.undo.caret;
    e.undo = now;  // a second undo redoes
    e.modified = true;
    Redraw(w);
    Changed(w);
}

bool Writable(HWND w) { return !(StyleOf(w) & ES_READONLY); }

void TypeChar(HWND w, Edit& e, char c) {
    if (!Writable(w)) return;
    if ((StyleOf(w) & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(w, e, std::string(1, c), true);
}

void Backspace(HWND w, Edit& e) {
    if (!Writable(w)) return;
    if (e.anchor == e.caret && e.caret > 0) {
        size_t back = e.caret >= 2 && e.text.compare(e.caret - 2, 2, "\r\n") == 0 ? 2 : 1;
        e.anchor = e.caret - back;
    }
    ReplaceSelection(w, e, "", true);
}

void Delete(HWND w, Edit& e) {
    if (!Writable(w)) return;
    if (e.anchor == e.caret && e.caret < e.text.size()) {
        size_t ahead = e.text.compare(e.caret, 2, "\r\n") == 0 ? 2 : 1;
        e.anchor = e.caret + ahead;
    }
    ReplaceSelection(w, e, "", true);
}

// The desktop clipboard holds UTF-8; a password is never copied out.
void Copy(HWND w, const Edit& e) {
    if (e.passwordChar || SelStart(e) == SelEnd(e)) return;
    std::string selected = e.text.substr(SelStart(e), SelEnd(e) - SelStart(e));
    display::CurrentBackend().SetClipboardText(AnsiToUtf8(selected));
    (void)w;
}

void Cut(HWND w, Edit& e) {
    if (e.passwordChar || !Writable(w)) return;
    Copy(w, e);
    ReplaceSelection(w, e, "", true);
}

// Text with characters outside the code page is refused whole.
void Paste(HWND w, Edit& e) {
    std::string utf8, text;
    if (!Writable(w) || !display::CurrentBackend().GetClipboardText(utf8)) return;
    if (!Utf8ToAnsi(utf8, text)) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(w, e, text, true);
}

void MoveCaret(HWND w, Edit& e, size_t to) {
    e.caret = std::min(to, e.text.size());
    if (GetKeyState(VK_SHIFT) >= 0) e.anchor = e.caret;
    Redraw(w);
}

void KeyDown(HWND w, Edit& e, WPARAM key) {
    switch (key) {
    case VK_LEFT: MoveCaret(w, e, e.caret ? e.caret - 1 : 0); break;
    case VK_RIGHT: MoveCaret(w, e, e.caret + 1); break;
    case VK_HOME: MoveCaret(w, e, 0); break;
    case VK_END: MoveCaret(w, e, e.text.size()); break;
    case VK_DELETE: Delete(w, e); break;
    default: break;
    }
}

void Char(HWND w, Edit& e, WPARAM c) {
    switch (c) {
    case 8: Backspace(w, e); break;
    case 1: SetSelection(w, e, 0, -1); break;
    case 26: Undo(w, e); break;
    case 3: Copy(w, e); break;
    case 24: Cut(w, e); break;
    case 22: Paste(w, e); break;
    case '\r':
        if (Multiline(w) && Writable(w)) ReplaceSelection(w, e, "\r\n", true);
        break;
    case '\t':
        if (Multiline(w)) TypeChar(w, e, '\t');
        break;
    default:
        if (c >= 0x20 && c <= 0xFF) TypeChar(w, e, static_cast<char>(c));
        break;
    }
}

std::string Shown(HWND w, const Edit& e) {
    if (e.passwordChar && !Multiline(w)) return std::string(e.text.size(), e.passwordChar);
    return e.text;
}

int TextWidth(HDC dc, const std::string& s, size_t from, size_t to) {
    SIZE size{};
    if (to > from) GetTextExtentPoint32A(dc, s.data() + from, static_cast<int>(to - from), &size);
    return size.cx;
}

void PaintSingleLine(HWND w, Edit& e, HDC dc, RECT r) {
    std::string shown = Shown(w, e);
    int width = r.right - r.left - 4;
    if (e.caret < e.firstVisible) e.firstVisible = e.caret;
    while (e.firstVisible < e.caret && TextWidth(dc, shown, e.firstVisible, e.caret) > width) ++e.firstVisible;
    int x = r.left + 2, y = r.top + 1;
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
    if (e.focused) SetCaretPos(x + TextWidth(dc, shown, from, e.caret), y);
}

void Paint(HWND w, Edit& e) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    bool grey = !IsWindowEnabled(w) || (StyleOf(w) & ES_READONLY);
    HBRUSH background = ControlBrush(w, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &r, background);
    HGDIOBJ oldFont = e.font ? SelectObject(dc, e.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(w)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    if (Multiline(w)) {
        RECT text = r;
        InflateRect(&text, -2, -1);
        DrawTextA(dc, e.text.c_str(), static_cast<int>(e.text.size()), &text, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    } else {
        PaintSingleLine(w, e, dc, r);
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

void Focus(HWND w, Edit& e, bool gained) {
    e.focused = gained;
    if (gained) {
        TEXTMETRICA tm{};
        HDC dc = GetDC(w);
        HGDIOBJ old = e.font ? SelectObject(dc, e.font) : nullptr;
        GetTextMetricsA(dc, &tm);
        if (old) SelectObject(dc, old);
        ReleaseDC(w, dc);
        CreateCaret(w, nullptr, 1, tm.tmHeight);
        ShowCaret(w);
    } else {
        DestroyCaret();
    }
    Redraw(w);
    NotifyParent(w, gained ? EN_SETFOCUS : EN_KILLFOCUS);
}

// Lines of multi-line text end at CR LF.
size_t LineStart(const std::string& text, long line) {
    size_t at = 0;
    for (long i = 0; i < line; ++i) {
        size_t next = text.find("\r\n", at);
        if (next == std::string::npos) return std::string::npos;
        at = next + 2;
    }
    return at;
}

size_t LineLengthAt(const std::string& text, size_t start) {
    size_t end = text.find("\r\n", start);
    return (end == std::string::npos ? text.size() : end) - start;
}

long LineOf(const std::string& text, size_t index) {
    long line = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos && at < index; at = text.find("\r\n", at + 2)) ++line;
    return line;
}

LRESULT GetLine(const Edit& e, long line, char* buffer) {
    size_t start = LineStart(e.text, line);
    if (start == std::string::npos || !buffer) return 0;
    WORD room;
    std::memcpy(&room, buffer, sizeof room);
    size_t n = std::min<size_t>(LineLengthAt(e.text, start), room);
    std::memcpy(buffer, e.text.data() + start, n);
    return static_cast<LRESULT>(n);
}

LRESULT SetText(HWND w, Edit& e, const char* text) {
    e.text = Filtered(w, text ? text : "");
    e.anchor = e.caret = 0;
    e.firstVisible = 0;
    e.canUndo = false;
    e.modified = false;
    Redraw(w);
    if (!Multiline(w)) Changed(w);
    return TRUE;
}

LRESULT GetText(const Edit& e, WPARAM size, char* buffer) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min(e.text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, e.text.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT EditMessage(HWND w, Edit& e, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart(e));
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd(e));
        return MAKELRESULT(std::min<size_t>(SelStart(e), 0xFFFF), std::min<size_t>(SelEnd(e), 0xFFFF));
    case EM_SETSEL: SetSelection(w, e, static_cast<long>(static_cast<int>(wParam)), static_cast<long>(static_cast<int>(lParam))); return 0;
    case EM_REPLACESEL: ReplaceSelection(w, e, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != 0); return 0;
    case EM_LIMITTEXT: e.limit = wParam ? static_cast<size_t>(wParam) : kDefaultLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e.limit);
    case EM_CANUNDO: return e.canUndo;
    case EM_UNDO: case WM_UNDO: Undo(w, e); return e.canUndo;
    case EM_EMPTYUNDOBUFFER: e.canUndo = false; return 0;
    case EM_GETMODIFY: return e.modified;
    case EM_SETMODIFY: e.modified = wParam != 0; return 0;
    case EM_SETREADONLY:
        SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(wParam ? StyleOf(w) | ES_READONLY : StyleOf(w) & ~ES_READONLY));
        Redraw(w);
        return TRUE;
    case EM_SETPASSWORDCHAR: e.passwordChar = static_cast<char>(wParam); Redraw(w); return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(e.passwordChar);
    case EM_GETLINECOUNT: return LineOf(e.text, e.text.size()) + 1;
    case EM_LINEINDEX: {
        size_t start = LineStart(e.text, static_cast<int>(wParam) < 0 ? LineOf(e.text, e.caret) : static_cast<long>(wParam));
        return start == std::string::npos ? -1 : static_cast<LRESULT>(start);
    }
    case EM_LINELENGTH: {
        if (static_cast<int>(wParam) < 0) return static_cast<LRESULT>(e.text.size() - (SelEnd(e) - SelStart(e)));
        size_t start = LineStart(e.text, LineOf(e.text, static_cast<size_t>(wParam)));
        return static_cast<LRESULT>(LineLengthAt(e.text, start));
    }
    case EM_LINEFROMCHAR: return LineOf(e.text, static_cast<int>(wParam) < 0 ? e.caret : static_cast<size_t>(wParam));
    case EM_GETLINE: return GetLine(e, static_cast<long>(wParam), reinterpret_cast<char*>(lParam));
    case EM_SCROLLCARET: Redraw(w); return TRUE;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK EditProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Edit* e = TrackState<Edit>(w, message);
    if (!e) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (cs && cs->lpszName) e->text = Filtered(w, cs->lpszName);
        if (StyleOf(w) & ES_PASSWORD) e->passwordChar = '*';
        return DefWindowProcA(w, message, wParam, lParam);
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (Multiline(w)) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: return SetText(w, *e, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT: return GetText(*e, wParam, reinterpret_cast<char*>(lParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e->text.size());
    case WM_CHAR: Char(w, *e, wParam); return 0;
    case WM_KEYDOWN: KeyDown(w, *e, wParam); return 0;
    case WM_COPY: Copy(w, *e); return 0;
    case WM_CUT: Cut(w, *e); return 0;
    case WM_PASTE: Paste(w, *e); return 0;
    case WM_CLEAR:
        if (Writable(w)) ReplaceSelection(w, *e, "", true);
        return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != w) SetFocus(w);
        return 0;
    case WM_SETFOCUS: Focus(w, *e, true); return 0;
    case WM_KILLFOCUS: Focus(w, *e, false); return 0;
    case WM_SETFONT:
        e->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) Redraw(w);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
    case WM_ENABLE: Redraw(w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w, *e); return 0;
    default: return EditMessage(w, *e, message, wParam, lParam);
    }
}

}  // namespace platform::user
