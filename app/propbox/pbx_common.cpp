// The properties every design object shares: position and size, lines,
// colours, sides, flags, name and the target switch; and the getter and
// setter of several selected objects or a group.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_state.h"
#include "command_enabling.h"
#include "design/parts.h"
#include "document_records.h"
#include "fieldedit/tab_chain.h"
#include "design/selection.h"
#include "design/selection_attributes.h"
#include "layout/units.h"
#include "macro_model.h"
#include "measurements.h"
#include "message_box.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_button.h"
#include "pbx_check_box.h"
#include "pbx_field.h"
#include "pbx_format_panel.h"
#include "pbx_palette.h"
#include "pbx_target.h"
#include "pbx_text.h"
#include "platform/win_resources.h"
#include "shapes/check_box.h"
#include "style_classes.h"
#include "style_dialogs.h"
#include "style_lists.h"
#include "style_stream.h"

namespace pbx {

using namespace views;

namespace {

// The position of "None" in the pattern list. Choices 0 to 7 before it double as line kinds, while
// this one means no sides drawn.
constexpr uint16_t kPatternNone = 8;
constexpr intptr_t kMixedColourIndex = -2;  // the palette's "no agreed colour"
constexpr int kPatternChoices = 9;
constexpr WPARAM kMoveHorizontally = 336;  // left and right given
constexpr WPARAM kMoveVertically = 416;    // top and bottom given
constexpr int kEmptyMeasureString = 9760;
constexpr int kObjectNameStrings = 9801;
constexpr int kViewKindStrings = 9850;
constexpr int kDesignOpenString = 281;
constexpr int kDesignLockedString = 280;
constexpr int kOleTypeString = 9020;
constexpr uint32_t kTabOrderCommand = 4505;  // the tab-order mode of the layout
constexpr UINT kObjMsgOwnText = 63;   // 0 size, query copies, set replaces
constexpr UINT kObjMsgTypeName = 68;  // an embedded object's type name
// The script side's refusals of a rename: 1 not renamed, 2 the name cannot
// be used, 3 the name is taken.
constexpr int kRenameRefusals[3] = {32743, 32744, 32745};

// Style and font exchanged by object message 7 (the object's own block).
struct StyleAndFont {
    ObjStyleBlock style;
    ObjFontPart font;
};

// Some ids are used by arithmetic and must stay consecutive: 111 to 113 give the event number 0 to
// 2, 130 to 133 give the side's bit number 0 to 3, and 140 to 142 are tested as a range for the
// style list.
enum Prop : uint16_t {
    kLayoutStatus = 11,
    kPattern = 50,
    kPrintFlag = 94,
    kFlag2000 = 101,
    kFlag4000 = 102,
    kMacrosDialog = 110,
    kMacroFirst = 111,
    kMacroLast = 113,
    kStyleChoicesFirst = 140,
    kStyle = 141,
    kStyleChoicesLast = 142,
    kFlag1000 = 161,
    kDwordFlag40000000 = 162,
    kSideFirst = 130,
    kSideLast = 133,
    kName = 191,
    kTabOrder = 261,
    kStylesDialog = 303,
    kDefineStyle = 314,
    kRedefineStyle = 315,
    kStyleName = 317,
    kOleTypeText = 400,
    kObjectText = 18688,
    kWidth = 768,
    kLineColour = 770,
    kFillColour = 1025,
    kTextColour = 1292,
    kShadowColour = 1537,
    kMixedColour = 1538,
    kFlag8000 = 18436,
    kLeft = 19968,
    kTop = 19969,
    kSizeWidth = 19970,
    kSizeHeight = 19971,
};

// A bit that is clear in `mask` is one the selected objects do not agree on, so its value means
// nothing and the answer is mixed. With mask 0x2000 and value 0x2000, a query for 0x2000 answers 1
// and a query for 0x4000 is mixed.
void AnswerBit(Request& r, uint32_t value, uint32_t mask, uint32_t bit) {
    if (!(mask & bit)) Mixed(r);
    else Answer(r, (value & bit) ? 1 : 0);
}

// The style block of the active part, null without one.
ObjStyleBlock* ActivePartStyle(LayoutRecord* l) {
    // The result points into the layout itself, so SetLines can write through it. Header and
    // footer areas are found by code, panels and repeat blocks hold their style directly, and
    // bands need a search.
    if (!l || !l->activePart) return nullptr;
    const PartRef ref = LayoutGetActivePart(l);
    // Area codes start at 1 while the array starts at 0.
    if (ref.code >= kPartAreaHeader && ref.code <= kPartAreaFooter2) return &l->areaParts[ref.code - 1].style;
    if (!ref.part) return nullptr;
    if (ref.code == kPartPanel || ref.code == kPartRepeatBlock) return &ref.part->style;
    // A band code names no array position, so the bands of the part are searched for it; without a
    // match the result is null.
    if (PartCodeIsBand(ref.code))
        for (int i = 0; i < ref.part->bandCount; ++i)
            if (ref.part->bands[i].code == ref.code) return &ref.part->bands[i].style;
    return nullptr;
}

// The line and fill description of the selection with a valid bit per field.
void ReadLines(Context& c) {
    // Cleared first, so that with neither a selection nor an active part the fields stay marked as
    // not agreed and the getters answer mixed.
    c.linesValid = 0;
    bool first = true;
    uint32_t valid = 0xFFFFFFFF;
    ForSelected([&](uint16_t, ObjSlot& s) {
        StyleAndFont got;
        ObjSend(&s, OM_STYLE, 0, reinterpret_cast<LPARAM>(&got));
        const ObjStyleBlock& b = got.style;
        // The first object is the baseline. Later ones can only take bits away, so a field that
        // differed once stays invalid: colours A, B, A leave the bit clear even though the last
        // object matches the first.
        if (first) {
            c.lines = b;
            first = false;
            return;
        }
        if (b.lineColour != c.lines.lineColour) valid &= ~kValidLine;
        if (b.fillColour != c.lines.fillColour) valid &= ~kValidFill;
        if (b.textColour != c.lines.textColour) valid &= ~kValidText;
        if (b.shadowColour != c.lines.shadowColour) valid &= ~kValidShadow;
        if (b.lineWidth != c.lines.lineWidth) valid &= ~kValidWidth;
        if (b.lineKind != c.lines.lineKind) valid &= ~kValidPattern;
    });
    // Nothing was selected, so the active part speaks for itself, with the full set of valid bits.
    if (first) {
        if (const ObjStyleBlock* part = ActivePartStyle(CurrentLayoutRecord())) c.lines = *part;
        else return;
    }
    c.linesValid = valid;
}

LRect SlotRect(ObjSlot& s) {
    LRect r;
    ObjSend(&s, OM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

// Fills the selection snapshot; the panel code for the common family.
int PanelQuery(Request& r) {
    // Rebuilds the snapshot in the context from which the getters below answer, so it has to run
    // again after a change of selection or flags. The rectangle becomes the union of the selected
    // objects' rectangles: 10 to 50 and 30 to 90 give 10 to 90.
    Context& c = Ctx();
    LayoutRecord* l = CurrentLayoutRecord();
    c.rect = LRect{};
    c.selectedCount = 0;
    bool first = true;
    ForSelected([&](uint16_t, ObjSlot& s) {
        const LRect o = SlotRect(s);
        if (first) c.rect = o;
        else {
            c.rect.left = std::min(c.rect.left, o.left);
            c.rect.top = std::min(c.rect.top, o.top);
            c.rect.right = std::max(c.rect.right, o.right);
            c.rect.bottom = std::max(c.rect.bottom, o.bottom);
        }
        first = false;
        ++c.selectedCount;
    });
    // On failure the mask is zeroed along with the flags, so each flag query then reads as not
    // agreed instead of as a false 0.
    if (!SelGetCommonFlags(l, &c.flags, &c.flagsMask)) c.flags = c.flagsMask = 0;
    // The four sides are the low bits of the flags word (of the active part's
    // frame word with nothing selected).
    c.sides = c.flags & 0xF;
    c.sidesMask = c.flagsMask & 0xF;
    if (!SelGetCommonDwordFlags(l, &c.dwordFlags, &c.dwordMask)) c.dwordFlags = c.dwordMask = 0;
    ReadLines(c);
    SelGetCommonStyleRef(l, &c.styleRef);
    // A single object has nothing to be aligned with, so the alignment choices kept from an
    // earlier multiple selection are dropped.
    if (c.selectedCount == 1) {
        c.alignment = 0;
        c.severalFlags &= static_cast<uint16_t>(~0x2);
    }
    const uint16_t kind = Target().kind;
    // Several objects or a group answer 33 and a single object 32, unless its type has a panel of
    // its own: 72 for a line, 70 for a picture, 71 for embedded objects.
    int code = kind == kTargetSeveral || kind == kTargetGroup ? 33 : 32;
    if (kind == kTargetObject)
        if (ObjSlot* slot = TargetSlot()) {
            const auto type = static_cast<uint16_t>(ObjSend(slot, OM_GETTYPE));
            if (type == kObjLine) code = 72;
            else if (type == kObjPicture) code = 70;
            else if (type == kObjOle || type == kObjOleControl) code = 71;
        }
    Answer(r, code);
    return 0;
}

}  // namespace

// Goes from layout units to twips and on to thousandths of an inch, 1440 twips to the inch: 2160
// twips become 1500. The product is formed in 64 bits because it would overflow 32 bits for large
// lengths.
void MeasureText(int32_t units, char* out, size_t size) {
    const int32_t twips = UnitsToLogical(units);
    const auto thousandths = static_cast<int32_t>(static_cast<int64_t>(twips) * 1000 / 1440);
    fields::FormatMeasurementPair(thousandths, fields::kUnitIn1000, 0, out, size);
}

// A typed measurement in layout units; false when it is not a length.
bool ParseUnits(const char* text, int32_t* units) {
    char empty[32] = {};
    // With no text given, a resource string is parsed in its place.
    if (!text) {
        if (app::App().resources) LoadStringA(app::App().resources, kEmptyMeasureString, empty, sizeof empty);
        text = empty;
    }
    bool error = false;
    // The result is in thousandths of an inch and is turned into twips first, then multiplied by
    // 16: 1500 gives 2160 twips and 34560 units. The division truncates to whole twips, so the
    // result is a multiple of 16.
    const fields::MeasureValue v = fields::ParseMeasurement(text, fields::kUnitIn1000, &error);
    if (error) return false;
    *units = static_cast<int32_t>(static_cast<int64_t>(v.value) * 1440 / 1000 * 16);
    return true;
}

namespace {

int GetGeometry(Request& r) {
    const Context& c = Ctx();
    const uint16_t id = r.record->id;
    // Several objects have no position in common, so left and top are answered empty and without a
    // value; their shared width and height can still be shown.
    if ((id == kLeft || id == kTop) && Target().kind == kTargetSeveral) {
        WriteText(r, "");
        if (r.record->state == kQruiValue) r.record->state = r.reply = kQruiNoValue;
        return 0;
    }
    int32_t value = 0;
    bool empty = false;
    switch (id) {
    // An edge of -1 means that there is no common value, which is how SeveralGet marks widths or
    // heights that differ; the text then stays empty.
    case kLeft: value = c.rect.left; empty = c.rect.left == -1; break;
    case kTop: value = c.rect.top; empty = c.rect.top == -1; break;
    case kSizeWidth: value = c.rect.right - c.rect.left; empty = c.rect.left == -1 || c.rect.right == -1; break;
    default: value = c.rect.bottom - c.rect.top; empty = c.rect.top == -1 || c.rect.bottom == -1; break;
    }
    char text[64] = {};
    if (!empty) MeasureText(value, text, sizeof text);
    WriteText(r, text);
    if (r.record->state == kQruiValue) r.reply = kQruiValue;
    return 0;
}

// Invalidates before and after the new rectangle is set, so that both the old and the new place
// are repainted, with the handles message sent on either side. `how` tells the object which pair
// of edges is given.
void MoveObject(ObjSlot& s, const LRect& to, WPARAM how) {
    ObjSend(&s, OM_HANDLES);
    ObjSend(&s, OM_INVALIDATE, 256);
    LRect r = to;
    ObjSend(&s, OM_SETRECT, how, reinterpret_cast<LPARAM>(&r));
    ObjSend(&s, OM_INVALIDATE, 256);
    ObjSend(&s, OM_HANDLES);
}

int SetGeometry(Request& r) {
    LayoutRecord* l = CurrentLayoutRecord();
    const uint16_t id = r.record->id;
    // Raised before the text is parsed, so a refused entry asks for a refresh too.
    RaiseRefresh();
    int32_t typed = 0;
    if (!ParseUnits(reinterpret_cast<const char*>(r.record->value), &typed)) return 0;
    if (id == kLeft || id == kTop) {
        if (Target().kind == kTargetSeveral) {
            r.record->state = r.reply = kQruiNoValue;
            return 0;
        }
        ObjSlot* s = TargetSlot();
        if (!s) return 0;
        const LRect part = LayoutGetPartRefRect(l, s->part);
        const LRect o = SlotRect(*s);
        LRect to = o;
        if (id == kLeft) {
            // The width is the one kept by the last panel query. The left edge is limited so that
            // the object stays in its part: in a part from 0 to 1000, an object 300 wide with 900
            // typed lands at 700 to 1000.
            const int32_t width = Ctx().rect.right - Ctx().rect.left;
            int32_t left = std::min(typed, part.right - width);
            // Applied after the right-hand limit, so the part's left edge wins when the object is
            // wider than the part. A width of 1200 in a part from 0 to 1000 gives left 0, and the
            // right edge is then cut to 1000.
            left = std::max(left, part.left);
            to.left = left;
            to.right = std::min(left + width, part.right);
            MoveObject(*s, to, kMoveHorizontally);
        } else {
            const int32_t height = Ctx().rect.bottom - Ctx().rect.top;
            int32_t top = std::min(typed, part.bottom - height);
            top = std::max(top, part.top);
            to.top = top;
            to.bottom = std::min(top + height, part.bottom);
            MoveObject(*s, to, kMoveVertically);
        }
        return 0;
    }
    // A negative position is merely limited to the part's edge, but a negative size is refused.
    if (typed < 0) return 0;
    ForSelected([&](uint16_t, ObjSlot& s) {
        const LRect part = LayoutGetPartRefRect(l, s.part);
        LRect to = SlotRect(s);
        if (id == kSizeWidth) {
            // The left edge stays and the right one moves, up to the part's edge: left 200 with
            // 900 typed in a part ending at 1000 gives 1000. The maximum below keeps the right
            // edge from falling left of the object's own left edge.
            int32_t right = std::min(to.left + typed, part.right);
            to.right = std::max({right, part.left, to.left});
            MoveObject(s, to, kMoveHorizontally);
        } else {
            int32_t bottom = std::min(to.top + typed, part.bottom);
            to.bottom = std::max({bottom, part.top, to.top});
            MoveObject(s, to, kMoveVertically);
        }
    });
    return 0;
}

// Sends a line and fill change to every selected object, or to the active
// part when nothing is selected.
void SetLines(const ObjStyleBlock& block, uint32_t mask) {
    // Only the fields chosen by `mask` are taken from `block`; the others may hold defaults. The
    // kept copy in the context is updated too, so a getter called next sees the new values without
    // another panel query.
    LayoutRecord* l = CurrentLayoutRecord();
    ObjStyleBlock& kept = Ctx().lines;
    if (mask & 1) kept.lineColour = block.lineColour;
    if (mask & 2) kept.fillColour = block.fillColour;
    if (mask & 0x4000) kept.shadowColour = block.shadowColour;
    if (mask & 0x2000) kept.textColour = block.textColour;
    if (mask & 4) kept.lineWidth = block.lineWidth;
    if (mask & 0x8000) kept.lineKind = block.lineKind;
    bool any = false;
    ForSelected([&](uint16_t, ObjSlot& s) {
        // The change mask travels in the high word beside kOmSet, and the font part is left at its
        // defaults.
        StyleAndFont in{block, {}};
        ObjSend(&s, OM_STYLE, kOmSet | (static_cast<WPARAM>(mask) << 16), reinterpret_cast<LPARAM>(&in));
        ObjInvalidateWithHandles(&s);
        any = true;
    });
    if (any) {
        LayoutMarkChanged(l);
        return;
    }
    if (ObjStyleBlock* part = ActivePartStyle(l)) {
        if (mask & 1) part->lineColour = block.lineColour;
        if (mask & 2) part->fillColour = block.fillColour;
        if (mask & 0x4000) part->shadowColour = block.shadowColour;
        if (mask & 4) part->lineWidth = block.lineWidth;
        if (mask & 0x8000) part->lineKind = block.lineKind;
        LayoutMarkChanged(l);
        PbxRedrawTarget();
    }
}

bool AnySide() {
    const Context& c = Ctx();
    return (c.sides & 0xF) != 0;
}

// Changes the sides in `mask` and leaves the rest. The context is brought up to date as well, and
// the sides just set count as agreed from now on, because the objects have all received the same
// bits.
void SetSides(uint32_t bits, uint32_t mask) {
    SelSetFlags(CurrentLayoutRecord(), bits & mask, mask);
    Ctx().sides = (Ctx().sides & ~mask) | (bits & mask);
    Ctx().sidesMask |= mask;
}

void SetAllSides(bool on) { SetSides(on ? 0xF : 0, 0xF); }

int GetPattern(Request& r) {
    const Context& c = Ctx();
    if (!(c.linesValid & kValidPattern)) {
        Mixed(r);
        return 0;
    }
    const uint32_t kind = c.lines.lineKind;
    // A line kind outside 1 to 7 is shown as entry 0.
    Answer(r, kind >= 1 && kind <= 7 ? kind : 0);
    // Replaces the answer just given: without sides no line is drawn, whatever kind is stored, so
    // the list shows "None".
    if (!AnySide()) Answer(r, kPatternNone);
    return 0;
}

int SetPattern(Request& r) {
    const intptr_t v = r.record->value;
    if (v < 0 || v > kPatternNone) {
        r.record->state = r.reply = kQruiNoValue;
        return 1;
    }
    ObjStyleBlock block;
    // "None" is not stored as a line kind. It resets the kind to 0 and switches the four sides
    // off, which GetPattern reads back as "None".
    if (v == kPatternNone) {
        block.lineKind = 0;
        SetLines(block, 0x8000);
        SetAllSides(false);
    } else {
        block.lineKind = static_cast<uint32_t>(v);
        SetLines(block, 0x8000);
        // A pattern needs a side to show on, so the sides are switched on when none is. "Raised"
        // and "Sunken" (1 and 2) need all four: with only the top side on, choosing 1 switches on
        // the others, while choosing 3 leaves the top alone.
        const bool all = (Ctx().sides & 0xF) == 0xF;
        if (!AnySide() || ((v == 1 || v == 2) && !all)) SetAllSides(true);
    }
    Ctx().linesValid |= kValidPattern;
    RaiseRefresh();
    return 0;
}

int GetWidth(Request& r) {
    const Context& c = Ctx();
    if (!(c.linesValid & kValidWidth)) {
        Mixed(r);
        return 0;
    }
    // The width applies to line kind 0. Once the objects agree on another kind there is no width
    // to offer; while they disagree on the kind, a shared width is still answered.
    if ((c.linesValid & kValidPattern) && c.lines.lineKind != 0) {
        NoValue(r);
        return 0;
    }
    int index = 0;
    // Takes the first entry at least as wide as the stored width, which relies on the table
    // running from thin to thick. A width between two entries shows as the thicker one.
    for (int i = 0; i < 10; ++i)
        if (kLineWidths[i] >= c.lines.lineWidth) {
            index = i;
            break;
        }
    Answer(r, index);
    return 0;
}

int SetWidth(Request& r) {
    const intptr_t n = r.record->value;
    // Only the ten entries of the table can be chosen.
    if (n < 0 || n > 9) {
        r.record->state = r.reply = kQruiNoValue;
        return 1;
    }
    ObjStyleBlock block;
    block.lineWidth = static_cast<uint16_t>(kLineWidths[n]);
    SetLines(block, 4);
    Ctx().linesValid |= kValidWidth;
    RaiseRefresh();
    return 0;
}

// The colours are kept as values and answered as palette indexes; objects that differ in this
// colour answer mixed.
int GetColour(Request& r, uint32_t colour, uint32_t validBit) {
    if (!(Ctx().linesValid & validBit)) {
        Mixed(r);
        return 0;
    }
    Answer(r, PbxColorToIndex(colour));
    return 0;
}

int SetColour(Request& r, uint32_t mask) {
    const uint32_t colour = PbxIndexToColor(static_cast<int>(r.record->value));
    ObjStyleBlock block;
    // The four colours get the same value because the mask alone decides which one is applied. It
    // is one of the valid bits, so those bits have to match the mask bits that SetLines tests.
    block.lineColour = block.fillColour = block.shadowColour = block.textColour = colour;
    Ctx().linesValid |= mask;
    // A field being edited gets the colour through a message of its own and SetLines is passed
    // over, so the colour in the context's kept copy is not updated on this path.
    if (Target().kind == kTargetFieldInEdit) {
        if (ObjSlot* s = TargetSlot()) ObjSend(s, 75, kOmSet | (static_cast<WPARAM>(mask) << 16),
                                               reinterpret_cast<LPARAM>(&block));
        return 2;
    }
    SetLines(block, mask);
    return 2;
}

int SetSide(Request& r) {
    const uint32_t bit = 1u << (r.record->id - kSideFirst);
    SetSides(r.record->value ? bit : 0, bit);
    // Line kinds 1 and 2 go with four sides, as SetPattern ensures, so taking one side away
    // returns the kind to 0. Other kinds, and objects that differ in kind, keep theirs.
    if (!r.record->value && (Ctx().linesValid & kValidPattern) &&
        (Ctx().lines.lineKind == 1 || Ctx().lines.lineKind == 2)) {
        ObjStyleBlock block;
        block.lineKind = 0;
        SetLines(block, 0x8000);
    }
    PbxRedrawTarget();
    RaiseRefresh();
    return 2;
}

int SetFlag(Request& r, uint32_t bit) {
    SelSetFlags(CurrentLayoutRecord(), r.record->value ? bit : 0, bit);
    // The flags in the context are stale now. The panel query is run again on a record of its own,
    // which refreshes the snapshot without touching the answer in `r`.
    QruiValueRecord local;
    local.id = kPropPanelCode;
    local.state = kQruiValue;
    Request query{&local, kQruiValue};
    if (Target().kind == kTargetSeveral) SeveralGet(query);
    else PanelQuery(query);
    return 0;
}

// Property 94 applies only while every selected object has flag 0x8000.
bool Flag8000Agreed() {
    const Context& c = Ctx();
    return (c.flags & 0x8000) && (c.flagsMask & 0x8000);
}

int GetPrintFlag(Request& r) {
    const Context& c = Ctx();
    if (!Flag8000Agreed()) NoValue(r);
    else AnswerBit(r, c.dwordFlags, c.dwordMask, 0x80000000u);
    return 0;
}

int SetPrintFlag(Request& r) {
    // Mirrors the getter: where the property has no value, setting it changes nothing.
    if (!Flag8000Agreed()) return 0;
    SelSetDwordFlags(CurrentLayoutRecord(), r.record->value ? 0x80000000u : 0, 0x80000000u);
    QruiValueRecord local;
    local.id = kPropPanelCode;
    local.state = kQruiValue;
    Request query{&local, kQruiValue};
    if (Target().kind == kTargetSeveral) SeveralGet(query);
    else PanelQuery(query);
    return 0;
}

// An object without a name, and a target that is neither one object nor a group, answer a single
// blank marked as having no value.
int GetName(Request& r) {
    if (Target().kind == kTargetObject || Target().kind == kTargetGroup)
        if (ObjSlot* s = TargetSlot(); s && s->name && s->name[0]) {
            WriteText(r, s->name);
            return 0;
        }
    WriteText(r, " ");
    if (r.record->state == kQruiValue) r.record->state = r.reply = kQruiNoValue;
    return 0;
}

// Renames one named object through its script wrapper; 1 (nothing
// applied) for every refusal, each conflict reported by message.
int SetName(Request& r) {
    const auto* text = reinterpret_cast<const char*>(r.record->value);
    const uint16_t kind = Target().kind;
    // Several objects and groups give null here and are refused with the unnamed ones; an empty
    // new name or an absent script side is refused in the same place.
    ObjSlot* s = kind == kTargetSeveral || kind == kTargetGroup ? nullptr : TargetSlot();
    app::ScriptHostServices* script = app::Neighbour().script;
    if (!s || !s->name || !s->name[0] || !text || !text[0] || !script) {
        RaiseRefresh();
        return 1;
    }
    // Returning early keeps an unchanged name from being taken for a conflict with its own object.
    if (std::strcmp(text, s->name) == 0) return 1;
    const int owner = script->ScrObjectNameOwner(s, text);
    // A positive owner is reported as a name already taken, a negative one is refused without a
    // message.
    if (owner != 0) {
        if (owner > 0) app::ShowMessageId(kRenameRefusals[2], MB_OK | MB_ICONEXCLAMATION, {text});
        RaiseRefresh();
        return 1;
    }
    const int result = script->ScrRenameDesignObject(s, text);
    // Results 1 to 3 index the refusal strings, so 3 shows the last one. The first of them takes
    // no name as argument. Another non-zero result is refused silently below.
    if (result >= 1 && result <= 3) {
        app::ShowMessageId(kRenameRefusals[result - 1], MB_OK | MB_ICONEXCLAMATION,
                           result == 1 ? app::MsgArgs{} : app::MsgArgs{text});
        return 1;
    }
    return result == 0 ? 0 : 1;
}

// The whole tab-order chain of the page, kept to be put back.
void SaveChain() {
    Context& c = Ctx();
    LayoutRecord* l = CurrentLayoutRecord();
    // Starts from empty lists, so a second call replaces the earlier snapshot instead of adding to
    // it. Links are kept for each object in use, selected or not, because removing one object also
    // changes the links of its neighbours.
    c.savedChain.clear();
    c.savedSelection.clear();
    if (!l || !l->current.objects) return;
    for (uint16_t i = 1; i < l->current.capacity; ++i)
        if (l->current.objects[i].proc) {
            c.savedChain.push_back({i, l->current.objects[i].tabPrevious, l->current.objects[i].tabNext});
            if (l->current.objects[i].selected) c.savedSelection.push_back(i);
        }
    c.savedFirst = l->current.tabFirst;
    c.savedLast = l->current.tabLast;
    c.savedChainKept = true;
    // The snapshot is fresh: it may be put back only after SetTabOrder has taken objects out and
    // set this mark.
    c.restoreMark = false;
}

void RestoreChain() {
    Context& c = Ctx();
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l || !l->current.objects) return;
    // Slots freed or beyond the current capacity since the snapshot are skipped, so links are
    // written to objects in use only.
    for (const Context::TabLinks& t : c.savedChain)
        if (t.index < l->current.capacity && l->current.objects[t.index].proc) {
            l->current.objects[t.index].tabPrevious = t.previous;
            l->current.objects[t.index].tabNext = t.next;
        }
    l->current.tabFirst = c.savedFirst;
    l->current.tabLast = c.savedLast;
    // The marks are brought into line after the links and both ends of the chain are back.
    TabOrderSyncMarks(l);
    LayoutMarkChanged(l);
}

void DropChain() { PbxFreeTabOrderSnapshot(); }

// 1 in the chain, 0 out, -1 a group partly in; -2 an object of the header
// or footer area, which takes no part here.
int InChain(uint16_t index, ObjSlot& s) {
    LayoutRecord* l = CurrentLayoutRecord();
    if (s.part.code == kPartAreaHeader || s.part.code == kPartAreaFooter) return -2;
    // A group stands for its members, hence a state of its own that can also be -1 for partly in.
    if (ObjIsGroup(&s)) return TabOrderGroupState(l, index);
    return ObjIsInTabOrder(l, index) ? 1 : 0;
}

int GetTabOrder(Request& r) {
    if (!CommandCheck()(kTabOrderCommand)) {
        NoValue(r);
        return 0;
    }
    // -3 is outside the results of InChain and means that no object has been looked at yet.
    int common = -3;
    bool areas = false, differ = false;
    ForSelected([&](uint16_t i, ObjSlot& s) {
        const int v = InChain(i, s);
        if (v == -2) {
            areas = true;
            return;
        }
        if (common == -3) common = v;
        else if (v != common) differ = true;
    });
    // One object in a header or footer area is enough to withdraw the property for the whole
    // selection.
    if (areas || common == -3) {
        NoValue(r);
        return 0;
    }
    // The mixed state can be returned to later only if the chain is kept now, before a setter
    // changes it. A lone group that is partly in counts as mixed too.
    if (differ || common == -1) {
        SaveChain();
        Mixed(r);
        return 0;
    }
    Answer(r, common);
    return 0;
}

int SetTabOrder(Request& r) {
    Context& c = Ctx();
    LayoutRecord* l = CurrentLayoutRecord();
    // Together with the getter this makes a cycle of three states. A mixed selection saves the
    // chain, the first change to 0 removes the objects and sets the mark, and the next change,
    // whatever its value, puts the saved chain back and drops it. Without a snapshot the value
    // simply switches between out and in.
    if (c.savedChainKept && c.restoreMark) {
        RestoreChain();
        DropChain();
    } else if (r.record->value == 0) {
        if (c.savedChainKept) c.restoreMark = true;
        ForSelected([&](uint16_t i, ObjSlot&) { TabOrderRemove(l, i); });
        LayoutMarkChanged(l);
    } else {
        ForSelected([&](uint16_t i, ObjSlot& s) {
            // Objects already in the chain are passed over, so they keep their place in the order;
            // a group that is partly in is included.
            if (InChain(i, s) != 1) TabOrderIncludeObject(l, i);
        });
        LayoutMarkChanged(l);
    }
    // Posted instead of sent, so the frame handles it after this request is done.
    if (HWND frame = app::App().mainWindow)
        PostMessageA(frame, WM_COMMAND, MAKEWPARAM(1540, 1), reinterpret_cast<LPARAM>(GetDlgItem(frame, 1540)));
    return 0;
}

int GetTargetSwitch(Request& r) {
    // Asking for the switch on an object target forgets the previous target, which only matters
    // while the view is shown.
    Ctx().previousKind = 0;
    Ctx().previousIndex = 0;
    Answer(r, kTargetObject);
    return 0;
}

int SetTargetSwitch(Request& r) {
    if (r.record->value != kTargetView) return 0;
    Context& c = Ctx();
    const Tracked& t = Target();
    // The target is noted before the selection is cleared, since that is what a later switch back
    // needs.
    c.previousKind = t.kind;
    c.previousIndex = t.index;
    // The kept entry text is used only if it was built for this very target by PbxTargetChoices;
    // otherwise the name stays empty instead of showing another object's.
    const bool offered = c.targetEntryKind == t.kind && c.targetEntryIndex == t.index;
    c.previousName = offered ? c.targetEntry : std::string();
    LayoutRecord* l = CurrentLayoutRecord();
    ObjDeselectAll(l);
    // A part shown steps back too, so that the view is what remains.
    if (t.kind == kTargetPart && l) LayoutSetActivePart(l, 0, false);
    RaiseRefresh();
    app::App().idle.propboxSync = true;
    return 0;
}

std::string LoadText(int id) {
    char text[256] = {};
    if (app::App().resources) LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

// The strings follow one another in the resources, so a type is a fixed offset from the first: a
// line is 9801 + 3 = 9804. Types not listed give 0, which CommonChoices turns into an empty entry
// text.
int ObjectNameString(uint16_t type) {
    switch (type) {
    case kObjRect: return kObjectNameStrings;
    case kObjRoundRect: return kObjectNameStrings + 1;
    case kObjEllipse: return kObjectNameStrings + 2;
    case kObjLine: return kObjectNameStrings + 3;
    case kObjPicture: return kObjectNameStrings + 13;
    case kObjOle: case kObjOleControl: return kObjectNameStrings + 14;
    default: return 0;
    }
}

int ViewKindString(const LayoutRecord* l) {
    // The kind is masked out of a word that holds other bits as well. A report gives 9850 + 2 =
    // 9852, and an unknown kind gives the first string.
    switch (l->kind & kLayoutKindMask) {
    case kKindForm: return kViewKindStrings + 1;
    case kKindReport: return kViewKindStrings + 2;
    case kKindLabels: return kViewKindStrings + 3;
    case kKindFormLetter: return kViewKindStrings + 4;
    case kKindWorksheet: return kViewKindStrings + 5;
    case kKindCrosstab: return kViewKindStrings + 6;
    case kKindChart: return kViewKindStrings + 7;
    default: return kViewKindStrings;
    }
}

}  // namespace

// Flags 161 and 162 mean nothing to objects whose bits 0x300 read 0x200.
int GetLayoutFlag(Request& r, uint32_t value, uint32_t mask, uint32_t bit) {
    const Context& c = Ctx();
    AnswerBit(r, value, mask, bit);
    // Comes after the bit has been answered, so the value is in the record but its state says that
    // there is none.
    if ((c.flags & 0x300) == 0x200) r.record->state = r.reply = kQruiNoValue;
    return 0;
}

// Bits that change how the view lays out: applied, then the view redrawn.
int SetLayoutFlag(Request& r, bool dword, uint32_t bit) {
    const uint32_t bits = r.record->value ? bit : 0;
    if (dword) SelSetDwordFlags(CurrentLayoutRecord(), bits, bit);
    else SelSetFlags(CurrentLayoutRecord(), bits, bit);
    // Same refresh of the snapshot as in SetFlag: a query on a local record, so that the caller's
    // record keeps its content.
    QruiValueRecord local;
    local.id = kPropPanelCode;
    local.state = kQruiValue;
    Request query{&local, kQruiValue};
    if (Target().kind == kTargetSeveral) SeveralGet(query);
    else PanelQuery(query);
    // What these flags change shows beyond the objects themselves.
    PbxRefreshView();
    return 2;
}

DocumentRecord* CurrentDocument() {
    LayoutRecord* l = CurrentLayoutRecord();
    return l ? l->document : nullptr;
}

// The macro numbers of events 0 to 2 (111 to 113); 0 is none.
int GetEventMacro(Request& r) {
    const macros::AMacroArray* list = macros::MacArray(CurrentDocument());
    // A document without macros has nothing to choose, so the property has no value instead of
    // macro number 0.
    if (!list || list->Count() == 0) {
        NoValue(r);
        return 0;
    }
    const LPARAM event = r.record->id - kMacroFirst;
    bool first = true, agreed = true;
    intptr_t number = 0;
    // One differing object makes the answer mixed. With nothing selected the number stays 0, which
    // is answered as no macro.
    ForSelected([&](uint16_t, ObjSlot& s) {
        const intptr_t mine = ObjSend(&s, OM_MACRO, 0, event);
        if (first) number = mine;
        else if (mine != number) agreed = false;
        first = false;
    });
    if (!agreed) Mixed(r);
    else Answer(r, number);
    return 0;
}

int SetEventMacro(Request& r) {
    if (!macros::MacArray(CurrentDocument())) {
        RaiseRefresh();
        return 0;
    }
    const auto event = static_cast<uint32_t>(r.record->id - kMacroFirst);
    // Cut to 16 bits because the event goes into the high word beside it: id 113 with macro 5
    // sends 0x20005.
    const auto number = static_cast<uint32_t>(r.record->value) & 0xFFFF;
    ForSelected([&](uint16_t, ObjSlot& s) {
        ObjSend(&s, OM_MACRO, 0x2100, static_cast<LPARAM>(event << 16 | number));
    });
    return 0;
}

// The named style every selected object shares; -2 for none.
constexpr intptr_t kNoStyleChoice = -2;

const styles::AStyleSheet* CommonStyle() {
    // The word holds the style's kind in the high half and its index in the low half: 0x00010003
    // is entry 3 of kind 1. All bits set means no style.
    const uint32_t ref = Ctx().styleRef;
    if (ref == 0xFFFFFFFF) return nullptr;
    const styles::AStyleArrayArray* arrays = styles::StyleArraysOf(CurrentDocument());
    if (!arrays) return nullptr;
    styles::StyleRef wanted;
    wanted.index = static_cast<uint16_t>(ref & 0xFFFF);
    wanted.kind = static_cast<uint16_t>(ref >> 16);
    return wanted.None() ? nullptr : arrays->StyleAt(wanted);
}

int GetStyle(Request& r) {
    const uint32_t ref = Ctx().styleRef;
    // The "no style" word is translated to the choice value of the last entry in the style list,
    // and SetStyle translates it back.
    Answer(r, ref == 0xFFFFFFFF ? kNoStyleChoice : static_cast<intptr_t>(ref));
    return 0;
}

int SetStyle(Request& r) {
    const uint32_t ref = r.record->value == kNoStyleChoice ? 0xFFFFFFFF : static_cast<uint32_t>(r.record->value);
    SelSetStyleRef(CurrentLayoutRecord(), ref);
    // The context is updated by hand here, so the name and the dialog properties follow the new
    // style without a panel query.
    Ctx().styleRef = ref;
    PbxRedrawTarget();
    RaiseRefresh();
    return 2;
}

int GetStyleName(Request& r) {
    if (const styles::AStyleSheet* style = CommonStyle(); style && !style->name.empty()) {
        WriteText(r, style->name.c_str());
        return 0;
    }
    // No shared style, or one without a name, answers a single blank that is marked as having no
    // value.
    WriteText(r, " ");
    if (r.record->state == kQruiValue) r.record->state = r.reply = kQruiNoValue;
    return 0;
}

// The document's macros, an empty first entry for none; an entry's value is
// its macro number plus one.
int MacroChoices(Request& r) {
    const macros::AMacroArray* list = macros::MacArray(CurrentDocument());
    // An unnamed macro is left out, but the others keep their own numbers: with three macros and
    // the second unnamed, the values are 0, 1 and 3. The list therefore cannot be read by
    // position.
    std::vector<ChoiceItem> items{{"", 0}};
    if (list)
        for (int n = 0; n < list->Count(); ++n)
            if (const char* name = list->GetName(n)) items.push_back({name, n + 1});
    WriteChoices(r, items.data(), items.size());
    return 0;
}

// The document's own styles, then the entry for none.
int StyleChoices(Request& r) {
    const styles::AStyleArrayArray* arrays = styles::StyleArraysOf(CurrentDocument());
    const styles::AStyleArray* own = arrays ? arrays->At(1) : nullptr;
    std::vector<ChoiceItem> items;
    // The value is the same word GetStyle answers, kind in the high half and position in the low
    // half, so the current style can be found in the list. Unnamed entries are skipped without
    // shifting the positions of the rest.
    if (own)
        for (size_t i = 0; i < own->entries.size(); ++i)
            if (const styles::AStyleSheet* s = own->entries[i].get(); s && !s->name.empty())
                items.push_back({s->name.c_str(), static_cast<int32_t>(uint32_t{own->kind} << 16 | i)});
    // Held in a variable because the item borrows its characters until WriteChoices has run.
    const std::string none = LoadText(styles::kStrNoStyle);
    items.push_back({none.c_str(), static_cast<int32_t>(kNoStyleChoice)});
    WriteChoices(r, items.data(), items.size());
    return 0;
}

// The one selected object, null unless exactly one is selected.
ObjSlot* SoleSelected() {
    ObjSlot* sole = nullptr;
    int count = 0;
    ForSelected([&](uint16_t, ObjSlot& s) {
        sole = &s;
        ++count;
    });
    return count == 1 ? sole : nullptr;
}


int GetStyleDialogs(Request& r) {
    if (r.record->id == kStylesDialog) {
        Answer(r, 0);
        return 0;
    }
    ObjSlot* sole = SoleSelected();
    if (r.record->id == kDefineStyle) {
        // A style can be defined from exactly one object, and a group does not qualify.
        if (sole && ObjSend(sole, OM_GETTYPE) != kObjGroup) Answer(r, 0);
        else NoValue(r);
        return 0;
    }
    bool offered = false;
    // One object is judged by its own style. Several are offered the command only if they share a
    // style and each object's style can be redefined.
    if (sole) offered = PbxStyleRedefinable(StyleRefWord(sole->styleRef));
    else if (Ctx().styleRef != 0xFFFFFFFF) {
        offered = true;
        ForSelected([&](uint16_t, ObjSlot& s) { offered = offered && PbxStyleRedefinable(StyleRefWord(s.styleRef)); });
    }
    if (offered) Answer(r, 0);
    else NoValue(r);
    return 0;
}

// Refreshes the snapshot after a change made outside the setters. The answer goes to a local
// record and is dropped; what counts is what the query leaves in the context.
void RequeryPanel() {
    QruiValueRecord local;
    local.id = kPropPanelCode;
    local.state = kQruiValue;
    Request query{&local, kQruiValue};
    if (Target().kind == kTargetSeveral) SeveralGet(query);
    else PanelQuery(query);
}

int RunStyleDialogs(Request& r) {
    DocumentRecord* document = CurrentDocument();
    if (r.record->id == kStylesDialog) {
        styles::StyleListDialogRun(document);
        return 0;
    }
    ObjSlot* sole = SoleSelected();
    // Both remaining commands work on one object, so with several selected nothing happens here,
    // even if GetStyleDialogs offered the redefinition.
    if (!sole) return 0;
    if (r.record->id == kDefineStyle) {
        styles::DefineStyleFromObject(document, sole);
        RequeryPanel();
        return 0;
    }
    // Tested again, because the getter's answer does not bind the caller.
    if (!PbxStyleRedefinable(StyleRefWord(sole->styleRef))) return 0;
    styles::RedefineStyleFromObject(document, sole);
    InvalidateRect(nullptr, nullptr, TRUE);  // every window showing the style
    return 0;
}

// Property 400: the type name of an embedded object (object message 68).
int GetOleTypeText(Request& r) {
    ObjSlot* s = TargetSlot();
    const auto type = s ? ObjSend(s, OM_GETTYPE) : 0;
    if (type != kObjOle && type != kObjOleControl) {
        NoValue(r);
        return 0;
    }
    const std::string format = LoadText(kOleTypeString);
    if (format.empty()) {
        WriteText(r, " ");
        return 0;
    }
    char name[256] = {};
    // One byte less than the buffer is announced, and the last byte is cleared afterwards, so the
    // name is terminated whatever the object writes within that size.
    ObjSend(s, kObjMsgTypeName, sizeof name - 1, reinterpret_cast<LPARAM>(name));
    name[sizeof name - 1] = 0;
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), name);
    WriteText(r, text);
    return 0;
}

// Property 18688: the object's own text (a label, a column title), asked
// for its size first.
int GetObjectText(Request& r) {
    ObjSlot* s = TargetSlot();
    if (Target().kind == kTargetSeveral || Target().kind == kTargetGroup || !s) {
        WriteText(r, " ");
        if (r.record->state == kQruiValue) r.record->state = r.reply = kQruiNoValue;
        return 0;
    }
    // The first call gives the length alone. Zero, a negative answer or 64 KB and more leaves the
    // text empty.
    const intptr_t size = ObjSend(s, kObjMsgOwnText, 0, 0);
    std::string text;
    if (size > 0 && size < 0x10000) {
        // One character more than the object reported leaves room for a terminator; the text is
        // then cut back to what was really written.
        text.assign(static_cast<size_t>(size) + 1, '\0');
        ObjSend(s, kObjMsgOwnText, kOmQuery, reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
    }
    WriteText(r, text.c_str());
    return 0;
}

int SetObjectText(Request& r) {
    ObjSlot* s = TargetSlot();
    if (Target().kind == kTargetSeveral || Target().kind == kTargetGroup || !s) return 0;
    const char* text = reinterpret_cast<const char*>(r.record->value);
    // A null text is sent as an empty one, which clears the object's text.
    ObjSend(s, kObjMsgOwnText, kOmSet, reinterpret_cast<LPARAM>(text ? text : ""));
    PbxRedrawTarget();
    return 0;
}

bool PbxSnapshotMatchesSelection() {
    const Context& c = Ctx();
    LayoutRecord* l = CurrentLayoutRecord();
    // Counting comes first, then each saved index is checked. The saved indexes are distinct, so
    // equal counts with every saved object still selected mean that the two sets are the same; an
    // object added or exchanged is noticed either way.
    size_t selected = 0;
    if (l && l->current.objects)
        for (uint16_t i = 1; i < l->current.capacity; ++i)
            if (l->current.objects[i].proc && l->current.objects[i].selected) ++selected;
    if (selected != c.savedSelection.size()) return false;
    for (const uint16_t i : c.savedSelection)
        if (!l || i >= l->current.capacity || !l->current.objects[i].proc || !l->current.objects[i].selected)
            return false;
    return true;
}

void PbxFreeTabOrderSnapshot() {
    // Clears the links, the remembered selection and both marks together, since SetTabOrder trusts
    // the marks to say whether the lists can be used.
    Context& c = Ctx();
    c.savedChain.clear();
    c.savedSelection.clear();
    c.savedChainKept = false;
    c.restoreMark = false;
}

// Creates the map for the key if it is not there yet. This has to come before PbxSetMapValue,
// which ignores unknown keys.
void PbxResetValueMap(uint32_t key) { Ctx().valueMaps[key].clear(); }

void PbxSetMapValue(uint32_t key, uint32_t subKey, uint8_t value) {
    // Looked up with find, so a value for a key that was not reset first is dropped and no map
    // appears by accident.
    auto it = Ctx().valueMaps.find(key);
    if (it != Ctx().valueMaps.end()) it->second[subKey] = value;
}

// 0xFF means that the key or the subkey is absent, so a stored 0xFF cannot be told from a missing
// one.
uint8_t PbxGetMapValue(uint32_t key, uint32_t subKey) {
    const auto it = Ctx().valueMaps.find(key);
    if (it == Ctx().valueMaps.end()) return 0xFF;
    const auto value = it->second.find(subKey);
    return value == it->second.end() ? 0xFF : value->second;
}

void PbxFreeValueMaps() { Ctx().valueMaps.clear(); }

// Returns a reference so that SetCommandCheck can replace the function behind it; the static
// starts out with the program's own check.
CommandEnabledCheck& CommandCheck() {
    static CommandEnabledCheck check = &app::IsCommandEnabled;
    return check;
}

// Null puts the program's own check back, so the pointer that GetTabOrder calls is not null.
void SetCommandCheck(CommandEnabledCheck check) { CommandCheck() = check ? check : &app::IsCommandEnabled; }

// One context serves the whole Propbox. It is made on first use and shared by the getters, setters
// and choice lists.
Context& Ctx() {
    static Context c;
    return c;
}

void ContextDestroy() {
    // The format panel goes first, while the context still holds its state; the assignment then
    // resets the members to their defaults.
    PbxFormatPanelDestroy();
    Ctx() = Context{};
}

int CommonGet(Request& r) {
    const uint16_t id = r.record->id;
    // The answer counts as a value until a getter says otherwise. The panel query is left out
    // because PanelQuery gives its own answer.
    if (id != kPropPanelCode) r.record->state = r.reply = kQruiValue;
    const Context& c = Ctx();
    switch (id) {
    case kPropPanelCode: return PanelQuery(r);
    case kPropTargetSwitch: return GetTargetSwitch(r);
    case kLayoutStatus: {
        const LayoutRecord* l = CurrentLayoutRecord();
        // Shown as locked only if bit 0x200 is set and 0x1000 is not; without a layout or a
        // document the open text is used.
        const bool locked = l && l->document && (l->document->flags & 0x200u) && !(l->document->flags & 0x1000u);
        WriteText(r, LoadText(locked ? kDesignLockedString : kDesignOpenString).c_str());
        return 0;
    }
    case kPattern: return GetPattern(r);
    case kPrintFlag: return GetPrintFlag(r);
    case kFlag2000: AnswerBit(r, c.flags, c.flagsMask, 0x2000); return 0;
    case kFlag4000: AnswerBit(r, c.flags, c.flagsMask, 0x4000); return 0;
    case kFlag8000: AnswerBit(r, c.flags, c.flagsMask, 0x8000); return 0;
    case kName: return GetName(r);
    case kMacroFirst: case kMacroFirst + 1: case kMacroLast: return GetEventMacro(r);
    case kStyle: return GetStyle(r);
    case kStyleName: return GetStyleName(r);
    case kStylesDialog: case kDefineStyle: case kRedefineStyle: return GetStyleDialogs(r);
    case kOleTypeText: return GetOleTypeText(r);
    case kObjectText: return GetObjectText(r);
    case kFlag1000: return GetLayoutFlag(r, c.flags, c.flagsMask, 0x1000);
    case kDwordFlag40000000: return GetLayoutFlag(r, c.dwordFlags, c.dwordMask, 0x40000000u);
    case kTabOrder: return GetTabOrder(r);
    case kWidth: return GetWidth(r);
    case kLineColour: return GetColour(r, c.lines.lineColour, kValidLine);
    case kFillColour: return GetColour(r, c.lines.fillColour, kValidFill);
    case kTextColour: {
        GetColour(r, c.lines.textColour, kValidText);
        // The palette can answer its own "no agreed colour" index even though the text colours
        // match, and that is turned into the mixed state.
        if (r.record->state == kQruiValue && r.record->value == kMixedColourIndex) Mixed(r);
        return 0;
    }
    case kShadowColour: return GetColour(r, c.lines.shadowColour, kValidShadow);
    case kMixedColour: Mixed(r); return 0;
    case kLeft: case kTop: case kSizeWidth: case kSizeHeight: return GetGeometry(r);
    default:
        if (id >= kSideFirst && id <= kSideLast) {
            // The id gives the side's bit: 130 tests bit 1, 133 tests bit 8.
            AnswerBit(r, c.sides, c.sidesMask, 1u << (id - kSideFirst));
            return 0;
        }
        Answer(r, 0);
        return 0;
    }
}

int CommonSet(Request& r) {
    const uint16_t id = r.record->id;
    // Set before the dispatch, so a setter that refuses has to overwrite the state itself, as
    // SetPattern and SetWidth do.
    r.record->state = r.reply = kQruiValue;
    switch (id) {
    case kPattern: return SetPattern(r);
    case kPrintFlag: return SetPrintFlag(r);
    case kMacrosDialog:
        if (HWND frame = app::App().mainWindow) PostMessageA(frame, WM_COMMAND, 1210, 0);
        return 0;
    case kFlag2000: return SetFlag(r, 0x2000);
    case kFlag4000: return SetFlag(r, 0x4000);
    case kFlag8000: return SetFlag(r, 0x8000);
    case kWidth: return SetWidth(r);
    case kLineColour: return SetColour(r, kValidLine);
    case kFillColour: return SetColour(r, kValidFill);
    case kTextColour:
        // The mixed entry is an answer and not a colour, so choosing it changes nothing.
        if (r.record->value == kMixedColourIndex) return 1;
        return SetColour(r, kValidText);
    case kShadowColour: return SetColour(r, kValidShadow);
    case kMixedColour: return 2;
    case kLeft: case kTop: case kSizeWidth: case kSizeHeight: return SetGeometry(r);
    case kPropTargetSwitch: return SetTargetSwitch(r);
    case kName: return SetName(r);
    case kMacroFirst: case kMacroFirst + 1: case kMacroLast: return SetEventMacro(r);
    case kStyle: return SetStyle(r);
    case kStylesDialog: case kDefineStyle: case kRedefineStyle: return RunStyleDialogs(r);
    case kObjectText: return SetObjectText(r);
    case kFlag1000: return SetLayoutFlag(r, false, 0x1000);
    case kDwordFlag40000000: return SetLayoutFlag(r, true, 0x40000000u);
    case kTabOrder: return SetTabOrder(r);
    default:
        if (id >= kSideFirst && id <= kSideLast) return SetSide(r);
        return 0;
    }
}

int CommonChoices(Request& r) {
    const uint16_t id = r.record->id;
    // The position in this table is the value that SetPattern receives: 0 to 7 are stored as line
    // kinds and 8 is "None".
    if (id == kPattern) {
        static const char* const names[kPatternChoices] = {"Solid", "Raised", "Sunken", "Dashed", "Dotted",
                                                           "Dash dot", "Double", "Thick", "None"};
        ChoiceItem items[kPatternChoices];
        for (int i = 0; i < kPatternChoices; ++i) items[i] = {names[i], i};
        WriteChoices(r, items, kPatternChoices);
        return 0;
    }
    if (id == kWidth) {
        static const char* const names[10] = {"Hairline", "1/2 pt", "1 pt", "2 pt", "3 pt",
                                               "6 pt",     "12 pt",  "12 pt", "12 pt", "12 pt"};
        ChoiceItem items[10];
        for (int i = 0; i < 10; ++i) items[i] = {names[i], i};
        WriteChoices(r, items, 6);  // the last entries repeat the widest
        return 0;
    }
    if (id >= kMacroFirst && id <= kMacroLast) return MacroChoices(r);
    if (id >= kStyleChoicesFirst && id <= kStyleChoicesLast) return StyleChoices(r);
    if (id == kPropTargetSwitch) {
        ObjSlot* s = TargetSlot();
        const int objectString = s ? ObjectNameString(static_cast<uint16_t>(ObjSend(s, OM_GETTYPE))) : 0;
        // The loaded text is a temporary that lives until the call is over, which is long enough
        // for the list to be written.
        PbxTargetChoices(r, objectString ? LoadText(objectString).c_str() : "", kTargetObject);
        return 0;
    }
    WriteChoices(r, nullptr, 0);
    return 0;
}

void PbxTargetChoices(Request& r, const char* objectText, int32_t objectValue) {
    // Kept for the view's switch back to this target.
    Context& c = Ctx();
    // The kind and index are stored with the text so that SetTargetSwitch can tell whether the
    // entry still belongs to the current target.
    c.targetEntry = objectText ? objectText : "";
    c.targetEntryKind = Target().kind;
    c.targetEntryIndex = Target().index;
    // The list item borrows this string, so it must outlive WriteChoices.
    const std::string view = PbxViewEntryText();
    const ChoiceItem items[2] = {{objectText, objectValue}, {view.c_str(), kTargetView}};
    WriteChoices(r, items, 2);
}

bool PbxStyleRedefinable(uint32_t word) {
    // Refuses references without a kind or an index, and entry 0 of kind 1: kind 1 with index 3
    // passes, kind 1 with index 0 does not.
    const StyleRef ref = StyleRefFromWord(word);
    return ref.kind != 0 && ref.kind != -1 && ref.index != -1 && !(ref.index == 0 && ref.kind == 1);
}

std::string PbxViewEntryText() {
    LayoutRecord* l = CurrentLayoutRecord();
    char view[300] = {};
    // The loaded string is the format and the layout's name its argument; a result over 299
    // characters is cut, and without a layout the text is empty.
    if (l) std::snprintf(view, sizeof view, LoadText(ViewKindString(l)).c_str(), l->name);
    return view;
}

int SeveralGet(Request& r) {
    // Does two jobs. A panel query counts the objects by type and picks the lead family, whose
    // functions are kept in the context. Other ids are answered from the alignment state or passed
    // to that lead, so the panel query normally comes first.
    Context& c = Ctx();
    const uint16_t id = r.record->id;
    r.record->state = r.reply = kQruiValue;
    switch (id) {
    case 273: case 274:
        if (c.severalFlags & 0x2) r.record->value = 0;
        return 0;
    case 275: case 276:
        // With no choice made yet, the first alternative is preset: 276 is answered and its bit
        // 0x2 stored. Otherwise the record's value is left as it came.
        if (c.alignment == 0) {
            r.record->value = 276;
            c.alignment = 2;
        }
        return 0;
    case 278:
        // Bit 0x1 is set by the panel query once a field is among the objects; without one the
        // property has no value.
        if (!(c.severalFlags & 0x1)) {
            NoValue(r);
            return 0;
        }
        if (c.severalFlags & 0x2) r.record->value = 1;
        return 0;
    case kPropTargetSwitch:
        // The lead still sees the request for its side effects, but its answer is replaced by the
        // target's kind.
        if (c.leadGet) c.leadGet(r);
        Answer(r, Target().kind);
        return 0;
    case kPropPanelCode:
        break;
    default:
        // No panel query has chosen a lead yet, so one is run on a local record. It calls this
        // function again with the panel id, which sets the lead and does not reach this branch a
        // second time.
        if (!c.leadGet) {
            QruiValueRecord local;
            local.id = kPropPanelCode;
            local.state = kQruiValue;
            Request query{&local, kQruiValue};
            SeveralGet(query);
        }
        return c.leadGet ? c.leadGet(r) : 0;
    }
    // The panel query: count the objects by type and choose the lead family.
    std::fill(std::begin(c.counters), std::end(c.counters), 0u);
    LayoutRecord* l = CurrentLayoutRecord();
    const bool several = Target().kind == kTargetSeveral;
    bool checkGroup = false;
    auto count = [&](ObjSlot& s) {
        // Each object adds to one counter. Types without a counter of their own, such as lines and
        // rectangles, fall into counter 1.
        switch (ObjSend(&s, OM_GETTYPE)) {
        case kObjText: ++c.counters[0]; break;
        case kObjField: ++c.counters[2]; break;
        case kObjCheckBox: ++c.counters[3]; break;
        case kObjChart: ++c.counters[4]; break;
        case kObjPictPlus: ++c.counters[5]; break;
        case kObjButton: ++c.counters[6]; break;
        case kObjPicture: case kObjOle: case kObjOleControl: ++c.counters[7]; break;
        default: ++c.counters[1]; break;
        }
    };
    if (several) {
        c.severalFlags |= 0x2;
        ForSelected([&](uint16_t, ObjSlot& s) { count(s); });
    } else if (ObjSlot* group = TargetSlot()) {
        // A group with either of the bits 0x6 is a button group and is not counted; its members'
        // types would otherwise pick the wrong panel.
        if (group->flags & 0x6) checkGroup = true;
        else ObjForGroupMembers(l, Target().index, [&](uint16_t m) {
                 if (ObjSlot* s = ObjCurrentSlot(m)) count(*s);
             });
    }
    int code = 0;
    // Reset to the common family for each query, since a lead left from the previous selection
    // would answer for the wrong objects. The branches below replace only what their type needs.
    c.leadGet = &CommonGet, c.leadSet = &CommonSet, c.leadChoices = &CommonChoices;
    const uint32_t* n = c.counters;
    // The first match wins, so the order is a ranking. One field among ten rectangles picks the
    // field panel, check boxes rank next, and the picture panel at the end requires that no plain
    // shape is present.
    if (checkGroup) code = 26;
    else if (n[2])
        code = several ? 34 : 20, c.severalFlags |= 0x1, c.leadGet = &PbxGetFieldProperty,
        c.leadSet = &PbxSetFieldProperty, c.leadChoices = &PbxFieldChoices;
    else if (n[3]) code = 23, c.leadGet = &PbxCheckBoxLeadGet, c.leadSet = &PbxCheckBoxLeadSet;
    else if (n[5]) code = several ? 35 : 22, c.leadGet = &PbxPictureLeadGet, c.leadSet = &PbxPictureLeadSet;
    else if (n[6]) code = several ? 37 : 40;
    else if (n[4]) code = kNoPanel;
    else if (n[0])
        code = several ? 39 : 11, c.leadGet = &PbxGetTextProperty, c.leadSet = &PbxSetTextProperty,
        c.leadChoices = &PbxTextChoices;
    else if (n[7] && !n[1]) code = several ? 38 : 71;
    else code = several ? 33 : 32;
    QruiValueRecord local;
    local.id = kPropPanelCode;
    local.state = kQruiValue;
    Request lead{&local, kQruiValue};
    // The lead's code is discarded; the call matters for what it leaves in the context. With the
    // common or the check-box lead it reaches PanelQuery, which fills the flags read just below,
    // so it has to come before them.
    c.leadGet(lead);
    // Check boxes and check groups: the selection flags' bit 0 says whether
    // the boxes carry a field.
    const bool withField = (c.flags & 0x1) != 0;
    if (code == 26) code = withField ? (several ? 25 : 26) : (several ? 29 : 30);
    // Several buttons: check boxes when they all carry the box bit, else
    // radio buttons.
    else if (code == 23) code = (c.flags & c.flagsMask & kCheckIsBox) ? (several ? 24 : 23) : (several ? 28 : 27);
    Answer(r, code);
    if (several) {
        // Replaces the union rectangle left by the lead's query: here the rectangle carries the
        // shared size, not a position.
        bool first = true;
        LRect common{};
        ForSelected([&](uint16_t, ObjSlot& s) {
            const LRect o = SlotRect(s);
            if (first) {
                common = o;
                first = false;
                return;
            }
            // Widths and heights are judged separately. With 100 by 40 and 120 by 40, left and
            // right become -1 and the width field stays empty, while the height of 40 is still
            // shown. Once set, -1 stays for the remaining objects.
            if (o.right - o.left != common.right - common.left) common.left = common.right = -1;
            if (o.bottom - o.top != common.bottom - common.top) common.top = common.bottom = -1;
        });
        c.rect = common;
    }
    return 0;
}

int SeveralSet(Request& r) {
    Context& c = Ctx();
    const uint16_t id = r.record->id;
    // The ids listed first each stand for one alignment bit; the others either adjust a stored
    // option and return, or go to the lead family.
    uint16_t choice = 0;
    switch (id) {
    case 306: choice = 0x0008; break;
    case 307: choice = 0x0010; break;
    case 308: choice = 0x0020; break;
    case 273: choice = 0x0040; break;
    case 309: choice = 0x0100; break;
    case 310: choice = 0x0200; break;
    case 311: choice = 0x0400; break;
    case 274: choice = 0x0800; break;
    case 275:
        // Bits 0x2 and 0x4 exclude each other, so both are cleared before one is set. Values other
        // than 276 and 277 change nothing.
        if (r.record->value == 276) c.alignment = static_cast<uint16_t>((c.alignment & ~0x6) | 0x2);
        else if (r.record->value == 277) c.alignment = static_cast<uint16_t>((c.alignment & ~0x6) | 0x4);
        return 0;
    case 278:
        // Bit 0x2000 has the inverse sense: value 1 clears it and other values set it.
        if (r.record->value == 1) c.alignment &= static_cast<uint16_t>(~0x2000);
        else c.alignment |= 0x2000;
        return 0;
    default:
        return c.leadSet ? c.leadSet(r) : CommonSet(r);
    }
    // Drops the previous alignment bit but keeps the stored options in the low three and top three
    // bits. With 0x2 stored, id 306 gives 0xA.
    c.alignment = static_cast<uint16_t>((c.alignment & (0x7 | 0xE000)) | choice);
    // Bit 0x1 is added for this call only and is not stored: a kept 0xA is sent as 0xB.
    ObjAlignSelection(CurrentLayoutRecord(), static_cast<uint16_t>(c.alignment | 0x1));
    return 0;
}

}  // namespace pbx
