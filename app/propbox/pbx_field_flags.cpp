// Field objects' flag properties, read as what every selected object
// agrees on and sent to all of them.
#include "pbx_field_flags.h"

#include "design/selection_attributes.h"
#include "document_records.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_field.h"
#include "pbx_text.h"
#include "schema.h"

namespace pbx {
namespace {

using views::ObjSlot;

constexpr uint16_t kPropLabelInFrame = 22, kPropLabelPlace = 30, kPropRuledLines = 91, kPropLabelShown = 92,
                   kPropNoEntry = 95, kPropFirstMacro = 111, kPropLastMacro = 113;
// Message 96's bit: the label is taken off the framed rectangle too.
constexpr uint32_t kLabelOffFrame = 0x2;
// Message 41's ruled lines under the text lines.
constexpr uint32_t kRuledLines = 0x10;
// The place is spread over three bits: one for shown at all, two for the side, and both side bits
// together form a fourth place.
constexpr uint32_t kLabelBits = 0xE0, kLabelOn = 0x20, kLabelBelow = 0x40, kLabelRight = 0x80;
constexpr uint32_t kNoEntryFlag = 0x800, kNoEntryValue = 2048;

bool FlagPropertyId(uint16_t id) {
    return id == kPropLabelInFrame || id == kPropLabelPlace || id == kPropRuledLines || id == kPropLabelShown ||
           id == kPropNoEntry ||
           (id >= kPropFirstMacro && id <= kPropLastMacro);
}

// The field may come back through the pointer or as the message's result. The pointer's value wins
// when it is nonzero; 0 is left when neither names a field.
uint32_t BoundFieldOf(ObjSlot* s) {
    uint32_t id = 0;
    const auto answer = static_cast<uint32_t>(views::ObjSend(s, views::OM_GETFIELD, views::kOmQuery,
                                                             reinterpret_cast<LPARAM>(&id)));
    return id ? id : answer;
}

bool CalculatedField(uint32_t field) {
    const auto table = FieldIdTable(field);
    return table >= ::kTableCalculated || table == ::kTablePlacedCalc;
}

// A field of a table the records can change: not calculated, and its table
// not shared (bit 0x1 of its alias word).
bool BoundToTableField(ObjSlot* s) {
    // Table 0 is refused here as well, so an unbound object counts as not bound. Without a layout,
    // or with a table the document lacks, the answer is also false.
    const uint32_t field = BoundFieldOf(s);
    if (field == kNoFieldId || CalculatedField(field) || !FieldIdTable(field)) return false;
    views::LayoutRecord* l = CurrentLayoutRecord();
    const TableRecord* table = l ? schema::DocGetTable(l->document, FieldIdTable(field)) : nullptr;
    return table && !(table->tableFlags & 0x1);
}

// A bit missing from the mask means that the selection disagrees on it. With whenSet false the
// sense is turned round: the off-frame bit set answers 0 to the question whether the label is
// inside.
void AnswerAgreedBit(Request& r, uint32_t bits, uint32_t mask, uint32_t bit, bool whenSet) {
    if (!(mask & bit)) Mixed(r);
    else Answer(r, ((bits & bit) != 0) == whenSet ? 1 : 0);
}

// The side bits count only while the label is on: 0x60 gives 32 and 0xE0 gives 34, but 0x40 alone
// gives 35.
intptr_t LabelPlace(uint32_t bits) {
    if (!(bits & kLabelOn)) return 35;
    if ((bits & kLabelBelow) && (bits & kLabelRight)) return 34;
    if (bits & kLabelBelow) return 32;
    if (bits & kLabelRight) return 33;
    return 31;
}

// The inverse of LabelPlace: 33 gives 0xA0, which reads back as 33. Place 35 clears the side bits
// too, so the former side is forgotten.
uint32_t LabelBitsOf(intptr_t place) {
    switch (place) {
        case 31: return kLabelOn;
        case 32: return kLabelOn | kLabelBelow;
        case 33: return kLabelOn | kLabelRight;
        case 34: return kLabelBits;
        default: return 0;
    }
}

void GetNoEntry(Request& r) {
    views::LayoutRecord* l = CurrentLayoutRecord();
    uint32_t flags = 0, mask = 0;
    if (!views::SelGetCommonFlags(l, &flags, &mask)) {
        NoValue(r);
        return;
    }
    if (Target().kind == kTargetObject) {
        ObjSlot* s = TargetSlot();
        // One object that is not bound to a changeable table field gets the value 1 together with
        // the no-value state, not an empty answer as in the case of several.
        if (s && !BoundToTableField(s)) {
            Answer(r, 1, kQruiNoValue);
            return;
        }
    } else if (Target().kind == kTargetSeveral) {
        bool allReal = true;
        // A single object without such a field is enough to withhold the value for the whole
        // selection.
        ForSelected([&](uint16_t, ObjSlot& s) { allReal = allReal && BoundToTableField(&s); });
        if (!allReal) {
            NoValue(r);
            return;
        }
    }
    AnswerAgreedBit(r, flags, mask, kNoEntryFlag, true);
}

// The panel query again, so that the panel shows the new state.
void RequeryFieldPanel() {
    // Only the side effects are wanted, the new text snapshot and the reload of the format panel;
    // the local record and its panel code are thrown away.
    QruiValueRecord local;
    local.id = kPropPanelCode;
    local.state = kQruiValue;
    Request query{&local, kQruiValue};
    PbxGetFieldProperty(query);
}

}  // namespace

int PbxGetFieldFlagProperty(Request& r) {
    const uint16_t id = r.record->id;
    if (!FlagPropertyId(id)) return -1;
    if (id >= kPropFirstMacro && id <= kPropLastMacro) {
        ObjSlot* s = Target().kind == kTargetObject ? TargetSlot() : nullptr;
        // This exception holds for one object only. Several objects go to the text family even if
        // some of them are calculated.
        if (s && CalculatedField(BoundFieldOf(s))) NoValue(r);
        else PbxGetTextProperty(r);
        return 0;
    }
    views::LayoutRecord* l = CurrentLayoutRecord();
    uint32_t bits = 0, mask = 0;
    switch (id) {
        case kPropLabelPlace:
            // The place is known only when all three label bits agree, whereas the shown property
            // below needs just 0x20. Two labels on different sides are therefore mixed in place
            // but not in being shown.
            if (!views::SelGetBits42(l, &bits, &mask)) NoValue(r);
            else if ((mask & kLabelBits) != kLabelBits) Mixed(r);
            else Answer(r, LabelPlace(bits));
            return 0;
        case kPropLabelShown:
            if (!views::SelGetBits42(l, &bits, &mask)) NoValue(r);
            else AnswerAgreedBit(r, bits, mask, kLabelOn, true);
            return 0;
        case kPropLabelInFrame:
            if (!views::SelGetOption96(l, &bits, &mask)) NoValue(r);
            else AnswerAgreedBit(r, bits, mask, kLabelOffFrame, false);
            return 0;
        case kPropRuledLines:
            if (!views::SelGetCommonFlags(l, &bits, &mask)) NoValue(r);
            else AnswerAgreedBit(r, bits, mask, kRuledLines, true);
            return 0;
        default: GetNoEntry(r); return 0;
    }
}

int PbxSetFieldFlagProperty(Request& r) {
    const uint16_t id = r.record->id;
    if (!FlagPropertyId(id)) return -1;
    // Macros are handed to the text family before the reply is touched, and its result is passed
    // on without a panel query.
    if (id >= kPropFirstMacro && id <= kPropLastMacro) return PbxSetTextProperty(r);
    r.record->state = r.reply = kQruiValue;
    views::LayoutRecord* l = CurrentLayoutRecord();
    const intptr_t value = r.record->value;
    switch (id) {
        case kPropLabelPlace:
            // A place outside 31 to 35 changes nothing and skips the query; without this check
            // LabelBitsOf would turn it into 0 and hide the label.
            if (value < 31 || value > 35) return 2;
            views::SelSetBits42(l, LabelBitsOf(value), kLabelBits);
            break;
        // The mask holds only the on bit, so the side survives hiding: bits 0x60 become 0x40, and
        // showing the label again brings back place 32.
        case kPropLabelShown: views::SelSetBits42(l, value ? kLabelOn : 0, kLabelOn); break;
        case kPropLabelInFrame: views::SelSetOption96(l, value ? 0 : kLabelOffFrame, kLabelOffFrame); break;
        case kPropRuledLines:
            // A field object keeps these bits in its flags word; nothing to ask again.
            views::SelSetBorderSides(l, value ? kRuledLines : 0, kRuledLines);
            return 2;
        default:
            // The value 2048 is the same bit as the 0x800 that GetNoEntry reads from the common
            // flags.
            views::SelSetValue72(l, value ? kNoEntryValue : 0);
            RaiseRefresh();
            break;
    }
    RequeryFieldPanel();
    return 2;
}

}  // namespace pbx
