// The multi-line edit's view: text laid out in display lines, the first
// line and sideways offset shown, kept around the caret and in step with the
// scroll bars, and moved by the scroll messages, the bars and the wheel.
#include <cstring>

#include "ctl_edit_internal.h"

namespace platform::user::edit {

int TextWidth(HDC dc, const std::string& s, size_t from, size_t to) {
    SIZE size{};
    if (to > from) GetTextExtentPoint32A(dc, s.data() + from, static_cast<int>(to - from), &size);
    return size.cx;
}

int LineHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return std::max(1, static_cast<int>(tm.tmHeight));
}

RECT FormatRect(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    InflateRect(&r, -kMarginX, -kMarginY);
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    return r;
}

const std::vector<Line>& Lines(HWND w, Edit& e) {
    if (e.linesValid) return e.lines;
    FontDc dc(w, e.font);
    TabStops tabs = TabStopsFor(dc.get(), e.tabStops);
    RECT r = FormatRect(w);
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
    RECT r = FormatRect(w);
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

static void SetBar(HWND w, int bar, int max, int page, int pos) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, max, static_cast<UINT>(page), pos, 0};
    SetScrollInfo(w, bar, &si, TRUE);
}

// The bars stay shown (without a thumb) while everything fits, so the
// client width and with it the wrapping do not change under the text.
static void UpdateBars(HWND w, Edit& e) {
    if (!Multiline(w) || e.updatingBars) return;
    e.updatingBars = true;
    if (e.vscroll) {
        int visible = VisibleLines(w, e);
        SetBar(w, SB_VERT, std::max({LineCount(w, e), visible, 2}) - 1, visible, e.firstLine);
    }
    if (e.hscroll) {
        RECT r = FormatRect(w);
        int width = r.right - r.left;
        SetBar(w, SB_HORZ, std::max({e.widest + 1, width, 2}) - 1, width, e.xOffset);
    }
    e.updatingBars = false;
}

void LayoutChanged(HWND w, Edit& e) {
    e.linesValid = false;
    if (!Multiline(w)) return;
    e.firstLine = std::clamp(e.firstLine, 0, MaxFirstLine(w, e));
    UpdateBars(w, e);
}

// Moves the view; true when it moved.
bool ScrollTo(HWND w, Edit& e, int firstLine, int xOffset) {
    firstLine = std::clamp(firstLine, 0, MaxFirstLine(w, e));
    RECT r = FormatRect(w);
    xOffset = ScrollsSideways(w, e) ? std::clamp(xOffset, 0, std::max(0, e.widest - (r.right - r.left) + 1)) : 0;
    if (firstLine == e.firstLine && xOffset == e.xOffset) return false;
    e.firstLine = firstLine;
    e.xOffset = xOffset;
    Redraw(w);
    UpdateBars(w, e);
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
    RECT r = FormatRect(w);
    int width = r.right - r.left;
    if (x < xOffset) xOffset = std::max(0, x - width / 4);
    else if (x >= xOffset + width) xOffset = x - width + width / 4;
    if (!ScrollTo(w, e, first, xOffset)) UpdateBars(w, e);
}

// The character position under a client point.
size_t CharFromPoint(HWND w, Edit& e, int x, int y) {
    if (Multiline(w)) {
        FontDc dc(w, e.font);
        RECT r = FormatRect(w);
        int row = y < r.top ? -1 : (y - r.top) / LineHeight(dc.get());
        return CharAtX(w, e, e.firstLine + row, x - r.left + e.xOffset);
    }
    std::string shown = Shown(w, e);
    FontDc dc(w, e.font);
    int left = 0, at = x - kMarginX - 2;
    for (size_t i = e.firstVisible; i < shown.size(); ++i) {
        int right = TextWidth(dc.get(), shown, e.firstVisible, i + 1);
        if (2 * at <= left + right) return i;
        left = right;
    }
    return shown.size();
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
    RECT r = FormatRect(w);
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
