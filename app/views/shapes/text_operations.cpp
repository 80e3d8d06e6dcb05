/*
 * Keeps a text object's plain text in its type-data block and answers the messages that create,
 * paint, size, read, replace and publish it. TextOps hands out the installed operations, or the
 * built-in least forms while the installed pointer is null. Reading goes through TextBlockBody,
 * which turns a stream or an unterminated body into empty text. Writing builds a new block with
 * TextBlockMake and puts it in place of the old one. TextObjText and TextObjReplaceText send
 * messages 87 and 88 to the slot rather than touching its block.
 */
#include "shapes/text_operations.h"

#include <algorithm>
#include <cstring>

#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "objects/publish_items.h"
#include "pane/draw_state.h"
#include "platform/win_memory.h"
#include "pane/shared_drawing.h"
#include "shapes/object_common.h"
#include "view_context.h"

namespace views {

namespace {

TextObjectOps leastForms;
TextObjectOps* installed = nullptr;

constexpr uint16_t kStreamBody = 0x10;

uint16_t BlockFlags(const void* block) {
    // A block shorter than the 16-byte head reports no flags, so bytes 2 and 3 are read only when
    // they exist; the low byte comes first.
    if (TypeDataSize(block) < kTextBlockHead) return 0;
    const auto* b = static_cast<const uint8_t*>(block);
    return static_cast<uint16_t>(b[kTextBlockFlagsAt] | (b[kTextBlockFlagsAt + 1] << 8));
}

}  // namespace

TextObjectOps& TextOps() { return installed ? *installed : leastForms; }

// Only the pointer is kept, so the operations must outlive their installation.
void InstallTextObjectOps(TextObjectOps* ops) { installed = ops; }

void* TextBlockMake(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    // The text "abc" takes 16 + 3 + 2 = 21 bytes. Nothing here writes the head or the terminator,
    // so both depend on TypeDataAlloc returning zeroed memory.
    auto* block = static_cast<uint8_t*>(TypeDataAlloc(kTextBlockHead + n + 2));
    if (block && n) std::memcpy(block + kTextBlockHead, text, n);
    return block;
}

const char* TextBlockBody(const void* block) {
    const size_t size = TypeDataSize(block);
    if (size <= kTextBlockHead || (BlockFlags(block) & kStreamBody)) return "";
    // A body without its terminator inside the block counts as empty.
    const auto* body = static_cast<const char*>(block) + kTextBlockHead;
    return std::memchr(body, 0, size - kTextBlockHead) ? body : "";
}

intptr_t TextObjectOps::TextObjCreate(ObjSlot* s, WPARAM w, LPARAM l) {
    const auto* p = reinterpret_cast<const ObjCreateParams*>(l);
    const intptr_t created = ObjDefaultProc(s, OM_CREATE, w, l);
    // New texts start with their four sides on.
    ObjBorderBits(s, kOmSet, 15);
    TypeDataFree(s->typeData);
    s->typeData = TextBlockMake(p ? p->text : nullptr);
    return s->typeData ? created : 0;
}

intptr_t TextObjectOps::TextObjPaint(ObjSlot* s, WPARAM w, LPARAM l) {
    ObjDefaultProc(s, OM_PAINT, w, l);
    HDC dc = app::CurrentView().drawDC;
    const char* body = TextBlockBody(s->typeData);
    if (!dc || !*body) return 1;
    DrawSelectObjectPens(StyleOfSlot(s), 1);
    LRect r;
    ObjSend(s, OM_GETRECT, 2 | 0x40, reinterpret_cast<LPARAM>(&r));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    TextDrawWrapped(dc, body, RECT{r.left, r.top, r.right, r.bottom}, nullptr, kWrapNoPlaceholder, kTextLeft, 0);
    SetBkMode(dc, oldMode);
    return 1;
}

intptr_t TextObjectOps::TextObjFont(ObjSlot* s, WPARAM w, LPARAM l) { return ObjDefaultProc(s, OM_FONT, w, l); }

intptr_t TextObjectOps::TextObjMinSize(ObjSlot* s, WPARAM, LPARAM l) {
    auto* out = reinterpret_cast<LRect*>(l);
    if (!out) return 0;
    // One text line of the object's font (twips, 16 layout units each).
    const int32_t line = (s->font.height > 0 ? s->font.height : 240) * 16;
    // A font height of 200 gives a 3200-unit square at the object's top left; a height of zero or
    // less counts as 240 and gives 3840.
    const LRect r = ObjGetDrawRect(s);
    *out = LRect{r.left, r.top, r.left + line, r.top + line};
    return 1;
}

namespace {

// A new moveable block holding `text` and its terminator.
HGLOBAL TextHandle(const std::string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!h) return nullptr;
    auto* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

}  // namespace

HGLOBAL TextRequestHandle(const std::string& text) { return TextHandle(text); }

std::pair<uint32_t, uint32_t> TextSelectionAfterReplace(uint32_t s0, uint32_t s1, uint32_t start, uint32_t end,
                                                         uint32_t newLength, uint32_t oldLength) {
    // With equal lengths nothing behind the range moves, so the selection stays even where it
    // overlaps the range.
    if (newLength == oldLength) return {s0, s1};
    const int64_t delta = int64_t{newLength} - oldLength;
    auto moved = [&](uint32_t v) { return static_cast<uint32_t>(std::max<int64_t>(0, v + delta)); };
    // When [2, 5) shrinks from 3 characters to 1, delta is -2 and a selection [6, 8) behind the
    // range becomes [4, 6).
    if (s0 > start && s0 >= end) return {moved(s0), moved(s1)};
    // A start inside the range snaps back to the range's start: in the same example [4, 8) becomes
    // [2, 6) and [3, 4) becomes [2, 3).
    if (s0 > start && s0 < end) return {start, s1 >= end ? moved(s1) : start + newLength};
    if (s0 <= start && s1 > start) return {s0, s1 >= end ? moved(s1) : start + newLength};
    // The selection ends at or before the range, so a caret right at its start stays in front of
    // the new text.
    return {s0, s1};
}

std::string TextReplaceRange(const std::string& text, uint32_t start, uint32_t end, const char* by) {
    const size_t from = std::min<size_t>(start, text.size());
    // An end before the start is raised to it, which makes a pure insertion. "abcdef" with 2, 4
    // and "X" gives "abXef".
    const size_t to = std::clamp<size_t>(end, from, text.size());
    return text.substr(0, from) + (by ? by : "") + text.substr(to);
}

intptr_t TextObjectOps::TextObjGetText(ObjSlot* s, WPARAM, LPARAM l) {
    auto* request = reinterpret_cast<TextRequest*>(l);
    if (!request) return 0;
    request->text = TextHandle(TextBlockBody(s->typeData));
    return request->text ? 1 : 0;
}

intptr_t TextObjectOps::TextObjPutText(ObjSlot* s, WPARAM, LPARAM l) {
    const auto* request = reinterpret_cast<const TextRequest*>(l);
    if (!request) return 0;
    const std::string text =
        TextReplaceRange(TextBlockBody(s->typeData), request->rangeStart, request->rangeEnd, request->replacement);
    return TextObjSetText(s, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string TextObjText(ObjSlot* s) {
    TextRequest request;
    if (!ObjSend(s, 87, 0, reinterpret_cast<LPARAM>(&request)) || !request.text) return std::string();
    std::string text(static_cast<const char*>(GlobalLock(request.text)));
    GlobalUnlock(request.text);
    GlobalFree(request.text);
    return text;
}

bool TextObjReplaceText(ObjSlot* s, const char* text) {
    TextRequest request;
    request.replacement = text;
    request.rangeEnd = kTextRangeEnd;
    return ObjSend(s, 88, 0, reinterpret_cast<LPARAM>(&request)) != 0;
}

intptr_t TextObjectOps::TextObjSetText(ObjSlot* s, WPARAM, LPARAM l) {
    // The new block is made before the old one is freed, so a failed allocation keeps the old text
    // and `l` may point into the old block.
    void* block = TextBlockMake(reinterpret_cast<const char*>(l));
    if (!block) return 0;
    TypeDataFree(s->typeData);
    s->typeData = block;
    return 1;
}

// A text object's "alignment" word is its border bits; the alignment of
// its text travels with the font (message 48).
intptr_t TextObjectOps::TextObjAlign(ObjSlot* s, WPARAM w, LPARAM l) { return ObjBorderBits(s, w, l); }

intptr_t TextObjectOps::TextObjHtml(ObjSlot* s, WPARAM w, LPARAM) {
    PublishAddTextItem(s, TextBlockBody(s->typeData), (w & kPublishHtml) != 0);
    return 1;
}

}  // namespace views
