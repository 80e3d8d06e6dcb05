#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app_state.h"
#include "doc_file.h"
#include "expr_types.h"
#include "document_records.h"
#include "fields/field_list_source.h"
#include "fields/field_list_window.h"
#include "fields/field_messages.h"
#include "fields/field_objects.h"
#include "fields/field_paint.h"
#include "fields/field_scroll_bar.h"
#include "layout/units.h"
#include "model/byte_io.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/layout_services.h"
#include "platform/win_memory.h"
#include "names.h"
#include "schema.h"
#include "view_context.h"

namespace views {
namespace {

constexpr uint16_t kTypeNumber = 0;
constexpr uint16_t kTypeMemo = 4;
constexpr uint32_t kVariableOption = 0x20;   // field option dword: a variable field
constexpr uint32_t kInUse = 0x40;
constexpr uint32_t kNewVariableField = 0xAAAABBBB;
constexpr int32_t kNewRectSize = 32000;

using StyleAndFont = ObjStyleAndFont;

uint16_t DataType(const FieldRecord* f) { return f ? static_cast<uint16_t>(f->dataType & 0xFFFF) : 0xFFFF; }

uint16_t ObjType(ObjSlot* s) { return static_cast<uint16_t>(ObjSend(s, OM_GETTYPE)); }

// The in-use mark of a variable field the object no longer shows.
void ReleaseVariableField(ObjSlot* s, uint32_t field) {
    const uint16_t type = ObjType(s);
    if (type == kObjCheckBox || type == kObjRadio) return;
    FieldRecord* f = schema::FldGetById(FldObjDocument(), field);
    if (f && (f->flags & kVariableOption)) f->flags &= ~kInUse;
}

// The memo bit follows the bound field's data type.
void RefreshMemoBit(ObjSlot* s, uint32_t field) {
    if (DataType(schema::FldGetById(FldObjDocument(), field)) == kTypeMemo) s->flags |= kFldMemo;
    else s->flags &= static_cast<uint16_t>(~kFldMemo);
}

// Message 17: the bound field.
intptr_t BindField(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    if (w & kOmQuery) {
        if (l) *reinterpret_cast<uint32_t*>(l) = d->field;
        return d->field;
    }
    if (!(w & kOmSet)) return d->field;
    if (d->field != kNoFieldId && d->field != static_cast<uint32_t>(l)) ReleaseVariableField(s, d->field);
    d->field = static_cast<uint32_t>(l);
    if (d->field == kNewVariableField) d->field = kNoFieldId;   // no variable fields in this document model
    if (!(w & 0x800)) RefreshMemoBit(s, d->field);
    return d->field;
}

// Message 46: the format word.
intptr_t FormatWord(FldObjData* d, WPARAM w, LPARAM l) {
    if (w & kOmSet) {
        d->format = static_cast<uint16_t>(l);
        if (w & 8) d->format |= kFmtMarkBit;
        else if (w & kOmClear) d->format &= static_cast<uint16_t>(~kFmtMarkBit);
        return d->format;
    }
    if ((w & 0x20008) == 0x20008) return d->format;
    if (w & 8) return d->format & 0x9FFF;
    if (w & 0x20000) return d->format & 0x7FFF;
    return d->format & kFmtNumberMask;
}

// The label's depth on its side: height above or below, width at a side.
int32_t LabelDepth(const FldObjData* d, uint16_t labelBits) {
    if (!(labelBits & kFldLabelShown)) return 0;
    return (labelBits & kFldLabelLeft) ? d->labelWidth : d->labelHeight;
}

// Message 42: the label bits; the value box keeps its size when the label
// is switched on or off or moves between the top/bottom and the sides.
intptr_t LabelBits(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    uint16_t mask = static_cast<uint16_t>((w >> 16) & kFldLabelBits);
    if (!mask) mask = kFldLabelBits;
    if (w & kOmQuery) {
        if (l) *reinterpret_cast<uint16_t*>(l) = s->flags & kFldLabelBits;
        return s->flags & kFldLabelBits;
    }
    if (!(w & kOmSet)) return s->flags & kFldLabelBits;
    const uint16_t before = s->flags & kFldLabelBits;
    const uint16_t after = static_cast<uint16_t>((before & ~mask) | (static_cast<uint16_t>(l) & mask));
    if (after == before) return after;
    // Both depths from the fonts, whatever side the label had.
    s->flags = static_cast<uint16_t>((s->flags & ~kFldLabelBits) | kFldLabelShown);
    FldObjLayoutLabel(s, false);
    const int32_t oldW = (before & kFldLabelShown) && (before & kFldLabelLeft) ? d->labelWidth : 0;
    const int32_t oldH = (before & kFldLabelShown) && !(before & kFldLabelLeft) ? d->labelHeight : 0;
    const int32_t newW = (after & kFldLabelShown) && (after & kFldLabelLeft) ? d->labelWidth : 0;
    const int32_t newH = (after & kFldLabelShown) && !(after & kFldLabelLeft) ? d->labelHeight : 0;
    s->flags = static_cast<uint16_t>((s->flags & ~kFldLabelBits) | after);
    s->rect.right += newW - oldW;
    s->rect.bottom += newH - oldH;
    FldObjLayoutLabel(s, true);
    LayoutMarkChanged(ObjCurrentLayout());
    return after;
}

// Message 5: the value box (2 or 0x20) and the label rectangle (4).
intptr_t GetRect(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    auto* out = reinterpret_cast<LRect*>(l);
    const bool window = (w & 0x40) != 0;
    const WPARAM plain = w & ~static_cast<WPARAM>(0x40);
    const bool valueBox = (plain & 0x20) || (plain & 2);
    const bool label = (plain & 4) != 0;
    if (!d || !out || !(valueBox || label) || (plain & 0x380)) return ObjDefaultProc(s, OM_GETRECT, w, l);
    const WPARAM base = (plain & 0x20) ? 1 : (plain & 2);
    LRect r{};
    ObjDefaultProc(s, OM_GETRECT, label ? 1 : base, reinterpret_cast<LPARAM>(&r));
    const uint16_t side = s->flags & kFldLabelSideMask;
    const bool shown = (s->flags & kFldLabelShown) != 0;
    const bool take = label || ((plain & 0x20) ? (s->flags32 & kFld32LabelOffFrame) != 0 && shown : shown);
    if (take) {
        LRect labelRect = r;
        switch (side) {
            case kFldLabelAbove: labelRect.bottom = r.top + d->labelHeight, r.top += d->labelHeight; break;
            case kFldLabelBelow: labelRect.top = r.bottom - d->labelHeight, r.bottom -= d->labelHeight; break;
            case kFldLabelLeft: labelRect.right = r.left + d->labelWidth, r.left += d->labelWidth; break;
            default: labelRect.left = r.right - d->labelWidth, r.right -= d->labelWidth; break;
        }
        if (label) r = labelRect;
    }
    if (window) {
        const ViewInstance* v = ObjCurrentView();
        const int32_t none[2] = {0, 0};
        r = ViewLayoutToWindowRect(r, v ? v->origin : none, v && v->scale ? v->scale : kScale100);
    }
    *out = r;
    return 1;
}

// Message 14: a new rectangle; none without area.
intptr_t SetRect(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    const auto* r = reinterpret_cast<const LRect*>(l);
    if (!r) return 0;
    if (!(w & 0x6F0) && (r->right == r->left || r->bottom == r->top)) return 0;
    const LRect before = s->rect;
    FldObjProcCommon(s, OM_SETRECT, w, l);
    if (d && (before.right - before.left != s->rect.right - s->rect.left ||
              before.bottom - before.top != s->rect.bottom - s->rect.top))
        FldObjLayoutLabel(s, true);
    return 0;
}

// Message 48 with 0x400: the label's font; the value box keeps its size.
intptr_t LabelFont(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    auto* font = reinterpret_cast<ObjFontPart*>(l);
    if (!font) return 0;
    if (!(w & kOmSet)) {
        *font = d->labelFont;
        return 1;
    }
    const int32_t oldDepth = LabelDepth(d, s->flags);
    d->labelFont = *font;
    FldObjLayoutLabel(s, false);
    const int32_t grow = LabelDepth(d, s->flags) - oldDepth;
    if (s->flags & kFldLabelShown) {
        if (s->flags & kFldLabelLeft) s->rect.right += grow;
        else s->rect.bottom += grow;
    }
    FldObjLayoutLabel(s, true);
    return 1;
}

// Message 48 for the value font: the common path, then the label layout.
intptr_t ValueFont(ObjSlot* s, WPARAM w, LPARAM l) {
    const intptr_t r = FldObjProcCommon(s, OM_FONT, w, l);
    if (w & kOmSet) FldObjLayoutLabel(s, true);
    return r;
}

// Message 63: the label text.
intptr_t LabelText(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    if (w & 0x40) {
        if (l) std::memcpy(reinterpret_cast<char*>(l), d->label.c_str(), d->label.size() + 1);
        return static_cast<intptr_t>(d->label.size() + 1);
    }
    if (w & 0x20) {
        const char* text = reinterpret_cast<const char*>(l);
        d->label.assign(text ? text : "", text ? strnlen(text, 255) : 0);
        FldObjLayoutLabel(s, true);
        LayoutMarkChanged(ObjCurrentLayout());
        return 1;
    }
    return static_cast<intptr_t>(d->label.size() + 1);
}

// Message 61: the rectangle (at 100 %) for wparam + 1 average characters of
// the value font with the label on its side, its width snapped to the grid.
intptr_t MinimumSize(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    auto* out = reinterpret_cast<LRect*>(l);
    if (!out) return 0;
    const FldTextMetrics value = FldMeasureFont(s->font);
    int32_t width = (static_cast<int32_t>(w) + 1) * value.averageWidth + 2 * FldTextMargin();
    int32_t height = value.height;
    if (s->flags & kFldLabelShown) {
        if (s->flags & kFldLabelLeft) width += d->labelWidth;
        else height += d->labelHeight;
    }
    const LayoutRecord* layout = ObjCurrentLayout();
    const ViewInstance* v = ObjCurrentView();
    const int32_t step = v && v->gridStep[0] ? static_cast<int32_t>(v->gridStep[0]) : kDefaultGridStep;
    const int32_t left = layout ? layout->content.left : 0;
    const int32_t x = s->rect.left;
    int32_t right = x + width;
    right = left + ((right - left + step - 1) / step) * step;
    *out = LRect{x, s->rect.top, right, s->rect.top + height};
    return 1;
}

// Message 69: the lookup definition.
intptr_t Lookup(ObjSlot*, FldObjData* d, WPARAM w, LPARAM l) {
    auto* words = reinterpret_cast<uint32_t*>(l);
    if (w & kOmQuery) {
        if (!words) return 1;
        if (w & 0x40) std::memcpy(words, d->lookup, sizeof d->lookup);
        else words[0] = kNoFieldId;
        return 1;
    }
    if ((w & kOmSet) && (w & 0x40) && words) {
        std::memcpy(d->lookup, words, sizeof d->lookup);
        if (d->lookup[0] == kNoFieldId) d->lookup[1] = d->lookup[2] = d->lookup[3] = kNoFieldId;
    }
    return 1;
}

using FieldMap = uint32_t (*)(uint32_t);
using FormatMap = uint16_t (*)(uint16_t);

// Message 70: the bound field and the lookup through a map of field ids.
intptr_t RemapFields(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    auto map = reinterpret_cast<FieldMap>(l);
    if (!map) return 1;
    d->field = map(d->field);
    if (!(w & 0x800)) RefreshMemoBit(s, d->field);
    if (ObjType(s) != kObjField) return 1;
    for (uint32_t& id : d->lookup)
        if (id != kNoFieldId) id = map(id);
    if (d->lookup[0] == kNoFieldId) {
        d->lookup[1] = d->lookup[2] = d->lookup[3] = kNoFieldId;
        if (!d->valueList) s->flags &= static_cast<uint16_t>(~kFldListMask);
    }
    return 1;
}

// Message 72: the no-entry bit and the layout's marked-field list.
intptr_t NoEntry(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    if (w & kOmQuery) return (s->flags & kFldNoEntry) ? 1 : 0;
    if (!(w & kOmSet)) return 0;
    LayoutRecord* layout = ObjCurrentLayout();
    LayoutFieldList* marked = layout ? layout->fieldList : nullptr;
    if (l) {
        s->flags |= kFldNoEntry;
        if (layout && !marked) layout->fieldList = marked = new (std::nothrow) LayoutFieldList;
        if (marked && std::find(marked->begin(), marked->end(), d->field) == marked->end()) marked->push_back(d->field);
    } else {
        s->flags &= static_cast<uint16_t>(~kFldNoEntry);
        if (marked) marked->erase(std::remove(marked->begin(), marked->end(), d->field), marked->end());
    }
    return 1;
}

// Message 78: the label's colours (with 0x400), else the object's.
intptr_t Colours(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    uint32_t* colours[4] = {&d->labelStyle.fillColour, &d->labelStyle.lineColour, &d->labelStyle.textColour,
                            &d->labelStyle.shadowColour};
    if (w & kOmSet) {
        for (int i = 0; i < 4; ++i)
            if ((w & (1u << i)) && (i != 2 || (w & 0x400))) *colours[i] = static_cast<uint32_t>(l);
        if (!(w & 0x400)) return ObjDefaultProc(s, OM_COLORS, w, l);
        return 0;
    }
    if (!(w & 0x400)) return ObjDefaultProc(s, OM_COLORS, w, l);
    const WPARAM which = w & 0xF;
    for (int i = 0; i < 4; ++i)
        if (which == (1u << i)) {
            if (l) *reinterpret_cast<uint32_t*>(l) = *colours[i];
            return *colours[i];
        }
    return 0;
}

// Message 79: the label's line width and kind (with 0x400).
intptr_t Line(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    if (!(w & 0x400)) return ObjDefaultProc(s, OM_LINE, w, l);
    auto* block = reinterpret_cast<uint8_t*>(l);
    if (!block) return 0;
    if (w & kOmSet) {
        std::memcpy(&d->labelStyle.lineWidth, block + 16, 2);
        std::memcpy(&d->labelStyle.lineKind, block + 18, 4);
        return 0;
    }
    std::memcpy(block + 16, &d->labelStyle.lineWidth, 2);
    std::memcpy(block + 18, &d->labelStyle.lineKind, 4);
    return 1;
}

// Message 95: the label's style and font parts.
intptr_t LabelStyle(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    auto* block = reinterpret_cast<StyleAndFont*>(l);
    if (!block) return 0;
    if (w & kOmSet) {
        ObjStyleCopy(&d->labelStyle, block->style, static_cast<uint32_t>(w >> 16));
        FldObjLayoutLabel(s, true);
        return 1;
    }
    *block = StyleAndFont{d->labelStyle, d->labelFont};
    return 1;
}

// Message 7: the style part; the label follows except for its text colour.
intptr_t Style(ObjSlot* s, FldObjData* d, WPARAM w, LPARAM l) {
    auto* block = reinterpret_cast<StyleAndFont*>(l);
    if (!block) return 0;
    if (w & kOmSet) {
        const auto mask = static_cast<uint32_t>(w >> 16);
        ObjStyleCopy(&s->style, block->style, mask);
        ObjStyleCopy(&d->labelStyle, block->style, mask & ~0x2000u);
        return 0;
    }
    if (w & 0x400) return LabelStyle(s, d, 0, l);
    *block = StyleAndFont{s->style, s->font};
    return 1;
}

// Message 125: the height of a column heading band.
intptr_t HeadingHeight(ObjSlot* s, FldObjData* d, WPARAM w) {
    if (!(w & kOmQuery) || (s->flags & kFldLabelShown)) return 0;
    const FldTextMetrics m = FldMeasureFont(d->labelFont);
    return m.height + 2 * m.externalLeading;
}

// Stored block: u16 length, then the bytes (messages 27 and 28).
void EncodeStored(const FldObjData* d, std::vector<uint8_t>* out) {
    if (d) FldObjDataEncode(*d, out);
}

// The page record keeps no font: the value font follows the common record.
constexpr intptr_t kStoredFontSize = 8;

// The block goes first, as a counted part; the common record follows it, so
// that a reader meets them in the order the reader of message 26 takes them.
intptr_t WriteBlock(ObjSlot* s, FldObjData* d) {
    std::vector<uint8_t> bytes;
    EncodeStored(d, &bytes);
    if (DocWriteU16(static_cast<uint16_t>(bytes.size()))) return 0;
    if (!bytes.empty() && DocWriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()))) return 0;
    if (!ObjDefaultProc(s, OM_WRITE, 0, 0)) return 0;
    // The object's own value list: the block's list word tells a reader it follows.
    if (d && d->valueList && DocWriteBlock(d->valueList, 0)) return 0;
    std::vector<uint8_t> font;
    PutU32(&font, static_cast<uint32_t>(s->font.height));
    PutU16(&font, s->font.face);
    PutU16(&font, s->font.style);
    return DocWriteBytes(font.data(), static_cast<uint32_t>(font.size())) == 0 ? 1 : 0;
}

intptr_t WriteSize(ObjSlot* s, FldObjData* d) {
    std::vector<uint8_t> bytes;
    EncodeStored(d, &bytes);
    const intptr_t list = d && d->valueList ? static_cast<intptr_t>(DocBlockSize(d->valueList, 0)) : 0;
    return ObjDefaultProc(s, OM_WRITESIZE, 0, 0) + 2 + static_cast<intptr_t>(bytes.size()) + list + kStoredFontSize;
}

// Message 26: the block, the common record, then the value font; the block
// is laid out again in the document's layout.
intptr_t ReadBlock(ObjSlot* s, LPARAM l) {
    const auto* context = reinterpret_cast<const ObjReadContext*>(l);
    const uint32_t version = context ? context->version : ObjReadContext{}.version;
    uint16_t n = 0;
    if (DocReadU16(&n)) return 1;
    std::vector<uint8_t> bytes(n);
    uint32_t got = n;
    if (n && (DocReadBytes(bytes.data(), &got) || got != n)) return 1;
    auto* d = n ? new (std::nothrow) FldObjData : nullptr;
    bool damaged = false, hadList = false;
    if (d && !FldObjDataDecode(bytes.data(), bytes.size(), version, d, &hadList)) {
        // A damaged block: the field's default label, no list, no lookup.
        *d = FldObjData{};
        damaged = true;
    }
    ObjDefaultProc(s, OM_READ, 0, l);
    HGLOBAL list = nullptr;
    uint32_t listSize = 0;
    if (hadList && DocReadGlobalBlock(GMEM_MOVEABLE, &list, &listSize) == 0 && d) d->valueList = list;
    else if (list) GlobalFree(list);
    uint32_t height = 0;
    if (DocReadU32(&height) == 0 && DocReadU16(&s->font.face) == 0 && DocReadU16(&s->font.style) == 0)
        s->font.height = static_cast<int32_t>(version < kFldFmtLabelFontHalved ? height / 2 : height);
    if (!d) return 1;
    if (damaged) s->flags &= static_cast<uint16_t>(~kFldListMask);
    s->typeData = d;
    if (version < kFldFmtLabelAsName && !d->label.empty() && !s->name)
        ObjSend(s, OM_NAME, kOmSet | 0x8000, reinterpret_cast<LPARAM>(d->label.c_str()));
    return 1;
}

// Messages 34 and 35: the slot's script record, then the block.
intptr_t SaveScript(ObjSlot* s, FldObjData* d, LPARAM l) {
    auto* buf = reinterpret_cast<MemBuf*>(l);
    if (!buf || !ObjDefaultProc(s, OM_SAVE, 0, l)) return 0;
    std::vector<uint8_t> bytes;
    EncodeStored(d, &bytes);
    PutU16(&buf->bytes, static_cast<uint16_t>(bytes.size()));
    buf->bytes.insert(buf->bytes.end(), bytes.begin(), bytes.end());
    return 1;
}

intptr_t LoadScript(ObjSlot* s, LPARAM l) {
    auto* buf = reinterpret_cast<MemBuf*>(l);
    if (!buf || !ObjDefaultProc(s, OM_LOAD, 0, l)) return 0;
    if (buf->bytes.size() - buf->readPos < 2) return 0;
    const uint16_t n = static_cast<uint16_t>(buf->bytes[buf->readPos] | (buf->bytes[buf->readPos + 1] << 8));
    buf->readPos += 2;
    if (buf->bytes.size() - buf->readPos < n) return 0;
    auto* d = new (std::nothrow) FldObjData;
    if (!d) return 0;
    const bool ok = FldObjDataDecode(buf->bytes.data() + buf->readPos, n, ObjReadContext{}.version, d);
    buf->readPos += n;
    if (!ok) {
        delete d;
        return 0;
    }
    s->typeData = d;
    FieldRecord* f = schema::FldGetById(FldObjDocument(), d->field);
    if (f && (f->flags & kVariableOption) && ObjType(s) != kObjCheckBox && ObjType(s) != kObjRadio) {
        d->field = kNoFieldId;   // no variable fields to make a new one from
        s->flags &= static_cast<uint16_t>(~kFldMemo);
    }
    return 1;
}

// Messages that read or change the field object's own data.
bool NeedsData(UINT m) {
    switch (m) {
        case OM_PAINT: case OM_STYLE: case OM_SETRECT: case OM_EDIT: case OM_GETFIELD: case kFldMsgBorders:
        case kFldMsgLabelBits: case kFldMsgFormat: case OM_FONT: case kFldMsgPrintedExtent: case OM_FONTREMAP:
        case OM_FONTCOUNT: case OM_MINSIZE: case kFldMsgLabelText: case kFldMsgLookup: case kFldMsgRemapFields:
        case kFldMsgNoEntry: case kFldMsgRemapFormat: case OM_COLORS: case OM_LINE: case OM_FONTDOUBLE:
        case kFldMsgLabelStyle: case kFldMsgHeading: case kFldMsgHeadingHeight:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The bound field of any field-bound object: only a field object's type
// data is a field block; the others answer message 17 from their own.
static bool BoundFieldOf(const ObjSlot* slot, uint32_t* field) {
    if (!slot || !slot->proc || !slot->typeData) return false;
    auto* s = const_cast<ObjSlot*>(slot);
    if (ObjSend(s, OM_GETTYPE) == kObjField) {
        *field = FldData(slot)->field;
        return true;
    }
    *field = kNoFieldId;
    ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(field));
    return *field != kNoFieldId;
}

FieldRecord* FldObjField(const ObjSlot* slot) {
    uint32_t field = kNoFieldId;
    return BoundFieldOf(slot, &field) ? schema::FldGetById(FldObjDocument(), field) : nullptr;
}

void FldObjDisplayName(const ObjSlot* slot, char* text, int size) {
    if (!text || size <= 0) return;
    text[0] = 0;
    uint32_t field = kNoFieldId;
    if (!BoundFieldOf(slot, &field)) return;
    schema::FldGetDisplayName(FldObjDocument(), field, text, static_cast<uint32_t>(size), schema::kNameNeverPrefix);
}

int FldObjGetText(ObjSlot* slot, const void* record, char* text, bool formatted, HGLOBAL* block) {
    if (text) text[0] = 0;
    if (block) *block = nullptr;
    const FldObjData* d = FldData(slot);
    if (!record || !d) return 0;
    auto* row = const_cast<void*>(record);
    const ViewInstance* v = ObjCurrentView();
    const bool find = v && (v->mode & kViewModeFind);
    if (((slot->flags & kFldMemo) || find) && block && app::Neighbour().objects) {
        uint32_t length = 0;
        if (HGLOBAL h = app::Neighbour().objects->FldGetTextHandle(d->field, row, &length)) {
            *block = h;
            return 1;
        }
    }
    if (!text || !app::Neighbour().records) return 0;
    FieldRecord* f = schema::FldGetById(FldObjDocument(), d->field);
    // The row answers the value with its null-flag byte in front.
    const auto* flagged = static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(d->field, row));
    if (!f || !flagged) return 0;
    const void* value = (flagged[0] & kValueBlankFlag) ? nullptr : flagged + 1;
    const uint16_t format = formatted ? static_cast<uint16_t>(d->format & ~kFmtMarkBit) : 0;
    const int n = app::Neighbour().records->FmtFormatValue(text, kFldTextSize - 1, value, f, format);
    text[std::clamp(n, 0, kFldTextSize - 1)] = 0;
    return 0;
}

void FldInitTemplate(ObjSlot* slot) {
    ObjInitSlot(slot);
    ObjGetProc(kObjField, slot);
    if (slot->proc == ObjDefaultProc) slot->proc = FieldObjProc;
}

// Creation (message 1).
static intptr_t Create(ObjSlot* s, WPARAM extraWidth, LPARAM l) {
    const auto* p = reinterpret_cast<const FldCreateParams*>(l);
    FldCreateParams defaults;
    if (!p) p = &defaults;
    auto* d = new (std::nothrow) FldObjData;
    if (!d) return 0;
    ObjDefaultProc(s, OM_CREATE, 0, reinterpret_cast<LPARAM>(&p->base));
    s->typeData = d;
    s->flags = p->flags;
    s->flags32 = 0;
    FieldRecord* f = schema::FldGetById(FldObjDocument(), p->field);
    if (p->label) d->label.assign(p->label, strnlen(p->label, 255));
    else if (s->name) d->label.assign(s->name, strnlen(s->name, 255));
    else if (f) d->label.assign(f->name, strnlen(f->name, sizeof f->name));
    BindField(s, d, kOmSet, static_cast<LPARAM>(p->field));
    FormatWord(d, kOmSet | 8, p->format);
    // The default object style of the program for the value and the label.
    const DefaultObjectStyle style = ObjStyleFromPreferences();
    s->style = style.style;
    s->font = style.font;
    d->labelStyle = style.style;
    d->labelFont = style.font;
    if (p->noLabel) s->flags &= static_cast<uint16_t>(~kFldLabelShown);
    if (DataType(f) == kTypeNumber && f)
        s->font.style = static_cast<uint16_t>((s->font.style & ~kFontAlignMask) | kFontRightAligned);
    s->flags = static_cast<uint16_t>((s->flags & ~kFldListMask) | kFldListCombo);
    s->flags32 |= kFld32New;
    std::memset(s->macros, 0, sizeof s->macros);
    if (extraWidth) {
        const LRect origin = s->rect;
        s->rect = LRect{origin.left, origin.top, origin.left + kNewRectSize, origin.top + kNewRectSize};
        FldObjLayoutLabel(s, false);
        LRect need{};
        MinimumSize(s, d, extraWidth, reinterpret_cast<LPARAM>(&need));
        s->rect = need;
        FldObjLayoutLabel(s, true);
    } else {
        FldObjLayoutLabel(s, true);
    }
    return 1;
}

// Text put at the selection of the edit window in use (a find-mode
// operator, today's date): a list shown in place takes none, a combo box
// only while finding; a drop-down or combo list takes it in its edit box.
// The presentation bits count only for a field with a list to show: every
// new field carries the combo bits, and one without a list is edited in a
// plain box.
static intptr_t InsertText(ObjSlot* s, HWND edit, const char* text) {
    if (!edit || !text) return 0;
    const uint16_t presentation = !FldObjHasList(s, FldObjField(s)) ? 0 : (s->flags & kFldListMask);
    if (presentation == kFldListInPlace) return 0;
    const ViewInstance* v = ObjCurrentView();
    if (presentation == kFldListCombo && !(v && (v->mode & kViewModeFind))) return 0;
    if (presentation)
        if (HWND child = GetWindow(edit, GW_CHILD)) edit = child;
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    return 0;
}

// Message 65: the list window hidden; the scroll bar back at the top and
// hidden (its place redrawn), or with 4 destroyed.
static intptr_t HideAuxWindows(ObjSlot*, FldObjData* d, WPARAM w) {
    if (d->listWindow && IsWindow(d->listWindow)) ShowWindow(d->listWindow, SW_HIDE);
    HWND bar = d->scrollBar && IsWindow(d->scrollBar) ? d->scrollBar : nullptr;
    if (!bar) return 0;
    if (w & 4) {
        DestroyWindow(bar);
        d->scrollBar = nullptr;
        return 0;
    }
    SetScrollPos(bar, SB_CTL, 0, FALSE);
    if (IsWindowVisible(bar)) {
        RECT r{};
        GetWindowRect(bar, &r);
        HWND parent = GetParent(bar);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        ShowWindow(bar, SW_HIDE);
        InvalidateRect(parent, &r, TRUE);
    }
    return 0;
}

// Message 66 with 0x1000: a list shown in place without a scroll bar is
// dropped (the next painting makes it again); a scroll bar goes back to
// position and range 0.
static intptr_t ResetAuxWindows(ObjSlot* s, FldObjData* d) {
    HWND bar = d->scrollBar && IsWindow(d->scrollBar) ? d->scrollBar : nullptr;
    if (bar) {
        SetScrollPos(bar, SB_CTL, 0, FALSE);
        SetScrollRange(bar, SB_CTL, 0, 0, FALSE);
    } else if ((s->flags & kFldListMask) == kFldListInPlace && d->listWindow) {
        if (IsWindow(d->listWindow)) DestroyWindow(d->listWindow);
        d->listWindow = nullptr;
    }
    return 0;
}

// Message 42 for field-bound objects without the field object's block
// (check boxes): the label bits of the flags word alone.
static intptr_t PlainLabelBits(ObjSlot* s, WPARAM w, LPARAM l) {
    uint16_t mask = static_cast<uint16_t>((w >> 16) & kFldLabelBits);
    if (!mask) mask = kFldLabelBits;
    if (w & kOmQuery) {
        if (l) *reinterpret_cast<uint16_t*>(l) = s->flags & kFldLabelBits;
    } else if (w & kOmSet) {
        s->flags = static_cast<uint16_t>((s->flags & ~mask) | (static_cast<uint16_t>(l) & mask));
    }
    return s->flags & kFldLabelBits;
}

intptr_t FldObjProcCommon(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    const UINT m = message & 0xFFFF;
    if (m == OM_GETTYPE) return ObjDefaultProc(s, message, w, l);
    // Other field-bound objects (check boxes) hand their messages on here
    // too: their type data is a block of their own, which they read, store
    // and free themselves; only a field object's block is read here.
    const bool own = ObjSend(s, OM_GETTYPE) == kObjField;
    FldObjData* d = own ? FldData(s) : nullptr;
    if (!own) {
        switch (m) {
            case OM_READ: case OM_WRITE: case OM_WRITESIZE: case OM_SAVE: case OM_LOAD: case OM_DESTROY:
                return ObjDefaultProc(s, message, w, l);
            case kFldMsgMouse:
                return 0;
            case kFldMsgLabelBits:
                return PlainLabelBits(s, w, l);
            default:
                break;
        }
    }
    switch (m) {
        case OM_DESTROY:
            delete d;
            s->typeData = nullptr;
            return ObjDefaultProc(s, message, w, l);
        case OM_INVALIDATE: {
            // A field's list window is hidden while the area is redrawn and
            // put back afterwards.
            const bool list = own && d && d->listWindow && IsWindow(d->listWindow);
            if (list) ObjSend(s, kFldMsgHideAux, 0, 0);
            ObjDefaultProc(s, message, w, l);
            if (list) ObjSend(s, kFldMsgPlaceAux, kFldAuxReset, 0);
            return 0;
        }
        case OM_GETFIELD:
            return d ? BindField(s, d, w, l) : 0;
        case OM_READ:
            return ReadBlock(s, l);
        case OM_WRITE:
            return WriteBlock(s, d);
        case OM_WRITESIZE:
            return WriteSize(s, d);
        case OM_SAVE:
            return SaveScript(s, d, l);
        case OM_LOAD:
            return LoadScript(s, l);
        case kFldMsgLabelBits:
            return d ? LabelBits(s, d, w, l) : 0;
        case kFldMsgFormat:
            return d ? FormatWord(d, w, l) : 0;
        case kFldMsgRemapFields:
            return d ? RemapFields(s, d, w, l) : 0;
        case kFldMsgMouse:
            return FldObjForwardMouse(s, w, l);
        case kFldMsgShowsChange:
            return FldObjShowsChange(s, l);
        case OM_EDITCMD:
            return FldObjEditCommand(s, w);
        case kFldMsgNoEntry:
            return d ? NoEntry(s, d, w, l) : 0;
        case kFldMsgRemapFormat: {
            auto map = reinterpret_cast<FormatMap>(l);
            if (!d || !map) return 0;
            d->format = static_cast<uint16_t>((d->format & ~kFmtNumberMask) | (map(d->format & kFmtNumberMask) & kFmtNumberMask));
            return 1;
        }
        default:
            return ObjDefaultProc(s, message, w, l);
    }
}

intptr_t FieldObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    FldObjData* d = FldData(s);
    const UINT m = message & 0xFFFF;
    if (m == kFldMsgCreateByTool) return FldObjCreateByTool(s, w, l);
    if (!d) {
        if (m == OM_CREATE) return Create(s, w, l);
        if (m == OM_GETTYPE) return kObjField;
        return NeedsData(m) ? 0 : FldObjProcCommon(s, message, w, l);
    }
    switch (m) {
        case OM_CREATE:
            return Create(s, w, l);
        case OM_DESTROY:
            if (d && d->valueList) GlobalFree(d->valueList), d->valueList = nullptr;
            if (d && d->scrollBar) DestroyWindow(d->scrollBar), d->scrollBar = nullptr;
            FldObjDropList(s);
            if (d && d->field != kNoFieldId) ReleaseVariableField(s, d->field);
            return FldObjProcCommon(s, message, w, l);
        case OM_PAINT:
            return FldObjPaint(s, w, l);
        case OM_GETRECT:
            return GetRect(s, d, w, l);
        case OM_STYLE:
            return Style(s, d, w, l);
        case OM_SETRECT:
            return SetRect(s, d, w, l);
        case OM_INVALIDATE:
            return FldObjInvalidate(s, w, l);
        case kFldMsgMouse:
            return FldObjDropDownPress(s, w, l) ? 0 : FldObjProcCommon(s, message, w, l);
        case OM_HTML:
            return FldObjHtml(s, w, l);
        case OM_EDIT:
            return 0;   // in-place editing is the field editor's
        case kFldMsgFocusEdit: {
            const auto* v = reinterpret_cast<const ViewInstance*>(l);
            if (!v || !v->editWindow) return 0;
            SetFocus(v->editWindow);
            return 1;
        }
        case OM_ACTIVATE:
            if (w & 0x10) return 0;
            return ObjDefaultProc(s, message, w, l);
        case OM_GETTYPE:
            return kObjField;
        case OM_CONVERT:
            return FldObjConvertKind(s, static_cast<uint16_t>(w));
        case 24: case 30:
            return 0;
        case OM_INSERTTEXT:
            return InsertText(s, reinterpret_cast<HWND>(w), reinterpret_cast<const char*>(l));
        case 71:
            return 1;
        case OM_FLAGS: {
            if (w & kOmSet) s->flags |= static_cast<uint16_t>(l);
            else if (w & kOmClear) s->flags &= static_cast<uint16_t>(~l);
            // A list shown in place goes with its presentation.
            if ((w & (kOmSet | kOmClear)) && (s->flags & kFldListMask) != kFldListInPlace) FldObjDropList(s);
            return s->flags;
        }
        case kFldMsgBorders:
            return ObjBorderBits(s, w, l);
        case kFldMsgLabelBits: {
            const intptr_t r = FldObjProcCommon(s, message, w, l);
            if (w & kOmSet) FldObjLayoutLabel(s, true);
            return r;
        }
        case OM_FONT:
            return (w & 0x400) ? LabelFont(s, d, w, l) : ValueFont(s, w, l);
        case kFldMsgPrintedExtent:
            return FldObjMeasurePrinted(s, l);
        case OM_FONTREMAP: {
            const auto* map = reinterpret_cast<const uint16_t*>(l);
            if (map && d->labelFont.face != 0xFFFF && static_cast<int16_t>(d->labelFont.face) >= 0)
                d->labelFont.face = map[d->labelFont.face];
            FldObjProcCommon(s, message, w, l);
            FldObjLayoutLabel(s, true);
            return 0;
        }
        case OM_FONTCOUNT: {
            auto* counters = reinterpret_cast<uint16_t*>(l);
            if (counters && static_cast<int16_t>(d->labelFont.face) >= 0) ++counters[d->labelFont.face];
            return FldObjProcCommon(s, message, w, l);
        }
        case OM_MINSIZE:
            return MinimumSize(s, d, w, l);
        case kFldMsgLabelText:
            return LabelText(s, d, w, l);
        case kFldMsgShowScrollBar:
            return FldObjScrollBarCreate(s, w);
        case kFldMsgHideAux:
            return HideAuxWindows(s, d, w);
        case kFldMsgPlaceAux:
            if (w & kFldAuxReset) return ResetAuxWindows(s, d);
            if (d->listWindow) {
                FldObjPlaceList(s, (w & kFldAuxShow) != 0);
                return 0;
            }
            return FldObjScrollBarTrack(s, w, static_cast<uintptr_t>(l));
        case kFldMsgLookup:
            return Lookup(s, d, w, l);
        case OM_COLORS:
            return Colours(s, d, w, l);
        case OM_LINE:
            return Line(s, d, w, l);
        case OM_FONTDOUBLE:
            s->font.height *= 2;
            d->labelFont.height *= 2;
            FldObjLayoutLabel(s, true);
            return 0;
        case kFldMsgLabelStyle:
            return LabelStyle(s, d, w, l);
        case kFldMsgLabelOffFrame: {
            if (w & kOmSet) {
                if (l) s->flags32 |= kFld32LabelOffFrame;
                else s->flags32 &= ~kFld32LabelOffFrame;
            } else if ((w & kOmQuery) && l) {
                *reinterpret_cast<uint32_t*>(l) = s->flags32 & kFld32LabelOffFrame;
            }
            // The answer is the bit itself (2 when on), as styles read it.
            return s->flags32 & kFld32LabelOffFrame;
        }
        case kFldMsgHeading:
            return FldObjPaintHeading(s, l);
        case kFldMsgHeadingHeight:
            return HeadingHeight(s, d, w);
        default:
            return FldObjProcCommon(s, message, w, l);
    }
}

void InstallFieldObjects() { ObjRegisterProc(kObjField, FieldObjProc); }

}  // namespace views
