/*
 * Turns a stream of form records into objects on a layout's root panel. FormFromFormInfo looks for
 * a layout already carrying the form's name, and otherwise makes one and pulls records through
 * FormInfoReader, which refills its buffer from the source function as needed. The record handlers
 * share one Builder: paragraph records set the line's top, x and tab stops, font records set the
 * face list, field and text records create objects at x and move it right. Order matters: a text
 * uses the fonts and stops delivered before it. The current view takes the new layout when it
 * shows the same document.
 */
#include "fields/form_from_info.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "document_records.h"
#include "field_info.h"
#include "fields/field_objects.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "measurements.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "qengine.h"
#include "view_context.h"

namespace views {

namespace {

constexpr int32_t kLineHeight = 5000;
constexpr int32_t kTextExtra = 2000;
constexpr int32_t kHalfInch = 720 * kUnitsPerTwip;
constexpr int kPrefFormFill = 335;
constexpr uint32_t kDefaultFormFill = 0xC0C0C0;
constexpr uint16_t kRootFromFormInfo = 256;
constexpr uint16_t kStyleBits = 0x0F;
constexpr int32_t kTextHeightTwips = 200;
// Bytes before the tab stops, 18 in all: the record head, the alignment, five 16-bit words of
// which TakeLine reads the third (right margin) and the fifth (origin), and the stop count.
constexpr size_t kParagraphHead = 4 + 2 + 10 + 2;
// The font number, style and colour code are the bytes at 4, 5 and 6; the text itself starts at
// 10.
constexpr size_t kTextHead = 10;

uint16_t RecordU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The current line: its alignment and tab stops (layout units).
struct Line {
    uint16_t alignment = 0;
    std::vector<int32_t> stops;
};

// Where the build stands: the content rectangle, the position and line.
struct Builder {
    LayoutRecord* layout = nullptr;
    DocumentRecord* document = nullptr;
    const TableRecord* table = nullptr;
    LRect content;
    // Left edge of the next object; a paragraph record puts it back to the content's left edge.
    int32_t x = 0;
    int32_t top = 0;
    bool lineSeen = false;
    Line line;
    // Indexed by the font number of a text record.
    std::vector<std::string> faces;
};

// A line record: its alignment and stops; false when it would start below
// the content.
bool TakeLine(Builder& b, const std::vector<uint8_t>& r) {
    if (r.size() < kParagraphHead) return true;
    if (b.lineSeen) {
        // The new line would run from top + 5000 to top + 10000, hence two heights: with top at 0
        // the content must reach at least 10000. The first line skips this test and stays at the
        // content's top.
        if (b.top + 2 * kLineHeight > b.content.bottom) return false;
        b.top += kLineHeight;
    }
    b.lineSeen = true;
    b.x = b.content.left;
    b.line.alignment = RecordU16(r.data() + 4);
    const int32_t rightMargin = RecordU16(r.data() + 6 + 2 * 2), origin = RecordU16(r.data() + 6 + 4 * 2);
    const uint16_t n = RecordU16(r.data() + 16);
    b.line.stops.clear();
    // Stops count from the origin, in twips: a stop of 2880 with an origin of 1440 lands 1440
    // twips right of the content's left edge. The second condition drops stops that a too large
    // count would read past the record's end.
    for (uint16_t i = 0; i < n && kParagraphHead + 2u * (i + 1u) <= r.size(); ++i)
        b.line.stops.push_back(b.content.left + (RecordU16(r.data() + kParagraphHead + 2 * i) - origin) * kUnitsPerTwip);
    // The right margin acts as one more stop, so a tab after the last real stop can still reach
    // it.
    b.line.stops.push_back(b.content.left + (rightMargin - origin) * kUnitsPerTwip);
    // FormInfoNextStop takes the first stop beyond x, which is the nearest one only in ascending
    // order.
    std::sort(b.line.stops.begin(), b.line.stops.end());
    return true;
}

void TakeFonts(Builder& b, const std::vector<uint8_t>& r) {
    if (r.size() < 6) return;
    const uint16_t n = RecordU16(r.data() + 4);
    // A later font record replaces the whole list rather than adding to it.
    b.faces.clear();
    for (uint16_t i = 0; i < n && 6 + kFormInfoFontEntry * (i + 1u) <= r.size(); ++i) {
        const char* name = reinterpret_cast<const char*>(r.data() + 6 + kFormInfoFontEntry * i + 2);
        // The length is bounded by the entry, so a name filling it needs no terminating zero.
        b.faces.emplace_back(name, strnlen(name, kFormInfoFontEntry - 2));
    }
}

// The document's field of an engine field number of the main table.
uint32_t FieldOfNumber(const TableRecord* t, uint16_t number) {
    if (!t || !t->fields) return kNoFieldId;
    for (uint16_t i = 0; i < t->fieldCount; ++i)
        if (t->fields[i].engineFieldNumber == number) return MakeFieldId(t->tableId, static_cast<uint16_t>(i + 1));
    // Without a matching engine number, the number is taken as a zero-based position: 3 gives the
    // table's fourth field, as field ids count from 1. Beyond the last field there is none.
    return number < t->fieldCount ? MakeFieldId(t->tableId, static_cast<uint16_t>(number + 1)) : kNoFieldId;
}

void Place(Builder& b, ObjSlot* t) {
    // A template the layout refuses still holds what OM_CREATE made for it, so it is destroyed
    // here.
    if (!ObjCreateFromTemplate(b.layout, t, 0, PartRef{kPartPanel, b.layout->root})) ObjSend(t, OM_DESTROY);
}

void TakeField(Builder& b, const std::vector<uint8_t>& r, bool lastOnLine) {
    if (r.size() < 6) return;
    const uint32_t field = FieldOfNumber(b.table, RecordU16(r.data() + 4));
    if (field == kNoFieldId) return;
    const int32_t right = lastOnLine ? b.content.right : FormInfoNextStop(b.line.stops, b.x, b.content.left, b.content.right);
    // At least one twip wide, even when x already stands at the content's right edge and the next
    // stop gives no room.
    const LRect rect{b.x, b.top, std::max(right, b.x + kUnitsPerTwip), b.top + kLineHeight};
    schema::FieldInfo info{};
    schema::FldGetInfo(b.document, field, &info);
    ObjSlot t;
    bool made = false;
    if ((info.type & 0xFFFF) == fields::kTypePicture && ObjTypeRegistered(kObjPictPlus)) {
        PictPlusCreateParams p;
        p.base.rect = rect;
        p.field = field;
        ObjInitSlot(&t);
        ObjGetProc(kObjPictPlus, &t);
        made = ObjSend(&t, OM_CREATE, 1, reinterpret_cast<LPARAM>(&p)) != 0;
    } else {
        FldCreateParams p;
        p.base.rect = rect;
        p.field = field;
        p.flags = 0;
        p.noLabel = true;
        FldInitTemplate(&t);
        made = ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p)) != 0;
    }
    if (!made) return;
    // The box from x to the stop is set again after OM_CREATE, so the field keeps it whatever size
    // creation chose.
    t.rect = rect;
    t.style.lineColour = kColourNone;
    Place(b, &t);
    b.x = rect.right;
}

// The width of a text in layout units in a face at the text height.
int32_t TextWidth(const std::string& text, const char* face, uint16_t style) {
    HDC dc = GetDC(nullptr);
    // Without a screen context the width is estimated at 6 points a character.
    if (!dc) return static_cast<int32_t>(text.size()) * kUnitsPerPoint * 6;
    const int dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
    // A negative height asks GDI for character height without internal leading; at 96 dpi, 200
    // twips give 13 pixels.
    HFONT font = CreateFontA(-(kTextHeightTwips * dpi / kTwipsPerInch), 0, 0, 0, (style & 1) ? FW_BOLD : FW_NORMAL,
                             (style & 2) != 0, (style & 4) != 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face ? face : "");
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (font) {
        // The font must be out of the context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
    return static_cast<int32_t>(int64_t{size.cx} * kUnitsPerInch / dpi);
}

void TakeText(Builder& b, const std::vector<uint8_t>& r) {
    if (r.size() <= kTextHead) return;
    const uint8_t fontNumber = r[4], style = r[5], colour = r[6];
    const char* start = reinterpret_cast<const char*>(r.data() + kTextHead);
    // The text ends at its first zero byte or, lacking one, at the record's end.
    const std::string text(start, strnlen(start, r.size() - kTextHead));
    if (text.empty()) return;
    const char* faceName = fontNumber < b.faces.size() ? b.faces[fontNumber].c_str() : nullptr;
    const int face = faceName && *faceName ? FontMatchFace(faceName, 0, 0) : FontDefaultFace();
    size_t from = 0;
    // Each stretch between tabs becomes a text object of its own. "A\tB" puts A at x and B at the
    // first stop beyond A's right edge; an empty stretch makes no object, but its tab still moves
    // x.
    for (;;) {
        const size_t tab = text.find('\t', from);
        const std::string piece = text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        if (!piece.empty()) {
            const int32_t width = TextWidth(piece, FontFaceName(face), style & kStyleBits) + kTextExtra;
            ObjSlot t;
            ObjInitSlot(&t);
            ObjGetProc(kObjText, &t);
            ObjCreateParams p;
            p.rect = LRect{b.x, b.top, b.x + width, b.top + kLineHeight};
            p.text = piece.c_str();
            if (ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p))) {
                t.rect = p.rect;
                t.style.lineColour = kColourNone;
                t.style.fillColour = kColourNone;
                t.style.textColour = FormInfoColour(colour);
                t.font.face = static_cast<uint16_t>(face);
                t.font.height = kTextHeightTwips;
                // The weight sits from bit 7 up, 7 for bold and 4 for normal, while style bits 2,
                // 4 and 8 keep their places: bold italic (3) gives 896 + 2 = 898.
                t.font.style = static_cast<uint16_t>(((style & 1) ? 7u << 7 : 4u << 7) | ((style >> 1) & 0x7u) << 1);
                Place(b, &t);
                b.x = p.rect.right;
            }
        }
        if (tab == std::string::npos) break;
        b.x = FormInfoNextStop(b.line.stops, b.x, b.content.left, b.content.right);
        from = tab + 1;
    }
}

const TableRecord* MainTableOf(const DocumentRecord* d) {
    return d && d->tableCount && d->tables ? d->tables[0] : nullptr;
}

HGLOBAL CreateFormLayout(DocumentRecord* document, const char* name) {
    HGLOBAL h = LayoutCreate(document, kKindForm, nullptr);
    auto* l = h ? static_cast<LayoutRecord*>(GlobalLock(h)) : nullptr;
    if (!l) return h;
    l->kind |= kKindFormLike;
    l->pageCount = 1;
    if (l->root) {
        l->root->attributes |= kRootFromFormInfo;
        l->root->style.fillColour = static_cast<uint32_t>(app::GetPreference(kPrefFormFill, kDefaultFormFill));
    }
    std::snprintf(l->formName, sizeof l->formName, "%s", name);
    std::snprintf(l->name, sizeof l->name, "%s", name);
    GlobalUnlock(h);
    return h;
}

}  // namespace

int EngineFormInfo(TableHandle* table, const char* name, FormInfoBlock* block) {
    return XGetFormInfo(table, reinterpret_cast<SlotWord>(name), reinterpret_cast<SlotWord>(block));
}

FormInfoReader::FormInfoReader(TableHandle* table, std::string name, FormInfoSource source)
    : table_(table), name_(std::move(name)), source_(source), buffer_(kFormInfoBufferSize) {
    // The block points into this reader's own buffer, so a copied reader would have the source
    // write into the other one's.
    block_.buffer = buffer_.data();
    block_.size = kFormInfoBufferSize;
}

FormInfoReader::~FormInfoReader() { Close(); }

bool FormInfoReader::Refill() {
    if (ended_ || !source_ || !(first_ || (block_.flags & kFormInfoMore))) return false;
    // Cleared before the call, so that Close also notifies a source whose first call failed.
    first_ = false;
    // Zeroed so that a source that sets no count delivers no records, not the previous number.
    block_.records = 0;
    if (source_(table_, name_.c_str(), &block_) != 0) {
        ended_ = true;
        return false;
    }
    at_ = 0;
    left_ = block_.records;
    return left_ > 0;
}

bool FormInfoReader::Next(std::vector<uint8_t>* record) {
    if (ended_) return false;
    if (left_ == 0 && !Refill()) return false;
    const uint32_t size = std::min(block_.size, kFormInfoBufferSize);
    // A record's head is its type and then its length, 16 bits each; the length includes the head.
    // A head that does not fit counts as length 0 and ends the reading below.
    const uint16_t length = at_ + 4 <= size ? RecordU16(buffer_.data() + at_ + 2) : 0;
    if (length < 4 || at_ + length > size) {
        // A damaged buffer: nothing past this point is trusted.
        ended_ = true;
        return false;
    }
    // Copied out because the next refill reuses the buffer while the caller may still hold this
    // record.
    record->assign(buffer_.begin() + at_, buffer_.begin() + at_ + length);
    at_ += length;
    --left_;
    return true;
}

void FormInfoReader::Close() {
    if (!open_) return;
    open_ = false;
    if (first_ || !source_) return;  // the driver never started
    block_.flags |= kFormInfoClose;
    source_(table_, name_.c_str(), &block_);
}

uint32_t FormInfoColour(uint8_t code) {
    switch (code) {
        case 1: case 6: return 0xFFFFFF;
        case 2: case 5: return 0x0000FF;
        case 3: return 0x00FF00;
        case 4: case 7: return 0xFF0000;
        case 14: case 15: return 0xC0C0C0;
        // Codes not listed, 0 among them, give black.
        default: return 0x000000;
    }
}

int32_t FormInfoNextStop(const std::vector<int32_t>& stops, int32_t x, int32_t left, int32_t right) {
    for (int32_t s : stops)
        if (s > x) return std::min(s, right);
    // An x exactly on a half-inch mark moves on to the following one; 0.7 inch from the left goes
    // to 1 inch.
    const int32_t next = left + ((x - left) / kHalfInch + 1) * kHalfInch;
    return next < right ? next : right;
}

HGLOBAL FormFromFormInfo(DocumentRecord* document, const char* name, FormInfoSource source) {
    if (!document || !name) return nullptr;
    // A form found by name is returned as it stands: no records are read and the view is not
    // touched.
    if (HGLOBAL found = LayoutFindByFormName(document, name)) return found;
    HGLOBAL h = CreateFormLayout(document, name);
    auto* l = h ? static_cast<LayoutRecord*>(GlobalLock(h)) : nullptr;
    if (!l) return h;
    Builder b;
    b.layout = l;
    b.document = document;
    b.table = MainTableOf(document);
    b.content = l->content;
    b.x = b.content.left;
    b.top = b.content.top;
    // Before any line the stops are every half inch: a form of fields alone
    // puts them side by side, the last running to the content's edge.
    b.line.stops.clear();
    FormInfoReader reader(b.table ? b.table->engineTable : nullptr, name, source);
    // Records are read ahead by one: a field runs to the content's edge when
    // a line or nothing follows it.
    std::vector<uint8_t> record, next;
    bool have = reader.Next(&record);
    while (have) {
        const bool more = reader.Next(&next);
        const uint16_t type = RecordU16(record.data());
        // Next yields records of at least 4 bytes, so the type can be read. A font or text record
        // after a field does not end the line, and the field then stops at the next tab stop.
        const bool lastOnLine = !more || RecordU16(next.data()) == kFormInfoParagraph;
        // Once a line no longer fits, the remaining records are dropped and the form keeps what
        // was placed so far.
        if (type == kFormInfoParagraph && !TakeLine(b, record)) break;
        if (type == kFormInfoFonts) TakeFonts(b, record);
        if (type == kFormInfoField) TakeField(b, record, lastOnLine);
        if (type == kFormInfoText) TakeText(b, record);
        std::swap(record, next);
        have = more;
    }
    reader.Close();
    l->modified |= 1;
    // The pointer l, which the builder holds too, must not be used from here on; the view gets the
    // handle.
    GlobalUnlock(h);
    // The current view shows the new form.
    app::CurrentViewContext& c = app::CurrentView();
    if (auto* v = static_cast<ViewInstance*>(c.view); v && v->document == document) {
        v->layout = h;
        // Read before the release, since c refers to the shared current context that the release
        // may change. Making the pane current again then picks up the view with its new layout.
        HWND pane = c.window;
        app::ViewReleaseCurrent();
        app::ViewMakeCurrent(pane);
        if (pane) InvalidateRect(pane, nullptr, TRUE);
    }
    return h;
}

}  // namespace views
