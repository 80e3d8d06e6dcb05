// The password dialogs and the stored password form of the program: a
// typed password checked against an expected one, and a new password handed
// back in its stored form (include/password_mask.h, the form the Paradox
// driver keeps too).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace files {

// The dialogs' parameter: check box 105's state and the typed text.
struct PasswordDialogRecord {
    int32_t option;
    char password[17];
};

// The mask of stored forms: setting "PasswordMask" of section "General",
// else the shared default.
uint8_t StoredPasswordMask();
// The 17-byte stored form in a pool block (the caller wipes it and frees it
// with app::MemFree), or null when out of memory.
uint8_t* AccessEncodePassword(const char* text);
// 1 when the user typed the expected password (case ignored); 0 on Cancel
// or a mismatch (message 32943).
int PasswordDialogVerify(const char* expected);
// As PasswordDialogVerify over the template with check box 105, which
// starts as the user last left it; on a match its state goes to *option
// (when given) and is remembered.
int PasswordDialogWithOption(const char* expected, int32_t* option);
// The stored form of a new password the user typed, or null on Cancel or
// when out of memory (the low-memory message).
uint8_t* PasswordDialogGetEncoded();

INT_PTR PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace files
