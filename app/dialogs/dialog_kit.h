// The dialog kit's entry points for the rest of the program: class
// registration, the help hook and the plain dialog procedure convention,
// and the kit's implementation of the core's dialog-kit interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_dialogs.h"

class APrivileges;
class ASuperDialog;
struct ExpressionList;

// Registers the kit's window classes (the tab box, the sticky note and the
// sunken static); FALSE when one fails.
BOOL DlgRegisterClasses(HINSTANCE instance);
// The join canvas's class ("jc") lives with the join dialogs, which build
// on the kit: the program hands its registration to the kit, and
// DlgRegisterClasses registers it with the kit's own classes.
using DlgClassRegistrar = BOOL (*)(HINSTANCE instance);
void DlgInstallJoinCanvasClass(DlgClassRegistrar registrar);

// The registered "QRNDLG_HELP" message and the help button (control 11)
// become the main window's help command 2007; 1 when the message was one
// of them, else 0.
LRESULT DlgHandleHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A plain dialog procedure's handler: the procedure's own work, with
// DlgDefDialogProc for whatever it leaves.
using DlgHandler = LRESULT (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The program's dialog procedure convention around `handler`: the re-entry
// of DlgDefDialogProc answers 0; the help hook comes first; the handler's
// result is returned directly for the messages that need it and otherwise
// stored as the message result (DWLP_MSGRESULT) with 1 returned.
INT_PTR DlgRunHandler(DlgHandler handler, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a message's result goes back directly rather than through
// DWLP_MSGRESULT.
bool DlgResultIsDirect(UINT message);

// The application runs with the newer window look.
bool DlgNewWindowLook();

// The font faces the font page lists (the views' font-face table), in
// table order; without a source the face combo stays empty.
void DlgSetFontFaceSource(std::function<std::vector<std::string>()> source);

// The super dialog's initialisation (places the page frame under the tab box).
BOOL DlgInitTabBox(ASuperDialog* dialog);

// Installs the kit behind the application core's dialog-kit interface.
void DlgInstallKit();

// The field-list dialog (template, mode, table, start value, chosen sort)
// -> IDOK or IDCANCEL; it lives with the field lists, which build on the
// kit, so the program hands it to the kit. Without one the kit answers -1.
using DlgFieldListRunner = INT_PTR (*)(int templateId, int mode, uint16_t table, const ExpressionList* start,
                                       ExpressionList** chosen);
void DlgInstallFieldListRunner(DlgFieldListRunner runner);

// The user editor over a users-and-privileges working copy (owner, list,
// entry index) -> its end code; it lives with the preference dialogs, which
// build on the kit, so the program hands it to the kit. Without one the kit
// answers -1.
using DlgPrivilegesRunner = INT_PTR (*)(HWND owner, ::APrivileges* list, LPARAM index);
void DlgInstallPrivilegesRunner(DlgPrivilegesRunner runner);

// The display-format dialog (format in and out, value kinds in and out) ->
// IDOK or IDCANCEL; it lives with the property panel, which hands it to the
// kit. Without one the kit answers -1.
using DlgFormatRunner = INT_PTR (*)(uint8_t* format, uint16_t* kindMask);
void DlgInstallFormatRunner(DlgFormatRunner runner);

// The save options of the dBASE and Paradox types (data-source type index)
// -> 1; they live with the option dialogs, which hand them to the kit.
// Without them the kit answers 0.
using DlgSaveOptionsRunner = int (*)(int typeIndex);
void DlgInstallSaveOptionsRunners(DlgSaveOptionsRunner dbase, DlgSaveOptionsRunner paradox);
