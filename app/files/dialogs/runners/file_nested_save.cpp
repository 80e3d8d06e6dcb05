// The nested save dialog over the save-copy dialog.
#include "file_nested_save.h"

#include "file_dialog_hook.h"
#include "file_table_list.h"
#include "platform/win_user.h"
#include "prop_atoms.h"

namespace files {
namespace {

constexpr int kRecordProp = 0;
constexpr int kNestedMark = 2;
constexpr UINT kEndCommand = 3;   // ends the common dialog; lparam 1: with success
constexpr uint32_t kAcceptedByNested = 2;

INT_PTR NestedPassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FileTableListProcedure procedure = FileTableListProc();
    // FALSE tells the dialog manager that the message was not handled.
    return procedure ? procedure(window, message, wParam, lParam) : FALSE;
}

FileDlgRecord* NestedRecordOf(HWND dialog) { return static_cast<FileDlgRecord*>(GetPropA(dialog, app::PropName(kRecordProp))); }

}  // namespace

// Returns a reference, so assigning to the result replaces the procedure for later messages of all
// nested dialogs; until then it is FileDlgTableListProc.
FileTableListProcedure& FileTableListProc() {
    static FileTableListProcedure procedure = &FileDlgTableListProc;
    return procedure;
}

INT_PTR CALLBACK FileNestedSaveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Properties are set before the message is passed on, so the table-list procedure finds
        // them during its own set-up.
        SetPropA(dialog, app::PropName(kPropNestedDialog), app::PropValue(kNestedMark));
        if (auto* record = reinterpret_cast<FileDlgRecord*>(lParam)) {
            SetPropA(dialog, app::PropName(kRecordProp), record);
            // Marked on opening, not on OK, so the state is set even if the nested dialog is
            // cancelled.
            record->acceptState = kAcceptedByNested;
        }
        return NestedPassOn(dialog, message, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            FileDlgRecord* record = NestedRecordOf(dialog);
            // Without a record or its frame, OK just closes the nested dialog.
            HWND frame = record ? record->dialog : nullptr;
            // The save dialog's own OK runs first unless the box says not to.
            if (frame && FileDlgIsButtonChecked(record->childDialog ? record->childDialog : frame,
                                                kNestedKeepsFrameOk) != BST_CHECKED)
                NestedPassOn(frame, message, wParam, lParam);
            // Posted, not sent: the frame gets its end command from the message queue, after
            // EndDialog below has been called.
            if (frame) PostMessageA(frame, WM_COMMAND, kEndCommand, 1);
            EndDialog(dialog, 0);
            return TRUE;
        }
        return NestedPassOn(dialog, message, wParam, lParam);
    case WM_DESTROY:
        // Removed before passing on, so the table-list procedure sees WM_DESTROY without mark or
        // record.
        RemovePropA(dialog, app::PropName(kPropNestedDialog));
        RemovePropA(dialog, app::PropName(kRecordProp));
        return NestedPassOn(dialog, message, wParam, lParam);
    default: return NestedPassOn(dialog, message, wParam, lParam);
    }
}

}  // namespace files
