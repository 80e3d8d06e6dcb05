// The help hook, the plain dialog procedure convention and the kit's
// implementation of the core's dialog-kit interface.
#include "about_dialog.h"
#include "app_object.h"
#include "app_state.h"
#include "caption_help.h"
#include "controls/gas_gauge.h"
#include "controls/tab_box.h"
#include "dialog_classes.h"
#include "dialog_kit.h"
#include "lent_operations.h"
#include "dialog_runners.h"
#include "neighbours.h"
#include "progress_dialog.h"
#include "platform/afx/afxstr.h"
#include "splash.h"
#include "status_bar.h"
#include "sticky_note.h"
#include "table_key_dialog.h"

#ifndef WM_QUERYDRAGICON
// Connects dialogs to the rest of the program: it turns help requests into the main window's help
// command, wraps plain dialog handlers in one result convention, and answers the core's dialog
// interface through a DialogKit object. Dialogs built on top of the kit are reached through
// function pointers held in function-local statics. The install functions fill those slots and
// DialogKit reads them at call time, so a runner may arrive before or after DlgInstallKit. The
// join canvas registrar is different: it has to be in place before DlgRegisterClasses runs.
#define WM_QUERYDRAGICON 0x0037
#endif

namespace {

UINT HelpMessage() {
    // Windows gives the same number for the same string, so one registration is enough. A failed
    // registration yields 0, which DlgHandleHelp must not take for a match.
    static const UINT message = RegisterWindowMessageA("QRNDLG_HELP");
    return message;
}

// Returns a reference so that the installer and DialogKit share one slot. Being a function-local
// static, it is ready even for a caller that runs during static initialisation.
DlgFieldListRunner& FieldListRunner() {
    static DlgFieldListRunner runner = nullptr;
    return runner;
}

DlgPrivilegesRunner& PrivilegesRunner() {
    static DlgPrivilegesRunner runner = nullptr;
    return runner;
}

DlgFormatRunner& FormatRunner() {
    static DlgFormatRunner runner = nullptr;
    return runner;
}

struct SaveOptionsRunners {
    DlgSaveOptionsRunner dbase = nullptr, paradox = nullptr;
};
SaveOptionsRunners& SaveOptions() {
    static SaveOptionsRunners runners;
    return runners;
}

// The core's dialog-kit interface, answered by the kit's runners.
class DialogKit : public app::DialogKitServices {
public:
    INT_PTR DlgBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) override {
        return ::DlgBoxParam(instance, MAKEINTRESOURCE(templateId), owner, proc, param);
    }
    bool AllowMdiNext(HWND) override { return DlgAllowMdiNext() != FALSE; }
    bool AppIsBusy() override { return DlgAppIsBusy(); }
    // Without a window to centre over, the desktop takes its place.
    void CenterDialog(HWND dialog, HWND over) override { WndCenterOver(dialog, over ? over : GetDesktopWindow(), FALSE); }
    DLGPROC SplashDialogProc() override { return AppSplashDlgProc; }
    INT_PTR AboutDialogRun() override { return ::AboutDialogRun(); }
    // The design unlock: the typed password's stored form against the
    // document's.
    bool PasswordCheckDesign(DocumentRecord* doc, const uint8_t* encoded) override {
        // Only an answer of exactly 1 unlocks; every other value counts as a mismatch.
        return DocPasswordMatches(doc, encoded) == 1;
    }
    INT_PTR FldListDialogRun(int templateId, int mode, uint16_t table, const ExpressionList* start,
                             ExpressionList** chosen) override {
        DlgFieldListRunner run = FieldListRunner();
        // Without a runner, -1 differs from both IDOK (1) and IDCANCEL (2), and the chosen list is
        // left untouched.
        return run ? run(templateId, mode, table, start, chosen) : -1;
    }
    INT_PTR PrivilegesDialog(HWND owner, ::APrivileges* list, LPARAM index) override {
        DlgPrivilegesRunner run = PrivilegesRunner();
        return run ? run(owner, list, index) : -1;
    }
    INT_PTR FmtFormatDialog(uint8_t* format, uint16_t* kindMask) override {
        DlgFormatRunner run = FormatRunner();
        return run ? run(format, kindMask) : -1;
    }
    int SaveOptionsRun(int typeIndex) override {
        // The two slots are tested separately, so one type's options work while the other's runner
        // is absent.
        return SaveOptions().dbase ? SaveOptions().dbase(typeIndex) : 0;
    }
    int ParadoxSaveOptions(int typeIndex) override {
        return SaveOptions().paradox ? SaveOptions().paradox(typeIndex) : 0;
    }
    int TableKeyDialog(const char* table, const char* const* fields, int count, uint8_t* chosen) override {
        return DlgTableKeyRun(table, fields, count, chosen);
    }
    // The progress dialog behind the engine's progress calls.
    bool OffersProgress() const override { return true; }
    // The leading :: is essential: an unqualified call would find this member itself and recurse
    // without end. The same holds for the other progress forwards.
    int DlgProgressStep() override { return ::DlgProgressStep(); }
    void DlgProgressSetRange(int32_t ticks) override { ::DlgProgressSetScale(ticks); }
    void DlgProgressSetPhase(int32_t step, int32_t phase) override { ::DlgProgressSetPhase(step, phase); }
    void DlgProgressOpen(int32_t phases) override { ::DlgProgressOpen(phases); }
    void DlgProgressClose() override { ::DlgProgressClose(); }
    // The status bar along the bottom of the main window.
    int StatusBarGetHeight() override { return status::StatusBarGetHeight(); }
    bool StatusBarShown() override { return status::StatusBarShown(); }
    void StatusBarSetShown(bool shown) override { status::StatusBarSetShown(shown); }
    void StatusBarSysColorChange() override { status::StatusBarSysColorChange(); }
    // Menu and icon-bar help in the main window's caption.
    int StatusCaptionHelpClear() override { return status::StatusCaptionHelpClear(); }
    int StatusShowCommandHelp(int id, const char* text) override { return status::StatusShowCommandHelp(id, text); }
    void StatusShowHelpTimed(int id, const char* text) override { status::StatusShowHelpTimed(id, text); }
    int StatusMenuHelpId(UINT item, UINT flags, HMENU menu) override {
        return status::StatusMenuHelpId(item, flags, menu);
    }
};

}  // namespace

namespace {
DlgClassRegistrar& JoinCanvasRegistrar() {
    static DlgClassRegistrar registrar = nullptr;
    return registrar;
}
}  // namespace

void DlgInstallJoinCanvasClass(DlgClassRegistrar registrar) { JoinCanvasRegistrar() = registrar; }

BOOL DlgRegisterClasses(HINSTANCE instance) {
    // Each result goes into its own variable, so every class is attempted even after a failure;
    // one && chain would stop at the first. A join canvas without a registrar counts as success.
    const bool tabBox = TabBoxRegisterClass(instance);
    const bool sticky = StickyRegisterClass(instance) != 0;
    const bool sunken = SunkenStaticRegisterClass(instance) != 0;
    const bool gauge = GasGaugeRegisterClass(instance) != 0;
    const bool joinCanvas = !JoinCanvasRegistrar() || JoinCanvasRegistrar()(instance) != 0;
    return tabBox && sticky && sunken && gauge && joinCanvas;
}

LRESULT DlgHandleHelp(HWND, UINT message, WPARAM wParam, LPARAM) {
    // The test for 0 keeps a failed registration from matching WM_NULL. For WM_COMMAND only the
    // low word counts, so control 11 asks for help whatever its notification code.
    const bool help = (message != 0 && message == HelpMessage()) ||
                      (message == WM_COMMAND && LOWORD(wParam) == IDC_DIALOG_HELP);
    if (!help) return 0;
    if (HWND frame = app::App().mainWindow)
        SendMessageA(frame, WM_COMMAND, CMD_DIALOG_HELP, reinterpret_cast<LPARAM>(GetDlgItem(frame, CMD_DIALOG_HELP)));
    // The message counts as handled even when there is no main window to receive the command.
    return 1;
}

// For these messages Windows reads the dialog procedure's return value itself, such as the brush
// for a WM_CTLCOLOR message, so a result left in DWLP_MSGRESULT would be lost.
bool DlgResultIsDirect(UINT message) {
    switch (message) {
    case WM_INITDIALOG:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_COMPAREITEM:
        return true;
    default:
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

INT_PTR DlgRunHandler(DlgHandler handler, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // A reference into the shared dialog services, so a services object must be installed before
    // any handler runs. Clearing the flag here makes it skip exactly one message.
    bool& reentry = app::Neighbour().dialogs->defaultProcessing;
    if (reentry) {
        reentry = false;
        return 0;
    }
    // Help comes before the handler, which therefore never sees the help button's WM_COMMAND.
    if (DlgHandleHelp(dialog, message, wParam, lParam)) return 1;
    const LRESULT result = handler(dialog, message, wParam, lParam);
    if (DlgResultIsDirect(message)) return static_cast<INT_PTR>(result);
    // Stored after the handler returns, because messages nested inside it can overwrite the same
    // slot. If a handler answers 0 to WM_COMMAND, 0 is stored and 1 returned; if it answers 0 to
    // WM_INITDIALOG, 0 itself is returned.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
    return 1;
}

// Without an application object the newer look is assumed; DlgPlaceTabFrame then widens the frame.
bool DlgNewWindowLook() {
    const app::CApp* program = app::TheApp();
    return program ? program->newShell : true;
}

// The qualified call bypasses virtual dispatch, so an override of OnInitDialog can use this
// without calling itself again.
BOOL DlgInitTabBox(ASuperDialog* dialog) { return dialog ? dialog->ASuperDialog::OnInitDialog() : FALSE; }

void DlgInstallFieldListRunner(DlgFieldListRunner runner) { FieldListRunner() = runner; }

void DlgInstallPrivilegesRunner(DlgPrivilegesRunner runner) { PrivilegesRunner() = runner; }

void DlgInstallFormatRunner(DlgFormatRunner runner) { FormatRunner() = runner; }

// Replaces both slots at once; passing null for one removes that runner.
void DlgInstallSaveOptionsRunners(DlgSaveOptionsRunner dbase, DlgSaveOptionsRunner paradox) {
    SaveOptions() = SaveOptionsRunners{dbase, paradox};
}

void DlgInstallKit() {
    // Static, because the installed pointer must stay valid after this function returns.
    static DialogKit kit;
    // Works on a copy of the current set and changes one entry, so the other neighbours stay as
    // installed.
    app::Neighbours current = app::Neighbour();
    current.dialogs = &kit;
    app::InstallNeighbours(current);
}
