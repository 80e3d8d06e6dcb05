// The delimiter dialog of delimited text files.
#include <cstdint>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "dialog_kit.h"
#include "dialog_runners.h"
#include "message_box.h"
#include "msg_args.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"
#include "text_file_layout_dialogs.h"
#include "view_context.h"

namespace files {
namespace {

// Edits the field divider and two on/off options of a DelimitedTextOptions record in a modal
// dialog. FileDelimiterDialog passes a working copy to DelimiterProc, which keeps its address as a
// window property. Show fills the controls from that copy and Take reads them back on OK. The
// caller's record is written after the dialog has ended with 1, so a cancel leaves it as it was.
constexpr char kOptionsProp[] = "DelimiterOptions";
constexpr int kRadios[] = {kDelimiterComma, kDelimiterSpace, kDelimiterTab, kDelimiterOther, kDelimiterSemicolon};

void Show(HWND dialog, const DelimitedTextOptions& options) {
    // The limit holds for typing, not for text set by the program.
    SendDlgItemMessageA(dialog, kDelimiterOtherText, EM_LIMITTEXT, 1, 0);
    const int radio = DelimiterRadio(options.delimiter);
    // CheckRadioButton clears the ids from the first to the last one given, so the five buttons
    // must stay inside this id range to exclude each other.
    CheckRadioButton(dialog, kDelimiterComma, kDelimiterSemicolon, radio);
    // A delimiter of '\0' leaves the box empty.
    if (radio == kDelimiterOther && options.delimiter) {
        const char text[2] = {options.delimiter, '\0'};
        SetDlgItemTextA(dialog, kDelimiterOtherText, text);
    }
    CheckRadioButton(dialog, kFirstOptionOff, kFirstOptionOn, options.firstOption ? kFirstOptionOn : kFirstOptionOff);
    CheckDlgButton(dialog, kNamesLineBox, options.secondOption ? BST_CHECKED : BST_UNCHECKED);
}

char Chosen(HWND dialog) {
    // With no button checked the choice counts as "other", so the box then decides.
    int radio = kDelimiterOther;
    for (int id : kRadios)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) radio = id;
    char text[4] = {};
    GetDlgItemTextA(dialog, kDelimiterOtherText, text, sizeof text);
    return DelimiterOfRadio(radio, text);
}

// The double quote encloses fields and cannot also divide them.
bool Take(HWND dialog, DelimitedTextOptions* options) {
    // Nothing is stored before the check below, so a refusal leaves the working copy untouched.
    const char delimiter = Chosen(dialog);
    if (delimiter == '"') {
        app::ShowMessageId(IDS_MSG_DELIMITER_REFUSED, MB_ICONEXCLAMATION, {app::MsgArg::Number('"')});
        SetFocus(GetDlgItem(dialog, kDelimiterOtherText));
        return false;
    }
    options->delimiter = delimiter;
    options->firstOption = IsDlgButtonChecked(dialog, kFirstOptionOn) == BST_CHECKED ? 1 : 0;
    options->secondOption = IsDlgButtonChecked(dialog, kNamesLineBox) == BST_CHECKED ? 1 : 0;
    return true;
}

INT_PTR CALLBACK DelimiterProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return TRUE;
    // This is null for messages that arrive before WM_INITDIALOG has set the property, hence the
    // test at IDOK.
    auto* options = static_cast<DelimitedTextOptions*>(GetPropA(dialog, kOptionsProp));
    switch (message) {
        case WM_INITDIALOG:
            options = reinterpret_cast<DelimitedTextOptions*>(lParam);
            SetPropA(dialog, kOptionsProp, options);
            Show(dialog, *options);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kDelimiterOtherText:
                    // Typing a character chooses "other".
                    if (HIWORD(wParam) == EN_CHANGE)
                        CheckRadioButton(dialog, kDelimiterComma, kDelimiterSemicolon, kDelimiterOther);
                    return TRUE;
                case IDOK:
                    if (options && Take(dialog, options)) EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                default: return FALSE;
            }
        // The record lives on the stack of FileDelimiterDialog, so the property is removed and
        // nothing is freed.
        case WM_DESTROY: RemovePropA(dialog, kOptionsProp); return FALSE;
        default: return FALSE;
    }
}

}  // namespace

// Returns 1 when the options were taken and 0 otherwise; options must not be null, as it is copied
// at once.
int FileDelimiterDialog(DelimitedTextOptions* options) {
    DelimitedTextOptions working = *options;
    const INT_PTR r = DlgBoxParam(app::App().resources, MAKEINTRESOURCE(IDD_DELIMITER), app::AppGetOwnerWindow(),
                                  DelimiterProc, reinterpret_cast<LPARAM>(&working));
    if (r != 1) return 0;
    *options = working;
    return 1;
}

}  // namespace files
