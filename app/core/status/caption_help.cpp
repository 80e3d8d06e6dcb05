/*
 * Paints a one-line help text into the main window's caption and takes it away again.
 * StatusMenuHelpId turns a menu selection into a string id, and StatusShowCommandHelp turns an id
 * into text and paints it if the preference and the current menu allow. One static record holds
 * the id shown: the timed variant reads it to avoid painting the same help twice, and
 * StatusCaptionHelpClear reads it to decide whether the caption needs redrawing.
 */
#include "caption_help.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "flow_menu.h"
#include "platform/win_gdi.h"
#include "platform/win_mdi.h"
#include "preferences.h"
#include "standard_menu_names.h"
#include "status_source.h"
#include "status_state.h"
#include "view_modes.h"

namespace status {

namespace {

constexpr int kPrefCaptionHelp = 591;
constexpr UINT_PTR kHelpTimer = 2;
constexpr UINT kHelpTimeoutMs = 5000;
constexpr int kRecentFirst = 1050, kRecentLast = 1059, kRecentFormat = 1050, kRecentPrefOffset = 603;
constexpr int kMenuTitleBase = 8010;
constexpr int kMenuTitleNameBase = 8030, kMenuTitles = 10;
constexpr int kMaximizeBitmap = 32748;  // OBM_ZOOM
constexpr UINT kScTaskList = 0xF130;
constexpr COLORREF kHelpBackground = RGB(0x40, 0x40, 0x40);

struct CaptionHelp {
    int enabled = -1;  // read once
    // The command id last accepted for display; 0 stands for none.
    int shown = 0;
};

CaptionHelp& State() {
    static CaptionHelp state;
    return state;
}

// The first call turns -1 into 0 or 1, so a later change of the preference has no effect until
// StatusCaptionHelpReset.
bool Enabled() {
    CaptionHelp& s = State();
    if (s.enabled < 0) s.enabled = app::GetPreference(kPrefCaptionHelp, 1) ? 1 : 0;
    return s.enabled == 1;
}

// Caption help only over the program's own menus: none, or the standard
// and reduced menu sets.
bool StandardMenuShown() {
    StatusViewSource& v = Source();
    if (!v.HasView()) return true;
    const std::string name = v.LayoutMenuName();
    char standard[128], reduced[128];
    StatusString(app::kStringStandardMenuName, standard, sizeof standard);
    StatusString(app::kStringReducedMenuName, reduced, sizeof reduced);
    return name.empty() || name == standard || name == reduced;
}

}  // namespace

std::string StatusCommandHelpText(int id, const char* given) {
    // A given text is used even when empty, and StatusShowCommandHelp then paints nothing.
    if (given) return given;
    char text[257] = {};
    if (id >= kRecentFirst && id <= kRecentLast) {
        char format[128], file[261] = {};
        StatusString(kRecentFormat, format, sizeof format);
        // The preference number follows from the command: 1050 reads preference 447, 1059 reads
        // 456.
        app::PrefGetString(id - kRecentPrefOffset, "", file, sizeof file);
        std::snprintf(text, sizeof text, format, file);
    } else if (id >= static_cast<int>(app::kCmdFirstViewNumber) && id <= static_cast<int>(app::kCmdLastViewNumber)) {
        StatusString(static_cast<int>(app::kCmdFirstViewNumber), text, sizeof text);  // one prompt for every view
    } else if (id >= app::kFlowMenuFirstCommand && id < app::kFlowMenuFirstCommand + app::kFlowMenuMaxItems) {
        StatusString(app::kFlowMenuFirstCommand, text, sizeof text);  // one prompt for every exchange flow
    } else {
        StatusString(id, text, sizeof text);
    }
    // A blank rather than an empty string, so that StatusShowCommandHelp still paints and covers
    // the help shown before.
    return text[0] ? text : " ";
}

namespace {

void Paint(HWND frame, const std::string& text) {
    const RECT r = StatusCaptionRect(frame);
    if (r.right <= r.left) return;
    // The window device context includes the caption and has its origin at the window's top left
    // corner, which is why StatusCaptionRect works in window coordinates.
    HDC dc = GetWindowDC(frame);
    if (!dc) return;
    HBRUSH brush = CreateSolidBrush(kHelpBackground);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT clip = r;
    clip.right -= 10;
    clip.left += GetSystemMetrics(SM_CYMENU) / 2;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(dc, text.c_str(), -1, &clip, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    // The old font goes back before the release; the stock font itself must not be deleted.
    SelectObject(dc, old);
    ReleaseDC(frame, dc);
}

bool ChildMaximized(HWND frame) {
    // A maximized MDI child puts its system menu into the frame's bar as a bitmap item at position
    // 0. Without a bar, the MDI client is asked instead.
    if (HMENU bar = frame ? GetMenu(frame) : nullptr) {
        const UINT state = GetMenuState(bar, 0, MF_BYPOSITION);
        return state != static_cast<UINT>(-1) && (state & MF_BITMAP);
    }
    HWND client = app::App().mdiClient;
    BOOL maximized = FALSE;
    if (client) SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized));
    return maximized != FALSE;
}

int SystemCommandHelp(UINT command, bool childMenu) {
    // The system uses the low four bits of these commands itself, so they are masked off: 0xF012
    // counts as SC_MOVE, 0xF010.
    switch (command & 0xFFF0) {
    case SC_SIZE: return 8000;
    case SC_MOVE: return 8001;
    case SC_MINIMIZE: return 8002;
    case SC_MAXIMIZE: return 8003;
    case SC_NEXTWINDOW: return 8004;
    case SC_CLOSE: return childMenu ? 1014 : 8005;
    case SC_RESTORE: return 8006;
    case kScTaskList: return 8007;
    default: return 0;
    }
}

// A title's help is that of the standard bar's title of the same name, so
// that a bar with fewer titles (the reduced one) finds its own; a title of
// another name, by its place.
int TitleHelp(HMENU bar, UINT position, bool maximized) {
    char title[64] = {};
    if (GetMenuStringA(bar, position, title, sizeof title, MF_BYPOSITION) > 0) {
        for (int k = 0; k < kMenuTitles; ++k) {
            char known[64] = {};
            StatusString(kMenuTitleNameBase + k, known, sizeof known);
            if (known[0] && std::strcmp(known, title) == 0) return kMenuTitleBase + k;
        }
    }
    // A maximized child's system menu takes position 0 and moves the titles up by one: position 3
    // gives 8012 then, and 8013 otherwise.
    return kMenuTitleBase + static_cast<int>(position) - (maximized ? 1 : 0);
}

}  // namespace

RECT StatusCaptionRect(HWND frame) {
    RECT w{};
    GetWindowRect(frame, &w);
    // The system metric is the fallback width of a button, used when the bitmap can't be loaded or
    // measured.
    int b = GetSystemMetrics(SM_CXSIZE);
    if (HBITMAP zoom = LoadBitmapA(nullptr, MAKEINTRESOURCE(kMaximizeBitmap))) {
        BITMAP info{};
        if (GetObjectA(zoom, sizeof info, &info) && info.bmWidth > 0) b = info.bmWidth;
        DeleteObject(zoom);
    }
    const int frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
    // Room for the three caption buttons this window system draws.
    return RECT{frameX + GetSystemMetrics(SM_CXSIZE) + 3, frameY, (w.right - w.left) - frameX - 6 - b * 3,
                frameY + GetSystemMetrics(SM_CYSIZE)};
}

int StatusShowCommandHelp(int id, const char* text) {
    HWND frame = app::App().mainWindow;
    if (id == -1 || !Enabled() || !StandardMenuShown()) return 0;
    State().shown = id;
    const std::string help = StatusCommandHelpText(id, text);
    if (help.empty() || !frame || IsIconic(frame)) return 0;
    Paint(frame, help);
    // Stops the timer of an earlier timed help, which would otherwise still run out under this
    // one. StatusShowHelpTimed therefore has to set its timer after this call.
    KillTimer(frame, kHelpTimer);
    return 1;
}

void StatusShowHelpTimed(int id, const char* text) {
    if (State().shown != id || !id) StatusShowCommandHelp(id, text);
    // Setting a timer that already runs restarts it, so the 5000 ms count from the latest call,
    // even when the help was not painted again.
    if (HWND frame = app::App().mainWindow) SetTimer(frame, kHelpTimer, kHelpTimeoutMs, nullptr);
}

bool StatusCaptionHelpShown() { return State().shown != 0; }

int StatusCaptionHelpClear() {
    CaptionHelp& s = State();
    if (s.shown) {
        s.shown = 0;
        // The default handling of WM_NCACTIVATE redraws the caption in its active look, and so
        // paints over the help.
        if (HWND frame = app::App().mainWindow) SendMessageA(frame, WM_NCACTIVATE, TRUE, 0);
    }
    return 1;
}

int StatusMenuHelpId(UINT item, UINT flags, HMENU menu) {
    if (flags & MF_SEPARATOR) return 0;
    HWND frame = app::App().mainWindow;
    HMENU bar = frame ? GetMenu(frame) : nullptr;
    const bool maximized = ChildMaximized(frame);
    // A maximized child's system menu is the menu bar's first popup.
    const bool childSystemMenu = maximized && bar && menu && menu != bar && menu == GetSubMenu(bar, 0);
    if ((flags & MF_SYSMENU) || childSystemMenu) return SystemCommandHelp(item, childSystemMenu);
    // For a popup, the item is a position and not a command id, so it can't serve as a string id.
    // Titles of the bar have help; nested popups have none.
    if (flags & MF_POPUP) {
        if (bar && menu == bar) return TitleHelp(bar, item, maximized);
        return 0;
    }
    return static_cast<int>(item);
}

void StatusCaptionHelpReset() { State() = CaptionHelp{}; }

}  // namespace status
