// The password prompt, stored password forms and the engine password.
#include "px_password.h"

#include <cctype>
#include <cstring>

#include "password_mask.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "px_driver_state.h"
#include "px_table.h"

namespace lqpdx {
namespace {

// Lives on RunPrompt's stack; that is enough because DialogBoxParamA returns only once the dialog
// has ended.
struct PromptRecord {
    char* output;          // 17 bytes
    const char* name;      // display name
    const char* prompt;    // prompt text, may be empty
};

// One prompt at a time: the output buffer from WM_INITDIALOG to IDOK.
char* g_output = nullptr;
std::string g_enginePassword;

// CharUpperA converts in place and needs a terminated string, hence the two-byte buffer. It
// follows the Windows language setting, so accented letters fold as well.
char UpperOne(char c) {
    char text[2] = {c, 0};
    CharUpperA(text);
    return text[0];
}

// Shows the modal dialog and turns its result into a status: -1 (not created) gives kErrNoMemory,
// 0 gives kErrCancelled, and IDOK gives 0. The output is cleared first, so it holds an empty
// string unless OK was pressed.
int RunPrompt(PxTableHandle* t, UINT promptId, char output[kStoredPasswordSize]) {
    std::memset(output, 0, kStoredPasswordSize);
    char prompt[81] = {};
    // A string that cannot be loaded leaves the prompt empty, and DlgPxPwd then keeps the text the
    // dialog template has.
    if (LoadStringA(Driver().language, promptId, prompt, sizeof prompt) <= 0) prompt[0] = 0;
    const std::string name = ShortTableName(t->head.tableName);
    PromptRecord record{output, name.c_str(), prompt};
    const HWND owner = ClientOwnerWindow(reinterpret_cast<uintptr_t>(t->head.engineModule));
    const INT_PTR r = DialogBoxParamA(Driver().language, MAKEINTRESOURCE(kPasswordDialog), owner, DlgPxPwd,
                                      reinterpret_cast<LPARAM>(&record));
    // The buffer belongs to the caller, so the pointer must not outlive this call.
    g_output = nullptr;
    if (r == -1) return kErrNoMemory;
    if (r == 0) return kErrCancelled;
    return 0;
}

}  // namespace

// Only the low byte of the setting counts: 0x1A5 gives the mask 0xA5.
uint8_t PasswordMask() {
    return static_cast<uint8_t>(SettingsReadNumber(kPasswordMaskSetting, kPasswordMaskDefault) & 0xFF);
}

// The leading :: reaches the global function with three arguments; without it, name lookup would
// stop at this two-argument one.
void PasswordStoredForm(const char* text, uint8_t out[kStoredPasswordSize]) {
    ::PasswordStoredForm(text, PasswordMask(), out);
}

// Byte 0 holds the length and is compared unmasked; the characters after it are unmasked one by
// one and compared in upper case. Two forms of length 0 are equal.
int PasswordsEqual(const uint8_t* a, const uint8_t* b) {
    if (a[0] != b[0]) return 0;
    const uint8_t mask = PasswordMask();
    // The second bound keeps a damaged length byte from leading past the end of the stored form.
    for (size_t i = 1; i <= a[0] && i < kStoredPasswordSize; ++i)
        if (UpperOne(static_cast<char>(a[i] ^ mask)) != UpperOne(static_cast<char>(b[i] ^ mask))) return 0;
    return 1;
}

std::string ShortTableName(const std::string& path) {
    const auto withoutExtension = [](const std::string& file) {
        const size_t dot = file.find_last_of('.');
        return dot == std::string::npos ? file : file.substr(0, dot);
    };
    const auto isSeparator = [](char c) { return c == ':' || c == '\\' || c == '/'; };
    // A point counts as the start of an extension only after the last separator:
    // "C:\DATA\ORDERS.DB" loses ".DB", while "C:\DATA.OLD\ORDERS" stays whole.
    if (path.size() <= 32) {
        const size_t cut = path.find_last_of(":\\/");
        const size_t dot = path.find_last_of('.');
        return dot != std::string::npos && (cut == std::string::npos || dot > cut) ? path.substr(0, dot) : path;
    }
    // For example, the 38 characters of "C:\WORK\CLIENTS\ARCHIVE\2019\ORDERS.DB" become
    // "C:\...\2019\ORDERS". Without a drive the result starts at "\...\".
    std::string out;
    const size_t colon = path.find(':');
    if (colon != std::string::npos && colon > 0) out = path.substr(colon - 1, 2);
    out += "\\...\\";
    size_t fileStart = path.size();
    while (fileStart > 0 && !isSeparator(path[fileStart - 1])) --fileStart;
    // A file name directly after the drive's colon has no folder to show.
    if (fileStart > 0 && path[fileStart - 1] != ':') {
        size_t folderStart = fileStart - 1;
        while (folderStart > 0 && !isSeparator(path[folderStart - 1])) --folderStart;
        const std::string folder = path.substr(folderStart, fileStart - 1 - folderStart);
        if (!folder.empty()) out += folder + "\\";
    }
    return out + withoutExtension(path.substr(fileStart));
}

// Returns the calling thread's active window, except when that is the client's owner1: then owner2
// takes over if it is set. Entries with key 0 are skipped, so a zero key matches no client.
HWND ClientOwnerWindow(uintptr_t key) {
    const HWND active = GetActiveWindow();
    for (const PxClient& c : Driver().clients) {
        if (c.key == 0 || c.key != key) continue;
        if (active == c.owner1) return c.owner2 ? c.owner2 : c.owner1;
        break;
    }
    return active;
}

// A password that is too long is refused before the assignment, so the previous one stays in
// force.
int PxGivePassword(const char* password) {
    if (password && std::strlen(password) > kMaxTablePassword) return -4;
    g_enginePassword = password ? password : "";
    return 0;
}

const std::string& PxEnginePassword() { return g_enginePassword; }

int PromptTablePassword(PxTableHandle* t) {
    char typed[kStoredPasswordSize];
    const int r = RunPrompt(t, IDS_PX_TABLE_PASSWORD_PROMPT, typed);
    // Copied only after OK, so a cancelled prompt leaves an earlier typed password in the handle.
    if (r == 0) std::memcpy(t->typedPassword, typed, kStoredPasswordSize);
    return r;
}

int PromptPasswordForCheck(PxTableHandle* t, uint8_t out[kStoredPasswordSize]) {
    std::memset(out, 0, kStoredPasswordSize);
    char typed[kStoredPasswordSize];
    const int r = RunPrompt(t, IDS_PX_COMPANION_PASSWORD_PROMPT, typed);
    // The typed text itself stays local; on a cancelled or failed prompt the caller gets the zeros
    // set above.
    if (r == 0) PasswordStoredForm(typed, out);
    return r;
}

}  // namespace lqpdx

using namespace lqpdx;

// WM_INITDIALOG alone receives the record, so it saves the output pointer in g_output for the
// later IDOK. The return value 1 means handled, 0 leaves the message to the dialog manager.
VLMR_EXPORT INT_PTR DlgPxPwd(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* record = reinterpret_cast<const PromptRecord*>(lParam);
            g_output = record->output;
            SetDlgItemTextA(dialog, kPasswordTableName, record->name);
            if (record->prompt && record->prompt[0]) SetDlgItemTextA(dialog, kPasswordPromptText, record->prompt);
            SendDlgItemMessageA(dialog, kPasswordEdit, EM_LIMITTEXT, kStoredPasswordSize - 1, 0);
            return 1;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // The size passed includes the terminator, so at most 15 characters arrive.
                if (g_output) GetDlgItemTextA(dialog, kPasswordEdit, g_output, static_cast<int>(kMaxTablePassword + 1));
                EndDialog(dialog, IDOK);
                return 1;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                // RunPrompt reads this 0 as kErrCancelled.
                EndDialog(dialog, 0);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}
