// Windows, messages and input: window classes and procedures, the message
// queue, timers, focus and capture, painting, scroll bars on windows, atoms
// and properties. Our own window manager inside the process; top-level
// windows appear through the display backend (platform/display.h).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_gdi.h"

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL(CALLBACK*)(HWND, LPARAM);
using GRAYSTRINGPROC = BOOL(CALLBACK*)(HDC, LPARAM, int);
DECLARE_PLATFORM_HANDLE(HDWP);
DECLARE_PLATFORM_HANDLE(HDROP);

// The WORD cast cuts the value to 16 bits before it is widened to pointer size, so the result is a
// small number dressed as a string pointer. MAKEINTATOM(0xC001) gives the pointer value 0xC001. It
// must be recognised by its zero high bits and not read as text.
#define MAKEINTATOM(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
// The DWORD step makes the widening to a 64-bit LPARAM fill with zeros. For a high word of 0x8000
// and a low word of 0 the result is 0x80000000; widening a signed 32-bit value directly would set
// the upper 32 bits as well.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
// The cast to short restores the sign, which LOWORD alone loses. A point at x = -5 travels as
// 0xFFFB; LOWORD reads that as 65531 and the cast turns it back into -5. Negative coordinates are
// ordinary with mouse capture or a monitor left of the main one.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
// The result is signed, because turning the wheel back sends a negative amount: a high word of
// 0xFF88 reads as -120, one WHEEL_DELTA backwards. Fine-grained wheels can send less than 120 at a
// time, so handlers should add up the remainders instead of dividing each message alone.
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<short>(HIWORD(wp)))
#define WHEEL_DELTA 120
#define HWND_DESKTOP (static_cast<HWND>(nullptr))
#define HWND_TOP (reinterpret_cast<HWND>(0))
// These values below and above are markers for the insert-after argument of SetWindowPos, not real
// windows, so they must be compared before any handle lookup. HWND_TOP and HWND_DESKTOP are both
// null; the parameter they are passed to decides the meaning.
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xffff))
// This is the smallest 32-bit int, so it cannot be mistaken for a real coordinate. Code that
// computes with x or width must test for it first, since adding or negating it gives nonsense.
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// The caption style is the border and dialog-frame bits together (0x00800000 | 0x00400000). Test
// it with (style & WS_CAPTION) == WS_CAPTION; a plain nonzero test also accepts a window that has
// just WS_BORDER.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// The minimize box shares its bit with WS_GROUP, and the maximize box shares one with WS_TABSTOP.
// The bits mean the boxes on a captioned frame and the group or tab stop on a dialog control, so
// check the kind of window before reading them.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_CHILDWINDOW WS_CHILD
#define WS_SIZEBOX WS_THICKFRAME
// The parts add up to 0x00CF0000. WS_OVERLAPPED contributes no bits because it is zero, so an
// overlapped window is recognised by the absence of WS_CHILD and WS_POPUP.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_NOACTIVATE 0x08000000L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Window and class long indexes.
#define GWL_WNDPROC (-4)
// The named fields use negative indexes so that zero and up stay free as byte offsets into the
// window's extra bytes. Each new named index must therefore stay negative.
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
// The pointer-sized names reuse the plain index values. This works because the getters and setters
// for both spellings are declared with LONG_PTR values, so neither cuts a procedure address.
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_USERDATA GWL_USERDATA
#define GWLP_ID GWL_ID
// Unlike the GWL values this is not negative: it is offset 0 in the extra bytes of a dialog
// window, where a dialog procedure leaves the result of a message before it returns TRUE.
#define DWL_MSGRESULT 0
#define GCL_MENUNAME (-8)
#define GCL_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCL_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_HBRBACKGROUND GCL_HBRBACKGROUND
#define GCLP_HCURSOR GCL_HCURSOR
#define GCLP_WNDPROC GCL_WNDPROC

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
// The owner relation is not a sibling or child link. An owned popup is top-level, so walking
// GW_CHILD and GW_HWNDNEXT from its owner does not reach it.
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Most flags here switch something off, so a flags value of 0 asks for move, size, restacking and
// activation at once. To make a changed frame style take effect and nothing else, combine NOMOVE,
// NOSIZE, NOZORDER and FRAMECHANGED: 0x0027, usually with NOACTIVATE added.
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED

// Messages.
#define WM_NULL 0x0000
// By the Win32 contract this arrives after WM_NCCREATE and before CreateWindowEx returns, so the
// creator does not have the handle yet. Returning -1 here abandons the window, whereas WM_NCCREATE
// refuses by returning FALSE.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// This is not queued like other messages: it is produced while a window has an update region and
// nothing more urgent is waiting. A handler that neither calls BeginPaint nor validates the region
// gets it again and again.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// It ends a message loop by making GetMessage return 0. It belongs to the queue and not to a
// window, so a window procedure should not expect to see it.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_WININICHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_FONTCHANGE 0x001D
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
// In Win32 this is the last message a window receives, after WM_DESTROY and after its children are
// gone. Per-window data kept in GWL_USERDATA is best freed here, since messages between the two
// can still reach the procedure.
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
// The FIRST and LAST names are bounds for GetMessage and PeekMessage filters and for range tests,
// not messages of their own. WM_KEYFIRST equals WM_KEYDOWN, so both cannot be case labels in one
// switch.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
// The seven colour messages are consecutive, so subtracting this one gives a control kind from 0
// to 6; WM_CTLCOLORSTATIC, for example, gives 6. The handler returns a brush that it still owns,
// so the brush must outlive the message.
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELEAVE 0x02A3
// The mouse range runs from 0x0200 to 0x020A. WM_MOUSELEAVE at 0x02A3 lies outside it, so a filter
// from WM_MOUSEFIRST to WM_MOUSELAST does not pick that message up.
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_MDIREFRESHMENU 0x0234
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
// Broadcasts about the system the program reacts to (sent by nothing here yet).
#define WM_CTLCOLOR 0x0019
#define WM_DEVMODECHANGE 0x001B
#define WM_COMPACTING 0x0041
#define WM_INPUTLANGCHANGEREQUEST 0x0050
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
#define WM_CAPTURECHANGED 0x0215
// Numbers from here up to 0x7FFF are private to a window class, so the same number can mean
// different things to two controls. Messages shared across a program start at WM_APP, and those
// agreed by name come from RegisterWindowMessage.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_ACTIVATE states, WM_SIZE kinds, WM_MOUSEACTIVATE results.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// WM_SYSCOMMAND codes.
#define SC_SIZE 0xF000
// The low four bits of wParam in WM_SYSCOMMAND are for internal use, so mask them before
// comparing: 0xF012 & 0xFFF0 is 0xF010, a move. A direct comparison with SC_MOVE would miss it.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120

// Hit-test codes.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
// The eight sizing edges and corners are consecutive, 10 to 17, so one range test finds them.
// HTBORDER is 18 because it marks the border of a window that cannot be sized.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20

// Mouse key flags.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// PeekMessage flags and queue status.
#define PM_NOREMOVE 0x0000
// PM_NOREMOVE is zero, so removal has to be tested through this bit. A loop that peeks without it
// sees the same message each time until something else takes it out.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Scroll bars.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
// From here on the SB values are scroll requests carried by WM_HSCROLL and WM_VSCROLL, while the
// ones above choose a bar. The numbers overlap: 1 is both SB_VERT and SB_LINEDOWN, so mixing them
// up compiles without complaint.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
// The message has just 16 bits for the thumb position. For ranges beyond that, the handler should
// ask GetScrollInfo with SIF_TRACKPOS, which has a full int.
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// The sum is 0x0017. SIF_DISABLENOSCROLL is left out because it does not select a field: it asks
// for a bar with nothing to scroll to be disabled instead of hidden.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_LTUP 0x0001
#define ESB_DISABLE_RTDN 0x0002
// The bits name the arrows to disable, so both bits set disables both arrows and zero enables
// them.
#define ESB_DISABLE_BOTH 0x0003
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

// ScrollWindowEx and RedrawWindow flags.
#define SW_SCROLLCHILDREN 0x0001
// These flags share the SW_ prefix with the ShowWindow commands but not the meaning: 2 is also
// SW_SHOWMINIMIZED and 4 is also SW_SHOWNOACTIVATE. They belong in the flags of ScrollWindowEx,
// where they combine as bits.
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
// Many of these flags come as a request and its opposite, such as INVALIDATE and VALIDATE or ERASE
// and NOERASE. INVALIDATE | ERASE | UPDATENOW is 0x0105: mark the area, have its background
// cleared and paint before the call returns.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// The numeric keypad digits run from 0x60 to 0x69, so digit n is VK_NUMPAD0 + n. The letters and
// the main-row digits have no names because their key codes equal their capital ASCII characters,
// such as 'A' for 0x41.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_OEM_MINUS 0xBD
#define VK_APPS 0x5D
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// Key messages carry the side-neutral VK_SHIFT, VK_CONTROL and VK_MENU. These left and right codes
// are for asking about one particular key with GetKeyState or GetAsyncKeyState.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_MOUSEPRESENT 19
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SPI_GETWORKAREA 0x0030

// System cursors.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)
// The number equals that of IDC_ARROW. Nothing clashes, because icons and cursors are separate
// resource types and the loading function decides which one is looked up.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
// This stands for a request to create a window with WS_CHILD but no parent.
#define ERROR_TLW_WITH_WSCHILD 1406L

// The class name may be a string or an atom made with MAKEINTATOM, so code that reads it must tell
// the two apart first. The background may likewise be a small number, a system colour index plus
// one, instead of a brush handle; the plus one keeps colour 0 distinct from no brush.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
using WNDCLASS = WNDCLASSA;

struct WNDCLASSEXA {
    // The caller sets this to sizeof(WNDCLASSEXA) before the call, both to register and to query.
    // It is the first field because it tells the receiver which layout follows.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};
using WNDCLASSEX = WNDCLASSEXA;

// The fields are the arguments of CreateWindowExA in reverse order, so cy comes before cx and y
// before x. Anyone filling it by position must keep to that. A pointer to it is the lParam of
// WM_NCCREATE and WM_CREATE, which is how the creator's param reaches the new window.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    // For a child window this slot carries the control identifier, not a menu, so it must not be
    // treated as a menu handle when WS_CHILD is set.
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;
using LPCREATESTRUCTA = CREATESTRUCTA*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// BeginPaint fills this and EndPaint needs the same structure back to release the device context.
// A nonzero fErase means the background has not been erased and the painter has to do it.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// During WM_WINDOWPOSCHANGING the receiver may edit these fields to alter the move before it
// happens; at WM_WINDOWPOSCHANGED they report what was done. Coordinates of a child window are
// relative to its parent's client area.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct NCCALCSIZE_PARAMS {
    // On entry the first rectangle is the proposed window rectangle, and on return it must hold
    // the client rectangle. The other two describe the old window and old client area, so that
    // kept pixels can be moved.
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    // The page size shortens the reachable range: the highest position is nMax - nPage + 1. With a
    // range of 0 to 99 and a page of 10 the thumb stops at 90, where the last ten units are
    // showing. A page of 0 leaves the full range reachable.
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

extern "C" {
// Classes.
PLATFORM_API ATOM RegisterClassA(const WNDCLASSA* wc);
PLATFORM_API ATOM RegisterClassExA(const WNDCLASSEXA* wc);
// Windows of the class should be destroyed first; ERROR_CLASS_HAS_WINDOWS exists for the case
// where they are not.
PLATFORM_API BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc);
PLATFORM_API BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* wc);
PLATFORM_API int GetClassNameA(HWND window, LPSTR name, int size);
// The long getters return LONG_PTR so that procedures and pointers survive
// on 64-bit; extra-byte offsets read and write 4 bytes.
PLATFORM_API ULONG_PTR GetClassLongA(HWND window, int index);
PLATFORM_API ULONG_PTR SetClassLongA(HWND window, int index, LONG_PTR value);
PLATFORM_API WORD GetClassWord(HWND window, int index);

// Windows.
PLATFORM_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
PLATFORM_API BOOL DestroyWindow(HWND window);
PLATFORM_API BOOL IsWindow(HWND window);
PLATFORM_API BOOL IsChild(HWND parent, HWND window);
PLATFORM_API HWND GetParent(HWND window);
PLATFORM_API HWND SetParent(HWND window, HWND parent);
PLATFORM_API HWND GetAncestor(HWND window, UINT flags);
PLATFORM_API HWND GetDesktopWindow(void);
PLATFORM_API HWND GetWindow(HWND window, UINT relation);
PLATFORM_API HWND GetTopWindow(HWND window);
PLATFORM_API HWND GetNextWindow(HWND window, UINT relation);
PLATFORM_API HWND GetDlgItem(HWND parent, int id);
PLATFORM_API int GetDlgCtrlID(HWND window);
PLATFORM_API HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// Passing the last match as `after` continues the search behind it, so a loop starting with null
// visits each match in turn. A null class name or window name matches anything.
PLATFORM_API HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR windowName);
PLATFORM_API BOOL EnumWindows(WNDENUMPROC proc, LPARAM data);
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data);
PLATFORM_API LONG_PTR GetWindowLongA(HWND window, int index);
// The return value is the previous one. When replacing a window procedure, keep it and hand
// unhandled messages to it through CallWindowProcA; otherwise the original behaviour of the window
// is lost.
PLATFORM_API LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
PLATFORM_API WORD GetWindowWord(HWND window, int index);
PLATFORM_API WORD SetWindowWord(HWND window, int index, WORD value);
PLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL SetWindowTextA(HWND window, LPCSTR text);
// The size counts the terminating zero, while GetWindowTextLengthA does not. A buffer for the
// whole text therefore needs the length plus one: a title of 5 characters takes a size of 6.
PLATFORM_API int GetWindowTextA(HWND window, LPSTR text, int size);
PLATFORM_API int GetWindowTextLengthA(HWND window);
PLATFORM_API BOOL SetPropA(HWND window, LPCSTR name, HANDLE data);
PLATFORM_API HANDLE GetPropA(HWND window, LPCSTR name);
PLATFORM_API HANDLE RemovePropA(HWND window, LPCSTR name);

// Position, size and state.
PLATFORM_API BOOL ShowWindow(HWND window, int command);
PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API HDWP BeginDeferWindowPos(int count);
// The list may have to grow, so continue with the handle this returns, not the one passed in. If
// it returns null the batch is lost and EndDeferWindowPos must not be called. The moves take
// effect at that final call.
PLATFORM_API HDWP DeferWindowPos(HDWP info, HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
PLATFORM_API BOOL EndDeferWindowPos(HDWP info);
PLATFORM_API BOOL BringWindowToTop(HWND window);
PLATFORM_API BOOL IsWindowVisible(HWND window);
PLATFORM_API BOOL IsWindowEnabled(HWND window);
PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
PLATFORM_API BOOL IsIconic(HWND window);
PLATFORM_API BOOL IsZoomed(HWND window);
PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);
PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);
PLATFORM_API BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);
// Null for either window stands for the screen. A RECT can be converted as two points by passing
// its address with a count of 2.
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
PLATFORM_API HWND WindowFromPoint(POINT point);
PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point);
// This goes from the wanted client area to the window around it, so left and top normally become
// negative for a client rectangle starting at 0,0. Pass right - left and bottom - top on as the
// window size, not right and bottom.
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
PLATFORM_API BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
PLATFORM_API BOOL LockWindowUpdate(HWND window);

// Messages.
PLATFORM_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The call returns before the message is handled, so wParam and lParam must not point to the
// sender's local variables. Use SendMessageA when the receiver needs such data or the caller needs
// the result.
PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostThreadMessageA(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API void PostQuitMessage(int exitCode);
// Zero for both bounds means no filter. The result has three cases in Win32: 0 for WM_QUIT, -1 for
// an error and another nonzero value for a message, so a loop testing for nonzero alone keeps
// spinning on errors.
PLATFORM_API BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
PLATFORM_API BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// This queues character messages derived from key presses and leaves the message itself alone. It
// must run before DispatchMessageA in the loop, or edit fields receive keys but no WM_CHAR.
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
PLATFORM_API LRESULT DispatchMessageA(const MSG* msg);
PLATFORM_API BOOL WaitMessage(void);
PLATFORM_API DWORD GetMessageTime(void);
PLATFORM_API DWORD GetMessagePos(void);
PLATFORM_API BOOL InSendMessage(void);
PLATFORM_API UINT RegisterWindowMessageA(LPCSTR name);
// With a window, setting the same id again replaces that timer. With a null window the id is
// ignored and a new one is returned, which has to be kept for KillTimer.
PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id);

// Atoms (one table: local and global atoms are the same here).
PLATFORM_API ATOM GlobalAddAtomA(LPCSTR name);
PLATFORM_API ATOM GlobalFindAtomA(LPCSTR name);
// Adding a name that exists raises its use count, so each add needs its own delete before the atom
// goes away. Because the table is shared, a delete through either family of functions lowers the
// same count.
PLATFORM_API ATOM GlobalDeleteAtom(ATOM atom);
PLATFORM_API UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
PLATFORM_API ATOM AddAtomA(LPCSTR name);
PLATFORM_API ATOM FindAtomA(LPCSTR name);
PLATFORM_API ATOM DeleteAtom(ATOM atom);
PLATFORM_API UINT GetAtomNameA(ATOM atom, LPSTR buffer, int size);

// Input: focus, activation, capture, keys, cursor, caret.
PLATFORM_API HWND SetFocus(HWND window);
PLATFORM_API HWND GetFocus(void);
PLATFORM_API HWND SetActiveWindow(HWND window);
PLATFORM_API HWND GetActiveWindow(void);
PLATFORM_API BOOL SetForegroundWindow(HWND window);
PLATFORM_API HWND GetForegroundWindow(void);
PLATFORM_API HWND GetLastActivePopup(HWND window);
PLATFORM_API HWND SetCapture(HWND window);
PLATFORM_API BOOL ReleaseCapture(void);
PLATFORM_API HWND GetCapture(void);
// WM_MOUSELEAVE once the mouse leaves the client area of the window tracked.
#define TME_LEAVE 0x00000002
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
// Tracking is a single-use request: after WM_MOUSELEAVE arrives it has to be asked for again,
// usually at the next WM_MOUSEMOVE. The caller sets cbSize to the size of this structure
// beforehand.
typedef struct tagTRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
PLATFORM_API BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
// The high bit means the key is down, so a down key makes the SHORT negative; the low bit is the
// toggle state of keys such as Caps Lock. This state follows the messages already taken from the
// queue, whereas GetAsyncKeyState reports the key as it is now.
PLATFORM_API SHORT GetKeyState(int key);
PLATFORM_API SHORT GetAsyncKeyState(int key);
PLATFORM_API BOOL GetKeyboardState(LPBYTE state);
PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
PLATFORM_API HICON LoadIconA(HINSTANCE instance, LPCSTR name);
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR GetCursor(void);
// Showing and hiding move a counter, and the cursor is visible while it is zero or more. Two hides
// need two shows, so keep the calls paired on every exit path.
PLATFORM_API int ShowCursor(BOOL show);
PLATFORM_API BOOL GetCursorPos(LPPOINT point);
PLATFORM_API BOOL SetCursorPos(int x, int y);
PLATFORM_API UINT GetDoubleClickTime(void);
PLATFORM_API BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
PLATFORM_API BOOL DestroyCaret(void);
PLATFORM_API BOOL ShowCaret(HWND window);
PLATFORM_API BOOL HideCaret(HWND window);
PLATFORM_API BOOL SetCaretPos(int x, int y);
PLATFORM_API BOOL GetCaretPos(LPPOINT point);
PLATFORM_API void DragAcceptFiles(HWND window, BOOL accept);
// An index of 0xFFFFFFFF returns the number of dropped files instead of a name. A null buffer
// returns the length needed without the terminating zero. Read everything before DragFinish, which
// releases the handle.
PLATFORM_API UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
PLATFORM_API BOOL DragQueryPoint(HDROP drop, LPPOINT point);
PLATFORM_API void DragFinish(HDROP drop);

// Painting.
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API HDC GetWindowDC(HWND window);
PLATFORM_API HDC GetDCEx(HWND window, HRGN clip, DWORD flags);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);
PLATFORM_API HWND WindowFromDC(HDC dc);
// Use this within WM_PAINT and pair it with EndPaint. It validates the update region as it starts,
// which is what stops the paint message from coming back.
PLATFORM_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A null rectangle marks the whole client area. The area is added to what is already pending and
// painted later; call UpdateWindow afterwards when the result must be visible at once.
PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLATFORM_API BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND window, const RECT* rect);
PLATFORM_API BOOL ValidateRgn(HWND window, HRGN region);
PLATFORM_API BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
PLATFORM_API int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
PLATFORM_API BOOL UpdateWindow(HWND window);
PLATFORM_API BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
PLATFORM_API BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* rect, const RECT* clip);
PLATFORM_API int ScrollWindowEx(HWND window, int dx, int dy, const RECT* rect, const RECT* clip, HRGN update,
                                LPRECT updateRect, UINT flags);
PLATFORM_API BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* rect, const RECT* clip, HRGN update,
                           LPRECT updateRect);

// Scroll bars of windows (SB_HORZ, SB_VERT; SB_CTL goes to the control).
PLATFORM_API int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
PLATFORM_API int GetScrollPos(HWND window, int bar);
PLATFORM_API BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
PLATFORM_API BOOL GetScrollRange(HWND window, int bar, LPINT min, LPINT max);
PLATFORM_API int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
PLATFORM_API BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
PLATFORM_API BOOL ShowScrollBar(HWND window, int bar, BOOL show);
PLATFORM_API BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);

// Frames drawn by us.
PLATFORM_API BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
// Text (or what `proc` draws at its own origin) in the grey of disabled text.
PLATFORM_API BOOL GrayStringA(HDC dc, HBRUSH brush, GRAYSTRINGPROC proc, LPARAM data, int count, int x, int y,
                              int width, int height);
}

#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
// An edge is an outer line plus an inner line. Raised is 1 | 4 = 5 and sunken is 2 | 8 = 10; the
// etched and bump edges below mix one of each, giving 6 and 9, which read as a groove and a ridge.
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
// This asks DrawEdge to shrink the rectangle to the space inside the edge, which is why that
// function takes a rectangle it can write to.
#define BF_ADJUST 0x2000

// These are plain text replacements, so they also rename members and functions of the same name in
// code that includes this header. A class with a method called GetMessage must be declared and
// used with the header included in both places, or its names stop matching at link time.
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define GetClassName GetClassNameA
#define GetClassLong GetClassLongA
#define SetClassLong SetClassLongA
// The pointer-sized class names need no functions of their own because GetClassLongA and
// SetClassLongA already work with pointer width.
#define GetClassLongPtr GetClassLongA
#define SetClassLongPtr SetClassLongA
#define CreateWindowEx CreateWindowExA
// This is a macro with arguments and not a function, so its address cannot be taken. The leading 0
// is the extended style. CreateWindow reaches it by a second expansion and ends in CreateWindowExA
// as well.
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param) \
    CreateWindowExA(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
#define CreateWindow CreateWindowA
#define FindWindow FindWindowA
#define FindWindowEx FindWindowExA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define CallWindowProc CallWindowProcA
#define DefWindowProc DefWindowProcA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA
#define SystemParametersInfo SystemParametersInfoA
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define RegisterWindowMessage RegisterWindowMessageA
#define GlobalAddAtom GlobalAddAtomA
#define GlobalFindAtom GlobalFindAtomA
#define GlobalGetAtomName GlobalGetAtomNameA
#define AddAtom AddAtomA
#define FindAtom FindAtomA
#define GetAtomName GetAtomNameA
#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
#define DragQueryFile DragQueryFileA
#define GrayString GrayStringA

// ---- Bitmaps, icons and cursors from bundles, files and the system ----------
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

// System bitmaps (LoadBitmap with a null instance).
#define OBM_LFARROWD 32740
// These are bare numbers, unlike the IDI and IDC names, so wrap them in MAKEINTRESOURCE before
// passing them to LoadBitmap.
#define OBM_RGARROWD 32741
#define OBM_DNARROWD 32742
#define OBM_UPARROWD 32743
#define OBM_MNARROW 32739
#define OBM_COMBO 32738
#define OBM_LFARROW 32750
#define OBM_RGARROW 32751
#define OBM_DNARROW 32752
#define OBM_UPARROW 32753
#define OBM_CLOSE 32754
#define OBM_CHECK 32760

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
// With this flag the name is a file path, not a resource name, so it must be a real string and not
// a MAKEINTRESOURCE number.
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
// A shared image belongs to the system, and a repeated load can return the same handle. The caller
// must not destroy it.
#define LR_SHARED 0x00008000

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
// Normal drawing is mask and image together (1 | 2). The mask clears the shape's pixels and the
// image then fills them, so leaving one out gives a silhouette or a shape without transparency.
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

#define ERROR_INVALID_CURSOR_HANDLE 1402L
#define ERROR_INVALID_ICON_HANDLE 1414L

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    // When hbmColor is null this bitmap holds two masks stacked, so it is twice as high as the
    // icon: a 32 by 32 black-and-white icon has a 32 by 64 mask. Halve the height before using it
    // as the icon size.
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

extern "C" {
PLATFORM_API HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
PLATFORM_API HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
PLATFORM_API HICON CreateIconIndirect(PICONINFO info);
// The two bitmaps handed back are copies owned by the caller. Delete both with DeleteObject after
// use, or each call leaks a pair.
PLATFORM_API BOOL GetIconInfo(HICON icon, PICONINFO info);
PLATFORM_API HICON CopyIcon(HICON icon);
PLATFORM_API BOOL DestroyIcon(HICON icon);
PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
PLATFORM_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
PLATFORM_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree,
                             UINT flags);
}

#define LoadBitmap LoadBitmapA
#define LoadImage LoadImageA

// Window-manager services for the rest of the platform and for tests.
namespace platform {
// Replaces the clock timers and message times read (milliseconds); null
// restores GetTickCount64. Tests drive timers with it.
PLATFORM_API void SetMessageClock(std::function<uint64_t()> clock);
// Runs sent and posted work until the queue holds nothing but future timers
// (tests): dispatches every message PeekMessage yields. Returns the count.
PLATFORM_API int PumpPendingMessages();
// Pulls display events into the queue without waiting.
PLATFORM_API void PollDisplayEvents();
// Presents every top-level window whose image changed.
PLATFORM_API void PresentWindows();
// Destroys every window and forgets every class, timer and queued message
// (between tests).
PLATFORM_API void ResetWindowManager();
}  // namespace platform
