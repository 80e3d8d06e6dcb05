// The find dialog and the progress dialog of find and replace, both
// modeless and served by the run's own loop inside the program's modal
// state.
#include <cstdio>
#include <memory>

#include "VLMRES_ids.h"
#include "dialog_controls.h"
#include "app_state.h"
#include "find_replace.h"
#include "message_box.h"
#include "platform/win_dialogs.h"
#include "platform/win_system.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace files {

namespace find_dialogs {

// The find and replace boxes have the same ids in both dialogs. The scope buttons must keep
// consecutive ids, since scope s is button kScopeFirst + s - 1: scope 3 is 112.
constexpr int kFindBox = 100, kReplaceBox = 101, kScopeFirst = 110, kMatchCase = 120, kWholeText = 121,
              kCheckBox = 130, kHelp = 11, kHelpCommand = 2007;
// The walker's flag for a find and replace run.
constexpr uint32_t kWalkFindReplace = 0x200;

// The command the dialogs record and the loop waits for.
int& Pressed() {
    // Written by both dialog procedures and read by FindDialogs, which sets it to 0 before it
    // serves messages, so that an earlier press is not taken for a new answer.
    static int pressed = 0;
    return pressed;
}

std::string BoxText(HWND dialog, int id) {
    // One byte more than the boxes accept (EM_LIMITTEXT in FindProc), for the terminator.
    char text[kFindTextMax + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Takes the walker as its creation parameter and only reads it: the scope chosen here reaches the
// walker when TextFindReplace reads the buttons.
INT_PTR CALLBACK FindProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        auto* walk = reinterpret_cast<TextWalk*>(lparam);
        SendDlgItemMessageA(dialog, kFindBox, EM_LIMITTEXT, kFindTextMax, 0);
        SendDlgItemMessageA(dialog, kReplaceBox, EM_LIMITTEXT, kFindTextMax, 0);
        for (int scope = 1; scope <= 4; ++scope)
            if (!walk->Offers(scope)) EnableControls(dialog, {kScopeFirst + scope - 1}, false);
        if (walk->flags & kWalkDesignMode) {
            char label[128] = {};
            app::UtilLoadString(IDS_SPELL_SCOPE_OBJECTS, label, sizeof label);
            SetDlgItemTextA(dialog, kScopeFirst + 1, label);
            for (int id : {kScopeFirst + 2, kScopeFirst + 3, kCheckBox}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        }
        CheckRadioButton(dialog, kScopeFirst, kScopeFirst + 3, kScopeFirst + walk->scope - 1);
        ScopeCheckBoxFollows(dialog, kCheckBox, *walk, walk->scope);
        // The find box starts without text, so both commands stay off until EN_CHANGE reports
        // some.
        EnableControls(dialog, {IDOK, kFindReplaceAll}, false);
        return TRUE;
    }
    // Closing only records a cancel. The window has to stay until the waiting loop sees it;
    // TextFindReplace destroys it.
    if (message == WM_CLOSE) {
        Pressed() = kFindCancel;
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto* walk = reinterpret_cast<TextWalk*>(GetWindowLongPtrA(dialog, DWLP_USER));
    const int id = LOWORD(wparam);
    if (id == kFindBox && HIWORD(wparam) == EN_CHANGE)
        EnableControls(dialog, {IDOK, kFindReplaceAll}, GetWindowTextLengthA(GetDlgItem(dialog, kFindBox)) > 0);
    if (walk && id >= kScopeFirst && id < kScopeFirst + 4) ScopeCheckBoxFollows(dialog, kCheckBox, *walk, id - kScopeFirst + 1);
    // The ids serve as commands unchanged: IDOK is 1 like kFindNext, and IDCANCEL is 2 like
    // kFindCancel.
    if (id == IDOK || id == IDCANCEL || id == kFindReplace || id == kFindReplaceAll) Pressed() = id;
    if (id == kHelp) SendMessageA(app::App().mainWindow, WM_COMMAND, kHelpCommand, 0);
    return TRUE;
}

INT_PTR CALLBACK ProgressProc(HWND, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_CLOSE) {
        Pressed() = kFindCancel;
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wparam);
    if (id == IDOK || id == IDCANCEL || id == kFindReplace || id == kFindReplaceAll) Pressed() = id;
    return TRUE;
}

// Centred across its parent, level with its top.
void PlaceOverParent(HWND dialog, HWND parent) {
    RECT over{}, own{};
    // Without a parent the dialog stays where it was created. For a parent from 100 to 900 and a
    // dialog 300 wide, the left edge is 100 + (800 - 300) / 2 = 350.
    if (!parent || !GetWindowRect(parent, &over) || !GetWindowRect(dialog, &own)) return;
    const int width = own.right - own.left;
    SetWindowPos(dialog, nullptr, over.left + (over.right - over.left - width) / 2, over.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Serves whichever dialog `window` names: first the find dialog, then the progress dialog.
// TextFindReplace creates and destroys both; this class owns neither.
class FindDialogs : public FindPrompt {
public:
    HWND window = nullptr;

    int WaitCommand(bool first) override {
        Pressed() = 0;
        // At a match the three buttons are switched on and Enter means Find next. Before the first
        // match FindProc controls them, by whether there is text to find.
        if (!first) {
            EnableControls(window, {IDOK, kFindReplace, kFindReplaceAll}, true);
            SetFocus(GetDlgItem(window, IDOK));
            SendMessageA(window, DM_SETDEFID, IDOK, 0);
        }
        MSG m;
        while (Pressed() == 0) {
            // GetMessageA returns 0 for WM_QUIT. The quit is posted again so that the program's
            // outer loop also gets it, and the run ends as cancelled.
            if (!GetMessageA(&m, nullptr, 0, 0)) {
                PostQuitMessage(static_cast<int>(m.wParam));
                Pressed() = kFindCancel;
                break;
            }
            // A modeless dialog gets its Tab, Enter and Esc handling only through
            // IsDialogMessageA.
            if (!IsDialogMessageA(window, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        // Switched off again because these buttons answer a match, and none is shown while the
        // search goes on.
        EnableControls(window, {IDOK, kFindReplace, kFindReplaceAll}, false);
        return Pressed() == IDCANCEL ? kFindCancel : Pressed();
    }
    // Empties the message queue without waiting, which keeps the progress dialog alive between
    // texts. Only a cancel is reported; other presses give 0, so the caller's last command stands.
    int Poll() override {
        Pressed() = 0;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return kFindCancel;
            }
            if (!IsDialogMessageA(window, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        return Pressed() == IDCANCEL ? kFindCancel : Pressed() == kFindCancel ? kFindCancel : 0;
    }
    bool ConfirmReplaceAll() override {
        return app::ShowMessageId(IDS_MSG_FIND_REPLACE_ALL, MB_YESNO | MB_ICONQUESTION, {}) == IDYES;
    }
};

int ProgressCaption(const TextWalk& walk) {
    if (walk.scope == kScopeField) return IDS_FIND_IN_FIELD;
    if (walk.scope == kScopeRecord) return (walk.flags & 0x20) ? IDS_FIND_IN_OBJECTS : IDS_FIND_IN_RECORD;
    return IDS_FIND_IN_FOUND_SET;
}

void Report(const FindReplaceContext& c) {
    const int id = FindReportString(c);
    if (!id) return;
    char format[256] = {}, text[300] = {}, caption[128] = {};
    app::UtilLoadString(id, format, sizeof format);
    // The count is passed as a long, so a string that shows it needs %ld. Strings without a number
    // ignore the argument.
    std::snprintf(text, sizeof text, format, static_cast<long>(c.count));
    app::UtilLoadString(IDS_FIND_CAPTION, caption, sizeof caption);
    MessageBoxA(app::AppGetOwnerWindow(), text, caption, MB_OK | MB_ICONINFORMATION);
}

}  // namespace find_dialogs

bool TextFindReplace(int kind) {
    using namespace find_dialogs;
    // Checked before the modal state is entered, so this early return has nothing to undo.
    std::unique_ptr<TextWalk> walk = TextWalkBegin(kind, kWalkFindReplace);
    if (!walk) return false;
    FindReplaceContext c;
    FindDialogs dialogs;
    c.walk = walk.get();
    c.prompt = &dialogs;
    app::ModalState modal;
    app::AppEnterModalState(&modal, IDD_FIND_REPLACE, app::App().mainWindow);
    HWND owner = app::AppGetOwnerWindow();
    dialogs.window = CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(IDD_FIND_REPLACE), owner, FindProc,
                                        reinterpret_cast<LPARAM>(walk.get()));
    if (dialogs.window) {
        PlaceOverParent(dialogs.window, owner);
        ShowWindow(dialogs.window, SW_SHOW);
        SetFocus(GetDlgItem(dialogs.window, kFindBox));
        c.lastCommand = FindWaitCommand(&dialogs, true);
        if (c.lastCommand == kFindCancel) {
            c.cancelled = true;
        } else {
            // The boxes and buttons are read now because the find dialog is destroyed before the
            // search starts.
            c.find = BoxText(dialogs.window, kFindBox);
            c.replace = BoxText(dialogs.window, kReplaceBox);
            if (IsDlgButtonChecked(dialogs.window, kMatchCase)) c.options |= kFindMatchCase;
            if (IsDlgButtonChecked(dialogs.window, kWholeText)) c.options |= kFindWholeText;
            // FindReplaceText lowers only the text it searches, so the find string must be lowered
            // once here or a capital in it would never match.
            if (!(c.options & kFindMatchCase) && !c.find.empty())
                CharLowerBuffA(c.find.data(), static_cast<DWORD>(c.find.size()));
            for (int scope = 1; scope <= 4; ++scope)
                if (IsDlgButtonChecked(dialogs.window, kScopeFirst + scope - 1)) walk->scope = scope;
            // A first Find next only starts the search: it is no answer to a match.
            if (c.lastCommand == kFindNext || c.lastCommand == kFindReplace) c.lastCommand = 0;
            // Of the find commands only Replace all can still be in lastCommand here. With it the
            // first match is replaced at once; with 0 the search stops there and asks.
            DestroyWindow(dialogs.window);
            dialogs.window = CreateDialogParamA(app::App().resources, MAKEINTRESOURCE(IDD_FIND_PROGRESS), owner,
                                                ProgressProc, 0);
            if (dialogs.window) {
                char caption[128] = {};
                app::UtilLoadString(ProgressCaption(*walk), caption, sizeof caption);
                SetWindowTextA(dialogs.window, caption);
                SetDlgItemTextA(dialogs.window, kFindBox, c.find.c_str());
                SetDlgItemTextA(dialogs.window, kReplaceBox, c.replace.c_str());
                PlaceOverParent(dialogs.window, owner);
                ShowWindow(dialogs.window, SW_SHOW);
                EnableControls(dialogs.window, {IDOK, kFindReplace, kFindReplaceAll}, false);
                EnableControls(dialogs.window, {IDCANCEL}, true);
                // One context serves the whole walk, so the count, the last command and a cancel
                // carry over from text to text.
                walk->Run([&](WalkText& text) { return FindReplaceText(&c, text); });
            }
        }
    }
    // Enabled before the dialog goes: if the main window were still disabled then, Windows could
    // activate another program's window instead.
    if (app::App().mainWindow) EnableWindow(app::App().mainWindow, TRUE);
    if (dialogs.window) DestroyWindow(dialogs.window);
    // The handle is no longer valid here and serves only as a sign that the last dialog was
    // created. After a cancel Report finds no string and shows nothing.
    if (dialogs.window || c.cancelled) Report(c);
    app::AppLeaveModalState(&modal);
    // True after a cancel as well; false means only that there was no walk.
    return true;
}

}  // namespace files
