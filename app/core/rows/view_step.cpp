/*
 * Moves a document window from its current view to a neighbouring one and carries out the matching
 * menu commands. A command makes the window's view current, steps or switches by number, then puts
 * back the window that was current before. A step looks up the current layout handle in the
 * document's view list and walks on from there, passing over views that are hidden or denied to
 * the user.
 */
#include "view_step.h"

#include "handle_list.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "view_activate.h"
#include "view_context.h"

namespace app {

namespace {

HGLOBAL HandleOf(const AHandleList::Node* node) {
    return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(node->handle));
}

// Whether the view may be stepped to: not hidden and allowed to the user.
bool Steppable(DocumentRecord* doc, HGLOBAL layout) {
    const void* record = GlobalLock(layout);
    if (!record) return false;
    ViewsServices* views = Neighbour().views;
    const bool hidden = (views->LayoutKindWord(record) & kLayoutKindHidden) != 0;
    // A hidden view skips the privilege query. The name is read from the locked record, so the
    // query has to finish before the unlock.
    const bool allowed = hidden || Neighbour().privileges->UserMayViewLayout(doc, views->LayoutName(record));
    GlobalUnlock(layout);
    return !hidden && allowed;
}

}  // namespace

bool ViewStep(int direction) {
    const CurrentViewContext& ctx = CurrentView();
    DocumentRecord* doc = ctx.document;
    if (!doc || !ctx.layoutHandle || direction == 0) return false;
    auto* list = static_cast<AHandleList*>(Neighbour().views->DocumentViewList(doc));
    if (!list) return false;
    const auto current = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ctx.layoutHandle));
    AHandleList::Node* at = list->Head();
    while (at && at->handle != current) at = at->next;
    if (!at) return false;
    // The first view that qualifies ends the walk, even if its activation fails; the list does not
    // wrap round.
    for (AHandleList::Node* n = direction > 0 ? at->next : at->prev; n; n = direction > 0 ? n->next : n->prev)
        if (Steppable(doc, HandleOf(n))) return ViewActivate(0, HandleOf(n), false);
    return false;
}

bool ViewStepCommand(HWND window, unsigned command) {
    const bool step = command == kCmdNextView || command == kCmdPreviousView;
    const bool numbered = command >= kCmdFirstViewNumber && command <= kCmdLastViewNumber;
    if (!step && !numbered) return false;
    HWND previous = CurrentView().window;
    ViewMakeCurrent(window);
    if (step)
        ViewStep(command == kCmdNextView ? 1 : -1);
    else
        ViewActivate(static_cast<int>(command - kCmdFirstViewNumber + 1), nullptr, false);
    ViewMakeCurrent(previous);
    return true;
}

}  // namespace app
