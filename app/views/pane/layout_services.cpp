/*
 * Gives the layout code its tab order, questions about the selection, and default object styles.
 * Objects of a page form a chain of slot indices in which 0 ends the list, and the walks here also
 * stop at an index beyond the page's capacity. The selection functions follow that chain and
 * either test slot fields or ask the object by message. Default styles come from preferences
 * through callbacks that can be replaced, and their fonts refer to the shared face table, which
 * should be filled beforehand.
 */
#include "pane/layout_services.h"

#include <cstring>

#include "design/columns.h"
#include "layout/units.h"
#include "locale_settings.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/fonts.h"
#include "platform/win_clipboard.h"
#include "preferences.h"

namespace views {

namespace {


uint32_t ProgramPreference(int id, uint32_t fallback) { return app::GetPreference(id, fallback); }

bool ProgramFaceName(int id, char* buffer, int size) {
    return app::PrefGetString(id, "", buffer, static_cast<DWORD>(size)) > 0 && buffer[0];
}

// Sizes are stored in points and multiplied by 20 into twips: 12 becomes 240. A face name that is
// unset or not in the table falls back to the default face.
ObjFontPart FontFromPreferences(uint32_t (*pref)(int, uint32_t), bool (*face)(int, char*, int), int faceId,
                                int styleId, int sizeId, uint32_t defaultSize) {
    ObjFontPart f;
    char name[80] = {};
    const int index = face(faceId, name, sizeof name) ? FontFindFace(name) : -1;
    f.face = static_cast<uint16_t>(index >= 0 ? index : FontDefaultFace());
    f.style = FontStyleConvert(static_cast<uint16_t>(pref(styleId, 16)));
    f.height = static_cast<int32_t>(pref(sizeId, defaultSize) * 20);
    return f;
}

}  // namespace

const DesignClipboardFormats& RegisterDesignClipboardFormats() {
    static DesignClipboardFormats formats;
    // A zero id means not registered yet, so a failed registration is tried again on the next
    // call. Windows gives the same id for the same name across processes, so changing a name
    // breaks exchange with other running copies.
    if (!formats.objects) {
        formats.objects = RegisterClipboardFormatA("FS.4.0");
        formats.chart = RegisterClipboardFormatA("QuarnChart");
    }
    return formats;
}

// Before the rebuild, tabPrevious 0xFFFF marks a waiting object and tabNext holds its tab number.
// The smallest number wins, and on a tie the object earlier in the chain. Returns 0 when none is
// waiting; the counter ends the walk even if the chain loops.
uint16_t TabOrderTakeNext(LayoutPageEntry* page) {
    if (!page || !page->objects) return 0;
    uint16_t best = 0;
    uint16_t n = 0;
    for (uint16_t i = page->firstObject; i && i < page->capacity && n++ < kMaxPageObjects; i = page->objects[i].next) {
        const ObjSlot& s = page->objects[i];
        if (s.tabPrevious == 0xFFFF && s.tabNext && (!best || s.tabNext < page->objects[best].tabNext)) best = i;
    }
    // Clears the waiting mark, so the next call passes over this object.
    if (best) page->objects[best].tabPrevious = 0;
    return best;
}

// Objects numbered 30, 10 and 20 are taken, and so appended, in the order 10, 20, 30.
void TabOrderRebuild(LayoutPageEntry* page) {
    if (!page || !page->objects) return;
    page->tabFirst = page->tabLast = 0;
    while (uint16_t i = TabOrderTakeNext(page)) {
        // Taken: the stored number has done its work; the chain links it.
        page->objects[i].tabPrevious = 0xFFFF;
        // With tabPrevious back at 0xFFFF, a number left here would make the object look as if it
        // were still waiting.
        page->objects[i].tabNext = 0;
        TabOrderAppendObject(page, i);
    }
}

// Fields count from 1: for "a;b;c" and n 3 the result points at "c", and n of 1 or less returns
// the start. With too few fields it points at the terminator. The result lies inside the caller's
// text and runs on past the next separator.
const char* StrSkipFields(const char* text, int n, char separator) {
    if (!text) return nullptr;
    for (int skipped = 0; skipped < n - 1; ++skipped) {
        while (*text && *text != separator) ++text;
        if (!*text) return text;
        ++text;
    }
    return text;
}

// A start of 0 means the whole page; otherwise objects before start are not looked at. An empty
// selection answers 0, not 1.
int SelAllTextOrFields(LayoutRecord* layout, uint16_t start) {
    if (!layout || !layout->current.objects) return 0;
    LayoutPageEntry& page = layout->current;
    bool any = false;
    for (uint16_t i = start ? start : page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (!s.selected) continue;
        any = true;
        const intptr_t type = ObjSend(&s, OM_GETTYPE);
        if (type != kObjText && type != kObjField) return 0;
    }
    return any ? 1 : 0;
}

bool ObjAnySelectedInBody(const LayoutRecord* layout) {
    // Only a columnar layout's body holds the columns the commands asking
    // this must leave alone; a form's objects all lie in its body.
    const ViewInstance* view = ObjCurrentView();
    if (!view || !(view->options & kViewOptColumnar)) return false;
    if (!layout || !layout->current.objects) return false;
    const LayoutPageEntry& page = layout->current;
    // Slots without a proc are left out, even when marked selected.
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
        if (page.objects[i].selected && page.objects[i].proc && page.objects[i].part.code == kPartPanel) return true;
    return false;
}

bool ObjSelectionHasGroup(const LayoutRecord* layout) {
    if (!layout || !layout->current.objects) return false;
    const LayoutPageEntry& page = layout->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
        if (page.objects[i].selected && ObjIsGroup(&page.objects[i])) return true;
    return false;
}

// The value kNoField stands for no selection, several selected objects, or an object that answers
// the message with 0.
uint32_t ObjGetSingleSelectedField(const LayoutRecord* layout) {
    constexpr uint32_t kNoField = 0xAAAAAAAA;
    if (!layout || !layout->current.objects) return kNoField;
    const LayoutPageEntry& page = layout->current;
    ObjSlot* only = nullptr;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        if (!page.objects[i].selected || !page.objects[i].proc) continue;
        if (only) return kNoField;
        only = &page.objects[i];
    }
    uint32_t field = kNoField;
    if (!only || ObjSend(only, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field)) == 0) return kNoField;
    return field;
}

// Code 0 means "no common part", and once set it stays, since later objects can only set it to 0
// again. In a mixed selection the other members of out still come from the first selected object.
int SelGetCommonPart(LayoutRecord* layout, PartRef* out) {
    PartRef common;
    bool first = true;
    if (layout && layout->current.objects) {
        LayoutPageEntry& page = layout->current;
        for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
            const ObjSlot& s = page.objects[i];
            if (!s.selected) continue;
            if (first) {
                common = s.part;
                first = false;
            } else if (!(s.part == common)) {
                common.code = 0;
            }
        }
    }
    if (out) *out = common;
    return common.code != 0 ? 1 : 0;
}

// With no layout or nothing selected the answer is 1, as no object contradicts it.
int SelNonePageHidden(LayoutRecord* layout) {
    if (!layout || !layout->current.objects) return 1;
    LayoutPageEntry& page = layout->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next)
        if (page.objects[i].selected && ObjSend(&page.objects[i], OM_PAGEHIDE, kOmQuery)) return 0;
    return 1;
}

void AlignRequestClear(AlignRequest* request) {
    if (!request) return;
    request->reference = LRect{};
    request->result = LRect{};
}

void FldInitObjData(void* block) {
    // The block must have room for kFldObjDataSize bytes; only null is checked.
    if (block) std::memset(block, 0, kFldObjDataSize);
}

// Bit 8 selects no field but strips the copied colours to kColourMask. A "none" marker outside
// those bits is then lost and the result counts as a real colour.
void ObjStyleCopy(ObjStyleBlock* d, const ObjStyleBlock& s, uint32_t mask) {
    const uint32_t keep = (mask & 8) ? kColourMask : 0xFFFFFFFF;
    if (mask & 0x2) d->fillColour = s.fillColour & keep;
    if (mask & 0x1) d->lineColour = s.lineColour & keep;
    if (mask & 0x2000) d->textColour = s.textColour & keep;
    if (mask & 0x4000) d->shadowColour = s.shadowColour & keep;
    if (mask & 0x4) d->lineWidth = s.lineWidth;
    if (mask & 0x8000) d->lineKind = s.lineKind;
}

// Bits 0x780 hold the weight in hundreds, and a style that has one is returned unchanged.
// Otherwise bit 0x1 gives weight 700, so 0x3 becomes 0x383, and without it the weight is 400, so
// 0x2 becomes 0x202.
uint16_t FontStyleConvert(uint16_t style) {
    if (style & 0x780) return style;
    if (style & 0x1) return static_cast<uint16_t>((style & 0xFF00) | (style & 0xFF) | 0x80 | 0x300);
    return static_cast<uint16_t>((style & ~0x780) | 0x200);
}

DefaultObjectStyle ObjStyleFromPreferences(uint32_t (*pref)(int, uint32_t), bool (*face)(int, char*, int)) {
    if (!pref) pref = ProgramPreference;
    if (!face) face = ProgramFaceName;
    DefaultObjectStyle d;
    d.style.fillColour = pref(335, 0xFFFFFF);
    d.style.lineColour = pref(336, 0x000000);
    // Falls back to the line colour just read, so that line must stay above this one.
    d.style.textColour = pref(337, d.style.lineColour);
    d.style.shadowColour = pref(338, kColourNone);
    d.style.lineWidth = static_cast<uint16_t>(pref(339, 320));
    d.style.lineKind = 0;
    d.font = FontFromPreferences(pref, face, 340, 341, 342, 12);
    d.secondFont = FontFromPreferences(pref, face, 343, 344, 345, 10);
    d.words[0] = pref(346, 2);
    d.words[1] = pref(347, 32);
    // Reads ids 348 to 351, following on from the two above.
    for (int i = 2; i < 6; ++i) d.words[i] = pref(346 + i, 0);
    const uint32_t unit = pref(352, 0);
    // A stored 0 means no choice was made, and the locale's measurement system decides.
    d.unitCode = static_cast<uint16_t>(unit ? unit : (app::Locale().measurement == 1 ? kUnitInches : kUnitMetric));
    return d;
}

}  // namespace views
