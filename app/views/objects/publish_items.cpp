/*
 * Collects the text items of a page in one process-wide Collection and writes them out as plain
 * text or as an HTML table. PublishAddItem keeps the items sorted in reading order and, in HTML
 * mode, enters their edges into two coordinate tables that form the grid. The writers only read
 * the collection, so a page is filled first, then written, then dropped with PublishResetPage. The
 * colour table and the tolerance outlive that reset.
 */
#include "objects/publish_items.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "layout/units.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"

namespace views {
namespace {

constexpr int32_t kDefaultRowTolerance = 25;
constexpr size_t kMaxColours = 256;
constexpr int32_t kTwipsPerPoint = 20;

// State shared by the whole publishing run. Both x and y stay in ascending order, and neighbouring
// entries lie further apart than the tolerance in force when they were entered.
struct Collection {
    std::vector<PublishItem> items;
    std::vector<int32_t> x, y;
    std::vector<uint32_t> colours;
    int32_t tolerance = kDefaultRowTolerance;
};

Collection& Pages() {
    static Collection c;
    return c;
}

// The difference is taken in 64 bits so that far-apart coordinates cannot overflow. The limit is
// inclusive: at tolerance 25, 100 and 125 are near, 100 and 126 are not.
bool Near(int32_t a, int32_t b) { return std::abs(int64_t{a} - b) <= Pages().tolerance; }

// Reading order: a clearly higher item first, on one line the left one.
bool ComesBefore(const PublishItem& a, const PublishItem& b) {
    if (!Near(a.rect.top, b.rect.top)) return a.rect.top < b.rect.top;
    return a.rect.left < b.rect.left;
}

// A coordinate joins the table unless one within the tolerance is there.
void EnterEdge(std::vector<int32_t>* table, int32_t v) {
    for (size_t i = 0; i < table->size(); ++i) {
        if (Near((*table)[i], v)) return;
        // The first larger entry marks the place that keeps the order. With {0, 100} and tolerance
        // 25, 60 goes in before 100, while 110 is absorbed by 100 and adds nothing.
        if ((*table)[i] > v) {
            table->insert(table->begin() + static_cast<std::ptrdiff_t>(i), v);
            return;
        }
    }
    table->push_back(v);
}

// The first coordinate from `from` on within the tolerance of v.
int GridIndex(const std::vector<int32_t>& table, int32_t v, int from) {
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < table.size(); ++i)
        if (Near(table[i], v)) return static_cast<int>(i);
    // No match gives the start index back, which looks like a hit, so a caller that cares must
    // compare the coordinate again.
    return from;
}

// Twips at the current scale to twips at 100 %.
int32_t ToSixteenths(int32_t length) {
    const auto s = static_cast<int32_t>(ObjCurrentScale());
    // Adding half the divisor rounds to nearest. A scale of 16 is 100 %: a length of 480 at scale
    // 32 gives 240. The scale must not be 0.
    return (length * 16 + s / 2) / s;
}

int FontSizeNumber(int32_t heightTwips) {
    // The division drops part points: at 100 %, 240 twips are 12 points and give size 3, while 239
    // twips are 11 points and give size 2.
    const int32_t points = ToSixteenths(heightTwips) / kTwipsPerPoint;
    if (points >= 401) return 7;
    if (points < 9) return 1;
    if (points < 12) return 2;
    if (points < 15) return 3;
    if (points < 18) return 4;
    if (points < 27) return 5;
    return 6;
}

}  // namespace

int32_t PublishRowTolerance() { return Pages().tolerance; }
void PublishSetRowTolerance(int32_t twips) { Pages().tolerance = twips; }

bool PublishSkipsObject(const ObjSlot* s) {
    const ViewInstance* v = ObjCurrentView();
    // Both mode bits are masked together, so the test holds only with the data bit set and the
    // design bit clear.
    const bool dataOutsideDesign = v && (v->mode & (kViewModeData | kViewModeDesign)) == kViewModeData;
    return s && (s->flags32 & kObjHiddenInData) && dataOutsideDesign;
}

void PublishAddItem(PublishItem item, bool html) {
    Collection& c = Pages();
    if (html) {
        EnterEdge(&c.x, item.rect.left);
        EnterEdge(&c.x, item.rect.right);
        EnterEdge(&c.y, item.rect.top);
        EnterEdge(&c.y, item.rect.bottom);
    }
    // After the last item, from the tail, that comes before it.
    auto at = c.items.end();
    while (at != c.items.begin() && !ComesBefore(*(at - 1), item)) --at;
    // Searching from the tail keeps the work small when objects arrive nearly in order. An item at
    // the same position as an existing one goes in front of it. The insertion can invalidate
    // iterators and element references taken from PublishItems.
    c.items.insert(at, std::move(item));
}

// The slot must not be null. The rectangle is shifted by the current draw offset while still in
// layout units, and only then converted to window units; without a current view the origin counts
// as 0, 0.
PublishItem PublishItemOf(ObjSlot* s) {
    LRect r{};
    ObjSend(s, OM_GETRECT, 0x20, reinterpret_cast<LPARAM>(&r));
    // Where the walk draws the object for this record (its row or page).
    const POINT at = ObjDrawing().offset;
    r.left += at.x, r.right += at.x, r.top += at.y, r.bottom += at.y;
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    PublishItem item;
    item.rect = ViewLayoutToWindowRect(r, v ? v->origin : none, ObjCurrentScale());
    item.fontHeight = s->font.height;
    item.face = static_cast<int16_t>(s->font.face);
    item.style = s->font.style;
    item.textColour = s->style.textColour;
    return item;
}

FormattedTextPublisher& FormattedPublisher() {
    static FormattedTextPublisher publisher = nullptr;
    return publisher;
}

void PublishInstallFormattedText(FormattedTextPublisher publisher) { FormattedPublisher() = publisher; }

int PublishAddFormattedText(ObjSlot* slot, std::string_view value, bool html) {
    return FormattedPublisher() ? FormattedPublisher()(slot, value, html) : 0;
}

int PublishAddTextItem(ObjSlot* s, const char* text, bool html) {
    if (!s || PublishSkipsObject(s)) return 0;
    PublishItem item = PublishItemOf(s);
    // A null text still makes an item, with an empty string, and counts as added.
    item.text = text ? text : "";
    PublishAddItem(std::move(item), html);
    return 1;
}

const std::vector<PublishItem>& PublishItems() { return Pages().items; }
const std::vector<int32_t>& PublishGridX() { return Pages().x; }
const std::vector<int32_t>& PublishGridY() { return Pages().y; }

void PublishResetPage(bool clearGrid) {
    Collection& c = Pages();
    c.items.clear();
    // Keeping the grid lets the edges of the next page join the coordinates already entered.
    if (clearGrid) c.x.clear(), c.y.clear();
}

int PublishColourNumber(uint32_t colour) {
    std::vector<uint32_t>& table = Pages().colours;
    const auto it = std::find(table.begin(), table.end(), colour);
    // Numbers are the position plus one, which leaves 0 free to mean that the table is full. They
    // stay valid until PublishResetColours, since colours are only appended.
    if (it != table.end()) return static_cast<int>(it - table.begin()) + 1;
    if (table.size() >= kMaxColours) return 0;
    table.push_back(colour);
    return static_cast<int>(table.size());
}

void PublishResetColours() { Pages().colours.clear(); }

const std::vector<uint32_t>& PublishColours() { return Pages().colours; }

bool PublishTextPage(std::string* out) {
    const std::vector<PublishItem>& items = Pages().items;
    // The check comes before the clear, so a false result leaves the caller's string as it was.
    if (!out || items.empty()) return false;
    out->clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && items[i].rect.top != items[i - 1].rect.top) *out += "\r\n";
        *out += items[i].text;
        *out += '\t';
    }
    *out += "\r\n";
    return true;
}

void HtmlAppendText(std::string_view text, std::string* out) {
    for (const char ch : text) {
        switch (ch) {
        case '\n': *out += "<BR>"; break;
        // Dropping the carriage return makes a CR LF pair give a single <BR>.
        case '\r': break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        case '&': *out += "&amp;"; break;
        case '"': *out += "&quot;"; break;
        default:
            // Other control bytes have no meaning on a page.
            if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') *out += ch;
        }
    }
}

void HtmlWriteItemCell(const PublishItem& item, int columns, int rows, std::string* out) {
    const uint16_t align = item.style & kPublishAlignMask;
    const char* side = align == kPublishCentre ? "CENTER" : align == kPublishRight ? "RIGHT" : "LEFT";
    // The longest possible head, with two 11-character numbers, takes 70 characters, so it fits.
    char head[96];
    std::snprintf(head, sizeof head, "<TD ALIGN=%s COLSPAN=%i ROWSPAN=%i><FONT SIZE=%i>", side, columns, rows,
                  FontSizeNumber(item.fontHeight));
    *out += head;
    // The weight is held in hundreds: a stored 7 means 700 and is heavy, a stored 5 is not. The
    // closing tags below run in the reverse order of the opening ones to keep them nested.
    const bool heavy = ((item.style >> 7) & 0xF) * 100 > 500;
    if (item.style & kPublishBold) *out += "<B>";
    if (item.style & kPublishItalic) *out += "<I>";
    if (item.style & kPublishUnderline) *out += "<U>";
    if (item.style & kPublishStrike) *out += "<S>";
    if (heavy) *out += "<B>";
    HtmlAppendText(item.text, out);
    if (heavy) *out += "</B>";
    if (item.style & kPublishStrike) *out += "</S>";
    if (item.style & kPublishUnderline) *out += "</U>";
    if (item.style & kPublishItalic) *out += "</I>";
    if (item.style & kPublishBold) *out += "</B>";
    *out += "</FONT></TD>";
}

bool HtmlWritePageTable(bool border, std::string* out) {
    const Collection& c = Pages();
    if (!out || c.items.empty() || c.x.empty() || c.y.empty()) return false;
    // Grid cells already covered by a spanning item.
    std::vector<uint8_t> covered(c.x.size() * c.y.size(), 0);
    auto cell = [&](size_t column, size_t row) -> uint8_t& { return covered[row * c.x.size() + column]; };
    out->clear();
    *out += border ? "<table border>" : "<table>";
    bool first = true;
    int prevRow = 0, prevEnd = 0;
    for (const PublishItem& item : c.items) {
        const int c0 = GridIndex(c.x, item.rect.left, 0);
        // The search starts at c0, so c1 is never below it and the column span cannot be negative;
        // r1 follows r0 in the same way.
        const int c1 = GridIndex(c.x, item.rect.right, c0);
        const int r0 = GridIndex(c.y, item.rect.top, 0);
        const int r1 = GridIndex(c.y, item.rect.bottom, r0);
        // An item added without its edges (rich-text mode) has no place.
        if (static_cast<size_t>(c0) >= c.x.size() || static_cast<size_t>(r0) >= c.y.size() ||
            !Near(c.x[static_cast<size_t>(c0)], item.rect.left) || !Near(c.y[static_cast<size_t>(r0)], item.rect.top))
            continue;
        int j = 0;
        if (!first) {
            // One row tag is written for each grid row passed since the previous item. An item on
            // the same row goes on from the column where that one ended.
            for (int k = prevRow; k < r0; ++k) *out += "<TR>\r\n";
            if (prevRow == r0) j = prevEnd;
        }
        // Only uncovered columns get an empty cell, because a cell spanning down from an earlier
        // row already fills its place. With columns at 0, 1000, 2000 and 3000, a first item from
        // 1000 to 3000 gets one empty cell before it and COLSPAN=2.
        for (int k = j; k < c0; ++k)
            if (!cell(static_cast<size_t>(k), static_cast<size_t>(r0))) *out += "<TD></TD>";
        for (int row = r0; row < r1; ++row)
            for (int column = c0; column < c1; ++column) cell(static_cast<size_t>(column), static_cast<size_t>(row)) = 1;
        HtmlWriteItemCell(item, c1 - c0, r1 - r0, out);
        first = false;
        prevRow = r0;
        prevEnd = c1;
    }
    *out += "</table><br><hr>";
    return true;
}

}  // namespace views
