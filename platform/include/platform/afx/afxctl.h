// Wrappers of the standard controls: each is a CWnd whose calls are the
// control's messages.
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/win_controls.h"

// Gives labels, buttons, edit fields, list boxes and combo boxes a typed interface over
// SendMessageA. Each Create passes the system's window class name to CWnd::Create, and the other
// calls turn their arguments into one message to m_hWnd, so Create or another way of binding a
// window has to come first. No contents are cached here: text, selection and items live in the
// control. Failures come back as the control's own codes, such as LB_ERR or CB_ERR, both -1.
class PLATFORM_API CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // Labels created without an id share the default, so give one its own id if it must be looked
    // up later.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xffff) {
        return CWnd::Create("STATIC", text, style, rect, parent, id);
    }
};

class PLATFORM_API CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("BUTTON", text, style, rect, parent, id);
    }
    int GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }
    // Sets the mark without sending the parent a click notification.
    void SetCheck(int check) { ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
};

class PLATFORM_API CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("EDIT", nullptr, style, rect, parent, id);
    }
    // The range 0 to -1 selects all the text; a start of -1 removes the selection.
    void SetSel(int start, int end) { ::SendMessageA(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end); }
    // The zero wParam makes the replacement one that cannot be undone. With nothing selected the
    // text goes in at the caret.
    void ReplaceSel(LPCSTR text) { ::SendMessageA(m_hWnd, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }
    // Limits what the user can type, not text the program sets.
    void LimitText(int limit) { ::SendMessageA(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0); }
    BOOL GetModify() const { return static_cast<BOOL>(::SendMessageA(m_hWnd, EM_GETMODIFY, 0, 0)); }
};

class PLATFORM_API CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("LISTBOX", nullptr, style, rect, parent, id);
    }
    // In a sorted box the new index depends on the text, so use the returned one.
    int AddString(LPCSTR text) { return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    int GetCount() const { return Send(LB_GETCOUNT, 0, 0); }
    int GetCurSel() const { return Send(LB_GETCURSEL, 0, 0); }
    // Index -1 clears the selection and returns LB_ERR although it worked. The parent gets no
    // selection-change notification.
    int SetCurSel(int index) { return Send(LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
    void ResetContent() { Send(LB_RESETCONTENT, 0, 0); }

private:
    int Send(UINT m, WPARAM w, LPARAM l) const { return static_cast<int>(::SendMessageA(m_hWnd, m, w, l)); }
};

class PLATFORM_API CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("COMBOBOX", nullptr, style, rect, parent, id);
    }
    int AddString(LPCSTR text) { return Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
    // Unlike AddString, this does not sort, even in a sorted box; index -1 appends.
    int InsertString(int index, LPCSTR text) {
        return Send(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    }
    int DeleteString(UINT index) { return Send(CB_DELETESTRING, index, 0); }
    void ResetContent() { Send(CB_RESETCONTENT, 0, 0); }
    int GetCount() const { return Send(CB_GETCOUNT, 0, 0); }
    int GetCurSel() const { return Send(CB_GETCURSEL, 0, 0); }
    int SetCurSel(int index) { return Send(CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
    // Matches a prefix, ignoring case. The search starts after `after` and wraps round to the top;
    // -1 covers the list from its start.
    int FindString(int after, LPCSTR text) const {
        return Send(CB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text));
    }
    // Searches like FindString, but the whole string must match.
    int FindStringExact(int after, LPCSTR text) const {
        return Send(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text));
    }
    int SelectString(int after, LPCSTR text) {
        return Send(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text));
    }
    void GetLBText(int index, CString& text) const;
    // The terminating null is not counted, so a buffer needs one more character.
    int GetLBTextLen(int index) const { return Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0); }
    // Bypasses Send, whose cast to int would cut 64-bit item data such as a pointer.
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(::SendMessageA(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return Send(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
    }
    void ShowDropDown(BOOL show = TRUE) { Send(CB_SHOWDROPDOWN, static_cast<WPARAM>(show), 0); }
    // Start and end share one lParam as 16-bit halves, so 0 and -1 become 0xFFFF0000, which
    // selects everything. The result is FALSE for a combo box without an edit field.
    BOOL SetEditSel(int start, int end) { return Send(CB_SETEDITSEL, 0, MAKELONG(start, end)) != CB_ERR; }
    BOOL LimitText(int limit) { return Send(CB_LIMITTEXT, static_cast<WPARAM>(limit), 0) != CB_ERR; }

private:
    int Send(UINT m, WPARAM w, LPARAM l) const { return static_cast<int>(::SendMessageA(m_hWnd, m, w, l)); }
};
