// The multi-line edit's view: text laid out in display lines, the first
// line and sideways offset shown, kept around the caret and in step with the
// scroll bars, and moved by the scroll messages, the bars and the wheel.
#include <cstring>

#include "ctl_edit_internal.h"

namespace platform::user::edit {

int LineHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return std::max(1, static_cast<int>(tm.tmHeight));
}

// The rectangle the text is laid out and drawn in: the client area inside
// the margins unless EM_SETRECT gave another.
RECT FormatRect(HWND w, const Edit& e) {
    RECT r;
    if (e.customRect) {
        r = e.formatRect;
    } else {
        GetClientRect(w, &r);
        InflateRect(&r, -kMarginX, -kMarginY);
    }
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    return r;
}

// EM_SETRECT / EM_SETRECTNP: a null rectangle goes back to the default;
// `relative` moves each edge of the current one by the given amounts.
void SetFormatRect(HWND w, Edit& e, const RECT* r, bool relative, bool redraw) {
    if (!r) {
        e.customRect = false;
    } else {
        RECT now = FormatRect(w, e);
        RECT to = *r;
        if (relative) to = RECT{now.left + r->left, now.top + r->top, now.right + r->right, now.bottom + r->bottom};
        e.formatRect = to;
        e.customRect = true;
    }
    LayoutChanged(w, e);
    if (Multiline(w)) ScrollCaretIntoView(w, e);
    if (redraw) Redraw(w);
}

const std::vector<Line>& Lines(HWND w, Edit& e) {
    if (e.linesValid) return e.lines;
    FontDc dc(w, e.font);
    TabStops tabs = TabStopsFor(dc.get(), e.tabStops);
    RECT r = FormatRect(w, e);
    e.lines = LayOutLines(dc.get(), e.text, Wraps(w, e) ? r.right - r.left : 0, tabs);
    e.widest = 0;
    for (const Line& l : e.lines) e.widest = std::max(e.widest, RunWidth(dc.get(), e.text, l.start, l.end, tabs));
    e.linesValid = true;
    return e.lines;
}

int LineCount(HWND w, Edit& e) { return static_cast<int>(Lines(w, e).size()); }

// The display line that holds character `index`.
int LineOf(HWND w, Edit& e, size_t index) {
    const std::vector<Line>& lines = Lines(w, e);
    auto after = std::upper_bound(lines.begin(), lines.end(), index, [](size_t i, const Line& l) { return i < l.start; });
    return std::max(0, static_cast<int>(after - lines.begin()) - 1);
}

int VisibleLines(HWND w, Edit& e) {
    FontDc dc(w, e.font);
    RECT r = FormatRect(w, e);
    return std::max(1, static_cast<int>((r.bottom - r.top) / LineHeight(dc.get())));
}

static int MaxFirstLine(HWND w, Edit& e) { return std::max(0, LineCount(w, e) - VisibleLines(w, e)); }

// Pixel x of character `index` within its display line.
int ColumnX(HWND w, Edit& e, size_t index) {
    const Line& line = Lines(w, e)[static_cast<size_t>(LineOf(w, e, index))];
    FontDc dc(w, e.font);
    return RunWidth(dc.get(), e.text, line.start, std::min(index, line.end), TabStopsFor(dc.get(), e.tabStops));
}

// The character position nearest pixel x of display line `n`.
size_t CharAtX(HWND w, Edit& e, int n, int x) {
    const std::vector<Line>& lines = Lines(w, e);
    const Line& line = lines[static_cast<size_t>(std::clamp(n, 0, static_cast<int>(lines.size()) - 1))];
    size_t last = line.soft && line.end > line.start ? line.end - 1 : line.end;  // a soft end belongs to the next line
    FontDc dc(w, e.font);
    TabStops tab = TabStopsFor(dc.get(), e.tabStops);
    int left = 0;
    for (size_t i = line.start; i < last; ++i) {
        int right = RunWidth(dc.get(), e.text, line.start, i + 1, tab);
        if (2 * x <= left + right) return i;  // nearer the left edge, ties included
        left = right;
    }
    return last;
}

static void SetEditBar(HWND w, int bar, int max, int page, int pos) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, max, static_cast<UINT>(page), pos, 0};
    SetScrollInfo(w, bar, &si, TRUE);
}

// The bars the edit was created with stay shown and are disabled while
// everything fits. Should the client size change all the same (a bar shown
// or hidden from outside), the text is laid out once more, and no further.
static void UpdateEditBars(HWND w, Edit& e) {
    if (!Multiline(w) || e.updatingBars || !(e.vscroll || e.hscroll)) return;
    e.updatingBars = true;
    for (int pass = 0; pass < 2; ++pass) {
        RECT before;
        GetClientRect(w, &before);
        if (e.vscroll) SetEditBar(w, SB_VERT, LineCount(w, e) - 1, VisibleLines(w, e), e.firstLine);
        if (e.hscroll) {
            RECT r = FormatRect(w, e);
            SetEditBar(w, SB_HORZ, std::max(e.widest, 0), r.right - r.left, e.xOffset);
        }
        RECT after;
        GetClientRect(w, &after);
        if (EqualRect(&before, &after)) break;
        e.linesValid = false;
        e.firstLine = std::clamp(e.firstLine, 0, MaxFirstLine(w, e));
    }
    e.updatingBars = false;
}

void LayoutChanged(HWND w, Edit& e) {
    e.linesValid = false;
    if (!Multiline(w)) return;
    e.firstLine = std::clamp(e.firstLine, 0, MaxFirstLine(w, e));
    UpdateEditBars(w, e);
}

// Moves the view; true when it moved.
bool ScrollTo(HWND w, Edit& e, int firstLine, int xOffset) {
    firstLine = std::clamp(firstLine, 0, MaxFirstLine(w, e));
    RECT r = FormatRect(w, e);
    xOffset = ScrollsSideways(w, e) ? std::clamp(xOffset, 0, std::max(0, e.widest - (r.right - r.left) + 1)) : 0;
    if (firstLine == e.firstLine && xOffset == e.xOffset) return false;
    e.firstLine = firstLine;
    e.xOffset = xOffset;
    Redraw(w);
    UpdateEditBars(w, e);
    return true;
}

void ScrollCaretIntoView(HWND w, Edit& e) {
    if (!Multiline(w)) {
        Redraw(w);  // the single-line view follows the caret as it paints
        return;
    }
    int line = LineOf(w, e, e.caret), visible = VisibleLines(w, e);
    int first = std::clamp(e.firstLine, line - visible + 1, line);
    int x = ColumnX(w, e, e.caret), xOffset = e.xOffset;
    RECT r = FormatRect(w, e);
    int width = r.right - r.left;
    if (x < xOffset) xOffset = std::max(0, x - width / 4);
    else if (x >= xOffset + width) xOffset = x - width + width / 4;
    if (!ScrollTo(w, e, first, xOffset)) UpdateEditBars(w, e);
}

// The character position under a client point.
size_t CharFromPoint(HWND w, Edit& e, int x, int y) {
    if (Multiline(w)) {
        FontDc dc(w, e.font);
        RECT r = FormatRect(w, e);
        int row = y < r.top ? -1 : (y - r.top) / LineHeight(dc.get());
        return CharAtX(w, e, e.firstLine + row, x - r.left + e.xOffset);
    }
    std::string shown = Shown(w, e);
    FontDc dc(w, e.font);
    int left = 0, at = x - FormatRect(w, e).left;
    for (size_t i = e.firstVisible; i < shown.size(); ++i) {
        int right = TextWidth(dc.get(), shown, e.firstVisible, i + 1);
        if (2 * at <= left + right) return i;
        left = right;
    }
    return shown.size();
}

// EM_POSFROMCHAR: the client point of a character's top-left; -1 past the
// last character.
LRESULT PosFromChar(HWND w, Edit& e, size_t index) {
    if (index >= e.text.size()) return -1;
    RECT r = FormatRect(w, e);
    FontDc dc(w, e.font);
    int x, y = r.top;
    if (Multiline(w)) {
        x = r.left + ColumnX(w, e, index) - e.xOffset;
        y += (LineOf(w, e, index) - e.firstLine) * LineHeight(dc.get());
    } else {
        std::string shown = Shown(w, e);
        size_t from = std::min(e.firstVisible, shown.size());
        x = r.left + (index >= from ? TextWidth(dc.get(), shown, from, index) : -TextWidth(dc.get(), shown, index, from));
    }
    return MAKELRESULT(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
}

// EM_CHARFROMPOS: the character nearest a client point in the low word, its
// display line in the high word.
LRESULT CharFromPos(HWND w, Edit& e, int x, int y) {
    size_t index = CharFromPoint(w, e, x, y);
    int line = 0;
    if (Multiline(w)) {
        FontDc dc(w, e.font);
        RECT r = FormatRect(w, e);
        int row = y < r.top ? -1 : (y - r.top) / LineHeight(dc.get());
        line = std::clamp(e.firstLine + row, 0, LineCount(w, e) - 1);
    }
    return MAKELRESULT(static_cast<WORD>(std::min<size_t>(index, 0xFFFF)), static_cast<WORD>(line));
}

// Display lines for the line messages; single-line edits hold one line.
size_t LineStartOf(HWND w, Edit& e, long line) {
    if (line < 0 || line >= LineCount(w, e)) return std::string::npos;
    return Lines(w, e)[static_cast<size_t>(line)].start;
}

LRESULT LineLength(HWND w, Edit& e, int index) {
    if (index < 0) {
        // The characters of the selection's lines that are not selected.
        const Line& first = Lines(w, e)[static_cast<size_t>(LineOf(w, e, SelStart(e)))];
        const Line& last = Lines(w, e)[static_cast<size_t>(LineOf(w, e, SelEnd(e)))];
        return static_cast<LRESULT>((SelStart(e) - first.start) + (last.end - std::min(SelEnd(e), last.end)));
    }
    const Line& line = Lines(w, e)[static_cast<size_t>(LineOf(w, e, static_cast<size_t>(index)))];
    return static_cast<LRESULT>(line.end - line.start);
}

LRESULT GetLine(HWND w, Edit& e, long line, char* buffer) {
    size_t start = LineStartOf(w, e, line);
    if (start == std::string::npos || !buffer) return 0;
    WORD room;
    std::memcpy(&room, buffer, sizeof room);
    const Line& l = Lines(w, e)[static_cast<size_t>(line)];
    size_t n = std::min<size_t>(l.end - l.start, room);
    std::memcpy(buffer, e.text.data() + start, n);
    return static_cast<LRESULT>(n);
}

// Lines a scroll-bar code moves the view by (the thumb codes aim at `thumb`).
static int ScrollDelta(HWND w, Edit& e, int code, int thumb) {
    int page = VisibleLines(w, e);
    switch (code) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -page;
    case SB_PAGEDOWN: return page;
    case SB_TOP: return -e.firstLine;
    case SB_BOTTOM: return LineCount(w, e) - e.firstLine;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: return thumb - e.firstLine;
    default: return 0;
    }
}

void VScroll(HWND w, Edit& e, int code, int thumb, bool notify) {
    if (!Multiline(w) || code == SB_ENDSCROLL) return;
    if (notify) NotifyParent(w, EN_VSCROLL);
    ScrollTo(w, e, e.firstLine + ScrollDelta(w, e, code, thumb), e.xOffset);
}

void HScroll(HWND w, Edit& e, int code, int thumb) {
    if (!Multiline(w) || code == SB_ENDSCROLL) return;
    FontDc dc(w, e.font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc.get(), &tm);
    RECT r = FormatRect(w, e);
    int step = std::max(1, static_cast<int>(tm.tmAveCharWidth)), page = r.right - r.left;
    int to = code == SB_LINEUP ? e.xOffset - step
           : code == SB_LINEDOWN ? e.xOffset + step
           : code == SB_PAGEUP ? e.xOffset - page
           : code == SB_PAGEDOWN ? e.xOffset + page
           : code == SB_TOP ? 0
           : code == SB_BOTTOM ? e.widest
           : (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? thumb
                                                                 : e.xOffset;
    NotifyParent(w, EN_HSCROLL);
    ScrollTo(w, e, e.firstLine, to);
}

LRESULT ScrollMessage(HWND w, Edit& e, WPARAM code) {
    if (!Multiline(w) || code > SB_PAGEDOWN) return FALSE;
    int before = e.firstLine;
    VScroll(w, e, static_cast<int>(code), 0, true);
    return MAKELRESULT(static_cast<WORD>(static_cast<short>(e.firstLine - before)), TRUE);
}

LRESULT LineScroll(HWND w, Edit& e, int chars, int lines) {
    if (!Multiline(w)) return FALSE;
    FontDc dc(w, e.font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc.get(), &tm);
    ScrollTo(w, e, e.firstLine + lines, e.xOffset + chars * static_cast<int>(tm.tmAveCharWidth));
    return TRUE;
}

void Wheel(HWND w, Edit& e, WPARAM wParam) {
    int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    if (!Multiline(w) || !notches) return;
    NotifyParent(w, EN_VSCROLL);
    ScrollTo(w, e, e.firstLine - notches * kWheelLines, e.xOffset);
}

}  // namespace platform::user::edit
