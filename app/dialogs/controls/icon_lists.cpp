/*
 * Rows of these lists are hit-tested by their x position and carry a check box or an icon. An icon
 * choice arrives as a command id from 1 to 15, from the pop-up menu through WM_COMMAND or from the
 * combo through its selection change, and both paths end in OnIconChosen, which gives the selected
 * rows their new image. Selection changes travel the other way: LVN_ITEMCHANGED makes the combo
 * show the icon that the selected rows share. The menu's base image converts between command ids
 * and image indices, so the menu must be filled before the combo looks up its entry.
 */
#include "icon_lists.h"

#include <algorithm>
#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "control_drawing.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_menus.h"

IMPLEMENT_DYNAMIC(AListCtrl, CListCtrl)
IMPLEMENT_DYNAMIC(ACheckList, AListCtrl)
IMPLEMENT_DYNAMIC(AIconCtrl, AListCtrl)
IMPLEMENT_DYNCREATE(AIconMenu, CMenu)
IMPLEMENT_DYNAMIC(AIconBuddyCombo, AComboBox)

namespace {

constexpr int kCheckImageWidth = 16;
constexpr int kCheckImageGrowth = 3;
// COLORREF keeps red in its low byte, so this is pure red; pixels of that colour become the
// transparent part of the check images.
constexpr COLORREF kCheckMask = 0x0000FF;
constexpr int kTypeIconWidth = 29;
// State images count from 1, because state index 0 means that the item has no state image.
constexpr UINT kStateUnchecked = 1, kStateChecked = 2;
// Highest id taken as an icon: Fill drops items above it, OnIconChosen refuses them, and the
// list's WindowProc passes such commands on.
constexpr int kLastIconCommand = 15;
constexpr int kSeparatorKind = 516;

// The system's check mark: its size and its bitmap.
SIZE CheckMarkSize() {
    // The width is in the low word and the height in the high word.
    const LONG both = GetMenuCheckMarkDimensions();
    return SIZE{LOWORD(both), HIWORD(both)};
}


// Gives 0 for a null list, so callers can add the width without testing for images first.
int ImageWidth(HIMAGELIST list) {
    int cx = 0, cy = 0;
    return list && ImageList_GetIconSize(list, &cx, &cy) ? cx : 0;
}

SIZE ImageSize(HIMAGELIST list) {
    int cx = 0, cy = 0;
    if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return SIZE{0, 0};
    return SIZE{cx, cy};
}

}  // namespace

// ---- AListCtrl

void AListCtrl::InitColumns() {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Removing the existing columns first lets this run again without leaving a second column
    // behind.
    while (DeleteColumn(0)) {}
    InsertColumn(0, "", LVCFMT_LEFT, client.right);
}

void AListCtrl::DrawItem(DRAWITEMSTRUCT* item) { DlgDrawListItem(m_hWnd, item); }

BOOL AListCtrl::AttachItem(UINT id, CWnd* parent) {
    if (!parent || !SubclassDlgItem(id, parent)) return FALSE;
    // The column messages need the window, so this comes after subclassing. The call is virtual:
    // an ACheckList loads its check images here as well.
    InitColumns();
    return TRUE;
}

void AListCtrl::ClearSelection() {
    // The search resumes after row i, so clearing that row's state does not disturb the walk.
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        SetItemState(i, 0, LVIS_SELECTED);
}

void AListCtrl::SelectItem(int index) { SetItemState(index, LVIS_SELECTED, LVIS_SELECTED); }

void AListCtrl::FocusItem(int index) { SetItemState(index, LVIS_FOCUSED, LVIS_FOCUSED); }

int AListCtrl::DeleteSelected() {
    const std::vector<int> selected = GetSelectedIndices();
    // Deleting a row moves the later ones up, so the rows go from the back. With rows 1 and 3
    // selected, 3 goes first and 1 keeps its index; the other way round, row 3 would have become
    // row 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) DeleteItem(*it);
    return -1;
}

std::vector<int> AListCtrl::GetSelectedIndices() const {
    std::vector<int> out;
    out.reserve(GetSelectedCount());
    // The walk runs downwards through the list, so the indices come out in ascending order, which
    // DeleteSelected relies on.
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) out.push_back(i);
    return out;
}

int AListCtrl::AppendItem(LPCSTR text, int image, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = GetItemCount();
    item.pszText = const_cast<LPSTR>(text ? text : "");
    item.iImage = image;
    item.lParam = data;
    return InsertItem(&item);
}

BOOL AListCtrl::SetItemImage(int index, int image) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    item.iImage = image;
    return SetItem(&item);
}

// The index as the list stores it, or -1 when the row can't be read. AIconCtrl::GetItemImage takes
// the type offset off this value.
int AListCtrl::GetRawItemImage(int index) const {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    return GetItem(&item) ? item.iImage : -1;
}

BOOL AListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM && lParam) {
        // The parent's WM_DRAWITEM comes back to the control here; returning TRUE marks it as
        // handled.
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        if (result) *result = TRUE;
        return TRUE;
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT AListCtrl::RefineHitTest(LRESULT item, LVHITTESTINFO* info) {
    // The system answers "on the item" for owner-drawn rows, which it cannot
    // look into; the platform's list view may already name a part. Either
    // way the row's layout decides.
    if (!info || item < 0 || !(info->flags & LVHT_ONITEM)) return item;
    const LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    if (!(style & LVS_OWNERDRAWFIXED) || (style & LVS_TYPEMASK) != LVS_REPORT) return item;
    // Adding the scroll position turns the client x into a distance from the row's left edge, so
    // the parts stay right in a list scrolled sideways.
    int x = info->pt.x + ::GetScrollPos(m_hWnd, SB_HORZ);
    // The row is read as small image, state image, label. With both images 16 wide, x = 10 is the
    // icon, x = 20 leaves 4 and is the state icon, and x = 40 leaves 24 and is the label. A
    // missing image list has width 0, so its part is never reported.
    const int small = ImageWidth(GetImageList(LVSIL_SMALL));
    if (x < small) {
        info->flags = LVHT_ONITEMICON;
        return item;
    }
    x -= small;
    info->flags = x < ImageWidth(GetImageList(LVSIL_STATE)) ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
    return item;
}

LRESULT AListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The list view must answer first, since the refinement starts from the item and flags it has
    // filled in. Everyone who sends LVM_HITTEST to this window, the click handlers below included,
    // gets the refined flags.
    const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
    if (message == LVM_HITTEST) return RefineHitTest(result, reinterpret_cast<LVHITTESTINFO*>(lParam));
    return result;
}

// ---- ACheckList

void ACheckList::InitColumns() {
    AListCtrl::InitColumns();
    HIMAGELIST states = ImageList_LoadImageA(dlgctl::ControlResources(), MAKEINTRESOURCE(IDB_CHECK_LIST_STATES), kCheckImageWidth,
                                             kCheckImageGrowth, kCheckMask, IMAGE_BITMAP, 0);
    // Without the images the list keeps its column and simply has no check images set.
    if (!states) return;
    ImageList_SetBkColor(states, ::GetSysColor(COLOR_WINDOW));
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        ::SendMessageA(m_hWnd, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(states)));
    // The message hands back the list it replaced, which the control no longer uses, so it is
    // freed here. Comparing the handles keeps the list just installed from being destroyed.
    if (previous && previous != states) ImageList_Destroy(previous);
}

int ACheckList::AppendItem(LPCSTR text, BOOL checked, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = GetItemCount();
    item.pszText = const_cast<LPSTR>(text ? text : "");
    item.lParam = data;
    // The macro shifts the index into bits 12 to 15: unchecked is 0x1000 and checked is 0x2000.
    // LVIF_STATE and stateMask must both be given for the state to be taken.
    item.state = INDEXTOSTATEIMAGEMASK(checked ? kStateChecked : kStateUnchecked);
    item.stateMask = LVIS_STATEIMAGEMASK;
    return InsertItem(&item);
}

BOOL ACheckList::IsChecked(int index) const {
    // The reverse of INDEXTOSTATEIMAGEMASK: 0x2000 >> 12 is 2, the checked image.
    return (GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) == kStateChecked;
}

BOOL ACheckList::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (message == WM_NOTIFY && header && header->hwndFrom == m_hWnd && header->code == static_cast<UINT>(NM_CLICK)) {
        // A click on any part of an item, its text as well as its box.
        const DWORD at = ::GetMessagePos();
        LVHITTESTINFO hit{};
        // The position is in screen coordinates, which are negative left of or above the primary
        // monitor. The casts keep the sign: 0xFFF6 becomes -10, not 65526.
        hit.pt = POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
        ::ScreenToClient(m_hWnd, &hit.pt);
        const int index = static_cast<int>(::SendMessageA(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (index >= 0 && (hit.flags & LVHT_ONITEM)) {
            // Only the state image bits are in the mask below, so toggling leaves the row's
            // selection and focus alone.
            const UINT next = IsChecked(index) ? kStateUnchecked : kStateChecked;
            SetItemState(index, INDEXTOSTATEIMAGEMASK(next), LVIS_STATEIMAGEMASK);
        }
        if (result) *result = 0;
        return FALSE;  // the parent hears of the click as well
    }
    return AListCtrl::OnChildNotify(message, wParam, lParam, result);
}

// ---- AIconMenu

AIconMenu::~AIconMenu() {
    if (m_hImages) ImageList_Destroy(m_hImages);
}

// Replaces the whole menu, texts and images, so it can be called again for another set. A null
// item menu gives an empty pop-up and null images give text only. Both arguments are only read,
// and the images are duplicated, so the caller still owns them.
void AIconMenu::Fill(HIMAGELIST images, HMENU items, int imageBase) {
    m_texts.clear();
    DestroyMenu();
    CreatePopupMenu();
    if (m_hImages) ImageList_Destroy(m_hImages);
    m_hImages = images ? ImageList_Duplicate(images) : nullptr;
    m_nImageBase = imageBase;
    m_nWidestText = 0;
    const int count = items ? ::GetMenuItemCount(items) : 0;
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(items, i);
        // Holds 127 characters and the terminator; longer names are cut.
        char text[128] = {};
        ::GetMenuStringA(items, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const bool separator = id == 0 || id == static_cast<UINT>(kSeparatorKind) ||
                               (::GetMenuState(items, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR);
        if (separator) {
            AppendMenu(MF_SEPARATOR);
            continue;
        }
        // An item that opens a submenu reports the id -1, which as a UINT is far above the limit,
        // so it is dropped too.
        if (id < 1 || id > static_cast<UINT>(kLastIconCommand)) continue;
        // Owner-drawn: the item data is the icon's place in its group.
        AppendMenu(MF_OWNERDRAW, id, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id - 1)));
        // Texts are filed by id, not by position. Ids 1, 2 and 5 give five entries with the third
        // and fourth empty, and the combo leaves the empty ones out.
        if (m_texts.size() < id) m_texts.resize(id);
        m_texts[id - 1] = text;
        m_nWidestText = std::max<int>(m_nWidestText, static_cast<int>(std::strlen(text)));
    }
}

void AIconMenu::MeasureItem(MEASUREITEMSTRUCT* item) {
    if (!item) return;
    const LONG base = ::GetDialogBaseUnits();
    const int baseWidth = LOWORD(base), baseHeight = HIWORD(base);
    const SIZE image = ImageSize(m_hImages);
    // The width is estimated from the longest text's character count and the dialog base unit. Ten
    // characters at 8 pixels with an image 29 wide give 80 + 29 + 5 = 114. It is the same for all
    // items.
    item->itemWidth = static_cast<UINT>(m_nWidestText * baseWidth + image.cx + 5);
    // The row must hold the tallest of image, check mark and text line, with two pixels to spare.
    const int tallest = std::max({static_cast<int>(image.cy), static_cast<int>(CheckMarkSize().cy), baseHeight});
    item->itemHeight = static_cast<UINT>(tallest + 2);
}

void AIconMenu::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item) return;
    const bool selected = item->itemState & ODS_SELECTED;
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    HBRUSH back = ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
    ::FillRect(dc, &r, back);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    const int check = CheckMarkSize().cx;
    const SIZE image = ImageSize(m_hImages);
    // The item data set in Fill, id - 1, picks both the text and the image.
    const size_t place = static_cast<size_t>(item->itemData);
    if (place < m_texts.size()) {
        RECT text = r;
        // The columns are check mark, image, text, one pixel apart. With a check mark 15 wide and
        // an image 29 wide, the image starts at 16 and the text at 46.
        text.left += check + image.cx + 2;
        ::DrawTextA(dc, m_texts[place].c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
    if (item->itemState & ODS_CHECKED) {
        if (HBITMAP mark = ::LoadBitmapA(nullptr, MAKEINTRESOURCE(OBM_CHECK))) {
            HDC memory = ::CreateCompatibleDC(dc);
            // The bitmap can be copied only from a memory DC. The old object goes back in before
            // the clean-up, because a bitmap can't be deleted while it is selected into a DC.
            HGDIOBJ old = ::SelectObject(memory, mark);
            const SIZE size = CheckMarkSize();
            ::BitBlt(dc, r.left, (r.top + r.bottom - size.cy) / 2, size.cx, size.cy, memory, 0, 0, SRCAND);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
            ::DeleteObject(mark);
        }
    }
    if (m_hImages)
        ImageList_Draw(m_hImages, m_nImageBase + static_cast<int>(place), dc, r.left + check + 1,
                       (r.top + r.bottom - image.cy) / 2, selected ? ILD_FOCUS : ILD_NORMAL);
}

// ---- AIconCtrl

uint32_t (*AIconCtrl::s_fieldType)(uint32_t fieldId) = nullptr;

AIconCtrl::~AIconCtrl() { delete m_pIconMenu; }

// The first image of a field type in the strip shared by the types. For type 1, menu id 3 is
// stored as image 3 - 1 + 10 = 12; GetItemImage turns it back into 12 - 10 = 2, and the menu entry
// is 2 + 1 = 3 again. Types not named here start at 0.
int AIconCtrl::TypeOffset(uint32_t fieldType) {
    switch (fieldType) {
    case 0: return 16;
    case 1: return 10;
    case 2: return 1;
    case 3: return 7;
    default: return 0;
    }
}

UINT AIconCtrl::GetMenuState(UINT id) const {
    if (!m_pIconMenu || !m_pIconMenu->m_hMenu) return 0;
    const UINT state = ::GetMenuState(m_pIconMenu->m_hMenu, id, MF_BYCOMMAND);
    // An unknown id answers -1, which has every flag bit set; 0 keeps callers from taking it for a
    // checked item.
    return state == static_cast<UINT>(-1) ? 0 : state;
}

int AIconCtrl::GetItemImage(int index) const {
    const int image = GetRawItemImage(index);
    // An unreadable row's -1 passes through unchanged, as does the image of an untyped list or one
    // that has no menu yet.
    if (image < 0 || !m_pIconMenu || !m_bTypedIcons) return image;
    // In a typed list the item data is the field id.
    const uint32_t type = s_fieldType ? s_fieldType(static_cast<uint32_t>(GetItemData(index))) : 0xFFFF;
    return image - TypeOffset(type);
}

LPARAM AIconCtrl::GetItemData(int index) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    return GetItem(&item) ? item.lParam : -1;
}

BOOL AIconCtrl::SetItemData(int index, LPARAM value) { return CListCtrl::SetItemData(index, static_cast<DWORD_PTR>(value)); }

int AIconCtrl::GetNextSelected(int after) const { return GetNextItem(after, LVNI_SELECTED); }

int AIconCtrl::GetBuddySelection() const {
    // The entry's position in the combo, not its item data; without a combo window it is 0.
    return m_pBuddy && m_pBuddy->m_hWnd ? static_cast<int>(::SendMessageA(m_pBuddy->m_hWnd, CB_GETCURSEL, 0, 0)) : 0;
}

int AIconCtrl::GetSelectedImage() const {
    int last = -1;
    // The walk goes down the list, so the result is the lowest selected row on screen, not the one
    // selected most recently.
    for (int i = GetNextSelected(-1); i >= 0; i = GetNextSelected(i)) last = i;
    return last < 0 ? -1 : GetItemImage(last);
}

void AIconCtrl::SetIconMenu(HIMAGELIST images, HMENU items, int imageBase) {
    if (!m_pIconMenu) m_pIconMenu = new AIconMenu;
    m_pIconMenu->Fill(images, items, imageBase);
    // The menu is filled first because the combo takes its texts, and because the combo's Fill
    // ends in SelectFromIcons, which reads the menu's new base image.
    if (m_pBuddy) m_pBuddy->Fill(m_pIconMenu->m_texts, images);
    // Menu, combo and list each hold a duplicate of their own, so any of them can free its images
    // without affecting the others.
    HIMAGELIST copy = images ? ImageList_Duplicate(images) : nullptr;
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        ::SendMessageA(m_hWnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(copy)));
    if (previous && previous != copy) ImageList_Destroy(previous);
}

void AIconCtrl::ShowTypeIcons(uint32_t fieldId) {
    const uint32_t type = s_fieldType ? s_fieldType(fieldId) : 0xFFFF;
    UINT menuId = 0;
    switch (type) {
    case 0: menuId = IDM_TYPE_ICONS_0; break;
    case 1: menuId = IDM_TYPE_ICONS_1; break;
    case 2: menuId = IDM_TYPE_ICONS_2; break;
    case 3: menuId = IDM_TYPE_ICONS_3; break;
    case 5: menuId = IDM_TYPE_ICONS_5; break;
    // For a type without a menu the icons and menu shown so far stay in place.
    default: return;
    }
    HIMAGELIST images = ImageList_LoadImageA(dlgctl::ControlResources(), MAKEINTRESOURCE(IDB_FIELD_TYPE_ICONS), kTypeIconWidth, 0,
                                             0, IMAGE_BITMAP, LR_LOADMAP3DCOLORS);
    HMENU loaded = ::LoadMenuA(dlgctl::ControlResources(), MAKEINTRESOURCE(menuId));
    if (images) ImageList_SetBkColor(images, ::GetSysColor(COLOR_WINDOW));
    // A menu resource loads as a bar, and the pop-up with the names is its first entry.
    // SetIconMenu copies what it needs, so both resources can be freed right after it.
    if (images && loaded) SetIconMenu(images, ::GetSubMenu(loaded, 0), TypeOffset(type));
    if (loaded) ::DestroyMenu(loaded);
    if (images) ImageList_Destroy(images);
}

void AIconCtrl::OnIconChosen(UINT command) {
    if (command < 1 || command > static_cast<UINT>(kLastIconCommand) || !m_pIconMenu) return;
    // Ids count from 1 and images from the menu's base: id 3 with base 10 is image 12. The stored
    // index is absolute, for typed lists too.
    const int image = static_cast<int>(command) - 1 + m_pIconMenu->m_nImageBase;
    bool any = false;
    for (int i = GetNextSelected(-1); i >= 0; i = GetNextSelected(i)) {
        SetItemImage(i, image);
        any = true;
    }
    // With nothing selected the buddy keeps the icon just chosen: it is the
    // one the next item added takes.
    if (m_pBuddy && any) m_pBuddy->SelectFromIcons();
}

void AIconCtrl::FitColumnTo(int index) {
    char text[260] = {};
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    if (!GetItem(&item)) return;
    int width = text[0] ? static_cast<int>(::SendMessageA(m_hWnd, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text))) : 0;
    HIMAGELIST small = GetImageList(LVSIL_SMALL);
    if (item.iImage >= 0 && small) width += ImageWidth(small) + 2;
    // This only ever widens the column. A text 80 pixels wide with a 29 pixel image needs 111: a
    // column of 100 grows to 111, one of 150 stays. Shrinking is left to the delete messages in
    // WindowProc.
    if (width > GetColumnWidth(0)) SetColumnWidth(0, width);
}

void AIconCtrl::TrackIconMenu(POINT client) {
    if (!m_pIconMenu || !m_pIconMenu->m_hMenu) return;
    const int image = GetSelectedImage();
    // GetSelectedImage has already taken off the type offset in a typed list, so only an untyped
    // one subtracts the base here. Untyped image 6 with base 4 checks item 3; 0 means that nothing
    // is checked.
    const int base = m_bTypedIcons ? 0 : m_pIconMenu->m_nImageBase;
    const UINT checked = image >= 0 ? static_cast<UINT>(image - base + 1) : 0;
    if (checked) m_pIconMenu->CheckMenuItem(checked, MF_BYCOMMAND | MF_CHECKED);
    POINT screen = client;
    ::ClientToScreen(m_hWnd, &screen);
    ::TrackPopupMenu(m_pIconMenu->m_hMenu, TPM_RIGHTALIGN, screen.x, screen.y, 0, m_hWnd, nullptr);
    // The menu object is kept for the next row, so its check mark must go once the pop-up closes.
    // The choice itself comes separately, as a WM_COMMAND to this window.
    if (checked) m_pIconMenu->CheckMenuItem(checked, MF_BYCOMMAND | MF_UNCHECKED);
}

BOOL AIconCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (message == WM_NOTIFY && change && change->hdr.hwndFrom == m_hWnd &&
        change->hdr.code == static_cast<UINT>(LVN_ITEMCHANGED)) {
        // A newly selected row brings in its own type's menu. This precedes the combo update,
        // which has to work with the new entries.
        if ((change->uNewState & LVIS_SELECTED) && m_bTypedIcons && change->iItem >= 0)
            ShowTypeIcons(static_cast<uint32_t>(GetItemData(change->iItem)));
        // Runs for deselected rows as well, since they too change which icon the selection shares.
        // Returning FALSE lets the parent receive the notification.
        if (m_pBuddy) m_pBuddy->SelectFromIcons();
        return FALSE;
    }
    return AListCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT AIconCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // A high word of 0 marks a menu command, as opposed to a control's notification. Id 0 is
        // taken here too, but OnIconChosen ignores it.
        if (HIWORD(wParam) == 0 && LOWORD(wParam) <= kLastIconCommand) {
            OnIconChosen(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // The list view handles the click first, so the row is already selected when the menu
        // looks up the icon to check.
        const LRESULT result = AListCtrl::WindowProc(message, wParam, lParam);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The move is queued, not handled here; a message loop picks it up later. A click at (5,
        // 5) queues a move to (15, 15).
        if (message == WM_LBUTTONDOWN) ::PostMessageA(m_hWnd, WM_MOUSEMOVE, wParam, MAKELPARAM(at.x + 10, at.y + 10));
        LVHITTESTINFO hit{};
        hit.pt = at;
        const LRESULT item = ::SendMessageA(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        const bool onIcon = item >= 0 && (hit.flags & LVHT_ONITEMICON);
        const bool onItem = item >= 0 && (hit.flags & LVHT_ONITEM);
        // The left button opens the menu only on the icon, so a click on the label just selects;
        // the right button opens it anywhere on the item.
        if (m_pIconMenu && (message == WM_LBUTTONDOWN ? onIcon : onItem)) TrackIconMenu(at);
        return result;
    }
    case LVM_INSERTITEMA: {
        const LRESULT index = AListCtrl::WindowProc(message, wParam, lParam);
        // The row must exist before its text and image can be measured.
        if (index >= 0) FitColumnTo(static_cast<int>(index));
        return index;
    }
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS: {
        const LRESULT result = AListCtrl::WindowProc(message, wParam, lParam);
        // The widest row may be gone, and FitColumnTo never narrows, so the column is measured
        // afresh.
        SetColumnWidth(0, LVSCW_AUTOSIZE);
        return result;
    }
    default: break;
    }
    return AListCtrl::WindowProc(message, wParam, lParam);
}

// ---- AIconBuddyCombo

AIconBuddyCombo::~AIconBuddyCombo() {
    if (m_hImages) ImageList_Destroy(m_hImages);
}

void AIconBuddyCombo::Fill(const std::vector<std::string>& texts, HIMAGELIST images) {
    if (m_hImages) ImageList_Destroy(m_hImages);
    m_hImages = images ? ImageList_Duplicate(images) : nullptr;
    m_strings = texts;
    // Without a window the texts and images are still stored, but no entries are made.
    if (!m_hWnd) return;
    ::SendMessageA(m_hWnd, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(m_hWnd, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty()) continue;
        const LRESULT at = ::SendMessageA(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i].c_str()));
        // The data is the menu's command id, not the entry's position: with texts A, empty, C the
        // entries carry 1 and 3. The selection change can therefore pass it straight to
        // OnIconChosen.
        if (at >= 0) ::SendMessageA(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
    }
    ::SendMessageA(m_hWnd, WM_SETREDRAW, TRUE, 0);
    if (::IsWindowVisible(m_hWnd)) ::InvalidateRect(m_hWnd, nullptr, TRUE);
    SelectFromIcons();
}

void AIconBuddyCombo::SelectFromIcons() {
    if (!m_hWnd) return;
    LPARAM data = 0;
    if (m_pIconCtrl && m_pIconCtrl->m_hWnd) {
        const int base = m_pIconCtrl->m_pIconMenu && !m_pIconCtrl->m_bTypedIcons ? m_pIconCtrl->m_pIconMenu->m_nImageBase : 0;
        // -2 means no selected row seen yet, -1 that the images differ.
        int shared = -2;
        for (int i = m_pIconCtrl->GetNextSelected(-1); i >= 0; i = m_pIconCtrl->GetNextSelected(i)) {
            const int image = m_pIconCtrl->GetItemImage(i);
            shared = shared == -2 || shared == image ? image : -1;
            if (shared == -1) break;
        }
        // Two rows with image 12 and base 10 give 3, the data Fill attached to that icon. Images
        // 12 and 13 give -1.
        data = shared == -2 ? 0 : shared < 0 ? -1 : shared - base + 1;
    }
    SelectItemData(data);
}

BOOL AIconBuddyCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && reinterpret_cast<HWND>(lParam) == m_hWnd) {
        const LRESULT data = GetSelItemData();
        // OnIconChosen calls back into SelectFromIcons, but this can't loop: a selection set by
        // CB_SETCURSEL sends no CBN_SELCHANGE.
        if (m_pIconCtrl && data > 0) m_pIconCtrl->OnIconChosen(static_cast<UINT>(data));
        return TRUE;
    }
    return AComboBox::OnChildNotify(message, wParam, lParam, result);
}
