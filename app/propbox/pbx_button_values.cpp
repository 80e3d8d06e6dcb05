// The check-box and radio-button values dialog: a grid row per button (the
// checked value, for check boxes the unchecked value, the label), written
// into check-box objects that replace a field object or update a group.
#include "pbx_answers.h"
#include "pbx_button_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "design/design_commands.h"
#include "design/parts.h"
#include "design/selection.h"
#include "error_report.h"
#include "field_values.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "group_object.h"
#include "list_fill.h"
#include "list_string_table.h"
#include "locale_settings.h"
#include "message_box.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "pbx_value_fill.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "schema.h"
#include "shapes/check_box.h"
#include "shapes/check_box_data.h"
#include "shapes/object_common.h"
#include "tv_grid.h"
#include "view_context.h"

namespace pbx {
namespace {

using views::LayoutRecord;
using views::LRect;
using views::ObjSlot;

constexpr char kDialogProperty[] = "PBXButtonValues";
// Control 666 does double duty: CreateGrid lays the grid over its rectangle, and afterwards it is
// the working list for listing fields and for collecting a field's values.
constexpr int kCaption = 3, kFieldList = 102, kTableList = 132, kTableLabel = 660, kScratch = 666,
              kValueTitle = 700, kOffTitle = 701, kLabelTitle = 702, kInsertRow = 190, kDeleteRow = 191,
              kFromValues = 192;
constexpr size_t kCaptionNameLength = 14;
// Fields the dialog binds to, and those whose values can be listed.
constexpr uint32_t kBindableFields = 64;
constexpr uint32_t kListableFields = 0x650;
constexpr uint32_t kFieldNoValueCheck = 0x20;
constexpr int kQuestionCheck = -910, kQuestionRadio = -911;
constexpr int kAnswerYes = 6;
// A new binding's dialog ends this many pixels below the field list.
constexpr int kFreshMargin = 50;

// Empty() decides two things: OnOk drops rows for which it is true, and KeepEmptyLastRow looks for
// such a row at the end of the grid. A row with only a label is therefore kept.
struct ButtonRow {
    std::string value, off, label;
    bool Empty() const { return value.empty() && off.empty() && label.empty(); }
};

// Where new buttons go and how they look.
struct Placement {
    views::PartRef part;
    LRect first{};      // the first button's rectangle; the others go below
    views::ObjFontPart font{};
    views::ObjStyleBlock style{};
    // When false, MakeButton leaves the font and style that creation gave the new button.
    bool hasLook = false;
};

// State of one run of the dialog. It lives on the stack of PbxDefineButtonValues, reaches the
// dialog procedure through the init parameter and is then found through a window property, so it
// must outlive the window.
struct ButtonDialog {
    ObjSlot* object = nullptr;
    // 0 means the object has no slot on the layout yet. Only a group without members may come in
    // like that, and OnOk then lets the group adopt the buttons instead of replacing it.
    uint16_t objectIndex = 0;
    LayoutRecord* layout = nullptr;
    DocumentRecord* doc = nullptr;
    // For a fresh group this is only a starting value; OnOk overwrites it with the field selected
    // in the list.
    uint32_t field = kNoFieldId;
    bool check = true;
    bool fresh = false;   // a group without members: the field is chosen here
    uint16_t table = 0;
    HWND grid = nullptr;
    uint16_t rowHeight = 0;
    // The grid's starting content only. After InitDialog the grid itself holds the truth, and OnOk
    // reads it back with GridLines.
    std::vector<ButtonRow> rows;
    uint16_t made = 0;    // the resulting object
};

ButtonDialog* DialogOf(HWND d) { return static_cast<ButtonDialog*>(GetPropA(d, kDialogProperty)); }

// Gives an empty string when the resource can't be loaded, so callers need no check of their own.
std::string ButtonText(int id) {
    char text[260] = {};
    return app::LoadStringLocalized(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

uint16_t TypeOf(ObjSlot* s) { return static_cast<uint16_t>(views::ObjSend(s, views::OM_GETTYPE)); }
// One of the two kind bits is enough here, while GroupKind wants both for radio buttons: flags 2
// is a group of check boxes, 6 one of radio buttons.
bool IsButtonGroup(ObjSlot* s) { return TypeOf(s) == views::kObjGroup && (s->flags & kButtonsRadio); }
uint16_t GroupKind(const ObjSlot* s) { return (s->flags & kButtonsRadio) == kButtonsRadio ? kButtonsRadio : kButtonsCheck; }
bool IsCheckBox(const ObjSlot* s) { return (s->flags & views::kCheckIsBox) != 0; }

views::CheckBoxContents ReadBox(const ObjSlot* s) {
    return views::CheckBoxDataRead(s->typeData, views::TypeDataSize(s->typeData));
}

// Both 0 and kNoFieldId count as no field and give null without a lookup. Callers must also expect
// null for an id that has no record.
const FieldRecord* FieldOf(DocumentRecord* doc, uint32_t field) {
    return field && field != kNoFieldId ? schema::FldGetById(doc, field) : nullptr;
}

// ---- Buttons on the layout --------------------------------------------------------------------------

// One check box (or radio button) below the ones before it.
uint16_t MakeButton(LayoutRecord* l, const Placement& at, size_t position, const ButtonRow& row, uint32_t field,
                    bool check) {
    // The button is built in a local template slot first and only then copied onto the layout, so
    // a failure on the way leaves the layout as it was and gives 0.
    ObjSlot t;
    views::ObjInitSlot(&t);
    views::ObjGetProc(views::kObjCheckBox, &t);
    if (!t.proc) return 0;
    // At least one unit high, so that a flat or inverted rectangle doesn't put the buttons on top
    // of each other. With a first rectangle from 10 to 30, position 2 gets 50 to 70.
    const int32_t height = std::max<int32_t>(at.first.bottom - at.first.top, 1);
    views::CheckBoxCreateParams params;
    params.base.rect = LRect{at.first.left, at.first.top + static_cast<int32_t>(position) * height, at.first.right,
                             at.first.top + static_cast<int32_t>(position + 1) * height};
    params.flags = static_cast<uint16_t>((check ? views::kCheckIsBox : 0) | views::kCheckHasLabel | views::kCheckLabelSide);
    params.fieldId = field;
    params.label = row.label.c_str();
    if (!views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) return 0;
    // Creation was given only the label; this stores the checked and unchecked values too. A radio
    // button gets an empty unchecked value, whatever the row holds.
    views::CheckBoxDataReplace(&t.typeData, row.label.c_str(), row.value.c_str(), check ? row.off.c_str() : "");
    // The look is set after OM_CREATE, so that it replaces what creation put there.
    if (at.hasLook) {
        t.font = at.font;
        t.style = at.style;
    }
    const uint16_t index = views::ObjCreateFromTemplate(l, &t, 0, at.part);
    // No object was made from the template, so its data has to be released here.
    if (!index) views::ObjSend(&t, views::OM_DESTROY, 0, 0);
    return index;
}

// Changes content and kind in place; the button keeps its rectangle, font and field.
void UpdateButton(ObjSlot* s, const ButtonRow& row, bool check) {
    views::CheckBoxDataReplace(&s->typeData, row.label.c_str(), row.value.c_str(), check ? row.off.c_str() : "");
    views::ObjSend(s, views::OM_FLAGS, check ? views::kOmSet : views::kOmClear, views::kCheckIsBox);
}

// The buttons become the selection; several are grouped. The object that
// results (the group or the one button).
uint16_t SelectAndGroup(LayoutRecord* l, const std::vector<uint16_t>& buttons) {
    // Slot 0 stands for no object throughout these functions, so it can report failure.
    if (buttons.empty()) return 0;
    views::ObjDeselectAll(l);
    // ViewGroupSelection takes no list of objects, it works on the layout's selection. The flags
    // and selectedCount must therefore both be set, and agree, before it is called.
    for (uint16_t i : buttons) l->current.objects[i].selected = 1;
    l->selectedCount = static_cast<uint16_t>(buttons.size());
    if (buttons.size() == 1) return buttons.front();
    const uint16_t group = views::ViewGroupSelection(l);
    // If grouping fails the buttons stay on the layout ungrouped and the first one stands for the
    // result.
    return group ? group : buttons.front();
}

// Copies everything by value, so the placement stays usable after the object it came from has been
// changed or removed.
Placement PlacementOf(ObjSlot* s) {
    Placement at;
    at.part = s->part;
    at.first = s->rect;
    at.font = s->font;
    at.style = s->style;
    at.hasLook = true;
    return at;
}

// Replaces the field object (or empty group) at `index` by buttons.
uint16_t ReplaceByButtons(LayoutRecord* l, uint16_t index, const std::vector<ButtonRow>& rows, uint32_t field,
                          bool check) {
    ObjSlot* s = &l->current.objects[index];
    Placement at = PlacementOf(s);
    if (TypeOf(s) != views::kObjField) at.hasLook = false;  // an empty group has no look of its own
    std::vector<uint16_t> made;
    for (size_t i = 0; i < rows.size(); ++i)
        if (const uint16_t b = MakeButton(l, at, i, rows[i], field, check)) made.push_back(b);
    // The new buttons are made before the old object is removed. If none could be made, the
    // original is still there untouched.
    if (made.empty()) return 0;
    // Goes through the index again instead of `s`, which was taken before MakeButton added objects
    // to the layout.
    l->current.objects[index].selected = 0;
    views::ObjRemoveFromLayout(l, index, true, true);
    return SelectAndGroup(l, made);
}

// A group being drawn (not on the page yet) takes new buttons as its
// members: they are made on the page under the group's corner and the
// group's creation gathers them, as it gathers a selection.
uint16_t AdoptButtons(LayoutRecord* l, ObjSlot* group, const std::vector<ButtonRow>& rows, uint32_t field,
                      bool check) {
    // hasLook stays false here, so the buttons get the look that creation gives them.
    Placement at;
    // The part under the group's top left corner takes the buttons. When there is none, they go on
    // the panel of the layout's root.
    if (!views::LayoutPartFromPoint(l, views::ObjCurrentView(), group->rect.left, group->rect.top, &at.part))
        at.part = views::PartRef{views::kPartPanel, l->root};
    // Shares the group's height among the rows: a group 100 high with three rows gives buttons 33
    // high. `rows` must not be empty, as its size is the divisor; OnOk turns an empty list away
    // before it gets here.
    const int32_t height = std::max<int32_t>((group->rect.bottom - group->rect.top) / static_cast<int32_t>(rows.size()), 1);
    at.first = LRect{group->rect.left, group->rect.top, group->rect.right, group->rect.top + height};
    std::vector<uint16_t> made;
    for (size_t i = 0; i < rows.size(); ++i)
        if (const uint16_t b = MakeButton(l, at, i, rows[i], field, check)) made.push_back(b);
    if (made.empty()) return 0;
    // The group's OM_CREATE gathers what is selected, so anything selected earlier has to be
    // dropped first or it would become a member as well.
    views::ObjDeselectAll(l);
    for (uint16_t i : made) l->current.objects[i].selected = 1;
    views::ObjCreateParams params;
    params.rect = group->rect;
    views::ObjSend(group, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params));
    l->selectedCount = 0;
    // The group itself has no slot yet, so the first button's index is returned; OnOk only needs
    // to see that it isn't 0.
    return made.front();
}

// Writes the rows into the buttons of a check box or button group: in
// order, existing buttons take the rows, further rows become new buttons
// below the last, buttons without a row go.
uint16_t RewriteButtons(LayoutRecord* l, uint16_t index, const std::vector<ButtonRow>& rows, bool check) {
    ObjSlot* s = &l->current.objects[index];
    std::vector<uint16_t> buttons;
    if (TypeOf(s) == views::kObjGroup) {
        // The members must be read before the group message below, since they can't be asked of a
        // group that has been dissolved.
        buttons = objects::GroupMembers(*s);
        s->selected = 0;
        views::ObjSend(s, objects::kObjMsgGroup, 0, index);   // the members stay, the group goes
    } else {
        buttons.push_back(index);
    }
    if (buttons.empty()) return 0;
    // Field and look are taken from the first button before any button is changed or removed.
    // Buttons added further down get both, so they match the existing ones.
    const uint32_t field = BoundField(&l->current.objects[buttons.front()]);
    Placement at = PlacementOf(&l->current.objects[buttons.front()]);
    std::vector<uint16_t> kept;
    // With two buttons and four rows, both buttons are updated here and the next loop adds two.
    // With two buttons and one row, the first is updated and the last loop removes the second.
    for (size_t i = 0; i < rows.size() && i < buttons.size(); ++i) {
        UpdateButton(&l->current.objects[buttons[i]], rows[i], check);
        kept.push_back(buttons[i]);
    }
    for (size_t i = buttons.size(); i < rows.size(); ++i) {
        const LRect& last = l->current.objects[kept.empty() ? buttons.front() : kept.back()].rect;
        // The rectangle moves down with each new button, which is why MakeButton gets position 0.
        // Below a last button from 60 to 80 the new one runs from 80 to 100.
        at.first = LRect{last.left, last.bottom, last.right, last.bottom + std::max<int32_t>(last.bottom - last.top, 1)};
        if (const uint16_t b = MakeButton(l, at, 0, rows[i], field, check)) kept.push_back(b);
    }
    for (size_t i = rows.size(); i < buttons.size(); ++i) {
        l->current.objects[buttons[i]].selected = 0;
        views::ObjRemoveFromLayout(l, buttons[i], true, true);
    }
    // Kept and new buttons are grouped afresh, so the result may have another index than the
    // object passed in.
    return SelectAndGroup(l, kept);
}

// ---- The dialog -------------------------------------------------------------------------------------

void Enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }

int GridRows(HWND grid) { return grid ? static_cast<int>(SendMessageA(grid, kTvgCount, 0, 0)) : 0; }

std::string Cell(HWND grid, int row, int column) {
    std::string text;
    // Row and column travel in one parameter, the row in the high word: row 2, column 1 is
    // 0x20001. The grid writes straight into the std::string whose address is passed.
    SendMessageA(grid, kTvgGetCellText, static_cast<WPARAM>(row) << 16 | static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(&text));
    return text;
}

// The grid's columns: value, unchecked value (check boxes), label.
std::vector<int> Columns(const ButtonDialog* b) {
    // The -1 marks a column the grid doesn't have. Radio buttons have no unchecked value, so their
    // label moves from column 2 to column 1. CreateGrid must add its columns to match.
    return b->check ? std::vector<int>{0, 1, 2} : std::vector<int>{0, -1, 1};
}

// Returns the rows as they stand, including the empty one at the end and any left empty in
// between; OnOk filters them.
std::vector<ButtonRow> GridLines(const ButtonDialog* b) {
    std::vector<ButtonRow> rows;
    const std::vector<int> columns = Columns(b);
    for (int row = 0; row < GridRows(b->grid); ++row) {
        ButtonRow r;
        r.value = Cell(b->grid, row, columns[0]);
        if (columns[1] >= 0) r.off = Cell(b->grid, row, columns[1]);
        r.label = Cell(b->grid, row, columns[2]);
        rows.push_back(r);
    }
    return rows;
}

void SetCell(HWND grid, int column, const std::string& text) {
    // No row number is given: the text goes to the grid's current row, after this message has
    // chosen the column. AddRow relies on the row it just added being the current one.
    SendMessageA(grid, kTvgColumn, static_cast<WPARAM>(column), 1);
    SendMessageA(grid, kTvgSetText, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void AddRow(ButtonDialog* b, const ButtonRow& row) {
    SendMessageA(b->grid, kTvgAddRow, b->rowHeight, 0);
    const std::vector<int> columns = Columns(b);
    SetCell(b->grid, columns[0], row.value);
    if (columns[1] >= 0) SetCell(b->grid, columns[1], row.off);
    SetCell(b->grid, columns[2], row.label);
}

// The grid always ends with one empty row to type into.
void KeepEmptyLastRow(ButtonDialog* b) {
    const std::vector<ButtonRow> rows = GridLines(b);
    if (!rows.empty() && rows.back().Empty()) return;
    // Adding a row moves the grid's current row, so the old one is asked for first and restored
    // below. Without that the user would be thrown to the bottom of the grid while typing. A grid
    // that had no rows has nothing to restore.
    const LRESULT row = SendMessageA(b->grid, kTvgRow, static_cast<WPARAM>(-1), 0);
    AddRow(b, ButtonRow{});
    if (row >= 0 && !rows.empty()) SendMessageA(b->grid, kTvgRow, static_cast<WPARAM>(row), 1);
}

void FillGrid(ButtonDialog* b, const std::vector<ButtonRow>& rows) {
    if (!b->grid) return;
    SendMessageA(b->grid, kTvgClear, 1, 0);
    // The cap counts filled rows only; the empty row comes on top, so a full grid shows 129.
    for (size_t i = 0; i < rows.size() && i < kButtonRowsMax; ++i) AddRow(b, rows[i]);
    KeepEmptyLastRow(b);
}

std::vector<ButtonRow> RowsFromValues(const std::vector<std::string>& values) {
    std::vector<ButtonRow> rows;
    // A value serves as both the checked value and the label; the unchecked value starts empty.
    for (size_t i = 0; i < values.size() && i < kButtonRowsMax; ++i) rows.push_back(ButtonRow{values[i], "", values[i]});
    return rows;
}

// A control's rectangle in the dialog's client coordinates, which a child window created at that
// place needs. GetWindowRect alone gives screen coordinates.
RECT ChildRect(HWND d, int id) {
    RECT area{};
    GetWindowRect(GetDlgItem(d, id), &area);
    POINT corner{area.left, area.top};
    ScreenToClient(d, &corner);
    return RECT{corner.x, corner.y, corner.x + (area.right - area.left), corner.y + (area.bottom - area.top)};
}

void CreateGrid(HWND d, ButtonDialog* b) {
    const RECT place = ChildRect(d, kScratch);
    b->grid = ViewCreateSampleWindow(d, &place, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | kTvgColumnHeaders);
    // The dialog goes on without a grid: the functions that use b->grid test it or, like GridRows,
    // treat null as no rows.
    if (!b->grid) return;
    for (int id : {kValueTitle, kOffTitle, kLabelTitle}) {
        // Skipping this title keeps the column numbers in step with Columns, where the radio
        // button's label is column 1. Titles and widths are taken from the dialog's own controls.
        if (id == kOffTitle && !b->check) continue;
        char title[64] = {};
        GetDlgItemTextA(d, id, title, sizeof title);
        const RECT r = ChildRect(d, id);
        SendMessageA(b->grid, kTvgAddColumn, static_cast<WPARAM>(std::max<LONG>(r.right - r.left, 1)),
                     reinterpret_cast<LPARAM>(title));
    }
}

uint16_t RowHeight(HWND d) {
    TEXTMETRICA metrics{};
    if (HDC dc = GetDC(d)) {
        // Measures in the dialog's own font, and selects the old font back before the DC is
        // released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(d, WM_GETFONT, 0, 0)));
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(d, dc);
    }
    return static_cast<uint16_t>(metrics.tmHeight - metrics.tmExternalLeading + 4);
}

void SetCaption(HWND d, const ButtonDialog* b) {
    const FieldRecord* field = FieldOf(b->doc, b->field);
    std::string name = field ? field->name : "";
    // Long names are cut to 14 characters before they go into the caption text. A field without a
    // record gives an empty name.
    if (name.size() > kCaptionNameLength) name.resize(kCaptionNameLength);
    const std::string format = ButtonText(b->check ? IDS_CHECK_BOX_VALUES_CAPTION : IDS_RADIO_BUTTON_VALUES_CAPTION);
    char text[256] = {};
    std::snprintf(text, sizeof text, format.c_str(), name.c_str());
    SetDlgItemTextA(d, kCaption, text);
}

uint32_t SelectedField(HWND d) {
    const LRESULT at = SendDlgItemMessageA(d, kFieldList, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL is negative when nothing is selected. The field id itself is kept as the item's
    // data, not its text.
    return at < 0 ? kNoFieldId : static_cast<uint32_t>(SendDlgItemMessageA(d, kFieldList, LB_GETITEMDATA, at, 0));
}

// List 666 holds the fields whose values can be listed; 192 only for them.
void RefreshFillButton(HWND d, ButtonDialog* b) {
    // The list is emptied first, as it may still hold the values that FillFromValues put there.
    // For the same reason FillFromValues calls this function again once it has read them.
    SendDlgItemMessageA(d, kScratch, LB_RESETCONTENT, 0, 0);
    bool listable = false;
    if (b->field != kNoFieldId && FieldIdTable(b->field)) {
        ListFillFields(b->doc, FieldIdTable(b->field), d, kScratch, kListableFields);
        const int count = static_cast<int>(SendDlgItemMessageA(d, kScratch, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count && !listable; ++i)
            listable = static_cast<uint32_t>(SendDlgItemMessageA(d, kScratch, LB_GETITEMDATA, i, 0)) == b->field;
    }
    // A field with flag 0x20 never offers its values, even when it is in the list.
    Enable(d, kFromValues, listable && !PbxFieldHasFlag20(b->doc, b->field));
}

void FillFieldList(HWND d, ButtonDialog* b) {
    SendDlgItemMessageA(d, kFieldList, LB_RESETCONTENT, 0, 0);
    const uint16_t table = ListChosenTable(GetDlgItem(d, kTableList));
    if (table) ListFillFields(b->doc, table, d, kFieldList, kBindableFields);
    // Refilling the list drops its selection, so OK is off until a field is picked; the kFieldList
    // case in OnCommand turns it on again.
    Enable(d, IDOK, false);
}

void InitFresh(HWND d, ButtonDialog* b) {
    ShowWindow(GetDlgItem(d, kCaption), SW_HIDE);
    ListFillTables(b->doc, GetDlgItem(d, kTableList), 0);
    // If the table passed in isn't in the list, the first one is chosen, so that FillFieldList has
    // a table to work with.
    if (!ListChooseTable(GetDlgItem(d, kTableList), b->table)) SendDlgItemMessageA(d, kTableList, CB_SETCURSEL, 0, 0);
    FillFieldList(d, b);
    RECT list{}, window{};
    GetWindowRect(GetDlgItem(d, kFieldList), &list);
    GetWindowRect(d, &window);
    // Both rectangles are in screen coordinates, so the difference is a window height: with the
    // window's top at 100 and the list ending at 400 it becomes 350. Width and position stay.
    SetWindowPos(d, nullptr, 0, 0, window.right - window.left, list.bottom + kFreshMargin - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitDialog(HWND d, ButtonDialog* b) {
    // The row height must be known before FillGrid, because AddRow passes it with each new row.
    b->rowHeight = RowHeight(d);
    CreateGrid(d, b);
    if (b->fresh) {
        InitFresh(d, b);
    } else {
        SetCaption(d, b);
        // These controls choose a field, which is settled already when the object is bound to one.
        for (int id : {kFieldList, kTableList, kTableLabel}) ShowWindow(GetDlgItem(d, id), SW_HIDE);
        if (PbxFieldHasFlag20(b->doc, b->field)) ShowWindow(GetDlgItem(d, kFromValues), SW_HIDE);
    }
    FillGrid(b, b->rows);
    RefreshFillButton(d, b);
    if (b->grid) SetFocus(b->grid);
}

// Each value (and unchecked value) must read as a value of the field; one
// the user keeps anyway stays. False: the dialog stays open.
bool ValuesAccepted(ButtonDialog* b, const std::vector<ButtonRow>& rows) {
    const FieldRecord* field = FieldOf(b->doc, b->field);
    // Nothing is checked when the field has no record, has flag 0x20 or is a memo.
    if (!field || (field->flags & kFieldNoValueCheck) || (field->dataType & 0xFFFF) == schema::kTypeMemo) return true;
    const TableRecord* table = schema::DocGetTable(b->doc, FieldIdTable(b->field));
    std::vector<uint8_t> parsed(schema::kValueCapacity);
    for (const ButtonRow& row : rows)
        for (const std::string* value : {&row.value, &row.off}) {
            // Empty values pass unchecked, and the unchecked value counts only for check boxes.
            if (value->empty() || (value == &row.off && !b->check)) continue;
            // Only the status matters; the parsed value is thrown away and the text is stored as
            // typed.
            const int status = schema::FldParseInputText(table, field, value->c_str(), parsed.data());
            if (status == 0) continue;
            app::ErrorReportRecord report{};
            report.status = b->check ? kQuestionCheck : kQuestionRadio;
            report.messageId = status;
            report.document = b->doc;
            report.fieldId = b->field;
            report.tableId = FieldIdTable(b->field);
            // Yes keeps this value and goes on to the next one, so several doubtful values ask
            // several times. Another answer returns to the dialog at once.
            if (app::ReportError(&report) != kAnswerYes) return false;
        }
    return true;
}

void OnOk(HWND d, ButtonDialog* b) {
    std::vector<ButtonRow> rows;
    for (const ButtonRow& row : GridLines(b))
        if (!row.Empty()) rows.push_back(row);
    // The field must be settled before ValuesAccepted, which checks the values against b->field.
    if (b->fresh) b->field = SelectedField(d);
    if (!ValuesAccepted(b, rows)) return;
    if (rows.empty()) {
        const std::string text = ButtonText(b->check ? IDS_CHECK_BOX_VALUES_NONE : IDS_RADIO_BUTTON_VALUES_NONE);
        app::DlgMessageBox(d, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION, 0);
        return;
    }
    views::ViewInstance* view = views::ObjCurrentView();
    const uint16_t mode = view ? view->mode : 0;
    // The objects are made, grouped and removed with the design bit on; the saved mode is put back
    // afterwards, so the view ends as it began.
    if (view) view->mode |= views::kViewModeDesign;
    // Three ways: a group not on the layout yet adopts the buttons, a field object or an empty
    // group on the layout is replaced by them, and existing buttons are rewritten in place.
    if (b->fresh && !b->objectIndex)
        b->made = AdoptButtons(b->layout, b->object, rows, b->field, b->check);
    else if (TypeOf(b->object) == views::kObjField || b->fresh)
        b->made = ReplaceByButtons(b->layout, b->objectIndex, rows, b->field, b->check);
    else
        b->made = RewriteButtons(b->layout, b->objectIndex, rows, b->check);
    if (view) view->mode = mode;
    if (b->made) views::LayoutMarkChanged(b->layout);
    EndDialog(d, IDOK);
}

void FillFromValues(HWND d, ButtonDialog* b) {
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    HWND scratch = GetDlgItem(d, kScratch);
    ValueListFillFromField(scratch, b->doc, b->field, b->field, kButtonValuesListMessage);
    std::vector<std::string> values;
    const int count = static_cast<int>(SendMessageA(scratch, LB_GETCOUNT, 0, 0));
    // The last entry of the list is not taken as a value, here and in PbxFieldObjectValues: a
    // count of 5 gives four rows.
    for (int i = 0; i + 1 < count; ++i) {
        char text[256] = {};
        // Text that doesn't fit the buffer with its closing zero, 256 characters or more, is
        // skipped, since LB_GETTEXT takes no buffer size.
        if (SendMessageA(scratch, LB_GETTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof text)) continue;
        SendMessageA(scratch, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        values.emplace_back(text);
    }
    // Replaces all rows in the grid, including those typed by hand.
    FillGrid(b, RowsFromValues(values));
    SetCursor(cursor);
    RefreshFillButton(d, b);
}

void OnCommand(HWND d, ButtonDialog* b, int id, int code) {
    switch (id) {
        case IDOK: OnOk(d, b); break;
        case IDCANCEL:
            // Cancel leaves the object as it was and selected. An object without a slot has
            // nothing to select.
            if (b->objectIndex && b->layout) b->layout->current.objects[b->objectIndex].selected = 1;
            EndDialog(d, 0);
            break;
        case kTableList:
            if (code == CBN_SELCHANGE) FillFieldList(d, b);
            break;
        case kFieldList:
            if (code != LBN_SELCHANGE) break;
            Enable(d, IDOK, SelectedField(d) != kNoFieldId);
            if (PbxFieldHasFlag20(b->doc, b->field)) break;
            b->field = SelectedField(d);
            RefreshFillButton(d, b);
            break;
        case kInsertRow:
            if (b->grid) SendMessageA(b->grid, kTvgInsertRow, b->rowHeight, 0);
            break;
        case kDeleteRow:
            if (b->grid) {
                SendMessageA(b->grid, kTvgDeleteRows, 0, 0);
                // Deleting may have taken the empty last row too, so it is put back.
                KeepEmptyLastRow(b);
            }
            break;
        case kFromValues: FillFromValues(d, b); break;
        default: break;
    }
}

INT_PTR CALLBACK ButtonValuesProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* b = reinterpret_cast<ButtonDialog*>(lParam);
        SetPropA(d, kDialogProperty, b);
        InitDialog(d, b);
        // FALSE keeps the dialog manager from moving the focus, which InitDialog has already given
        // to the grid.
        return FALSE;
    }
    ButtonDialog* b = DialogOf(d);
    // Messages can arrive before WM_INITDIALOG sets the property and after WM_DESTROY removes it;
    // they get the default handling.
    if (!b) return FALSE;
    switch (message) {
        case WM_COMMAND: OnCommand(d, b, LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case kTvgNoteCellChanged:
            if (reinterpret_cast<HWND>(wParam) != b->grid) return FALSE;
            // Typing into the empty last row makes it a filled one, so a new empty row is added at
            // once.
            KeepEmptyLastRow(b);
            // A dialog procedure returns its answer to a notification through DWLP_MSGRESULT; the
            // TRUE below only says that the message was handled.
            SetWindowLongPtrA(d, DWLP_MSGRESULT, 1);
            return TRUE;
        case kTvgNoteEscape:
            if (reinterpret_cast<HWND>(wParam) == b->grid) OnCommand(d, b, IDCANCEL, 0);
            return TRUE;
        case WM_DESTROY:
            RemovePropA(d, kDialogProperty);
            b->grid = nullptr;
            return FALSE;
        default: return FALSE;
    }
}

// The rows a check box or button group shows: one per button.
std::vector<ButtonRow> ButtonRows(LayoutRecord* l, ObjSlot* s) {
    std::vector<uint16_t> buttons;
    if (TypeOf(s) == views::kObjGroup) buttons = objects::GroupMembers(*s);
    else buttons.push_back(views::ObjSlotIndex(s));
    std::vector<ButtonRow> rows;
    for (uint16_t i : buttons) {
        // Members with index 0 or past the layout's slots are left out, so there can be fewer rows
        // than members.
        if (!i || i >= l->current.capacity) continue;
        const views::CheckBoxContents c = ReadBox(&l->current.objects[i]);
        rows.push_back(ButtonRow{c.on, c.off, c.label});
    }
    return rows;
}

DocumentRecord* ButtonDocument() {
    LayoutRecord* l = views::ObjCurrentLayout();
    return l ? l->document : nullptr;
}

}  // namespace

bool PbxFieldHasFlag20(DocumentRecord* doc, uint32_t field) {
    const FieldRecord* f = FieldOf(doc, field);
    // A field without a record counts as not having the flag.
    return f && (f->flags & kFieldNoValueCheck);
}

std::vector<std::string> PbxFieldObjectValues(ObjSlot* object, DocumentRecord* doc, HWND scratch) {
    const views::FldObjData* data = object ? views::FldData(object) : nullptr;
    if (!data) return {};
    // The object's own lines win; the lookup is asked only when it has none.
    if (data->valueList) return ListTableLines(data->valueList);
    if (data->lookup[0] == kNoFieldId) return {};
    HWND own = nullptr;
    // The list box is never shown, it only collects the strings. One passed in by the caller is
    // left alone at the end; only `own` is destroyed.
    if (!scratch) scratch = own = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::vector<std::string> values;
    if (ValueListFillFromField(scratch, doc, data->field, data->lookup[0], kButtonValuesListMessage) >= 0) {
        const int count = static_cast<int>(SendMessageA(scratch, LB_GETCOUNT, 0, 0));
        for (int i = 0; i + 1 < count; ++i) {
            const LRESULT length = SendMessageA(scratch, LB_GETTEXTLEN, i, 0);
            if (length < 0) continue;
            // One byte more than the text, for the closing zero that LB_GETTEXT writes; the resize
            // below cuts it off again.
            std::string text(static_cast<size_t>(length) + 1, '\0');
            SendMessageA(scratch, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(length));
            values.push_back(text);
        }
    }
    if (own) DestroyWindow(own);
    return values;
}

int PbxDefineButtonValues(ObjSlot* object, uint16_t tableNumber, int mode) {
    LayoutRecord* l = views::ObjCurrentLayout();
    DocumentRecord* doc = ButtonDocument();
    // With no object, layout, dialog service or bindable field there is nothing to edit, and 0
    // tells the caller that no dialog was shown.
    if (!object || !l || !app::Neighbour().dialogs || DocCountFields(doc, 0, kBindableFields) <= 0) return 0;
    ButtonDialog b;
    b.object = object;
    b.objectIndex = views::ObjSlotIndex(object);
    b.layout = l;
    b.doc = doc;
    b.table = tableNumber;
    const uint16_t type = TypeOf(object);
    if (type == views::kObjField) {
        b.field = BoundField(object);
        // A field object says nothing about the kind, so it starts as radio buttons unless `mode`
        // asks for check boxes.
        b.check = false;
        b.rows = RowsFromValues(PbxFieldObjectValues(object, doc, nullptr));
    } else if (type == views::kObjCheckBox) {
        b.field = BoundField(object);
        b.check = IsCheckBox(object);
        b.rows = ButtonRows(l, object);
    } else if (IsButtonGroup(object) && !objects::GroupMembers(*object).empty()) {
        // Groups with members must be tested before the branch for empty ones, because
        // IsButtonGroup is true for both.
        b.field = BoundField(object);
        b.check = GroupKind(object) == kButtonsCheck;
        b.rows = ButtonRows(l, object);
    } else if (IsButtonGroup(object)) {
        b.fresh = true;
        b.field = MakeFieldId(tableNumber, 1);
        b.check = GroupKind(object) == kButtonsCheck;
    } else {
        return 0;
    }
    // A mode other than 0 overrides the kind read from the object: 1 gives check boxes, 2 radio
    // buttons. This must come before the dialog is chosen, since the template and the grid's
    // columns depend on it.
    if (mode != 0) b.check = mode == 1;
    // Only a fresh group may lack a slot; the other objects are changed through their index.
    if (!b.objectIndex && !b.fresh) return 0;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(
        app::App().resources, b.check ? IDD_CHECK_BOX_VALUES : IDD_RADIO_BUTTON_VALUES, app::AppGetOwnerWindow(),
        ButtonValuesProc, reinterpret_cast<LPARAM>(&b));
    // The dialog ends with 0 on cancel, which is reported as IDCANCEL so that 0 stays free for
    // "not shown". A negative result means that the dialog failed to open.
    return result == IDOK ? IDOK : (result < 0 ? 0 : IDCANCEL);
}

HGLOBAL PbxButtonLabelsBlock(const std::vector<std::string>& labels) {
    size_t longest = 0;
    for (const std::string& label : labels) longest = std::max(longest, label.size());
    // For "Yes" and "Maybe" the longest is 5, so each item takes 6 bytes and the block is 4 + 12 +
    // 81 = 97; the second label starts at offset 10.
    const size_t item = longest + 1;
    // Both numbers are stored in 16 bits; larger ones would be cut off and no longer describe the
    // block.
    if (labels.size() > 0xFFFF || item > 0xFFFF) return nullptr;
    constexpr size_t kSpare = 81;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4 + labels.size() * item + kSpare);
    auto* bytes = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!bytes) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    const auto count = static_cast<uint16_t>(labels.size()), size = static_cast<uint16_t>(item);
    std::memcpy(bytes, &count, 2);
    std::memcpy(bytes + 2, &size, 2);
    // Only the characters are copied. The zeros that end and pad each label come from
    // GMEM_ZEROINIT.
    for (size_t i = 0; i < labels.size(); ++i) std::memcpy(bytes + 4 + i * item, labels[i].data(), labels[i].size());
    GlobalUnlock(block);
    return block;
}

ObjSlot* PbxConvertToField(ObjSlot* object, uint16_t listFlags) {
    LayoutRecord* l = views::ObjCurrentLayout();
    if (!object || !l) return nullptr;
    const bool group = IsButtonGroup(object);
    if (!group && TypeOf(object) != views::kObjCheckBox) return nullptr;
    const uint16_t index = views::ObjSlotIndex(object);
    std::vector<uint16_t> buttons = group ? objects::GroupMembers(*object) : std::vector<uint16_t>{index};
    if (!index || buttons.empty()) return nullptr;
    std::vector<std::string> labels;
    // Only the labels survive the conversion; the checked and unchecked values are not carried
    // over.
    for (uint16_t b : buttons) labels.push_back(ReadBox(&l->current.objects[b]).label);
    ObjSlot& first = l->current.objects[buttons.front()];
    const uint32_t field = BoundField(&first);
    // Look, part and rectangle are copied now, because the object they come from is removed
    // further down.
    const Placement at = PlacementOf(&first);
    const views::PartRef part = object->part;
    const LRect rect = object->rect;

    ObjSlot t;
    views::ObjInitSlot(&t);
    views::ObjGetProc(views::kObjField, &t);
    views::FldCreateParams params;
    params.base.rect = rect;
    params.field = field;
    const FieldRecord* record = FieldOf(ButtonDocument(), field);
    params.label = record ? record->name : nullptr;
    if (!t.proc || !views::ObjSend(&t, views::OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) return nullptr;
    t.font = at.font;
    t.style = at.style;
    t.rect = rect;
    // Only the list style bits come from the caller; the other flags stay as creation set them.
    t.flags = static_cast<uint16_t>((t.flags & ~views::kFldListMask) | (listFlags & views::kFldListMask));
    if (views::FldObjData* data = views::FldData(&t)) {
        // Creation may already have given the field a list, which must be freed before the pointer
        // is replaced.
        if (data->valueList) GlobalFree(data->valueList);
        data->valueList = PbxButtonLabelsBlock(labels);
    }
    const uint16_t made = views::ObjCreateFromTemplate(l, &t, 0, part);
    if (!made) {
        views::ObjSend(&t, views::OM_DESTROY, 0, 0);
        return nullptr;
    }
    l->current.objects[index].selected = 0;
    // The old object goes only after the new one exists, so each failure above returns null with
    // the buttons still in place.
    views::ObjRemoveFromLayout(l, index, true, true);
    views::ObjDeselectAll(l);
    l->current.objects[made].selected = 1;
    l->selectedCount = 1;
    views::LayoutMarkChanged(l);
    // Points into the layout's slots. The object passed in has been removed, so the caller must go
    // on with this one.
    return &l->current.objects[made];
}

ObjSlot* PbxConvertToButtons(ObjSlot* object, uint16_t kind) {
    LayoutRecord* l = views::ObjCurrentLayout();
    if (!object || !l) return nullptr;
    // Only kButtonsRadio gives radio buttons; another kind counts as check boxes.
    const bool check = kind != kButtonsRadio;
    const uint16_t type = TypeOf(object);
    if (type == views::kObjField) {
        const std::vector<ButtonRow> rows = RowsFromValues(PbxFieldObjectValues(object, ButtonDocument(), nullptr));
        const uint16_t index = views::ObjSlotIndex(object);
        // A field without values can't become buttons and is left as it is.
        if (rows.empty() || !index) return nullptr;
        const uint16_t made = ReplaceByButtons(l, index, rows, BoundField(object), check);
        if (made) views::LayoutMarkChanged(l);
        return made ? &l->current.objects[made] : nullptr;
    }
    if (type == views::kObjCheckBox) {
        // Only the kind bit changes; the unchecked value stays in the button's data, even for a
        // radio button.
        views::ObjSend(object, views::OM_FLAGS, check ? views::kOmSet : views::kOmClear, views::kCheckIsBox);
        views::LayoutMarkChanged(l);
        return object;
    }
    if (IsButtonGroup(object)) {
        // A group already of that kind is returned as it is, and the layout isn't marked as
        // changed.
        if (GroupKind(object) != (check ? kButtonsCheck : kButtonsRadio)) {
            for (uint16_t m : objects::GroupMembers(*object))
                views::ObjSend(&l->current.objects[m], views::OM_FLAGS, check ? views::kOmSet : views::kOmClear,
                               views::kCheckIsBox);
            // The members and the group each hold the kind, so both must change together. Both
            // bits are cleared first: from 6 to check boxes gives 2, where setting bits alone
            // would leave 6.
            object->flags = static_cast<uint16_t>((object->flags & ~kButtonsRadio) | (check ? kButtonsCheck : kButtonsRadio));
            views::LayoutMarkChanged(l);
        }
        return object;
    }
    return nullptr;
}

}  // namespace pbx
