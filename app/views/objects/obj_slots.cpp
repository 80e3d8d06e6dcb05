/*
 * Holds the table from object type to procedure and sends every message through the procedure
 * stored in the slot, so a type's behaviour is settled when ObjGetProc fills that slot. Around
 * this it sets up and copies slots, walks groups down to their single members, and converts
 * rectangles between stored and drawn positions. Those conversions depend on the one shared
 * ObjDrawState, so its offset and page settings must be in place before they are called.
 */
#include "objects/obj_slots.h"

#include <cstring>

#include "objects/obj_default.h"
#include "objects/pages_across.h"

namespace views {

namespace {

constexpr int kTypeCodes = 128;
ObjProc registered[kTypeCodes] = {};

}  // namespace

ObjDrawState& ObjDrawing() {
    static ObjDrawState state;
    return state;
}

// The name and type data pointers are overwritten without being freed. List links, tab links,
// selection and part are not touched.
void ObjInitSlot(ObjSlot* s) {
    s->proc = nullptr;
    s->typeData = nullptr;
    s->rect = LRect{};
    s->font.height = 0;
    s->font.style = 0;
    s->font.face = 0xFFFF;
    s->flags = 0;
    s->flags32 = 0;
    std::memset(s->macros, 0, sizeof s->macros);
    s->name = nullptr;
    s->styleRef = StyleRef{};
    s->typeWords[0] = s->typeWords[1] = 0;
}

// A shallow copy: name and typeData end up shared by both slots, so only one of them may go on to
// free them. Links, selection and part are left for the caller to set.
void ObjCopyTemplate(ObjSlot* d, const ObjSlot* t) {
    d->proc = t->proc;
    d->typeData = t->typeData;
    d->rect = t->rect;
    d->style = t->style;
    d->font = t->font;
    d->flags = t->flags;
    d->flags32 = t->flags32;
    std::memcpy(d->macros, t->macros, sizeof d->macros);
    d->name = t->name;
    d->styleRef = t->styleRef;
    d->typeWords[0] = t->typeWords[0];
    d->typeWords[1] = t->typeWords[1];
}

// Slots that already hold a procedure keep it; a registration only affects later ObjGetProc calls.
// Types of 128 and above are ignored.
void ObjRegisterProc(uint16_t type, ObjProc proc) {
    if (type < kTypeCodes) registered[type] = proc;
}

bool ObjTypeRegistered(uint16_t type) { return type < kTypeCodes && registered[type] != nullptr; }

// The procedure is not null even for an unknown type, so the slot counts as occupied afterwards.
void ObjGetProc(uint16_t type, ObjSlot* slot) {
    ObjProc p = type < kTypeCodes ? registered[type] : nullptr;
    slot->proc = p ? p : ObjDefaultProc;
    slot->typeData = nullptr;
    if (type == kObjGroup || type == kObjTable || type == kObjColumnField) slot->flags = 0;
    if (type == kObjCheckGroup) slot->flags = 2;
}

// An empty slot answers 0, which callers cannot tell from a procedure's own 0.
intptr_t ObjSend(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!slot || !slot->proc) return 0;
    return slot->proc(slot, message, wparam, lparam);
}

bool ObjIsGroup(ObjSlot* s) { return s && ObjSend(s, OM_GETTYPE) == kObjGroup; }
// For a group typeData is a packed number and must not be dereferenced: 0x00090004 means first
// member 4 and last member 9.
uint16_t GroupFirstMember(const ObjSlot& g) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(g.typeData) & 0xFFFF); }
uint16_t GroupLastMember(const ObjSlot& g) { return static_cast<uint16_t>((reinterpret_cast<uintptr_t>(g.typeData) >> 16) & 0xFFFF); }

namespace {

ObjSlot* PageSlot(LayoutRecord* l, uint16_t i) {
    return l && l->current.objects && i && i < l->current.capacity ? &l->current.objects[i] : nullptr;
}

}  // namespace

ObjSlot* ObjCurrentSlot(uint16_t index) { return PageSlot(ObjCurrentLayout(), index); }

namespace {

// The limits on depth and on members seen, and the test against i, end the walk even if the links
// form a loop; a group at depth 16 is passed to f itself. The next link is read after f has run,
// so an f that unlinks the member sets that link to 0 and ends the walk early.
void ForMembers(LayoutRecord* l, uint16_t i, const std::function<void(uint16_t)>& f, int depth) {
    ObjSlot* s = PageSlot(l, i);
    if (!s) return;
    if (ObjIsGroup(s) && depth < 16) {
        // The members are chained through their list links from the first to the last.
        const uint16_t last = GroupLastMember(*s);
        uint16_t seen = 0;
        for (uint16_t m = GroupFirstMember(*s); m && m < l->current.capacity && seen < kMaxPageObjects;
             m = l->current.objects[m].next, ++seen) {
            if (m != i && l->current.objects[m].proc) ForMembers(l, m, f, depth + 1);
            if (m == last) break;
        }
        return;
    }
    f(i);
}

}  // namespace

void ObjForGroupMembers(LayoutRecord* l, uint16_t i, const std::function<void(uint16_t)>& f) { ForMembers(l, i, f, 0); }

// The names are literals, so they must not be stored in a slot's name, which is freed on removal.
const char* ObjDefaultName(ObjSlot* slot) {
    switch (ObjSend(slot, OM_GETTYPE)) {
        case kObjText: return "ObjText";
        case kObjRect: return "ObjRect";
        case kObjEllipse: return "ObjEllipse";
        case kObjRoundRect: return "ObjRoundRect";
        case kObjLine: return "ObjLine";
        case kObjChart: return "ObjChart";
        case kObjField: return "ObjField";
        case kObjCheckBox: return (slot->flags & 0x2) ? "ObjCheckBox" : "ObjRadio";
        case kObjPictPlus: return "ObjPictPlus";
        case kObjButton: return "ObjButton";
        case kObjRadio: return "ObjRadio";
        case kObjPicture: return "ObjPicture";
        case kObjOle: return "ObjOleObj";
        case kObjGroup: return "ObjGroup";
        case kObjCheckGroup: return "ObjCheckGroup";
        case kObjTable: return "ObjTable";
        case kObjOleControl: return "ObjOleCtl";
        default: return "ObjDefault";
    }
}

// Each tool has commands 30 apart, such as 3416 and 3446 for a field. Unlisted commands give the
// selection tool.
uint16_t DesignToolObjType(int command, bool worksheetMode) {
    if (worksheetMode) return kObjSelectTool;
    switch (command) {
        case 3411: case 3420: case 3441: case 3450: return kObjText;
        case 3412: case 3442: return kObjRect;
        case 3413: case 3443: return kObjEllipse;
        case 3414: case 3444: return kObjRoundRect;
        case 3415: case 3445: return kObjLine;
        case 3416: case 3422: case 3446: case 3452: return kObjField;
        case 3417: case 3423: case 3447: case 3453: return kObjCheckBox;
        case 3418: case 3448: return kObjButton;
        case 3419: case 3421: case 3449: case 3451: return kObjPictPlus;
        case 3424: case 3454: return kObjChart;
        case 3425: case 3455: return kObjRadio;
        case 3426: case 3456: return kObjOleControl;
        default: return kObjSelectTool;
    }
}

// Undoes ObjGetDrawRect in reverse order: first the side-by-side placement, then the offset. With
// offset x 100 and no pages shown side by side, a drawn left of 340 is stored as 240. While a
// single page across is drawn, only the offset is taken off.
void ObjSetRectFromDraw(ObjSlot* slot, const LRect& drawn) {
    const POINT o = ObjDrawing().offset;
    const LRect r = ObjDrawing().pagesAcrossShown && !ObjDrawing().pageAcross
                        ? DisplayToLayoutRect(ObjCurrentLayout(), drawn)
                        : drawn;
    slot->rect = LRect{static_cast<int32_t>(r.left - o.x), static_cast<int32_t>(r.top - o.y),
                       static_cast<int32_t>(r.right - o.x), static_cast<int32_t>(r.bottom - o.y)};
}

LRect ObjGetDrawRect(const ObjSlot* slot) {
    const ObjDrawState& d = ObjDrawing();
    const POINT o = d.offset;
    const LRect r{static_cast<int32_t>(slot->rect.left + o.x), static_cast<int32_t>(slot->rect.top + o.y),
                  static_cast<int32_t>(slot->rect.right + o.x), static_cast<int32_t>(slot->rect.bottom + o.y)};
    // A page across being drawn takes precedence over the side-by-side display, and the object
    // itself is asked whether it spans pages.
    if (d.pageAcross) {
        const bool spans = ObjSend(const_cast<ObjSlot*>(slot), kObjMsgSpansPages) != 0;
        return ObjPlaceInPageAcross(ObjCurrentLayout(), ObjCurrentView(), r, d.pageAcross, spans);
    }
    if (d.pagesAcrossShown) return LayoutToDisplayRect(ObjCurrentLayout(), r);
    return r;
}

}  // namespace views
