/*
 * Runs a modal dialog that turns one macro into the text of a named procedure and passes it to the
 * script editor. MacToScriptDlgRun puts the document and the macro number into a ConvertDialog on
 * its stack, and Handler keeps the pointer to it as a window property until WM_DESTROY. Fill loads
 * the combo box with the procedure names and their numbers, and later choices and edits decide
 * whether the Convert button is enabled. Convert works from the typed name, and the dialog stays
 * open when the user declines to replace a procedure.
 */
#include "macro_to_script_dialog.h"

#include <strings.h>

#include <string>

#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "macro_model.h"
#include "macro_script_source.h"
#include "macro_to_script.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "prop_atoms.h"

namespace macros {
namespace {
namespace convert {

constexpr int kConvert = 500, kCancel = 510, kProcedures = 530;

struct ConvertDialog {
    DocumentRecord* doc = nullptr;
    int macro = kNoMacro;
};

// Cuts spaces and tabs at both ends: for two spaces, "My Proc" and a tab, first is 2 and last is
// 8, so 7 characters stay. A text of blanks alone gives an empty name, which keeps Convert from
// going on.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The buffer holds kProcedureNameMax characters and the terminator, the same limit Fill sets on
// the edit field with CB_LIMITTEXT.
std::string TypedName(HWND dialog) {
    char text[kProcedureNameMax + 1] = {};
    GetDlgItemTextA(dialog, kProcedures, text, sizeof text);
    return Trimmed(text);
}

// The name of the procedure chosen in the list, empty without a choice.
std::string ChosenName(HWND dialog, const ConvertDialog& d) {
    HWND combo = GetDlgItem(dialog, kProcedures);
    const LRESULT item = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR) return std::string();
    // The item data is the procedure's number as GetName takes it. The position in the list would
    // not do, since a sorted combo box may order the names differently from the document.
    const int n = static_cast<int>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
    const AMacroArray* array = MacArray(d.doc);
    const char* name = array ? array->GetName(n) : nullptr;
    return name ? name : std::string();
}

// Whether the list holds the name, compared without regard to case.
bool Listed(HWND dialog, const std::string& name) {
    HWND combo = GetDlgItem(dialog, kProcedures);
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        // An entry too long for the buffer is skipped before CB_GETLBTEXT, which has no size
        // argument and would write past the end of text.
        if (SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) continue;
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        if (strcasecmp(text, name.c_str()) == 0) return true;
    }
    return false;
}

void Fill(HWND dialog, const ConvertDialog& d) {
    HWND combo = GetDlgItem(dialog, kProcedures);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    SendMessageA(combo, CB_LIMITTEXT, kProcedureNameMax, 0);
    if (const AMacroArray* array = MacArray(d.doc)) {
        for (size_t n = 0; n < array->procedures.size(); ++n) {
            const LRESULT item = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(array->procedures[n].c_str()));
            if (item >= 0)
                SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(kFirstProcedure + n));
        }
    }
    // Starts without a choice, and with Convert disabled until there is a name.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EnableWindow(GetDlgItem(dialog, kConvert), FALSE);
}

void Convert(HWND dialog, const ConvertDialog& d) {
    const std::string name = TypedName(dialog);
    if (name.empty()) return;
    if (Listed(dialog, name) &&
        app::ShowMessageId(kMsgReplaceProcedure, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {name.c_str()}) != IDOK)
        return;
    // EndDialog only marks the dialog for closing, so the lines below still run, and d stays valid
    // because MacToScriptDlgRun has not returned yet.
    EndDialog(dialog, IDOK);
    const AMacroArray* array = MacArray(d.doc);
    const Macro30* macro = array ? array->At(d.macro) : nullptr;
    if (!macro) return;
    // Fresh counters for each conversion, so the variable numbers start at 1 again in every
    // converted macro.
    ScriptVariableCounters counters;
    const std::string text = MacroToScript(*macro, *MacDocumentScriptSource(d.doc), counters);
    app::Neighbour().script->ScrEditorTakeText(d.doc, name.c_str(), text.c_str());
}

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* d = static_cast<ConvertDialog*>(GetPropA(dialog, app::PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        d = reinterpret_cast<ConvertDialog*>(lParam);
        SetPropA(dialog, app::PropName(0), d);
        Fill(dialog, *d);
        return TRUE;
    case WM_COMMAND: {
        // Commands can arrive before WM_INITDIALOG has stored the pointer, for instance from
        // controls being created.
        if (!d) return 0;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case kProcedures:
            // At CBN_SELCHANGE the edit field still shows the old text, so the name comes from the
            // chosen list entry; at CBN_EDITCHANGE the typed text is already there.
            if (code == CBN_SELCHANGE) EnableWindow(GetDlgItem(dialog, kConvert), !ChosenName(dialog, *d).empty());
            if (code == CBN_EDITCHANGE) EnableWindow(GetDlgItem(dialog, kConvert), !TypedName(dialog).empty());
            return 1;
        case kConvert:
            if (IsWindowEnabled(GetDlgItem(dialog, kConvert))) Convert(dialog, *d);
            return 1;
        case kCancel:
        case IDCANCEL: EndDialog(dialog, 0); return 1;
        default: return 0;
        }
    }
    case WM_DESTROY: RemovePropA(dialog, app::PropName(0)); return 0;
    default: return app::DlgDefDialogProc(dialog, message, wParam, lParam);
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return DlgRunHandler(Handler, dialog, message, wParam, lParam);
}

}  // namespace convert
}  // namespace

INT_PTR MacToScriptDlgRun(DocumentRecord* doc, int macro, HWND owner) {
    // May live on the stack because the dialog is modal: the call below returns only after the
    // dialog has closed.
    convert::ConvertDialog d;
    d.doc = doc;
    d.macro = macro;
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kConvertToScriptDialog, owner,
                                                 convert::DialogProc, reinterpret_cast<LPARAM>(&d));
}

}  // namespace macros
