// CMenu, and the command-UI pass over a menu's items.
#include <memory>
#include <unordered_map>

#include "platform/afx/afxmenu.h"
#include "platform/afx/afxwin.h"

// Wraps menu handles in objects and brings menu items into line with what their update handlers
// report. A handle can be attached to a CMenu or looked up through a shared map of temporary
// wrappers. The update pass walks a menu by position and lets one CCmdUI, pointed at each command
// item in turn, question the target.
IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {
std::unordered_map<HMENU, std::unique_ptr<CMenu>>& TempMenus() {
    static std::unordered_map<HMENU, std::unique_ptr<CMenu>> map;
    return map;
}
}  // namespace

CMenu* CMenu::FromHandle(HMENU menu) {
    if (!menu) return nullptr;
    // Indexing inserts an empty slot for a new handle, so repeated calls return the same wrapper
    // until DeleteTempMap frees it.
    auto& slot = TempMenus()[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu;
    }
    return slot.get();
}

void CMenu::DeleteTempMap() {
    for (auto& [menu, wrapper] : TempMenus()) wrapper->m_hMenu = nullptr;  // never destroys a foreign menu
    TempMenus().clear();
}

BOOL CMenu::Attach(HMENU menu) {
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    // Detach runs first, so this object has forgotten the handle whatever the API returns.
    return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    char buffer[256];
    int length = ::GetMenuStringA(m_hMenu, item, buffer, sizeof buffer, flags);
    text = CString(buffer, length > 0 ? length : 0);
    return length;
}

void AfxUpdateMenuCmdUI(HMENU menu, CCmdTarget* target, BOOL disableIfNoHandler, BOOL deep) {
    if (!menu || !target) return;
    CCmdUI ui;
    ui.m_hMenu = menu;
    ui.m_nIndexMax = static_cast<UINT>(::GetMenuItemCount(menu));
    for (UINT i = 0; i < ui.m_nIndexMax; ++i) {
        if (HMENU popup = ::GetSubMenu(menu, static_cast<int>(i))) {
            if (deep) AfxUpdateMenuCmdUI(popup, target, disableIfNoHandler, deep);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, static_cast<int>(i));
        // GetMenuItemID reports separators as 0 and failures as -1.
        if (id == 0 || id == static_cast<UINT>(-1) || id >= 0xF000) continue;  // separators, system commands
        ui.m_nIndex = i;
        ui.m_nID = id;
        ui.DoUpdate(target, disableIfNoHandler);
    }
}
