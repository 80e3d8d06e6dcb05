// Shared pieces of the common dialogs.
#pragma once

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

}  // namespace platform::comdlg
