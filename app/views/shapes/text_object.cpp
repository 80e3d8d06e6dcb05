/*
 * Answers the messages of text objects by splitting the work three ways: editing, painting and
 * styles go to the installed text operations, input goes on to the view's edit window, and the
 * rest falls to ObjDefaultProc. TextObjProc is the entrance, and the helpers above it handle
 * messages that need more than one of these. The slot owns its text block through typeData, from
 * creation or reading until OM_DESTROY. The TypeBlock functions store such blocks in two forms,
 * one for document records and one for memory buffers.
 */
#include "shapes/text_object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "doc_file.h"
#include "layout/units.h"
#include "model/byte_io.h"
#include "objects/obj_default.h"
#include "pane/draw_state.h"
#include "platform/vlmrchtx.h"
#include "shapes/object_common.h"
#include "shapes/text_operations.h"
#include "view_context.h"

namespace views {

namespace {

// Written in front of a block in a memory buffer; TypeBlockLoad refuses a block with another kind.
constexpr uint16_t kScriptBlockKind = 3;
constexpr uint16_t kPlacementLabelPartFlag = 0x8000;
constexpr uint32_t kApplyStyleBit = 0x20000000;
constexpr uint16_t kLow12 = 0x0FFF;

// Messages of the edit window.
constexpr UINT kEditParagraph = 1152;
constexpr UINT kEditTakeText = 1193;
constexpr WPARAM kCmdSelectAll = 4205;
constexpr WPARAM kCmdFieldFormat = 5544;

// The style exchanged by messages 7 and 95 of text objects: the style and
// font part with the flags word.
struct TextStyleBlock {
    // The style stands first because the same pointer is also handed to ObjDefaultProc with
    // OM_STYLE.
    ObjStyleBlock style;
    ObjFontPart font;
    uint16_t flags = 0;
};

HWND EditWindow() {
    const ViewInstance* v = ObjCurrentView();
    return v ? v->editWindow : nullptr;
}

// Index 0 counts as no slot, so an object outside the layout is not taken for the one in edit,
// even when fieldInEdit is 0.
bool InEdit(const ObjSlot* s) {
    const ViewInstance* v = ObjCurrentView();
    const uint16_t index = ShapeSlotIndex(s);
    return v && index && (v->mode & kViewModeDesign) && v->editWindow && v->fieldInEdit == index;
}

// A text in area 1 that is a placement label.
bool PlacementLabel(const ObjSlot* s) {
    const ViewInstance* v = ObjCurrentView();
    return s->part.code == kPartAreaHeader && v && (v->options & kViewOptPlacementList) &&
           (s->partFlags & kPlacementLabelPartFlag);
}

// A text answers one of the two messages and returns 0 to the other: 95 for a placement label, 7
// otherwise.
intptr_t Style(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    const bool wanted = PlacementLabel(s) ? message == 95 : message == OM_STYLE;
    auto* block = reinterpret_cast<TextStyleBlock*>(l);
    if (!wanted || !block) return 0;
    if (!(w & kOmSet)) {
        block->style = s->style;
        block->font = s->font;
        block->flags = s->flags;
        // Called after the slot's values are in the block, so whatever the operation writes there
        // stands.
        TextOps().TextObjGetStyle(s, w, l);
        return 1;
    }
    // Message 95 is turned into OM_STYLE here, so the default procedure sees the one it knows.
    ObjDefaultProc(s, OM_STYLE, w, l);
    if (static_cast<uint32_t>(w) & kApplyStyleBit) TextOps().TextObjApplyStyle(s, w, l);
    return 0;
}

void Invalidate(ObjSlot* s, WPARAM w) {
    HWND window = app::CurrentView().window;
    if (!window) return;
    LRect r;
    ObjSend(s, OM_GETRECT, ((w & 0x40) ? 2 : 1) | 0x40, reinterpret_cast<LPARAM>(&r));
    // Room for half the line and five pixels more. With a width of 32, a scale of 16 and 15 units
    // to a pixel: 32 / 16 / 2 + 75 = 76. The division is whole, so a width of 16 adds nothing of
    // its own.
    const int32_t grow = (w & 0x40) ? 0 : (s->style.lineWidth / static_cast<int32_t>(ShapeScale()) / 2 + 5 * ObjDrawing().pixel);
    POINT corners[2] = {{r.left, r.top}, {r.right + grow, r.bottom + grow}};
    ObjWindowToDevice(corners, 2, true);
    const RECT device{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    InvalidateRect(window, &device, TRUE);
}

intptr_t Focus(ObjSlot* s, WPARAM w, LPARAM l) {
    const ViewInstance* v = ObjCurrentView();
    const bool batch = v && (v->options & kViewOptBlankLayout);
    // Bit 0x10 limits the request to design mode and also refuses it in a view with the blank
    // layout option; without the bit the focus is passed on in every mode.
    if ((w & 0x10) && (!(ShapeViewMode() & kViewModeDesign) || batch)) return 0;
    const intptr_t result = TextOps().TextObjFocus(s, w, l);
    TextOps().RulerRefresh(EditWindow());
    return result;
}

intptr_t ForwardMouse(LPARAM l) {
    const auto* m = reinterpret_cast<const TextMouseForward*>(l);
    HWND edit = EditWindow();
    if (!m || !edit) return 0;
    const ViewInstance* v = ObjCurrentView();
    const int32_t none[2] = {0, 0};
    // An empty rectangle carries the point through the conversion from layout to window units.
    // Device pixels come next, and the move between windows last, because MapWindowPoints works on
    // pixels.
    const LRect p = ViewLayoutToWindowRect(LRect{m->point.x, m->point.y, m->point.x, m->point.y},
                                           v ? v->origin : none, ShapeScale());
    POINT at{p.left, p.top};
    ObjWindowToDevice(&at, 1);
    if (m->window) MapWindowPoints(m->window, edit, &at, 1);
    return SendMessageA(edit, m->message, m->wparam, MAKELPARAM(at.x, at.y));
}

intptr_t EditCommand(ObjSlot* s, WPARAM w) {
    HWND edit = EditWindow();
    if (w == kCmdSelectAll) {
        if (!edit) return 0;
        // From 0 to -1 selects the whole text.
        int32_t all[2] = {0, -1};
        return SendMessageA(edit, kTextSetSelection, 0, reinterpret_cast<LPARAM>(all));
    }
    if (w == kCmdFieldFormat) return TextOps().FmtEditFieldFormat(s, edit);
    return 0;
}

intptr_t ClipboardCommand(WPARAM w) {
    static const UINT messages[4] = {WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR};
    HWND edit = EditWindow();
    // The four commands lie in the order of the table: 0x302 gives index 2, WM_PASTE.
    if (w < 0x300 || w > 0x303 || !edit) return 0;
    SendMessageA(edit, messages[w - 0x300], 0, 0);
    return 1;
}

intptr_t Measure(ObjSlot* s, WPARAM w, LPARAM l) {
    auto* record = reinterpret_cast<TextMeasureRecord*>(l);
    if (!(s->flags & 0x6000) || !record) return 0;
    app::CurrentViewContext& ctx = app::CurrentView();
    HDC saved = ctx.drawDC;
    if (record->dc) {
        // The cache is reset before the DC is exchanged, both on the way in and on the way back,
        // so objects cached for one DC are not carried to the other.
        DrawResetGdiCache();
        ctx.drawDC = record->dc;
    }
    TextOps().TextObjPaint(s, w, l);
    if (record->dc) {
        DrawResetGdiCache();
        ctx.drawDC = saved;
    }
    // Asked after painting, so a rectangle changed by the painting is the one reported.
    ObjSend(s, OM_GETRECT, 0x40, reinterpret_cast<LPARAM>(&record->placed));
    return 1;
}

intptr_t LabelText(ObjSlot* s, WPARAM w, LPARAM l) {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* layout = ObjCurrentLayout();
    // The index is checked against the capacity before it is used, and 0 means that nothing is in
    // edit. The text read or written belongs to the object in edit, not to this label.
    if (s->part.code != kPartAreaHeader || !v || !(v->options & kViewOptPlacementList) || !layout ||
        !layout->current.objects || !v->fieldInEdit || v->fieldInEdit >= layout->current.capacity)
        return 0;
    ObjSlot* edited = &layout->current.objects[v->fieldInEdit];
    if (!edited->proc) return 0;
    if (w & kOmQuery) return ObjSend(edited, 87, 0, l);
    if (w & kOmSet) return ObjSend(edited, 88, 5120, l);
    return 0;
}

intptr_t Colours(ObjSlot* s, WPARAM w, LPARAM l) {
    // Needs both the set bit and bit 4, the text colour; other requests go to the default as they
    // are.
    if ((w & 0x2004) != 0x2004) return ObjDefaultProc(s, OM_COLORS, w, l);
    TextStyleBlock block;
    block.style.textColour = static_cast<uint32_t>(l);
    // Mask 0x2000 selects the text colour, so the untouched fields of the block don't reach the
    // slot.
    ObjDefaultProc(s, OM_STYLE, kOmSet | (static_cast<WPARAM>(0x2000) << 16), reinterpret_cast<LPARAM>(&block));
    const WPARAM others = w & ~static_cast<WPARAM>(4);
    // With 4 removed, a remaining bit such as 1 for the fill sends the same colour on through the
    // default.
    if (others & 0xB) ObjDefaultProc(s, OM_COLORS, others, l);
    return 0;
}

intptr_t VerticalFlag(ObjSlot* s, WPARAM w, LPARAM l) {
    // A block of fewer than three bytes has no flag byte, so it reads as not vertical and a set is
    // ignored.
    if (TypeDataSize(s->typeData) < 3) return 0;
    auto* flags = static_cast<uint8_t*>(s->typeData) + 2;
    if (w & kOmSet) {
        if (l) *flags |= kTextVerticalFlag;
        else *flags = static_cast<uint8_t>(*flags & ~kTextVerticalFlag);
    }
    return (*flags & kTextVerticalFlag) ? 1 : 0;
}

intptr_t LineHeight(ObjSlot* s) {
    if (!app::CurrentView().drawDC) return 0;
    DrawSelectObjectPens(StyleOfSlot(s), 1);
    const TEXTMETRICA& a = DrawCache().measureMetrics;
    const TEXTMETRICA& b = DrawCache().referenceMetrics;
    // Height and leading are compared separately, so the sum may mix the two fonts.
    return std::max(a.tmHeight, b.tmHeight) + std::max(a.tmExternalLeading, b.tmExternalLeading);
}

intptr_t Low12(uint16_t* bits, WPARAM w, LPARAM l) {
    // The upper four bits survive: 0xF00F set to 0x1ABC becomes 0xFABC.
    if (w & kOmSet) *bits = static_cast<uint16_t>((*bits & ~kLow12) | (l & kLow12));
    return *bits & kLow12;
}

intptr_t Low12Of32(uint32_t* bits, WPARAM w, LPARAM l) {
    if (w & kOmSet) *bits = (*bits & ~uint32_t{kLow12}) | (static_cast<uint32_t>(l) & kLow12);
    return *bits & kLow12;
}

intptr_t Read(ObjSlot* s, WPARAM w, LPARAM l) {
    ObjDefaultProc(s, OM_READ, w, l);
    void* block = nullptr;
    TypeBlockRead(&block);
    TypeDataFree(s->typeData);
    // A missing or damaged block becomes an empty text, so later messages find a block; the read
    // still answers 1.
    s->typeData = block ? block : TextBlockMake(nullptr);
    const auto* ctx = reinterpret_cast<const ObjReadContext*>(l);
    TextReadUpgrades(s, ctx ? ctx->version : ObjReadContext{}.version);
    return 1;
}

}  // namespace

// Brings a text read from an older record up to date, running in table order the steps whose
// format is above the version. The shadow is cleared before the step of the same format sees the
// slot.
void TextReadUpgrades(ObjSlot* s, uint32_t version) {
    TextOps().TextStreamRead(s, version);
    for (uint32_t format : kTextUpgradeFormats) {
        if (version >= format) continue;
        if (format == kTextShadowNoneBelow) s->style.shadowColour = kColourNone;
        TextOps().TextUpgradeStep(s, format);
    }
}

bool TypeBlockWrite(const void* block) {
    // The stored length has 16 bits, so a longer block is cut to 65535 bytes. TypeBlockWriteSize
    // applies the same limit; if they differed, the record's announced length would be wrong.
    const size_t n = std::min<size_t>(TypeDataSize(block), 0xFFFF);
    if (DocWriteU16(static_cast<uint16_t>(n))) return false;
    return n == 0 || DocWriteBytes(block, static_cast<uint32_t>(n)) == 0;
}

uint32_t TypeBlockWriteSize(const void* block) {
    return 2 + static_cast<uint32_t>(std::min<size_t>(TypeDataSize(block), 0xFFFF));
}

// False means a damaged or unreadable block. True with a null pointer is a valid stored length of
// 0. On success the caller owns the block.
bool TypeBlockRead(void** block) {
    *block = nullptr;
    uint16_t n = 0;
    if (DocReadU16(&n) != 0) return false;
    if (n == 0) return true;
    // A length past the record: the rest of the record is skipped and the
    // object keeps no block.
    const int32_t remaining = DocContext().remaining;
    if (remaining < 0 || n > static_cast<uint32_t>(remaining)) {
        // Reading the remainder leaves the file at the end of this record, so the next one can
        // still be found.
        std::vector<uint8_t> rest(static_cast<size_t>(std::max(remaining, 0)));
        uint32_t k = static_cast<uint32_t>(rest.size());
        if (k) DocReadBytes(rest.data(), &k);
        return false;
    }
    void* b = TypeDataAlloc(n);
    uint32_t k = n;
    // k goes in as the number wanted and comes back as the number read; a short read frees the
    // block instead of returning it half filled.
    if (!b || DocReadBytes(b, &k) != 0 || k != n) {
        TypeDataFree(b);
        return false;
    }
    *block = b;
    return true;
}

void TypeBlockSave(const void* block, MemBuf* buf) {
    const uint32_t n = static_cast<uint32_t>(TypeDataSize(block));
    PutU16(&buf->bytes, kScriptBlockKind);
    // This form has a 32-bit length, so the block is not cut as it is in a document record.
    PutU32(&buf->bytes, n);
    const auto* p = static_cast<const uint8_t*>(block);
    if (n) buf->bytes.insert(buf->bytes.end(), p, p + n);
}

bool TypeBlockLoad(void** block, MemBuf* buf) {
    *block = nullptr;
    SpanReader r{buf->bytes.data(), buf->bytes.size(), buf->readPos};
    uint16_t kind = 0;
    uint32_t n = 0;
    // The length is compared with what is left, not added to the position, so a huge n can't wrap
    // round and pass.
    if (!U16(r, &kind) || kind != kScriptBlockKind || !U32(r, &n) || n > r.size - r.pos) return false;
    if (n) {
        *block = TypeDataAlloc(n);
        if (!*block) return false;
        r.Bytes(*block, n);
    }
    // The caller's position moves just on success; after a failure the buffer can be read again
    // from the same place.
    buf->readPos = r.pos;
    return true;
}

intptr_t TextObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    TextObjectOps& ops = TextOps();
    switch (message & 0xFFFF) {
        case OM_CREATE: return ops.TextObjCreate(s, w, l);
        case OM_DESTROY:
            TypeDataFree(s->typeData);
            // Cleared before the default procedure gets the message, so it doesn't meet a pointer
            // to freed memory.
            s->typeData = nullptr;
            return ObjDefaultProc(s, message, w, l);
        case OM_PAINT:
            // The text in edit is not painted here, as its edit window is there to show it.
            if (ShapePaintSkipped(s, w) || InEdit(s)) return 0;
            return ops.TextObjPaint(s, w, l);
        case OM_STYLE: case 95: return Style(s, message & 0xFFFF, w, l);
        case OM_DRAG: return ops.TextObjDragCreate(s, w, l);
        case OM_INVALIDATE: Invalidate(s, w); return 0;
        case OM_EDIT: return ops.TextObjEdit(s, w, l);
        case OM_GETFIELD: return ops.TextObjFieldRef(s, w, l);
        case OM_FOCUSIN: return Focus(s, w, l);
        case OM_FOCUSOUT:
            if (HWND edit = EditWindow()) SetFocus(edit);
            return 0;
        case 20: return ForwardMouse(l);
        case 21: return ops.TextObjInsertField(s, w, l);
        case 23:
            // The edit window is told first, and the operation's result is the one returned.
            if (HWND edit = EditWindow()) SendMessageA(edit, kEditParagraph, 0, l);
            return ops.TextParaFromStyle(s, w, l);
        case 24: return EditCommand(s, w);
        case OM_GETTYPE: return kObjText;
        case OM_READ: return Read(s, w, l);
        case OM_WRITE:
            if (!ObjDefaultProc(s, message, w, l)) return 0;
            return TypeBlockWrite(s->typeData) ? 1 : 0;
        // Must stay equal to what OM_WRITE puts out: the common part and then the block with its
        // length.
        case OM_WRITESIZE: return ObjDefaultProc(s, message, w, l) + TypeBlockWriteSize(s->typeData);
        case OM_EDITCMD: return ClipboardCommand(w);
        case OM_SAVE:
            if (!ObjDefaultProc(s, message, w, l)) return 0;
            TypeBlockSave(s->typeData, reinterpret_cast<MemBuf*>(l));
            return 1;
        case OM_LOAD: {
            if (!ObjDefaultProc(s, message, w, l)) return 0;
            void* block = nullptr;
            if (!TypeBlockLoad(&block, reinterpret_cast<MemBuf*>(l))) return 0;
            s->typeData = block;
            return 1;
        }
        case OM_CMDENABLED: return ops.TextObjCmdEnabled(s, w, l);
        case OM_ALIGN: return ops.TextObjAlign(s, w, l);
        case 43: return ops.TextObjTabs(s, w, l);
        case 46: return Low12Of32(&s->flags32, w, l);
        case OM_FONT: return ops.TextObjFont(s, w, l);
        case 53: return Measure(s, w, l);
        case 57: case 75: return ops.TextObjApplyStyle(s, w, l);
        case 74: case 91: return ops.TextObjGetStyle(s, w, l);
        case OM_MINSIZE: return ops.TextObjMinSize(s, w, l);
        case 63: return LabelText(s, w, l);
        case 70: case 73: case 85: return ops.TextObjFieldIds(s, w, l);
        case OM_COLORS: return Colours(s, w, l);
        case 86:
            if (HWND edit = EditWindow()) SendMessageA(edit, kEditTakeText, 0, l);
            return 0;
        case 87: return ops.TextObjGetText(s, w, l);
        case 88: return ops.TextObjPutText(s, w, l);
        case 93: {
            // The object's text is set before the edit window takes the same text, and the answer
            // is that of the object.
            const intptr_t result = ops.TextObjSetText(s, w, l);
            if (HWND edit = EditWindow()) SendMessageA(edit, kEditTakeText, 0, l);
            return result;
        }
        case 103: return VerticalFlag(s, w, l);
        case 107: return LineHeight(s);
        case 113: return Low12(&s->flags, w, l);
        case OM_HTML: return ops.TextObjHtml(s, w, l);
        case OM_ISTRANSPARENT: case 71: return 0;
        default: return ObjDefaultProc(s, message, w, l);
    }
}

}  // namespace views
