/*
 * Asks for passwords in modal dialogs, checks them against an expected one or encodes a new one.
 * Each entry point keeps a zeroed PasswordDialogRecord on its stack and passes its address through
 * RunPasswordDialog to PasswordDlgProc, which fills it on OK. Callers go on only when the dialog's
 * result is 1, and wipe the record on success and failure alike. Checking compares two forms made
 * with mask 0, while a new password is encoded with the mask from the settings.
 */
#include "passwords.h"

#include <cstring>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "message_box.h"
#include "neighbours.h"
#include "password_mask.h"
#include "platform/keyio.h"
#include "platform/win_dialogs.h"
#include "platform/win_registry.h"
#include "platform/win_user.h"
#include "preferences.h"

namespace files {
namespace {

constexpr const char* kRecordProperty = "VlmPasswordRecord";
constexpr int kMaxTyped = 16;
constexpr int kLowMemory = 3;
// The last state of the option dialog's check box.
constexpr int kPrefPasswordOption = 375;

// Overwrites what held a password, so that it does not linger in memory.
void Wipe(void* p, size_t n) {
    // volatile keeps the writes in place; a plain fill of memory that is not read again could be
    // optimized away.
    volatile auto* bytes = static_cast<volatile unsigned char*>(p);
    while (n--) *bytes++ = 0;
}

// Runs a password template over the record; the dialog's result.
INT_PTR RunPasswordDialog(int templateId, PasswordDialogRecord* record) {
    return app::Neighbour().dialogs->DlgBoxParam(app::App().resources, templateId, app::App().mainWindow,
                                                 PasswordDlgProc, reinterpret_cast<LPARAM>(record));
}

}  // namespace

uint8_t StoredPasswordMask() {
    const HKEYIO store = app::AppSettingsHandle();
    if (!store) return kPasswordMaskDefault;
    // Only the low byte counts: a setting of 0x1A5 gives 0xA5.
    return static_cast<uint8_t>(
        KeyIoReadNumber(store, HKEY_CURRENT_USER, kPasswordMaskSection, kPasswordMaskSetting, kPasswordMaskDefault) &
        0xFF);
}

// The mask is read anew for each encoding, so the same text gives another form once the setting
// changes.
uint8_t* AccessEncodePassword(const char* text) {
    auto* stored = static_cast<uint8_t*>(app::MemAllocZeroed(kPasswordStoredSize));
    if (stored) PasswordStoredForm(text, StoredPasswordMask(), stored);
    return stored;
}

INT_PTR PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Sixteen characters plus the ending zero just fill the record's 17-byte password
            // field; the read on OK uses the same limit.
            SendDlgItemMessageA(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kMaxTyped, 0);
            auto* record = reinterpret_cast<PasswordDialogRecord*>(lParam);
            // Only WM_INITDIALOG brings the record's address, so the window keeps it for the later
            // OK.
            SetPropA(dialog, kRecordProperty, record);
            // One procedure serves templates with and without the check box, so the box is looked
            // for before it is used.
            if (GetDlgItem(dialog, IDC_PASSWORD_OPTION))
                CheckDlgButton(dialog, IDC_PASSWORD_OPTION, record && record->option ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK) {
                auto* record = static_cast<PasswordDialogRecord*>(GetPropA(dialog, kRecordProperty));
                if (record) {
                    GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, record->password, kMaxTyped + 1);
                    if (GetDlgItem(dialog, IDC_PASSWORD_OPTION))
                        record->option = IsDlgButtonChecked(dialog, IDC_PASSWORD_OPTION) == BST_CHECKED ? 1 : 0;
                }
                // The edit's text is not left behind in the control.
                SetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, "");
                EndDialog(dialog, 1);
                return TRUE;
            }
            // Cancel leaves the record as the caller filled it, but the typed text is still
            // cleared from the control.
            if (id == IDCANCEL) {
                SetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, "");
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        }
        // A window property has to be removed before its window is gone; FALSE leaves the message
        // to the default handling.
        case WM_DESTROY: RemovePropA(dialog, kRecordProperty); return FALSE;
        default: return FALSE;
    }
}

namespace {

// Runs a checking template over the record: 1 when the typed password is
// the expected one; a mismatch is reported, Cancel is not. The caller wipes
// the record.
int RunVerify(int templateId, const char* expected, PasswordDialogRecord* record) {
    // Cancel gives 0, and a dialog that could not be shown does not give 1 either, so both count
    // as no match without a message.
    if (RunPasswordDialog(templateId, record) != 1) return 0;
    // Compared as the stored forms are: each character upper-cased alone.
    uint8_t typed[kPasswordStoredSize], wanted[kPasswordStoredSize];
    // Mask 0 on both sides keeps the comparison independent of the mask in the settings.
    PasswordStoredForm(record->password, 0, typed);
    PasswordStoredForm(expected, 0, wanted);
    // The fixed-size forms have no room for more than 16 characters, so a longer expected password
    // is refused by its length, even if its first 16 were typed. A null one has length zero.
    const int matched =
        std::strlen(expected ? expected : "") <= kMaxTyped && std::memcmp(typed, wanted, sizeof typed) == 0;
    Wipe(typed, sizeof typed);
    Wipe(wanted, sizeof wanted);
    if (!matched) app::ShowMessageId(IDS_MSG_PASSWORD_MISMATCH, MB_ICONSTOP, {});
    return matched;
}

}  // namespace

int PasswordDialogVerify(const char* expected) {
    PasswordDialogRecord record{};
    const int matched = RunVerify(IDD_PASSWORD_VERIFY, expected, &record);
    Wipe(&record, sizeof record);
    return matched;
}

int PasswordDialogWithOption(const char* expected, int32_t* option) {
    PasswordDialogRecord record{};
    record.option = static_cast<int32_t>(app::GetPreference(kPrefPasswordOption, 0));
    const int matched = RunVerify(IDD_PASSWORD_OPTION, expected, &record);
    // Cancel or a mismatch changes neither the caller's option nor the remembered state.
    if (matched) {
        if (option) *option = record.option;
        app::PrefSetInt(kPrefPasswordOption, static_cast<DWORD>(record.option));
    }
    Wipe(&record, sizeof record);
    return matched;
}

uint8_t* PasswordDialogGetEncoded() {
    PasswordDialogRecord record{};
    const INT_PTR r = RunPasswordDialog(IDD_PASSWORD_NEW, &record);
    uint8_t* stored = nullptr;
    if (r == 1) {
        stored = AccessEncodePassword(record.password);
        // Only failed memory is reported; Cancel returns null silently. An empty password
        // confirmed with OK is encoded like any other.
        if (!stored) app::FatalMessageBox(kLowMemory);
    }
    Wipe(&record, sizeof record);
    return stored;
}

}  // namespace files
