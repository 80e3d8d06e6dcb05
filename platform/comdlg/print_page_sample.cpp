// The sample page of the page set-up dialog. The sample control is resized
// to the paper's proportions inside the room the template gives it, its
// shadow strips follow it, and its painting goes through the page-paint
// hook part by part.
#include <algorithm>
#include <cmath>
#include <map>

#include "COMDLG_ids.h"
#include "print_page_sample.h"

namespace platform::comdlg {
namespace {

// Turns a dialog control into a scaled picture of a sheet of paper. AttachSamplePage subclasses
// the control and records a Sample for it in the map behind Samples(); RefreshSamplePage then fits
// the control and its two shadow strips into the recorded room. Each WM_PAINT reaches SampleProc,
// which finds the Sample by window and goes through Paint to PaintContents, where the sheet's
// lengths become pixels and the hook may take over single parts. Attaching must come first, since
// a refresh without a map entry does nothing, and the entry goes away with the control's
// WM_NCDESTROY.
struct Sample {
    HWND dialog = nullptr;
    const SampleSheet* sheet = nullptr;
    WNDPROC original = nullptr;
    RECT room{};    // dialog client coordinates the page may take
    int shadow = 4;  // thickness of the shadow strips
};

// Keyed by the sample control, not the dialog, because SampleProc is handed only the control. Map
// nodes don't move on insertion, so a pointer to an entry holds until that entry is erased.
std::map<HWND, Sample>& Samples() {
    static std::map<HWND, Sample> samples;
    return samples;
}

// A template without the sample control gives a null key here. AttachSamplePage never stores one,
// so the lookup fails and the result is nullptr.
Sample* SampleOfDialog(HWND dialog) {
    HWND control = GetDlgItem(dialog, IDC_PAGE_SAMPLE);
    auto found = Samples().find(control);
    return found == Samples().end() ? nullptr : &found->second;
}

RECT RectInDialog(HWND dialog, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // The RECT is passed as two POINTs, top left and bottom right, which takes both corners from
    // screen to client coordinates in one call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Codes 24 to 26 lie between the two ranges and count as paper: 23 and 27 are envelopes here, 24
// is not.
bool IsEnvelope(WORD code) { return (code >= 19 && code <= 23) || (code >= 27 && code <= 38); }

// A length of the sheet in sample pixels.
LONG Scale(LONG value, LONG sheetLength, LONG pixels) {
    // A sheet without a size would divide by zero; with 0 the margins fall on the page's edge
    // instead.
    if (sheetLength <= 0) return 0;
    // The product is formed in double so that it can't overflow a LONG. A margin of 1000 on a
    // sheet 8500 wide, shown 85 pixels wide, gives 10.
    return static_cast<LONG>(std::lround(static_cast<double>(value) * pixels / sheetLength));
}

// Margins of the sheet as a rectangle of the sample's client area.
RECT InsideMargins(const SampleSheet& s, const RECT& client, const RECT& margins) {
    // Relies on a client rectangle that starts at 0,0, so right and bottom are also its width and
    // height. The right and bottom margins are measured inwards from there: 10 pixels on a page 85
    // wide put the right edge at 75.
    return RECT{Scale(margins.left, s.paper.x, client.right), Scale(margins.top, s.paper.y, client.bottom),
                client.right - Scale(margins.right, s.paper.x, client.right),
                client.bottom - Scale(margins.bottom, s.paper.y, client.bottom)};
}

void DottedLine(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// The margins as dotted lines across the whole page.
void DrawMargins(HDC dc, const RECT& client, const RECT& m) {
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    // Without this the gaps between the dots would be filled with the DC's background colour.
    SetBkMode(dc, TRANSPARENT);
    DottedLine(dc, m.left, 0, m.left, client.bottom);
    // Right and bottom of a RECT lie just outside it, so the line goes one pixel further in.
    DottedLine(dc, m.right - 1, 0, m.right - 1, client.bottom);
    DottedLine(dc, 0, m.top, client.right, m.top);
    DottedLine(dc, 0, m.bottom - 1, client.right, m.bottom - 1);
    // The pen has to leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Text too small to read: grey lines of varying length, in paragraphs.
void DrawGreekedText(HDC dc, const RECT& area) {
    static const int kLinePercent[] = {100, 96, 100, 92, 64, 0, 100, 98, 88, 100, 40, 0};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    int line = 0;
    // One pixel of grey in every three rows. An entry of 0 percent leaves its row blank and so
    // separates the paragraphs; in an area 50 wide the entry 64 gives a bar of 32 pixels.
    for (int y = area.top; y < area.bottom; y += 3, ++line) {
        int percent = kLinePercent[line % std::size(kLinePercent)];
        RECT bar{area.left, y, area.left + (area.right - area.left) * percent / 100, y + 1};
        if (bar.right > bar.left) FillRect(dc, &bar, grey);
    }
    DeleteObject(grey);
}

void DrawStamp(HDC dc, const RECT& stamp) {
    HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &stamp, black);
}

// The return address: three short lines in the top left corner.
void DrawReturnAddress(HDC dc, const RECT& area) {
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    for (int i = 0; i < 3; ++i) {
        // The lines shrink by thirds: an area 30 wide gets bars of 30, 20 and 10 pixels, three
        // rows apart. A line that would fall below the area is left out.
        RECT bar{area.left, area.top + i * 3, area.left + (area.right - area.left) * (3 - i) / 3, area.top + i * 3 + 1};
        if (bar.bottom <= area.bottom && bar.right > bar.left) FillRect(dc, &bar, grey);
    }
    DeleteObject(grey);
}

// Asks the page-paint hook about one part; true: the hook drew it itself.
class PaintHook {
public:
    PaintHook(HWND dialog, const PAGESETUPDLGA& psd) : dialog_(dialog) {
        // Both the flag and the pointer are needed; otherwise hook_ stays null and both Handles
        // overloads answer false, so the default drawing is used.
        if ((psd.Flags & PSD_ENABLEPAGEPAINTHOOK) && psd.lpfnPagePaintHook) hook_ = psd.lpfnPagePaintHook;
    }
    bool Handles(UINT message, WPARAM wp, LPARAM lp) const { return hook_ && hook_(dialog_, message, wp, lp) != 0; }
    // `part` goes to the hook by address, so changes the hook makes to the rectangle are seen by
    // the caller afterwards.
    bool Handles(UINT message, HDC dc, RECT& part) const {
        if (!hook_) return false;
        // The hook may change the DC; the next part starts from ours.
        int saved = SaveDC(dc);
        bool handled = hook_(dialog_, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&part)) != 0;
        RestoreDC(dc, saved);
        return handled;
    }

private:
    HWND dialog_;
    LPPAGEPAINTHOOK hook_ = nullptr;
};

// The order of the messages matters. A nonzero answer to one of the first three ends the painting
// of the contents, while from the margins on it only replaces the default drawing of that one
// part.
void PaintContents(const Sample& sample, HDC dc, const RECT& client) {
    const SampleSheet& s = *sample.sheet;
    PaintHook hook(sample.dialog, *s.psd);
    WPARAM kind = MAKELONG(s.paperCode, SampleKind(s.paperCode, s.landscape));
    if (hook.Handles(WM_PSD_PAGESETUPDLG, kind, reinterpret_cast<LPARAM>(s.psd))) return;
    RECT full = client;
    if (hook.Handles(WM_PSD_FULLPAGERECT, dc, full)) return;
    RECT minimum = InsideMargins(s, client, s.minimum);
    if (hook.Handles(WM_PSD_MINMARGINRECT, dc, minimum)) return;
    RECT margins = InsideMargins(s, client, s.margins);
    if (!hook.Handles(WM_PSD_MARGINRECT, dc, margins)) DrawMargins(dc, client, margins);
    // Taken from `margins` after the hook has seen them, so a rectangle the hook changed also
    // moves the text. The two pixels keep the text off the dotted lines.
    RECT text = margins;
    InflateRect(&text, -2, -2);
    bool envelope = IsEnvelope(s.paperCode);
    if (envelope) {
        // The address goes in the middle of an envelope.
        text = RECT{client.right * 2 / 5, client.bottom * 2 / 5, client.right * 4 / 5, client.bottom * 3 / 4};
        // Keeps the address inside the margins. Where the two don't overlap the result is empty,
        // and the test below then skips both the hook and the drawing.
        IntersectRect(&text, &text, &margins);
    }
    if (text.right > text.left && text.bottom > text.top && !hook.Handles(WM_PSD_GREEKTEXTRECT, dc, text))
        DrawGreekedText(dc, text);
    if (!envelope) return;
    // A sixth of the shorter side, at least 3 pixels: an envelope shown at 110 by 60 gets a stamp
    // of 10, two pixels from the top right corner.
    int side = std::max<int>(3, std::min(client.right, client.bottom) / 6);
    RECT stamp{client.right - side - 2, 2, client.right - 2, 2 + side};
    if (!hook.Handles(WM_PSD_ENVSTAMPRECT, dc, stamp)) DrawStamp(dc, stamp);
    RECT sender{2, 2, client.right / 3, client.bottom / 4};
    if (!hook.Handles(WM_PSD_YAFULLPAGERECT, dc, sender)) DrawReturnAddress(dc, sender);
}

void Paint(const Sample& sample, HWND control) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(control, &ps);
    RECT client;
    GetClientRect(control, &client);
    // The white page and its frame are drawn even when page painting is disabled; only the
    // contents are left out.
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (sample.sheet && sample.sheet->psd && !(sample.sheet->psd->Flags & PSD_DISABLEPAGEPAINTING))
        PaintContents(sample, dc, client);
    EndPaint(control, &ps);
}

LRESULT CALLBACK SampleProc(HWND control, UINT message, WPARAM wp, LPARAM lp) {
    auto found = Samples().find(control);
    if (found == Samples().end()) return DefWindowProcA(control, message, wp, lp);
    // Copied out because WM_NCDESTROY erases the entry and the call at the end still needs the
    // procedure.
    WNDPROC original = found->second.original;
    switch (message) {
    case WM_PAINT: Paint(found->second, control); return 0;
    // Paint fills the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY:
        // The old procedure is put back before the entry goes, so a later message doesn't come
        // here and find no Sample.
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        Samples().erase(found);
        break;
    default: break;
    }
    return CallWindowProcA(original, control, message, wp, lp);
}

void Move(HWND dialog, int id, const RECT& r) {
    if (HWND control = GetDlgItem(dialog, id))
        SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

WORD SampleKind(WORD paperCode, bool landscape) {
    if (IsEnvelope(paperCode)) return landscape ? 0x000b : 0x001f;
    return landscape ? 0x0003 : 0x0007;
}

void AttachSamplePage(HWND dialog, const SampleSheet* sheet) {
    HWND control = GetDlgItem(dialog, IDC_PAGE_SAMPLE);
    // A second attach must be refused: it would record SampleProc as its own original procedure,
    // and CallWindowProcA would then recurse without end.
    if (!control || Samples().count(control)) return;
    Sample sample;
    sample.dialog = dialog;
    sample.sheet = sheet;
    // The page may take a square as tall as the template's sample.
    RECT r = RectInDialog(dialog, control);
    if (HWND shadow = GetDlgItem(dialog, IDC_PAGE_SAMPLE_SHADOW)) {
        RECT s = RectInDialog(dialog, shadow);
        sample.shadow = std::max<int>(1, s.right - s.left);
    }
    int side = std::max(r.right - r.left, r.bottom - r.top);
    int centre = (r.left + r.right) / 2;
    // The square keeps the control's top and its horizontal centre. A control from 20 to 80, 100
    // tall, has centre 50 and gets a room from 0 to 100.
    sample.room = RECT{centre - side / 2, r.top, centre - side / 2 + side, r.top + side};
    sample.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SampleProc)));
    Samples()[control] = sample;
    // Comes last because it looks up the entry stored just above.
    RefreshSamplePage(dialog);
}

void RefreshSamplePage(HWND dialog) {
    Sample* sample = SampleOfDialog(dialog);
    if (!sample || !sample->sheet) return;
    const RECT& room = sample->room;
    POINT paper = sample->sheet->paper;
    // Without a usable paper size the sample is shown as a square, which also avoids dividing by
    // zero below.
    if (paper.x <= 0 || paper.y <= 0) paper = POINT{1, 1};
    int roomWidth = room.right - room.left, roomHeight = room.bottom - room.top;
    // The smaller ratio makes both sides fit. Paper of 8500 by 11000 in a room of 110 by 110 takes
    // 0.01 and becomes 85 by 110, moved 12 pixels to the right to centre it.
    double scale = std::min(static_cast<double>(roomWidth) / paper.x, static_cast<double>(roomHeight) / paper.y);
    int width = std::max(8, static_cast<int>(std::lround(paper.x * scale)));
    int height = std::max(8, static_cast<int>(std::lround(paper.y * scale)));
    int left = room.left + (roomWidth - width) / 2, top = room.top + (roomHeight - height) / 2;
    int t = sample->shadow;
    // The room with the old shadows is repainted behind the moved page.
    RECT behind{room.left, room.top, room.right + t, room.bottom + t};
    Move(dialog, IDC_PAGE_SAMPLE, RECT{left, top, left + width, top + height});
    // The strips start `t` pixels in from the page's corners to look like a cast shadow. The right
    // strip reaches down to the lower corner, so the bottom one ends at the page's right edge and
    // they don't overlap.
    Move(dialog, IDC_PAGE_SAMPLE_SHADOW, RECT{left + width, top + t, left + width + t, top + height + t});
    Move(dialog, IDC_PAGE_SAMPLE_BORDER, RECT{left + t, top + height, left + width, top + height + t});
    InvalidateRect(dialog, &behind, TRUE);
    // A move to the same place and size repaints nothing by itself, so new margins on unchanged
    // paper show only through this.
    for (int id : {IDC_PAGE_SAMPLE, IDC_PAGE_SAMPLE_SHADOW, IDC_PAGE_SAMPLE_BORDER})
        if (HWND control = GetDlgItem(dialog, id)) InvalidateRect(control, nullptr, TRUE);
}

}  // namespace platform::comdlg
