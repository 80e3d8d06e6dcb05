// The OLE user-interface library: the busy dialog from the resources the
// program hands over, the verb menu of an object, and the object dialogs,
// which have no objects to offer here.
#include <mutex>

#include "VLMRUI_ids.h"
#include "platform/vlmruia1.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"
#include "platform/win_menus.h"
#include "platform/win_user.h"

namespace {

std::mutex lock;
HINSTANCE resources = nullptr;

HINSTANCE Resources() {
    std::lock_guard guard(lock);
    return resources;
}

INT_PTR CALLBACK BusyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* request = reinterpret_cast<OleUiBusyRequest*>(lParam);
        const bool notResponding = request->flags & kOleUiBusyNotResponding;
        char text[512] = {};
        LoadStringA(Resources(), notResponding ? IDS_OLEUI_NOT_RESPONDING_TEXT : IDS_OLEUI_BUSY_TEXT, text, sizeof text);
        SetDlgItemTextA(dialog, IDC_OLEUI_BUSY_TEXT, text);
        if (request->caption && *request->caption) SetWindowTextA(dialog, request->caption);
        if (notResponding) ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
        if (request->dialogOut) *request->dialogOut = dialog;
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_OLEUI_SWITCH_TO: EndDialog(dialog, kOleUiBusySwitchTo); return TRUE;
        case IDC_OLEUI_RETRY: EndDialog(dialog, kOleUiBusyRetry); return TRUE;
        case IDCANCEL: EndDialog(dialog, kOleUiCancel); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

bool Valid(const OleUiDialogRequest* request) { return request && request->size >= sizeof(OleUiDialogRequest); }

}  // namespace

#define VLMR_EXPORT extern "C" __attribute__((visibility("default")))

VLMR_EXPORT BOOL OleUIInitializeRes(HINSTANCE library) {
    std::lock_guard guard(lock);
    resources = library;
    return library != nullptr;
}

VLMR_EXPORT UINT OleUIBusy(OleUiBusyRequest* request) {
    if (!request || request->size < sizeof(OleUiBusyRequest) || !Resources()) return kOleUiBadArguments;
    const INT_PTR result = DialogBoxParamA(Resources(), MAKEINTRESOURCE(IDD_OLEUI_BUSY), request->owner, BusyProc,
                                           reinterpret_cast<LPARAM>(request));
    if (request->dialogOut) *request->dialogOut = nullptr;
    return result > 0 ? static_cast<UINT>(result) : kOleUiCancel;
}

// No object server can be reached here: the object dialogs end as cancelled.
VLMR_EXPORT UINT OleUIInsertObject(OleUiDialogRequest* request) {
    return Valid(request) ? kOleUiCancel : kOleUiBadArguments;
}
VLMR_EXPORT UINT OleUIPasteSpecial(OleUiDialogRequest* request) {
    return Valid(request) ? kOleUiCancel : kOleUiBadArguments;
}
VLMR_EXPORT UINT OleUIEditLinks(OleUiDialogRequest* request) {
    return Valid(request) ? kOleUiCancel : kOleUiBadArguments;
}

// Without an object's verbs the menu gets the generic object item,
// disabled, in place of the one at `position`.
VLMR_EXPORT BOOL OleUIAddVerbMenu(void* /*object*/, const char* /*shortType*/, HMENU menu, UINT position,
                                  UINT firstVerb, UINT /*lastVerb*/, BOOL /*addConvert*/, UINT /*convertCommand*/,
                                  HMENU* popup) {
    if (popup) *popup = nullptr;
    if (!menu) return FALSE;
    char text[64] = "&Object";
    LoadStringA(Resources(), IDS_OLEUI_OBJECT_VERB, text, sizeof text);
    DeleteMenu(menu, position, MF_BYPOSITION);
    InsertMenuA(menu, position, MF_BYPOSITION | MF_STRING | MF_GRAYED, firstVerb, text);
    return FALSE;
}
