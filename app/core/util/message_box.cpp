/*
 * Takes a message id to a box on the screen and back to the button pressed. ShowMessageId clears
 * the wait cursor around ShowMessageIdV, which loads the format string and passes it to
 * MsgFormatAndShow; from there DlgMessageBoxEx picks a template by style and runs MessageBoxProc
 * on it. A box that cannot be shown comes back as 0, and the message paths then fall back to
 * FatalMessageBox, which uses the system's own message box and, when action 1 has run, strings
 * loaded beforehand. The beep count, the observer and that low-memory block are file-level state
 * that lasts between calls.
 */
#include "message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_state.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "util_misc.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

constexpr const char* kDefaultMissingString = "Internal error: couldn't load string %d.";
constexpr const char* kDefaultTitle = "Quarn Vellomar";
constexpr UINT kHelpCommand = 2007;

unsigned beepCount = 0;
MessageObserver observer;
// Stays locked from action 1 of FatalMessageBox until action 4, because lowMemoryTexts points into
// it; the two must be cleared together.
HGLOBAL lowMemoryBlock = nullptr;
char* lowMemoryTexts = nullptr;  // three 80-byte texts: 32801, 32800, title

// Lives on the stack of DlgMessageBoxEx and reaches the dialog by address, through lParam and then
// DWLP_USER. LayOut writes measuredFont back into it so that a later activation can tell whether
// the measurement still holds.
struct MessageBoxOptions {
    HWND owner;
    std::string text;
    const char* caption;
    UINT style;
    uint16_t helpId;
    const char* firstCaption;
    const char* secondCaption;
    bool helpButton;
    HFONT measuredFont = nullptr;  // the text control's font the layout measured
};

// A dialog template with its button ids from left to right. Where there is a Help button it is the
// last one and is included in count, which DefaultButton relies on.
struct ButtonSet {
    int templateId;
    int buttons[4];
    int count;
};

// Only the plain OK box has a template without Help, so helpButton matters in the default case
// alone; the other sets list Help whatever its value. A type without its own case is treated as
// OK.
ButtonSet ButtonsOf(UINT style, bool helpButton) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDD_MSGBOX_OKCANCEL, {IDOK, IDCANCEL, IDC_MSGBOX_HELP}, 3};
        case MB_ABORTRETRYIGNORE:
            return {IDD_MSGBOX_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE, IDC_MSGBOX_HELP}, 4};
        case MB_YESNOCANCEL: return {IDD_MSGBOX_YESNOCANCEL, {IDYES, IDNO, IDCANCEL, IDC_MSGBOX_HELP}, 4};
        case MB_YESNO: return {IDD_MSGBOX_YESNO, {IDYES, IDNO, IDC_MSGBOX_HELP}, 3};
        case MB_RETRYCANCEL: return {IDD_MSGBOX_RETRYCANCEL, {IDRETRY, IDCANCEL, IDC_MSGBOX_HELP}, 3};
        default:
            if (helpButton) return {IDD_MSGBOX_OK_HELP, {IDOK, IDC_MSGBOX_HELP}, 2};
            return {IDD_MSGBOX_OK, {IDOK}, 1};
    }
}

bool SetHas(const ButtonSet& set, int id) {
    return std::find(set.buttons, set.buttons + set.count, id) != set.buttons + set.count;
}

// Since count includes Help, the comparisons keep Help from becoming the default. With MB_YESNO
// the count is 3, so MB_DEFBUTTON2 gives IDNO; OK with Help has a count of 2, so the same style
// stays on IDOK. A default the set cannot supply falls back to the first button.
int DefaultButton(const ButtonSet& set, UINT style) {
    const UINT def = style & MB_DEFMASK;
    if (def == MB_DEFBUTTON3 && set.count > 3) return set.buttons[2];
    if (def == MB_DEFBUTTON2 && set.count > 2) return set.buttons[1];
    return set.buttons[0];
}

// A style without icon bits gets the hand, the fallback in both branches. The new shell uses the
// system's icons, otherwise they come from the program's resources; both are shared icons from
// LoadIconA, so nobody destroys them.
HICON IconOf(UINT style) {
    const UINT bits = style & MB_ICONMASK;
    if (UtilIsNewShell()) {
        switch (bits) {
            case MB_ICONQUESTION: return LoadIconA(nullptr, IDI_QUESTION);
            case MB_ICONEXCLAMATION: return LoadIconA(nullptr, IDI_EXCLAMATION);
            case MB_ICONASTERISK: return LoadIconA(nullptr, IDI_ASTERISK);
            default: return LoadIconA(nullptr, IDI_HAND);
        }
    }
    int id = IDI_MSG_HAND;
    if (bits == MB_ICONQUESTION) id = IDI_MSG_QUESTION;
    else if (bits == MB_ICONEXCLAMATION) id = IDI_MSG_EXCLAMATION;
    else if (bits == MB_ICONASTERISK) id = IDI_MSG_ASTERISK;
    return LoadIconA(App().resources, MAKEINTRESOURCE(id));
}

int WidthOf(const RECT& r) { return r.right - r.left; }
int HeightOf(const RECT& r) { return r.bottom - r.top; }

// Sizes the box to its text and places every control. It can run twice for one box, at creation
// and again on activation if the text font has changed, so it must replace what the earlier run
// left behind.
void LayOut(HWND d, MessageBoxOptions& o, const ButtonSet& set) {
    HWND text = GetDlgItem(d, IDC_MSGBOX_TEXT);
    HWND strip = GetDlgItem(d, IDC_MSGBOX_STRIP);
    HFONT textFont = reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0));
    o.measuredFont = textFont;
    // The window property owns the strip font; the one from an earlier run is deleted here, or
    // each new layout would leak a font.
    if (HANDLE earlier = RemovePropA(d, PropName(kAtomMessageBoxFont))) DeleteObject(static_cast<HFONT>(earlier));
    LOGFONTA lf{};
    if (textFont) GetObjectA(textFont, sizeof lf, &lf);
    // The strip gets the text control's font at normal weight; if there is no text font, the
    // zeroed LOGFONT lets the system choose the face and size.
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = PROOF_QUALITY;
    HFONT stripFont = CreateFontIndirectA(&lf);
    if (strip && stripFont) SendMessageA(strip, WM_SETFONT, reinterpret_cast<WPARAM>(stripFont), FALSE);
    SetPropA(d, PropName(kAtomMessageBoxFont), stripFont);

    // Text wraps at half the screen width less 48: on a screen 1920 wide that is 912 pixels.
    RECT measure{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2 - 48, 0};
    HDC dc = GetDC(d);
    HGDIOBJ old = textFont ? SelectObject(dc, textFont) : nullptr;
    // DT_CALCRECT only measures. Prefix handling is left on, so a doubled ampersand is measured as
    // the single one the static control shows.
    DrawTextA(dc, o.text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK);
    if (old) SelectObject(dc, old);
    ReleaseDC(d, dc);
    const int textW = WidthOf(measure), textH = HeightOf(measure);

    RECT first{};
    // The first button's size is applied to the whole row.
    GetWindowRect(GetDlgItem(d, set.buttons[0]), &first);
    const int bw = WidthOf(first), bh = HeightOf(first);
    RECT stripRect{};
    if (strip) GetWindowRect(strip, &stripRect);

    // The 64 covers the text's left edge at 52 and 12 beyond its end. The button term allows one
    // button more than the set has: three buttons 75 wide need at least 83 * 4 = 332.
    const int boxW = std::max({textW + 64, WidthOf(stripRect), (bw + 8) * (set.count + 1)});
    // The text area is at least 40 high, so that a single line still leaves room beside the icon.
    const int boxH = std::max(textH, 40) + bh + GetSystemMetrics(SM_CYCAPTION) + 32;
    SetWindowPos(d, nullptr, 0, 0, boxW, boxH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    // Read after the resize, because the buttons hang from the new client bottom.
    GetClientRect(d, &client);

    // Text shorter than 40 is centred in that height: 16 high gives 8 + 12 = 20.
    const int textY = 8 + (textH < 40 ? (40 - textH) / 2 : 0);
    MoveWindow(text, 52, textY, textW, textH, FALSE);
    for (int n = 0; n < set.count; ++n) {
        // Centres the row with 8 between buttons. For a box 332 wide and three buttons 75 wide,
        // the left edges fall at 38, 121 and 204.
        const int x = (boxW - set.count * (bw + 8) - 8) / 2 + n * (bw + 8) + 1;
        MoveWindow(GetDlgItem(d, set.buttons[n]), x, client.bottom - 8 - bh, bw, bh, FALSE);
    }
    if (strip) MoveWindow(strip, 0, 8 + std::max(textH, 40), WidthOf(client), HeightOf(stripRect), FALSE);
    if (HWND icon = GetDlgItem(d, IDC_MSGBOX_ICON)) SetWindowPos(icon, nullptr, 12, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Has to follow LayOut, since the position depends on the final size. While the main window is
// missing or hidden, no owner is passed to centre on.
void CentreOnOwner(HWND d) {
    HWND main = App().mainWindow;
    Neighbour().dialogs->CenterDialog(d, main && IsWindowVisible(main) ? AppGetOwnerWindow() : nullptr);
}

INT_PTR CALLBACK MessageBoxProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the options, so the handlers that can run earlier test it.
    auto* o = reinterpret_cast<MessageBoxOptions*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            o = reinterpret_cast<MessageBoxOptions*>(lParam);
            const UINT type = o->style & MB_TYPEMASK;
            // Types 1 to 5 are the ones with more than an OK button; there the captions go to Yes
            // and No, while an OK box takes just the first one.
            if (type >= 1 && type <= 5) {
                if (o->firstCaption) SetDlgItemTextA(d, IDYES, o->firstCaption);
                if (o->secondCaption) SetDlgItemTextA(d, IDNO, o->secondCaption);
            } else if (o->firstCaption) {
                SetDlgItemTextA(d, IDOK, o->firstCaption);
            }
            SetWindowLongPtrA(d, DWLP_USER, reinterpret_cast<LONG_PTR>(o));
            SetWindowTextA(d, o->caption ? o->caption : "");
            SetPropA(d, PropName(kAtomMessageBoxHelpId), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(o->helpId)));
            SetDlgItemTextA(d, IDC_MSGBOX_TEXT, o->text.c_str());
            const ButtonSet set = ButtonsOf(o->style, o->helpButton);
            const int def = DefaultButton(set, o->style);
            HICON icon = IconOf(o->style);
            // The text must already be in its control and the options stored; the icon is set
            // afterwards, as LayOut only moves its control.
            LayOut(d, *o, set);
            SendDlgItemMessageA(d, IDC_MSGBOX_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            SetPropA(d, PropName(kAtomMessageBoxIcon), icon);
            SendMessageA(d, DM_SETDEFID, static_cast<WPARAM>(def), 0);
            SetForegroundWindow(d);
            SetFocus(GetDlgItem(d, def));
            CentreOnOwner(d);
            return FALSE;  // the focus is set
        }
        case WM_ACTIVATE: {
            // The dialog library gives every control its own font when the
            // box is first activated, after the text was measured: measure
            // again in the font the text is drawn with, or it is cut off.
            HWND text = GetDlgItem(d, IDC_MSGBOX_TEXT);
            if (!o || LOWORD(wParam) == WA_INACTIVE ||
                reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)) == o->measuredFont)
                return FALSE;
            LayOut(d, *o, ButtonsOf(o->style, o->helpButton));
            CentreOnOwner(d);
            InvalidateRect(d, nullptr, TRUE);
            return FALSE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (!o) return FALSE;
            // Help leaves the box open: the command is posted to the main window, whose handler
            // runs while the box is still up.
            if (id == IDC_MSGBOX_HELP) {
                if (App().mainWindow) PostMessageA(App().mainWindow, WM_COMMAND, kHelpCommand, 0);
                return TRUE;
            }
            // IDOK to IDNO are 1 to 7; other control ids do not close the box.
            if (id < 1 || id > 7) return FALSE;
            const ButtonSet set = ButtonsOf(o->style, o->helpButton);
            int result = id;
            // Esc and the close box send IDCANCEL even when the set has no Cancel button.
            // Abort/Retry/Ignore then answers IDABORT and OK answers IDOK. Yes/No answers IDNO,
            // unless the second button has its own caption: then IDCANCEL lets the caller tell
            // closing from pressing that button.
            if (id == IDCANCEL && !SetHas(set, IDCANCEL)) {
                if (!SetHas(set, IDNO)) result = SetHas(set, IDABORT) ? IDABORT : IDOK;
                else result = o->secondCaption ? IDCANCEL : IDNO;
            }
            EndDialog(d, result);
            return TRUE;
        }
        case WM_SETCURSOR:
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            // A dialog procedure returns its real answer through DWLP_MSGRESULT; TRUE here stops
            // further handling from replacing the arrow.
            SetWindowLongPtrA(d, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case kMsgHelpQuery: {
            const int help = static_cast<int>(reinterpret_cast<uintptr_t>(GetPropA(d, PropName(kAtomMessageBoxHelpId))));
            // 0xFFFF answers that this message has no help topic. A box made with kNoHelpId stored
            // 0, which is in no range, and so gets this answer too.
            SetWindowLongPtrA(d, DWLP_MSGRESULT, MessageHasHelpTopic(help) ? help : 0xFFFF);
            return TRUE;
        }
        case WM_DESTROY:
            // Properties must be removed before the window is gone. The font belongs to the box
            // and is deleted; the icon is shared and is only detached.
            if (HANDLE font = RemovePropA(d, PropName(kAtomMessageBoxFont))) DeleteObject(static_cast<HFONT>(font));
            RemovePropA(d, PropName(kAtomMessageBoxIcon));
            RemovePropA(d, PropName(kAtomMessageBoxHelpId));
            return FALSE;
        default: return FALSE;
    }
}

// Doubles every "&" so that the static text shows it.
std::string DoubleAmpersands(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        out += *p;
        if (*p == '&') out += '&';
    }
    return out;
}

}  // namespace

void UtilBeep(UINT type) {
    ++beepCount;
    MessageBeep(type);
}

unsigned BeepCount() { return beepCount; }

void SetMessageObserver(MessageObserver o) { observer = std::move(o); }

// Each pair is an inclusive range of 16-bit ids. A negative id matches only after being cut to 16
// bits, as the box does: -32754 becomes 32782, which lies in the first range.
bool MessageHasHelpTopic(int id) {
    static const int ranges[][2] = {
        {32781, 32783}, {32790, 32790}, {32885, 32886}, {32888, 32888}, {32952, 32952}, {32982, 32986},
        {33010, 33013}, {33016, 33016}, {33057, 33057}, {33136, 33136}, {33357, 33357}, {55546, 55546},
        {55548, 55548}, {55552, 55554}, {55588, 55588}, {55590, 55590}, {55592, 55593}, {55630, 55630},
        {55633, 55636}, {55642, 55642}, {59420, 59420}, {59482, 59482}, {59492, 59492}, {60435, 60435},
        {60521, 60521}, {64484, 64485}, {64533, 64533},
    };
    for (const auto& r : ranges)
        if (id >= r[0] && id <= r[1]) return true;
    return false;
}

int UtilLoadString(int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // String ids are 16 bits wide, so a negative id is masked to its low word. A result of 0
    // counts as missing, which includes an empty string.
    const int n = LoadStringA(App().resources, static_cast<UINT>(id) & 0xFFFFu, buffer, size);
    if (n > 0) return n;
    char format[80], title[80], text[160];
    // The error box's own strings come straight from LoadStringA with built-in fallbacks; loading
    // them through this function could recurse without end if they were missing too.
    if (LoadStringA(App().resources, IDS_MSG_STRING_MISSING, format, sizeof format) <= 0)
        std::strcpy(format, kDefaultMissingString);
    if (LoadStringA(App().resources, IDS_PRODUCT_TITLE, title, sizeof title) <= 0) std::strcpy(title, kDefaultTitle);
    FormatMessageText(text, sizeof text, format, {MsgArg::Number(id)});
    UtilBeep(MB_ICONHAND);
    if (DlgMessageBox(AppGetOwnerWindow(), text, title, MB_ICONHAND, id) == 0) FatalMessageBox(3);
    return 0;
}

namespace {

// Goes through a larger buffer so that a long string is cut to the keyword's capacity less one and
// still terminated.
void LoadKeyword(int id, char (&buffer)[kTextKeywordCapacity]) {
    char text[260] = {};
    UtilLoadString(id, text, sizeof text);
    const size_t n = strnlen(text, kTextKeywordCapacity - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

}  // namespace

void LoadTextKeywords(TextKeywords* keywords) {
    LoadKeyword(IDS_KEYWORD_DATE, keywords->date);
    LoadKeyword(IDS_KEYWORD_PAGE, keywords->page);
    LoadKeyword(IDS_KEYWORD_TIME, keywords->time);
}

std::string UtilLoadText(int id) {
    char text[260] = {};
    UtilLoadString(id, text, sizeof text);
    return text;
}

// Action 1 has to run while memory is still available; actions 2 and 3 then load nothing. Before
// action 1, or after action 4, they show a built-in text instead.
int FatalMessageBox(int action) {
    switch (action) {
        case 1: {
            // 240 bytes hold the three texts at offsets 0, 80 and 160, the same offsets actions 2
            // and 3 read. A block from an earlier call is reused.
            if (!lowMemoryBlock) lowMemoryBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 240);
            lowMemoryTexts = lowMemoryBlock ? static_cast<char*>(GlobalLock(lowMemoryBlock)) : nullptr;
            if (!lowMemoryTexts) return -2;
            HINSTANCE r = App().resources;
            if (LoadStringA(r, IDS_MSG_LOW_MEMORY_1, lowMemoryTexts, 80) <= 0) return -2;
            if (LoadStringA(r, IDS_MSG_LOW_MEMORY_2, lowMemoryTexts + 80, 80) <= 0) return -3;
            if (LoadStringA(r, IDS_PRODUCT_TITLE, lowMemoryTexts + 160, 80) <= 0) return -3;
            return 0;
        }
        case 2:
        case 3: {
            const char* text = lowMemoryTexts ? lowMemoryTexts + (action == 2 ? 0 : 80) : "Out of memory.";
            const char* title = lowMemoryTexts ? lowMemoryTexts + 160 : kDefaultTitle;
            return MessageBoxA(AppGetOwnerWindow(), text, title, MB_SYSTEMMODAL | MB_ICONHAND);
        }
        case 4:
            if (lowMemoryBlock) {
                GlobalUnlock(lowMemoryBlock);
                GlobalFree(lowMemoryBlock);
            }
            lowMemoryBlock = nullptr;
            lowMemoryTexts = nullptr;
            return 0;
        default: return 0;
    }
}

INT_PTR DlgMessageBox(HWND owner, const char* text, const char* caption, UINT style, int helpId) {
    return DlgMessageBoxEx(owner, text, caption, style, helpId, nullptr, nullptr, true);
}

INT_PTR DlgMessageBoxEx(HWND owner, const char* text, const char* caption, UINT style, int helpId,
                        const char* firstCaption, const char* secondCaption, bool helpButton) {
    // The dialog keeps the address of this local, which works because DlgBoxParam returns only
    // once the box has closed. kNoHelpId becomes help id 0 and also drops the Help button from an
    // OK box.
    MessageBoxOptions o{owner,
                        DoubleAmpersands(text),
                        caption,
                        style,
                        static_cast<uint16_t>(helpId == kNoHelpId ? 0 : helpId),
                        firstCaption,
                        secondCaption,
                        helpButton && helpId != kNoHelpId};
    const ButtonSet set = ButtonsOf(style, o.helpButton);
    const INT_PTR r = Neighbour().dialogs->DlgBoxParam(App().resources, set.templateId, owner, MessageBoxProc,
                                                       reinterpret_cast<LPARAM>(&o));
    // Dialog failure is negative; it becomes 0, which cannot be mistaken for a button because
    // those start at 1.
    return r < 0 ? 0 : r;
}

int ShowMessageId(int id, UINT style, const MsgArgs& args) {
    // The wait level is put at 0 while the box is up and restored afterwards; the wait cursor is
    // shown again only if it was active before.
    const unsigned saved = WaitCursorSetLevel(0);
    EndWaitCursor();
    const int r = ShowMessageIdV(id, style, args);
    WaitCursorSetLevel(saved);
    if (saved > 0) Neighbour().grids->WaitCursorReshow();
    return r;
}

// Does the work of ShowMessageId without touching the wait cursor. The observer is told first,
// even about messages that then fail to load.
int ShowMessageIdV(int id, UINT style, const MsgArgs& args) {
    if (observer) observer(id, style, args);
    HWND focus = GetFocus();
    int result;
    // The low-memory messages skip loading and formatting, which themselves need memory.
    if (id == IDS_MSG_LOW_MEMORY_1 || id == IDS_MSG_LOW_MEMORY_2) {
        result = FatalMessageBox(id == IDS_MSG_LOW_MEMORY_1 ? 2 : 3);
    } else {
        char format[256];
        if (UtilLoadString(id, format, sizeof format) == 0) {
            // UtilLoadString has already reported the missing string, so the caller just gets a
            // cancel.
            result = IDCANCEL;
        } else {
            constexpr size_t kPoolBuffer = 8257;
            char local[4096];
            char* pooled = static_cast<char*>(MemAllocZeroed(kPoolBuffer));
            // The formatter cuts the text to whichever buffer is used: 8256 characters with the
            // allocated one, 4095 with the local one when the allocation returns null.
            result = MsgFormatAndShow(id, format, pooled ? pooled : local, pooled ? kPoolBuffer : sizeof local, style,
                                      args);
            MemFree(pooled);
        }
    }
    // The box took the focus; the window that had it may have been destroyed meanwhile, hence the
    // IsWindow test.
    if (focus && IsWindow(focus)) SetFocus(focus);
    return result;
}

// Beeps, then shows the formatted text with the message id as its help id. A missing title ends in
// IDCANCEL before anything is shown, and a box that fails to open is replaced by the second
// low-memory text.
int MsgFormatAndShow(int id, const char* format, char* buffer, size_t size, UINT style, const MsgArgs& args) {
    char title[80];
    if (LoadStringA(App().resources, IDS_PRODUCT_TITLE, title, sizeof title) <= 0) return IDCANCEL;
    FormatMessageText(buffer, size, format, args);
    UtilBeep(style & MB_ICONMASK);
    HWND owner = AppGetOwnerWindow();
    const INT_PTR r = DlgMessageBox(owner ? owner : App().mainWindow, buffer, title, style, id);
    if (r == 0) return FatalMessageBox(3);
    return static_cast<int>(r);
}

// --- three-button box ---

namespace {
// Handed by address to _ThreeButtonDlgProc, which reads it only during WM_INITDIALOG.
struct ThreeButtonParams {
    const char* text;
    const char* captions[3];
};
}  // namespace

int ThreeButtonDialog(const char* text, const char* caption1, const char* caption2, const char* caption3) {
    ThreeButtonParams p{text, {caption1, caption2, caption3}};
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    const INT_PTR r = Neighbour().dialogs->DlgBoxParam(App().resources, IDD_MSGBOX_THREE_BUTTONS, AppGetOwnerWindow(),
                                                       _ThreeButtonDlgProc, reinterpret_cast<LPARAM>(&p));
    SetCursor(previous);
    // A failed dialog gives -1, turned into 0 here; Esc stays distinct as -99.
    return r == -1 ? 0 : static_cast<int>(r);
}

int ShowThreeButtonMessage(int id, int caption1, int caption2, int caption3, const MsgArgs& args) {
    if (id == IDS_MSG_LOW_MEMORY_1) return FatalMessageBox(2);
    if (id == IDS_MSG_LOW_MEMORY_2) return FatalMessageBox(3);
    // The three captions share 256 characters.
    char captions[256] = {};
    char* c1 = captions;
    // The captions are packed one after another, each with its terminator. If the first is 3 long
    // and the second 2, they start at 0 and 4, used becomes 6 and the third starts at 7.
    int used = UtilLoadString(caption1, c1, 255);
    char* c2 = captions + used + 1;
    used += 1 + UtilLoadString(caption2, c2, std::max(1, 255 - used - 1));
    char* c3 = captions + std::min(used + 1, 255);
    UtilLoadString(caption3, c3, std::max(1, 255 - used - 1));
    char format[256], text[256];
    if (UtilLoadString(id, format, sizeof format) == 0) return 0;
    FormatMessageText(text, sizeof text, format, args);
    const int r = ThreeButtonDialog(text, c1, c2, c3);
    if (r == 0) {
        FatalMessageBox(3);
        return 0;
    }
    return r;
}

// The count is kept as a property of the window, so each window has its own two beeps. It is not
// stored beyond 2, so the third call and the later ones all show the message. A beep alone returns
// 0.
int BeepThenShowMessage(HWND window, int id, UINT style, const MsgArgs& args) {
    const LPCSTR prop = PropName(kAtomBeepCounter);
    const uintptr_t count = reinterpret_cast<uintptr_t>(GetPropA(window, prop)) + 1;
    if (count <= 2) {
        SetPropA(window, prop, reinterpret_cast<HANDLE>(count));
        UtilBeep(style & MB_ICONMASK);
        return 0;
    }
    return ShowMessageIdV(id, style, args);
}

}  // namespace app

// Ends the dialog with 1, 2 or 3 for the buttons from first to third.
extern "C" INT_PTR CALLBACK _ThreeButtonDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* p = reinterpret_cast<const app::ThreeButtonParams*>(lParam);
            app::UtilNoOp(d, app::AppGetOwnerWindow());
            SetDlgItemTextA(d, IDC_MSGBOX_TEXT, p->text);
            SetDlgItemTextA(d, IDC_THREE_FIRST, p->captions[0]);
            SetDlgItemTextA(d, IDC_THREE_SECOND, p->captions[1]);
            SetDlgItemTextA(d, IDC_THREE_THIRD, p->captions[2]);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_THREE_FIRST: EndDialog(d, 1); return TRUE;
                case IDC_THREE_SECOND: EndDialog(d, 2); return TRUE;
                case IDC_THREE_THIRD: EndDialog(d, 3); return TRUE;
                case IDCANCEL: EndDialog(d, -99); return TRUE;
                default: return FALSE;
            }
        // Handled here because the default dialog handling would turn a close into IDCANCEL, and
        // so into -99 instead of 3.
        case WM_CLOSE: EndDialog(d, 3); return TRUE;
        default: return FALSE;
    }
}
