// DrawText: lines, word wrapping, tabs, prefixes, alignment and measuring.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win_error.h"
#include "platform/win_gdi.h"

namespace {
struct Line {
    std::string text;
    // Counts within text after the prefixes are removed; -1 means no underline.
    int underline = -1;  // index of the prefixed character
};

// Starts from a zero size, so a measurement that fills in nothing counts as width 0.
int Width(HDC dc, const std::string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Removes '&' prefixes: "&&" is a literal ampersand, "&x" underlines x.
Line StripPrefix(const std::string& text, bool keep) {
    Line line;
    if (keep) {
        line.text = text;
        return line;
    }
    // "Save &As" becomes "Save As" with underline 5, and "a&&b" becomes "a&b" with none. An
    // ampersand at the very end has nothing to mark and is dropped.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            // Taken before the character is appended, so the length is the index it is about to
            // get. With several prefixes the last one wins.
            if (text[i] != '&') line.underline = static_cast<int>(line.text.size());
        } else if (text[i] == '&') {
            continue;
        }
        line.text += text[i];
    }
    return line;
}

// Replaces each tab by spaces up to the next stop, with stops every eight average characters. With
// an average of 7 the stops are 56 apart, so text 60 wide continues at 112 or just beyond, as only
// whole spaces are added.
std::string ExpandTabs(HDC dc, const std::string& text) {
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    int stop = std::max(1, 8 * tm.tmAveCharWidth);
    std::string out;
    for (char c : text) {
        if (c != '\t') {
            out += c;
            continue;
        }
        int width = Width(dc, out);
        int next = (width / stop + 1) * stop;
        // Adds a space before testing, so a tab always separates its neighbours.
        do out += ' ';
        while (Width(dc, out) < next);
    }
    return out;
}

// Splits a paragraph so each line fits `width`, breaking after spaces; a
// word wider than the line stands alone.
std::vector<std::string> Wrap(HDC dc, const std::string& text, int width) {
    std::vector<std::string> lines;
    std::string current;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        // The word keeps its trailing space, so joining words again restores the original spacing.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string word = text.substr(i, end - i);
        std::string candidate = current + word;
        // Measured without trailing spaces: a space hanging over the right edge must not push its
        // word to the next line.
        std::string trimmed = candidate;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        if (!current.empty() && Width(dc, trimmed) > width) {
            while (!current.empty() && current.back() == ' ') current.pop_back();
            lines.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
        i = end;
    }
    while (!current.empty() && current.back() == ' ') current.pop_back();
    // Runs for empty text too, so a blank paragraph still takes up one line.
    lines.push_back(current);
    return lines;
}

// Shortens from the end until the text and its dots fit. If even the dots are too wide, they are
// returned alone.
std::string Ellipsis(HDC dc, std::string text, int width) {
    if (Width(dc, text) <= width) return text;
    while (!text.empty() && Width(dc, text + "...") > width) text.pop_back();
    return text + "...";
}
}  // namespace

// Splits the text into paragraphs, turns them into finished lines, then either measures or draws
// those lines. Both ways return the line count times the line height. A negative count means the
// text ends at its terminating zero.
extern "C" PLATFORM_API int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
    if (!rect || !text || GetObjectType(reinterpret_cast<HGDIOBJ>(dc)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string all(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    int boxWidth = rect->right - rect->left;

    std::vector<std::string> paragraphs;
    if (format & DT_SINGLELINE) {
        // Line breaks vanish without a space in their place: "a\r\nb" becomes "ab".
        std::string one;
        for (char c : all)
            if (c != '\r' && c != '\n') one += c;
        paragraphs.push_back(one);
    } else {
        std::string current;
        for (size_t i = 0; i < all.size(); ++i) {
            // Skips the first half of a CR LF pair so that the pair ends one paragraph, not two. A
            // lone CR or LF also ends one.
            if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') continue;
            if (all[i] == '\n' || all[i] == '\r') {
                paragraphs.push_back(current);
                current.clear();
            } else {
                current += all[i];
            }
        }
        // Text after the last break is kept even when empty, so "a\n" yields two lines.
        paragraphs.push_back(current);
    }

    std::vector<Line> lines;
    for (const std::string& paragraph : paragraphs) {
        Line stripped = StripPrefix(paragraph, format & DT_NOPREFIX);
        std::string expanded = (format & DT_EXPANDTABS) ? ExpandTabs(dc, stripped.text) : stripped.text;
        // When measuring with no usable width there is nothing to wrap to, so the paragraph stays
        // whole and its full width is reported.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && !(format & DT_CALCRECT && boxWidth <= 0)) {
            for (std::string& piece : Wrap(dc, expanded, boxWidth)) lines.push_back(Line{piece, -1});
            if (stripped.underline >= 0 && !lines.empty() &&
                stripped.underline < static_cast<int>(lines[lines.size() - 1].text.size()))
                lines.back().underline = -1;
        } else {
            lines.push_back(Line{expanded, stripped.underline});
        }
    }
    if (format & DT_END_ELLIPSIS)
        for (Line& line : lines) line.text = Ellipsis(dc, line.text, boxWidth);

    int height = static_cast<int>(lines.size()) * lineHeight;
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines) widest = std::max(widest, Width(dc, line.text));
        // Measuring moves only the right and bottom edges and returns before anything is drawn.
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int y = rect->top;
    // Vertical placement applies to single-line text only. A 16 high line centred in a 40 high box
    // starts 12 down; with both flags set, bottom wins.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    }
    // The positions below are top left corners, so the caller's alignment is set aside here and
    // put back after the last line.
    UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    UINT clip = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (const Line& line : lines) {
        int width = Width(dc, line.text);
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (boxWidth - width) / 2;
        if (format & DT_RIGHT) x = rect->right - width;
        ExtTextOutA(dc, x, y, clip, rect, line.text.data(), static_cast<UINT>(line.text.size()), nullptr);
        if (line.underline >= 0) {
            // Measuring the text before the marked character gives the start of the underline; the
            // character's own width gives its length.
            int before = Width(dc, line.text.substr(0, static_cast<size_t>(line.underline)));
            int charWidth = Width(dc, line.text.substr(static_cast<size_t>(line.underline), 1));
            HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, x + before, y + tm.tmAscent + 1, nullptr);
            LineTo(dc, x + before + charWidth, y + tm.tmAscent + 1);
            // The pen has to leave the DC before it is deleted.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        y += lineHeight;
    }
    SetTextAlign(dc, oldAlign);
    return height;
}
