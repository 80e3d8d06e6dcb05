// The hook procedure every open and save dialog of the program runs with,
// in both styles of the common dialog: the Explorer style (the hook runs
// for the program's child dialog inside the system's frame dialog) and the
// classic one (the hook runs for the dialog itself).
#pragma once

#include <cstdint>
#include <string>

#include "file_dialog_record.h"
#include "platform/win_types.h"
#include "VLMRES_ids.h"

namespace files {

// The program's help-context query, sent to the active window.
inline constexpr UINT kMsgHelpContext = 1997;
// Shows control 217 of an Explorer-style dialog.
inline constexpr UINT kMsgShowControl217 = 1480;
// Window property (by its position in the atom table) of the child that
// holds until the first paint has laid the child's controls out.
inline constexpr int kPropLayoutPending = 32;
inline constexpr int kPropDefaultName = 31;

// Whether the dialogs run in the Explorer style: the application's
// new-shell flag, else the system version.
bool FileDlgUseNewShell();
// Start-up hands over the application's new-shell flag once it is known.
void FileDlgSetNewShell(bool newShell);

// The help context of a classic dialog by its caption (0: the help
// command's own default).
DWORD FileDlgHelpContextForCaption(const std::string& caption);

// The record of a dialog (property 0 of the frame dialog or the dialog).
FileDlgRecord* FileDlgRecordOf(HWND dialog);

// A control of an Explorer-style dialog wherever it lives: in `window`, in
// its first or last child, or in a child between them.
HWND FileDlgFindControl(HWND window, int id);
// The check state of such a button, 3 when there is none.
UINT FileDlgIsButtonChecked(HWND window, int id);

// Explorer-style texts by template: caption, type label, look-in label and
// the OK button.
void FileDlgExSetTexts(HWND child, int templateId);

// Stores a copy of `text` as the child's default name (returns 1), or with
// `set` false frees and removes the stored one (returns 0).
int FileDlgSetDefaultName(HWND child, const char* text, bool set);

// The frame dialog's OK button shows `text` (with the marker of string 559
// in front, at most 50 characters in all). Its guard lets through only texts
// with the marker, without it: the common dialog cannot rename the button.
void FileDlgSetOkText(HWND child, const char* text);
inline constexpr int kPropOkButtonProc = 27;  // of the frame dialog
inline constexpr size_t kOkTextChars = 50;

// The current document's title in edit 221 of the dialog, and back once a
// name is accepted (an empty edit keeps the title). Nothing happens without
// a current document or without the edit.
void FileDlgLoadTitle(const FileDlgRecord& record);
void FileDlgStoreTitle(const FileDlgRecord& record);

// The texts of the chosen type and of the Look-in box (200 characters
// each) in the location's text block, one after the other.
void FileDlgStoreChoiceTexts(FileDlgRecord& record);
inline constexpr size_t kChoiceTextChars = 200;

// Messages when the chosen file is a document open in the program.
inline constexpr int kMsgDocumentIsOpen = IDS_MSG_DOCUMENT_IS_OPEN;
inline constexpr int kMsgDocumentIsOpenExport = IDS_MSG_DOCUMENT_IS_OPEN_EXPORT;
// Dialog flags of that check: the document types are offered, and the
// dialog neither saves nor exports (0x11000000).
inline constexpr uint32_t kDlgDocumentTypesFirst = 0x20000000;
inline constexpr uint32_t kDlgSavesOrKeepsWarnings = 0x11000000;

UINT_PTR CALLBACK FileDlgHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace files
