// CMenu: a menu handle with its calls. Menus made here are destroyed with
// the object unless detached; FromHandle wraps foreign menus temporarily.
#pragma once

#include "platform/afx/afxobject.h"
#include "platform/afx/afxstr.h"
#include "platform/win_menus.h"

// Owns one menu handle and forwards the menu calls to it, with creators handing their new handle
// to Attach and the destructor calling DestroyMenu. Pop-ups reached through GetSubMenu come back
// as temporary wrappers from FromHandle, so they are used at once rather than stored.
class PLATFORM_API CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    ~CMenu() override { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU menu);
    static void DeleteTempMap();
    BOOL Attach(HMENU menu);
    HMENU Detach();

    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();

    // With MF_POPUP, `idOrPopup` is a pop-up's handle and this menu then destroys it along with
    // itself. Detach the pop-up's own CMenu afterwards, or it would be destroyed twice.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCSTR item = nullptr) {
        return ::AppendMenuA(m_hMenu, flags, idOrPopup, item);
    }
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR item = nullptr) {
        return ::InsertMenuA(m_hMenu, position, flags, idOrPopup, item);
    }
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR item = nullptr) {
        return ::ModifyMenuA(m_hMenu, position, flags, idOrPopup, item);
    }
    // Removing a pop-up item leaves its menu alive for reuse, whereas DeleteMenu also destroys it.
    BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
    BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
    // Answers the previous state; a missing item gives -1, seen here as 0xFFFFFFFF.
    UINT EnableMenuItem(UINT item, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable)); }
    UINT CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
        return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
    }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    // A failed count of -1 becomes 4294967295 in the cast, so check for it before using the result
    // as a loop bound.
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    // A pop-up item has no command id and answers 0xFFFFFFFF.
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
    int GetMenuString(UINT item, CString& text, UINT flags) const;
};
