// Message-map lookup, command dispatch and the command-UI update pass.
#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"
#include "platform/win_menus.h"

// Finds handlers in static message maps and runs them. OnCmdMsg is the way in: it splits the code
// into message and notification, looks for an entry, and either calls it or only reports it. The
// command-UI pass takes the same route: DoUpdate sends itself through OnCmdMsg, and the handler
// answers by calling methods such as Enable or SetText, which change a menu item if a menu is set
// and otherwise the control.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The root of every chain: the null handler ends the table and the null base function ends the
    // walk.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {
bool Matches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
    // A registered message gets its number at run time, so the entry points to the variable
    // holding it.
    UINT entryMessage = e.pRegisteredMessage ? *e.pRegisteredMessage : e.nMessage;
    return entryMessage == message && e.nCode == code && id >= e.nID && id <= e.nLastID;
}
}  // namespace

// Searches the most derived map first, so a class's own entry wins over one it inherits.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (Matches(*e, message, code, id)) return e;
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
    UINT message = WM_COMMAND;
    UINT entryCode = static_cast<UINT>(code);
    // The high word can carry the message: 0x004E0005 becomes WM_NOTIFY with code 5. The update
    // code is kept out because it must stay whole.
    if (code != CN_UPDATE_COMMAND_UI && HIWORD(code) != 0) {
        message = HIWORD(code);
        entryCode = LOWORD(code);
    }
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, entryCode, id);
    if (!entry) return FALSE;
    // Only asks who would handle the command; nothing runs.
    if (handlerInfo) {
        *handlerInfo = AFX_CMDHANDLERINFO{this, entry};
        return TRUE;
    }
    AfxCall call{message, 0, 0, id, extra, 0};
    if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        // Cleared first, so that a handler which sets it makes the result FALSE and the search can
        // go on.
        ui->m_bContinueRouting = FALSE;
        entry->pfn(this, call);
        return !ui->m_bContinueRouting;
    }
    if (message == WM_NOTIFY) call.lParam = reinterpret_cast<LPARAM>(extra);
    return entry->pfn(this, call);
}

void CCmdUI::Enable(BOOL on) {
    // Tells DoUpdate that the state has been decided, whichever way.
    m_bEnableChanged = TRUE;
    if (m_hMenu) {
        ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
        return;
    }
    if (!m_pOther) return;
    // Moving focus off a control that is being disabled keeps keyboard input alive.
    if (!on && ::GetFocus() == m_pOther->m_hWnd) {
        if (HWND parent = ::GetParent(m_pOther->m_hWnd)) ::SetFocus(parent);
    }
    ::EnableWindow(m_pOther->m_hWnd, on);
}

void CCmdUI::SetCheck(int check) {
    if (m_hMenu) {
        ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
        return;
    }
    if (m_pOther) ::SendMessageA(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CCmdUI::SetRadio(BOOL on) {
    // The range is this one item, so its neighbours keep their marks. Turning a radio item off
    // goes through SetCheck.
    if (m_hMenu && on) {
        ::CheckMenuRadioItem(m_hMenu, m_nIndex, m_nIndex, m_nIndex, MF_BYPOSITION);
        return;
    }
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(LPCSTR text) {
    if (m_hMenu) {
        // Keeps the item's state; only the text changes.
        const UINT state = ::GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION) &
                           (MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK);
        ::ModifyMenuA(m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
        return;
    }
    if (!m_pOther) return;
    CString current;
    m_pOther->GetWindowText(current);
    // Rewriting equal text at each update would only cause needless repainting.
    if (current.Compare(text ? text : "") != 0) m_pOther->SetWindowText(text);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    if (!target) return FALSE;
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{};
        // With no decision from an update handler, the item is enabled exactly when the target has
        // a handler for the command itself.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
