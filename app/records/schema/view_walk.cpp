/*
 * Walks the child windows of the MDI client and runs a callback with each view of one document
 * made current, then returns to the earlier view.
 */
#include "view_walk.h"

#include <vector>

#include "app_state.h"
#include "neighbours.h"
#include "platform/win_types.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace schemaops {

int DocForEachView(DocumentRecord* doc, const std::function<void()>& visit) {
    HWND client = app::App().mdiClient;
    if (!doc || !client || !visit) return 0;
    // The list is taken first: a visit may reorder or close windows.
    std::vector<HWND> windows;
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (!GetWindow(w, GW_OWNER)) windows.push_back(w);
    const HWND previous = app::CurrentView().window;
    app::ViewsServices* views = app::Neighbour().views;
    int visited = 0;
    for (HWND w : windows) {
        // An earlier visit may have closed this window.
        if (!IsWindow(w)) continue;
        app::ViewMakeCurrent(w);
        const app::CurrentViewContext& c = app::CurrentView();
        if (c.document != doc || !c.view) continue;
        // Copied before the visit, because c refers to the shared current-view context and
        // redrawing must be turned back on for this same window.
        const HWND shown = c.window;
        const bool deferred = views->ViewRedrawDeferred(shown);
        if (!deferred) views->ViewSetRedraw(shown, false);
        visit();
        if (!deferred && IsWindow(shown)) views->ViewSetRedraw(shown, true);
        ++visited;
    }
    // If a visit closed the earlier view, null is passed instead of its stale handle.
    app::ViewMakeCurrent(previous && IsWindow(previous) ? previous : nullptr);
    return visited;
}

}  // namespace schemaops
