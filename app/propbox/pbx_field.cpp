// The field panel's query: the text snapshot, then the display format the
// selected field objects share, loaded into the hosted format panel.
#include "pbx_field.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app_state.h"
#include "field_values.h"
#include "list_fill.h"
#include "model/view_records.h"
#include "names.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_answers.h"
#include "pbx_apply_format.h"
#include "pbx_check_box.h"
#include "pbx_binding.h"
#include "pbx_field_flags.h"
#include "pbx_fonts.h"
#include "pbx_choices.h"
#include "pbx_format_panel.h"
#include "pbx_label_colour.h"
#include "pbx_new_field.h"
#include "pbx_panel_area.h"
#include "pbx_text.h"
#include "platform/win_controls.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "schema.h"
#include "style_apply.h"

namespace pbx {
namespace {

using views::ObjSlot;

// A field id carries its table in the high word and the field within it in the low word, so these
// are compared with id >> 16.
constexpr uint16_t kTableCalculated = 0x7FFF, kTablePlacedCalculated = 0x7FFD;
// The query of message 46 that answers the whole format word.
constexpr WPARAM kFormatQuery = 0x24008;
constexpr uint32_t kLastFormattableType = 6;

// The id 0x7FFD0003 gives table 0x7FFD and counts as calculated, while 0x7FFE0003 does not,
// because the second test is for one exact table. An unbound object's id 0 gives table 0 and
// answers false.
bool Calculated(uint32_t fieldId) {
    const auto table = static_cast<uint16_t>(fieldId >> 16);
    return table >= kTableCalculated || table == kTablePlacedCalculated;
}

// The format word and reference of the selected fields: the value types
// every bound field allows, the common reference (0 when they differ) and
// the kind-default mark when every field carries it.
void ReadSharedFormat(Context& c) {
    // Bits 0 to 6 start set and each bound field clears the types it can't take, so the result is
    // what they all allow. A text field (0xF) beside a field of type 2 (0x4) leaves 0x4.
    uint16_t mask = 0x7F;
    uint16_t reference = 0;
    bool first = true, allMarked = true, any = false;
    ForSelected([&](uint16_t, ObjSlot& s) {
        if (views::ObjSend(&s, views::OM_GETTYPE) != views::kObjField) return;
        const uint32_t type = styles::ObjectFieldType(&s);
        // An object without a field type is skipped before it can narrow the mask or clear the
        // mark, and it does not count as found.
        if (type == styles::AFastFormatTempStyle::kNoFieldType) return;
        mask &= PbxFieldTypeBits(type);
        const auto word = static_cast<uint16_t>(views::ObjSend(&s, kMsgDisplayFormat, kFormatQuery, 0));
        allMarked = allMarked && (word & kFormatRefKindDefault);
        const auto own = static_cast<uint16_t>(word & ~kFormatRefKindDefault);
        // The first field's reference is taken as it is, since comparing it with the initial 0
        // would look like a difference. Once two fields differ the reference is 0 and stays so: a
        // later 0 matches it and anything else sets it to 0 again.
        if (first) reference = own;
        else if (own != reference) reference = 0;
        first = false;
        any = true;
    });
    // Without a bound field the mask would still be the initial 0x7F and claim that every type is
    // allowed.
    if (!any) mask = 0;
    c.format.word = static_cast<uint16_t>(kFormatWordFields | mask | (any && allMarked ? kFormatWordMark : 0));
    c.format.id = reference;
}

// The text query runs first for its snapshot, and its answer in the request is then replaced by
// the panel code. The shared format must be in the context before the format panel is reloaded. A
// group skips both format steps and keeps the plain field code.
int FieldPanelQuery(Request& r) {
    PbxGetTextProperty(r);
    Context& c = Ctx();
    const uint16_t kind = Target().kind;
    int code = kind == kTargetSeveral ? kPanelSeveralFields : kPanelField;
    // Only a single object can turn the panel into the calculated one; several fields keep their
    // own code even when all of them are calculated.
    if (kind == kTargetObject)
        if (ObjSlot* s = TargetSlot(); s && Calculated(BoundField(s))) code = kPanelCalculatedField;
    if (kind != kTargetGroup) {
        ReadSharedFormat(c);
        PbxFormatPanelReload();
    }
    Answer(r, code);
    return 0;
}

// The label font's properties.
constexpr uint16_t kPropLabelPlain = 39, kPropLabelFont = 40, kPropLabelSize = 41, kPropLabelBold = 42,
                   kPropLabelItalic = 43, kPropLabelUnderline = 44, kPropLabelStrikeOut = 45, kPropLabelEffect = 46,
                   kPropLabelStyle = 52;
// The weight is a number in bits 7 to 10 of the style word: normal 4 is stored as 0x200, bold 7 as
// 0x380. The other three are single bits beside it.
constexpr uint16_t kWeightBits = 0x780, kItalic = 0x2, kUnderline = 0x4, kStrikeOut = 0x8;
constexpr uint16_t kEffectBits = 0x70, kStyleBits = 0xC000;
constexpr int kWeightShift = 7, kNormalWeight = 4, kBoldWeight = 7;
constexpr int32_t kTwipsPerPoint = 20;
constexpr uint16_t kSizeRecordMark = 255;
// Message 61's request for the rectangle the object's text needs.
constexpr WPARAM kNeededRect = 10;
// Set results: applied, the object itself needs no redraw.
constexpr int kAppliedNoRedraw = 2;

bool IsLabelProperty(uint16_t id) { return (id >= kPropLabelPlain && id <= kPropLabelEffect) || id == kPropLabelStyle; }

int Weight(uint16_t style) { return (style & kWeightBits) >> kWeightShift; }

// A bit set in the style mask means that the selected objects agree on it. Every bit in question
// must be agreed, or the answer is mixed: with differing italics the mask lacks 0x2, so both the
// italic and the plain property come out mixed.
void AnswerBits(Request& r, const SharedFont& f, uint16_t bits, intptr_t value) {
    if ((f.styleMask & bits) != bits) Mixed(r);
    else Answer(r, value);
}

// The argument true picks the label font, here and in the PbxApplyFont calls of the setters. Each
// property is answered from this one snapshot of the selection.
int GetLabel(Request& r) {
    const SharedFont f = PbxSelectionFont(true);
    const uint16_t style = f.font.style;
    switch (r.record->id) {
        case kPropLabelPlain:
            // Plain needs agreement on all of 0x78E. Any weight other than 7 passes, so a style of
            // weight 5 without the three bits also answers 1.
            AnswerBits(r, f, kWeightBits | kItalic | kUnderline | kStrikeOut,
                       Weight(style) != kBoldWeight && !(style & (kItalic | kUnderline | kStrikeOut)));
            break;
        case kPropLabelFont:
            // The face number travels in the high word of the value, so face 3 is answered as
            // 0x30000 and SetLabel shifts it back. A face that is negative as a signed word is
            // treated like a disagreement.
            if (!f.faceAgreed || static_cast<int16_t>(f.font.face) < 0) Mixed(r);
            else Answer(r, static_cast<intptr_t>(f.font.face) << 16);
            break;
        case kPropLabelSize:
            // The height is in twips and the division drops the rest: 240 gives 12 points, and so
            // does 250.
            if (!f.sizeAgreed || f.font.height < 0) Mixed(r);
            else Answer(r, f.font.height / kTwipsPerPoint);
            // The record gets this mark even when the sizes are mixed.
            r.record->size = kSizeRecordMark;
            break;
        case kPropLabelBold: AnswerBits(r, f, kWeightBits, Weight(style) == kBoldWeight); break;
        case kPropLabelItalic: AnswerBits(r, f, kItalic, (style & kItalic) != 0); break;
        case kPropLabelUnderline: AnswerBits(r, f, kUnderline, (style & kUnderline) != 0); break;
        case kPropLabelStrikeOut: AnswerBits(r, f, kStrikeOut, (style & kStrikeOut) != 0); break;
        case kPropLabelEffect:
            // Bit 0x20 is tested first and wins when both are set. The remaining case, 0x10 or no
            // effect bit at all, answers 0, which SetLabel stores as 0x10.
            AnswerBits(r, f, kEffectBits, (style & 0x20) ? 1 : (style & 0x40) ? 2 : 0);
            break;
        default: AnswerBits(r, f, kStyleBits, (style & 0x4000) ? 1 : (style & 0x8000) ? 2 : 0); break;
    }
    return 0;
}

// Every selected object whose text no longer fits grows downwards by what
// it lacks.
void FitHeightToText() {
    // The object measures its own text and fills in the needed rectangle; a zero answer means
    // there is nothing to compare. With 300 needed and 240 present the bottom moves down by 60. An
    // object with room to spare is never shrunk.
    ForSelected([&](uint16_t, ObjSlot& s) {
        views::LRect needed{};
        if (!views::ObjSend(&s, views::OM_MINSIZE, kNeededRect, reinterpret_cast<LPARAM>(&needed))) return;
        const int32_t lacking = (needed.bottom - needed.top) - (s.rect.bottom - s.rect.top);
        if (lacking <= 0) return;
        views::LRect grown = s.rect;
        grown.bottom += lacking;
        views::ObjSend(&s, views::OM_HANDLES);
        // This invalidation covers the old rectangle and the one after the move covers the new
        // one, so both have to stay around the change of rectangle.
        views::ObjSend(&s, views::OM_INVALIDATE, 256);
        views::ObjSend(&s, views::OM_SETRECT, 0, reinterpret_cast<LPARAM>(&grown));
        views::ObjSend(&s, views::OM_INVALIDATE, 256);
        views::ObjSend(&s, views::OM_HANDLES);
    });
}

// The mask says which style bits change and the bits give their new state, so properties outside
// the mask survive. The two null pointers leave size and face alone.
int SetLabelBits(uint16_t bits, uint16_t mask) {
    PbxApplyFont(true, nullptr, nullptr, bits, mask);
    RaiseRefresh();
    return kAppliedNoRedraw;
}

// The caller has already set the reply to a plain value, so only a refusal changes it here. The
// result is 0 when nothing was done, 1 for a refused size and 2 once something was applied.
int SetLabel(Request& r) {
    const intptr_t value = r.record->value;
    switch (r.record->id) {
        case kPropLabelPlain:
            // The value is not read: setting plain gives normal weight, 0x200, and clears italic,
            // underline and strike-out in one step through the mask 0x78E.
            return SetLabelBits(kNormalWeight << kWeightShift, kWeightBits | kItalic | kUnderline | kStrikeOut);
        case kPropLabelFont: {
            const auto face = static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
            // 0xFFFF is no face number; as a signed word it is negative, which the getter reports
            // as mixed.
            if (face == 0xFFFF) return 0;
            // The agreement must be asked before the face is applied, because afterwards the
            // objects share one face and the earlier difference can no longer be seen.
            if (!PbxSelectionFont(true).faceAgreed) RaiseRefresh();
            PbxApplyFont(true, nullptr, &face, 0, 0);
            FitHeightToText();
            return kAppliedNoRedraw;
        }
        case kPropLabelSize: {
            // Zero and negative sizes are dropped without a change, and the reply still says
            // value; only a size above the limit is answered as no value.
            if (value < 1) return 0;
            // The twips must fit the 16-bit size, as for the value font.
            if (value > kLargestPointSize) {
                r.record->state = r.reply = kQruiNoValue;
                return 1;
            }
            // A value of 12 points becomes 240 twips. The height check after it must follow the
            // font change, since it measures the text in the new size.
            const int32_t twips = static_cast<int32_t>(value * kTwipsPerPoint);
            PbxApplyFont(true, &twips, nullptr, 0, 0);
            FitHeightToText();
            return kAppliedNoRedraw;
        }
        case kPropLabelBold:
            // Only exactly 1 means bold; any other value sets weight 4 again, unlike the next
            // three properties, where every nonzero value switches the bit on.
            return SetLabelBits(static_cast<uint16_t>((value == 1 ? kBoldWeight : kNormalWeight) << kWeightShift),
                                kWeightBits);
        case kPropLabelItalic: return SetLabelBits(value ? kItalic : 0, kItalic);
        case kPropLabelUnderline: return SetLabelBits(value ? kUnderline : 0, kUnderline);
        case kPropLabelStrikeOut: return SetLabelBits(value ? kStrikeOut : 0, kStrikeOut);
        case kPropLabelEffect:
            // Value 1 sets 0x20 and 2 sets 0x40; everything else sets 0x10. The mask covers all
            // three bits, so the previous effect is cleared in the same call.
            return SetLabelBits(value == 1 ? 0x20 : value == 2 ? 0x40 : 0x10, kEffectBits);
        default:
            return SetLabelBits(value == 1 ? 0x4000 : value == 2 ? 0x8000 : 0, kStyleBits);
    }
}

// The table choice and the field lists the program places in the panel:
// 2 a field object's, 3 a picture field's, 4 a check box's or button
// group's, 5 a band's break field, 7 a table object's column.
constexpr uint16_t kPropTableChoice = 1, kPropFieldList = 2, kPropPictureFieldList = 3, kPropButtonFieldList = 4,
                   kPropBreakFieldList = 5, kPropColumnFieldList = 7;
// The hidden list of the document's tables (item data: table << 16).
constexpr int kHiddenTableList = 2342;
constexpr DWORD kFieldListStyle = 0x151;
constexpr char kFieldListClass[] = "Quarn_HListbox32_01";
// Target flags of a table object whose column is not chosen.
constexpr uint32_t kTargetNoColumn = 0x10;
// An entry whose code carries this bit stands for a band, and the whole code, bit included, is
// then compared with the codes of the part's bands.
constexpr uint16_t kBandCodeBit = 0x100;

bool IsFieldListProperty(uint16_t id) {
    return (id >= kPropFieldList && id <= kPropBreakFieldList) || id == kPropColumnFieldList;
}

// State that outlives a single request. The window handles belong to the panel library and may be
// destroyed at any time, so readers test them with IsWindow before use. The array is indexed
// directly by property id, which is why it reaches up to the column list's 7.
struct FieldLists {
    HWND containers[kPropColumnFieldList + 1] = {};  // by property
    HWND container = nullptr;                        // the current one
    bool chooseFirstReal = false;  // the next fill selects the first real field
};
FieldLists& Lists() {
    static FieldLists lists;
    return lists;
}

DocumentRecord* TargetDocument() {
    views::LayoutRecord* l = CurrentLayoutRecord();
    return l ? l->document : nullptr;
}

// The active part's entry in the layout's part table; null without one.
const views::PartTableEntry* ActivePartEntry() {
    // Part numbers count from 1, so active part 1 is entry 0 of the table. Number 0 means no
    // active part, and a number past the count is refused before it can index the table.
    views::LayoutRecord* l = CurrentLayoutRecord();
    if (!l || !l->activePart || l->activePart > l->partCount || !l->partTable) return nullptr;
    return &l->partTable[l->activePart - 1];
}

// Whether the Propbox shows a band of a part.
bool BandTarget() {
    const views::PartTableEntry* entry = Target().kind == kTargetPart ? ActivePartEntry() : nullptr;
    return entry && (entry->code & kBandCodeBit) && entry->part;
}

// Declared ahead because TargetField needs it for a part, while the definition follows further
// down.
uint32_t ActiveBreakField();

// The bound field of one object, or the break field of a band.
uint32_t TargetField() {
    // A target of several objects or a group answers 0 here, so callers that want a button group's
    // field have to read it from the target slot themselves.
    if (Target().kind == kTargetPart) return ActiveBreakField();
    ObjSlot* s = Target().kind == kTargetObject ? TargetSlot() : nullptr;
    return s ? BoundField(s) : 0;
}

// One object, a group of check boxes or radio buttons, or a band.
bool SingleOrButtons() { return Target().kind == kTargetObject || PbxTargetIsButtons() || BandTarget(); }

// The break field of the active band (0 when it breaks on no field).
uint32_t ActiveBreakField() {
    const views::PartTableEntry* active = ActivePartEntry();
    if (!active) return 0;
    const views::PartTableEntry& entry = *active;
    if (!(entry.code & kBandCodeBit) || !entry.part) return 0;
    // The loop is held by both the stored count and the size of the array, so a count larger than
    // the array can't lead past its end. The first band with the entry's code decides, even if
    // that means answering 0.
    for (uint16_t i = 0; i < entry.part->bandCount && i < views::kMaxBands; ++i) {
        const views::BandEntry& band = entry.part->bands[i];
        if (band.code == entry.code) return (band.flags & views::kBandBreakField) ? band.breakValue : 0;
    }
    return 0;
}

// What list `id` is filled with and which field it shows; false when the
// target takes no list of that kind.
bool ListContents(uint16_t id, uint32_t* flags, uint32_t* field) {
    // Only the plain field list turns targets away. The other kinds always succeed, and a field of
    // 0 then means there is none to look for.
    const uint16_t kind = Target().kind;
    switch (id) {
        case kPropFieldList:
            if (kind == kTargetSeveral || kind == kTargetGroup) return false;
            *flags = 0x40040, *field = TargetField();
            return true;
        case kPropPictureFieldList: *flags = 959, *field = TargetField(); return true;
        // TargetField gives 0 for a group, so a button group's field is taken from its target
        // slot.
        case kPropButtonFieldList:
            *flags = 0x40040;
            *field = PbxTargetIsButtons() && TargetSlot() ? BoundField(TargetSlot()) : TargetField();
            return true;
        case kPropBreakFieldList: *flags = 848, *field = ActiveBreakField(); return true;
        // A table object whose column is not chosen shows no field, although the object itself may
        // be bound.
        default:
            *flags = 256;
            *field = (Target().flags & kTargetNoColumn) ? 0 : TargetField();
            return true;
    }
}

// A missing list and a list without a selection both give -1, since LB_GETCURSEL answers LB_ERR,
// so callers need just one test for a negative index.
int ListSelection(HWND list) { return list ? static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)) : -1; }
LPARAM ListData(HWND list, int at) { return SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0); }

// The first match wins. The predicate is a plain function pointer, so its lambdas can capture
// nothing and the wanted value is handed through as an argument. An empty list gives -1.
int FindItem(HWND list, bool (*matches)(LPARAM data, uint32_t wanted), uint32_t wanted) {
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (matches(ListData(list, i), wanted)) return i;
    return -1;
}

HWND FieldList() {
    HWND container = Lists().container;
    return container && IsWindow(container) ? GetDlgItem(container, kFieldListControl) : nullptr;
}

// Puts the field list into the library's container (once) and takes the
// container over.
int SetFieldListContainer(Request& r) {
    HWND container = reinterpret_cast<HWND>(r.record->value);
    if (!container || !IsWindow(container)) return 1;
    // The index is within the array because the dispatch lets only field-list property ids through
    // to this function. An older container of the same property is simply replaced.
    Lists().containers[r.record->id] = container;
    Lists().container = container;
    // The panel's Tab order goes into the area to its list.
    SetWindowLongA(container, GWL_EXSTYLE, GetWindowLongA(container, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // The control id tells whether this container already has its list. The library may hand the
    // same window over repeatedly, and a second list or a second installation of the panel area
    // must not follow.
    if (!GetDlgItem(container, kFieldListControl)) {
        RECT area{};
        GetClientRect(container, &area);
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | kFieldListStyle;
        HMENU id = reinterpret_cast<HMENU>(static_cast<intptr_t>(kFieldListControl));
        // The list keeps a margin of 3 pixels on each side: a client area 200 wide gives a list
        // from 3 with width 194, ending at 197.
        HWND list = CreateWindowExA(0, kFieldListClass, "", style, 3, 3, area.right - 6, area.bottom - 6, container,
                                    id, GetModuleHandleA(nullptr), nullptr);
        // Without the custom list class (its library not started) a plain list.
        if (!list)
            CreateWindowExA(0, "LISTBOX", "", style, 3, 3, area.right - 6, area.bottom - 6, container, id,
                            GetModuleHandleA(nullptr), nullptr);
        PbxInstallPanelArea(container);
    }
    return 1;
}

// Refills the field list with the fields of the table chosen in the hidden
// table list and selects the target's field (the first real one after a
// table choice); the selected field id.
int GetFieldList(Request& r) {
    // Each list property goes back to its own container when one was placed; otherwise the
    // container used last stays current.
    if (HWND own = Lists().containers[r.record->id]) Lists().container = own;
    HWND list = FieldList();
    HWND tables = PbxHiddenList(kHiddenTableList);
    const int table = ListSelection(tables);
    const bool firstReal = Lists().chooseFirstReal;
    // The wish counts for one fill only. It is cleared before the early return, so that a missing
    // list can't leave it behind for a later, unrelated query.
    Lists().chooseFirstReal = false;
    if (!list) {
        NoValue(r);
        return 0;
    }
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    uint32_t flags = 0, field = 0;
    // Without a chosen table ListContents is not asked, and the list stays as the reset left it:
    // empty, and disabled further down.
    const bool filled = table >= 0 && ListContents(r.record->id, &flags, &field);
    if (filled) {
        // The hidden list holds its tables shifted up, so item data 0x50000 means table 5.
        const auto tableId = static_cast<uint16_t>(static_cast<uint32_t>(ListData(tables, table)) >> 16);
        ListFillFields(TargetDocument(), tableId, Lists().container, kFieldListControl, flags);
        int at = -1;
        if (firstReal) {
            // Item 0 may be the entry for no field. It is passed over when something follows it; a
            // list with only that entry keeps index 0.
            at = SendMessageA(list, LB_GETCOUNT, 0, 0) > 1 && static_cast<uint32_t>(ListData(list, 0)) == kNoFieldEntry
                     ? 1
                     : 0;
        } else {
            // A field that is not in this table's list, such as one from another table, falls back
            // to the first item.
            at = FindItem(list, [](LPARAM d, uint32_t f) { return static_cast<uint32_t>(d) == f; }, field);
            if (at < 0) at = 0;
        }
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    EnableWindow(list, filled);
    // The selection is read back instead of trusting the index: in an empty list LB_SETCURSEL
    // fails, and the answer is then no value.
    const int at = ListSelection(list);
    if (at < 0) NoValue(r);
    else Answer(r, ListData(list, at));
    InvalidateRect(list, nullptr, TRUE);
    return 0;
}

// The answer is whatever is selected in the hidden list at the moment, table number in the high
// word. It therefore depends on TableChoices or SetTableChoice having selected it.
int GetTableChoice(Request& r) {
    const int at = SingleOrButtons() ? ListSelection(PbxHiddenList(kHiddenTableList)) : -1;
    if (at < 0) NoValue(r);
    else Answer(r, ListData(PbxHiddenList(kHiddenTableList), at));
    return 0;
}

int TableChoices(Request& r) {
    HWND tables = PbxHiddenList(kHiddenTableList);
    if (!tables) {
        NoValue(r);
        return 0;
    }
    ListFillTables(TargetDocument(), tables, 0);
    const uint32_t field = TargetField();
    // Only the table halves are compared: field 0x50002 finds the item 0x50000. Without a match
    // the selection is left as the fill made it.
    const int at = FindItem(tables, [](LPARAM d, uint32_t f) { return (static_cast<uint32_t>(d) >> 16) == (f >> 16); },
                            field);
    if (at >= 0) SendMessageA(tables, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    PbxChoicesFromListWindow(r, tables, true);
    return 0;
}

// A table chosen: its first real field is chosen in the field list and
// bound at once; without one the table choice is undone.
// The field list that goes with the target's type (0: none).
uint16_t FieldListOfTarget() {
    // Button groups and bands are recognised before the object type is asked, since their list
    // does not depend on a single object's type. A missing slot counts as type 0 and ends in the
    // default.
    if (PbxTargetIsButtons()) return kPropButtonFieldList;
    if (BandTarget()) return kPropBreakFieldList;
    ObjSlot* s = TargetSlot();
    switch (s ? views::ObjSend(s, views::OM_GETTYPE) : 0) {
        case views::kObjField: return kPropFieldList;
        case views::kObjCheckBox: case views::kObjRadio: return kPropButtonFieldList;
        case views::kObjPictPlus: return kPropPictureFieldList;
        case views::kObjTable: return kPropColumnFieldList;
        default: return 0;
    }
}

int SetTableChoice(Request& r) {
    r.record->state = r.reply = kQruiValue;
    HWND tables = PbxHiddenList(kHiddenTableList);
    if (!SingleOrButtons() || !tables) return 0;
    // Kept for undoing the choice. It may be -1, and LB_SETCURSEL with -1 then removes the
    // selection again.
    const int before = ListSelection(tables);
    // The whole item data is compared, because the value comes in the form GetTableChoice answers,
    // table already in the high word.
    const int at = FindItem(tables, [](LPARAM d, uint32_t v) { return static_cast<uint32_t>(d) == v; },
                            static_cast<uint32_t>(r.record->value));
    if (at < 0 || at == before) return 0;
    // The new table has to be selected before the field list is filled, because GetFieldList takes
    // its table from this hidden list.
    SendMessageA(tables, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    const uint16_t listProperty = FieldListOfTarget();
    if (!listProperty) {
        SendMessageA(tables, LB_SETCURSEL, static_cast<WPARAM>(before), 0);
        RaiseRefresh();
        return 0;
    }
    // A local request runs the same refill the library would ask for. Its answer is dropped; what
    // counts is the selection it leaves in the field list.
    QruiValueRecord local{};
    local.id = listProperty;
    local.state = kQruiValue;
    Request ask{&local, kQruiValue};
    Lists().chooseFirstReal = true;
    GetFieldList(ask);
    HWND list = FieldList();
    // Selecting by message raises no notification in a list box, so the container is sent the
    // command a user's click would cause. SendMessage returns after it was handled, so the refresh
    // below comes after that. An empty list has no selection and the previous table returns.
    if (list && ListSelection(list) >= 0)
        SendMessageA(Lists().container, WM_COMMAND, MAKEWPARAM(kFieldListControl, 1), reinterpret_cast<LPARAM>(list));
    else
        SendMessageA(tables, LB_SETCURSEL, static_cast<WPARAM>(before), 0);
    RaiseRefresh();
    return 0;
}

// The target switch: the field object named by its field, and the view.
constexpr int kStringFieldObject = 9806, kStringCalculatedObject = 9807;
constexpr size_t kShownNameLength = 15;

int TargetChoices(Request& r) {
    const uint32_t field = TargetField();
    return PbxBoundObjectChoices(r, Calculated(field) ? kStringCalculatedObject : kStringFieldObject,
                                 kShownNameLength);
}

}  // namespace

// A field missing from the document, or no document, leaves the name empty, and the entry is still
// made from the pattern alone. The pattern must take exactly one string argument.
int PbxBoundObjectChoices(Request& r, int pattern, size_t nameLength) {
    const uint32_t field = TargetField();
    char name[256] = {};
    DocumentRecord* doc = TargetDocument();
    if (doc && field && schema::FldGetById(doc, field))
        schema::FldGetDisplayName(doc, field, name, sizeof name, schema::kNameNeverPrefix);
    // Cuts the name by writing the terminator at the wanted length, 15 for the field panel; the
    // smaller of the two keeps that index inside the buffer.
    name[std::min(nameLength, sizeof name - 1)] = 0;
    char format[256] = {};
    LoadStringA(app::App().resources, static_cast<UINT>(pattern), format, sizeof format);
    char text[300] = {};
    std::snprintf(text, sizeof text, format, name);
    PbxTargetChoices(r, text, kTargetObject);
    return 0;
}

HWND PbxFieldListArea() {
    HWND container = Lists().container;
    return container && IsWindow(container) ? container : nullptr;
}

// Type 4 gives 0x10 and type 7 gives 0. The upper limit also keeps the shift within the 16-bit
// result.
uint16_t PbxFieldTypeBits(uint32_t type) {
    if (type > kLastFormattableType) return 0;
    if (type == schema::kTypeText) return 0xF;
    return static_cast<uint16_t>(1u << type);
}

// The ids are claimed one family after another. The flag family answers -1 for an id that is not
// its own, and whatever nobody claims ends with the text family, so a new property must be tested
// before that last line.
int PbxGetFieldProperty(Request& r) {
    if (r.record->id == kPropPanelCode) return FieldPanelQuery(r);
    if (IsLabelProperty(r.record->id)) return GetLabel(r);
    if (r.record->id == kPropTableChoice) return GetTableChoice(r);
    if (IsFieldListProperty(r.record->id)) return GetFieldList(r);
    if (r.record->id == kPropFieldStyle) return PbxGetFieldStyle(r);
    if (r.record->id == kPropValueList) return PbxGetFieldValueList(r);
    if (r.record->id == kPropLabelColour) return PbxGetLabelColour(r);
    if (r.record->id == kPropNewField) return PbxGetNewField(r);
    if (PbxGetFieldFlagProperty(r) >= 0) return 0;
    return PbxGetTextProperty(r);
}

int PbxSetFieldProperty(Request& r) {
    const uint16_t id = r.record->id;
    if (id == kPropTableChoice) return SetTableChoice(r);
    if (id == kPropFieldStyle) return PbxSetFieldStyle(r);
    if (id == kPropValueList) return PbxSetFieldValueList(r);
    if (id == kPropLabelColour) return PbxSetLabelColour(r);
    if (id == kPropNewField) return PbxSetNewField(r);
    if (const int result = PbxSetFieldFlagProperty(r); result >= 0) return result;
    // Setting a field list property means handing over its container window; the field itself is
    // not bound here.
    if (IsFieldListProperty(id)) {
        r.record->state = r.reply = kQruiValue;
        return SetFieldListContainer(r);
    }
    if (IsLabelProperty(id)) {
        r.record->state = r.reply = kQruiValue;
        return SetLabel(r);
    }
    const int result = PbxSetTextProperty(r);
    // The new font has to be in place before the text is measured, so the fit follows the set. It
    // runs whatever the result was.
    if (id == kPropFont || id == kPropSize) FitHeightToText();
    return result;
}

int PbxFieldChoices(Request& r) {
    if (r.record->id == kPropLabelFont) return PbxChoicesFromFonts(r);
    if (r.record->id == kPropTableChoice) return TableChoices(r);
    if (r.record->id == kPropTargetSwitch) return TargetChoices(r);
    return PbxTextChoices(r);
}

}  // namespace pbx
