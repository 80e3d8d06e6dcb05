// The password prompt of the Paradox driver (dialog 20000 of the language
// bundle, run by DlgPxPwd), the stored form of companion-file passwords, the
// table name the prompt shows, its owner window and the engine password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "LQPX_ids.h"
#include "password_mask.h"
#include "platform/win_types.h"
#include "vlmr_export.h"

namespace lqpdx {

struct PxTableHandle;

inline constexpr size_t kStoredPasswordSize = kPasswordStoredSize;
inline constexpr size_t kMaxTablePassword = 15;

// Dialog 20000's controls.
inline constexpr int kPasswordDialog = IDD_PX_PASSWORD;
inline constexpr int kPasswordEdit = IDC_PX_PASSWORD, kPasswordTableName = IDC_PX_PASSWORD_TABLE,
                     kPasswordPromptText = IDC_PX_PASSWORD_PROMPT;

// The mask of stored passwords: the setting, else the shared default.
uint8_t PasswordMask();
// The shared stored form under the mask setting.
void PasswordStoredForm(const char* text, uint8_t out[kStoredPasswordSize]);
// 1 when both stored forms hold the same characters regardless of case.
int PasswordsEqual(const uint8_t* a, const uint8_t* b);
// The table path as the prompt shows it: whole without its extension up to
// 32 characters, else drive, "\...\", the last folder and the file name.
std::string ShortTableName(const std::string& path);
// The window that owns a prompt for the client `key`.
HWND ClientOwnerWindow(uintptr_t key);

// The Paradox password every open tries when no password was typed for
// the table: -4 for more than 15 characters; null or empty clears it.
int PxGivePassword(const char* password);
const std::string& PxEnginePassword();

// Asks for the table's Paradox password and keeps what was typed in the
// handle (for this table only): 0, -999 cancelled, -1000 not shown.
int PromptTablePassword(PxTableHandle* t);
// Asks for the companion-file password; its stored form in `out`.
int PromptPasswordForCheck(PxTableHandle* t, uint8_t out[kStoredPasswordSize]);

}  // namespace lqpdx

VLMR_EXPORT INT_PTR DlgPxPwd(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
