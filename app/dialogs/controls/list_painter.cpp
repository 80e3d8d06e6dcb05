// The owner-draw painter of the dialogs' list boxes, combo boxes and list
// views: selection colours, italics for pseudo-table fields, list-view
// images, grey text for disabled items and the focus rectangle.
#include <cstring>
#include <new>
#include <vector>

#include "list_controls.h"
#include "message_box.h"
#include "platform/win_gdi.h"
#include "platform/win_text_tabs.h"
#include "platform/win_listview.h"
#include "util_misc.h"

namespace {

// The table number is the high word of the low 32 bits: item data 0x7FFE0003 gives table 0x7FFE, a
// pseudo-table field, while 0x00050003 gives table 5 and is drawn upright.
bool IsPseudoTableField(ULONG_PTR data) {
    const auto table = static_cast<unsigned>((data >> 16) & 0xFFFF);
    return table == FIELD_TABLE_CALCULATED || table == FIELD_TABLE_VARIABLE || table == FIELD_TABLE_PLACED_CALC;
}

// An italic copy of the font selected into `dc`, from its metrics.
HFONT ItalicOf(HDC dc) {
    // The metrics describe whatever font is selected at the time of the call, so the dialog's font
    // has to be in the DC first. The caller owns the returned font and deletes it.
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    LOGFONTA lf{};
    lf.lfHeight = tm.tmHeight;
    lf.lfWeight = tm.tmWeight;
    lf.lfUnderline = tm.tmUnderlined;
    lf.lfStrikeOut = tm.tmStruckOut;
    lf.lfCharSet = tm.tmCharSet;
    lf.lfPitchAndFamily = tm.tmPitchAndFamily;
    lf.lfItalic = TRUE;
    GetTextFaceA(dc, sizeof lf.lfFaceName, lf.lfFaceName);
    return CreateFontIndirectA(&lf);
}

// Sizes the buffer from the item's own text length plus the terminator for list and combo boxes.
// List views get a fixed size instead, one byte above the limit given to LVM_GETITEM.
size_t BufferSize(const DRAWITEMSTRUCT* item) {
    switch (item->CtlType) {
    case ODT_LISTBOX: return static_cast<size_t>(SendMessageA(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0)) + 1;
    case ODT_COMBOBOX: return static_cast<size_t>(SendMessageA(item->hwndItem, CB_GETLBTEXTLEN, item->itemID, 0)) + 1;
    default: return LISTVIEW_ITEM_TEXT_MAX + 1;
    }
}

// Each image drawn moves the left edge of `remaining`, which is the caller's rectangle, so the
// text that follows starts to the right of the images.
void DrawListViewImages(const DRAWITEMSTRUCT* item, const LVITEMA& lv, COLORREF background, RECT& remaining) {
    const UINT style = (item->itemState & (ODS_DISABLED | ODS_SELECTED)) ? ILD_BLEND25 : ILD_NORMAL;
    for (WPARAM which : {static_cast<WPARAM>(LVSIL_SMALL), static_cast<WPARAM>(LVSIL_STATE)}) {
        auto list = reinterpret_cast<HIMAGELIST>(SendMessageA(item->hwndItem, LVM_GETIMAGELIST, which, 0));
        if (!list) continue;
        IMAGEINFO info{};
        if (!ImageList_GetImageInfo(list, lv.iImage, &info)) continue;
        const int width = info.rcImage.right - info.rcImage.left;
        const int height = info.rcImage.bottom - info.rcImage.top;
        ImageList_SetBkColor(list, background);
        // Centres the image in the row: top 20, bottom 40 and height 16 give y = (60 - 16) / 2 =
        // 22.
        const int y = (item->rcItem.top + item->rcItem.bottom - height) / 2;
        ImageList_Draw(list, lv.iImage, item->hDC, remaining.left, y, style);
        // One pixel of gap follows each image: a 16 pixel image drawn at 2 leaves 19 as the next
        // left edge.
        remaining.left += width + 1;
    }
}

}  // namespace

void DlgDrawListItem(HWND window, const DRAWITEMSTRUCT* item) {
    // An item ID of -1 means there is no item to draw, as in an empty list.
    if (!item || item->itemID == static_cast<UINT>(-1)) return;
    HDC dc = item->hDC;
    // A pure focus change only toggles the rectangle. DrawFocusRect works by XOR, so the same call
    // that draws it removes it the next time.
    if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        if (item->itemAction & ODA_FOCUS) DrawFocusRect(dc, &item->rcItem);
        return;
    }
    // The buffer comes before any change to the DC, so the early return on failed allocation has
    // nothing to restore.
    std::vector<char> text;
    try {
        text.assign(BufferSize(item), '\0');
    } catch (const std::bad_alloc&) {
        app::FatalMessageBox(3);
        return;
    }
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    // `restore` keeps the first font taken out of the DC. When the window has no font of its own,
    // the italic selection below fills it in instead.
    HGDIOBJ restore = font ? SelectObject(dc, font) : nullptr;
    HFONT italic = nullptr;
    if (IsPseudoTableField(item->itemData)) {
        italic = ItalicOf(dc);
        if (italic) {
            HGDIOBJ previous = SelectObject(dc, italic);
            if (!restore) restore = previous;
        }
    }
    const bool selected = item->itemState & ODS_SELECTED;
    const bool disabled = item->itemState & ODS_DISABLED;
    const COLORREF background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF oldBack = SetBkColor(dc, background);
    const COLORREF oldText = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    if (!disabled) {
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &item->rcItem, brush);
        DeleteObject(brush);
    }
    RECT remaining = item->rcItem;
    switch (item->CtlType) {
    case ODT_LISTBOX:
        SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text.data()));
        break;
    case ODT_COMBOBOX:
        SendMessageA(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(text.data()));
        break;
    case ODT_LISTVIEW: {
        LVITEMA lv{};
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
        lv.iItem = static_cast<int>(item->itemID);
        lv.pszText = text.data();
        // One less than the buffer holds, so the last byte stays free for the terminator set
        // below.
        lv.cchTextMax = LISTVIEW_ITEM_TEXT_MAX;
        lv.stateMask = static_cast<UINT>(-1);
        SendMessageA(item->hwndItem, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
        DrawListViewImages(item, lv, background, remaining);
        break;
    }
    default: break;
    }
    text.back() = '\0';
    const int length = static_cast<int>(std::strlen(text.data()));
    if (disabled) app::DrawGrayText(dc, GetSysColor(COLOR_WINDOW), text.data(), length, remaining);
    else TabbedTextOutA(dc, remaining.left, remaining.top, text.data(), length, 0, nullptr, remaining.left);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &item->rcItem);
    // The original font goes back before the italic one is deleted, because a font still selected
    // into a DC must not be deleted.
    if (restore) SelectObject(dc, restore);
    if (italic) DeleteObject(italic);
}
