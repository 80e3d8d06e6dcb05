// Run-time records and the longer calls of the control wrappers.
#include "platform/afx/afxctl.h"

// Registers the control wrappers' run-time records and copies a combo box entry's text into a
// string.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

void CComboBox::GetLBText(int index, CString& text) const {
    const int length = GetLBTextLen(index);
    // An index without an entry gives a negative length, which must not size the buffer.
    if (length < 0) {
        text.Empty();
        return;
    }
    Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetBufferSetLength(length)));
    text.ReleaseBuffer(length);
}
