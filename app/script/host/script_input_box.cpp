/*
 * Shows a modal dialog and returns the text typed into it. ScrShowInputBox passes a state record
 * on its stack to the dialog procedure, which fills the controls from it and writes the text back
 * on OK. The record can point at the caller's strings because the call returns only after the
 * dialog has ended.
 */
#include "script_input_box.h"

#include <string>

#include "app_state.h"
#include "neighbours.h"
#include "platform/win_dialogs.h"
#include "platform/win_user.h"

namespace app::script {

namespace {
struct InputBoxState {
    const std::string* prompt;
    const std::string* caption;
    const std::string* initial;
    int x, y;
    std::string text;
};

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<InputBoxState*>(lParam);
        // Messages that arrive before this line find a null state, which is why the OK branch
        // tests it.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, state->caption->c_str());
        SetDlgItemTextA(dialog, kInputBoxPrompt, state->prompt->c_str());
        SetDlgItemTextA(dialog, kInputBoxEdit, state->initial->c_str());
        // Either coordinate at -1 keeps the template's place: x = -1 with y = 50 moves nothing.
        if (state->x != -1 && state->y != -1 && App().mainWindow) {
            POINT at{state->x, state->y};
            ClientToScreen(App().mainWindow, &at);
            SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && state) {
            // The buffer takes 1023 characters and the closing zero; longer input is cut there.
            char text[1024] = {};
            GetDlgItemTextA(dialog, kInputBoxEdit, text, sizeof text);
            state->text = text;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}
}  // namespace

std::string ScrShowInputBox(const std::string& prompt, const std::string& caption, const std::string& initial, int x,
                            int y) {
    InputBoxState state{&prompt, &caption, &initial, x, y, {}};
    const INT_PTR answer = Neighbour().dialogs->DlgBoxParam(App().resources, kInputBoxDialog, App().mainWindow,
                                                            InputBoxProc, reinterpret_cast<LPARAM>(&state));
    return answer == IDOK ? state.text : std::string();
}

}  // namespace app::script
