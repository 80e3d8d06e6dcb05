/*
 * Paints, edits, restyles and publishes text objects, whose type data is a block: a head with
 * flags, then plain text or a formatted stream. Streams pass through a rich text control, either
 * the editor that BeginEdit opens and EndEdit closes, or a shared converter that has to be left
 * empty, unrotated and at 100 % for its next user. Field references are stored as tokens and
 * become names or values through DocumentTextFields when shown. While an object is edited its type
 * data is the field reference table and not a block, so block readers have to mind that state.
 */
#include "text_object_ops.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "design/drag_tracking.h"
#include "design/mouse/rulers.h"
#include "display_format.h"
#include "expr_types.h"
#include "field_info.h"
#include "field_values.h"
#include "format_list.h"
#include "fields/field_objects.h"
#include "font_choice.h"
#include "formatted_text_value.h"
#include "layout/units.h"
#include "names.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/publish_items.h"
#include "pick_fields.h"
#include "prop_atoms.h"
#include "pane/draw_state.h"
#include "pane/fonts.h"
#include "pane/shared_drawing.h"
#include "pane/view_paint.h"
#include "platform/vlmrchtx.h"
#include "platform/win_clipboard.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "rich_text_binding.h"
#include "schema.h"
#include "shapes/object_common.h"
#include "text_document.h"
#include "text_editor_window.h"
#include "text_stream.h"
#include "text_stream_codec.h"
#include "trace.h"
#include "view_context.h"

namespace objects {

namespace {

using views::ObjSlot;

// Names and formatted values are built in buffers of this size, 255 characters and a terminator;
// memo text takes another way in Value and is not held to it.
constexpr size_t kValueTextSize = 256;
constexpr uint32_t kDisplayNameFlags = 9;
// With this bit in a paint message's WPARAM, the LPARAM is a PaintFrame that carries the record to
// draw; without it the LPARAM is not read.
constexpr WPARAM kPaintWithFrame = 0x10;
// TextObjFieldRef's two requests: this one is tested as a bit and appends a reference, the next
// has to equal the whole WPARAM and only asks whether the block has references.
constexpr WPARAM kAddFieldRef = 0x1;
constexpr WPARAM kAskFieldRefs = 0x4040;
constexpr uint32_t kEditorOptions = 73;
// Commands that put a reference in at the editor's selection.
constexpr WPARAM kCmdInsertPage = 4608;
constexpr WPARAM kCmdInsertFields = 4610;
constexpr WPARAM kCmdInsertDate = 4609;
constexpr WPARAM kCmdInsertTime = 4614;
constexpr WPARAM kCmdFieldFormat = 5544;   // the format of the selected references
// The view scale of 400 % (views::kScale100 is 100 %).
constexpr uint32_t kScale400 = 4;

// Bytes 2 and 3 of the head, low byte first. A block shorter than its head has no flags and so
// counts as plain text, which lets callers ask without checking the size themselves.
uint16_t BlockFlags(const void* block) {
    if (views::TypeDataSize(block) < kTextBlockHeadSize) return 0;
    const auto* b = static_cast<const uint8_t*>(block);
    return static_cast<uint16_t>(b[2] | (b[3] << 8));
}

DocumentRecord* CurrentDocument() {
    // The layout's document comes before the current view's. Both may be missing;
    // DocumentTextFields copes with a null document by knowing no fields.
    if (const views::LayoutRecord* l = views::ObjCurrentLayout(); l && l->document) return l->document;
    return app::CurrentView().document;
}

bool InDesign() {
    const views::ViewInstance* v = views::ObjCurrentView();
    return v && (v->mode & views::kViewModeDesign);
}

// A plain block of `text` with the old block's head and `flags`.
void* PlainBlock(const void* old, const std::string& text, uint16_t flags, uint16_t firstWord) {
    // The extra byte leaves room for a terminator after the text. Readers such as TextBlockText
    // bound their search by the block's size as well.
    auto* b = static_cast<uint8_t*>(views::TypeDataAlloc(kTextBlockHeadSize + text.size() + 1));
    if (!b) return nullptr;
    // The old head is copied whole and its first four bytes are then overwritten, so what lies
    // after the flags, such as the minimum size in bytes 4 to 7, outlives a change of text.
    if (old && views::TypeDataSize(old) >= kTextBlockHeadSize) std::memcpy(b, old, kTextBlockHeadSize);
    b[0] = static_cast<uint8_t>(firstWord);
    b[1] = static_cast<uint8_t>(firstWord >> 8);
    b[2] = static_cast<uint8_t>(flags);
    b[3] = static_cast<uint8_t>(flags >> 8);
    std::memcpy(b + kTextBlockHeadSize, text.data(), text.size());
    return b;
}

void ReplaceBlock(ObjSlot* s, void* fresh) {
    // A null block, as after a failed allocation, leaves the object with the data it has.
    // Otherwise the old block is freed here, so a new one must have copied what it needs from it
    // beforehand.
    if (!fresh) return;
    views::TypeDataFree(s->typeData);
    s->typeData = fresh;
}

// Word 0 of the head. Rewrites that change only text or flags read it here and hand it back to
// PlainBlock, which would otherwise overwrite it.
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
    // Only a rewrite of equal length may go in: the text's length is stored before it and the
    // formatting records lie right behind it, so a longer or shorter text would put both out of
    // step. The 6 bytes are the stream's start before its text.
    if (rewritten.size() != text.size() || kTextBlockHeadSize + 6 + text.size() > size) return;
    std::memcpy(static_cast<uint8_t*>(block) + kTextBlockHeadSize + 6, rewritten.data(), rewritten.size());
}

// The stored references in the converter replaced by what is shown, from
// the last to the first so that earlier positions stay; the control keeps
// the formatting around each.
uint32_t RewriteInControl(HWND control, int operation, TextFieldSource* fields, const FieldRefTable* table = nullptr) {
    const auto length = static_cast<size_t>(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    std::vector<std::pair<size_t, size_t>> tokens;
    const char *s, *e;
    // Storing reads the tokens as the user sees them in the editor; the other operations read the
    // stored form. The wrong form here would find no tokens, or the wrong ones.
    const TokenForm form = operation == kRewriteDisplayToStored ? TokenForm::Display : TokenForm::Stored;
    // Positions are gathered from a copy of the text before anything is replaced; each scan goes
    // on at the end of the token before.
    for (const char* p = text.c_str(); TextScanToken(p, &s, &e, form) != kTokenNone; p = e)
        tokens.emplace_back(static_cast<size_t>(s - text.c_str()), static_cast<size_t>(e - text.c_str()));
    uint32_t flags = 0;
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        const std::string token = text.substr(it->first, it->second - it->first);
        std::string shown;
        const uint32_t result = TextRewriteTokens(token, operation, fields, table, 0, &shown);
        // The flags of all tokens are joined, whether they converted or not. EndEdit builds the
        // new block's flags from this result.
        flags |= result;
        // A token that does not convert, such as a name that is no field, stays in the text as it
        // was typed.
        if (!(result & kRewriteConverted)) continue;
        int32_t range[2] = {static_cast<int32_t>(it->first), static_cast<int32_t>(it->second)};
        SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
        // A reference that shows nothing, such as a blank field, is removed with WM_CLEAR;
        // otherwise the token itself would stay in view.
        if (shown.empty()) SendMessageA(control, WM_CLEAR, 0, 0);
        else SendMessageA(control, kTextReplaceSelection, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    return flags;
}

void EmptyConverter(HWND control) {
    // The range 0 to -1 selects the whole text, so nothing of this object is left for the
    // converter's next user.
    int32_t all[2] = {0, -1};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    SendMessageA(control, WM_CLEAR, 0, 0);
}

}  // namespace

namespace {

// The field reference table as an object's type data while it is edited:
// 10-byte entries {id, instance, uses, format}.
constexpr size_t kFieldRefEntry = 10;

void* TableBlock(const FieldRefTable& table) {
    // An empty table still takes the room of one entry, so the object has type data of its own
    // throughout the edit. TableOf leaves out entries whose use count is 0.
    auto* b = static_cast<uint8_t*>(views::TypeDataAlloc(std::max<size_t>(table.size(), 1) * kFieldRefEntry));
    if (!b) return nullptr;
    uint8_t* p = b;
    for (const FieldRef& r : table) {
        // The id is split into two words and each word written low byte first: id 0x00020005
        // becomes the bytes 05 00 02 00. TableOf joins them in the same order, so both must change
        // together.
        const uint16_t words[] = {static_cast<uint16_t>(r.id), static_cast<uint16_t>(r.id >> 16), r.instance, r.uses,
                                  r.format};
        for (uint16_t word : words) {
            *p++ = static_cast<uint8_t>(word);
            *p++ = static_cast<uint8_t>(word >> 8);
        }
    }
    return b;
}

FieldRefTable TableOf(const void* block) {
    FieldRefTable table;
    const auto* b = static_cast<const uint8_t*>(block);
    // Only whole entries are read; left-over bytes at the block's end are ignored.
    const size_t n = views::TypeDataSize(block) / kFieldRefEntry;
    for (size_t i = 0; i < n; ++i, b += kFieldRefEntry) {
        auto word = [&](int k) { return static_cast<uint16_t>(b[2 * k] | (b[2 * k + 1] << 8)); };
        const FieldRef r{static_cast<uint32_t>(word(0) | (word(1) << 16)), word(2), word(3), word(4)};
        // An entry without uses stands for no reference in the text and is dropped.
        if (r.uses) table.push_back(r);
    }
    return table;
}

// The flags a stream earns: 0x4 a tab in its text, 0x1 more than one run,
// font, first-kind record or paragraph, 0x8 a paragraph other than the
// default one.
uint16_t StreamFlags(const std::vector<uint8_t>& stream) {
    // A stream starts with two bytes and a four-byte text length, then the text and its
    // terminator, then the header with the record counts. A stream too short for this earns no
    // flags.
    if (stream.size() < 6) return 0;
    const uint32_t n = static_cast<uint32_t>(stream[2] | (stream[3] << 8) | (stream[4] << 16) |
                                             (static_cast<uint32_t>(stream[5]) << 24));
    // A text of 10 characters puts the header at 6 + 10 + 1 = 17. The sum is made in size_t, and
    // the next line checks it against the stream's size before the header is read.
    const size_t area = 6 + size_t{n} + 1;
    if (area + kStreamHeaderSize > stream.size()) return 0;
    uint16_t flags = std::memchr(stream.data() + 6, '\t', n) ? kTextFlagTab : 0;
    const uint8_t* h = stream.data() + area;
    auto u16 = [](const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); };
    // Both pair counts are needed to find the paragraphs, but only the first kind earns a flag
    // below.
    const uint16_t runs = u16(h + 4), fonts = u16(h + 6), pairs1 = u16(h + 8), pairs2 = u16(h + 10),
                   paragraphs = u16(h + 12);
    if (runs > 1 || fonts > 1 || pairs1 > 1 || paragraphs > 1) flags |= kTextFlagManyFormats;
    // The paragraph records come last, so their place follows from the sizes of all tables before
    // them. If a record size changes, this sum has to change with it.
    const size_t first = area + kStreamHeaderSize + size_t{runs} * kStreamRunSize + size_t{fonts} * kStreamFontSize +
                         (size_t{pairs1} + pairs2) * kStreamPairSize;
    // The count comes from the stream itself, so the loop also stops where the next record would
    // pass the stream's end.
    for (uint16_t i = 0; i < paragraphs && first + (i + 1) * kStreamParagraphSize <= stream.size(); ++i) {
        const uint8_t* p = stream.data() + first + size_t{i} * kStreamParagraphSize;
        // A paragraph is the default one when its first word equals that of the first paragraph
        // and is not 0xC000, the 20 bytes after it are 0 and its tab stops are the standard ones.
        // The first difference ends the checks.
        bool differs = u16(p) != u16(stream.data() + first) || u16(p) == 0xC000;
        for (int k = 0; k < 20 && !differs; ++k) differs = p[2 + k] != 0;
        for (uint32_t t = 0; t < 14 && !differs; ++t) {
            const uint8_t* stop = p + 24 + 3 * t;
            // The standard stops are of type 1 at steps of 720: 720, 1440 and so on up to 10080
            // for the fourteenth.
            differs = stop[0] != 1 || u16(stop + 1) != 720 * (t + 1);
        }
        if (differs) flags |= kTextFlagParagraphs;
    }
    return flags;
}

// The drawing origin kept on an editor.
void KeepOrigin(HWND editor, const views::ViewInstance* v) {
    // Each coordinate is kept as two 16-bit halves, which SavedOrigin joins again. An origin of -5
    // is 0xFFFFFFFB and is kept as 0xFFFB and 0xFFFF, so the sign comes back.
    const auto x = static_cast<uint32_t>(v->origin[0]), y = static_cast<uint32_t>(v->origin[1]);
    SetPropA(editor, app::PropName(app::kAtomEditorOriginXLow), app::PropValue(x & 0xFFFF));
    SetPropA(editor, app::PropName(app::kAtomEditorOriginXHigh), app::PropValue(x >> 16));
    SetPropA(editor, app::PropName(app::kAtomEditorOriginYLow), app::PropValue(y & 0xFFFF));
    SetPropA(editor, app::PropName(app::kAtomEditorOriginYHigh), app::PropValue(y >> 16));
}

// The block each editor's object had when its edit began: the end tells the
// layout of a change only when the block it stores differs.
std::map<HWND, std::vector<uint8_t>>& BlocksBeforeEdit() {
    static std::map<HWND, std::vector<uint8_t>> blocks;
    return blocks;
}

std::vector<uint8_t> BlockBytes(const void* block) {
    const auto* b = static_cast<const uint8_t*>(block);
    return b ? std::vector<uint8_t>(b, b + views::TypeDataSize(block)) : std::vector<uint8_t>();
}

// Window properties have to be removed before their window is destroyed, so EndEdit calls this
// ahead of DestroyWindow. A property newly set on the editor belongs in this list too.
void DropProperties(HWND editor) {
    for (int atom : {app::kAtomEditorOriginXLow, app::kAtomEditorOriginXHigh, app::kAtomEditorOriginYLow,
                     app::kAtomEditorOriginYHigh})
        RemovePropA(editor, app::PropName(atom));
    RemovePropA(editor, "SCL");
    RemovePropA(editor, "IsFSObject");
}

}  // namespace

uint32_t TextRewriteInControl(HWND control, int operation, TextFieldSource* fields, const FieldRefTable* table) {
    return RewriteInControl(control, operation, fields, table);
}
void* TextFieldRefTableBlock(const FieldRefTable& table) { return TableBlock(table); }
FieldRefTable TextFieldRefTableOf(const void* block) { return TableOf(block); }
uint16_t TextStreamFlags(const std::vector<uint8_t>& stream) { return StreamFlags(stream); }

// The bits of `w` are tried in order: 0x10 refuses, 0x1 begins an edit, 0x4 ends it, 0x80 repaints
// the open editor. The view comes from `l`, or is the current one when `l` is 0. Outside design
// mode nothing is done, not even ending, so an open edit has to be ended while the design bit is
// still set.
intptr_t RichTextOps::TextObjEdit(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* v = l ? reinterpret_cast<views::ViewInstance*>(l) : views::ObjCurrentView();
    if ((w & 0x10) || !v || !(v->mode & views::kViewModeDesign)) return 0;
    if (w & 0x1) return BeginEdit(s, v);
    if (w & 0x4) return EndEdit(s, v);
    if ((w & 0x80) && v->editWindow) {
        InvalidateRect(v->editWindow, nullptr, TRUE);
        UpdateWindow(v->editWindow);
        return 1;
    }
    return 0;
}

namespace {

constexpr int kMeasuringHeight = 32000;   // pixels: room for any text while measuring

// The control answers for its present width and text, so the result changes with the size it was
// last given. The callers set a size first or rely on the one it has.
POINT MinimumTrackSize(HWND control) {
    MINMAXINFO info{};
    SendMessageA(control, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info.ptMinTrackSize;
}

// The width of the converter's line: 22.2 inches.
int ConverterWidth() {
    HDC screen = GetDC(nullptr);
    // 3200000 / 144000 is 22.2 inches, or 2133 pixels at 96 pixels an inch. The product is made in
    // 64 bits because it passes the int range from 672 pixels an inch on.
    const auto width = static_cast<int>(int64_t{GetDeviceCaps(screen, LOGPIXELSX)} * 3200000 / 144000);
    ReleaseDC(nullptr, screen);
    return width;
}

// The control's minimum track size at 100 % in twips, measured on an
// unwrapped line: what a block keeps at its offsets 4 and 6.
struct MinimumSize {
    uint16_t width = 0, height = 0;
};

MinimumSize MeasureMinimumSize(HWND control) {
    // This resizes the control and leaves it so. EndEdit therefore hides the editor and notes the
    // area it covered before it measures.
    SetWindowPos(control, nullptr, 0, 0, ConverterWidth(), kMeasuringHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    const POINT minimum = MinimumTrackSize(control);
    HDC screen = GetDC(nullptr);
    const int ppiX = std::max(1, GetDeviceCaps(screen, LOGPIXELSX)), ppiY = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    auto twips = [](LONG pixels, int ppi) {
        // At 96 pixels an inch 50 pixels give 50 * 1440 / 96 = 750 twips. The block has 16 bits
        // for each side, so a larger size is held at 65535 instead of wrapping round to a small
        // one.
        return static_cast<uint16_t>(std::clamp<int64_t>(int64_t{pixels} * 1440 / ppi, 0, 0xFFFF));
    };
    return MinimumSize{twips(minimum.x, ppiX), twips(minimum.y, ppiY)};
}

void PutMinimumSize(void* block, MinimumSize size) {
    // A null block is let through, so EndEdit can call this before it checks whether its
    // allocation worked.
    if (!block || views::TypeDataSize(block) < kTextBlockHeadSize) return;
    auto* b = static_cast<uint8_t*>(block);
    b[4] = static_cast<uint8_t>(size.width);
    b[5] = static_cast<uint8_t>(size.width >> 8);
    b[6] = static_cast<uint8_t>(size.height);
    b[7] = static_cast<uint8_t>(size.height >> 8);
}

// The editor's size over an object of `object` pixels (the minimum track
// size counts the editor's frame). Level text: as wide as the object or
// its widest word, then as high as the object or the content wrapped at
// that width. Vertical text runs down: as high as the object or its widest
// word, then as wide as the object or its lines across.
SIZE EditorSize(HWND editor, SIZE object, bool vertical) {
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
    if (vertical) {
        const int height = std::max<int>(object.cy, MinimumTrackSize(editor).y);
        // The height is fixed and the width opened wide, so that the number of lines alone decides
        // how far the text reaches across. The control keeps this trial size until the caller
        // moves it.
        SetWindowPos(editor, nullptr, 0, 0, kMeasuringHeight, height, flags);
        const auto across = static_cast<int>(static_cast<uint32_t>(SendMessageA(editor, kTextGetExtent, 0, 0)) >> 16);
        return SIZE{std::max({static_cast<int>(object.cx), static_cast<int>(MinimumTrackSize(editor).x), across}), height};
    }
    const int width = std::max<int>(object.cx, MinimumTrackSize(editor).x);
    // The width is settled first because the wrapped height depends on it. An object of 200 x 20
    // pixels whose widest word takes 260, with text that wraps to a height of 45 there, gives 260
    // x 45.
    SetWindowPos(editor, nullptr, 0, 0, width, kMeasuringHeight, flags);
    const auto extent = static_cast<uint32_t>(SendMessageA(editor, kTextGetExtent, 0, 0));
    return SIZE{width, std::max({static_cast<int>(object.cy), static_cast<int>(MinimumTrackSize(editor).y),
                                 static_cast<int>(extent >> 16)})};
}

}  // namespace

intptr_t RichTextOps::BeginEdit(ObjSlot* s, views::ViewInstance* v) {
    HWND view = app::CurrentView().window;
    // Refused without a view window, while the view already has an editor, or when the library
    // does not load. The caller sees 0 and the object is untouched.
    if (!view || v->editWindow || !RichTextLoadLibraryAsync()) return 0;
    const RECT start{0, 0, ConverterWidth(), kMeasuringHeight};
    HWND editor = RichTextCreateControl(view, kConverterControlId, &start, 0);
    if (!editor) {
        RichTextErrorCode();
        return 0;
    }
    // The origin is kept so that TextObjFocus can later tell how far the view has scrolled since
    // the editor was placed.
    KeepOrigin(editor, v);
    TextEditorAttach(editor);
    if (HWND main = app::App().mainWindow) SendMessageA(editor, kTextSetOwnerData, GetWindowLongPtrA(main, 8), 0);
    const uint16_t flags = BlockFlags(s->typeData);
    // EndEdit reads this rotation back to learn that the text is vertical, since the block with
    // the flag is gone by then.
    SendMessageA(editor, kTextSetRotation, (flags & kTextFlagVertical) ? kVerticalRotation : 0, 0);
    // A copy, because the field table is built from it further down and the editor is filled from
    // it, while the block itself is freed before this method ends.
    const std::string stored = TextBlockText(s->typeData);
    const size_t size = views::TypeDataSize(s->typeData);
    // A stream brings its own fonts and tabs; a plain text has none, so it gets the default tab
    // stops for the layout's unit.
    if (flags & kTextFlagStream) {
        SendMessageA(editor, kTextSetStream, size - kTextBlockHeadSize,
                     reinterpret_cast<LPARAM>(static_cast<const uint8_t*>(s->typeData) + kTextBlockHeadSize));
    } else {
        if (!stored.empty()) SendMessageA(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(stored.c_str()));
        TextSetDefaultTabs(editor);
    }
    // Without a record, references can only be shown by field name, which is what the user edits.
    DocumentTextFields fields(CurrentDocument(), nullptr, v->currentPage);
    if (stored.find("<<") != std::string::npos) RewriteInControl(editor, kRewriteStoredToDisplay, &fields);

    // Over the object, at least as large as its content.
    views::LRect r;
    views::ObjSend(s, views::OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&r));
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    HDC mapped = app::CurrentView().paintDC ? app::CurrentView().paintDC : app::CurrentView().drawDC;
    if (mapped && GetMapMode(mapped) != MM_TEXT) {
        LPtoDP(mapped, corners, 2);
    } else {
        // A press outside painting: the window's pixels by its resolution.
        views::LRect layout;
        views::ObjSend(s, views::OM_GETRECT, 2, reinterpret_cast<LPARAM>(&layout));
        const RECT device = views::DesignLayoutToDevice(layout);
        corners[0] = POINT{device.left, device.top};
        corners[1] = POINT{device.right, device.bottom};
    }
    const uint32_t scale = v->scale ? v->scale : views::kScale100;
    // The scale runs against the zoom: 16 is 100 %, so 1600 / 8 gives 200 and 1600 / 32 gives 50.
    // The zoom is set before EditorSize, which has to measure the text at the size it will be
    // shown.
    if (scale != views::kScale100) SendMessageA(editor, kTextSetZoom, 1600 / scale, 0);
    const SIZE placed = EditorSize(editor, SIZE{corners[1].x - corners[0].x, corners[1].y - corners[0].y},
                                   (flags & kTextFlagVertical) != 0);
    const int width = placed.cx, height = placed.cy;
    // Vertical text keeps the object's right edge: its lines are added to
    // the left.
    const LONG left = (flags & kTextFlagVertical) ? corners[1].x - width : corners[0].x;
    // This also undoes the trial sizes EditorSize left on the window. With the object's right edge
    // at 300 and a width of 120, vertical text starts at 180.
    MoveWindow(editor, left, corners[0].y, width, height, FALSE);
    // The editor grows with its text up to the page's far corner.
    SIZE room{width, height};
    if (const views::LayoutRecord* l = views::ObjCurrentLayout()) {
        const RECT page = views::DesignLayoutToDevice(l->page);
        // The lower bound keeps the room from falling below the window's own size when the object
        // reaches past the page; the upper one is there because both sides travel as 16-bit halves
        // of one LPARAM.
        room = SIZE{std::clamp<LONG>(page.right - corners[0].x, width, 0xFFFF),
                    std::clamp<LONG>(page.bottom - corners[0].y, height, 0xFFFF)};
    }
    SendMessageA(editor, kTextSetOptions, kEditorOptions, MAKELPARAM(room.cx, room.cy));
    ShowWindow(editor, SW_SHOW);
    UpdateWindow(editor);
    // The slot index leads back from the window to its object; TextEditorSyncObject looks the
    // object up by it, so it must be the index and not a pointer to the slot.
    SetPropA(editor, "IsFSObject", app::PropValue(views::ShapeSlotIndex(s)));
    SetPropA(editor, "SCL", app::PropValue(scale));

    // While edited the object keeps its field reference table.
    void* table = TableBlock(FieldRefTableBuild(stored.c_str()));
    // The block's bytes are copied before the lines below free it for the field table.
    BlocksBeforeEdit()[editor] = BlockBytes(s->typeData);
    if (table) {
        views::TypeDataFree(s->typeData);
        s->typeData = table;
    }
    // Set only now that the editor is filled, placed and marked. From here on EditorOf finds it,
    // and the object's type data is read as the field table.
    v->editWindow = editor;
    v->fieldInEdit = views::ShapeSlotIndex(s);
    int32_t caret[2] = {0, 0};
    SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(caret));
    SetFocus(editor);
    if (app::TraceEnabled()) {
        RECT w{};
        GetWindowRect(editor, &w);
        app::Trace("text editor open %ld %ld %ld %ld", static_cast<long>(w.left), static_cast<long>(w.top),
                   static_cast<long>(w.right), static_cast<long>(w.bottom));
    }
    return 1;
}

void RichTextOps::TextEditorSyncObject(HWND editor) {
    views::LayoutRecord* l = views::ObjCurrentLayout();
    const auto index = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(GetPropA(editor, "IsFSObject")));
    // The index comes from a window property, so it is checked against the slots: 0 stands for no
    // object, and the slot must be within capacity and in use.
    if (!l || !index || index >= l->current.capacity || !l->current.objects[index].proc) return;
    ObjSlot* s = &l->current.objects[index];
    RECT shown{};
    GetWindowRect(editor, &shown);
    MapWindowPoints(nullptr, GetParent(editor), reinterpret_cast<POINT*>(&shown), 2);
    // The lower left corner serves both directions: its height for level text that grows down, its
    // x for vertical text that grows to the left.
    const POINT corner = views::DesignDeviceToLayout(shown.left, shown.bottom);
    views::LRect framed, drawn;
    // Two rectangles are needed: the framed one matches what the editor window covers, the drawn
    // one is what OM_SETRECT is given. Growth is measured on the first and added to the second.
    views::ObjSend(s, views::OM_GETRECT, 2, reinterpret_cast<LPARAM>(&framed));
    views::ObjSend(s, views::OM_GETRECT, 0, reinterpret_cast<LPARAM>(&drawn));
    // Only ever larger (the editor does not shrink while it is open): level
    // text taller, vertical text wider to the left.
    views::LRect grown = drawn;
    WPARAM edge = 0x80;   // the bottom edge
    // Rotation is in tenths of a degree, so both 900 and 2700 leave 900 here and count as
    // vertical, while 0 and 1800 do not.
    if (SendMessageA(editor, kTextGetRotation, 0, 0) % 1800 == 900) {
        if (corner.x >= framed.left) return;
        grown.left = drawn.left - (framed.left - corner.x);
        edge = 0x10;   // the left edge
    } else {
        if (corner.y <= framed.bottom) return;
        // With a framed bottom of 1000, an editor reaching 1240 and a drawn bottom of 980, the new
        // bottom is 980 + 240 = 1220, so the frame's share is not added twice.
        grown.bottom = drawn.bottom + (corner.y - framed.bottom);
    }
    // Sent on both sides of the change, so that the area under the old rectangle is repainted as
    // well as that under the new one.
    views::ObjSend(s, views::OM_INVALIDATE, 0x140);
    views::ObjSend(s, views::OM_SETRECT, edge, reinterpret_cast<LPARAM>(&grown));
    views::ObjSend(s, views::OM_INVALIDATE, 0x140);
    views::LayoutMarkChanged(l);
}

intptr_t RichTextOps::EndEdit(ObjSlot* s, views::ViewInstance* v) {
    HWND editor = v->editWindow;
    if (!editor || !IsWindow(editor)) return 0;
    // The object takes what the editor grew to.
    TextEditorSyncObject(editor);
    ShowWindow(editor, SW_HIDE);
    // What the editor covered, before it is measured on a long line.
    HWND view = GetParent(editor);
    RECT covered{};
    GetWindowRect(editor, &covered);
    MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&covered), 2);
    // Back to 100 %, since the minimum size a block stores is one at 100 % and would otherwise
    // change with the view's scale.
    SendMessageA(editor, kTextSetZoom, 100, 0);
    // The table has to be read before the new block replaces it. It gives the tokens in the text
    // their instance and format back, which a shown field name alone does not carry.
    const FieldRefTable table = TableOf(s->typeData);
    DocumentTextFields fields(CurrentDocument(), nullptr, v->currentPage);
    // The stream is fetched only after this rewrite, so that it holds stored tokens and not
    // display names. The result also says whether the text has references at all.
    uint16_t flags = static_cast<uint16_t>(RewriteInControl(editor, kRewriteDisplayToStored, &fields, &table));
    // The size is asked for first and the stream then written into a buffer of that size; an empty
    // stream leads to a plain block below.
    std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(editor, kTextGetStreamSize, 0, 0)));
    if (!stream.empty()) SendMessageA(editor, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
    flags |= StreamFlags(stream);
    // Vertical text is told by the editor's rotation: the block it had is
    // the field table while the edit lasts.
    if (SendMessageA(editor, kTextGetRotation, 0, 0) % 1800 == 900) flags |= kTextFlagVertical;
    const auto length = static_cast<size_t>(SendMessageA(editor, WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    SendMessageA(editor, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);

    // A text with one of these traits is stored as a stream; other text is stored plain. A line in
    // one font is plain, and the same line with a tab in it becomes a stream.
    constexpr uint16_t kNeedsStream = kTextFlagManyFormats | kTextFlagFieldRefs | kTextFlagTab | kTextFlagParagraphs |
                                      kTextFlagVertical;
    void* block = nullptr;
    if (!(flags & kNeedsStream) || stream.empty()) {
        block = PlainBlock(nullptr, text, flags & ~kTextFlagStream, 1);
    } else if ((block = views::TypeDataAlloc(kTextBlockHeadSize + stream.size()))) {
        auto* b = static_cast<uint8_t*>(block);
        flags |= kTextFlagStream;
        b[0] = 1;
        b[2] = static_cast<uint8_t>(flags);
        b[3] = static_cast<uint8_t>(flags >> 8);
        std::memcpy(b + kTextBlockHeadSize, stream.data(), stream.size());
    }
    const auto before = BlocksBeforeEdit().find(editor);
    if (block && (before == BlocksBeforeEdit().end() || before->second != BlockBytes(block)))
        if (views::LayoutRecord* l = views::ObjCurrentLayout()) views::LayoutMarkChanged(l);
    // The entry must go with its editor: Windows reuses window handles, and a later editor must
    // not meet the bytes of this one.
    if (before != BlocksBeforeEdit().end()) BlocksBeforeEdit().erase(before);
    // Measured only after stream, text and covered area were taken, because it stretches the
    // control to the long measuring line.
    PutMinimumSize(block, MeasureMinimumSize(editor));
    if (block) ReplaceBlock(s, block);
    // Cleared before the window is destroyed, so that messages sent meanwhile no longer find an
    // object in edit through EditorOf.
    v->editWindow = nullptr;
    v->fieldInEdit = 0;
    DropProperties(editor);
    // The view keeps the keyboard, and shows again what the editor covered
    // and the object with its new text.
    if (HWND focus = GetFocus(); view && (!focus || focus == editor)) SetFocus(view);
    DestroyWindow(editor);
    // The whole covered area is repainted, as the editor may have been larger than the object.
    if (view) InvalidateRect(view, &covered, TRUE);
    views::ObjSend(s, views::OM_INVALIDATE, 0x140);
    if (app::TraceEnabled()) app::Trace("text editor closed %zu", length);
    // The length is that of the text with references in stored form, since the rewrite came before
    // it was read.
    return static_cast<intptr_t>(length);
}

namespace {

// The editor of `s` when it is the object in edit.
HWND EditorOf(const ObjSlot* s, const views::ViewInstance* v) {
    // All three must agree: the view has an editor, the window still exists, and this object is
    // the one in edit. Methods that behave differently during an edit ask here.
    if (!v || !v->editWindow || !IsWindow(v->editWindow) || v->fieldInEdit != views::ShapeSlotIndex(s)) return nullptr;
    return v->editWindow;
}

}  // namespace

namespace {

// The drawing origin kept on an editor when it was last placed.
void SavedOrigin(HWND editor, int32_t origin[2]) {
    auto word = [&](int atom) {
        // A property that was not set reads as 0, so an origin not yet kept comes out as 0,0.
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetPropA(editor, app::PropName(atom))) & 0xFFFF);
    };
    origin[0] = static_cast<int32_t>(word(app::kAtomEditorOriginXLow) | (word(app::kAtomEditorOriginXHigh) << 16));
    origin[1] = static_cast<int32_t>(word(app::kAtomEditorOriginYLow) | (word(app::kAtomEditorOriginYHigh) << 16));
}

// The object's framed rectangle in the view window's pixels, drawn from
// `origin`.
RECT DeviceRectFrom(ObjSlot* s, views::ViewInstance* v, const int32_t origin[2]) {
    // The rectangle and its conversion depend on the view's origin, so the asked one is put in for
    // the two calls and the old one restored. `origin` may be the view's own array: the values are
    // copied first and the assignments then change nothing. No return may come between here and
    // the restoring.
    const int32_t kept[2] = {v->origin[0], v->origin[1]};
    v->origin[0] = origin[0];
    v->origin[1] = origin[1];
    views::LRect layout;
    views::ObjSend(s, views::OM_GETRECT, 2, reinterpret_cast<LPARAM>(&layout));
    const RECT r = views::DesignLayoutToDevice(layout);
    v->origin[0] = kept[0];
    v->origin[1] = kept[1];
    return r;
}

}  // namespace

// Brings the open editor back over its object after the view has scrolled or changed scale. The
// kept origin and the SCL property say how things stood when it was last placed, and which of the
// two has happened.
intptr_t RichTextOps::TextObjFocus(ObjSlot* s, WPARAM, LPARAM) {
    views::ViewInstance* v = views::ObjCurrentView();
    HWND editor = EditorOf(s, v);
    if (!editor) return 0;
    HWND view = GetParent(editor);
    RECT old{};
    GetWindowRect(editor, &old);
    MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&old), 2);
    int32_t saved[2];
    SavedOrigin(editor, saved);
    const RECT now = DeviceRectFrom(s, v, v->origin);
    const uint32_t scale = v->scale ? v->scale : views::kScale100;
    int width = old.right - old.left, height = old.bottom - old.top;
    POINT to{now.left, now.top};
    // The same scale means that only the origin can have moved, so the size stays as it is.
    if (reinterpret_cast<uintptr_t>(GetPropA(editor, "SCL")) == scale) {
        // A scroll: the editor moves as far as the object did.
        const RECT then = DeviceRectFrom(s, v, saved);
        // Only the difference is added, so an editor that was shifted from its object keeps the
        // shift: at 95 with the object moving from 100 to 60 it goes to 55.
        to = POINT{old.left + (now.left - then.left), old.top + (now.top - then.top)};
    } else {
        SendMessageA(editor, kTextSetZoom, 1600 / scale, 0);
        SetPropA(editor, "SCL", app::PropValue(scale));
        // The old size is kept as the least one, so an editor grown by typing is not cut back to
        // the object.
        width = std::max<int>(width, now.right - now.left);
        height = std::max<int>(height, now.bottom - now.top);
    }
    MoveWindow(editor, to.x, to.y, width, height, TRUE);
    // The origin just used becomes the base for the next call; without this the same scroll would
    // be added again.
    KeepOrigin(editor, v);
    ShowWindow(editor, SW_SHOW);
    InvalidateRect(editor, nullptr, TRUE);
    // The view repaints what the editor covered at its old place.
    if (view) InvalidateRect(view, &old, TRUE);
    return 1;
}

intptr_t RichTextOps::TextObjSetText(ObjSlot* s, WPARAM w, LPARAM l) {
    const views::ViewInstance* v = views::ObjCurrentView();
    HWND editor = EditorOf(s, v);
    // Without an open editor the message is left to the base class, which works on the stored
    // block.
    if (!editor) return TextObjectOps::TextObjSetText(s, w, l);
    // A field (or the date or time) put in at the selection: a new use in
    // the table, shown by its display token.
    FieldRefTable table = TableOf(s->typeData);
    StoredRef ref;
    ref.id = static_cast<uint32_t>(w);
    // The table is a local copy, so the new use counts only once the copy is stored below.
    ref.instance = FieldRefAdd(&table, ref.id, 0);
    DocumentTextFields fields(CurrentDocument(), nullptr, v->currentPage);
    std::string token;
    if (!(TextRewriteTokens(FormatStoredRef(ref), kRewriteStoredToDisplay, &fields, nullptr, 0, &token) &
          kRewriteConverted))
        return 0;
    // Stored only after the token was made: an id that cannot be shown has returned 0 above, with
    // table and text unchanged.
    if (void* block = TableBlock(table)) ReplaceBlock(s, block);
    SendMessageA(editor, kTextReplaceSelection, 1, reinterpret_cast<LPARAM>(token.c_str()));
    return 1;
}

namespace {

// Insert Field: the fields the user picks go in as references at the
// selection, a line feed between two. 0 when nothing was chosen.
intptr_t InsertChosenFields(ObjSlot* s, HWND editor) {
    HGLOBAL chosen = DlgPickFields(CurrentDocument());
    const auto* ids = chosen ? static_cast<const uint32_t*>(GlobalLock(chosen)) : nullptr;
    if (!ids) {
        if (chosen) GlobalFree(chosen);
        return 0;
    }
    std::vector<uint32_t> fields;
    // The list ends with a 0 id. It is copied out so that the handle can be unlocked and freed
    // before any message is sent.
    for (const uint32_t* id = ids; *id; ++id) fields.push_back(*id);
    GlobalUnlock(chosen);
    GlobalFree(chosen);
    for (size_t k = 0; k < fields.size(); ++k) {
        // Fields 5 and 9 give a reference, a line feed and a reference, with nothing after the
        // last.
        if (k) SendMessageA(editor, kTextReplaceSelection, 1, reinterpret_cast<LPARAM>("\n"));
        views::ObjSend(s, 93, fields[k], 0);
    }
    return fields.empty() ? 0 : 1;
}

}  // namespace

intptr_t RichTextOps::TextObjTabs(ObjSlot* s, WPARAM w, LPARAM) {
    HWND editor = EditorOf(s, views::ObjCurrentView());
    if (!editor) return 0;
    switch (w) {
    case kCmdInsertPage: {
        // The page number is put in as its keyword token alone. It is no field with an id, so the
        // field table gets no entry for it.
        const std::string token = std::string("<<") + app::App().textKeywords.page + ">>";
        SendMessageA(editor, kTextReplaceSelection, 1, reinterpret_cast<LPARAM>(token.c_str()));
        return 1;
    }
    // Date and time have ids of their own and go in by the same message as a field, so they do get
    // an entry in the table.
    case kCmdInsertDate: return views::ObjSend(s, 93, kDateFieldId, 0);
    case kCmdInsertTime: return views::ObjSend(s, 93, kTimeFieldId, 0);
    case kCmdInsertFields: return InsertChosenFields(s, editor);
    default: return 0;
    }
}

intptr_t RichTextOps::TextObjCmdEnabled(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto* record = reinterpret_cast<const views::ViewInstance*>(l);
    // Here the LPARAM is the view. Without it no editor is looked for, and commands that need one
    // go to the default answer at the end.
    HWND editor = record ? EditorOf(s, record) : nullptr;
    switch (w) {
    case 853: case 4800: return record ? 0 : 1;
    case 854: case 5056: case 5538: return 1;
    case 855: case 5528: case 5543: return 0;
    case kCmdInsertPage: case kCmdInsertDate: case kCmdInsertFields: case kCmdInsertTime: return record ? 1 : 0;
    case 4202: case 4203:  // cut, copy
        if (!editor) break;
        // Both ends of the selection come packed in one result; cut and copy are offered only when
        // they differ. The halves are 16 bits wide.
        return LOWORD(SendMessageA(editor, kTextGetSel, 0, 0)) != HIWORD(SendMessageA(editor, kTextGetSel, 0, 0));
    case 4204:  // paste
        if (!editor) break;
        return IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
    case 4205:  // select all
        if (!editor) break;
        return SendMessageA(editor, WM_GETTEXTLENGTH, 0, 0) > 0 ? 1 : 0;
    // The kinds of reference in the selection serve as the answer: none is 0, which disables the
    // command.
    case kCmdFieldFormat: return editor ? TextSelectionFieldInfo(editor, s, nullptr) : 0;
    default: break;
    }
    return views::ObjDefaultProc(s, views::OM_CMDENABLED, w, l);
}

namespace {

// The style word's alignment bits and the control's codes.
constexpr uint16_t kAlignLeft = 0x10, kAlignCentre = 0x20, kAlignRight = 0x40, kAlignJustified = 0x2000;
constexpr uint16_t kAlignBits = kAlignLeft | kAlignCentre | kAlignRight | kAlignJustified;

// When several alignment bits are set, justified goes before centred and centred before right; no
// bit at all means left. TextGetFont's kAlignOfCode is the reverse of these codes and has to match
// them.
WPARAM AlignmentCode(uint16_t style) {
    if (style & kAlignJustified) return 4;
    if (style & kAlignCentre) return 3;
    if (style & kAlignRight) return 2;
    return 1;
}

// The style word's attribute bits as the control's.
WPARAM ControlAttributes(uint16_t style) {
    WPARAM bits = 0;
    // The weight sits in bits 7 to 10 and counts as bold from 7 up: 7 << 7 sets the attribute, the
    // regular 4 << 7 does not.
    if (((style >> 7) & 0xF) >= 7) bits |= kTextAttrBold;
    if (style & 0x2) bits |= kTextAttrItalic;
    if (style & 0x4) bits |= kTextAttrUnderline;
    if (style & 0x8) bits |= kTextAttrStrikeOut;
    return bits;
}

}  // namespace

intptr_t RichTextOps::TextObjFont(ObjSlot* s, WPARAM w, LPARAM l) {
    if (w & 0x400) return 0;
    auto* wanted = reinterpret_cast<FontSpec*>(l);
    if (!wanted) return 0;
    if (w & views::kOmQuery) {
        // A query answers with the object's own font. It is one font for the whole object, so the
        // style mask marks all bits as known, and a face below 0 or a height of 0 as not given.
        // The result 2 sets a query apart from a set.
        FontSpecInit(wanted);
        wanted->font = s->font;
        wanted->sizeGiven = s->font.height > 0 ? 1 : 0;
        wanted->faceGiven = static_cast<int16_t>(s->font.face) >= 0 ? 1 : 0;
        wanted->styleMask = 0xFFFF;
        return 2;
    }
    if (w & views::kOmSet) TextSetFont(s, *wanted);
    return 1;
}

// Changes the object's font part first and then its text. With an editor open, or a control passed
// in, the change goes to that control; otherwise a stored stream is loaded into the converter,
// changed there and stored again. `wanted` says by its flags and mask which parts to change; the
// rest stays.
void RichTextOps::TextSetFont(ObjSlot* s, const FontSpec& wanted, HWND control, const uint32_t* colour) {
    views::ObjFontPart font = s->font;
    if (wanted.faceGiven) font.face = wanted.font.face;
    if (wanted.sizeGiven) font.height = wanted.font.height;
    // Only bits in the mask are taken over: a style of 0x12 with mask 0x2 and wanted style 0
    // becomes 0x10, italic gone and left alignment kept.
    font.style = static_cast<uint16_t>((font.style & ~wanted.styleMask) | (wanted.font.style & wanted.styleMask));
    views::ObjDefaultProc(s, views::OM_FONT, views::kOmSet, reinterpret_cast<LPARAM>(&font));
    const bool newColour = colour && !views::ColourIsNone(*colour);
    if (newColour) s->style.textColour = *colour;
    // While edited the text is the editor's (the block is the field table):
    // the change goes to its selection, or waits at its caret.
    if (!control) control = EditorOf(s, views::ObjCurrentView());
    if (control) {
        if (newColour) SendMessageA(control, kTextSetColour, 0, static_cast<LPARAM>(*colour));
        // This branch must return before the block is looked at, since during an edit the type
        // data is the field table.
        ApplyFontToControl(control, wanted, font.style);
        return;
    }

    // A plain text keeps its block unless it needs a stream: justified
    // paragraphs or a line spacing.
    const uint16_t flags = BlockFlags(s->typeData);
    const bool stream = (flags & kTextFlagStream) != 0;
    const bool justify = (wanted.styleMask & kAlignJustified) && (font.style & kAlignJustified);
    if (!stream && !justify && wanted.lineSpacing == 0) return;
    control = RichTextGetModule(true, true);
    if (!control) return;
    const size_t size = views::TypeDataSize(s->typeData);
    if (stream) {
        SendMessageA(control, kTextSetStream, size - kTextBlockHeadSize,
                     reinterpret_cast<LPARAM>(static_cast<const uint8_t*>(s->typeData) + kTextBlockHeadSize));
    }
    int32_t all[2] = {0, -1};
    if (!stream) {
        // A plain text takes the object's attributes in the stream.
        const std::string text = TextBlockText(s->typeData);
        SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
        const WPARAM own = ControlAttributes(s->font.style);
        // An object with no attributes says so outright instead of sending nothing, so that a
        // setting left in the converter does not get into the stream.
        SendMessageA(control, kTextSetAttributes, own ? own : kTextAttrAllOff, 0);
    }
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    // Inverting the style also inverts the weight: a wanted 7 << 7 leaves 8 << 7 here, which still
    // reads as bold. So bold can be in `off` and in `on` at once, and switching off has to come
    // first, as it does below; in the other order bold text would lose its weight.
    const WPARAM off = ControlAttributes(static_cast<uint16_t>(~wanted.font.style & wanted.styleMask)) &
                       ControlAttributes(0xFFFF);
    const WPARAM on = ControlAttributes(static_cast<uint16_t>(wanted.font.style & wanted.styleMask));
    if (stream && off) SendMessageA(control, kTextSetAttributes, off | kTextAttrSwitchOff, 0);
    if (stream && on) SendMessageA(control, kTextSetAttributes, on, 0);
    // Sent only when the mask covers all four alignment bits. A partial mask does not settle an
    // alignment, and the paragraphs keep theirs.
    if ((wanted.styleMask & kAlignBits) == kAlignBits) SendMessageA(control, kTextSetAlignment, AlignmentCode(font.style), 0);
    if (stream && newColour) SendMessageA(control, kTextSetColour, 0, static_cast<LPARAM>(*colour));
    if (wanted.lineSpacing) SendMessageA(control, kTextSetSpacing, wanted.lineSpacing, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
    if (!bytes.empty()) SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(bytes.data()));
    // Measured while the converter still holds the text, so it has to come before the converter is
    // emptied.
    const MinimumSize minimum = MeasureMinimumSize(control);
    // Emptied ahead of the early returns, so that a failure does not leave this object's text in
    // the shared control.
    EmptyConverter(control);
    if (bytes.empty()) return;
    auto* block = static_cast<uint8_t*>(views::TypeDataAlloc(kTextBlockHeadSize + bytes.size()));
    if (!block) return;
    // StreamFlags cannot tell references or vertical text from the bytes, so these flags are
    // carried over; the ones it can tell are worked out afresh.
    const uint16_t kept = flags & (kTextFlagFieldRefs | kTextFlagAnyRefs | kTextFlagVertical);
    const uint16_t newFlags = static_cast<uint16_t>(kept | kTextFlagStream | StreamFlags(bytes));
    // An object with a short block gives only the bytes it has. A plain text becomes a stream
    // here, so the flags are written over the copied head below.
    std::memcpy(block, s->typeData, std::min(size, kTextBlockHeadSize));
    block[0] = 1;
    block[1] = 0;
    block[2] = static_cast<uint8_t>(newFlags);
    block[3] = static_cast<uint8_t>(newFlags >> 8);
    std::memcpy(block + kTextBlockHeadSize, bytes.data(), bytes.size());
    PutMinimumSize(block, minimum);
    ReplaceBlock(s, block);
}

// Reads the selection's font out of a control. What the control cannot give as one answer is left
// out of the flags or the mask, so that setting the same FontSpec again would not level out a
// mixed selection.
void TextGetFont(HWND control, FontSpec* out, uint32_t* colour) {
    FontSpecInit(out);
    if (colour) {
        COLORREF c = 0;
        *colour = SendMessageA(control, kTextGetColour, 0, reinterpret_cast<LPARAM>(&c)) ? c : views::kColourNone;
    }
    char face[LF_FACESIZE] = {};
    const auto points = static_cast<int32_t>(SendMessageA(control, kTextGetFont, 0, reinterpret_cast<LPARAM>(face)));
    // Points become twips: 12 gives 240. A size of 0 is marked as not given.
    out->font.height = points * 20;
    out->sizeGiven = points > 0 ? 1 : 0;
    const int index = face[0] ? views::FontFindFace(face) : -1;
    // A face that is not in the font list gives -1, kept as 0xFFFF; faceGiven is the field to
    // test.
    out->font.face = static_cast<uint16_t>(index);
    out->faceGiven = index >= 0 ? 1 : 0;
    // The weight, italic, underline and strike-out bits; the alignment's.
    constexpr uint16_t kAttributeBits = 0x780 | 0x2 | 0x4 | 0x8;
    // The mask starts without the attribute and alignment bits and gains each group only when the
    // control gives a definite answer.
    uint16_t style = 0, mask = kFontSpecAllStyleBits & ~(kAttributeBits | kAlignBits);
    const auto attributes = static_cast<WPARAM>(SendMessageA(control, kTextGetAttributes, 0, 0));
    // The result 1 stands for no usable answer, so the attribute bits stay out of the mask.
    if (attributes != 1) {
        // The control knows only bold or not, so the weight comes back as 7 or 4 whatever it was
        // before.
        style |= (attributes & kTextAttrBold) ? 7 << 7 : 4 << 7;
        if (attributes & kTextAttrItalic) style |= 0x2;
        if (attributes & kTextAttrUnderline) style |= 0x4;
        if (attributes & kTextAttrStrikeOut) style |= 0x8;
        mask |= kAttributeBits;
    }
    static constexpr uint16_t kAlignOfCode[] = {0, kAlignLeft, kAlignRight, kAlignCentre, kAlignJustified};
    const auto alignment = static_cast<size_t>(SendMessageA(control, kTextGetAlignment, 0, 0));
    // The code is checked before it is used as an index; outside 1 to 4 the alignment stays
    // unknown.
    if (alignment >= 1 && alignment <= 4) {
        style |= kAlignOfCode[alignment];
        mask |= kAlignBits;
    }
    out->font.style = style;
    out->styleMask = mask;
    out->rotation = static_cast<uint16_t>(SendMessageA(control, kTextGetRotation, 0, 0));
    out->lineSpacing = static_cast<uint32_t>(SendMessageA(control, kTextGetSpacing, 0, 0));
}

void TextSetDefaultTabs(HWND control) {
    HDC screen = GetDC(nullptr);
    const int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    const views::LayoutRecord* l = views::ObjCurrentLayout();
    const bool metric = l && l->unitCode && l->unitCode != views::kUnitInches;
    // A metric layout has stops each centimetre, ppi * 50 / 127, which is 37 pixels at 96 pixels
    // an inch; inches have them each half inch, 48 pixels. A layout without a unit code counts as
    // inches.
    const int step = metric ? ppi * 50 / 127 : ppi / 2;
    uint8_t records[3 * rtext::kTabStops] = {};
    for (size_t t = 0; t < rtext::kTabStops; ++t) {
        const auto at = static_cast<uint16_t>(step * static_cast<int>(t + 1));
        // Each record is three bytes, the type 1 and the position with its low byte first. In
        // inches at 96 pixels an inch the second stop is at 96, the bytes 1, 96, 0.
        records[3 * t] = 1;
        records[3 * t + 1] = static_cast<uint8_t>(at);
        records[3 * t + 2] = static_cast<uint8_t>(at >> 8);
    }
    SendMessageA(control, kTextSetTabs, 0, reinterpret_cast<LPARAM>(records));
}

void ApplyFontToControl(HWND control, const FontSpec& wanted, uint16_t style) {
    const char* face = wanted.faceGiven ? views::FontFaceName(static_cast<int16_t>(wanted.font.face)) : nullptr;
    // 240 twips give 12 points. 0 tells the control to leave the size alone, so a face can be
    // changed by itself, and a null face likewise leaves the face.
    const WPARAM points = wanted.sizeGiven && wanted.font.height > 0 ? static_cast<WPARAM>(wanted.font.height / 20) : 0;
    if (points || (face && *face)) SendMessageA(control, kTextSetFont, points, reinterpret_cast<LPARAM>(face));
    const WPARAM off = ControlAttributes(static_cast<uint16_t>(~wanted.font.style & wanted.styleMask)) &
                       ControlAttributes(0xFFFF);
    const WPARAM on = ControlAttributes(static_cast<uint16_t>(wanted.font.style & wanted.styleMask));
    // Off goes before on for the reason given in TextSetFont: a bold weight can show up in both.
    if (off) SendMessageA(control, kTextSetAttributes, off | kTextAttrSwitchOff, 0);
    if (on) SendMessageA(control, kTextSetAttributes, on, 0);
    if ((wanted.styleMask & kAlignBits) == kAlignBits) SendMessageA(control, kTextSetAlignment, AlignmentCode(style), 0);
    if (wanted.lineSpacing) SendMessageA(control, kTextSetSpacing, wanted.lineSpacing, 0);
}

intptr_t RichTextOps::TextObjInsertField(ObjSlot* s, WPARAM, LPARAM l) {
    // Message 21: whether a record change touches a field the text shows.
    const auto* q = reinterpret_cast<const views::ObjRefreshQuery*>(l);
    // The test is a function installed elsewhere. Without it or without a query the answer is that
    // nothing needs refreshing.
    const views::FldNeedsRefreshTest test = views::FieldRefreshTest();
    if (!q || !test) return 0;
    const std::string text = TextBlockText(s->typeData);
    const char *start, *end;
    for (const char* p = text.c_str(); p; p = end) {
        const int kind = TextScanToken(p, &start, &end, TokenForm::Stored);
        if (kind == kTokenNone) break;
        StoredRef ref;
        // The brackets of two characters at each end are cut off before the reference is parsed.
        // Tokens of another kind, such as the page number, do not depend on a record and are
        // passed over. One hit is enough to end the search.
        if (kind == kTokenField && ParseStoredRef(std::string(start + 2, end - 2), &ref) &&
            test(ref.id, q->row, q->table))
            return 1;
    }
    return 0;
}

int DocumentTextFields::ValueType(uint32_t id) {
    schema::FieldInfo info{};
    // -1 marks a field without a known type, which keeps it apart from type 0. Only the low word
    // of the type is the type itself.
    if (!doc_ || !schema::FldGetInfo(doc_, id, &info)) return -1;
    return static_cast<int>(info.type & 0xFFFF);
}

namespace {

std::string ControlText(HWND control) {
    const auto length = static_cast<size_t>(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

// The control's selection, its smaller end first.
std::pair<size_t, size_t> SelectionOf(HWND control) {
    int32_t range[2] = {};
    SendMessageA(control, kTextGetSelection, 0, reinterpret_cast<LPARAM>(range));
    // An end of -1 is raised to 0 before the cast, as size_t would turn it into a huge position.
    const auto a = static_cast<size_t>(std::max(range[0], 0)), b = static_cast<size_t>(std::max(range[1], 0));
    return {std::min(a, b), std::max(a, b)};
}

}  // namespace

uint16_t RichTextOps::TextSelectionFieldInfo(HWND editor, const ObjSlot* s, uint16_t* format) {
    // Cleared before the checks, so a caller that gets 0 still has a defined format.
    if (format) *format = 0;
    if (!editor || !s) return 0;
    const auto [from, to] = SelectionOf(editor);
    // No record is given: this needs only names and types, not values, and the page number plays
    // no part.
    DocumentTextFields fields(CurrentDocument(), nullptr, 1);
    // The qualifier picks the free function, which does the work on plain data; without it the
    // name would mean this method.
    return objects::TextSelectionFieldInfo(ControlText(editor), from, to, &fields, TableOf(s->typeData), format);
}

void RichTextOps::TextObjUpdateFieldRefs(HWND editor, ObjSlot* s, uint16_t format) {
    if (!editor || !s) return;
    const auto [from, to] = SelectionOf(editor);
    DocumentTextFields fields(CurrentDocument(), nullptr, 1);
    FieldRefTable table = TableOf(s->typeData);
    // All edits are worked out against the text as it stands and the local table is updated along
    // with them; the control is changed only afterwards.
    const std::vector<TokenEdit> edits = objects::TextUpdateFieldRefs(ControlText(editor), from, to, &fields, &table, format);
    // From the last, so that the earlier places stand.
    int64_t moved = 0;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        int32_t range[2] = {static_cast<int32_t>(it->start), static_cast<int32_t>(it->start + it->length)};
        SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
        SendMessageA(editor, kTextReplaceSelection, 1, reinterpret_cast<LPARAM>(it->text.c_str()));
        // The change in length is added up so that the selection can be set again over the same
        // references.
        moved += static_cast<int64_t>(it->text.size()) - static_cast<int64_t>(it->length);
    }
    if (void* block = TableBlock(table)) ReplaceBlock(s, block);
    // When one token in the selection 5 to 20 grows from 10 to 14 characters, the new selection is
    // 5 to 24. The start stands.
    int32_t again[2] = {static_cast<int32_t>(from), static_cast<int32_t>(static_cast<int64_t>(to) + moved)};
    SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(again));
}

intptr_t RichTextOps::FmtEditFieldFormat(ObjSlot* s, HWND editor) {
    uint16_t common = 0;
    // The mask goes into the dialog as the kinds of reference there are to format, with the format
    // they share. No references, or a cancelled dialog, leave the text and the layout's state
    // alone.
    uint16_t mask = TextSelectionFieldInfo(editor, s, &common);
    uint16_t chosen = 0;
    if (!mask || !records::FmtEditFieldFormat(CurrentDocument(), &chosen, common, &mask)) return 0;
    TextObjUpdateFieldRefs(editor, s, chosen);
    views::LayoutMarkChanged(views::ObjCurrentLayout());
    return 1;
}

bool DocumentTextFields::FieldExists(uint32_t id) { return doc_ && schema::FldGetById(doc_, id) != nullptr; }

std::string DocumentTextFields::DisplayName(uint32_t id) {
    char name[kValueTextSize] = {};
    // Without a document the name stays empty.
    if (doc_) schema::FldGetDisplayName(doc_, id, name, sizeof name, kDisplayNameFlags);
    return name;
}

uint32_t DocumentTextFields::IdOfName(const std::string& name) {
    if (!doc_ || name.empty()) return 0;
    const char* cursor = name.c_str();
    char table[64] = {}, field[64] = {};
    // The parser moves the cursor past what it could read. "Orders.Total" leaves it at the end,
    // while text left over after a name makes the check below refuse the whole.
    const int64_t id = schema::ParseQualifiedFieldName(&cursor, doc_, 1, table, sizeof table, field, sizeof field);
    // The whole text must be the name; ids -1 to -3 are refusals.
    return id > 0 && *cursor == '\0' ? static_cast<uint32_t>(id) : 0;
}

std::string DocumentTextFields::Value(uint32_t id, uint16_t format) {
    // Date and time come first because they need neither document nor record, so they also work in
    // a header drawn without one.
    if (id == kDateFieldId || id == kTimeFieldId) {
        char text[kValueTextSize] = {};
        if (id == kDateFieldId) records::FmtFormatToday(text, sizeof text, format);
        else records::FmtFormatNow(text, sizeof text, format);
        return text;
    }
    FieldRecord* field = doc_ ? schema::FldGetById(doc_, id) : nullptr;
    // A field's value needs the field, a record and the record services; if one is missing the
    // reference shows nothing.
    if (!field || !record_ || !app::Neighbour().records) return {};
    auto* row = const_cast<void*>(record_);
    schema::FieldInfo info{};
    // Memo text is fetched whole by handle, as it can be longer than the buffer used for other
    // values. The handle belongs to this method and is freed here. Without a handle the value goes
    // the usual way below.
    if (schema::FldGetInfo(doc_, id, &info) && (info.type & 0xFFFF) == schema::kTypeMemo && app::Neighbour().objects) {
        uint32_t length = 0;
        if (HGLOBAL h = app::Neighbour().objects->FldGetTextHandle(id, row, &length)) {
            std::string text;
            // The length is bounded by the memory's size, so text without a terminator is not read
            // past its end.
            if (const auto* p = static_cast<const char*>(GlobalLock(h))) text.assign(p, strnlen(p, GlobalSize(h)));
            GlobalUnlock(h);
            GlobalFree(h);
            return text;
        }
    }
    const auto* flagged = static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(id, row));
    if (!flagged) return {};
    // The first byte holds the flags and the value starts right after it. A blank value is passed
    // on as null, not as the bytes that happen to stand there.
    const void* value = (flagged[0] & kValueBlankFlag) ? nullptr : flagged + 1;
    char text[kValueTextSize] = {};
    const int n = app::Neighbour().records->FmtFormatValue(text, sizeof text - 1, value, field, format);
    // The returned length is held between 0 and 255 before it is used as an index, so a negative
    // result gives an empty text and a long one is cut at the buffer's end.
    text[std::clamp<int>(n, 0, sizeof text - 1)] = 0;
    return text;
}

std::string TextBlockText(const void* block) {
    const size_t size = views::TypeDataSize(block);
    // A block with nothing behind its head has no text. The result is a copy in each case, so
    // callers may replace the block and go on using it.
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
    // The length follows the head's 16 bytes and the stream's first two, so it is at 18 to 21, low
    // byte first.
    const uint32_t n = static_cast<uint32_t>(u[18] | (u[19] << 8) | (u[20] << 16) | (static_cast<uint32_t>(u[21]) << 24));
    // The length must leave room for the terminator within the block, the terminator must be
    // there, and no zero may stand inside the text. In a block of 40 bytes the text starts at 22,
    // so 17 characters are the most that pass.
    if (n >= size - textAt || b[textAt + n] != 0 || std::memchr(b + textAt, 0, n)) return {};
    return std::string(b + textAt, n);
}

std::string RichTextOps::ShownText(ObjSlot*, const std::string& stored, WPARAM w, LPARAM l) {
    // Text without a token opening is returned as it is, which spares building the field source.
    if (stored.find("<<") == std::string::npos) return stored;
    const auto* frame = (w & kPaintWithFrame) ? reinterpret_cast<const views::PaintFrame*>(l) : nullptr;
    const views::ViewInstance* v = views::ObjCurrentView();
    // Outside design every reference shows its value: a header or footer
    // drawn without a record still shows the date, time and page number.
    const bool values = frame && !InDesign();
    // The record is passed only when values are wanted, so in design the tokens become field names
    // even if the frame carries a record.
    DocumentTextFields fields(CurrentDocument(), values ? frame->record : nullptr, v ? v->currentPage : 1);
    std::string shown;
    TextRewriteTokens(stored, values ? kRewriteStoredToValues : kRewriteStoredToDisplay, &fields, nullptr, 0, &shown);
    return shown;
}

bool RichTextOps::DrawThroughConverter(ObjSlot* s, HDC dc, WPARAM w, LPARAM l) {
    const size_t size = views::TypeDataSize(s->typeData);
    // False means that nothing was drawn, and TextObjPaint then draws the text as plain. That
    // covers plain blocks, a missing DC and a block without content.
    if (!dc || !(BlockFlags(s->typeData) & kTextFlagStream) || size <= kTextBlockHeadSize) return false;
    HWND control = RichTextGetModule(true, true);
    if (!control) return false;
    // At 400 % the fonts are drawn four times their size (a copy of the
    // stream; the stored one stays); at other scales but 100 % the
    // converter zooms.
    const uint32_t scale = views::ObjCurrentScale();
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(s->typeData), static_cast<const uint8_t*>(s->typeData) + size);
    // A scale of 4 against 16 makes each font four times as large. This is done in the copy's
    // bytes, so the control's own zoom stays at 100 %.
    if (scale == kScale400) TextScaleStreamFonts(copy.data(), copy.size(), kScale400, views::kScale100);
    else if (scale != views::kScale100 && scale != 0) SendMessageA(control, kTextSetZoom, 1600 / scale, 0);
    const uint8_t* stream = copy.data() + kTextBlockHeadSize;
    SendMessageA(control, kTextSetRotation, (BlockFlags(s->typeData) & kTextFlagVertical) ? kVerticalRotation : 0, 0);
    if (!SendMessageA(control, kTextSetStream, size - kTextBlockHeadSize, reinterpret_cast<LPARAM>(stream))) {
        // A refused stream leaves by this way only after zoom, text and rotation are put back,
        // since the next object uses the same control.
        SendMessageA(control, kTextSetZoom, 100, 0);
        EmptyConverter(control);
        SendMessageA(control, kTextSetRotation, 0, 0);
        return false;
    }
    const auto* frame = (w & kPaintWithFrame) ? reinterpret_cast<const views::PaintFrame*>(l) : nullptr;
    // Outside design every reference shows its value: a header or footer
    // drawn without a record still shows the date, time and page number.
    const bool values = frame && !InDesign();
    const views::ViewInstance* v = views::ObjCurrentView();
    DocumentTextFields fields(CurrentDocument(), values ? frame->record : nullptr, v ? v->currentPage : 1);
    // The references are rewritten in the control and not in the block, so the stored tokens stay
    // while names or values are drawn.
    RewriteInControl(control, values ? kRewriteStoredToValues : kRewriteStoredToDisplay, &fields);

    TextDrawThroughControl(control, s, dc);
    // The same three settings are undone as on refusal; a setting added above has to be undone in
    // both places.
    EmptyConverter(control);
    SendMessageA(control, kTextSetRotation, 0, 0);
    SendMessageA(control, kTextSetZoom, 100, 0);
    return true;
}

void TextDrawThroughControl(HWND control, ObjSlot* s, HDC dc) {
    views::LRect r;
    views::ObjSend(s, views::OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&r));
    // A metafile DC has no device pixels to convert to, so it takes another message with the
    // rectangle in logical units.
    if (GetObjectType(dc) == OBJ_METADC) {
        // A metafile being recorded: the control records its drawing at the
        // object's rectangle in the metafile's own units.
        TextControlMetafileBlock meta;
        meta.width = r.right - r.left;
        meta.height = r.bottom - r.top;
        meta.rect = RECT{r.left, r.top, r.right, r.bottom};
        SendMessageA(control, kTextRenderMetafile, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&meta));
        return;
    }
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // From here on the corners are device pixels. `r` stays in logical units and is still needed
    // for the clipping below.
    LPtoDP(dc, corners, 2);
    const int ppi = std::max(GetDeviceCaps(dc, LOGPIXELSX), 1);
    // Pixels to whole millimetres: 96 pixels at 96 an inch give 96 * 254 / 960 = 25, cut from
    // 25.4. The horizontal resolution serves both directions.
    auto millimetres = [&](LONG pixels) { return static_cast<LONG>(int64_t{pixels} * 254 / (10 * ppi)); };
    TextControlPrintBlock block;
    block.rect = RECT{0, 0, millimetres(corners[1].x - corners[0].x), millimetres(corners[1].y - corners[0].y)};
    block.page = block.rect;
    block.kind = 2;
    // Clip region, mapping mode and origins all change below; the saved state brings them back for
    // the objects painted next.
    const int saved = SaveDC(dc);
    // Has to come before the mapping mode changes, because the rectangle is in the units of the
    // old mode.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    SetMapMode(dc, MM_TEXT);
    // The object's corner becomes 0,0 in pixels, which is where the control's rectangle starts.
    SetViewportOrgEx(dc, corners[0].x, corners[0].y, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SendMessageA(control, kTextPrint, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&block));
    RestoreDC(dc, saved);
}

intptr_t RichTextOps::TextObjPaint(ObjSlot* s, WPARAM w, LPARAM l) {
    // The default painting goes first so that the text lies on top of it.
    views::ObjDefaultProc(s, views::OM_PAINT, w, l);
    HDC dc = app::CurrentView().drawDC;
    if (DrawThroughConverter(s, dc, w, l)) return 1;
    const std::string text = ShownText(s, TextBlockText(s->typeData), w, l);
    // Having no text is not a failure: the default painting is done, so the result is 1 all the
    // same.
    if (!dc || text.empty()) return 1;
    views::DrawSelectObjectPens(views::StyleOfSlot(s), 1);
    views::LRect r;
    views::ObjSend(s, views::OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&r));
    // With an opaque background each line of text would paint over the object's fill. The old mode
    // is put back after drawing.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    views::TextDrawWrapped(dc, text.c_str(), RECT{r.left, r.top, r.right, r.bottom}, nullptr, views::kWrapNoPlaceholder,
                           views::kTextLeft, 0);
    SetBkMode(dc, oldMode);
    return 1;
}

namespace {

// The editor of the request's object when the request's view has it in edit.
HWND RequestEditor(const views::TextRequest& request) {
    const views::ViewInstance* v = request.edit;
    // The view is the one named in the request, not the current one, so a request can reach an
    // editor in another view.
    if (!v || !v->editWindow || !IsWindow(v->editWindow) || v->fieldInEdit != request.objectIndex) return nullptr;
    return v->editWindow;
}

// The converter holding a stored stream (vertical text turned), null
// without the library or when it refuses the stream.
HWND ConverterWithStream(const ObjSlot* s) {
    HWND control = RichTextGetModule(true, true);
    if (!control) return nullptr;
    const size_t size = views::TypeDataSize(s->typeData);
    // The flag for vertical text lives in the block's head and not in the stream handed over, so
    // the control has to be told it separately.
    SendMessageA(control, kTextSetRotation, (BlockFlags(s->typeData) & kTextFlagVertical) ? kVerticalRotation : 0, 0);
    if (!SendMessageA(control, kTextSetStream, size - kTextBlockHeadSize,
                      reinterpret_cast<LPARAM>(static_cast<const uint8_t*>(s->typeData) + kTextBlockHeadSize))) {
        EmptyConverter(control);
        SendMessageA(control, kTextSetRotation, 0, 0);
        return nullptr;
    }
    // From here the caller holds the shared control with this text in it and must call
    // ReleaseConverter when done.
    return control;
}

void ReleaseConverter(HWND control) {
    EmptyConverter(control);
    SendMessageA(control, kTextSetRotation, 0, 0);
}

void ReplaceInControl(HWND control, const views::TextRequest& request) {
    // kTextRangeEnd stands for the end of the text, which the control knows as -1.
    int32_t range[2] = {request.rangeStart, request.rangeEnd == views::kTextRangeEnd ? -1 : request.rangeEnd};
    SendMessageA(control, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
    // No replacement, or an empty one, deletes the range.
    const char* by = request.replacement ? request.replacement : "";
    if (*by) SendMessageA(control, kTextReplaceSelection, 1, reinterpret_cast<LPARAM>(by));
    else SendMessageA(control, WM_CLEAR, 0, 0);
}

void MarkChanged() {
    if (views::LayoutRecord* l = views::ObjCurrentLayout()) views::LayoutMarkChanged(l);
}

}  // namespace

intptr_t RichTextOps::TextObjGetText(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* request = reinterpret_cast<views::TextRequest*>(l);
    if (!request) return 0;
    std::string text;
    if (HWND editor = RequestEditor(*request)) {
        // During an edit the answer comes from the editor, so it includes what is typed but not
        // yet stored. The references are in display form there.
        text = ControlText(editor);
        const auto [from, to] = SelectionOf(editor);
        // The request has 16 bits for each position; it is filled only for an object in edit, and
        // otherwise keeps what the caller put in.
        request->selStart = static_cast<uint16_t>(from);
        request->selEnd = static_cast<uint16_t>(to);
        request->selLength = static_cast<uint16_t>(to - from);
    } else if (views::ObjSend(s, views::OM_GETTYPE) != views::kObjText && s->typeData) {
        // Another type passing the message here keeps a plain text.
        const auto* body = static_cast<const char*>(s->typeData);
        // Such data has no head, so the text starts at its first byte, bounded by the data's size.
        text.assign(body, strnlen(body, views::TypeDataSize(s->typeData)));
    } else {
        // A stream's text is read from the stream itself: the same text the
        // converter would give, also without the library.
        text = TextBlockText(s->typeData);
        // Stored tokens become display names only when asked for and only for streams; a plain
        // block gives its tokens as stored.
        if ((BlockFlags(s->typeData) & kTextFlagStream) && (w & views::kTextRequestDisplayTokens) &&
            text.find("<<") != std::string::npos) {
            DocumentTextFields fields(CurrentDocument(), nullptr, 1);
            TextRewriteTokens(text, kRewriteStoredToDisplay, &fields, nullptr, 0, &text);
        }
    }
    request->text = views::TextRequestHandle(text);
    return request->text ? 1 : 0;
}

intptr_t RichTextOps::TextObjPutText(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto* request = reinterpret_cast<const views::TextRequest*>(l);
    if (!request) return 0;
    if (HWND editor = RequestEditor(*request)) {
        // Read before the replacement, which moves the control's selection.
        const auto [s0, s1] = SelectionOf(editor);
        // Only the editor's text changes here; the block is written when EndEdit stores the edit.
        ReplaceInControl(editor, *request);
        // When the whole text is replaced no old position has a meaning in the new one, so the
        // selection is left where the control put it.
        const bool whole = request->newLength == 0 && request->oldLength == 0 && request->rangeStart == 0 &&
                           request->rangeEnd == views::kTextRangeEnd;
        if (!whole && w != views::kTextReplaceKeepSelection) {
            // The new ends are worked out from the old selection, the replaced range and both
            // lengths, so text before or after the replaced part stays selected.
            const auto [a, b] = views::TextSelectionAfterReplace(
                static_cast<uint32_t>(s0), static_cast<uint32_t>(s1), request->rangeStart, request->rangeEnd,
                request->newLength, request->oldLength);
            int32_t kept[2] = {static_cast<int32_t>(a), static_cast<int32_t>(b)};
            SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(kept));
        }
    } else if (BlockFlags(s->typeData) & kTextFlagStream) {
        HWND control = ConverterWithStream(s);
        if (!control) return 0;
        ReplaceInControl(control, *request);
        std::vector<uint8_t> stream(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)));
        if (!stream.empty()) SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
        // Released before the checks that follow, so each way out leaves the converter ready.
        ReleaseConverter(control);
        if (stream.empty()) return 0;
        auto* b = static_cast<uint8_t*>(views::TypeDataAlloc(kTextBlockHeadSize + stream.size() + 2));
        if (!b) return 0;
        // The head is kept with its flags, and only the stream behind it is new. The old block is
        // freed by ReplaceBlock after this copy.
        std::memcpy(b, s->typeData, kTextBlockHeadSize);
        std::memcpy(b + kTextBlockHeadSize, stream.data(), stream.size());
        ReplaceBlock(s, b);
    } else {
        // A plain text is changed as it stands; the flags follow its text.
        const std::string text = views::TextReplaceRange(views::TextBlockBody(s->typeData), request->rangeStart,
                                                         request->rangeEnd, request->replacement);
        // A failed allocation returns before MarkChanged, so the layout is not marked for a change
        // that did not happen.
        if (!TextSetStoredPlain(s, text)) return 0;
    }
    MarkChanged();
    return 1;
}

intptr_t RichTextOps::TextObjFieldRef(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!s->typeData) return 0;
    if (w == kAskFieldRefs) return (BlockFlags(s->typeData) & kTextFlagFieldRefs) ? 1 : 0;
    // Only plain blocks take a reference this way: appending to a stream would put its length and
    // records out of step with the text.
    if (!(w & kAddFieldRef) || (BlockFlags(s->typeData) & kTextFlagStream)) return 0;
    StoredRef ref;
    ref.id = static_cast<uint32_t>(l);
    ref.instance = 1;
    // Each reference ends with a line feed, so several added one after another stand on lines of
    // their own.
    const std::string text = TextBlockText(s->typeData) + FormatStoredRef(ref) + "\n";
    const uint16_t flags = BlockFlags(s->typeData) | kTextFlagFieldRefs | kTextFlagAnyRefs;
    // Built from the old block while that still exists; the head's first word is handed through
    // and the reference flags are added to the others.
    void* fresh = PlainBlock(s->typeData, text, flags, FirstWord(s->typeData));
    if (!fresh) return 0;
    ReplaceBlock(s, fresh);
    return 1;
}

intptr_t RichTextOps::TextObjDragCreate(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* track = reinterpret_cast<views::DragTrack*>(l);
    if (!track) return 0;
    const int mode = static_cast<int>(w & 7);
    // Old data is dropped at the start of the drag, and the pointer cleared with it, so nothing
    // can reach the freed block while the outline is tracked.
    if (mode == views::kTrackBegin && s->typeData) {
        views::TypeDataFree(s->typeData);
        s->typeData = nullptr;
    }
    views::LRect r = views::ObjTrackDrag(&views::ObjOutlineCallback, nullptr, s, track, mode);
    // Until the button is released only the outline moves; the object is made from the final
    // rectangle.
    if (mode != views::kTrackEnd) return 1;
    // A line of the object's font (twips; 12 points without one) and its
    // frame; a character half a line wide.
    const int32_t twips = s->font.height > 0 ? s->font.height : 240;
    views::LRect insets{};
    views::ObjSend(s, views::OM_GETRECT, 0x80, reinterpret_cast<LPARAM>(&insets));
    // A twip is 16 layout units, so 12 points are 240 * 16 = 3840, plus the insets at top and
    // bottom.
    const int32_t line = twips * static_cast<int32_t>(views::kScale100) + insets.top + insets.bottom;
    const int32_t character = twips * static_cast<int32_t>(views::kScale100) / 2;
    // Rounded to the nearest whole line, with one at least: a drag of 9000 at a line of 4000 gives
    // (9000 + 2000) / 4000 = 2 lines, a height of 8000.
    const int32_t lines = std::max<int32_t>(1, (r.bottom - r.top + line / 2) / line);
    r.bottom = r.top + lines * line;
    // A drag narrower than one character is taken as a click and gets a width of ten: at 12 points
    // 10 * 1920 = 19200 units.
    if (r.right - r.left < character) r.right = r.left + 10 * character;
    views::ObjCreateParams p;
    p.rect = r;
    p.end = views::DesignDrag().last;
    return views::ObjSend(s, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&p));
}

intptr_t RichTextOps::TextObjMinSize(ObjSlot* s, WPARAM w, LPARAM l) {
    // The base class fills in the rectangle first; the code below can only widen it.
    if (!TextObjectOps::TextObjMinSize(s, w, l)) return 0;
    // A block's minimum width is in twips (layout units / 16); while the
    // object is edited its type data is the field table, which has none.
    const views::ViewInstance* v = views::ObjCurrentView();
    if ((v && v->fieldInEdit && v->fieldInEdit == views::ShapeSlotIndex(s)) ||
        views::TypeDataSize(s->typeData) < kTextBlockHeadSize)
        return 1;
    const auto* b = static_cast<const uint8_t*>(s->typeData);
    // 750 twips in the block are 750 * 16 = 12000 layout units.
    const int32_t width = (b[4] | b[5] << 8) * static_cast<int32_t>(views::kScale100);
    auto* out = reinterpret_cast<views::LRect*>(l);
    out->right = std::max(out->right, out->left + width);
    return 1;
}

namespace {

// The formatted text of a stream block for the record `record` (outside
// design its field references merged with the record's values through the
// converter control), in the layout publishing reads; empty when the
// stream cannot be read.
std::string PublishedFormattedText(ObjSlot* s, const void* record) {
    // An empty result tells TextObjHtml to publish the text without formatting; plain blocks end
    // here at once.
    const size_t size = views::TypeDataSize(s->typeData);
    if (!(BlockFlags(s->typeData) & kTextFlagStream) || size <= kTextBlockHeadSize) return {};
    const auto* stored = static_cast<const uint8_t*>(s->typeData) + kTextBlockHeadSize;
    // The block can be longer than its stream, as TextObjPutText allots two bytes more, so the
    // stream's own size decides how much is copied.
    std::vector<uint8_t> stream(stored, stored + rtext::StreamSizeOf(stored, size - kTextBlockHeadSize));
    // Only references need the control. A stream without them is read directly, so its formatting
    // can be published without the library.
    if (TextBlockText(s->typeData).find("<<") != std::string::npos) {
        HWND control = RichTextGetModule(true, true);
        if (!control || !SendMessageA(control, kTextSetStream, stream.size(), reinterpret_cast<LPARAM>(stream.data())))
            return {};
        DocumentTextFields fields(CurrentDocument(), InDesign() ? nullptr : record, 1);
        RewriteInControl(control, record && !InDesign() ? kRewriteStoredToValues : kRewriteStoredToDisplay, &fields);
        // The stream changed length with its tokens, so the buffer is sized again before the
        // rewritten stream is fetched.
        stream.assign(static_cast<size_t>(SendMessageA(control, kTextGetStreamSize, 0, 0)), 0);
        if (!stream.empty()) SendMessageA(control, kTextGetStream, 0, reinterpret_cast<LPARAM>(stream.data()));
        EmptyConverter(control);
    }
    rtext::TextDocument document;
    if (stream.empty() || !rtext::ReadStream(stream.data(), stream.size(), &document)) return {};
    return FormattedTextValueOf(document);
}

}  // namespace

intptr_t RichTextOps::TextObjHtml(ObjSlot* s, WPARAM w, LPARAM l) {
    const bool html = (w & views::kPublishHtml) != 0;
    // Formatted text keeps its formatting where the page writer can show it.
    if (const std::string value = PublishedFormattedText(s, reinterpret_cast<const void*>(l));
        !value.empty() && views::PublishAddFormattedText(s, value, html))
        return 1;
    // Reached when there is no formatted value or the page writer did not take it: the bare text
    // is published instead.
    std::string text = TextBlockText(s->typeData);
    if (text.find("<<") != std::string::npos) {
        DocumentTextFields fields(CurrentDocument(), InDesign() ? nullptr : reinterpret_cast<const void*>(l), 1);
        // Values need both a record and a view outside design; otherwise the field names are
        // published.
        TextRewriteTokens(text, l && !InDesign() ? kRewriteStoredToValues : kRewriteStoredToDisplay, &fields, nullptr,
                          0, &text);
    }
    views::PublishAddTextItem(s, text.c_str(), html);
    return 1;
}

bool TextSetStoredPlain(ObjSlot* s, const std::string& stored) {
    // The flags are worked out from the new text and not taken from the old block, while the rest
    // of the old head is kept. On failure the object keeps its old block.
    void* fresh = PlainBlock(s->typeData, stored, TextPlainFlags(stored.c_str()), 1);
    if (!fresh) return false;
    ReplaceBlock(s, fresh);
    return true;
}

void RichTextOps::TextStreamRead(ObjSlot* s, uint32_t version) { TextStreamUpgradeOnRead(&s->typeData, version); }

void RichTextOps::RulerRefresh(HWND edit) { views::RulerRefresh(edit); }

// Runs one upgrade step on a block from an older layout; `format` names the step and one not
// listed does nothing. The first two steps leave streams alone, the last handles both kinds.
void RichTextOps::TextUpgradeStep(ObjSlot* s, uint32_t format) {
    const bool stream = (BlockFlags(s->typeData) & kTextFlagStream) != 0;
    switch (format) {
    case 0x80000014: {  // old plain text: LF line ends, the flags it earns
        if (stream || !s->typeData) return;
        const std::string text = TextRemoveCarriageReturns(TextBlockText(s->typeData));
        // The text is a separate copy by now, so the old block may be freed as the new one takes
        // its place.
        ReplaceBlock(s, PlainBlock(s->typeData, text, TextPlainFlags(text.c_str()), 1));
        return;
    }
    case 0x80000017: {  // "DATE" tokens become stored dates in the object's date format
        if (stream || !s->typeData) return;
        // Old date tokens carried no format of their own, so the object's is asked for and written
        // into each reference.
        const auto dateFormat = static_cast<uint16_t>(views::ObjSend(s, 113, views::kOmQuery, 0));
        std::string text;
        // A text without such a token is not rewritten, and its block and flags stay as they were.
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
        // A stream can only be changed where it lies, and only if its length stays; a plain text
        // is built anew below.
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
    // Static, because a pointer to it is handed over and has to stay valid after this function
    // returns.
    static RichTextOps ops;
    views::InstallTextObjectOps(&ops);
}

}  // namespace objects
