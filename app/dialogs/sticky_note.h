// Two window classes dialog templates use as plain controls:
// "APP_YELLOWSTICKY", a static that turns itself into a small yellow note
// with a drop shadow, a bold title line and a body (the control's text
// split at its first backslash), and "APP_SUNKEN_STATIC", a static that
// replaces itself right after creation by a plain static with a sunken
// frame in the look the system supports.
#pragma once

#include <string>

#include "platform/win_gdi.h"
#include "platform/win_user.h"

#define STICKY_CLASS_NAME "APP_YELLOWSTICKY"
#define SUNKEN_STATIC_CLASS_NAME "APP_SUNKEN_STATIC"
// Posted to a new note (lParam: its rectangle) and to a new sunken static.
#define STICKYM_BUILD 2497
#define SUNKENM_REPLACE 2498
// The parent's property that points to its note.
#define STICKY_PROP "YellowStickyPointer"
// The note's child statics.
#define IDC_STICKY_SHADOW 10
#define IDC_STICKY_FRAME 11
#define IDC_STICKY_INNER 12
#define IDC_STICKY_TITLE 13
#define IDC_STICKY_BODY 14
// The replacement of a sunken static.
#define IDC_SUNKEN_REPLACED 0xFFFF

// The class atom, or 0 when the class cannot be registered.
ATOM StickyRegisterClass(HINSTANCE instance);
ATOM SunkenStaticRegisterClass(HINSTANCE instance);

// The note built on one APP_YELLOWSTICKY window; owns its statics, fonts
// and brush.
struct AYellowSticky {
    AYellowSticky(HWND note, int x, int y, int width, int height);
    ~AYellowSticky();
    AYellowSticky(const AYellowSticky&) = delete;
    AYellowSticky& operator=(const AYellowSticky&) = delete;

    // WM_CTLCOLORSTATIC of the note's children: a new solid brush each time.
    HBRUSH CtlColor(HDC dc, HWND control);

    HBRUSH brush = nullptr;
    HWND shadow = nullptr, frame = nullptr, inner = nullptr, title = nullptr, body = nullptr;
    HFONT titleFont = nullptr, bodyFont = nullptr;
    HWND noteWindow = nullptr;
    int titleLineHeight = 0;
};

// The note a parent window carries, or null.
AYellowSticky* StickyOfParent(HWND parent);

// The title and body of a note's text: split at the first backslash;
// without one, the whole text is the body.
void StickySplitText(const std::string& text, std::string& title, std::string& body);

// Describes the user-interface font at `points` and `weight` for a device
// context; 1, or 0 without a device context.
int DlgDescribeUiFont(LOGFONTA* out, HDC dc, int weight, int points);
