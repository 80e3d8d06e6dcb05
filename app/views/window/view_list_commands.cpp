/*
 * Carries out the commands that add, copy or delete a document's views. ViewListCommand makes the
 * window it is given current, since the functions it calls take their document and layout from
 * app::CurrentView() and not from a parameter. It then runs one of them, compares the window's
 * layout handle before and after, and makes the earlier window current again.
 */
#include "window/view_list_commands.h"

#include "app_services.h"
#include "design/selection.h"
#include "document_records.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "message_box.h"
#include "neighbour_objects.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "view_helpers.h"
#include "VLMRES_ids.h"

namespace views {
namespace {

// Shows `layout` in the current window: through the view switch when the
// program installed it, else by giving the view the layout.
int Show(HGLOBAL layout) {
    if (const auto activate = InstalledViewWindowServices().activateLayout) return activate(layout);
    auto* view = static_cast<ViewInstance*>(app::CurrentView().view);
    if (!view) return 0;
    view->layout = layout;
    return 1;
}

// The layout `window` shows; null without a view.
HGLOBAL ShownLayout(HWND window) {
    // The lock is held just long enough to copy the layout handle out; the caller compares that
    // handle and never locks it.
    HGLOBAL instance = ViewGetWindowState(window);
    const auto* view = instance ? static_cast<const ViewInstance*>(GlobalLock(instance)) : nullptr;
    HGLOBAL layout = view ? view->layout : nullptr;
    if (instance) GlobalUnlock(instance);
    return layout;
}

}  // namespace

// Returns 0 when there is no current layout or the copy fails. The copy is marked changed before
// it is shown, under a lock of its own.
int ViewDuplicateLayout() {
    HGLOBAL source = app::CurrentView().layoutHandle;
    HGLOBAL copy = source ? LayoutDuplicate(source, false, false) : nullptr;
    if (!copy) return 0;
    if (auto* l = static_cast<LayoutRecord*>(GlobalLock(copy))) {
        LayoutMarkChanged(l);
        GlobalUnlock(copy);
    }
    Show(copy);
    return 1;
}

// A document keeps at least one layout: with a count of 1 this returns 0 before anything is
// deselected or asked.
int ViewDeleteCurrent() {
    const app::CurrentViewContext& c = app::CurrentView();
    auto* layout = static_cast<LayoutRecord*>(c.layout);
    if (!layout || DocLayoutCount(c.document) < 2) return 0;
    ObjDeselectAll(layout);
    // A view that macro steps switch to gets the question that says so.
    constexpr int kFindViewReference = 1;
    const bool referenced =
        app::Neighbour().macros->MacFindReferences(c.document, kFindViewReference, layout->name, 0) != 0;
    const int question = referenced ? IDS_MSG_DELETE_VIEW_IN_MACROS : IDS_MSG_DELETE_VIEW;
    if (app::ShowMessageId(question, MB_YESNO | MB_ICONQUESTION, {}) != IDYES) return 0;
    // c is a reference to the current-view context, so the document pointer is copied before the
    // delete, which may change that context.
    DocumentRecord* doc = c.document;
    if (!LayoutDeleteCurrent()) return 0;
    doc->changedFlags |= 0x01;
    return 1;
}

// The order matters: design access is checked first, so a refusal leaves the record being edited
// alone, and the assistant starts only once the record could be left.
int ViewNewFromAssistant(int kind) {
    const app::CurrentViewContext& c = app::CurrentView();
    if (!c.document || !app::ViewCheckDesignAccess(c.layout, 1)) return 0;
    if (!app::ViewLeaveRecord(2, 0, 0)) return 0;
    app::AssistantServices* assistants = app::Neighbour().assistants;
    return assistants ? assistants->AsstRunForViewKind(c.document, kind) : 0;
}

// Returns false for other commands, leaving *result untouched. True means the command was handled,
// even when *result is 0, as after a delete answered No.
bool ViewListCommand(HWND window, UINT command, LRESULT* result) {
    if (command != kCmdNewView && command != kCmdDeleteView && command != kCmdNewFormView &&
        command != kCmdNewReportView && command != kCmdNewLabelView && command != kCmdNewCrosstabView &&
        command != kCmdNewEnvelopeView && command != kCmdNewLetterView)
        return false;
    HWND previous = app::CurrentView().window;
    app::ViewMakeCurrent(window);
    HGLOBAL shown = ShownLayout(window);
    if (command == kCmdNewFormView)
        *result = ViewNewFromAssistant(kNewFormKind);
    else if (command == kCmdNewReportView)
        *result = ViewNewFromAssistant(kNewReportKind);
    else if (command == kCmdNewLabelView)
        *result = ViewNewFromAssistant(kNewLabelKind);
    else if (command == kCmdNewCrosstabView)
        *result = ViewNewFromAssistant(kNewCrosstabKind);
    else if (command == kCmdNewEnvelopeView)
        *result = ViewNewFromAssistant(kNewEnvelopeKind);
    else if (command == kCmdNewLetterView)
        *result = ViewNewFromAssistant(kNewLetterKind);
    else
        *result = command == kCmdNewView ? ViewDuplicateLayout() : ViewDeleteCurrent();
    // The menu bar was built for the view shown before (its texts name the
    // view's kind): another view shown gets a bar of its own.
    if (ShownLayout(window) != shown) app::AppQueueMenuRefresh(0, 0);
    app::ViewMakeCurrent(previous);
    return true;
}

}  // namespace views
