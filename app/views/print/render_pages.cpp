/*
 * Turns the pages of the current view into publishing items and those items into RTF and plain
 * text. ViewWalkPublishPages paints each page with callbacks that send OM_HTML to the objects
 * instead of drawing them, then calls `pageDone`; a form takes the WalkFormPages branch.
 * ViewRenderAllPages is one such caller: it collects the text of each page and wraps it with
 * RtfComplete. The font list, the colour table and the walk's mode are shared static state, so one
 * rendering has to finish before another begins.
 */
#include "render_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "layout/layouts.h"
#include "message_box.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/pages_across.h"
#include "page_build.h"
#include "pane/draw_state.h"
#include "pane/fonts.h"
#include "pane/shared_drawing.h"
#include "pane/view_pane.h"
#include "pane/view_paint.h"
#include "view_context.h"

namespace views {

namespace {

constexpr uint32_t kRenderAreaFlags = 0x1001;
constexpr uint32_t kRenderRowFlags = 0x1;
constexpr WPARAM kAreaItems = 48;

// The walk's mode: HTML pages (items enter the grid) or rich text.
WPARAM& WalkMode() {
    // Static because the paint callbacks receive only an object and a frame; a walk sets it before
    // painting and returns it to 0 at the end.
    static WPARAM mode = 0;
    return mode;
}

// Each object of the walk describes itself as a publishing item.
int PublishAreaObject(uint16_t object, const PaintFrame& frame) {
    LayoutRecord* l = ObjCurrentLayout();
    if (object && l && object < l->current.capacity)
        ObjSend(&l->current.objects[object], OM_HTML, kAreaItems | WalkMode(), reinterpret_cast<LPARAM>(frame.record));
    return 1;
}
int PublishRowObject(uint16_t object, const PaintFrame& frame) {
    LayoutRecord* l = ObjCurrentLayout();
    if (object && l && object < l->current.capacity)
        ObjSend(&l->current.objects[object], OM_HTML, WalkMode(), reinterpret_cast<LPARAM>(frame.record));
    return 1;
}

void Escape(const std::string& text, std::string* out) {
    // Bytes are read unsigned so that 0xE9 passes the 0x80 test and prints as \'e9; a signed char
    // would widen to ffffffe9. Dropping \r makes a CR LF pair a single \line.
    for (unsigned char c : text) {
        if (c == '\\' || c == '{' || c == '}') {
            *out += '\\';
            *out += static_cast<char>(c);
        } else if (c == '\n') {
            *out += "\\line ";
        } else if (c == '\r') {
        } else if (c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", c);
            *out += hex;
        } else {
            *out += static_cast<char>(c);
        }
    }
}

// A face's position here is its \f number in the text already written, so during a rendering faces
// may only be appended.
std::vector<int>& FacesUsed() {
    static std::vector<int> faces;
    return faces;
}

// What painting the view moved, put back afterwards.
class ViewState {
public:
    ViewState(ViewInstance* v, LayoutRecord* l)
        : v_(v), l_(l), scale_(v->scale), options_(v->options), firstRow_(v->firstRow), across_(v->pageAcross),
          formPage_(v->currentPage) {
        origin_[0] = v->origin[0];
        origin_[1] = v->origin[1];
    }
    ~ViewState() {
        v_->scale = scale_;
        v_->options = options_;
        v_->origin[0] = origin_[0];
        v_->origin[1] = origin_[1];
        v_->firstRow = firstRow_;
        v_->pageAcross = across_;
        // The layout page is selected again only if the walk left another one current and the
        // saved number is still a page of the layout.
        if (v_->currentPage != formPage_ && formPage_ >= 1 && formPage_ <= l_->pageCount) {
            v_->currentPage = formPage_;
            LayoutSelectPage(l_, formPage_);
        }
    }
    // A copy's destructor would restore the view a second time.
    ViewState(const ViewState&) = delete;
    ViewState& operator=(const ViewState&) = delete;

private:
    ViewInstance* v_;
    LayoutRecord* l_;
    uint32_t scale_;
    uint16_t options_;
    int32_t origin_[2];
    uint16_t firstRow_, across_, formPage_;
};

FormPageShownTest& FormPageShown() {
    static FormPageShownTest test = nullptr;
    return test;
}

// A form publishes the record it shows: each page of a multi-page form
// (a single-page form is its one page), the objects of the page's panel for
// the view's current record.
int WalkFormPages(ViewInstance* v, LayoutRecord* l, bool html, int maxPages, const std::function<bool()>& pageDone) {
    const ViewState keep(v, l);
    WalkMode() = html ? kPublishHtml : 0;
    const LRect everything{-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
    // The limit applies to page numbers, not to pages shown: with maxPages 3 and page 2 refused,
    // pages 1 and 3 are walked and 2 is returned.
    const int pages = std::min<int>({std::max<int>(1, l->pageCount), maxPages, kMaxRenderedPages});
    int seen = 0;
    bool go = true;
    for (int page = 1; go && page <= pages; ++page) {
        if (l->pageCount > 1 && !FormPageIsShown(page)) continue;
        if (l->pageCount > 1) FormGotoPage(nullptr, static_cast<uint16_t>(page));
        // The items are reset before each page and after the last, so `pageDone` has to use them
        // before it returns.
        PublishResetPage(true);
        const RowPos row{1, 1, l->root->rect.left, l->root->rect.top};
        ViewPaintPanelRows(v->recordState, l->root, row, everything, 0, kRenderRowFlags, &PublishRowObject);
        ++seen;
        go = pageDone();
    }
    PublishResetPage(true);
    WalkMode() = 0;
    return seen;
}

}  // namespace

// Asked for faces 7, 3 and 7 again after a reset, it answers 0, 1 and 0.
int RtfFontNumber(int face) {
    std::vector<int>& faces = FacesUsed();
    const auto it = std::find(faces.begin(), faces.end(), face);
    if (it != faces.end()) return static_cast<int>(it - faces.begin());
    faces.push_back(face);
    return static_cast<int>(faces.size()) - 1;
}

void PublishSetFormPageTest(FormPageShownTest test) { FormPageShown() = test; }

bool FormPageIsShown(int page) { return !FormPageShown() || FormPageShown()(page); }

// 0 is also the position of the first face, so a match there looks the same as no match.
int PublishFindFace(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < FontFaceCount(); ++i)
        if (const char* face = FontFaceName(i); face && std::strcmp(face, name) == 0) return i;
    return 0;
}

void RtfWritePage(const std::vector<PublishItem>& items, bool first, std::string* out) {
    if (!first) *out += "\\page\n";
    for (const PublishItem& item : items) {
        // A rich-text frame goes out unescaped, and none of the item's own alignment, font or
        // style is added.
        if (!item.rtf.empty()) {
            *out += item.rtf;
            *out += "\r\n";
            continue;
        }
        *out += "\\pard";
        const uint16_t align = item.style & kPublishAlignMask;
        if (align == kPublishCentre) *out += "\\qc";
        else if (align == kPublishRight) *out += "\\qr";
        *out += "\\f" + std::to_string(RtfFontNumber(item.face));
        // \fs counts half points: a height of 240 gives \fs24, which is 12 points. Heights of 1 to
        // 9 divide to 0 and are raised to 1.
        if (item.fontHeight > 0) *out += "\\fs" + std::to_string(std::max(1, item.fontHeight / 10));
        // Number 0 writes no \cf; in the table made by RtfComplete it is the empty first entry.
        if (const int colour = PublishColourNumber(item.textColour)) *out += "\\cf" + std::to_string(colour);
        if (item.style & kPublishBold) *out += "\\b";
        if (item.style & kPublishItalic) *out += "\\i";
        if (item.style & kPublishUnderline) *out += "\\ul";
        if (item.style & kPublishStrike) *out += "\\strike";
        *out += ' ';
        // The space just written ends the last control word; without it a text starting with 5
        // after \b would be read as \b5.
        Escape(item.text, out);
        *out += "\\par\n";
    }
}

// Call this after the pages are written: the font and colour numbers inside `pages` refer to the
// tables as those pages filled them.
std::string RtfComplete(const std::string& pages) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl";
    const std::vector<int>& faces = FacesUsed();
    for (size_t i = 0; i < faces.size(); ++i) {
        const char* name = FontFaceName(faces[i]);
        out += "{\\f" + std::to_string(i) + "\\fnil " + std::string(name && *name ? name : "Arial") + ";}";
    }
    // \deff0 in the header names font 0, so the table gets an entry even when no item asked for a
    // font.
    if (faces.empty()) out += "{\\f0\\fnil Arial;}";
    out += "}\n{\\colortbl;";
    // The empty entry already written is colour 0, so these count from 1. As an example,
    // 0x00FF8000 becomes \red0\green128\blue255.
    for (uint32_t c : PublishColours()) {
        // Stored colours are 0x00BBGGRR.
        out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
               std::to_string((c >> 16) & 0xFF) + ";";
    }
    out += "}\n" + pages + "}\n";
    return out;
}

int ViewWalkPublishPages(bool html, int maxPages, const std::function<bool()>& pageDone) {
    auto* v = static_cast<ViewInstance*>(app::CurrentView().view);
    LayoutRecord* l = static_cast<LayoutRecord*>(app::CurrentView().layout);
    if (!v || !l || !l->root) return -1;
    if (l->kind & kKindFormLike) return WalkFormPages(v, l, html, maxPages, pageDone);
    const ViewState keep(v, l);
    WalkMode() = html ? kPublishHtml : 0;
    v->options |= kViewOptPageView;
    v->scale = 16;
    v->origin[0] = v->origin[1] = 0;
    const int32_t width = std::max<int32_t>(1, l->page.right - l->page.left);
    const int across = LayoutPagesAcross(l);
    const LRect everything{-0x7FFFFFF, -0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
    int seen = 0;
    bool go = true;
    // `maxPages` counts pages down the list, not across: with `across` 1 and maxPages 10,
    // `pageDone` may be called 20 times.
    for (int page = 1; go && page <= std::min(maxPages, kMaxRenderedPages); ++page) {
        const PageRowList* list = ViewBuildPage(static_cast<uint16_t>(page), true, false);
        if (!list) break;
        const int32_t rowTop = (page - 1) * (l->page.bottom - l->page.top);
        // `across` is the last index, not a count, so 0 still gives one page. Moving the origin by
        // c page widths selects the part to paint.
        for (int c = 0; go && c <= across; ++c) {
            v->origin[0] = c * width;
            v->pageAcross = static_cast<uint16_t>(c);
            PublishResetPage(true);
            const RowPos at{static_cast<uint16_t>(page), static_cast<uint16_t>(c + 1), l->page.left,
                            l->page.top + rowTop};
            ViewPaintArea(kPartAreaHeader, &at, everything, 0, 0, kRenderAreaFlags, &PublishAreaObject);
            // Entry i and record i belong together; testing both sizes keeps the loop inside the
            // shorter list.
            for (size_t i = 0; i < list->entries.size() && i < list->records.size(); ++i) {
                const PageEntry& e = list->entries[i];
                const uint32_t group = (e.flags & 2) ? kPaintGroupStart : 0;
                ViewPaintPageEntry(list->records[i].record.get(), e, static_cast<uint16_t>(page), rowTop,
                                   everything, kRenderRowFlags | group, &PublishRowObject);
            }
            ViewPaintArea(kPartAreaFooter, &at, everything, 0, 0, kRenderAreaFlags, &PublishAreaObject);
            ++seen;
            go = pageDone();
        }
    }
    PublishResetPage(true);
    WalkMode() = 0;
    return seen;
}

int ViewRenderAllPages(std::string* rtf, std::string* text, uint32_t, int maxPages) {
    if (rtf) rtf->clear();
    if (text) text->clear();
    std::string pages, plain;
    // Finished pages contain numbers into the font and colour tables, so both are emptied before
    // the walk and not during it.
    FacesUsed().clear();
    PublishResetColours();
    bool first = true;
    const int walked = ViewWalkPublishPages(false, maxPages, [&] {
        std::string pageText;
        if (PublishTextPage(&pageText)) plain += pageText;
        if (!PublishItems().empty()) {
            RtfWritePage(PublishItems(), first, &pages);
            // Only a page with items clears this, so empty leading pages cause no page break at
            // the start of the document.
            first = false;
        }
        return true;
    });
    if (walked < 0) return 0;
    // Plain text without any rich text counts as nothing produced: both outputs stay empty.
    if (pages.empty()) {
        app::ShowMessageId(kMsgNothingRendered, MB_OK | MB_ICONSTOP, {});
        return 0;
    }
    if (rtf) *rtf = RtfComplete(pages);
    if (text) *text = plain;
    return 1;
}

}  // namespace views
