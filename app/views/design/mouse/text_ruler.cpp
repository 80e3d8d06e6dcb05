/*
 * Turns an edit window's paragraph indents and tab stops into ruler markers, lets the mouse drag
 * them and sends the result back. The first half is arithmetic on a TextRulerMarkers and touches
 * no window; the second keeps one shared record of the ruler being served, its edit window and the
 * markers. TextRulerLoad fills that record and has to run before painting or mouse messages do
 * anything. A press picks or adds a marker, moves change only the markers, and the release writes
 * them to the edit window and loads them again, so the ruler ends up showing what the edit window
 * holds.
 */
#include "design/mouse/text_ruler.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "app_state.h"
#include "layout/units.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"
#include "trace.h"

namespace views {

namespace {

// Where the markers lie across the ruler (from its top) and how big their
// pictures are; x is the picture's column that stands on the marker.
struct MarkerBox {
    int32_t top, width, height, hotspot;
};
// The boxes take rows 2 to 7, 8 to 13, 14 to 17 and 26 to 32, so the first-line, indent, both and
// tab pictures share no row and can't hide each other at the same x.
constexpr MarkerBox kFirstLineBox{2, 9, 6, 4};
constexpr MarkerBox kIndentBox{8, 9, 6, 4};
constexpr MarkerBox kBothBox{14, 9, 4, 4};
constexpr MarkerBox kLeftTabBox{26, 14, 7, 7}, kRightTabBox{26, 8, 7, 7}, kMiddleTabBox{26, 9, 7, 4};

// Centre and decimal stops stand on their picture's middle column.
const MarkerBox& TabBox(uint8_t kind) {
    switch (kind) {
    case kTextTabRight: return kRightTabBox;
    case kTextTabCentre:
    case kTextTabDecimal: return kMiddleTabBox;
    default: return kLeftTabBox;
    }
}

// The right and bottom edges are outside: a left tab at 300 covers columns 293 to 306.
bool Inside(const MarkerBox& b, int32_t at, int32_t x, int32_t y) {
    return x >= at - b.hotspot && x < at - b.hotspot + b.width && y >= b.top && y < b.top + b.height;
}

// Rounds halves away from zero, the same on both sides, so a hanging first line converts like an
// indented one: 5 / 2 gives 3 and -5 / 2 gives -3. The divisor must be positive.
int64_t Rounded(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

// A zero scale counts as 100 %, which also keeps it out of the divisors.
uint32_t ScaleOrDefault(uint32_t scale) { return scale ? scale : kScale100; }

// Tab positions at 100 % and in ruler pixels.
int32_t TabPixels(int32_t at100, uint32_t scale) { return static_cast<int32_t>(Rounded(int64_t{at100} * kScale100, ScaleOrDefault(scale))); }
// No dpi here, since tab stops are already pixels at 100 %. At 50 % (scale 32) 24 ruler pixels
// give 48.
int32_t TabAt100(int32_t pixels, uint32_t scale) { return static_cast<int32_t>(Rounded(int64_t{pixels} * ScaleOrDefault(scale), kScale100)); }

// A tab exactly on an indent stays visible.
void ShowTabsWithin(TextRulerMarkers& m) {
    for (TextRulerTab& t : m.tabs) t.hidden = t.at < m.leftIndent || t.at > m.rightIndent;
}

}  // namespace

int32_t TextRulerPixels(int32_t twips, uint32_t scale, int dpi) {
    return static_cast<int32_t>(Rounded(int64_t{twips} * dpi * kScale100, int64_t{kTwipsPerInch} * ScaleOrDefault(scale)));
}

int32_t TextRulerTwips(int32_t pixels, uint32_t scale, int dpi) {
    return static_cast<int32_t>(Rounded(int64_t{pixels} * kTwipsPerInch * ScaleOrDefault(scale),
                                        int64_t{std::max(dpi, 1)} * kScale100));
}

TextRulerMarkers TextRulerPlace(const TextParagraphBlock& values, const uint8_t* tabRecords, int32_t left,
                                int32_t right, uint32_t scale, int dpi) {
    TextRulerMarkers m;
    m.leftEnd = left;
    m.rightEnd = right;
    m.leftIndent = left + TextRulerPixels(values.left, scale, dpi);
    // The sum is converted in one step, so the first line is rounded once from the text area's
    // edge instead of adding two rounded lengths.
    m.firstLine = left + TextRulerPixels(values.left + values.first, scale, dpi);
    m.rightIndent = right - TextRulerPixels(values.right, scale, dpi);
    for (size_t t = 0; tabRecords && t < kTextRulerMaxTabs; ++t) {
        const uint8_t* r = tabRecords + 3 * t;
        // An empty record is only skipped; stops after it still count.
        if (!r[0]) continue;
        const int32_t at = m.leftIndent + TabPixels(r[1] | (r[2] << 8), scale);
        if (at > m.rightIndent) break;
        m.tabs.push_back(TextRulerTab{r[0], at, false});
    }
    ShowTabsWithin(m);
    return m;
}

void TextRulerMove(TextRulerMarkers& m, TextRulerPart part, size_t tab, int32_t x) {
    // The left markers stay in the text area and clear of the right one.
    const int32_t leftLimit = m.rightIndent - kTextRulerMinGap;
    switch (part) {
        case TextRulerPart::RightIndent:
            // The right end is applied last, so it wins over the gap when the left markers stand
            // close to it.
            m.rightIndent = std::min(std::max(x, std::max(m.leftIndent, m.firstLine) + kTextRulerMinGap), m.rightEnd);
            break;
        // std::clamp needs its bounds in order. With the right indent at 120 and the left end at
        // 100 the limit would be 90, so the upper bound is raised to 100 and the marker stays on
        // the end.
        case TextRulerPart::LeftIndent: m.leftIndent = std::clamp(x, m.leftEnd, std::max(m.leftEnd, leftLimit)); break;
        case TextRulerPart::FirstLine: m.firstLine = std::clamp(x, m.leftEnd, std::max(m.leftEnd, leftLimit)); break;
        case TextRulerPart::Both: {
            // Both move by one amount, as far as the one nearer the limit may.
            const int32_t least = m.leftEnd - std::min(m.leftIndent, m.firstLine);
            const int32_t most = leftLimit - std::max(m.leftIndent, m.firstLine);
            // x is where the left indent should go, and the first line follows by the same amount.
            // If the range is empty, neither moves.
            const int32_t by = least > most ? 0 : std::clamp(x - m.leftIndent, least, most);
            m.leftIndent += by;
            m.firstLine += by;
            break;
        }
        case TextRulerPart::Tab:
            // A tab may go beyond the indents, where it is hidden but still held, so dragging it
            // back shows it again.
            if (tab < m.tabs.size()) m.tabs[tab].at = std::clamp(x, m.leftEnd, m.rightEnd);
            break;
        case TextRulerPart::None: break;
    }
    ShowTabsWithin(m);
}

// The tab goes at the end of the list, unsorted, so the indexes of the others and the one returned
// stay good for a drag. Between an end and its indent it is added hidden.
int TextRulerAddTab(TextRulerMarkers& m, int32_t x) {
    if (m.tabs.size() >= kTextRulerMaxTabs || x < m.leftEnd || x > m.rightEnd) return -1;
    m.tabs.push_back(TextRulerTab{kTextTabLeft, x, false});
    ShowTabsWithin(m);
    return static_cast<int>(m.tabs.size() - 1);
}

TextParagraphBlock TextRulerValues(const TextRulerMarkers& m, uint32_t scale, int dpi) {
    TextParagraphBlock b;
    b.left = TextRulerTwips(m.leftIndent - m.leftEnd, scale, dpi);
    b.right = TextRulerTwips(m.rightEnd - m.rightIndent, scale, dpi);
    b.first = TextRulerTwips(m.firstLine - m.leftIndent, scale, dpi);
    return b;
}

void TextRulerTabRecords(const TextRulerMarkers& m, uint32_t scale, int dpi, uint8_t* records) {
    struct Stop {
        uint8_t kind;
        int32_t at;
    };
    std::vector<Stop> stops;
    // Positions are taken from the left indent as it stands now. Moving that indent leaves the
    // tabs in place on the ruler, so their recorded distances change.
    for (const TextRulerTab& t : m.tabs)
        if (!t.hidden && stops.size() < kTextRulerMaxTabs) stops.push_back(Stop{t.kind, TabAt100(t.at - m.leftIndent, scale)});
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.at < b.at; });
    const int32_t half = std::max(dpi / 2, 1);
    int32_t last = stops.empty() ? 0 : stops.back().at;
    while (stops.size() < kTextRulerMaxTabs) {
        // Goes to the next multiple strictly after the last stop: with half = 48, both 96 and 100
        // lead to 144, and an empty list starts at 48.
        last = (last / half + 1) * half;
        stops.push_back(Stop{kTextTabLeft, last});
    }
    for (size_t t = 0; t < kTextRulerMaxTabs; ++t) {
        // Limits the position to what two bytes hold, where a plain cast would wrap 65536 to 0.
        const auto at = static_cast<uint16_t>(std::clamp(stops[t].at, 0, 0xFFFF));
        records[3 * t] = stops[t].kind;
        records[3 * t + 1] = static_cast<uint8_t>(at);
        records[3 * t + 2] = static_cast<uint8_t>(at >> 8);
    }
}

TextRulerPicture TextRulerTabPicture(const TextRulerTab& tab) {
    int picture = kBitmapRulerTabLeft;
    switch (tab.kind) {
    case kTextTabRight: picture = kBitmapRulerTabRight; break;
    case kTextTabCentre: picture = kBitmapRulerTabCentre; break;
    case kTextTabDecimal: picture = kBitmapRulerTabDecimal; break;
    default: break;
    }
    return TextRulerPicture{picture, tab.at - TabBox(tab.kind).hotspot};
}

TextRulerPart TextRulerHit(const TextRulerMarkers& m, int32_t x, int32_t y, size_t* tab) {
    // Runs backwards because TextRulerPaint draws forwards: where tabs overlap, the one drawn on
    // top is the one picked.
    for (size_t t = m.tabs.size(); t-- > 0;) {
        if (m.tabs[t].hidden || !Inside(TabBox(m.tabs[t].kind), m.tabs[t].at, x, y)) continue;
        if (tab) *tab = t;
        return TextRulerPart::Tab;
    }
    if (Inside(kBothBox, m.leftIndent, x, y)) return TextRulerPart::Both;
    if (Inside(kFirstLineBox, m.firstLine, x, y)) return TextRulerPart::FirstLine;
    // Both indents use the same rows, so when they stand less than 9 pixels apart the left one is
    // picked in the overlap.
    if (Inside(kIndentBox, m.leftIndent, x, y)) return TextRulerPart::LeftIndent;
    if (Inside(kIndentBox, m.rightIndent, x, y)) return TextRulerPart::RightIndent;
    return TextRulerPart::None;
}

}  // namespace views

namespace views {

namespace {

// The values and tabs are as last read from the edit window, while the markers run ahead of them
// during a drag. There is one record for the program, so loading another ruler replaces it.
struct Served {
    HWND ruler = nullptr;
    HWND edit = nullptr;
    uint32_t scale = kScale100;
    int dpi = 96;
    TextParagraphBlock values;
    std::array<uint8_t, 3 * kTextRulerMaxTabs> tabs{};
    int32_t left = 0, right = 0;
    TextRulerMarkers markers;
    TextRulerPart dragging = TextRulerPart::None;
    size_t tab = 0;
};

Served& TheServed() {
    static Served s;
    return s;
}

bool Serving(HWND ruler) {
    const Served& s = TheServed();
    return ruler && s.ruler == ruler && s.edit && IsWindow(s.edit);
}

void DrawPicture(HDC dc, HMODULE library, int id, int32_t x, int32_t y) {
    HBITMAP bitmap = LoadBitmapA(library, MAKEINTRESOURCE(id));
    if (!bitmap) return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC before it is deleted, as GDI won't delete one that is
    // still selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// Sends the markers' values to the edit window and reads them back.
void SendToEdit(Served& s) {
    const TextParagraphBlock values = TextRulerValues(s.markers, s.scale, s.dpi);
    SendMessageA(s.edit, kTextSetIndents, 0, reinterpret_cast<LPARAM>(&values));
    uint8_t records[3 * kTextRulerMaxTabs];
    TextRulerTabRecords(s.markers, s.scale, s.dpi, records);
    SendMessageA(s.edit, kTextSetTabs, kTextTabsOfSelection, reinterpret_cast<LPARAM>(records));
    // With the edit window cleared, TextRulerLoad can't find the record unchanged and return
    // early, which would leave dragged markers standing if the edit window kept its old values.
    // The arguments go by value because that call resets this same record.
    const HWND edit = s.edit;
    s.edit = nullptr;   // loads again whatever the edit window now holds
    TextRulerLoad(s.ruler, edit, s.scale, s.dpi);
}

}  // namespace

bool TextRulerLoad(HWND ruler, HWND edit, uint32_t scale, int dpi) {
    Served& s = TheServed();
    if (!ruler || !edit || !IsWindow(edit)) {
        // Asked before the record is cleared, as the answer depends on it. A record that belongs
        // to another ruler is left alone.
        const bool was = Serving(ruler);
        if (s.ruler == ruler || !ruler) s = Served{};
        return was;
    }
    TextParagraphBlock values;
    std::array<uint8_t, 3 * kTextRulerMaxTabs> tabs{};
    SendMessageA(edit, kTextGetParagraph, 0, reinterpret_cast<LPARAM>(&values));
    SendMessageA(edit, kTextGetTabs, 0, reinterpret_cast<LPARAM>(tabs.data()));
    RECT r{};
    GetWindowRect(edit, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(ruler, &corners[0]);
    ScreenToClient(ruler, &corners[1]);
    // Compares with what was last read, not with the markers, so loading again during a drag
    // leaves the drag alone while the edit window is unchanged. Any difference rebuilds the record
    // and ends the drag.
    if (s.ruler == ruler && s.edit == edit && s.scale == scale && s.dpi == dpi && s.tabs == tabs &&
        s.left == corners[0].x && s.right == corners[1].x && s.values.left == values.left &&
        s.values.right == values.right && s.values.first == values.first)
        return false;
    s = Served{};
    s.ruler = ruler;
    s.edit = edit;
    s.scale = scale ? scale : kScale100;
    s.dpi = std::max(dpi, 1);
    s.values = values;
    s.tabs = tabs;
    s.left = corners[0].x;
    s.right = corners[1].x;
    s.markers = TextRulerPlace(values, tabs.data(), s.left, s.right, s.scale, s.dpi);
    // For tests that drive the program: where the markers stand on the ruler.
    if (app::TraceEnabled())
        app::Trace("text ruler %ld %ld %ld %ld %ld tabs %zu", static_cast<long>(s.markers.leftEnd),
                   static_cast<long>(s.markers.rightEnd), static_cast<long>(s.markers.firstLine),
                   static_cast<long>(s.markers.leftIndent), static_cast<long>(s.markers.rightIndent), s.markers.tabs.size());
    return true;
}

// Points into the shared record, so the markers seen through it change with the next load or drag.
const TextRulerMarkers* TextRulerShown(HWND ruler) { return Serving(ruler) ? &TheServed().markers : nullptr; }

HWND TextRulerEdit(HWND ruler) { return Serving(ruler) ? TheServed().edit : nullptr; }

void TextRulerPaint(HWND ruler, HDC dc) {
    const TextRulerMarkers* m = TextRulerShown(ruler);
    if (!m) return;
    HMODULE library = app::App().resources;
    DrawPicture(dc, library, kBitmapRulerLeftEnd, m->leftEnd - 6, 2);
    DrawPicture(dc, library, kBitmapRulerRightEnd, m->rightEnd, 2);
    DrawPicture(dc, library, kBitmapRulerFirstLine, m->firstLine - kFirstLineBox.hotspot, kFirstLineBox.top);
    DrawPicture(dc, library, kBitmapRulerLeftIndent, m->leftIndent - kIndentBox.hotspot, kIndentBox.top);
    DrawPicture(dc, library, kBitmapRulerBoth, m->leftIndent - kBothBox.hotspot, kBothBox.top);
    DrawPicture(dc, library, kBitmapRulerRightIndent, m->rightIndent - kIndentBox.hotspot, kIndentBox.top);
    for (const TextRulerTab& t : m->tabs) {
        if (t.hidden) continue;
        const TextRulerPicture p = TextRulerTabPicture(t);
        DrawPicture(dc, library, p.bitmap, p.left, TabBox(t.kind).top);
    }
}

bool TextRulerMouse(HWND ruler, UINT message, LPARAM lParam) {
    if (!Serving(ruler)) return false;
    Served& s = TheServed();
    // The casts keep the sign: under capture the pointer can be left of or above the ruler, and
    // 0xFFFB must read as -5, not 65531.
    const auto x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
    RECT client{};
    GetClientRect(ruler, &client);
    switch (message) {
        case WM_LBUTTONDOWN: {
            s.dragging = TextRulerHit(s.markers, x, y, &s.tab);
            // A new left tab on the lower half between the indents.
            if (s.dragging == TextRulerPart::None && y >= client.bottom / 2 && x >= s.markers.leftIndent &&
                x <= s.markers.rightIndent) {
                const int added = TextRulerAddTab(s.markers, x);
                if (added >= 0) {
                    s.dragging = TextRulerPart::Tab;
                    s.tab = static_cast<size_t>(added);
                }
            }
            if (s.dragging == TextRulerPart::None) return false;
            // Capture keeps the moves and the release coming once the pointer leaves the ruler,
            // which dragging a tab off it depends on.
            SetCapture(ruler);
            InvalidateRect(ruler, nullptr, TRUE);
            return true;
        }
        case WM_MOUSEMOVE:
            if (s.dragging == TextRulerPart::None) return false;
            // The marker goes to the pointer's column, not by the distance moved: a tab at 300
            // grabbed at 305 jumps to 305.
            TextRulerMove(s.markers, s.dragging, s.tab, x);
            InvalidateRect(ruler, nullptr, TRUE);
            return true;
        case WM_LBUTTONUP: {
            if (s.dragging == TextRulerPart::None) return false;
            TextRulerMove(s.markers, s.dragging, s.tab, x);
            // A tab let go off the ruler is gone.
            if (s.dragging == TextRulerPart::Tab && (y < client.top || y >= client.bottom) && s.tab < s.markers.tabs.size())
                s.markers.tabs.erase(s.markers.tabs.begin() + static_cast<std::ptrdiff_t>(s.tab));
            s.dragging = TextRulerPart::None;
            if (GetCapture() == ruler) ReleaseCapture();
            SendToEdit(s);
            InvalidateRect(ruler, nullptr, TRUE);
            return true;
        }
        default: return false;
    }
}

}  // namespace views
