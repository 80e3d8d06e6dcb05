/*
 * Implements two window classes derived from the system static: one grows into a yellow note made
 * of five child statics, the other swaps itself for an ordinary static. Both post themselves a
 * message during WM_CREATE and do the real work when it arrives. A note object lives as long as
 * its window: its constructor stores it in a property of the parent window, colour and destroy
 * messages find it there, and WM_DESTROY deletes it. Since that property has one fixed name, a
 * parent carries one note at a time, and a further sticky control under it stays a plain static.
 */
#include "sticky_note.h"

#include <cstdlib>
#include <cstring>

#include "dialog_kit.h"
#include "platform/win_text.h"
#include "preferences.h"

namespace {

// The system's static procedures the two classes chain to.
WNDPROC& StickyBase() {
    // Filled by registration, which has to come before the first window of the class, because the
    // window procedure calls through it.
    static WNDPROC proc = nullptr;
    return proc;
}
WNDPROC& SunkenBase() {
    static WNDPROC proc = nullptr;
    return proc;
}

// A COLORREF is laid out as 0x00BBGGRR, so 0xC0FFFF is blue C0, green FF and red FF: a pale
// yellow.
constexpr COLORREF kNoteYellow = 0xC0FFFF;
constexpr COLORREF kFrameGrey = 0x808080;
constexpr COLORREF kShadowBlack = 0x000000;

// Copies the system class, so its cursor, extra bytes and other settings carry over, and replaces
// the name, the instance and the procedure. The replaced procedure goes to `previous` for
// chaining. A repeated call finds the class present and returns 1 rather than its atom, so the
// result tells success from failure but does not always identify the class.
ATOM RegisterStaticSuperclass(HINSTANCE instance, const char* name, const char* base, WNDPROC proc,
                              WNDPROC& previous) {
    WNDCLASSA existing{};
    if (previous && GetClassInfoA(instance, name, &existing)) return static_cast<ATOM>(1);
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, base, &wc)) return 0;
    previous = wc.lpfnWndProc;
    // CS_GLOBALCLASS lets windows created with another module's instance handle use the class.
    wc.style |= CS_GLOBALCLASS;
    wc.lpszMenuName = nullptr;
    wc.hInstance = instance;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

// `r` is in the note's client coordinates. For a child window the menu argument carries the
// control id.
HWND MakeStatic(HWND note, int id, RECT r, DWORD style, const std::string& text) {
    return CreateWindowExA(0, "static", text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, note,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// The font of a description, or, when it cannot be made, of the device
// context's own face.
HFONT MakeFont(LOGFONTA lf, HDC dc) {
    if (HFONT font = CreateFontIndirectA(&lf)) return font;
    char face[LF_FACESIZE] = {};
    if (!dc || !GetTextFaceA(dc, sizeof face, face) || !face[0]) return nullptr;
    // `lf` is a by-value copy, so the substituted face does not reach the caller's description.
    std::memcpy(lf.lfFaceName, face, sizeof face);
    return CreateFontIndirectA(&lf);
}

std::string WindowText(HWND w) {
    const int length = GetWindowTextLengthA(w);
    // The extra character makes room for the terminator, and the string is then cut to what was
    // copied: for "Tip" the length is 3, the buffer 4 and the result 3 characters.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int got = GetWindowTextA(w, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

LRESULT CALLBACK StickyWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // The system static has to set itself up first. Its -1 cancels the window, so nothing is
        // posted in that case.
        const LRESULT created = CallWindowProcA(StickyBase(), w, message, wParam, lParam);
        if (created == -1) return -1;
        // The note is built once the dialog has made every control.
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The CREATESTRUCT is valid only during this message, so the rectangle travels in a heap
        // block. The posted message owns it and STICKYM_BUILD frees it; if posting fails it is
        // freed here.
        auto* place = static_cast<RECT*>(std::malloc(sizeof(RECT)));
        if (place) {
            *place = RECT{cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy};
            if (!PostMessageA(w, STICKYM_BUILD, 0, reinterpret_cast<LPARAM>(place))) std::free(place);
        }
        return created;
    }
    case STICKYM_BUILD: {
        auto* place = reinterpret_cast<RECT*>(lParam);
        if (!place) return 0;
        // The pointer is not kept here, because the constructor files the object under the parent.
        if (!StickyOfParent(GetParent(w)))
            new AYellowSticky(w, place->left, place->top, place->right - place->left, place->bottom - place->top);
        std::free(place);
        return 0;
    }
    // The note's statics are children of `w`, so their colour requests arrive here and not at the
    // dialog. Comparing noteWindow keeps another sticky control of the same parent from using this
    // note.
    case WM_CTLCOLORSTATIC: {
        AYellowSticky* note = StickyOfParent(GetParent(w));
        if (note && note->noteWindow == w)
            return reinterpret_cast<LRESULT>(note->CtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        break;
    }
    // A window gets WM_DESTROY before its children do, so the destructor still finds them, and the
    // parent too.
    case WM_DESTROY: {
        AYellowSticky* note = StickyOfParent(GetParent(w));
        if (note && note->noteWindow == w) delete note;
        break;
    }
    default: break;
    }
    return CallWindowProcA(StickyBase(), w, message, wParam, lParam);
}

// Carries style, font, position and z-order over to a new static before the old one goes. If the
// new one cannot be created, the old control stays.
void SunkenStaticReplace(HWND old) {
    HWND parent = GetParent(old);
    DWORD style = static_cast<DWORD>(GetWindowLongA(old, GWL_STYLE));
    // Setting one style also clears the other, so the result does not depend on which of them the
    // template gave.
    if (DlgNewWindowLook()) style = (style | SS_SUNKEN) & ~static_cast<DWORD>(0x04);
    else style = (style | 0x04) & ~static_cast<DWORD>(SS_SUNKEN);
    const auto font = reinterpret_cast<WPARAM>(reinterpret_cast<HFONT>(SendMessageA(old, WM_GETFONT, 0, 0)));
    RECT place{};
    GetWindowRect(old, &place);
    // Converts from screen to parent client coordinates; the count of 2 treats the RECT as its two
    // corner points.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    HWND before = GetWindow(old, GW_HWNDPREV);
    HWND made = CreateWindowExA(0, "static", "", style, place.left, place.top, place.right - place.left,
                                place.bottom - place.top, parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_SUNKEN_REPLACED)), nullptr, nullptr);
    if (!made) return;
    // Dialog tab order follows z-order, so the new control goes directly behind the old one's
    // predecessor, or to the top when there was none.
    SetWindowPos(made, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendMessageA(made, WM_SETFONT, font, 0);
    DestroyWindow(old);
}

LRESULT CALLBACK SunkenStaticWndProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) PostMessageA(w, SUNKENM_REPLACE, 0, 0);
    if (message == SUNKENM_REPLACE) {
        // This normally destroys `w`, so the message must not be passed on to the base procedure
        // afterwards.
        SunkenStaticReplace(w);
        return -1;
    }
    return CallWindowProcA(SunkenBase(), w, message, wParam, lParam);
}

}  // namespace

ATOM StickyRegisterClass(HINSTANCE instance) {
    return RegisterStaticSuperclass(instance, STICKY_CLASS_NAME, "STATIC", StickyWndProc, StickyBase());
}

ATOM SunkenStaticRegisterClass(HINSTANCE instance) {
    return RegisterStaticSuperclass(instance, SUNKEN_STATIC_CLASS_NAME, "static", SunkenStaticWndProc, SunkenBase());
}

AYellowSticky* StickyOfParent(HWND parent) {
    return parent ? static_cast<AYellowSticky*>(GetPropA(parent, STICKY_PROP)) : nullptr;
}

// Later backslashes stay in the body: "Tip\a\b" gives the title "Tip" and the body "a\b". A
// leading backslash gives an empty title.
void StickySplitText(const std::string& text, std::string& title, std::string& body) {
    const size_t slash = text.find('\\');
    if (slash == std::string::npos) {
        title.clear();
        body = text;
        return;
    }
    title = text.substr(0, slash);
    body = text.substr(slash + 1);
}

int DlgDescribeUiFont(LOGFONTA* out, HDC dc, int weight, int points) {
    if (!out || !dc) return 0;
    char face[32] = {};
    app::PrefGetStringOrResource(face);
    LOGFONTA lf{};
    if (HGDIOBJ variable = GetStockObject(ANSI_VAR_FONT); variable && GetObjectA(variable, sizeof lf, &lf)) {
        // A point is 1/72 inch, and a negative height asks for character height without internal
        // leading. 8 points at 96 dpi give 8 * 96 / 72 = 10.67, rounded to 11, so lfHeight is -11.
        lf.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
        lf.lfWeight = weight;
        lstrcpynA(lf.lfFaceName, face[0] ? face : "MS Sans Serif", LF_FACESIZE);
    } else {
        // Without the stock font the size comes from the font now selected in `dc`, and `points`
        // plays no part.
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        lf = LOGFONTA{};
        lf.lfHeight = tm.tmHeight;
        lf.lfWeight = weight;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = tm.tmPitchAndFamily;
        if (face[0]) lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
        else GetTextFaceA(dc, LF_FACESIZE, lf.lfFaceName);
    }
    *out = lf;
    return 1;
}

AYellowSticky::AYellowSticky(HWND note, int /*x*/, int /*y*/, int w, int h) : noteWindow(note) {
    // From here on StickyOfParent finds this object, so the children's colour requests reach
    // CtlColor.
    SetPropA(GetParent(note), STICKY_PROP, this);
    std::string titleText, bodyText;
    StickySplitText(WindowText(note), titleText, bodyText);
    // The text has been read by now; clearing it keeps the static from drawing it itself.
    SetWindowTextA(note, "");
    // For a 200 by 100 note the shadow spans (4,5) to (200,100), the frame (0,0) to (196,95) and
    // the inner area (1,1) to (195,94), which leaves a one-pixel grey border and a shadow at the
    // right and bottom.
    shadow = MakeStatic(note, IDC_STICKY_SHADOW, RECT{4, 5, w, h}, SS_GRAYRECT, "");
    frame = MakeStatic(note, IDC_STICKY_FRAME, RECT{0, 0, w - 4, h - 5}, 0, "");
    inner = MakeStatic(note, IDC_STICKY_INNER, RECT{1, 1, w - 5, h - 6}, 0, "");
    title = MakeStatic(note, IDC_STICKY_TITLE, RECT{9, 1, w - 13, 25}, 0, titleText);
    body = MakeStatic(note, IDC_STICKY_BODY, RECT{9, 26, w - 13, h - 6}, 0, bodyText);

    HDC dc = title ? GetDC(title) : nullptr;
    LOGFONTA lf{};
    if (dc && DlgDescribeUiFont(&lf, dc, FW_BOLD, 8)) {
        titleFont = MakeFont(lf, dc);
        lf.lfWeight = FW_NORMAL;
        bodyFont = MakeFont(lf, dc);
    }
    if (dc && titleFont) {
        // Metrics describe the selected font, and the previous one goes back before the DC is
        // released.
        HGDIOBJ previous = SelectObject(dc, titleFont);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        titleLineHeight = tm.tmHeight + tm.tmExternalLeading;
        SelectObject(dc, previous);
    }
    if (dc) ReleaseDC(title, dc);
    if (title && titleFont) SendMessageA(title, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont), 0);
    if (body && bodyFont) SendMessageA(body, WM_SETFONT, reinterpret_cast<WPARAM>(bodyFont), 0);
    // The title keeps one line; the body starts right below it.
    if (title && body && titleLineHeight > 0) {
        RECT t{}, b{};
        GetWindowRect(title, &t);
        GetWindowRect(body, &b);
        MapWindowPoints(nullptr, note, reinterpret_cast<POINT*>(&t), 2);
        MapWindowPoints(nullptr, note, reinterpret_cast<POINT*>(&b), 2);
        // With the title's top at 1 and a line height of 13, the title covers 1 to 14 and the body
        // starts at 14. The body's bottom edge does not move, so its height absorbs the
        // difference.
        MoveWindow(title, t.left, t.top, t.right - t.left, titleLineHeight, TRUE);
        MoveWindow(body, b.left, t.top + titleLineHeight, b.right - b.left, b.bottom - (t.top + titleLineHeight), TRUE);
    }
}

AYellowSticky::~AYellowSticky() {
    HWND parent = GetParent(noteWindow);
    // Removed only while it points to this object, so another note's entry survives.
    if (parent && GetPropA(parent, STICKY_PROP) == this) RemovePropA(parent, STICKY_PROP);
    for (HWND child : {shadow, frame, inner, title, body})
        if (child && IsWindow(child)) DestroyWindow(child);
    // The fonts go after the statics that draw with them.
    if (titleFont) DeleteObject(titleFont);
    if (bodyFont) DeleteObject(bodyFont);
    if (brush) DeleteObject(brush);
}

// One brush is kept at a time: each recognised request deletes the last one, so a returned brush
// is good only until the next call. An unknown control gets null and leaves the brush alone.
HBRUSH AYellowSticky::CtlColor(HDC dc, HWND control) {
    COLORREF colour = kNoteYellow;
    if (control == frame) colour = kFrameGrey;
    else if (control == shadow) colour = kShadowBlack;
    else if (control != title && control != body && control != inner) return nullptr;
    if (brush) DeleteObject(brush);
    brush = CreateSolidBrush(colour);
    SetBkMode(dc, TRANSPARENT);
    return brush;
}
