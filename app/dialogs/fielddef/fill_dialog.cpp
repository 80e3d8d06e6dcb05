/*
 * Asks for a field of the layout's main table and for the text to put into it, either a plain
 * value or a formula. FillDialogRun keeps a request on its stack, and a window property leads the
 * message handlers to it. OnOk copies the controls into the request and closes the dialog only
 * when Acceptable agrees with the text. After that FillDialogRun hands the field and the formula
 * flag back and returns the text in a new global block.
 */
#include "fill_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "error_report.h"
#include "field_values.h"
#include "formulas.h"
#include "list_fill.h"
#include "message_box.h"
#include "names.h"
#include "neighbours.h"
#include "option_pages.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "schema.h"
#include "view_context.h"

namespace {

constexpr uint32_t kFillMarked = kFieldNotPlacedMark;
// Offered: unmarked fields of the main table, no variables, no calculated
// or picture fields.
constexpr uint32_t kFillListFlags = kListNoRemapped | kListNoVariables | kListNoCalculated | 0x40;
// Characters without the terminator; buffers of this size add one byte for it.
constexpr int kFormulaRoom = 8888;
constexpr char kFillProp[] = "Fill";

// Text and field carry the presets in and the choice out; the table is filled in by OnInit.
struct FillRequest {
    std::string text;
    uint32_t field = 0;
    DocumentRecord* doc = nullptr;
    uint32_t formula = 0;
    uint16_t table = 0;
};

// Null until OnInit has set the property and again after WM_DESTROY, so commands outside that span
// are ignored.
FillRequest* Request(HWND dialog) { return static_cast<FillRequest*>(GetPropA(dialog, kFillProp)); }

uint16_t MainTable() {
    const uint16_t table = app::Neighbour().views->LayoutMainTable(app::CurrentView().layoutHandle);
    // A layout that reports no main table falls back to table 1.
    return table ? table : 1;
}

std::string FieldName(DocumentRecord* doc, uint32_t field) {
    char name[300] = {};
    schema::FldGetDisplayName(doc, field, name, sizeof name, 0);
    return name;
}

uint32_t FieldType(DocumentRecord* doc, uint32_t field) {
    const FieldRecord* f = schema::FldGetById(doc, field);
    // The type is the low 16 bits; 0xFFFF stands for a field that was not found.
    return f ? f->dataType & 0xFFFF : 0xFFFF;
}

// The room of the value or formula edit: formulas get a large room; values
// of number and text fields their field's length.
void SetLimits(HWND dialog, const FillRequest& r) {
    const FieldRecord* f = schema::FldGetById(r.doc, r.field);
    const uint32_t type = f ? f->dataType & 0xFFFF : 0xFFFF;
    // EM_LIMITTEXT takes zero as the largest room the control offers, so other types and widths of
    // 0 or 0xFFFF are not restricted. A text field of width 30 gets 30 characters for a value and
    // 8888 for a formula. The limit applies to typing and does not cut text already there.
    WPARAM room = 0;
    if (type == kValueNumber || type == kValueText)
        room = IsDlgButtonChecked(dialog, IDC_FILL_IS_FORMULA) ? kFormulaRoom : (f->width && f->width != 0xFFFF ? f->width : 0);
    SendDlgItemMessageA(dialog, IDC_FILL_TEXT, EM_LIMITTEXT, room, 0);
}

// The selected field (OK only with one).
void TakeSelectedField(HWND dialog, FillRequest& r) {
    // Without a selection the list answers LB_ERR, so the request gets kNoFieldId and OK is
    // disabled.
    const LRESULT at = SendDlgItemMessageA(dialog, IDC_FILL_FIELDS, LB_GETCURSEL, 0, 0);
    r.field = at >= 0 ? static_cast<uint32_t>(SendDlgItemMessageA(dialog, IDC_FILL_FIELDS, LB_GETITEMDATA,
                                                                   static_cast<WPARAM>(at), 0))
                      : kNoFieldId;
    EnableWindow(GetDlgItem(dialog, IDOK), at >= 0);
    SetLimits(dialog, r);
}

void OnInit(HWND dialog, FillRequest* r) {
    SetPropA(dialog, kFillProp, r);
    r->table = MainTable();
    if (TableRecord* table = schema::DocGetTable(r->doc, r->table)) SetDlgItemTextA(dialog, IDC_FILL_TABLE, table->displayName);
    FldMarkUsedOnLayout();
    ListFillFields(r->doc, r->table, dialog, IDC_FILL_FIELDS, kFillListFlags);
    bool found = false;
    // The preset text is shown only when the preset field is among the rows offered; otherwise the
    // edit is not given a text meant for another field.
    if (FieldIdTable(r->field) == r->table)
        for (LRESULT i = 0, n = SendDlgItemMessageA(dialog, IDC_FILL_FIELDS, LB_GETCOUNT, 0, 0); i < n && !found; ++i)
            if (static_cast<uint32_t>(SendDlgItemMessageA(dialog, IDC_FILL_FIELDS, LB_GETITEMDATA, i, 0)) == r->field) {
                SendDlgItemMessageA(dialog, IDC_FILL_FIELDS, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                SetDlgItemTextA(dialog, IDC_FILL_TEXT, r->text.c_str());
                found = true;
            }
    // Replaces the preset field by what is really selected, which is kNoFieldId when the preset
    // was not found.
    TakeSelectedField(dialog, *r);
}

// Turns the formula built in the other dialog back into text, as this dialog works with text until
// OK. The compiled form is ours to free on each way out.
void OnFormulaButton(HWND dialog, FillRequest& r) {
    uint8_t* formula = nullptr;
    void* summary = nullptr;
    if (FormulaDlgRun(dialog, r.doc, &formula, &summary) != 1 || !formula) {
        schema::FormulaFree(formula);
        return;
    }
    std::vector<char> text(kFormulaRoom + 1, '\0');
    uint32_t room = kFormulaRoom;
    if (schema::FldFormulaText(FormulaCode(formula), r.doc, r.table, 0, &room, text.data()) == 0) {
        SetDlgItemTextA(dialog, IDC_FILL_TEXT, text.data());
        // Checking the box from code sends no click notice, so the limit has to be refreshed by
        // hand.
        CheckDlgButton(dialog, IDC_FILL_IS_FORMULA, BST_CHECKED);
        SetLimits(dialog, r);
    } else {
        app::FatalMessageBox(3);
    }
    schema::FormulaFree(formula);
}

// Whether the typed text may fill the field; tells the user why not.
bool Acceptable(HWND dialog, FillRequest& r) {
    // An empty text needs the user's consent, a value for a field that is neither text nor memo
    // must parse, and whatever is left in formula mode must compile to a suitable type.
    const uint32_t type = FieldType(r.doc, r.field);
    const std::string name = FieldName(r.doc, r.field);
    if (r.text.empty() && app::ShowMessageId(IDS_MSG_FILL_EMPTY, MB_YESNO | MB_ICONQUESTION,
                                             {app::MsgArg(name.c_str())}) == IDNO)
        return false;
    if (type != kValueText && type != kValueMemo) {
        // A plain value passes as it is, even in formula mode.
        std::vector<uint8_t> value(schema::kValueCapacity + 1, 0);
        // Only the status counts; the parsed value is thrown away.
        const int status = schema::FldParseInputText(schema::DocGetTable(r.doc, FieldIdTable(r.field)),
                                                     schema::FldGetById(r.doc, r.field), r.text.c_str(), value.data());
        if (status == 0) return true;
        // In formula mode a failed parse is no error yet, as the text may still be a formula and
        // is compiled below.
        if (!r.formula) {
            app::ErrorReportRecord report;
            report.status = status;
            report.document = r.doc;
            report.fieldId = r.field;
            app::ReportError(&report);
            return false;
        }
    }
    // Plain text for a text or memo field arrives here and needs no further test.
    if (!r.formula) return true;
    uint8_t* code = nullptr;
    bool suits = schema::FormulaCompile(r.text.c_str(), r.doc, r.table, 0, &code) == 0 && code;
    if (suits) {
        uint32_t result = 0;
        // Copied byte by byte because the position inside the compiled code need not be aligned
        // for a 32-bit read.
        std::memcpy(&result, code + kFormulaResultTypeAt, 4);
        suits = FillResultSuitsField(result & 0xFFFF, type);
    }
    schema::FormulaFree(code);
    if (!suits) app::ShowMessageId(IDS_MSG_FILL_FORMULA_UNSUITED, MB_ICONSTOP, {app::MsgArg(name.c_str())});
    (void)dialog;
    return suits;
}

void OnOk(HWND dialog, FillRequest& r) {
    TakeSelectedField(dialog, r);
    if (r.field == kNoFieldId) return;
    const int length = GetWindowTextLengthA(GetDlgItem(dialog, IDC_FILL_TEXT));
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    GetDlgItemTextA(dialog, IDC_FILL_TEXT, text.data(), length + 1);
    r.text = text.data();
    r.formula = IsDlgButtonChecked(dialog, IDC_FILL_IS_FORMULA) == BST_CHECKED ? 1 : 0;
    // When the text is refused the dialog stays open, and the next OK reads all controls again.
    if (Acceptable(dialog, r)) EndDialog(dialog, 1);
}

LRESULT FillHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, reinterpret_cast<FillRequest*>(lParam)); return TRUE;
    case WM_COMMAND: {
        FillRequest* r = Request(dialog);
        if (!r) return 0;
        switch (LOWORD(wParam)) {
        case IDC_FILL_FIELDS: TakeSelectedField(dialog, *r); break;
        case IDC_FILL_IS_FORMULA: SetLimits(dialog, *r); break;
        case IDC_FILL_FORMULA_BUTTON: OnFormulaButton(dialog, *r); break;
        case IDOK: OnOk(dialog, *r); break;
        case IDCANCEL: EndDialog(dialog, 0); break;
        default: break;
        }
        return 0;
    }
    // A window property has to be removed before its window is gone.
    case WM_DESTROY: RemovePropA(dialog, kFillProp); return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK FillDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(FillHandler, dialog, message, wParam, lParam);
}

}  // namespace

// The order of the tests decides. A number result for a date field fails the date test, a time
// result passes it, and a date result for a text field reaches the final true.
bool FillResultSuitsField(uint32_t result, uint32_t field) {
    if (result == kValueText || result == kValueMemo) return true;
    if (field == kValueNumber) return result != kValueDate && result != kValueTime;
    if (field == kValueDate || field == kValueTime) return result == kValueDate || result == kValueTime;
    return true;
}

// Null means cancelled or failed, and the caller's field is then unchanged, though the formula
// flag has already been cleared. The preset block is neither freed nor reused.
HGLOBAL FillDialogRun(DocumentRecord* doc, uint32_t* fieldId, HGLOBAL text, int* formula) {
    if (formula) *formula = 0;
    if (!doc || !fieldId) return nullptr;
    FillRequest request;
    request.doc = doc;
    request.field = *fieldId;
    if (const char* preset = text ? static_cast<const char*>(GlobalLock(text)) : nullptr) {
        // Copied while locked, since the pointer into a movable block holds only until the unlock.
        request.text = preset;
        GlobalUnlock(text);
    }
    const INT_PTR result = app::Neighbour().dialogs->DlgBoxParam(app::App().resources, IDD_FILL_FIELD,
                                                                 app::AppGetOwnerWindow(), FillDlgProc,
                                                                 reinterpret_cast<LPARAM>(&request));
    if (result != 1) return nullptr;
    // The extra byte for the terminator gives even an empty text a real block, so the caller can
    // tell it from Cancel. The caller owns the block.
    HGLOBAL chosen = GlobalAlloc(GMEM_MOVEABLE, request.text.size() + 1);
    char* into = chosen ? static_cast<char*>(GlobalLock(chosen)) : nullptr;
    if (!into) {
        if (chosen) GlobalFree(chosen);
        app::FatalMessageBox(3);
        return nullptr;
    }
    std::memcpy(into, request.text.c_str(), request.text.size() + 1);
    GlobalUnlock(chosen);
    *fieldId = request.field;
    if (formula) *formula = static_cast<int>(request.formula);
    return chosen;
}
