// The table password dialog of the driver's language bundle.
#pragma once

#include <functional>
#include <string>

#include "table_password.h"

namespace lqdbf {

// Shows the dialog for the table at `path`: 0 with the typed value, -999
// when the user cancels, -1000 when the dialog cannot be shown.
int didxPasswordDialog(const char* path, PasswordValue* out);

// A path of more than 32 characters shortened to its drive, "...", its last
// folder and its file name.
std::string ShortPathForDisplay(const std::string& path);
// The text as shown in a control: a text of 255 characters or more is cut to
// its first and last 126 around "..."; then, while it does not fit, to its
// first and last n characters, n lowered by 3 before each try and never
// below 0.
std::string FitForDisplay(const std::string& text, const std::function<bool(const std::string&)>& fits);

}  // namespace lqdbf
