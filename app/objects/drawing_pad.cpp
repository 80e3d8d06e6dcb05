/*
 * Runs a child window for freehand drawing: each line is painted into the view beneath and also
 * recorded in a metafile. The pad's state bits, starting picture, open recording, pen and last
 * point live in the window's extra bytes, so each pad has its own. A button press begins a stroke,
 * moves extend it and the release ends it. A recording can be read only once closed, so copying,
 * clearing and undoing each close it and start another.
 */
#include "drawing_pad.h"

#include <cstring>

#include "app_state.h"
#include "layout_helpers.h"
#include "model/view_records.h"
#include "pane/view_pane.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace objects {

namespace {

constexpr UINT kPenCursor = 32631;

void RaiseToScripts(uint16_t slot, int event, int x, int y, int keys) {
    app::ScrRaiseObjectEvent3(slot, event, x, y, keys);
}

DrawingPadEventSink& Sink() {
    // Events go to the scripts until another sink is installed; a null sink silences them.
    static DrawingPadEventSink sink = RaiseToScripts;
    return sink;
}

LONG_PTR Get(HWND pad, int at) { return GetWindowLongPtrA(pad, at); }
void Set(HWND pad, int at, LONG_PTR v) { SetWindowLongPtrA(pad, at, v); }
LONG_PTR State(HWND pad) { return Get(pad, kPadState); }
void SetState(HWND pad, LONG_PTR bits, bool on) { Set(pad, kPadState, on ? (State(pad) | bits) : (State(pad) & ~bits)); }

// The property is set after CreateWindowExA returns, so during WM_CREATE this gives 0.
uint16_t SlotOf(HWND pad) { return static_cast<uint16_t>(reinterpret_cast<intptr_t>(GetPropA(pad, kIsFsObjectProp))); }

void Raise(HWND pad, int event, POINT p, WPARAM keys) {
    if (Sink()) Sink()(SlotOf(pad), event, p.x, p.y, static_cast<int>(keys & 0xFFFF));
}

POINT PointOf(LPARAM l) {
    // The casts keep the sign: under capture the mouse can be left of or above the pad, and 0xFFFB
    // must read as -5, not 65531.
    return POINT{static_cast<int16_t>(l & 0xFFFF), static_cast<int16_t>((l >> 16) & 0xFFFF)};
}

// Copies each record of a metafile into the recording DC given as `data`.
int CALLBACK CopyRecord(HDC, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
    PlayMetaFileRecord(reinterpret_cast<HDC>(data), table, record, static_cast<UINT>(objects));
    // A non-zero answer keeps the enumeration going to the next record.
    return 1;
}

// A new recording over the pad's client area, continuing `start` (kept).
// The earlier records are copied one by one: played whole, the player's
// save and restore of the DC would be recorded around them, and the
// restore would drop the mapping the strokes that follow are drawn in.
HDC StartRecording(HWND pad, HMETAFILE start) {
    HDC recording = CreateMetaFileA(nullptr);
    if (!recording) return nullptr;
    RECT client{};
    GetClientRect(pad, &client);
    if (start) {
        EnumMetaFile(nullptr, start, CopyRecord, reinterpret_cast<LPARAM>(recording));
    } else {
        // The pad's size is recorded as the window extent, which lets a playback scale the
        // drawing. A continued recording gets these records from the copied picture instead.
        SetWindowOrgEx(recording, 0, 0, nullptr);
        SetWindowExtEx(recording, client.right, client.bottom, nullptr);
        IntersectClipRect(recording, 0, 0, client.right, client.bottom);
    }
    return recording;
}

// A closed recording has no pen selected any more: the next line selects
// one into the recording that follows.
void ForgetPen(HWND pad) {
    if (HGDIOBJ pen = reinterpret_cast<HGDIOBJ>(Get(pad, kPadPen))) DeleteObject(pen);
    // Zero makes SelectRecordingPen create a pen for the next recording, even when the colour is
    // unchanged.
    Set(pad, kPadPen, 0);
}

HMETAFILE CloseRecording(HWND pad, HDC recording) {
    HMETAFILE mf = CloseMetaFile(recording);
    ForgetPen(pad);
    return mf;
}

// Discards what was recorded and leaves no recording open; a caller that wants further strokes
// recorded must start a new one.
void DropRecording(HWND pad) {
    if (HDC recording = reinterpret_cast<HDC>(Get(pad, kPadRecording))) {
        if (HMETAFILE mf = CloseRecording(pad, recording)) DeleteMetaFile(mf);
    }
    Set(pad, kPadRecording, 0);
}

// The line's colour: the layout's own line colour, black without one.
COLORREF StrokeColour() {
    COLORREF colour = RGB(0, 0, 0);
    if (const auto* layout = static_cast<const views::LayoutRecord*>(app::CurrentView().layout)) {
        const uint32_t line = layout->defaultStyle.lineColour;
        // Only a value with a clear top byte is taken as a colour: 0x000000FF gives red, while
        // 0x01000000 leaves black.
        if (!(line & 0xFF000000u)) colour = line & 0x00FFFFFF;
    }
    return colour;
}

// Selects a pen of `colour` into the recording unless the one selected
// there already is: a pen is recorded once, not once for every line.
void SelectRecordingPen(HWND pad, HDC recording, COLORREF colour) {
    const auto selected = reinterpret_cast<HGDIOBJ>(Get(pad, kPadPen));
    if (selected && static_cast<COLORREF>(Get(pad, kPadPenColour)) == colour) return;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    SelectObject(recording, pen);
    // The old pen is deleted only after the new one has taken its place in the recording.
    if (selected) DeleteObject(selected);
    Set(pad, kPadPen, reinterpret_cast<LONG_PTR>(pen));
    Set(pad, kPadPenColour, static_cast<LONG_PTR>(colour));
}

void BeginStroke(HWND pad, UINT message, WPARAM w, LPARAM l) {
    const POINT p = PointOf(l);
    // The time of the first press is still 0 when that press arrives, so it raises no mouse-down
    // event; later presses do.
    if (Get(pad, kPadFirstClick)) Raise(pad, kPadEventMouseDown, p, w);
    if (message == WM_LBUTTONDBLCLK) {
        // The view's double-click answer; no stroke begins.
        SendMessageA(GetParent(pad), WM_CHAR, ' ', 0);
        return;
    }
    // The first press stores its time, and the second ends the waiting. If the second comes within
    // the double-click time, the view gets a space as for a double click: presses at 1000 and 1300
    // with a limit of 500 qualify. Unlike the double-click message, this press still begins a
    // stroke.
    if (State(pad) & kPadWaitingFirstClick) {
        const LONG_PTR first = Get(pad, kPadFirstClick);
        const LONG_PTR now = static_cast<LONG_PTR>(GetMessageTime());
        if (first) {
            SetState(pad, kPadWaitingFirstClick, false);
            if (now > first && now - first < static_cast<LONG_PTR>(GetDoubleClickTime()))
                PostMessageA(GetParent(pad), WM_CHAR, ' ', 0);
        } else {
            // Zero means no press yet, so a message time of 0 is stored as 1.
            Set(pad, kPadFirstClick, now ? now : 1);
        }
    }
    if (HWND view = GetParent(pad)) app::ViewMakeCurrent(view);
    // x goes into the low 16 bits and y into the high ones. The unsigned casts stop a negative x
    // from spilling into y: (-1, 2) is stored as 0x0002FFFF.
    Set(pad, kPadLastPoint, static_cast<LONG_PTR>(static_cast<uint16_t>(p.x) | (static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16)));
    SetState(pad, kPadStroke, true);
    // Capture brings the moves and the release to the pad even when the mouse leaves it.
    SetCapture(pad);
}

void Draw(HWND pad, WPARAM w, LPARAM l) {
    const POINT p = PointOf(l);
    // Raised for every move, whether or not a stroke is under way.
    Raise(pad, kPadEventMouseMove, p, w);
    if (!(State(pad) & kPadStroke)) return;
    const LONG_PTR last = Get(pad, kPadLastPoint);
    const POINT from{static_cast<int16_t>(last & 0xFFFF), static_cast<int16_t>((last >> 16) & 0xFFFF)};
    // A move to the same point adds nothing, so a click without movement leaves no mark.
    if (from.x == p.x && from.y == p.y) return;
    HWND view = GetParent(pad);
    const COLORREF colour = StrokeColour();
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    if (HDC dc = view ? GetDC(view) : nullptr) {
        POINT line[2] = {from, p};
        // The line is painted through the view's DC, so its points change from pad to view
        // coordinates.
        MapWindowPoints(pad, view, line, 2);
        RECT clip{};
        GetWindowRect(pad, &clip);
        MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&clip), 2);
        // Capture lets points lie outside the pad; the clip keeps the line from running over the
        // rest of the view.
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, line[0].x, line[0].y, nullptr);
        LineTo(dc, line[1].x, line[1].y);
        SelectObject(dc, old);
        ReleaseDC(view, dc);
    }
    if (HDC recording = reinterpret_cast<HDC>(Get(pad, kPadRecording))) {
        SelectRecordingPen(pad, recording, colour);
        // The recording takes the points in pad coordinates, which match the extent set when it
        // was started.
        MoveToEx(recording, from.x, from.y, nullptr);
        LineTo(recording, p.x, p.y);
    }
    // This pen served the screen only; the recording has its own, which outlasts the call.
    DeleteObject(pen);
    Set(pad, kPadLastPoint, static_cast<LONG_PTR>(static_cast<uint16_t>(p.x) | (static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16)));
    SetState(pad, kPadDrawn | kPadChanged, true);
}

void EndStroke(HWND pad, WPARAM w, LPARAM l) {
    if (HWND view = GetParent(pad)) app::ViewMakeCurrent(view);
    const POINT p = PointOf(l);
    Raise(pad, kPadEventMouseUpFirst, p, w);
    Raise(pad, kPadEventMouseUp, p, w);
    SetState(pad, kPadStroke, false);
    ReleaseCapture();
}

// The view under the pad shows the field's picture again.
void RepaintUnder(HWND pad) {
    HWND view = GetParent(pad);
    if (!view) return;
    RECT r{};
    GetWindowRect(pad, &r);
    // A null source window means screen coordinates; the rectangle is mapped as its two corner
    // points.
    MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&r), 2);
    InvalidateRect(view, &r, FALSE);
}

// The pad's client area blanked through its own DC, white inside a black
// line, until the view under it repaints.
void Blank(HWND pad) {
    HDC dc = GetDC(pad);
    if (!dc) return;
    RECT r{};
    GetClientRect(pad, &r);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ReleaseDC(pad, dc);
}

LRESULT Clear(HWND pad) {
    // With nothing drawn the pad stays as it is and does not count as changed.
    if (!(State(pad) & kPadDrawn)) return 1;
    DropRecording(pad);
    Blank(pad);
    RepaintUnder(pad);
    Set(pad, kPadRecording, reinterpret_cast<LONG_PTR>(StartRecording(pad, nullptr)));
    SetState(pad, kPadDrawn, false);
    // An emptied pad counts as changed, whereas Undo takes the mark away.
    SetState(pad, kPadChanged, true);
    return 1;
}

// Tab, Enter and Esc go on to the view above the pad, which moves to the
// next field, runs the find or reverts the record; posted, as they end the
// editing that destroys the pad.
void PassKey(HWND pad, WPARAM key) {
    if (HWND target = views::ViewKeyTarget(pad)) PostMessageA(target, WM_CHAR, key, 0);
}

LRESULT CALLBACK PadProc(HWND pad, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(l);
            HMETAFILE start = cs ? static_cast<HMETAFILE>(cs->lpCreateParams) : nullptr;
            // The pad keeps a copy of its own because DrawingPadCreate deletes the original; Undo
            // starts from this copy, and WM_DESTROY frees it.
            Set(pad, kPadStart, reinterpret_cast<LONG_PTR>(start ? CopyMetaFileA(start, nullptr) : nullptr));
            Set(pad, kPadRecording, reinterpret_cast<LONG_PTR>(StartRecording(pad, start)));
            // A starting picture counts as drawn, so that Clear can remove it before any stroke is
            // made.
            Set(pad, kPadState, start ? (kPadWaitingFirstClick | kPadDrawn) : kPadWaitingFirstClick);
            Set(pad, kPadFirstClick, 0);
            SetFocus(pad);
            return 0;
        }
        case WM_DESTROY:
            DropRecording(pad);
            if (HMETAFILE start = reinterpret_cast<HMETAFILE>(Get(pad, kPadStart))) DeleteMetaFile(start);
            Set(pad, kPadStart, 0);
            return 0;
        // The pad paints nothing itself, but the region must be validated or WM_PAINT would keep
        // coming.
        case WM_PAINT: ValidateRect(pad, nullptr); return 0;
        // Claiming the erase as done leaves the view's pixels visible under the pad.
        case WM_ERASEBKGND: return 1;
        case WM_CHAR:
            if (w == 9 || w == 13 || w == 27) PassKey(pad, w);
            return 0;
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: BeginStroke(pad, message, w, l); return 0;
        case WM_MOUSEMOVE: Draw(pad, w, l); return 0;
        case WM_LBUTTONUP: EndStroke(pad, w, l); return 0;
        case WM_CLEAR: return Clear(pad);
        case WM_UNDO: DrawingPadUndo(pad); return 1;
        default: return DefWindowProcA(pad, message, w, l);
    }
}

}  // namespace

bool RegisterDrawingPadClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, kDrawingPadClass, &existing)) return true;
    WNDCLASSA wc{};
    // Without this style the system sends no WM_LBUTTONDBLCLK.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = PadProc;
    // Room for the values that Get and Set reach by offset; the system starts them at zero.
    wc.cbWndExtra = kPadExtraBytes;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCE(kPenCursor));
    wc.lpszClassName = kDrawingPadClass;
    return RegisterClassA(&wc) != 0;
}

HWND DrawingPadCreate(HWND view, const RECT& rect, uint16_t slot, HMETAFILE start) {
    if (!RegisterDrawingPadClass()) return nullptr;
    HWND pad = CreateWindowExA(WS_EX_TRANSPARENT, kDrawingPadClass, "", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, view,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kDrawingPadId)), nullptr, start);
    // WM_CREATE has copied the picture by now, so the caller's handle is used up here, even when
    // the window was refused.
    if (start) DeleteMetaFile(start);
    if (!pad) return nullptr;
    SetPropA(pad, kIsFsObjectProp, reinterpret_cast<HANDLE>(static_cast<intptr_t>(slot)));
    ValidateRect(pad, nullptr);
    return pad;
}

// Hands the finished metafile to the caller, who must delete it. No recording is open afterwards:
// further lines appear on screen but are not recorded until Clear or Undo starts one.
HMETAFILE DrawingPadTakeRecording(HWND pad, SIZE* size) {
    if (size) {
        RECT client{};
        GetClientRect(pad, &client);
        *size = SIZE{client.right, client.bottom};
    }
    HDC recording = pad ? reinterpret_cast<HDC>(Get(pad, kPadRecording)) : nullptr;
    if (!recording) return nullptr;
    Set(pad, kPadRecording, 0);
    return CloseRecording(pad, recording);
}

// The metafile returned is the caller's to delete; the pad goes on in a new recording that begins
// with the same records.
HMETAFILE DrawingPadCopyRecording(HWND pad) {
    HDC recording = pad ? reinterpret_cast<HDC>(Get(pad, kPadRecording)) : nullptr;
    if (!recording) return nullptr;
    // Closed and started again from what it holds.
    HMETAFILE sofar = CloseRecording(pad, recording);
    Set(pad, kPadRecording, reinterpret_cast<LONG_PTR>(sofar ? StartRecording(pad, sofar) : nullptr));
    return sofar;
}

bool DrawingPadShowRecording(HWND pad, HDC dc, const RECT& frame) {
    HMETAFILE sofar = DrawingPadCopyRecording(pad);
    if (!sofar) return false;
    RECT client{};
    GetClientRect(pad, &client);
    const int saved = SaveDC(dc);
    POINT origin{frame.left, frame.top}, corner{frame.right, frame.bottom};
    // The frame is turned into device units while the DC's old mapping still holds, since the
    // viewport calls below expect them.
    LPtoDP(dc, &origin, 1);
    LPtoDP(dc, &corner, 1);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    SetViewportExtEx(dc, corner.x - origin.x, corner.y - origin.y, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // Maps the pad's client area onto the frame. With a 400 by 200 pad and a frame from (100, 50)
    // to (300, 150) in device units, the recorded point (40, 20) lands at (120, 60). An extent of
    // 0 is not valid, so an empty side counts as 1.
    SetWindowExtEx(dc, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1, nullptr);
    PlayMetaFile(dc, sofar);
    // Takes back the mapping set here and whatever the played records changed in the DC.
    RestoreDC(dc, saved);
    DeleteMetaFile(sofar);
    return true;
}

void DrawingPadUndo(HWND pad) {
    if (!pad) return;
    DropRecording(pad);
    HMETAFILE start = reinterpret_cast<HMETAFILE>(Get(pad, kPadStart));
    // The starting picture is only read, so Undo can be repeated; without one the recording begins
    // empty.
    Set(pad, kPadRecording, reinterpret_cast<LONG_PTR>(StartRecording(pad, start)));
    SetState(pad, kPadDrawn, start != nullptr);
    SetState(pad, kPadChanged, false);
    RepaintUnder(pad);
}

DrawingPadEventSink InstallDrawingPadEventSink(DrawingPadEventSink sink) {
    const DrawingPadEventSink before = Sink();
    Sink() = sink;
    return before;
}

}  // namespace objects
