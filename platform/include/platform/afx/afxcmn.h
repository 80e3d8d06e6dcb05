// Wrappers of the common controls: image lists, the list view and tooltips.
// Each control wrapper is a CWnd whose calls are the control's messages.
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/win_commctrl.h"

// An image list owned by the object (destroyed with it unless detached).
class PLATFORM_API CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    // Copying is off because two objects holding one handle would each destroy it.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    // A failed ImageList_Create gives null, which is passed to Attach like a real handle, so the
    // result is Attach's answer either way.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        return Attach(::ImageList_Create(cx, cy, flags, initial, grow));
    }
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
    int Add(HBITMAP image, HBITMAP mask) { return ::ImageList_Add(m_hImageList, image, mask); }
    // Pixels of `maskColour` become the transparent ones, so no separate mask bitmap is needed.
    int Add(HBITMAP image, COLORREF maskColour) { return ::ImageList_AddMasked(m_hImageList, image, maskColour); }
    // Index -1 removes all the images. Removing one moves the later images down by one, so image
    // indexes stored elsewhere must be adjusted.
    BOOL Remove(int index) { return ::ImageList_Remove(m_hImageList, index); }
    BOOL Draw(HDC dc, int index, POINT at, UINT style) { return ::ImageList_Draw(m_hImageList, index, dc, at.x, at.y, style); }
};

// Each inline call is a synchronous message to m_hWnd, so the control must have been created
// first. Items and columns are named by zero-based index, which changes as others are inserted,
// deleted or sorted.
class PLATFORM_API CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_LISTVIEWA, nullptr, style, rect, parent, id);
    }
    int GetItemCount() const { return Int(LVM_GETITEMCOUNT, 0, 0); }
    int InsertItem(const LVITEMA* item) { return Int(LVM_INSERTITEMA, 0, Ptr(item)); }
    int InsertItem(int index, LPCSTR text, int image = -1);
    BOOL DeleteItem(int index) { return Int(LVM_DELETEITEM, static_cast<WPARAM>(index), 0); }
    BOOL DeleteAllItems() { return Int(LVM_DELETEALLITEMS, 0, 0); }
    // The caller sets mask, iItem and iSubItem first; to read text it also supplies pszText and
    // cchTextMax.
    BOOL GetItem(LVITEMA* item) const { return Int(LVM_GETITEMA, 0, Ptr(item)); }
    BOOL SetItem(const LVITEMA* item) { return Int(LVM_SETITEMA, 0, Ptr(item)); }
    CString GetItemText(int index, int subItem) const;
    BOOL SetItemText(int index, int subItem, LPCSTR text);
    DWORD_PTR GetItemData(int index) const;
    BOOL SetItemData(int index, DWORD_PTR data);
    // Only the state bits named in `mask` are meaningful in the result.
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(Int(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
    }
    // index -1 sets the state of every item.
    BOOL SetItemState(int index, UINT state, UINT mask);
    // The search begins after `index`, so -1 starts at the top. With items 2 and 5 selected and
    // LVNI_SELECTED, passing -1 gives 2, passing 2 gives 5, and passing 5 gives -1, which ends the
    // walk.
    int GetNextItem(int index, int flags) const {
        return Int(LVM_GETNEXTITEM, static_cast<WPARAM>(index), MAKELPARAM(flags, 0));
    }
    UINT GetSelectedCount() const { return static_cast<UINT>(Int(LVM_GETSELECTEDCOUNT, 0, 0)); }
    // The item at `start` itself is not examined; -1 searches from the first item. The result is
    // -1 when nothing matches.
    int FindItem(const LVFINDINFOA* find, int start = -1) const {
        return Int(LVM_FINDITEMA, static_cast<WPARAM>(start), Ptr(find));
    }
    // Sorts with `compare(itemData1, itemData2, data)`.
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
        // The message takes the caller's data in wParam and the function in lParam. The function
        // sees item data, not indexes, so items need distinguishing data before the sort.
        return Int(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare));
    }
    // With `partialOk` TRUE an item that already shows in part is not scrolled.
    BOOL EnsureVisible(int index, BOOL partialOk) {
        return Int(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk);
    }
    BOOL GetItemRect(int index, LPRECT rect, UINT code) const;
    int HitTest(CPoint point, UINT* flags = nullptr) const;

    int InsertColumn(int index, const LVCOLUMNA* column) {
        return Int(LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), Ptr(column));
    }
    int InsertColumn(int index, LPCSTR heading, int format = 0, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int index) { return Int(LVM_DELETECOLUMN, static_cast<WPARAM>(index), 0); }
    int GetColumnWidth(int index) const { return Int(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index), 0); }
    // The width travels in the low 16 bits, so LVSCW_AUTOSIZE (-1) is sent as 0xFFFF.
    BOOL SetColumnWidth(int index, int width) {
        return Int(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(width, 0));
    }
    // The list keeps the handle only; the image list object stays the caller's.
    CImageList* SetImageList(CImageList* list, int which);
    // Sent directly rather than through Int, whose cast to int would cut a 64-bit handle in half.
    HIMAGELIST GetImageList(int which) const {
        return reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, LVM_GETIMAGELIST, static_cast<WPARAM>(which), 0));
    }
    // The zero wParam means no mask, so `style` replaces the whole extended style. To add one bit,
    // combine it with the styles already set. The previous styles are returned.
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(Int(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }

private:
    // Narrows the result to int, which suits counts, indexes and flags; handles and pointers need
    // the full LRESULT.
    int Int(UINT m, WPARAM w, LPARAM l) const { return static_cast<int>(::SendMessageA(m_hWnd, m, w, l)); }
    // T also deduces to a const type, so read-only and writable structures both pass without a
    // const_cast.
    template <class T>
    static LPARAM Ptr(T* p) { return reinterpret_cast<LPARAM>(p); }
};

class PLATFORM_API CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    // A tooltip window owned by `parent`'s top-level window.
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool over `rect` of `window` (the whole window when `rect` is null),
    // with `text` or LPSTR_TEXTCALLBACK to ask the owner by TTN_NEEDTEXT.
    BOOL AddTool(CWnd* window, LPCSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
    // A tool is identified by its window and id together, so pass the same pair that AddTool was
    // given.
    void DelTool(CWnd* window, UINT_PTR toolId = 0);
    void UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR toolId = 0);
    void GetText(CString& text, CWnd* window, UINT_PTR toolId = 0) const;
    int GetToolCount() const { return static_cast<int>(::SendMessageA(m_hWnd, TTM_GETTOOLCOUNT, 0, 0)); }
    void Activate(BOOL active) { ::SendMessageA(m_hWnd, TTM_ACTIVATE, static_cast<WPARAM>(active), 0); }
    // Needed for tools whose window the tooltip does not subclass: the message loop must pass
    // their mouse messages here, or no tip appears.
    void RelayEvent(LPMSG msg) { ::SendMessageA(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    void Pop() { ::SendMessageA(m_hWnd, TTM_POP, 0, 0); }
    // TTDT_AUTOMATIC derives all three times from `delay` in milliseconds: 500 gives 500 before
    // the first tip, 100 between tips and 5000 on show.
    void SetDelayTime(UINT delay) { ::SendMessageA(m_hWnd, TTM_SETDELAYTIME, TTDT_AUTOMATIC, static_cast<LPARAM>(delay)); }

private:
    static TOOLINFOA ToolOf(CWnd* window, UINT_PTR toolId);
};

// The tooltip control that EnableToolTips windows share (null before the first tip).
PLATFORM_API CToolTipCtrl* AfxGetToolTipCtrl();
