/*
 * Supplies the status bar with facts about the current view and carries out its requests. The
 * getters read the current view context afresh on each call and fall back to fixed values when
 * there is no view or layout, while requests go to neighbouring services or are posted to the main
 * window. EnterActiveView and LeaveActiveView share a stack of windows, so they must be called in
 * pairs. Source returns the installed object or, when there is none, a default one.
 */
#include "status_source.h"

#include <vector>

#include "app_services.h"
#include "handle_list.h"
#include "view_activate.h"

#include "app_state.h"
#include "icon_bar_manager.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "table_sharing.h"
#include "view_context.h"

namespace status {

namespace {

// The windows made current by EnterActiveView, innermost last.
std::vector<HWND>& Previous() {
    static std::vector<HWND> previous;
    return previous;
}

// Null when there is no MDI client yet or no document window is active.
HWND ActiveDocumentWindow() {
    HWND client = app::App().mdiClient;
    return client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

StatusViewSource* installed = nullptr;

}  // namespace

// Pushes the previous window before anything else, even a null one, so LeaveActiveView is owed
// after a false result too.
bool StatusViewSource::EnterActiveView() {
    Previous().push_back(app::CurrentView().window);
    if (HWND active = ActiveDocumentWindow()) app::ViewMakeCurrent(active);
    return HasView();
}

// Switches only when the current window differs from the remembered one. A remembered null means
// no view was current, so the current one is released instead.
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

// Returns -1 without a view, so that it cannot be taken for a record number.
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
    // Room for 80 characters and the terminator; a longer title is cut, and with no active window
    // the result is empty.
    char title[81] = {};
    if (HWND active = ActiveDocumentWindow()) GetWindowTextA(active, title, sizeof title);
    return title;
}

// Posted rather than sent, so the command runs from the message loop after the calling callback
// has returned.
void StatusViewSource::PostCommand(int id) {
    if (HWND frame = app::App().mainWindow) PostMessageA(frame, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

bool StatusViewSource::CommandWaiting(int id) {
    HWND frame = app::App().mainWindow;
    MSG m{};
    // Look through the waiting commands without taking them.
    return frame && PeekMessageA(&m, frame, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && LOWORD(m.wParam) == id;
}

namespace {

// The layout handles of the current document's view list, in list order.
std::vector<HGLOBAL> ViewListHandles() {
    std::vector<HGLOBAL> handles;
    DocumentRecord* doc = app::CurrentView().document;
    auto* list = doc ? static_cast<app::AHandleList*>(app::Neighbour().views->DocumentViewList(doc)) : nullptr;
    for (app::AHandleList::Node* n = list ? list->Head() : nullptr; n; n = n->next)
        handles.push_back(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(n->handle)));
    return handles;
}

}  // namespace

// The name is copied into the entry while the record is locked, so the result stays usable after
// the unlock. Records that cannot be locked are left out.
std::vector<StatusViewSource::LayoutEntry> StatusViewSource::Layouts() {
    std::vector<LayoutEntry> entries;
    app::ViewsServices* views = app::Neighbour().views;
    for (HGLOBAL h : ViewListHandles()) {
        const void* record = GlobalLock(h);
        if (!record) continue;
        entries.push_back({views->LayoutName(record), views->LayoutKindWord(record), views->LayoutFlags(record)});
        GlobalUnlock(h);
    }
    return entries;
}

// Finds the view's place in the list, counted from 1, and activates it by that number. With the
// names A, B, B a request for B activates 2, as the first match wins. An unknown name changes
// nothing.
void StatusViewSource::ActivateLayout(const std::string& name) {
    app::ViewsServices* views = app::Neighbour().views;
    int number = 0, found = 0;
    for (HGLOBAL h : ViewListHandles()) {
        // Counted before the lock, so a record that cannot be locked still takes up its number.
        ++number;
        const void* record = GlobalLock(h);
        if (!record) continue;
        if (!found && name == views->LayoutName(record)) found = number;
        GlobalUnlock(h);
    }
    if (!found) return;
    if (HWND frame = app::App().mainWindow) BringWindowToTop(frame);
    app::ViewActivate(found, nullptr, true);
    app::AppRequestMenuRefresh();
}

bool StatusViewSource::NameRestricted(const std::string& name) {
    return !app::Neighbour().privileges->UserMayViewLayout(app::CurrentView().document, name.c_str());
}

// On false both outputs are left as the caller had them.
bool StatusViewSource::IconBarSets(std::vector<std::string>& names, int& current) {
    app::IconBarSetList list;
    if (!app::IconBarListSets(&list)) return false;
    names = std::move(list.names);
    current = list.current;
    return true;
}

bool StatusViewSource::ExtraIconBarShown() { return app::IconBarIsBarVisible(0); }

void StatusViewSource::ShowIconBarSet(const char* name) { app::IconBarShowBar(name); }

// The files subsystem restarts its poll's timer and says whether mail waits.
bool StatusViewSource::MailWaiting() { return app::Neighbour().files->MailTimerRestart() != 0; }

// The files subsystem polls the inbox: a poll (1033) answers whether new
// mail waits, so that the pane's click goes on to read it.
int StatusViewSource::MailPoll(int messageId) { return app::Neighbour().files->MailCheckInbox(messageId); }

void StatusViewSource::OpenPropboxFromStatusBar() { app::Neighbour().panels->PbxOpenFromStatusBar(); }

// Does nothing unless a recording is running. The command and number travel as a pair in one
// array, which lives only for the duration of the call.
void StatusViewSource::RecordMacroStep(int kind, int32_t command, int32_t number) {
    app::MacroServices* macros = app::Neighbour().macros;
    if (!macros->MacRecorderIsRecording()) return;
    const int32_t value[2] = {command, number};
    macros->MacRecorderAddStep(kind, value, nullptr);
}

bool StatusViewSource::ShownInPlace() { return app::OleIsInPlaceDocument(app::CurrentView().document) != 0; }

StatusViewSource& Source() {
    static StatusViewSource fallback;
    return installed ? *installed : fallback;
}

void InstallStatusSource(StatusViewSource* source) { installed = source; }

}  // namespace status
