/*
 * Asks where a recording that has just begun should end up and hands the answer to the recorder.
 * Its state is a small struct on the caller's stack, attached to the window as a property from
 * WM_INITDIALOG to WM_DESTROY, which works because the dialog is modal. A change of button or
 * combo runs Update, which sets what is enabled. OK passes on the target and its trimmed name
 * while the recording continues, and Cancel ends the recording.
 */
#include "macro_record_dialog.h"

#include <string>

#include "app_services.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "macro_model.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "prop_atoms.h"

namespace macros {
namespace {
namespace record {

constexpr int kOk = 500;
constexpr int kIntoMacro = 520, kIntoProcedure = 530, kIntoEditor = 540;
constexpr int kMacroCombo = 550, kProcedureCombo = 560;
constexpr int kStrNewMacroName = 8296;

struct RecordDialog {
    MacRecorder* recorder = nullptr;
    DocumentRecord* doc = nullptr;
};

std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t");
    // A text of nothing but blanks and tabs becomes empty, which Update treats as no name given.
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string ComboText(HWND dialog, int id) {
    // The buffer begins as zeros, so a failed read gives an empty text; longer texts are cut to
    // 255 characters.
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The chosen entry's text while a selection changes (the edit field
// follows only afterwards), else the edit field's.
std::string ComboChoice(HWND dialog, int id, bool selecting) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT n = selecting ? SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (n == CB_ERR) return ComboText(dialog, id);
    char text[256] = {};
    // CB_GETLBTEXT is given no buffer size, so the length is asked for first. An entry of up to
    // 255 characters fits with its end mark, and a longer one comes back as an empty text.
    if (SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(n), 0) < static_cast<LRESULT>(sizeof text))
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text));
    return text;
}

int Chosen(HWND dialog) {
    for (int id : {kIntoMacro, kIntoProcedure, kIntoEditor})
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return id;
    return kIntoMacro;
}

void Update(HWND dialog, bool selecting = false, int changed = 0) {
    const int chosen = Chosen(dialog);
    EnableWindow(GetDlgItem(dialog, kMacroCombo), chosen == kIntoMacro);
    EnableWindow(GetDlgItem(dialog, kProcedureCombo), chosen == kIntoProcedure);
    bool ok = true;
    // The editor needs no name, so OK is available at once; the other two targets keep it disabled
    // while their combo holds only blanks.
    if (chosen != kIntoEditor) {
        const int combo = chosen == kIntoMacro ? kMacroCombo : kProcedureCombo;
        ok = !Trimmed(ComboChoice(dialog, combo, selecting && changed == combo)).empty();
    }
    EnableWindow(GetDlgItem(dialog, kOk), ok);
}

void Fill(HWND dialog, const RecordDialog& d) {
    const AMacroArray* array = MacArray(d.doc);
    HWND procedures = GetDlgItem(dialog, kProcedureCombo);
    HWND macros = GetDlgItem(dialog, kMacroCombo);
    if (array) {
        for (const std::string& name : array->procedures)
            SendMessageA(procedures, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        for (int i = 0; i < array->Count(); ++i)
            SendMessageA(macros, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(array->At(i)->name.c_str()));
    }
    // CB_LIMITTEXT bounds only what the user types, so the proposed name and the final one are cut
    // to the same length separately.
    SendMessageA(macros, CB_LIMITTEXT, kMacroNameMax, 0);
    const Macro30* recorded = d.recorder->Recorded();
    // An unnamed recording is proposed as the Macros dialog names a new macro.
    std::string proposal = recorded ? recorded->name : std::string();
    if (proposal.empty()) proposal = app::UtilLoadText(kStrNewMacroName);
    // Without a macro list an empty one stands in, so the proposal goes through the same naming
    // method either way.
    const std::string name = array ? array->MakeUniqueName(proposal) : AMacroArray().MakeUniqueName(proposal);
    SetDlgItemTextA(dialog, kMacroCombo, name.substr(0, kMacroNameMax).c_str());
}

void Finish(HWND dialog, const RecordDialog& d) {
    const int chosen = Chosen(dialog);
    // By now the edit field has caught up with any selection, so names are read from it directly.
    // Only a macro name is held to kMacroNameMax.
    if (chosen == kIntoEditor) d.recorder->SetTarget(kRecordIntoEditor, std::string());
    else if (chosen == kIntoProcedure) d.recorder->SetTarget(kRecordProcedure, Trimmed(ComboText(dialog, kProcedureCombo)));
    else d.recorder->SetTarget(kRecordMacro, Trimmed(ComboText(dialog, kMacroCombo)).substr(0, kMacroNameMax));
    EndDialog(dialog, IDOK);
}

LRESULT Handler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG has attached the struct, and commands can arrive before
    // that, hence the test under WM_COMMAND.
    auto* d = static_cast<RecordDialog*>(GetPropA(dialog, app::PropName(0)));
    switch (message) {
    case WM_INITDIALOG:
        d = reinterpret_cast<RecordDialog*>(lParam);
        SetPropA(dialog, app::PropName(0), d);
        CheckRadioButton(dialog, kIntoMacro, kIntoEditor, kIntoMacro);
        // Fill must run before Update, which reads the proposed name to decide whether OK is
        // enabled.
        Fill(dialog, *d);
        Update(dialog);
        return TRUE;
    case WM_COMMAND: {
        if (!d) return 0;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case kIntoMacro:
        case kIntoProcedure:
        case kIntoEditor:
            CheckRadioButton(dialog, kIntoMacro, kIntoEditor, id);
            Update(dialog);
            return 1;
        case kMacroCombo:
        case kProcedureCombo:
            if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return 0;
            {
                const int radio = id == kMacroCombo ? kIntoMacro : kIntoProcedure;
                // The matching button has to be checked before Update runs, because Update takes
                // the target from the buttons and would otherwise test the other combo's name.
                if (IsDlgButtonChecked(dialog, radio) != BST_CHECKED)
                    CheckRadioButton(dialog, kIntoMacro, kIntoEditor, radio);
            }
            Update(dialog, code == CBN_SELCHANGE, id);
            return 1;
        case kOk:
            // The enabled state that Update left on the button doubles as the test that a required
            // name is present.
            if (IsWindowEnabled(GetDlgItem(dialog, kOk))) Finish(dialog, *d);
            return 1;
        case IDCANCEL:
            // The recording is already running at this point, so Cancel has to end it as well as
            // the dialog.
            d->recorder->Cancel();
            EndDialog(dialog, IDCANCEL);
            return 1;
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

}  // namespace record
}  // namespace

INT_PTR MacRecordDlgRun(MacRecorder& recorder, DocumentRecord* doc, HWND owner) {
    record::RecordDialog d;
    d.recorder = &recorder;
    d.doc = doc;
    // If the dialog cannot be created, neither Finish nor the Cancel branch runs, and the recorder
    // keeps recording with the target it had.
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, kRecordMacroDialog, owner, record::DialogProc,
                                                 reinterpret_cast<LPARAM>(&d));
}

}  // namespace macros
