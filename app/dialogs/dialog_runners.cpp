/*
 * Runs dialogs while keeping the application's modal state in step with them. The modal entry
 * points hold a ModalBracket on the stack across the system call, so the state is entered before
 * the dialog appears and left after it returns. File and print dialogs reach the system through
 * the function table that DlgCommonDialogs hands out. DlgCreateFromResource makes a modeless
 * window and so takes no bracket.
 */
#include "dialog_runners.h"

#include <cstring>

#include "app_state.h"
#include "dialog_classes.h"
#include "platform/afx/afxstr.h"
#include "platform/win_resources.h"
#include "view_context.h"

namespace {

// A template named by a string gives 0, the number the runs without a template resource also pass.
int TemplateNumber(LPCSTR name) {
    return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : 0;
}

// The application's modal state around one run; left on every path.
class ModalBracket {
public:
    ModalBracket(int templateId, HWND owner) { app::AppEnterModalState(&state_, templateId, owner); }
    ~ModalBracket() { app::AppLeaveModalState(&state_); }
    // Enter and leave must each happen once on the same state object; a copy would leave the state
    // a second time.
    ModalBracket(const ModalBracket&) = delete;
    ModalBracket& operator=(const ModalBracket&) = delete;

private:
    app::ModalState state_;
};

BOOL FileDialog(BOOL (*run)(OPENFILENAMEA*), OPENFILENAMEA* ofn) {
    if (!ofn) return FALSE;
    ModalBracket bracket(0, ofn->hwndOwner);
    if (!run) return FALSE;
    BOOL chosen = run(ofn);
    if (chosen && ofn->lpstrFile && std::strcmp(ofn->lpstrFile, DLG_FILE_ERROR_SENTINEL) == 0) chosen = FALSE;
    return chosen;
}

}  // namespace

CommonDialogBinding& DlgCommonDialogs() {
    // One table serves the whole process and is returned by reference, so an entry replaced by a
    // caller stays replaced for later runs.
    static CommonDialogBinding binding{&GetOpenFileNameA, &GetSaveFileNameA, &PrintDlgA};
    return binding;
}

INT_PTR DlgBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    ModalBracket bracket(TemplateNumber(templateName), owner);
    return DialogBoxParamA(instance, templateName, owner, proc, param);
}

INT_PTR DlgBoxResource(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return DlgBoxParam(instance, templateName, owner, proc, 0);
}

INT_PTR DlgBoxIndirect(HINSTANCE instance, LPCDLGTEMPLATEA stored, HWND owner, DLGPROC proc) {
    ModalBracket bracket(0, owner);
    return DialogBoxIndirectParamA(instance, stored, owner, proc, 0);
}

HWND DlgCreateFromResource(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    HINSTANCE module = AfxGetResourceHandle();
    // The template is looked up in the resource module, while instance is only passed on to the
    // window creation.
    HRSRC found = module ? FindResourceA(module, templateName, RT_DIALOG) : nullptr;
    if (!found) return nullptr;
    const void* stored = LockResource(LoadResource(module, found));
    if (!stored) return nullptr;
    return CreateDialogIndirectParamA(instance, stored, parent, proc, param);
}

OPENFILENAMEA DlgFileRequest(HWND owner, const char* filter, char* file, DWORD fileSize, const char* title,
                             DWORD flags) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // The structure keeps the caller's pointers, so filter, file and title must outlive it.
    ofn.lpstrFilter = filter && *filter ? filter : nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = fileSize;
    ofn.lpstrTitle = title && *title ? title : nullptr;
    ofn.Flags = flags;
    return ofn;
}

BOOL DlgGetOpenFileName(OPENFILENAMEA* ofn) { return FileDialog(DlgCommonDialogs().getOpenFileName, ofn); }

BOOL DlgGetSaveFileName(OPENFILENAMEA* ofn) { return FileDialog(DlgCommonDialogs().getSaveFileName, ofn); }

BOOL DlgPrintDlg(PRINTDLGA* pd) {
    if (!pd) return FALSE;
    ModalBracket bracket(0, pd->hwndOwner);
    return DlgCommonDialogs().printDlg ? DlgCommonDialogs().printDlg(pd) : FALSE;
}

BOOL DlgAllowMdiNext() {
    HWND owner = app::AppGetOwnerWindow();
    if (!owner) return FALSE;
    HWND active = app::App().mdiClient
                      ? reinterpret_cast<HWND>(SendMessageA(app::App().mdiClient, WM_MDIGETACTIVE, 0, 0))
                      : nullptr;
    if (!active) return FALSE;
    if (owner != active) {
        CWnd* wnd = CWnd::FromHandlePermanent(owner);
        // An owner other than the active document window blocks cycling only if it has a permanent
        // CWnd of this class.
        if (wnd && wnd->IsKindOf(RUNTIME_CLASS(AModelessModalDialog))) return FALSE;
    }
    return TRUE;
}
