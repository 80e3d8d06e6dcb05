// Shared pieces of the common dialogs.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/win_commdlg.h"

namespace platform::comdlg {

void SetExtendedError(DWORD code);
// The COMDLG language bundle (loaded once); NULL when it cannot be found.
HMODULE Bundle();
// A string of the bundle, with "%s" replaced by `argument`.
std::string BundleString(UINT id, const std::string& argument = {});
// Whether another handle holds `path` open without sharing it (the file
// cannot be opened now, whatever access is asked for).
bool HeldWithoutSharing(const std::string& path);

// `s` with the ASCII capitals made small (names compared without case).
inline std::string AsciiLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Enables or disables the dialog's control `id`, if it has one.
inline void EnableItem(HWND dialog, int id, bool on) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, on);
}

}  // namespace platform::comdlg
