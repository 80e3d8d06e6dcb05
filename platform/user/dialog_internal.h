// What the dialog manager's files share: the state each dialog carries
// beside its window bytes.
#pragma once

#include <string>

#include "platform/win_dialogs.h"

namespace platform::user {

struct DialogState {
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HFONT font = nullptr;       // WM_GETFONT's answer; WM_SETFONT may put a font of another owner here
    HFONT ownedFont = nullptr;  // the template's font: made for this dialog, deleted with it
    int defaultId = 0;  // 0: none chosen yet, look for a BS_DEFPUSHBUTTON
    HWND savedFocus = nullptr;
};

// A control of a template built in code (WS_CHILD added to `style`).
DialogControl TemplateControl(const char* className, const char* text, int id, DWORD style, int x, int y, int cx,
                              int cy);

// The template of a module's dialog resource; false with the error set.
bool LoadDialogTemplate(HINSTANCE instance, LPCSTR name, DialogTemplate& t);

// The current page of a property sheet; null when `sheet` is none.
HWND PropertySheetPage(HWND sheet);

// Null when the window is not a dialog.
DialogState* FindDialog(HWND dialog);
DialogState& DialogStateOf(HWND dialog);  // creates it
void ForgetDialog(HWND dialog);
bool DialogEnded(HWND dialog);  // also true once the window is gone

// Focus moves made by the dialog manager: selects an edit's text and keeps
// the default push button in step with the focus.
void DialogSetFocus(HWND dialog, HWND control);
void NotifyParent(HWND control, WORD code);
HWND ReportTarget(HWND control);
HWND DefaultButton(HWND dialog);
bool IsClass(HWND window, const char* className);

// Scripted answers.
std::string DialogKey(LPCSTR templateName);
bool DialogRefused(const std::string& key);
void NoteDialogShown(const std::string& key);
// Runs the steps registered for `key`; false when none are registered.
bool AnswerRegistered(const std::string& key);
void RunAnswer(const std::string& key, HWND dialog);

}  // namespace platform::user
