#include "text_object_ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "expr_types.h"
#include "field_info.h"
#include "field_values.h"
#include "layout/units.h"
#include "names.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/publish_items.h"
#include "pane/draw_state.h"
#include "pane/shared_drawing.h"
#include "pane/view_paint.h"
#include "platform/vlmrchtx.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "rich_text_binding.h"
#include "schema.h"
#include "shapes/object_common.h"
#include "text_stream.h"
#include "view_context.h"

namespace objects {

namespace {

using views::ObjSlot;

constexpr size_t kValueTextSize = 256;
constexpr uint32_t kDisplayNameFlags = 9;
constexpr WPARAM kPaintWithFrame = 0x10;
constexpr WPARAM kAddFieldRef = 0x1;
constexpr WPARAM kAskFieldRefs = 0x4040;
// The view scale of 400 % (views::kScale100 is 100 %).
constexpr uint32_t kScale400 = 4;

uint16_t BlockFlags(const void* block) {
    if (views::TypeDataSize(block) < kTextBlockHeadSize) return 0;
    const auto* b = static_cast<const uint8_t*>(block);
    return static_cast<uint16_t>(b[2] | (b[3] << 8));
}

DocumentRecord* CurrentDocument() {
    if (const views::LayoutRecord* l = views::ObjCurrentLayout(); l && l->document) return l->document;
    return app::CurrentView().document;
}

bool InDesign() {
    const views::ViewInstance* v = views::ObjCurrentView();
    return v && (v->mode & views::kViewModeDesign);
}

// A plain block of `text` with the old block's head and `flags`.
void* PlainBlock(const void* old, const std::string& text, uint16_t flags, uint16_t firstWord) {
    auto* b = static_cast<uint8_t*>(views::TypeDataAlloc(kTextBlockHeadSize + text.size() + 1));
    if (!b) return nullptr;
    if (old && views::TypeDataSize(old) >= kTextBlockHeadSize) std::memcpy(b, old, kTextBlockHeadSize);
    b[0] = static_cast<uint8_t>(firstWord);
    b[1] = static_cast<uint8_t>(firstWord >> 8);
    b[2] = static_cast<uint8_t>(flags);
    b[3] = static_cast<uint8_t>(flags >> 8);
    std::memcpy(b + kTextBlockHeadSize, text.data(), text.size());
    return b;
}

void ReplaceBlock(ObjSlot* s, void* fresh) {
    if (!fresh) return;
    views::TypeDataFree(s->typeData);
    s->typeData = fresh;
}

uint16_t FirstWord(const void* block) {
    if (views::TypeDataSize(block) < 2) return 0;
    const auto* b = static_cast<const uint8_t*>(block);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// The stream's text, rewritten in place where the length stays: "-" to TAB
// inside stored tokens.
void StreamSeparatorsInPlace(void* block) {
    const size_t size = views::TypeDataSize(block);
    std::string text = TextBlockText(block);
    if (text.empty()) return;
    std::string rewritten;
    TextRewriteTokens(text, kRewriteLegacySeparators, nullptr, nullptr, 0, &rewritten);
    if (rewritten.size() != text.size() || kTextBlockHeadSize + 6 + text.size() > size) return;
    std::memcpy(static_cast<uint8_t*>(block) + kTextBlockHeadSize + 6, rewritten.data(), rewritten.size());
}

// The stored references in the converter replaced by what is shown, from
// the last to the first so that earlier positions stay; the control keeps
// the formatting around each.
void RewriteInControl(HWND control, int operation, TextFieldSource* fields) {
    const auto length = static_cast<size_t>(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    std::vector<std::pair<size_t, size_t>> tokens;
    const char *s, *e;
    for (const char* p = text.c_str(); TextScanToken(p, &s, &e, TokenForm::Stored) != kTokenNone; p = e)
        tokens.emplace_back(static_cast<size_t>(s - text.c_str()), static_cast<size_t>(e - text.c_str()));
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        const std::string token = text.substr(it->first, it->second - it->first);
        std::string shown;
        if (!(TextRewriteTokens(token, operation, fields, nullptr, 0, &shown) & kRewriteConverted)) continue;
        int32_t range[2] = {static_cast<int32_t>(it->first), static_cast<int32_t>(it->second)};
        SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
        if (shown.empty()) SendMessageA(control, WM_CLEAR, 0, 0);
        else SendMessageA(control, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
}

void EmptyConverter(HWND control) {
    int32_t all[2] = {0, -1};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    SendMessageA(control, WM_CLEAR, 0, 0);
}

}  // namespace

bool DocumentTextFields::FieldExists(uint32_t id) { return doc_ && schema::FldGetById(doc_, id) != nullptr; }

std::string DocumentTextFields::DisplayName(uint32_t id) {
    char name[kValueTextSize] = {};
    if (doc_) schema::FldGetDisplayName(doc_, id, name, sizeof name, kDisplayNameFlags);
    return name;
}

uint32_t DocumentTextFields::IdOfName(const std::string& name) {
    if (!doc_ || name.empty()) return 0;
    // A qualified name "table.field" names the field of that table.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        if (const uint16_t table = schema::DocFindTableByName(doc_, name.substr(0, dot).c_str()))
            if (const uint32_t id = schema::FldFindByName(doc_, name.substr(dot + 1).c_str(), table)) return id;
    }
    return schema::FldFindByName(doc_, name.c_str(), 1);
}

std::string DocumentTextFields::Value(uint32_t id, uint16_t format) {
    if (id == kDateFieldId || id == kTimeFieldId) {
        // The view's date and time are not reachable from here yet: the
        // keyword stands in their place.
        const app::TextKeywords& k = app::App().textKeywords;
        return std::string("<<") + (id == kDateFieldId ? k.date : k.time) + ">>";
    }
    FieldRecord* field = doc_ ? schema::FldGetById(doc_, id) : nullptr;
    if (!field || !record_ || !app::Neighbour().records) return {};
    auto* row = const_cast<void*>(record_);
    schema::FieldInfo info{};
    if (schema::FldGetInfo(doc_, id, &info) && (info.type & 0xFFFF) == schema::kTypeMemo && app::Neighbour().objects) {
        uint32_t length = 0;
        if (HGLOBAL h = app::Neighbour().objects->FldGetTextHandle(id, row, &length)) {
            std::string text;
            if (const auto* p = static_cast<const char*>(GlobalLock(h))) text.assign(p, strnlen(p, GlobalSize(h)));
            GlobalUnlock(h);
            GlobalFree(h);
            return text;
        }
    }
    const auto* flagged = static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(id, row));
    if (!flagged) return {};
    const void* value = (flagged[0] & kValueBlankFlag) ? nullptr : flagged + 1;
    char text[kValueTextSize] = {};
    const int n = app::Neighbour().records->FmtFormatValue(text, sizeof text - 1, value, field, format);
    text[std::clamp<int>(n, 0, sizeof text - 1)] = 0;
    return text;
}

std::string TextBlockText(const void* block) {
    const size_t size = views::TypeDataSize(block);
    if (size <= kTextBlockHeadSize) return {};
    const auto* b = static_cast<const char*>(block);
    if (!(BlockFlags(block) & kTextFlagStream)) {
        const char* body = b + kTextBlockHeadSize;
        return std::string(body, strnlen(body, size - kTextBlockHeadSize));
    }
    // Only a stream whose text is intact shows it.
    const size_t textAt = kTextBlockHeadSize + 6;
    if (size <= textAt) return {};
    const auto* u = static_cast<const uint8_t*>(block);
    const uint32_t n = static_cast<uint32_t>(u[18] | (u[19] << 8) | (u[20] << 16) | (static_cast<uint32_t>(u[21]) << 24));
    if (n >= size - textAt || b[textAt + n] != 0 || std::memchr(b + textAt, 0, n)) return {};
    return std::string(b + textAt, n);
}

std::string RichTextOps::ShownText(ObjSlot*, const std::string& stored, WPARAM w, LPARAM l) {
    if (stored.find("<<") == std::string::npos) return stored;
    const auto* frame = (w & kPaintWithFrame) ? reinterpret_cast<const views::PaintFrame*>(l) : nullptr;
    const views::ViewInstance* v = views::ObjCurrentView();
    const bool values = frame && frame->record && !InDesign();
    DocumentTextFields fields(CurrentDocument(), values ? frame->record : nullptr, v ? v->currentPage : 1);
    std::string shown;
    TextRewriteTokens(stored, values ? kRewriteStoredToValues : kRewriteStoredToDisplay, &fields, nullptr, 0, &shown);
    return shown;
}

bool RichTextOps::DrawThroughConverter(ObjSlot* s, HDC dc, WPARAM w, LPARAM l) {
    const size_t size = views::TypeDataSize(s->typeData);
    if (!dc || !(BlockFlags(s->typeData) & kTextFlagStream) || size <= kTextBlockHeadSize) return false;
    HWND control = RichTextGetModule(true, true);
    if (!control) return false;
    // At 400 % the fonts are drawn four times their size (a copy of the
    // stream; the stored one stays); at other scales but 100 % the
    // converter zooms.
    const uint32_t scale = views::ObjCurrentScale();
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(s->typeData), static_cast<const uint8_t*>(s->typeData) + size);
    if (scale == kScale400) TextScaleStreamFonts(copy.data(), copy.size(), kScale400, views::kScale100);
    else if (scale != views::kScale100 && scale != 0) SendMessageA(control, kTextSetZoom, 1600 / scale, 0);
    const uint8_t* stream = copy.data() + kTextBlockHeadSize;
    if (!SendMessageA(control, kTextSetStream, size - kTextBlockHeadSize, reinterpret_cast<LPARAM>(stream))) {
        SendMessageA(control, kTextSetZoom, 100, 0);
        EmptyConverter(control);
        return false;
    }
    const auto* frame = (w & kPaintWithFrame) ? reinterpret_cast<const views::PaintFrame*>(l) : nullptr;
    const bool values = frame && frame->record && !InDesign();
    const views::ViewInstance* v = views::ObjCurrentView();
    DocumentTextFields fields(CurrentDocument(), values ? frame->record : nullptr, v ? v->currentPage : 1);
    RewriteInControl(control, values ? kRewriteStoredToValues : kRewriteStoredToDisplay, &fields);

    views::LRect r;
    views::ObjSend(s, views::OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&r));
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc, corners, 2);
    const int ppi = std::max(GetDeviceCaps(dc, LOGPIXELSX), 1);
    auto millimetres = [&](LONG pixels) { return static_cast<LONG>(int64_t{pixels} * 254 / (10 * ppi)); };
    TextControlPrintBlock block;
    block.rect = RECT{0, 0, millimetres(corners[1].x - corners[0].x), millimetres(corners[1].y - corners[0].y)};
    block.page = block.rect;
    block.kind = 2;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, corners[0].x, corners[0].y, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&block));
    RestoreDC(dc, saved);
    EmptyConverter(control);
    SendMessageA(control, kTextSetZoom, 100, 0);
    return true;
}

intptr_t RichTextOps::TextObjPaint(ObjSlot* s, WPARAM w, LPARAM l) {
    views::ObjDefaultProc(s, views::OM_PAINT, w, l);
    HDC dc = app::CurrentView().drawDC;
    if (DrawThroughConverter(s, dc, w, l)) return 1;
    const std::string text = ShownText(s, TextBlockText(s->typeData), w, l);
    if (!dc || text.empty()) return 1;
    views::DrawSelectObjectPens(views::StyleOfSlot(s), 1);
    views::LRect r;
    views::ObjSend(s, views::OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&r));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    views::TextDrawWrapped(dc, text.c_str(), RECT{r.left, r.top, r.right, r.bottom}, nullptr, views::kWrapNoPlaceholder,
                           views::kTextLeft, 0);
    SetBkMode(dc, oldMode);
    return 1;
}

intptr_t RichTextOps::TextObjGetText(ObjSlot* s, WPARAM w, LPARAM l) {
    const std::string text = TextBlockText(s->typeData);
    if (auto* out = reinterpret_cast<char*>(l); out && w > 0) {
        const size_t k = std::min<size_t>(text.size(), w - 1);
        std::memcpy(out, text.data(), k);
        out[k] = 0;
    }
    return static_cast<intptr_t>(text.size());
}

intptr_t RichTextOps::TextObjFieldRef(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!s->typeData) return 0;
    if (w == kAskFieldRefs) return (BlockFlags(s->typeData) & kTextFlagFieldRefs) ? 1 : 0;
    if (!(w & kAddFieldRef) || (BlockFlags(s->typeData) & kTextFlagStream)) return 0;
    StoredRef ref;
    ref.id = static_cast<uint32_t>(l);
    ref.instance = 1;
    const std::string text = TextBlockText(s->typeData) + FormatStoredRef(ref) + "\n";
    const uint16_t flags = BlockFlags(s->typeData) | kTextFlagFieldRefs | kTextFlagAnyRefs;
    void* fresh = PlainBlock(s->typeData, text, flags, FirstWord(s->typeData));
    if (!fresh) return 0;
    ReplaceBlock(s, fresh);
    return 1;
}

intptr_t RichTextOps::TextObjHtml(ObjSlot* s, WPARAM w, LPARAM l) {
    std::string text = TextBlockText(s->typeData);
    if (text.find("<<") != std::string::npos) {
        DocumentTextFields fields(CurrentDocument(), InDesign() ? nullptr : reinterpret_cast<const void*>(l), 1);
        TextRewriteTokens(text, l && !InDesign() ? kRewriteStoredToValues : kRewriteStoredToDisplay, &fields, nullptr,
                          0, &text);
    }
    views::PublishAddTextItem(s, text.c_str(), (w & views::kPublishHtml) != 0);
    return 1;
}

void RichTextOps::TextStreamRead(ObjSlot* s, uint32_t version) { TextStreamUpgradeOnRead(&s->typeData, version); }

void RichTextOps::TextUpgradeStep(ObjSlot* s, uint32_t format) {
    const bool stream = (BlockFlags(s->typeData) & kTextFlagStream) != 0;
    switch (format) {
    case 0x80000014: {  // old plain text: LF line ends, the flags it earns
        if (stream || !s->typeData) return;
        const std::string text = TextRemoveCarriageReturns(TextBlockText(s->typeData));
        ReplaceBlock(s, PlainBlock(s->typeData, text, TextPlainFlags(text.c_str()), 1));
        return;
    }
    case 0x80000017: {  // "DATE" tokens become stored dates in the object's date format
        if (stream || !s->typeData) return;
        const auto dateFormat = static_cast<uint16_t>(views::ObjSend(s, 113, views::kOmQuery, 0));
        std::string text;
        if (TextRewriteTokens(TextBlockText(s->typeData), kRewriteLegacyDates, nullptr, nullptr, dateFormat, &text) &
            kRewriteConverted)
            ReplaceBlock(s, PlainBlock(s->typeData, text, BlockFlags(s->typeData) | kTextFlagAnyRefs,
                                       FirstWord(s->typeData)));
        return;
    }
    case 0x8000004F: {  // "-" separators become TAB; a missing block an empty text
        if (!s->typeData) {
            s->typeData = views::TextBlockMake(nullptr);
            return;
        }
        if (stream) return StreamSeparatorsInPlace(s->typeData);
        std::string text;
        if (TextRewriteTokens(TextBlockText(s->typeData), kRewriteLegacySeparators, nullptr, nullptr, 0, &text) &
            kRewriteConverted)
            ReplaceBlock(s, PlainBlock(s->typeData, text, BlockFlags(s->typeData), FirstWord(s->typeData)));
        return;
    }
    default: return;
    }
}

void InstallRichTextOps() {
    static RichTextOps ops;
    views::InstallTextObjectOps(&ops);
}

}  // namespace objects
