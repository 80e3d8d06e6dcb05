// The renderer's part in a picture-plus object's messages: the answers it
// gives before the host's own processing, and in-place activation after it.
#include "platform/win_gdi.h"
#include "renderer.h"

namespace rtext_renderer {

using namespace rich_text_host;

namespace {

constexpr uint16_t kFlagStyleHeld = 0x1;
constexpr WPARAM kCopyCommand = 769;
constexpr WPARAM kSetRequest = 0x2000;
constexpr WPARAM kEditEnd = 0x4;
constexpr WPARAM kEditMove = 0x80;
constexpr WPARAM kEditBegin = 0x1;
constexpr uint8_t kModeDesign = 0x1;

// When handled is set, result replaces the host's answer. Thus {0, 1} refuses, while {0, 0} leaves
// the decision to the host.
struct Answer {
    int32_t result = 0;
    int32_t handled = 0;
};

// Tells whether a command is available on a rich-text object. For example, 4202 yields {0, 0} in
// design mode and {0, 1} outside it; unknown commands go to the host.
Answer CommandApplies(WPARAM command) {
    switch (command) {
    case 4203: return {1, 1};  // copy
    case 858:
    case 4206:
    case 4207: return {0, 1};
    case 4202:  // cut, paste and 4211 are the host's in design mode
    case 4204:
    case 4211: return (ViewMode() & kModeDesign) ? Answer{0, 0} : Answer{0, 1};
    default: return {0, 0};
    }
}

// The in-place control's rectangle in the view window.
RECT ActiveRect(app::ObjSlotData* object) {
    RECT r = PlacementRect(object);
    LPtoDP(HostData<HDC>(kViewDC), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Loads the object's value into the in-place control and shows it over the object. Returns 0
// without activating if there is no control or no value.
int BeginActive(app::ObjSlotData* object, LPARAM lParam) {
    Module& m = M();
    HWND control = EnsureControl(m.inPlaceControl);
    if (!control) return 0;
    SendMessageA(control, kTextSetOptions, kTextOptionReadOnly, 0);
    HGLOBAL value = RichValueOf(object, lParam);
    if (!value) return 0;
    // An activation that was never ended still owns a document, which is released before its
    // number is overwritten. Zero means none.
    if (m.activeDocument) FreeDocument(m.activeDocument);
    m.activeDocument = ConvertValue(control, value);
    SetSelection(control, 0, 0);
    SetParent(control, HostData<HWND>(kViewWindow));
    const RECT r = ActiveRect(object);
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    SetFocus(control);
    SendMessageA(control, kTextSetShowState, kTextShowing, 0);
    ShowWindow(control, SW_SHOW);
    // From here on Draw skips this object and PreProcess answers its paint messages itself.
    m.active = object;
    return 1;
}

// Moves the control to the object's current rectangle. Returns 1 even when there is no control.
int MoveActive(app::ObjSlotData* object) {
    HWND control = M().inPlaceControl;
    if (!control) return 1;
    const RECT r = ActiveRect(object);
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(control, nullptr, TRUE);
    RECT frame{};
    GetWindowRect(control, &frame);
    HRGN region = CreateRectRgnIndirect(&frame);
    // WM_NCPAINT takes a region in screen coordinates, which is what GetWindowRect supplies. The
    // call goes straight to the default procedure to draw the frame.
    DefWindowProcA(control, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
    DeleteObject(region);
    return 1;
}

// False when there is no in-place control (the host's result stays).
bool EndActive(WPARAM wParam) {
    Module& m = M();
    HWND control = m.inPlaceControl;
    if (!control) return false;
    HWND view = HostData<HWND>(kViewWindow);
    RECT former{};
    // With the move bit set, the area being left must be repainted. Its rectangle is read now,
    // before the control is hidden and given another parent.
    const bool invalidate = (wParam & kEditMove) != 0;
    if (invalidate) {
        GetWindowRect(control, &former);
        MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&former), 2);
    }
    SetWindowPos(control, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    SetParent(control, HostData<HWND>(kMainFrame));
    SendMessageA(control, kTextSetShowState, kTextHidden, 0);
    SetSelection(control, 0, -1);
    SendMessageA(control, WM_CLEAR, 0, 0);
    // The control was hidden without a redraw, so its old pixels stay on the view until this
    // repaint.
    if (invalidate) InvalidateRect(view, &former, TRUE);
    FreeDocument(m.activeDocument);
    // Cleared so that the next BeginActive does not free the same document again.
    m.activeDocument = 0;
    m.active = nullptr;
    return true;
}

}  // namespace

int IsRText(app::ObjSlotData* object, LPARAM lParam) {
    return M().bound && RichValueOf(object, lParam) ? 1 : 0;
}

// Prepares the renderer's answer in a record from the host's allocator and hands it to the caller,
// who passes it on to PostProcess. Both outputs are cleared first, so an early return leaves a
// null record, which makes PostProcess keep the host's result. Messages without a case keep the
// zeroed record, meaning not handled.
intptr_t PreProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam, RichTextResult** record,
                    int* handled) {
    Module& m = M();
    if (record) *record = nullptr;
    if (handled) *handled = 0;
    if (!m.bound || m.unavailable || !object) return 0;
    auto* r = static_cast<RichTextResult*>(HostFn<AllocZeroedFn>(kAllocZeroed)(sizeof(RichTextResult)));
    if (!r) return 0;
    switch (message & 0xFFFF) {
    case kMsgPaint:
        if (object == m.active) *r = {0, 1};
        break;
    case kMsgEdit: object->flags &= static_cast<uint16_t>(~kFlagStyleHeld); break;
    case kMsgCommand:
        // Only the copy command does anything, and only if the control exists, yet every command
        // is reported as handled.
        if (wParam == kCopyCommand && m.inPlaceControl) SendMessageA(m.inPlaceControl, WM_COPY, 0, 0);
        *r = {0, 1};
        break;
    case kMsgCommandEnabled: {
        const Answer a = CommandApplies(wParam);
        *r = {a.result, a.handled};
        break;
    }
    case kMsgStyleBit:
        // Without the set bit this is a query, answered by writing 0 through lParam. Queries and
        // set requests both clear the flag and return 1.
        if (!(wParam & kSetRequest) && lParam) *reinterpret_cast<uint16_t*>(lParam) = 0;
        object->flags &= static_cast<uint16_t>(~kFlagStyleHeld);
        *r = {1, 1};
        break;
    default: break;
    }
    if (record) *record = r;
    if (handled) *handled = r->handled;
    // Read before the record may be freed below.
    const intptr_t result = r->result;
    if (!record) HostFn<FreeFn>(kFree)(r);  // nowhere to keep it
    return result;
}

// Carries out activation changes after the host has processed the message, then picks the final
// result. With a host result of 5, a record of {0, 1} returns 0, while {0, 0} returns 5 unless an
// edit step replaced it.
intptr_t PostProcess(app::ObjSlotData* object, UINT message, WPARAM wParam, LPARAM lParam, RichTextResult* record,
                     intptr_t hostResult) {
    Module& m = M();
    if (!m.bound || m.unavailable || !record) return hostResult;
    switch (message & 0xFFFF) {
    case kMsgEdit: {
        bool moveConsumed = false;
        // One message may combine the bits, and they run in the order end, move, begin. For 0x85,
        // the end step uses up the move bit to repaint the old area, so MoveActive is skipped and
        // BeginActive follows.
        if ((wParam & kEditEnd) && IsRText(object, lParam)) {
            if (EndActive(wParam)) hostResult = 0;
            moveConsumed = (wParam & kEditMove) != 0;
        }
        if ((wParam & kEditMove) && !moveConsumed && IsRText(object, lParam)) hostResult = MoveActive(object);
        if ((wParam & kEditBegin) && IsRText(object, lParam)) hostResult = BeginActive(object, lParam);
        break;
    }
    case kMsgFlags:
        if (object) object->flags &= static_cast<uint16_t>(~kFlagStyleHeld);
        break;
    default: break;
    }
    // Copied out because the record is freed on the next line; the caller must not use it
    // afterwards.
    const RichTextResult answer = *record;
    HostFn<FreeFn>(kFree)(record);
    return answer.handled ? answer.result : hostResult;
}

}  // namespace rtext_renderer
