// Table objects in the Propbox: which handlers answer, and the grid's own
// column options.
#include "pbx_table_object.h"

#include <cstdio>
#include <string>

#include "app_state.h"
#include "locale_settings.h"
#include "model/view_records.h"
#include "objects/obj_slots.h"
#include "style_apply.h"
#include "string_holder.h"
#include "pbx_answers.h"
#include "pbx_binding.h"
#include "pbx_field.h"
#include "pbx_format_options.h"
#include "pbx_format_panel.h"
#include "pbx_text.h"
#include "pbx_view.h"

namespace pbx {
namespace {

using views::ObjSlot;

// Object message 102: the summary kind of a crosstab's selected headings
// (query 0x4000, set 0x2000); with 0x40 a total heading's choice of the
// second half of the kinds (kinds 8 to 15 sum the summaries shown).
constexpr UINT kOmTableOptions = 102, kOmTablePart = 92;
constexpr WPARAM kOptionsHeading = 0x40;
// The eight summary functions; a kind of 8 or more is the same function
// over the summary shown instead of over the records.
constexpr intptr_t kSummaryFunctions = 8;
constexpr uint16_t kPropSummaryKind = 190, kPropHeading = 283, kPropLineColour = 770;
constexpr intptr_t kHeadingShown = 284, kHeadingHidden = 285;
constexpr uint16_t kCrosstabBits = 0x1800;
// Object message 46 asks the current column's display format (into the
// 16-bit value lparam points to); message 92 with 0x1000 drops the grid's
// selection; message 63 asks the object's text.
constexpr UINT kOmDisplayFormat = 46, kOmObjectText = 63;
constexpr WPARAM kFormatAsked = 0x4008, kDropGridSelection = 0x1000;
constexpr uint16_t kFormatNumber = 0x7FFF, kEveryValueType = 0x7F;
// The switch's entry for the table's chosen part.
constexpr int kStrColumnHeading = 647, kStrColumn = 648, kStrHeadings = 649, kStrColumns = 650, kStrRow = 651,
              kStrRows = 653, kStrCell = 9830, kStrNamedColumn = 9835;
constexpr int32_t kTableEntryValue = 2;

bool InCrosstab() {
    const views::LayoutRecord* l = CurrentLayoutRecord();
    return l && (l->kind & kCrosstabBits) == kCrosstabBits;
}

bool IsFieldId(uint16_t id) { return id == 1 || id == 6 || id == 7 || id == 90 || id == 95 || id == 126 || id == 141; }

// The grid-wide properties the view handlers answer even on the table.
bool IsViewId(uint16_t id) {
    return (id >= 110 && id <= 112) || id == 150 || (id >= 180 && id <= 184) || id == 262 || id == 279 ||
           id == 280 || id == 18688;
}

int GetSummaryKind(Request& r, ObjSlot* s) {
    intptr_t v = 0;
    if (!views::ObjSend(s, kOmTableOptions, views::kOmQuery, reinterpret_cast<LPARAM>(&v))) {
        NoValue(r);
        return 0;
    }
    if (v == -1) Answer(r, -1, kQruiMixed);
    else Answer(r, v < kSummaryFunctions ? v : v - kSummaryFunctions);
    return 0;
}

int GetHeading(Request& r, ObjSlot* s) {
    const auto selected = static_cast<uint32_t>(views::ObjSend(s, kOmTablePart, views::kOmQuery));
    intptr_t v = 0;
    if (!(selected & kOptionsHeading) ||
        !views::ObjSend(s, kOmTableOptions, views::kOmQuery | kOptionsHeading, reinterpret_cast<LPARAM>(&v))) {
        NoValue(r);
        return 0;
    }
    Answer(r, v == -1 ? -1 : (v ? kHeadingShown : kHeadingHidden));
    return 0;
}

// The current column's display format in the context: 0 when it has none.
uint16_t ReadColumnFormat(ObjSlot* s) {
    uint16_t reference = 0;
    views::ObjSend(s, kOmDisplayFormat, kFormatAsked, reinterpret_cast<LPARAM>(&reference));
    reference &= kFormatNumber;
    Context& c = Ctx();
    const uint16_t typeBits = PbxFieldTypeBits(styles::ObjectFieldType(s));
    c.format.word = reference ? (typeBits ? typeBits : kEveryValueType) : 0;
    c.format.id = reference;
    return reference;
}

// The panel of the table's chosen part: the whole grid, a column with or
// without its options, or a heading; a column with a display format loads
// it into the format panel.
int GetPanelCode(Request& r, ObjSlot* s) {
    PbxGetTextProperty(r);
    const uint32_t f = Target().flags;
    int code = 60;
    if (s && ReadColumnFormat(s) && !((f & kTableCell) && !InCrosstab())) {
        PbxFormatPanelReload();
        code = 61;
    }
    intptr_t options = 0;
    if ((f & kTableAllParts) == kTableAllParts) code = InCrosstab() ? 112 : 63;
    else if (s && views::ObjSend(s, kOmTableOptions, views::kOmQuery, reinterpret_cast<LPARAM>(&options))) code = 62;
    else if ((f & (kTableColumn | kTableHeading)) && InCrosstab()) code = 64;
    Answer(r, code);
    return 0;
}

// Back to the grid as a whole: the table forgets its selection.
int SwitchToView(Request& r, ObjSlot* s) {
    r.record->state = r.reply = kQruiValue;
    if (r.record->value != kTargetView) return 0;
    Ctx().previousKind = 0;
    Ctx().previousIndex = 0;
    if (s) views::ObjSend(s, kOmTablePart, kDropGridSelection, 0);
    PbxRedrawTarget();
    RaiseRefresh();
    app::App().idle.propboxSync = true;
    return 0;
}

std::string Text(int id) {
    char text[260] = {};
    app::LoadStringLocalized(id, text, sizeof text);
    return text;
}

// The switch's entry names the chosen part of the grid; a worksheet's
// column with a title names it.
std::string PartEntry(ObjSlot* s) {
    const uint32_t f = Target().flags;
    if (f & kTableWhole) {
        if (f & kTableColumn) return Text(kStrColumns);
        if (f & kTableHeading) return Text(kStrHeadings);
        return Text(f & kTableRow ? kStrRows : kStrRow);
    }
    if (f & kTableColumn) {
        app::AStringHolder title;
        if (s && !InCrosstab()) views::ObjSend(s, kOmObjectText, views::kOmQuery, reinterpret_cast<LPARAM>(&title));
        if (!title.Text() || !*title.Text()) return Text(kStrColumn);
        char text[300] = {};
        std::snprintf(text, sizeof text, Text(kStrNamedColumn).c_str(), title.Text());
        return text;
    }
    if (f & kTableHeading) return Text(kStrColumnHeading);
    if (f & kTableRow) return Text(kStrRow);
    return Text(kStrCell);
}

}  // namespace

bool PbxTableAnswersItself() {
    const uint32_t f = Target().flags;
    return (f & (kTableColumn | kTableCell)) || ((f & kTableHeading) && InCrosstab());
}

int PbxGetTableProperty(Request& r) {
    if (!PbxTableAnswersItself()) return PbxGetGridViewProperty(r);
    ObjSlot* s = TargetSlot();
    const uint16_t id = r.record->id;
    const uint32_t f = Target().flags;
    if ((id == 1 || id == 6 || id == 90 || id == 126) && (f & kTableWhole)) {
        NoValue(r);
        return 0;
    }
    if (id == 1 || id == 6 || id == 90 || id == 126 || id == 7 || id == 140 || id == 141)
        return PbxGetFieldProperty(r);
    if (IsViewId(id)) return PbxGetGridViewProperty(r);
    if (id == kPropPanelCode) return GetPanelCode(r, s);
    if (id == kPropSummaryKind && s) return GetSummaryKind(r, s);
    if (id == kPropHeading && s) return GetHeading(r, s);
    if (id == kPropLineColour && (f & kTableCell)) {
        NoValue(r);
        return 0;
    }
    if (id == kPropTargetSwitch) {
        if ((f & kTableAllParts) == kTableAllParts) return PbxGetLayoutProperty(r);
        PbxGetTextProperty(r);
        Answer(r, kTableEntryValue);
        return 0;
    }
    return PbxGetTextProperty(r);
}

int PbxSetTableProperty(Request& r) {
    if (!PbxTableAnswersItself()) return PbxSetGridViewProperty(r);
    ObjSlot* s = TargetSlot();
    const uint16_t id = r.record->id;
    if (IsFieldId(id)) return PbxSetFieldProperty(r);
    if (IsViewId(id)) {
        const int result = PbxSetGridViewProperty(r);
        return id == 280 ? 0 : result;
    }
    if (id == kPropSummaryKind && s) {
        r.record->state = r.reply = kQruiValue;
        views::ObjSend(s, kOmTableOptions, views::kOmSet, r.record->value);
        // The record keeps the function, without the second half's 8.
        if (r.record->value >= kSummaryFunctions) r.record->value -= kSummaryFunctions;
        PbxRedrawTarget();
        return 0;
    }
    if (id == kPropHeading && s) {
        r.record->state = r.reply = kQruiValue;
        views::ObjSend(s, kOmTableOptions, views::kOmSet | kOptionsHeading, r.record->value == kHeadingShown ? 1 : 0);
        PbxRedrawTarget();
        return 0;
    }
    if (id == kPropFormatOptions) {
        r.record->state = r.reply = kQruiValue;
        if (HWND panel = PbxFormatPanel()) PbxRunFormatOptions(panel);
        return 0;
    }
    if (id == kPropTargetSwitch) {
        if ((Target().flags & kTableAllParts) == kTableAllParts) return PbxSetViewProperty(r);
        return SwitchToView(r, s);
    }
    const int result = PbxSetTextProperty(r);
    if ((id == kPropLineColour || id == 1025) && r.record->value == -2) RaiseRefresh();
    return result;
}

int PbxTableChoices(Request& r) {
    if (!PbxTableAnswersItself()) return PbxViewChoices(r);
    const uint16_t id = r.record->id;
    if (id == 1 || id == 6 || id == 7) return PbxFieldChoices(r);
    if (IsViewId(id) && id != 279 && id != 280) return PbxViewChoices(r);
    if (id == kPropTargetSwitch) {
        if ((Target().flags & kTableAllParts) == kTableAllParts) return PbxViewChoices(r);
        PbxTargetChoices(r, PartEntry(TargetSlot()).c_str(), kTableEntryValue);
        return 0;
    }
    return PbxTextChoices(r);
}

}  // namespace pbx
