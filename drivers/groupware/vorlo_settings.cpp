/*
 * Keeps the driver's preferences in a settings store and lets the user edit them in a modal
 * dialog. The store's handle lives in the driver state: until it is opened, reads give their
 * fallbacks and writes return false. The dialog works on a block owned by its caller, filled from
 * the store beforehand; its handlers reach that block through a file-wide pointer set at
 * initialization and cleared after the dialog closes. OK copies the controls into the block, and
 * only then is the block written back.
 */
#include "vorlo_settings.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "LQVR_ids.h"
#include "platform/keyio.h"
#include "platform/win_dialogs.h"
#include "platform/win_registry.h"
#include "platform/win_user.h"
#include "vlmr_export.h"
#include "vorlo_driver.h"

namespace lqvorlo {
namespace {

// Leaves room for the NUL in the 256-byte serverList; the edit field and the joined list share
// this limit.
constexpr size_t kServerListLimit = 255;
// Set by InitDialog and valid only while the dialog runs, since the block is a local of
// RunSetupDialog. One pointer serves one dialog at a time.
SetupDialogBlock* g_dialogBlock = nullptr;

// Gives 0 both before the driver state exists and while the store is closed, so callers need a
// single test.
HKEYIO Store() {
    VorloDriverState* s = Globals().state;
    return s ? s->settings : 0;
}

// Acts only when the state really changes, and ignores a control the dialog does not have.
void Enable(HWND dialog, int id, bool on) {
    HWND control = GetDlgItem(dialog, id);
    if (control && (IsWindowEnabled(control) != 0) != on) EnableWindow(control, on ? TRUE : FALSE);
}

std::string DialogItemText(HWND dialog, int id) {
    char text[kServerListLimit + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string ListText(HWND list, int index) {
    const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // LB_ERR is negative, so a bad index gives an empty text. The length leaves out the NUL, hence
    // the extra byte below.
    if (n < 0) return {};
    std::vector<char> text(static_cast<size_t>(n) + 1);
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

void InitDialog(HWND d, SetupDialogBlock* block) {
    g_dialogBlock = block;
    SendDlgItemMessageA(d, IDC_VR_SERVER_EDIT, EM_LIMITTEXT, kServerListLimit, 0);
    EnableWindow(GetDlgItem(d, IDC_VR_ADD), FALSE);
    EnableWindow(GetDlgItem(d, IDC_VR_REMOVE), FALSE);
    CheckDlgButton(d, IDC_VR_SHOW_HIDDEN, block->showHiddenViews ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(d, IDC_VR_NEVER_CREATE, block->neverCreateViews ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(d, IDC_VR_TEXT_AS_MEMO, block->openTextAsMemo ? BST_CHECKED : BST_UNCHECKED);
    // The block holds the button's control id itself, so the choice can be passed straight
    // through; the other buttons in the range are cleared.
    CheckRadioButton(d, IDC_VR_CACHE_AUTO, IDC_VR_CACHE_ON, block->cacheChoice);
    HWND list = GetDlgItem(d, IDC_VR_SERVER_LIST);
    const std::string servers = block->serverList;
    size_t at = 0;
    // Empty pieces are skipped: "a;;b" adds a and b. At the last name, end is the text's size, so
    // at passes it and the loop stops.
    while (!servers.empty() && at <= servers.size()) {
        const size_t end = std::min(servers.find(';', at), servers.size());
        if (end > at) {
            const std::string name = servers.substr(at, end - at);
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        at = end + 1;
    }
}

void EditChanged(HWND d) {
    const std::string text = DialogItemText(d, IDC_VR_SERVER_EDIT);
    std::snprintf(g_dialogBlock->serverList, sizeof g_dialogBlock->serverList, "%s", text.c_str());
    Enable(d, IDC_VR_ADD, !text.empty());
    if (!text.empty()) {
        HWND list = GetDlgItem(d, IDC_VR_SERVER_LIST);
        // Finds the first entry that begins with the typed text, ignoring case, so "ma" can select
        // "Mail1". Starting from -1 searches the whole list.
        const LRESULT found = SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
        if (found != LB_ERR) {
            // Selecting by message sends no LBN_SELCHANGE, so this does not run SelectionChanged
            // and overwrite what the user is typing.
            if (SendMessageA(list, LB_GETCURSEL, 0, 0) != found)
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
            Enable(d, IDC_VR_REMOVE, true);
            return;
        }
    }
    Enable(d, IDC_VR_REMOVE, false);
}

void SelectionChanged(HWND d) {
    HWND list = GetDlgItem(d, IDC_VR_SERVER_LIST);
    const LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) return;
    // Setting the text raises EN_CHANGE, which runs EditChanged and enables Add. The two calls
    // after it must therefore stay behind it to leave Add off and Remove on.
    SetDlgItemTextA(d, IDC_VR_SERVER_EDIT, ListText(list, static_cast<int>(sel)).c_str());
    Enable(d, IDC_VR_ADD, false);
    Enable(d, IDC_VR_REMOVE, true);
}

void AddServer(HWND d) {
    const std::string text = DialogItemText(d, IDC_VR_SERVER_EDIT);
    HWND list = GetDlgItem(d, IDC_VR_SERVER_LIST);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        const std::string entry = ListText(list, i);
        // Names differing only in case count as the same server; a duplicate beeps and leaves the
        // list as it was.
        if (entry.size() == text.size() && strcasecmp(entry.c_str(), text.c_str()) == 0) {
            MessageBeep(MB_ICONHAND);
            return;
        }
    }
    if (!text.empty()) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void RemoveServer(HWND d) {
    HWND list = GetDlgItem(d, IDC_VR_SERVER_LIST);
    const LRESULT sel = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel != LB_ERR) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
    Enable(d, IDC_VR_REMOVE, false);
    // The removed name is still in the edit field, so Add is offered to put it back.
    Enable(d, IDC_VR_ADD, true);
}

void Confirm(HWND d) {
    SetupDialogBlock* b = g_dialogBlock;
    b->showHiddenViews = IsDlgButtonChecked(d, IDC_VR_SHOW_HIDDEN) == BST_CHECKED ? 1 : 0;
    b->neverCreateViews = IsDlgButtonChecked(d, IDC_VR_NEVER_CREATE) == BST_CHECKED ? 1 : 0;
    b->openTextAsMemo = IsDlgButtonChecked(d, IDC_VR_TEXT_AS_MEMO) == BST_CHECKED ? 1 : 0;
    // Automatic is the result when neither of the other two buttons is checked.
    b->cacheChoice = IsDlgButtonChecked(d, IDC_VR_CACHE_OFF) == BST_CHECKED  ? IDC_VR_CACHE_OFF
                     : IsDlgButtonChecked(d, IDC_VR_CACHE_ON) == BST_CHECKED ? IDC_VR_CACHE_ON
                                                                             : IDC_VR_CACHE_AUTO;
    // From the last entry to the first, as long as each whole name fits.
    HWND list = GetDlgItem(d, IDC_VR_SERVER_LIST);
    std::string joined;
    for (LRESULT i = SendMessageA(list, LB_GETCOUNT, 0, 0) - 1; i >= 0; --i) {
        const std::string entry = ListText(list, static_cast<int>(i));
        // Strictly below the limit keeps a place for the semicolon: 200 + 54 passes and becomes
        // 255 with it, while 200 + 55 stops. The first name that does not fit ends the loop, so
        // entries above it in the list are not saved either.
        if (joined.size() + entry.size() >= kServerListLimit) break;
        if (!joined.empty()) joined += ';';
        joined += entry;
    }
    if (joined.size() > kServerListLimit) joined.resize(kServerListLimit);
    std::memcpy(b->serverList, joined.c_str(), joined.size() + 1);
    // The result 1 is what RunSetupDialog takes as the order to store the block, so the block has
    // to be complete by now.
    EndDialog(d, 1);
}

}  // namespace

void OpenSettings() {
    VorloDriverState* s = Globals().state;
    // A second call keeps the handle already open instead of replacing it.
    if (!s || s->settings) return;
    std::string application = OwnString(IDS_VR_APPLICATION, 127);
    // Together with the NUL that c_str() supplies, the text ends in two NULs, like the literal
    // passed after it.
    application.push_back('\0');
    s->settings = KeyIoOpen("Quarn", 0, application.c_str(), "99.0\0", "VELLOMAR.INI");
}

void CloseSettings() {
    VorloDriverState* s = Globals().state;
    if (!s || !s->settings) return;
    KeyIoClose(s->settings);
    // Clearing the handle sends later reads to their fallbacks and lets OpenSettings open the
    // store again.
    s->settings = 0;
}

std::string ReadSettingText(const char* name, const char* fallback, size_t limit) {
    HKEYIO store = Store();
    // The fallback is cut to the limit too, so callers can size their buffers by the limit alone.
    if (!store) return std::string(fallback).substr(0, limit);
    // One byte more than the limit tells a value that is too long.
    std::vector<char> buffer(limit + 2, '\0');
    const DWORD n = KeyIoReadString(store, HKEY_CURRENT_USER, kSettingsSection, name, fallback, buffer.data(),
                                    static_cast<DWORD>(buffer.size()));
    if (n > limit) return std::string(fallback).substr(0, limit);
    return std::string(buffer.data(), n);
}

uint32_t ReadSettingNumber(const char* name, uint32_t fallback) {
    HKEYIO store = Store();
    if (!store) return fallback;
    return KeyIoReadNumber(store, HKEY_CURRENT_USER, kSettingsSection, name, fallback);
}

bool WriteSettingText(const char* name, const std::string& text) {
    HKEYIO store = Store();
    return store && KeyIoWriteString(store, HKEY_CURRENT_USER, kSettingsSection, name, text.c_str());
}

bool WriteSettingNumber(const char* name, uint32_t value) {
    HKEYIO store = Store();
    return store && KeyIoWriteNumber(store, HKEY_CURRENT_USER, kSettingsSection, name, value);
}

uint16_t TextFieldWidth() {
    const uint32_t w = ReadSettingNumber(kSettingTextFieldWidth, 100);
    if (w == 0) return 100;
    // The bound is applied before narrowing; otherwise 65537 would wrap to a width of 1.
    return static_cast<uint16_t>(w > 254 ? 254 : w);
}

// The bits are those of the table flags in vorlo_records.h. With nothing stored the result is 0;
// computed fields set to 0 and text as memo set to 1 give 0x0010 + 0x0100 = 0x0110.
uint16_t TableFlagsFromSettings() {
    uint16_t flags = 0;
    // This setting is inverted: it says read-only and defaults to 1, while the flag makes computed
    // fields writable.
    if (ReadSettingNumber(kSettingComputedFieldsReadOnly, 1) == 0) flags |= 0x0010;
    if (ReadSettingNumber(kSettingOpenCompositeAsPicture, 0)) flags |= 0x0020;
    if (ReadSettingNumber(kSettingOpenMemoWritable, 0)) flags |= 0x0040;
    if (ReadSettingNumber(kSettingIgnoreTextTruncation, 0)) flags |= 0x0080;
    if (ReadSettingNumber(kSettingOpenTextAsMemo, 0)) flags |= 0x0100;
    return flags;
}

INT_PTR RunSetupDialog() {
    SetupDialogBlock block{};
    const std::string servers = ReadSettingText(kSettingServerList, "", kServerListLimit);
    // The read returns at most 255 characters, so with the NUL it fills no more than the 256 bytes
    // of serverList.
    std::memcpy(block.serverList, servers.c_str(), servers.size() + 1);
    block.showHiddenViews = ReadSettingNumber(kSettingShowHiddenViews, 0);
    block.neverCreateViews = ReadSettingNumber(kSettingNeverCreateViews, 0);
    block.openTextAsMemo = ReadSettingNumber(kSettingOpenTextAsMemo, 0);
    // Two settings encode three choices: 2 in the automatic one wins, and otherwise the second
    // tells on from off. With neither stored the choice is off.
    block.cacheChoice = ReadSettingNumber(kSettingIntelliCacheAuto, 0) == 2 ? IDC_VR_CACHE_AUTO
                        : ReadSettingNumber(kSettingIntelliCache, 0)       ? IDC_VR_CACHE_ON
                                                                            : IDC_VR_CACHE_OFF;
    const INT_PTR r = DialogBoxParamA(Globals().language, MAKEINTRESOURCE(IDD_VR_SETUP), OwnerWindow(),
                                      SetupDialogProcedure, reinterpret_cast<LPARAM>(&block));
    g_dialogBlock = nullptr;
    // Cancel gives 0 and a dialog that could not be opened gives -1 or 0; in these cases the
    // stored settings stay untouched.
    if (r != 1) return r;
    WriteSettingText(kSettingServerList, block.serverList);
    WriteSettingNumber(kSettingShowHiddenViews, block.showHiddenViews ? 1 : 0);
    WriteSettingNumber(kSettingNeverCreateViews, block.neverCreateViews ? 1 : 0);
    WriteSettingNumber(kSettingOpenTextAsMemo, block.openTextAsMemo ? 1 : 0);
    if (block.cacheChoice == IDC_VR_CACHE_AUTO) {
        // The plain on/off setting keeps its old value here, as it is not looked at while
        // automatic is stored.
        WriteSettingNumber(kSettingIntelliCacheAuto, 2);
    } else {
        // Any value but 2 would turn automatic off. Choosing off stores 1 and 0, which the next
        // run reads back as off.
        WriteSettingNumber(kSettingIntelliCacheAuto, 1);
        WriteSettingNumber(kSettingIntelliCache, block.cacheChoice == IDC_VR_CACHE_ON ? 1 : 0);
    }
    return r;
}

INT_PTR CALLBACK SetupDialogProcedure(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitDialog(d, reinterpret_cast<SetupDialogBlock*>(lParam));
        // A nonzero answer lets the system give the focus to the first control.
        return 1;
    }
    // Controls can send commands before WM_INITDIALOG has supplied the block; these are dropped,
    // so the handlers below can use the pointer without testing it.
    if (message != WM_COMMAND || !g_dialogBlock) return 0;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
        case IDC_VR_SERVER_EDIT:
            if (code == EN_CHANGE) EditChanged(d);
            return 0;
        case IDC_VR_SERVER_LIST:
            if (code == LBN_SELCHANGE) SelectionChanged(d);
            return 0;
        case IDC_VR_ADD:
            if (code == BN_CLICKED) AddServer(d);
            return 0;
        case IDC_VR_REMOVE:
            if (code == BN_CLICKED) RemoveServer(d);
            return 0;
        // No notification code is checked, so the Enter key confirms just as a click does, and Esc
        // likewise arrives as IDCANCEL.
        case IDOK: Confirm(d); return 0;
        case IDCANCEL: EndDialog(d, 0); return 0;
        default: return 0;
    }
}

}  // namespace lqvorlo

// Exported entry with the same contract as the inner procedure: whoever creates the dialog must
// pass a SetupDialogBlock pointer as its initialization parameter.
VLMR_EXPORT INT_PTR CALLBACK VRSetupDialogProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    return lqvorlo::SetupDialogProcedure(d, message, wParam, lParam);
}
