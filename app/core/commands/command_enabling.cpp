// Command availability and enabling: the default availability rule and the
// filter of the current view's custom menu.
#include "command_enabling.h"

#include <cstring>

#include "app_state.h"
#include "command_handlers.h"
#include "command_queries.h"
#include "command_state.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "platform/win_memory.h"
#include "standard_menu_names.h"
#include "support.h"
#include "view_context.h"

namespace app {
namespace {

// Decides whether a command may run, in two stages. For ids 800 to 8000, IsCommandEnabled first
// takes the answer of IsCommandAvailable, which goes from the handler check through the design
// surface and the availability rows to a default rule by id range. It can then only narrow a yes,
// through the custom menu of the current view. The menu questions go to the services this pointer
// names, or to built-in defaults while it is null. MenuPopupHasAvailable uses the first stage
// alone.
MenuFilterServices* installedFilter = nullptr;

bool InBrowse(uint32_t mode) { return (mode & kModeData) && !(mode & kModeDesign); }

}  // namespace

bool MenuFilterServices::LayoutHasDocument(const void* layout) {
    return layout && Neighbour().views->LayoutDocument(layout) != nullptr;
}

MenuFilterServices& MenuFilter() {
    static MenuFilterServices fallback;
    return installedFilter ? *installedFilter : fallback;
}
void InstallMenuFilter(MenuFilterServices* services) { installedFilter = services; }

HWND ActiveDocumentChild() {
    HWND client = App().mdiClient;
    if (!client || !IsWindow(client)) return nullptr;
    return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0));
}

int IsCommandAvailable(uint32_t id) {
    // Greyed, never offered to do nothing.
    if (!CommandHasHandler(id)) return 0;
    const CommandContext c = MakeCommandContext();
    // In design the surface's own handler decides, unless an object's
    // text is in edit.
    if (c.view && c.Design() && !CmdQueries().FieldInEdit(c.instance) && !CommandHasDesignHandler(id)) return 0;
    int answer = 0;
    // A true result means the row has written the answer, so the default rule below sees only the
    // ids for which no row answered.
    if (AvailabilityRow(id, c, &answer)) return answer;
    // The default rule: macro commands outside find and design, the MDI
    // window list outside find, everything else.
    if (id >= 5700 && id <= 6999 && id != 5958) {
        if (!c.view || !c.Records() || !c.document) return 0;
        if (c.Find() || c.Design()) return 0;
        return c.Crosstab() && c.CrosstabGridOption() ? 0 : 1;
    }
    if (id >= 0xFF00) return c.view && c.Find() ? 0 : 1;
    return 1;
}

int IsCommandEnabled(uint32_t id) {
    if (id < 800 || id > 8000) return 1;
    if (!IsCommandAvailable(id)) return 0;
    if (!ActiveDocumentChild() || !docsupport::CmdIsCustomMenuFiltered(id)) return 1;
    const CommandContext s = MakeCommandContext();
    if (!s.view || !s.instance) return 1;
    if (s.mode & kModeBlocked) return 1;
    // The menu filter goes on only for browse, tab order and grid; a view with none of these mode
    // bits keeps the available command enabled.
    if (!InBrowse(s.mode) && !(s.mode & (kModeTabOrder | kModeGrid))) return 1;
    char standard[80] = {};
    UtilLoadString(kStringStandardMenuName, standard, sizeof standard);
    MenuFilterServices& filter = MenuFilter();
    if (!s.layout || !filter.LayoutHasDocument(s.layout)) return 1;
    // A user with design access is held to the menu list only when the layout names a menu other
    // than the standard one. Without that access the name is not looked at and the list alone
    // decides.
    if (filter.DesignAccess(s.layout)) {
        const char* menu = filter.LayoutMenuName(s.layout);
        if (!menu || std::strcmp(menu, standard) == 0) return 1;
    }
    const int contains = filter.MenuListContains(s.layout, id);
    if (contains != 0) return 1;  // no list (-1), or the list holds it
    // In grid mode 4341 stays enabled even when the list lacks it.
    if (id == 4341 && (s.mode & kModeGrid)) return 1;
    return 0;
}

int MenuPopupHasAvailable(HMENU popup) {
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(popup, i);
        const UINT at = static_cast<UINT>(i);
        // GetMenuItemID gives -1 for an item that opens a nested pop-up. Such an item has no
        // command id, so it is set by position, after the recursive call has looked inside it.
        // Separators give id 0 and are passed over.
        if (id == static_cast<UINT>(-1)) {
            const bool any = MenuPopupHasAvailable(GetSubMenu(popup, i)) != 0;
            CheckMenuItem(popup, at, MF_BYPOSITION | MF_UNCHECKED);
            EnableMenuItem(popup, at, MF_BYPOSITION | (any ? MF_ENABLED : MF_GRAYED));
        } else if (id != 0 && IsCommandAvailable(id)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace app
