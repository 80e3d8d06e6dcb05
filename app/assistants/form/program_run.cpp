/*
 * Connects an assistant's run to the current view, the active MDI child and the main frame. The
 * host looks these up again at each call, so an operation acts on whatever is current at that
 * moment, which can change once a layout is activated. AsstInstallViewAssistants registers the
 * form kind and hands over the runner; the runner gives each run a host of its own on the stack.
 */
#include "program_run.h"

#include "assistant_services.h"
#include "form_dialog.h"
#include "layout/view_instance.h"
#include "model/view_records.h"
#include "objects/obj_default.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "app_state.h"
#include "command_path.h"
#include "view_context.h"
#include "view_helpers.h"
#include "view_objects.h"

namespace asst {

namespace {

constexpr UINT kCmdZoomActualSize = 4327;
constexpr int kPrefReportFromDataInDesign = 587;
constexpr uint16_t kOptionAssistantBit = 0x40;

views::ViewInstance* CurrentInstance() { return static_cast<views::ViewInstance*>(app::CurrentView().view); }

// Asks the MDI client for its active child; the answer is null when there is no client window or
// no active child.
HWND ActiveChild() {
    HWND client = app::App().mdiClient;
    return client ? reinterpret_cast<HWND>(::SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

}  // namespace

HWND ProgramRunHost::OwnerWindow() { return app::AppGetOwnerWindow(); }
void ProgramRunHost::BeginWait() { app::BeginWaitCursor(); }
void ProgramRunHost::EndWait() { app::EndWaitCursor(); }

int ProgramRunHost::ModeWord() {
    const views::ViewInstance* view = CurrentInstance();
    // Without a view the mode reads as 0, which a caller cannot tell from a view whose mode is 0.
    return view ? view->mode : 0;
}

void ProgramRunHost::SetModeWord(int mode) {
    if (views::ViewInstance* view = CurrentInstance()) view->mode = static_cast<uint16_t>(mode);
}

bool ProgramRunHost::OptionBit() {
    const views::ViewInstance* view = CurrentInstance();
    return view && (view->options & kOptionAssistantBit);
}

void ProgramRunHost::SetOptionBit(bool on) {
    views::ViewInstance* view = CurrentInstance();
    if (!view) return;
    // Changes the one bit and keeps the others: options 0x41 become 0x01 when it is switched off.
    // The cast brings the int result back to the 16-bit field.
    view->options = static_cast<uint16_t>(on ? view->options | kOptionAssistantBit : view->options & ~kOptionAssistantBit);
}

void ProgramRunHost::LeaveFindMode() {
    // 27 is the Escape character. It is sent, not posted, so the child has handled it before the
    // run goes on.
    if (HWND child = ActiveChild()) ::SendMessageA(child, WM_CHAR, 27, 0);
}

void ProgramRunHost::LeaveRecord() { app::ViewLeaveRecord(2, 0, 0); }

void ProgramRunHost::ZoomToActualSize() {
    HWND frame = app::App().mainWindow;
    // The command goes straight to the frame's window procedure, so whether it is enabled has to
    // be asked here.
    if (frame && app::Commands().IsCommandEnabled(kCmdZoomActualSize))
        ::SendMessageA(frame, WM_COMMAND, kCmdZoomActualSize, 0);
}

void ProgramRunHost::ActivateLayout(HGLOBAL layout) {
    if (!layout) return;
    // An installed service takes over the whole activation. Without one just the view's layout
    // handle is replaced.
    if (const auto activate = views::InstalledViewWindowServices().activateLayout) {
        activate(layout);
        return;
    }
    if (views::ViewInstance* view = CurrentInstance()) view->layout = layout;
}

void ProgramRunHost::SwitchMode(int mode) { app::ViewSwitchMode(static_cast<uint32_t>(mode), true); }

void ProgramRunHost::RebuildPanes() {
    if (HWND child = ActiveChild()) ::SendMessageA(child, WM_COMMAND, app::kCmdGridRedisplay, 1);
}

void ProgramRunHost::MarkLayoutAndDocumentChanged() {
    app::CurrentViewContext& c = app::CurrentView();
    if (auto* layout = static_cast<views::LayoutRecord*>(c.layout)) views::LayoutMarkChanged(layout);
    if (c.document) c.document->changedFlags |= 0x01;
}

void ProgramRunHost::MarkCancelled() {
    // The marker is a property of the main window, so it is still there after this run's host is
    // gone.
    if (HWND frame = app::App().mainWindow) ::SetPropA(frame, app::PropName(app::kAtomAssistantCancelled), app::PropValue(1));
}

// Without a stored preference the answer is yes.
bool ProgramRunHost::DesignAfterReportFromData() { return app::GetPreference(kPrefReportFromDataInDesign, 1) != 0; }

int AsstRunForViewKindInProgram(DocumentRecord* doc, int kind) {
    ProgramRunHost host;
    return AsstRunForViewKind(doc, kind, host);
}

void AsstInstallViewAssistants() {
    AsstRegisterFormAssistant();
    InstallViewAssistantRunner(&AsstRunForViewKindInProgram);
}

}  // namespace asst
