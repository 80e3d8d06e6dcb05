/*
 * Measures, draws and wraps text whose tabs jump to pixel positions counted from the start of a
 * line. RunWidth and DrawRun walk a run the same way, piece by piece between tabs, so measured and
 * drawn positions agree. LayOutLines splits at CR LF and has WrapInto break long lines by
 * RunWidth.
 */
#include "text_layout.h"

#include <algorithm>

namespace platform::user {
namespace {

constexpr int kDefaultTabUnits = 32;  // eight average characters

// Breaks one hard line [start, end) into lines no wider than `width`.
void WrapInto(std::vector<TextLine>& out, HDC dc, const std::string& s, size_t start, size_t end, int width, const TabStops& tabs) {
    size_t pos = start;
    while (true) {
        size_t i = pos, afterSpace = std::string::npos;
        while (i < end) {
            if (s[i] == ' ') {
                afterSpace = ++i;  // spaces may run past the edge
                continue;
            }
            // Measured afresh from pos each time, since a tab's width depends on where the line
            // starts.
            if (RunWidth(dc, s, pos, i + 1, tabs) > width) break;
            ++i;
        }
        if (i >= end) {
            out.push_back(TextLine{pos, end, false});
            return;
        }
        // Taking at least one character keeps the loop moving when even that is too wide. With
        // room for five characters, "aaa bbb" is cut at 4, after the space.
        size_t cut = afterSpace != std::string::npos ? afterSpace : std::max(i, pos + 1);
        out.push_back(TextLine{pos, cut, true});
        pos = cut;
    }
}

}  // namespace

int TextWidth(HDC dc, const std::string& s, size_t from, size_t to) {
    SIZE size{};
    if (to > from) GetTextExtentPoint32A(dc, s.data() + from, static_cast<int>(to - from), &size);
    return size.cx;
}

int TabStops::Next(int x) const {
    for (int stop : stops)
        if (stop > x) return stop;
    // Moves on even from an exact stop: with every at 32, x 32 gives 64.
    return (x / every + 1) * every;
}

TabStops TabStopsFor(HDC dc, const std::vector<int>& units) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The minimum of 1 keeps Next from dividing by zero.
    auto pixels = [&](int u) { return std::max(1, u * static_cast<int>(tm.tmAveCharWidth) / 4); };
    TabStops tabs;
    tabs.every = pixels(units.size() == 1 ? units[0] : kDefaultTabUnits);
    if (units.size() > 1)
        for (int u : units) tabs.stops.push_back(pixels(u));
    return tabs;
}

int RunWidth(HDC dc, const std::string& s, size_t from, size_t to, const TabStops& tabs) {
    int x = 0;
    for (size_t i = from; i < to;) {
        size_t t = std::min(s.find('\t', i), to);
        x += TextWidth(dc, s, i, t);
        if (t < to) x = tabs.Next(x), i = t + 1;
        else i = t;
    }
    return x;
}

// Tabs count from the line's start, so lead must be the width of what precedes the run.
void DrawRun(HDC dc, int x0, int y, const std::string& s, size_t from, size_t to, int lead, const TabStops& tabs) {
    int x = lead;
    for (size_t i = from; i < to;) {
        size_t t = std::min(s.find('\t', i), to);
        if (t > i) TextOutA(dc, x0 + x, y, s.data() + i, static_cast<int>(t - i));
        x += TextWidth(dc, s, i, t);
        if (t < to) x = tabs.Next(x), i = t + 1;
        else i = t;
    }
}

std::vector<TextLine> LayOutLines(HDC dc, const std::string& text, int wrapWidth, const TabStops& tabs) {
    std::vector<TextLine> lines;
    size_t start = 0;
    while (true) {
        // Text ending in CR LF gets a final empty line.
        size_t end = text.find("\r\n", start);
        size_t stop = end == std::string::npos ? text.size() : end;
        if (wrapWidth > 0) WrapInto(lines, dc, text, start, stop, wrapWidth, tabs);
        else lines.push_back(TextLine{start, stop, false});
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

}  // namespace platform::user
