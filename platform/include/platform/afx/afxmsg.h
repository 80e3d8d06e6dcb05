// Command targets and message maps. Each map entry names the message (or
// command id range) it answers and a thunk that unpacks the message and calls
// the handler with its own typed signature; the thunks are instantiated from
// the handler's member pointer, so a handler of the wrong shape does not
// compile.
#pragma once

#include <type_traits>

#include "platform/afx/afxobject.h"
#include "platform/afx/afxtypes.h"
#include "platform/win_user.h"

// Missing from the window-system header; a same-type alias may be repeated.
using LPCREATESTRUCT = CREATESTRUCTA*;

class CCmdTarget;
class CCmdUI;
class CWnd;

// Command codes for OnCmdMsg: a plain command, or the update-handler query.
// Notifications of WM_NOTIFY travel as MAKELONG(code, WM_NOTIFY).
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
// Messages a parent reflects back to the child that sent them.
#define WM_REFLECT_BASE 0xBC00
// Sent at idle to frames so they refresh command-UI state.
#define WM_IDLEUPDATECMDUI 0x0363

struct NMHDR;
// What a WM_NOTIFY handler is handed: the header and where its result goes.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// What a thunk sees of the message it answers.
struct AfxCall {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT id;          // command id for commands and update handlers
    void* extra;      // CCmdUI* for update handlers
    LRESULT result;
};
using AfxThunk = BOOL (*)(CCmdTarget* target, AfxCall& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AfxThunk pfn;
    const UINT* pRegisteredMessage;  // ON_REGISTERED_MESSAGE: the variable holding the id
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Who would answer a command (OnCmdMsg's query form).
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    const AFX_MSGMAP_ENTRY* pEntry;
};

class PLATFORM_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Offers command `id` with `code` to this target's map, most derived
    // class first. With `handlerInfo` it only reports who would answer.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
    // The first entry of the map chain answering `message` (window messages).
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state of one user-interface element during an update pass. The base
// class drives a window (tool-bar button, control); menus and bars derive.
class PLATFORM_API CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCSTR text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks `target` for the element's state; with `disableIfNoHandler` an
    // element nobody handles (neither update nor command) is disabled.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    HMENU m_hMenu = nullptr;  // the menu being updated, if any
    CWnd* m_pOther = nullptr;  // the window being updated, if any
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
};

// Runs the update pass over `menu`'s command items (and its pop-ups when
// `deep`), with `target` answering.
PLATFORM_API void AfxUpdateMenuCmdUI(HMENU menu, CCmdTarget* target, BOOL disableIfNoHandler, BOOL deep);

namespace afx_detail {
template <class>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using Class = C;
    using Type = F;
};
template <auto Fn>
using ClassOf = typename MemberOf<decltype(Fn)>::Class;
template <auto Fn>
auto* Self(CCmdTarget* t) {
    return static_cast<ClassOf<Fn>*>(t);
}
template <auto Fn, class Sig>
constexpr void Expect() {
    static_assert(std::is_same_v<typename MemberOf<decltype(Fn)>::Type, Sig>,
                  "message-map handler has the wrong signature");
}

template <auto Fn>
BOOL Command(CCmdTarget* t, AfxCall&) {
    Expect<Fn, void()>();
    (Self<Fn>(t)->*Fn)();
    return TRUE;
}
template <auto Fn>
BOOL CommandRange(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, void(UINT)>();
    (Self<Fn>(t)->*Fn)(c.id);
    return TRUE;
}
template <auto Fn>
BOOL CommandEx(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, BOOL(UINT)>();
    return (Self<Fn>(t)->*Fn)(c.id);
}
template <auto Fn>
BOOL UpdateUI(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, void(CCmdUI*)>();
    (Self<Fn>(t)->*Fn)(static_cast<CCmdUI*>(c.extra));
    return TRUE;
}
template <auto Fn>
BOOL Message(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, LRESULT(WPARAM, LPARAM)>();
    c.result = (Self<Fn>(t)->*Fn)(c.wParam, c.lParam);
    return TRUE;
}
inline AFX_NOTIFY* NotifyOf(AfxCall& c) { return reinterpret_cast<AFX_NOTIFY*>(c.lParam); }
template <auto Fn>
BOOL Notify(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, void(NMHDR*, LRESULT*)>();
    (Self<Fn>(t)->*Fn)(NotifyOf(c)->pNMHDR, NotifyOf(c)->pResult);
    return TRUE;
}
template <auto Fn>
BOOL NotifyEx(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, BOOL(NMHDR*, LRESULT*)>();
    return (Self<Fn>(t)->*Fn)(NotifyOf(c)->pNMHDR, NotifyOf(c)->pResult);
}
template <auto Fn>
BOOL NotifyRange(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, void(UINT, NMHDR*, LRESULT*)>();
    (Self<Fn>(t)->*Fn)(c.id, NotifyOf(c)->pNMHDR, NotifyOf(c)->pResult);
    return TRUE;
}
template <auto Fn>
BOOL NotifyRangeEx(CCmdTarget* t, AfxCall& c) {
    Expect<Fn, BOOL(UINT, NMHDR*, LRESULT*)>();
    return (Self<Fn>(t)->*Fn)(c.id, NotifyOf(c)->pNMHDR, NotifyOf(c)->pResult);
}
// Unpacks a window message for a handler of one of the usual shapes.
template <auto Fn>
BOOL WindowMessage(CCmdTarget* t, AfxCall& c);
}  // namespace afx_detail

#define DECLARE_MESSAGE_MAP()                          \
protected:                                             \
    static const AFX_MSGMAP* GetThisMessageMap();      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                           \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                    \
        using ThisClass [[maybe_unused]] = theClass;                                     \
        using TheBaseClass = baseClass;                                                  \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                       \
    {0, 0, 0, 0, nullptr, nullptr}};                                            \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};  \
    return &map;                                                                \
    }

#define AFX_ENTRY(message, code, first, last, thunk) \
    {static_cast<UINT>(message), static_cast<UINT>(code), static_cast<UINT>(first), static_cast<UINT>(last), thunk, nullptr},

#define ON_COMMAND(id, fn) AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, id, &afx_detail::Command<&ThisClass::fn>)
#define ON_COMMAND_RANGE(first, last, fn) \
    AFX_ENTRY(WM_COMMAND, CN_COMMAND, first, last, &afx_detail::CommandRange<&ThisClass::fn>)
#define ON_COMMAND_EX(id, fn) AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, id, &afx_detail::CommandEx<&ThisClass::fn>)
#define ON_COMMAND_EX_RANGE(first, last, fn) \
    AFX_ENTRY(WM_COMMAND, CN_COMMAND, first, last, &afx_detail::CommandEx<&ThisClass::fn>)
#define ON_UPDATE_COMMAND_UI(id, fn) \
    AFX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, &afx_detail::UpdateUI<&ThisClass::fn>)
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) \
    AFX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, first, last, &afx_detail::UpdateUI<&ThisClass::fn>)
// A control's WM_COMMAND notification `code` from control `id`.
#define ON_CONTROL(code, id, fn) AFX_ENTRY(WM_COMMAND, code, id, id, &afx_detail::Command<&ThisClass::fn>)
// The same notification reflected back to the control's own object.
#define ON_CONTROL_REFLECT(code, fn) \
    AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, &afx_detail::Command<&ThisClass::fn>)
// WM_NOTIFY from control `id` with notification `code` (codes are kept as
// their low word, the form they travel in through OnCmdMsg).
#define AFX_NOTIFY_CODE(code) static_cast<WORD>(static_cast<UINT>(code))
#define ON_NOTIFY(code, id, fn) \
    AFX_ENTRY(WM_NOTIFY, AFX_NOTIFY_CODE(code), id, id, &afx_detail::Notify<&ThisClass::fn>)
#define ON_NOTIFY_RANGE(code, first, last, fn) \
    AFX_ENTRY(WM_NOTIFY, AFX_NOTIFY_CODE(code), first, last, &afx_detail::NotifyRange<&ThisClass::fn>)
// The handler returns TRUE when it took the notification; FALSE lets routing go on.
#define ON_NOTIFY_EX(code, id, fn) \
    AFX_ENTRY(WM_NOTIFY, AFX_NOTIFY_CODE(code), id, id, &afx_detail::NotifyRangeEx<&ThisClass::fn>)
#define ON_NOTIFY_EX_RANGE(code, first, last, fn) \
    AFX_ENTRY(WM_NOTIFY, AFX_NOTIFY_CODE(code), first, last, &afx_detail::NotifyRangeEx<&ThisClass::fn>)
// The notification reflected back to the control that sent it; the _EX
// form's FALSE passes it on to the parent as well.
#define ON_NOTIFY_REFLECT(code, fn) \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, AFX_NOTIFY_CODE(code), 0, 0, &afx_detail::Notify<&ThisClass::fn>)
#define ON_NOTIFY_REFLECT_EX(code, fn) \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, AFX_NOTIFY_CODE(code), 0, 0, &afx_detail::NotifyEx<&ThisClass::fn>)
#define ON_MESSAGE(message, fn) AFX_ENTRY(message, 0, 0, 0, &afx_detail::Message<&ThisClass::fn>)
#define ON_REGISTERED_MESSAGE(idVariable, fn) \
    {0xC000, 0, 0, 0, &afx_detail::Message<&ThisClass::fn>, &idVariable},

#define AFX_WINDOW_MESSAGE(message, fn) AFX_ENTRY(message, 0, 0, 0, &afx_detail::WindowMessage<&ThisClass::fn>)
#define ON_WM_CREATE() AFX_WINDOW_MESSAGE(WM_CREATE, OnCreate)
#define ON_WM_DESTROY() AFX_WINDOW_MESSAGE(WM_DESTROY, OnDestroy)
#define ON_WM_CLOSE() AFX_WINDOW_MESSAGE(WM_CLOSE, OnClose)
#define ON_WM_PAINT() AFX_WINDOW_MESSAGE(WM_PAINT, OnPaint)
#define ON_WM_SIZE() AFX_WINDOW_MESSAGE(WM_SIZE, OnSize)
#define ON_WM_MOVE() AFX_WINDOW_MESSAGE(WM_MOVE, OnMove)
#define ON_WM_TIMER() AFX_WINDOW_MESSAGE(WM_TIMER, OnTimer)
#define ON_WM_SETFOCUS() AFX_WINDOW_MESSAGE(WM_SETFOCUS, OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_WINDOW_MESSAGE(WM_KILLFOCUS, OnKillFocus)
#define ON_WM_KEYDOWN() AFX_WINDOW_MESSAGE(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_WINDOW_MESSAGE(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_WINDOW_MESSAGE(WM_CHAR, OnChar)
#define ON_WM_LBUTTONDOWN() AFX_WINDOW_MESSAGE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_WINDOW_MESSAGE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_WINDOW_MESSAGE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_WINDOW_MESSAGE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_WINDOW_MESSAGE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() AFX_WINDOW_MESSAGE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_SHOWWINDOW() AFX_WINDOW_MESSAGE(WM_SHOWWINDOW, OnShowWindow)
#define ON_WM_GETMINMAXINFO() AFX_WINDOW_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
