/*
 * Breaks paragraphs into lines of placed pieces, then uses those lines to draw, to invert a
 * selection and to convert between points and text positions. Build comes first, and again after a
 * change to the document, because pieces hold indexes into its runs and not the text itself. It
 * also keeps the metrics, so that later calls ask the font cache for the same sizes. Lines are
 * laid out as level text; ToBox and FromBox carry coordinates into and out of a turned box.
 */
#include "text_layout.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <tuple>
#include <utility>

namespace rtext {
namespace {

// Converts a measure with `per` units to the inch into pixels at a zoom in percent, rounding
// halves away from zero. 720 twips at 96 pixels per inch and zoom 100 give 6912000 / 144000 = 48.
// The product is formed in 64 bits so that it does not overflow an int.
int Scale(int64_t value, int pixelsPerInch, int zoom, int64_t per) {
    const int64_t n = value * pixelsPerInch * zoom;
    const int64_t d = per * 100;
    return static_cast<int>(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

const Run* RunOf(const TextDocument& document, const Piece& piece) {
    return &document.paragraphs[piece.paragraph].runs[piece.run];
}

// Word tokens: a word with the spaces after it.
std::vector<std::pair<size_t, size_t>> Words(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> words;
    size_t at = 0;
    while (at < text.size()) {
        // A tab is a word of its own.
        if (text[at] == '\t') {
            words.emplace_back(at, at + 1);
            ++at;
            continue;
        }
        // Leading spaces form a token without a word, because the first loop stops at once and the
        // second takes them. Either way at least one character is consumed, so the outer loop
        // ends.
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        while (end < text.size() && text[end] == ' ') ++end;
        words.emplace_back(at, end);
        at = end;
    }
    return words;
}

int TextWidth(HDC dc, const char* text, size_t count) {
    SIZE size{0, 0};
    if (count) GetTextExtentPoint32A(dc, text, static_cast<int>(count), &size);
    return size.cx;
}

// The text after a centre, right or decimal stop, up to the next tab or the
// line's end. Each word is laid down after the one before; the stretch is
// then moved back so that the stop is its centre, its end or its decimal
// point (its end while it has none).
struct AlignedStretch {
    size_t tab = 0;     // the tab piece it follows on its line
    int stop = 0;
    uint8_t kind = kTabLeft;
    int point = -1;     // the width before its decimal point; -1 none yet
    int trailing = 0;   // the width of the spaces ending it
};

// Where a stretch `width` wide starts: never left of where its tab began.
int StretchStart(const AlignedStretch& a, int tabX, int width, int point) {
    int anchor = width;
    if (a.kind == kTabCentre) anchor = width / 2;
    else if (a.kind == kTabDecimal && point >= 0) anchor = point;
    return std::max(tabX, a.stop - anchor);
}

// The tab piece takes up the shift, so the pieces stay joined. A tab at 50 reaching a right stop
// at 200, followed by a word 60 wide, shrinks from 150 to 90, and the line's width goes from 260
// back to 200. Spaces ending the stretch are left out, so they hang past the stop.
void Realign(Line& line, const AlignedStretch& a) {
    Piece& tab = line.pieces[a.tab];
    const int from = tab.x + tab.width;
    const int shift = StretchStart(a, tab.x, line.width - from - a.trailing, a.point) - from;
    for (size_t i = a.tab + 1; i < line.pieces.size(); ++i) line.pieces[i].x += shift;
    tab.width += shift;
    line.width += shift;
}

}  // namespace

// The set owns its fonts. DeleteObject fails on a font still selected into a device context, which
// is why the layout's methods select the earlier font back before they return.
FontSet::~FontSet() {
    for (auto& [key, font] : fonts_) DeleteObject(font);
}

Turn TurnOf(int rotation) {
    // Brings negative and repeated turns into 0 to 3599 first: -900 becomes 2700, which is Down.
    // Angles other than the two quarter turns are laid out level.
    switch (((rotation % 3600) + 3600) % 3600) {
    case 2700: return Turn::Down;
    case 900: return Turn::Up;
    default: return Turn::Level;
    }
}

HFONT FontSet::For(const CharFormat& format, int pixelsPerInch, int zoom, int escapement) {
    // Half points run 144 to the inch: 20 of them at 96 pixels per inch and zoom 100 make 13
    // pixels. The floor of 1 matters because a height of 0 would make CreateFontA choose a default
    // size.
    const int height = std::max(1, Scale(format.halfPoints, pixelsPerInch, zoom, 144));
    // The key holds the height in pixels, so sizes and zooms that round to the same height share
    // one font.
    const Key key{format.face, height, format.attributes, escapement};
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    HFONT font = CreateFontA(-height, 0, escapement, escapement, (format.attributes & kBold) ? FW_BOLD : FW_NORMAL,
                             (format.attributes & kItalic) ? 1 : 0, (format.attributes & kUnderline) ? 1 : 0,
                             (format.attributes & kStrikeOut) ? 1 : 0, ANSI_CHARSET, 0, 0, 0, 0,
                             format.face.c_str());
    fonts_[key] = font;
    return font;
}

void TextLayout::Build(HDC dc, const TextDocument& document, const LayoutMetrics& metrics) {
    metrics_ = metrics;
    lines_.clear();
    minWidth_ = 0;
    const int ppi = metrics.pixelsPerInch, zoom = metrics.zoom;
    HGDIOBJ oldFont = SelectObject(dc, fonts_.For(CharFormat{}, ppi, zoom));
    int y = 0;
    size_t paragraphStart = 0;
    for (size_t pi = 0; pi < document.paragraphs.size(); ++pi) {
        const Paragraph& p = document.paragraphs[pi];
        const int left = Scale(p.leftIndent, ppi, zoom, 1440);
        const int firstLeft = left + Scale(p.firstIndent, ppi, zoom, 1440);
        // INT_MAX stands for no wrapping; the tests for it below keep lines from being aligned or
        // justified against a width that does not exist.
        const int limit = metrics.wrapWidth > 0 ? metrics.wrapWidth - Scale(p.rightIndent, ppi, zoom, 1440) : INT_MAX;
        Line line;
        int descent = 0;
        std::optional<AlignedStretch> aligned;
        auto startLine = [&](int x) {
            aligned.reset();
            line = Line{};
            line.top = y;
            line.left = x;
            // While a line is filled, its width is the x where the next piece goes, so it starts
            // at the indent and not at 0.
            line.width = x;
            descent = 0;
        };
        auto measure = [&](const CharFormat& format) {
            SelectObject(dc, fonts_.For(format, ppi, zoom));
            TEXTMETRICA tm{};
            GetTextMetricsA(dc, &tm);
            line.ascent = std::max<int>(line.ascent, tm.tmAscent);
            descent = std::max<int>(descent, tm.tmDescent);
        };
        auto finishLine = [&](size_t fallbackPosition, bool last) {
            if (line.pieces.empty()) {
                // A line without pieces still needs a height, so it takes the last run's format,
                // or the default one when the paragraph has no runs.
                measure(p.runs.empty() ? CharFormat{} : p.runs.back().format);
                line.start = line.end = fallbackPosition;
            } else {
                line.start = line.pieces.front().position;
                const Piece& last = line.pieces.back();
                line.end = last.position + (last.end - last.begin);
            }
            line.height = line.ascent + descent;
            // Applied to the height alone: 150 percent turns 16 into 24, and the room added lies
            // below the text because the ascent stays as measured.
            if (p.spacing > 0) line.height = static_cast<int>(int64_t{line.height} * p.spacing / 100);
            // Right and centred paragraphs move their lines into the room
            // left at the wrapping width.
            const bool right = p.alignment == 0x4000, centre = p.alignment == 0x8000;
            if ((right || centre) && limit != INT_MAX && line.width < limit) {
                const int shift = right ? limit - line.width : (limit - line.width) / 2;
                for (Piece& piece : line.pieces) piece.x += shift;
                line.left += shift;
                line.width += shift;
            }
            // The last line of a paragraph keeps its natural spacing. A line that ends in an
            // aligned stretch is left alone as well, since spreading its words would pull them off
            // their stop.
            if (p.alignment == kJustified && !last && limit != INT_MAX && !aligned) Justify(dc, document, line, limit);
            y += line.height;
            // The line is moved from here, so startLine must run before another piece is added.
            lines_.push_back(std::move(line));
        };
        startLine(firstLeft);
        size_t runStart = paragraphStart;
        for (size_t ri = 0; ri < p.runs.size(); ++ri) {
            const Run& run = p.runs[ri];
            SelectObject(dc, fonts_.For(run.format, ppi, zoom));
            for (auto [b, e] : Words(run.text)) {
                if (run.text[b] == '\t') {
                    // To the paragraph's next stop from its left, past the
                    // last one every half inch; on a new line when none is
                    // left on this one.
                    const int step = std::max(Scale(kDefaultTabStep, ppi, zoom, 1440), 1);
                    auto nextStop = [&](int x) {
                        int last = left, next = INT_MAX;
                        uint8_t kind = kTabLeft;
                        for (size_t t = 0; t < kTabStops; ++t) {
                            if (!p.tabs[t]) continue;
                            const int at = left + Scale(p.tabs[t], ppi, zoom, 1440);
                            // Takes the nearest stop strictly to the right of x, so the stops need
                            // not be in ascending order and a tab starting exactly on a stop goes
                            // on to the next.
                            if (at > x && at < next) {
                                next = at;
                                kind = p.tabKinds[t];
                            }
                            last = std::max(last, at);
                        }
                        // With the last stop at 672 and a step of 48, x = 700 gives 720 and x =
                        // 720 gives 768. The max covers a first line that hangs left of the indent
                        // in a paragraph without stops.
                        if (next == INT_MAX) return std::pair{last + (std::max(x - last, 0) / step + 1) * step, kTabLeft};
                        return std::pair{next, kind};
                    };
                    auto [stop, kind] = nextStop(line.width);
                    // Only a line that already has pieces is broken. A tab that does not fit on an
                    // empty line is placed there anyway, otherwise it would never be placed.
                    if (!line.pieces.empty() && stop > limit) {
                        finishLine(runStart + b, false);
                        startLine(left);
                        SelectObject(dc, fonts_.For(run.format, ppi, zoom));
                        std::tie(stop, kind) = nextStop(left);
                    }
                    Piece tab{pi, ri, b, e, runStart + b, line.width, stop - line.width};
                    tab.tab = true;
                    line.pieces.push_back(tab);
                    measure(run.format);
                    line.width = stop;
                    // An earlier stretch can simply be dropped, as Realign has put it in place
                    // after each of its words. The new one refers to its tab by index, because
                    // adding pieces can move the vector's storage.
                    aligned.reset();
                    if (kind != kTabLeft) aligned = AlignedStretch{line.pieces.size() - 1, stop, kind};
                    continue;
                }
                size_t visible = e;
                while (visible > b && run.text[visible - 1] == ' ') --visible;
                // Wrapping is decided on the ink alone, so spaces after a word may run past the
                // limit without pushing the word to the next line.
                const int inkWidth = TextWidth(dc, run.text.data() + b, visible - b);
                // The least width at which no single word overflows, taken with the larger of the
                // two left edges because a word may land on a first or a later line.
                minWidth_ = std::max(minWidth_, std::max(left, firstLeft) + inkWidth +
                                                    Scale(p.rightIndent, ppi, zoom, 1440));
                // The width before the word's decimal point while a decimal
                // stop waits for one; -1 for none.
                int wordPoint = -1;
                if (aligned && aligned->kind == kTabDecimal && aligned->point < 0) {
                    // Finding nothing gives npos, which is never below visible. A point in a later
                    // word of the run is ignored too.
                    const size_t dot = run.text.find(metrics.decimalPoint, b);
                    if (dot < visible) wordPoint = TextWidth(dc, run.text.data() + b, dot - b);
                }
                // The stretch's decimal point with the word added, from where
                // the stretch starts.
                auto pointWith = [&](int from) {
                    // A point already found wins, so only the first one in a stretch counts.
                    // Otherwise it is the width laid so far plus the part of this word before its
                    // point.
                    return aligned->point >= 0 ? aligned->point : wordPoint >= 0 ? line.width - from + wordPoint : -1;
                };
                int end = line.width + inkWidth;
                if (aligned) {
                    const Piece& tab = line.pieces[aligned->tab];
                    const int from = tab.x + tab.width, width = line.width - from + inkWidth;
                    // Asks where the line would end after the stretch has moved back. With a tab
                    // at 50, a right stop at 200 and a limit of 220, a word 60 wide ends at 200
                    // and fits, though unshifted it would reach 260.
                    end = StretchStart(*aligned, tab.x, width, pointWith(from)) + width;
                }
                if (!line.pieces.empty() && end > limit) {
                    finishLine(runStart + b, false);
                    // Starting a line also ends the stretch, so the word goes to the plain left
                    // edge. A word too wide for an empty line is not split but runs over the
                    // limit.
                    startLine(left);
                    SelectObject(dc, fonts_.For(run.format, ppi, zoom));
                }
                const int width = TextWidth(dc, run.text.data() + b, e - b);
                // A justified line keeps its words apart: the room left goes
                // between them.
                if (p.alignment != kJustified && !line.pieces.empty() && !line.pieces.back().tab &&
                    line.pieces.back().paragraph == pi &&
                    line.pieces.back().run == ri && line.pieces.back().end == b) {
                    // A word that directly follows the last piece in the same run extends it, so
                    // that the text is drawn with a single call.
                    line.pieces.back().end = e;
                    line.pieces.back().width += width;
                } else {
                    line.pieces.push_back(Piece{pi, ri, b, e, runStart + b, line.width, width});
                    // A taller font raises the ascent of the whole line, which moves the shared
                    // baseline down for the pieces already on it.
                    measure(run.format);
                }
                if (aligned) {
                    const Piece& tab = line.pieces[aligned->tab];
                    // Must come before the line's width grows, since pointWith takes that width as
                    // the place where this word starts.
                    aligned->point = pointWith(tab.x + tab.width);
                    // A token of spaces alone adds to the spaces already ending the stretch; a
                    // real word turns those into inner spaces and counts only its own.
                    aligned->trailing = visible == b ? aligned->trailing + width : width - inkWidth;
                }
                line.width += width;
                // Run after each word, so that the width the next word is tested against is
                // already the moved one.
                if (aligned) Realign(line, *aligned);
            }
            runStart += run.text.size();
        }
        finishLine(paragraphStart, true);
        paragraphStart += p.Length() + 1;
    }
    SelectObject(dc, oldFont);
}

// Spreads the room a line leaves at the wrapping width over the spaces
// between its words, after its last tab (what stands before a tab keeps its
// stop). The spaces ending the line do not count.
void TextLayout::Justify(HDC dc, const TextDocument& document, Line& line, int limit) {
    size_t first = 0;
    for (size_t i = 0; i < line.pieces.size(); ++i)
        if (line.pieces[i].tab) first = i + 1;
    // Nothing follows the last tab, so there are no words to spread.
    if (first >= line.pieces.size()) return;
    const Piece& end = line.pieces.back();
    const std::string& endText = RunOf(document, end)->text;
    size_t visible = end.end;
    while (visible > end.begin && endText[visible - 1] == ' ') --visible;
    const int inkRight = end.x + PrefixWidth(dc, document, end, visible - end.begin);
    std::vector<size_t> gaps;   // pieces that follow a space
    for (size_t i = first + 1; i < line.pieces.size(); ++i) {
        const Piece& before = line.pieces[i - 1];
        // A piece that begins in mid-word, where only the run changes, follows no space and so
        // opens no gap.
        if (before.end > before.begin && RunOf(document, before)->text[before.end - 1] == ' ') gaps.push_back(i);
    }
    const int room = limit - inkRight;
    if (gaps.empty() || room <= 0) return;
    size_t g = 0;
    int shift = 0;
    for (size_t i = first + 1; i < line.pieces.size(); ++i) {
        if (g < gaps.size() && gaps[g] == i) {
            ++g;
            // Computed from the whole room each time, so rounding does not add up: 10 pixels over
            // three gaps give shifts of 3, 6 and 10, and the last word ends exactly at the limit.
            shift = static_cast<int>(int64_t{room} * static_cast<int64_t>(g) / static_cast<int64_t>(gaps.size()));
        }
        // Only x changes and not the widths, so the added room lies between pieces and belongs to
        // none of them.
        line.pieces[i].x += shift;
    }
    line.width += shift;
}

// Turned down, x runs down the box and y from its right edge to the left. In a box at 0, 0 that is
// 50 wide and 200 high, the point (10, 5) lands on (45, 10); turned up, it lands on (5, 190).
POINT TextLayout::ToBox(const Box& box, int x, int y) const {
    switch (Turned()) {
    case Turn::Down: return POINT{box.left + box.width - y, box.top + x};
    case Turn::Up: return POINT{box.left + y, box.top + box.height - x};
    default: return POINT{box.left + x, box.top + y};
    }
}

// The reverse for pixels rather than edges, hence the 1 taken off: in a box 50 wide at 0, the
// rightmost pixel 49 gives y = 0 when turned down.
POINT TextLayout::FromBox(const Box& box, int x, int y) const {
    switch (Turned()) {
    case Turn::Down: return POINT{y - box.top, box.left + box.width - 1 - x};
    case Turn::Up: return POINT{box.top + box.height - 1 - y, x - box.left};
    default: return POINT{x - box.left, y - box.top};
    }
}

RECT TextLayout::ToBox(const Box& box, const RECT& r) const {
    // Turning swaps which corner is the left or top one, so the sides are sorted again; InvertRect
    // needs them in order.
    const POINT a = ToBox(box, r.left, r.top), b = ToBox(box, r.right, r.bottom);
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

int TextLayout::Width() const {
    int w = 0;
    for (const Line& l : lines_) w = std::max(w, l.width);
    return w;
}

int TextLayout::Height() const { return lines_.empty() ? 0 : lines_.back().top + lines_.back().height; }

int TextLayout::PrefixWidth(HDC dc, const TextDocument& document, const Piece& piece, size_t count) {
    // A tab has no text to measure: it counts in full or not at all.
    if (piece.tab) return count ? piece.width : 0;
    const Run* run = RunOf(document, piece);
    HGDIOBJ old = SelectObject(dc, fonts_.For(run->format, metrics_.pixelsPerInch, metrics_.zoom));
    const int w = TextWidth(dc, run->text.data() + piece.begin, count);
    SelectObject(dc, old);
    return w;
}

void TextLayout::Draw(HDC dc, const TextDocument& document, const Box& box, size_t selStart, size_t selEnd) {
    const Turn turn = Turned();
    const int escapement = turn == Turn::Down ? 2700 : turn == Turn::Up ? 900 : 0;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    const COLORREF oldColour = GetTextColor(dc);
    HGDIOBJ oldFont = nullptr;
    for (const Line& line : lines_) {
        for (const Piece& piece : line.pieces) {
            if (piece.tab) continue;
            const Run* run = RunOf(document, piece);
            HGDIOBJ previous =
                SelectObject(dc, fonts_.For(run->format, metrics_.pixelsPerInch, metrics_.zoom, escapement));
            // Only the first font replaced belongs to the caller; the later ones are this layout's
            // own. It stays null when there was no text to draw.
            if (!oldFont) oldFont = previous;
            SetTextColor(dc, run->format.colour);
            // The point lies on the baseline, matching TA_BASELINE, so runs of different sizes on
            // a line stand on one level.
            const POINT at = ToBox(box, piece.x, line.top + line.ascent);
            TextOutA(dc, at.x, at.y, run->text.data() + piece.begin, static_cast<int>(piece.end - piece.begin));
        }
    }
    if (oldFont) SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
    SetTextAlign(dc, oldAlign);
    SetBkMode(dc, oldMode);
    // The highlight comes after the text because it inverts the pixels already drawn.
    if (selStart >= selEnd) return;
    for (const Line& line : lines_) {
        for (const Piece& piece : line.pieces) {
            const size_t length = piece.end - piece.begin;
            // Clamping gives offsets inside the piece: a selection of 12 to 20 over a piece at 10
            // with 5 characters covers 2 to 5. A piece outside the selection gets equal offsets
            // and is skipped.
            const size_t from = std::clamp(selStart, piece.position, piece.position + length) - piece.position;
            const size_t to = std::clamp(selEnd, piece.position, piece.position + length) - piece.position;
            if (from >= to) continue;
            const RECT r = ToBox(box, RECT{piece.x + PrefixWidth(dc, document, piece, from), line.top,
                                           piece.x + PrefixWidth(dc, document, piece, to), line.top + line.height});
            InvertRect(dc, &r);
        }
    }
}

// Takes x and y in layout coordinates, so a point in a turned box has to go through FromBox first.
// A y above the text picks the first line and one below it the last.
size_t TextLayout::HitTest(HDC dc, const TextDocument& document, int x, int y) {
    if (lines_.empty()) return 0;
    size_t li = 0;
    while (li + 1 < lines_.size() && y >= lines_[li].top + lines_[li].height) ++li;
    const Line& line = lines_[li];
    for (const Piece& piece : line.pieces) {
        if (x >= piece.x + piece.width) continue;
        // Reached for a point left of the line or in the room that justifying put between two
        // pieces.
        if (x < piece.x) return piece.position;
        int before = 0;
        for (size_t k = 1; k <= piece.end - piece.begin; ++k) {
            const int w = PrefixWidth(dc, document, piece, k);
            // The middle of a character decides: one that spans 10 to 20 gives the position before
            // it at 14 and the one after it at 15.
            if (x - piece.x < (before + w) / 2) return piece.position + k - 1;
            before = w;
        }
        return piece.position + (piece.end - piece.begin);
    }
    return line.end;
}

size_t TextLayout::LineOf(size_t position) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (position <= lines_[i].end) return i;
    return lines_.empty() ? 0 : lines_.size() - 1;
}

int TextLayout::XOf(HDC dc, const TextDocument& document, size_t position) {
    if (lines_.empty()) return 0;
    const Line& line = lines_[LineOf(position)];
    for (const Piece& piece : line.pieces)
        if (position >= piece.position && position <= piece.position + (piece.end - piece.begin))
            return piece.x + PrefixWidth(dc, document, piece, position - piece.position);
    return line.pieces.empty() ? line.left : line.width;
}

}  // namespace rtext
