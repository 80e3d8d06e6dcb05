// The longer calls of the common-control wrappers: image lists, the list
// view and tooltips.
#include "platform/afx/afxcmn.h"

// Packs list-view and tooltip calls into the structures the common controls read, and keeps an
// image-list handle. Several list-view methods fill a zeroed local structure whose mask bits or
// fields tell the control what to use. CImageList takes a handle through Attach and gives it up
// through Detach. The tooltip methods that name a tool build its description in ToolOf, so a tool
// has to be given the same window and id when it is added, changed, read or removed.
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

// --- CImageList -------------------------------------------------------------

BOOL CImageList::Attach(HIMAGELIST list) {
    // Refuses null and refuses to replace a handle already held, which would lose it. On FALSE the
    // caller still owns `list`.
    if (!list || m_hImageList) return FALSE;
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    // Cleared before the handle is handed over, so ownership passes to the caller.
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Detach empties the field first, so no handle to a destroyed list stays behind and a second
    // call returns FALSE.
    return ::ImageList_Destroy(Detach());
}

// --- CListCtrl --------------------------------------------------------------

int CListCtrl::InsertItem(int index, LPCSTR text, int image) {
    LVITEMA item{};
    // A negative image keeps LVIF_IMAGE out of the mask, so the control ignores iImage; 0 is a
    // real image index.
    item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0u);
    item.iItem = index;
    item.pszText = const_cast<LPSTR>(text);
    item.iImage = image;
    return InsertItem(&item);
}

CString CListCtrl::GetItemText(int index, int subItem) const {
    // Grows the buffer until the text fits.
    for (int room = 256;; room *= 2) {
        CString text;
        LVITEMA item{};
        item.iSubItem = subItem;
        item.pszText = text.GetBufferSetLength(room);
        item.cchTextMax = room;
        const int length = Int(LVM_GETITEMTEXTA, static_cast<WPARAM>(index), Ptr(&item));
        // The control returns the characters copied, without the NUL, so a full buffer gives room
        // - 1 and may mean cut text. With room 256, a length of 254 is taken, while 255 doubles
        // the room to 512 and asks again. Twelve doublings reach 1 << 20, where whatever fitted is
        // returned, so the loop ends.
        if (length < room - 1 || room >= (1 << 20)) {
            text.ReleaseBuffer(length > 0 ? length : 0);
            return text;
        }
    }
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCSTR text) {
    LVITEMA item{};
    item.iSubItem = subItem;
    item.pszText = const_cast<LPSTR>(text);
    // The row travels in the message's first argument, which is why iItem and mask stay zero.
    return Int(LVM_SETITEMTEXTA, static_cast<WPARAM>(index), Ptr(&item));
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    // Zero can mean a failed lookup as well as a stored value of 0.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    LVITEMA item{};
    // Only the data field is marked, so the row's text, image and state stay as they are.
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = static_cast<LPARAM>(data);
    return SetItem(&item);
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEMA item{};
    item.state = state;
    // Only bits in the mask change: state 0 with mask LVIS_SELECTED deselects the row and leaves
    // its focus alone.
    item.stateMask = mask;
    return Int(LVM_SETITEMSTATE, static_cast<WPARAM>(index), Ptr(&item));
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
    // The control reads the wanted part of the row from `left`, then overwrites the rectangle with
    // the answer, so `rect` is input and output and must not be null.
    rect->left = static_cast<LONG>(code);
    return Int(LVM_GETITEMRECT, static_cast<WPARAM>(index), Ptr(rect));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
    LVHITTESTINFO hit{point, 0, -1, 0};
    const int index = Int(LVM_HITTEST, 0, Ptr(&hit));
    if (flags) *flags = hit.flags;
    return index;
}

int CListCtrl::InsertColumn(int index, LPCSTR heading, int format, int width, int subItem) {
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.fmt = format;
    column.pszText = const_cast<LPSTR>(heading);
    // A negative width or subItem leaves its mask bit off and the field is ignored. Zero counts as
    // given for both.
    if (width >= 0) {
        column.mask |= LVCF_WIDTH;
        column.cx = width;
    }
    if (subItem >= 0) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = subItem;
    }
    return InsertColumn(index, &column);
}

CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
    ::SendMessageA(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                   reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
    return list;
}

// --- CToolTipCtrl -----------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    // For a popup window the parent handle names the owner, so the top-level window is used; a
    // null parent leaves the tip unowned.
    CWnd* owner = parent ? parent->GetTopLevelParent() : nullptr;
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, 0, 0, 0, 0, owner ? owner->m_hWnd : nullptr,
                    nullptr);
}

TOOLINFOA CToolTipCtrl::ToolOf(CWnd* window, UINT_PTR toolId) {
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    info.hwnd = window ? window->m_hWnd : nullptr;
    // The window and id together identify a tool. Id 5 describes an area of the window under that
    // number; id 0 makes the window itself the tool, with its handle as the id and TTF_IDISHWND to
    // say so.
    info.uId = toolId ? toolId : reinterpret_cast<UINT_PTR>(info.hwnd);
    if (!toolId) info.uFlags = TTF_IDISHWND;
    return info;
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, LPCRECT rect, UINT_PTR toolId) {
    if (!window) return FALSE;
    TOOLINFOA info = ToolOf(window, toolId);
    info.lpszText = const_cast<LPSTR>(text);
    // Without a rectangle the tool covers the window's whole client area.
    if (rect) info.rect = *rect;
    else ::GetClientRect(window->m_hWnd, &info.rect);
    return static_cast<BOOL>(::SendMessageA(m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR toolId) {
    TOOLINFOA info = ToolOf(window, toolId);
    ::SendMessageA(m_hWnd, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR toolId) {
    TOOLINFOA info = ToolOf(window, toolId);
    info.lpszText = const_cast<LPSTR>(text);
    ::SendMessageA(m_hWnd, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::GetText(CString& text, CWnd* window, UINT_PTR toolId) const {
    // Zeroed, so `text` ends up empty when the control copies nothing. There is room for 1023
    // characters and the NUL.
    char buffer[1024] = {};
    TOOLINFOA info = ToolOf(window, toolId);
    info.lpszText = buffer;
    ::SendMessageA(m_hWnd, TTM_GETTEXTA, sizeof buffer, reinterpret_cast<LPARAM>(&info));
    text = buffer;
}
