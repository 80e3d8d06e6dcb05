// Whether a command may run now (availability, plus the current view's
// custom-menu filter) for menus, bars and the dispatcher.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "view_modes.h"

namespace app {

// The custom-menu questions the filter asks about a layout; the views and
// the custom menus answer them once they are installed.
class MenuFilterServices {
public:
    virtual ~MenuFilterServices() = default;
    // Whether the layout has a document link.
    virtual bool LayoutHasDocument(const void* layout);
    // The name of the custom menu the layout's view shows, or null.
    virtual const char* LayoutMenuName(const void* /*layout*/) { return nullptr; }
    // Whether the current user may change the document's design.
    virtual bool DesignAccess(const void* /*layout*/) { return true; }
    // -1 when the layout has no menu list; else whether the list or one of
    // its sub-menus holds the command.
    virtual int MenuListContains(const void* /*layout*/, uint32_t /*id*/) { return -1; }
};
MenuFilterServices& MenuFilter();
// Installs the filter's services (not owned; null restores the default).
void InstallMenuFilter(MenuFilterServices* services);

// 0 or 1.
int IsCommandAvailable(uint32_t id);
int IsCommandEnabled(uint32_t id);
// Whether the command's item shows a check mark (its button pushed).
int IsCommandChecked(uint32_t id);
// Walks a pop-up: nested pop-ups are enabled when they hold an available
// command (greyed otherwise); 1 as soon as an available command is met.
int MenuPopupHasAvailable(HMENU popup);

// The frame's active MDI child (null when none).
HWND ActiveDocumentChild();

}  // namespace app
