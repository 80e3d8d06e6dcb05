/*
 * Reads attributes of the selected objects into one merged answer and writes attributes back to
 * them, both by object messages. The bit getters run through MergeSelection(), which asks each
 * selected object and folds the answers together with MergeAgreeingBits(); font and style
 * reference are compared by their own rules. The setters send their message to each selected
 * object and then call Changed(). Border sides and common flags turn to the active part's frame
 * flags when the walk meets no selected object.
 */
#include "design/selection_attributes.h"

#include "design/design_undo.h"
#include "design/parts.h"
#include "design/selection.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"

namespace views {

namespace {

constexpr WPARAM kGroupQuery = 0x4100;   // a group answers for its members
constexpr uint32_t kAllBits = 0xFFFFFFFF;

// Each selected object from `start` (0: the top) down.
template <typename F>
void ForSelected(LayoutRecord* l, uint16_t start, F f) {
    if (!l || !l->current.objects) return;
    LayoutPageEntry& page = l->current;
    // Counts the steps, so that the walk ends after kMaxPageObjects objects even if the previous
    // links should form a loop.
    uint16_t n = 0;
    for (uint16_t i = start ? start : page.lastObject; i && i < page.capacity && n++ < kMaxPageObjects;
         i = page.objects[i].previous) {
        ObjSlot& s = page.objects[i];
        if (s.selected && s.proc) f(s);
    }
}

// The bits of an attribute message an object answers through lparam; a
// group answers for its members with their agreeing mask.
struct Answer {
    uint32_t bits = 0;
    uint32_t mask = 0;
};
// A group fills two words, the bits and the mask on which its members agree; if it returns 0 it is
// asked like a single object. There bits starts at 0, so an object that writes nothing counts as
// having the asked bits off.
Answer AskBits(ObjSlot& s, UINT message, uint32_t ownMask) {
    if (ObjIsGroup(&s)) {
        uint32_t both[2] = {0, 0};
        if (ObjSend(&s, message, kGroupQuery, reinterpret_cast<LPARAM>(both))) return Answer{both[0], both[1]};
    }
    uint32_t bits = 0;
    ObjSend(&s, message, kOmQuery, reinterpret_cast<LPARAM>(&bits));
    return Answer{bits, ownMask};
}

// The flags an object returns for a query message.
Answer AskReturned(ObjSlot& s, UINT message, uint32_t ownMask) {
    if (ObjIsGroup(&s)) {
        uint32_t both[2] = {0, 0};
        if (ObjSend(&s, message, kGroupQuery, reinterpret_cast<LPARAM>(both))) return Answer{both[0], both[1]};
    }
    // A single object gives its flags as the result of the message here, not through lparam as in
    // AskBits().
    return Answer{static_cast<uint32_t>(ObjSend(&s, message, kOmQuery)), ownMask};
}

template <typename Ask>
int MergeSelection(LayoutRecord* l, uint16_t start, uint32_t* value, uint32_t* mask, Ask ask) {
    bool first = true;
    uint32_t v = 0, m = 0;
    ForSelected(l, start, [&](ObjSlot& s) {
        const Answer a = ask(s);
        MergeAgreeingBits(&v, &m, a.bits, a.mask, first);
        first = false;
    });
    // No selected object was met: value and mask stay untouched, and the 0 lets a caller try the
    // active part next.
    if (first) return 0;
    if (value) *value = v;
    if (mask) *mask = m;
    return 1;
}

// The frame flags of the active part (null when none is active).
uint16_t* ActivePartSides(LayoutRecord* l) {
    // The pointer leads into the layout record itself, so a setter changes the part by writing
    // through it.
    if (!l || !l->activePart) return nullptr;
    const PartRef ref = LayoutGetActivePart(l);
    if (ref.code >= kPartAreaHeader && ref.code <= kPartAreaFooter2) return &l->areaParts[ref.code - 1].frameFlags;
    if (!ref.part) return nullptr;
    if (ref.code == kPartPanel || ref.code == kPartRepeatBlock) return &ref.part->frameFlags;
    if (PartCodeIsBand(ref.code))
        for (int i = 0; i < ref.part->bandCount; ++i)
            if (ref.part->bands[i].code == ref.code) return &ref.part->bands[i].frameFlags;
    return nullptr;
}

void Changed(LayoutRecord* l, ObjSlot& s) {
    ObjInvalidateWithHandles(&s);
    LayoutMarkChanged(l);
}

}  // namespace

// The value stays the first answer; a bit that once differs from it leaves the mask for good.
// Merging 0x4 into 0x5, both with mask 0x1F, gives 0x5 ^ 0x4 = 0x1 and so mask 0x1E. Value bits
// outside the mask mean nothing to the caller.
void MergeAgreeingBits(uint32_t* value, uint32_t* mask, uint32_t next, uint32_t nextMask, bool first) {
    if (first) {
        *value = next;
        *mask = nextMask;
        return;
    }
    *mask = *mask & nextMask & ~(*value ^ next);
}

// Objects answer with five bits (0x1F), the active part with only the low four of its frame flags,
// so the mask tells the caller which kind of answer it got.
int SelGetBorderSides(LayoutRecord* l, uint32_t* bits, uint32_t* mask, uint16_t start) {
    if (MergeSelection(l, start, bits, mask, [](ObjSlot& s) { return AskBits(s, kObjMsgBorderSides, 0x1F); })) return 1;
    const uint16_t* sides = ActivePartSides(l);
    if (!sides) return 0;
    if (bits) *bits = *sides & 0xF;
    if (mask) *mask = 15;
    return 1;
}

int SelGetCommonFlags(LayoutRecord* l, uint32_t* flags, uint32_t* mask, uint16_t start) {
    if (MergeSelection(l, start, flags, mask, [](ObjSlot& s) { return AskReturned(s, OM_FLAGS, kAllBits); })) return 1;
    const uint16_t* sides = ActivePartSides(l);
    if (!sides) return 0;
    if (flags) *flags = *sides;
    if (mask) *mask = kAllBits;
    return 1;
}

int SelGetCommonDwordFlags(LayoutRecord* l, uint32_t* flags, uint32_t* mask, uint16_t start) {
    return MergeSelection(l, start, flags, mask, [](ObjSlot& s) { return AskReturned(s, OM_FLAGS32, kAllBits); });
}

int SelGetBits42(LayoutRecord* l, uint32_t* bits, uint32_t* mask, uint16_t start) {
    return MergeSelection(l, start, bits, mask, [](ObjSlot& s) { return AskBits(s, kObjMsgLabelBits, 0xE0); });
}

int SelGetOption96(LayoutRecord* l, uint32_t* bits, uint32_t* mask, uint16_t start) {
    return MergeSelection(l, start, bits, mask, [](ObjSlot& s) { return AskBits(s, kObjMsgOption96, 0x2); });
}

// Unlike the merged getters this one writes its result even with nothing selected. A return of 1
// means only that an object was asked: check for all bits set to learn whether the references
// differ.
int SelGetCommonStyleRef(LayoutRecord* l, uint32_t* styleRef) {
    bool first = true, differ = false;
    uint32_t common = kAllBits;
    ForSelected(l, 0, [&](ObjSlot& s) {
        const auto ref = static_cast<uint32_t>(ObjSend(&s, OM_STYLEREF, kOmQuery));
        if (first) common = ref;
        else if (ref != common) differ = true;
        first = false;
    });
    if (styleRef) *styleRef = first || differ ? kAllBits : common;
    return first ? 0 : 1;
}

int ObjGetSelectionFont(LayoutRecord* l, ObjFontPart* font, uint16_t start) {
    bool first = true;
    ObjFontPart merged;
    ForSelected(l, start, [&](ObjSlot& s) {
        ObjFontPart f;
        // An object that gives no font is passed over and does not count as an answer.
        if (!ObjQueryFont(&s, &f)) return;
        if (first) {
            merged = f;
            first = false;
            return;
        }
        // Once a field holds its "differs" marker it keeps it: heights 12, 10, 12 give -1 at the
        // second object, and the third differs from -1 again.
        if (f.height != merged.height) merged.height = -1;
        if (f.face != merged.face) merged.face = 0xFFFF;
        if (f.style != merged.style) merged.style = 0xFFFF;
    });
    if (first) return 0;
    if (font) *font = merged;
    return 1;
}

void SelSetBorderSides(LayoutRecord* l, uint32_t bits, uint32_t mask, uint16_t start) {
    bool any = false;
    // The mask rides in the high word beside the set command: mask 0x3 adds 0x30000.
    const WPARAM set = kOmSet | (static_cast<WPARAM>(mask & 0x1F) << 16);
    ForSelected(l, start, [&](ObjSlot& s) {
        // The bits travel in lparam itself, as objects read them.
        ObjSend(&s, kObjMsgBorderSides, set, static_cast<LPARAM>(bits & 0x1F));
        Changed(l, s);
        any = true;
    });
    if (any) return;
    if (uint16_t* sides = ActivePartSides(l)) {
        // Sides outside the mask are kept: 0x5 with mask 0x3 and bits 0x2 becomes 0x4 | 0x2 = 0x6.
        // A mask with none of the four side bits turns all four sides on (15).
        const uint16_t m = static_cast<uint16_t>(mask & 0xF);
        *sides = static_cast<uint16_t>(m ? (*sides & ~m) | (bits & m) : 15);
        LayoutMarkChanged(l);
    }
}

void SelSetFlags(LayoutRecord* l, uint32_t bits, uint32_t mask, uint16_t start) {
    bool any = false;
    ForSelected(l, start, [&](ObjSlot& s) {
        // Clearing the whole mask first turns off the masked flags that are 0 in bits: mask 0x6
        // with bits 0x2 clears 0x6, then sets 0x2.
        ObjSend(&s, OM_FLAGS, kOmClear, static_cast<LPARAM>(mask));
        ObjSend(&s, OM_FLAGS, kOmSet, static_cast<LPARAM>(bits & mask));
        Changed(l, s);
        any = true;
    });
    if (any) return;
    if (uint16_t* sides = ActivePartSides(l)) {
        *sides = static_cast<uint16_t>((*sides & ~mask) | bits);
        LayoutMarkChanged(l);
    }
}

void SelSetDwordFlags(LayoutRecord* l, uint32_t bits, uint32_t mask, uint16_t start) {
    ForSelected(l, start, [&](ObjSlot& s) {
        ObjSend(&s, OM_FLAGS32, kOmClear, static_cast<LPARAM>(mask));
        ObjSend(&s, OM_FLAGS32, kOmSet, static_cast<LPARAM>(bits & mask));
        Changed(l, s);
    });
}

void SelSetStyleRef(LayoutRecord* l, uint32_t styleRef) {
    if (!l || !l->current.objects) return;
    // Runs before the loop, while the objects still hold their old style references; the other
    // setters here do not call it.
    ViewRecordSelection(l);
    // From the bottom of the list up.
    LayoutPageEntry& page = l->current;
    for (uint16_t i = page.firstObject; i && i < page.capacity; i = page.objects[i].next) {
        ObjSlot& s = page.objects[i];
        if (!s.selected || !s.proc) continue;
        ObjSend(&s, OM_STYLEREF, kOmSet, static_cast<LPARAM>(styleRef));
        Changed(l, s);
    }
}

void SelSetBits42(LayoutRecord* l, uint32_t bits, uint32_t mask, uint16_t start) {
    // Dividing by 32 drops the low five bits before the shift: mask 0xFF gives 255 / 32 = 7, and 7
    // << 21 is 0xE00000, which is 0xE0 in the high word.
    const WPARAM set = kOmSet | (static_cast<WPARAM>((mask & 0xFF) / 32) << 21);
    ForSelected(l, start, [&](ObjSlot& s) {
        ObjSend(&s, kObjMsgLabelBits, set, static_cast<LPARAM>(bits & 0xE0));
        Changed(l, s);
    });
}

void SelSetOption96(LayoutRecord* l, uint32_t bits, uint32_t flags, uint16_t start) {
    // flags only picks the command; the value sent is bit 2 of bits in both cases.
    const WPARAM set = (flags & 2) ? 0x22000 : kOmSet;
    ForSelected(l, start, [&](ObjSlot& s) {
        ObjSend(&s, kObjMsgOption96, set, static_cast<LPARAM>(bits & 2));
        Changed(l, s);
    });
}

void SelSetValue72(LayoutRecord* l, uint32_t value, uint16_t start) {
    SelSendSetMessage(l, value, 0, start, kObjMsgValue72);
}

void SelSendSetMessage(LayoutRecord* l, uint32_t value, uint32_t flags, uint16_t start, UINT message) {
    const WPARAM set = kOmSet | (static_cast<WPARAM>(flags) << 16);
    ForSelected(l, start, [&](ObjSlot& s) {
        ObjSend(&s, message, set, static_cast<LPARAM>(value));
        Changed(l, s);
    });
}

void ObjSetSelectionFont(LayoutRecord* l, const ObjFontPart& font, bool onlyGiven, uint16_t start) {
    ForSelected(l, start, [&](ObjSlot& s) {
        ObjFontPart f = font;
        if (onlyGiven) {
            ObjFontPart own;
            // Without a font of its own the object has nothing to fill the open fields from, so it
            // is left alone; with onlyGiven false it is sent the font regardless.
            if (!ObjQueryFont(&s, &own)) return;
            f = own;
            // The skipped values are the markers ObjGetSelectionFont() sets, so a merged font can
            // be passed back: height -1, face 5 and style 0xFFFF change the face alone.
            if (font.height >= 0) f.height = font.height;
            if (font.face != 0xFFFF) f.face = font.face;
            if (font.style != 0xFFFF) f.style = font.style;
        }
        // The whole record: text objects read past the font part.
        ObjFontRecord record;
        record.font = f;
        // All fields are marked as given, since f is already complete for this object.
        record.sizeGiven = 1;
        record.faceGiven = 1;
        record.styleMask = 0xFFFF;
        // Invalidated before the message and again after it by Changed(), so that old and new
        // extents are both repainted if the font alters the object's rectangle.
        ObjInvalidateWithHandles(&s);
        ObjSend(&s, OM_FONT, kOmSet, reinterpret_cast<LPARAM>(&record));
        Changed(l, s);
    });
}

}  // namespace views
