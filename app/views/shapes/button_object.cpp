/*
 * Answers the messages sent to a button object: ButtonObjProc handles what is peculiar to a button
 * and passes most other messages to TextObjProc. The label is a terminated string in the slot's
 * type data, which SetLabel replaces and Label reads for measuring and drawing. Painting and
 * pressing both end in PaintFlat or PaintRounded, chosen by one look shared by all buttons, and
 * draw on the current view's drawDC; without it they do nothing. A click that runs the button
 * sends OM_HIGHLIGHT twice, pressed and then raised, before its macro is started.
 */
#include "shapes/button_object.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app_state.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/draw_state.h"
#include "shapes/object_common.h"
#include "shapes/shape_painter.h"
#include "shapes/text_object.h"
#include "shapes/text_operations.h"
#include "message_box.h"
#include "view_context.h"

namespace views {

namespace {

// Changing the look repaints nothing by itself; a button shows it when it is next drawn.
bool roundedLook = false;

constexpr int32_t kRoundCorner = 4;   // pixels

// A block without a terminator counts as an empty label, since the callers measure and draw up to
// the zero. The pointer goes into the slot's block and is valid only until the label is replaced.
const char* Label(const ObjSlot* s) {
    const size_t size = TypeDataSize(s->typeData);
    if (!size) return "";
    const auto* text = static_cast<const char*>(s->typeData);
    return std::memchr(text, 0, size) ? text : "";
}

// Cuts the text at 40 bytes. The old block is freed only after the copy, so text may point into
// the current label, and a failed allocation leaves that label in place.
bool SetLabel(ObjSlot* s, const char* text) {
    const size_t n = std::min(std::strlen(text), kButtonLabelMax);
    auto* block = static_cast<char*>(TypeDataAlloc(n + 1));
    if (!block) return false;
    std::memcpy(block, text, n);
    TypeDataFree(s->typeData);
    s->typeData = block;
    return true;
}

std::string DefaultLabel() {
    char text[kButtonLabelMax + 1] = {};
    if (app::UtilLoadString(kButtonDefaultLabel, text, sizeof text) <= 0) return "Button";
    return text;
}

// Asks by message instead of reading the flag, so the answer has the sense of Inert: nonzero means
// the button is active.
bool Active(ObjSlot* s) { return ObjSend(s, OM_INERT, kOmQuery) != 0; }

intptr_t ButtonCreate(ObjSlot* s, WPARAM w, LPARAM l) {
    if (!ObjDefaultProc(s, OM_CREATE, w, l)) return 0;
    ObjSend(s, OM_PAGEHIDE, kOmSet, 1);
    const auto* p = reinterpret_cast<const ObjCreateParams*>(l);
    // An empty text counts as none and gets the default label too.
    const std::string label = p && p->text && *p->text ? std::string(p->text) : DefaultLabel();
    if (!SetLabel(s, label.c_str())) return 0;
    if (HDC dc = app::CurrentView().drawDC) {
        // The text calls below measure with the font the DC holds, so the button's style has to be
        // selected first.
        DrawSelectObjectPens(StyleOfSlot(s), 1);
        SIZE extent{};
        GetTextExtentPoint32A(dc, Label(s), static_cast<int>(std::strlen(Label(s))), &extent);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        const auto scale = static_cast<int32_t>(ShapeScale());
        LRect r = ObjGetDrawRect(s);
        // The rectangle only grows. At a scale of 16, a label of 50 by 13 pixels with an average
        // character 6 wide needs 2 * 13 * 16 = 416 units of height and (50 + 18) * 16 = 1088 of
        // width.
        r.bottom = std::max(r.bottom, r.top + 2 * extent.cy * scale);
        r.right = std::max(r.right, r.left + (extent.cx + 3 * tm.tmAveCharWidth) * scale);
        ObjSetRectFromDraw(s, r);
    }
    s->flags32 |= kObjShownInPageView;
    return 1;
}

void DrawButtonLabel(HDC dc, ObjSlot* s, const RECT& face, int32_t shift) {
    DrawSelectObjectPens(StyleOfSlot(s), 1);
    // An active button keeps the colour its style selected. Only the grey of an inactive one has
    // to be put back at the end.
    const COLORREF oldColour = Active(s) ? GetTextColor(dc) : SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    RECT r{face.left + shift, face.top + shift, face.right + shift, face.bottom + shift};
    // DT_VCENTER works only together with DT_SINGLELINE. Without DT_NOPREFIX an ampersand in the
    // label underlines the next character.
    DrawTextA(dc, Label(s), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(dc, oldMode);
    if (!Active(s)) SetTextColor(dc, oldColour);
}

// Leaves the current position at the end point, so a following LineTo continues the stroke round
// the corner.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// The flat face: frame, fill, bevel (pressed: shadow on the top and left).
void PaintFlat(HDC dc, ObjSlot* s, const RECT& r, bool pressed) {
    const int32_t px = ShapePixel();
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HPEN frame = CreatePen(PS_SOLID, px, GetSysColor(COLOR_WINDOWFRAME));
    HGDIOBJ oldPen = SelectObject(dc, frame);
    HGDIOBJ oldBrush = SelectObject(dc, face);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    HPEN light = CreatePen(PS_SOLID, px, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, px, GetSysColor(COLOR_BTNSHADOW));
    // Rectangle leaves out its right and bottom edges, so the bevel sits two pixels in on those
    // sides. For a face from 0 to 100 with px = 1 the frame lies on 0 and 99, the bevel on 1 and
    // 98.
    const int l = r.left + px, t = r.top + px, rr = r.right - 2 * px, b = r.bottom - 2 * px;
    SelectObject(dc, pressed ? dark : light);
    Line(dc, l, b, l, t);
    // LineTo does not draw its end point, so the stroke aims one pixel further; the second one
    // does the same with l - px.
    LineTo(dc, rr + px, t);
    SelectObject(dc, pressed ? light : dark);
    Line(dc, rr, t, rr, b);
    LineTo(dc, l - px, b);
    // The old objects go back first, because a pen or brush still selected in a DC must not be
    // deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(light);
    DeleteObject(dark);
    DeleteObject(frame);
    DeleteObject(face);
    DrawButtonLabel(dc, s, r, pressed ? px : 0);
}

// The rounded face: black outline, inner face with a highlight, a shadow
// stroke along the bottom and right.
void PaintRounded(HDC dc, ObjSlot* s, const RECT& r, bool pressed) {
    const int32_t px = ShapePixel();
    const int32_t corner = kRoundCorner * px;
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
    HPEN light = CreatePen(PS_SOLID, 2 * px, GetSysColor(COLOR_BTNHIGHLIGHT));
    SelectObject(dc, light);
    // The highlight pen is two pixels wide and centred on this rectangle, so the inset keeps it
    // off the black outline.
    const RECT inner{r.left + 2 * px, r.top + 2 * px, r.right - 2 * px, r.bottom - 2 * px};
    RoundRect(dc, inner.left, inner.top, inner.right, inner.bottom, corner, corner);
    HPEN dark = CreatePen(PS_SOLID, 3 * px, GetSysColor(COLOR_BTNSHADOW));
    SelectObject(dc, dark);
    if (!pressed) {
        Line(dc, inner.left + px, inner.bottom - px, inner.right - px, inner.bottom - px);
        LineTo(dc, inner.right - px, inner.top + px);
    } else {
        // Pressed, the shadow runs up the left side and along the top instead of along the bottom
        // and right.
        Line(dc, inner.left + px, inner.bottom - px, inner.left + px, inner.top + px);
        LineTo(dc, inner.right - px, inner.top + px);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(light);
    DeleteObject(dark);
    DeleteObject(face);
    DrawButtonLabel(dc, s, r, pressed ? 2 * px : 0);
}

intptr_t PaintButton(ObjSlot* s, WPARAM w, bool pressed) {
    HDC dc = app::CurrentView().drawDC;
    if (ShapePaintSkipped(s, w) || !dc) return 0;
    const RECT r = ShapeWindowRect(s);
    DrawSelectObjectPens(StyleOfSlot(s), 0);
    const int saved = SaveDC(dc);
    if (roundedLook) {
        // The shadow goes first so that the face covers it. The lambda gives RoundRect the
        // signature of Rectangle, with the corner PaintRounded uses, so that shadow and face
        // match.
        ShapeShadow(dc, s, r, [](HDC d, int l, int t, int rr, int b) {
            const int32_t c = kRoundCorner * ShapePixel();
            return RoundRect(d, l, t, rr, b, c, c);
        }, ShapeScale());
        PaintRounded(dc, s, r, pressed);
    } else {
        ShapeShadow(dc, s, r, Rectangle, ShapeScale());
        PaintFlat(dc, s, r, pressed);
    }
    RestoreDC(dc, saved);
    // The painters select pens and brushes on the DC directly, so the cached selection is reset
    // after the restore.
    DrawResetGdiCache();
    return 1;
}

// Pressing (1) or releasing (0): the face redrawn pressed or raised, clipped
// to the button.
intptr_t Press(ObjSlot* s, WPARAM w) {
    HDC dc = app::CurrentView().drawDC;
    if (!dc) return 0;
    const RECT r = ShapeWindowRect(s);
    const int saved = SaveDC(dc);
    // Only the face is redrawn here, without its shadow, so nothing outside the button may be
    // touched.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    if (roundedLook) PaintRounded(dc, s, r, w == 1);
    else PaintFlat(dc, s, r, w == 1);
    RestoreDC(dc, saved);
    DrawResetGdiCache();
    return 0;
}

// With bit 0x10 the button is shown going down and up and its macro runs. Otherwise the click is
// only posted to the main window as a command, and this returns before it is handled.
intptr_t Activate(ObjSlot* s, WPARAM w) {
    if (w & 0x10) {
        HWND window = app::CurrentView().window;
        for (WPARAM state : {WPARAM{1}, WPARAM{0}}) {
            // Carries out pending painting first, so that a late paint does not cover the state
            // drawn next.
            if (window) UpdateWindow(window);
            ObjSend(s, OM_HIGHLIGHT, state);
        }
        ObjSend(s, OM_RUNMACRO, 2);
        return 1;
    }
    if (app::App().mainWindow) PostMessageA(app::App().mainWindow, WM_COMMAND, kCmdObjectClicked, 0);
    return 1;
}

// Bit 8 is tested first and wins: 0x19 gives 0 although 0x11 alone gives 1.
intptr_t EditButton(ObjSlot* s, WPARAM w) {
    if (w & 8) return 0;
    if ((w & 0x11) == 0x11) return 1;
    if ((w & 0x80) && (w & 4)) ObjSend(s, OM_INVALIDATE, 0x100);
    return 0;
}

// The values run against the name: a set with a nonzero lparam clears the inert flag, and a query
// answers 1 for an active button and 0 for an inert one.
intptr_t Inert(ObjSlot* s, WPARAM w, LPARAM l) {
    if (w & kOmSet) {
        if (l) s->flags32 &= ~kButtonInert;
        else s->flags32 |= kButtonInert;
        return 0;
    }
    return (s->flags32 & kButtonInert) ? 0 : 1;
}

intptr_t ButtonCommandApplies(ObjSlot* s, WPARAM w, LPARAM l) {
    // The commands listed are decided here without asking the text object.
    switch (w) {
        case 853: case 855: case 4800: case 5528: return 0;
        case 5543: return 1;
        default: return TextObjProc(s, OM_CMDENABLED, w, l);
    }
}

intptr_t ReadButton(ObjSlot* s, WPARAM w, LPARAM l) {
    ObjDefaultProc(s, OM_READ, w, l);
    void* block = nullptr;
    TypeBlockRead(&block);
    TypeDataFree(s->typeData);
    s->typeData = nullptr;
    // Only a terminated label of at most 40 characters is kept.
    const size_t size = TypeDataSize(block);
    const auto* text = static_cast<const char*>(block);
    // The label is copied out before its block is freed; an empty block or one without a
    // terminator gives the default label.
    const std::string label = size && std::memchr(text, 0, size) ? std::string(text) : DefaultLabel();
    TypeDataFree(block);
    SetLabel(s, label.c_str());
    return 1;
}

}  // namespace

void ButtonSetRoundedLook(bool rounded) { roundedLook = rounded; }
bool ButtonRoundedLook() { return roundedLook; }

intptr_t ButtonObjProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    // Only the low word selects the case; the full message value is passed on.
    switch (message & 0xFFFF) {
        case OM_CREATE: return ButtonCreate(s, w, l);
        case OM_PAINT: return PaintButton(s, w, false);
        case OM_ACTIVATE: return Activate(s, w);
        case OM_HIGHLIGHT: return Press(s, w);
        case OM_EDIT: return EditButton(s, w);
        case OM_INERT: return Inert(s, w, l);
        case OM_CMDENABLED: return ButtonCommandApplies(s, w, l);
        case 53:
            // The rectangle is handed out only when one of the flag bits 0x6000 is set and there
            // is somewhere to write it.
            if (!(s->flags & 0x6000) || !l) return 0;
            ObjSend(s, OM_GETRECT, 0x40, l);
            return 1;
        // These go straight to the default procedure, past the text object that takes the unlisted
        // messages.
        case OM_STYLE: case OM_TABLABEL: case OM_FONT: case OM_NOTIFY:
            return ObjDefaultProc(s, message, w, l);
        case OM_GETFIELD: case 20: case 21: case OM_MINSIZE: case 70: case 73: case 85: case 103:
            return 0;
        case OM_HTML: return 1;
        case OM_READ: return ReadButton(s, w, l);
        case OM_GETTYPE: return kObjButton;
        default: return TextObjProc(s, message, w, l);
    }
}

}  // namespace views
