/*
 * Paints single rows of owner-drawn list boxes from the DRAWITEMSTRUCT passed in. The painters
 * fetch the row's text from the list, and those with selection colours fill the row through
 * FillItem, draw, then hand the saved colours back with Restore. The folder painter also reads
 * depths from the item data to choose the indent and the picture. Bitmaps, brushes and fonts are
 * made for each row and deleted before the painter returns.
 */
#include "file_list_painters.h"

#include <cstring>
#include <string>

#include "prop_atoms.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "util_misc.h"

namespace {

constexpr int kFolderCell = 16;
constexpr COLORREF kFolderTransparent = RGB(0, 0, 255);

bool Paints(const DRAWITEMSTRUCT* item) {
    // An item number of -1 is what an empty list sends when only its focus is to be drawn; there
    // is no text to fetch then.
    return item && item->itemID != static_cast<UINT>(-1) && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;
}

// The list may report a length greater than the real one, so the text is cut at its first null. A
// failed query gives an empty string.
std::string ItemText(HWND list, UINT row) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, row, 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Item data 0x00030002 means depth 3. A failed query counts as depth 0.
int DepthOf(HWND list, int row) {
    const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    return data == LB_ERR ? 0 : static_cast<int>((static_cast<uintptr_t>(data) >> 16) & 0xFFFF);
}

struct Colours {
    COLORREF text, back;
};

// Selection colours (or the window's), the rectangle filled with the background.
Colours FillItem(const DRAWITEMSTRUCT* item) {
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
    // SetTextColor and SetBkColor return the previous colours, so this result is what Restore
    // needs later.
    return {SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)),
            SetBkColor(item->hDC, back)};
}

void Restore(HDC dc, const Colours& old) {
    SetTextColor(dc, old.text);
    SetBkColor(dc, old.back);
}

HBITMAP FolderStrip() {
    HMODULE library = LoadLibraryA("COMDLG32.DLL");
    if (!library) return nullptr;
    HBITMAP strip = LoadBitmapA(library, MAKEINTRESOURCE(kFolderStripBitmap));
    // The loaded bitmap is a separate GDI object that outlives the library; the caller must delete
    // it.
    FreeLibrary(library);
    return strip;
}

}  // namespace

int DlgFolderIndent(int depth) { return depth >= 1 ? depth * 6 - 6 : 0; }

int DlgFolderCellX(HWND list, int row) {
    // A list without the property reads as 0, so row 0 then counts as the current folder.
    const auto current = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(list, app::PropName(0))));
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The last row has no successor and takes depth 0 for it, so it can show as open only by being
    // the current folder.
    const int next = row + 1 < count ? DepthOf(list, row + 1) : 0;
    return row == current || next > DepthOf(list, row) ? kFolderCell : 2 * kFolderCell;
}

void DlgDrawFolderItem(HWND, const DRAWITEMSTRUCT* item) {
    if (!Paints(item)) return;
    const Colours old = FillItem(item);
    const int row = static_cast<int>(item->itemID);
    const int indent = DlgFolderIndent(DepthOf(item->hwndItem, row));
    const RECT& r = item->rcItem;
    // Without the strip the row still gets its text. In a row 20 high the picture starts 2 pixels
    // down.
    if (HBITMAP strip = FolderStrip()) {
        app::DrawTransparentBitmap(item->hDC, strip, r.left + 3 + indent, r.top + (r.bottom - r.top - kFolderCell) / 2,
                                   kFolderCell, kFolderCell, kFolderTransparent, DlgFolderCellX(item->hwndItem, row), 0,
                                   kFolderCell, kFolderCell);
        DeleteObject(strip);
    }
    const std::string text = ItemText(item->hwndItem, item->itemID);
    // The 19 is the 3 pixel margin plus the 16 pixel picture, so the text follows the picture at
    // any indent.
    TextOutA(item->hDC, r.left + 19 + indent, r.top, text.c_str(), static_cast<int>(text.size()));
    Restore(item->hDC, old);
}

void FldDrawGrayListItem(HWND window, const DRAWITEMSTRUCT* item, bool italic) {
    if (!item) return;
    const std::string text = ItemText(item->hwndItem, item->itemID);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(item->hDC, font) : nullptr;
    HFONT slanted = nullptr;
    LOGFONTA lf{};
    // The slanted font is a copy of the window's own with only the italic flag changed; if it
    // can't be made, the upright one stays selected.
    if (italic && font && GetObjectA(font, sizeof lf, &lf)) {
        lf.lfItalic = TRUE;
        slanted = CreateFontIndirectA(&lf);
        if (slanted) SelectObject(item->hDC, slanted);
    }
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    app::DrawGrayText(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW), text.c_str(),
                      static_cast<int>(text.size()), item->rcItem);
    // The old font goes back first, because a font must not be deleted while it is selected.
    if (old) SelectObject(item->hDC, old);
    if (slanted) DeleteObject(slanted);
}

void DlgDrawGrayItem(HWND dialog, const DRAWITEMSTRUCT* item) {
    if (!Paints(item)) return;
    // The list is found through the dialog and the control number, not through hwndItem as in the
    // folder painter.
    const std::string text = ItemText(GetDlgItem(dialog, static_cast<int>(item->CtlID)), item->itemID);
    app::DrawGrayText(item->hDC, GetSysColor(COLOR_WINDOW), text.c_str(), static_cast<int>(text.size()), item->rcItem);
}

void DlgDrawPlainItem(HWND dialog, const DRAWITEMSTRUCT* item) {
    if (!Paints(item)) return;
    const Colours old = FillItem(item);
    const std::string text = ItemText(GetDlgItem(dialog, static_cast<int>(item->CtlID)), item->itemID);
    TextOutA(item->hDC, item->rcItem.left + 3, item->rcItem.top, text.c_str(), static_cast<int>(text.size()));
    Restore(item->hDC, old);
}
