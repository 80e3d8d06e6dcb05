// Building dialogs from templates: the dialog font and units, the window and
// its controls, WM_INITDIALOG; the modal loop and EndDialog.
#include <cstring>
#include <vector>

#include "dialog_internal.h"
#include "platform/win_dialog_indirect.h"
#include "platform/win_error.h"
#include "platform/win_hook_types.h"
#include "platform/win_menus.h"
#include "platform/win_resources.h"

namespace platform::user {
namespace {

// Turns dialog templates into windows and runs them modeless or modal. BuildDialog does the shared
// work: it picks the font, measures the units, creates a hidden frame, attaches the DialogState,
// adds the controls, sends WM_INITDIALOG and then shows the window if the template asks for it.
// RunDialogFromTemplate wraps this for modal use, disabling the owner and then either playing a
// registered answer or looping over messages. EndDialog only marks the state as ended and stores
// the result, so the modal code must read the result before it destroys the window.
struct BaseUnits {
    int x = 0, y = 0;
};

BaseUnits UnitsOf(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32A(dc, kAlphabet, 52, &size);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Average width of the 52 letters, rounded to the nearest pixel: a text width of 311 gives 311
    // / 26 = 11, then (11 + 1) / 2 = 6.
    return BaseUnits{(size.cx / 26 + 1) / 2, static_cast<int>(metrics.tmHeight)};
}

HFONT DefaultDialogFont() { return reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
// With a 6 by 13 base, position 7,14 and size 50,14 give left 10, top 22, right 85, bottom 44. The
// size is scaled apart from the position, so controls of equal size stay equal in pixels wherever
// they sit.
RECT ToPixels(const BaseUnits& u, int x, int y, int cx, int cy) {
    int left = x * u.x / 4, top = y * u.y / 8;
    return RECT{left, top, left + cx * u.x / 4, top + cy * u.y / 8};
}

// For a named class the pointer refers into ref and lives no longer than it. Numbers 0x80 to 0x85
// index the table, so 0x82 gives "STATIC". Anything else gives null, which CreateControls treats
// as a control that could not be made.
const char* ControlClassName(const TemplateRef& ref) {
    static const char* const kPredefined[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    if (ref.kind == TemplateRef::Kind::Name) return ref.name.c_str();
    if (ref.kind == TemplateRef::Kind::Number && ref.number >= 0x80 && ref.number <= 0x85)
        return kPredefined[ref.number - 0x80];
    return nullptr;
}

// owns tells the caller whether the font must be deleted. It stays false for the stock font, which
// is used when there is no point size or CreateFontA fails.
HFONT TemplateFont(const DialogTemplate& t, bool& owns) {
    owns = false;
    if (t.pointSize == 0) return DefaultDialogFont();
    // The negative height asks for character height rather than cell height, and the 36 rounds to
    // the nearest pixel: 8 points at 96 dpi give (768 + 36) / 72 = 11, passed as -11.
    HFONT font = CreateFontA(-(t.pointSize * platform::ScreenDpi() + 36) / 72, 0, 0, 0, t.weight ? t.weight : 400, t.italic, 0, 0,
                             t.charset, 0, 0, 0, 0, t.faceName.c_str());
    if (!font) return DefaultDialogFont();
    owns = true;
    return font;
}

RECT DialogWindowRect(const DialogTemplate& t, const BaseUnits& u, HWND parent, bool menu) {
    RECT r = ToPixels(u, t.x, t.y, t.cx, t.cy);
    // The template gives the client size, so the frame and menu are added here. The call also
    // shifts left and top, which is why only width and height are taken from r and the origin is
    // worked out separately.
    AdjustWindowRectEx(&r, t.style, menu, t.exStyle);
    int width = r.right - r.left, height = r.bottom - r.top;
    POINT origin{t.x * u.x / 4, t.y * u.y / 8};
    if (t.style & DS_CENTER) {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        // A child or a dialog without a parent is centred in the screen area, others over the
        // parent window. An area 1024 wide and a dialog 300 wide give an offset of 362.
        if (parent && !(t.style & WS_CHILD)) GetWindowRect(parent, &area);
        origin = POINT{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
    } else if (parent && !(t.style & (WS_CHILD | DS_ABSALIGN))) {
        // Template coordinates are relative to the parent's client area. A child keeps them as
        // they are, and DS_ABSALIGN means they are already screen coordinates.
        ClientToScreen(parent, &origin);
    }
    return RECT{origin.x, origin.y, origin.x + width, origin.y + height};
}

constexpr int kFirstSystemIcon = 32512, kLastSystemIcon = 32517;  // IDI_APPLICATION to IDI_WINLOGO

// The icon a template's control names by number: the module's own, else
// the system icon of that number (a template may name IDI_APPLICATION or
// IDI_EXCLAMATION without the module carrying one).
HICON TemplateIcon(HINSTANCE instance, int number) {
    HICON icon = instance ? LoadIconA(instance, MAKEINTRESOURCE(number)) : nullptr;
    if (!icon && number >= kFirstSystemIcon && number <= kLastSystemIcon) icon = LoadIconA(nullptr, MAKEINTRESOURCE(number));
    return icon;
}

// Dialogs have the three-dimensional look: a control's flat border becomes a
// sunken client edge, so edits and lists match the check boxes and buttons
// beside them.
void ThreeDimensionalBorder(DWORD& style, DWORD& exStyle) {
    if (!(style & WS_BORDER)) return;
    style &= ~WS_BORDER;
    exStyle |= WS_EX_CLIENTEDGE;
}

bool CreateControls(HWND dialog, const DialogTemplate& t, const BaseUnits& u, HINSTANCE instance, HFONT font) {
    for (const DialogControl& c : t.controls) {
        const char* className = ControlClassName(c.className);
        RECT r = ToPixels(u, c.x, c.y, c.cx, c.cy);
        // A numbered text is a resource reference, so the control starts with an empty caption and
        // gets its icon below.
        const char* text = c.text.kind == TemplateRef::Kind::Name ? c.text.name.c_str() : "";
        DWORD style = c.style | WS_CHILD, exStyle = c.exStyle | WS_EX_NOPARENTNOTIFY;
        ThreeDimensionalBorder(style, exStyle);
        HWND control = className
            ? CreateWindowExA(exStyle, className, text, style, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)), instance, nullptr)
            : nullptr;
        if (!control) {
            // With DS_NOFAILCREATE a control that fails is left out and the rest are still built.
            // Otherwise the first failure ends the work, and BuildDialog destroys the dialog along
            // with the controls already made.
            if (t.style & DS_NOFAILCREATE) continue;
            return false;
        }
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.text.kind == TemplateRef::Kind::Number)
            SendMessageA(control, STM_SETICON, reinterpret_cast<WPARAM>(TemplateIcon(instance, c.text.number)), 0);
    }
    return true;
}

HWND BuildDialog(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    bool ownsFont = false;
    HFONT font = TemplateFont(t, ownsFont);
    BaseUnits units = UnitsOf(font);
    // A dialog that is not a child is owned by a top-level window, so a control passed as parent
    // is replaced by its root.
    if (parent && !(t.style & WS_CHILD)) parent = GetAncestor(parent, GA_ROOT);
    // A child window gets no menu, because CreateWindowExA reads that argument as the child's id.
    HMENU menu = t.menu.kind == TemplateRef::Kind::None || (t.style & WS_CHILD) ? nullptr
               : LoadMenuA(instance, t.menu.kind == TemplateRef::Kind::Number ? MAKEINTRESOURCE(t.menu.number)
                                                                                : t.menu.name.c_str());
    RECT r = DialogWindowRect(t, units, parent, menu != nullptr);
    const char* className = t.windowClass.kind == TemplateRef::Kind::Name ? t.windowClass.name.c_str() : DIALOG_CLASS_NAME;
    // A dialog made to sit inside another (DS_CONTROL) lends its controls to
    // the outer dialog's keyboard: Tab, mnemonics and Enter reach them.
    const DWORD exStyle = t.exStyle | ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
    // WS_VISIBLE is held back so that the window does not appear before its controls exist and
    // WM_INITDIALOG has run.
    HWND dialog = CreateWindowExA(exStyle, className, t.caption.c_str(), t.style & ~WS_VISIBLE, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, parent, menu, instance, nullptr);
    if (!dialog) {
        // A window that was never created did not take over the menu or the font, so both are
        // released here.
        if (menu) DestroyMenu(menu);
        if (ownsFont) DeleteObject(font);
        return nullptr;
    }
    DialogState& state = DialogStateOf(dialog);
    state = DialogState{};  // nothing left from an earlier window of this handle
    state.modal = modal;
    state.font = font;
    // Null marks a font that was not created for this dialog and must not be deleted with it.
    state.ownedFont = ownsFont ? font : nullptr;
    // Set before WM_SETFONT and the controls, so the procedure is in place for the messages they
    // cause.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!CreateControls(dialog, t, units, instance, font)) {
        DestroyWindow(dialog);
        // Set after DestroyWindow, so that the teardown cannot overwrite the error code.
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    SendMessageA(dialog, DM_GETDEFID, 0, 0);  // settles the default button before focus moves
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A nonzero answer asks for the default focus; zero means the procedure has placed the focus
    // itself. The handler may also destroy the dialog, hence the IsWindow test.
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first && IsWindow(dialog))
        DialogSetFocus(dialog, first);
    // A dialog that was ended during WM_INITDIALOG is not shown, which avoids a brief flash.
    if (IsWindow(dialog) && (t.style & WS_VISIBLE) && !DialogEnded(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
    return IsWindow(dialog) ? dialog : nullptr;
}

void RunModalLoop(HWND dialog) {
    MSG msg;
    while (!DialogEnded(dialog)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // GetMessageA returns zero for WM_QUIT. It is posted again so that the loop outside
            // this dialog also sees it, and the dialog ends with -1.
            PostQuitMessage(static_cast<int>(msg.wParam));
            EndDialog(dialog, -1);
            break;
        }
        // A nonzero result means a message filter hook has consumed the message.
        if (platform::CallHookChain(WH_MSGFILTER, MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&msg))) continue;
        // IsDialogMessageA dispatches what it handles, so only the messages it declines are
        // translated and dispatched here.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

}  // namespace

bool LoadDialogTemplate(HINSTANCE instance, LPCSTR name, DialogTemplate& t) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(instance, found);
    auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    // The null test also covers a resource that failed to load. The resource size goes along with
    // the bytes to bound the decoding.
    if (!bytes || !DecodeDialogTemplate({bytes, SizeofResource(instance, found)}, t)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    return true;
}

// Position and size are narrowed to 16 bits, so they must fit that range.
DialogControl TemplateControl(const char* className, const char* text, int id, DWORD style, int x, int y, int cx,
                              int cy) {
    DialogControl c;
    c.className = TemplateRef::Name(className);
    c.text = TemplateRef::Name(text);
    c.id = id;
    c.style = style | WS_CHILD;
    c.x = static_cast<int16_t>(x), c.y = static_cast<int16_t>(y);
    c.cx = static_cast<int16_t>(cx), c.cy = static_cast<int16_t>(cy);
    return c;
}

bool DialogEnded(HWND dialog) {
    DialogState* s = FindDialog(dialog);
    // A window without dialog state counts as ended, so loops and scripts also stop when the state
    // is gone without an EndDialog call.
    return !s || s->ended;
}

}  // namespace platform::user

using namespace platform::user;

namespace platform {

PLATFORM_API HWND CreateDialogFromTemplate(const DialogTemplate& t, HINSTANCE instance, HWND parent, DLGPROC proc,
                                           LPARAM param) {
    return BuildDialog(t, instance, parent, proc, param, false);
}

PLATFORM_API INT_PTR RunDialogFromTemplate(const DialogTemplate& t, HINSTANCE instance, HWND owner, DLGPROC proc,
                                           LPARAM param, const std::string& key) {
    // Noted before the refusal test, so refused dialogs are listed too. An empty key is neither
    // noted, refused nor scripted.
    if (!key.empty()) NoteDialogShown(key);
    if (!key.empty() && DialogRefused(key)) {
        SetLastError(ERROR_CANCELLED);
        return -1;
    }
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // An owner that was already disabled, for example by another modal dialog, must stay disabled
    // afterwards, so only a change made here is undone.
    bool disableOwner = top && IsWindowEnabled(top);
    if (disableOwner) EnableWindow(top, FALSE);
    HWND dialog = BuildDialog(t, instance, top, proc, param, true);
    INT_PTR result = -1;
    if (dialog) {
        // A modal dialog is shown even if its template lacks WS_VISIBLE, unless it has already
        // ended.
        if (!DialogEnded(dialog) && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
        bool scripted = !key.empty() && AnswerRegistered(key);
        if (scripted) {
            PumpPendingMessages();
            RunAnswer(key, dialog);
            PumpPendingMessages();
            // A script that leaves the dialog open ends it with -1 instead of waiting for a user.
            if (!DialogEnded(dialog)) EndDialog(dialog, -1);
        } else {
            RunModalLoop(dialog);
        }
        // Read while the window still exists; if the state is already gone, the result stays -1.
        if (DialogState* s = FindDialog(dialog)) result = s->result;
        if (scripted && result == -1) SetLastError(ERROR_CANCELLED);
    }
    // The owner is enabled before the dialog is destroyed. In the other order the system would
    // find it disabled and could activate some other window.
    if (disableOwner) EnableWindow(top, TRUE);
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    if (top && disableOwner) SetActiveWindow(top);
    return result;
}

}  // namespace platform

extern "C" {

PLATFORM_API HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    platform::DialogTemplate t;
    if (!LoadDialogTemplate(instance, name, t)) return nullptr;
    return BuildDialog(t, instance, parent, proc, param, false);
}

PLATFORM_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    std::string key = DialogKey(name);
    // Tested before the template is loaded, so a refusal works without the resource. Other calls
    // leave the noting to RunDialogFromTemplate, which keeps it to one entry per call.
    if (DialogRefused(key)) {
        NoteDialogShown(key);
        SetLastError(ERROR_CANCELLED);
        return -1;
    }
    platform::DialogTemplate t;
    if (!LoadDialogTemplate(instance, name, t)) return -1;
    return platform::RunDialogFromTemplate(t, instance, owner, proc, param, key);
}

PLATFORM_API HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA stored, HWND parent, DLGPROC proc,
                                             LPARAM param) {
    platform::DialogTemplate t;
    if (!platform::DecodeStoredDialogTemplate(stored, t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return BuildDialog(t, instance, parent, proc, param, false);
}

PLATFORM_API INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA stored, HWND owner, DLGPROC proc,
                                             LPARAM param) {
    platform::DialogTemplate t;
    if (!platform::DecodeStoredDialogTemplate(stored, t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // A template in memory has no resource name, so its help id serves as the key: 120 gives
    // "#120", the same form as a numbered template. Zero gives an empty key.
    std::string key = t.helpId ? "#" + std::to_string(t.helpId) : std::string();
    return platform::RunDialogFromTemplate(t, instance, owner, proc, param, key);
}

// The window is not destroyed here, so this can be called from inside the dialog procedure, even
// during WM_INITDIALOG. A modal dialog is hidden at once, a modeless one stays as it is, and a
// second call replaces the result.
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = FindDialog(dialog);
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = result;
    if (s->modal) ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    DialogState* s = FindDialog(dialog);
    if (!s || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Measured again from the dialog's own font. With a 6 by 13 base, the rectangle 4,8,40,16
    // becomes 6,13,60,26.
    BaseUnits u = UnitsOf(s->font ? s->font : DefaultDialogFont());
    *rect = RECT{rect->left * u.x / 4, rect->top * u.y / 8, rect->right * u.x / 4, rect->bottom * u.y / 8};
    return TRUE;
}

PLATFORM_API LONG GetDialogBaseUnits(void) {
    BaseUnits u = UnitsOf(DefaultDialogFont());
    // Width in the low word, height in the high word, measured from the default dialog font and
    // not from any open dialog.
    return static_cast<LONG>(MAKELONG(u.x, u.y));
}

}  // extern "C"
