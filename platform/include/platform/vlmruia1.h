// The OLE user-interface library (shared component 21, vlmruia1): the
// program's dialogs for inserting and pasting objects, editing links, the
// verb menu of an object and the busy dialog of the OLE message filter.
// Entries are bound by name; the library takes its texts from the
// resource library the program hands to "OleUIInitializeRes".
#pragma once

#include "platform/win_com.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

// Results of the dialogs.
inline constexpr UINT kOleUiOk = 1;
inline constexpr UINT kOleUiCancel = 2;
inline constexpr UINT kOleUiBusySwitchTo = 0x116;
inline constexpr UINT kOleUiBusyRetry = 0x117;
inline constexpr UINT kOleUiBusyCallUnblocked = 0x118;
inline constexpr UINT kOleUiBadArguments = 0x3E8;

// Busy dialog flag: the callee is not responding (no Cancel offered).
inline constexpr DWORD kOleUiBusyNotResponding = 0x0004;

struct OleUiBusyRequest {
    DWORD size;      // sizeof(OleUiBusyRequest)
    DWORD flags;
    HWND owner;
    const char* caption;
    HTASK callee;
    HWND* dialogOut;  // where the dialog's window is written while it shows
};

// A dialog request of the object dialogs (insert object, paste special,
// edit links): its size, flags, owner and caption; the rest of each
// request belongs to the dialog.
struct OleUiDialogRequest {
    DWORD size;
    DWORD flags;
    HWND owner;
    const char* caption;
};

// The string ids of the resource library's texts.
inline constexpr UINT kOleUiStrBusyText = 1;
inline constexpr UINT kOleUiStrNotRespondingText = 2;
inline constexpr UINT kOleUiStrObjectVerb = 3;

// "OleUIInitializeRes": the library's texts come from `resources`; FALSE
// for a null handle.
using OleUiInitializeResFn = BOOL (*)(HINSTANCE resources);
// "OleUIBusy": one of the busy results, kOleUiCancel, or kOleUiBadArguments.
using OleUiBusyFn = UINT (*)(OleUiBusyRequest* request);
// "OleUIInsertObject", "OleUIPasteSpecial", "OleUIEditLinks".
using OleUiDialogFn = UINT (*)(OleUiDialogRequest* request);
// "OleUIAddVerbMenu" (object or null, short type name, menu, position,
// first and last verb command, convert flag, convert command, popup out):
// TRUE when the object's verbs were added.
using OleUiAddVerbMenuFn = BOOL (*)(void* object, const char* shortType, HMENU menu, UINT position, UINT firstVerb,
                                    UINT lastVerb, BOOL addConvert, UINT convertCommand, HMENU* popup);
