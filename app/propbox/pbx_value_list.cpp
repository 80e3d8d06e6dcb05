// The value-list dialog: custom values typed into a one-column grid, or a
// table, its value field and an optional field shown beside each value.
#include "pbx_value_list.h"

#include <cstdio>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "error_report.h"
#include "field_values.h"
#include "list_fill.h"
#include "list_string_table.h"
#include "locale_settings.h"
#include "message_box.h"
#include "neighbours.h"
#include "pbx_value_fill.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "schema.h"
#include "tv_grid.h"
#include "view_context.h"

namespace pbx {
namespace {

// Runs two modal dialogs that edit a FieldValueListRequest: the value list itself and, from it,
// the relation between a match and a compare field. Each dialog keeps its data in a window
// property set on WM_INITDIALOG, and its procedure ignores messages while that is missing. Values
// pass through list box 110, which is hidden: stored or custom lines are filled into it, copied to
// the grid the user types in, and on OK written back from the grid and turned into a table. Field
// choices go into the request while the dialog is open; kind, custom table and option wait for OK.
constexpr char kRequestProperty[] = "FLDVALRequest";
constexpr int kCaption = 3, kInsertRow = 103, kDeleteRow = 104, kOption = 106, kHeader = 109, kValues = 110,
              kCustomRadio = 120, kFieldRadio = 121, kTableCombo = 125, kValueFieldList = 126,
              kDisplayCheck = 127, kDisplayFieldList = 128, kExpand = 129, kRelation = 200, kRelationCheck = 201,
              kOptionLabel = 360, kCollapsedMark = 105, kExpandedArea = 500, kHelp = 550;
// On expanding, the dialog ends this many pixels below the collapsed-height mark.
constexpr int kExpandedMargin = 42;
// Fields a value list may come from: no variable, picture or memo fields;
// calculated ones only when based on the table and not summaries.
constexpr uint32_t kValueFieldFlags = 0x650;
constexpr int kEditorColumnWidth = 250;
constexpr int kCaptionNameLength = 15;
// The status reported for a value that does not parse; the parser's own status goes along as the
// message id.
constexpr int kStatusInvalidValue = -901;
// Sent in the low word of WM_COMMAND's wParam, with the id of the dialog that wants help in the
// high word.
constexpr int kHelpCommand = 2007;
// Equals IDYES; from ReportError it means the user keeps the value.
constexpr int kAnswerYes = 6;
// The editor's notifications handled here.
constexpr UINT kEditorRowsChanged = kTvgNoteCellChanged, kEditorEditing = kTvgNoteEditChange,
               kEditorEscape = kTvgNoteEscape;

FieldValueListRequest* RequestOf(HWND d) { return static_cast<FieldValueListRequest*>(GetPropA(d, kRequestProperty)); }

// Gives an empty string when nothing could be loaded, which SetTitle takes as a sign to leave the
// title alone.
std::string LoadText(int id) {
    char text[260] = {};
    return app::LoadStringLocalized(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

uint16_t TableOf(uint32_t field) { return static_cast<uint16_t>(field >> 16); }
// Both 0 and kValueListNoField mean that no field is set, so test ids with this instead of
// comparing with one of them.
bool IsField(uint32_t field) { return field != 0 && field != kValueListNoField; }

int Selected(HWND d, int id) { return static_cast<int>(SendDlgItemMessageA(d, id, LB_GETCURSEL, 0, 0)); }
// The lines carry the field id as item data. With no line selected, LB_GETCURSEL gives -1 and the
// result is kValueListNoField.
uint32_t SelectedField(HWND d, int id) {
    const int at = Selected(d, id);
    return at < 0 ? kValueListNoField
                  : static_cast<uint32_t>(SendDlgItemMessageA(d, id, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}
// Selects the line of `field`; false (no selection) when it is not listed.
bool SelectField(HWND d, int id, uint32_t field) {
    const int count = static_cast<int>(SendDlgItemMessageA(d, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (static_cast<uint32_t>(SendDlgItemMessageA(d, id, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == field) {
            // LB_SETCURSEL sends no LBN_SELCHANGE, so selecting from code does not run the command
            // handlers; a caller that needs their effect must bring it about itself.
            SendDlgItemMessageA(d, id, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return true;
        }
    SendDlgItemMessageA(d, id, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return false;
}

void Enable(HWND d, int id, bool on) { EnableWindow(GetDlgItem(d, id), on ? TRUE : FALSE); }
void CheckRadio(HWND d, int id) { CheckRadioButton(d, kCustomRadio, kFieldRadio, id); }
bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

// Fills both field lists with the fields of the chosen table and selects
// the value field (else the edited field, else the first line) and, with
// 127 checked, the display field.
void FillFieldLists(HWND d, FieldValueListRequest* r) {
    // The table comes from the combo box, so ChooseTableOf has to run first when a certain table
    // is meant. With no table chosen both lists stay empty.
    const uint16_t table = ListChosenTable(GetDlgItem(d, kTableCombo));
    SendDlgItemMessageA(d, kValueFieldList, LB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(d, kDisplayFieldList, LB_RESETCONTENT, 0, 0);
    if (!table) return;
    ListFillFields(r->document, table, d, kValueFieldList, kValueFieldFlags);
    ListFillFields(r->document, table, d, kDisplayFieldList, kValueFieldFlags);
    if (!SelectField(d, kValueFieldList, r->valueField) && !SelectField(d, kValueFieldList, r->field))
        SendDlgItemMessageA(d, kValueFieldList, LB_SETCURSEL, 0, 0);
    if (Checked(d, kDisplayCheck)) SelectField(d, kDisplayFieldList, r->displayField);
    else SendDlgItemMessageA(d, kDisplayFieldList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void ChooseTableOf(HWND d, uint32_t field) { ListChooseTable(GetDlgItem(d, kTableCombo), TableOf(field)); }

// The two fields are dropped together because HasRelation counts a relation only when both are
// set.
void ClearRelation(FieldValueListRequest* r) { r->matchField = r->compareField = kValueListNoField; }

int EditorRows(HWND editor) { return static_cast<int>(SendMessageA(editor, kTvgCount, 0, 0)); }

std::vector<std::string> EditorLines(HWND editor) {
    std::vector<std::string> lines;
    const int rows = EditorRows(editor);
    for (int row = 0; row < rows; ++row) {
        std::string text;
        // The row goes in the high word and column 0 in the low word, so row 3 is sent as 0x30000.
        // The grid fills the std::string it is pointed to.
        SendMessageA(editor, kTvgGetCellText, static_cast<WPARAM>(row) << 16, reinterpret_cast<LPARAM>(&text));
        lines.push_back(text);
    }
    return lines;
}

// Needs r->rowHeight, which InitDialog works out before the first row is added.
void AddEditorRow(FieldValueListRequest* r, const std::string& text) {
    SendMessageA(r->editor, kTvgAddRow, r->rowHeight, 0);
    SendMessageA(r->editor, kTvgColumn, 0, 1);
    SendMessageA(r->editor, kTvgSetText, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Rows changed: the grid always ends with one empty row to type into; the
// current cell stays where it was.
void KeepEmptyLastRow(FieldValueListRequest* r) {
    const std::vector<std::string> lines = EditorLines(r->editor);
    if (!lines.empty() && lines.back().empty()) return;
    // A wParam of -1 asks for the current row. It is read before the new row is added so that the
    // user's place can be set again afterwards.
    const LRESULT row = SendMessageA(r->editor, kTvgRow, static_cast<WPARAM>(-1), 0);
    AddEditorRow(r, "");
    // In a grid that had no rows there is no place to return to, so the current cell is left as
    // adding the row set it.
    if (row >= 0 && !lines.empty()) SendMessageA(r->editor, kTvgRow, static_cast<WPARAM>(row), 1);
}

// The grid in place of list 110, holding the list's lines but the last
// (empty) one.
void CreateEditor(HWND d, FieldValueListRequest* r) {
    HWND list = GetDlgItem(d, kValues);
    RECT area{};
    GetWindowRect(list, &area);
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client coordinates. Only the corner is converted; width and height are the same in both.
    POINT corner{area.left, area.top};
    ScreenToClient(d, &corner);
    RECT place{corner.x, corner.y, corner.x + (area.right - area.left), corner.y + (area.bottom - area.top)};
    r->editor = ViewCreateSampleWindow(d, &place, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | kTvgColumnHeaders);
    if (!r->editor) return;
    char header[64] = {};
    GetDlgItemTextA(d, kHeader, header, sizeof header);
    SendMessageA(r->editor, kTvgAddColumn, kEditorColumnWidth, reinterpret_cast<LPARAM>(header));
}

void CopyListToEditor(HWND d, FieldValueListRequest* r) {
    if (!r->editor) return;
    const int count = static_cast<int>(SendDlgItemMessageA(d, kValues, LB_GETCOUNT, 0, 0));
    // Stops one short of the end to leave out the closing empty line; KeepEmptyLastRow gives the
    // grid its own. A list of 4 lines yields 3 copied rows and one empty row.
    for (int i = 0; i + 1 < count; ++i) {
        char text[256] = {};
        const LRESULT length = SendDlgItemMessageA(d, kValues, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // A line of 256 characters or more would not fit the buffer with its terminator, so it is
        // passed over.
        if (length < 0 || length >= static_cast<LRESULT>(sizeof text)) continue;
        SendDlgItemMessageA(d, kValues, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        AddEditorRow(r, text);
    }
    KeepEmptyLastRow(r);
}

// The stored values of `field` become the custom lines: list 110, then the
// grid (the list's closing empty line aside).
void ListValuesOf(HWND d, FieldValueListRequest* r, uint32_t field) {
    if (!IsField(field)) return;
    ValueListFillFromField(GetDlgItem(d, kValues), r->document, r->field, field, kValueFillTooManyMessage);
    if (!r->editor) return;
    // The grid is rebuilt from what list 110 holds now. After a failed read those are the list's
    // former lines.
    SendMessageA(r->editor, kTvgClear, 1, 0);
    CopyListToEditor(d, r);
}

void SetCaption(HWND d, FieldValueListRequest* r) {
    char format[128] = {};
    // The text of item 3 is itself the format for the name and is overwritten with the result, so
    // this can run only once per dialog.
    GetDlgItemTextA(d, kCaption, format, sizeof format);
    const FieldRecord* field = schema::FldGetById(r->document, r->field);
    std::string name = field ? field->name : "";
    if (name.size() > kCaptionNameLength) name.resize(kCaptionNameLength);
    char text[256] = {};
    std::snprintf(text, sizeof text, format, name.c_str());
    SetDlgItemTextA(d, kCaption, text);
}

void SetTitle(HWND d, const FieldValueListRequest* r) {
    int id = IDS_VALUE_LIST_TITLE_VALUES;
    // With titleKind 0 the values title stays whatever the variant. Otherwise variant 2 takes the
    // field title, 1 keeps the values title and the rest take the third one.
    if (r->titleKind != 0 && r->titleVariant == 2) id = IDS_VALUE_LIST_TITLE_FIELD;
    else if (r->titleKind != 0 && r->titleVariant != 1) id = IDS_VALUE_LIST_TITLE_OTHER;
    const std::string title = LoadText(id);
    if (!title.empty()) SetWindowTextA(d, title.c_str());
}

// The dialog grows to show the field controls and area 500.
void Grow(HWND d) {
    RECT mark{}, window{};
    HWND marker = GetDlgItem(d, kCollapsedMark);
    if (!marker || !GetWindowRect(marker, &mark) || !GetWindowRect(d, &window)) return;
    // Both tops are screen coordinates, so their difference is a height within the window. With
    // the window at 100 and the mark at 400 the new height is 400 + 42 - 100 = 342.
    const int height = mark.top + kExpandedMargin - window.top;
    // The window never shrinks here: one already 342 high or more keeps its size, and only area
    // 500 is shown.
    if (height > window.bottom - window.top)
        SetWindowPos(d, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(GetDlgItem(d, kExpandedArea), SW_SHOW);
}

// Expand: the table and field controls become usable.
void Expand(HWND d, FieldValueListRequest* r, bool refresh) {
    // The disabled button also records that the dialog is expanded: the field radio button tests
    // it before calling Expand.
    Enable(d, kExpand, false);
    Grow(d);
    for (int id : {kTableCombo, kValueFieldList, kDisplayCheck}) Enable(d, id, true);
    Enable(d, kDisplayFieldList, Checked(d, kDisplayCheck));
    Enable(d, kRelationCheck, r->relationAllowed != 0);
    Enable(d, kRelation, r->relationAllowed != 0 && Checked(d, kRelationCheck));
    // InitDialog passes false because it has just chosen the table and filled the lists; the later
    // calls pass true to load them again.
    if (!refresh) return;
    ChooseTableOf(d, IsField(r->valueField) ? r->valueField : r->field);
    FillFieldLists(d, r);
}

// The relation dialog's working copy.
struct RelationState {
    FieldValueListRequest* request = nullptr;
    uint32_t match = kValueListNoField;
    uint32_t compare = kValueListNoField;
};
constexpr char kRelationProperty[] = "FLDVALRelation";
// Fields a value may be compared with: as the value fields, variables too.
constexpr uint32_t kCompareFieldFlags = 0x450;
constexpr int kRelationSentence = 400;
constexpr size_t kSentenceNameLength = 32;

// An unset or unknown field gives an empty name, so the sentence can be built before everything is
// chosen.
std::string FieldName(DocumentRecord* doc, uint32_t id, size_t length) {
    const FieldRecord* field = IsField(id) ? schema::FldGetById(doc, id) : nullptr;
    std::string name = field ? field->name : "";
    if (name.size() > length) name.resize(length);
    return name;
}

// The sentence takes the names in the order value field, match field, compare field; the format
// text must expect three strings in that order.
void ShowRelationSentence(HWND d, const RelationState* s) {
    DocumentRecord* doc = s->request->document;
    const std::string format = LoadText(IDS_RELATION_SENTENCE);
    char text[512] = {};
    std::snprintf(text, sizeof text, format.c_str(), FieldName(doc, s->request->valueField, kSentenceNameLength).c_str(),
                  FieldName(doc, s->match, kSentenceNameLength).c_str(),
                  FieldName(doc, s->compare, kSentenceNameLength).c_str());
    SetDlgItemTextA(d, kRelationSentence, text);
}

// The compare list: the fields of the chosen table, the remembered compare
// field (else the edited field) selected.
void FillCompareList(HWND d, RelationState* s) {
    SendDlgItemMessageA(d, kValueFieldList, LB_RESETCONTENT, 0, 0);
    const uint16_t table = ListChosenTable(GetDlgItem(d, kTableCombo));
    if (table) ListFillFields(s->request->document, table, d, kValueFieldList, kCompareFieldFlags);
    // If neither field is in the chosen table, nothing is selected and s->compare becomes
    // kValueListNoField on the next line. OK then stores a relation that HasRelation does not
    // accept.
    if (!SelectField(d, kValueFieldList, s->compare)) SelectField(d, kValueFieldList, s->request->field);
    s->compare = SelectedField(d, kValueFieldList);
}

// The control ids are those of the value-list dialog with other roles: list 128 holds the match
// fields, list 126 the compare fields and combo box 125 the compare field's table.
void InitRelation(HWND d, RelationState* s) {
    FieldValueListRequest* r = s->request;
    const uint16_t valueTable = TableOf(r->valueField);
    const TableRecord* table = schema::DocGetTable(r->document, valueTable);
    std::string name = table ? table->displayName : "";
    if (name.size() > kCaptionNameLength) name.resize(kCaptionNameLength);
    char caption[300] = {};
    std::snprintf(caption, sizeof caption, LoadText(IDS_RELATION_CAPTION).c_str(), name.c_str());
    SetDlgItemTextA(d, kCaption, caption);
    // The match list leaves out the edited field unless it is the match.
    ListFillFields(r->document, valueTable, d, kDisplayFieldList, kValueFieldFlags);
    if (r->field != s->match) {
        const int count = static_cast<int>(SendDlgItemMessageA(d, kDisplayFieldList, LB_GETCOUNT, 0, 0));
        // Runs from the end because deleting a line moves the later ones up, which would make a
        // forward loop skip one.
        for (int i = count - 1; i >= 0; --i)
            if (static_cast<uint32_t>(SendDlgItemMessageA(d, kDisplayFieldList, LB_GETITEMDATA, i, 0)) == r->field)
                SendDlgItemMessageA(d, kDisplayFieldList, LB_DELETESTRING, i, 0);
    }
    if (!SelectField(d, kDisplayFieldList, s->match)) SendDlgItemMessageA(d, kDisplayFieldList, LB_SETCURSEL, 0, 0);
    s->match = SelectedField(d, kDisplayFieldList);
    ListFillTables(r->document, GetDlgItem(d, kTableCombo), 0);
    // The table must be chosen before FillCompareList, which reads it from the combo box.
    ChooseTableOf(d, IsField(s->compare) ? s->compare : r->valueField);
    FillCompareList(d, s);
    ShowRelationSentence(d, s);
}

INT_PTR CALLBACK RelationProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* s = reinterpret_cast<RelationState*>(lParam);
        SetPropA(d, kRelationProperty, s);
        InitRelation(d, s);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG, or after the property is removed, find no state
    // and get the default handling.
    auto* s = static_cast<RelationState*>(GetPropA(d, kRelationProperty));
    if (!s) return FALSE;
    if (message == WM_DESTROY) {
        RemovePropA(d, kRelationProperty);
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kTableCombo:
            if (code == CBN_SELCHANGE) FillCompareList(d, s);
            break;
        case kDisplayFieldList: {
            if (code != LBN_SELCHANGE) break;
            // The compare list follows the match while it showed the same field.
            const bool followed = s->compare == s->match;
            // Whether the compare list follows is decided above, before the match changes;
            // afterwards the two would differ and the link would be lost.
            s->match = SelectedField(d, kDisplayFieldList);
            if (followed && SelectField(d, kValueFieldList, s->match)) s->compare = s->match;
            break;
        }
        case kValueFieldList:
            if (code == LBN_SELCHANGE) s->compare = SelectedField(d, kValueFieldList);
            break;
        case kHelp:
            PostMessageA(app::AppGetOwnerWindow(), WM_COMMAND, MAKEWPARAM(kHelpCommand, IDD_VALUE_LIST_RELATION), 0);
            break;
        case IDOK:
            s->request->matchField = s->match;
            s->request->compareField = s->compare;
            EndDialog(d, 1);
            return TRUE;
        case IDCANCEL: EndDialog(d, 0); return TRUE;
        default: return FALSE;
    }
    // The cases that end in break come here, so the sentence is written again after each handled
    // choice.
    ShowRelationSentence(d, s);
    return TRUE;
}

bool HasRelation(const FieldValueListRequest* r) { return IsField(r->matchField) && IsField(r->compareField); }

// Button 200: the relation dialog; with both fields set the relation is on.
void EditRelation(HWND d, FieldValueListRequest* r) {
    // FieldValueRelationDialogRun takes the value field from the request and refuses an unset one,
    // so the current selection is stored first.
    r->valueField = SelectedField(d, kValueFieldList);
    if (!IsField(r->valueField)) return;
    // OK alone is not enough: if either field was left unset, the check box is cleared just as
    // after Cancel.
    if (FieldValueRelationDialogRun(d, r) && HasRelation(r)) {
        CheckDlgButton(d, kRelationCheck, BST_CHECKED);
        Enable(d, kRelation, true);
        CheckRadio(d, kFieldRadio);
    } else {
        CheckDlgButton(d, kRelationCheck, BST_UNCHECKED);
        Enable(d, kRelation, false);
    }
}

void InitDialog(HWND d, FieldValueListRequest* r) {
    r->dialog = d;
    SetCaption(d, r);
    // List 110 and its header stay in the dialog, hidden and disabled: the list still carries the
    // values to and from the table, and the header's text becomes the grid's column header.
    for (int id : {kHeader, kValues}) {
        ShowWindow(GetDlgItem(d, id), SW_HIDE);
        Enable(d, id, false);
    }
    TEXTMETRICA metrics{};
    if (HDC dc = GetDC(d)) {
        // Text is measured in the dialog's own font. The former font is selected back before the
        // device context is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(d, WM_GETFONT, 0, 0)));
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(d, dc);
    }
    // Character height without external leading, plus 4 pixels: a height of 13 with leading 0
    // gives rows of 17. It has to be set before CopyListToEditor adds rows.
    r->rowHeight = static_cast<uint16_t>(metrics.tmHeight - metrics.tmExternalLeading + 4);
    CreateEditor(d, r);
    for (int id : {kRelation, kRelationCheck}) {
        Enable(d, id, false);
        ShowWindow(GetDlgItem(d, id), r->relationAllowed ? SW_SHOW : SW_HIDE);
    }
    for (int id : {kTableCombo, kValueFieldList, kDisplayCheck, kDisplayFieldList}) Enable(d, id, false);
    // The combo box must hold the tables before either branch below chooses one.
    ListFillTables(r->document, GetDlgItem(d, kTableCombo), 0);
    if (r->kind == kValueListFromField && IsField(r->valueField)) {
        CheckRadio(d, kFieldRadio);
        // Set before FillFieldLists, which reads this check box to decide whether to select a
        // display field.
        CheckDlgButton(d, kDisplayCheck, IsField(r->displayField) ? BST_CHECKED : BST_UNCHECKED);
        if (r->relationAllowed && HasRelation(r)) CheckDlgButton(d, kRelationCheck, BST_CHECKED);
        else ClearRelation(r);
        ChooseTableOf(d, r->valueField);
        FillFieldLists(d, r);
        // The field controls open at once only when they show more than the
        // edited field's own values.
        if (r->valueField != r->field || IsField(r->displayField) || HasRelation(r)) Expand(d, r, false);
        SetFocus(GetDlgItem(d, kTableCombo));
    } else {
        CheckRadio(d, kCustomRadio);
        DlgFillListFromTable(GetDlgItem(d, kValues), r->kind == kValueListCustom ? r->custom : nullptr);
        ChooseTableOf(d, r->field);
        FillFieldLists(d, r);
        if (r->editor) SetFocus(r->editor);
    }
    // Runs after both branches, once list 110 holds its lines. A field-based list puts none there,
    // so its grid starts with just the empty row.
    CopyListToEditor(d, r);
    if (r->hideOption) {
        ShowWindow(GetDlgItem(d, kOption), SW_HIDE);
        ShowWindow(GetDlgItem(d, kOptionLabel), SW_HIDE);
    } else {
        CheckDlgButton(d, kOption, r->option ? BST_CHECKED : BST_UNCHECKED);
    }
    SetTitle(d, r);
}

// Each typed value must read as a value of the edited field (memo fields
// take any text); a value the user keeps anyway stays. False: stay open.
bool CustomValuesAccepted(HWND d, FieldValueListRequest* r, const std::vector<std::string>& values) {
    const FieldRecord* field = schema::FldGetById(r->document, r->field);
    // The data type is in the low 16 bits, so the upper bits are masked off before the comparison.
    if (!field || (field->dataType & 0xFFFF) == schema::kTypeMemo) return true;
    const TableRecord* table = schema::DocGetTable(r->document, TableOf(r->field));
    std::vector<uint8_t> parsed(schema::kValueCapacity);
    for (const std::string& value : values) {
        // Only the status is used. The parsed bytes are scratch, and the text is stored as it was
        // typed.
        const int status = schema::FldParseInputText(table, field, value.c_str(), parsed.data());
        if (status == 0) continue;
        app::ErrorReportRecord report{};
        report.status = kStatusInvalidValue;
        report.messageId = status;
        report.document = r->document;
        report.fieldId = r->field;
        report.tableId = TableOf(r->field);
        // Any answer but yes ends the check at this value and keeps the dialog open. After a yes
        // the loop goes on, so several bad values are asked about one by one.
        if (app::ReportError(&report) != kAnswerYes) return false;
    }
    (void)d;
    return true;
}

bool TakeCustomValues(HWND d, FieldValueListRequest* r) {
    std::vector<std::string> values;
    // Empty lines are dropped wherever they stand, not just the closing one: "a", "", "b", ""
    // becomes "a", "b".
    for (const std::string& line : EditorLines(r->editor))
        if (!line.empty()) values.push_back(line);
    // Checked before list 110 is cleared, so a refused value leaves the list as it was.
    if (!CustomValuesAccepted(d, r, values)) return false;
    HWND list = GetDlgItem(d, kValues);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& value : values)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(value.c_str()));
    // Nothing typed means no value list at all. The kind says so, while r->custom keeps its
    // handle.
    if (values.empty()) {
        r->kind = kValueListNone;
        return true;
    }
    // The former table goes in and r->custom changes only when a new handle comes back; on null
    // the dialog stays open with the old handle and kind.
    HGLOBAL table = DlgListToTable(r->custom, list);
    if (!table) return false;
    r->custom = table;
    r->kind = kValueListCustom;
    return true;
}

bool TakeFieldValues(HWND d, FieldValueListRequest* r) {
    uint32_t value = SelectedField(d, kValueFieldList);
    // Without a selected value field the edited field is used, or the first line when the edited
    // field is not listed. Display field and relation are dropped, as they belonged to another
    // choice.
    if (!IsField(value)) {
        value = r->field;
        if (!SelectField(d, kValueFieldList, value) && SendDlgItemMessageA(d, kValueFieldList, LB_GETCOUNT, 0, 0) > 0)
            value = static_cast<uint32_t>(SendDlgItemMessageA(d, kValueFieldList, LB_GETITEMDATA, 0, 0));
        r->displayField = kValueListNoField;
        ClearRelation(r);
    } else if (Checked(d, kDisplayCheck)) {
        const uint32_t display = SelectedField(d, kDisplayFieldList);
        // The shown field must be in the value field's table: 0x00030002 with 0x00040001 means
        // tables 3 and 4, so the message appears and OK is refused.
        if (IsField(display) && TableOf(display) != TableOf(value)) {
            const std::string text = LoadText(IDS_VALUE_LIST_OTHER_TABLE);
            app::DlgMessageBox(d, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION, 0);
            return false;
        }
        r->displayField = IsField(display) ? display : kValueListNoField;
    } else {
        r->displayField = kValueListNoField;
    }
    r->valueField = value;
    r->kind = kValueListFromField;
    return true;
}

void OnOk(HWND d, FieldValueListRequest* r) {
    const bool taken = Checked(d, kFieldRadio) ? TakeFieldValues(d, r) : TakeCustomValues(d, r);
    if (!taken) return;
    // A hidden check box was never set from the request, so reading it would overwrite the
    // caller's option.
    if (!r->hideOption) r->option = Checked(d, kOption) ? 1 : 0;
    EndDialog(d, 1);
}

void OnCommand(HWND d, FieldValueListRequest* r, int id, int code) {
    switch (id) {
        case kFieldRadio:
            // The first switch to the field choice opens the field controls. Once expanded the
            // button is disabled, so later clicks do not reload the lists.
            if (IsWindowEnabled(GetDlgItem(d, kExpand))) Expand(d, r, true);
            CheckRadio(d, kFieldRadio);
            if (!IsField(SelectedField(d, kValueFieldList))) SelectField(d, kValueFieldList, r->field);
            break;
        case kTableCombo:
            if (code != CBN_SELCHANGE) break;
            FillFieldLists(d, r);
            // The match field belongs to the value field's table, so a relation no longer fits
            // once the lists show another table. The lists are filled first because the test reads
            // the new selection.
            if (HasRelation(r) && TableOf(SelectedField(d, kValueFieldList)) != TableOf(r->matchField)) {
                ClearRelation(r);
                CheckDlgButton(d, kRelationCheck, BST_UNCHECKED);
                Enable(d, kRelation, false);
            }
            break;
        case kValueFieldList:
            if (code != LBN_SELCHANGE) break;
            CheckRadio(d, kFieldRadio);
            // Losing the selection goes back to custom values. With the display box checked the
            // call is passed on as a change of list 128, so the grid shows the display field's
            // values instead of the value field's.
            r->valueField = SelectedField(d, kValueFieldList);
            if (!IsField(r->valueField)) CheckRadio(d, kCustomRadio);
            else if (Checked(d, kDisplayCheck)) OnCommand(d, r, kDisplayFieldList, LBN_SELCHANGE);
            else ListValuesOf(d, r, r->valueField);
            break;
        case kDisplayCheck: {
            CheckRadio(d, kFieldRadio);
            // Checking the box selects the remembered display field if it is in the value field's
            // table and listed, otherwise the value field itself. Unchecking clears the selection.
            const bool on = Checked(d, kDisplayCheck);
            Enable(d, kDisplayFieldList, on);
            const uint32_t value = SelectedField(d, kValueFieldList);
            if (!on) SendDlgItemMessageA(d, kDisplayFieldList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            else if (!(IsField(r->displayField) && TableOf(r->displayField) == TableOf(value) &&
                       SelectField(d, kDisplayFieldList, r->displayField)))
                SelectField(d, kDisplayFieldList, value);
            break;
        }
        case kDisplayFieldList:
            if (code != LBN_SELCHANGE) break;
            CheckRadio(d, kFieldRadio);
            r->displayField = SelectedField(d, kDisplayFieldList);
            // With nothing selected to show, the value field stands in, so the grid lists its
            // values.
            if (!IsField(r->displayField)) r->displayField = SelectedField(d, kValueFieldList);
            ListValuesOf(d, r, r->displayField);
            break;
        case kExpand: Expand(d, r, true); break;
        case kRelation: EditRelation(d, r); break;
        case kRelationCheck:
            // Reads the state after the click. Turning it on needs a selected value field and goes
            // through the relation dialog; turning it off forgets both fields.
            if (Checked(d, kRelationCheck)) {
                // The relation is on only once the dialog gives both fields.
                CheckDlgButton(d, kRelationCheck, BST_UNCHECKED);
                if (Selected(d, kValueFieldList) >= 0) EditRelation(d, r);
            } else {
                Enable(d, kRelation, false);
                ClearRelation(r);
            }
            break;
        case kInsertRow:
        case kDeleteRow:
            if (r->editor) {
                if (id == kInsertRow) SendMessageA(r->editor, kTvgInsertRow, r->rowHeight, 0);
                else SendMessageA(r->editor, kTvgDeleteRows, 0, 0);
                // Needed for both buttons, since the empty last row may have been deleted or a row
                // added after it.
                KeepEmptyLastRow(r);
            }
            CheckRadio(d, kCustomRadio);
            break;
        case kHelp:
            PostMessageA(app::AppGetOwnerWindow(), WM_COMMAND, MAKEWPARAM(kHelpCommand, IDD_FIELD_VALUE_LIST), 0);
            break;
        case IDOK: OnOk(d, r); break;
        case IDCANCEL: EndDialog(d, 0); break;
        default: break;
    }
}

INT_PTR CALLBACK ValueListProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* r = reinterpret_cast<FieldValueListRequest*>(lParam);
        SetPropA(d, kRequestProperty, r);
        InitDialog(d, r);
        // InitDialog sets the focus itself; TRUE would let the dialog manager move it to its
        // default control.
        return FALSE;
    }
    FieldValueListRequest* r = RequestOf(d);
    if (!r) return FALSE;
    switch (message) {
        case WM_COMMAND: OnCommand(d, r, LOWORD(wParam), HIWORD(wParam)); return TRUE;
        case kEditorRowsChanged:
            // Notes from windows other than the grid are not handled here.
            if (reinterpret_cast<HWND>(wParam) != r->editor) return FALSE;
            KeepEmptyLastRow(r);
            // A dialog procedure's return value just says that the message was handled; the answer
            // the grid receives, 1, goes through DWLP_MSGRESULT.
            SetWindowLongPtrA(d, DWLP_MSGRESULT, 1);
            return TRUE;
        case kEditorEditing:
            // Typing in the grid makes the list a custom one, even if its lines came from a field.
            if (reinterpret_cast<HWND>(wParam) == r->editor) CheckRadio(d, kCustomRadio);
            return TRUE;
        case kEditorEscape:
            // Escape pressed in the grid closes the whole dialog as Cancel does.
            if (reinterpret_cast<HWND>(wParam) == r->editor) EndDialog(d, 0);
            return TRUE;
        case WM_DESTROY:
            RemovePropA(d, kRequestProperty);
            // The grid is a child and is destroyed with the dialog, but the request lives on, so
            // its handle must not stay there.
            r->editor = nullptr;
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

int FieldValueRelationDialogRun(HWND owner, FieldValueListRequest* request) {
    if (!request || !IsField(request->valueField) || !app::Neighbour().dialogs) return 0;
    // The state can live on the stack because the call returns only after the modal dialog has
    // ended.
    RelationState state;
    state.request = request;
    state.match = request->matchField;
    state.compare = request->compareField;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_VALUE_LIST_RELATION, owner,
                                                                 RelationProc, reinterpret_cast<LPARAM>(&state));
    // Only OK ends the dialog with 1; Cancel and a dialog that could not be created both give 0.
    return result == 1 ? 1 : 0;
}

int FieldValueListDialogRun(FieldValueListRequest* request) {
    if (!request || !IsField(request->field) || !app::Neighbour().dialogs) return 0;
    // Set on each run, whatever the caller put there; InitDialog and Expand show and enable the
    // relation controls by it.
    request->relationAllowed = 1;
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_FIELD_VALUE_LIST,
                                                                 app::AppGetOwnerWindow(), ValueListProc,
                                                                 reinterpret_cast<LPARAM>(request));
    // The window is gone by now, so the request must not keep its handle.
    request->dialog = nullptr;
    return result == 1 ? 1 : 0;
}

}  // namespace pbx
