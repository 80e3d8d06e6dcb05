#include "status_source.h"

#include <vector>

#include "app_state.h"
#include "neighbours.h"
#include "table_sharing.h"
#include "view_context.h"

namespace status {

namespace {

// The windows made current by EnterActiveView, innermost last.
std::vector<HWND>& Previous() {
    static std::vector<HWND> previous;
    return previous;
}

HWND ActiveDocumentWindow() {
    HWND client = app::App().mdiClient;
    return client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

StatusViewSource* installed = nullptr;

}  // namespace

bool StatusViewSource::EnterActiveView() {
    Previous().push_back(app::CurrentView().window);
    if (HWND active = ActiveDocumentWindow()) app::ViewMakeCurrent(active);
    return HasView();
}

void StatusViewSource::LeaveActiveView() {
    if (Previous().empty()) return;
    HWND previous = Previous().back();
    Previous().pop_back();
    if (previous != app::CurrentView().window) {
        if (previous) app::ViewMakeCurrent(previous);
        else app::ViewReleaseCurrent();
    }
}

bool StatusViewSource::HasView() {
    const app::CurrentViewContext& c = app::CurrentView();
    return c.view && c.layout;
}

uint32_t StatusViewSource::ModeBits() {
    const app::CurrentViewContext& c = app::CurrentView();
    return c.view ? app::Neighbour().views->ViewModeWord(c.view) : 0;
}

uint32_t StatusViewSource::KindBits() {
    const app::CurrentViewContext& c = app::CurrentView();
    return c.layout ? app::Neighbour().views->LayoutKindWord(c.layout) : 0;
}

std::string StatusViewSource::LayoutName() { return {}; }

int32_t StatusViewSource::RecordNumber() {
    const app::CurrentViewContext& c = app::CurrentView();
    return c.view ? app::Neighbour().views->ViewRecordNumber(c.view) : -1;
}

// A table of the current record marked changed.
bool StatusViewSource::RecordBeingEdited() { return app::DocAnyTableFlagged() != 0; }

int StatusViewSource::Scale() {
    const app::CurrentViewContext& c = app::CurrentView();
    return c.view ? app::Neighbour().views->ViewScale(c.view) : 16;
}

std::string StatusViewSource::ActiveTitle() {
    char title[81] = {};
    if (HWND active = ActiveDocumentWindow()) GetWindowTextA(active, title, sizeof title);
    return title;
}

void StatusViewSource::PostCommand(int id) {
    if (HWND frame = app::App().mainWindow) PostMessageA(frame, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

bool StatusViewSource::CommandWaiting(int id) {
    HWND frame = app::App().mainWindow;
    MSG m{};
    // Look through the waiting commands without taking them.
    return frame && PeekMessageA(&m, frame, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && LOWORD(m.wParam) == id;
}

StatusViewSource& Source() {
    static StatusViewSource fallback;
    return installed ? *installed : fallback;
}

void InstallStatusSource(StatusViewSource* source) { installed = source; }

}  // namespace status
