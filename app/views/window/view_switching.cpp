/*
 * Lets the panes and the layout code switch the current window to another layout, and tells the
 * menus which views a document has. InstallViewSwitching connects both: it puts ActivateLayout
 * into the shared window services and registers a ViewMenus object. ViewMenus reads the document's
 * layout list afresh for each question and keeps no state of its own.
 */
#include "window/view_switching.h"

#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "view_activate.h"
#include "view_context.h"
#include "view_step.h"

namespace views {
namespace {

// The current window shows the layout as a view switch does, and stays the
// current window (the switch releases the context it ends in).
int ActivateLayout(HGLOBAL layout) {
    // Read before the switch, since the current context may be another one once ViewActivate
    // returns.
    HWND window = app::CurrentView().window;
    if (!layout || !window) return 0;
    const bool shown = app::ViewActivate(0, layout, false);
    app::ViewMakeCurrent(window);
    return shown ? 1 : 0;
}

class ViewMenus : public app::MenuServices {
public:
    std::vector<ViewEntry> DocumentViews(DocumentRecord* document) override { return DocumentViewEntries(document); }
    bool IsCurrentView(const std::string& name) override {
        const app::CurrentViewContext& c = app::CurrentView();
        return c.document && c.layoutHandle && DocFindLayoutByName(name.c_str(), c.document) == c.layoutHandle;
    }
};

}  // namespace

std::vector<app::MenuServices::ViewEntry> DocumentViewEntries(DocumentRecord* document) {
    std::vector<app::MenuServices::ViewEntry> entries;
    const uint32_t count = DocLayoutCount(document);
    for (uint32_t n = 0; n < count; ++n) {
        HGLOBAL handle = DocLayoutAt(document, n);
        const auto* l = handle ? static_cast<const LayoutRecord*>(GlobalLock(handle)) : nullptr;
        app::MenuServices::ViewEntry entry;
        if (l) {
            entry.name = l->name;
            entry.hidden = (l->kind & app::kLayoutKindHidden) != 0;
            GlobalUnlock(handle);
        } else {
            // An unreadable layout still takes a place, nameless and hidden: if the second of
            // three fails, the third stays at index 2.
            entry.hidden = true;
        }
        if (!entry.hidden) entry.hidden = !app::Neighbour().privileges->UserMayViewLayout(document, entry.name.c_str());
        entries.push_back(std::move(entry));
    }
    return entries;
}

void InstallViewSwitching() {
    // Starts from the installed set, so the other services in it are kept.
    ViewWindowServices window = InstalledViewWindowServices();
    window.activateLayout = &ActivateLayout;
    InstallViewWindowServices(window);
    static ViewMenus menus;
    app::InstallMenuServices(&menus);
}

}  // namespace views
