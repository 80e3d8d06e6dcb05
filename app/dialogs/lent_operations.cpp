/*
 * Turns clock times into minute counts, boils a walk over field references down to one table
 * number, and serves several dialog controls. Most routines stand alone; where they join, a combo
 * entry's replaced data block goes back through the common free routine, and drawing a line sample
 * first asks for its width in pixels. The one value kept here between calls is the collector's
 * static number, so a caller has to set it back to 0 before another walk. Null pointers and
 * out-of-range entries mostly answer 0.
 */
#include "lent_operations.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "message_box.h"
#include "platform/win_gdi.h"
#include "platform/win_system.h"
#include "prop_atoms.h"
#include "qengine_sql.h"
#include "vlmrexpr.h"

namespace {

constexpr int32_t kMinutesPerDay = 1440;
constexpr int32_t kHundredthsPerMinute = 6000;
constexpr int32_t kLayoutUnitsPerInch = 23040;
constexpr int kLowMemoryMessage = 3;
constexpr unsigned char kMarkTwo = 255;
constexpr unsigned char kMarkOne = 254;

}  // namespace

int32_t FmtMinutesSerial(const SYSTEMTIME& m) {
    const auto day = static_cast<int32_t>(toDate(m.wYear, m.wMonth, m.wDay));
    const auto time = static_cast<int32_t>(toTime(m.wHour, m.wMinute, m.wSecond, m.wMilliseconds / 10));
    // Integer division drops the seconds: day serial 2 at 01:30:59 has a time of 545900
    // hundredths, which gives 90 minutes, so the result is 2 * 1440 + 90 = 2970.
    return day * kMinutesPerDay + time / kHundredthsPerMinute;
}

int32_t FmtNowSerial() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return FmtMinutesSerial(now);
}

int32_t& FldRefCollector() {
    static int32_t collector = 0;
    return collector;
}

int FldRefCollectTable(uint8_t* reference, void*) {
    if (!reference) return 0;
    uint32_t id = 0;
    // The id starts one byte into the reference, so it is copied out rather than read through a
    // possibly misaligned pointer. Its upper 16 bits are the table: 0x00050003 gives table 5.
    std::memcpy(&id, reference + 1, 4);
    const auto table = static_cast<int32_t>(id >> 16);
    int32_t& collector = FldRefCollector();
    // Tables 5, 5, 7 take the collector through 5, 5 and -1. Once it is -1 neither branch applies,
    // so the mixed result sticks; a table number is at most 65535 and cannot be mistaken for it.
    if (collector == 0) collector = table;
    else if (collector > 0 && collector != table) collector = -1;
    return 0;
}

void ConnComboItemFree(LPARAM data) {
    // CB_GETITEMDATA answers CB_ERR when it fails, and 0 stands for an entry without a block;
    // neither may reach free.
    if (data != 0 && data != CB_ERR) std::free(reinterpret_cast<ConnComboItem*>(data));
}

int ConnComboAddEntry(HWND combo, const EngineConnectionRecord* connection) {
    if (!connection || !connection->name[0]) return -1;
    // The length is bounded because a name that fills the limit may have no terminator within it;
    // the copy gives the messages below a terminated text.
    const std::string text(connection->name, strnlen(connection->name, kConnComboTextMax));
    auto at = static_cast<int>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(text.c_str())));
    if (at < 0)
        at = static_cast<int>(SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str())));
    if (at < 0) {
        app::FatalMessageBox(kLowMemoryMessage);
        return at;
    }
    auto* item = static_cast<ConnComboItem*>(std::malloc(sizeof(ConnComboItem)));
    if (!item) {
        app::FatalMessageBox(kLowMemoryMessage);
        return -1;
    }
    // Just the address is kept, so the connection record must outlive the combo entry.
    item->connection = const_cast<EngineConnectionRecord*>(connection);
    item->typePlusOne = connection->typeIndex + 1;
    // The block an earlier entry of the same text carried is replaced: its
    // owner never sees it again, so it goes here.
    ConnComboItemFree(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(item));
    return at;
}

int DlgListItemCheckState(HWND dialog, int listId) {
    if (!dialog) return 0;
    HWND list = GetDlgItem(dialog, listId);
    if (!list) return 0;
    const auto index = reinterpret_cast<intptr_t>(GetPropA(list, app::PropName(1)));
    if (index < 0) return 0;
    char text[132] = {};
    const bool box = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) >= 0 &&
                     SendMessageA(list, LB_GETCOUNT, 0, 0) > index;
    if (!box) return 0;
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // LB_GETTEXT takes no buffer size, so the length is checked first; at most 131 characters plus
    // the terminator fit in the 132 bytes.
    if (length <= 0 || length >= static_cast<LRESULT>(sizeof text)) return 0;  // an empty text has no mark
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    // Where char is signed, character 255 would read as -1 and match neither mark, hence the
    // unsigned cast.
    const auto last = static_cast<unsigned char>(text[length - 1]);
    return last == kMarkTwo ? 2 : last == kMarkOne ? 1 : 0;
}

int DocPasswordMatches(const DocumentRecord* doc, const uint8_t* stored) {
    if (!doc || !stored) return 0;
    const uint8_t length = stored[0];
    // Checking the length against the document's own array keeps memcmp within it; unequal lengths
    // fail before any byte is compared.
    if (length != doc->passwordLength || length > sizeof doc->password) return 0;
    return std::memcmp(doc->password, stored + 1, length) == 0 ? 1 : 0;
}

int LineWidthPixels(int entry, int dpi) {
    if (entry < 0 || entry >= kLineWidthCount) return 0;
    // MulDiv rounds to nearest: at 96 dpi entry 4 gives 960 * 96 / 23040 = 4 pixels, while entry 0
    // (76) comes to about 0.3 and gives 0.
    return MulDiv(kLineWidths[entry], dpi, kLayoutUnitsPerInch);
}

int LineWidthItemSize(HWND dialog, MEASUREITEMSTRUCT* item) {
    if (!item) return 0;
    RECT client{};
    GetClientRect(GetDlgItem(dialog, static_cast<int>(item->CtlID)), &client);
    item->itemWidth = static_cast<UINT>(client.right - client.left);
    item->itemHeight = static_cast<UINT>(client.bottom - client.top);
    return static_cast<int>(item->itemWidth);
}

int LineWidthItemMeasure(HWND dialog, MEASUREITEMSTRUCT* item) { return LineWidthItemSize(dialog, item); }

void LineWidthItemDraw(HWND, const DRAWITEMSTRUCT* item) {
    if (!item || !item->hDC) return;
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    const int saved = SaveDC(dc);
    if (item->itemAction == ODA_DRAWENTIRE && (item->itemState & ODS_DISABLED)) {
        HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        // Rectangle leaves out its right and bottom coordinates, so the two lines that follow run
        // just outside the box and look like a shadow.
        Rectangle(dc, r.left, r.top, r.right - 2, r.bottom - 2);
        MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
        LineTo(dc, r.right - 1, r.bottom - 2);
        LineTo(dc, r.left + 1, r.bottom - 2);
        SelectObject(dc, old);
        DeleteObject(pen);
    } else if (item->itemAction == ODA_DRAWENTIRE || item->itemAction == ODA_FOCUS) {
        const int n = static_cast<int>(reinterpret_cast<intptr_t>(GetPropA(item->hwndItem, app::PropName(0))));
        const bool lit = (item->itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
        const COLORREF back = GetSysColor(lit ? COLOR_HIGHLIGHT : COLOR_MENU);
        const COLORREF fore = GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        HBRUSH brush = CreateSolidBrush(back);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        SetBkColor(dc, back);
        SetTextColor(dc, fore);
        const int middle = (r.left + r.right) / 2;
        char label[21] = {};
        app::UtilLoadString(kLineWidthFirstString + n, label, sizeof label);
        RECT text{middle, r.top, r.right, r.bottom};
        DrawTextA(dc, label, -1, &text, DT_SINGLELINE | DT_VCENTER);
        const int width = LineWidthPixels(n, GetDeviceCaps(dc, LOGPIXELSY));
        // A pen of width 0 would still draw one pixel, so a sample that rounds to 0 gets no line
        // at all.
        if (width > 0) {
            HPEN pen = CreatePen(PS_SOLID, width, fore);
            HGDIOBJ old = SelectObject(dc, pen);
            // The clip keeps the round ends of a thick pen out of the label's half; RestoreDC
            // lifts it again.
            IntersectClipRect(dc, r.left, r.top, middle - 1, r.bottom);
            const int y = (r.top + r.bottom) / 2;
            MoveToEx(dc, r.left, y, nullptr);
            LineTo(dc, middle - 1, y);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
    RestoreDC(dc, saved);
}
