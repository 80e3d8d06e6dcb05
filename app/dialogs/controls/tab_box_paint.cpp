// Painting the tab row: face, white edge lines, the end and joint bitmaps,
// the texts, the focus rectangle and the arrow separator.
#include <algorithm>
#include <cstring>

#include "auto_repeat_button.h"
#include "control_drawing.h"
#include "platform/win_gdi.h"
#include "tab_box_internal.h"
#include "util_misc.h"

using namespace tabbox;

namespace {

const COLORREF kTransparent = RGB(192, 192, 192);

// Draws `bitmap` in `r` aligned left (`alignRight` false) or right and
// centred vertically, filling the covered part with the face first.
void DrawPiece(HDC dc, HBITMAP bitmap, RECT r, bool alignRight, HBRUSH face) {
    const SIZE size = BitmapSize(bitmap);
    // A bitmap measuring 0 in either direction is skipped; the tab then shows just its edge lines
    // and text.
    if (!size.cx || !size.cy) return;
    const int x = alignRight ? r.right - size.cx : r.left;
    const int y = r.top + ((r.bottom - r.top) - size.cy) / 2;
    RECT covered{x, y, x + size.cx, y + size.cy};
    // The bitmap lets the ground show through its transparent colour, so the edge lines drawn
    // earlier must be wiped from under it first.
    FillRect(dc, &covered, face);
    app::DrawTransparentBitmap(dc, bitmap, x, y, size.cx, size.cy, kTransparent, 0, 0, size.cx, size.cy);
}

}  // namespace

// Repaints the row in two passes from the first visible tab: the edge lines, then the end and
// joint bitmaps with the texts, because the bitmaps cover the line ends. Both passes start at
// minus the scroll offset, so an offset of 12 puts the first tab's left edge at x = -12.
void TabBoxPaint(HWND w) {
    RECT update{};
    if (!GetUpdateRect(w, &update, FALSE)) {
        ValidateRect(w, nullptr);
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client{};
    GetClientRect(w, &client);
    COLORREF faceColour = GetSysColor(COLOR_BTNFACE);
    // The edge lines are white and would vanish on a white face, so grey replaces it; a black face
    // gets white text.
    if (faceColour == RGB(255, 255, 255)) faceColour = RGB(192, 192, 192);
    const COLORREF textColour = faceColour == RGB(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    const bool focused = IsWindowEnabled(w) && GetFocus() == w;
    HBRUSH face = CreateSolidBrush(faceColour);
    HGDIOBJ oldBrush = SelectObject(dc, face);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    HBITMAP pieces[kJoint + 1];
    for (int p = 0; p <= kJoint; ++p) pieces[p] = LoadPiece(w, static_cast<Piece>(p));
    const int bw = BitmapSize(pieces[kJoint]).cx;
    const int half = bw / 2;

    RECT fill = ps.rcPaint;
    InflateRect(&fill, 1, 2);
    FillRect(dc, &fill, face);

    const int row = Word(w, kRowHeight);
    // How far a frame pushes the row down. With a row height of 20 the base line lies at y = 18
    // without a frame and at y = 20 with one.
    int m = 0;
    if (Style(w) & TBXS_FRAMED) {
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        dlgctl::PenLine(dc, shadow, client.right - 1, row - 1, client.right - 1, 0);
        dlgctl::PenLine(dc, shadow, client.right - 1, 0, 0, 0);
        dlgctl::PenLine(dc, shadow, 0, 0, 0, row - 1);
        m = 2;
    }

    const int n = Count(w), first = Word(w, kFirstTab), current = Word(w, kCurrentTab);
    const int right = std::min<int>(client.right, ps.rcPaint.right);
    const COLORREF white = RGB(255, 255, 255);
    int x = -Word(w, kScrollOffset);
    int end = x;
    for (int i = std::max(first, 0); first >= 0 && i < n && x <= right; ++i) {
        const int width = Item(w, i)->width;
        if (i == current) {
            // The current tab gets no base line, and its top line sits one pixel higher than its
            // neighbours', so it seems to open onto what lies below. The lines stop `half` short
            // of both ends, where the bitmaps go.
            dlgctl::PenLine(dc, white, x + half, m + 1, x + width - half, m + 1);
        } else {
            dlgctl::PenLine(dc, white, x + half, row + m - 2, x + width - half, row + m - 2);
            dlgctl::PenLine(dc, white, x + half, m + 2, x + width - half, m + 2);
        }
        x += width;
        end = x;
    }
    // Carries the base line on from the last tab drawn to the right edge.
    dlgctl::PenLine(dc, white, end, row + m - 2, client.right, row + m - 2);

    SetTextColor(dc, textColour);
    x = -Word(w, kScrollOffset);
    for (int i = std::max(first, 0); first >= 0 && i < n && x <= right; ++i) {
        const TabBoxItem* item = Item(w, i);
        const int width = item->width;
        const bool selected = i == current;
        RECT r{x, m, x + width, row + m};
        if (i == 0) {
            DrawPiece(dc, pieces[selected ? kFirstSelected : kFirst], r, false, face);
        }
        if (i == n - 1) {
            RECT last = r;
            if (n == 1) last.right += half;
            DrawPiece(dc, pieces[selected ? kLastSelected : kLast], last, true, face);
        } else {
            const bool nextSelected = i + 1 == current;
            const Piece joint = nextSelected ? kJointBeforeSelected : selected ? kJointAfterSelected : kJoint;
            const int jointWidth = BitmapSize(pieces[joint]).cx;
            // Centres the joint on the border between two tabs: 9 pixels wide at a border of 100,
            // it runs from 96 to 105.
            RECT j{x + width - jointWidth / 2, m, x + width - jointWidth / 2 + jointWidth, row + m};
            DrawPiece(dc, pieces[joint], j, false, face);
        }
        char text[TABBOX_MAX_TEXT + 2] = {};
        const LRESULT length = CallBase(w, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // LB_GETTEXT writes the text and its ending zero without knowing the buffer's size, so the
        // length is tested first; an error or a longer text leaves the string empty.
        if (length > 0 && length <= TABBOX_MAX_TEXT)
            CallBase(w, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        RECT t{x + bw, m, x + width - 2 * bw, row + m};
        if (i == 0) OffsetRect(&t, 3, 0);
        if (i == n - 1) OffsetRect(&t, -1, 0);
        OffsetRect(&t, 0, selected ? -1 : 1);
        SetTextColor(dc, (item->flags & kTabDisabled) ? GetSysColor(COLOR_GRAYTEXT) : textColour);
        DrawTextA(dc, text, -1, &t, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER);
        if (selected && focused) {
            RECT f{t.left + 3 - half, t.top + 3, t.right + half + bw, t.bottom - 2};
            if (i != 0) f.right -= 3;
            DrawFocusRect(dc, &f);
        }
        x += width;
    }
    if (Button(w)) dlgctl::PenLine(dc, GetSysColor(COLOR_BTNSHADOW), client.right - row, 1, client.right - row, row);

    for (HBITMAP piece : pieces)
        if (piece) DeleteObject(piece);
    if (oldFont) SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    // A brush still selected into the DC cannot be deleted, so the old one goes back before
    // DeleteObject.
    SelectObject(dc, oldBrush);
    DeleteObject(face);
    EndPaint(w, &ps);
}
